#include "core/util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace zerlino {

std::string systemErrorText(std::string_view what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

ErrorKind errorKindOfErrno(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ErrorKind::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS: return ErrorKind::Access;
        case ENOENT:
        case ENOTDIR: return ErrorKind::NotFound;
        default: return ErrorKind::Internal;
    }
}

Error systemError(std::string_view what, int err) { return Error(errorKindOfErrno(err), systemErrorText(what, err)); }

Result<std::string> readFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failSystem("open " + path.string(), errno);
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return failSystem("read " + path.string(), err);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

static Result<> writeAll(int fd, std::string_view content, const fs::path& shown) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failSystem("write " + shown.string(), errno);
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Result<> writeScratchFile(const fs::path& path, std::string_view content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failSystem("open " + path.string(), errno);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            return failSystem("write " + path.string(), err);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return failSystem("close " + path.string(), errno);
    return {};
}

Result<> writeFileAtomic(const fs::path& path, std::string_view content) {
    fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string tmpl = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return failSystem("open " + path.string(), errno);
    // Keep the permissions of the file being replaced; a new file gets 0666 less the umask.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    auto written = writeAll(fd, content, path);
    if (written && ::fsync(fd) != 0) written = failSystem("sync " + path.string(), errno);
    ::close(fd);
    if (written && ::rename(tmpl.c_str(), path.c_str()) != 0)
        written = failSystem("rename " + path.string(), errno);
    if (!written) ::unlink(tmpl.c_str());
    return written;
}

Result<TempDir> TempDir::create(std::string_view prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string tmpl = (base / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return failSystem("mkdir " + tmpl, errno);
    return TempDir(fs::path(tmpl));
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
}

std::string baseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace zerlino
