#include "core/detect/page_numbers.h"

#include <re2/re2.h>

namespace zerlino {

namespace {

std::optional<PageNumber> accept(const std::string& whole, const std::string& number, const std::string& total) {
    if (number.empty() || number.size() > 5 || total.size() > 5) return std::nullopt;
    PageNumber out;
    out.number = std::stoll(number);
    if (!total.empty()) out.total = std::stoll(total);
    if (out.number < 1 || (out.total && (*out.total < 1 || out.number > *out.total))) return std::nullopt;
    out.text = whole;
    return out;
}

}  // namespace

std::optional<PageNumber> findPageNumber(std::string_view text) {
    // (?i) case; \b keeps "Seitenzahl 1" and "Homepage 1" out.
    static const RE2 worded(
        R"((?i)(\b(?:seite|blatt|page|s\.)\s*(\d{1,6})(?:\s*(?:von|of|/)\s*(\d{1,6}))?)\b)");
    static const RE2 bareLine(R"((?m)^[ \t]*((\d{1,6})[ \t]*/[ \t]*(\d{1,6}))[ \t]*$)");
    static const RE2 dashLine(R"((?m)^[ \t]*(-[ \t]*(\d{1,6})[ \t]*-)[ \t]*$)");
    re2::StringPiece input(text.data(), text.size());
    std::string whole, number, total;
    while (RE2::FindAndConsume(&input, worded, &whole, &number, &total))
        if (auto found = accept(whole, number, total)) return found;
    input = re2::StringPiece(text.data(), text.size());
    while (RE2::FindAndConsume(&input, bareLine, &whole, &number, &total))
        if (auto found = accept(whole, number, total)) return found;
    input = re2::StringPiece(text.data(), text.size());
    while (RE2::FindAndConsume(&input, dashLine, &whole, &number))
        if (auto found = accept(whole, number, "")) return found;
    return std::nullopt;
}

}  // namespace zerlino
