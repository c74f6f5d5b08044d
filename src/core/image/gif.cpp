// GIF through giflib: the first frame.

#include "core/image/image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "core/image/internal/codecs.h"

namespace zerlino::image {

namespace {

// GifErrorString may return null for an unknown code, hence the fallback text.
std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text ? text : "Datei nicht lesbar");
}

// In-memory source for giflib. pos is the read offset into data, and gifRead keeps it no larger
// than data.size().
struct GifReader {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

int gifRead(GifFileType* gif, GifByteType* out, int len) {
    auto* r = static_cast<GifReader*>(gif->UserData);
    // A negative request is read as 0, and the count is clamped to what is left, so a read past
    // the end copies fewer bytes rather than overrunning.
    size_t n = std::min(static_cast<size_t>(std::max(len, 0)), r->data.size() - r->pos);
    std::memcpy(out, r->data.data() + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

}  // namespace

Result<RgbaImage> decodeGif(std::span<const uint8_t> data) {
    GifReader reader{data};
    int err = 0;
    GifFileType* gif = DGifOpen(&reader, gifRead, &err);
    if (!gif) return fail(gifError(err));
    // Closes the giflib handle on every return path below, error returns included.
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> guard(gif, [](GifFileType* g) {
        int e = 0;
        DGifCloseFile(g, &e);
    });
    // -1 means no transparent index. It is set only by a Graphic Control Extension read before the
    // image descriptor.
    int transparent = -1;
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(gifError(gif->Error));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail("GIF: beschädigte Erweiterung");
            // ext[0] is the block length. Bit 0 of the packed byte ext[1] is the transparency
            // flag, and ext[4] is the transparent colour index.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
            // Remaining sub-blocks are drained so the next record type is read from the right
            // place.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail("GIF: beschädigte Erweiterung");
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(gifError(gif->Error));
            const GifImageDesc& d = gif->Image;
            // The canvas grows to cover a frame lying partly outside the logical screen. A 100 x
            // 100 screen with a frame at Left 90, Width 20 becomes 110 wide. The size is checked
            // before anything is allocated.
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
                // Interlaced rows arrive in four passes: every 8th row from 0, every 8th from 4,
                // every 4th from 2, then every 2nd from 1. Each is written at its real row, so idx
                // ends in display order.
                static const int offs[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int row = offs[pass]; row < d.Height; row += steps[pass])
                        if (!readRow(row)) return fail("GIF: beschädigte Bilddaten");
            } else {
                for (int row = 0; row < d.Height; ++row)
                    if (!readRow(row)) return fail("GIF: beschädigte Bilddaten");
            }
            // makeImage starts white and opaque, so canvas outside the frame stays white.
            // Transparent pixels keep white colour with alpha 0, and indices beyond the colour
            // table leave the pixel white.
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
            // Returns at the first image descriptor, so later frames are never read.
            return img;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    // Reached when the terminator comes before any image descriptor.
    return fail("GIF: kein Bild enthalten");
}

}  // namespace zerlino::image
