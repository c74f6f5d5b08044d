#pragma once
// Text rules shared by the detectors: white space, case folding and the
// marker and search-word tests on page and comment texts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerlino {

inline constexpr std::string_view kMarker = "$DEZEDUDUDI$";

// White space at both ends removed (ASCII white space, NEL and no-break space).
std::string_view trimSpace(std::string_view text);
inline bool isBlankText(std::string_view text) { return trimSpace(text).empty(); }

// Unicode lower case of UTF-8 text; invalid bytes are kept as they are.
std::string lowerText(std::string_view text);

// The text with every space, line feed, carriage return and tab removed.
std::string squeezeText(std::string_view text);

// Tells whether bytes are valid UTF-8.
bool isValidUtf8(std::string_view bytes);

// Number of characters (code points) of UTF-8 text.
size_t characterCount(std::string_view text);

// A comma-separated word list: items trimmed, empty items left out.
std::vector<std::string> splitWordList(std::string_view list);

// The marker in exactly its case, also when spread over white space.
bool containsMarker(std::string_view text);

// The first word of the list that the text holds, ignoring case; a word with
// inner spaces also matches the text with its white space squeezed out.
std::optional<std::string> findSearchWord(std::string_view text, std::string_view wordList);

}  // namespace zerlino
