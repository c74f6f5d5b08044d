#pragma once
// Reading a file into qpdf.
//
// qpdf's own file source seeks the C stream before nearly every read, which
// costs a system call each time and dominates reading a document with many
// small objects. This source reads with pread through a block buffer instead.

#include <string>

class QPDF;

namespace zerlino {

// processFile() with the buffered source and qpdf's warnings kept off
// stderr. Throws what qpdf throws (QPDFExc, std::runtime_error).
void openQpdf(QPDF& pdf, const std::string& path);

}  // namespace zerlino
