#pragma once
// Reading a file into qpdf.
//
// qpdf's own file source seeks the C stream before nearly every read, which
// costs a system call each time and dominates reading a document with many
// small objects. This source reads with pread through a block buffer instead.

#include <exception>
#include <string>

#include "core/util/error.h"

class QPDF;

namespace zerlino {

// processFile() with the buffered source and qpdf's warnings kept off
// stderr. Throws what qpdf throws (QPDFExc, std::runtime_error).
void openQpdf(QPDF& pdf, const std::string& path);

// An exception of qpdf or poppler as an Error: qpdf's message as the text;
// a password gives Encrypted, a damaged file InvalidInput, a failed system
// call the kind of its error number.
Error pdfLibraryError(const std::exception& e);

}  // namespace zerlino
