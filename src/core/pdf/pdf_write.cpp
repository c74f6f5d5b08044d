#include "core/pdf/pdf_write.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/util/files.h"

namespace zerlino {

Result<> writePdfReplacing(QPDF& pdf, const std::string& path) {
    fs::path target(path);
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail(systemErrorText("open " + path, errno));
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    ::close(fd);

    Result<> result;
    try {
        QPDFWriter writer(pdf, tmp.c_str());
        writer.write();
    } catch (const std::exception& e) {
        result = fail(e.what());
    }
    if (result && ::rename(tmp.c_str(), path.c_str()) != 0) result = fail(systemErrorText("rename " + path, errno));
    if (!result) ::unlink(tmp.c_str());
    return result;
}

}  // namespace zerlino
