#include "platform/wine_registry.h"

#include <cstdlib>
#include <optional>

#include "core/util/ascii.h"
#include "core/util/files.h"
#include "core/util/utf8.h"

namespace zerlino {

namespace {

constexpr std::string_view kLegacyKey = "Software\\PDF-Zerlino";
// A Wine prefix's user.reg holds every program's keys; a few MB is usual.
constexpr uint64_t kMaxRegistryFileBytes = 256ull << 20;

constexpr std::string_view kCannotOpen = "Registrierungsschlüssel Software\\PDF-Zerlino kann nicht geöffnet werden: ";

using Values = std::vector<std::pair<std::string, std::string>>;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the UTF-8 sequence at s[pos] as UTF-16 code units; an invalid
// byte becomes U+FFFD. Returns the bytes consumed.
size_t appendUtf8AsUtf16(std::string_view s, size_t pos, std::u16string& out) {
    char32_t cp = 0;
    size_t len = decodeUtf8(s, pos, cp);
    if (len == 0) {
        out += u'\uFFFD';
        return 1;
    }
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
    return len;
}

// UTF-16 to UTF-8, ending at the first NUL as a Windows string read does;
// unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            appendCodePointUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendCodePointUtf8(out, 0xFFFD);
        } else {
            appendCodePointUtf8(out, u);
        }
    }
    return out;
}

// A string as Wine writes it, from just after its opening delimiter up to
// the unescaped `end`: C escapes, \x with up to four hex digits (a UTF-16
// unit), octal with up to three digits, backslash before any other
// character. `pos` ends after the closing delimiter. None when unterminated.
std::optional<std::u16string> decodeWineString(std::string_view line, size_t& pos, char end) {
    std::u16string out;
    while (pos < line.size()) {
        char c = line[pos];
        if (c == end) {
            ++pos;
            return out;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            pos += appendUtf8AsUtf16(line, pos, out);
            continue;
        }
        if (c != '\\') {
            out += static_cast<char16_t>(c);
            ++pos;
            continue;
        }
        if (++pos >= line.size()) return std::nullopt;
        char e = line[pos];
        if (e == 'x') {
            ++pos;
            char16_t unit = 0;
            for (int i = 0; i < 4 && pos < line.size() && hexDigit(line[pos]) >= 0; ++i, ++pos)
                unit = static_cast<char16_t>(unit * 16 + hexDigit(line[pos]));
            out += unit;
        } else if (e >= '0' && e <= '7') {
            char16_t unit = 0;
            for (int i = 0; i < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++i, ++pos)
                unit = static_cast<char16_t>(unit * 8 + (line[pos] - '0'));
            out += unit;
        } else if (static_cast<unsigned char>(e) >= 0x80) {
            pos += appendUtf8AsUtf16(line, pos, out);
        } else {
            switch (e) {
                case 'a': out += u'\a'; break;
                case 'b': out += u'\b'; break;
                case 'e': out += u'\x1b'; break;
                case 'f': out += u'\f'; break;
                case 'n': out += u'\n'; break;
                case 'r': out += u'\r'; break;
                case 't': out += u'\t'; break;
                case 'v': out += u'\v'; break;
                default: out += static_cast<char16_t>(e);
            }
            ++pos;
        }
    }
    return std::nullopt;
}

// "hex(N):" data: comma-separated bytes read as UTF-16LE.
std::optional<std::string> decodeHexString(std::string_view data) {
    std::u16string units;
    int low = -1;
    for (size_t i = 0; i < data.size();) {
        char c = data[i];
        if (c == ',' || c == ' ' || c == '\t' || c == '\\') {
            ++i;
            continue;
        }
        if (i + 1 >= data.size() || hexDigit(c) < 0 || hexDigit(data[i + 1]) < 0) return std::nullopt;
        int value = hexDigit(c) * 16 + hexDigit(data[i + 1]);
        i += 2;
        if (low < 0) {
            low = value;
        } else {
            units += static_cast<char16_t>(low | (value << 8));
            low = -1;
        }
    }
    return utf16ToUtf8(units);
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// "(N):" after "str" or "hex": the type number, with `data` moved past it.
std::optional<int> typeNumber(std::string_view& data) {
    if (data.empty() || data.front() != '(') return std::nullopt;
    size_t close = data.find("):");
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    int type = 0;
    for (size_t i = 1; i < close; ++i) {
        int d = hexDigit(data[i]);
        if (d < 0) return std::nullopt;
        type = type * 16 + d;
        if (type > 0xFFFF) return std::nullopt;
    }
    data.remove_prefix(close + 2);
    return type;
}

constexpr int kRegSz = 1;
constexpr int kRegExpandSz = 2;

}  // namespace

Result<Values> readWineRegistryKey(std::string_view text, std::string_view keyPath, const std::string& shownPath) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(trimRight(text.substr(start, end - start)));
        start = end + 1;
    }
    if (lines.empty() || !lines[0].starts_with("WINE REGISTRY Version "))
        return fail(std::string(kCannotOpen) + shownPath + " ist keine Wine-Registrierungsdatei");

    Values values;
    bool found = false;
    bool inKey = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = trimLeft(lines[i]);
        if (line.starts_with('[')) {
            size_t pos = 1;
            auto name = decodeWineString(line, pos, ']');
            inKey = name && equalsIgnoringAsciiCase(utf16ToUtf8(*name), keyPath);
            found = found || inKey;
            continue;
        }
        if (!inKey || !line.starts_with('"')) continue;

        size_t pos = 1;
        auto name = decodeWineString(line, pos, '"');
        if (!name || pos >= line.size() || line[pos] != '=') continue;
        std::string_view data = line.substr(pos + 1);

        std::optional<std::string> value;
        if (data.starts_with('"')) {
            size_t at = 1;
            if (auto s = decodeWineString(data, at, '"')) value = utf16ToUtf8(*s);
        } else if (data.starts_with("str")) {
            data.remove_prefix(3);
            auto type = typeNumber(data);
            size_t at = 1;
            if (type && (*type == kRegSz || *type == kRegExpandSz) && data.starts_with('"')) {
                if (auto s = decodeWineString(data, at, '"')) value = utf16ToUtf8(*s);
            }
        } else if (data.starts_with("hex")) {
            // Long hex data continues on the next lines after a trailing backslash.
            std::string joined(data);
            while (!joined.empty() && joined.back() == '\\' && i + 1 < lines.size())
                joined += trimLeft(lines[++i]);
            std::string_view hex = joined;
            hex.remove_prefix(3);
            auto type = typeNumber(hex);
            if (type && (*type == kRegSz || *type == kRegExpandSz)) value = decodeHexString(hex);
        }
        if (value) values.emplace_back(utf16ToUtf8(*name), std::move(*value));
    }
    if (!found)
        return fail("Registrierungsschlüssel Software\\PDF-Zerlino nicht gefunden in " + shownPath);
    return values;
}

Result<Values> WineLegacyStore::readStringValues() {
    std::string path = path_;
    if (path.empty()) {
        const char* prefix = std::getenv("WINEPREFIX");
        const char* home = std::getenv("HOME");
        if (prefix && *prefix) path = (fs::path(prefix) / "user.reg").string();
        else if (home && *home) path = (fs::path(home) / ".wine" / "user.reg").string();
        else return fail(std::string(kCannotOpen) + "weder $WINEPREFIX noch $HOME ist gesetzt");
    }
    auto text = readRegularFile(path, kMaxRegistryFileBytes);
    if (!text) return fail(std::string(kCannotOpen) + text.error().text);
    return readWineRegistryKey(*text, kLegacyKey, path);
}

}  // namespace zerlino
