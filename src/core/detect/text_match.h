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

// Where a page text comes from. A text layer holds what was typed, so the
// control codes must stand in it exactly. OCR text holds what the engine
// read, and the codes are looked for through its usual confusions: "$" read
// as S, s, 5, § or ¢, or dropped; D as O or 0; I as 1, l or |; Z as 2; stray
// spaces. The code word DEZEDUDUDI is in no language, so the tolerance
// stays specific.
enum class TextOrigin { Native, Ocr };

// The marker: in native text in exactly its case, also when spread over
// white space; in OCR text read with the tolerance above.
bool containsMarker(std::string_view text, TextOrigin origin = TextOrigin::Native);

// A tray marker ("$DEZEDUDUDI$ABLAGE" + number + "$") read from a page text:
// the tray number in decimal digits.
struct TrayMarker {
    std::string number;
};

// Every tray marker of the text, in text order, ignoring case. Native text:
// "$dezedududi$ablage" + digits + "$". OCR text: the code word as for the
// marker, an optional "$" or one of its misreadings, "ABLAGE" (A read as 4,
// B as 8, L as 1, I or |, G as 6 or C), then the number as read, where
// letters that OCR takes for digits count as those digits (O as 0; I, l, L
// or | as 1) and digits stand as they are. The number ends at the first
// other character, so the closing "$" may be misread or missing, and a line
// break ends it.
std::vector<TrayMarker> findTrayMarkers(std::string_view text, TextOrigin origin);

// The first word of the list that the text holds, ignoring case; a word with
// inner spaces also matches the text with its white space squeezed out.
std::optional<std::string> findSearchWord(std::string_view text, std::string_view wordList);

}  // namespace zerlino
