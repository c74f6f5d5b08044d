#pragma once
// UTF-8 decoding and encoding of single code points, and UTF-16 text to UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zerlino {

// Decodes the UTF-8 sequence at s[pos] into `cp` and returns its length, or
// 0 when it is not valid UTF-8 (overlong forms, surrogates, beyond U+10FFFF,
// cut short).
inline size_t decodeUtf8(std::string_view s, size_t pos, char32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(pos);
    size_t len;
    if (b < 0x80) len = 1, cp = b;
    else if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07;
    else return 0;
    if (pos + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(pos + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(pos + k) & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

inline void appendCodePointUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Appends `count` UTF-16 code units (in the machine's byte order) to `out`
// as UTF-8. A surrogate without its partner ends the text there, as iconv
// ends it; the units after it are left out.
inline void appendUtf16AsUtf8(std::string& out, const uint16_t* units, size_t count) {
    size_t n = out.size();
    out.resize(n + 3 * count);  // a unit, or a pair of two, never takes more than 3 bytes each
    char* o = out.data();
    auto put = [&](unsigned v) { o[n++] = static_cast<char>(v); };
    for (size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            if (c > 0xDBFF || i + 1 == count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) break;
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    out.resize(n);
}

}  // namespace zerlino
