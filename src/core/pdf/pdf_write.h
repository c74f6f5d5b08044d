#pragma once
// Writing a qpdf document over the file it was read from.

#include <string>

#include "core/util/error.h"

class QPDF;

namespace zerlino {

// Writes `pdf` to a new file beside `path` (same permissions) and renames it
// over `path`, so the file is never left half-written. The error text is
// qpdf's or the system's message.
Result<> writePdfReplacing(QPDF& pdf, const std::string& path);

}  // namespace zerlino
