/*
 * Judges from pixels whether a page picture is blank. IsImageVisuallyBlank samples every fourth
 * pixel in each direction inside a margin of one twentieth of each side. It rejects pictures whose
 * mean luminance is too dark, then counts ink samples and compares their share with a limit that
 * grows with the tolerance. isFirstPageImageBlank applies this test to the first image of a page
 * that decodes.
 */
#include "core/pdf/blank_pixels.h"

#include <algorithm>

#include "core/pdf/page_images.h"

namespace zerlino {

namespace {

constexpr int kSampleStep = 4;
constexpr double kDarkestBlankMean = 150.0;
constexpr double kInkDarkerThanMean = 35.0;
constexpr int kInkColourfulness = 30;
constexpr double kBaseInkShare = 0.0002;
constexpr double kInkSharePerTolerance = 0.00025;

struct Sample {
    int r, g, b;
    double lum;
};

// Colour as 8-bit values of the alpha-premultiplied colour (16-bit
// premultiplied value shifted right by 8), as transparent areas of an
// image count as black.
inline Sample sampleAt(const uint8_t* p) {
    // Example: channel 200 at alpha 128 widens to 51400, scales to 25800 and shifts to 100; alpha
    // 0 gives 0 whatever the colour.
    auto premul = [a = static_cast<uint32_t>(p[3])](uint8_t c) {
        uint32_t v = c;
        v |= v << 8;
        v = v * a / 0xFF;
        return static_cast<int>(v >> 8);
    };
    Sample s{premul(p[0]), premul(p[1]), premul(p[2]), 0};
    s.lum = 0.299 * s.r + 0.587 * s.g + 0.114 * s.b;
    return s;
}

}  // namespace

bool IsImageVisuallyBlank(const image::RgbaImage& img, int tolerance) {
    if (img.width <= 0 || img.height <= 0) return true;
    const int mx = img.width / 20, my = img.height / 20;
    double sum = 0;
    long count = 0;
    for (int y = my; y < img.height - my; y += kSampleStep) {
        const uint8_t* row = img.row(y);
        for (int x = mx; x < img.width - mx; x += kSampleStep) {
            sum += sampleAt(row + static_cast<size_t>(x) * 4).lum;
            ++count;
        }
    }
    if (count == 0) return true;
    const double mean = sum / static_cast<double>(count);
    // A picture this dark on average is never blank, however even it is.
    if (mean < kDarkestBlankMean) return false;
    long ink = 0;
    for (int y = my; y < img.height - my; y += kSampleStep) {
        const uint8_t* row = img.row(y);
        for (int x = mx; x < img.width - mx; x += kSampleStep) {
            Sample s = sampleAt(row + static_cast<size_t>(x) * 4);
            int colourfulness = std::max({s.r, s.g, s.b}) - std::min({s.r, s.g, s.b});
            // A sample is ink when it is clearly darker than the picture's own mean or clearly
            // coloured, so an even paper tone does not count.
            if (s.lum < mean - kInkDarkerThanMean || colourfulness > kInkColourfulness) ++ink;
        }
    }
    // Example: tolerance 4 allows a share below 0.0012, so among 10,000 samples at most 11 ink
    // samples still leave the page blank.
    return static_cast<double>(ink) / static_cast<double>(count) <
           kBaseInkShare + kInkSharePerTolerance * static_cast<double>(tolerance);
}

bool isFirstPageImageBlank(PageImages& images, int tolerance) {
    for (size_t i = 0; i < images.size(); ++i) {
        auto pixels = images.pixels(i);
        if (pixels) return IsImageVisuallyBlank(**pixels, tolerance);
        // Stored codecs become files as they are, so the first file would be
        // this undecodable one; decoded kinds that fail never become files.
        auto enc = images.image(i).encoding();
        if (enc == PageImage::Encoding::Jpeg || enc == PageImage::Encoding::Jpeg2000 ||
            enc == PageImage::Encoding::CcittFax)
            return false;
    }
    // A page with no images, or with only undecodable images of the other kinds, counts as not
    // blank.
    return false;
}

}  // namespace zerlino
