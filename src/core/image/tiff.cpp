// TIFF through libtiff (CCITT fax included), read from memory.

#include "core/image/image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <tiffio.h>

#include "core/image/internal/codecs.h"

namespace zerlino::image {

namespace {

struct TiffMem {
    std::span<const uint8_t> data;
    toff_t pos = 0;
};

tsize_t tiffRead(thandle_t h, tdata_t buf, tsize_t size) {
    auto* m = static_cast<TiffMem*>(h);
    if (m->pos >= m->data.size() || size <= 0) return 0;
    size_t n = std::min(static_cast<size_t>(size), static_cast<size_t>(m->data.size() - m->pos));
    std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<tsize_t>(n);
}
tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<TiffMem*>(h);
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->data.size();
    m->pos = base + off;
    return m->pos;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffMem*>(h)->data.size(); }
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

void silenceTiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

// Opens a TIFF held in memory; `mem` must outlive the handle. Null when
// libtiff cannot read the file's header.
TiffHandle openTiff(TiffMem& mem) {
    silenceTiff();
    return TiffHandle(TIFFClientOpen("memory", "rm", &mem, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                     tiffMap, tiffUnmap),
                      TIFFClose);
}

}  // namespace

Result<RgbaImage> decodeTiff(std::span<const uint8_t> data) {
    TiffMem mem{data};
    TiffHandle guard = openTiff(mem);
    if (!guard) return fail("TIFF: Datei nicht lesbar");
    TIFF* tif = guard.get();
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0) return fail("TIFF: leeres Bild");
    ZR_TRY_VOID(checkImageSize(w, h));
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return fail("TIFF: Bilddaten nicht lesbar");
    RgbaImage img;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.pixels.resize(raster.size() * 4);
    for (size_t i = 0; i < raster.size(); ++i) {
        img.pixels[i * 4] = static_cast<uint8_t>(TIFFGetR(raster[i]));
        img.pixels[i * 4 + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
        img.pixels[i * 4 + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
        img.pixels[i * 4 + 3] = static_cast<uint8_t>(TIFFGetA(raster[i]));
    }
    return img;
}

namespace {

// A one-bit, one-sample TIFF read row by row into grey block means: only
// one row of the full size is ever unpacked. Nothing when the TIFF has
// another pixel layout.
std::optional<Result<GreyImage>> decodeBilevelTiffGrey(std::span<const uint8_t> data, int d) {
    TiffMem mem{data};
    TiffHandle guard = openTiff(mem);
    if (!guard) return fail("TIFF: Datei nicht lesbar");
    TIFF* tif = guard.get();
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
    if (bits != 1 || samples != 1 || TIFFIsTiled(tif) ||
        (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK))
        return std::nullopt;
    if (w == 0 || h == 0) return fail("TIFF: leeres Bild");
    ZR_TRY_VOID(checkImageSize(w, h));
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (lineSize < (width + 7) / 8) return fail("TIFF: Bilddaten nicht lesbar");
    // The tables below take the bytes as stored and invert them where a 0
    // bit is white, so that a 1 bit is white. The bits past the width are
    // not pixels: they are set to black.
    const uint8_t invert = photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0x00;
    const int bytes = (width + 7) / 8;
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << (bytes * 8 - width));
    // Each byte unpacked to eight grey pixels at once.
    std::array<std::array<uint8_t, 8>, 256> unpack{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i) unpack[b][i] = ((b ^ invert) >> (7 - i)) & 1 ? 255 : 0;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    GreyImage out;
    out.width = (width + d - 1) / d;
    out.height = (height + d - 1) / d;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    // Reduced: the white pixels of each block counted a byte at a time. The
    // blocks of one byte (8 / d of them) each have a lane of 8 bits in a
    // 32-bit counter; a block holds at most 64 pixels.
    const bool lanes = d > 1 && 8 % d == 0;
    const int perByte = lanes ? 8 / d : 1;
    std::array<uint32_t, 256> whiteIn{};
    if (lanes)
        for (int b = 0; b < 256; ++b)
            for (int j = 0; j < perByte; ++j) {
                const int group = ((b ^ invert) >> (8 - d * (j + 1))) & ((1 << d) - 1);
                whiteIn[b] += static_cast<uint32_t>(__builtin_popcount(group)) << (8 * j);
            }
    std::vector<uint32_t> counts(lanes ? static_cast<size_t>(bytes) : 0);
    // The grey of a whole block by its white pixels.
    const unsigned blockPixels = static_cast<unsigned>(d) * static_cast<unsigned>(d);
    std::vector<uint8_t> levelOf(d > 1 ? blockPixels + 1 : 0);
    for (unsigned white = 0; white < levelOf.size(); ++white)
        levelOf[white] = static_cast<uint8_t>((white * 255 + blockPixels / 2) / blockPixels);
    // Any other reduction: rows unpacked, then summed as reduceGrey does.
    std::vector<uint8_t> grey(!lanes && d > 1 ? static_cast<size_t>(bytes) * 8 : 0);
    std::vector<unsigned> sum(!lanes && d > 1 ? static_cast<size_t>(out.width) : 0);
    for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0)
            return fail("TIFF: Bilddaten nicht lesbar");
        uint8_t& last = line[static_cast<size_t>(bytes) - 1];
        last = static_cast<uint8_t>(((last ^ invert) & lastMask) ^ invert);
        if (d == 1 || !lanes) {
            uint8_t* dst = d == 1 ? out.pixels.data() + static_cast<size_t>(y) * width : grey.data();
            const int whole = width / 8;
            for (int i = 0; i < whole; ++i) std::memcpy(dst + 8 * i, unpack[line[i]].data(), 8);
            for (int x = whole * 8; x < width; ++x) dst[x] = unpack[line[x / 8]][x % 8];
            if (d == 1) continue;
            for (int x = 0, sx = 0; x < out.width; ++x) {
                unsigned acc = 0;
                for (const int end = std::min(width, sx + d); sx < end; ++sx) acc += grey[sx];
                sum[static_cast<size_t>(x)] += acc;
            }
        } else {
            for (int i = 0; i < bytes; ++i) counts[static_cast<size_t>(i)] += whiteIn[line[static_cast<size_t>(i)]];
        }
        const int y0 = (y / d) * d;
        if (y - y0 + 1 < d && y + 1 < height) continue;
        uint8_t* o = out.pixels.data() + static_cast<size_t>(y / d) * out.width;
        const bool fullRows = y + 1 - y0 == d;
        auto put = [&](int x, unsigned white) {
            if (fullRows && (x + 1) * d <= width) {
                o[x] = levelOf[white];
                return;
            }
            const unsigned n = static_cast<unsigned>((y + 1 - y0) * (std::min(width, (x + 1) * d) - x * d));
            o[x] = static_cast<uint8_t>((white * 255 + n / 2) / n);
        };
        if (lanes) {
            int x = 0;
            if (fullRows)  // whole blocks: their grey from the table
                for (int i = 0; i < width / 8; ++i) {
                    uint32_t c = counts[static_cast<size_t>(i)];
                    for (int j = 0; j < perByte; ++j, c >>= 8) o[x++] = levelOf[c & 0xFF];
                }
            for (; x < out.width; ++x) put(x, (counts[static_cast<size_t>(x / perByte)] >> (8 * (x % perByte))) & 0xFF);
        } else {
            for (int x = 0; x < out.width; ++x) put(x, sum[static_cast<size_t>(x)] / 255);
        }
        std::fill(counts.begin(), counts.end(), 0);
        std::fill(sum.begin(), sum.end(), 0);
    }
    return out;
}

}  // namespace

Result<GreyImage> decodeTiffGrey(std::span<const uint8_t> data, int denominator) {
    const int d = std::max(denominator, 1);
    if (auto bilevel = decodeBilevelTiffGrey(data, d)) return std::move(*bilevel);
    return greyOf(ZR_TRY(decodeTiff(data)), d);
}

}  // namespace zerlino::image
