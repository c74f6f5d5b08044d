#include "core/detect/blank.h"

#include "core/detect/text_match.h"

namespace zerlino {

Result<bool> IsBlankPageCtx(PdfDocument& doc, int64_t page) {
    std::string text = ZR_TRY(doc.pageText(page));
    if (!isBlankText(text)) return false;
    bool hasImages = ZR_TRY(doc.pageHasXObjects(page));
    return !hasImages;
}

}  // namespace zerlino
