#include "core/watcher/file_ready.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <optional>

#include "core/util/files.h"

namespace zerlino {

namespace {

// The file's size; nullopt when it cannot be read, with `gone` set when
// the reason is that the file is no longer there.
std::optional<long long> fileSize(const std::string& path, bool& gone) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        gone = errno == ENOENT || errno == ENOTDIR;
        return std::nullopt;
    }
    return static_cast<long long>(st.st_size);
}

bool allDigits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// Access mode of descriptor `fd` of process `pid`, from the "flags:" line
// (octal) of /proc/<pid>/fdinfo/<fd>; -1 when unreadable.
int accessMode(const std::string& pidDir, const char* fd) {
    std::string info = pidDir + "/fdinfo/" + fd;
    FILE* f = std::fopen(info.c_str(), "re");
    if (!f) return -1;
    char line[256];
    int mode = -1;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long flags = 0;
        if (std::sscanf(line, "flags: %lo", &flags) == 1) {
            mode = static_cast<int>(flags & O_ACCMODE);
            break;
        }
    }
    std::fclose(f);
    return mode;
}

}  // namespace

int findWriterProcess(const std::string& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    int writer = 0;
    while (dirent* p = ::readdir(proc)) {
        if (!allDigits(p->d_name)) continue;
        std::string pidDir = std::string("/proc/") + p->d_name;
        DIR* fds = ::opendir((pidDir + "/fd").c_str());
        if (!fds) continue;  // another user's process, or gone already
        while (dirent* d = ::readdir(fds)) {
            if (!allDigits(d->d_name)) continue;
            struct stat st {};
            // stat follows the descriptor's link to the open file itself.
            if (::stat((pidDir + "/fd/" + d->d_name).c_str(), &st) != 0) continue;
            if (st.st_dev != target.st_dev || st.st_ino != target.st_ino) continue;
            int mode = accessMode(pidDir, d->d_name);
            if (mode == O_WRONLY || mode == O_RDWR) {
                writer = std::atoi(p->d_name);
                break;
            }
        }
        ::closedir(fds);
        if (writer) break;
    }
    ::closedir(proc);
    return writer;
}

Result<> checkFileUnlocked(const std::string& path) {
    if (int pid = findWriterProcess(path))
        return fail("die Datei ist noch von Prozess " + std::to_string(pid) + " zum Schreiben geöffnet");
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | flags);
    // A file we may only read (read-only share, another owner) is still
    // complete; reading is all the processing does with it.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | flags);
    if (fd < 0) return fail(systemErrorText("open " + path, errno));
    ::close(fd);
    return {};
}

Readiness waitForFileReady(const std::string& path, const ReadyTiming& timing, Clock& clock, const DiagFn& diag) {
    const auto deadline = clock.now() + timing.timeLimit;
    Clock::Duration delay = timing.firstDelay;
    bool gone = false;
    while (clock.now() < deadline) {
        auto first = fileSize(path, gone);
        if (gone) return Readiness::Vanished;
        if (first) {
            clock.sleepFor(timing.stabilityInterval);
            auto second = fileSize(path, gone);
            if (gone) return Readiness::Vanished;
            if (second) {
                if (*first != *second) {
                    diag("Datei wird noch geschrieben (Größe: " + std::to_string(*first) + " → " + std::to_string(*second) +
                         " Bytes): " + path);
                } else if (auto unlocked = checkFileUnlocked(path); unlocked) {
                    return Readiness::Ready;
                } else if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
                    return Readiness::Vanished;
                } else {
                    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
                    diag("Datei noch gesperrt (Versuch " + std::to_string(seconds) + "): " + path + " – " + unlocked.error().text);
                }
            }
        }
        clock.sleepFor(delay);
        delay = std::min<Clock::Duration>(delay * 2, timing.maxDelay);
    }
    return Readiness::TimedOut;
}

}  // namespace zerlino
