#pragma once
// Renders one page to a PNG file.

#include <cstdint>
#include <string>

#include "core/image/image.h"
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

// Renders page `page` (1-based) at `dpi` into memory, its /Rotate applied;
// the errors of RasterizePage.
Result<image::RgbaImage> RenderPageImage(const std::string& pdfPath, int64_t page, double dpi);

}  // namespace zerlino
