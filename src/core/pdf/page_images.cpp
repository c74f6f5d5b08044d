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
    for (auto& img : images) slots_.push_back(Slot{std::move(img), std::nullopt, 0, std::nullopt});
}

Result<const image::RgbaImage*> PageImages::pixels(size_t i) {
    Slot& s = slots_.at(i);
    if (!s.full) {
        s.full = s.image.decode();
        s.reduced.reset();  // from now on reductions come from the full image
        s.reducedBy = 0;
    }
    if (!*s.full) return std::unexpected(s.full->error());
    return &**s.full;
}

Result<const image::RgbaImage*> PageImages::reducedPixels(size_t i, int denominator) {
    if (denominator <= 1) return pixels(i);
    Slot& s = slots_.at(i);
    if (!s.reduced || s.reducedBy != denominator) {
        s.reducedBy = denominator;
        if (s.full && *s.full) s.reduced = image::reduceByAveraging(**s.full, denominator);
        else s.reduced = s.image.decodeReduced(denominator);
    }
    if (!*s.reduced) return std::unexpected(s.reduced->error());
    return &**s.reduced;
}

}  // namespace zerlino
