#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/detect/divider_sheets.h"
#include "core/image/image.h"
#include "support/scan_images.h"

using namespace zerlino;

namespace {

image::RgbaImage sheet(uint8_t r, uint8_t g, uint8_t b, int noise = 10, uint32_t seed = 5) {
    auto img = image::makeImage(620, 877).value();  // A4 at 75 dpi
    std::mt19937 rng(seed);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            uint8_t* p = img.row(y) + x * 4;
            const int n = static_cast<int>(rng() % (2 * noise + 1)) - noise;
            p[0] = static_cast<uint8_t>(std::clamp(r + n, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + n, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b + n, 0, 255));
            p[3] = 255;
        }
    return img;
}

// A scanner's white border around a smaller sheet, or a dark lid border.
void border(image::RgbaImage& img, int width, uint8_t v) {
    testimg::fillRect(img, 0, 0, img.width, width, v, v, v);
    testimg::fillRect(img, 0, 0, width, img.height, v, v, v);
    testimg::fillRect(img, 0, img.height - width, img.width, width, v, v, v);
    testimg::fillRect(img, img.width - width, 0, width, img.height, v, v, v);
}

TEST(DividerSheets, WhatEachPageIs) {
    struct Case {
        const char* name;
        image::RgbaImage page;
        std::optional<DividerSheet> expected;
    };
    auto blackWithBorder = sheet(25, 25, 28, 12);
    border(blackWithBorder, 25, 250);
    auto yellowWithText = sheet(250, 235, 120);
    for (int k = 0; k < 8; ++k) testimg::fillRect(yellowWithText, 60, 120 + k * 30, 400, 4, 20, 20, 20);
    auto letterhead = testimg::paper(620, 877, 245);
    testimg::fillRect(letterhead, 0, 0, 620, 160, 200, 30, 40);  // a red band on top
    auto photo = sheet(120, 120, 120, 0);
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
            uint8_t* p = photo.row(y) + x * 4;
            p[0] = static_cast<uint8_t>(x * 255 / photo.width);
            p[1] = static_cast<uint8_t>(y * 255 / photo.height);
            p[2] = static_cast<uint8_t>(255 - p[0] / 2);
        }
    auto darkScanMargins = testimg::paper(620, 877, 240);
    border(darkScanMargins, 60, 15);
    const Case cases[] = {
        {"black sheet", sheet(18, 18, 18), DividerSheet::Dark},
        {"black sheet in a white scanner border", blackWithBorder, DividerSheet::Dark},
        {"dark blue sheet", sheet(20, 30, 80), DividerSheet::Dark},
        {"yellow paper", sheet(250, 235, 120), DividerSheet::Coloured},
        {"pink paper", sheet(245, 170, 200), DividerSheet::Coloured},
        {"light green paper", sheet(170, 230, 170), DividerSheet::Coloured},
        {"yellow paper with a few lines of text", yellowWithText, DividerSheet::Coloured},
        {"white paper", testimg::paper(620, 877, 245), std::nullopt},
        {"grey recycled paper", sheet(200, 200, 195), std::nullopt},
        {"letterhead with a red band", letterhead, std::nullopt},
        {"colour photograph", photo, std::nullopt},
        {"page with black scan margins", darkScanMargins, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto scanned = image::decodeImage(image::encodeJpeg(c.page, 70).value()).value();
        EXPECT_EQ(dividerSheetOf(scanned), c.expected) << c.name;
    }
    // A grey scan of any sheet has no colour to tell: only dark counts.
    EXPECT_EQ(dividerSheetOfGrey(image::greyOf(sheet(18, 18, 18))), DividerSheet::Dark);
    EXPECT_EQ(dividerSheetOfGrey(image::greyOf(sheet(250, 235, 120))), std::nullopt);
    EXPECT_EQ(dividerSheetOf(image::makeImage(2, 2).value()), std::nullopt);
}

}  // namespace
