#pragma once
// Small file helpers shared by every layer.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace zerlino {

namespace fs = std::filesystem;

// Reads a whole file. The error text is the system's reason (strerror form).
Result<std::string> readFile(const fs::path& path);

// Writes `content` to a new file in the same folder and renames it over
// `path`, so a crash never leaves half a file. The error text is the
// system's reason.
Result<> writeFileAtomic(const fs::path& path, std::string_view content);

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
