/*
 * Tests ExecuteAdvancedSplit, which builds new PDFs from pages picked out of a main source and
 * other PDFs, turns pages where asked, names each file under the configured conflict rule, can run
 * a text-layer step on each written file, and reports which documents were written and which
 * failed. The fixture makes a 10-page source labelled P and a 5-page B.pdf whose page 3 has a turn
 * of 180, and redirects TMPDIR. Teardown checks that both sources are byte for byte unchanged,
 * that tmp is empty and that no output name contains ".tmp". run() injects the settings, a fixed
 * clock and a recording text-layer step, and keeps the log, progress, error and report of the run.
 * The last test reaches the same work through App and callOperation with the editor's JSON.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/registry.h"
#include "core/output/visual_split.h"
#include "core/util/files.h"
#include "output/labelled_pdf.h"
#include "support/own_settings.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::joined;
using testing::pageLabels;
using testing::pageRotations;

// "P3" is page 3 of the main source; "B2@90" is page 2 of B.pdf turned by 90.
VisualSplitPage pg(int64_t page, std::string file = {}, int64_t rotation = 0) {
    // An empty file means the main source; pg(3, b, 270) is page 3 of B.pdf with an added turn of
    // 270.
    return VisualSplitPage{page, rotation, std::move(file)};
}

class VisualSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp = root.path() / "tmp";
        out = root.path() / "out";
        fs::create_directories(tmp);
        fs::create_directories(out);
        oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", tmp.c_str(), 1);
        source = root.path() / "Scan.pdf";
        other = root.path() / "B.pdf";
        testing::makeLabelledPdf(source, 10, "P");
        // B's page 3 starts with a turn of 180, so tests can see turns add up.
        testing::makeLabelledPdf(other, 5, "B", {.rotate = {{3, 180}}});
        // The original bytes are kept for the check in TearDown.
        sourceBytes = *readFile(source);
        otherBytes = *readFile(other);
    }
    void TearDown() override {
        if (oldTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp.c_str(), 1);
        // Whatever a run did, the sources are unchanged and nothing temporary is left.
        EXPECT_EQ(*readFile(source), sourceBytes);
        EXPECT_EQ(*readFile(other), otherBytes);
        EXPECT_TRUE(fs::is_empty(tmp));
        // A test may remove the output folder, so it is only listed if it still exists.
        if (fs::exists(out)) {
            for (auto& e : fs::directory_iterator(out))
                EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
        }
    }

    void run(const std::vector<VisualSplitChunk>& docs, OcrLayer ocr = OcrLayer::Off) {
        lines.clear();
        progress.clear();
        VisualSplitEnvironment env;
        env.settings = AppConfig{};
        env.settings->FileConflictMode = conflictMode;
        // A fixed clock makes timestamp names predictable.
        env.now = [] { return std::time_t(1718302500); };
        // The step records the file it was given, logs, reports half of its progress, and fails
        // with ocrError when that is set.
        env.embedOcrLayer = [this](const std::string& path, const LogFn& log, const ProgressFn& p) -> Result<> {
            ocrCalls.push_back(fs::path(path).filename().string());
            log("ocr " + fs::path(path).filename().string());
            p(50);
            if (ocrError) return fail(*ocrError);
            return {};
        };
        auto result = ExecuteAdvancedSplit(source.string(), out.string(), docs, ocr,
                                           [this](const std::string& l) {
                                               lines.push_back(l);
                                               if (onLog) onLog(l);
                                           },
                                           [this](int p) { progress.push_back(p); }, env);
        // Success: nothing failed and nothing ended the run early.
        const bool ok = !result.error && result.failed() == 0;
        if (expectSuccess) {
            EXPECT_TRUE(ok) << result.summary();
        }
        // lastError is set only when the run did not succeed.
        lastError = ok ? std::optional<Error>() : std::optional<Error>(result.failure());
        lastReport = result;
    }
    bool expectSuccess = true;        // whether run() expects the run to succeed
    std::optional<Error> lastError;   // the failure of the last run()
    RunReport lastReport;             // the report of the last run()

    std::string labels(const std::string& name) { return joined(pageLabels(out / name)); }
    // Names are sorted so the listing compares the same way on every file system.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir root = std::move(*TempDir::create("zerlino-visual-root-"));
    fs::path tmp, out, source, other;
    std::string oldTmp, sourceBytes, otherBytes;
    // Changed by tests before a run() to try each conflict rule.
    std::string conflictMode = "rename";
    // Unset means the text-layer step succeeds.
    std::optional<std::string> ocrError;
    // Called after each log line is captured, so a test can act mid-run.
    std::function<void(const std::string&)> onLog;
    std::vector<std::string> lines, ocrCalls;
    std::vector<int> progress;
};

TEST_F(VisualSplitTest, WritesEachDocumentFromItsGroupsInOutputOrder) {
    const std::string b = other.string();
    run({
        {{pg(3), pg(4), pg(9)}},                      // one group, pages picked out of order
        {{pg(1), pg(2, b), pg(5)}},                   // main, B, main: three groups
        {{pg(7), pg(7)}},                             // one page twice
        {{pg(6), pg(8, {}, 90), pg(3, b, 270)}},      // turns at output positions 2 and 3
    });
    // "Quellen" counts groups, runs of pages from one source: part 2 goes main, B, main and has 3,
    // part 4 has P6 and P8 then B3 and has 2. A turn is logged only where one is asked, by its
    // 1-based position in the part.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Visueller Editor: Erzeuge 4 PDF-Dateien aus Auswahl...",
                         "Gespeichert: Scan_part1.pdf (Quellen: 1)",
                         "Gespeichert: Scan_part2.pdf (Quellen: 3)",
                         "Gespeichert: Scan_part3.pdf (Quellen: 1)",
                         "Part 4: Seite 2 um 90° rotiert.",
                         "Part 4: Seite 3 um 270° rotiert.",
                         "Gespeichert: Scan_part4.pdf (Quellen: 2)",
                     }));
    // Each of the four documents moves progress by a quarter.
    EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(labels("Scan_part1.pdf"), "P3,P4,P9");
    EXPECT_EQ(labels("Scan_part2.pdf"), "P1,B2,P5");
    EXPECT_EQ(labels("Scan_part3.pdf"), "P7,P7");
    EXPECT_EQ(labels("Scan_part4.pdf"), "P6,P8,B3");
    // The turn adds to what the page had (B3 came with 180); the first page stays as it was.
    EXPECT_EQ(pageRotations(out / "Scan_part4.pdf"), (std::vector<int>{0, 90, 90}));
    EXPECT_TRUE(ocrCalls.empty());
    for (const std::string& name : files()) {
        EXPECT_TRUE(testing::qpdfCheckClean(out / name)) << name;
        // A classic cross-reference table: no object or cross-reference streams.
        std::string bytes = *readFile(out / name);
        EXPECT_EQ(bytes.find("/ObjStm"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("/XRef"), std::string::npos) << name;
        EXPECT_NE(bytes.find("\nxref\n"), std::string::npos) << name;
    }
}

TEST_F(VisualSplitTest, PageListedTwiceIsTurnedOnlyWhereAsked) {
    run({{{pg(2), pg(2, {}, 180)}}});
    EXPECT_EQ(labels("Scan_part1.pdf"), "P2,P2");
    // Only the second copy of page 2 is turned.
    EXPECT_EQ(pageRotations(out / "Scan_part1.pdf"), (std::vector<int>{0, 180}));
}

TEST_F(VisualSplitTest, EmptyDocumentKeepsItsNumberAndLogsNothing) {
    run({{{pg(1)}}, {}, {{pg(2)}}});
    // An empty document writes nothing but still takes its share: 100/3 gives 33, then 66, then
    // 100.
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(files(), (std::vector<std::string>{"Scan_part1.pdf", "Scan_part3.pdf"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"Visueller Editor: Erzeuge 3 PDF-Dateien aus Auswahl...",
                                               "Gespeichert: Scan_part1.pdf (Quellen: 1)",
                                               "Gespeichert: Scan_part3.pdf (Quellen: 1)"}));
}

TEST_F(VisualSplitTest, BadPagesAreLoggedAndTheRunGoesOn) {
    expectSuccess = false;  // the documents with bad pages fail; the others are written
    const std::string missing = (root.path() / "fehlt.pdf").string();
    run({
        {{pg(12)}},                                 // beyond the last page
        {{pg(1, missing)}},                         // unknown source, one group
        {{pg(1), pg(2, missing)}},                  // unknown source in the second of two groups
        {{pg(0)}},                                  // page 0
        {{pg(1, {}, 45), pg(2, {}, -90)}},          // a turn that is no quarter, and one backwards
    });
    // One start line, four warnings for parts 1 to 4, and three lines for part 5.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "[Warnung] Fehler beim Erstellen von Part 1: Seite 12 gibt es nicht in Scan.pdf (das Dokument "
                        "hat 10 Seiten)");
    EXPECT_TRUE(lines[2].starts_with("[Warnung] Fehler beim Erstellen von Part 2: Quelldatei " + missing +
                                     " kann nicht gelesen werden: "))
        << lines[2];
    EXPECT_TRUE(lines[3].starts_with("[Warnung] Fehler beim Extrahieren von Temp Part 3 (Group 2): Quelldatei "))
        << lines[3];
    EXPECT_EQ(lines[4], "[Warnung] Fehler beim Erstellen von Part 4: Seite 0 gibt es nicht in Scan.pdf (das Dokument "
                        "hat 10 Seiten)");
    // The 45° turn is refused with a warning, yet part 5 is still written.
    EXPECT_EQ(lines[5], "[Warnung] Fehler beim Rotieren von Seite 1 in Part 5: ungültiger Drehwinkel 45° (nur "
                        "Vielfache von 90° sind möglich)");
    EXPECT_EQ(lines[6], "Part 5: Seite 2 um -90° rotiert.");
    EXPECT_EQ(lines[7], "Gespeichert: Scan_part5.pdf (Quellen: 1)");
    EXPECT_EQ(files(), std::vector<std::string>{"Scan_part5.pdf"});  // group 1 of part 3 was removed again
    // The -90 turn is stored as 270, and page 1, whose turn was refused, stays at 0.
    EXPECT_EQ(pageRotations(out / "Scan_part5.pdf"), (std::vector<int>{0, 270}));
}

TEST_F(VisualSplitTest, ConflictRulesNameTheParts) {
    testing::makeLabelledPdf(out / "Scan_part1.pdf", 1, "OLD");
    run({{{pg(1)}}});
    // Under "rename", Scan_part1.pdf exists from the start, so the first run gets _2 and the
    // second, finding _2 as well, gets _3.
    run({{{pg(2)}}});
    EXPECT_EQ(labels("Scan_part1_2.pdf"), "P1");
    EXPECT_EQ(labels("Scan_part1_3.pdf"), "P2");

    conflictMode = "skip";
    run({{{pg(3)}}});
    EXPECT_EQ(lines.back(), "Übersprungen (Datei existiert bereits): Scan_part1.pdf");

    conflictMode = "timestamp";
    run({{{pg(4)}}});
    // The timestamp name is the fixed clock's local time formatted as year, month, day,
    // underscore, hours, minutes, seconds.
    EXPECT_EQ(lines.back(), "Gespeichert: Scan_part1_" + [] {
        std::tm t{};
        std::time_t when = 1718302500;
        localtime_r(&when, &t);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &t);
        return std::string(buf);
    }() + ".pdf (Quellen: 1)");

    conflictMode = "overwrite";
    run({{{pg(5)}}});
    // "overwrite" replaces the file that was there with page 5.
    EXPECT_EQ(labels("Scan_part1.pdf"), "P5");
}

TEST_F(VisualSplitTest, NeverReplacesASourceOrAForeignFileNamedLikeATemporaryOne) {
    expectSuccess = false;  // a document that would replace its source fails
    // A source lying in the output folder under a part name is not overwritten.
    fs::path inside = out / "Scan_part1.pdf";
    testing::makeLabelledPdf(inside, 2, "IN");
    conflictMode = "overwrite";
    // Even under "overwrite", the part whose name equals one of its own sources is refused.
    run({{{pg(1), pg(2, inside.string())}}});
    EXPECT_EQ(lines[1], "[Warnung] Fehler beim Erstellen von Part 1: die Zieldatei ist eine Quelldatei");
    EXPECT_EQ(labels("Scan_part1.pdf"), "IN1,IN2");

    // Documents of several sources are put together in memory: a file named
    // like a temporary part of older builds stays as it is, and none is made.
    testing::makeLabelledPdf(out / "Scan_part2.pdf.tmp1.pdf", 1, "USER");
    // The empty first document keeps this one at number 2; it mixes two sources.
    run({{}, {{pg(1), pg(1, other.string())}}});
    EXPECT_EQ(labels("Scan_part2.pdf.tmp1.pdf"), "USER1");
    EXPECT_EQ(pageLabels(out / "Scan_part2.pdf").size(), 2u);
    EXPECT_FALSE(fs::exists(out / "Scan_part2.pdf.tmp0.pdf"));
    // Removing the user's file lets TearDown's ".tmp" check pass.
    fs::remove(out / "Scan_part2.pdf.tmp1.pdf");
}

TEST_F(VisualSplitTest, OutputFolderVanishingMidRunFailsTheLaterDocuments) {
    onLog = [this](const std::string& line) {
        // The output folder disappears right after part 1 is saved.
        if (line.starts_with("Gespeichert: Scan_part1.pdf")) fs::remove_all(out);
    };
    expectSuccess = false;
    run({{{pg(1)}}, {{pg(2)}}, {{pg(3), pg(1, other.string())}}});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[2].starts_with("[Warnung] Fehler beim Erstellen von Part 2: ")) << lines[2];
    // Part 3 mixes two sources and fails while merging; part 2 fails while being written.
    EXPECT_TRUE(lines[3].starts_with("[Warnung] Fehler beim Mergen von Part 3: ")) << lines[3];
    ASSERT_TRUE(lastError);
    // The run as a whole has not failed, since one document was written.
    EXPECT_FALSE(lastReport.runFailed());  // one was written
    EXPECT_EQ(lastReport.summary(), "1 von 3 Dateien geschrieben, 2 fehlgeschlagen");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(VisualSplitTest, TextLayerStepRunsPerWrittenDocumentAndItsFailureKeepsTheFile) {
    ocrError = "kein Text";
    // Part 2 is empty, so the text-layer step runs only for parts 1 and 3.
    run({{{pg(1)}}, {}, {{pg(2)}}}, OcrLayer::On);
    EXPECT_EQ(ocrCalls, (std::vector<std::string>{"Scan_part1.pdf", "Scan_part3.pdf"}));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Visueller Editor: Erzeuge 3 PDF-Dateien aus Auswahl...",
                         "Gespeichert: Scan_part1.pdf (Quellen: 1)",
                         "ocr Scan_part1.pdf",
                         "[Fehler] Texterkennung für Scan_part1.pdf fehlgeschlagen: kein Text",
                         "Gespeichert: Scan_part3.pdf (Quellen: 1)",
                         "ocr Scan_part3.pdf",
                         "[Fehler] Texterkennung für Scan_part3.pdf fehlgeschlagen: kein Text",
                     }));
    // The text layer moves within its document's share; 100 only at the end.
    EXPECT_EQ(progress, (std::vector<int>{16, 33, 66, 83, 100}));
    EXPECT_EQ(lastReport.warnings.size(), 2u);
    EXPECT_EQ(lastReport.written(), 2);
    // The written file stays even though its text layer failed.
    EXPECT_EQ(labels("Scan_part1.pdf"), "P1");
}

// The bound operation takes the editor's JSON as it is sent.
TEST(VisualSplitOperation, DecodesTheEditorsJson) {
    TempDir dir = std::move(*TempDir::create("zerlino-visual-op-"));
    fs::path source = dir.path() / "Scan.pdf", other = dir.path() / "B.pdf";
    testing::makeLabelledPdf(source, 3, "P");
    testing::makeLabelledPdf(other, 2, "B");
    struct Quiet : EventSink {
        void emit(const std::string&, const json&) override {}
    };
    // OwnSettings supplies the settings source the App reads at startup.
    testing::OwnSettings settings;
    App app(Platform{}, settings.source());
    app.startup(std::make_shared<Quiet>());
    // A missing rotation counts as 0 and a missing or empty sourceFile means the main source;
    // pages set to null gives an empty document that writes no file.
    json docs = json::array({
        {{"pages", {{{"pageNum", 2}, {"rotation", 90}, {"sourceFile", ""}},
                    {{"pageNum", 1}, {"rotation", 0}, {"sourceFile", other.string()}},
                    {{"pageNum", 3}}}}},
        {{"pages", nullptr}},
    });
    auto r = callOperation(app, "ExecuteAdvancedVisualSplit",
                           json::array({source.string(), dir.path().string(), docs, false}));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(joined(pageLabels(dir.path() / "Scan_part1.pdf")), "P2,B1,P3");
    EXPECT_EQ(pageRotations(dir.path() / "Scan_part1.pdf"), (std::vector<int>{90, 0, 0}));
    EXPECT_FALSE(fs::exists(dir.path() / "Scan_part2.pdf"));

    // A string where the page list is expected is refused before any work is done.
    auto bad = callOperation(app, "ExecuteAdvancedVisualSplit",
                             json::array({source.string(), dir.path().string(), json::array({{{"pages", "x"}}}), false}));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().text.starts_with("Ungültige Argumente für ExecuteAdvancedVisualSplit")) << bad.error().text;
}

}  // namespace
}  // namespace zerlino
