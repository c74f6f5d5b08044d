#include "core/detect/page_ocr.h"

#include <algorithm>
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

namespace {

// A scan's resolution, taken from its shorter side as the width of an A4
// or Letter sheet (8.27 to 8.5 inches); a small image counts as 72 dpi at
// least.
int scanDpi(const PageImage& scan) {
    const int shorter = std::min(scan.width(), scan.height());
    return std::max(72, static_cast<int>(shorter / 8.27 + 0.5));
}

// The reduction at which the naming part is read: about 150 dpi, where
// headlines and numbers of letters and invoices still read as at full size,
// and the page's layout takes a quarter of the time.
int namingDenominator(const PageImage& scan) {
    const int dpi = scanDpi(scan);
    for (int d : {4, 2})
        if (dpi / d >= kNamingDpi) return d;
    return 1;
}

// The upper `share` of `img`, as a plane of its own.
image::GreyImage upperPart(const image::GreyImage& img, double share) {
    image::GreyImage part;
    part.width = img.width;
    part.height = std::clamp(static_cast<int>(img.height * share + 0.5), std::min(img.height, 1), img.height);
    part.pixels.assign(img.pixels.begin(), img.pixels.begin() + static_cast<std::ptrdiff_t>(part.width) * part.height);
    return part;
}

// What smart names read of a scanned page: the whole page when it was read
// already (the analysis reads scans for their codes), else only its upper
// part at a reduced resolution, which is where a letter or an invoice says
// what it is. A page turned by its /Rotate has its top elsewhere in the
// scan and is read whole.
Result<OcrPageText> ocrNamingPart(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                  const std::filesystem::path& workFolder, const CancelToken& cancel) {
    const auto file = fileIdentity(doc.path());
    if (file) {
        if (auto whole = cachedOcrPage(engine, *file, page)) return std::move(*whole);
        if (auto part = cachedOcrPage(engine, *file, page, OcrReading::NamingPart)) return std::move(*part);
    }
    if (auto turned = doc.pageRotation(page); !turned || *turned % 360 != 0)
        return ocrPageLines(doc, page, engine, workFolder, cancel);
    PageImages images = ZR_TRY(doc.pageImages(page));
    std::optional<Error> undecodable;
    for (size_t i = 0; i < images.size(); ++i) {
        const int denominator = namingDenominator(images.image(i));
        auto grey = images.grey(i, denominator);
        if (!grey) {  // not decodable: try the next image
            if (!undecodable) undecodable = grey.error();
            continue;
        }
        image::GreyImage part = upperPart(**grey, kNamingPageShare);
        if (part.empty()) return OcrPageText{};
        const double share = static_cast<double>(part.height) / (**grey).height;
        auto scratch = workFolder / ("ocr_page_" + std::to_string(page) + ".png");
        const int dpi = std::max(1, scanDpi(images.image(i)) / denominator);
        OcrResult result = ZR_TRY(engine.analyzeGreyAt(std::move(part), dpi, scratch, cancel));
        OcrPageText read{std::move(result.Text), textLinesOf(result)};
        for (OcrTextLine& line : read.lines)
            if (line.top >= 0) line.top *= share;  // a share of the whole page, as a whole reading gives
        if (file) storeOcrPage(engine, *file, page, read, OcrReading::NamingPart);
        return read;
    }
    if (undecodable) return failWrapped("kein Bild der Seite lesbar", *undecodable);
    return OcrPageText{};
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

namespace {

Result<PageReading> readPage(PdfDocument& doc, int64_t page, const std::filesystem::path& workFolder,
                             const LogFn& log, const AppConfig& config, const OcrEngineFn& getEngine,
                             const CancelToken& cancel, OcrReading what) {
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
    auto ocr = what == OcrReading::NamingPart ? ocrNamingPart(doc, page, **engine, workFolder, cancel)
                                              : ocrPageLines(doc, page, **engine, workFolder, cancel);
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

}  // namespace

Result<PageReading> readPageForNaming(PdfDocument& doc, int64_t page, const std::filesystem::path& workFolder,
                                      const LogFn& log, const AppConfig& config, const OcrEngineFn& getEngine,
                                      const CancelToken& cancel) {
    return readPage(doc, page, workFolder, log, config, getEngine, cancel, OcrReading::NamingPart);
}

Result<std::string> getTextFromPage(PdfDocument& doc, int64_t page, const std::filesystem::path& workFolder,
                                    const LogFn& log, const AppConfig& config, const OcrEngineFn& getEngine,
                                    const CancelToken& cancel) {
    std::string text = ZR_TRY(ExtractTextFromPage(doc, page));
    if (!isBlankText(text)) return text;
    return ZR_TRY(readPage(doc, page, workFolder, log, config, getEngine, cancel, OcrReading::WholePage)).text;
}

Result<std::string> getTextFromPage(const std::string& pdfPath, int64_t page,
                                    const std::filesystem::path& workFolder, const LogFn& log,
                                    const AppConfig& config, const OcrEngineFn& engine, const CancelToken& cancel) {
    PdfDocument doc(pdfPath);
    return getTextFromPage(doc, page, workFolder, log, config, engine, cancel);
}

}  // namespace zerlino
