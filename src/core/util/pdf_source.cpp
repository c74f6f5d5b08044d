#include "core/util/pdf_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/util/files.h"

namespace zerlino {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `want` bytes from the current position; fewer only at the end.
Result<size_t> readUpTo(int fd, char* out, size_t want, const std::string& path) {
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, out + got, want - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemErrorText("read " + path, errno));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

std::string gibibytes(uint64_t bytes) { return std::to_string(bytes >> 30) + " GiB"; }

// Checks the open file; on success the position is at the start again.
Result<uint64_t> checkOpened(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(systemErrorText("stat " + path, errno));
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::InvalidInput, "Die Datei " + path + " ist keine reguläre Datei und wird nicht gelesen");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > kMaxPdfSourceBytes)
        return fail("Die Datei " + path + " ist zu groß (" + std::to_string(size) + " Bytes, höchstens " +
                    gibibytes(kMaxPdfSourceBytes) + ")");
    char head[kPdfHeaderWindow];
    size_t got = ZR_TRY(readUpTo(fd, head, sizeof head, path));
    if (std::string_view(head, got).find("%PDF-") == std::string_view::npos)
        return fail(ErrorKind::NotPdf, "Die Datei " + path + " ist keine PDF-Datei (kein PDF-Kopf \"%PDF-\" am Anfang)");
    if (::lseek(fd, 0, SEEK_SET) != 0) return fail(systemErrorText("seek " + path, errno));
    return size;
}

int openForCheck(const std::string& path) {
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

Result<> refuseNonPdfSource(const std::string& path) {
    Fd fd(openForCheck(path));
    if (fd.get() < 0) return {};
    ZR_TRY_VOID(checkOpened(fd.get(), path));
    return {};
}

Result<> checkReadablePdf(const std::string& path) {
    Fd fd(openForCheck(path));
    if (fd.get() < 0) return failSystem("open " + path, errno);
    ZR_TRY_VOID(checkOpened(fd.get(), path));
    return {};
}

Result<std::string> readPdfSource(const std::string& path) {
    Fd fd(openForCheck(path));
    if (fd.get() < 0) return fail(systemErrorText("open " + path, errno));
    const uint64_t size = ZR_TRY(checkOpened(fd.get(), path));
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t got = ZR_TRY(readUpTo(fd.get(), bytes.data(), bytes.size(), path));
    bytes.resize(got);
    // A file that grew while we read it stays at the size it had; one that
    // shrank gives what is there.
    return bytes;
}

}  // namespace zerlino
