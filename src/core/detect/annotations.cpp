/*
 * Finds PDF comments that mark split points and removes them. Each comment's /Contents bytes are
 * decoded to UTF-8 by decodePdfString, then matchComment tests them first for the marker kMarker
 * and then for any search word, comparing lowered texts. CheckSplitAnnotation does this on one
 * page and stops at the first hit. The two RemoveMatchingAnnotations variants collect the object
 * ids of every matching comment on all pages through matchingComments and delete them, one from a
 * file and one from an assembly in memory.
 */
#include "core/detect/annotations.h"

#include <set>

#include "core/detect/text_match.h"
#include "core/util/utf8.h"

namespace zerlino {

namespace {

// Windows-1252 code points of 0x80..0x9F; the five unassigned bytes keep
// their C1 value.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Never fails: each byte becomes one code point, 0x80..0x9F through the table and every other byte
// to the same number.
std::string fromWindows1252(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        appendCodePointUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

// An odd byte count, a lone low surrogate or a high surrogate without a following low one makes
// the whole text nullopt.
std::optional<std::string> fromUtf16Be(std::string_view s) {
    if (s.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < s.size(); i += 2) {
        char32_t unit = (static_cast<unsigned char>(s[i]) << 8) | static_cast<unsigned char>(s[i + 1]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // i + 3 >= size means fewer than two more bytes remain for the low surrogate.
            if (i + 3 >= s.size()) return std::nullopt;
            char32_t low = (static_cast<unsigned char>(s[i + 2]) << 8) | static_cast<unsigned char>(s[i + 3]);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; i
            // then skips the low unit.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
        appendCodePointUtf8(out, unit);
    }
    return out;
}

// The text of a comment's /Contents; empty when it is no string.
std::string annotationText(const PageComment& comment) {
    return comment.contents ? decodePdfString(*comment.contents) : std::string();
}

std::optional<AnnotationFinding> matchComment(const std::string& text, const std::string& searchWords) {
    // The marker is tested before the words and by exact bytes, so it counts even with no search
    // words, and is reported as "Trennblatt", not "Suchwort".
    if (text.find(kMarker) != std::string::npos) return AnnotationFinding{"Trennblatt", std::string(kMarker)};
    if (searchWords.empty()) return std::nullopt;
    std::string lower = lowerText(text);
    for (const auto& word : splitWordList(searchWords))
        if (lower.find(lowerText(word)) != std::string::npos) return AnnotationFinding{"Suchwort", word};
    return std::nullopt;
}

}  // namespace

std::string decodePdfString(std::string_view bytes) {
    // Broken UTF-16 yields empty text, which callers skip as no comment.
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return fromUtf16Be(bytes.substr(2)).value_or(std::string());
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // Valid UTF-8 is kept as is; anything else is read as Windows-1252.
    if (isValidUtf8(bytes)) return std::string(bytes);
    return fromWindows1252(bytes);
}

Result<AnnotationFinding> CheckSplitAnnotation(PdfDocument& doc, int64_t page, const std::string& searchWords) {
    // Comments with empty or undecodable text are skipped, so they never end the search.
    for (const auto& comment : ZR_TRY(doc.pageComments(page))) {
        std::string text = annotationText(comment);
        if (text.empty()) continue;
        if (auto found = matchComment(text, searchWords)) return *found;
    }
    // No match is an empty finding, not an error.
    return AnnotationFinding{};
}

Result<AnnotationFinding> CheckSplitAnnotation(const std::string& path, int64_t page,
                                               const std::string& searchWords) {
    PdfDocument doc(path);
    return CheckSplitAnnotation(doc, page, searchWords);
}

namespace {

// The object ids of the comments, stored as objects of their own, that hold
// the marker or a search word, on every page of `doc`.
template <class Doc>
Result<std::set<int>> matchingComments(Doc& doc, int64_t pages, const std::string& searchWords) {
    std::set<int> matched;
    for (int64_t page = 1; page <= pages; ++page)
        for (const auto& comment : ZR_TRY(doc.pageComments(page))) {
            // Object id 0 is a comment stored directly inside /Annots; it has no id to remove by
            // and is left alone.
            if (comment.objectId == 0) continue;
            std::string text = annotationText(comment);
            // A set, so a comment object reached from several pages is listed once.
            if (!text.empty() && matchComment(text, searchWords)) matched.insert(comment.objectId);
        }
    return matched;
}

}  // namespace

Result<> RemoveMatchingAnnotations(const std::string& path, const std::string& searchWords) {
    PdfDocument doc(path);
    const int64_t pages = ZR_TRY(doc.modelPageCount());
    const std::set<int> matched = ZR_TRY(matchingComments(doc, pages, searchWords));
    // Nothing matched: returning before replaceFile leaves the file's bytes untouched.
    if (matched.empty()) return {};
    ZR_TRY_VOID(doc.removeComments(matched));
    return doc.replaceFile();
}

Result<size_t> RemoveMatchingAnnotations(PdfAssembly& doc, const std::string& searchWords) {
    const int64_t pages = ZR_TRY(doc.pageCount());
    const std::set<int> matched = ZR_TRY(matchingComments(doc, pages, searchWords));
    // The count is returned even when zero.
    if (!matched.empty()) ZR_TRY_VOID(doc.removeComments(matched));
    return matched.size();
}

}  // namespace zerlino
