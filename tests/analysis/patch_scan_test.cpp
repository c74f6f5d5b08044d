// `zerlino analyze --mode patch --json` on a scanned batch with patch
// sheets: the splits with their causes, the sheets dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "core/util/files.h"
#include "support/run_zerlino.h"
#include "support/scan_images.h"

namespace zerlino {
namespace {

using testing::runZerlino;
using CliRun = testing::ZerlinoRun;

image::RgbaImage turnedClockwise(const image::RgbaImage& src) {
    auto out = image::makeImage(src.height, src.width).value();
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const uint8_t* s = src.row(y) + x * 4;
            std::copy(s, s + 4, out.row(x) + (src.height - 1 - y) * 4);
        }
    return out;
}

// Six pages at 200 dpi: a letter, a Patch T sheet (fax), two invoice pages,
// a Patch 2 sheet fed a quarter turn (JPEG), a form; plus a Patch 4 sheet
// (not chosen) and a page with a shipping label's barcodes.
TEST(PatchScans, AnalyzeJsonGivesSplitsWithTheirCause) {
    const auto dir = *TempDir::create("patch-scans-");
    using testimg::PdfPage;
    auto letter = testimg::scanLook(testimg::renderTextPage({"Sehr geehrte Damen und Herren,", "anbei der Antrag."}, 12, 200), 0.8, 10, 75);
    auto sheetT = testimg::scanLook(testimg::patchSheet(PatchCode::PatchT, 200), -1.2, 12, 90);
    auto invoice = testimg::scanLook(testimg::renderTextPage({"Rechnung 2026-1217", "Summe 327,40 EUR"}, 12, 200), 1.1, 10, 75);
    auto sheet2 = testimg::scanLook(turnedClockwise(testimg::patchSheet(PatchCode::Patch2, 200)), 0.6, 12, 75);
    auto sheet4 = testimg::scanLook(testimg::patchSheet(PatchCode::Patch4, 200), 0.4, 12, 75);
    auto form = testimg::renderTextPage({"Formular A7", "Name: ____________"}, 12, 200);
    testimg::drawCode128(form, "JJD0001234567890123", 300, 900, 3, 200);
    auto jpeg = [](const image::RgbaImage& img) { return image::encodeJpeg(img, 75).value(); };
    const std::string pdf = testimg::makePdf({
        PdfPage{jpeg(letter), {}, {}},
        PdfPage{{}, sheetT, {}, true},
        PdfPage{jpeg(invoice), {}, {}},
        PdfPage{jpeg(invoice), {}, {}},
        PdfPage{jpeg(sheet2), {}, {}},
        PdfPage{jpeg(form), {}, {}},
        PdfPage{jpeg(sheet4), {}, {}},
    });
    const auto path = dir.path() / "Stapel.pdf";
    testimg::writeFile(path, pdf);

    CliRun r = runZerlino({"analyze", path.string(), "--mode", "patch", "--json", "--config-path",
                     (dir.path() / "config").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const auto chunks = nlohmann::json::parse(r.out);
    ASSERT_EQ(chunks.size(), 3u) << r.out;
    EXPECT_EQ(chunks[0]["startPage"], 1);
    EXPECT_EQ(chunks[0]["endPage"], 1);
    EXPECT_EQ(chunks[0]["route"], "Patch-Code: Patch T");
    EXPECT_EQ(chunks[0]["cause"]["code"], "Patch T");
    EXPECT_EQ(chunks[0]["cause"]["kind"], "patch");
    EXPECT_EQ(chunks[0]["cause"]["page"], 2);
    EXPECT_EQ(chunks[0]["cause"]["where"], "top");
    EXPECT_EQ(chunks[1]["startPage"], 3);
    EXPECT_EQ(chunks[1]["endPage"], 4);
    EXPECT_EQ(chunks[1]["cause"]["code"], "Patch 2");
    EXPECT_EQ(chunks[1]["cause"]["page"], 5);
    EXPECT_EQ(chunks[1]["cause"]["where"], "right");
    // The form with its barcode and the Patch 4 sheet (not chosen) stay.
    EXPECT_EQ(chunks[2]["startPage"], 6);
    EXPECT_EQ(chunks[2]["endPage"], 7);
    EXPECT_FALSE(chunks[2].contains("cause"));

    // The barcode on the patch sheets: "PATCHT" is a separator text by
    // default, "PATCH2", "PATCH4" and the parcel code on the form are not.
    CliRun codes = runZerlino({"analyze", path.string(), "--mode", "barcode", "--json", "--config-path",
                               (dir.path() / "config").string()});
    ASSERT_EQ(codes.exitCode, 0) << codes.out;
    const auto byCode = nlohmann::json::parse(codes.out);
    ASSERT_EQ(byCode.size(), 2u) << codes.out;
    EXPECT_EQ(byCode[0]["endPage"], 1);
    EXPECT_EQ(byCode[0]["cause"]["code"], "PATCHT");
    EXPECT_EQ(byCode[0]["cause"]["format"], "Code 39");
    EXPECT_EQ(byCode[1]["startPage"], 3);
    EXPECT_EQ(byCode[1]["endPage"], 7);

    // Another mode never looks for the bars: one document.
    CliRun qr = runZerlino({"analyze", path.string(), "--mode", "qr", "--json", "--config-path",
                      (dir.path() / "config").string()});
    ASSERT_EQ(qr.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(qr.out).size(), 1u);
}

}  // namespace
}  // namespace zerlino
