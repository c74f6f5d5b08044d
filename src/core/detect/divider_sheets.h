#pragma once
// Divider sheets that are not printed with anything: a black (or very dark)
// sheet, or a sheet of coloured paper, put between the documents of a
// stack. Blank sheets are found by the blank tests (blank.h,
// blank_pixels.h); this tells the other two from a page's scan.

#include <optional>

#include "core/image/image.h"

namespace zerlino {

class PageImages;

enum class DividerSheet { Dark, Coloured };

// What the samples of a page's picture say, inside a margin of 1/20 of each
// side (scanners leave dark or white borders there):
//  - Dark: at least 85 % of the samples darker than 90 (of 255);
//  - Coloured: at least 85 % of the samples coloured (red, green and blue at
//    least 35 apart, neither near black nor near white) and of one colour
//    (over those samples, each channel's spread below 35 levels).
// Printed pages, photographs, a coloured letterhead or stamp, and a grey
// scan of coloured paper (no colour to see) are neither.
std::optional<DividerSheet> dividerSheetOf(const image::RgbaImage& img);

// Dark only, for a grey picture.
std::optional<DividerSheet> dividerSheetOfGrey(const image::GreyImage& img);

// The test on a page's first image, decoded reduced by 1/8 (JPEGs in the DCT
// domain: a small part of a full decode). A page without a decodable image
// is no divider.
std::optional<DividerSheet> dividerSheetOnPage(PageImages& images);

}  // namespace zerlino
