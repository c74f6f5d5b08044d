#pragma once
// Reading an hOCR document (as generateCombinedHocrXml writes it, or any
// other hOCR) into the pages and words of a text layer (core/pdf/
// text_layer.h): each "ocr_page" with its bbox, each "ocrx_word" below it
// with its bbox and text.

#include <string_view>
#include <vector>

#include "core/pdf/text_layer.h"
#include "core/util/error.h"

namespace zerlino {

// The pages of the document in order. A word without a bbox or without text
// is left out; a page without a bbox keeps none (the layer refuses it).
// Error: a document that does not parse ("hOCR nicht lesbar: %s").
Result<std::vector<TextLayerPage>> readHocr(std::string_view hocr);

}  // namespace zerlino
