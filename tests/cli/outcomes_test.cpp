// What zerlino split and batch tell a script: the written files on standard
// output (one a line, NUL-terminated with -0, or the whole report with
// --json), the summary on standard error (with -q too when something failed),
// and the exit status: 0 all written, 1 something failed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/small_disk.h"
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
    EXPECT_NE(lines.err.find("2 von 2 Dateien geschrieben"), std::string::npos) << lines.err;
}

TEST(RunOutcomes, AnOutputFolderThatTakesNoFileFailsBeforeTheAnalysis) {
    Workspace ws;
    fs::path scan = writeScan(ws.path() / "Stapel.pdf");
    testing::SmallDisk disk(ws.path() / "disk", "256k");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    disk.makeReadOnly();
    Outcome r = ws.run({"-q", "split", scan.string(), "-o", disk.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("zerlino: Keine Berechtigung zum Lesen oder Schreiben Details: Ausgabeordner nicht "
                         "beschreibbar: " + disk.path().string()),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Starte Analyse"), std::string::npos) << "analysed first: " << r.err;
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
    EXPECT_NE(r.err.find("zerlino: 2 von 2 Dateien geschrieben, 1 von 2 Quelldateien fehlgeschlagen"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace zerlino::clitest
