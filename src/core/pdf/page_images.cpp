#include "core/pdf/page_images.h"

#include <algorithm>

namespace zerlino {

namespace {

// Shorter side, in pixels, that a reduced first look keeps at least: an A4
// page at 300 dpi is looked at in half size, at 600 dpi in a quarter.
constexpr int kFirstLookMinSide = 1100;

}  // namespace

Result<PageImages> PageImages::read(QPDF& pdf, int pageNumber) {
    std::vector<PageImage> images;
    ZR_TRY_VOID(forEachPageImage(pdf, pageNumber, [&](const PageImage& img) -> Result<Visit> {
        images.push_back(img);
        return Visit::Continue;
    }));
    PageImages result(std::move(images));
    result.page_ = pageNumber;
    return result;
}

PageImages::PageImages(std::vector<PageImage> images) {
    slots_.reserve(images.size());
    for (auto& img : images) slots_.push_back(Slot{std::move(img), std::nullopt, std::nullopt, 0, std::nullopt});
}

Result<const image::RgbaImage*> PageImages::pixels(size_t i) {
    Slot& s = slots_.at(i);
    if (!s.full) s.full = s.image.decode();
    if (!*s.full) return std::unexpected(s.full->error());
    return &**s.full;
}

int PageImages::firstLookDenominator(size_t i) const {
    const auto& img = slots_.at(i).image;
    const int shorter = std::min(img.width(), img.height());
    for (int d : {4, 2})
        if (shorter / d >= kFirstLookMinSide) return d;
    return 1;
}

Result<const image::GreyImage*> PageImages::grey(size_t i, int denominator) {
    Slot& s = slots_.at(i);
    // Only JPEGs decode to grey more cheaply than to colour; anything else
    // is decoded once, in colour, and kept for the other tests.
    if (s.image.encoding() != PageImage::Encoding::Jpeg && !s.full) s.full = s.image.decode();
    if (s.full && !*s.full) return std::unexpected(s.full->error());
    const bool haveColour = s.full.has_value();
    if (denominator <= 1) {
        if (!s.greyFull) s.greyFull = haveColour ? Result<image::GreyImage>(image::greyOf(**s.full)) : s.image.decodeGrey(1);
        if (!*s.greyFull) return std::unexpected(s.greyFull->error());
        return &**s.greyFull;
    }
    if (!s.greyReduced || s.reducedBy != denominator) {
        s.reducedBy = denominator;
        if (haveColour) s.greyReduced = image::greyOf(**s.full, denominator);
        else if (s.greyFull && *s.greyFull) s.greyReduced = image::reduceGrey(**s.greyFull, denominator);
        else s.greyReduced = s.image.decodeGrey(denominator);
    }
    if (!*s.greyReduced) return std::unexpected(s.greyReduced->error());
    return &**s.greyReduced;
}

}  // namespace zerlino
