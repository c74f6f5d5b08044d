/*
 * Text tests for the detectors, all working on UTF-8 bytes. Trimming treats ASCII white space plus
 * the two-byte forms of NEL and no-break space as space, and lower-casing maps ASCII directly and
 * other code points through the C.UTF-8 ctype facet. Native text is searched literally: the marker
 * in its exact case, tray markers and search words after lower-casing. OCR text first loses its
 * spaces in ocrCodeText and is then matched by RE2 patterns that accept the usual misreadings.
 * findSearchWord builds on splitWordList, lowerText and squeezeText.
 */
#include "core/detect/text_match.h"

#include "core/util/utf8.h"

#include <re2/re2.h>

#include <cwctype>
#include <locale>

namespace zerlino {

namespace {

// Length of the white-space character at the start of s, or 0.
size_t spaceAt(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    // 0xC2 followed by 0x85 or 0xA0 is the UTF-8 form of U+0085 (NEL) and U+00A0 (no-break space),
    // so two bytes are consumed.
    if (c == 0xC2 && s.size() >= 2 && (s[1] == '\x85' || s[1] == '\xA0')) return 2;
    return 0;
}

// Mirror of spaceAt for the end of s. A trailing 0x85 or 0xA0 counts only when 0xC2 precedes it,
// because on its own it is a continuation byte of some other character.
size_t spaceBefore(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s.back());
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (s.size() >= 2 && s[s.size() - 2] == '\xC2' && (c == 0x85 || c == 0xA0)) return 2;
    return 0;
}


// Case mapping of the C.UTF-8 locale, independent of the process locale.
const std::ctype<wchar_t>* unicodeCtype() {
    // Built once on first use; static-local initialisation is thread-safe. If the locale cannot be
    // constructed, the result is null, and lowerText then copies non-ASCII characters unchanged.
    static const std::ctype<wchar_t>* facet = []() -> const std::ctype<wchar_t>* {
        try {
            // Static, so the locale outlives the lambda and the facet reference returned from it
            // stays valid.
            static const std::locale loc("C.UTF-8");
            return &std::use_facet<std::ctype<wchar_t>>(loc);
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return facet;
}

}  // namespace

// A zero length from decodeUtf8 is taken as a failed decode. Empty input has nothing to fail on
// and is valid.
bool isValidUtf8(std::string_view bytes) {
    char32_t cp;
    for (size_t i = 0; i < bytes.size();) {
        size_t len = decodeUtf8(bytes, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Each loop repeats until no space is left at that end; for example, " \xC2\xA0x\t" becomes "x".
// The result is a view into the caller's buffer and lives only as long as that buffer.
std::string_view trimSpace(std::string_view text) {
    while (size_t n = spaceAt(text)) text.remove_prefix(n);
    while (size_t n = spaceBefore(text)) text.remove_suffix(n);
    return text;
}

// Byte length can change, since a lower-case code point may encode to a different number of bytes;
// reserve only sets a starting capacity.
std::string lowerText(std::string_view text) {
    const auto* ctype = unicodeCtype();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t len = decodeUtf8(text, i, cp);
        // A byte that does not decode is copied alone and decoding restarts at the next byte, so
        // one bad byte never swallows valid text after it.
        if (len == 0) {
            out += text[i++];
            continue;
        }
        if (cp < 0x80) {
            // ASCII skips the facet: 'A' (65) plus 32 gives 'a' (97).
            out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
        } else if (ctype) {
            appendCodePointUtf8(out, static_cast<char32_t>(ctype->tolower(static_cast<wchar_t>(cp))));
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

// Removes only these four ASCII bytes. Form feed, vertical tab, NEL and no-break space stay,
// unlike in trimSpace.
std::string squeezeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
    return out;
}

// A byte that fails to decode counts as one character and decoding moves on by one byte, so the
// loop always ends.
size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        char32_t cp;
        size_t len = decodeUtf8(text, i, cp);
        i += len ? len : 1;
    }
    return count;
}

std::vector<std::string> splitWordList(std::string_view list) {
    std::vector<std::string> words;
    size_t start = 0;
    // "<=" lets the text after the last comma be read as an item. Trace "a, ,b,": "a" is kept, " "
    // trims to empty and is dropped, "b" is kept, and the empty tail is dropped, giving {"a","b"}.
    // An empty list yields no words.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        std::string_view word = trimSpace(list.substr(start, comma - start));
        if (!word.empty()) words.emplace_back(word);
        start = comma + 1;
    }
    return words;
}

namespace {

// OCR text with spaces and tabs removed (OCR puts them into codes that are
// printed without any) and every line break kept as one "\n".
std::string ocrCodeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') continue;
        // The no-break space is removed as its two-byte UTF-8 pair; a lone 0xC2 is kept.
        if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            ++i;
            continue;
        }
        out += c == '\r' ? '\n' : c;
    }
    return out;
}

// The code word DEZEDUDUDI as OCR reads it, and what may stand for its "$".
#define ZR_OCR_CODE_WORD "[D0O]E[Z2]E[D0O][UV][D0O][UV][D0O][I1l|!]"
// The string literal stores § and ¢ as UTF-8, and RE2 reads patterns as UTF-8, so each counts as
// one character in the class.
#define ZR_OCR_DOLLAR "[$Ss5\u00A7\u00A2]"

// Case-sensitive and made of the code word alone, so the surrounding "$" signs may be misread or
// missing. containsMarker accepts a match anywhere in the text.
const RE2& ocrMarkerPattern() {
    static const RE2 pattern(ZR_OCR_CODE_WORD);
    return pattern;
}

// Capture group 1 is the tray number as read. Because of (?i), lower-case o, i and l also land in
// it, which is why trayNumberDigits maps both cases.
const RE2& ocrTrayPattern() {
    // Case does not matter in tray markers. The number may hold letters that
    // OCR reads for digits (O for 0; I, l, L or | for 1); its digits stand.
    static const RE2 pattern("(?i)" ZR_OCR_CODE_WORD ZR_OCR_DOLLAR "?[A4][B8][L1I|][A4][G6C]E([0-9OIL|]+)");
    return pattern;
}

// The tray number of a tray marker as OCR read it, letters put back to the
// digits they stand for.
std::string trayNumberDigits(std::string_view read) {
    std::string digits;
    for (char c : read) {
        if (c == 'O' || c == 'o') digits += '0';
        else if (c == 'I' || c == 'i' || c == 'L' || c == 'l' || c == '|') digits += '1';
        else digits += c;
    }
    return digits;
}

}  // namespace

// Native text matches the marker verbatim, or after squeezeText when the marker is spread over
// white space: "$DEZE DUDUDI$" is found by the second test. OCR text uses the stripped text and
// the tolerant pattern.
bool containsMarker(std::string_view text, TextOrigin origin) {
    if (origin == TextOrigin::Ocr) return RE2::PartialMatch(ocrCodeText(text), ocrMarkerPattern());
    return text.find(kMarker) != std::string_view::npos ||
           squeezeText(text).find(kMarker) != std::string::npos;
}

std::vector<TrayMarker> findTrayMarkers(std::string_view text, TextOrigin origin) {
    std::vector<TrayMarker> found;
    if (origin == TextOrigin::Native) {
        // The text is lower-cased once, so any case of the marker matches. Searching again from at
        // + 1 also finds markers that overlap.
        constexpr std::string_view prefix = "$dezedududi$ablage";
        const std::string lower = lowerText(text);
        for (size_t at = lower.find(prefix); at != std::string::npos; at = lower.find(prefix, at + 1)) {
            size_t digits = at + prefix.size(), end = digits;
            while (end < lower.size() && lower[end] >= '0' && lower[end] <= '9') ++end;
            // At least one digit followed directly by "$" is required. "$DEZEDUDUDI$Ablage12$"
            // yields "12", while "...ablage12" at the end of the text or "...ablage$" yields
            // nothing.
            if (end > digits && end < lower.size() && lower[end] == '$')
                found.push_back({lower.substr(digits, end - digits)});
        }
        return found;
    }
    const std::string code = ocrCodeText(text);
    re2::StringPiece rest(code);
    std::string number;
    while (RE2::FindAndConsume(&rest, ocrTrayPattern(), &number)) found.push_back({trayNumberDigits(number)});
    return found;
}

// Words are tried in list order, and the first hit is returned in its trimmed list spelling, not
// lower-cased. A word must match the lower-cased text as written, or, with its spaces removed, the
// lower-cased text with white space squeezed out. For example, "Rechnung Nr" matches text
// "RECHNUNG  NR" and "Rech nungNr".
std::optional<std::string> findSearchWord(std::string_view text, std::string_view wordList) {
    auto words = splitWordList(wordList);
    if (words.empty()) return std::nullopt;
    std::string lower = lowerText(text);
    std::string squeezed = lowerText(squeezeText(text));
    for (const auto& word : words) {
        std::string lowerWord = lowerText(word);
        std::string joined;
        for (char c : lowerWord)
            if (c != ' ') joined += c;
        if (lower.find(lowerWord) != std::string::npos || squeezed.find(joined) != std::string::npos)
            return word;
    }
    return std::nullopt;
}

}  // namespace zerlino
