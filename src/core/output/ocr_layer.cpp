#include "core/output/ocr_layer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>

#include "core/detect/page_ocr.h"
#include "core/image/image.h"
#include "core/output/hocr_reader.h"
#include "core/pdf/image_extractor.h"
#include "core/pdf/pdf_assembly.h"
#include "core/pdf/rasterizer.h"
#include "core/util/files.h"
#include "core/util/html.h"

namespace zerlino {

namespace {

namespace fs = std::filesystem;

std::string num(int64_t v) { return std::to_string(v); }

// A number rounded to a whole number, ties to even.
std::string rounded(double v) { return num(static_cast<int64_t>(std::nearbyint(v))); }


// What a page is read from: its own scan's pixels, or an image file made
// for it (rendered, or its first embedded image). Made on the thread that
// holds the document; read by the engine on any thread.
struct PageInput {
    std::optional<image::GreyImage> greyScan;  // a scan without colour
    std::optional<image::RgbaImage> scan;
    std::string imagePath;
    fs::path scratch;
};

Result<PageInput> pageInput(PdfAssembly& pdf, const std::string& pdfPath, int64_t i, const fs::path& work) {
    PageInput input;
    input.scratch = work / ("ocr_page_" + num(i) + ".png");
    if (auto own = pdf.pageScan(i)) {
        if ((input.greyScan = own->grey())) return input;
        if ((input.scan = own->pixels())) return input;
    }
    if (auto rendered = RasterizePage(pdfPath, i, work.string(), 300)) {
        input.imagePath = *rendered;
    } else if (auto extracted = extractMainPageImage(pdfPath, i, work.string())) {
        input.imagePath = *extracted;
    } else {
        return failWrapped("konnte kein Bild für Seite " + num(i) + " erzeugen", extracted.error());
    }
    return input;
}

Result<OcrResult> recognise(PageInput input, int64_t i, OcrEngine& engine, const CancelToken& cancel) {
    Result<OcrResult> result;
    if (input.greyScan) {
        result = engine.analyzeGreyUntilCancelled(std::move(*input.greyScan), input.scratch, cancel);
    } else if (input.scan) {
        result = engine.analyzeUntilCancelled(*input.scan, input.scratch, cancel);
    } else {
        result = engine.AnalyzeImage(input.imagePath);
        std::error_code ec;
        fs::remove(input.imagePath, ec);  // pages are many; the folder need not hold them all at once
    }
    if (!result && result.error().is(ErrorKind::Cancelled)) return result;
    if (!result) return failWrapped("Fehler bei OCR-Auswertung für Seite " + num(i), result.error());
    return result;
}

}  // namespace

namespace {

// XML holds no control characters but tab, line feed and carriage return; a
// single one (a NUL byte above all) would make the whole document
// unreadable, so they are left out of word texts.
std::string withoutControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    return out;
}

}  // namespace

std::string generateCombinedHocrXml(const std::vector<OcrResult>& results) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
        "    \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\" lang=\"de\">\n"
        "<head>\n"
        "  <title></title>\n"
        "  <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" />\n"
        "  <meta name='OCR-system' content='Windows OCR' />\n"
        "</head>\n"
        "<body>\n";
    int64_t i = 0;
    for (const OcrResult& r : results) {
        ++i;
        const std::string w = num(r.Width < 1 ? 1654 : r.Width);
        const std::string h = num(r.Height < 1 ? 2339 : r.Height);
        out += "  <div class='ocr_page' id='page_" + num(i) + "' title='image \"page_" + num(i) + ".png\"; bbox 0 0 " +
               w + " " + h + "'>\n";
        int64_t j = 0;
        for (const OcrLine& line : r.Lines) {
            ++j;
            out += "    <span class='ocr_line' id='line_" + num(i) + "_" + num(j) + "' title='bbox 0 0 " + w + " " + h +
                   "'>\n";
            int64_t k = 0;
            for (const OcrWord& word : line.Words) {
                ++k;
                out += "      <span class='ocrx_word' id='word_" + num(i) + "_" + num(j) + "_" + num(k) +
                       "' title='bbox " + rounded(word.X) + " " + rounded(word.Y) + " " + rounded(word.X + word.W) +
                       " " + rounded(word.Y + word.H) + "'>" + htmlEscape(withoutControlCharacters(word.Text)) + "</span>\n";
            }
            out += "    </span>\n";
        }
        out += "  </div>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

Result<std::string> extractMainPageImage(const std::string& pdfPath, int64_t page, const std::string& workFolder) {
    const fs::path file = fs::path(workFolder) / ("extracted_ocr_page_" + num(page) + ".jpg");
    std::optional<Error> remembered;
    bool taken = false;
    auto extracted = forEachPageImage(pdfPath, static_cast<int>(page), [&](const PageImage& img) -> Result<Visit> {
        auto pixels = img.decode();
        if (!pixels) return Visit::Continue;
        auto jpeg = image::encodeJpeg(*pixels, 80);
        if (!jpeg) {
            remembered = jpeg.error();
            return Visit::Stop;
        }
        if (auto written = writeScratchFile(file, *jpeg); !written) {
            std::error_code ec;
            fs::remove(file, ec);
            remembered = written.error();
            return Visit::Stop;
        }
        taken = true;
        return Visit::Stop;
    });
    if (!extracted) return std::unexpected(extracted.error());
    if (remembered) return std::unexpected(*remembered);
    if (!taken) return fail("kein eingebettetes Bild gefunden");
    return file.string();
}


namespace {

// Reads pages on a few threads at once, each by its own single-threaded
// Tesseract. Each result goes into its page's place, so the layer is the
// same as read one by one. At most one page per thread is in flight, which
// bounds the pixels held. Leaving early (an error, a cancel) waits for the
// pages in flight: the engine and the work folder must outlive them.
class PageReader {
public:
    PageReader(OcrEngine& engine, int64_t total, CancelToken cancel)
        : engine_(engine), cancel_(std::move(cancel)), threads_(static_cast<size_t>(std::max(1, engine.concurrentReads()))),
          results_(static_cast<size_t>(total)) {}
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;
    ~PageReader() {
        for (auto& [page, result] : reading_)
            if (result.valid()) result.wait();
    }

    // Waits until a thread is free; the error of a page read meanwhile.
    Result<> makeRoom() {
        while (reading_.size() >= threads_) ZR_TRY_VOID(takeOldest());
        return {};
    }
    void start(int64_t page, PageInput input) {
        OcrEngine& reader = engine_;
        reading_.emplace_back(page, std::async(std::launch::async,
                                               [input = std::move(input), page, &reader, cancel = cancel_]() mutable {
                                                   return recognise(std::move(input), page, reader, cancel);
                                               }));
    }
    // Every page's result, in page order (empty for pages not read).
    Result<std::vector<OcrResult>> finish() {
        while (!reading_.empty()) ZR_TRY_VOID(takeOldest());
        return std::move(results_);
    }

private:
    Result<> takeOldest() {
        auto [page, result] = std::move(reading_.front());
        reading_.pop_front();
        results_[static_cast<size_t>(page - 1)] = ZR_TRY(result.get());
        return {};
    }

    OcrEngine& engine_;
    const CancelToken cancel_;  // stops the pages being read as well
    const size_t threads_;
    std::vector<OcrResult> results_;
    std::deque<std::pair<int64_t, std::future<Result<OcrResult>>>> reading_;
};

// Writes the layered document: into a pending file that options.place puts
// where it belongs, else over the original when anything changed. Returns
// the path written (the original's when nothing was).
Result<std::string> writeLayered(PdfAssembly& pdf, const std::string& pdfPath, int64_t total, bool unchanged,
                                 const OcrLayerOptions& options) {
    if (options.place) {
        auto pending = pdf.writePending(options.outputPath);
        if (!pending) return failWrapped("konnte fertiggestelltes PDF nicht schreiben", pending.error());
        auto placed = options.place(*pending);
        if (!placed) return failWrapped("konnte fertiggestelltes PDF nicht schreiben", placed.error());
        return *placed;
    }
    // Only a complete file that reads back with every page replaces the original.
    if (!unchanged) {
        if (auto written = pdf.writeReplacing(pdfPath, total); !written)
            return failWrapped("konnte fertiggestelltes PDF nicht schreiben", written.error());
    }
    return pdfPath;
}

Result<OcrLayerOutcome> embed(const std::string& pdfPath, const OcrEngineFn& getEngine,
                              const LogFn& logFn, const ProgressFn& progress, const OcrLayerOptions& options) {
    auto log = [&](const std::string& line) {
        if (logFn) logFn(line);
    };
    const std::string name = baseName(pdfPath);
    log("Starte Texterkennung für: " + name);
    ZR_TRY_VOID(options.cancel.check());
    Result<OcrEngine*> engine = getEngine ? getEngine() : Result<OcrEngine*>(nullptr);
    if (engine && *engine == nullptr) engine = fail("keine OCR-Engine");
    if (!engine) return failWrapped("OCR Engine konnte nicht initialisiert werden", engine.error());

    // One reading of the file serves the page count, the choice of page
    // images and the layer itself.
    auto opened = PdfAssembly::edit(pdfPath);
    if (!opened) return failWrapped("Fehler beim Ermitteln der Seitenanzahl", opened.error());
    PdfAssembly& pdf = *opened;
    auto counted = pdf.pageCount();
    if (!counted) return failWrapped("Fehler beim Ermitteln der Seitenanzahl", counted.error());
    const int64_t total = *counted;
    if (total == 0) return fail(ErrorKind::InvalidInput, kNoPagesText);
    auto work = TempDir::create("pdf_ocr_layer_");
    if (!work) return std::unexpected(work.error());

    const TextLayerSettings defaults;
    TextLayerSettings settings;
    OcrLayerOutcome outcome;
    outcome.pages = total;
    // A page's log line and progress come when its reading starts, in page order.
    PageReader reader(**engine, total, options.cancel);
    for (int64_t i = 1; i <= total; ++i) {
        ZR_TRY_VOID(reader.makeRoom());
        ZR_TRY_VOID(options.cancel.check());
        if (progress) progress(percent(i - 1, total));
        auto replaced = pdf.removeOwnTextLayer(i, defaults.layerName);
        if (!replaced) return failWrapped("Fehler beim Hinzufügen des OCR-Layers", replaced.error());
        if (*replaced) ++outcome.replaced;
        if (pdf.pageShowsText(i).value_or(false)) {
            // Text the page carries already stays as it is; a second layer
            // would double every search hit and every copied word.
            log("Seite " + num(i) + ": enthält bereits Text – Texterkennung übersprungen.");
            settings.leaveAlone.insert(static_cast<int>(i));
            ++outcome.skipped;
            continue;
        }
        log("Texterkennung auf Seite " + num(i) + " von " + num(total) + "...");
        reader.start(i, ZR_TRY(pageInput(pdf, pdfPath, i, work->path())));
    }
    const std::vector<OcrResult> results = ZR_TRY(reader.finish());
    ZR_TRY_VOID(options.cancel.check());
    if (outcome.replaced > 0) {
        if (auto pruned = pdf.removeOwnTextGroups(defaults.layerName); !pruned)
            return failWrapped("Fehler beim Hinzufügen des OCR-Layers", pruned.error());
    }

    const bool unchanged = outcome.skipped == total && outcome.replaced == 0;
    log("Integriere Texterkennung in " + name + "...");
    if (!unchanged) {
        auto pages = readHocr(generateCombinedHocrXml(results));
        if (!pages) return failWrapped("Fehler beim Hinzufügen des OCR-Layers", pages.error());
        if (auto laid = pdf.addTextLayer(*pages, settings); !laid)
            return failWrapped("Fehler beim Hinzufügen des OCR-Layers", laid.error());
    }
    outcome.writtenPath = ZR_TRY(writeLayered(pdf, pdfPath, total, unchanged, options));
    if (progress) progress(100);
    log("Texterkennung erfolgreich integriert in " + baseName(outcome.writtenPath.empty() ? pdfPath : outcome.writtenPath) +
        ".");
    return outcome;
}

}  // namespace

Result<OcrLayerOutcome> EmbedOcrLayer(const std::string& pdfPath, const OcrEngineFn& engine, const LogFn& log,
                                      const ProgressFn& progress, const OcrLayerOptions& options) {
    return embed(pdfPath, engine, log, progress, options);
}

Result<OcrLayerOutcome> EmbedOcrLayer(const std::string& pdfPath, OcrEngine& engine, const LogFn& log,
                                      const ProgressFn& progress, const OcrLayerOptions& options) {
    return embed(pdfPath, [&]() -> Result<OcrEngine*> { return &engine; }, log, progress, options);
}

}  // namespace zerlino
