#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/image/image.h"
#include "support/pdf_fixture.h"
#include "support/scan_images.h"

using namespace zerlino;
using namespace zerlino::image;

namespace {

RgbaImage gradient(int w, int h) {
    auto img = makeImage(w, h).value();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + x * 4;
            p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
            p[2] = 128;
        }
    return img;
}

TEST(ImageCodec, PngRoundTripIsLossless) {
    auto img = gradient(37, 23);
    img.row(5)[3 * 4 + 3] = 10;  // one translucent pixel keeps the alpha channel
    auto png = encodePng(img);
    ASSERT_TRUE(png);
    EXPECT_EQ(sniffFormat(*png), ImageFormat::Png);
    auto back = decodeImage(*png);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(back->width, 37);
    EXPECT_EQ(back->height, 23);
    EXPECT_EQ(back->pixels, img.pixels);
}

TEST(ImageCodec, JpegRoundTripAndReducedDecode) {
    auto img = gradient(200, 120);
    auto jpeg = encodeJpeg(img, 95);
    ASSERT_TRUE(jpeg);
    auto back = decodeImage(*jpeg);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 200);
    EXPECT_NEAR(back->row(60)[100 * 4], img.row(60)[100 * 4], 6);
    auto quarter = decodeJpegReduced(*jpeg, 4);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->width, 50);
    EXPECT_EQ(quarter->height, 30);
    EXPECT_NEAR(quarter->row(15)[25 * 4], img.row(60)[100 * 4], 8);
    EXPECT_FALSE(decodeJpegReduced(*jpeg, 3));
}


// A colour scan read row by row has the pixels of the whole decode, also
// when its data breaks off; grey JPEGs are left to the grey decoder.
TEST(ImageCodec, ColourJpegRowByRowIsTheWholeDecode) {
    auto page = testimg::paper(333, 217, 236, 5);
    testimg::fillRect(page, 40, 30, 200, 12, 30, 30, 30);
    testimg::fillRect(page, 250, 150, 60, 50, 170, 30, 40);  // a red stamp
    const std::string jpeg = *encodeJpeg(testimg::scanLook(page, 0.6, 20, 80), 70);
    const std::string broken = jpeg.substr(0, jpeg.size() * 2 / 3);
    for (const std::string* data : {&jpeg, &broken}) {
        auto whole = decodeImage(*data);
        ASSERT_TRUE(whole);
        int width = 0, height = 0, rows = 0;
        size_t differing = 0;
        auto given = forEachJpegRgbRow(
            *data,
            [&](int w, int h) {
                width = w;
                height = h;
            },
            [&](int y, const uint8_t* rgb) {
                ++rows;
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) differing += rgb[x * 3 + c] != whole->row(y)[x * 4 + c];
            });
        ASSERT_TRUE(given) << given.error().text;
        EXPECT_TRUE(*given);
        EXPECT_EQ(width, 333);
        EXPECT_EQ(height, 217);
        EXPECT_EQ(rows, 217);
        EXPECT_EQ(differing, 0u) << (data == &broken ? "broken off" : "whole");
    }

    // A JPEG of one grey component, through the fixture's encoder.
    fixture::Raster plane = fixture::Raster::grey(333, 217);
    plane.pixels = greyOf(page).pixels;
    const std::string grey = fixture::encodeJpeg(plane, 70);
    bool called = false;
    auto notColour = forEachJpegRgbRow(grey, [&](int, int) { called = true; }, [&](int, const uint8_t*) { called = true; });
    ASSERT_TRUE(notColour);
    EXPECT_FALSE(*notColour);
    EXPECT_FALSE(called);
    EXPECT_FALSE(forEachJpegRgbRow("kein JPEG", [](int, int) {}, [](int, const uint8_t*) {}));
}
// Grey planes: block means of the luminance, odd edges included, and the
// JPEG decoded straight to grey agrees with the colour decode.
TEST(ImageCodec, GreyPlanesAndGreyJpegDecode) {
    auto img = gradient(7, 5);
    auto lum = [&](int x, int y) {
        const uint8_t* p = img.row(y) + x * 4;
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    for (int d : {1, 2, 3}) {
        auto grey = greyOf(img, d);
        ASSERT_EQ(grey.width, (7 + d - 1) / d);
        ASSERT_EQ(grey.height, (5 + d - 1) / d);
        for (int y = 0; y < grey.height; ++y)
            for (int x = 0; x < grey.width; ++x) {
                double sum = 0;
                int n = 0;
                for (int sy = y * d; sy < std::min(5, y * d + d); ++sy)
                    for (int sx = x * d; sx < std::min(7, x * d + d); ++sx, ++n) sum += lum(sx, sy);
                EXPECT_NEAR(grey.row(y)[x], sum / n, 1.0) << "d " << d << " at " << x << "," << y;
            }
        auto again = reduceGrey(greyOf(img), d);
        for (size_t i = 0; i < grey.pixels.size(); ++i) EXPECT_NEAR(again.pixels[i], grey.pixels[i], 1.0);
    }

    // A speckled plane wide enough for whole runs of blocks, with ragged
    // right and bottom edges: every output is its block's mean, rounded.
    GreyImage speckled;
    speckled.width = 203;
    speckled.height = 41;
    speckled.pixels.resize(203 * 41);
    uint32_t state = 12345;
    for (auto& v : speckled.pixels) {
        state = state * 1103515245u + 12345u;
        v = static_cast<uint8_t>((state >> 16) % 7 == 0 ? (state >> 8) & 0xFF : 230 + (state >> 20) % 26);
    }
    for (int d : {2, 3, 4}) {
        auto reduced = reduceGrey(speckled, d);
        ASSERT_EQ(reduced.width, (203 + d - 1) / d);
        ASSERT_EQ(reduced.height, (41 + d - 1) / d);
        for (int y = 0; y < reduced.height; ++y)
            for (int x = 0; x < reduced.width; ++x) {
                unsigned sum = 0, n = 0;
                for (int sy = y * d; sy < std::min(41, y * d + d); ++sy)
                    for (int sx = x * d; sx < std::min(203, x * d + d); ++sx, ++n) sum += speckled.row(sy)[sx];
                ASSERT_EQ(reduced.row(y)[x], (sum + n / 2) / n) << "d " << d << " at " << x << "," << y;
            }
    }

    auto big = gradient(160, 96);
    auto jpeg = encodeJpeg(big, 95).value();
    auto colour = greyOf(decodeImage(jpeg).value(), 2);
    auto direct = decodeJpegGrey(jpeg, 2);
    ASSERT_TRUE(direct) << direct.error().text;
    ASSERT_EQ(direct->width, 80);
    ASSERT_EQ(direct->height, 48);
    for (int y = 4; y < 44; y += 8)
        for (int x = 4; x < 76; x += 8) EXPECT_NEAR(direct->row(y)[x], colour.row(y)[x], 4) << x << "," << y;
    EXPECT_FALSE(decodeJpegGrey(jpeg, 3));
    EXPECT_FALSE(decodeJpegGrey("kein JPEG", 1));
}

TEST(ImageCodec, BilinearScaleKeepsFlatAreasAndHalvesSize) {
    auto img = testimg::paper(101, 51, 200);
    testimg::fillRect(img, 0, 0, 101, 51, 200, 100, 50);
    auto half = scaleBilinear(img, 50, 25);
    ASSERT_EQ(half.width, 50);
    ASSERT_EQ(half.height, 25);
    EXPECT_EQ(half.row(12)[25 * 4], 200);
    EXPECT_EQ(half.row(12)[25 * 4 + 1], 100);
    EXPECT_TRUE(scaleBilinear(img, 0, 10).empty());
}

// Headers that declare enormous images are refused before any pixel
// buffer is allocated; broken data is an error, never a crash.
TEST(ImageCodec, RefusesHugeAndBrokenImages) {
    // PNG: signature and an IHDR of 30000 x 30000, RGBA.
    std::string png("\x89PNG\r\n\x1A\n", 8);
    png += std::string("\0\0\0\x0DIHDR", 8);
    png += std::string("\0\0\x75\x30\0\0\x75\x30\x08\x06\0\0\0", 13);
    png += std::string("\0\0\0\0", 4);  // CRC (not checked before the size)
    auto hugePng = decodeImage(png);
    ASSERT_FALSE(hugePng);

    // JPEG: a real small JPEG whose SOF size is patched to 30000 x 30000.
    auto jpeg = encodeJpeg(gradient(16, 16)).value();
    auto sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = '\x75', jpeg[sof + 6] = '\x30', jpeg[sof + 7] = '\x75', jpeg[sof + 8] = '\x30';
    auto hugeJpeg = decodeImage(jpeg);
    ASSERT_FALSE(hugeJpeg);
    EXPECT_NE(hugeJpeg.error().text.find("zu groß"), std::string::npos) << hugeJpeg.error().text;

    // GIF: logical screen 65535 x 65535.
    std::string gif = std::string("GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00", 13) + std::string("\x2C\0\0\0\0\xFF\xFF\xFF\xFF\0", 10);
    EXPECT_FALSE(decodeImage(gif));

    for (std::string broken : {std::string(), std::string("\xFF\xD8\xFF\xE0garbage"), std::string("\x89PNG\r\n\x1A\nxx"),
                               std::string("II*\0\x08\0\0\0", 8), std::string("RIFF\0\0\0\0WEBPVP8 "), std::string("plain text")})
        EXPECT_FALSE(decodeImage(broken)) << broken;
}

}  // namespace
