#pragma once
// Spelling numbers and strings for PDF content streams and dictionaries.
// Header-only, so build-time tools can use it without the core library.

#include <array>
#include <cstddef>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace zerlino {

// A number with at most `decimals` places, trailing zeros dropped, always
// with a dot whatever the locale: 12.5, 841.92, 0.
inline std::string pdfNumber(double v, int decimals = 4) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(decimals);
    out << std::fixed << v;
    std::string s = out.str();
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// The WinAnsi code of a code point (the byte the standard fonts draw it
// with), 0 when there is none.
inline unsigned char winAnsiCode(char32_t cp) {
    if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    static constexpr std::array<char32_t, 32> high = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (size_t i = 0; i < high.size(); ++i)
        if (high[i] != 0 && high[i] == cp) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// A literal string "( ... )" holding `bytes` exactly: parentheses and
// backslashes escaped, bytes outside printable ASCII as octal escapes.
inline std::string pdfLiteralString(std::string_view bytes) {
    std::string out = "(";
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

}  // namespace zerlino
