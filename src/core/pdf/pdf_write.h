#pragma once
// Writing qpdf documents to files: always through a new file in the target
// folder and a rename, so a failed write never leaves half a PDF and never
// damages a file that was there before.

#include <string>

#include "core/util/error.h"

class QPDF;

namespace zerlino {

// Writes `pdf` to a new file beside `path` (same permissions) and renames it
// over `path`, so the file is never left half-written. The error text is
// qpdf's or the system's message.
Result<> writePdfReplacing(QPDF& pdf, const std::string& path);

enum class ExistingFile {
    Replace,  // an existing file of that name is replaced
    Keep,     // the write fails if a file of that name appeared meanwhile
};

// Writes `pdf` as a new output file (permissions 0666 less the umask). The
// error text is qpdf's message or the system's reason, naming the path.
Result<> writeNewPdf(QPDF& pdf, const std::string& path, ExistingFile existing);

// Opens a PDF for reading (warnings kept quiet; damaged files recovered where
// qpdf can). The error text is qpdf's message.
Result<> openPdf(QPDF& pdf, const std::string& path);

}  // namespace zerlino
