#include "core/pdf/page_images.h"
#include "core/pdf/internal/qpdf_images.h"

#include <algorithm>

namespace zerlino {

namespace {

// Shorter side, in pixels, that a reduced first look keeps at least: an A4
// page at 300 dpi is looked at in half size, at 600 dpi in a quarter.
constexpr int kFirstLookMinSide = 1100;

bool decodesToGrey(const PageImage& img) {
    return img.encoding() == PageImage::Encoding::Jpeg || img.encoding() == PageImage::Encoding::CcittFax;
}

}  // namespace

Result<PageImages> readPageImages(QPDF& pdf, int pageNumber) {
    std::vector<PageImage> images;
    ZR_TRY_VOID(forEachPageImage(pdf, pageNumber, [&](const PageImage& img) -> Result<Visit> {
        images.push_back(img);
        return Visit::Continue;
    }));
    return PageImages(pageNumber, std::move(images));
}

PageImages::PageImages(int pageNumber, std::vector<PageImage> images) : PageImages(std::move(images)) {
    page_ = pageNumber;
}

PageImages::PageImages(std::vector<PageImage> images) {
    slots_.reserve(images.size());
    for (auto& img : images) slots_.push_back(Slot{std::move(img), std::nullopt, std::nullopt, 0, std::nullopt});
}

bool PageImages::isGrey(size_t i) const {
    const PageImage& img = slots_.at(i).image;
    return img.encoding() == PageImage::Encoding::CcittFax || img.isGreyJpeg();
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
    // JPEGs and fax pages decode to grey more cheaply than to colour;
    // anything else is decoded once, in colour, and kept for the other tests.
    if (!decodesToGrey(s.image) && !s.full) s.full = s.image.decode();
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
