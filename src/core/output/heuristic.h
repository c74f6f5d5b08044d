#pragma once
// Names taken from a document's content: a keyword followed by a number
// ("Rechnung_2024-0815"), found by a fuzzy keyword search, a table of fixed
// patterns, or a pattern of the user's own (expert mode).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/ocr/ocr_engine.h"

namespace zerlino {

// One line of a page as smart names read it.
struct NamingLine {
    std::string text;
    double top = -1;  // top edge as a share of the page height (0 top, 1 bottom); negative when unknown
    double size = 0;  // height of its text (font size, or glyph height in pixels); 0 when unknown.
                      // Sizes are compared only within one page.
};

// A page's text for naming: the text as read (expert mode searches it) and,
// when known, its lines with where they stand and how large they are set.
// Without lines the simple mode reads the lines of `text`, all of one size.
struct NamingPage {
    std::string text;
    std::vector<NamingLine> lines;
};

// The page of an OCR result: its text, and its lines with their top edge
// and the median height of their words.
NamingPage namingPageOfOcr(const OcrResult& ocr);
// The same from the text and the lines in short (textLinesOf).
NamingPage namingPageOfOcrLines(std::string text, const std::vector<OcrTextLine>& lines);

// Edit distance over Unicode code points (UTF-8 input; a byte that is not
// part of valid UTF-8 counts as one code point).
size_t levenshteinDistance(std::string_view a, std::string_view b);

// "<Label>_<number token>" from the keyword search: every keyword of the
// text (compared with a tolerance of one or two edits) that is followed
// within nine tokens by a number token names a candidate, and the best one
// names the page (see smartRawName); empty when there is none.
std::string HeuristicSmartRename(std::string_view text);

// The raw name for a page, or empty for none. `mode` "auto" or empty is the
// simple mode: the keyword search and the fixed pattern table each name
// candidates (a label and a number), and the candidate that identifies the
// document wins: a document type (Rechnung, Lieferschein, Mahnung, ...)
// over a party or file reference (Kundennummer, Personalnummer, Akte, ...);
// among document types the one the headline names (the largest line in the
// upper part of the page, or without sizes the first short line that starts
// with a type), then one whose number follows it without another keyword in
// between, then one not cited in running text ("wie in unserer Rechnung
// ..."), then the larger line, the keyword search before the table, the
// earlier. A headline type without a number of its own takes the number of
// the best other document type. References keep the order of the keyword
// search, then the table. Any other `mode` is expert mode with
// `userPattern` (RE2 syntax) on the page's text: capture group 1, or the
// whole match when the pattern has no group. Never fails: an invalid
// pattern gives no name.
std::string smartRawName(const NamingPage& page, std::string_view mode, std::string_view userPattern);
std::string smartRawName(std::string_view text, std::string_view mode, std::string_view userPattern);

// A raw name made fit for a file name: slashes and backslashes become
// underscores; colons, asterisks, question marks, double quotes, angle
// brackets, vertical bars and control characters are deleted; white space
// is trimmed at both ends. Names that would point at a folder ("." and "..")
// give an empty result, and the name is cut to at most `maxBytes` bytes at a
// character boundary so the file system accepts it with extension and counter.
std::string cleanSmartName(std::string_view raw, size_t maxBytes = 200);

}  // namespace zerlino
