#define ZX_USE_UTF8 1
#include <gtest/gtest.h>

#include <algorithm>

#include <ZXing/ReadBarcode.h>
#include <qpdf/QPDF.hh>

#include "core/detect/qr_detector.h"
#include "core/image/image.h"
#include "core/pdf/image_extractor.h"
#include "core/pdf/internal/qpdf_images.h"
#include "core/pdf/page_images.h"
#include "support/scan_images.h"

using namespace zerlino;

namespace {

TEST(QrContent, AcceptedAndStampContents) {
    struct Case {
        const char* content;
        bool accepted;
        bool stamp;
    };
    for (Case c : {Case{"TRENNEN", true, false}, Case{"TRENNEN_ABLAGE_2", true, false},
                   Case{"$DEZEDUDUDI$", true, false}, Case{"$DEZEDUDUDI$ABLAGE2$", true, false},
                   Case{"https://www.dezedududi.de/x", true, false}, Case{"PDF-Zerlino Stempel 17", true, true},
                   Case{"BCD\n002\n1\nSCT\n\nStadtwerke\nDE02120300000000202051\nEUR12.30", false, false},
                   Case{"ADAR-NEXTDOC", false, false}, Case{"", false, false}}) {
        EXPECT_EQ(isAcceptedQrContent(c.content), c.accepted) << c.content;
        if (c.accepted) {
            EXPECT_EQ(isStampQrContent(c.content), c.stamp) << c.content;
        }
    }
}

// A separator sheet as a scanner returns it: A4 at 300 dpi, a 6 cm code,
// turned by 1.5 degrees, noisy, through JPEG at quality 60.
TEST(QrDetector, PrintedAndScannedSeparatorSheet) {
    auto sheet = testimg::paper(2480, 3508);
    testimg::drawQr(sheet, "$DEZEDUDUDI$", 880, 1200, 24);
    auto scanned = testimg::scanLook(sheet, 1.5, 18, 60);
    auto found = DetectQRCodeFromImage(scanned);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "$DEZEDUDUDI$");

    // The same page as a stored JPEG goes through the page path (quarter
    // size first) with the same answer.
    auto jpeg = image::encodeJpeg(scanned, 80).value();
    auto asPdf = testimg::makePdf({testimg::PdfPage{jpeg, {}, {}}});
    auto dir = std::filesystem::temp_directory_path() / "zerlino-qr-sheet.pdf";
    testimg::writeFile(dir, asPdf);
    auto page = ExtractAndDetectQR(dir.string(), 1);
    std::filesystem::remove(dir);
    ASSERT_TRUE(page) << page.error().text;
    ASSERT_TRUE(page->has_value());
    EXPECT_EQ(**page, "$DEZEDUDUDI$");
}

// Dark modules printed as a coarse halftone: the decoder cannot read them at
// full size, the half-size image averages the screen away.
TEST(QrDetector, CodeReadableOnlyAtHalfSize) {
    auto img = testimg::paper(900, 900, 255);
    testimg::drawHalftoneQr(img, "TRENNEN", 100, 100, 16);
    auto lum = image::luminance(img);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryDownscale(false);
    ASSERT_FALSE(ZXing::ReadBarcode(ZXing::ImageView(lum.data(), img.width, img.height, ZXing::ImageFormat::Lum), hints)
                     .isValid())
        << "fixture must not be readable at full size";
    auto found = DetectQRCodeFromImage(img);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "TRENNEN");
}

// A stamp beside an invoice's own payment code in the same scan: every code
// of the image is looked at, so the stamp is found whichever the decoder
// reports first.
TEST(QrDetector, StampBesidePaymentCode) {
    const std::string payment = "BCD\n002\n1\nSCT\nCOBADEFFXXX\nStadtwerke Musterstadt\nDE89370400440532013000\nEUR123.45";
    const std::string stamp = "PDF-ZERLINO:STEMPEL";
    for (bool stampFirst : {false, true}) {
        auto page = testimg::paper(2480, 3508);
        testimg::drawQr(page, payment, 1700, stampFirst ? 2600 : 300, 8);
        testimg::drawQr(page, stamp, 1900, stampFirst ? 300 : 2900, 6);  // about 1.5 cm
        auto jpeg = image::encodeJpeg(page, 85).value();
        auto pdfPath = std::filesystem::temp_directory_path() / "zerlino-qr-stamp.pdf";
        testimg::writeFile(pdfPath, testimg::makePdf({testimg::PdfPage{jpeg, {}, {}}}));
        auto found = ExtractAndDetectQR(pdfPath.string(), 1);
        std::filesystem::remove(pdfPath);
        ASSERT_TRUE(found) << found.error().text;
        ASSERT_TRUE(found->has_value()) << "stamp first: " << stampFirst;
        EXPECT_EQ(**found, stamp);
    }
}

// An invoice page as scanned: dense small print all over, the payment code,
// and beside it a stamp that is small (about 8 mm: modules of 4 pixels at
// 300 dpi, two in the reduced first look) or scratched through its data.
// Dense text alone is not read past the first look; the stamp is found on
// the page whichever way. The same at 200 dpi, where the page is small
// enough to be its own first look, and as a black-and-white fax page.
TEST(QrDetector, SmallAndDamagedStampsOnTextPage) {
    const std::vector<std::string> words = {"Rechnung", "Zahlung", "gem\344\337", "Vertrag", "\374ber", "Betrag",
                                            "Summe", "Steuer", "Menge", "Preis", "Lieferschein", "1.250,00",
                                            "EUR", "12.03.2024", "Nr.", "4711", "Gro\337e", "Pr\374fung"};
    std::vector<std::string> lines;
    uint32_t seed = 17;
    for (int i = 0; i < 60; ++i) {
        std::string line;
        while (line.size() < 110) {
            seed = seed * 1103515245u + 12345u;
            line += words[(seed >> 16) % words.size()] + " ";
        }
        lines.push_back(line);
    }
    const std::string payment = "BCD\n002\n1\nSCT\nCOBADEFFXXX\nStadtwerke Musterstadt\nDE89370400440532013000\nEUR123.45";
    auto pageOf = [](const image::RgbaImage& img, bool fax) {
        auto pdfPath = std::filesystem::temp_directory_path() / "zerlino-qr-small-stamp.pdf";
        testimg::PdfPage page{fax ? std::string() : image::encodeJpeg(img, 75).value(), {}, {}, fax};
        if (fax) page.pixels = img;
        testimg::writeFile(pdfPath, testimg::makePdf({page}));
        auto pdf = openPdfForReading(pdfPath.string());
        std::filesystem::remove(pdfPath);
        return readPageImages(**pdf, 1).value();
    };
    struct Scan {
        const char* name;
        int dpi;
        bool fax;
    };
    for (Scan scan : {Scan{"300 dpi", 300, false}, Scan{"200 dpi", 200, false}, Scan{"300 dpi fax", 300, true}}) {
        // Positions and sizes in 300 dpi pixels, scaled to the scan.
        auto at = [&](int px) { return px * scan.dpi / 300; };
        const auto text = testimg::renderTextPage(lines, 8, scan.dpi);
        {
            auto images = pageOf(testimg::scanLook(text, 1.2, 12, 75), scan.fax);
            CodeSearchTrace trace;
            EXPECT_FALSE(findCodeOnPage(images, isAcceptedQrContent, &trace)) << scan.name;
            EXPECT_EQ(trace.fullSizeLooks, 0) << scan.name << ": printed text alone sent the page past the first look";
        }
        struct Case {
            const char* name;
            int module;  // at 300 dpi
            bool scratched;
        };
        for (Case c : {Case{"8 mm stamp", 4, false}, Case{"12 mm stamp, scratched", 6, true}}) {
            const int module = std::max(at(c.module), 3);
            auto page = text;
            testimg::fillRect(page, at(200), at(2700), at(900), at(500), 255, 255, 255);
            testimg::drawQr(page, payment, at(240), at(2740), at(8));
            testimg::drawQr(page, "PDF-Zerlino Stempel 3", at(760), at(2760), module);
            if (c.scratched)
                testimg::fillRect(page, at(760) + 4 * module, at(2760) + 12 * module, 16 * module, module, 255, 255, 255);
            auto images = pageOf(testimg::scanLook(page, 1.2, 12, 75), scan.fax);
            auto found = findCodeOnPage(images, isAcceptedQrContent);
            ASSERT_TRUE(found) << scan.name << ", " << c.name;
            EXPECT_EQ(found->text, "PDF-Zerlino Stempel 3") << scan.name << ", " << c.name;
        }
    }
}

TEST(QrDetector, Code128SeparatorAndForeignCodes) {
    auto img = testimg::paper(1200, 800, 250);
    testimg::drawCode128(img, "TRENNEN", 100, 300, 4, 160);
    auto found = findCodeInImage(img, isAcceptedQrContent);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, "TRENNEN");
    EXPECT_EQ(found->format, CodeFormat::Code128);

    auto foreign = testimg::paper(1200, 800, 250);
    testimg::drawQr(foreign, "https://example.org/invoice/4711", 100, 100, 10);
    EXPECT_TRUE(DetectQRCodeFromImage(foreign)) << "foreign code decodes";
    EXPECT_FALSE(findCodeInImage(foreign, isAcceptedQrContent)) << "but is not accepted";
    EXPECT_FALSE(DetectQRCodeFromImage(testimg::paper(300, 300)));
    EXPECT_FALSE(DetectQRCodeFromImage(image::RgbaImage{}));
}

TEST(QrDetector, RealScans) {
    // 600 dpi colour scan with many codes: a code on it decodes.
    auto pdf = openPdfForReading(std::string(ZERLINO_SAMPLES_DIR) + "/paperless-many-qr-codes.pdf");
    ASSERT_TRUE(pdf);
    auto page = readPageImages(**pdf, 2);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 1u);
    auto pixels = page->pixels(0);
    ASSERT_TRUE(pixels);
    auto any = DetectQRCodeFromImage(**pixels);
    ASSERT_TRUE(any);
    EXPECT_FALSE(any->empty());

    // Its QR codes have modules of 40 to 90 pixels, too coarse for the
    // decoder at full size, where only a Code 128 of the same content
    // reads; the page search reads the QR codes in the reduced first look.
    auto onPage = findCodeOnPage(*page, [](std::string_view) { return true; });
    ASSERT_TRUE(onPage);
    EXPECT_EQ(onPage->format, CodeFormat::QrCode);
    EXPECT_EQ(onPage->text, "ADAR-NEXTDOC");

    // Unreadable file and text-only page.
    EXPECT_FALSE(ExtractAndDetectQR(std::string(ZERLINO_SAMPLES_DIR) + "/ocrmypdf-invalid.pdf", 1));
}

}  // namespace
