// What every image goes through whatever its format: the size limit, the
// format by content and the decoder for it, grey planes, reductions and
// scaling. Each codec is a file of its own beside this one.

#include "core/image/image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/image/internal/codecs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zerlino::image {

namespace {

std::string sizeText(int64_t w, int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

}  // namespace

// Sides and their product are tested, each with ">", so 10000 x 10000 (exactly the limit) passes
// and 20000 x 6000 (120 million) is refused. int64 keeps the product from overflowing for any
// int-sized sides.
Result<> checkImageSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return fail("Bild hat keine Fläche (" + sizeText(width, height) + ")");
    if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels)
        return fail("Bild zu groß (" + sizeText(width, height) + " Pixel)");
    return {};
}

Result<RgbaImage> makeImage(int width, int height) {
    ZR_TRY_VOID(checkImageSize(width, height));
    RgbaImage img;
    img.width = width;
    img.height = height;
    // Every byte set to 255 gives white with full alpha, which decoders rely on for pixels they do
    // not write.
    img.pixels.assign(static_cast<size_t>(width) * height * 4, 255);
    return img;
}

// The format is chosen only by leading signature bytes, tested in this order; the file name plays
// no part. Too short an input matches nothing and gives Unknown.
ImageFormat sniffFormat(std::span<const uint8_t> d) {
    auto starts = [&](std::string_view magic) {
        return d.size() >= magic.size() && std::memcmp(d.data(), magic.data(), magic.size()) == 0;
    };
    if (starts("\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n")) return ImageFormat::Png;
    if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::Gif;
    if (starts("II*\0") || starts("MM\0*")) return ImageFormat::Tiff;
    // WebP is a RIFF container with "WEBP" at offset 8, so twelve bytes are required first.
    if (d.size() >= 12 && starts("RIFF") && std::memcmp(d.data() + 8, "WEBP", 4) == 0) return ImageFormat::WebP;
    // The JP2 signature contains NUL bytes, so its length is given explicitly; a plain C string
    // would stop at the first NUL. The second test is the signature of a bare codestream.
    if (starts(std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || starts("\xFF\x4F\xFF\x51"))
        return ImageFormat::Jpeg2000;
    return ImageFormat::Unknown;
}

Result<RgbaImage> decodeImage(std::span<const uint8_t> data) {
    switch (sniffFormat(data)) {
        case ImageFormat::Jpeg:
            // JPEG alone goes through decodeJpegImpl, with the bytes viewed as chars and the
            // argument 1; the other formats take the span directly.
            return decodeJpegImpl({reinterpret_cast<const char*>(data.data()), data.size()}, 1);
        case ImageFormat::Png: return decodePng(data);
        case ImageFormat::Gif: return decodeGif(data);
        case ImageFormat::Tiff: return decodeTiff(data);
        case ImageFormat::WebP: return decodeWebp(data);
        case ImageFormat::Jpeg2000: return decodeJpeg2000(data);
        case ImageFormat::Unknown: break;
    }
    return fail("unbekanntes Bildformat");
}

// The output is ceil(width / d) x ceil(height / d), and d below 1 is treated as 1. The weights
// 306, 601 and 117 sum to 1024, approximating 0.299, 0.587 and 0.114, and adding 512n rounds to
// nearest. A white 2 x 2 block: (1020 * 1024 + 2048) / 4096 = 255.
GreyImage greyOf(const RgbaImage& img, int d) {
    GreyImage out;
    if (img.empty()) return out;
    d = std::max(d, 1);
    out.width = (img.width + d - 1) / d;
    out.height = (img.height + d - 1) / d;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    // Red, green and blue are summed per block first and weighed once: the
    // luminance of the block's mean colour.
    auto weigh = [](uint64_t r, uint64_t g, uint64_t b, uint64_t n) {
        return static_cast<uint8_t>((r * 306 + g * 601 + b * 117 + 512 * n) / (1024 * n));
    };
    if (d == 2) {  // the common case, in one pass over pairs of rows
        for (int y = 0; y < out.height; ++y) {
            const uint8_t* r0 = img.row(2 * y);
            // An odd last row pairs with itself: counted twice, same mean.
            const uint8_t* r1 = img.row(std::min(2 * y + 1, img.height - 1));
            uint8_t* o = out.pixels.data() + static_cast<size_t>(y) * out.width;
            // Whole horizontal pairs, 8 bytes (two RGBA pixels) per step in each row.
            const int pairs = img.width / 2;
            for (int x = 0; x < pairs; ++x) {
                const uint8_t* a = r0 + 8 * x;
                const uint8_t* b = r1 + 8 * x;
                const unsigned red = a[0] + a[4] + b[0] + b[4], green = a[1] + a[5] + b[1] + b[5],
                               blue = a[2] + a[6] + b[2] + b[6];
                o[x] = weigh(red, green, blue, 4);
            }
            if (pairs < out.width) {  // odd width: the last column alone
                const uint8_t* a = r0 + 8 * pairs;
                const uint8_t* b = r1 + 8 * pairs;
                o[pairs] = weigh(a[0] + b[0], a[1] + b[1], a[2] + b[2], 2);
            }
        }
        return out;
    }
    // Per output row, three sums per output column accumulate over the up to d source rows of the
    // block row.
    std::vector<uint32_t> sum(static_cast<size_t>(out.width) * 3);
    for (int y = 0; y < out.height; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        const int y0 = y * d, y1 = std::min(img.height, y0 + d);
        for (int sy = y0; sy < y1; ++sy) {
            const uint8_t* p = img.row(sy);
            uint32_t* s = sum.data();
            // sx and p run on across output columns, so each source pixel is visited once per row,
            // block after block.
            for (int x = 0, sx = 0; x < out.width; ++x, s += 3)
                for (const int end = std::min(img.width, sx + d); sx < end; ++sx, p += 4) {
                    s[0] += p[0];
                    s[1] += p[1];
                    s[2] += p[2];
                }
        }
        uint8_t* o = out.pixels.data() + static_cast<size_t>(y) * out.width;
        const uint32_t* s = sum.data();
        for (int x = 0; x < out.width; ++x, s += 3) {
            // n is the real pixel count of the block, smaller at the right and bottom edges. With
            // width 10 and d 4, the last column block covers 10 - 8 = 2 columns.
            const uint64_t n = static_cast<uint64_t>(y1 - y0) * (std::min(img.width, (x + 1) * d) - x * d);
            o[x] = weigh(s[0], s[1], s[2], n);
        }
    }
    return out;
}

namespace {

// Halving and quartering, the reductions every scan goes through: block sums
// of whole blocks, rounded by a shift, sixteen source bytes at a time. The
// same values as the general loop gives ((sum + n / 2) / n).
#if defined(__SSE2__)
// Pixel pairs of one row as 16-bit sums: the even byte of each lane plus the
// odd one.
inline __m128i pairSums(const uint8_t* p) {
    // Loads 16 grey bytes. Masking keeps the low byte of each 16-bit lane and shifting brings down
    // the high byte, so their sum is two neighbouring pixels; 8 sums result.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_add_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), _mm_srli_epi16(v, 8));
}
#endif

// Output columns [0, blocks) of one output row from rows r[0..d) (d 2 or 4),
// each a whole d x d block.
template <int D>
void reduceWholeBlocks(const uint8_t* const* r, uint8_t* o, int blocks) {
    // A block of 4 pixels divides by shifting 2, a block of 16 by shifting 4. The added half (2 or
    // 8) rounds the same way as (sum + n / 2) / n.
    constexpr unsigned kShift = D == 2 ? 2 : 4;
    int x = 0;
#if defined(__SSE2__)
    // 16 output pixels per round from 16 * D bytes of each row.
    for (; x + 16 <= blocks; x += 16) {
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            if constexpr (D == 2) {
                // Eight outputs per half need 16 source bytes from each of the two rows, starting
                // at byte (x + 8h) * 2.
                const size_t at = static_cast<size_t>(x + 8 * h) * 2;
                half[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(pairSums(r[0] + at), pairSums(r[1] + at)),
                                                       _mm_set1_epi16(2)),
                                         kShift);
            } else {
                // Two groups of 16 bytes make 8 outputs: pair sums over the
                // four rows, then neighbouring pairs added as 32-bit lanes.
                __m128i quads[2];
                for (int g = 0; g < 2; ++g) {
                    const size_t at = static_cast<size_t>(x + 8 * h + 4 * g) * 4;
                    __m128i pairs = _mm_add_epi16(_mm_add_epi16(pairSums(r[0] + at), pairSums(r[1] + at)),
                                                  _mm_add_epi16(pairSums(r[2] + at), pairSums(r[3] + at)));
                    // madd with ones adds neighbouring 16-bit pair sums into one 32-bit lane,
                    // giving the full 4 x 4 block sum. Its maximum of 4080 fits easily.
                    quads[g] = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, _mm_set1_epi16(1)),
                                                            _mm_set1_epi32(8)),
                                              kShift);
                }
                // Values are at most 255 after the shift, so signed saturation never alters them.
                half[h] = _mm_packs_epi32(quads[0], quads[1]);
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(half[0], half[1]));
    }
#endif
    for (; x < blocks; ++x) {
        unsigned sum = 0;
        for (int k = 0; k < D; ++k)
            for (int i = 0; i < D; ++i) sum += r[k][x * D + i];
        // The same rounding as the vector path. For D 2 and block 1, 2, 3, 4: (10 + 2) >> 2 = 3,
        // the same as (10 + 2) / 4.
        o[x] = static_cast<uint8_t>((sum + (1u << (kShift - 1))) >> kShift);
    }
}

}  // namespace

// d of 1 or less returns an unchanged copy. For d 2 or 4, full-height block rows take the
// whole-block path for the first width / d columns. Only the leftover right column, a short bottom
// block row, or other values of d use the summing loop.
GreyImage reduceGrey(const GreyImage& src, int d) {
    if (d <= 1 || src.empty()) return src;
    GreyImage out;
    out.width = (src.width + d - 1) / d;
    out.height = (src.height + d - 1) / d;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    std::vector<unsigned> sum(static_cast<size_t>(out.width));
    const bool shifted = d == 2 || d == 4;
    for (int y = 0; y < out.height; ++y) {
        const int y0 = y * d, y1 = std::min(src.height, y0 + d);
        uint8_t* o = out.pixels.data() + static_cast<size_t>(y) * out.width;
        // Whole blocks the quick way; the ragged right column and bottom row
        // (and any other reduction) by the general loop below.
        int from = 0;
        if (shifted && y1 - y0 == d) {
            const uint8_t* rows[4] = {src.row(y0), src.row(y0 + 1), nullptr, nullptr};
            if (d == 4) {
                rows[2] = src.row(y0 + 2);
                rows[3] = src.row(y0 + 3);
                reduceWholeBlocks<4>(rows, o, src.width / 4);
            } else {
                reduceWholeBlocks<2>(rows, o, src.width / 2);
            }
            // from is the number of whole blocks. When the width divides by d it equals out.width,
            // and the row is already finished.
            from = src.width / d;
        }
        if (from == out.width) continue;
        std::fill(sum.begin(), sum.end(), 0);
        for (int sy = y0; sy < y1; ++sy) {
            const uint8_t* p = src.row(sy);
            for (int x = from, sx = from * d; x < out.width; ++x) {
                unsigned acc = 0;
                for (const int end = std::min(src.width, sx + d); sx < end; ++sx) acc += p[sx];
                sum[static_cast<size_t>(x)] += acc;
            }
        }
        for (int x = from; x < out.width; ++x) {
            const unsigned n = static_cast<unsigned>((y1 - y0) * (std::min(src.width, (x + 1) * d) - x * d));
            // Rounded mean over the real block size n, matching the shift path for whole blocks.
            o[x] = static_cast<uint8_t>((sum[static_cast<size_t>(x)] + n / 2) / n);
        }
    }
    return out;
}

// Pixel centres are aligned: destination x maps to (x + 0.5) * scale - 0.5, clamped into the
// source. Scaling 4 wide to 2 samples source positions 0.5 and 2.5. Scaling 2 to 4 clamps the
// first position from -0.25 to 0.
RgbaImage scaleBilinear(const RgbaImage& src, int width, int height) {
    RgbaImage dst;
    if (width < 1 || height < 1 || src.empty()) return dst;
    dst.width = width;
    dst.height = height;
    dst.pixels.resize(static_cast<size_t>(width) * height * 4);
    const double sx = static_cast<double>(src.width) / width;
    const double sy = static_cast<double>(src.height) / height;
    std::vector<int> x0(static_cast<size_t>(width)), x1(static_cast<size_t>(width));
    std::vector<float> fx(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // x1 is clamped to the last column, so at the right edge both samples are the same pixel.
        double p = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(src.width - 1));
        x0[x] = static_cast<int>(p);
        x1[x] = std::min(x0[x] + 1, src.width - 1);
        fx[x] = static_cast<float>(p - x0[x]);
    }
    for (int y = 0; y < height; ++y) {
        double p = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(src.height - 1));
        int y0 = static_cast<int>(p);
        int y1 = std::min(y0 + 1, src.height - 1);
        float fy = static_cast<float>(p - y0);
        const uint8_t* r0 = src.row(y0);
        const uint8_t* r1 = src.row(y1);
        uint8_t* out = dst.row(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* a = r0 + x0[x] * 4;
            const uint8_t* b = r0 + x1[x] * 4;
            const uint8_t* c = r1 + x0[x] * 4;
            const uint8_t* d = r1 + x1[x] * 4;
            for (int k = 0; k < 4; ++k) {
                float top = a[k] + (b[k] - a[k]) * fx[x];
                float bottom = c[k] + (d[k] - c[k]) * fx[x];
                // All four channels, alpha included, are interpolated on the straight (not
                // premultiplied) values, and 0.5 is added for rounding.
                out[x * 4 + k] = static_cast<uint8_t>(top + (bottom - top) * fy + 0.5f);
            }
        }
    }
    return dst;
}

// Output is ceil(width / d) x ceil(height / d). count holds the real number of source pixels per
// output column, so edge blocks average only what they cover. Alpha is averaged like the colours.
RgbaImage reduceByAveraging(const RgbaImage& src, int d) {
    if (d <= 1 || src.empty()) return src;
    RgbaImage dst;
    dst.width = (src.width + d - 1) / d;
    dst.height = (src.height + d - 1) / d;
    dst.pixels.resize(static_cast<size_t>(dst.width) * dst.height * 4);
    std::vector<unsigned> sum(static_cast<size_t>(dst.width) * 4);
    std::vector<unsigned> count(static_cast<size_t>(dst.width));
    for (int y = 0; y < dst.height; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        std::fill(count.begin(), count.end(), 0);
        // The bottom block row stops at src.height, so a short last block row is averaged over
        // fewer rows.
        for (int sy = y * d; sy < std::min(src.height, (y + 1) * d); ++sy) {
            const uint8_t* p = src.row(sy);
            for (int sx = 0; sx < src.width; ++sx, p += 4) {
                size_t x = static_cast<size_t>(sx / d);
                for (int k = 0; k < 4; ++k) sum[x * 4 + k] += p[k];
                ++count[x];
            }
        }
        uint8_t* out = dst.row(y);
        for (size_t x = 0; x < count.size(); ++x)
            for (int k = 0; k < 4; ++k)
                out[x * 4 + k] = static_cast<uint8_t>((sum[x * 4 + k] + count[x] / 2) / count[x]);
    }
    return dst;
}

// Same weights as greyOf, per pixel, rounded by +512 before the shift. Pure red 255 gives (78030 +
// 512) >> 10 = 76. A negative width or height gives an empty plane.
std::vector<uint8_t> luminance(const RgbaImage& img) {
    std::vector<uint8_t> lum(static_cast<size_t>(std::max(img.width, 0)) * std::max(img.height, 0));
    const uint8_t* p = img.pixels.data();
    for (size_t i = 0; i < lum.size(); ++i, p += 4)
        lum[i] = static_cast<uint8_t>((p[0] * 306 + p[1] * 601 + p[2] * 117 + 512) >> 10);
    return lum;
}

}  // namespace zerlino::image
