#pragma once
// A scanned batch with a page none of whose images can be read, for the
// tests of page warnings: the analysis goes on past it and the run's report
// names it.

#include <filesystem>

namespace zerlino::testing {

// Four pages without native text on speckled paper: a letter, a separator
// sheet with a QR code, then a second document whose first page's scan is
// cut off (its JPEG cannot be decoded) and a further page. The analysis in
// "auto" mode with turned-page correction reads every page without a code
// and warns about page 3; the split gives pages 1 and 3-4.
std::filesystem::path writeScanWithUnreadablePage(const std::filesystem::path& path);

}  // namespace zerlino::testing
