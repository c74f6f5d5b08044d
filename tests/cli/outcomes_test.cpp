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

// Scanned paper: off-white with specks, a few dark lines of "writing".
fixture::Raster paper(int width, int height, unsigned seed) {
    fixture::Raster r = fixture::Raster::grey(width, height, 236);
    for (int i = 0; i < width * height / 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>((seed >> 8) % static_cast<unsigned>(width));
        const int y = static_cast<int>((seed >> 4) % static_cast<unsigned>(height));
        r.fill(x, y, 1 + static_cast<int>(seed % 3), 1, static_cast<uint8_t>(90 + seed % 120));
    }
    for (int line = 0; line < 6; ++line) r.fill(40, 60 + 30 * line, width - 120 - 17 * line, 6, 60);
    return r;
}

// A scanned batch without native text: a letter, a separator sheet with a
// QR code on speckled paper, then a second document whose first page's scan
// is cut off (its JPEG cannot be decoded) and a further page.
fs::path writeScanWithUnreadablePage(const fs::path& path) {
    fixture::PdfBuilder b;
    b.page().jpeg(fixture::encodeJpeg(paper(420, 594, 7), 70));
    fixture::Raster sheet = paper(420, 594, 11);
    sheet.drawQr("$DEZEDUDUDI$", 150, 240, 4);
    b.page().image(sheet);
    const std::string whole = fixture::encodeJpeg(paper(420, 594, 13), 70);
    b.page().rawImage(420, 594, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                      whole.substr(0, 40) + std::string(200, '\xff'));
    b.page().jpeg(fixture::encodeJpeg(paper(420, 594, 17), 70));
    return b.writeTo(path);
}

TEST(RunOutcomes, PagesTheAnalysisCouldNotReadGiveExitThreeWithEveryFileWritten) {
    Workspace ws;
    fs::path in = ws.path() / "in";
    fs::create_directories(in);
    const fs::path scan = writeScanWithUnreadablePage(in / "Stapel.pdf");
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
        EXPECT_NE(r.err.find("zerlino: 2 von 2 Dateien geschrieben, 1 Warnung"), std::string::npos) << r.err;
        EXPECT_EQ(*CountPages((out / "Stapel_part2.pdf").string()), 2);
    }
}

}  // namespace
}  // namespace zerlino::clitest
