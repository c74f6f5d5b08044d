#pragma once
// Small pictures of every page of a PDF, for the page overview.

#include <string>
#include <vector>

#include "core/util/error.h"
#include "core/util/progress.h"

namespace zerlino {

// One picture per page as a data URI ("data:image/jpeg;base64,..." or
// image/png): the page's first embedded image where it has one, else the
// page rendered at 50 dpi. A page that yields neither is logged and left
// out. The file is parsed once. Errors: no PDF, the page count cannot be
// read ("Fehler beim Lesen der Seitenanzahl: ..."), no temporary folder.
Result<std::vector<std::string>> PageThumbnails(const std::string& path,
                                                const LogFn& log);

}  // namespace zerlino
