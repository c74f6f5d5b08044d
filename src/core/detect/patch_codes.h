#pragma once
// Kodak patch codes in the scan of a page: four parallel black bars, two
// wide (0.20 in) and two narrow (0.08 in), with three narrow spaces between
// them (0.80 in across in all) and bars at least 0.75 in long. The six
// orders of the bars are the six codes. Production scanners and capture
// software split batches at them (Patch T and Patch 2 above all), so an
// office's own separator sheets work here too.
//
// The bars are read from the pixels of the page's embedded image, never
// from a rendering, at whatever resolution the scan has (150 to 600 dpi),
// in any of the four orientations and on any part of the page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/image.h"

namespace zerlino {

class PageImages;

enum class PatchCode { Patch1, Patch2, Patch3, Patch4, Patch6, PatchT };

// "Patch 1", ..., "Patch T".
std::string patchCodeName(PatchCode code);

// The code's four bars in the order a feeder reads them, wide = true: what a
// printed sheet has to show for findPatchCodes to read it as `code`.
std::array<bool, 4> patchBars(PatchCode code);

// Reads "T", "Patch T", "patch-t", "PATCHT", "2", "Patch 2", ... (blanks,
// dashes and case ignored); nullopt for anything else.
std::optional<PatchCode> parsePatchCode(std::string_view text);

// The codes of a settings list such as "T, 2" (comma-separated, see
// parsePatchCode). Items that are no code are named in `unknown` (when
// given) and left out.
std::vector<PatchCode> parsePatchCodeList(std::string_view list, std::vector<std::string>* unknown = nullptr);

// The edge of the page nearest to a code.
enum class PageEdge { Top, Bottom, Left, Right };
std::string_view edgeWord(PageEdge edge);  // "top", "bottom", "left", "right"
std::string_view edgeGerman(PageEdge edge);  // "oben", "unten", "links", "rechts"

struct PatchFinding {
    // The code as the bars read on a sheet fed top edge first: bars across
    // the page read from the top down, bars along it from the right to the
    // left, as feeders read them.
    PatchCode code = PatchCode::PatchT;
    // What the same bars are on the sheet turned upside down, where that is
    // another code (Patch 1 and 6, Patch 3 and T are each other's reversal;
    // Patch 2 and 4 read the same either way). The bars alone cannot tell.
    std::optional<PatchCode> upsideDown;
    bool barsAcross = true;  // bars parallel to the top edge of the image
    PageEdge edge = PageEdge::Top;
    // Where the bars are, in pixels of the image they were read from.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double narrow = 0;  // width of a narrow bar (one unit), in those pixels
    int lines = 0;      // scan lines across the bars that read the code
};

// Every patch code in a grey image of a page (the scan, any resolution;
// the page is taken to be A4 or Letter across its shorter side to judge the
// bars' size, with room for A5 and for legal paper), best supported first.
// Ruled forms, table borders, frames, black scan margins, barcodes and text
// are not read as codes: the bars must be solid, of the patch's proportions
// and size, at least about 0.6 in long, with quiet paper on both sides.
std::vector<PatchFinding> findPatchCodes(const image::GreyImage& page);

// The patch codes on a page: each image's first look (see
// PageImages::firstLookDenominator), in image order. Images that cannot be
// decoded are passed over. Coordinates are in the pixels of that look.
std::vector<PatchFinding> findPatchCodesOnPage(PageImages& images);

}  // namespace zerlino
