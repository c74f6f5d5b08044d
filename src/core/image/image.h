#pragma once
// Raster images: one RGBA type that every decoder produces, decoding by
// content (JPEG, PNG, GIF, TIFF including CCITT fax, WebP), PNG and JPEG
// encoding, and bilinear scaling.
//
// Every decoder reads the image size first and refuses images above
// kMaxImagePixels before it allocates anything, so a forged header cannot
// make us allocate gigabytes.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/error.h"

namespace zerlino::image {

// 100 million pixels: an A3 page at 600 dpi (70 MP) fits with room to spare.
inline constexpr int64_t kMaxImagePixels = 100'000'000;

// 8-bit RGBA, rows top to bottom without padding, not premultiplied.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width * 4; }
    const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
};

// Checks a size against kMaxImagePixels; the error names the size.
Result<> checkImageSize(int64_t width, int64_t height);

// A white, opaque image of the given size (refused above the pixel limit).
Result<RgbaImage> makeImage(int width, int height);

enum class ImageFormat { Unknown, Jpeg, Png, Gif, Tiff, WebP, Jpeg2000 };

// The format recognised from the first bytes of an image file.
ImageFormat sniffFormat(std::span<const uint8_t> data);
inline ImageFormat sniffFormat(std::string_view data) {
    return sniffFormat({reinterpret_cast<const uint8_t*>(data.data()), data.size()});
}

// Decodes JPEG, PNG, GIF (first frame), TIFF (first page; CCITT G3/G4
// included) and WebP, recognised by content. Anything else is an error.
Result<RgbaImage> decodeImage(std::span<const uint8_t> data);
inline Result<RgbaImage> decodeImage(std::string_view data) {
    return decodeImage({reinterpret_cast<const uint8_t*>(data.data()), data.size()});
}

// Width and height of a JPEG from its header alone, and whether it holds
// one grey component only.
struct JpegSize {
    int width = 0;
    int height = 0;
    bool grey = false;
};
Result<JpegSize> jpegSize(std::string_view data);

// Decodes a JPEG reduced in the DCT domain by 1/denominator (1, 2, 4 or 8):
// far cheaper than decoding at full size and scaling down afterwards.
// The result is ceil(width / denominator) x ceil(height / denominator).
Result<RgbaImage> decodeJpegReduced(std::string_view data, int denominator);

// A JPEG of three components (YCbCr or RGB) decoded at full size one row at
// a time, without ever holding the whole image: `start` gets the size, then
// `row` every row, top to bottom, as RGB (3 bytes a pixel) with the values
// decodeImage gives. False, before any call, for a JPEG of another kind
// (grey, CMYK). Damaged data decodes as far as decodeImage gets with it;
// an error ends the rows.
Result<bool> forEachJpegRgbRow(std::string_view data, const std::function<void(int width, int height)>& start,
                               const std::function<void(int y, const uint8_t* rgb)>& row);

// 8-bit grey plane (luminance), rows top to bottom without padding: what
// the code detectors read, and all the pixel test needs of a grey scan.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height bytes

    bool empty() const { return width <= 0 || height <= 0; }
    const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};

// A JPEG decoded straight to grey (its luma, 0.299 R + 0.587 G + 0.114 B),
// reduced in the DCT domain by 1/denominator (1, 2, 4 or 8). The colour
// components are not decoded at all, which makes this the cheapest way to
// the pixels a code detector needs.
Result<GreyImage> decodeJpegGrey(std::string_view data, int denominator);

// A TIFF decoded to grey, reduced by block means by 1/denominator (1:
// unreduced), as greyOf gives it from the colour pixels. A black-and-white
// page (CCITT fax and other one-bit TIFFs) is unpacked row by row straight
// into the result, without colour pixels of the full size in between.
Result<GreyImage> decodeTiffGrey(std::span<const uint8_t> data, int denominator);
inline Result<GreyImage> decodeTiffGrey(std::string_view data, int denominator) {
    return decodeTiffGrey({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, denominator);
}

// The luminance of an image, each output pixel the mean of a
// denominator x denominator block (1: unreduced).
GreyImage greyOf(const RgbaImage& img, int denominator = 1);

// A grey plane reduced by block means; ceil(width / denominator) wide.
GreyImage reduceGrey(const GreyImage& src, int denominator);

// PNG with default compression; opaque images are written as RGB.
Result<std::string> encodePng(const RgbaImage& img);

// Baseline JPEG (4:2:0) at the given quality, alpha dropped.
Result<std::string> encodeJpeg(const RgbaImage& img, int quality = 90);

// Scales the whole source into a new image of width x height with a
// bilinear kernel (pixel centres aligned). Sizes below 1 give an empty image.
RgbaImage scaleBilinear(const RgbaImage& src, int width, int height);

// Each output pixel the mean of a denominator x denominator block; the
// result is ceil(width / denominator) x ceil(height / denominator).
RgbaImage reduceByAveraging(const RgbaImage& src, int denominator);

// Luminance plane (0.299 R + 0.587 G + 0.114 B) of an image, for detectors
// that only need grey values.
std::vector<uint8_t> luminance(const RgbaImage& img);

}  // namespace zerlino::image
