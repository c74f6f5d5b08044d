#include "bridge/local_files.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/util/files.h"
#include "core/util/pdf_source.h"
#include "core/util/user_message.h"

namespace zerlino {

namespace fs = std::filesystem;

namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

bool matchesAny(const std::string& name, const std::vector<std::string>& patterns) {
    for (const auto& p : patterns)
        if (::fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    return false;
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

Result<FolderListing> listFolder(const std::string& folder, const std::vector<std::string>& patterns) {
    fs::path path = folder.empty() ? fs::path(homeFolder()) : fs::path(folder);
    if (!path.is_absolute()) return fail("Ordner kann nicht gelesen werden: kein absoluter Pfad: " + folder);
    std::error_code ec;
    path = fs::weakly_canonical(path, ec);
    if (ec) return fail("Ordner kann nicht gelesen werden: " + ec.message());

    FolderListing listing;
    listing.path = path.string();
    listing.home = homeFolder();
    if (path.has_relative_path()) listing.parent = path.parent_path().string();

    // A folder that cannot be read is refused with its reason, never shown
    // as empty: the user would choose it and only the run would fail.
    fs::directory_iterator it(path, ec);
    if (ec) {
        const Error cause = systemError("Ordner kann nicht gelesen werden: " + listing.path, ec.value());
        return fail(cause.kind, userMessageLine(cause));
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeEc;
        bool isFolder = it->is_directory(typeEc);  // follows links, like a file dialog does
        if (typeEc) continue;
        if (!isFolder && !(it->is_regular_file(typeEc) && matchesAny(name, patterns))) continue;
        FolderListing::Entry entry{std::move(name), isFolder};
        if (!isFolder) {
            entry.size = it->file_size(typeEc);
            if (typeEc) entry.size = 0;
            auto written = it->last_write_time(typeEc);
            if (!typeEc)
                entry.modified = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::file_clock::to_sys(written).time_since_epoch())
                                     .count();
        }
        listing.entries.push_back(std::move(entry));
    }
    std::sort(listing.entries.begin(), listing.entries.end(), [](const auto& a, const auto& b) {
        if (a.folder != b.folder) return a.folder;
        return lowered(a.name) < lowered(b.name);
    });
    return listing;
}

nlohmann::json toJson(const FolderListing& listing) {
    auto entries = nlohmann::json::array();
    for (const auto& e : listing.entries) {
        nlohmann::json entry = {{"name", e.name}, {"folder", e.folder}};
        if (!e.folder) {
            entry["size"] = e.size;
            entry["modified"] = e.modified;
        }
        entries.push_back(std::move(entry));
    }
    return {{"path", listing.path}, {"parent", listing.parent}, {"home", listing.home}, {"entries", entries}};
}

Result<std::string> makeFolder(const std::string& parent, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return fail(ErrorKind::InvalidInput, "Ungültiger Ordnername: " + name);
    fs::path base(parent);
    if (!base.is_absolute()) return fail(ErrorKind::InvalidInput, "Ordner kann nicht angelegt werden: kein absoluter Pfad: " + parent);
    fs::path target = base / name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        return fail(ErrorKind::InvalidInput, "Es gibt schon einen Eintrag mit diesem Namen: " + name);
    if (!fs::create_directory(target, ec) || ec)
        return fail(ErrorKind::Access, "Ordner kann nicht angelegt werden: " + target.string() + ": " +
                                           (ec ? ec.message() : std::string("existiert schon")));
    return target.string();
}

}  // namespace zerlino

namespace zerlino {

ServedPdf::~ServedPdf() { ::close(fd_); }

Result<std::shared_ptr<ServedPdf>> ServedPdf::open(const std::string& path) {
    if (path.empty() || path.front() != '/') return fail(ErrorKind::InvalidInput, "Kein absoluter Pfad: " + path);
    if (auto refused = refuseNonPdfSource(path); !refused)
        return fail(ErrorKind::InvalidInput, refused.error().text);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return fail(err == ENOENT ? ErrorKind::NotFound : ErrorKind::Access,
                    "Die Datei " + path + " kann nicht geöffnet werden: " + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ErrorKind::InvalidInput, "Die Datei " + path + " ist keine reguläre Datei und wird nicht gelesen");
    }
    return std::shared_ptr<ServedPdf>(new ServedPdf(fd, static_cast<uint64_t>(st.st_size), path));
}

Result<std::string> ServedPdf::read(uint64_t offset, size_t length) const {
    std::string out(length, '\0');
    size_t got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd_, out.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("Die Datei " + path_ + " kann nicht gelesen werden: " + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
}

Result<std::string> ServedPdf::readPieces(const std::vector<Piece>& pieces, uint64_t limit) const {
    uint64_t total = 0;
    for (const auto& p : pieces) {
        if (p.begin >= p.end || p.end > size_)
            return fail(ErrorKind::InvalidInput, "Ungültiger Abschnitt " + std::to_string(p.begin) + "-" +
                                                     std::to_string(p.end) + " der Datei " + path_);
        total += p.end - p.begin;
        if (total > limit) return fail(ErrorKind::InvalidInput, "Zu viele Abschnitte auf einmal verlangt");
    }
    std::string out;
    out.reserve(static_cast<size_t>(total));
    for (const auto& p : pieces) {
        auto bytes = read(p.begin, static_cast<size_t>(p.end - p.begin));
        if (!bytes) return std::unexpected(bytes.error());
        // The file got shorter since it was opened.
        if (bytes->size() != p.end - p.begin) return fail("Die Datei " + path_ + " wurde beim Lesen kürzer");
        out += *bytes;
    }
    return out;
}

}  // namespace zerlino
