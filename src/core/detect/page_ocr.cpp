#include "core/detect/page_ocr.h"

#include <optional>

#include "core/ocr/ocr_cache.h"
#include "core/pdf/page_images.h"
#include "core/pdf/text_extractor.h"
#include "core/detect/text_match.h"

namespace zerlino {

namespace {

Result<OcrPageText> readPageImages(PageImages& images, OcrEngine& engine, const std::filesystem::path& workFolder,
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
        return OcrPageText{std::move(result.Text), textLinesOf(result)};
    }
    // A scan that cannot be decoded was not read: that is no page without text.
    if (undecodable) return failWrapped("kein Bild der Seite lesbar", *undecodable);
    return OcrPageText{};
}

}  // namespace

Result<std::string> ocrPageImages(PageImages& images, OcrEngine& engine, const std::filesystem::path& workFolder,
                                  const CancelToken& cancel) {
    return ZR_TRY(readPageImages(images, engine, workFolder, cancel)).text;
}

Result<OcrPageText> ocrPageLinesOnce(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                     const std::filesystem::path& workFolder,
                                     const std::function<Result<PageImages*>()>& images, const CancelToken& cancel) {
    const auto file = fileIdentity(doc.path());
    if (file)
        if (auto cached = cachedOcrPage(engine, *file, page)) return std::move(*cached);
    PageImages* read = ZR_TRY(images());
    OcrPageText text = ZR_TRY(readPageImages(*read, engine, workFolder, cancel));
    if (file) storeOcrPage(engine, *file, page, text);
    return text;
}

Result<std::string> ocrPageOnce(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                const std::filesystem::path& workFolder,
                                const std::function<Result<PageImages*>()>& images, const CancelToken& cancel) {
    return ZR_TRY(ocrPageLinesOnce(doc, page, engine, workFolder, images, cancel)).text;
}

namespace {

Result<OcrPageText> ocrPageLines(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                 const std::filesystem::path& workFolder, const CancelToken& cancel) {
    std::optional<PageImages> images;
    return ocrPageLinesOnce(
        doc, page, engine, workFolder,
        [&]() -> Result<PageImages*> {
            images.emplace(ZR_TRY(doc.pageImages(page)));
            return &*images;
        },
        cancel);
}

}  // namespace

Result<std::string> extractPageImageAndOcr(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                           const std::filesystem::path& workFolder, const CancelToken& cancel) {
    return ZR_TRY(ocrPageLines(doc, page, engine, workFolder, cancel)).text;
}

Result<std::string> extractPageImageAndOcr(const std::string& pdfPath, int64_t page, OcrEngine& engine,
                                           const std::filesystem::path& workFolder) {
    PdfDocument doc(pdfPath);
    return extractPageImageAndOcr(doc, page, engine, workFolder);
}

Result<PageReading> readPageForNaming(PdfDocument& doc, int64_t page, const std::filesystem::path& workFolder,
                                      const LogFn& log, const AppConfig& config, const OcrEngineFn& getEngine,
                                      const CancelToken& cancel) {
    PageReading reading;
    reading.text = ZR_TRY(ExtractTextFromPage(doc, page));
    if (!isBlankText(reading.text)) {
        // Only the places and sizes are looked for here; without them the
        // text still names the page.
        if (auto lines = doc.pageTextLines(page))
            for (PageTextLine& l : *lines) reading.lines.push_back(OcrTextLine{std::move(l.text), l.top, l.fontSize});
        return reading;
    }
    reading.text.clear();
    if (!config.DetectText && !config.EnableSmartRenaming && !config.CorrectOrientation) return reading;
    const std::string prefix = "Seite " + std::to_string(page) + ": ";
    log(prefix + "Kein nativer Text gefunden. Führe OCR aus...");
    Result<OcrEngine*> engine = getEngine ? getEngine() : Result<OcrEngine*>(nullptr);
    if (engine && *engine == nullptr) engine = fail("keine OCR-Engine");
    if (!engine) {
        log(prefix + "OCR Initialisierungsfehler: " + engine.error().text);
        return std::unexpected(engine.error());
    }
    auto ocr = ocrPageLines(doc, page, **engine, workFolder, cancel);
    if (!ocr && ocr.error().is(ErrorKind::Cancelled)) return std::unexpected(ocr.error());
    if (!ocr) {
        log(prefix + "OCR Fehler: " + ocr.error().text);
        return std::unexpected(ocr.error());
    }
    if (!isBlankText(ocr->text))
        log(prefix + "OCR erfolgreich. Textlänge: " + std::to_string(characterCount(ocr->text)) + " Zeichen.");
    else
        log(prefix + "OCR hat keinen Text auf der Seite erkannt.");
    reading.text = std::move(ocr->text);
    reading.lines = std::move(ocr->lines);
    reading.ocr = true;
    return reading;
}

Result<std::string> getTextFromPage(PdfDocument& doc, int64_t page, const std::filesystem::path& workFolder,
                                    const LogFn& log, const AppConfig& config, const OcrEngineFn& getEngine,
                                    const CancelToken& cancel) {
    std::string text = ZR_TRY(ExtractTextFromPage(doc, page));
    if (!isBlankText(text)) return text;
    return ZR_TRY(readPageForNaming(doc, page, workFolder, log, config, getEngine, cancel)).text;
}

Result<std::string> getTextFromPage(const std::string& pdfPath, int64_t page,
                                    const std::filesystem::path& workFolder, const LogFn& log,
                                    const AppConfig& config, const OcrEngineFn& engine, const CancelToken& cancel) {
    PdfDocument doc(pdfPath);
    return getTextFromPage(doc, page, workFolder, log, config, engine, cancel);
}

}  // namespace zerlino
