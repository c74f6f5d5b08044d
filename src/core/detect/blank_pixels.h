#pragma once
// The pixel test for blank scanned pages: a page image is blank when it is
// light on average and almost no sampled pixel is ink (clearly darker than
// the page, or coloured).

#include "core/image/image.h"

namespace zerlino {

class PageImages;

// Blank when, over every 4th pixel in both directions inside a margin of
// 1/20 of each side, the mean luminance is at least 150 and the share of ink
// samples (darker than the mean by more than 35, or with red, green and
// blue more than 30 apart) is below 0.0002 + 0.00025 * tolerance.
// An image without area is blank.
bool IsImageVisuallyBlank(const image::RgbaImage& img, int tolerance);

// The same test on a grey plane (every sample colourless).
bool isGreyImageVisuallyBlank(const image::GreyImage& img, int tolerance);

// The pixel test on the image the page's image files would begin with: the
// first image that becomes a file. An image that cannot be decoded, or a
// page without images, is not blank.
bool isFirstPageImageBlank(PageImages& images, int tolerance);

}  // namespace zerlino
