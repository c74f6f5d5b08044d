// Batch runs over a folder and the hot-folder watcher: every PDF is a
// document job, planned and executed as a file split in the window is.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "app/internal/backend.h"
#include "app/internal/automation.h"
#include "core/config/config.h"
#include "core/output/run_report.h"
#include "core/util/cancel.h"
#include "core/util/diag.h"
#include "core/util/files.h"
#include "core/util/user_message.h"
#include "core/watcher/watcher.h"

namespace zerlino {

namespace {

namespace fs = std::filesystem;

Result<AppConfig> loadSettings(const SettingsSource& source) {
    auto loaded = source.load();
    if (loaded.error) return failWrapped("Konfiguration konnte nicht geladen werden", *loaded.error);
    return loaded.config;
}

// Batch extension test: the text from the last dot of the name, compared
// in lower case (Scan.PDF is taken).
bool hasPdfExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".pdf";
}

// Two spellings of one folder ("in", "./in/", a link to it).
bool sameFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    auto normal = [](const std::string& p) {
        std::error_code ignored;
        fs::path n = fs::weakly_canonical(fs::absolute(p, ignored), ignored).lexically_normal();
        std::string s = n.string();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    };
    return normal(a) == normal(b);
}

// A watcher whose results land in the watched folder would take them as new
// scans and split them again, without end.
Result<> refuseSelfFeeding(const AppConfig& config, const std::string& folder, const std::string& output) {
    if (sameFolder(output, folder))
        return fail("Fehler beim Starten des Watchers: der Ausgabeordner ist der überwachte Ordner (" + folder +
                    "); die geschriebenen Dateien würden immer wieder verarbeitet");
    if (config.EnableTrayRouting && config.Trays) {
        for (const TrayConfig& tray : *config.Trays) {
            if (tray.Enabled && sameFolder(tray.Path, folder))
                return fail("Fehler beim Starten des Watchers: der Ordner der Ablage \"" + tray.Name +
                            "\" ist der überwachte Ordner (" + folder +
                            "); die geschriebenen Dateien würden immer wieder verarbeitet");
        }
    }
    return {};
}

// What the watcher's own split wrote into the watched folder (possible
// when a tray was pointed there after the start), taken from the run's
// report. Those files are passed over when their events come round.
class OwnOutputs {
public:
    void remember(const RunReport& report) {
        std::lock_guard lock(mutex_);
        for (const DocumentOutcome& doc : report.documents) {
            struct stat st {};
            if (doc.status == DocumentStatus::Written && ::stat(doc.path.c_str(), &st) == 0)
                files_.insert({st.st_dev, st.st_ino});
        }
    }
    bool contains(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return false;
        std::lock_guard lock(mutex_);
        return files_.erase({st.st_dev, st.st_ino}) > 0;
    }

private:
    std::mutex mutex_;
    std::set<std::pair<dev_t, ino_t>> files_;
};

// What every file the watcher takes is run with; the settings are read
// again for each file.
struct WatchJob {
    std::string folder;
    std::string output;  // fixed when the watcher starts
    std::string mode;
    int64_t pages = 0;
    std::string searchWords;
};


// The PDF files lying directly in `folder`, by name in byte order (capitals
// first).
Result<std::vector<std::string>> pdfNamesIn(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return fail(errorKindOfErrno(errno), "Fehler beim Lesen des Ordners: " + systemErrorText("open " + folder, errno));
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::erase_if(names, [&](const std::string& name) {
        std::error_code ec;
        return fs::is_directory(fs::path(folder) / name, ec) || !hasPdfExtension(name);
    });
    std::sort(names.begin(), names.end());
    return names;
}

// A batch that ended early: the files of `names` without an outcome were not started.
void listNotStarted(RunReport& batch, const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string path = (fs::path(folder) / name).string();
        if (std::none_of(batch.files.begin(), batch.files.end(), [&](const FileOutcome& f) { return f.source == path; }))
            batch.notStarted.push_back(std::move(path));
    }
}

// The batch's report and its last lines: a cancelled or failed batch says
// so; else a document or file that failed makes the summary an error line,
// page warnings alone a warning, before "Stapelverarbeitung abgeschlossen!".
void tellBatchEnd(Backend& events, const RunReport& batch) {
    events.emitReport(batch);
    if (batch.cancelled()) {
        events.emitLog("[Warnung] " + batch.summary());
        return;
    }
    if (batch.runFailed()) {
        events.emitError("Verarbeitungsfehler: " + batch.summary());
        return;
    }
    if (batch.failed() > 0 ||
        std::any_of(batch.files.begin(), batch.files.end(), [](const FileOutcome& f) { return f.error.has_value(); }))
        events.emitLog("[Fehler] " + batch.summary());
    else if (!batch.warnings.empty())
        events.emitLog("[Warnung] " + batch.summary());
    events.emitLog("Stapelverarbeitung abgeschlossen!");
    events.emitDone();
}

}  // namespace

Automation::Automation(Backend& backend, DocumentRuns& runs) : backend_(backend), runs_(runs) {}

Automation::~Automation() {
    if (watcher_) watcher_->Stop();
    for (auto& stopped : stoppedWatchers_) stopped->wait();
    if (watcher_) watcher_->wait();
}

Result<RunReport> Automation::ProcessFolder(const std::string& folder, const std::string& mode, int64_t pagesPerDocument,
                                     const std::string& searchWords) {
    DocumentJob job = runs_.documentJob();
    job.source = folder;
    job.mode = mode;
    job.pagesPerDocument = pagesPerDocument;
    job.searchWords = searchWords;
    RunReport batch = ZR_TRY(processFolderReport(job));
    if (batch.cancelled()) return fail(ErrorKind::Cancelled, kCancelledText);
    if (batch.runFailed()) return fail(batch.failure().kind, batch.summary());
    return batch;
}

Result<RunReport> Automation::processFolderReport(const DocumentJob& batchJob) {
    if (batchJob.settingsError) return failWrapped("Konfiguration konnte nicht geladen werden", *batchJob.settingsError);
    const std::string& folder = batchJob.source;
    if (folder.empty()) return fail("Kein Quellordner ausgewählt");
    const std::string output = batchJob.settings.DefaultOutputFolder;
    if (output.empty()) return fail("Kein Standard-Ausgabeordner in den Einstellungen festgelegt");

    const std::vector<std::string> names = ZR_TRY(pdfNamesIn(folder));
    // Before the first analysis: an output folder that takes no file would
    // fail every document of every file.
    if (auto usable = checkOutputFolder(output); !usable)
        return fail(usable.error().kind, userMessageLine(usable.error()));

    backend_.emitLog("Starte Stapelverarbeitung für Ordner: " + folder);
    // Every file is a job of its own with the batch's settings and token, so
    // a cancel between two files still stops the batch.
    DocumentJob fileJob = batchJob;
    fileJob.outputFolder = output;
    fileJob.paths = PathCheck::None;
    RunReport batch;
    int64_t number = 0;
    for (const std::string& name : names) {
        if (auto stop = batchJob.cancel.check(); !stop) {
            batch.error = stop.error();
            break;
        }
        // "process:file": which file of how many the batch is at, for the status.
        backend_.emit("process:file", nlohmann::json::array({++number, static_cast<int64_t>(names.size()), name}));
        backend_.emitLog("Verarbeite Datei: " + name);
        fileJob.source = (fs::path(folder) / name).string();
        if (!splitBatchFile(fileJob, name, batch)) break;
    }
    listNotStarted(batch, folder, names);
    tellBatchEnd(backend_, batch);
    return batch;
}

bool Automation::splitBatchFile(const DocumentJob& fileJob, const std::string& name, RunReport& batch) {
    // A cancelled run and a full disk end the batch; other failures end only the file.
    auto endsBatch = [](const Error& e) { return e.is(ErrorKind::Cancelled) || e.is(ErrorKind::DiskFull); };
    FileOutcome file;
    file.source = fileJob.source;
    auto plan = runs_.planRun(fileJob);
    if (!plan) {
        const Error& error = plan.error().error;
        // Cancelled while it was read: nothing of it was written, so it goes
        // with the files not started (as below, before its first document).
        if (error.is(ErrorKind::Cancelled)) {
            batch.error = error;
            return false;
        }
        file.error = error;
        batch.files.push_back(file);
        if (endsBatch(error)) {
            batch.error = error;
            return false;
        }
        backend_.emitError("Fehler bei Analyse von " + name + ": " + userMessageLine(error));
        return true;
    }
    RunReport split = runs_.executeRun(*plan);
    if (split.cancelled() && split.documents.empty()) {
        // Cancelled before its first document: not started either.
        batch.error = split.error;
        return false;
    }
    file.written = split.written();
    file.failed = split.failed();
    if (split.runFailed() && !split.cancelled()) {
        file.error = split.failure();
        backend_.emitError("Fehler beim Trennen von " + name + ": " + split.summary());
    }
    split.error.reset();  // the file's, not the batch's, unless it ends the batch
    batch.add(split);
    batch.files.push_back(file);
    if (file.error && endsBatch(*file.error)) {
        batch.error = file.error;
        return false;
    }
    if (fileJob.cancel.cancelled()) {
        batch.error = Error(ErrorKind::Cancelled, kCancelledText);
        return false;
    }
    return true;
}

Result<> Automation::StartWatcher(const std::string& folder, const std::string& mode, int64_t pagesPerDocument,
                           const std::string& searchWords) {
    std::lock_guard lock(watcherMutex_);
    AppConfig config = ZR_TRY(loadSettings(backend_.settings()));
    WatchJob job{folder, config.DefaultOutputFolder, mode, pagesPerDocument, searchWords};
    if (job.output.empty()) return fail("Kein Standard-Ausgabeordner in den Einstellungen festgelegt");

    std::erase_if(stoppedWatchers_, [](const auto& w) { return w->finished(); });
    if (watcher_) {
        // Its worker may finish the file in hand in the background.
        watcher_->Stop();
        stoppedWatchers_.push_back(std::move(watcher_));
        watcher_.reset();
    }
    ZR_TRY_VOID(refuseSelfFeeding(config, folder, job.output));
    if (auto usable = checkOutputFolder(job.output); !usable)
        return fail(usable.error().kind, "Fehler beim Starten des Watchers: " + userMessageLine(usable.error()));

    // Each settled file is a job of its own, with the settings read when it arrives.
    auto fileJobOf = [this, job](const std::string& path) {
        DocumentJob fileJob = runs_.documentJob();
        fileJob.source = path;
        fileJob.outputFolder = job.output;
        fileJob.mode = job.mode;
        fileJob.pagesPerDocument = job.pages;
        fileJob.searchWords = job.searchWords;
        return fileJob;
    };
    if (config.WatcherEnqueue) {
        // Settled files go to the shared queue; workers split them.
        if (config.QueueUrl.empty())
            return fail(ErrorKind::InvalidInput,
                        "Fehler beim Starten des Watchers: watcherEnqueue ist eingeschaltet, aber keine Warteschlange "
                        "eingestellt (queueUrl)");
        auto submit = queueSubmitter(config);
        ProcessFn perFile = [this, fileJobOf, submit](const std::string& path) -> Result<> {
            DocumentJob fileJob = fileJobOf(path);
            auto id = submit(fileJob);
            if (!id) {
                backend_.emitError("Fehler beim Einstellen in die Warteschlange: " + baseName(path) + ": " + id.error().text);
                return std::unexpected(id.error());
            }
            backend_.emitLog("In die Warteschlange gestellt: " + baseName(path) + " (Auftrag " + *id + ")");
            return {};
        };
        return startWatching(folder, std::move(perFile));
    }
    auto own = std::make_shared<OwnOutputs>();
    ProcessFn perFile = [this, fileJobOf, own](const std::string& path) -> Result<> {
        if (own->contains(path)) {
            diagLine("Datei " + path + " wurde von PDF-Zerlino selbst geschrieben und wird nicht verarbeitet");
            return {};
        }
        backend_.emitLog("Neue Datei erkannt: " + baseName(path));
        DocumentJob fileJob = fileJobOf(path);
        auto plan = runs_.planRun(fileJob);
        if (!plan) {
            const Error& error = plan.error().error;
            if (error.is(ErrorKind::Cancelled)) {
                // The user's cancel of the file in hand is no failure of it:
                // its report says it was cancelled, as a split's would.
                RunReport cancelled;
                cancelled.error = error;
                backend_.emitLog("[Warnung] " + baseName(path) + ": " + cancelled.summary());
                backend_.emitReport(cancelled);
            } else {
                backend_.emitError("Fehler bei Analyse: " + error.text);
            }
            return std::unexpected(error);
        }
        // The outcome is the report's: a file of which nothing was written
        // failed, and the watcher may take it again when it changes.
        RunReport split = runs_.executeRun(*plan);
        own->remember(split);
        if (split.cancelled()) return fail(ErrorKind::Cancelled, kCancelledText);
        if (split.runFailed()) return fail(split.failure().kind, split.summary());
        return {};
    };

    return startWatching(folder, std::move(perFile));
}

Result<> Automation::startWatching(const std::string& folder, ProcessFn perFile) {
    auto created = NewFolderWatcher(folder, std::move(perFile));
    if (!created) return failWrapped("Fehler beim Erstellen des Watchers", created.error());
    if (auto started = (*created)->Start(); !started)
        return failWrapped("Fehler beim Starten des Watchers", started.error());
    watcher_ = std::move(*created);
    backend_.emitLog("Überwachung gestartet für Ordner: " + folder);
    return {};
}

Result<> Automation::StartServiceWatcher() {
    AppConfig config = ZR_TRY(loadSettings(backend_.settings()));
    if (config.ServiceWatchFolder.empty())
        return fail("Kein Überwachungsordner (ServiceWatchFolder) in den Einstellungen definiert");
    return StartWatcher(config.ServiceWatchFolder, config.ServiceWatchMode, config.SplitPagesCount,
                        config.SearchWords);
}

Result<> Automation::StopWatcher() {
    std::lock_guard lock(watcherMutex_);
    std::erase_if(stoppedWatchers_, [](const auto& w) { return w->finished(); });
    if (!watcher_) return {};
    watcher_->Stop();
    // The file in hand is finished before the call returns, so a service
    // that stops next has logged everything and leaves no task behind.
    watcher_->wait();
    watcher_.reset();
    backend_.emitLog("Überwachung gestoppt.");
    return {};
}

std::string Automation::WatchedFolder() {
    std::lock_guard lock(watcherMutex_);
    if (!watcher_ || watcher_->finished()) return {};
    return watcher_->watchDir();
}

}  // namespace zerlino
