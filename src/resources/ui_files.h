#pragma once
// The web UI and the window icon, embedded in the executable at build time
// (cmake/Resources.cmake). The UI's built files are one ustar archive.

#include <optional>
#include <string_view>

namespace zerlino {

// The bytes of the UI file at `path` ("index.html", "assets/index-1a2b.js"),
// or nothing when the archive holds no such regular file.
std::optional<std::string_view> findUiFile(std::string_view path);

// The 256 x 256 PNG of the window icon.
std::string_view windowIconPng();

// Reads one file out of ustar archive bytes (exposed for tests).
std::optional<std::string_view> findInTar(std::string_view tar, std::string_view path);

}  // namespace zerlino
