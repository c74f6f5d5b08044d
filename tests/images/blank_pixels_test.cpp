#include <gtest/gtest.h>

#include "core/detect/blank_pixels.h"
#include "core/image/image.h"
#include "core/pdf/image_extractor.h"
#include "core/pdf/internal/qpdf_images.h"
#include "core/pdf/page_images.h"

#include <qpdf/QPDF.hh>
#include <turbojpeg.h>

#include <filesystem>
#include "support/scan_images.h"

using namespace zerlino;

namespace {

// A 300 dpi A4 page: 2480 x 3508 pixels; samples every 4th pixel inside the
// 5 % margins: 558 x 790 = 440820 samples.
constexpr int kW = 2480, kH = 3508;

// Puts `count` dark 4x4 specks on sample positions inside the margins.
void dust(image::RgbaImage& img, int count) {
    for (int i = 0; i < count; ++i) {
        int x = 124 + (i * 37 % 500) * 4, y = 176 + (i * 53 % 700) * 4;
        testimg::fillRect(img, x, y, 4, 4, 40, 40, 40);
    }
}

TEST(BlankPixels, DustSpecksAgainstTolerance) {
    // 0.02 % of 440820 samples is 88 ink samples at tolerance 0; tolerance 5
    // allows 0.145 %, about 639.
    const auto clean = testimg::paper(kW, kH);
    struct Case {
        int specks;
        int tolerance;
        bool blank;
    };
    for (Case c : {Case{0, 0, true}, Case{60, 0, true}, Case{200, 0, false}, Case{200, 5, true},
                   Case{600, 5, true}, Case{900, 5, false}, Case{900, 100, true}}) {
        auto page = clean;
        dust(page, c.specks);
        EXPECT_EQ(IsImageVisuallyBlank(page, c.tolerance), c.blank)
            << c.specks << " specks at tolerance " << c.tolerance;
        // A grey scan is judged on its grey plane alone, with the same answer.
        EXPECT_EQ(isGreyImageVisuallyBlank(image::greyOf(page), c.tolerance), c.blank)
            << "grey plane: " << c.specks << " specks at tolerance " << c.tolerance;
    }
}

TEST(BlankPixels, GreyColouredAndBorderedPages) {
    auto grey = testimg::paper(800, 1000, 140);
    EXPECT_FALSE(IsImageVisuallyBlank(grey, 100)) << "mean below 150 is never blank";

    auto coloured = testimg::paper(800, 1000);
    testimg::fillRect(coloured, 0, 0, 800, 1000, 255, 235, 200);  // light paper, colourfulness 55
    EXPECT_FALSE(IsImageVisuallyBlank(coloured, 5));

    auto bordered = testimg::paper(800, 1000);
    testimg::fillRect(bordered, 0, 0, 800, 45, 0, 0, 0);   // inside the top 5 %
    testimg::fillRect(bordered, 0, 0, 35, 1000, 0, 0, 0);  // inside the left 5 %
    EXPECT_TRUE(IsImageVisuallyBlank(bordered, 0));

    auto written = testimg::paper(800, 1000);
    for (int y = 100; y < 900; y += 30) testimg::fillRect(written, 80, y, 600, 8, 30, 30, 30);
    EXPECT_FALSE(IsImageVisuallyBlank(written, 5));

    EXPECT_TRUE(IsImageVisuallyBlank(image::RgbaImage{}, 0)) << "no area is blank";
}

// The same dusty page as a colour JPEG, a grey JPEG (judged on its grey
// plane, no colour decoding) and Flate grey samples: each way into the test
// gives the answer of the pixels.
TEST(BlankPixels, ScannedPagesOfAPdf) {
    auto dusty = testimg::paper(kW, kH);
    dust(dusty, 400);  // above the limit of tolerance 0, below that of 5
    const auto grey = image::greyOf(dusty);
    std::string greyJpeg;
    {
        tjhandle tj = tjInitCompress();
        unsigned char* buf = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompress2(tj, grey.pixels.data(), kW, 0, kH, TJPF_GRAY, &buf, &size, TJSAMP_GRAY, 85, 0), 0);
        greyJpeg.assign(reinterpret_cast<const char*>(buf), size);
        tjFree(buf);
        tjDestroy(tj);
    }
    ASSERT_TRUE(image::jpegSize(greyJpeg)->grey);
    auto path = std::filesystem::temp_directory_path() / "zerlino-blank-pages.pdf";
    testimg::writeFile(path, testimg::makePdf({{image::encodeJpeg(dusty, 85).value(), {}, {}},
                                               {greyJpeg, {}, {}},
                                               {{}, dusty, {}}}));
    auto pdf = openPdfForReading(path.string());
    ASSERT_TRUE(pdf);
    for (int page : {1, 2, 3}) {
        auto images = readPageImages(**pdf, page);
        ASSERT_TRUE(images);
        EXPECT_FALSE(isFirstPageImageBlank(*images, 0)) << "page " << page;
        EXPECT_TRUE(isFirstPageImageBlank(*images, 5)) << "page " << page;
    }
    EXPECT_TRUE(readPageImages(**pdf, 2)->isGrey(0));
    std::filesystem::remove(path);
}

}  // namespace
