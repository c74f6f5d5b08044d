#include "core/analysis/analyze.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/detect/annotations.h"
#include "core/detect/blank.h"
#include "core/detect/image_detectors.h"
#include "core/detect/page_numbers.h"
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
    m.patch = has("patch");
    m.barcode = has("barcode");
    m.divider = has("divider");
    m.pageNumbers = has("pagenumbers");
    return m;
}

namespace {

std::string str(int64_t n) { return std::to_string(n); }
std::string pagePrefix(int64_t page) { return "Seite " + str(page) + ": "; }

// A code's text as logs and routes show it: without blanks around it, at
// most 80 characters (whole UTF-8 sequences), "…" for the rest.
std::string shortened(std::string text) {
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    constexpr size_t kMax = 80;
    size_t chars = 0, i = 0;
    while (i < text.size() && chars < kMax) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    return i < text.size() ? text.substr(0, i) + "…" : text;
}

enum class SplitKind { None, Separator, StartPage };

struct SplitPoint {
    SplitKind kind = SplitKind::None;
    std::string route;
    std::string folder;
    SplitCause cause;
};

enum class TextSource { Native, Ocr };

// The tests that may split at a page, each logging what it finds: its text
// (tray, marker, search words), its QR code, its comments, its OCR text.
class PageTests {
public:
    PageTests(PdfDocument& doc, const AppConfig& config, const ModeSwitches& mode, Detectors& det, const LogFn& log,
              const CancelToken& cancel, std::vector<PageWarning>* warnings)
        : doc_(doc), config_(config), mode_(mode), det_(det), log_(log), cancel_(cancel), warnings_(warnings),
          trays_(config.Trays.value_or(std::vector<TrayConfig>{})),
          patchSeparators_(parsePatchCodeList(config.PatchSeparators)),
          barcodeRules_(config.BarcodeSeparators, config.BarcodeStartPattern) {}

    // Once per run: a start pattern that does not compile splits nothing,
    // and the user learns why.
    void logRuleProblems() {
        if (mode_.barcode && !barcodeRules_.error().empty())
            log_("[Warnung] Barcode-Muster \"" + config_.BarcodeStartPattern +
                 "\" ist ungültig und wird übergangen: " + barcodeRules_.error());
    }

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

    // Patch codes in the page's scan. A code chosen in the settings makes the
    // page a separator sheet; so does a code whose bars, read the other way
    // round (the sheet fed upside down), are a chosen one, since the bars
    // alone cannot tell which way the sheet lay. Other codes are logged and
    // leave the page as it is.
    SplitPoint testPatch(int64_t p) {
        log_(pagePrefix(p) + "Suche nach Patch-Codes (Bildanalyse)...");
        auto found = det_.image.detectPatch ? det_.image.detectPatch(doc_, p)
                                            : Result<std::vector<PatchFinding>>(std::vector<PatchFinding>{});
        if (!found) {
            warn(p, "Fehler bei der Bildextraktion für Patch-Modus", found.error());
            return {};
        }
        auto chosen = [&](PatchCode c) {
            return std::find(patchSeparators_.begin(), patchSeparators_.end(), c) != patchSeparators_.end();
        };
        const PatchFinding* other = nullptr;
        for (const PatchFinding& f : *found) {
            const bool asRead = chosen(f.code);
            if (!asRead && !(f.upsideDown && chosen(*f.upsideDown))) {
                if (!other) other = &f;
                continue;
            }
            const PatchCode code = asRead ? f.code : *f.upsideDown;
            SplitCause cause{"patch", patchCodeName(code), "", p, std::string(edgeWord(f.edge)), ""};
            if (asRead) {
                log_(pagePrefix(p) + "[Patch] Trennseite erkannt (" + patchCodeName(code) + ", " +
                     std::string(edgeGerman(f.edge)) + ")");
            } else {
                cause.note = "als " + patchCodeName(f.code) + " gelesen, kopfüber eingelegt";
                log_(pagePrefix(p) + "[Patch] " + patchCodeName(f.code) + " gelesen (" + std::string(edgeGerman(f.edge)) +
                     "), als kopfüber eingelegtes " + patchCodeName(code) + " gewertet: Trennseite");
            }
            return {SplitKind::Separator, "Patch-Code: " + patchCodeName(code), "", std::move(cause)};
        }
        if (other)
            log_(pagePrefix(p) + "[Patch] " + patchCodeName(other->code) + " erkannt (" +
                 std::string(edgeGerman(other->edge)) + "), aber nicht als Trenncode gewählt – Seite bleibt.");
        return {};
    }

    // Linear barcodes in the page's scan: a separator text drops the sheet,
    // a text of the start pattern begins a document on this page. Codes of
    // neither kind (payment codes, parcel labels, product codes) do nothing.
    SplitPoint testBarcodes(int64_t p) {
        if (barcodeRules_.empty() || !det_.image.detectBarcodes) return {};
        log_(pagePrefix(p) + "Suche nach Barcodes (Bildanalyse)...");
        auto read = det_.image.detectBarcodes(doc_, p, [&](const LinearCode& c) {
            return barcodeRules_.meaning(c.text) != BarcodeRules::Meaning::None;
        });
        if (!read) {
            warn(p, "Fehler bei der Bildextraktion für Barcode-Modus", read.error());
            return {};
        }
        for (const LinearCode& c : read->codes)
            if (c.replaced)
                log_(pagePrefix(p) + "[Barcode] " + c.format +
                     " enthält Bytes, die kein gültiges UTF-8 sind; sie werden als \uFFFD gelesen.");
        if (read->more)
            log_(pagePrefix(p) + "[Barcode] Mehr als " + str(static_cast<int64_t>(read->codes.size())) +
                 " Barcodes auf der Seite; die übrigen werden nicht gelesen.");
        if (!read->taken || read->codes.empty()) {
            if (!read->codes.empty())
                log_(pagePrefix(p) + "[Barcode] " + str(static_cast<int64_t>(read->codes.size())) +
                     " Barcode(s) ohne Trennregel – Seite bleibt.");
            return {};
        }
        const LinearCode& c = read->codes.back();
        const std::string shown = shortened(c.text);
        SplitCause cause{"barcode", c.text, c.format, p, std::string(edgeWord(c.edge)), ""};
        if (barcodeRules_.meaning(c.text) == BarcodeRules::Meaning::Separator) {
            log_(pagePrefix(p) + "[Barcode] Trennseite erkannt (" + c.format + ": " + shown + ")");
            return {SplitKind::Separator, "Barcode: " + shown, "", std::move(cause)};
        }
        log_(pagePrefix(p) + "[Barcode] Dokumentanfang erkannt (" + c.format + ": " + shown + ")");
        cause.note = barcodeRules_.nameOf(c.text);
        return {SplitKind::StartPage, "Barcode: " + shortened(cause.note), "", std::move(cause)};
    }

    // A black or coloured sheet, when the settings make such sheets dividers.
    SplitPoint testDividerSheet(int64_t p) {
        const std::string& kind = config_.DividerPages;
        const bool dark = kind == "dark" || kind == "darkOrColoured";
        const bool coloured = kind == "coloured" || kind == "darkOrColoured";
        if (!(dark || coloured) || !det_.image.detectDivider) return {};
        auto found = det_.image.detectDivider(doc_, p);
        if (!found) {
            warn(p, "Fehler bei der Bildextraktion für Trennblatt-Modus", found.error());
            return {};
        }
        if (!*found) return {};
        const bool isDark = **found == DividerSheet::Dark;
        if (isDark ? !dark : !coloured) return {};
        log_(pagePrefix(p) + (isDark ? "[Trennblatt] Schwarzes Blatt als Trennseite erkannt."
                                     : "[Trennblatt] Farbiges Blatt als Trennseite erkannt."));
        return {SplitKind::Separator, isDark ? "Trennblatt: schwarzes Blatt" : "Trennblatt: farbiges Blatt", "",
                SplitCause{"divider", isDark ? "dark" : "coloured", "", p, "", ""}};
    }

    // Running page numbers: a page numbered 1 begins a document, the page
    // after "n von n" begins the next one, pages without a number follow the
    // page before. Numbers that jump or count backwards split nothing and
    // are logged for the user to check. The text is the page's native text,
    // else its OCR text (read here when the page has none).
    SplitPoint testPageNumber(int64_t p, const std::string& nativeText, const fs::path& workFolder) {
        std::string text = nativeText;
        if (isBlankText(text) && det_.image.ocrEngine && det_.image.ocrPage) {
            auto engine = det_.image.ocrEngine();
            if (engine && *engine) {
                auto ocr = det_.image.ocrPage(doc_, p, **engine, workFolder, cancel_);
                if (ocr) text = *ocr;
                else if (!ocr.error().is(ErrorKind::Cancelled)) warn(p, "OCR Fehler bei Seitenzahl", ocr.error());
            }
        }
        const std::optional<PageNumber> found = findPageNumber(text);
        const bool endedBefore = lastNumber_ && lastNumber_->total && lastNumber_->number == *lastNumber_->total;
        const bool first = !seenPage_;
        seenPage_ = true;
        SplitPoint split;
        if (found && found->number == 1) {
            if (!first) {
                log_(pagePrefix(p) + "[Seitenzahl] Neues Dokument beginnt (" + found->text + ").");
                split = {SplitKind::StartPage, "Seitenzahl: " + found->text, "",
                         SplitCause{"pagenumber", found->text, "", p, "", ""}};
            }
        } else if (endedBefore) {
            log_(pagePrefix(p) + "[Seitenzahl] Neues Dokument nach " + lastNumber_->text + ".");
            split = {SplitKind::StartPage, "Seitenzahl: nach " + lastNumber_->text, "",
                     SplitCause{"pagenumber", found ? found->text : "", "", p, "",
                                "Dokument davor endete mit " + lastNumber_->text}};
            if (found) log_(pagePrefix(p) + "[Seitenzahl] " + found->text + " beginnt nicht mit 1 – bitte prüfen.");
        } else if (found && first) {
            log_(pagePrefix(p) + "[Seitenzahl] Die Datei beginnt mit " + found->text + " – bitte prüfen.");
        } else if (found && lastNumber_ && found->number != lastNumber_->number + 1) {
            log_(pagePrefix(p) + "[Seitenzahl] " + found->text + " folgt auf " + lastNumber_->text +
                 " – keine Trennung, bitte prüfen.");
        }
        if (found)
            lastNumber_ = found;
        else if (split.kind != SplitKind::None)
            lastNumber_.reset();
        return split;
    }

    // Another split started a new document: the running number starts over.
    void pageNumbersRestart() {
        lastNumber_.reset();
        seenPage_ = true;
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
    std::vector<PatchCode> patchSeparators_;
    BarcodeRules barcodeRules_;
    std::optional<PageNumber> lastNumber_;  // the last page number read in the document under way
    bool seenPage_ = false;                 // a page was looked at for its number
};

DocumentChunk makeChunk(int64_t start, int64_t end, std::string route, std::string folder, SplitCause cause = {}) {
    DocumentChunk c;
    c.StartPage = start;
    c.EndPage = end;
    c.Route = std::move(route);
    c.TargetFolder = std::move(folder);
    c.Cause = std::move(cause);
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
                                            split.folder.empty() ? carriedFolder_ : split.folder,
                                            split.route.empty() ? carriedCause_ : split.cause));
            carriedRoute_.clear();
            carriedFolder_.clear();
            carriedCause_ = {};
            start_ = p + 1;
            afterSeparator_ = true;
            break;
        case SplitKind::StartPage:
            if (start_ < p) chunks_.push_back(makeChunk(start_, p - 1, carriedRoute_, carriedFolder_, carriedCause_));
            carriedRoute_ = split.route;
            carriedFolder_.clear();
            carriedCause_ = split.cause;
            start_ = p;
            afterSeparator_ = false;
            break;
        }
    }

    // The last document (unless a separator ends the file) and every
    // document's reason.
    std::vector<DocumentChunk> finish(int64_t pageCount) {
        if (start_ <= pageCount && !afterSeparator_)
            chunks_.push_back(makeChunk(start_, pageCount, carriedRoute_, carriedFolder_, carriedCause_));
        for (size_t i = 0; i < chunks_.size(); ++i) chunks_[i].Reason = i == 0 ? "Original" : "Trennblatt erkannt";
        return std::move(chunks_);
    }

private:
    int64_t start_ = 1;  // first page of the document under way
    std::string carriedRoute_, carriedFolder_;  // for the document under way
    SplitCause carriedCause_;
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
        tests_.logRuleProblems();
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
        plan.blankPixels = config_.RemoveBlankPages || blankDividers();
        plan.tolerance = config_.BlankPageTolerance;
        plan.ocr = !documentHasText_ && mode_.textCapable && mode_.ocrOnDemand;
        plan.ocrMarkerSheetsOnly = !mode_.searchWords;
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
                blankDivider(p);
                continue;
            }
            cuts_.at(p, findSplit(p));
        }
        // A cancel that stopped the last page's OCR ends the run as well.
        return cancel_.check();
    }

    bool blankDividers() const { return mode_.divider && config_.DividerPages == "blank"; }

    // A blank page in mode "divider" with blank sheets as dividers. Scanned
    // on both sides, a sheet divides only when its front and back (pages
    // 2k-1 and 2k) are both blank: the front waits for its back.
    void blankDivider(int64_t p) {
        if (!blankDividers()) return;
        auto cut = [&](int64_t page) {
            cuts_.at(page, SplitPoint{SplitKind::Separator, "Trennblatt: leere Seite", "",
                                      SplitCause{"divider", "blank", "", page, "", ""}});
        };
        if (!config_.DividerDuplex) {
            log_(pagePrefix(p) + "[Trennblatt] Leere Seite als Trennseite erkannt.");
            cut(p);
            return;
        }
        if (p % 2 == 1) return;  // a front: decided with its back
        if (blankPages_.contains(p - 1)) {
            log_(pagePrefix(p - 1) + "[Trennblatt] Leeres Blatt (Seiten " + str(p - 1) + " und " + str(p) +
                 ") als Trennseite erkannt.");
            cut(p - 1);
            cut(p);
        } else {
            log_(pagePrefix(p) + "[Trennblatt] Leere Rückseite – kein Trennblatt (beidseitig gescannt).");
        }
    }

    // The blank test the settings ask for; a test that fails is a warning
    // and the page counts as not blank. Blank dividers are scans with
    // nothing on them, so they take the pixel test as blank removal does.
    bool isBlankPage(int64_t p) {
        if (!haveModel_) return false;
        std::optional<Result<bool>> blank;
        if (config_.RemoveBlankPages || blankDividers())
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
        // Patch codes and barcodes are read on every page, native text or
        // not: scanners that lay a text layer into the file keep the bars.
        if (split.kind == SplitKind::None && mode_.divider) split = tests_.testDividerSheet(p);
        if (split.kind == SplitKind::None && mode_.patch) split = tests_.testPatch(p);
        if (split.kind == SplitKind::None && mode_.barcode) split = tests_.testBarcodes(p);
        if (split.kind == SplitKind::None && !documentHasText_ && mode_.qrCapable) split = tests_.testQr(p);
        if (split.kind == SplitKind::None && mode_.comments) split = tests_.testComments(p);
        if (split.kind == SplitKind::None && !documentHasText_ && !pageHasText && mode_.textCapable &&
            mode_.ocrOnDemand && ocrMaySplit(p))
            split = tests_.testOcr(p, work_);
        if (mode_.pageNumbers) {
            if (split.kind == SplitKind::None) {
                auto text = det_.extractText(doc_, p);
                split = tests_.testPageNumber(p, text ? *text : std::string(), work_);
            } else {
                tests_.pageNumbersRestart();
            }
        }
        return split;
    }

    // Whether the OCR tests that are on can split at page p. A search word
    // may stand on any page; the marker and the trays' markers (the only
    // other things OCR looks for) stand on marker sheets, which a page of
    // content plainly is not.
    bool ocrMaySplit(int64_t p) {
        if (mode_.searchWords || !det_.image.mayBeMarkerSheet) return true;
        auto may = det_.image.mayBeMarkerSheet(doc_, p);
        if (!may || *may) return true;
        if (config_.EnableDebugMode)
            log_("[DEBUG] " + pagePrefix(p) + "Inhaltsseite, kein Trennblatt: ohne OCR.");
        return false;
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
