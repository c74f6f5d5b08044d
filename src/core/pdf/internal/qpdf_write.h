#pragma once
// Writing qpdf documents to files (see pdf_write.h), for the code of
// src/core/pdf.

#include <cstdint>
#include <string>

#include "core/pdf/pdf_write.h"
#include "core/util/error.h"
#include "core/util/files.h"

class QPDF;

namespace zerlino {

// Rewrites the PDF at `path` in place with the content of `pdf` (usually
// read from that file). A symbolic link is written through to its target and
// stays a link; the file keeps its permission bits. The new file replaces the
// old one only once it is complete and reads back as a PDF with
// `expectedPages` pages (not checked when negative). Errors carry the kind of
// the cause (DiskFull, Access, ...) and name `path`.
Result<> writePdfReplacing(QPDF& pdf, const std::string& path, int64_t expectedPages = -1);

// Writes `pdf` into a pending new file for `target` (see NewFile), checked
// and synced but not yet placed.
Result<NewFile> writePdfPending(QPDF& pdf, const std::string& target);

// Writes `pdf` as a new output file (permissions 0666 less the umask). The
// error text is qpdf's message or the system's reason, naming the path; a
// file that appeared meanwhile under ExistingFile::Keep is an error "Datei
// existiert bereits".
Result<> writeNewPdf(QPDF& pdf, const std::string& path, ExistingFile existing);

// Opens a PDF for reading (warnings kept quiet; damaged files recovered where
// qpdf can). The error text is qpdf's message.
Result<> openPdf(QPDF& pdf, const std::string& path);

}  // namespace zerlino
