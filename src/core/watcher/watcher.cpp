#include "core/watcher/watcher.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <filesystem>

#include "core/util/diag.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool isWatchedPdfPath(std::string_view path) {
    for (size_t i = path.size(); i-- > 0;) {
        char c = path[i];
        if (c == '.') return path.substr(i) == ".pdf";
        if (c == '/' || c == '\\') return false;
    }
    return false;
}

Result<std::shared_ptr<FolderWatcher>> NewFolderWatcher(std::string dir, ProcessFn fn, WatcherOptions options) {
    auto source = options.makeSource ? options.makeSource() : makeInotifySource();
    if (!source) return std::unexpected(source.error());
    return std::make_shared<FolderWatcher>(std::move(*source), std::move(dir), std::move(fn), std::move(options));
}

FolderWatcher::FolderWatcher(std::unique_ptr<FolderEventSource> source, std::string dir, ProcessFn fn,
                             WatcherOptions options)
    : watcher_(std::move(source)),
      watchDir_(std::move(dir)),
      fileQueue_(options.queueCapacity),
      processFunc_(std::move(fn)),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : systemClock()),
      diag_(options_.diag ? options_.diag : DiagFn([](std::string_view line) { diagLine(line); })) {}

FolderWatcher::~FolderWatcher() {
    Stop();
    // The last owner may be a task of this watcher itself; it cannot wait for itself.
    for (std::thread* t : {&loopThread_, &workerThread_}) {
        if (!t->joinable()) continue;
        if (t->get_id() == std::this_thread::get_id()) t->detach();
        else t->join();
    }
}

Result<> FolderWatcher::Start() {
    if (auto added = watcher_->addFolder(watchDir_); !added) return added;
    // What is in the folder now stays untouched. The watch is already in
    // place, so a file arriving meanwhile still raises its event.
    if (DIR* dir = ::opendir(watchDir_.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (isWatchedPdfPath(e->d_name)) known_.insert(e->d_name);
        ::closedir(dir);
    }
    runningTasks_.store(2);
    loopThread_ = std::thread([this] {
        eventLoop();
        runningTasks_.fetch_sub(1);
    });
    workerThread_ = std::thread([this] {
        worker();
        runningTasks_.fetch_sub(1);
    });
    return {};
}

void FolderWatcher::Stop() {
    stopChan_.store(true);
    fileQueue_.close();
    watcher_->close();
}

void FolderWatcher::wait() {
    if (loopThread_.joinable() && loopThread_.get_id() != std::this_thread::get_id()) loopThread_.join();
    if (workerThread_.joinable() && workerThread_.get_id() != std::this_thread::get_id()) workerThread_.join();
}

bool FolderWatcher::enqueue(const std::string& path) {
    // Waits while the queue is full; a stop ends the wait.
    return fileQueue_.push(path);
}

bool FolderWatcher::handle(const FolderEventSource::Batch& batch) {
    for (const Error& error : batch.errors) diag_("Watcher error: " + error.text);
    for (const FolderEvent& event : batch.events) {
        if (stopChan_.load()) return false;
        if (!event.created || event.isDir || !isWatchedPdfPath(event.path)) continue;
        std::string name = fileNameOf(event.path);
        known_.insert(name);
        // The scan took this file before its event was read.
        if (takenByScan_.erase(name)) continue;
        if (!enqueue(event.path)) return false;
    }
    return !stopChan_.load();
}

bool FolderWatcher::scan() {
    // Events already waiting go first: a file whose event is unread is not the scan's.
    for (;;) {
        auto pending = watcher_->next(std::chrono::milliseconds(0));
        if (pending.closed || !handle(pending)) return false;
        if (pending.events.empty() && pending.errors.empty()) break;
    }

    DIR* dir = ::opendir(watchDir_.c_str());
    if (!dir) {
        if (!scanFailing_) diag_("Watcher error: " + systemErrorText(watchDir_, errno));
        scanFailing_ = true;
        return true;
    }
    scanFailing_ = false;
    std::unordered_set<std::string> present;
    std::vector<std::string> found;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (!isWatchedPdfPath(name)) continue;
        present.insert(name);
        if (known_.contains(name)) continue;
        std::string path = (std::filesystem::path(watchDir_) / name).string();
        if (!isRegularFile(path)) continue;
        found.push_back(std::move(path));
    }
    ::closedir(dir);
    // A name that left the folder may come back as a new file. A file the scan
    // took keeps its mark until its own event arrives or it leaves the folder:
    // events can come later than the next scan, and must not take it again.
    std::erase_if(known_, [&](const std::string& name) { return !present.contains(name); });
    std::erase_if(takenByScan_, [&](const std::string& name) { return !present.contains(name); });
    for (const std::string& path : found) {
        std::string name = fileNameOf(path);
        known_.insert(name);
        takenByScan_.insert(name);
        if (!enqueue(path)) return false;
    }
    return true;
}

void FolderWatcher::eventLoop() {
    using steady = std::chrono::steady_clock;
    auto nextScan = steady::now() + options_.scanInterval;
    while (!stopChan_.load()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(nextScan - steady::now());
        auto batch = watcher_->next(std::max(left, std::chrono::milliseconds(0)));
        if (batch.closed || !handle(batch)) return;
        if (steady::now() >= nextScan) {
            if (!scan()) return;
            nextScan = steady::now() + options_.scanInterval;
        }
    }
}

void FolderWatcher::worker() {
    while (auto path = fileQueue_.pop()) {
        if (!waitForFileReady(*path, options_.ready, *clock_, diag_)) {
            diag_("Datei " + *path + " konnte nach mehrfachen Versuchen nicht gelesen werden (evtl. noch blockiert)");
            continue;
        }
        Result<> processed;
        try {
            processed = processFunc_(*path);
        } catch (const std::exception& e) {
            processed = fail(e.what());
        }
        if (!processed) diag_("Fehler bei der Verarbeitung von " + *path + ": " + processed.error().text);
    }
}

}  // namespace zerlino
