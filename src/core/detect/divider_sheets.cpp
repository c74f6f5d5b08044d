#include "core/detect/divider_sheets.h"

#include <algorithm>
#include <cmath>

#include "core/pdf/page_images.h"

namespace zerlino {

namespace {

constexpr double kShare = 0.85;
constexpr int kDark = 90;
constexpr int kChroma = 35;
constexpr double kSpread = 35;

}  // namespace

std::optional<DividerSheet> dividerSheetOf(const image::RgbaImage& img) {
    if (img.width < 4 || img.height < 4) return std::nullopt;
    const int mx = img.width / 20, my = img.height / 20;
    size_t n = 0, dark = 0, coloured = 0;
    double sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
    for (int y = my; y < img.height - my; ++y) {
        const uint8_t* row = img.row(y);
        for (int x = mx; x < img.width - mx; ++x) {
            const uint8_t* p = row + x * 4;
            const int r = p[0], g = p[1], b = p[2];
            const int luma = (299 * r + 587 * g + 114 * b) / 1000;
            const int chroma = std::max({r, g, b}) - std::min({r, g, b});
            ++n;
            if (luma < kDark) ++dark;
            if (chroma < kChroma || luma < 30 || luma > 240) continue;
            ++coloured;
            for (int c = 0; c < 3; ++c) {
                sum[c] += p[c];
                sq[c] += static_cast<double>(p[c]) * p[c];
            }
        }
    }
    if (n == 0) return std::nullopt;
    if (dark >= kShare * n) return DividerSheet::Dark;
    if (coloured < kShare * n) return std::nullopt;
    // One colour: the coloured samples close to their mean (print on the
    // sheet is not among them).
    for (int c = 0; c < 3; ++c) {
        const double mean = sum[c] / coloured, spread = std::sqrt(std::max(0.0, sq[c] / coloured - mean * mean));
        if (spread >= kSpread) return std::nullopt;
    }
    return DividerSheet::Coloured;
}

std::optional<DividerSheet> dividerSheetOfGrey(const image::GreyImage& img) {
    if (img.width < 4 || img.height < 4) return std::nullopt;
    const int mx = img.width / 20, my = img.height / 20;
    size_t n = 0, dark = 0;
    for (int y = my; y < img.height - my; ++y) {
        const uint8_t* row = img.row(y);
        for (int x = mx; x < img.width - mx; ++x, ++n)
            if (row[x] < kDark) ++dark;
    }
    return n > 0 && dark >= kShare * n ? std::optional(DividerSheet::Dark) : std::nullopt;
}

std::optional<DividerSheet> dividerSheetOnPage(PageImages& images) {
    for (size_t i = 0; i < images.size(); ++i) {
        // Grey and black-and-white scans: the plane the other tests of the
        // page read as well.
        if (images.isGrey(i)) {
            auto look = images.grey(i, images.firstLookDenominator(i));
            if (!look) continue;
            return dividerSheetOfGrey(**look);
        }
        auto small = images.image(i).decodeReduced(8);
        if (!small) continue;
        return dividerSheetOf(*small);
    }
    return std::nullopt;
}

}  // namespace zerlino
