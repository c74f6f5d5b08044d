// JPEG through TurboJPEG (whole images, scaled in the DCT domain, grey, encoding) and
// libjpeg-turbo's own interface (row by row).

#include "core/image/image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "core/image/internal/codecs.h"

namespace zerlino::image {

namespace {

// Owns one TurboJPEG handle and destroys it when the scope ends, including on every early fail
// return. Copying is deleted so only one owner ever calls tjDestroy.
struct TjHandle {
    tjhandle h;
    explicit TjHandle(tjhandle handle) : h(handle) {}
    ~TjHandle() {
        if (h) tjDestroy(h);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

// Reads the handle's last error text, so it must be called before the handle is destroyed.
std::string tjError(tjhandle h) {
    return std::string("JPEG: ") + tjGetErrorStr2(h);
}

// CMYK samples as the JPEG decoder gives them (0 = no ink), naive conversion.
void cmykToRgba(const uint8_t* cmyk, size_t count, uint8_t* out) {
    // Each channel is (255 - ink) scaled by (255 - k): c = 100 and k = 51 give 155 * 204 / 255 =
    // 124. Alpha is always opaque.
    for (size_t i = 0; i < count; ++i) {
        int c = cmyk[i * 4], m = cmyk[i * 4 + 1], y = cmyk[i * 4 + 2], k = cmyk[i * 4 + 3];
        out[i * 4] = static_cast<uint8_t>((255 - c) * (255 - k) / 255);
        out[i * 4 + 1] = static_cast<uint8_t>((255 - m) * (255 - k) / 255);
        out[i * 4 + 2] = static_cast<uint8_t>((255 - y) * (255 - k) / 255);
        out[i * 4 + 3] = 255;
    }
}

}  // namespace

// Checks the full, unscaled header size before any pixel buffer exists. TJSCALED rounds up, so a
// width of 1001 at denominator 8 gives (1001 + 7) / 8 = 126 columns.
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
    // TurboJPEG gives CMYK and YCCK data only as TJPF_CMYK, so they go through a separate buffer
    // and cmykToRgba. Here any decoding error fails the call, unlike the RGBA path below.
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
    // A pitch of 0 means tightly packed rows of sw * 4 bytes, the same layout the buffer was sized
    // for.
    if (tjDecompress2(tj.h, buf, static_cast<unsigned long>(data.size()), img.pixels.data(), sw, 0, sh,
                      TJPF_RGBA, 0) != 0) {
        // Damaged entropy data still yields most of the picture; only a
        // fatal error makes the image unusable.
        if (tjGetErrorCode(tj.h) == TJERR_FATAL) return fail(tjError(tj.h));
    }
    return img;
}

// Reads the header only. It does no size check, and the grey flag is set only for a TJCS_GRAY
// colour space.
Result<JpegSize> jpegSize(std::string_view data) {
    TjHandle tj(tjInitDecompress());
    if (!tj.h) return fail("JPEG: Dekoder nicht verfügbar");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.h, reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<unsigned long>(data.size()), &w, &h, &subsamp, &colorspace) != 0)
        return fail(tjError(tj.h));
    return JpegSize{w, h, colorspace == TJCS_GRAY};
}

// The denominator is checked here because decodeJpegImpl accepts any value.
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

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the decoding call with the message.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// cinfo->err points at errors.mgr, the first member of JpegErrors, so the cast reaches the whole
// struct. The message is formatted before the jump, while the decoder state is still intact.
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
    // Every libjpeg error raised below returns here with a nonzero value. That covers header
    // reading, start and scanline reads, and the struct is destroyed before -1 is returned.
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
    // Each row is RGB at the output width, 3 bytes per pixel.
    line.resize(static_cast<size_t>(cinfo.output_width) * 3);
    // start is called once, after jpeg_start_decompress has fixed the output dimensions and before
    // the first row.
    start(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    JSAMPROW rowPointer = line.data();
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        // If no row comes back, the loop stops and the remaining rows are never passed to row.
        if (jpeg_read_scanlines(&cinfo, &rowPointer, 1) != 1) break;
        row(y, line.data());
    }
    // Aborting, unlike finishing, does not require every scanline to have been read, so it also
    // works after the break above.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

}  // namespace

// Returns true once rows were delivered, false for data that is not three-component YCbCr or RGB,
// and an error otherwise.
Result<bool> forEachJpegRgbRow(std::string_view data, const std::function<void(int width, int height)>& start,
                               const std::function<void(int y, const uint8_t* rgb)>& row) {
    JpegErrors errors;
    std::vector<uint8_t> line;
    switch (decodeRgbRows(data, errors, line, start, row)) {
        case 1: return true;
        case 0: return false;
        case -2: {
            // For a too-large image, checkImageSize's own error is returned when the header is
            // readable. The generic message is the fallback.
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

// The quality is clamped, so 0 becomes 1 and 150 becomes 100. Chroma is always subsampled 4:2:0.
Result<std::string> encodeJpeg(const RgbaImage& img, int quality) {
    ZR_TRY_VOID(checkImageSize(img.width, img.height));
    TjHandle tj(tjInitCompress());
    if (!tj.h) return fail("JPEG: Kodierer nicht verfügbar");
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.h, img.pixels.data(), img.width, 0, img.height, TJPF_RGBA, &buf, &size, TJSAMP_420,
                    std::clamp(quality, 1, 100), 0) != 0) {
        // tjCompress2 allocates the output buffer, so it is freed on failure as well as after
        // being copied.
        tjFree(buf);
        return fail(tjError(tj.h));
    }
    std::string out(reinterpret_cast<const char*>(buf), size);
    tjFree(buf);
    return out;
}

}  // namespace zerlino::image
