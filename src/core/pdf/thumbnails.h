#pragma once
// Small pictures of every page of a PDF, for the page overview.

#include <cstdint>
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

class PdfDocument;

// A small JPEG of page `page` (1-based) as it is shown (its /Rotate applied),
// `width` pixels wide (at most as wide as the scan itself). A scan page (one
// image that fills the page) is decoded at a reduced size, in the DCT domain
// for a JPEG, and scaled down; any other page is rendered at the resolution
// the width needs. Errors: a page outside the document, a page that can be
// neither decoded nor rendered.
Result<std::string> PagePicture(PdfDocument& doc, int64_t page, int width);

}  // namespace zerlino
