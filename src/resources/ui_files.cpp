/*
 * Exposes the web UI and the window icon as views over bytes linked into the program, with no
 * copying. findUiFile hands the embedded archive to findInTar, which walks its 512-byte header
 * blocks in order. For each entry it reads the octal size, builds the name from the ustar prefix
 * and name fields, and returns a view of the data of the first regular file whose name matches.
 */
#include "resources/ui_files.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
extern const unsigned char zerlino_ui_tar[];
extern const unsigned char zerlino_ui_tar_end[];
extern const unsigned char zerlino_icon_png[];
extern const unsigned char zerlino_icon_png_end[];
}

namespace zerlino {

namespace {

std::string_view bytes(const unsigned char* begin, const unsigned char* end) {
    return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
}

// A NUL-padded header field.
std::string_view field(std::string_view header, size_t offset, size_t length) {
    std::string_view f = header.substr(offset, length);
    size_t nul = f.find('\0');
    return nul == std::string_view::npos ? f : f.substr(0, nul);
}

// Leading spaces are skipped, and a NUL or a space after the digits ends the number. Any non-octal
// character fails, as does a field with no digits. Example: "00000001750 " gives 1*512 + 7*64 +
// 5*8 = 1000.
std::optional<uint64_t> octal(std::string_view text) {
    uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        if (c == '\0') break;
        if (c == ' ') {
            if (any) break;
            continue;
        }
        if (c < '0' || c > '7') return std::nullopt;
        value = value * 8 + static_cast<uint64_t>(c - '0');
        any = true;
    }
    return any ? std::optional(value) : std::nullopt;
}

}  // namespace

std::optional<std::string_view> findInTar(std::string_view tar, std::string_view path) {
    constexpr size_t kBlock = 512;
    size_t pos = 0;
    while (pos + kBlock <= tar.size()) {
        std::string_view header = tar.substr(pos, kBlock);
        // An all-NUL header block marks the end of the archive.
        if (header[0] == '\0') break;  // end-of-archive blocks
        auto size = octal(header.substr(124, 12));
        // A size that is unreadable or larger than the bytes left after the header stops the walk,
        // so the substr below never runs past the archive.
        if (!size || *size > tar.size() - pos - kBlock) break;
        std::string name(field(header, 0, 100));
        if (field(header, 257, 5) == "ustar") {
            std::string_view prefix = field(header, 345, 155);
            if (!prefix.empty()) name = std::string(prefix) + "/" + name;
        }
        if (name.rfind("./", 0) == 0) name.erase(0, 2);
        char type = header[156];
        // Type '0' and the older NUL type are regular files; directories and links with a matching
        // name are skipped.
        if ((type == '0' || type == '\0') && name == path) return tar.substr(pos + kBlock, *size);
        // Entry data is padded to whole blocks: a 1000-byte file takes (1000+511)/512 = 2 blocks,
        // so pos moves on by 512 + 1024 = 1536.
        pos += kBlock + (*size + kBlock - 1) / kBlock * kBlock;
    }
    return std::nullopt;
}

std::optional<std::string_view> findUiFile(std::string_view path) {
    return findInTar(bytes(zerlino_ui_tar, zerlino_ui_tar_end), path);
}

std::string_view windowIconPng() { return bytes(zerlino_icon_png, zerlino_icon_png_end); }

}  // namespace zerlino
