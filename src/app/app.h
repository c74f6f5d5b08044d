#pragma once
// App: the one backend object. Its public operations are the whole API
// that the UI (through the bridge), the CLI and the service call; its four
// emit operations are the only way the backend pushes events to a UI.
//
// App is a facade: the operations of document runs, automation (batch,
// watcher, queue), settings and service control are carried out by one
// service each (internal/), which share a Backend (platform, settings
// source, OCR engine, cancel tokens, events). The small operations of the
// window are App's own. Every operation is registered in the operation
// registry (registry.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/document_job.h"
#include "app/platform.h"
#include "app/run_report.h"
#include "app/settings.h"
#include "core/analysis/chunk.h"
#include "core/ocr/ocr_engine.h"
#include "core/util/cancel.h"
#include "core/util/error.h"

namespace zerlino {

struct ConfigStatus;      // core/config/config_modes.h
struct UpdateInfo;        // core/update/update.h
struct VisualSplitChunk;  // core/output/visual_split.h
struct SplitEnvironment;  // core/output/split_writer.h
class Backend;           // internal/backend.h
class DocumentRuns;      // internal/document_runs.h
class Automation;        // internal/automation.h
class SettingsStore;     // internal/settings_store.h
class ServiceControl;    // internal/service_control.h

// Where events go: the bridge's event stream, the CLI's standard error.
// `args` is the event's argument list as a JSON array (empty for done).
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(const std::string& name, const nlohmann::json& args) = 0;
};

// The outcome of a text-layer run on one file.
struct TextLayerRun {
    // One document: the file with its layer (written), the output name taken
    // under the "skip" rule (skipped), or the error (failed); none when the
    // run was cancelled (the report's error).
    RunReport report;
    int64_t pages = 0;
    int64_t skippedPages = 0;  // pages that carried text already
};

class App {
public:
    // `settings`: where every operation loads its settings from, once at its
    // start (the process's own places unless a front end or test says otherwise).
    explicit App(Platform platform = {}, SettingsSource settings = SettingsSource::forProcess());
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up hook of the shell: stores the context. Before it (and in
    // service mode) there is none, and log lines go to the service log.
    void startup(std::shared_ptr<EventSink> ctx);

    void emitLog(const std::string& line);
    void emitError(const std::string& line);
    void emitProgress(int percent);
    void emitDone();
    // "process:report" with the report of a run that wrote (or was asked to
    // write) documents: the front ends' results view.
    void emitReport(const RunReport& report);

    // Core callbacks that forward to the emit operations.
    LogFn logCallback();
    ProgressFn progressCallback();

    Platform& platform();
    // The OCR engine of every operation of this App, made on first use; the
    // analysis, smart names and the text layer all read with it.
    OcrEngineFn ocrEngine() const;
    const SettingsSource& settings() const;

    // The token the document operations check between pages and documents;
    // a cancelled one makes them end with an error of kind Cancelled. The
    // default token is never cancelled.
    void setCancelToken(CancelToken token);
    const CancelToken& cancelToken() const;
    // The token of a run starting now: cancelled by the token above and by
    // CancelRun.
    CancelToken runToken();

    // ---- small operations (app_small.cpp) ----
    Result<std::string> BrowseFile();
    Result<std::string> BrowseFolder();
    Result<> OpenOutputFolder(const std::string& path);
    Result<> OpenBrowserURL(const std::string& url);
    Result<> OpenServiceLog();
    Result<> OpenSeparatorPDF();
    // Writes the separator sheets PDF to `path` (through a new file and a rename).
    Result<> WriteSeparatorSheets(const std::string& path);
    // A sheet for the other separator kinds, written to `path`: `kind`
    // "patchT" or "patch2" (a patch sheet), "labelsCode39" or
    // "labelsCode128" (pages of archive labels `prefix` + running number
    // from `first`, five digits, `pages` pages); `paper` "a4" or "letter".
    Result<> WritePrintSheet(const std::string& path, const std::string& kind, const std::string& paper,
                             const std::string& prefix, int64_t first, int64_t pages);
    // The same sheet in the temp folder, opened in the PDF viewer for printing.
    Result<> OpenPrintSheet(const std::string& kind, const std::string& paper, const std::string& prefix,
                            int64_t first, int64_t pages);
    std::string GetAppVersion();
    std::string GetOS();
    std::string GetCurrentUsername();
    std::string Greet(const std::string& name);
    void WindowMaximise();
    void WindowUnmaximise();
    std::pair<int, int> WindowGetSize();
    void WindowSetSize(int width, int height);
    Result<> openNative(const std::string& target);

    // ---- settings (SettingsStore) ----
    Result<AppConfig> LoadConfig();
    // Changes the members `patch` names in the settings file and keeps the
    // others as the file has them (see SavePatch).
    Result<> SaveConfig(const nlohmann::json& patch);
    Result<ConfigStatus> GetConfigStatus();
    Result<> SwitchConfigMode(const std::string& mode);
    Result<> ExportConfig();
    Result<AppConfig> ImportConfig();
    bool IsFirstStart();
    bool DetectLegacySettings();
    Result<AppConfig> ImportLegacySettings();
    std::vector<std::string> GetImportLogs();

    // ---- settings one at a time: zerlino config (SettingsStore) ----
    // The active settings file.
    Result<std::string> ConfigFilePath();
    // The settings (with the run's overlay) as their file holds them.
    Result<std::string> ShowConfig();
    // `config` with the members of `change` laid over it as a settings file's
    // members are read (names in any case). Nothing is saved; an error when a
    // member has the wrong kind or the result a value outside the allowed ones.
    static Result<AppConfig> changedConfig(const AppConfig& config, const nlohmann::json& change);

    // ---- update check (app_update.cpp) ----
    Result<UpdateInfo> CheckForUpdates();

    // ---- document runs (DocumentRuns) ----
    // A job with the settings read now (or `settings` as a front end read
    // them), the search words of those settings, a token of runToken() and
    // this App's events as its sinks. The front end fills in the rest.
    DocumentJob documentJob();
    DocumentJob documentJob(LoadResult settings);
    // The paths checked (when the job asks), the analysis with its start and
    // end lines: the documents the job will write.
    std::expected<RunPlan, PlanFailure> planRun(const DocumentJob& job);
    // The plan written into the job's output folder (and tray folders) with
    // its start and end lines, events and report. The analysis's warnings go
    // into the report, each with the document its page belongs to.
    RunReport executeRun(const RunPlan& plan);

    // The window's preview of a run in one call: the paths checked (their
    // error worded as CheckRunPaths words it), the analysis, and with smart
    // renaming on (and the preview not skipped) the names of the documents.
    Result<RunPreview> PlanRun(const std::string& source, const std::string& outputFolder, const std::string& mode,
                               int64_t pagesPerDocument, const std::string& searchWords);
    // The bound operations of a run in the window, one step each: analysis
    // (the preview), then the split of the documents the preview sends back
    // (or of the editor's correction of them).
    Result<std::vector<DocumentChunk>> AnalyzePDF(const std::string& source, const std::string& mode,
                                                  int64_t pagesPerDocument, const std::string& searchWords);
    // The writing operations return the run's report; a run that wrote
    // nothing it was asked to write, or was cancelled, is an error whose text
    // is the report's summary (the report goes out as "process:report").
    Result<RunReport> ExecuteSplit(const std::string& source, const std::string& outputFolder,
                                   const std::vector<DocumentChunk>& chunks);
    Result<RunReport> ExecuteVisualSplit(const std::string& source, const std::string& outputFolder,
                                         const std::vector<int64_t>& cuts);
    Result<RunReport> ExecuteAdvancedVisualSplit(const std::string& source, const std::string& outputFolder,
                                                 const std::vector<VisualSplitChunk>& chunks, bool ocr);
    // The front pages with the back pages between them (the back file read
    // backwards when `reverseBack`, its pages turned by 180 degrees when
    // `rotateBack`), under the settings' conflict rule: into `outputFile`, or
    // when it is empty into "<front>_Beidseitig.pdf" in the settings' output
    // folder (the front file's folder when none is set). The report goes out
    // as "process:report"; its `message` is the line for the log
    // ("Erfolgreich zusammengeführt! ..."). A merge that wrote nothing is an error.
    Result<RunReport> MergeDuplex(const std::string& front, const std::string& back, bool reverseBack,
                                  bool rotateBack, const std::string& outputFile);
    Result<int64_t> CountPdfPages(const std::string& path);
    // The checks before a long run: the source is a readable PDF and the
    // output folder (when given) exists and takes a new file. The error is
    // the German message for the user, with the technical text as a detail line.
    Result<> CheckRunPaths(const std::string& source, const std::string& outputFolder);
    // Asks every run under way to stop at its next page or document; runs
    // started afterwards are not affected.
    void CancelRun();

    // ---- text layer (DocumentRuns) ----
    // Lays a text layer over the pages of `source`: in place when
    // `outputFile` is empty, else into `outputFile` under the settings'
    // conflict rule (the source stays as it is).
    TextLayerRun runTextLayer(const std::string& source, const std::string& outputFile);

    // ---- page previews (DocumentRuns) ----
    Result<std::vector<std::string>> GenerateThumbnailsBase64(const std::string& path);
    Result<std::string> ReadLocalPdfBase64(const std::string& path);
    // A small JPEG of page `page` of the PDF at `path`, `width` pixels wide
    // (core/pdf/thumbnails.h, PagePicture): the editor's page pictures,
    // served by the bridge as images. Kept for later requests of the same
    // file, page and width while the file stays as it is. Not bound: the
    // answer is an image, not JSON.
    Result<std::string> PagePicture(const std::string& path, int64_t page, int width);
    // The file names a split of `chunks` into `outputFolder` would write now,
    // with the run's settings (content names, conflict rule): the preview's
    // names. An empty name for a document that would not be written.
    Result<std::vector<std::string>> PlanDocumentNames(const std::string& source, const std::string& outputFolder,
                                                       const std::vector<DocumentChunk>& chunks);

    // ---- batch and watcher (Automation) ----
    Result<RunReport> ProcessFolder(const std::string& folder, const std::string& mode, int64_t pagesPerDocument,
                           const std::string& searchWords);
    // The batch with its events: every PDF of the folder `batch.source`
    // planned and written as `batch` says, into the settings' output folder.
    // An error only when it could not start, else its report (which, unlike
    // ProcessFolder's answer, is there for a failed or cancelled run too).
    Result<RunReport> processFolderReport(const DocumentJob& batch);
    Result<> StartWatcher(const std::string& folder, const std::string& mode, int64_t pagesPerDocument,
                          const std::string& searchWords);
    Result<> StartServiceWatcher();
    Result<> StopWatcher();
    // The folder the hot-folder watcher of this App watches; empty when none
    // runs. A window that is reloaded reads it to show the watcher it left.
    std::string WatchedFolder();

    // ---- shared job queue (Automation) ----
    // One job on the queue of the settings (queueUrl) for every file of
    // `sources` (made absolute: workers on other machines read them from the
    // shared folder), with the settings read now and their output folder.
    // The ids of the jobs, in order. Refused as a whole when no queue is set
    // or it cannot be reached; a file that is missing is refused alone (its
    // id is empty and an error line names it).
    Result<std::vector<std::string>> submitToQueue(const std::vector<std::string>& sources, const std::string& mode,
                                                   int64_t pagesPerDocument, const std::string& searchWords);
    // Works through the queue's jobs until `stop` is cancelled: the job in
    // hand is finished first. `handBack` cancels the job in hand, which goes
    // back to the queue without counting as an attempt. An unreachable queue
    // (at the start or later) is waited for with a log line per try.
    Result<> runQueueWorker(const CancelToken& stop, const CancelToken& handBack);
    // The queue's state: {"url", "waiting", "running": [{"worker", "source",
    // "jobId", "idleSeconds", "deliveries"}], "done", "dead", "lastDead":
    // [{"jobId", "source", "kind", "reasons", "attempts"}]}; an error when no
    // queue is set or it cannot be reached.
    Result<nlohmann::json> GetQueueStatus();
    // The results the queue stored after entry `after` ("0-0": from the
    // start), at most `count`: [{"entry", "jobId", "worker", "status",
    // "source", "report"}], and the dead jobs alike under "dead".
    Result<nlohmann::json> queueResults(const std::string& after, int64_t count);

    // ---- service control (ServiceControl) ----
    Result<> InstallService(const std::string& user, const std::string& password, const std::string& startType);
    Result<> UninstallService();
    Result<> ChangeServiceStartType(const std::string& startType);
    Result<> StartService();
    Result<> StopService();
    Result<std::string> GetServiceStatus();
    Result<std::string> GetServiceStartType();

private:
    // The shared part and the services by job (internal/); App's operations
    // are theirs, App only hands each call on.
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<DocumentRuns> documents_;
    std::unique_ptr<Automation> automation_;
    std::unique_ptr<SettingsStore> settingsStore_;
    std::unique_ptr<ServiceControl> serviceControl_;
};

}  // namespace zerlino
