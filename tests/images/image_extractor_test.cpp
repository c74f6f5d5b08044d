#include <gtest/gtest.h>

#include <filesystem>

#include <qpdf/QPDF.hh>

#include "core/image/image.h"
#include "core/pdf/image_extractor.h"
#include "core/pdf/internal/qpdf_images.h"
#include "core/util/files.h"
#include "support/scan_images.h"

using namespace zerlino;
namespace fs = std::filesystem;

namespace {

std::string sample(const std::string& name) { return std::string(ZERLINO_SAMPLES_DIR) + "/" + name; }

double meanLuminance(const image::RgbaImage& img) {
    auto lum = image::luminance(img);
    double sum = 0;
    for (auto v : lum) sum += v;
    return lum.empty() ? 0 : sum / lum.size();
}

struct SampleCase {
    const char* file;
    int page;
    const char* extension;
    bool paper = true;  // a scanned sheet: light on average
};

class RealScans : public ::testing::TestWithParam<SampleCase> {};

// Every kind of image real scanners write comes out as a file and as pixels
// that look like a paper page (light on average, not inverted, not empty).
TEST_P(RealScans, PageImageBecomesFileAndPixels) {
    const auto& c = GetParam();
    auto dir = TempDir::create("zerlino-test-");
    ASSERT_TRUE(dir);
    auto path = ExtractImageFromPage(sample(c.file), c.page, dir->path().string());
    ASSERT_TRUE(path) << path.error().text;
    EXPECT_EQ(fs::path(*path).extension(), c.extension);
    auto bytes = readFile(*path);
    ASSERT_TRUE(bytes);
    auto img = image::decodeImage(*bytes);
    ASSERT_TRUE(img) << img.error().text;
    EXPECT_GE(img->width, 50);
    EXPECT_GE(img->height, 50);
    if (!c.paper) return;
    double mean = meanLuminance(*img);
    EXPECT_GT(mean, 120) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, RealScans,
    ::testing::Values(SampleCase{"ocrmypdf-ccitt.pdf", 1, ".tif"}, SampleCase{"ocrmypdf-jbig2.pdf", 1, ".png"},
                      SampleCase{"paperless-many-qr-codes.pdf", 2, ".jpg"},
                      SampleCase{"ocrmypdf-cmyk.pdf", 1, ".jpg"}, SampleCase{"ocrmypdf-palette.pdf", 1, ".png"},
                      SampleCase{"ocrmypdf-formxobject.pdf", 1, ".png", false},
                      SampleCase{"ocrmypdf-masks.pdf", 1, ".jpg"},
                      SampleCase{"paperless-barcode-fax-image.pdf", 2, ".tif"},
                      SampleCase{"ocrmypdf-linn.pdf", 1, ".png"}),
    [](const auto& info) {
        std::string n = fs::path(info.param.file).stem().string() + "_p" + std::to_string(info.param.page);
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// A fax page unpacked straight to grey, whole and reduced, is the page as
// scanned (black where it was dark) and equals what its colour pixels give,
// whichever bit the fax data uses for black. The page is of odd size (no
// multiple of 8, 2 or 4 either way) and as messy as a fax: turned text
// bars, a code, specks.
TEST(FaxPage, GreyPixelsAsScanned) {
    auto page = testimg::paper(1237, 1753, 240, 5);
    for (int y = 150; y < 1600; y += 37) testimg::fillRect(page, 90 + y % 50, y, 600 + y % 300, 11, 30, 30, 30);
    testimg::drawQr(page, "PDF-Zerlino Stempel 9", 900, 1300, 7);
    auto scanned = testimg::scanLook(page, 0.8, 60, 70);
    for (bool blackIs1 : {false, true}) {
        const auto pdfPath = fs::temp_directory_path() / "zerlino-fax-grey.pdf";
        testimg::PdfPage fax{{}, scanned, {}, true, blackIs1};
        testimg::writeFile(pdfPath, testimg::makePdf({fax}));
        auto pdf = openPdfForReading(pdfPath.string());
        fs::remove(pdfPath);
        ASSERT_TRUE(pdf);
        std::vector<PageImage> images;
        ASSERT_TRUE(forEachPageImage(**pdf, 1, [&](const PageImage& img) -> Result<Visit> {
            images.push_back(img);
            return Visit::Continue;
        }));
        ASSERT_EQ(images.size(), 1u);
        ASSERT_EQ(images[0].encoding(), PageImage::Encoding::CcittFax);
        auto colour = images[0].decode();
        ASSERT_TRUE(colour) << colour.error().text;
        for (int d : {1, 2, 4}) {
            auto grey = images[0].decodeGrey(d);
            ASSERT_TRUE(grey) << grey.error().text;
            const auto want = image::greyOf(*colour, d);
            EXPECT_EQ(grey->width, want.width) << "1/" << d << ", BlackIs1 " << blackIs1;
            EXPECT_EQ(grey->height, want.height) << "1/" << d << ", BlackIs1 " << blackIs1;
            EXPECT_TRUE(grey->pixels == want.pixels) << "1/" << d << ", BlackIs1 " << blackIs1;
            if (d != 1) continue;
            long wrong = 0;
            for (int y = 0; y < scanned.height; ++y)
                for (int x = 0; x < scanned.width; ++x)
                    wrong += grey->row(y)[x] != (scanned.row(y)[4 * x] < 128 ? 0 : 255);
            EXPECT_EQ(wrong, 0) << "BlackIs1 " << blackIs1;
        }
    }
}

}  // namespace
