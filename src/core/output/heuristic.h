#pragma once
// Names taken from a document's content: a keyword followed by a number
// ("Rechnung_2024-0815"), found by a fuzzy keyword search, a table of fixed
// patterns, or a pattern of the user's own (expert mode).

#include <cstddef>
#include <string>
#include <string_view>

namespace zerlino {

// Edit distance over Unicode code points (UTF-8 input; a byte that is not
// part of valid UTF-8 counts as one code point).
size_t levenshteinDistance(std::string_view a, std::string_view b);

// "<Label>_<number token>" for the first keyword of the text (compared with
// a tolerance of one or two edits) that is followed within nine tokens by
// a number token; empty when there is none.
std::string HeuristicSmartRename(std::string_view text);

// The raw name for a page text, or empty for none. `mode` "auto" or empty is
// the simple mode (keyword search, then the fixed pattern table); any other
// value is expert mode with `userPattern` (RE2 syntax): capture group 1, or
// the whole match when the pattern has no group. Never fails: an invalid
// pattern gives no name.
std::string smartRawName(std::string_view text, std::string_view mode, std::string_view userPattern);

// A raw name made fit for a file name: slashes and backslashes become
// underscores; colons, asterisks, question marks, double quotes, angle
// brackets, vertical bars and control characters are deleted; white space
// is trimmed at both ends. Names that would point at a folder ("." and "..")
// give an empty result, and the name is cut to at most `maxBytes` bytes at a
// character boundary so the file system accepts it with extension and counter.
std::string cleanSmartName(std::string_view raw, size_t maxBytes = 200);

}  // namespace zerlino
