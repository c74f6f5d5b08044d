/*
 * Estimates the paper's brightness around each tile of a grey page. It first takes the brightest
 * pixel of every square tile. It then takes a running maximum over neighbouring tiles, along rows
 * and then down columns, which gives the maximum over the whole square window.
 */
#include "core/detect/paper_level.h"

#include <algorithm>

namespace zerlino {

PaperLevels paperLevels(const image::GreyImage& g, int tile, int radius) {
    // Tile counts round up, so a partial tile covers the border: a width of 1000 with tile 64
    // gives 16 columns, the last one 40 pixels wide.
    const int tw = (g.width + tile - 1) / tile, th = (g.height + tile - 1) / tile;
    // Starts at 0, the darkest level, so the first pixel of each tile replaces it under std::max.
    std::vector<uint8_t> tileMax(static_cast<size_t>(tw) * th, 0);
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* row = g.row(y);
        uint8_t* out = tileMax.data() + static_cast<size_t>(y / tile) * tw;
        for (int x = 0; x < g.width; ++x) out[x / tile] = std::max(out[x / tile], row[x]);
    }
    // The largest over (2 radius + 1)^2 tiles, one direction at a time.
    std::vector<uint8_t> across(tileMax.size()), paper(tileMax.size());
    // The window is clipped at the grid edges, so border tiles take the maximum over fewer
    // neighbours.
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            uint8_t m = 0;
            for (int k = std::max(0, tx - radius); k <= std::min(tw - 1, tx + radius); ++k)
                m = std::max(m, tileMax[static_cast<size_t>(ty) * tw + k]);
            across[static_cast<size_t>(ty) * tw + tx] = m;
        }
    // The maximum of the row maxima within `radius` rows equals the maximum over the (2 radius +
    // 1)^2 square.
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            uint8_t m = 0;
            for (int k = std::max(0, ty - radius); k <= std::min(th - 1, ty + radius); ++k)
                m = std::max(m, across[static_cast<size_t>(k) * tw + tx]);
            paper[static_cast<size_t>(ty) * tw + tx] = m;
        }
    return PaperLevels{tile, tw, th, std::move(paper)};
}

}  // namespace zerlino
