// The names planned before a split (the preview's names) are the names the
// split then writes: a scanned batch with content names read by OCR, a name
// two documents share, names taken in the output folder already, blank
// pages, under each conflict rule. The plan takes the
// text the analysis read and asks no engine again. A page with native text is
// named from it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "core/analysis/analyze.h"
#include "core/output/split_writer.h"
#include "core/util/files.h"
#include "ocr_pages.h"
#include "support/fake_ocr.h"
#include "support/pdf_names.h"
#include "support/scan_images.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;

// A scanned page `width` pixels wide: lines of print (unless blank), turned
// a little, with noise and JPEG artefacts.
testimg::PdfPage scannedPage(int width, bool blank, uint32_t seed, std::string text = {}) {
    image::RgbaImage img = testimg::paper(width, 700, 243, seed);
    if (!blank)
        for (int y = 60; y < 560; y += 26) testimg::fillRect(img, 40, y, width - 80 - (y % 7) * 20, 9, 30, 30, 30);
    testimg::fillRect(img, width - 30, 650, 4, 4, 90, 90, 90);  // a speck
    return {.jpeg = {}, .pixels = testimg::scanLook(img, blank ? 0.4 : -1.2, 6, 70, seed), .text = std::move(text)};
}

TEST(PlannedNames, AreTheNamesTheSplitWritesUnderEachConflictRule) {
    auto dir = TempDir::create("planned-names-");
    ASSERT_TRUE(dir);
    const fs::path pdf = dir->path() / "Stapel.pdf";
    WidthOcrEngine engine({{401, ocrPageText("name_invoice")},
                           {402, ocrPageText("sheet_standard_medium")},
                           {403, ocrPageText("name_letter")},
                           {404, ""},
                           {405, ocrPageText("sheet_standard_fax")},
                           {406, ocrPageText("name_invoice")},
                           {407, ocrPageText("sheet_standard_heavy")},
                           {408, ocrPageText("name_delivery_note")},
                           {409, ocrPageText("sheet_standard_small")},
                           {410, ""}});
    testimg::writeFile(pdf, testimg::makePdf({
                                scannedPage(401, false, 1),  // invoice RE-2024-1187
                                scannedPage(402, false, 2),  // separator sheet
                                scannedPage(403, false, 3),  // letter without number
                                scannedPage(404, true, 4),   // its blank back
                                scannedPage(405, false, 5),  // separator sheet
                                scannedPage(406, false, 6),  // the same invoice scanned again
                                scannedPage(407, false, 7),  // separator sheet
                                scannedPage(408, false, 8),  // delivery note LS-33817
                                scannedPage(409, false, 9),  // separator sheet
                                scannedPage(410, true, 10),  // a blank page left in the feeder
                            }));

    AppConfig config;
    config.EnableSmartRenaming = true;
    config.RemoveBlankPages = true;
    config.CorrectOrientation = false;
    Detectors detectors = makeDetectors([&]() -> Result<OcrEngine*> { return &engine; });
    std::string analysisLog;
    auto chunks = analyzeWith(pdf.string(), "ocr", 1, config, detectors,
                              [&](const std::string& line) { analysisLog += line + "\n"; }, [](int) {});
    ASSERT_TRUE(chunks) << chunks.error().text;
    ASSERT_EQ(chunks->size(), 4u) << analysisLog;
    const int readByAnalysis = engine.reads();

    const std::time_t noon = 1'718'100'000;  // a fixed "now" for the timestamp rule
    std::tm local {};
    localtime_r(&noon, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);

    // The folder holds a delivery note of that number and part 2 already.
    const std::vector<std::string> smart = {"Rechnung_RE-2024-1187.pdf", "Rechnung_RE-2024-1187_1.pdf",
                                            "Lieferschein_LS-33817_1.pdf"};
    struct Case {
        const char* rule;
        std::string part2;  // empty: not written
    } cases[] = {
        {"rename", "Stapel_part2_2.pdf"},
        {"skip", ""},
        {"timestamp", std::string("Stapel_part2_") + stamp + ".pdf"},
        {"overwrite", "Stapel_part2.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const fs::path out = dir->path() / c.rule;
        fs::create_directory(out);
        testimg::writeFile(out / "Lieferschein_LS-33817.pdf", "%PDF-1.4 belegt");
        testimg::writeFile(out / "Stapel_part2.pdf", "%PDF-1.4 belegt");

        SplitEnvironment env;
        env.settings = config;
        env.settings->FileConflictMode = c.rule;
        env.ocrEngine = [&]() -> Result<OcrEngine*> { return &engine; };
        env.now = [&] { return noon; };
        auto planned = PlanSplitNames(pdf.string(), out.string(), *chunks, env);
        ASSERT_TRUE(planned) << planned.error().text;
        EXPECT_EQ(*planned, (std::vector<std::string>{smart[0], c.part2, smart[1], smart[2]}));
        EXPECT_EQ(testing::pdfNames(out), (std::vector<std::string>{"Lieferschein_LS-33817.pdf", "Stapel_part2.pdf"}))
            << "planning wrote nothing";

        const RunReport report =
            writeSplit(pdf.string(), out.string(), *chunks, [](const std::string&) {}, [](int) {}, env);
        ASSERT_EQ(report.documents.size(), planned->size()) << report.summary();
        for (size_t i = 0; i < planned->size(); ++i) {
            const DocumentOutcome& doc = report.documents[i];
            const std::string written =
                doc.status == DocumentStatus::Written ? fs::path(doc.path).filename().string() : "";
            EXPECT_EQ(written, (*planned)[i]) << "document " << i + 1;
        }
    }
    EXPECT_EQ(engine.reads(), readByAnalysis) << "planning or writing read a page the analysis had read";
}

TEST(PlannedNames, NativeTextNamesAndFailuresOfThePlan) {
    auto dir = TempDir::create("planned-names-");
    ASSERT_TRUE(dir);
    const fs::path pdf = dir->path() / "Stapel.pdf";
    testimg::writeFile(pdf, testimg::makePdf({scannedPage(401, false, 1, "Rechnung Nr. 2024-0815")}));
    std::vector<DocumentChunk> chunks(1);
    chunks[0].StartPage = chunks[0].EndPage = 1;
    AppConfig config;
    config.EnableSmartRenaming = true;

    CancelSource stop;
    stop.cancel();
    SplitEnvironment env;
    env.settings = config;
    env.cancel = stop.token();
    auto cancelled = PlanSplitNames(pdf.string(), dir->path().string(), chunks, env);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is(ErrorKind::Cancelled));

    testimg::writeFile(dir->path() / "kaputt.pdf", "%PDF-1.4\nkein PDF");
    env.cancel = {};
    auto unreadable = PlanSplitNames((dir->path() / "kaputt.pdf").string(), dir->path().string(), chunks, env);
    EXPECT_FALSE(unreadable);

    auto named = PlanSplitNames(pdf.string(), dir->path().string(), chunks, env);
    ASSERT_TRUE(named) << named.error().text;
    EXPECT_EQ(*named, std::vector<std::string>{"Rechnung_2024-0815.pdf"});
}

}  // namespace
}  // namespace zerlino
