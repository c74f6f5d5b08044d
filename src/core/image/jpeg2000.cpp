// JPEG 2000 through OpenJPEG, read from memory.

#include "core/image/image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <openjpeg.h>

#include "core/image/internal/codecs.h"

namespace zerlino::image {

namespace {

// The read position within the span. Skips can move it past the end; reads then report end of
// stream.
struct OpjMem {
    std::span<const uint8_t> data;
    OPJ_OFF_T pos = 0;
};

// Returns (OPJ_SIZE_T)-1 at or past the end, which OpenJPEG takes as end of stream. Short reads
// are allowed: with 100 bytes left and n = 4096, 100 bytes are copied.
OPJ_SIZE_T opjRead(void* buf, OPJ_SIZE_T n, void* user) {
    auto* m = static_cast<OpjMem*>(user);
    auto left = static_cast<OPJ_OFF_T>(m->data.size()) - m->pos;
    if (left <= 0) return static_cast<OPJ_SIZE_T>(-1);
    auto take = std::min<OPJ_SIZE_T>(n, static_cast<OPJ_SIZE_T>(left));
    std::memcpy(buf, m->data.data() + m->pos, take);
    m->pos += static_cast<OPJ_OFF_T>(take);
    return take;
}
// Moves the position without a bounds check and reports the full skip as done.
OPJ_OFF_T opjSkip(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<OpjMem*>(user);
    m->pos += n;
    return n;
}
// Accepts positions from 0 to the data size. A seek exactly to the end succeeds, and the next read
// reports end of stream.
OPJ_BOOL opjSeek(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<OpjMem*>(user);
    if (n < 0 || n > static_cast<OPJ_OFF_T>(m->data.size())) return OPJ_FALSE;
    m->pos = n;
    return OPJ_TRUE;
}

// Signed samples are shifted up by half their range, and other precisions are mapped to 8 bits. A
// 12-bit sample of 4095 shifts right by 4 to 255, while a 4-bit 7 scales to 7 * 255 / 15 = 119.
int componentValue(const opj_image_comp_t& c, size_t i) {
    int v = c.data[i];
    if (c.sgnd) v += 1 << (c.prec - 1);
    if (c.prec > 8) v >>= (c.prec - 8);
    else if (c.prec < 8) v = v * 255 / ((1 << c.prec) - 1);
    return std::clamp(v, 0, 255);
}

}  // namespace

Result<RgbaImage> decodeJpeg2000(std::span<const uint8_t> data) {
    // Data starting with the eight signature bytes below is opened as a JP2 file; any other data
    // is opened as a raw codestream.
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
    // Gives OpenJPEG the total stream length.
    opj_stream_set_user_data_length(stream.get(), data.size());
    opj_stream_set_read_function(stream.get(), opjRead);
    opj_stream_set_skip_function(stream.get(), opjSkip);
    opj_stream_set_seek_function(stream.get(), opjSeek);
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) return fail("JPEG 2000: Kopf nicht lesbar");
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> jimg(raw, opj_image_destroy);
    // The size comes from the reference grid, in 64 bits, and is checked before opj_decode
    // allocates component data.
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
            // Under CMYK the first three components are treated as ink and multiplied by (255 -
            // k), like cmykToRgba in the JPEG decoder.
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

}  // namespace zerlino::image
