#include "core/detect/blank_pixels.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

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

// The test of a colour JPEG decoded row by row, keeping only the samples
// (every 4th pixel of every 4th row inside the margins, three bytes each): a
// 600 dpi colour page is 139 MB as RGBA, its samples 5 MB. The same samples,
// so the same answer, as the test of the decoded image. None when the image
// is no colour JPEG or does not decode this way.
std::optional<bool> colourJpegVisuallyBlank(const PageImage& img, int tolerance) {
    int width = 0, height = 0, mx = 0, my = 0;
    size_t columns = 0;
    std::vector<uint8_t> samples;
    auto sampledRow = [&](int y) { return samples.data() + static_cast<size_t>((y - my) / kSampleStep) * columns * 3; };
    auto decoded = img.forEachRgbRow(
        [&](int w, int h) {
            width = w;
            height = h;
            mx = w / 20;
            my = h / 20;
            auto steps = [](int span) { return span > 0 ? static_cast<size_t>((span + kSampleStep - 1) / kSampleStep) : 0; };
            columns = steps(w - 2 * mx);
            samples.assign(columns * steps(h - 2 * my) * 3, 0);
        },
        [&](int y, const uint8_t* rgb) {
            if (y < my || y >= height - my || (y - my) % kSampleStep != 0) return;
            uint8_t* out = sampledRow(y);
            for (int x = mx; x < width - mx; x += kSampleStep, out += 3) std::memcpy(out, rgb + static_cast<size_t>(x) * 3, 3);
        });
    if (!decoded || !*decoded) return std::nullopt;
    return visuallyBlank(width, height, tolerance, sampledRow, [&](const uint8_t* row, int x) {
        const uint8_t* p = row + static_cast<size_t>((x - mx) / kSampleStep) * 3;
        return Sample{p[0], p[1], p[2], 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]};
    });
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
        if (const image::RgbaImage* decoded = images.pixelsIfDecoded(i)) return IsImageVisuallyBlank(*decoded, tolerance);
        // A colour scan is looked at row by row rather than held whole.
        if (auto blank = colourJpegVisuallyBlank(images.image(i), tolerance)) return *blank;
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
