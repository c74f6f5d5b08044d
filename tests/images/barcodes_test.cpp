#define ZX_USE_UTF8 1
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "core/detect/barcodes.h"
#include "core/image/image.h"
#include "core/pdf/page_images.h"
#include "core/pdf/pdf_document.h"
#include "support/scan_images.h"

using namespace zerlino;

namespace {

// A linear code of `format` drawn with bars `module` pixels wide, `height`
// high, at x, y, with its quiet zone.
void drawLinear(image::RgbaImage& img, ZXing::BarcodeFormat format, const std::string& text, int x, int y,
                int module, int height) {
    auto m = ZXing::MultiFormatWriter(format).setMargin(10).encode(text, 0, 1);
    testimg::fillRect(img, x, y, m.width() * module, height, 255, 255, 255);
    for (int mx = 0; mx < m.width(); ++mx)
        if (m.get(mx, 0)) testimg::fillRect(img, x + mx * module, y, module, height, 20, 20, 20);
}

image::RgbaImage invoice(int dpi) {
    return testimg::renderTextPage({"Rechnung Nr. 2026-1217", "Leistungszeitraum: Dezember 2026",
                                    "Pos. 1  Wartung Heizungsanlage        240,00 EUR",
                                    "Summe                                 327,40 EUR"},
                                   11, dpi);
}

// The scans of a PDF, each read through its first look as the page loop
// reads them.
std::vector<BarcodeRead> readPages(const std::vector<testimg::PdfPage>& pages, const LinearCodeTaker& take) {
    const auto path = std::filesystem::temp_directory_path() / "zerlino-barcodes.pdf";
    testimg::writeFile(path, testimg::makePdf(pages));
    PdfDocument doc(path.string());
    std::vector<BarcodeRead> out;
    for (int p = 1; p <= static_cast<int>(pages.size()); ++p) {
        auto images = doc.pageImages(p);
        EXPECT_TRUE(images) << images.error().text;
        if (images) out.push_back(findLinearCodesOnPage(*images, take));
    }
    std::filesystem::remove(path);
    return out;
}

const auto kTakeNothing = [](const LinearCode&) { return false; };

// Stickers and sheets as offices print them, on scanned pages at 300 and
// 200 dpi (a module of about 0.34 mm and 0.5 mm), fed slightly turned.
TEST(LinearCodes, EachFormatOnAScannedPage) {
    struct Case {
        ZXing::BarcodeFormat format;
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {ZXing::BarcodeFormat::Code39, "PATCHT", "Code 39"},
        {ZXing::BarcodeFormat::Code128, "ASN00123", "Code 128"},
        {ZXing::BarcodeFormat::ITF, "10012345000017", "ITF"},
        {ZXing::BarcodeFormat::EAN13, "4006381333931", "EAN-13"},
        {ZXing::BarcodeFormat::EAN8, "96385074", "EAN-8"},
        {ZXing::BarcodeFormat::UPCA, "012345678905", "UPC-A"},
        {ZXing::BarcodeFormat::Codabar, "A40156B", "Codabar"},  // start and stop (A, B) are no data
    };
    for (int dpi : {300, 200}) {
        std::vector<testimg::PdfPage> pages;
        for (const Case& c : cases) {
            auto page = invoice(dpi);
            drawLinear(page, c.format, c.text, dpi * 4, dpi * 1, dpi / 75, dpi / 2);
            pages.push_back({image::encodeJpeg(testimg::scanLook(page, 0.7, 12, 80), 75).value(), {}, {}});
        }
        auto reads = readPages(pages, kTakeNothing);
        ASSERT_EQ(reads.size(), std::size(cases));
        for (size_t i = 0; i < reads.size(); ++i) {
            ASSERT_FALSE(reads[i].codes.empty()) << cases[i].name << " at " << dpi << " dpi";
            ASSERT_EQ(reads[i].codes.size(), 1u) << cases[i].name << " at " << dpi << " dpi";
            const std::string expected = cases[i].format == ZXing::BarcodeFormat::Codabar ? "40156" : cases[i].text;
            EXPECT_EQ(reads[i].codes[0].text, expected) << dpi;
            EXPECT_EQ(reads[i].codes[0].format, cases[i].name) << dpi;
            EXPECT_EQ(reads[i].codes[0].edge, PageEdge::Top) << cases[i].name;
        }
    }
}

// Several codes on one page are read one after another (each blanked out
// before the next look); the search stops at the one taken.
TEST(LinearCodes, SeveralCodesAndTheOneTaken) {
    auto page = invoice(300);
    drawLinear(page, ZXing::BarcodeFormat::EAN13, "4006381333931", 300, 1500, 4, 150);
    drawLinear(page, ZXing::BarcodeFormat::Code128, "JJD0001234567890123", 300, 2200, 4, 150);
    drawLinear(page, ZXing::BarcodeFormat::Code39, "ASN00042", 1300, 3100, 4, 150);
    const testimg::PdfPage scan{image::encodeJpeg(testimg::scanLook(page, -0.5, 10, 80), 75).value(), {}, {}};
    auto all = readPages({scan}, kTakeNothing);
    ASSERT_EQ(all.size(), 1u);
    std::vector<std::string> texts;
    for (const auto& c : all[0].codes) texts.push_back(c.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"4006381333931", "ASN00042", "JJD0001234567890123"}));
    EXPECT_FALSE(all[0].taken);
    EXPECT_FALSE(all[0].more);

    auto taken = readPages({scan}, [](const LinearCode& c) { return c.text.starts_with("ASN"); });
    ASSERT_EQ(taken.size(), 1u);
    ASSERT_FALSE(taken[0].codes.empty());
    EXPECT_TRUE(taken[0].taken);
    EXPECT_EQ(taken[0].codes.back().text, "ASN00042");
    EXPECT_EQ(taken[0].codes.back().edge, PageEdge::Bottom);
}

// A sheet of 60 labels: the search stops at its limit and says so.
TEST(LinearCodes, ManyCodesStopAtTheLimit) {
    auto page = testimg::paper(2480, 3508, 250);
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 3; ++col)
            drawLinear(page, ZXing::BarcodeFormat::Code128, "ASN" + std::to_string(100 + row * 3 + col), 80 + col * 800,
                       80 + row * 170, 4, 110);
    auto reads = readPages({{{}, page, {}}}, kTakeNothing);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].codes.size(), 24u);
    EXPECT_TRUE(reads[0].more);
}

TEST(LinearCodes, SeparatorTexts) {
    const auto list = separatorTexts(" $DEZEDUDUDI$ , PATCHT,, ");
    EXPECT_EQ(list, (std::vector<std::string>{"$DEZEDUDUDI$", "PATCHT"}));
    struct Case {
        const char* text;
        bool separator;
    };
    for (Case c : {Case{"PATCHT", true}, Case{"patcht", true}, Case{" $dezedududi$\n", true}, Case{"PATCHT2", false},
                   Case{"PATCH T", false}, Case{"", false}})
        EXPECT_EQ(isSeparatorText(c.text, list), c.separator) << c.text;
}

TEST(LinearCodes, RulesOfTheSettings) {
    const BarcodeRules rules("PATCHT", "ASN(\\d+)");
    EXPECT_TRUE(rules.error().empty());
    EXPECT_EQ(rules.meaning("PATCHT"), BarcodeRules::Meaning::Separator);
    EXPECT_EQ(rules.meaning("ASN00123"), BarcodeRules::Meaning::Start);
    EXPECT_EQ(rules.meaning("XASN00123"), BarcodeRules::Meaning::None);
    EXPECT_EQ(rules.meaning("4006381333931"), BarcodeRules::Meaning::None);
    EXPECT_EQ(rules.nameOf("ASN00123"), "00123");
    EXPECT_EQ(BarcodeRules("", "ASN\\d+").nameOf("ASN7"), "ASN7");
    const BarcodeRules broken("", "ASN(\\d+");
    EXPECT_FALSE(broken.error().empty());
    EXPECT_EQ(broken.meaning("ASN1"), BarcodeRules::Meaning::None);
    EXPECT_TRUE(BarcodeRules("", "").empty());
    EXPECT_TRUE(broken.empty());
}

}  // namespace
