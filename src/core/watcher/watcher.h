#pragma once
// FolderWatcher: turns a hot folder into a stream of work. It notices every
// PDF created in (or moved into) one folder, waits until the file is
// complete and no longer being written, and hands its path to a callback,
// one file at a time, in the order the files appeared.
//
// Besides the folder events it looks into the folder every few seconds:
// on network shares (CIFS, NFS) changes made by other machines raise no
// event, and after an event overflow the lost files are found this way.
// Files that lay in the folder when Start was called are never taken, and
// no appearance of a file is taken twice, with one exception: a file whose
// processing failed (or that never settled) is taken again when it changes
// afterwards (a writer closes it again, or its size or time changes), up to
// a limit of attempts: writers that reopen a file for every piece make it
// look complete between pieces. A file that disappears is dropped at once.
//
// Taken are files whose name ends in ".pdf" in any letter case; hidden files
// (a name starting with a dot, as temporary files are named) never are.
//
// Lines about its work go to the diagnostic log (standard error), never to
// a UI.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/util/clock.h"
#include "core/util/error.h"
#include "core/watcher/bounded_queue.h"
#include "core/watcher/event_source.h"
#include "core/watcher/file_ready.h"

namespace zerlino {

using ProcessFn = std::function<Result<>(const std::string& path)>;

struct WatcherOptions {
    ReadyTiming ready;                              // readiness test of each file
    std::chrono::milliseconds scanInterval{3'000};  // how often the folder is looked into
    size_t queueCapacity = 100;                     // paths waiting for the worker at most
    int maxAttempts = 5;                            // tries of one appearance of a file, retries included
    std::shared_ptr<Clock> clock;                   // readiness waits; none: the system clock
    DiagFn diag;                                    // none: diagnostic lines on standard error
    // The event source; none: inotify.
    std::function<Result<std::unique_ptr<FolderEventSource>>()> makeSource;
};

class FolderWatcher {
public:
    FolderWatcher(std::unique_ptr<FolderEventSource> source, std::string dir, ProcessFn fn,
                  WatcherOptions options);
    // Stops the watcher if it runs and waits for both of its tasks.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches the folder and starts the event loop and the worker. Fails with
    // the system's reason when the folder cannot be watched; then nothing runs.
    Result<> Start();

    // Sets the stop signal and closes the event source; returns at once. A
    // file being waited on or processed is finished first; queued ones are dropped.
    void Stop();

    // Waits until both tasks have ended (call after Stop).
    void wait();

    // True once both tasks have ended, or when they never started.
    bool finished() const { return runningTasks_.load() == 0; }

    const std::string& watchDir() const { return watchDir_; }

private:
    void eventLoop();
    void worker();
    bool handle(const FolderEventSource::Batch& batch);  // false: stop arrived
    bool scan();                                        // false: stop arrived
    bool enqueue(const std::string& path);
    bool retryIfChanged(const std::string& name);  // false: stop arrived
    void recordFailure(const std::string& path, long long size, long long mtimeNs);

    std::unique_ptr<FolderEventSource> watcher_;
    const std::string watchDir_;
    BoundedQueue<std::string> fileQueue_;
    ProcessFn processFunc_;
    std::atomic<bool> stopChan_{false};
    WatcherOptions options_;
    std::shared_ptr<Clock> clock_;
    DiagFn diag_;

    // Owned by the event loop: PDF names seen in the folder (at start, by
    // events and by scans), and names the last scan took whose event, if
    // any, is still to come.
    std::unordered_set<std::string> known_;
    std::unordered_set<std::string> takenByScan_;
    bool scanFailing_ = false;

    // Files whose last try failed, by name: what they looked like then and
    // how often they were tried. The worker adds, the event loop retries.
    struct Failed {
        long long size = -1;
        long long mtimeNs = -1;
        int tries = 0;
        bool waiting = true;  // false while a retry is queued or running
    };
    std::mutex failedMutex_;
    std::unordered_map<std::string, Failed> failed_;

    std::atomic<int> runningTasks_{0};
    std::thread loopThread_;
    std::thread workerThread_;
};

// Creates the watcher and its event source; nothing is looked at yet.
Result<std::shared_ptr<FolderWatcher>> NewFolderWatcher(std::string dir, ProcessFn fn, WatcherOptions options = {});

// The watcher's name test: the last path element is not hidden (no leading
// dot) and ends in ".pdf" in any letter case, as in batch runs.
bool isWatchedPdfPath(std::string_view path);

}  // namespace zerlino
