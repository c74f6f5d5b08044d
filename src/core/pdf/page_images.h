#pragma once
// The embedded images of one page, each decoded at most once however many
// tests (blank test, QR codes, OCR) look at it, and dropped with the page.

#include <memory>
#include <optional>
#include <vector>

#include "core/image/image.h"
#include "core/pdf/image_extractor.h"
#include "core/util/error.h"

namespace zerlino {

class PageImages {
public:
    // The images of page `pageNumber` (1-based), as readPageImages
    // (internal/qpdf_images.h) reads them from an open document.
    PageImages(int pageNumber, std::vector<PageImage> images);
    explicit PageImages(std::vector<PageImage> images);

    int pageNumber() const { return page_; }
    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    const PageImage& image(size_t i) const { return slots_[i].image; }

    // Full-size pixels of image i, decoded on first use. A decoding error is
    // remembered and returned again without a second attempt.
    Result<const image::RgbaImage*> pixels(size_t i);
    // Those pixels when they are decoded already; null otherwise.
    const image::RgbaImage* pixelsIfDecoded(size_t i) const {
        const Slot& s = slots_.at(i);
        return s.full && *s.full ? &**s.full : nullptr;
    }

    // Grey pixels of image i reduced by 1/denominator (1: full size). Taken
    // from the colour pixels when those are decoded already; otherwise a
    // JPEG is decoded straight to grey, reduced in the DCT domain, and a fax
    // page straight to grey block means. The full-size plane and one reduced
    // plane are kept for the page.
    Result<const image::GreyImage*> grey(size_t i, int denominator);

    // The reduction (4, 2, or 1 for none) at which image i is looked at
    // first: large scans keep about 1100 pixels or more across their shorter
    // side, enough for separator sheets and stamps of a centimetre and more.
    int firstLookDenominator(size_t i) const;

    // Image i has no colour (a grey JPEG, a black-and-white fax page): its
    // grey pixels are all of it.
    bool isGrey(size_t i) const;

    // Image i is black and white only (a fax page).
    bool isBilevel(size_t i) const { return slots_.at(i).image.encoding() == PageImage::Encoding::CcittFax; }

private:
    struct Slot {
        PageImage image;
        std::optional<Result<image::RgbaImage>> full;
        std::optional<Result<image::GreyImage>> greyFull;
        int reducedBy = 0;
        std::optional<Result<image::GreyImage>> greyReduced;
    };
    int page_ = 0;
    std::vector<Slot> slots_;
};

}  // namespace zerlino
