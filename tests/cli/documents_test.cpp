// analyze, split and batch on real files: what is printed, what is written,
// and that the run options never reach the settings file.
#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/analysis/analyze.h"
#include "zerlino_run.h"

namespace zerlino::clitest {
namespace {

namespace fs = std::filesystem;

TEST(CliAnalyze, JsonListsTheDocumentsAndTheTableShowsThem) {
    Workspace ws;
    std::string scan = writeScan(ws.path() / "Scan.pdf").string();
    Outcome json = ws.run({"analyze", scan, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"json([
      {"startPage": 1, "endPage": 2, "route": "Text-Marker ($DEZEDUDUDI$)", "reason": "Original",
       "foundSearchWord": "", "isBlankPage": false, "blankPages": [2], "targetFolder": ""},
      {"startPage": 4, "endPage": 4, "route": "", "reason": "Trennblatt erkannt",
       "foundSearchWord": "", "isBlankPage": false, "targetFolder": ""}])json"));
    // The App's own lines went to standard error.
    EXPECT_NE(json.err.find("Starte Analyse für: Scan.pdf"), std::string::npos);

    Outcome table = ws.run({"analyze", scan});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("\n1  1-2    Text-Marker ($DEZEDUDUDI$)  Original            2      -"), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("2 documents"), std::string::npos) << table.out;

    // Page-count mode: --pages alone chooses it.
    Outcome pages = ws.run({"analyze", scan, "--pages", "3", "--json"});
    ASSERT_EQ(pages.exitCode, 0) << pages.err;
    auto chunks = nlohmann::json::parse(pages.out);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0]["endPage"], 3);
    EXPECT_EQ(chunks[1]["startPage"], 4);

    // -q leaves standard error to errors.
    Outcome quiet = ws.run({"-q", "analyze", scan, "--json"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST(CliSplit, WritesThePartsAndListsThem) {
    Workspace ws;
    std::string scan = writeScan(ws.path() / "Scan.pdf").string();
    fs::path out = ws.path() / "ausgabe";  // made by the run
    Outcome r = ws.run({"split", scan, "-o", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, (out / "Scan_part1.pdf").string() + "\n" + (out / "Scan_part2.pdf").string() + "\n");
    EXPECT_EQ(*CountPages((out / "Scan_part1.pdf").string()), 2);
    EXPECT_EQ(*CountPages((out / "Scan_part2.pdf").string()), 1);
    EXPECT_NE(r.err.find("Verarbeitung erfolgreich abgeschlossen!"), std::string::npos);

    // The output folder of the settings when -o is missing; the existing
    // files are kept under the default conflict rule.
    ASSERT_EQ(ws.run({"config", "set", "defaultOutputFolder", out.string()}).exitCode, 0);
    Outcome again = ws.run({"split", scan});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out.find((out / "Scan_part1.pdf").string() + "\n"), std::string::npos) << again.out;
    EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 2) << again.out;
}

// One run reads its settings once: the analysis and the writer see the same
// values, and a warning about the settings file is shown once.
TEST(CliSplit, ReadsTheSettingsOnce) {
    Workspace ws;
    std::string scan = writeScan(ws.path() / "Scan.pdf").string();
    fs::create_directories(ws.configFile().parent_path());
    std::ofstream(ws.configFile()) << R"({"theme": "lila"})";
    Outcome r = ws.run({"split", scan, "-o", (ws.path() / "aus").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    size_t warnings = 0;
    for (size_t at = r.err.find("Einstellung theme"); at != std::string::npos;
         at = r.err.find("Einstellung theme", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << r.err;
}

TEST(CliSplit, RunOptionsApplyToTheRunAndAreNeverSaved) {
    Workspace ws;
    std::string scan = writeScan(ws.path() / "Scan.pdf").string();
    fs::path out = ws.path() / "out";
    ASSERT_EQ(ws.run({"config", "set", "fileConflictMode", "rename"}).exitCode, 0);
    ASSERT_EQ(ws.run({"split", scan, "-o", out.string()}).exitCode, 0);
    const std::string settings = *readFile(ws.configFile());

    Outcome r = ws.run({"-v", "split", scan, "-o", out.string(), "--remove-blank", "--tolerance", "40",
                        "--conflict", "overwrite", "--smart-rename", "--no-smart-rename", "--correct-orientation",
                        "--search-words", "Mahnung", "--tray-routing"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // overwrite: the same names again, now without the blank page.
    EXPECT_EQ(r.out, (out / "Scan_part1.pdf").string() + "\n" + (out / "Scan_part2.pdf").string() + "\n");
    EXPECT_EQ(*CountPages((out / "Scan_part1.pdf").string()), 1);
    EXPECT_NE(r.err.find("[DEBUG] Starte AnalyzePDF..."), std::string::npos);  // -v
    EXPECT_EQ(*readFile(ws.configFile()), settings);

    // skip: nothing written, the settings still as they were.
    Outcome skipped = ws.run({"split", scan, "-o", out.string(), "--conflict", "skip"});
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_EQ(skipped.out, "");
    EXPECT_NE(skipped.err.find("Übersprungen (Datei existiert bereits): Scan_part1.pdf"), std::string::npos);
    EXPECT_EQ(*readFile(ws.configFile()), settings);
}

TEST(CliBatch, SplitsEveryPdfAndFailsWhenOneFails) {
    Workspace ws;
    fs::path in = ws.path() / "eingang";
    writeScan(in / "A.PDF");
    writeScan(in / "b.pdf");
    fs::path out = ws.path() / "out";
    Outcome good = ws.run({"batch", in.string(), "-o", out.string()});
    ASSERT_EQ(good.exitCode, 0) << good.err;
    for (const char* name : {"A_part1.PDF", "A_part2.PDF", "b_part1.pdf", "b_part2.pdf"})
        EXPECT_NE(good.out.find((out / name).string() + "\n"), std::string::npos) << name << "\n" << good.out;
    // -o held for the run only.
    EXPECT_EQ(ws.run({"config", "get", "defaultOutputFolder"}).out, "\n");

    ASSERT_TRUE(writeFileAtomic(in / "c.pdf", "kein PDF"));
    Outcome bad = ws.run({"batch", in.string(), "-o", (ws.path() / "out2").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("Fehler bei Analyse von c.pdf: "), std::string::npos) << bad.err;
    EXPECT_TRUE(fs::exists(ws.path() / "out2" / "b_part2.pdf"));
}

}  // namespace
}  // namespace zerlino::clitest
