// What zerlino split and batch tell a script: the written files on standard
// output (one a line, NUL-terminated with -0, or the whole report with
// --json), the summary on standard error (with -q too when something failed),
// and the exit status: 0 all written, 1 something failed, 3 all written but
// pages or steps gave warnings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/analysis/analyze.h"
#include "support/small_disk.h"
#include "support/unreadable_scan.h"
#include "zerlino_run.h"

namespace zerlino::clitest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> splitAt(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == sep) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

TEST(RunOutcomes, WrittenFilesOnStandardOutputAsLinesNulOrJson) {
    Workspace ws;
    fs::path scan = writeScan(ws.path() / "Stapel mit\nZeile.pdf");
    fs::path out = ws.path() / "out";
    const std::vector<std::string> expected = {(out / "Stapel mit\nZeile_part1.pdf").string(),
                                               (out / "Stapel mit\nZeile_part2.pdf").string()};

    Outcome nul = ws.run({"split", scan.string(), "-o", out.string(), "-0", "--conflict", "overwrite"});
    ASSERT_EQ(nul.exitCode, 0) << nul.err;
    EXPECT_EQ(splitAt(nul.out, '\0'), expected);

    Outcome json = ws.run({"-q", "split", scan.string(), "-o", out.string(), "--json", "--conflict", "skip"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["written"], 0);
    EXPECT_EQ(report["skipped"], 2);
    EXPECT_EQ(report["ok"], true);
    EXPECT_EQ(report["documents"][0]["reason"], "Datei existiert bereits");
    EXPECT_EQ(json.err, "") << "a clean run is quiet with -q";

    Outcome lines = ws.run({"split", scan.string(), "-o", out.string(), "--conflict", "rename"});
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    // A name with a line break is shown with a blank in its place.
    EXPECT_EQ(lines.out, (out / "Stapel mit Zeile_part1_2.pdf").string() + "\n" +
                             (out / "Stapel mit Zeile_part2_2.pdf").string() + "\n");
    EXPECT_NE(lines.err.find("2 of 2 files written"), std::string::npos) << lines.err;
}

// The error line names the cause in the user's language; the error's own
// text (German, with the folder) follows as the detail in English.
TEST(RunOutcomes, AnOutputFolderThatTakesNoFileFailsBeforeTheAnalysis) {
    Workspace ws;
    fs::path scan = writeScan(ws.path() / "Stapel.pdf");
    testing::SmallDisk disk(ws.path() / "disk", "256k");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    disk.makeReadOnly();
    const std::string detail = "Ausgabeordner nicht beschreibbar: " + disk.path().string() + " (keine Berechtigung)";
    struct Case {
        std::string lang;
        std::string line;
    };
    for (const Case& c : {Case{"C.UTF-8", "zerlino: No permission to read or write (" + detail + ")\n"},
                          Case{"de_DE.UTF-8", "zerlino: " + detail + "\n"}}) {
        SCOPED_TRACE(c.lang);
        RunOptions o;
        o.env.emplace("LANG", c.lang);
        Outcome r = ws.run({"-q", "split", scan.string(), "-o", disk.path().string()}, o);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.line) << "analysed first, or more than the error line";
    }
}

TEST(RunOutcomes, BatchExitsWithOneWhenAFileFailedAndReportsEachFile) {
    Workspace ws;
    fs::path in = ws.path() / "in";
    fs::create_directories(in);
    writeScan(in / "b_gut.pdf");
    std::ofstream(in / "a_kaputt.pdf") << "kein PDF";
    fs::path out = ws.path() / "out";
    Outcome r = ws.run({"-q", "batch", in.string(), "-o", out.string(), "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    auto report = nlohmann::json::parse(r.out);
    ASSERT_EQ(report["files"].size(), 2u);
    EXPECT_EQ(report["files"][0]["source"], (in / "a_kaputt.pdf").string());
    EXPECT_EQ(report["files"][0]["error"]["kind"], "not-pdf");
    EXPECT_EQ(report["files"][1]["written"], 2);
    EXPECT_EQ(report["written"], 2);
    // The summary reaches standard error although -q was given.
    EXPECT_NE(r.err.find("zerlino: 2 of 2 files written, 1 of 2 source files failed"), std::string::npos) << r.err;
}

TEST(RunOutcomes, PagesTheAnalysisCouldNotReadGiveExitThreeWithEveryFileWritten) {
    Workspace ws;
    fs::path in = ws.path() / "in";
    fs::create_directories(in);
    const fs::path scan = testing::writeScanWithUnreadablePage(in / "Stapel.pdf");
    const fs::path out = ws.path() / "out";
    // OCR on demand (for the turn of pages) reads every page without a code.
    const std::vector<std::string> run = {"--mode", "auto", "--correct-orientation", "-o", out.string(), "--json"};

    struct Case {
        std::string command;
        std::string operand;
    };
    for (const Case& c : {Case{"split", scan.string()}, Case{"batch", in.string()}}) {
        SCOPED_TRACE(c.command);
        fs::remove_all(out);
        std::vector<std::string> args = {c.command, c.operand};
        args.insert(args.end(), run.begin(), run.end());
        Outcome r = ws.run(args);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        auto report = nlohmann::json::parse(r.out);
        EXPECT_EQ(report["written"], 2);
        EXPECT_EQ(report["failed"], 0);
        EXPECT_EQ(report["ok"], true);
        ASSERT_EQ(report["warnings"].size(), 1u) << report["warnings"].dump();
        const auto& w = report["warnings"][0];
        EXPECT_EQ(w["page"], 3);
        EXPECT_EQ(w["part"], 2);
        EXPECT_EQ(w["source"], scan.string());
        EXPECT_TRUE(w["error"]["text"].get<std::string>().starts_with(
            "OCR Fehler bei Text-Extraktion: kein Bild der Seite lesbar"))
            << w.dump();
        EXPECT_NE(r.err.find("Seite 3: [Warnung] OCR Fehler bei Text-Extraktion (übersprungen)"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("zerlino: 2 of 2 files written, 1 warning"), std::string::npos) << r.err;
        EXPECT_EQ(*CountPages((out / "Stapel_part2.pdf").string()), 2);
    }
}

}  // namespace
}  // namespace zerlino::clitest
