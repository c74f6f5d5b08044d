#include <gtest/gtest.h>

#include <filesystem>

#include "core/image/image.h"
#include "core/pdf/image_extractor.h"
#include "core/util/files.h"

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

}  // namespace
