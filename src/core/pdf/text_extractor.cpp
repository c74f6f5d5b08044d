/*
 * Opens a PdfDocument for this single page and returns its pageText.
 */
#include "core/pdf/text_extractor.h"

namespace zerlino {

Result<std::string> ExtractTextFromPage(const std::string& path, int64_t page) {
    PdfDocument doc(path);
    return doc.pageText(page);
}

}  // namespace zerlino
