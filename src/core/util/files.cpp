#include "core/util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

namespace {

std::string megabytes(uint64_t bytes) {
    // Rounded up, so a file just over the limit never reads as "16 MB, höchstens 16 MB".
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// Why `path` that could not be opened is not there: a link to nothing has its
// own words, everything else the system's reason.
Error openError(const fs::path& path, int err) {
    struct stat st {};
    if (err == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return Error(ErrorKind::InvalidInput,
                     "Die Datei " + path.string() + " ist ein Verweis auf eine Datei, die es nicht gibt");
    return systemError("open " + path.string(), err);
}

Result<std::string> readOpened(int fd, const fs::path& path, uint64_t limit) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failSystem("stat " + path.string(), errno);
    if (!S_ISREG(st.st_mode))
        return fail(ErrorKind::InvalidInput,
                    "Die Datei " + path.string() + " ist keine reguläre Datei und wird nicht gelesen");
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > limit)
        return fail(ErrorKind::InvalidInput, "Die Datei " + path.string() + " ist zu groß (" + megabytes(size) +
                                                 ", höchstens " + megabytes(limit) + ") und wird nicht gelesen");
    // A regular file: reading may block on a slow disk, never on a writer.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string out;
    char buf[65536];
    // The size may change while reading; never take more than the limit.
    while (out.size() <= limit) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failSystem("read " + path.string(), errno);
        }
        if (n == 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
    return fail(ErrorKind::InvalidInput, "Die Datei " + path.string() + " ist zu groß (höchstens " +
                                             megabytes(limit) + ") und wird nicht gelesen");
}

}  // namespace

Result<std::string> readRegularFile(const fs::path& path, uint64_t limit) {
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(openError(path, errno));
    auto text = readOpened(fd, path, limit);
    ::close(fd);
    return text;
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

namespace {

constexpr std::string_view kPendingMark = ".zerlino-tmp-";

unsigned existingPermissions(const fs::path& path, unsigned otherwise) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return otherwise;
}

}  // namespace

bool isPendingFileName(std::string_view name) {
    return name.starts_with('.') && name.find(kPendingMark) != std::string_view::npos;
}

unsigned NewFile::defaultPermissions() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

Error NewFile::writeError(const fs::path& target, int err) {
    ErrorKind kind = errorKindOfErrno(err);
    std::string reason = kind == ErrorKind::DiskFull ? "kein Speicherplatz frei"
                         : kind == ErrorKind::Access ? "keine Berechtigung"
                                                     : std::string(std::strerror(err));
    return Error(kind, "fehler beim Schreiben von " + target.string() + ": " + reason);
}

Result<> checkOutputFolder(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return fail(ErrorKind::NotFound, "Ausgabeordner fehlt: " + folder.string());
        return fail(errorKindOfErrno(err), "Ausgabeordner nicht lesbar: " + systemErrorText(folder.string(), err));
    }
    if (!S_ISDIR(st.st_mode)) return fail(ErrorKind::NotFound, "Ausgabeordner ist kein Ordner: " + folder.string());
    // A byte is written too: a full disk still takes an empty file.
    auto probe = NewFile::create(folder / "zerlino-probe", 0600);
    Result<> written = probe ? probe->write("\n") : Result<>(std::unexpected(probe.error()));
    if (!written) {
        const Error& e = written.error();
        const std::string reason = e.text.substr(e.text.rfind(": ") == std::string::npos ? 0 : e.text.rfind(": ") + 2);
        return fail(e.kind, "Ausgabeordner nicht beschreibbar: " + folder.string() + " (" + reason + ")");
    }
    return {};
}

Result<NewFile> NewFile::create(const fs::path& target, unsigned permissions) {
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string name = target.filename().string();
    // The temporary name must fit where the final one fits.
    constexpr size_t kRoom = 255 - 1 - kPendingMark.size() - 6;
    if (name.size() > kRoom) name.resize(kRoom);
    std::string tmpl = (dir / ("." + name + std::string(kPendingMark) + "XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(writeError(target, errno));
    NewFile file(target, fs::path(tmpl), fd);
    if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) return std::unexpected(writeError(target, errno));
    return file;
}

NewFile::NewFile(NewFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_), finished_(other.finished_) {
    other.fd_ = -1;
    other.temp_.clear();
}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

Result<> NewFile::write(std::string_view bytes) {
    if (fd_ < 0) return std::unexpected(writeError(target_, EBADF));
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(writeError(target_, errno));
        }
        if (n == 0) return std::unexpected(writeError(target_, EIO));
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

Result<> NewFile::finish() {
    if (finished_) return {};
    if (fd_ < 0) return std::unexpected(writeError(target_, EBADF));
    int rc = ::fsync(fd_);
    int err = errno;
    int closed = ::close(fd_);
    if (rc == 0 && closed != 0) rc = -1, err = errno;
    fd_ = -1;
    if (rc != 0) return std::unexpected(writeError(target_, err));
    finished_ = true;
    return {};
}

Result<> NewFile::syncFolder(const fs::path& placed) {
    fs::path dir = placed.parent_path().empty() ? fs::path(".") : placed.parent_path();
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};  // a folder we may not open still holds the file
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; the file is in place.
    if (rc != 0 && err != EINVAL && err != EROFS && err != EBADF) return std::unexpected(writeError(placed, err));
    return {};
}

Result<> NewFile::placeReplacing() { return placeReplacing(target_); }

Result<> NewFile::placeReplacing(const fs::path& path) {
    ZR_TRY_VOID(finish());
    if (::rename(temp_.c_str(), path.c_str()) != 0) return std::unexpected(writeError(path, errno));
    temp_.clear();
    return syncFolder(path);
}

Result<bool> NewFile::placeIfFree(const fs::path& path) {
    ZR_TRY_VOID(finish());
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        int err = errno;
        if (err == EEXIST) return false;
        if (err != EINVAL && err != ENOSYS) return std::unexpected(writeError(path, err));
        // File systems without RENAME_NOREPLACE: link() refuses an existing name too.
        if (::link(temp_.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) return false;
            return std::unexpected(writeError(path, errno));
        }
        ::unlink(temp_.c_str());
    }
    temp_.clear();
    ZR_TRY_VOID(syncFolder(path));
    return true;
}

fs::path inPlaceTarget(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? path : resolved;
}

Result<> writeFileAtomic(const fs::path& path, std::string_view content) {
    auto file = NewFile::create(path, existingPermissions(path, NewFile::defaultPermissions()));
    if (!file) return std::unexpected(file.error());
    ZR_TRY_VOID(file->write(content));
    return file->placeReplacing();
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
