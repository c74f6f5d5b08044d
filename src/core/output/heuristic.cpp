#include "core/output/heuristic.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

namespace zerlino {

namespace {

// Decodes one code point at `pos` and advances it. Bytes that do not start
// a valid sequence are taken one by one (as U+FFFD), so every input decodes.
char32_t nextCodePoint(std::string_view s, size_t& pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    char32_t cp = c & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        unsigned char cont = byte(pos + i);
        if ((cont & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return cp;
}

std::u32string codePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) out.push_back(nextCodePoint(s, pos));
    return out;
}

// White space as Unicode defines it (the Latin-1 ones and category Zs,
// line and paragraph separators).
bool isUnicodeSpace(char32_t c) {
    switch (c) {
        case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits that the text continues with a decimal comma or a dot and
// more digits is part of an amount or a date ("128,40", "03.06.2024"), not a
// number of its own.
bool continuesAsAmountOrDate(std::string_view text, size_t end) {
    return end + 1 < text.size() && (text[end] == ',' || text[end] == '.') && isDigit(text[end + 1]) &&
           end > 0 && isDigit(text[end - 1]);
}

bool isNumberToken(std::string_view token) {
    if (token.size() < 3 || token.size() > 25) return false;
    bool digit = false;
    for (char c : token) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/';
        if (!ok) return false;
        digit = digit || (c >= '0' && c <= '9');
    }
    return digit;
}

// Splits at runs of white space, commas, semicolons and colons, then trims
// "().,;:" from both ends of every token; empty tokens are dropped.
std::vector<std::string_view> tokenize(std::string_view text) {
    std::vector<std::string_view> tokens;
    auto push = [&](size_t from, size_t to) {
        std::string_view t = text.substr(from, to - from);
        constexpr std::string_view trim = "().,;:";
        size_t b = t.find_first_not_of(trim);
        if (b == std::string_view::npos) return;
        size_t e = t.find_last_not_of(trim);
        tokens.push_back(t.substr(b, e - b + 1));
    };
    size_t start = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t here = pos;
        char32_t c = nextCodePoint(text, pos);
        if (isUnicodeSpace(c) || c == U',' || c == U';' || c == U':') {
            if (here > start) push(start, here);
            start = pos;
        }
    }
    if (text.size() > start) push(start, text.size());
    return tokens;
}

struct Keyword {
    std::u32string key;
    const char* label;
    size_t tolerance;
};

const std::vector<Keyword>& keywordTable() {
    static const std::vector<Keyword> table = [] {
        static constexpr std::pair<const char*, const char*> rows[] = {
            {"rechnung", "Rechnung"},         {"rechnungsnr", "Rechnung"},
            {"rechnungsnummer", "Rechnung"},  {"lieferschein", "Lieferschein"},
            {"lieferscheinnr", "Lieferschein"}, {"gutschrift", "Gutschrift"},
            {"personalnummer", "Personalnummer"}, {"personalnr", "Personalnummer"},
            {"kundennummer", "Kundennummer"}, {"kundennr", "Kundennummer"},
            {"bestellung", "Bestellung"},     {"auftrag", "Auftrag"},
            {"auftragsnr", "Auftrag"},        {"ticket", "Ticket"},
            {"vorgang", "Vorgang"},           {"akte", "Akte"},
        };
        std::vector<Keyword> out;
        for (auto [key, label] : rows) {
            std::u32string k = codePoints(key);
            out.push_back({k, label, k.size() >= 10 ? size_t{2} : size_t{1}});
        }
        return out;
    }();
    return table;
}

size_t editDistance(const std::u32string& a, const std::u32string& b) {
    if (a.empty()) return b.size();
    if (b.empty()) return a.size();
    std::vector<size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), size_t{0});
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

const char* labelFor(std::string_view token) {
    std::u32string lower = codePoints(asciiLower(token));
    for (const Keyword& k : keywordTable()) {
        // The distance is at least the difference in length; skip the full
        // computation for keys that cannot be within tolerance.
        size_t gap = lower.size() > k.key.size() ? lower.size() - k.key.size() : k.key.size() - lower.size();
        if (gap > k.tolerance) continue;
        if (editDistance(lower, k.key) <= k.tolerance) return k.label;
    }
    return nullptr;
}

RE2::Options quietOptions() {
    RE2::Options options;
    options.set_log_errors(false);
    return options;
}

struct FallbackRow {
    const char* label;
    std::unique_ptr<RE2> pattern;
};

// Compiled once; RE2 objects are safe to use from several threads.
const std::vector<FallbackRow>& fallbackTable() {
    static const std::vector<FallbackRow> table = [] {
        static constexpr std::pair<const char*, const char*> rows[] = {
            {"Rechnung", R"((?i)Rechnung(?:snummer|snr\.?)?\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Mahnung", R"((?i)Mahnung\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Gutschrift", R"((?i)Gutschrift\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Quittung", R"((?i)Quittung\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Beleg", R"((?i)Beleg\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Lieferschein", R"((?i)Lieferschein(?:nummer|nr\.?)?\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Bestellung", R"((?i)Bestell(?:ung|nummer|nr\.?)\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Auftrag", R"((?i)Auftrag(?:sbestätigung|snummer|snr\.?)?\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Angebot", R"((?i)Angebot\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Retoure", R"((?i)Retoure(?:nschein)?\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Personalnummer", R"((?i)Personal(?:nr\.?|nummer)\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Kundennummer", R"((?i)Kunden(?:nr\.?|nummer)\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Vertrag", R"((?i)Vertrag(?:snummer|snr\.?)?\s*(?:-?Nr\.?|Nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Projekt", R"((?i)Projekt(?:nr\.?|nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Ticket", R"((?i)Ticket(?:nr\.?|nummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Vorgang", R"((?i)Vorgang(?:snr\.?|snummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
            {"Akte", R"((?i)Akte(?:nnr\.?|nnummer)?\s*[:\-]?\s*([A-Z0-9\-]+))"},
        };
        std::vector<FallbackRow> out;
        for (auto [label, pattern] : rows) out.push_back({label, std::make_unique<RE2>(pattern, quietOptions())});
        return out;
    }();
    return table;
}

}  // namespace

size_t levenshteinDistance(std::string_view a, std::string_view b) {
    return editDistance(codePoints(a), codePoints(b));
}

std::string HeuristicSmartRename(std::string_view text) {
    if (text.empty()) return {};
    auto endOf = [&](std::string_view token) { return static_cast<size_t>(token.data() - text.data()) + token.size(); };
    std::vector<std::string_view> tokens = tokenize(text);
    for (size_t k = 0; k < tokens.size(); ++k) {
        const char* label = labelFor(tokens[k]);
        if (!label) continue;
        size_t end = std::min(tokens.size(), k + 10);
        for (size_t j = k + 1; j < end; ++j) {
            std::string lower = asciiLower(tokens[j]);
            if (lower == "nr" || lower == "nummer" || lower == "von" || lower == "datum") continue;
            if (isNumberToken(tokens[j]) && !continuesAsAmountOrDate(text, endOf(tokens[j])))
                return std::string(label) + "_" + std::string(tokens[j]);
        }
    }
    return {};
}

std::string smartRawName(std::string_view text, std::string_view mode, std::string_view userPattern) {
    if (mode.empty() || mode == "auto") {
        std::string name = HeuristicSmartRename(text);
        if (!name.empty()) return name;
        // A row names the document with the first of its matches whose
        // capture is a number: it holds a digit and is no piece of an amount
        // or a date. "Lieferschein vom 03.05.2024" holds none.
        for (const FallbackRow& row : fallbackTable()) {
            if (!row.pattern->ok()) continue;
            // A rejected capture may hold the next keyword ("Mahnung\nMahnung
            // Nr. 5"), so the search goes on just after the rejected match's start.
            re2::StringPiece groups[2];
            for (size_t from = 0; from < text.size();) {
                if (!row.pattern->Match(text, from, text.size(), RE2::UNANCHORED, groups, 2)) break;
                const re2::StringPiece& captured = groups[1];
                auto end = static_cast<size_t>(captured.data() - text.data()) + captured.size();
                bool digit = std::any_of(captured.begin(), captured.end(), isDigit);
                if (digit && !continuesAsAmountOrDate(text, end))
                    return std::string(row.label) + "_" + std::string(captured.data(), captured.size());
                from = static_cast<size_t>(groups[0].data() - text.data()) + 1;
            }
        }
        return {};
    }
    if (userPattern.empty()) return {};
    RE2 re(userPattern, quietOptions());
    if (!re.ok()) return {};
    re2::StringPiece groups[2];
    int wanted = re.NumberOfCapturingGroups() >= 1 ? 2 : 1;
    if (!re.Match(text, 0, text.size(), RE2::UNANCHORED, groups, wanted)) return {};
    const re2::StringPiece& picked = groups[wanted - 1];
    if (picked.data() == nullptr) return {};
    return std::string(picked.data(), picked.size());
}

std::string cleanSmartName(std::string_view raw, size_t maxBytes) {
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') out.push_back('_');
        else if (std::string_view(":*?\"<>|").find(c) != std::string_view::npos) continue;
        else if (u < 0x20 || u == 0x7F) continue;
        else out.push_back(c);
    }
    // Cut at a character boundary, then trim (the cut may expose a blank).
    if (out.size() > maxBytes) {
        size_t cut = 0;
        for (size_t pos = 0; pos < out.size();) {
            size_t next = pos;
            nextCodePoint(out, next);
            if (next > maxBytes) break;
            cut = pos = next;
        }
        out.resize(cut);
    }
    std::string_view view = out;
    auto spaceAt = [&](size_t pos, size_t& after) {
        after = pos;
        return isUnicodeSpace(nextCodePoint(view, after));
    };
    size_t begin = 0, after = 0;
    while (begin < view.size() && spaceAt(begin, after)) begin = after;
    size_t end = begin, scan = begin;
    while (scan < view.size()) {
        bool space = spaceAt(scan, after);
        scan = after;
        if (!space) end = scan;
    }
    std::string result(view.substr(begin, end - begin));
    if (result == "." || result == "..") return {};
    return result;
}

}  // namespace zerlino
