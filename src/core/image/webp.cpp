// WebP through libwebp.

#include "core/image/image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <webp/decode.h>

#include "core/image/internal/codecs.h"

namespace zerlino::image {

// The header is read first so the size check runs before the w × h × 4 buffer is allocated.
// libwebp then decodes straight into that buffer with a stride of w * 4.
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

}  // namespace zerlino::image
