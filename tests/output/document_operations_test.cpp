/*
 * Drives App's document operations on a ten-page PDF whose pages are labelled P1 to P10, and
 * checks both the files written and the exact stream of events sent. RecordingSink turns each
 * event into one string, so a whole run can be compared as a single vector. The fixture builds the
 * App on a temporary settings folder and starts it with that sink before each test, then writes
 * Scan.pdf and an empty out folder. Some tests call an operation by name through callOperation
 * with JSON arguments, and others call the App method directly. The last tests check which paths
 * sent by the UI may be read at all, and check base64 encoding.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/registry.h"
#include "core/config/config.h"
#include "core/util/base64.h"
#include "core/util/files.h"
#include "core/util/pdf_source.h"
#include "labelled_pdf.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::joined;
using testing::labelRange;
using testing::pageLabels;

// Events as one text each: "log: ...", "error: ...", "progress: 50", "done".
class RecordingSink : public EventSink {
public:
    // Events are kept in the order they are emitted. Names the sink does not know, such as
    // "process:report", are stored as they are, with no arguments.
    std::vector<std::string> events;
    void emit(const std::string& name, const json& args) override {
        // This assumes args[0] is a string, or an int for progress; nlohmann's get throws if the
        // type differs.
        if (name == "process:log") events.push_back("log: " + args[0].get<std::string>());
        else if (name == "process:error") events.push_back("error: " + args[0].get<std::string>());
        else if (name == "process:progress") events.push_back("progress: " + std::to_string(args[0].get<int>()));
        else if (name == "process:done") events.push_back("done");
        else events.push_back(name);
    }
};

class DocumentOperationsTest : public ::testing::Test {
protected:
    // startup comes first so that every event of an operation reaches the sink. The source PDF has
    // ten pages labelled P1..P10.
    void SetUp() override {
        app.startup(sink);
        source = dir.path() / "Scan.pdf";
        testing::makeLabelledPdf(source, 10, "P");
        out = dir.path() / "out";
        fs::create_directories(out);
    }
    // Entries are sorted so that results do not depend on the order in which the directory lists
    // them.
    std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> n;
        for (auto& e : fs::directory_iterator(folder)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }

    // Members initialise in declaration order, so dir must come before settings and app, which are
    // built from its path.
    TempDir dir = std::move(*TempDir::create("zerlino-docops-test-"));
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    fs::path settings = dir.path() / "settings";
    App app{Platform{}, SettingsSource::forProcess(settings.string())};
    fs::path source, out;
};

TEST_F(DocumentOperationsTest, ExecuteSplitFramesTheWriterWithStartEndAndDone) {
    // Page ranges are 1-based and inclusive: pages 1-4, then pages 5-10.
    auto chunks = json::parse(R"([{"startPage":1,"endPage":4},{"startPage":5,"endPage":10}])");
    auto r = callOperation(app, "ExecuteSplit", json::array({source.string(), out.string(), chunks}));
    ASSERT_TRUE(r) << r.error().text;
    // Progress goes 0, then 50 after the first of the two parts, then 100 after the second. A
    // further 100 precedes the success line, and the run ends with done and then process:report.
    EXPECT_EQ(sink->events, (std::vector<std::string>{
                                "log: Trennen wird gestartet...", "progress: 0",
                                "log: 2 Dokumente gefunden. Erzeuge PDF-Dateien...", "log: Gespeichert: Scan_part1.pdf",
                                "progress: 50", "log: Gespeichert: Scan_part2.pdf", "progress: 100", "progress: 100",
                                "log: Verarbeitung erfolgreich abgeschlossen!", "done", "process:report"}));
    EXPECT_EQ(joined(pageLabels(out / "Scan_part2.pdf")), labelRange("P", 5, 10));
}

TEST_F(DocumentOperationsTest, ExecuteSplitWithoutPathsSendsNothing) {
    // An empty source or an empty output folder is refused before anything is emitted, as the
    // empty event list below shows.
    auto none = app.ExecuteSplit("", out.string(), {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "Fehlende Pfade für ExecuteSplit");
    EXPECT_FALSE(app.ExecuteSplit(source.string(), "", {}));
    EXPECT_TRUE(sink->events.empty());
}

TEST_F(DocumentOperationsTest, ExecuteVisualSplitCutsAtTheGivenPages) {
    struct Case {
        // Pages where the parts are cut; a cut ends the part at that page.
        std::vector<int64_t> cuts;
        std::vector<std::string> parts;  // labels of each written part
    };
    // In the first case the repeated 3 and the backward 2 add no part, so cutting at 3 and 10
    // gives P1-P3 and P4-P10. No cut, or a cut only at the last page, writes the whole file as one
    // part. In {2, 12} the second part, 3-12, is refused.
    const Case cases[] = {
        {{3, 3, 2, 10}, {"P1,P2,P3", labelRange("P", 4, 10)}},
        {{}, {labelRange("P", 1, 10)}},
        {{10}, {labelRange("P", 1, 10)}},
        {{2, 12}, {"P1,P2"}},  // the cut beyond the end is a part that cannot be written
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case so that names(out) counts only the parts of that
        // case.
        fs::remove_all(out);
        fs::create_directories(out);
        sink->events.clear();
        ASSERT_TRUE(app.ExecuteVisualSplit(source.string(), out.string(), c.cuts));
        ASSERT_EQ(names(out).size(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(joined(pageLabels(out / ("Scan_part" + std::to_string(i + 1) + ".pdf"))), c.parts[i]);
        // Each run, including the one that wrote only part of its documents, ends with done and
        // then process:report.
        EXPECT_EQ(sink->events.back(), "process:report");
        EXPECT_EQ(sink->events[sink->events.size() - 2], "done");
    }
    // A run that wrote only some of its documents ends with its summary as an error, no success line.
    EXPECT_EQ(sink->events[sink->events.size() - 3], "log: [Fehler] 1 von 2 Dateien geschrieben, 1 fehlgeschlagen");
    // These events come from the last case. The warning for the refused range 3-12 comes six
    // events from the end, and the error summary comes third from the end.
    EXPECT_EQ(sink->events[sink->events.size() - 6],
              "log: [Warnung] Fehler beim Erstellen von Part 2: ungültiger Seitenbereich 3-12 (das Dokument hat 10 "
              "Seiten)");

    sink->events.clear();
    // A missing source fails while its pages are being counted, before any event is sent.
    auto missing = app.ExecuteVisualSplit((dir.path() / "fehlt.pdf").string(), out.string(), {1});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.starts_with("fehler beim Lesen der Seitenanzahl: ")) << missing.error().text;
    EXPECT_TRUE(sink->events.empty());
}

TEST_F(DocumentOperationsTest, MergeDuplexNamesTheResultAfterTheFrontFile) {
    // Only a lowercase ".pdf" ending is stripped: "Scan.PDF" keeps its extension, and ".pdf"
    // leaves an empty stem. The result goes next to the front file.
    const std::pair<std::string, std::string> cases[] = {{"Vorne.pdf", "Vorne_Beidseitig.pdf"},
                                                         {"Scan.PDF", "Scan.PDF_Beidseitig.pdf"},
                                                         {".pdf", "_Beidseitig.pdf"}};
    // The back file has the same name as the first front file but sits in another folder.
    fs::path back = dir.path() / "hinten" / "Vorne.pdf";
    fs::create_directories(back.parent_path());
    testing::makeLabelledPdf(back, 2, "B");
    for (const auto& [frontName, resultName] : cases) {
        fs::path front = dir.path() / frontName;
        testing::makeLabelledPdf(front, 2, "F");
        // With these arguments the backs come in reverse order, which gives F1,B2,F2,B1 from two
        // fronts and two backs.
        auto r = callOperation(app, "MergeDuplex", json::array({front.string(), back.string(), true, false, ""}));
        ASSERT_TRUE(r) << r.error().text;
        fs::path result = dir.path() / resultName;
        EXPECT_EQ((*r)["message"], "Erfolgreich zusammengeführt! Gespeichert unter: " + result.string());
        EXPECT_EQ((*r)["documents"][0]["path"], result.string());
        EXPECT_EQ((*r)["documents"][0]["pages"], 4);
        EXPECT_EQ(joined(pageLabels(result)), "F1,B2,F2,B1");
    }
    auto failed = app.MergeDuplex((dir.path() / "fehlt.pdf").string(), back.string(), true, false, "");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text.starts_with("fehler beim Extrahieren der Vorderseiten: "));
    // A missing front file is reported with the NotFound kind, under the prefix for the front
    // pages.
    EXPECT_TRUE(failed.error().is(ErrorKind::NotFound));
    // Only the report of the merges.
    EXPECT_EQ(sink->events, std::vector<std::string>(3, "process:report"));
}

// With debug mode on, the operations add their start, duration and error
// lines around the work; the duration reads like "2.5s" or "850.3ms".
TEST_F(DocumentOperationsTest, DebugModeFramesTheWorkWithTimedLines) {
    AppConfig config;
    config.EnableDebugMode = true;
    // The config is saved straight into the settings places, and the next operation reads it, as
    // the debug lines below show.
    ASSERT_TRUE(Save(app.settings().places, config));

    // Optional hours and minutes, then a number with an optional fraction and a unit. "1m2.5s" and
    // "850.3ms" both match.
    const std::regex duration(R"((\d+h)?(\d+m)?\d+(\.\d+)?(s|ms|µs|ns))");
    auto expectTimed = [&](const std::string& event, const std::string& prefix) {
        ASSERT_TRUE(event.starts_with(prefix)) << event;
        EXPECT_TRUE(std::regex_match(event.substr(prefix.size()), duration)) << event;
    };

    auto chunks = json::parse(R"([{"startPage":1,"endPage":10}])");
    ASSERT_TRUE(callOperation(app, "ExecuteSplit", json::array({source.string(), out.string(), chunks})));
    // With debug on, a one-chunk split sends 11 events. The debug start line follows the opening
    // log and progress 0, and the duration line closes the work before the last four events.
    ASSERT_EQ(sink->events.size(), 11u);
    EXPECT_EQ(sink->events[2], "log: [DEBUG] Starte ExecuteSplit...");
    expectTimed(sink->events[6], "log: [DEBUG] ExecuteSplit dauerte: ");
    EXPECT_EQ(std::vector<std::string>(sink->events.begin() + 7, sink->events.end()),
              (std::vector<std::string>{"progress: 100", "log: Verarbeitung erfolgreich abgeschlossen!", "done",
                                        "process:report"}));

    // A failed analysis: its error line, no progress 100, no error event.
    sink->events.clear();
    fs::path missing = dir.path() / "fehlt.pdf";
    // The file does not exist, so the analysis fails after it has started logging.
    auto failed = app.AnalyzePDF(missing.string(), "text", 0, "");
    ASSERT_FALSE(failed);
    const auto& e = sink->events;
    ASSERT_GE(e.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(e.begin(), e.begin() + 3),
              (std::vector<std::string>{"log: Starte Analyse für: fehlt.pdf", "progress: 0",
                                        "log: [DEBUG] Starte AnalyzePDF..."}));
    // On failure the duration line still comes, second to last, followed by the error line.
    expectTimed(e[e.size() - 2], "log: [DEBUG] AnalyzePDF dauerte: ");
    // The error line carries the same text that the call returns.
    EXPECT_EQ(e.back(), "log: [DEBUG] AnalyzePDF Error: " + failed.error().text);
    EXPECT_EQ(std::count(e.begin(), e.end(), "progress: 100"), 0);
}

TEST_F(DocumentOperationsTest, ReadLocalPdfBase64) {
    auto encoded = app.ReadLocalPdfBase64(source.string());
    ASSERT_TRUE(encoded);
    // The encoding covers the file's raw bytes as read from disk.
    EXPECT_EQ(*encoded, base64Encode(*readFile(source)));
    auto missing = app.ReadLocalPdfBase64((dir.path() / "fehlt.pdf").string());
    ASSERT_FALSE(missing);
    // The message wraps the open failure together with the system's error text.
    EXPECT_EQ(missing.error().text, "fehler beim Lesen der PDF-Datei: open " + (dir.path() / "fehlt.pdf").string() +
                                        ": No such file or directory");
}

// Paths the UI sends are read only when they are PDF files of a sane size;
// a FIFO or a device must neither hang the call nor fill the memory.
TEST_F(DocumentOperationsTest, OnlyPdfFilesAreReadFromPathsTheUiSends) {
    // An ASSERT inside this lambda returns only from the lambda; the test goes on after it.
    auto writeText = [](const fs::path& path, const std::string& content) {
        std::ofstream file(path, std::ios::binary);
        file << content;
        ASSERT_TRUE(file.good()) << path;
    };
    const fs::path fifo = dir.path() / "pipe.pdf";
    // Opening a FIFO for reading blocks until a writer appears, so the check must refuse it
    // without opening it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path text = dir.path() / "notes.pdf";
    writeText(text, "Nur Text, kein PDF.\n");
    const fs::path huge = dir.path() / "huge.pdf";
    {
        writeText(huge, "%PDF-1.7\n");
        // truncate makes the file kMaxPdfSourceBytes + 1 bytes long without writing data. The
        // message below shows 1073741825, so one byte over the 1 GiB limit (1073741824) is
        // refused.
        ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxPdfSourceBytes + 1)), 0);  // sparse
    }
    const fs::path linkToDevice = dir.path() / "zero.pdf";
    // The link is followed, and its target is not a regular file, so it gets the same refusal as
    // /dev/zero itself.
    fs::create_symlink("/dev/zero", linkToDevice);
    const fs::path folder = dir.path() / "folder.pdf";
    fs::create_directory(folder);

    struct Case {
        fs::path path;
        std::string said;
    };
    // Each path ends in ".pdf", so only the checks on file type, header and size can refuse it.
    const Case refused[] = {
        {"/dev/zero", "ist keine reguläre Datei und wird nicht gelesen"},
        {linkToDevice, "ist keine reguläre Datei und wird nicht gelesen"},
        {fifo, "ist keine reguläre Datei und wird nicht gelesen"},
        {folder, "ist keine reguläre Datei und wird nicht gelesen"},
        {text, "ist keine PDF-Datei (kein PDF-Kopf \"%PDF-\" am Anfang)"},
        {huge, "ist zu groß (1073741825 Bytes, höchstens 1 GiB)"},
    };
    for (const Case& c : refused) {
        auto read = app.ReadLocalPdfBase64(c.path.string());
        ASSERT_FALSE(read) << c.path;
        // ReadLocalPdfBase64 must give the exact text; the other operations need only contain the
        // refusal.
        EXPECT_EQ(read.error().text, "fehler beim Lesen der PDF-Datei: Die Datei " + c.path.string() + " " + c.said);
        // The same rule for the other operations that open a path of the UI.
        auto pages = app.CountPdfPages(c.path.string());
        ASSERT_FALSE(pages) << c.path;
        EXPECT_NE(pages.error().text.find(c.said), std::string::npos) << pages.error().text;
        auto chunks = app.AnalyzePDF(c.path.string(), "auto", 1, "");
        ASSERT_FALSE(chunks) << c.path;
        EXPECT_NE(chunks.error().text.find(c.said), std::string::npos) << chunks.error().text;
        auto merged = app.MergeDuplex(source.string(), c.path.string(), false, false, "");
        ASSERT_FALSE(merged) << c.path;
        EXPECT_NE(merged.error().text.find(c.said), std::string::npos) << merged.error().text;
        // A split from a refused source must fail as well; the check that out stays empty shows
        // that no part was written.
        EXPECT_FALSE(app.ExecuteSplit(c.path.string(), out.string(), {DocumentChunk{}}));
    }
    EXPECT_TRUE(fs::is_empty(out));

    // A PDF is served through a link too, and with a few bytes before its header.
    const fs::path link = dir.path() / "link.pdf";
    // A link to a regular PDF is followed and served as the PDF itself.
    fs::create_symlink(source, link);
    auto linked = app.ReadLocalPdfBase64(link.string());
    ASSERT_TRUE(linked) << linked.error().text;
    EXPECT_EQ(*linked, base64Encode(*readFile(source)));
    const fs::path prefixed = dir.path() / "prefixed.pdf";
    // The header is accepted after 600 leading bytes, and the encoding still covers the whole
    // file, prefix included.
    writeText(prefixed, std::string(600, ' ') + *readFile(source));
    auto shifted = app.ReadLocalPdfBase64(prefixed.string());
    ASSERT_TRUE(shifted) << shifted.error().text;
    EXPECT_EQ(*shifted, base64Encode(*readFile(prefixed)));
}

// Padding: one byte gives two characters and "==", two bytes give three and "=", three bytes give
// four. The last case is built with an explicit length so that its zero byte is kept; it shows '/'
// encoding 63.
TEST(Base64, StandardAlphabetAndPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& [raw, encoded] : cases) EXPECT_EQ(base64Encode(raw), encoded);
}

}  // namespace
}  // namespace zerlino
