#pragma once
// Turning decoded page images by the quarter turns a page's /Rotate gives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace zerlino {

// An image turned clockwise by 0, 90, 180 or 270 degrees; `Bytes` bytes a
// pixel (RGBA or grey).
template <int Bytes, typename Image>
Image turnClockwise(Image src, int turn) {
    if (turn == 0) return src;
    Image dst;
    const int w = src.width, h = src.height;
    dst.width = turn == 180 ? w : h;
    dst.height = turn == 180 ? h : w;
    dst.pixels.resize(src.pixels.size());
    for (int y = 0; y < dst.height; ++y) {
        uint8_t* out = dst.pixels.data() + static_cast<size_t>(y) * dst.width * Bytes;
        for (int x = 0; x < dst.width; ++x) {
            int sx = 0, sy = 0;
            if (turn == 90) sx = y, sy = h - 1 - x;
            else if (turn == 180) sx = w - 1 - x, sy = h - 1 - y;
            else sx = w - 1 - y, sy = x;
            const uint8_t* in = src.pixels.data() + (static_cast<size_t>(sy) * w + sx) * Bytes;
            std::copy(in, in + Bytes, out + static_cast<size_t>(x) * Bytes);
        }
    }
    return dst;
}

}  // namespace zerlino
