#include "core/detect/blank_pixels.h"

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

// A grey pixel is an opaque colour with equal components.
inline Sample greySampleAt(const uint8_t* p) {
    const int v = *p;
    return Sample{v, v, v, 0.299 * v + 0.587 * v + 0.114 * v};
}

// The test over any pixel layout: `at(row, x)` gives the sample at column x.
template <typename RowFn, typename SampleFn>
bool visuallyBlank(int width, int height, int tolerance, RowFn rowOf, SampleFn at) {
    if (width <= 0 || height <= 0) return true;
    const int mx = width / 20, my = height / 20;
    double sum = 0;
    long count = 0;
    for (int y = my; y < height - my; y += kSampleStep) {
        const uint8_t* row = rowOf(y);
        for (int x = mx; x < width - mx; x += kSampleStep) {
            sum += at(row, x).lum;
            ++count;
        }
    }
    if (count == 0) return true;
    const double mean = sum / static_cast<double>(count);
    if (mean < kDarkestBlankMean) return false;
    const double limit = kBaseInkShare + kInkSharePerTolerance * static_cast<double>(tolerance);
    long ink = 0;
    for (int y = my; y < height - my; y += kSampleStep) {
        const uint8_t* row = rowOf(y);
        for (int x = mx; x < width - mx; x += kSampleStep) {
            Sample s = at(row, x);
            int colourfulness = std::max({s.r, s.g, s.b}) - std::min({s.r, s.g, s.b});
            if (s.lum < mean - kInkDarkerThanMean || colourfulness > kInkColourfulness) ++ink;
        }
        // The ink only grows: once past the limit the answer cannot change.
        if (static_cast<double>(ink) / static_cast<double>(count) >= limit) return false;
    }
    return static_cast<double>(ink) / static_cast<double>(count) < limit;
}

}  // namespace

bool IsImageVisuallyBlank(const image::RgbaImage& img, int tolerance) {
    return visuallyBlank(
        img.width, img.height, tolerance, [&](int y) { return img.row(y); },
        [](const uint8_t* row, int x) { return sampleAt(row + static_cast<size_t>(x) * 4); });
}

bool isGreyImageVisuallyBlank(const image::GreyImage& img, int tolerance) {
    return visuallyBlank(
        img.width, img.height, tolerance, [&](int y) { return img.row(y); },
        [](const uint8_t* row, int x) { return greySampleAt(row + x); });
}

bool isFirstPageImageBlank(PageImages& images, int tolerance) {
    for (size_t i = 0; i < images.size(); ++i) {
        // A grey scan needs no colour decoding: its grey plane is the image.
        if (images.isGrey(i)) {
            if (auto grey = images.grey(i, 1)) return isGreyImageVisuallyBlank(**grey, tolerance);
            return false;  // a JPEG or fax page: stored codecs become files as they are
        }
        auto pixels = images.pixels(i);
        if (pixels) return IsImageVisuallyBlank(**pixels, tolerance);
        // Stored codecs become files as they are, so the first file would be
        // this undecodable one; decoded kinds that fail never become files.
        auto enc = images.image(i).encoding();
        if (enc == PageImage::Encoding::Jpeg || enc == PageImage::Encoding::Jpeg2000 ||
            enc == PageImage::Encoding::CcittFax)
            return false;
    }
    return false;
}

}  // namespace zerlino
