#pragma once
// Spelling numbers and strings for PDF content streams and dictionaries.
// Header-only, so build-time tools can use it without the core library.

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
