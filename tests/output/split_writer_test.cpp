#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "core/output/split_writer.h"
#include "core/util/files.h"
#include "labelled_pdf.h"
#include "support/pdf_fixture.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using testing::joined;
using testing::labelRange;
using testing::pageLabels;

DocumentChunk chunk(int64_t start, int64_t end, std::vector<int64_t> blank = {}, std::string tray = {}) {
    DocumentChunk c;
    c.StartPage = start;
    c.EndPage = end;
    c.BlankPages = std::move(blank);
    c.TargetFolder = std::move(tray);
    return c;
}

class SplitWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp = root.path() / "tmp";
        out = root.path() / "out";
        fs::create_directories(tmp);
        fs::create_directories(out);
        oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", tmp.c_str(), 1);
        source = root.path() / "Scan.pdf";
        testing::makeLabelledPdf(source, 10, "P");
        sourceBytes = *readFile(source);
    }
    void TearDown() override {
        if (oldTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp.c_str(), 1);
        // Whatever a run did, the source is unchanged and no work folder is left.
        EXPECT_EQ(*readFile(source), sourceBytes);
        EXPECT_TRUE(fs::is_empty(tmp));
    }

    void run(const std::vector<DocumentChunk>& chunks, fs::path src = {}) {
        lines.clear();
        progress.clear();
        SplitEnvironment env;
        if (settingsLoad) env.settings = settings;
        fs::path used = src.empty() ? source : src;
        if (fakeText) env.pageText = [this, used](const std::string& path, int64_t page, const std::string& work, const LogFn&,
                              const AppConfig&) -> Result<std::string> {
            EXPECT_EQ(path, used.string());
            EXPECT_TRUE(fs::is_directory(work));
            EXPECT_EQ(fs::path(work).parent_path(), tmp);
            auto it = pageTexts.find(page);
            if (it == pageTexts.end()) return fail("kein Text");
            return it->second;
        };
        env.now = [] { return std::time_t(1718302500); };  // 2024-06-13 18:15:00 UTC
        env.fixedNames = fixedNames;
        auto result = writeSplit(used.string(), out.string(), chunks,
                                   [this](const std::string& l) { lines.push_back(l); },
                                   [this](int p) { progress.push_back(p); }, env);
        // Success: nothing failed and nothing ended the run early.
        const bool ok = !result.error && result.failed() == 0;
        if (expectSuccess) {
            EXPECT_TRUE(ok) << result.summary();
        }
        lastError = ok ? std::optional<Error>() : std::optional<Error>(result.failure());
        lastReport = result;
    }
    bool expectSuccess = true;        // whether run() expects the run to succeed
    std::optional<Error> lastError;   // the failure of the last run()
    RunReport lastReport;             // the report of the last run()

    std::string labels(const std::string& name) { return joined(pageLabels(out / name)); }
    std::vector<std::string> files(const fs::path& dir) {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir root = std::move(*TempDir::create("zerlino-split-root-"));
    fs::path tmp, out, source;
    std::string oldTmp, sourceBytes;
    AppConfig settings;
    bool settingsLoad = true;
    bool fakeText = true;  // false: the page text of the real document
    std::vector<std::string> fixedNames;  // the names a queued job fixed
    std::map<int64_t, std::string> pageTexts;
    std::vector<std::string> lines;
    std::vector<int> progress;
};

TEST_F(SplitWriterTest, WritesEveryChunkWithItsPagesAndReportsInOrder) {
    run({chunk(1, 3), chunk(4, 4), chunk(5, 10)});
    EXPECT_EQ(lines, (std::vector<std::string>{"3 Dokumente gefunden. Erzeuge PDF-Dateien...",
                                               "Gespeichert: Scan_part1.pdf", "Gespeichert: Scan_part2.pdf",
                                               "Gespeichert: Scan_part3.pdf"}));
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(labels("Scan_part1.pdf"), "P1,P2,P3");
    EXPECT_EQ(labels("Scan_part2.pdf"), "P4");
    EXPECT_EQ(labels("Scan_part3.pdf"), labelRange("P", 5, 10));
    EXPECT_TRUE(testing::qpdfCheckClean(out / "Scan_part3.pdf"));
}

// A queued job's later attempt: the documents an attempt that died placed
// are kept (same bytes), the rest written under the same names, the pending
// file it left removed; a foreign file under a fixed name is not taken for
// the job's own.
TEST_F(SplitWriterTest, FixedNamesKeepAnEarlierAttemptsDocumentsAndTakeNoSecondName) {
    fixedNames = {"Scan_part1.pdf", "Scan_part2.pdf", "Scan_part3.pdf"};
    const std::vector<DocumentChunk> chunks{chunk(1, 3), chunk(4, 4), chunk(5, 10)};
    run(chunks);
    const std::string part1 = *readFile(out / "Scan_part1.pdf");
    fs::remove(out / "Scan_part3.pdf");
    {
        std::ofstream(out / ".Scan_part3.pdf.zerlino-tmp-AbC123") << "%PDF-1.7 halb";
    }
    run(chunks);
    EXPECT_EQ(files(out), (std::vector<std::string>{"Scan_part1.pdf", "Scan_part2.pdf", "Scan_part3.pdf"}));
    EXPECT_EQ(*readFile(out / "Scan_part1.pdf"), part1);
    EXPECT_EQ(labels("Scan_part3.pdf"), labelRange("P", 5, 10));
    EXPECT_EQ(lines, (std::vector<std::string>{"3 Dokumente gefunden. Erzeuge PDF-Dateien...",
                                               "Bereits geschrieben (früherer Versuch): Scan_part1.pdf",
                                               "Bereits geschrieben (früherer Versuch): Scan_part2.pdf",
                                               "Gespeichert: Scan_part3.pdf"}));
    EXPECT_EQ(lastReport.written(), 3);

    {
        std::ofstream(out / "Scan_part2.pdf", std::ios::trunc) << "fremd";
    }
    run(chunks);
    EXPECT_EQ(*readFile(out / "Scan_part2.pdf"), "fremd");
    EXPECT_EQ(labels("Scan_part2_2.pdf"), "P4");
    EXPECT_EQ(lastReport.documents[1].naming, Naming::Renamed);
}

TEST_F(SplitWriterTest, EmptyListLogsCountOnly) {
    run({});
    EXPECT_EQ(lines, std::vector<std::string>{"0 Dokumente gefunden. Erzeuge PDF-Dateien..."});
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(SplitWriterTest, HundredChunksTruncatePercentages) {
    std::vector<DocumentChunk> chunks(100, chunk(1, 1));
    run(chunks);
    ASSERT_EQ(progress.size(), 100u);
    EXPECT_EQ(progress[28], 28);
    EXPECT_EQ(progress[99], 100);
    EXPECT_EQ(files(out).size(), 100u);  // duplicated chunks are parts of their own
}

TEST_F(SplitWriterTest, PartNamesKeepTheSourceExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"Scan", "Scan_part1"}, {"Scan.PDF", "Scan_part1.PDF"}, {"a.b.pdf", "a.b_part1.pdf"}};
    for (const auto& [sourceName, expected] : cases) {
        fs::path src = root.path() / sourceName;
        fs::copy_file(source, src, fs::copy_options::overwrite_existing);
        run({chunk(2, 3)}, src);
        EXPECT_EQ(labels(expected), "P2,P3") << sourceName;
    }
}

TEST_F(SplitWriterTest, BlankPagesLeftOutAndAllBlankPartSkipped) {
    settings.RemoveBlankPages = true;
    fs::path tray = root.path() / "trays" / "a" / "b";
    run({chunk(3, 7, {4, 6, 9}), chunk(8, 9, {8, 9}, tray.string()), chunk(10, 10, {})});
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "3 Dokumente gefunden. Erzeuge PDF-Dateien...",
                         "Seite 4: Leere Seite – wird nicht in Ausgabe übernommen.",
                         "Seite 6: Leere Seite – wird nicht in Ausgabe übernommen.", "Gespeichert: Scan_part1.pdf",
                         "Verwende Ablage-Zielverzeichnis: " + tray.string(),
                         "Seite 8: Leere Seite – wird nicht in Ausgabe übernommen.",
                         "Seite 9: Leere Seite – wird nicht in Ausgabe übernommen.",
                         "Part 2: Alle Seiten leer – wird übersprungen.", "Gespeichert: Scan_part3.pdf"}));
    EXPECT_EQ(labels("Scan_part1.pdf"), "P3,P5,P7");
    EXPECT_EQ(labels("Scan_part3.pdf"), "P10");
    EXPECT_TRUE(fs::is_directory(tray));
    EXPECT_TRUE(fs::is_empty(tray));
    EXPECT_EQ(fs::status(tray).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
}

TEST_F(SplitWriterTest, BlankPagesKeptWhenRemovalIsOff) {
    run({chunk(3, 5, {4})});
    EXPECT_EQ(labels("Scan_part1.pdf"), "P3,P4,P5");
}

TEST_F(SplitWriterTest, CommentsRemovedAndPagesStraightenedInTheWrittenFile) {
    fs::path src = root.path() / "Gedreht.pdf";
    testing::makeLabelledPdf(src, 4, "P", {{{2, 90}, {3, 180}}, {{1, "bitte TRENNEN"}, {4, "Notiz"}}});
    std::string srcBytes = *readFile(src);
    settings.SearchWordsAnnotations = "TRENNEN";

    settings.RemoveMatchedAnnotations = false;
    settings.CorrectOrientation = false;
    run({chunk(1, 4)}, src);
    EXPECT_EQ(testing::pageRotations(out / "Gedreht_part1.pdf"), (std::vector<int>{0, 90, 180, 0}));
    EXPECT_EQ(testing::pageComments(out / "Gedreht_part1.pdf"),
              (std::vector<std::string>{"bitte TRENNEN", "", "", "Notiz"}));

    settings.RemoveMatchedAnnotations = true;
    settings.CorrectOrientation = true;
    settings.FileConflictMode = "overwrite";
    run({chunk(1, 4)}, src);
    EXPECT_EQ(lines.back(), "Gespeichert: Gedreht_part1.pdf");
    EXPECT_EQ(labels("Gedreht_part1.pdf"), "P1,P2,P3,P4");
    EXPECT_EQ(testing::pageRotations(out / "Gedreht_part1.pdf"), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(testing::pageComments(out / "Gedreht_part1.pdf"), (std::vector<std::string>{"", "", "", "Notiz"}));
    EXPECT_TRUE(testing::qpdfCheckClean(out / "Gedreht_part1.pdf"));
    EXPECT_EQ(*readFile(src), srcBytes);
}

TEST_F(SplitWriterTest, TrayFolderThatCannotBeMadeFallsBackToOutput) {
    fs::path blocker = root.path() / "datei";
    testing::makeLabelledPdf(blocker, 1, "X");
    std::string tray = (blocker / "Ablage").string();
    run({chunk(1, 2, {}, tray)});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Ablage-Verzeichnis " + tray + " konnte nicht erstellt werden: mkdir " + blocker.string() +
                            ": Not a directory. Speichere im Standard-Ausgabeordner.");
    EXPECT_EQ(labels("Scan_part1.pdf"), "P1,P2");
}

struct ConflictCase {
    const char* rule;
    std::vector<std::string> present;  // files already in the output folder
    std::string written;               // name written, empty for none
};

TEST_F(SplitWriterTest, ConflictRules) {
    const ConflictCase cases[] = {
        {"rename", {"Scan_part1.pdf", "Scan_part1_2.pdf"}, "Scan_part1_3.pdf"},
        {"", {"Scan_part1.pdf"}, "Scan_part1_2.pdf"},
        {"skip", {"Scan_part1.pdf"}, ""},
        {"skip", {}, "Scan_part1.pdf"},
        {"timestamp", {"Scan_part1.pdf"}, "Scan_part1_20240613_181500.pdf"},
        {"timestamp", {"Scan_part1.pdf", "Scan_part1_20240613_181500.pdf"}, "Scan_part1_20240613_181500_2.pdf"},
        {"overwrite", {"Scan_part1.pdf"}, "Scan_part1.pdf"},
        // An unknown rule never costs a file.
        {"whatever", {"Scan_part1.pdf"}, "Scan_part1_2.pdf"},
    };
    setenv("TZ", "UTC", 1);
    tzset();
    for (const ConflictCase& c : cases) {
        fs::remove_all(out);
        fs::create_directories(out);
        for (const std::string& name : c.present) testing::makeLabelledPdf(out / name, 1, "OLD");
        settings.FileConflictMode = c.rule;
        run({chunk(2, 3)});
        SCOPED_TRACE(std::string(c.rule) + " -> " + c.written);
        if (c.written.empty()) {
            EXPECT_EQ(lines.back(), "Übersprungen (Datei existiert bereits): Scan_part1.pdf");
        } else {
            EXPECT_EQ(lines.back(), "Gespeichert: " + c.written);
            EXPECT_EQ(labels(c.written), "P2,P3");
        }
        for (const std::string& name : c.present)
            if (name != c.written) {
                EXPECT_EQ(labels(name), "OLD1") << name;
            }
    }
    unsetenv("TZ");
    tzset();
}

// Writers that settle the same free name at once: each moves on to the next
// free one when it finds the name taken, so no document is lost and none
// replaced, under every rule that keeps files.
TEST_F(SplitWriterTest, ConcurrentWritersNeverShareAName) {
    for (std::string rule : {"rename", "timestamp"}) {
        SCOPED_TRACE(rule);
        fs::remove_all(out);
        fs::create_directories(out);
        constexpr int kWriters = 6;
        std::vector<std::thread> writers;
        std::atomic<int> failures{0};
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([&, rule] {
                SplitEnvironment env;
                AppConfig config = settings;
                config.FileConflictMode = rule;
                env.settings = config;
                env.now = [] { return std::time_t(1718302500); };
                auto r = writeSplit(source.string(), out.string(), {chunk(1, 3), chunk(4, 6), chunk(7, 10)}, {}, {}, env);
                if (r.error || r.written() != 3) ++failures;
            });
        }
        for (auto& t : writers) t.join();
        EXPECT_EQ(failures.load(), 0);
        std::multiset<std::string> contents;
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(out)) {
            ++files;
            EXPECT_FALSE(isPendingFileName(entry.path().filename().string())) << entry.path();
            contents.insert(joined(pageLabels(entry.path())));
        }
        EXPECT_EQ(files, static_cast<size_t>(3 * kWriters));
        EXPECT_EQ(contents.count(labelRange("P", 1, 3)), static_cast<size_t>(kWriters));
        EXPECT_EQ(contents.count(labelRange("P", 7, 10)), static_cast<size_t>(kWriters));
    }
}

TEST_F(SplitWriterTest, UnreadableSettingsGiveDefaultNamesAndRename) {
    settingsLoad = false;
    settings.EnableSmartRenaming = true;
    settings.RemoveBlankPages = true;
    settings.FileConflictMode = "overwrite";
    pageTexts[1] = "Rechnung 4711";
    testing::makeLabelledPdf(out / "Scan_part1.pdf", 1, "OLD");
    run({chunk(1, 2, {2})});
    EXPECT_EQ(lines.back(), "Gespeichert: Scan_part1_2.pdf");
    EXPECT_EQ(labels("Scan_part1_2.pdf"), "P1,P2");
    EXPECT_EQ(labels("Scan_part1.pdf"), "OLD1");
}

TEST_F(SplitWriterTest, SmartNamesAreCleanedMadeUniqueAndStayInTheFolder) {
    settings.EnableSmartRenaming = true;
    settings.SmartRenamingMode = "expert";
    settings.SmartRenamingRegex = R"(Name: (.*))";
    settings.FileConflictMode = "skip";
    settings.RemoveBlankPages = true;
    pageTexts = {{1, "Name: RE/2024:17"}, {3, "Name: ../../boese"}, {5, "Name:  *?:| "}, {7, "nichts"},
                 {9, "Name: Blatt"}};
    testing::makeLabelledPdf(out / "RE_202417.pdf", 1, "OLD");
    // Part 6 reads page 10 (no text) and keeps its default name; part 5 is all blank
    // but its name was looked for.
    run({chunk(1, 2), chunk(3, 4), chunk(5, 6), chunk(7, 8), chunk(9, 9, {9}), chunk(10, 10)});
    EXPECT_EQ(files(out), (std::vector<std::string>{".._.._boese.pdf", "RE_202417.pdf", "RE_202417_1.pdf",
                                                    "Scan_part3.pdf", "Scan_part4.pdf", "Scan_part6.pdf"}));
    EXPECT_EQ(labels("RE_202417_1.pdf"), "P1,P2");
    EXPECT_EQ(labels("RE_202417.pdf"), "OLD1");
    EXPECT_EQ(labels(".._.._boese.pdf"), "P3,P4");
    EXPECT_FALSE(fs::exists(root.path() / "boese.pdf"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Smart Renaming angewendet: RE_202417_1.pdf"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Smart Renaming angewendet: Blatt.pdf"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Part 5: Alle Seiten leer – wird übersprungen."), lines.end());
}

// A document that begins at an archive barcode is named by the code's name
// (as the analysis carried it), before smart renaming and in place of the
// part number; made unique as content names are. A code whose page is no
// longer the document's first (the editor moved the cut), and the cause of a
// separator (no name), leave the numbered name.
TEST_F(SplitWriterTest, ArchiveBarcodesNameTheirDocuments) {
    auto coded = [](int64_t start, int64_t end, int64_t page, std::string name) {
        DocumentChunk c = chunk(start, end);
        c.Cause = SplitCause{"barcode", "ASN" + name, "Code 39", page, "top", name};
        return c;
    };
    DocumentChunk separatorCause = chunk(9, 10);
    separatorCause.Cause = SplitCause{"barcode", "PATCHT", "Code 39", 11, "top", ""};
    struct Case {
        const char* name;
        bool smart;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"smart renaming off", false,
         {"00017.pdf", "00017_1.pdf", "00018.pdf", "Scan_part1.pdf", "Scan_part3.pdf", "Scan_part4.pdf"}},
        {"smart renaming on: the code wins over the page text", true,
         {"00017.pdf", "00017_1.pdf", "00018.pdf", "Rechnung_1.pdf", "Scan_part3.pdf", "Scan_part4.pdf"}},
    };
    for (const Case& c : cases) {
        for (const auto& f : fs::directory_iterator(out)) fs::remove(f.path());
        testing::makeLabelledPdf(out / "00017.pdf", 1, "OLD");
        settings.EnableSmartRenaming = c.smart;
        settings.SmartRenamingMode = "expert";
        settings.SmartRenamingRegex = R"(Name: (.*))";
        pageTexts = {{1, "Name: Rechnung_1"}, {2, "Name: Rechnung_2"}, {4, "nichts"}, {6, "Name: Rechnung_6"}};
        run({chunk(1, 1), coded(2, 3, 2, "00017"), coded(4, 5, 3, "00099"), separatorCause, coded(6, 8, 6, "00018")});
        EXPECT_EQ(files(out), c.files) << c.name;
        EXPECT_EQ(labels("00017_1.pdf"), "P2,P3") << c.name;
        EXPECT_EQ(labels("00018.pdf"), "P6,P7,P8") << c.name;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Name aus Barcode angewendet: 00017_1.pdf"), lines.end()) << c.name;
    }
}

TEST_F(SplitWriterTest, SmartNameFromTheDocumentsOwnText) {
    fs::path src = root.path() / "Stapel.pdf";
    fixture::PdfBuilder b;
    b.page().text("Rechnung Nr. 2024-0815", 72, 700);
    b.page().text("Seite zwei", 72, 700);
    b.page().text("Lieferschein 77-12", 72, 700);
    b.writeTo(src);
    settings.EnableSmartRenaming = true;
    fakeText = false;
    run({chunk(1, 2), chunk(3, 3)}, src);
    EXPECT_EQ(files(out), (std::vector<std::string>{"Lieferschein_77-12.pdf", "Rechnung_2024-0815.pdf"}));
    EXPECT_EQ(testing::pageCount(out / "Rechnung_2024-0815.pdf"), 2);
}

TEST_F(SplitWriterTest, SmartNameDotDotWithoutExtensionFallsBack) {
    settings.EnableSmartRenaming = true;
    settings.SmartRenamingMode = "expert";
    settings.SmartRenamingRegex = R"(Name: (.*))";
    pageTexts = {{1, "Name: .."}};
    fs::path src = root.path() / "Stapel";
    fs::copy_file(source, src);
    run({chunk(1, 1)}, src);
    EXPECT_EQ(files(out), std::vector<std::string>{"Stapel_part1"});
    EXPECT_EQ(files(root.path()), (std::vector<std::string>{"Scan.pdf", "Stapel", "out", "tmp"}));
}

TEST_F(SplitWriterTest, BadChunksAreLoggedAndSkipped) {
    expectSuccess = false;
    run({chunk(9, 12), chunk(7, 3), chunk(-1, 2), chunk(0, 0), chunk(2, 2), chunk(2, 2)});
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "6 Dokumente gefunden. Erzeuge PDF-Dateien...",
                         "[Warnung] Fehler beim Erstellen von Part 1: ungültiger Seitenbereich 9-12 (das Dokument "
                         "hat 10 Seiten)",
                         "[Warnung] Fehler beim Erstellen von Part 2: ungültiger Seitenbereich 7-3 (das Dokument "
                         "hat 10 Seiten)",
                         "[Warnung] Fehler beim Erstellen von Part 3: ungültiger Seitenbereich -1-2 (das Dokument "
                         "hat 10 Seiten)",
                         "[Warnung] Fehler beim Erstellen von Part 4: ungültiger Seitenbereich 0-0 (das Dokument "
                         "hat 10 Seiten)",
                         "Gespeichert: Scan_part5.pdf", "Gespeichert: Scan_part6.pdf"}));
    EXPECT_EQ(files(out), (std::vector<std::string>{"Scan_part5.pdf", "Scan_part6.pdf"}));
    // They count as failed, and the run as partly done.
    EXPECT_EQ(lastReport.failed(), 4);
    EXPECT_EQ(lastReport.written(), 2);
    EXPECT_FALSE(lastReport.runFailed());
    EXPECT_EQ(lastReport.documents[4].path, (out / "Scan_part5.pdf").string());
    EXPECT_EQ(lastReport.documents[4].pages, 1);
}

// A document the editor put together names its pages: they are written in
// that order, its name is read from the first of them, and its blank pages
// are left out as a range's are.
TEST_F(SplitWriterTest, DocumentsWithPageListsKeepTheirOrder) {
    auto listed = [](std::vector<int64_t> pages, std::vector<int64_t> blank = {}) {
        DocumentChunk c = chunk(pages.front(), pages.back(), std::move(blank));
        c.Pages = std::move(pages);
        return c;
    };
    struct Case {
        const char* name;
        DocumentChunk document;
        std::string file;    // written as
        std::string labels;  // its pages
    };
    const Case cases[] = {
        {"moved page first", listed({7, 2, 3}), "Blatt.pdf", "P7,P2,P3"},
        {"blank page left out", listed({4, 5, 6}, {5}), "Scan_part1.pdf", "P4,P6"},
        {"a single page", listed({10}), "Scan_part1.pdf", "P10"},
    };
    settings.EnableSmartRenaming = true;
    settings.SmartRenamingMode = "expert";
    settings.SmartRenamingRegex = R"(Name: (.*))";
    settings.RemoveBlankPages = true;
    pageTexts = {{7, "Name: Blatt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        run({c.document});
        EXPECT_EQ(files(out), std::vector<std::string>{c.file});
        EXPECT_EQ(labels(c.file), c.labels);
    }
    // A page outside the source fails the document, as a bad range does.
    expectSuccess = false;
    run({listed({2, 11})});
    EXPECT_EQ(lastReport.failed(), 1);
    EXPECT_EQ(lastReport.failure().text, "ungültiger Seitenbereich 11-11 (das Dokument hat 10 Seiten)");
}

TEST_F(SplitWriterTest, HugeRangeWithBlankRemovalDoesNotRunAway) {
    settings.RemoveBlankPages = true;
    expectSuccess = false;
    run({chunk(1, int64_t{1} << 60, {1})});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("[Warnung] Fehler beim Erstellen von Part 1: ungültiger Seitenbereich"));
}

TEST_F(SplitWriterTest, MissingOutputFolderOrSourceSkipsEveryPart) {
    fs::path gone = root.path() / "weg.pdf";
    fs::copy_file(source, gone);
    fs::remove(gone);
    expectSuccess = false;
    run({chunk(1, 2), chunk(3, 4)}, gone);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("[Fehler] Die Datei oder der Ordner ist nicht vorhanden (Quelldatei " +
                                     gone.string() + " kann nicht gelesen werden: ")) << lines[1];
    ASSERT_TRUE(lastError);
    EXPECT_TRUE(lastError->is(ErrorKind::NotFound));

    EXPECT_EQ(lastReport.failed(), 2);
    EXPECT_TRUE(lastReport.runFailed());

    // A missing output folder is found before any document is tried, and
    // fails every one of them with that cause.
    fs::remove_all(out);
    expectSuccess = false;
    run({chunk(1, 2), chunk(3, 4)});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[Fehler] Die Datei oder der Ordner ist nicht vorhanden (Ausgabeordner fehlt: " + out.string() + ")");
    ASSERT_TRUE(lastError);
    EXPECT_TRUE(lastError->is(ErrorKind::NotFound));
    EXPECT_EQ(lastReport.failed(), 2);
    EXPECT_EQ(lastReport.summary(), "Keine Datei geschrieben: 2 von 2 Dokumenten fehlgeschlagen (Die Datei oder der "
                                    "Ordner ist nicht vorhanden (Ausgabeordner fehlt: " + out.string() + "))");
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(SplitWriterTest, FreeNameSearchEndsWhenTheFileSystemKeepsFailing) {
    // Scan_part1_2.pdf is a link to itself: every test of that name fails with
    // "too many levels of symbolic links", never with "does not exist".
    testing::makeLabelledPdf(out / "Scan_part1.pdf", 1, "OLD");
    fs::create_symlink("Scan_part1_2.pdf", out / "Scan_part1_2.pdf");
    expectSuccess = false;
    run({chunk(1, 2), chunk(3, 3)});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "[Warnung] Fehler beim Erstellen von Part 1: kein freier Dateiname gefunden "
                        "(Scan_part1_2.pdf: Too many levels of symbolic links)");
    EXPECT_EQ(lines[2], "Gespeichert: Scan_part2.pdf");
    EXPECT_EQ(labels("Scan_part1.pdf"), "OLD1");

    // A smart name in an "output folder" that is a file: the test fails with
    // "not a directory" and the part is given up.
    settings.EnableSmartRenaming = true;
    pageTexts = {{1, "Rechnung 4711"}};
    fs::path fileAsFolder = root.path() / "keinordner";
    testing::makeLabelledPdf(fileAsFolder, 1, "X");
    out = fileAsFolder;
    run({chunk(1, 1)});
    // Found before the name is looked for: the output folder is no folder.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[Fehler] Die Datei oder der Ordner ist nicht vorhanden (Ausgabeordner ist kein Ordner: " +
                            fileAsFolder.string() + ")");
    out = root.path() / "out";
}

}  // namespace
}  // namespace zerlino
