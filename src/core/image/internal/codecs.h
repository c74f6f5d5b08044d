#pragma once
// The decoders of the codec files (jpeg.cpp, png.cpp, gif.cpp, tiff.cpp,
// webp.cpp, jpeg2000.cpp) that image.cpp dispatches to. Each refuses an
// image above kMaxImagePixels before it allocates its pixels.

#include <optional>
#include <span>
#include <string_view>

#include "core/image/image.h"

namespace zerlino::image {

// A JPEG reduced in the DCT domain by 1/denominator (1, 2, 4 or 8, unchecked).
Result<RgbaImage> decodeJpegImpl(std::string_view data, int denominator);
Result<RgbaImage> decodePng(std::span<const uint8_t> data);
Result<RgbaImage> decodeGif(std::span<const uint8_t> data);
Result<RgbaImage> decodeTiff(std::span<const uint8_t> data);
Result<RgbaImage> decodeWebp(std::span<const uint8_t> data);
Result<RgbaImage> decodeJpeg2000(std::span<const uint8_t> data);

}  // namespace zerlino::image
