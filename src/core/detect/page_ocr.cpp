#include "core/detect/page_ocr.h"

#include <optional>

#include "core/ocr/ocr_cache.h"
#include "core/pdf/page_images.h"
#include "core/pdf/text_extractor.h"
#include "core/detect/text_match.h"

namespace zerlino {

Result<std::string> ocrPageImages(PageImages& images, OcrEngine& engine, const std::filesystem::path& workFolder,
                                  const CancelToken& cancel) {
    std::optional<Error> undecodable;
    for (size_t i = 0; i < images.size(); ++i) {
        auto pixels = images.pixels(i);
        if (!pixels) {  // not decodable: try the next image
            if (!undecodable) undecodable = pixels.error();
            continue;
        }
        auto scratch = workFolder / ("ocr_page_" + std::to_string(images.pageNumber()) + ".png");
        auto result = ZR_TRY(engine.analyzeUntilCancelled(**pixels, scratch, cancel));
        return result.Text;
    }
    // A scan that cannot be decoded was not read: that is no page without text.
    if (undecodable) return failWrapped("kein Bild der Seite lesbar", *undecodable);
    return std::string();
}

Result<std::string> ocrPageOnce(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                const std::filesystem::path& workFolder,
                                const std::function<Result<PageImages*>()>& images, const CancelToken& cancel) {
    const auto file = fileIdentity(doc.path());
    if (file)
        if (auto cached = cachedOcrText(engine, *file, page)) return std::move(*cached);
    PageImages* read = ZR_TRY(images());
    std::string text = ZR_TRY(ocrPageImages(*read, engine, workFolder, cancel));
    if (file) storeOcrText(engine, *file, page, text);
    return text;
}

Result<std::string> extractPageImageAndOcr(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                           const std::filesystem::path& workFolder, const CancelToken& cancel) {
    std::optional<PageImages> images;
    return ocrPageOnce(
        doc, page, engine, workFolder,
        [&]() -> Result<PageImages*> {
            images.emplace(ZR_TRY(doc.pageImages(page)));
            return &*images;
        },
        cancel);
}

Result<std::string> extractPageImageAndOcr(const std::string& pdfPath, int64_t page, OcrEngine& engine,
                                           const std::filesystem::path& workFolder) {
    PdfDocument doc(pdfPath);
    return extractPageImageAndOcr(doc, page, engine, workFolder);
}

Result<std::string> getTextFromPage(PdfDocument& doc, int64_t page, const std::filesystem::path& workFolder,
                                    const LogFn& log, const AppConfig& config, const OcrEngineFn& getEngine,
                                    const CancelToken& cancel) {
    std::string text = ZR_TRY(ExtractTextFromPage(doc, page));
    if (!isBlankText(text)) return text;
    if (!config.DetectText && !config.EnableSmartRenaming && !config.CorrectOrientation) return std::string();
    const std::string prefix = "Seite " + std::to_string(page) + ": ";
    log(prefix + "Kein nativer Text gefunden. Führe OCR aus...");
    Result<OcrEngine*> engine = getEngine ? getEngine() : Result<OcrEngine*>(nullptr);
    if (engine && *engine == nullptr) engine = fail("keine OCR-Engine");
    if (!engine) {
        log(prefix + "OCR Initialisierungsfehler: " + engine.error().text);
        return std::unexpected(engine.error());
    }
    auto ocr = extractPageImageAndOcr(doc, page, **engine, workFolder, cancel);
    if (!ocr && ocr.error().is(ErrorKind::Cancelled)) return std::unexpected(ocr.error());
    if (!ocr) {
        log(prefix + "OCR Fehler: " + ocr.error().text);
        return std::unexpected(ocr.error());
    }
    if (!isBlankText(*ocr))
        log(prefix + "OCR erfolgreich. Textlänge: " + std::to_string(characterCount(*ocr)) + " Zeichen.");
    else
        log(prefix + "OCR hat keinen Text auf der Seite erkannt.");
    return *ocr;
}

Result<std::string> getTextFromPage(const std::string& pdfPath, int64_t page,
                                    const std::filesystem::path& workFolder, const LogFn& log,
                                    const AppConfig& config, const OcrEngineFn& engine, const CancelToken& cancel) {
    PdfDocument doc(pdfPath);
    return getTextFromPage(doc, page, workFolder, log, config, engine, cancel);
}

}  // namespace zerlino
