#include "core/pdf/pdf_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/pdf/qpdf_input.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

// Moves `from` to `to` without replacing anything already at `to`.
int renameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without RENAME_NOREPLACE: link() refuses an existing name too.
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
}

// Writes `pdf` into a new file beside `path` with the given permissions and
// moves it to `path`.
Result<> writeThroughNewFile(QPDF& pdf, const std::string& path, mode_t permissions, ExistingFile existing) {
    fs::path target(path);
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail(systemErrorText("open " + path, errno));
    ::fchmod(fd, permissions);
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(systemErrorText("open " + path, err));
    }
    // Scanned pages are large streams; a big buffer keeps write calls few.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    Result<> result;
    try {
        QPDFWriter writer(pdf, path.c_str(), file, false);
        // Stream data goes out exactly as it came in. Scanned pages are
        // already compressed (JPEG, CCITT, JBIG2, Flate); letting qpdf try to
        // recompress them reads and buffers every image twice and made a
        // 200-page merge about eight times slower.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
    } catch (const std::exception& e) {
        result = fail(e.what());
    }
    if (std::fclose(file) != 0 && result) result = fail(systemErrorText("write " + path, errno));
    if (result) {
        int rc = existing == ExistingFile::Replace ? ::rename(tmp.c_str(), path.c_str())
                                                  : renameNoReplace(tmp.c_str(), path.c_str());
        if (rc != 0) result = fail(systemErrorText("rename " + path, errno));
    }
    if (!result) ::unlink(tmp.c_str());
    return result;
}

mode_t newFilePermissions() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

Result<> writePdfReplacing(QPDF& pdf, const std::string& path) {
    struct stat old {};
    mode_t permissions = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFilePermissions();
    return writeThroughNewFile(pdf, path, permissions, ExistingFile::Replace);
}

Result<> writeNewPdf(QPDF& pdf, const std::string& path, ExistingFile existing) {
    return writeThroughNewFile(pdf, path, newFilePermissions(), existing);
}

Result<> openPdf(QPDF& pdf, const std::string& path) {
    try {
        openQpdf(pdf, path);
        return {};
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace zerlino
