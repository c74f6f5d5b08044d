// SPDX-License-Identifier: GPL-3.0-or-later
// Image dictionaries as broken producers write them: each either gives a
// page image of the stated size or no image at all (the page goes on
// without it), never a crash or a buffer sized from a forged header.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_RunLength.hh>
#include <qpdf/QPDF.hh>

#include "core/image/image.h"
#include "core/pdf/image_extractor.h"
#include "core/pdf/internal/qpdf_images.h"
#include "support/pdf_fixture.h"

using namespace zerlino;
using namespace zerlino::fixture;

namespace {

std::string through(Pipeline& step, Pl_Buffer& sink, const std::string& in) {
    step.write(reinterpret_cast<const unsigned char*>(in.data()), in.size());
    step.finish();
    auto buffer = sink.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string deflate(const std::string& in) {
    Pl_Buffer sink("deflated");
    Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
    return through(flate, sink, in);
}

std::string runLength(const std::string& in) {
    Pl_Buffer sink("rle");
    Pl_RunLength rle("rle", &sink, Pl_RunLength::a_encode);
    return through(rle, sink, in);
}

std::string asciiHex(const std::string& in) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : in) out += {digits[c >> 4], digits[c & 15]};
    return out + ">";
}

// A 32 x 24 grey JPEG, dark on the left half.
const std::string& greyJpeg() {
    static const std::string bytes = [] {
        Raster r = Raster::grey(32, 24, 230);
        r.fill(0, 0, 16, 24, uint8_t{20});
        return encodeJpeg(r);
    }();
    return bytes;
}

// A JBIG2 page-information segment (embedded stream form) declaring a page
// of width x height pixels, followed by end of page.
std::string jbig2Page(uint32_t width, uint32_t height) {
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string s = be32(0) + "\x30" + std::string("\x00\x01", 2) + be32(19);  // page information
    s += be32(width) + be32(height) + be32(300) + be32(300) + std::string("\x00\x00\x00", 3);
    s += be32(1) + "\x31" + std::string("\x00\x01", 2) + be32(0);  // end of page
    return s;
}

struct Outcome {
    std::optional<std::pair<int, int>> size;  // decoded image size; none: no image
    int grey00 = -1;                          // grey value of the top-left pixel, -1: not checked
};

struct Case {
    const char* name;
    int width;
    int height;
    std::string dict;
    std::string data;
    std::optional<std::pair<int, int>> expected;  // none: no image
    int topLeftGrey = -1;
};

Outcome extract(const Case& c) {
    PdfBuilder b;
    b.page().rawImage(c.width, c.height, c.dict, c.data);
    const std::string bytes = b.bytes();
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile(c.name, bytes.data(), bytes.size());
    Outcome out;
    auto walked = forEachPageImage(pdf, 1, [&](const PageImage& img) -> Result<Visit> {
        auto pixels = img.decode();
        if (!pixels) return Visit::Continue;
        out.size = std::make_pair(pixels->width, pixels->height);
        const uint8_t* p = pixels->row(0);
        out.grey00 = (p[0] + p[1] + p[2]) / 3;
        return Visit::Stop;
    });
    EXPECT_TRUE(walked) << c.name << ": " << walked.error().text;
    return out;
}

std::string grey(int w, int h, uint8_t v) { return std::string(static_cast<size_t>(w) * h, static_cast<char>(v)); }

using Size = std::pair<int, int>;

template <size_t N>
void check(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome got = extract(c);
        EXPECT_EQ(got.size, c.expected);
        if (got.size && c.topLeftGrey >= 0) {
            EXPECT_NEAR(got.grey00, c.topLeftGrey, 3);
        }
    }
}

TEST(MalformedImages, EachGivesAnImageOfItsSizeOrNone) {
    const std::string g = " /ColorSpace /DeviceGray";
    const Case cases[] = {
        // sizes
        {"plain grey", 4, 3, g + " /BitsPerComponent 8", grey(4, 3, 200), Size{4, 3}, 200},
        {"zero width", 0, 3, g + " /BitsPerComponent 8", grey(4, 3, 200), std::nullopt},
        {"negative height", 4, -3, g + " /BitsPerComponent 8", grey(4, 3, 200), std::nullopt},
        {"beyond the pixel limit", 20000, 20000, g + " /BitsPerComponent 8", grey(4, 4, 200), std::nullopt},
        {"one pixel row of the widest kind", 1'000'000, 1, g + " /BitsPerComponent 1", "", Size{1'000'000, 1}, 0},
        // data against the declared size
        {"truncated data reads as black", 4, 3, g + " /BitsPerComponent 8", grey(4, 1, 200), Size{4, 3}, 200},
        {"no data at all", 4, 3, g + " /BitsPerComponent 8", "", Size{4, 3}, 0},
        {"surplus data", 4, 3, g + " /BitsPerComponent 8", grey(40, 30, 90), Size{4, 3}, 90},
        {"Flate data far beyond the declared size", 100, 100, g + " /BitsPerComponent 8 /Filter /FlateDecode",
         deflate(grey(4000, 4000, 255)), std::nullopt},
        {"Flate data that is not Flate", 4, 3, g + " /BitsPerComponent 8 /Filter /FlateDecode", "kein zlib",
         std::nullopt},
        // bits per component
        {"missing bits per component means 8", 4, 3, g, grey(4, 3, 150), Size{4, 3}, 150},
        {"bits per component as a name means 8", 4, 3, g + " /BitsPerComponent /Acht", grey(4, 3, 150), Size{4, 3}, 150},
        {"3 bits per component", 4, 3, g + " /BitsPerComponent 3", grey(4, 3, 150), std::nullopt},
        {"0 bits per component", 4, 3, g + " /BitsPerComponent 0", grey(4, 3, 150), std::nullopt},
        {"32 bits per component", 4, 3, g + " /BitsPerComponent 32", grey(16, 3, 150), std::nullopt},
        {"16 bits per component", 2, 1, g + " /BitsPerComponent 16", std::string("\x80\x00\x80\x00", 4), Size{2, 1}, 128},
        // colour spaces and palettes
        {"no colour space", 4, 3, " /BitsPerComponent 8", grey(4, 3, 1), std::nullopt},
        {"Lab colour space", 4, 3, " /ColorSpace /Lab /BitsPerComponent 8", grey(12, 3, 1), std::nullopt},
        {"palette shorter than its size", 2, 1, " /ColorSpace [/Indexed /DeviceGray 255 <C8>] /BitsPerComponent 8",
         std::string("\x00\x05", 2), Size{2, 1}, 200},
        {"palette index beyond hival", 2, 1, " /ColorSpace [/Indexed /DeviceGray 1 <C864>] /BitsPerComponent 8",
         std::string("\xFF\x00", 2), Size{2, 1}, 100},
        {"hival beyond 255", 1, 1, " /ColorSpace [/Indexed /DeviceGray 70000 <32>] /BitsPerComponent 8",
         std::string("\x00", 1), Size{1, 1}, 50},
        {"palette over a palette", 1, 1,
         " /ColorSpace [/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>] /BitsPerComponent 8", std::string("\x00", 1),
         std::nullopt},
        // fax and JBIG2
        {"fax columns other than the width", 16, 2,
         g + " /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 >>", "\x00\x10\x01",
         std::nullopt},
        {"JBIG2 page far beyond the pixel limit", 64, 64, g + " /BitsPerComponent 1 /Filter /JBIG2Decode",
         jbig2Page(200000, 200000), std::nullopt},
        {"JBIG2 page wider and lower than the image", 64, 64, g + " /BitsPerComponent 1 /Filter /JBIG2Decode",
         jbig2Page(327680, 32), Size{64, 64}, 255},
        {"JBIG2 data cut short", 64, 64, g + " /BitsPerComponent 1 /Filter /JBIG2Decode",
         jbig2Page(64, 64).substr(0, 9), std::nullopt},
    };
    check(cases);
}

// A /Decode range as wide as a double holds made sample values of infinity
// and NaN, which were cast to bytes (undefined). The lowest sample is black,
// the highest white.
TEST(MalformedImages, DecodeRangeBeyondDoublesGivesBlackAndWhite) {
    const std::string huge = "1" + std::string(308, '0') + ".0";  // 1e308, as PDF spells reals
    PdfBuilder b;
    b.page().rawImage(2, 1, " /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [-" + huge + " " + huge + "]",
                      std::string("\x00\xFF", 2));
    const std::string bytes = b.bytes();
    QPDF pdf;
    pdf.processMemoryFile("decode.pdf", bytes.data(), bytes.size());
    std::optional<image::RgbaImage> decoded;
    ASSERT_TRUE(forEachPageImage(pdf, 1, [&](const PageImage& img) -> Result<Visit> {
        auto pixels = img.decode();
        if (pixels) decoded = std::move(*pixels);
        return Visit::Stop;
    }));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->row(0)[0], 0);
    EXPECT_EQ(decoded->row(0)[4], 255);
}

// Filters in front of the image codec are undone in the order the stream
// lists them, first to last, whatever their number.
TEST(MalformedImages, FiltersBeforeTheCodecAreUndoneFirstToLast) {
    const std::string g = " /ColorSpace /DeviceGray";
    const Case cases[] = {
        {"two filters before the samples", 4, 3, g + " /BitsPerComponent 8 /Filter [/ASCIIHexDecode /FlateDecode]",
         asciiHex(deflate(grey(4, 3, 77))), Size{4, 3}, 77},
        {"Flate before JPEG", 32, 24, g + " /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]",
         deflate(greyJpeg()), Size{32, 24}, 20},
        {"Flate and run length before JPEG", 32, 24,
         g + " /BitsPerComponent 8 /Filter [/FlateDecode /RunLengthDecode /DCTDecode]", deflate(runLength(greyJpeg())),
         Size{32, 24}, 20},
        {"run length and Flate before JPEG", 32, 24,
         g + " /BitsPerComponent 8 /Filter [/RunLengthDecode /FlateDecode /DCTDecode]", runLength(deflate(greyJpeg())),
         Size{32, 24}, 20},
        {"JPEG after an unknown filter", 32, 24, g + " /BitsPerComponent 8 /Filter [/Erfunden /DCTDecode]", greyJpeg(),
         std::nullopt},
        {"truncated JPEG", 32, 24, g + " /BitsPerComponent 8 /Filter /DCTDecode", greyJpeg().substr(0, 40),
         std::nullopt},
    };
    check(cases);
}

}  // namespace
