#include "core/analysis/analyze.h"

#include <map>
#include <memory>
#include <optional>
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

// The tests that may split at a page, each logging what it finds: its text
// (tray, marker, search words), its QR code, its comments, its OCR text.
class PageTests {
public:
    PageTests(PdfDocument& doc, const AppConfig& config, const ModeSwitches& mode, Detectors& det, const LogFn& log,
              const CancelToken& cancel, std::vector<PageWarning>* warnings)
        : doc_(doc), config_(config), mode_(mode), det_(det), log_(log), cancel_(cancel), warnings_(warnings),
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
        auto qr = det_.image.detectQr(doc_, p);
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
        auto found = det_.checkAnnotation(doc_, p, config_.SearchWordsAnnotations);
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
        auto text = det_.image.ocrPage(doc_, p, **engine, workFolder, cancel_);
        if (!text && text.error().is(ErrorKind::Cancelled)) return {};  // the run ends after this page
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

private:
    PdfDocument& doc_;
    const AppConfig& config_;
    const ModeSwitches& mode_;
    Detectors& det_;
    const LogFn& log_;
    const CancelToken& cancel_;
    std::vector<PageWarning>* warnings_;
    std::vector<TrayConfig> trays_;
};

DocumentChunk makeChunk(int64_t start, int64_t end, std::string route, std::string folder) {
    DocumentChunk c;
    c.StartPage = start;
    c.EndPage = end;
    c.Route = std::move(route);
    c.TargetFolder = std::move(folder);
    return c;
}

// The documents as the pages that are not blank cut them: a separator ends
// the document before it and is left out, a start page begins a new one.
class DocumentCuts {
public:
    void at(int64_t p, const SplitPoint& split) {
        switch (split.kind) {
        case SplitKind::None:
            afterSeparator_ = false;
            break;
        case SplitKind::Separator:
            if (start_ < p)
                chunks_.push_back(makeChunk(start_, p - 1, split.route.empty() ? carriedRoute_ : split.route,
                                            split.folder.empty() ? carriedFolder_ : split.folder));
            carriedRoute_.clear();
            carriedFolder_.clear();
            start_ = p + 1;
            afterSeparator_ = true;
            break;
        case SplitKind::StartPage:
            if (start_ < p) chunks_.push_back(makeChunk(start_, p - 1, carriedRoute_, carriedFolder_));
            carriedRoute_ = split.route;
            carriedFolder_.clear();
            start_ = p;
            afterSeparator_ = false;
            break;
        }
    }

    // The last document (unless a separator ends the file) and every
    // document's reason.
    std::vector<DocumentChunk> finish(int64_t pageCount) {
        if (start_ <= pageCount && !afterSeparator_)
            chunks_.push_back(makeChunk(start_, pageCount, carriedRoute_, carriedFolder_));
        for (size_t i = 0; i < chunks_.size(); ++i) chunks_[i].Reason = i == 0 ? "Original" : "Trennblatt erkannt";
        return std::move(chunks_);
    }

private:
    int64_t start_ = 1;  // first page of the document under way
    std::string carriedRoute_, carriedFolder_;  // for the document under way
    bool afterSeparator_ = false;  // the last page that was not blank was a separator
    std::vector<DocumentChunk> chunks_;
};

// One analysis of one file, step by step.
class Analysis {
public:
    Analysis(const std::string& path, const std::string& modeText, int64_t pagesPerDocument,
             const AppConfig& config, Detectors& det, const LogFn& log, const ProgressFn& progress,
             const CancelToken& cancel, std::vector<PageWarning>* warnings)
        : modeText_(modeText), pagesPerDocument_(pagesPerDocument), config_(config),
          mode_(deriveModeSwitches(modeText, config)), det_(det), log_(log), progress_(progress), cancel_(cancel),
          doc_(path), tests_(doc_, config, mode_, det, log, cancel, warnings) {}

    Result<std::vector<DocumentChunk>> run() {
        ZR_TRY_VOID(countPages());
        if (mode_.pageCount) return everyNPages(std::max<int64_t>(pagesPerDocument_, 1));

        auto work = TempDir::create("dezedududi-");
        if (!work) return failWrapped("fehler beim Erstellen des temporären Verzeichnisses", work.error());
        work_ = work->path();
        openModel();
        if (mode_.textCapable) ZR_TRY_VOID(lookForDocumentText());
        logOcrOptions();
        findRotatedPages();
        const std::shared_ptr<void> ahead = startLookAhead();
        ZR_TRY_VOID(walkPages());

        std::vector<DocumentChunk> chunks = cuts_.finish(pageCount_);
        markBlankPages(chunks);
        markRotatedPages(chunks);
        return chunks;
    }

private:
    Result<> countPages() {
        log_("Ermittle Seitenanzahl...");
        pageCount_ = ZR_TRY(det_.countPages(doc_));
        if (pageCount_ <= 0) return fail(ErrorKind::InvalidInput, kNoPagesText);
        log_("PDF hat " + str(pageCount_) + " Seiten. Starte Analyse (Modus: " + modeText_ + ")...");
        return {};
    }

    // Mode "pages": a document every n pages, nothing looked at.
    std::vector<DocumentChunk> everyNPages(int64_t n) {
        std::vector<DocumentChunk> chunks;
        log_("Teile PDF nach jeweils " + str(n) + " Seiten auf...");
        for (int64_t s = 1; s <= pageCount_; s += n) {
            progress_(percent(s, pageCount_));
            DocumentChunk c = makeChunk(s, std::min(pageCount_, s + n - 1), "", "");
            c.Reason = "Seitentrennung nach " + str(n) + " Seiten";
            chunks.push_back(std::move(c));
            if (s > pageCount_ - n) break;  // s + n would pass the end (and might overflow)
        }
        progress_(100);
        return chunks;
    }

    // Without the document model there is no blank test and no turn.
    void openModel() {
        auto opened = doc_.open();
        haveModel_ = opened.has_value();
        if (!haveModel_) log_("Warnung: PDF-Context konnte nicht geladen werden (" + opened.error().text + ")");
    }

    // Whether any page carries native text: then the text decides, and
    // neither codes nor OCR are looked for.
    Result<> lookForDocumentText() {
        log_("Prüfe, ob das Dokument Text-Informationen (OCR) enthält...");
        for (int64_t p = 1; p <= pageCount_; ++p) {
            ZR_TRY_VOID(cancel_.check());
            auto text = det_.extractText(doc_, p);
            if (text && !isBlankText(*text)) {
                documentHasText_ = true;
                break;
            }
        }
        if (documentHasText_)
            log_("Text-Informationen (OCR) im Dokument gefunden. Bevorzuge schnellen Text-Modus.");
        else
            log_("Keine Text-Informationen (OCR) im Dokument gefunden. Verwende optische QR-Code / OCR-Erkennung.");
        return {};
    }

    void logOcrOptions() {
        std::vector<std::string> ocrOptions;
        if (mode_.searchWords) ocrOptions.push_back("Suchwort-Trennen");
        if (config_.EnableSmartRenaming) ocrOptions.push_back("Smartes Umbenennen");
        if (config_.CorrectOrientation) ocrOptions.push_back("Seitenausrichtung");
        if (ocrOptions.empty()) {
            log_("Keine OCR-Optionen aktiv (OCR-Scannen bei Bedarf: nein)");
            return;
        }
        std::string joined;
        for (const auto& o : ocrOptions) joined += (joined.empty() ? "" : ", ") + o;
        log_("Aktive OCR-Optionen: " + joined + " (OCR-Scannen bei Bedarf: ja)");
    }

    void findRotatedPages() {
        if (!haveModel_ || (!config_.CorrectOrientation && mode_.plainText && documentHasText_)) return;
        rotation_ = det_.rotatedPages(doc_);
        for (const auto& [page, angle] : rotation_) log_(pagePrefix(page) + str(angle) + "° gedreht erkannt");
    }

    // The image tests of the pages ahead (decoding, pixel blank test, QR
    // search, OCR on demand) run on other threads meanwhile; the loop takes
    // their results in its own order and logs as it goes, so nothing it
    // reports changes. They stop when the handle goes.
    std::shared_ptr<void> startLookAhead() {
        LookAheadPlan plan;
        plan.qr = !documentHasText_ && mode_.qrCapable;
        plan.blankPixels = config_.RemoveBlankPages;
        plan.tolerance = config_.BlankPageTolerance;
        plan.ocr = !documentHasText_ && mode_.textCapable && mode_.ocrOnDemand;
        plan.ocrEngine = det_.image.ocrEngine;
        plan.cancel = cancel_;
        plan.workFolder = work_;
        if (haveModel_ && det_.image.lookAhead && (plan.qr || plan.blankPixels || plan.ocr))
            return det_.image.lookAhead(doc_, pageCount_, plan);
        return nullptr;
    }

    Result<> walkPages() {
        for (int64_t p = 1; p <= pageCount_; ++p) {
            ZR_TRY_VOID(cancel_.check());
            progress_(percent(p, pageCount_));
            if (isBlankPage(p)) {
                blankPages_.insert(p);
                continue;
            }
            cuts_.at(p, findSplit(p));
        }
        // A cancel that stopped the last page's OCR ends the run as well.
        return cancel_.check();
    }

    // The blank test the settings ask for; a test that fails is a warning
    // and the page counts as not blank.
    bool isBlankPage(int64_t p) {
        if (!haveModel_) return false;
        std::optional<Result<bool>> blank;
        if (config_.RemoveBlankPages)
            blank = det_.image.isBlankSmart(doc_, p, work_, config_.BlankPageTolerance);
        else if (!(mode_.plainText && documentHasText_))
            blank = det_.isBlank(doc_, p);
        if (!blank) return false;
        if (!*blank) {
            tests_.warn(p, "Fehler bei Leerseiten-Prüfung", blank->error());
            return false;
        }
        if (!**blank) return false;
        log_(pagePrefix(p) + "Leere Seite erkannt.");
        return true;
    }

    // Native text first, then the QR code, the comments and OCR, each only
    // while nothing was found.
    SplitPoint findSplit(int64_t p) {
        SplitPoint split;
        bool pageHasText = false;
        if (mode_.textCapable) {
            if (documentHasText_) log_(pagePrefix(p) + "Prüfe nativem PDF-Text...");
            auto text = det_.extractText(doc_, p);
            if (text && !isBlankText(*text)) {
                pageHasText = true;
                split = tests_.testText(p, *text, TextSource::Native);
            }
        }
        if (split.kind == SplitKind::None && !documentHasText_ && mode_.qrCapable) split = tests_.testQr(p);
        if (split.kind == SplitKind::None && mode_.comments) split = tests_.testComments(p);
        if (split.kind == SplitKind::None && !documentHasText_ && !pageHasText && mode_.textCapable &&
            mode_.ocrOnDemand)
            split = tests_.testOcr(p, work_);
        return split;
    }

    // Every document's blank pages; with blank removal on, documents of
    // blank pages only are left out.
    void markBlankPages(std::vector<DocumentChunk>& chunks) {
        if (blankPages_.empty()) return;
        for (auto& c : chunks) {
            for (auto it = blankPages_.lower_bound(c.StartPage); it != blankPages_.end() && *it <= c.EndPage; ++it)
                c.BlankPages.push_back(*it);
            c.IsBlankPage = static_cast<int64_t>(c.BlankPages.size()) == c.EndPage - c.StartPage + 1;
        }
        if (!config_.RemoveBlankPages) return;
        log_(str(static_cast<int64_t>(blankPages_.size())) +
             " leere Seite(n) erkannt und werden beim Trennen übersprungen.");
        std::vector<DocumentChunk> kept;
        for (auto& c : chunks) {
            if (c.IsBlankPage)
                log_("Chunk Seite " + str(c.StartPage) + "-" + str(c.EndPage) +
                     " besteht nur aus leeren Seiten – wird entfernt.");
            else
                kept.push_back(std::move(c));
        }
        chunks = std::move(kept);
    }

    void markRotatedPages(std::vector<DocumentChunk>& chunks) const {
        for (auto& c : chunks)
            for (auto it = rotation_.lower_bound(c.StartPage); it != rotation_.end() && it->first <= c.EndPage; ++it)
                c.RotatedPages.insert(*it);
    }

    const std::string& modeText_;
    const int64_t pagesPerDocument_;
    const AppConfig& config_;
    const ModeSwitches mode_;
    Detectors& det_;
    const LogFn& log_;
    const ProgressFn& progress_;
    const CancelToken& cancel_;
    PdfDocument doc_;  // one parse of the file serves the page count and every page test
    PageTests tests_;

    int64_t pageCount_ = 0;
    fs::path work_;
    bool haveModel_ = false;
    bool documentHasText_ = false;
    std::map<int64_t, int64_t> rotation_;
    std::set<int64_t> blankPages_;
    DocumentCuts cuts_;
};

}  // namespace

Result<std::vector<DocumentChunk>> analyzeWith(const std::string& path, const std::string& modeText,
                                               int64_t pagesPerDocument, const AppConfig& config,
                                               Detectors& det, const LogFn& log, const ProgressFn& progress,
                                               const CancelToken& cancel, std::vector<PageWarning>* warnings) {
    return Analysis(path, modeText, pagesPerDocument, config, det, log, progress, cancel, warnings).run();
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
