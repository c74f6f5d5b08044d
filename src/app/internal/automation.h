#pragma once
// Automation: runs that take their files themselves. A batch over a folder,
// the hot-folder watcher and the shared job queue (submitting, the worker,
// its state); each file is a document job of DocumentRuns, planned and
// executed as a file split in the window is. App's operations of these
// kinds are this class's.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/internal/document_runs.h"

namespace zerlino {

class Backend;
class FolderWatcher;  // core/watcher/watcher.h

class Automation {
public:
    Automation(Backend& backend, DocumentRuns& runs);
    // Watcher tasks call back into this object: they end before it goes.
    ~Automation();

    Result<RunReport> ProcessFolder(const std::string& folder, const std::string& mode, int64_t pagesPerDocument,
                                    const std::string& searchWords);
    Result<RunReport> processFolderReport(const DocumentJob& batch);
    Result<> StartWatcher(const std::string& folder, const std::string& mode, int64_t pagesPerDocument,
                          const std::string& searchWords);
    Result<> StartServiceWatcher();
    Result<> StopWatcher();
    std::string WatchedFolder();

    Result<std::vector<std::string>> submitToQueue(const std::vector<std::string>& sources, const std::string& mode,
                                                   int64_t pagesPerDocument, const std::string& searchWords);
    Result<> runQueueWorker(const CancelToken& stop, const CancelToken& handBack);
    Result<nlohmann::json> GetQueueStatus();
    Result<nlohmann::json> queueResults(const std::string& after, int64_t count);

private:
    // One file of a batch (fileJob.source), planned and written, its outcome
    // added to `batch`; false when the batch ends with it (cancelled, disk full).
    bool splitBatchFile(const DocumentJob& fileJob, const std::string& name, RunReport& batch);
    // Starts a watcher on `folder` with `perFile` and keeps it as the running
    // one (StartWatcher holds watcherMutex_).
    Result<> startWatching(const std::string& folder, std::function<Result<>(const std::string&)> perFile);
    // Queues one settled file of the watcher (queue_jobs.cpp): a function
    // holding its own connection, made when the watcher starts.
    std::function<Result<std::string>(const DocumentJob&)> queueSubmitter(const AppConfig& settings);

    Backend& backend_;
    DocumentRuns& runs_;
    std::mutex watcherMutex_;  // held for the whole of StartWatcher and StopWatcher
    std::shared_ptr<FolderWatcher> watcher_;  // the running hot-folder watcher, or none
    // Replaced watchers that may still be finishing a file (the destructor waits for them).
    std::vector<std::shared_ptr<FolderWatcher>> stoppedWatchers_;
};

}  // namespace zerlino
