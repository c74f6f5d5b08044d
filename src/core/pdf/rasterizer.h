#pragma once
// Renders one page to a PNG file.

#include <cstdint>
#include <string>

#include "core/util/error.h"

namespace zerlino {

// Renders page `page` (1-based) of the PDF at `dpi` into `outputFolder`.
// The file is named like pdftoppm names it for the prefix "page_<page>":
// "page_<page>-<page number zero-padded to the digits of the page count>.png".
// Returns the path of the file, found by the patterns "page_<page>-*.png",
// then "page_<page>.png"; error "konnte gerastertes Bild nicht finden für
// Präfix %s" when there is none.
Result<std::string> RasterizePage(const std::string& pdfPath, int64_t page, const std::string& outputFolder,
                                  int dpi);

}  // namespace zerlino
