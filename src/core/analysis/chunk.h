#pragma once
// DocumentChunk: one document found by the analysis, and the list that
// comes back from the preview (or the editor's correction of it) to the
// split writer.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/util/error.h"
#include "core/util/progress.h"

namespace zerlino {

// Where a split was read, for the user to check it: set for the splits
// that come from codes and page content (patch codes, ...), empty (kind
// empty) for the others. It belongs to the chunk that carries the split's
// route.
struct SplitCause {
    std::string kind;   // "patch" or "barcode"
    std::string code;   // what was read: "Patch T", a barcode's text
    std::string format; // a barcode's symbology ("Code 39"); empty for patch codes
    int64_t page = 0;   // the page it was read on
    std::string where;  // the edge of the page it was read at: "top", "bottom", "left", "right"
    // More the user should know (a code read upside down), German; for a
    // barcode that starts a document, the name it gives the document (the
    // text, or the start pattern's first group). May be empty.
    std::string note;

    bool empty() const { return kind.empty(); }
    bool operator==(const SplitCause&) const = default;
};

struct DocumentChunk {
    // The pages StartPage..EndPage, unless Pages names them: a document the
    // editor put together keeps its pages in the order given there, and
    // StartPage and EndPage are then its first and last page in that order.
    int64_t StartPage = 0;
    int64_t EndPage = 0;
    std::vector<int64_t> Pages;
    std::string Route;
    std::string Reason;
    std::string FoundSearchWord;
    bool IsBlankPage = false;
    std::map<int64_t, int64_t> RotatedPages;  // page -> angle 1..359
    std::vector<int64_t> BlankPages;          // ascending
    std::string TargetFolder;
    SplitCause Cause;

    bool operator==(const DocumentChunk&) const = default;
};

// The document's pages in output order: Pages when it names them, else
// StartPage..EndPage (none when the range is empty).
std::vector<int64_t> pagesOf(const DocumentChunk& c);
// Whether `page` is one of the document's pages.
bool holdsPage(const DocumentChunk& c, int64_t page);

// A test on a page that failed without ending the analysis (its image could
// not be read, OCR failed): the page was judged without that test, and the
// log has a "[Warnung]" line for it. A run that writes carries it into its
// report.
struct PageWarning {
    int64_t page = 0;
    Error error;  // "<the test>: <cause>", with the cause's kind
};

// JSON keys: startPage, endPage, pages (left out when empty), route, reason, foundSearchWord, isBlankPage,
// rotatedPages (left out when empty), blankPages (left out when empty), targetFolder,
// cause (left out when empty: {kind, code, format, page, where, note}).
void to_json(nlohmann::json& j, const DocumentChunk& c);
void from_json(const nlohmann::json& j, DocumentChunk& c);

// The error of an input without a single usable page.
inline constexpr const char* kNoPagesText = "Die PDF-Datei enthält keine Seiten";

}  // namespace zerlino
