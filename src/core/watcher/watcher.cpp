#include "core/watcher/watcher.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <filesystem>

#include "core/util/ascii.h"
#include "core/util/diag.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Size and modification time in nanoseconds; false when the file cannot be examined.
bool fileState(const std::string& path, long long& size, long long& mtimeNs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    size = static_cast<long long>(st.st_size);
    mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace

bool isWatchedPdfPath(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Hidden files are no one's finished work: our own temporary files and
    // those of most other writers are named so.
    if (name.empty() || name.front() == '.') return false;
    return name.size() > 4 && equalsIgnoringAsciiCase(name.substr(name.size() - 4), ".pdf");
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
        if (event.isDir || !isWatchedPdfPath(event.path)) continue;
        std::string name = fileNameOf(event.path);
        if (!event.created) {
            if (event.written && !retryIfChanged(name)) return false;
            continue;
        }
        // A new appearance starts with a fresh count of tries.
        {
            std::lock_guard lock(failedMutex_);
            failed_.erase(name);
        }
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
    std::vector<std::string> failedNames;
    {
        std::lock_guard lock(failedMutex_);
        std::erase_if(failed_, [&](const auto& entry) { return !present.contains(entry.first); });
        for (const auto& [name, entry] : failed_)
            if (entry.waiting) failedNames.push_back(name);
    }
    for (const std::string& path : found) {
        std::string name = fileNameOf(path);
        known_.insert(name);
        takenByScan_.insert(name);
        if (!enqueue(path)) return false;
    }
    // Changes that raised no event (network shares), or came while the file was being tried.
    for (const std::string& name : failedNames)
        if (!retryIfChanged(name)) return false;
    return true;
}

bool FolderWatcher::retryIfChanged(const std::string& name) {
    std::string path = (std::filesystem::path(watchDir_) / name).string();
    int tries = 0;
    {
        std::lock_guard lock(failedMutex_);
        auto it = failed_.find(name);
        if (it == failed_.end() || !it->second.waiting) return true;
        long long size = -1, mtimeNs = -1;
        if (!fileState(path, size, mtimeNs)) return true;  // gone: the next scan forgets it
        // A close after writing that belongs to the try itself changes nothing.
        if (size == it->second.size && mtimeNs == it->second.mtimeNs) return true;
        if (it->second.tries >= options_.maxAttempts) {
            diag_("Datei " + path + " hat sich erneut geändert, wird aber nach " + std::to_string(it->second.tries) +
                  " Versuchen nicht mehr verarbeitet");
            failed_.erase(it);
            return true;
        }
        it->second.waiting = false;
        tries = it->second.tries;
    }
    diag_("Datei " + path + " hat sich geändert; neuer Versuch (" + std::to_string(tries + 1) + " von " +
          std::to_string(options_.maxAttempts) + ")");
    return enqueue(path);
}

void FolderWatcher::recordFailure(const std::string& path, long long size, long long mtimeNs) {
    std::string name = fileNameOf(path);
    std::lock_guard lock(failedMutex_);
    Failed& entry = failed_[name];
    entry.tries += 1;
    entry.size = size;
    entry.mtimeNs = mtimeNs;
    entry.waiting = true;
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
        Readiness ready = waitForFileReady(*path, options_.ready, *clock_, diag_);
        if (ready == Readiness::Vanished) {
            diag_("Datei " + *path + " ist verschwunden, bevor sie verarbeitet werden konnte");
            std::lock_guard lock(failedMutex_);
            failed_.erase(fileNameOf(*path));
            continue;
        }
        // What the file looked like when it was tried: a change after this
        // point is a reason to try again should this try fail.
        long long size = -1, mtimeNs = -1;
        fileState(*path, size, mtimeNs);
        if (ready == Readiness::TimedOut) {
            diag_("Datei " + *path + " konnte nach mehrfachen Versuchen nicht gelesen werden (evtl. noch blockiert)");
            recordFailure(*path, size, mtimeNs);
            continue;
        }
        Result<> processed;
        try {
            processed = processFunc_(*path);
        } catch (const std::exception& e) {
            processed = fail(e.what());
        }
        if (!processed) {
            diag_("Fehler bei der Verarbeitung von " + *path + ": " + processed.error().text);
            recordFailure(*path, size, mtimeNs);
        } else {
            std::lock_guard lock(failedMutex_);
            failed_.erase(fileNameOf(*path));
        }
    }
}

}  // namespace zerlino
