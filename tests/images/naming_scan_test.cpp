// The first look for a scanned document's name reads the upper half of its
// first page only: the headline and numbers there name it, with the lines'
// places measured on the whole page; a page with native text, or one whose
// whole text was read already, is not looked at this way.
#include <gtest/gtest.h>

#include "core/detect/page_ocr.h"
#include "core/output/heuristic.h"
#include "core/util/files.h"
#include "support/scan_images.h"
#include "support/test_ocr.h"

namespace zerlino {
namespace {

using namespace zerlino::testimg;

TEST(NamingFromUpperHalf, ScannedInvoiceNamedFromItsUpperHalf) {
    auto dir = TempDir::create("naming-scan-");
    ASSERT_TRUE(dir.has_value());
    std::vector<std::string> lines = {"Buerobedarf Kramer GmbH - Hansaring 61 - 50670 Koeln", "",
                                      "Kundennummer: K-88846", "", "Rechnung Nr. 2024-0815", ""};
    for (int i = 0; i < 30; ++i) lines.push_back("Position " + std::to_string(i + 1) + "   Kopierpapier A4   4,95 EUR");
    PdfPage page;
    page.jpeg = *image::encodeJpeg(scanLook(renderTextPage(lines, 11, 300), 0.7, 12, 70), 75);
    const auto file = dir->path() / "scan.pdf";
    writeFile(file, makePdf({page}));

    PdfDocument doc(file.string());
    auto upper = readUpperHalfForNaming(doc, 1, testOcrEngine());
    ASSERT_TRUE(upper.has_value());
    EXPECT_TRUE(upper->ocr);
    EXPECT_EQ(smartRawName(namingPageOfOcrLines(upper->text, upper->lines), "auto", ""), "Rechnung_2024-0815");
    EXPECT_EQ(upper->text.find("Position 30"), std::string::npos) << "the lower half was read too";
    for (const OcrTextLine& l : upper->lines) EXPECT_LE(l.top, 0.5) << l.text;

    // Once the whole page was read, that reading serves the name.
    ASSERT_TRUE(getTextFromPage(doc, 1, dir->path(), [](const std::string&) {}, AppConfig{}, testOcrEngine()));
    AppConfig naming;
    naming.EnableSmartRenaming = true;
    ASSERT_TRUE(readPageForNaming(doc, 1, dir->path(), [](const std::string&) {}, naming, testOcrEngine()));
    EXPECT_FALSE(readUpperHalfForNaming(doc, 1, testOcrEngine()).has_value());
}

TEST(NamingFromUpperHalf, NativeTextIsNotReadByOcr) {
    auto dir = TempDir::create("naming-scan-");
    ASSERT_TRUE(dir.has_value());
    PdfPage page;
    page.pixels = paper(600, 800);
    page.text = "Rechnung Nr. 2024-0815";
    const auto file = dir->path() / "native.pdf";
    writeFile(file, makePdf({page}));
    PdfDocument doc(file.string());
    EXPECT_FALSE(readUpperHalfForNaming(doc, 1, testOcrEngine()).has_value());
}

}  // namespace
}  // namespace zerlino
