// Writes under faults, run through the zerlino binary: a full disk, a
// read-only folder, names taken by another writer, text layers asked for
// twice, interrupts and empty inputs. Each case checks the files on disk:
// sources unchanged unless rewritten in place on request, nothing
// truncated, no temporary file or work folder left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/pdf/pdf_write.h"
#include "output/labelled_pdf.h"
#include "support/pdf_names.h"
#include "support/small_disk.h"
#include "zerlino_run.h"

namespace zerlino::clitest {
namespace {

namespace fs = std::filesystem;
using testing::SmallDisk;

const std::string kScan = ZERLINO_SAMPLES_DIR "/ocrmypdf-linn.pdf";     // one scanned page, no text
const std::string kFront = ZERLINO_SAMPLES_DIR "/ocrmypdf-masks.pdf";   // scans larger than the room left
const std::string kBack = ZERLINO_SAMPLES_DIR "/ocrmypdf-palette.pdf";

// Names NewFile uses before a file is placed, or the work copies of older builds.
bool isLeftover(const fs::path& p) {
    std::string name = p.filename().string();
    return isPendingFileName(name) || name.find(".tmp") != std::string::npos || name.find("zerlino-ocr") != std::string::npos;
}

// Every PDF in `folder` reads back whole, and no temporary file is left.
void expectFolderClean(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(isLeftover(entry.path())) << "left behind: " << entry.path();
        if (entry.path().extension() == ".pdf") {
            EXPECT_TRUE(testing::qpdfCheckClean(entry.path())) << "damaged: " << entry.path();
        }
    }
}

// Text-showing operators in all page content of a PDF.
int textOperators(const fs::path& pdf) {
    QPDF q;
    q.processFile(pdf.c_str());
    int count = 0;
    static const std::regex op(R"(\)\s*Tj)");
    for (auto& page : q.getAllPages()) {
        for (auto& stream : QPDFPageObjectHelper(page).getPageContents()) {
            auto data = stream.getStreamData(qpdf_dl_generalized);
            std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            count += static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), op),
                                                    std::sregex_iterator()));
        }
    }
    return count;
}

void copyTo(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
}

// ---- full disk and read-only folder ---------------------------------------------------------

struct FaultCase {
    std::string name;
    // Prepares files on the disk (before it is filled) and gives the command.
    // `settings` is the run's settings folder (not there yet).
    std::function<std::vector<std::string>(const fs::path& disk, const fs::path& settings)> command;
    std::string expectedText;  // in standard error
    std::vector<std::string> unchangedOnDisk;  // files on the disk that must keep their bytes
    size_t room = 40 * 1024;  // free bytes on the full disk: the write gets that far
};

class WriteFaults : public ::testing::TestWithParam<bool> {};  // false: full disk, true: read-only

TEST_P(WriteFaults, FailWithTheCauseAndLeaveEveryFileWhole) {
    const bool readOnly = GetParam();
    const std::vector<FaultCase> cases = {
        {"split", [](const fs::path& disk, const fs::path&) {
             return std::vector<std::string>{"split", kFront, "-o", disk.string(), "--pages", "1"};
         }, "", {}},
        {"duplex to a file", [](const fs::path& disk, const fs::path&) {
             return std::vector<std::string>{"duplex", kFront, kBack, "-o", (disk / "Beidseitig.pdf").string()};
         }, "fehler beim finalen Merge: fehler beim Schreiben von ", {}},
        {"ocr in place", [](const fs::path& disk, const fs::path&) {
             copyTo(kScan, disk / "scan.pdf");
             return std::vector<std::string>{"ocr", (disk / "scan.pdf").string(), "--in-place"};
         }, "konnte fertiggestelltes PDF nicht schreiben: fehler beim Schreiben von ", {"scan.pdf"}},
        {"ocr into a new file", [](const fs::path& disk, const fs::path&) {
             return std::vector<std::string>{"ocr", kScan, "-o", (disk / "durchsuchbar.pdf").string()};
         }, "konnte fertiggestelltes PDF nicht schreiben: fehler beim Schreiben von ", {}},
        {"settings save", [](const fs::path& disk, const fs::path& settings) {
             // The settings folder of the run lies on the small disk.
             fs::create_directories(disk / "config");
             std::ofstream(disk / "config" / "config.json") << "{\n  \"fileConflictMode\": \"rename\"\n}";
             fs::create_directory_symlink(disk / "config", settings);
             return std::vector<std::string>{"config", "set", "fileConflictMode", "skip"};
         }, "", {"config/config.json"}, 0},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        SmallDisk disk(ws.path() / "disk");
        if (!disk.mounted()) GTEST_SKIP() << disk.reason();
        std::vector<std::string> args = c.command(disk.path(), ws.path() / "config");
        std::map<std::string, std::string> before;
        for (const std::string& f : c.unchangedOnDisk) before[f] = *readFile(disk.path() / f);
        const std::string scanBefore = *readFile(kScan);
        if (readOnly) disk.makeReadOnly();
        else disk.fillLeaving(c.room);

        Outcome r = ws.run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string cause = readOnly ? "keine Berechtigung" : "kein Speicherplatz frei";
        EXPECT_NE(r.err.find(c.expectedText), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("zerlino-tmp"), std::string::npos) << "the temporary name is shown: " << r.err;
        EXPECT_EQ(r.out.find("Gespeichert"), std::string::npos) << r.out;
        for (const auto& [f, bytes] : before) EXPECT_EQ(*readFile(disk.path() / f), bytes) << f;
        EXPECT_EQ(*readFile(kScan), scanBefore);
        expectFolderClean(disk.path());
        if (fs::exists(disk.path() / "config")) expectFolderClean(disk.path() / "config");
    }
}

INSTANTIATE_TEST_SUITE_P(Disk, WriteFaults, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ReadOnlyFolder" : "FullDisk"; });

// ---- names taken by another writer ------------------------------------------------------------

TEST(WriteConflicts, ConcurrentSplitsIntoOneFolderWriteEveryDocument) {
    Workspace ws;
    fs::path scan = writeScan(ws.path() / "Stapel.pdf");
    fs::path out = ws.path() / "out";
    fs::create_directories(out);
    constexpr int kRuns = 4;
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < kRuns; ++i)
        children.push_back(std::make_unique<Child>(
            kZerlino, ws.withConfig({"split", scan.string(), "-o", out.string(), "--conflict", "rename", "--keep-blank"}),
            plainEnvironment()));
    for (auto& child : children) {
        Outcome r = child->wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    // Two documents per run, each under a name of its own.
    EXPECT_EQ(testing::pdfNames(out).size(), static_cast<size_t>(2 * kRuns));
    expectFolderClean(out);
}

TEST(WriteConflicts, DuplexFollowsTheConflictRule) {
    Workspace ws;
    fs::path front = ws.path() / "Scan.pdf", back = ws.path() / "Rueck.pdf";
    testing::makeLabelledPdf(front, 2, "F");
    testing::makeLabelledPdf(back, 2, "B");
    fs::path out = ws.path() / "out";
    fs::create_directories(out);
    const fs::path target = out / "Ergebnis.pdf";

    ASSERT_EQ(ws.run({"duplex", front.string(), back.string(), "-o", target.string()}).exitCode, 0);
    const std::string first = *readFile(target);
    // The default rule ("rename") keeps yesterday's file.
    Outcome again = ws.run({"duplex", front.string(), back.string(), "-o", target.string(), "--no-reverse"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(*readFile(target), first);
    EXPECT_NE(again.out.find((out / "Ergebnis_2.pdf").string()), std::string::npos) << again.out;
    EXPECT_EQ(testing::joined(testing::pageLabels(out / "Ergebnis_2.pdf")), "F1,B1,F2,B2");

    // "skip" writes nothing; "overwrite" replaces.
    ASSERT_EQ(ws.run({"config", "set", "fileConflictMode", "skip"}).exitCode, 0);
    Outcome skipped = ws.run({"duplex", front.string(), back.string(), "-o", target.string(), "--no-reverse"});
    EXPECT_EQ(skipped.exitCode, 0) << skipped.err;
    EXPECT_EQ(*readFile(target), first);
    EXPECT_FALSE(fs::exists(out / "Ergebnis_3.pdf"));
    ASSERT_EQ(ws.run({"config", "set", "fileConflictMode", "overwrite"}).exitCode, 0);
    ASSERT_EQ(ws.run({"duplex", front.string(), back.string(), "-o", target.string(), "--no-reverse"}).exitCode, 0);
    EXPECT_EQ(testing::joined(testing::pageLabels(target)), "F1,B1,F2,B2");

    // The folder form takes the App's name and the same rule.
    ASSERT_EQ(ws.run({"config", "set", "fileConflictMode", "rename"}).exitCode, 0);
    ASSERT_EQ(ws.run({"duplex", front.string(), back.string(), "-o", out.string()}).exitCode, 0);
    ASSERT_EQ(ws.run({"duplex", front.string(), back.string(), "-o", out.string()}).exitCode, 0);
    EXPECT_TRUE(fs::exists(out / "Scan_Beidseitig.pdf"));
    EXPECT_TRUE(fs::exists(out / "Scan_Beidseitig_2.pdf"));
    expectFolderClean(out);
}

// ---- the text layer ---------------------------------------------------------------------------

TEST(OcrLayerRuns, ASecondRunReplacesTheLayerAndTextPagesAreLeftAlone) {
    Workspace ws;
    fs::path scan = ws.path() / "scan.pdf";
    copyTo(kScan, scan);

    // Without -o the file is only rewritten on request.
    Outcome refused = ws.run({"ocr", scan.string()});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(*readFile(scan), *readFile(kScan));

    ASSERT_EQ(ws.run({"ocr", scan.string(), "--in-place"}).exitCode, 0);
    const int once = textOperators(scan);
    ASSERT_GT(once, 20);
    Outcome twice = ws.run({"ocr", scan.string(), "--in-place"});
    ASSERT_EQ(twice.exitCode, 0) << twice.err;
    EXPECT_EQ(textOperators(scan), once);
    EXPECT_TRUE(testing::qpdfCheckClean(scan));

    // A page with text of its own keeps it, and the file is not rewritten.
    fixture::PdfBuilder b;
    b.page().text("Rechnung Nummer 4711", 72, 700);
    fs::path text = b.writeTo(ws.path() / "text.pdf");
    const std::string textBytes = *readFile(text);
    Outcome skipped = ws.run({"ocr", text.string(), "--in-place"});
    ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
    EXPECT_NE(skipped.err.find("1 of 1 pages skipped"), std::string::npos) << skipped.err;
    EXPECT_EQ(*readFile(text), textBytes);
    expectFolderClean(ws.path());
}

TEST(OcrLayerRuns, InPlaceThroughALinkAndIntoAFolder) {
    Workspace ws;
    fs::path target = ws.path() / "archiv" / "scan.pdf";
    fs::create_directories(target.parent_path());
    copyTo(kScan, target);
    fs::path link = ws.path() / "link.pdf";
    fs::create_symlink(target, link);

    Outcome r = ws.run({"ocr", link.string(), "--in-place"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_GT(textOperators(target), 20);

    // -o with a folder writes FOLDER/<name>.pdf; the source stays as it was.
    fs::path folder = ws.path() / "out";
    fs::create_directories(folder);
    Outcome into = ws.run({"ocr", kScan, "-o", folder.string()});
    ASSERT_EQ(into.exitCode, 0) << into.err;
    EXPECT_GT(textOperators(folder / "ocrmypdf-linn.pdf"), 20);
    expectFolderClean(folder);
    expectFolderClean(target.parent_path());
}

// ---- interrupts ---------------------------------------------------------------------------------

TEST(Interrupts, SigintStopsCleanlyWithExit130) {
    Workspace ws;
    // A long scan: the same page forty times.
    fs::path longScan = ws.path() / "lang.pdf";
    std::vector<std::string> qpdfArgs{"qpdf", "--empty", "--pages"};
    for (int i = 0; i < 40; ++i) qpdfArgs.push_back(kScan);
    qpdfArgs.insert(qpdfArgs.end(), {"--", longScan.string()});
    ASSERT_EQ(testing::runProgram("/usr/bin/qpdf", {qpdfArgs.begin() + 1, qpdfArgs.end()}).exitCode, 0);
    const std::string sourceBytes = *readFile(longScan);

    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string startedWhen;  // in standard error
        std::string settings = {};  // config.json for this run, when not empty
    };
    fs::path out = ws.path() / "out";
    fs::create_directories(out);
    // Search words make the analysis read every page of the scan (a page of
    // content is no marker sheet, and without them it would not be read).
    const std::string readEveryPage = "{\"detectText\": true, \"searchWords\": \"Rechnung\"}";
    const std::vector<Case> cases = {
        {"analyze", {"analyze", longScan.string(), "--mode", "ocr", "--smart-rename"}, "Seite 2", readEveryPage},
        {"split", {"split", longScan.string(), "-o", out.string(), "--mode", "ocr", "--smart-rename"}, "Seite 2",
         readEveryPage},
        {"batch", {"batch", ws.path().string(), "-o", out.string(), "--mode", "ocr", "--smart-rename"}, "Seite 2",
         readEveryPage},
        {"ocr into a file", {"ocr", longScan.string(), "-o", (out / "durchsuchbar.pdf").string()},
         "Texterkennung auf Seite 2"},
        {"ocr in place", {"ocr", longScan.string(), "--in-place"}, "Texterkennung auf Seite 2"},
        {"bound call", {"call", "AnalyzePDF", "\"" + longScan.string() + "\"", "\"ocr\"", "1", "\"Rechnung\""},
         "Seite 2", "{\"detectText\": true}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path tmp = ws.path() / ("tmp-" + std::to_string(&c - cases.data()));
        fs::create_directories(tmp);
        RunOptions o = plainEnvironment();
        o.env["TMPDIR"] = tmp.string();
        if (!c.settings.empty()) {
            fs::create_directories(ws.configFile().parent_path());
            std::ofstream(ws.configFile()) << c.settings;
        }
        Child child(kZerlino, ws.withConfig(c.args), o);
        ASSERT_TRUE(eventually([&] { return child.err().find(c.startedWhen) != std::string::npos; }))
            << child.err();
        child.signal(SIGINT);
        Outcome r = child.wait();
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_TRUE(fs::is_empty(tmp)) << "work folders left in " << tmp;
        EXPECT_EQ(*readFile(longScan), sourceBytes);
        expectFolderClean(out);
        expectFolderClean(ws.path());
    }
}

// ---- empty input ----------------------------------------------------------------------------------

TEST(EmptyInput, APdfWithoutPagesIsAnError) {
    Workspace ws;
    fs::path empty = ws.path() / "leer.pdf";
    testing::makeLabelledPdf(empty, 0, "E");
    fs::path other = ws.path() / "zwei.pdf";
    testing::makeLabelledPdf(other, 2, "B");
    fs::path out = ws.path() / "out";
    fs::create_directories(out);
    const std::vector<std::vector<std::string>> commands = {
        {"analyze", empty.string()},
        {"split", empty.string(), "-o", out.string()},
        {"ocr", empty.string(), "-o", (out / "x.pdf").string()},
        {"duplex", empty.string(), other.string(), "-o", (out / "d.pdf").string()},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        Outcome r = ws.run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("Die PDF-Datei enthält keine Seiten"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
}  // namespace zerlino::clitest
