#include "core/image/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <gif_lib.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zerlino::image {

namespace {

std::string sizeText(int64_t w, int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

struct TjHandle {
    tjhandle h;
    explicit TjHandle(tjhandle handle) : h(handle) {}
    ~TjHandle() {
        if (h) tjDestroy(h);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

std::string tjError(tjhandle h) {
    return std::string("JPEG: ") + tjGetErrorStr2(h);
}

// CMYK samples as the JPEG decoder gives them (0 = no ink), naive conversion.
void cmykToRgba(const uint8_t* cmyk, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) {
        int c = cmyk[i * 4], m = cmyk[i * 4 + 1], y = cmyk[i * 4 + 2], k = cmyk[i * 4 + 3];
        out[i * 4] = static_cast<uint8_t>((255 - c) * (255 - k) / 255);
        out[i * 4 + 1] = static_cast<uint8_t>((255 - m) * (255 - k) / 255);
        out[i * 4 + 2] = static_cast<uint8_t>((255 - y) * (255 - k) / 255);
        out[i * 4 + 3] = 255;
    }
}

Result<RgbaImage> decodeJpegImpl(std::string_view data, int denominator) {
    TjHandle tj(tjInitDecompress());
    if (!tj.h) return fail("JPEG: Dekoder nicht verfügbar");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    auto* buf = reinterpret_cast<const unsigned char*>(data.data());
    if (tjDecompressHeader3(tj.h, buf, static_cast<unsigned long>(data.size()), &w, &h, &subsamp,
                            &colorspace) != 0)
        return fail(tjError(tj.h));
    ZR_TRY_VOID(checkImageSize(w, h));
    tjscalingfactor sf{1, denominator};
    int sw = TJSCALED(w, sf), sh = TJSCALED(h, sf);
    RgbaImage img;
    img.width = sw;
    img.height = sh;
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        std::vector<uint8_t> cmyk(static_cast<size_t>(sw) * sh * 4);
        if (tjDecompress2(tj.h, buf, static_cast<unsigned long>(data.size()), cmyk.data(), sw, 0, sh,
                          TJPF_CMYK, 0) != 0)
            return fail(tjError(tj.h));
        img.pixels.resize(cmyk.size());
        cmykToRgba(cmyk.data(), static_cast<size_t>(sw) * sh, img.pixels.data());
        return img;
    }
    img.pixels.resize(static_cast<size_t>(sw) * sh * 4);
    if (tjDecompress2(tj.h, buf, static_cast<unsigned long>(data.size()), img.pixels.data(), sw, 0, sh,
                      TJPF_RGBA, 0) != 0) {
        // Damaged entropy data still yields most of the picture; only a
        // fatal error makes the image unusable.
        if (tjGetErrorCode(tj.h) == TJERR_FATAL) return fail(tjError(tj.h));
    }
    return img;
}

Result<RgbaImage> decodePng(std::span<const uint8_t> data) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size()))
        return fail(std::string("PNG: ") + png.message);
    if (auto ok = checkImageSize(png.width, png.height); !ok) {
        png_image_free(&png);
        return std::unexpected(ok.error());
    }
    png.format = PNG_FORMAT_RGBA;
    RgbaImage img;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr)) {
        std::string msg = png.message;
        png_image_free(&png);
        return fail("PNG: " + msg);
    }
    return img;
}

std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text ? text : "Datei nicht lesbar");
}

struct GifReader {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

int gifRead(GifFileType* gif, GifByteType* out, int len) {
    auto* r = static_cast<GifReader*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(std::max(len, 0)), r->data.size() - r->pos);
    std::memcpy(out, r->data.data() + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

Result<RgbaImage> decodeGif(std::span<const uint8_t> data) {
    GifReader reader{data};
    int err = 0;
    GifFileType* gif = DGifOpen(&reader, gifRead, &err);
    if (!gif) return fail(gifError(err));
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> guard(gif, [](GifFileType* g) {
        int e = 0;
        DGifCloseFile(g, &e);
    });
    int transparent = -1;
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(gifError(gif->Error));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail("GIF: beschädigte Erweiterung");
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail("GIF: beschädigte Erweiterung");
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(gifError(gif->Error));
            const GifImageDesc& d = gif->Image;
            int64_t sw = std::max<int64_t>(gif->SWidth, d.Left + d.Width);
            int64_t sh = std::max<int64_t>(gif->SHeight, d.Top + d.Height);
            ZR_TRY_VOID(checkImageSize(sw, sh));
            if (d.Width <= 0 || d.Height <= 0) return fail("GIF: leeres Bild");
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            if (!map) return fail("GIF: keine Farbtabelle");
            std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
            std::vector<GifPixelType> idx(static_cast<size_t>(d.Width) * d.Height);
            auto readRow = [&](int row) -> bool {
                return DGifGetLine(gif, idx.data() + static_cast<size_t>(row) * d.Width, d.Width) != GIF_ERROR;
            };
            if (d.Interlace) {
                static const int offs[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int row = offs[pass]; row < d.Height; row += steps[pass])
                        if (!readRow(row)) return fail("GIF: beschädigte Bilddaten");
            } else {
                for (int row = 0; row < d.Height; ++row)
                    if (!readRow(row)) return fail("GIF: beschädigte Bilddaten");
            }
            RgbaImage img = ZR_TRY(makeImage(static_cast<int>(sw), static_cast<int>(sh)));
            for (int y = 0; y < d.Height; ++y) {
                uint8_t* out = img.row(d.Top + y) + static_cast<size_t>(d.Left) * 4;
                for (int x = 0; x < d.Width; ++x) {
                    int i = idx[static_cast<size_t>(y) * d.Width + x];
                    if (i == transparent) {
                        out[x * 4 + 3] = 0;
                        continue;
                    }
                    if (i < map->ColorCount) {
                        out[x * 4] = map->Colors[i].Red;
                        out[x * 4 + 1] = map->Colors[i].Green;
                        out[x * 4 + 2] = map->Colors[i].Blue;
                    }
                }
            }
            return img;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    return fail("GIF: kein Bild enthalten");
}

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

Result<RgbaImage> decodeWebp(std::span<const uint8_t> data) {
    int w = 0, h = 0;
    if (!WebPGetInfo(data.data(), data.size(), &w, &h)) return fail("WebP: Datei nicht lesbar");
    ZR_TRY_VOID(checkImageSize(w, h));
    RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * h * 4);
    if (!WebPDecodeRGBAInto(data.data(), data.size(), img.pixels.data(), img.pixels.size(), w * 4))
        return fail("WebP: Bilddaten nicht lesbar");
    return img;
}

struct OpjMem {
    std::span<const uint8_t> data;
    OPJ_OFF_T pos = 0;
};

OPJ_SIZE_T opjRead(void* buf, OPJ_SIZE_T n, void* user) {
    auto* m = static_cast<OpjMem*>(user);
    auto left = static_cast<OPJ_OFF_T>(m->data.size()) - m->pos;
    if (left <= 0) return static_cast<OPJ_SIZE_T>(-1);
    auto take = std::min<OPJ_SIZE_T>(n, static_cast<OPJ_SIZE_T>(left));
    std::memcpy(buf, m->data.data() + m->pos, take);
    m->pos += static_cast<OPJ_OFF_T>(take);
    return take;
}
OPJ_OFF_T opjSkip(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<OpjMem*>(user);
    m->pos += n;
    return n;
}
OPJ_BOOL opjSeek(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<OpjMem*>(user);
    if (n < 0 || n > static_cast<OPJ_OFF_T>(m->data.size())) return OPJ_FALSE;
    m->pos = n;
    return OPJ_TRUE;
}

int componentValue(const opj_image_comp_t& c, size_t i) {
    int v = c.data[i];
    if (c.sgnd) v += 1 << (c.prec - 1);
    if (c.prec > 8) v >>= (c.prec - 8);
    else if (c.prec < 8) v = v * 255 / ((1 << c.prec) - 1);
    return std::clamp(v, 0, 255);
}

Result<RgbaImage> decodeJpeg2000(std::span<const uint8_t> data) {
    bool jp2 = data.size() >= 12 && std::memcmp(data.data(), "\0\0\0\x0CjP  ", 8) == 0;
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
        opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), opj_destroy_codec);
    if (!codec) return fail("JPEG 2000: Dekoder nicht verfügbar");
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) return fail("JPEG 2000: Dekoder nicht verfügbar");
    OpjMem mem{data};
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_default_create(OPJ_TRUE),
                                                                   opj_stream_destroy);
    opj_stream_set_user_data(stream.get(), &mem, nullptr);
    opj_stream_set_user_data_length(stream.get(), data.size());
    opj_stream_set_read_function(stream.get(), opjRead);
    opj_stream_set_skip_function(stream.get(), opjSkip);
    opj_stream_set_seek_function(stream.get(), opjSeek);
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) return fail("JPEG 2000: Kopf nicht lesbar");
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> jimg(raw, opj_image_destroy);
    auto w = static_cast<int64_t>(raw->x1) - raw->x0, h = static_cast<int64_t>(raw->y1) - raw->y0;
    ZR_TRY_VOID(checkImageSize(w, h));
    if (w <= 0 || h <= 0 || raw->numcomps == 0) return fail("JPEG 2000: leeres Bild");
    if (!opj_decode(codec.get(), stream.get(), raw) || !opj_end_decompress(codec.get(), stream.get()))
        return fail("JPEG 2000: Bilddaten nicht lesbar");
    const auto& c0 = raw->comps[0];
    if (!c0.data) return fail("JPEG 2000: Bilddaten nicht lesbar");
    // Subsampled colour planes are not supported: such images are read as grey.
    unsigned n = std::min(raw->numcomps, 4u);
    for (unsigned i = 1; i < n; ++i)
        if (!raw->comps[i].data || raw->comps[i].w != c0.w || raw->comps[i].h != c0.h) n = 1;
    RgbaImage img = ZR_TRY(makeImage(static_cast<int>(c0.w), static_cast<int>(c0.h)));
    size_t count = static_cast<size_t>(c0.w) * c0.h;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = img.pixels.data() + i * 4;
        if (n >= 3) {
            p[0] = static_cast<uint8_t>(componentValue(raw->comps[0], i));
            p[1] = static_cast<uint8_t>(componentValue(raw->comps[1], i));
            p[2] = static_cast<uint8_t>(componentValue(raw->comps[2], i));
            if (n >= 4 && raw->color_space == OPJ_CLRSPC_CMYK) {
                int k = componentValue(raw->comps[3], i);
                for (int j = 0; j < 3; ++j) p[j] = static_cast<uint8_t>((255 - p[j]) * (255 - k) / 255);
            } else if (n >= 4 && raw->comps[3].alpha) {
                p[3] = static_cast<uint8_t>(componentValue(raw->comps[3], i));
            }
        } else {
            p[0] = p[1] = p[2] = static_cast<uint8_t>(componentValue(raw->comps[0], i));
        }
    }
    return img;
}

}  // namespace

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
    img.pixels.assign(static_cast<size_t>(width) * height * 4, 255);
    return img;
}

ImageFormat sniffFormat(std::span<const uint8_t> d) {
    auto starts = [&](std::string_view magic) {
        return d.size() >= magic.size() && std::memcmp(d.data(), magic.data(), magic.size()) == 0;
    };
    if (starts("\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n")) return ImageFormat::Png;
    if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::Gif;
    if (starts("II*\0") || starts("MM\0*")) return ImageFormat::Tiff;
    if (d.size() >= 12 && starts("RIFF") && std::memcmp(d.data() + 8, "WEBP", 4) == 0) return ImageFormat::WebP;
    if (starts(std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || starts("\xFF\x4F\xFF\x51"))
        return ImageFormat::Jpeg2000;
    return ImageFormat::Unknown;
}

Result<RgbaImage> decodeImage(std::span<const uint8_t> data) {
    switch (sniffFormat(data)) {
        case ImageFormat::Jpeg:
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

Result<JpegSize> jpegSize(std::string_view data) {
    TjHandle tj(tjInitDecompress());
    if (!tj.h) return fail("JPEG: Dekoder nicht verfügbar");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.h, reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<unsigned long>(data.size()), &w, &h, &subsamp, &colorspace) != 0)
        return fail(tjError(tj.h));
    return JpegSize{w, h, colorspace == TJCS_GRAY};
}

Result<GreyImage> decodeTiffGrey(std::span<const uint8_t> data, int denominator) {
    const int d = std::max(denominator, 1);
    if (auto bilevel = decodeBilevelTiffGrey(data, d)) return std::move(*bilevel);
    return greyOf(ZR_TRY(decodeTiff(data)), d);
}

Result<GreyImage> decodeJpegGrey(std::string_view data, int denominator) {
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)
        return fail("JPEG: nicht unterstützter Verkleinerungsfaktor");
    TjHandle tj(tjInitDecompress());
    if (!tj.h) return fail("JPEG: Dekoder nicht verfügbar");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    auto* buf = reinterpret_cast<const unsigned char*>(data.data());
    if (tjDecompressHeader3(tj.h, buf, static_cast<unsigned long>(data.size()), &w, &h, &subsamp,
                            &colorspace) != 0)
        return fail(tjError(tj.h));
    ZR_TRY_VOID(checkImageSize(w, h));
    // The decoder turns only grey and YCbCr/RGB data into grey itself.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return greyOf(ZR_TRY(decodeJpegImpl(data, denominator)));
    tjscalingfactor sf{1, denominator};
    GreyImage img;
    img.width = TJSCALED(w, sf);
    img.height = TJSCALED(h, sf);
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);
    if (tjDecompress2(tj.h, buf, static_cast<unsigned long>(data.size()), img.pixels.data(), img.width, 0,
                      img.height, TJPF_GRAY, 0) != 0) {
        if (tjGetErrorCode(tj.h) == TJERR_FATAL) return fail(tjError(tj.h));
    }
    return img;
}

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
    std::vector<uint32_t> sum(static_cast<size_t>(out.width) * 3);
    for (int y = 0; y < out.height; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        const int y0 = y * d, y1 = std::min(img.height, y0 + d);
        for (int sy = y0; sy < y1; ++sy) {
            const uint8_t* p = img.row(sy);
            uint32_t* s = sum.data();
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
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_add_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), _mm_srli_epi16(v, 8));
}
#endif

// Output columns [0, blocks) of one output row from rows r[0..d) (d 2 or 4),
// each a whole d x d block.
template <int D>
void reduceWholeBlocks(const uint8_t* const* r, uint8_t* o, int blocks) {
    constexpr unsigned kShift = D == 2 ? 2 : 4;
    int x = 0;
#if defined(__SSE2__)
    // 16 output pixels per round from 16 * D bytes of each row.
    for (; x + 16 <= blocks; x += 16) {
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            if constexpr (D == 2) {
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
                    quads[g] = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, _mm_set1_epi16(1)),
                                                            _mm_set1_epi32(8)),
                                              kShift);
                }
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
        o[x] = static_cast<uint8_t>((sum + (1u << (kShift - 1))) >> kShift);
    }
}

}  // namespace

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
            o[x] = static_cast<uint8_t>((sum[static_cast<size_t>(x)] + n / 2) / n);
        }
    }
    return out;
}

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the decoding call with the message.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpBack(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->back, 1);
}

// Warnings (damaged entropy data, a truncated file) are neither shown nor
// fatal: the decoder fills in and goes on, as TurboJPEG does.
void noMessage(j_common_ptr) {}

// The decoding of forEachJpegRgbRow. A jump back from libjpeg lands in this
// frame, which holds nothing with a destructor while libjpeg runs; the row
// buffer lives in the caller's. The outcome: 1 rows given, 0 not a
// three-component JPEG, -1 an error (in errors.message), -2 too large.
int decodeRgbRows(std::string_view data, JpegErrors& errors, std::vector<uint8_t>& line,
                  const std::function<void(int width, int height)>& start,
                  const std::function<void(int y, const uint8_t* rgb)>& row) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jumpBack;
    errors.mgr.output_message = noMessage;
    errors.message[0] = 0;
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    int outcome = 1;
    if (cinfo.num_components != 3 || (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_RGB))
        outcome = 0;
    else if (static_cast<int64_t>(cinfo.image_width) * cinfo.image_height > kMaxImagePixels)
        outcome = -2;
    if (outcome != 1) {
        jpeg_destroy_decompress(&cinfo);
        return outcome;
    }
    // TurboJPEG's defaults: accurate integer IDCT, smooth upsampling.
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&cinfo);
    line.resize(static_cast<size_t>(cinfo.output_width) * 3);
    start(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    JSAMPROW rowPointer = line.data();
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, &rowPointer, 1) != 1) break;
        row(y, line.data());
    }
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

}  // namespace

Result<bool> forEachJpegRgbRow(std::string_view data, const std::function<void(int width, int height)>& start,
                               const std::function<void(int y, const uint8_t* rgb)>& row) {
    JpegErrors errors;
    std::vector<uint8_t> line;
    switch (decodeRgbRows(data, errors, line, start, row)) {
        case 1: return true;
        case 0: return false;
        case -2: {
            auto size = jpegSize(data);
            if (size) ZR_TRY_VOID(checkImageSize(size->width, size->height));
            return fail("JPEG: Bild zu groß");
        }
        default: return fail(std::string("JPEG: ") + errors.message);
    }
}

Result<RgbaImage> decodeJpegReduced(std::string_view data, int denominator) {
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)
        return fail("JPEG: nicht unterstützter Verkleinerungsfaktor");
    return decodeJpegImpl(data, denominator);
}

Result<std::string> encodePng(const RgbaImage& img) {
    ZR_TRY_VOID(checkImageSize(img.width, img.height));
    bool opaque = true;
    for (size_t i = 3; i < img.pixels.size() && opaque; i += 4) opaque = img.pixels[i] == 255;
    std::vector<uint8_t> rgb;
    const void* src = img.pixels.data();
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(img.width);
    png.height = static_cast<png_uint_32>(img.height);
    png.format = PNG_FORMAT_RGBA;
    if (opaque) {
        rgb.resize(static_cast<size_t>(img.width) * img.height * 3);
        for (size_t i = 0, n = static_cast<size_t>(img.width) * img.height; i < n; ++i)
            std::memcpy(&rgb[i * 3], &img.pixels[i * 4], 3);
        src = rgb.data();
        png.format = PNG_FORMAT_RGB;
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, src, 0, nullptr))
        return fail(std::string("PNG: ") + png.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, src, 0, nullptr))
        return fail(std::string("PNG: ") + png.message);
    out.resize(size);
    return out;
}

Result<std::string> encodeJpeg(const RgbaImage& img, int quality) {
    ZR_TRY_VOID(checkImageSize(img.width, img.height));
    TjHandle tj(tjInitCompress());
    if (!tj.h) return fail("JPEG: Kodierer nicht verfügbar");
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.h, img.pixels.data(), img.width, 0, img.height, TJPF_RGBA, &buf, &size, TJSAMP_420,
                    std::clamp(quality, 1, 100), 0) != 0) {
        tjFree(buf);
        return fail(tjError(tj.h));
    }
    std::string out(reinterpret_cast<const char*>(buf), size);
    tjFree(buf);
    return out;
}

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
                out[x * 4 + k] = static_cast<uint8_t>(top + (bottom - top) * fy + 0.5f);
            }
        }
    }
    return dst;
}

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

std::vector<uint8_t> luminance(const RgbaImage& img) {
    std::vector<uint8_t> lum(static_cast<size_t>(std::max(img.width, 0)) * std::max(img.height, 0));
    const uint8_t* p = img.pixels.data();
    for (size_t i = 0; i < lum.size(); ++i, p += 4)
        lum[i] = static_cast<uint8_t>((p[0] * 306 + p[1] * 601 + p[2] * 117 + 512) >> 10);
    return lum;
}

}  // namespace zerlino::image
