#include <algorithm>
#include <chrono>
#include <set>

#include "app/internal/backend.h"
#include "app/internal/document_runs.h"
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

DocumentRuns::DocumentRuns(Backend& backend) : backend_(backend) {}

DocumentRuns::~DocumentRuns() = default;

DocumentJob DocumentRuns::documentJob() { return documentJob(backend_.settings().load()); }

DocumentJob DocumentRuns::documentJob(LoadResult settings) {
    DocumentJob job;
    job.settings = std::move(settings.config);
    job.settingsError = std::move(settings.error);
    job.searchWords = job.settings.SearchWords;
    job.cancel = backend_.runToken();
    job.sinks.log = [this](const std::string& line) { backend_.emitLog(line); };
    job.sinks.error = [this](const std::string& line) { backend_.emitError(line); };
    job.sinks.progress = [this](int percent) { backend_.emitProgress(percent); };
    job.sinks.done = [this] { backend_.emitDone(); };
    job.sinks.report = [this](const RunReport& report) { backend_.emitReport(report); };
    return job;
}

namespace {

void say(const LogFn& sink, const std::string& line) {
    if (sink) sink(line);
}

void progressTo(const DocumentJob& job, int percent) {
    if (job.sinks.progress) job.sinks.progress(percent);
}

Result<> checkRunPaths(const std::string& source, const std::string& outputFolder) {
    if (source.empty()) return fail("Kein Quell-Dokument ausgewählt");
    ZR_TRY_VOID(checkReadablePdf(source));
    if (!outputFolder.empty()) ZR_TRY_VOID(checkOutputFolder(outputFolder));
    return {};
}

}  // namespace

std::expected<RunPlan, PlanFailure> DocumentRuns::planRun(const DocumentJob& job) {
    using Step = PlanFailure::Step;
    auto failed = [](Step step, Error e) { return std::unexpected(PlanFailure{step, std::move(e)}); };
    const std::string& source = job.source;
    if (source.empty()) return failed(Step::Paths, Error("Kein Quell-Dokument ausgewählt"));
    if (job.paths == PathCheck::BeforeAnalysis) {
        // Before the analysis: a source or an output folder that cannot serve
        // would only fail after it.
        if (auto usable = checkRunPaths(source, job.outputFolder); !usable) return failed(Step::Paths, usable.error());
    }
    if (auto pdf = refuseNonPdfSource(source); !pdf) return failed(Step::Analysis, pdf.error());
    const bool debug = job.settings.EnableDebugMode;  // unreadable settings: defaults, debug off
    const LogFn& log = job.sinks.log;

    say(log, "Starte Analyse für: " + baseName(source));
    progressTo(job, 0);
    if (debug) say(log, "[DEBUG] Starte AnalyzePDF...");

    const auto started = std::chrono::steady_clock::now();
    RunPlan plan{job, {}, {}, {}};
    auto chunks = [&]() -> Result<std::vector<DocumentChunk>> {
        if (job.settingsError) return failWrapped("fehler beim Laden der Konfiguration", *job.settingsError);
        AppConfig settings = job.settings;
        settings.SearchWords = job.searchWords;
        return zerlino::AnalyzePDF(source, job.mode, job.pagesPerDocument, settings, backend_.ocrEngine(), log,
                                   job.sinks.progress, job.cancel, &plan.warnings);
    }();
    if (debug) say(log, "[DEBUG] AnalyzePDF dauerte: " + formatDuration(std::chrono::steady_clock::now() - started));

    if (!chunks) {
        if (debug) say(log, "[DEBUG] AnalyzePDF Error: " + chunks.error().text);
        return failed(Step::Analysis, chunks.error());
    }
    progressTo(job, 100);
    say(log, "Analyse abgeschlossen. Warte auf Bestätigung...");
    plan.documents = std::move(*chunks);
    return plan;
}

void to_json(nlohmann::json& j, const RunPreview& p) {
    j = nlohmann::json{{"documents", p.documents}, {"names", p.names}};
}

SplitEnvironment DocumentRuns::splitEnvironment(const DocumentJob& job) const {
    SplitEnvironment env;
    if (!job.settingsError) env.settings = job.settings;
    env.cancel = job.cancel;
    env.ocrEngine = backend_.ocrEngine();
    return env;
}

DocumentJob DocumentRuns::analysisJob(const std::string& source, const std::string& mode, int64_t pagesPerDocument,
                                      const std::string& searchWords) {
    DocumentJob job = documentJob();
    job.source = source;
    job.mode = mode;
    job.pagesPerDocument = pagesPerDocument;
    job.searchWords = searchWords;
    return job;
}

Result<RunPreview> DocumentRuns::PlanRun(const std::string& source, const std::string& outputFolder, const std::string& mode,
                                int64_t pagesPerDocument, const std::string& searchWords) {
    DocumentJob job = analysisJob(source, mode, pagesPerDocument, searchWords);
    job.outputFolder = outputFolder;
    job.paths = PathCheck::BeforeAnalysis;
    auto plan = planRun(job);
    if (!plan && plan.error().step == PlanFailure::Step::Paths)
        return fail(plan.error().error.kind, userMessage(plan.error().error));
    if (!plan) return std::unexpected(plan.error().error);
    rememberAnalysis(source, plan->warnings);
    RunPreview preview{std::move(plan->documents), {}};
    // Names are planned when the split may not write "<stem>_part<n>": with
    // smart renaming, or with a document named by its archive barcode.
    const bool coded = std::any_of(preview.documents.begin(), preview.documents.end(), [](const DocumentChunk& c) {
        return c.Cause.kind == "barcode" && !c.Cause.note.empty();
    });
    if ((job.settings.EnableSmartRenaming || coded) && !job.settings.SkipPreview)
        preview.names = ZR_TRY(PlanSplitNames(source, outputFolder, preview.documents, splitEnvironment(job)));
    return preview;
}

Result<std::vector<DocumentChunk>> DocumentRuns::AnalyzePDF(const std::string& source, const std::string& mode,
                                                   int64_t pagesPerDocument, const std::string& searchWords) {
    auto plan = planRun(analysisJob(source, mode, pagesPerDocument, searchWords));
    if (!plan) return std::unexpected(plan.error().error);
    rememberAnalysis(source, plan->warnings);
    return std::move(plan->documents);
}

void DocumentRuns::rememberAnalysis(const std::string& source, const std::vector<PageWarning>& warnings) {
    std::lock_guard lock(analysedMutex_);
    analysed_ = AnalysedFile{source, fileIdentity(source), warnings};
}

std::vector<PageWarning> DocumentRuns::warningsOfAnalysis(const std::string& source) {
    std::lock_guard lock(analysedMutex_);
    if (analysed_.source != source || !analysed_.file || fileIdentity(source) != analysed_.file) return {};
    return analysed_.warnings;
}

Result<int64_t> DocumentRuns::CountPdfPages(const std::string& path) {
    ZR_TRY_VOID(refuseNonPdfSource(path));
    return CountPages(path);
}

namespace {

// What a bound operation returns for a run: its report, or when it failed
// (or was cancelled) an error with the summary.
Result<RunReport> asResult(RunReport report) {
    if (report.cancelled()) return fail(ErrorKind::Cancelled, kCancelledText);
    if (report.runFailed()) return fail(report.failure().kind, report.summary());
    return report;
}

}  // namespace

Result<> DocumentRuns::CheckRunPaths(const std::string& source, const std::string& outputFolder) {
    if (auto usable = checkRunPaths(source, outputFolder); !usable)
        return fail(usable.error().kind, userMessage(usable.error()));
    return {};
}

RunReport DocumentRuns::executeRun(const RunPlan& plan) {
    const DocumentJob& job = plan.job;
    const LogFn& log = job.sinks.log;
    say(log, "Trennen wird gestartet...");
    progressTo(job, 0);
    const bool debug = job.settings.EnableDebugMode;  // unreadable settings: defaults, debug off
    if (debug) say(log, "[DEBUG] Starte ExecuteSplit...");

    const auto started = std::chrono::steady_clock::now();
    SplitEnvironment env = splitEnvironment(job);
    env.fixedNames = plan.names;
    const std::vector<DocumentChunk>& chunks = plan.documents;
    RunReport report = zerlino::writeSplit(job.source, job.outputFolder, chunks, log, job.sinks.progress, env);
    // The analysis's warnings come first, as they happened first; each names
    // the document its page went into (none for a dropped separator page).
    std::vector<RunWarning> warnings;
    for (const PageWarning& w : plan.warnings) {
        RunWarning carried{0, w.page, job.source, w.error};
        for (size_t n = 0; n < chunks.size() && carried.part == 0; ++n)
            if (holdsPage(chunks[n], w.page)) carried.part = static_cast<int64_t>(n) + 1;
        warnings.push_back(std::move(carried));
    }
    report.warnings.insert(report.warnings.begin(), warnings.begin(), warnings.end());
    if (debug) say(log, "[DEBUG] ExecuteSplit dauerte: " + formatDuration(std::chrono::steady_clock::now() - started));

    // A success line only for a run that wrote everything it was asked to
    // write; the summary as an error line for one that wrote only some of it.
    if (report.cancelled()) {
        say(log, "[Warnung] " + report.summary());
    } else if (report.runFailed()) {
        if (debug) say(log, "[DEBUG] ExecuteSplit Error: " + report.failure().text);
        say(job.sinks.error, "Verarbeitungsfehler: " + report.summary());
    } else {
        progressTo(job, 100);
        // Some documents written, some not: the run ended, but not well, and
        // its last line says so.
        if (report.failed() > 0) say(log, "[Fehler] " + report.summary());
        else say(log, "Verarbeitung erfolgreich abgeschlossen!");
        if (job.sinks.done) job.sinks.done();
    }
    if (job.sinks.report) job.sinks.report(report);
    return report;
}

Result<RunReport> DocumentRuns::ExecuteSplit(const std::string& source, const std::string& outputFolder,
                                    const std::vector<DocumentChunk>& chunks) {
    if (source.empty() || outputFolder.empty()) return fail("Fehlende Pfade für ExecuteSplit");
    ZR_TRY_VOID(refuseNonPdfSource(source));
    DocumentJob job = documentJob();
    job.source = source;
    job.outputFolder = outputFolder;
    // The documents usually come from the preview of the last analysis, or
    // from the editor's correction of it.
    return asResult(executeRun(RunPlan{std::move(job), chunks, warningsOfAnalysis(source), {}}));
}

Result<RunReport> DocumentRuns::ExecuteVisualSplit(const std::string& source, const std::string& outputFolder,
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
    DocumentJob job = documentJob();
    job.source = source;
    job.outputFolder = outputFolder;
    return asResult(executeRun(RunPlan{std::move(job), std::move(chunks), {}, {}}));
}

namespace {

// "<front>_Beidseitig.pdf" in the settings' output folder, or in the front
// file's folder when none is set.
fs::path duplexOutputIn(const AppConfig& settings, const std::string& front) {
    std::string name = baseName(front);
    if (name.size() >= 4 && name.ends_with(".pdf")) name.resize(name.size() - 4);
    name += "_Beidseitig.pdf";
    fs::path folder = settings.DefaultOutputFolder.empty() ? fs::path(front).parent_path()
                                                           : fs::path(settings.DefaultOutputFolder);
    if (folder.empty()) folder = ".";
    return folder / name;
}

}  // namespace

Result<RunReport> DocumentRuns::MergeDuplex(const std::string& front, const std::string& back, bool reverseBack,
                                   bool rotateBack, const std::string& outputFile) {
    if (auto readable = checkReadablePdf(front); !readable) return failWrapped("fehler beim Extrahieren der Vorderseiten", readable.error());
    if (auto readable = checkReadablePdf(back); !readable) return failWrapped("fehler beim Extrahieren der Rückseiten", readable.error());
    LoadResult loaded = backend_.settings().load();
    std::string output = outputFile;
    if (output.empty()) {
        // The output folder comes from the settings, which must be readable;
        // a file the caller names needs only their conflict rule (the
        // defaults' when the file cannot be read, as for a split).
        if (loaded.error) return std::unexpected(*loaded.error);
        const fs::path named = duplexOutputIn(loaded.config, front);
        ZR_TRY_VOID(checkOutputFolder(named.parent_path()));
        output = named.string();
    }
    DuplexTarget target;
    target.conflictMode = loaded.config.FileConflictMode.empty() ? "rename" : loaded.config.FileConflictMode;
    target.cancel = backend_.runToken();
    RunReport report = mergeDuplexReport(front, back, output, reverseBack ? BackOrder::Reversed : BackOrder::AsScanned,
                                         rotateBack ? BackTurn::Turn180 : BackTurn::None, target);
    backend_.emitReport(report);
    if (report.cancelled() || report.runFailed()) return fail(report.failure().kind, report.failure().text);
    const DocumentOutcome& doc = report.documents.front();
    report.message = doc.status == DocumentStatus::Skipped ? "Übersprungen (Datei existiert bereits): " + output
                                                           : "Erfolgreich zusammengeführt! Gespeichert unter: " + doc.path;
    return report;
}

Result<RunReport> DocumentRuns::ExecuteAdvancedVisualSplit(const std::string& source, const std::string& outputFolder,
                                                  const std::vector<VisualSplitChunk>& chunks, bool ocr) {
    // Every file a page is taken from, not only the one shown first.
    std::set<std::string> sources;
    if (!source.empty()) sources.insert(source);
    for (const VisualSplitChunk& chunk : chunks)
        for (const auto& page : chunk.Pages) sources.insert(page.SourceFile);
    for (const std::string& file : sources)
        if (!file.empty()) ZR_TRY_VOID(refuseNonPdfSource(file));
    VisualSplitEnvironment env;
    if (LoadResult loaded = backend_.settings().load(); !loaded.error) env.settings = std::move(loaded.config);
    env.cancel = backend_.runToken();
    env.ocrEngine = backend_.ocrEngine();
    RunReport report = ExecuteAdvancedSplit(source, outputFolder, chunks, ocr ? OcrLayer::On : OcrLayer::Off,
                                            backend_.logCallback(), backend_.progressCallback(), env);
    backend_.emitReport(report);
    return asResult(std::move(report));
}

}  // namespace zerlino
