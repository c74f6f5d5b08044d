/*
 * Turns the image XObjects of a PDF page into PageImage values, and from those into pixels or
 * files. PageImageReader::read checks the declared size first. It keeps JPEG, JPEG 2000, CCITT and
 * JBIG2 data as stored, after undoing any Flate or run-length layers in front of them, and fully
 * decodes plain sample data; colour space, depth, /Decode and fax parameters go into a Layout
 * shared with the PageImage. PageImage decodes on demand: samples through samplesToImage, fax data
 * wrapped in a one-strip TIFF, and JBIG2 through jbig2dec with a capped allocator.
 * forEachPageImage walks a page's resources and nested forms, and writePageImages and
 * ExtractImageFromPage build files from its visits.
 */
#include "core/pdf/image_extractor.h"
#include "core/pdf/pdf_document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>

#include <jbig2.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_RunLength.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/pdf/internal/pdf_model.h"
#include "core/pdf/internal/qpdf_images.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

// forEachPageImage enters a form only while its depth is below this, so images nested deeper are
// not visited.
constexpr int kMaxFormDepth = 8;

enum class ColorBase { Gray, Rgb, Cmyk };

}  // namespace

// Filled by PageImageReader::read. samplesToImage reads the colour fields, depth, palette and
// decode; wrapCcittInTiff reads the fax fields and decode.
struct PageImage::Layout {
    ColorBase base = ColorBase::Gray;
    int components = 1;  // samples per pixel (1 for indexed images)
    int bitsPerComponent = 8;
    bool indexed = false;
    int hival = 0;
    std::string palette;         // indexed: (hival + 1) * base components bytes
    std::vector<double> decode;  // 2 per component; empty for the default
    // CCITT fax parameters
    int k = 0;
    bool blackIs1 = false;
    bool byteAlign = false;
    // Used when the fax parameters omit /Columns; read refuses fax images whose columns differ
    // from the width.
    int columns = 1728;
};

namespace {

using Layout = PageImage::Layout;

// Collects stream data up to a cap, so that a small image whose Flate data
// inflates to gigabytes is refused instead of filling memory.
class CappedBuffer : public Pipeline {
public:
    explicit CappedBuffer(size_t cap) : Pipeline("capped", nullptr), cap_(cap) {}
    void write(unsigned char const* data, size_t len) override {
        // The room left is computed so that it cannot wrap below zero. Example: with cap 100 and
        // 90 bytes held, a write of 11 throws; callers turn the throw into a skipped image.
        if (len > cap_ - std::min(cap_, out.size())) throw std::length_error("Bilddaten zu groß");
        out.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    std::string out;

private:
    size_t cap_;
};

std::string streamString(QPDFObjectHandle stream) {
    // Undoes every filter qpdf handles and has no cap; used for palettes and JBIG2 globals.
    auto buf = stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

std::vector<std::string> filterNames(QPDFObjectHandle dict) {
    std::vector<std::string> names;
    auto f = dict.getKey("/Filter");
    // A single name or an array of names; array items that are not names are dropped.
    if (f.isName()) names.push_back(f.getName());
    else if (f.isArray())
        for (auto& item : f.aitems())
            if (item.isName()) names.push_back(item.getName());
    return names;
}

QPDFObjectHandle decodeParms(QPDFObjectHandle dict) {
    auto p = dict.getKey("/DecodeParms");
    if (p.isArray()) {
        auto n = p.getArrayNItems();
        // For an array, the parameters of the last filter: the codec that read decides on. An
        // empty array gives null, which intOr and boolOr answer with their fallbacks.
        return n > 0 ? p.getArrayItem(n - 1) : QPDFObjectHandle::newNull();
    }
    return p;
}

int intOr(QPDFObjectHandle dict, const char* key, int fallback) {
    auto v = dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
    if (v.isInteger()) return v.getIntValueAsInt();
    // Reals are cut toward zero; a non-dictionary argument, such as null parameters, gives the
    // fallback.
    if (v.isReal()) return static_cast<int>(v.getNumericValue());
    return fallback;
}

bool boolOr(QPDFObjectHandle dict, const char* key, bool fallback) {
    auto v = dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
    return v.isBool() ? v.getBoolValue() : fallback;
}

std::optional<ColorBase> baseFromComponents(int n) {
    if (n == 1) return ColorBase::Gray;
    if (n == 3) return ColorBase::Rgb;
    if (n == 4) return ColorBase::Cmyk;
    return std::nullopt;
}

int componentsOf(ColorBase b) { return b == ColorBase::Gray ? 1 : b == ColorBase::Rgb ? 3 : 4; }

// Resolves a colour space into its device base. Indexed spaces fill the
// palette. Returns false for spaces we do not convert.
bool parseColorSpace(QPDFObjectHandle cs, Layout& out, int depth = 0) {
    // Depth bounds chains of /Alternate and indexed bases that lead back to themselves.
    if (depth > 4) return false;
    if (cs.isName()) {
        auto n = cs.getName();
        if (n == "/DeviceGray" || n == "/CalGray" || n == "/G") out.base = ColorBase::Gray;
        else if (n == "/DeviceRGB" || n == "/CalRGB" || n == "/RGB") out.base = ColorBase::Rgb;
        else if (n == "/DeviceCMYK" || n == "/CMYK") out.base = ColorBase::Cmyk;
        else return false;
        out.components = componentsOf(out.base);
        return true;
    }
    if (!cs.isArray() || cs.getArrayNItems() < 1 || !cs.getArrayItem(0).isName()) return false;
    auto family = cs.getArrayItem(0).getName();
    // Array forms of device and calibrated spaces are renamed to the device name and resolved
    // again, so calibration data is ignored.
    if (family == "/CalGray" || family == "/CalRGB" || family == "/DeviceGray" || family == "/DeviceRGB" ||
        family == "/DeviceCMYK")
        return parseColorSpace(QPDFObjectHandle::newName(family == "/CalGray" ? "/DeviceGray"
                                                         : family == "/CalRGB" ? "/DeviceRGB"
                                                                               : family),
                               out, depth + 1);
    if (family == "/ICCBased" && cs.getArrayNItems() >= 2) {
        auto stream = cs.getArrayItem(1);
        if (!stream.isStream()) return false;
        // An ICC profile is judged by its component count alone; when /N is not 1, 3 or 4, the
        // /Alternate space decides.
        auto base = baseFromComponents(intOr(stream.getDict(), "/N", 0));
        if (base) {
            out.base = *base;
            out.components = componentsOf(*base);
            return true;
        }
        auto alt = stream.getDict().getKey("/Alternate");
        return !alt.isNull() && parseColorSpace(alt, out, depth + 1);
    }
    // Only one level of indexing: a palette whose base is itself indexed is refused.
    if ((family == "/Indexed" || family == "/I") && cs.getArrayNItems() >= 4 && !out.indexed) {
        Layout base;
        if (!parseColorSpace(cs.getArrayItem(1), base, depth + 1) || base.indexed) return false;
        auto hival = cs.getArrayItem(2);
        if (!hival.isInteger()) return false;
        auto lookup = cs.getArrayItem(3);
        std::string table;
        if (lookup.isString()) table = lookup.getStringValue();
        else if (lookup.isStream()) table = streamString(lookup);
        else return false;
        out.base = base.base;
        out.indexed = true;
        out.hival = std::clamp(hival.getIntValueAsInt(), 0, 255);
        out.components = 1;
        // The palette is cut or padded with zero bytes to exactly (hival + 1) entries of the base
        // colour. Example: hival 255 over RGB gives 768 bytes, so any clamped index reads inside
        // it.
        table.resize(static_cast<size_t>(out.hival + 1) * componentsOf(base.base), '\0');
        out.palette = std::move(table);
        return true;
    }
    return false;
}

// Reads sample `index` of `bits` bits from a row.
inline unsigned sampleAt(const uint8_t* row, size_t index, int bits) {
    if (bits == 8) return row[index];
    if (bits == 16) return (row[index * 2] << 8) | row[index * 2 + 1];
    // Depths below 8 are packed from the high bit. Example: 2 bits, index 5 is bit 10, so it comes
    // from byte 1, shifted right by 4 and masked with 3.
    size_t bit = index * bits;
    unsigned byte = row[bit / 8];
    int shift = 8 - bits - static_cast<int>(bit % 8);
    return (byte >> shift) & ((1u << bits) - 1);
}

void toRgb(ColorBase base, const double* c, uint8_t* out) {
    // A /Decode range beyond what doubles hold gives infinities and NaN:
    // NaN counts as 0, so that every value becomes a byte.
    auto u8 = [](double v) { return static_cast<uint8_t>((v > 0 ? std::min(v, 1.0) : 0.0) * 255.0 + 0.5); };
    switch (base) {
        case ColorBase::Gray: out[0] = out[1] = out[2] = u8(c[0]); break;
        case ColorBase::Rgb:
            out[0] = u8(c[0]);
            out[1] = u8(c[1]);
            out[2] = u8(c[2]);
            break;
        case ColorBase::Cmyk:
            // Example: C 0 and K 0.5 give red 0.5 * 255 + 0.5, which truncates to 128.
            out[0] = u8((1 - c[0]) * (1 - c[3]));
            out[1] = u8((1 - c[1]) * (1 - c[3]));
            out[2] = u8((1 - c[2]) * (1 - c[3]));
            break;
    }
}

Result<image::RgbaImage> samplesToImage(const std::string& data, int width, int height, const Layout& l) {
    auto img = ZR_TRY(image::makeImage(width, height));
    const int bpc = l.bitsPerComponent;
    const int comps = l.components;
    // Each row starts on a byte boundary, so a row of 10 one-bit samples takes 2 bytes.
    const size_t stride = (static_cast<size_t>(width) * comps * bpc + 7) / 8;
    const unsigned maxv = (1u << bpc) - 1;
    const int baseComps = componentsOf(l.base);
    std::vector<uint8_t> rowBuf(stride);
    // Lookup per component and sample value: cheap for up to 8 bits.
    const bool useTable = bpc <= 8;
    std::vector<double> table;
    if (useTable) {
        table.resize(static_cast<size_t>(comps) * (maxv + 1));
        for (int c = 0; c < comps; ++c) {
            // The default range maps a sample to 0..1, or to 0..maxv for indexed images so that
            // the value is the palette index itself.
            double lo = 0, hi = l.indexed ? maxv : 1;
            if (l.decode.size() >= static_cast<size_t>(2 * c + 2)) {
                lo = l.decode[2 * c];
                hi = l.decode[2 * c + 1];
            }
            // Example: 4 bits with /Decode [1 0] turns sample 15 into 0 and sample 0 into 1.
            for (unsigned v = 0; v <= maxv; ++v) table[c * (maxv + 1) + v] = lo + v * (hi - lo) / maxv;
        }
    }
    double comp[4] = {0, 0, 0, 0};
    for (int y = 0; y < height; ++y) {
        size_t offset = static_cast<size_t>(y) * stride;
        const uint8_t* row;
        if (offset + stride <= data.size()) {
            row = reinterpret_cast<const uint8_t*>(data.data()) + offset;
        } else {  // short data: the missing part reads as zero samples
            std::fill(rowBuf.begin(), rowBuf.end(), 0);
            if (offset < data.size()) std::memcpy(rowBuf.data(), data.data() + offset, data.size() - offset);
            row = rowBuf.data();
        }
        uint8_t* out = img.row(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < comps; ++c) {
                unsigned v = sampleAt(row, static_cast<size_t>(x) * comps + c, bpc);
                // 16-bit samples skip the table and are scaled straight to 0..1.
                comp[c] = useTable ? table[c * (maxv + 1) + v] : static_cast<double>(v) / maxv;
            }
            if (l.indexed) {
                // Rounding and clamping keep the index inside the padded palette: an index above
                // hival uses the last entry.
                int idx = std::clamp(static_cast<int>(std::lround(comp[0])), 0, l.hival);
                double pc[4];
                for (int c = 0; c < baseComps; ++c)
                    pc[c] = static_cast<uint8_t>(l.palette[static_cast<size_t>(idx) * baseComps + c]) / 255.0;
                toRgb(l.base, pc, out + x * 4);
            } else {
                toRgb(l.base, comp, out + x * 4);
            }
        }
    }
    return img;
}

// Little-endian TIFF around CCITT fax data, one strip.
std::string wrapCcittInTiff(const std::string& fax, int width, int height, const Layout& l) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // A negative K selects the two-dimensional-only scheme; other values use the mixed one with
    // its options entry.
    const bool g4 = l.k < 0;
    // Fax output of libtiff is 1 for black; the photometric interpretation
    // tells which bit value is black after the PDF's BlackIs1 and /Decode.
    const bool inverted = l.decode.size() >= 2 && l.decode[0] > l.decode[1];
    // Example: BlackIs1 false with no inverting /Decode gives 0; either one alone gives 1, and
    // both together give 0 again.
    const uint32_t photometric = (l.blackIs1 != inverted) ? 1 : 0;
    // The options value gets 1 when K is positive and 4 added for encoded byte alignment.
    uint32_t t4options = (l.k > 0 ? 1u : 0u) | (l.byteAlign ? 4u : 0u);
    std::vector<Entry> entries = {
        {256, 4, 1, static_cast<uint32_t>(width)},
        {257, 4, 1, static_cast<uint32_t>(height)},
        {258, 3, 1, 1},
        {259, 3, 1, g4 ? 4u : 3u},
        {262, 3, 1, photometric},
        {273, 4, 1, 0},  // strip offset, set below
        {277, 3, 1, 1},
        {278, 4, 1, static_cast<uint32_t>(height)},
        {279, 4, 1, static_cast<uint32_t>(fax.size())},
        {g4 ? uint16_t(293) : uint16_t(292), 4, 1, g4 ? 0u : t4options},
    };
    const uint32_t ifdOffset = 8;
    // Header of 8 bytes, a 2-byte entry count, 12 bytes per entry and a 4-byte next-directory
    // offset: with ten entries the fax data starts at 134.
    const uint32_t dataOffset = ifdOffset + 2 + static_cast<uint32_t>(entries.size()) * 12 + 4;
    entries[5].value = dataOffset;
    std::string out;
    auto put16 = [&](uint16_t v) { out.push_back(char(v & 0xFF)), out.push_back(char(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v & 0xFFFF)), put16(uint16_t(v >> 16)); };
    out += "II*";
    out.push_back('\0');
    put32(ifdOffset);
    put16(static_cast<uint16_t>(entries.size()));
    for (const auto& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        // Type 3 values take the first two bytes of the 4-byte value field, followed by two zero
        // bytes.
        if (e.type == 3) {
            put16(static_cast<uint16_t>(e.value));
            put16(0);
        } else {
            put32(e.value);
        }
    }
    // A zero next-directory offset ends the file's only directory, and the fax bytes follow at
    // once.
    put32(0);
    out += fax;
    return out;
}

// jbig2dec allocates the page and its regions from the sizes the segments
// declare; this allocator caps the total so that forged sizes cannot take
// gigabytes, nor seconds of decoding pixels that no page shows.
struct CappedJbig2Allocator {
    // The first member, so the Jbig2Allocator pointer jbig2dec hands back can be cast to the whole
    // struct.
    Jbig2Allocator base;
    size_t used = 0;
    size_t cap = 0;
};

void* jbAlloc(Jbig2Allocator* a, size_t size) {
    auto* c = reinterpret_cast<CappedJbig2Allocator*>(a);
    if (size > c->cap - std::min(c->cap, c->used)) return nullptr;
    // A header as large as max_align_t stores the block size for jbFree and keeps the returned
    // pointer aligned.
    auto* p = static_cast<size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!p) return nullptr;
    *p = size;
    c->used += size;
    return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}
void jbFree(Jbig2Allocator* a, void* ptr) {
    if (!ptr) return;
    auto* c = reinterpret_cast<CappedJbig2Allocator*>(a);
    auto* p = reinterpret_cast<size_t*>(static_cast<char*>(ptr) - sizeof(std::max_align_t));
    c->used -= *p;
    std::free(p);
}
void* jbRealloc(Jbig2Allocator* a, void* ptr, size_t size) {
    // The new block is taken before the old one is freed, so growing needs room for both under the
    // cap; on failure the old block stays valid.
    if (!ptr) return jbAlloc(a, size);
    auto* old = reinterpret_cast<size_t*>(static_cast<char*>(ptr) - sizeof(std::max_align_t));
    void* fresh = jbAlloc(a, size);
    if (!fresh) return nullptr;
    std::memcpy(fresh, ptr, std::min(*old, size));
    jbFree(a, ptr);
    return fresh;
}
// Drops the decoder's messages.
void jbQuiet(void*, const char*, Jbig2Severity, uint32_t) {}

// The image is the size its dictionary declares, as in every PDF reader: a
// JBIG2 page of another size is cut or padded with white to it. A forged page
// size then costs jbig2dec's bitmap (capped above), never pixels of ours.
Result<image::RgbaImage> decodeJbig2(const std::string& data, const std::string& globals, int width, int height) {
    // Room for the page, a region or two of its size and the symbol
    // dictionaries of a text page.
    const size_t pageBytes = (static_cast<size_t>(width) + 7) / 8 * static_cast<size_t>(height);
    // Example: a 2480 by 3508 page takes 310 * 3508 = 1,087,480 bytes, so the cap is 3,262,440
    // plus 16 MiB, about 20 MB.
    CappedJbig2Allocator alloc{{jbAlloc, jbFree, jbRealloc}, 0, 3 * pageBytes + (16 << 20)};
    Jbig2GlobalCtx* gctx = nullptr;
    if (!globals.empty()) {
        Jbig2Ctx* g = jbig2_ctx_new(&alloc.base, JBIG2_OPTIONS_EMBEDDED, nullptr, jbQuiet, nullptr);
        if (!g) return fail("JBIG2: Dekoder nicht verfügbar");
        // The globals are parsed in their own context, which becomes the global context of the
        // page decoder and is freed after it.
        jbig2_data_in(g, reinterpret_cast<const unsigned char*>(globals.data()), globals.size());
        gctx = jbig2_make_global_ctx(g);
    }
    Jbig2Ctx* ctx = jbig2_ctx_new(&alloc.base, JBIG2_OPTIONS_EMBEDDED, gctx, jbQuiet, nullptr);
    if (!ctx) {
        if (gctx) jbig2_global_ctx_free(gctx);
        return fail("JBIG2: Dekoder nicht verfügbar");
    }
    // Stays this failure unless a page comes out; a failing makeImage replaces it with that error.
    Result<image::RgbaImage> result = fail("JBIG2: Bilddaten nicht lesbar");
    if (jbig2_data_in(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) >= 0) {
        jbig2_complete_page(ctx);
        if (Jbig2Image* page = jbig2_page_out(ctx)) {
            auto img = image::makeImage(width, height);
            if (img) {
                const uint32_t rows = std::min(page->height, static_cast<uint32_t>(height));
                const uint32_t cols = std::min(page->width, static_cast<uint32_t>(width));
                for (uint32_t y = 0; y < rows; ++y) {
                    const uint8_t* src = page->data + static_cast<size_t>(y) * page->stride;
                    uint8_t* out = img->row(static_cast<int>(y));
                    for (uint32_t x = 0; x < cols; ++x)
                        if (src[x / 8] & (0x80 >> (x % 8))) out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = 0;
                }
            }
            result = std::move(img);
            jbig2_release_page(ctx, page);
        }
    }
    jbig2_ctx_free(ctx);
    if (gctx) jbig2_global_ctx_free(gctx);
    return result;
}

}  // namespace

// Builds PageImage values from image XObjects.
class PageImageReader {
public:
    // nullopt when the image is in a form we cannot read.
    static std::optional<PageImage> read(QPDFObjectHandle stream) {
        auto dict = stream.getDict();
        PageImage img;
        img.width_ = intOr(dict, "/Width", 0);
        img.height_ = intOr(dict, "/Height", 0);
        // The declared size is checked before any data is read.
        if (!image::checkImageSize(img.width_, img.height_)) return std::nullopt;
        auto layout = std::make_shared<Layout>();
        auto filters = filterNames(dict);
        std::string special = filters.empty() ? "" : filters.back();
        static const std::set<std::string> specials = {"/DCTDecode", "/DCT", "/JPXDecode", "/CCITTFaxDecode",
                                                       "/CCF", "/JBIG2Decode"};
        // The last filter alone decides whether the data is kept in its codec form.
        if (specials.count(special)) {
            auto raw = stream.getRawStreamData();
            img.data_.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
            // Some producers compress the codec's bytes once more (Flate, run
            // length): those filters are undone in the order the stream lists
            // them, first to last, before the codec sees the data.
            for (size_t i = 0; i + 1 < filters.size(); ++i) {
                // Each layer's output is capped at four bytes per allowed pixel; any other filter
                // in front of a codec makes the image unreadable.
                CappedBuffer out(static_cast<size_t>(image::kMaxImagePixels) * 4);
                std::unique_ptr<Pipeline> step;
                if (filters[i] == "/FlateDecode" || filters[i] == "/Fl")
                    step = std::make_unique<Pl_Flate>("inflate", &out, Pl_Flate::a_inflate);
                else if (filters[i] == "/RunLengthDecode" || filters[i] == "/RL")
                    step = std::make_unique<Pl_RunLength>("unrle", &out, Pl_RunLength::a_decode);
                else
                    return std::nullopt;
                step->write(reinterpret_cast<const unsigned char*>(img.data_.data()), img.data_.size());
                step->finish();
                img.data_ = std::move(out.out);
            }
        } else {
            special.clear();
        }

        auto decodeArr = dict.getKey("/Decode");
        if (decodeArr.isArray())
            for (auto& v : decodeArr.aitems())
                if (v.isNumber()) layout->decode.push_back(v.getNumericValue());

        if (special == "/DCTDecode" || special == "/DCT") {
            img.encoding_ = PageImage::Encoding::Jpeg;
        } else if (special == "/JPXDecode") {
            img.encoding_ = PageImage::Encoding::Jpeg2000;
        } else if (special == "/CCITTFaxDecode" || special == "/CCF") {
            img.encoding_ = PageImage::Encoding::CcittFax;
            auto parms = decodeParms(dict);
            layout->k = intOr(parms, "/K", 0);
            layout->blackIs1 = boolOr(parms, "/BlackIs1", false);
            layout->byteAlign = boolOr(parms, "/EncodedByteAlign", false);
            layout->columns = intOr(parms, "/Columns", 1728);
            if (layout->columns != img.width_) return std::nullopt;
        } else if (special == "/JBIG2Decode") {
            img.encoding_ = PageImage::Encoding::Jbig2;
            auto g = decodeParms(dict);
            if (g.isDictionary() && g.getKey("/JBIG2Globals").isStream())
                img.globals_ = streamString(g.getKey("/JBIG2Globals"));
        } else {
            img.encoding_ = PageImage::Encoding::Samples;
            if (boolOr(dict, "/ImageMask", false)) {
                // Stencil: sample 0 paints (black) unless /Decode is [1 0].
                bool inverted = layout->decode.size() >= 2 && layout->decode[0] > layout->decode[1];
                layout->decode = inverted ? std::vector<double>{0, 1} : std::vector<double>{1, 0};
                layout->base = ColorBase::Gray;
                layout->components = 1;
                layout->bitsPerComponent = 1;
            } else {
                if (!parseColorSpace(dict.getKey("/ColorSpace"), *layout)) return std::nullopt;
                layout->bitsPerComponent = intOr(dict, "/BitsPerComponent", 8);
            }
            int bpc = layout->bitsPerComponent;
            // Depths other than 1, 2, 4, 8 and 16 are refused.
            if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return std::nullopt;
            size_t expected = (static_cast<size_t>(img.width_) * layout->components * bpc + 7) / 8 * img.height_;
            // The cap is the exact size the samples need plus 4096, so oversized data throws
            // instead of filling memory.
            CappedBuffer buf(expected + 4096);
            if (!stream.pipeStreamData(&buf, 0, qpdf_dl_generalized, true)) return std::nullopt;
            img.data_ = std::move(buf.out);
        }
        img.layout_ = std::move(layout);
        return img;
    }
};

std::optional<PageImage> readImageXObject(QPDFObjectHandle stream) {
    try {
        // Any object that is not an image stream, or any exception while reading, gives nullopt.
        if (!stream.isStream() || !stream.getDict().getKey("/Subtype").isNameAndEquals("/Image")) return std::nullopt;
        return PageImageReader::read(stream);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Result<std::unique_ptr<QPDF>> openPdfForReading(const std::string& path) {
    try {
        auto pdf = std::make_unique<QPDF>();
        // Warnings are suppressed; a file qpdf cannot open becomes an error with its text.
        pdf->setSuppressWarnings(true);
        pdf->processFile(path.c_str());
        return pdf;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

std::string PageImage::fileExtension() const {
    switch (encoding_) {
        case Encoding::Jpeg: return ".jpg";
        case Encoding::Jpeg2000: return ".jp2";
        case Encoding::CcittFax: return ".tif";
        case Encoding::Jbig2:
        // JBIG2 and sample images become PNG files through a full decode.
        case Encoding::Samples: return ".png";
    }
    return ".png";
}

Result<std::string> PageImage::fileBytes() const {
    switch (encoding_) {
        case Encoding::Jpeg:
        // JPEG and JPEG 2000 bytes are written exactly as stored.
        case Encoding::Jpeg2000: return data_;
        case Encoding::CcittFax: return wrapCcittInTiff(data_, width_, height_, *layout_);
        case Encoding::Jbig2:
        case Encoding::Samples: {
            auto pixels = ZR_TRY(decode());
            return image::encodePng(pixels);
        }
    }
    return fail("unbekannte Bildkodierung");
}

Result<image::RgbaImage> PageImage::decode() const {
    switch (encoding_) {
        case Encoding::Jpeg:
        case Encoding::Jpeg2000: return image::decodeImage(data_);
        case Encoding::CcittFax: return image::decodeImage(wrapCcittInTiff(data_, width_, height_, *layout_));
        case Encoding::Jbig2: return decodeJbig2(data_, globals_, width_, height_);
        case Encoding::Samples: return samplesToImage(data_, width_, height_, *layout_);
    }
    return fail("unbekannte Bildkodierung");
}

Result<image::RgbaImage> PageImage::decodeReduced(int denominator) const {
    // Denominators below 2 mean full size. JPEG scales while decoding; other kinds decode at full
    // size and are then averaged down.
    if (denominator < 2) return decode();
    if (encoding_ == Encoding::Jpeg) return image::decodeJpegReduced(data_, denominator);
    auto full = ZR_TRY(decode());
    return image::reduceByAveraging(full, denominator);
}

Result<image::GreyImage> PageImage::decodeGrey(int denominator) const {
    // JPEG and fax data have direct grey decoders; other kinds go through RGBA first.
    if (encoding_ == Encoding::Jpeg) return image::decodeJpegGrey(data_, denominator);
    if (encoding_ == Encoding::CcittFax)
        return image::decodeTiffGrey(wrapCcittInTiff(data_, width_, height_, *layout_), denominator);
    return image::greyOf(ZR_TRY(decode()), denominator);
}

bool PageImage::isGreyJpeg() const {
    if (encoding_ != Encoding::Jpeg) return false;
    auto size = image::jpegSize(data_);
    return size && size->grey;
}

Result<bool> PageImage::forEachRgbRow(const std::function<void(int width, int height)>& start,
                                      const std::function<void(int y, const uint8_t* rgb)>& row) const {
    // false, not an error, for kinds other than JPEG: the caller then has to decode the image
    // whole.
    if (encoding_ != Encoding::Jpeg) return false;
    return image::forEachJpegRgbRow(data_, start, row);
}

Result<> forEachPageImage(QPDF& pdf, int pageNumber, const PageImageVisitor& visit) {
    try {
        const auto& pages = pdf.getAllPages();
        // Page numbers are 1-based.
        if (pageNumber < 1 || static_cast<size_t>(pageNumber) > pages.size())
            return fail("ungültige Seitenzahl " + std::to_string(pageNumber) + " (Dokument hat " +
                        std::to_string(pages.size()) + " Seiten)");
        QPDFPageObjectHelper page(pages[static_cast<size_t>(pageNumber) - 1]);
        std::set<QPDFObjGen> seen;
        bool stop = false;
        std::optional<Error> error;

        std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle resources, int depth) {
            if (!resources.isDictionary()) return;
            auto xobjects = resources.getKey("/XObject");
            if (!xobjects.isDictionary()) return;
            for (const auto& key : xobjects.getKeys()) {
                if (stop) return;
                auto obj = xobjects.getKey(key);
                if (!obj.isStream()) continue;
                // An indirect image or form reached through several resource dictionaries is
                // visited once; direct objects are not tracked.
                if (obj.isIndirect() && !seen.insert(obj.getObjGen()).second) continue;
                auto subtype = obj.getDict().getKey("/Subtype");
                if (subtype.isNameAndEquals("/Image")) {
                    std::optional<PageImage> img;
                    try {
                        img = PageImageReader::read(obj);
                    } catch (const std::exception&) {
                        img.reset();  // damaged image: skip it, keep the page
                    }
                    // An unreadable image is skipped and the walk goes on.
                    if (!img) continue;
                    auto r = visit(*img);
                    if (!r) {
                        // A visitor error or Stop ends the walk; the error is returned after the
                        // walk unwinds.
                        error = r.error();
                        stop = true;
                    } else if (*r == Visit::Stop) {
                        stop = true;
                    }
                } else if (subtype.isNameAndEquals("/Form") && depth < kMaxFormDepth) {
                    walk(obj.getDict().getKey("/Resources"), depth + 1);
                }
            }
        };
        walk(page.getAttribute("/Resources", false), 0);
        if (error) return std::unexpected(*error);
        return {};
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

Result<> forEachPageImage(const std::string& pdfPath, int pageNumber, const PageImageVisitor& visit) {
    auto pdf = ZR_TRY(openPdfForReading(pdfPath));
    return forEachPageImage(*pdf, pageNumber, visit);
}

Result<std::vector<std::filesystem::path>> writePageImages(QPDF& pdf, int pageNumber,
                                                           const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> written;
    int index = 0;
    ZR_TRY_VOID(forEachPageImage(pdf, pageNumber, [&](const PageImage& img) -> Result<Visit> {
        auto bytes = img.fileBytes();
        // The index counts only images that became files. Example: the second such file of page 3
        // is image_3_001 with its extension. A failing write stops the walk and is returned.
        if (!bytes) return Visit::Continue;  // cannot become a file: left out
        char name[64];
        std::snprintf(name, sizeof name, "image_%d_%03d", pageNumber, index++);
        auto path = folder / (name + img.fileExtension());
        ZR_TRY_VOID(writeFileAtomic(path, *bytes));
        written.push_back(path);
        return Visit::Continue;
    }));
    return written;
}

Result<std::string> ExtractImageFromPage(QPDF& pdf, int pageNumber, const std::string& folder) {
    auto written = writePageImages(pdf, pageNumber, folder);
    if (!written)
        return fail("fehler bei der Bildextraktion der Seite " + std::to_string(pageNumber) + ": " +
                    written.error().text);
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    // Lists every entry of the folder, not only the files this call wrote, and returns the one
    // with the smallest file name.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) return fail(systemErrorText("open " + folder, ec.value()));
    if (entries.empty())
        return fail("kein Bild auf Seite " + std::to_string(pageNumber) +
                    " gefunden (Möglicherweise ein vektorbasiertes PDF ohne Scan)");
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return entries.front().string();
}

Result<std::string> ExtractImageFromPage(PdfDocument& doc, int pageNumber, const std::string& folder) {
    // The error texts match the other overloads, with the page number in front.
    auto pdf = doc.model();
    if (!pdf)
        return fail("fehler bei der Bildextraktion der Seite " + std::to_string(pageNumber) + ": " +
                    pdf.error().text);
    return ExtractImageFromPage(**pdf, pageNumber, folder);
}

Result<std::string> ExtractImageFromPage(const std::string& pdfPath, int pageNumber, const std::string& folder) {
    // Opens the file for this one extraction; the error texts match the other overloads.
    auto pdf = openPdfForReading(pdfPath);
    if (!pdf)
        return fail("fehler bei der Bildextraktion der Seite " + std::to_string(pageNumber) + ": " +
                    pdf.error().text);
    return ExtractImageFromPage(**pdf, pageNumber, folder);
}

}  // namespace zerlino
