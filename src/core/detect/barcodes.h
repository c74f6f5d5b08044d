#pragma once
// Linear barcodes in the scan of a page (Code 39, Code 128, ITF, EAN/UPC,
// Codabar): separator sheets that carry a barcode ("PATCHT" on patch
// sheets, our marker) and archive stickers ("ASN00123") on the first page
// of a document. Read with zxing-cpp from the page's embedded image, like
// the QR search, never from a rendering.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/detect/patch_codes.h"
#include "core/image/image.h"
#include "core/util/error.h"

namespace zerlino {

class PageImages;

struct LinearCode {
    // The decoded text, valid UTF-8 (bytes that were not are replaced by
    // U+FFFD, and `replaced` is set).
    std::string text;
    std::string format;  // "Code 39", "Code 128", "ITF", "EAN-13", "EAN-8", "UPC-A", "UPC-E", "Codabar"
    PageEdge edge = PageEdge::Top;  // the edge of the image nearest to the code
    bool replaced = false;
};

struct BarcodeRead {
    std::vector<LinearCode> codes;  // in the order they were read
    bool more = false;              // the page held more codes than were read
    bool taken = false;             // the last code is the one `take` took
};

// Whether a code settles the page (a separator text, a start pattern): the
// search stops at the first code it takes.
using LinearCodeTaker = std::function<bool(const LinearCode&)>;

// The codes in one grey image: read one symbol at a time, each symbol read
// blanked out before the next look, until `take` takes one, nothing more is
// found, or `maxCodes` are read (then `more` is set). A code read a second
// time (a part left over) is not recorded again.
BarcodeRead findLinearCodes(const image::GreyImage& plane, const LinearCodeTaker& take, size_t maxCodes = 24);

// The same over a page's images at their first look, in image order.
BarcodeRead findLinearCodesOnPage(PageImages& images, const LinearCodeTaker& take, size_t maxCodes = 24);

// The symbologies labels are printed in.
enum class LabelSymbology { Code39, Code128 };

// The modules of one symbol of `text` from left to right, dark = true,
// without quiet zone: what a printed label draws as bars. An error when the
// symbology cannot hold the text (Code 39 takes 0-9, A-Z, space and
// -.$/+%).
Result<std::vector<bool>> encodeLinearCode(LabelSymbology symbology, const std::string& text);

// The codes a settings list names ("$DEZEDUDUDI$, PATCHT"): items trimmed,
// empty ones left out.
std::vector<std::string> separatorTexts(std::string_view list);

// Whether a code's text is one of them: equal after trimming, case not
// counting (Code 39 readers differ in case).
bool isSeparatorText(std::string_view text, const std::vector<std::string>& separators);

// What a code's text means for the split, by the settings: a separator
// text (the sheet is dropped), a text matching the start pattern (the page
// begins a document and stays), or nothing.
class BarcodeRules {
public:
    enum class Meaning { None, Separator, Start };

    // `separators` as in the settings list; `startPattern` in RE2 syntax,
    // matched against the whole text (empty: none). A pattern that does not
    // compile matches nothing and is named by error().
    BarcodeRules(std::string_view separators, const std::string& startPattern);

    Meaning meaning(std::string_view text) const;
    // The text a start code gives the document: the pattern's first group
    // when it has one, else the whole text.
    std::string nameOf(std::string_view text) const;
    // Whether any rule can take a code (else the search may be skipped).
    bool empty() const;
    const std::string& error() const { return error_; }

private:
    std::vector<std::string> separators_;
    std::shared_ptr<const void> pattern_;  // RE2, kept out of this header
    std::string error_;
};

}  // namespace zerlino
