#include "core/pdf/page_images.h"

namespace zerlino {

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

Result<const image::GreyImage*> PageImages::grey(size_t i, int denominator) {
    Slot& s = slots_.at(i);
    const bool haveColour = s.full && *s.full;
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
