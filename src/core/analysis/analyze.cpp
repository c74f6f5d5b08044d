#include "core/analysis/analyze.h"

#include <set>

#include "core/detect/annotations.h"
#include "core/detect/blank.h"
#include "core/detect/image_detectors.h"
#include "core/detect/rotate.h"
#include "core/detect/text_match.h"
#include "core/detect/trays.h"
#include "core/util/files.h"

namespace zerlino {

Result<int64_t> CountPages(PdfDocument& doc) {
    auto count = doc.modelPageCount();
    if (!count) return failWrapped("fehler beim Lesen der Seitenanzahl", count.error());
    return *count;
}

Result<int64_t> CountPages(const std::string& path) {
    PdfDocument doc(path);
    return CountPages(doc);
}

Detectors makeDetectors(OcrEngineFn ocr, int workers) {
    Detectors d;
    d.countPages = [](PdfDocument& doc) { return CountPages(doc); };
    d.extractText = [](PdfDocument& doc, int64_t page) { return doc.pageText(page); };
    d.isBlank = [](PdfDocument& doc, int64_t page) { return IsBlankPageCtx(doc, page); };
    d.checkAnnotation = [](PdfDocument& doc, int64_t page, const std::string& words) {
        return CheckSplitAnnotation(doc, page, words);
    };
    d.rotatedPages = [](PdfDocument& doc) { return GetRotatedPagesCtx(doc); };
    d.image = makeImageDetectors(std::move(ocr), workers);
    return d;
}

ModeSwitches deriveModeSwitches(const std::string& mode, const AppConfig& config) {
    auto has = [&](std::string_view word) { return mode.find(word) != std::string::npos; };
    ModeSwitches m;
    m.pageCount = mode == "pages";
    m.textCapable = has("text") || has("auto") || has("ocr");
    m.qrCapable = has("qr") || has("stempel") || has("auto");
    m.plainText = mode == "text" || mode == "ocr";
    m.searchWords = has("ocr") && config.DetectText;
    m.comments = has("ocr") && config.DetectAnnotations && !isBlankText(config.SearchWordsAnnotations);
    m.stampWording = has("stempel");
    m.ocrOnDemand = m.searchWords || config.EnableSmartRenaming || config.CorrectOrientation;
    return m;
}

namespace {

std::string str(int64_t n) { return std::to_string(n); }
std::string pagePrefix(int64_t page) { return "Seite " + str(page) + ": "; }

enum class SplitKind { None, Separator, StartPage };

struct SplitPoint {
    SplitKind kind = SplitKind::None;
    std::string route;
    std::string folder;
};

enum class TextSource { Native, Ocr };

class PageLoop {
public:
    PageLoop(const std::string& path, const AppConfig& config, const ModeSwitches& mode, Detectors& det,
             const LogFn& log, std::vector<PageWarning>* warnings)
        : path_(path), config_(config), mode_(mode), det_(det), log_(log), warnings_(warnings),
          trays_(config.Trays.value_or(std::vector<TrayConfig>{})) {}

    // A test on page p that failed: logged, and kept for the run's report.
    void warn(int64_t p, std::string_view test, const Error& cause) {
        log_(pagePrefix(p) + "[Warnung] " + std::string(test) + " (übersprungen): " + cause.text);
        if (warnings_) warnings_->push_back(PageWarning{p, wrap(test, cause)});
    }

    // Tray, marker and search words on a page text, first hit wins.
    SplitPoint testText(int64_t p, const std::string& text, TextSource source) {
        const bool ocr = source == TextSource::Ocr;
        const TextOrigin origin = ocr ? TextOrigin::Ocr : TextOrigin::Native;
        if (config_.EnableTrayRouting) {
            TrayMatch tray = findMatchingTray("", text, trays_, origin);
            if (!tray.folder.empty()) {
                log_(pagePrefix(p) + (ocr ? "Ablagen-Trennseite via OCR erkannt (" :
                                            "Ablagen-Trennseite via nativem Text erkannt (") +
                     tray.folder + ")");
                return {SplitKind::Separator, tray.route, tray.folder};
            }
        }
        if (containsMarker(text, origin)) {
            log_(pagePrefix(p) + "[Text-Modus] Trennseite ($DEZEDUDUDI$) über " +
                 (ocr ? "OCR" : "nativem Text") + " erkannt.");
            return {SplitKind::Separator, "Text-Marker ($DEZEDUDUDI$)", ""};
        }
        if (mode_.searchWords && !isBlankText(config_.SearchWords)) {
            if (auto word = findSearchWord(text, config_.SearchWords)) {
                log_(pagePrefix(p) + "[Text-Modus] Suchwort '" + *word + "' über " +
                     (ocr ? "OCR" : "nativem Text") + " gefunden!");
                return {SplitKind::StartPage, "Suchwort: " + *word, ""};
            }
        }
        return {};
    }

    SplitPoint testQr(int64_t p) {
        log_(pagePrefix(p) + "Scanne nach optischen QR-Codes (Bildanalyse)...");
        auto qr = det_.image.detectQr(*doc_, p);
        if (!qr) {
            warn(p, "Fehler bei der Bildextraktion für QR-Modus", qr.error());
            return {};
        }
        if (!qr->found) return {};
        if (config_.EnableTrayRouting) {
            TrayMatch tray = findMatchingTray(qr->content, "", trays_);
            if (!tray.folder.empty()) {
                log_(pagePrefix(p) + "Ablagen-Trennseite erkannt (" + qr->content + " -> " + tray.folder + ")");
                return {SplitKind::Separator, tray.route, tray.folder};
            }
        }
        log_(pagePrefix(p) + (mode_.stampWording ? "[QR-Modus] Stempel erkannt (" : "[QR-Modus] Trennseite erkannt (") +
             qr->content + ")");
        bool stamp = lowerText(qr->content).find("zerlino") != std::string::npos;
        return {stamp ? SplitKind::StartPage : SplitKind::Separator, "Stempel / QR-Code", ""};
    }

    SplitPoint testComments(int64_t p) {
        auto found = det_.checkAnnotation(*doc_, p, config_.SearchWordsAnnotations);
        if (!found) return {};
        if (found->kind == "Trennblatt") {
            log_(pagePrefix(p) + "[Kommentar] Trennblatt ($DEZEDUDUDI$) über Kommentar erkannt.");
            return {SplitKind::Separator, "Kommentar-Marker ($DEZEDUDUDI$)", ""};
        }
        if (found->kind == "Suchwort") {
            log_("Kommentar '" + found->word + "' gefunden!");
            return {SplitKind::StartPage, "Kommentar: " + found->word, ""};
        }
        return {};
    }

    SplitPoint testOcr(int64_t p, const fs::path& workFolder) {
        log_(pagePrefix(p) + "Kein nativer Text gefunden. Führe OCR aus...");
        Result<OcrEngine*> engine = det_.image.ocrEngine ? det_.image.ocrEngine() : Result<OcrEngine*>(nullptr);
        if (!engine || *engine == nullptr) {
            warn(p, "OCR Initialisierungsfehler", engine ? Error("keine OCR-Engine") : engine.error());
            return {};
        }
        auto text = det_.image.ocrPage(*doc_, p, **engine, workFolder);
        if (!text) {
            warn(p, "OCR Fehler bei Text-Extraktion", text.error());
            return {};
        }
        if (isBlankText(*text)) {
            log_(pagePrefix(p) + "OCR hat keinen Text auf der Seite erkannt.");
            return {};
        }
        log_(pagePrefix(p) + "OCR erfolgreich. Textlänge: " + str(static_cast<int64_t>(characterCount(*text))) +
             " Zeichen.");
        return testText(p, *text, TextSource::Ocr);
    }

    void setDocument(PdfDocument* doc) { doc_ = doc; }

private:
    const std::string& path_;
    const AppConfig& config_;
    const ModeSwitches& mode_;
    Detectors& det_;
    const LogFn& log_;
    std::vector<PageWarning>* warnings_;
    std::vector<TrayConfig> trays_;
    PdfDocument* doc_ = nullptr;
};

DocumentChunk makeChunk(int64_t start, int64_t end, std::string route, std::string folder) {
    DocumentChunk c;
    c.StartPage = start;
    c.EndPage = end;
    c.Route = std::move(route);
    c.TargetFolder = std::move(folder);
    return c;
}

}  // namespace

Result<std::vector<DocumentChunk>> analyzeWith(const std::string& path, const std::string& modeText,
                                               int64_t pagesPerDocument, const AppConfig& config,
                                               Detectors& det, const LogFn& log, const ProgressFn& progress,
                                               const CancelToken& cancel, std::vector<PageWarning>* warnings) {
    const ModeSwitches mode = deriveModeSwitches(modeText, config);
    std::vector<DocumentChunk> chunks;

    // One parse of the file serves the page count and every page test.
    PdfDocument doc(path);
    log("Ermittle Seitenanzahl...");
    const int64_t pageCount = ZR_TRY(det.countPages(doc));
    if (pageCount <= 0) return fail(ErrorKind::InvalidInput, kNoPagesText);
    log("PDF hat " + str(pageCount) + " Seiten. Starte Analyse (Modus: " + modeText + ")...");

    if (mode.pageCount) {
        const int64_t n = std::max<int64_t>(pagesPerDocument, 1);
        log("Teile PDF nach jeweils " + str(n) + " Seiten auf...");
        for (int64_t s = 1; s <= pageCount; s += n) {
            progress(percent(s, pageCount));
            DocumentChunk c = makeChunk(s, std::min(pageCount, s + n - 1), "", "");
            c.Reason = "Seitentrennung nach " + str(n) + " Seiten";
            chunks.push_back(std::move(c));
            if (s > pageCount - n) break;  // s + n would pass the end (and might overflow)
        }
        progress(100);
        return chunks;
    }

    auto work = TempDir::create("dezedududi-");
    if (!work) return failWrapped("fehler beim Erstellen des temporären Verzeichnisses", work.error());

    PageLoop loop(path, config, mode, det, log, warnings);
    loop.setDocument(&doc);

    auto model = doc.model();
    const bool haveModel = model.has_value();
    if (!haveModel) log("Warnung: PDF-Context konnte nicht geladen werden (" + model.error().text + ")");

    bool documentHasText = false;
    if (mode.textCapable) {
        log("Prüfe, ob das Dokument Text-Informationen (OCR) enthält...");
        for (int64_t p = 1; p <= pageCount; ++p) {
            ZR_TRY_VOID(cancel.check());
            auto text = det.extractText(doc, p);
            if (text && !isBlankText(*text)) {
                documentHasText = true;
                break;
            }
        }
        if (documentHasText)
            log("Text-Informationen (OCR) im Dokument gefunden. Bevorzuge schnellen Text-Modus.");
        else
            log("Keine Text-Informationen (OCR) im Dokument gefunden. Verwende optische QR-Code / OCR-Erkennung.");
    }

    std::vector<std::string> ocrOptions;
    if (mode.searchWords) ocrOptions.push_back("Suchwort-Trennen");
    if (config.EnableSmartRenaming) ocrOptions.push_back("Smartes Umbenennen");
    if (config.CorrectOrientation) ocrOptions.push_back("Seitenausrichtung");
    if (ocrOptions.empty()) {
        log("Keine OCR-Optionen aktiv (OCR-Scannen bei Bedarf: nein)");
    } else {
        std::string joined;
        for (const auto& o : ocrOptions) joined += (joined.empty() ? "" : ", ") + o;
        log("Aktive OCR-Optionen: " + joined + " (OCR-Scannen bei Bedarf: ja)");
    }

    std::map<int64_t, int64_t> rotation;
    if (haveModel && !(!config.CorrectOrientation && mode.plainText && documentHasText)) {
        rotation = det.rotatedPages(doc);
        for (const auto& [page, angle] : rotation)
            log(pagePrefix(page) + str(angle) + "° gedreht erkannt");
    }

    // The image tests of the pages ahead (decoding, pixel blank test, QR
    // search, OCR on demand) run on other threads meanwhile; the loop takes
    // their results in its own order and logs as it goes, so nothing it
    // reports changes.
    std::shared_ptr<void> ahead;
    LookAheadPlan plan;
    plan.qr = !documentHasText && mode.qrCapable;
    plan.blankPixels = config.RemoveBlankPages;
    plan.tolerance = config.BlankPageTolerance;
    plan.ocr = !documentHasText && mode.textCapable && mode.ocrOnDemand;
    plan.ocrEngine = det.image.ocrEngine;
    plan.workFolder = work->path();
    if (haveModel && det.image.lookAhead && (plan.qr || plan.blankPixels || plan.ocr))
        ahead = det.image.lookAhead(doc, pageCount, plan);

    // Page loop state: current start, values carried to the next chunk, and
    // whether the last page that was not blank was a separator.
    int64_t start = 1;
    std::string carriedRoute, carriedFolder;
    bool afterSeparator = false;
    std::set<int64_t> blankPages;

    for (int64_t p = 1; p <= pageCount; ++p) {
        ZR_TRY_VOID(cancel.check());
        progress(percent(p, pageCount));

        if (haveModel) {
            std::optional<Result<bool>> blank;
            if (config.RemoveBlankPages)
                blank = det.image.isBlankSmart(doc, p, work->path(), config.BlankPageTolerance);
            else if (!(mode.plainText && documentHasText))
                blank = det.isBlank(doc, p);
            if (blank && !*blank) {
                loop.warn(p, "Fehler bei Leerseiten-Prüfung", blank->error());
            } else if (blank && **blank) {
                blankPages.insert(p);
                log(pagePrefix(p) + "Leere Seite erkannt.");
                continue;
            }
        }

        SplitPoint split;
        bool pageHasText = false;
        if (mode.textCapable) {
            if (documentHasText) log(pagePrefix(p) + "Prüfe nativem PDF-Text...");
            auto text = det.extractText(doc, p);
            if (text && !isBlankText(*text)) {
                pageHasText = true;
                split = loop.testText(p, *text, TextSource::Native);
            }
        }
        if (split.kind == SplitKind::None && !documentHasText && mode.qrCapable) split = loop.testQr(p);
        if (split.kind == SplitKind::None && mode.comments) split = loop.testComments(p);
        if (split.kind == SplitKind::None && !documentHasText && !pageHasText && mode.textCapable &&
            mode.ocrOnDemand)
            split = loop.testOcr(p, work->path());

        switch (split.kind) {
        case SplitKind::None:
            afterSeparator = false;
            break;
        case SplitKind::Separator:
            if (start < p)
                chunks.push_back(makeChunk(start, p - 1, split.route.empty() ? carriedRoute : split.route,
                                           split.folder.empty() ? carriedFolder : split.folder));
            carriedRoute.clear();
            carriedFolder.clear();
            start = p + 1;
            afterSeparator = true;
            break;
        case SplitKind::StartPage:
            if (start < p) chunks.push_back(makeChunk(start, p - 1, carriedRoute, carriedFolder));
            carriedRoute = split.route;
            carriedFolder.clear();
            start = p;
            afterSeparator = false;
            break;
        }
    }

    if (start <= pageCount && !afterSeparator)
        chunks.push_back(makeChunk(start, pageCount, carriedRoute, carriedFolder));

    for (size_t i = 0; i < chunks.size(); ++i) chunks[i].Reason = i == 0 ? "Original" : "Trennblatt erkannt";

    if (!blankPages.empty()) {
        for (auto& c : chunks) {
            for (auto it = blankPages.lower_bound(c.StartPage); it != blankPages.end() && *it <= c.EndPage; ++it)
                c.BlankPages.push_back(*it);
            c.IsBlankPage = static_cast<int64_t>(c.BlankPages.size()) == c.EndPage - c.StartPage + 1;
        }
        if (config.RemoveBlankPages) {
            log(str(static_cast<int64_t>(blankPages.size())) +
                " leere Seite(n) erkannt und werden beim Trennen übersprungen.");
            std::vector<DocumentChunk> kept;
            for (auto& c : chunks) {
                if (c.IsBlankPage)
                    log("Chunk Seite " + str(c.StartPage) + "-" + str(c.EndPage) +
                        " besteht nur aus leeren Seiten – wird entfernt.");
                else
                    kept.push_back(std::move(c));
            }
            chunks = std::move(kept);
        }
    }

    if (!rotation.empty()) {
        for (auto& c : chunks)
            for (auto it = rotation.lower_bound(c.StartPage); it != rotation.end() && it->first <= c.EndPage; ++it)
                c.RotatedPages.insert(*it);
    }
    return chunks;
}

Result<std::vector<DocumentChunk>> AnalyzePDF(const std::string& path, const std::string& mode,
                                              int64_t pagesPerDocument, const AppConfig& config,
                                              const OcrEngineFn& ocr, const LogFn& log,
                                              const ProgressFn& progress, const CancelToken& cancel,
                                              std::vector<PageWarning>* warnings) {
    Detectors detectors = makeDetectors(ocr);
    return analyzeWith(path, mode, pagesPerDocument, config, detectors, log, progress, cancel, warnings);
}

}  // namespace zerlino
