// Placeholder until the image pipeline lands: QR search finds nothing, the
// smart blank test is the structural one, OCR is unavailable. The image
// pipeline replaces this file with its real makeImageDetectors().
#include "core/pdf/blank.h"
#include "core/pdf/image_detectors.h"

namespace zerlino {

ImageDetectors makeImageDetectors() {
    ImageDetectors d;
    d.detectQr = [](PdfDocument&, int64_t) -> Result<QrFinding> { return QrFinding{}; };
    d.isBlankSmart = [](PdfDocument& doc, int64_t page, const std::filesystem::path&, int64_t) {
        return IsBlankPageCtx(doc, page);
    };
    d.initOcrEngine = []() -> Result<OcrEngine*> { return fail("OCR ist in dieser Version nicht verfügbar"); };
    d.ocrPage = [](PdfDocument&, int64_t, OcrEngine&, const std::filesystem::path&) -> Result<std::string> {
        return fail("OCR ist in dieser Version nicht verfügbar");
    };
    return d;
}

}  // namespace zerlino
