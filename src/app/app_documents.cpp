#include <chrono>
#include <set>

#include "app/app.h"
#include "core/config/config.h"
#include "core/analysis/analyze.h"
#include "core/output/duplex.h"
#include "core/output/split_writer.h"
#include "core/output/visual_split.h"
#include "core/util/duration.h"
#include "core/util/files.h"
#include "core/util/pdf_source.h"
#include "core/util/user_message.h"

#include <nlohmann/json.hpp>

namespace zerlino {

Result<std::vector<DocumentChunk>> App::AnalyzePDF(const std::string& source, const std::string& mode,
                                                   int64_t pagesPerDocument, const std::string& /*searchWords*/) {
    Analysis analysis = ZR_TRY(analyze(source, mode, pagesPerDocument));
    rememberAnalysis(source, analysis.warnings);
    return std::move(analysis.chunks);
}

void App::rememberAnalysis(const std::string& source, const std::vector<PageWarning>& warnings) {
    std::lock_guard lock(analysedMutex_);
    analysed_ = AnalysedFile{source, fileIdentity(source), warnings};
}

std::vector<PageWarning> App::warningsOfAnalysis(const std::string& source) {
    std::lock_guard lock(analysedMutex_);
    if (analysed_.source != source || !analysed_.file || fileIdentity(source) != analysed_.file) return {};
    return analysed_.warnings;
}

Result<Analysis> App::analyze(const std::string& source, const std::string& mode, int64_t pagesPerDocument) {
    if (source.empty()) return fail("Kein Quell-Dokument ausgewählt");
    ZR_TRY_VOID(refuseNonPdfSource(source));
    const CancelToken cancel = runToken();  // from the start: a cancel during the start lines counts
    const LoadResult loaded = settings_.load();
    const bool debug = loaded.config.EnableDebugMode;  // unreadable settings: defaults, debug off

    emitLog("Starte Analyse für: " + baseName(source));
    emitProgress(0);
    if (debug) emitLog("[DEBUG] Starte AnalyzePDF...");

    const auto started = std::chrono::steady_clock::now();
    std::vector<PageWarning> warnings;
    auto chunks = [&]() -> Result<std::vector<DocumentChunk>> {
        if (loaded.error) return failWrapped("fehler beim Laden der Konfiguration", *loaded.error);
        return zerlino::AnalyzePDF(source, mode, pagesPerDocument, loaded.config, ocrEngine(), logCallback(),
                                   progressCallback(), cancel, &warnings);
    }();
    if (debug) emitLog("[DEBUG] AnalyzePDF dauerte: " + formatDuration(std::chrono::steady_clock::now() - started));

    if (!chunks) {
        if (debug) emitLog("[DEBUG] AnalyzePDF Error: " + chunks.error().text);
        return std::unexpected(chunks.error());
    }
    emitProgress(100);
    emitLog("Analyse abgeschlossen. Warte auf Bestätigung...");
    return Analysis{std::move(*chunks), std::move(warnings)};
}

Result<int64_t> App::CountPdfPages(const std::string& path) {
    ZR_TRY_VOID(refuseNonPdfSource(path));
    return CountPages(path);
}

namespace {

// The run's own thread's batch token: the steps of one batch file share it,
// so a cancel between them still stops the batch.
thread_local const CancelToken* tBatchToken = nullptr;

// What a bound operation returns for a run: its report, or when it failed
// (or was cancelled) an error with the summary.
Result<RunReport> asResult(RunReport report) {
    if (report.cancelled()) return fail(ErrorKind::Cancelled, kCancelledText);
    if (report.runFailed()) return fail(report.failure().kind, report.summary());
    return report;
}

}  // namespace

App::SharedRunToken::SharedRunToken(const CancelToken& token) : previous_(tBatchToken) { tBatchToken = &token; }
App::SharedRunToken::~SharedRunToken() { tBatchToken = previous_; }

CancelToken App::runToken() {
    if (tBatchToken) return *tBatchToken;
    std::lock_guard lock(runCancelMutex_);
    return runCancel_->token().orWhen(cancel_);
}

void App::CancelRun() {
    std::lock_guard lock(runCancelMutex_);
    runCancel_->cancel();
    runCancel_ = std::make_shared<CancelSource>();
}

void App::emitReport(const RunReport& report) {
    if (ctx_) ctx_->emit("process:report", nlohmann::json::array({report}));
}

Result<> App::CheckRunPaths(const std::string& source, const std::string& outputFolder) {
    if (auto usable = checkRunPaths(source, outputFolder); !usable)
        return fail(usable.error().kind, userMessage(usable.error()));
    return {};
}

Result<> App::checkRunPaths(const std::string& source, const std::string& outputFolder) {
    if (source.empty()) return fail("Kein Quell-Dokument ausgewählt");
    ZR_TRY_VOID(checkReadablePdf(source));
    if (!outputFolder.empty()) ZR_TRY_VOID(checkOutputFolder(outputFolder));
    return {};
}

RunReport App::runSplit(const std::string& source, const std::string& outputFolder,
                        const std::vector<DocumentChunk>& chunks, const std::vector<PageWarning>& analysisWarnings) {
    const CancelToken cancel = runToken();
    emitLog("Trennen wird gestartet...");
    emitProgress(0);
    const LoadResult loaded = settings_.load();
    const bool debug = loaded.config.EnableDebugMode;  // unreadable settings: defaults, debug off
    if (debug) emitLog("[DEBUG] Starte ExecuteSplit...");

    const auto started = std::chrono::steady_clock::now();
    SplitEnvironment env;
    if (!loaded.error) env.settings = loaded.config;
    env.cancel = cancel;
    env.ocrEngine = ocrEngine();
    RunReport report = zerlino::ExecuteSplit(source, outputFolder, chunks, logCallback(), progressCallback(), env);
    // The analysis's warnings come first, as they happened first; each names
    // the document its page went into (none for a dropped separator page).
    std::vector<RunWarning> warnings;
    for (const PageWarning& w : analysisWarnings) {
        RunWarning carried{0, w.page, source, w.error};
        for (size_t n = 0; n < chunks.size() && carried.part == 0; ++n)
            if (chunks[n].StartPage <= w.page && w.page <= chunks[n].EndPage) carried.part = static_cast<int64_t>(n) + 1;
        warnings.push_back(std::move(carried));
    }
    report.warnings.insert(report.warnings.begin(), warnings.begin(), warnings.end());
    if (debug) emitLog("[DEBUG] ExecuteSplit dauerte: " + formatDuration(std::chrono::steady_clock::now() - started));

    // No success line for a run that wrote nothing it was asked to write,
    // and a visible summary for one that wrote only some of it.
    if (report.cancelled()) {
        emitLog("[Warnung] " + report.summary());
    } else if (report.runFailed()) {
        if (debug) emitLog("[DEBUG] ExecuteSplit Error: " + report.failure().text);
        emitError("Verarbeitungsfehler: " + report.summary());
    } else {
        emitProgress(100);
        if (report.failed() > 0 || report.error) emitLog("[Warnung] " + report.summary());
        emitLog("Verarbeitung erfolgreich abgeschlossen!");
        emitDone();
    }
    emitReport(report);
    return report;
}

Result<RunReport> App::ExecuteSplit(const std::string& source, const std::string& outputFolder,
                                    const std::vector<DocumentChunk>& chunks) {
    if (source.empty() || outputFolder.empty()) return fail("Fehlende Pfade für ExecuteSplit");
    ZR_TRY_VOID(refuseNonPdfSource(source));
    // The documents usually come from the preview of the last analysis.
    return asResult(runSplit(source, outputFolder, chunks, warningsOfAnalysis(source)));
}

Result<RunReport> App::ExecuteVisualSplit(const std::string& source, const std::string& outputFolder,
                                 const std::vector<int64_t>& cuts) {
    ZR_TRY_VOID(refuseNonPdfSource(source));
    const int64_t pages = ZR_TRY(CountPages(source));
    std::vector<DocumentChunk> chunks;
    auto add = [&](int64_t start, int64_t end) {
        DocumentChunk c;
        c.StartPage = start;
        c.EndPage = end;
        c.Reason = "Manueller Schnitt";
        chunks.push_back(std::move(c));
    };
    int64_t next = 1;
    for (int64_t cut : cuts) {
        if (cut < next) continue;
        add(next, cut);
        next = cut + 1;
    }
    if (next <= pages) add(next, pages);
    if (outputFolder.empty()) return fail("Fehlende Pfade für ExecuteSplit");
    return asResult(runSplit(source, outputFolder, chunks));
}

RunReport App::mergeDuplexUnder(const AppConfig& settings, const std::string& front, const std::string& back,
                                const std::string& output, bool reverseBack, bool rotateBack) {
    DuplexTarget target;
    target.conflictMode = settings.FileConflictMode.empty() ? "rename" : settings.FileConflictMode;
    target.cancel = runToken();
    RunReport report = mergeDuplexReport(front, back, output, reverseBack ? BackOrder::Reversed : BackOrder::AsScanned,
                                         rotateBack ? BackTurn::Turn180 : BackTurn::None, target);
    emitReport(report);
    return report;
}

RunReport App::mergeDuplexToFile(const std::string& front, const std::string& back, const std::string& outputFile,
                                 bool reverseBack, bool rotateBack) {
    // Unreadable settings: the defaults' conflict rule, as for a split.
    return mergeDuplexUnder(settings_.load().config, front, back, outputFile, reverseBack, rotateBack);
}

Result<RunReport> App::MergeDuplex(const std::string& front, const std::string& back, bool reverseBack,
                                   bool rotateBack) {
    if (auto readable = checkReadablePdf(front); !readable) return failWrapped("fehler beim Extrahieren der Vorderseiten", readable.error());
    if (auto readable = checkReadablePdf(back); !readable) return failWrapped("fehler beim Extrahieren der Rückseiten", readable.error());
    LoadResult loaded = settings_.load();
    if (loaded.error) return std::unexpected(*loaded.error);
    std::string name = baseName(front);
    if (name.size() >= 4 && name.ends_with(".pdf")) name.resize(name.size() - 4);
    name += "_Beidseitig.pdf";
    fs::path folder = loaded.config.DefaultOutputFolder.empty() ? fs::path(front).parent_path()
                                                                : fs::path(loaded.config.DefaultOutputFolder);
    if (folder.empty()) folder = ".";
    std::string output = (folder / name).string();
    ZR_TRY_VOID(checkOutputFolder(folder));
    RunReport report = mergeDuplexUnder(loaded.config, front, back, output, reverseBack, rotateBack);
    if (report.cancelled() || report.runFailed()) return fail(report.failure().kind, report.failure().text);
    const DocumentOutcome& doc = report.documents.front();
    report.message = doc.status == DocumentStatus::Skipped ? "Übersprungen (Datei existiert bereits): " + output
                                                           : "Erfolgreich zusammengeführt! Gespeichert unter: " + doc.path;
    return report;
}

Result<RunReport> App::ExecuteAdvancedVisualSplit(const std::string& source, const std::string& outputFolder,
                                                  const std::vector<VisualSplitChunk>& chunks, bool ocr) {
    // Every file a page is taken from, not only the one shown first.
    std::set<std::string> sources;
    if (!source.empty()) sources.insert(source);
    for (const VisualSplitChunk& chunk : chunks)
        for (const auto& page : chunk.Pages) sources.insert(page.SourceFile);
    for (const std::string& file : sources)
        if (!file.empty()) ZR_TRY_VOID(refuseNonPdfSource(file));
    VisualSplitEnvironment env;
    if (LoadResult loaded = settings_.load(); !loaded.error) env.settings = std::move(loaded.config);
    env.cancel = runToken();
    env.ocrEngine = ocrEngine();
    RunReport report = ExecuteAdvancedSplit(source, outputFolder, chunks, ocr ? OcrLayer::On : OcrLayer::Off,
                                            logCallback(), progressCallback(), env);
    emitReport(report);
    return asResult(std::move(report));
}

}  // namespace zerlino
