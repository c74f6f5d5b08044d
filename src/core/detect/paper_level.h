#pragma once
// How bright the paper is around each part of a grey page: the brightest
// pixel in square tiles, then the brightest of the tiles within `radius`
// tiles each way, so that ink (a wide bar, a bold headline, a code) does not
// hide the paper under it, and grey or coloured paper keeps its own level.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image/image.h"

namespace zerlino {

struct PaperLevels {
    int tile = 1;  // pixels a side
    int cols = 0, rows = 0;
    std::vector<uint8_t> level;  // per tile, row by row
    uint8_t at(int x, int y) const { return level[static_cast<size_t>(y / tile) * cols + x / tile]; }
};

PaperLevels paperLevels(const image::GreyImage& grey, int tile, int radius);

}  // namespace zerlino
