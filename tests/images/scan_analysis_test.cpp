/*
 * Builds small scanned batches as PDFs from synthetic page images, written into a fresh temporary
 * folder for each test, and runs them through the scan analysis: analyzeWith splits a batch into
 * chunks using detectors built on the test OCR engine, getTextFromPage runs OCR only when the
 * config asks for it, and ExtractImageFromPage and ExtractAndDetectQR pull the page image out. The
 * fixture collects every log line the code under test emits, so tests check the German log
 * messages as well as chunk bounds, routes, blank pages, file names and error text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/image/image.h"
#include "core/analysis/analyze.h"
#include "core/detect/detectors.h"
#include "core/pdf/image_extractor.h"
#include "core/detect/page_ocr.h"
#include "core/detect/qr_detector.h"
#include "core/util/files.h"
#include "support/scan_images.h"
#include "support/test_ocr.h"

using namespace zerlino;
namespace fs = std::filesystem;

namespace {

// An A4 page at 150 dpi with lines of "text" (dark bars).
image::RgbaImage letter(uint32_t seed) {
    // Bars start at y 200 and step by 45 while below 1500, so 29 bars; their length is 700 plus 40
    // times seed % 5, for example 820 pixels for seed 3.
    auto page = testimg::paper(1240, 1754, 245, seed);
    for (int y = 200; y < 1500; y += 45) testimg::fillRect(page, 150, y, 700 + static_cast<int>(seed % 5) * 40, 14, 40, 40, 40);
    return page;
}

std::string jpegOf(const image::RgbaImage& img) { return image::encodeJpeg(img, 80).value(); }

class ScanAnalysis : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs when the folder cannot be made.
    void SetUp() override {
        auto d = TempDir::create("zerlino-scan-");
        ASSERT_TRUE(d);
        dir.emplace(std::move(*d));
    }
    // Every call writes to the same scan.pdf in the test's folder, so a second call within a test
    // replaces the first batch.
    std::string write(const std::vector<testimg::PdfPage>& pages) {
        auto path = dir->path() / "scan.pdf";
        testimg::writeFile(path, testimg::makePdf(pages));
        return path.string();
    }
    std::optional<TempDir> dir;
    std::vector<std::string> logLines;
    // The lambda captures this, so lines from all calls within one test accumulate in order in
    // logLines.
    LogFn log = [this](const std::string& line) { logLines.push_back(line); };
};

// A scanned batch: separator sheet, letter, dusty empty back side, stamped
// letter with a second page. Analysed in mode "qr" with blank removal on.
TEST_F(ScanAnalysis, SeparatorStampAndBlankPageInOneRun) {
    auto separator = testimg::paper(1240, 1754);
    testimg::drawQr(separator, "$DEZEDUDUDI$", 400, 500, 12);
    auto stamped = letter(3);
    // A small stamp code near the top edge, beside the letter's bars.
    testimg::drawQr(stamped, "PDF-ZERLINO:STEMPEL", 1000, 80, 4);
    auto dusty = testimg::paper(1240, 1754, 245, 9);
    // A single 3 by 3 speck on grey paper, meant to stay within the blank page tolerance.
    testimg::fillRect(dusty, 600, 900, 3, 3, 60, 60, 60);

    // Page order is letter, scanned separator, letter, dusty page, stamped letter, then a letter
    // stored as raw pixels rather than JPEG.
    auto path = write({{jpegOf(letter(1)), {}, {}},
                       {jpegOf(testimg::scanLook(separator, 1.0, 10, 70)), {}, {}},
                       {jpegOf(letter(2)), {}, {}},
                       {jpegOf(dusty), {}, {}},
                       {jpegOf(stamped), {}, {}},
                       {{}, letter(4), {}}});
    AppConfig config;
    config.RemoveBlankPages = true;
    config.BlankPageTolerance = 5;
    auto detectors = makeDetectors(testOcrEngine());
    auto chunks = analyzeWith(path, "qr", 1, config, detectors, log, [](int) {});
    ASSERT_TRUE(chunks) << chunks.error().text;
    // Traced: page 1 alone; the separator on page 2 belongs to no chunk; pages 3 to 4, with 4
    // noted as blank; the stamped page 5 opens the chunk 5 to 6.
    ASSERT_EQ(chunks->size(), 3u);
    EXPECT_EQ((*chunks)[0].StartPage, 1);
    EXPECT_EQ((*chunks)[0].EndPage, 1);
    EXPECT_EQ((*chunks)[0].Route, "Stempel / QR-Code");
    EXPECT_EQ((*chunks)[1].StartPage, 3);
    EXPECT_EQ((*chunks)[1].EndPage, 4);
    EXPECT_EQ((*chunks)[1].BlankPages, std::vector<int64_t>{4});
    EXPECT_EQ((*chunks)[2].StartPage, 5);
    EXPECT_EQ((*chunks)[2].EndPage, 6);
    EXPECT_EQ((*chunks)[2].Route, "Stempel / QR-Code");
    auto has = [&](const std::string& line) {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    };
    EXPECT_TRUE(has("Seite 2: [QR-Modus] Trennseite erkannt ($DEZEDUDUDI$)"));
    EXPECT_TRUE(has("Seite 4: Leere Seite erkannt."));
    EXPECT_TRUE(has("Seite 5: [QR-Modus] Trennseite erkannt (PDF-ZERLINO:STEMPEL)"));
}

// OCR on demand finds the marker on a scanned separator sheet that carries
// it as printed text only; the OCR page image does not stay behind.
TEST_F(ScanAnalysis, OcrFindsPrintedMarker) {
    // A separator sheet carrying the marker only as large printed text, with no code to decode.
    auto sheet = testimg::renderTextPage({"Trennblatt", "$DEZEDUDUDI$"}, 28, 200);
    auto path = write({{jpegOf(letter(1)), {}, {}}, {jpegOf(sheet), {}, {}}, {jpegOf(letter(2)), {}, {}}});
    AppConfig config;
    config.EnableSmartRenaming = true;  // turns OCR on demand on
    auto detectors = makeDetectors(testOcrEngine());
    auto chunks = analyzeWith(path, "auto", 1, config, detectors, log, [](int) {});
    ASSERT_TRUE(chunks) << chunks.error().text;
    // The marker page 2 ends the first chunk, naming the marker in its route, and belongs to
    // neither chunk.
    ASSERT_EQ(chunks->size(), 2u);
    EXPECT_EQ((*chunks)[0].EndPage, 1);
    EXPECT_EQ((*chunks)[0].Route, "Text-Marker ($DEZEDUDUDI$)");
    EXPECT_EQ((*chunks)[1].StartPage, 3);
}

TEST_F(ScanAnalysis, TextOfScannedPage) {
    auto sheet = testimg::renderTextPage({"Rechnung Nr. 4711"}, 20, 200);
    auto path = write({{jpegOf(sheet), {}, {}}});
    AppConfig off;
    // With default config no OCR runs: the result is an empty string and nothing is logged.
    auto quiet = getTextFromPage(path, 1, dir->path(), log, off, testOcrEngine());
    ASSERT_TRUE(quiet) << quiet.error().text;
    EXPECT_EQ(*quiet, "");
    EXPECT_TRUE(logLines.empty());

    AppConfig on;
    on.DetectText = true;
    auto text = getTextFromPage(path, 1, dir->path(), log, on, testOcrEngine());
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_NE(text->find("4711"), std::string::npos) << *text;
    // Exactly two lines, the notice that OCR starts and its success with the text length.
    ASSERT_EQ(logLines.size(), 2u);
    EXPECT_EQ(logLines[0], "Seite 1: Kein nativer Text gefunden. Führe OCR aus...");
    EXPECT_TRUE(logLines[1].starts_with("Seite 1: OCR erfolgreich. Textlänge: ")) << logLines[1];

    // The folder given to getTextFromPage must not keep any ocr_page_ file afterwards.
    for (const auto& entry : fs::directory_iterator(dir->path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("ocr_page_"));
}

TEST_F(ScanAnalysis, BrokenAndImagelessPages) {
    auto page = dir->path() / "p";
    fs::create_directory(page);
    // The page holds raw pixels plus a line of text.
    auto path = write({{{}, letter(1), "Nur Text"}});
    // A Flate page image comes out as a PNG named by page and index.
    auto first = ExtractImageFromPage(path, 1, page.string());
    ASSERT_TRUE(first) << first.error().text;
    // Page 1, image index 0, padded to three digits.
    EXPECT_EQ(fs::path(*first).filename(), "image_1_000.png");

    auto textOnly = dir->path() / "text.pdf";
    testimg::writeFile(textOnly, testimg::makePdf({{{}, {}, "Nur Text"}}));
    fs::create_directory(page.string() + "-none");
    auto none = ExtractImageFromPage(textOnly.string(), 1, page.string() + "-none");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "kein Bild auf Seite 1 gefunden (Möglicherweise ein vektorbasiertes PDF ohne Scan)");
    // Unlike ExtractImageFromPage, a page without images is no error here: the call succeeds with
    // an empty result.
    auto qr = ExtractAndDetectQR(textOnly.string(), 1);
    ASSERT_TRUE(qr) << qr.error().text;
    EXPECT_FALSE(qr->has_value());

    auto empty = dir->path() / "e";
    fs::create_directory(empty);
    auto invalid = ExtractImageFromPage(std::string(ZERLINO_SAMPLES_DIR) + "/ocrmypdf-invalid.pdf", 1, empty.string());
    ASSERT_FALSE(invalid);
    // Only the prefix is pinned; the rest of the text comes from the PDF reader's error.
    EXPECT_TRUE(invalid.error().text.starts_with("fehler bei der Bildextraktion der Seite 1: ")) << invalid.error().text;
}

}  // namespace
