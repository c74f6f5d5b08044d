#include "core/detect/blank.h"

#include "core/detect/text_match.h"

namespace zerlino {

Result<bool> IsBlankPageCtx(PdfDocument& doc, int64_t page) {
    std::string text = ZR_TRY(doc.pageText(page));
    if (!isBlankText(text)) return false;
    QPDFObjectHandle dict = ZR_TRY(doc.pageDictionary(page));
    try {
        if (!dict.isDictionary()) return false;
        QPDFObjectHandle resources = dict.getKey("/Resources");
        if (resources.isDictionary()) {
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            if (xobjects.isDictionary() && !xobjects.getKeys().empty()) return false;
        }
    } catch (const std::exception&) {
        // A lookup that fails counts as an absent entry.
    }
    return true;
}

}  // namespace zerlino
