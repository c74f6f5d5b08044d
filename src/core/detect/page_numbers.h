#pragma once
// Running page numbers in a page's text ("Seite 1 von 3", "Seite 1/3",
// "Blatt 1", "Page 1 of 3", "1/3", "- 1 -"): documents without separator
// sheets still say where they begin and end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zerlino {

struct PageNumber {
    int64_t number = 0;
    std::optional<int64_t> total;  // "von 3", "of 3", "/3"
    std::string text;              // as written on the page ("Seite 1 von 3")
};

// The page number in a page's text (native or OCR). Worded forms ("Seite",
// "Blatt", "Page", "S.", in any case, with "von", "of", "/") count anywhere
// in the text; the bare forms "1/3" and "- 1 -" only as a line of their own,
// so dates, fractions and amounts are not read as page numbers. A number
// above its total, zero, or longer than 5 digits is no page number. When a
// text has several, the first worded one wins.
std::optional<PageNumber> findPageNumber(std::string_view text);

}  // namespace zerlino
