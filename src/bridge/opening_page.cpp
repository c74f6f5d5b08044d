#include "bridge/opening_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/util/files.h"
#include "core/util/html.h"

namespace zerlino {

namespace {

constexpr const char* kRefused = "Der private Ordner für die Startseite im Browser ist nicht sicher: ";

// A folder of ours: made 0700 when missing; an existing one must be a real
// folder (no link) of this account that no one else may enter.
Result<> ensurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failSystem("mkdir " + folder, errno);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return failSystem("stat " + folder, errno);
    if (!S_ISDIR(st.st_mode)) return fail(ErrorKind::Access, kRefused + folder + " ist kein Ordner");
    if (st.st_uid != ::geteuid()) return fail(ErrorKind::Access, kRefused + folder + " gehört einem anderen Konto");
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return fail(ErrorKind::Access, kRefused + folder + " ist für andere Konten offen");
    return {};
}

std::string forwardingPage(const std::string& address) {
    const std::string href = htmlEscape(address);
    return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"refresh\" content=\"0;url=" + href + "\">\n"
           "<title>PDF-Zerlino</title></head>\n"
           "<body><p><a href=\"" + href + "\">PDF-Zerlino öffnen</a></p></body></html>\n";
}

// The private folder itself, made when missing.
Result<std::string> privateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && *runtime == '/' ? std::string(runtime) + "/pdf-zerlino"
                                                    : "/tmp/pdf-zerlino-" + std::to_string(::geteuid());
    ZR_TRY_VOID(ensurePrivateFolder(folder));
    return folder;
}

}  // namespace

Result<OpeningPage> OpeningPage::create(const std::string& address) {
    std::string folder = ZR_TRY(privateRuntimeFolder());
    std::string path = folder + "/open-XXXXXX.html";
    // mkstemps: a new name, made with O_EXCL and mode 0600.
    int fd = ::mkstemps(path.data(), 5);
    if (fd < 0) return failSystem("mkstemp " + folder, errno);
    OpeningPage page(path);
    const std::string content = forwardingPage(address);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            return failSystem("write " + path, err);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return failSystem("close " + path, errno);
    return page;
}

OpeningPage::OpeningPage(OpeningPage&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

OpeningPage::~OpeningPage() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace zerlino
