#pragma once
// Small file helpers shared by every layer.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace zerlino {

namespace fs = std::filesystem;

// Reads a whole file. The error text is the system's reason (strerror form).
Result<std::string> readFile(const fs::path& path);

// Largest settings file (config.json, an imported copy) read: a few KB in
// practice, trays and search words included.
inline constexpr uint64_t kMaxSettingsFileBytes = 16ull << 20;

// Reads a whole file that must be a regular file of at most `limit` bytes.
// A FIFO, a device, a folder, a link to nothing or a larger file is refused
// at once with a German reason naming `path` (kind InvalidInput; a missing
// file is NotFound), never waited on and never read.
Result<std::string> readRegularFile(const fs::path& path, uint64_t limit);

// A file on its way to its final name. It is written as a new file in the
// target's folder, hidden and not ending in .pdf (".<name>.zerlino-tmp-XXXXXX"),
// so neither a folder watcher nor a user takes half a file. Every write is
// checked; placing the file syncs it, moves it to its name and syncs the
// folder. Until it is placed the target is untouched, and a file that is
// never placed is removed when the object goes.
//
// Errors name the target, never the temporary file, and carry the kind of
// the cause: "fehler beim Schreiben von <target>: kein Speicherplatz frei"
// (DiskFull), "...: keine Berechtigung" (Access), else the system's reason.
class NewFile {
public:
    // A new file for `target` with the given permission bits.
    static Result<NewFile> create(const fs::path& target, unsigned permissions);
    // Permission bits of a new output file: 0666 less the umask.
    static unsigned defaultPermissions();

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    Result<> write(std::string_view bytes);
    // Flushes and syncs the file; done by place*() when not done before.
    Result<> finish();

    // Moves the file over `target()` (or `path` in the same folder),
    // replacing what is there.
    Result<> placeReplacing();
    Result<> placeReplacing(const fs::path& path);
    // Moves the file to `path` (in the same folder) unless a file of that
    // name exists: false then, and the file stays pending for another name.
    Result<bool> placeIfFree(const fs::path& path);

    const fs::path& target() const { return target_; }
    const fs::path& temporaryPath() const { return temp_; }
    int fd() const { return fd_; }

    // The error of a failed write to `target` with errno `err`.
    static Error writeError(const fs::path& target, int err);

private:
    NewFile(fs::path target, fs::path temp, int fd) : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
    Result<> syncFolder(const fs::path& placed);
    fs::path target_;
    fs::path temp_;
    int fd_ = -1;
    bool finished_ = false;
};

// Writes `content` through a NewFile and moves it over `path` (the name
// itself: a link there is replaced, not written through). A file that was
// there keeps its permission bits; a new one gets 0666 less the umask.
Result<> writeFileAtomic(const fs::path& path, std::string_view content);

// The file an in-place rewrite of `path` has to replace: the final target
// of a symbolic link (so the link stays a link), else `path` itself.
fs::path inPlaceTarget(const fs::path& path);

// True for the names NewFile writes before they are placed.
bool isPendingFileName(std::string_view fileName);

// Writes `content` straight to `path` (created or truncated, readable and
// writable by all before the umask): for scratch files in our own temporary
// folders. The error text is the system's reason, naming the path.
Result<> writeScratchFile(const fs::path& path, std::string_view content);

// A new folder in the system temp folder, "<prefix><random>", removed with
// its contents when the object goes out of scope.
class TempDir {
public:
    static Result<TempDir> create(std::string_view prefix);
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const fs::path& path() const { return path_; }

private:
    explicit TempDir(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// The check of an output folder before a run's long work: it exists, is a
// folder, and takes a new file (a hidden probe is written and removed
// again). Errors in German with the folder's path and the cause's kind:
// "Ausgabeordner fehlt: <folder>" (NotFound), "Ausgabeordner ist kein
// Ordner: <folder>" (NotFound), "Ausgabeordner nicht beschreibbar: <folder>
// (<reason>)" (Access, DiskFull, ...).
Result<> checkOutputFolder(const fs::path& folder);

// The last element of a path, for messages ("Starte Analyse für: %s").
std::string baseName(std::string_view path);

// Text of errno for messages, e.g. "open scan.pdf: No such file or directory".
std::string systemErrorText(std::string_view what, int err);

// The same as an error whose kind follows errno (errorKindOfErrno).
Error systemError(std::string_view what, int err);
inline std::unexpected<Error> failSystem(std::string_view what, int err) {
    return std::unexpected<Error>(systemError(what, err));
}

}  // namespace zerlino
