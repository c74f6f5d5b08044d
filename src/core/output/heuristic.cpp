#include "core/output/heuristic.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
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

// The words that name a document or a reference, each with its label. The
// labels of the fixed pattern table are here too, with the forms their
// numbers follow ("Angebotsnummer", "Vertragsnr."), so that the keyword
// search finds them wherever they stand.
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
            {"lieferscheinnummer", "Lieferschein"}, {"gutschriftsnummer", "Gutschrift"},
            {"gutschriftsnr", "Gutschrift"},  {"bestellnummer", "Bestellung"},
            {"bestellnr", "Bestellung"},      {"auftragsnummer", "Auftrag"},
            {"auftragsbestätigung", "Auftrag"}, {"mahnung", "Mahnung"},
            {"angebot", "Angebot"},           {"angebotsnr", "Angebot"},
            {"angebotsnummer", "Angebot"},    {"vertrag", "Vertrag"},
            {"vertragsnr", "Vertrag"},        {"vertragsnummer", "Vertrag"},
            {"quittung", "Quittung"},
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

// Labels that name the kind of document; the others (Kundennummer,
// Personalnummer, Ticket, Vorgang, Akte, Projekt) refer to a party or a file
// that many documents share.
bool isDocumentType(std::string_view label) {
    static constexpr std::string_view types[] = {"Rechnung", "Mahnung", "Gutschrift", "Quittung", "Beleg",
                                                 "Lieferschein", "Bestellung", "Auftrag", "Angebot", "Retoure",
                                                 "Vertrag"};
    return std::find(std::begin(types), std::end(types), label) != std::end(types);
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

// A token of the page: where it stands in the joined text, and its line.
struct Token {
    std::string_view text;
    size_t line = 0;
    size_t begin = 0;  // offset in the joined text
};

// The page as the simple mode reads it: every line's text joined by line
// feeds (the keyword window runs across lines, as it does in a plain text),
// the tokens of each line, and the lines' places and sizes.
struct Page {
    std::string joined;
    std::vector<NamingLine> lines;
    std::vector<size_t> lineStart;  // offset of each line in `joined`
    std::vector<Token> tokens;
    std::vector<size_t> firstToken;  // per line, index of its first token (tokens.size() when none)
    bool layout = false;             // places and sizes are known

    size_t lineAt(size_t offset) const {
        auto it = std::upper_bound(lineStart.begin(), lineStart.end(), offset);
        return it == lineStart.begin() ? 0 : static_cast<size_t>(it - lineStart.begin()) - 1;
    }
    // The index of the token holding `offset`, or of the first one after it.
    size_t tokenAt(size_t offset) const {
        auto it = std::lower_bound(tokens.begin(), tokens.end(), offset,
                                   [](const Token& t, size_t o) { return t.begin + t.text.size() <= o; });
        return static_cast<size_t>(it - tokens.begin());
    }
};

Page readPage(std::vector<NamingLine> lines) {
    Page page;
    page.lines = std::move(lines);
    for (const NamingLine& l : page.lines) page.layout = page.layout || l.size > 0;
    for (size_t i = 0; i < page.lines.size(); ++i) {
        if (i > 0) page.joined.push_back('\n');
        page.lineStart.push_back(page.joined.size());
        page.joined += page.lines[i].text;
    }
    const std::string_view joined = page.joined;
    for (size_t i = 0; i < page.lines.size(); ++i) {
        page.firstToken.push_back(page.tokens.size());
        const size_t from = page.lineStart[i];
        for (std::string_view t : tokenize(joined.substr(from, page.lines[i].text.size())))
            page.tokens.push_back(Token{t, i, static_cast<size_t>(t.data() - joined.data())});
    }
    return page;
}

std::vector<NamingLine> linesOfText(std::string_view text) {
    std::vector<NamingLine> lines;
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(NamingLine{std::string(text.substr(from, end - from)), -1, 0});
        from = end + 1;
    }
    return lines;
}

// A candidate name: a label and the number that follows its keyword.
struct Candidate {
    const char* label = nullptr;
    std::string number;
    size_t offset = 0;      // of the keyword in the joined text
    size_t line = 0;
    bool fromKeywords = true;  // the keyword search, else the pattern table
    size_t row = 0;            // the table's row
    bool crowded = false;      // another keyword stands between it and its number
    bool cited = false;        // the keyword is cited in running text
};

bool startsLowerCase(std::string_view token) {
    if (token.empty()) return false;
    auto c = static_cast<unsigned char>(token[0]);
    if (c >= 'a' && c <= 'z') return true;
    // ä ö ü ß
    return token.size() >= 2 && c == 0xC3 &&
           (token[1] == '\xA4' || token[1] == '\xB6' || token[1] == '\xBC' || token[1] == '\x9F');
}

// Words that, standing just before a keyword, make it a reference to another
// document ("Ihre Bestellung", "Betreff: Rechnung").
bool citesBefore(std::string_view token) {
    static constexpr std::string_view words[] = {"ihre",    "ihrer",  "ihrem", "ihren", "unsere", "unserer",
                                                 "unserem", "unseren", "zur",  "zum",   "zu",     "gemäß",
                                                 "laut",    "lt",     "betreff", "bezug", "siehe", "aus"};
    const std::string lower = asciiLower(token);
    return std::find(std::begin(words), std::end(words), lower) != std::end(words);
}

// Whether the keyword at token k is cited in running text: a lower-case word
// (German nouns are capitalised, so it is a sentence) or a citing word stands
// before it on its line.
bool citedInRunningText(const Page& page, size_t k) {
    const size_t line = page.tokens[k].line;
    const size_t first = page.firstToken[line];
    if (k > first && citesBefore(page.tokens[k - 1].text)) return true;
    for (size_t j = k; j > first && k - j < 3; --j)
        if (startsLowerCase(page.tokens[j - 1].text)) return true;
    return false;
}

bool isPureNumber(std::string_view token) {
    return !token.empty() && std::all_of(token.begin(), token.end(), isDigit);
}

// Compound words whose last part is a document type name that kind
// ("Abschlagsrechnung", "Mietvertrag"); "Abrechnung" is a statement, no invoice.
const char* compoundLabel(std::string_view token) {
    static constexpr std::pair<std::string_view, const char*> tails[] = {
        {"rechnung", "Rechnung"}, {"vertrag", "Vertrag"}, {"lieferschein", "Lieferschein"},
        {"gutschrift", "Gutschrift"}, {"mahnung", "Mahnung"}, {"angebot", "Angebot"},
        {"bestellung", "Bestellung"}, {"quittung", "Quittung"}};
    const std::string lower = asciiLower(token);
    if (lower.ends_with("abrechnung")) return nullptr;
    for (auto [tail, label] : tails)
        if (lower.size() > tail.size() && lower.ends_with(tail)) return label;
    return nullptr;
}

// The document type the page's headline names, or none: of the lines that
// begin with a document type (after a count such as "1."), that are short
// and not running text, the largest one in the upper part of the page; on a
// page without sizes the first of them.
const char* headlineType(const Page& page) {
    const char* best = nullptr;
    double bestSize = 0;
    for (size_t line = 0; line < page.lines.size(); ++line) {
        const size_t first = page.firstToken[line];
        const size_t end = line + 1 < page.lines.size() ? page.firstToken[line + 1] : page.tokens.size();
        if (first == end || end - first > 8) continue;
        if (page.layout && page.lines[line].top > 0.6) continue;
        size_t k = first;
        while (k < end && isPureNumber(page.tokens[k].text)) ++k;
        if (k == end) continue;
        const char* label = labelFor(page.tokens[k].text);
        if (!label) label = compoundLabel(page.tokens[k].text);
        if (!label || !isDocumentType(label)) continue;
        const double size = page.lines[line].size;
        if (!page.layout) return label;
        if (!best || size > bestSize * 1.15) {
            best = label;
            bestSize = size;
        }
    }
    return best;
}

void keywordCandidates(const Page& page, std::vector<Candidate>& out) {
    const std::string_view joined = page.joined;
    const std::vector<Token>& tokens = page.tokens;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const char* label = labelFor(tokens[k].text);
        if (!label) continue;
        bool crowded = false;
        const size_t end = std::min(tokens.size(), k + 10);
        for (size_t j = k + 1; j < end; ++j) {
            const std::string_view t = tokens[j].text;
            std::string lower = asciiLower(t);
            if (lower == "nr" || lower == "nummer" || lower == "von" || lower == "datum") continue;
            if (isNumberToken(t) && !continuesAsAmountOrDate(joined, tokens[j].begin + t.size())) {
                out.push_back(Candidate{label, std::string(t), tokens[k].begin, tokens[k].line, true, 0, crowded,
                                        citedInRunningText(page, k)});
                break;
            }
            crowded = crowded || labelFor(t) != nullptr;
        }
    }
}

bool isLetterByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

void tableCandidates(const Page& page, std::vector<Candidate>& out) {
    const std::string_view text = page.joined;
    size_t row = 0;
    for (const FallbackRow& r : fallbackTable()) {
        ++row;
        if (!r.pattern->ok()) continue;
        // A rejected capture may hold the next keyword ("Mahnung\nMahnung
        // Nr. 5"), so the search goes on just after the rejected match's start.
        re2::StringPiece groups[2];
        for (size_t from = 0; from < text.size();) {
            if (!r.pattern->Match(text, from, text.size(), RE2::UNANCHORED, groups, 2)) break;
            const re2::StringPiece& captured = groups[1];
            const auto start = static_cast<size_t>(groups[0].data() - text.data());
            const auto end = static_cast<size_t>(captured.data() - text.data()) + captured.size();
            from = start + 1;
            if (!std::any_of(captured.begin(), captured.end(), isDigit) || continuesAsAmountOrDate(text, end)) continue;
            // "Nebenkostenabrechnung 2023" is a statement, not an invoice.
            if (std::string_view(r.label) == "Rechnung" && start >= 2 && isLetterByte(text[start - 1]) &&
                asciiLower(text.substr(start - 2, 2)) == "ab")
                continue;
            const size_t k = page.tokenAt(start);
            const bool cited = k < page.tokens.size() && citedInRunningText(page, k);
            out.push_back(Candidate{r.label, std::string(captured.data(), captured.size()), start, page.lineAt(start),
                                    false, row, false, cited});
        }
    }
}

// Sizes closer than 15 % are one size: OCR boxes and fonts vary that much.
int sizeClass(double size) { return size > 0 ? static_cast<int>(std::floor(std::log(size) / std::log(1.15))) : 0; }

std::string bestName(const Page& page, std::vector<Candidate> candidates) {
    if (candidates.empty()) return {};
    std::vector<const Candidate*> types, references;
    for (const Candidate& c : candidates) (isDocumentType(c.label) ? types : references).push_back(&c);
    if (types.empty()) {
        // References as the keyword search finds them, then the table's rows.
        auto before = [](const Candidate* a, const Candidate* b) {
            return std::tuple(!a->fromKeywords, a->row, a->offset) < std::tuple(!b->fromKeywords, b->row, b->offset);
        };
        const Candidate* best = *std::min_element(references.begin(), references.end(), before);
        return std::string(best->label) + "_" + best->number;
    }
    const char* headline = headlineType(page);
    // Higher is better in every place; the table's earlier rows first.
    auto rank = [&](const Candidate* c) {
        const bool named = headline && std::string_view(c->label) == headline;
        return std::tuple(named, !c->crowded, !c->cited, sizeClass(page.lines[c->line].size), c->fromKeywords,
                          -static_cast<long>(c->row));
    };
    auto better = [&](const Candidate* a, const Candidate* b) {
        auto ra = rank(a), rb = rank(b);
        if (ra != rb) return ra > rb;
        return a->offset < b->offset;
    };
    const Candidate* best = *std::min_element(types.begin(), types.end(), better);
    if (headline && std::string_view(best->label) != headline) return std::string(headline) + "_" + best->number;
    return std::string(best->label) + "_" + best->number;
}

std::string simpleModeName(const Page& page) {
    std::vector<Candidate> candidates;
    keywordCandidates(page, candidates);
    tableCandidates(page, candidates);
    return bestName(page, std::move(candidates));
}

}  // namespace

size_t levenshteinDistance(std::string_view a, std::string_view b) {
    return editDistance(codePoints(a), codePoints(b));
}

NamingPage namingPageOfOcr(const OcrResult& ocr) { return namingPageOfOcrLines(ocr.Text, textLinesOf(ocr)); }

NamingPage namingPageOfOcrLines(std::string text, const std::vector<OcrTextLine>& lines) {
    NamingPage page{std::move(text), {}};
    for (const OcrTextLine& l : lines) page.lines.push_back(NamingLine{l.text, l.top, l.height});
    return page;
}

std::string HeuristicSmartRename(std::string_view text) {
    if (text.empty()) return {};
    const Page page = readPage(linesOfText(text));
    std::vector<Candidate> candidates;
    keywordCandidates(page, candidates);
    return bestName(page, std::move(candidates));
}

std::string smartRawName(const NamingPage& page, std::string_view mode, std::string_view userPattern) {
    if (mode.empty() || mode == "auto") {
        if (page.lines.empty()) return page.text.empty() ? std::string() : simpleModeName(readPage(linesOfText(page.text)));
        return simpleModeName(readPage(page.lines));
    }
    const std::string_view text = page.text;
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

std::string smartRawName(std::string_view text, std::string_view mode, std::string_view userPattern) {
    return smartRawName(NamingPage{std::string(text), {}}, mode, userPattern);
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
