#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "core/util/files.h"
#include "core/watcher/event_source.h"

namespace zerlino {

namespace {

class InotifySource final : public FolderEventSource {
public:
    InotifySource(int inotifyFd, int wakeFd) : fd_(inotifyFd), wake_(wakeFd) {}
    ~InotifySource() override {
        ::close(fd_);
        ::close(wake_);
    }

    Result<> addFolder(const std::string& dir) override {
        // IN_ONLYDIR: a path that is not a folder fails here, not later.
        uint32_t mask = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        int wd = ::inotify_add_watch(fd_, dir.c_str(), mask);
        if (wd < 0) return fail(systemErrorText(dir, errno));
        dir_ = dir;
        return {};
    }

    Batch next(std::chrono::milliseconds timeout) override {
        Batch batch;
        if (closed_.load()) {
            batch.closed = true;
            return batch;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int rc = ::poll(fds, 2, static_cast<int>(timeout.count()));
        if (rc < 0) {
            if (errno != EINTR) batch.errors.push_back(Error(systemErrorText("poll", errno)));
            return batch;
        }
        if (closed_.load() || (fds[1].revents & POLLIN)) {
            batch.closed = true;
            return batch;
        }
        if (fds[0].revents & POLLIN) readEvents(batch);
        return batch;
    }

    void close() override {
        if (closed_.exchange(true)) return;
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }

private:
    void readEvents(Batch& batch) {
        alignas(inotify_event) char buf[64 * 1024];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) batch.errors.push_back(Error(systemErrorText("read", errno)));
            return;
        }
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW) {
                batch.errors.push_back(Error("inotify: Ereignispuffer übergelaufen, Ereignisse gingen verloren"));
                continue;
            }
            if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                batch.errors.push_back(Error("inotify: der überwachte Ordner wurde entfernt oder verschoben: " + dir_));
                continue;
            }
            if (ev->len == 0 || !(ev->mask & (IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE))) continue;
            FolderEvent event;
            event.path = (std::filesystem::path(dir_) / ev->name).string();
            event.created = (ev->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
            event.written = (ev->mask & IN_CLOSE_WRITE) != 0;
            event.isDir = (ev->mask & IN_ISDIR) != 0;
            batch.events.push_back(std::move(event));
        }
    }

    int fd_;
    int wake_;
    std::string dir_;
    std::atomic<bool> closed_{false};
};

}  // namespace

Result<std::unique_ptr<FolderEventSource>> makeInotifySource() {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return fail(systemErrorText("inotify_init1", errno));
    int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        int err = errno;
        ::close(fd);
        return fail(systemErrorText("eventfd", err));
    }
    return std::unique_ptr<FolderEventSource>(new InotifySource(fd, wake));
}

}  // namespace zerlino
