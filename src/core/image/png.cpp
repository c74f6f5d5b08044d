// PNG through libpng's simplified interface: decoding and encoding.

#include "core/image/image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "core/image/internal/codecs.h"

namespace zerlino::image {

// png_image_begin_read_from_memory allocates decoder state, so the size-check failure frees it by
// hand. With format set to RGBA, libpng converts any stored layout, and PNG_IMAGE_SIZE gives width
// × height × 4 for the packed stride of 0.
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

Result<std::string> encodePng(const RgbaImage& img) {
    ZR_TRY_VOID(checkImageSize(img.width, img.height));
    bool opaque = true;
    // Only the alpha bytes are inspected. An image with every alpha at 255, or with no pixels at
    // all, is written as 3-byte RGB.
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
    // The first call has no buffer and only reports the needed size. The second call writes the
    // data, and size then holds the actual length used to trim the string.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, src, 0, nullptr))
        return fail(std::string("PNG: ") + png.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, src, 0, nullptr))
        return fail(std::string("PNG: ") + png.message);
    out.resize(size);
    return out;
}

}  // namespace zerlino::image
