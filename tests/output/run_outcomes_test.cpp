// What a run reports when things go wrong: a table of faults, each run
// through App as the window runs it (check, analysis, split), checking the
// operation's result, the events (no success line where nothing was written),
// the run's report and the files on disk (no partial file, no temporary file,
// no work folder left).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "app/registry.h"
#include "core/output/run_report.h"
#include "core/output/visual_split.h"
#include "core/util/files.h"
#include "core/util/user_message.h"
#include "labelled_pdf.h"
#include "support/small_disk.h"
#include "support/unreadable_scan.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Events as texts ("log: ...", "error: ...", "done"), the last report, and a
// cancel request when a given log line goes by.
class Recorder : public EventSink {
public:
    std::vector<std::string> events;
    std::optional<json> report;
    std::string cancelOn;  // a log line's start
    App* app = nullptr;

    void emit(const std::string& name, const json& args) override {
        if (name == "process:log") {
            const std::string line = args[0].get<std::string>();
            events.push_back("log: " + line);
            if (!cancelOn.empty() && line.starts_with(cancelOn) && app) app->CancelRun();
        } else if (name == "process:error") {
            events.push_back("error: " + args[0].get<std::string>());
        } else if (name == "process:done") {
            events.push_back("done");
        } else if (name == "process:report") {
            report = args[0];
        }
    }
    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A copy of `from` that needs the password `user` to open (empty: only an
// owner password that limits what may be done with it).
void writeEncrypted(const fs::path& from, const fs::path& to, const std::string& user) {
    QPDF pdf;
    pdf.processFile(from.c_str());
    QPDFWriter w(pdf, to.c_str());
    w.setR6EncryptionParameters(user.c_str(), "besitzer", true, true, true, true, true, true, qpdf_r3p_full, true);
    w.write();
}

class RunOutcomesTest : public ::testing::Test {
public:
    void SetUp() override {
        tmp = dir.path() / "tmp";
        fs::create_directories(tmp);
        oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", tmp.c_str(), 1);
        source = dir.path() / "Scan.pdf";
        testing::makeLabelledPdf(source, 10, "P");
        out = dir.path() / "out";
        fs::create_directories(out);
        recorder->app = &app;
        app.startup(recorder);
    }
    // Back to a fresh source and an empty output folder, between cases.
    void reset() {
        recorder->events.clear();
        recorder->report.reset();
        recorder->cancelOn.clear();
        source = dir.path() / "Scan.pdf";
        if (!fs::exists(source)) testing::makeLabelledPdf(source, 10, "P");
        fs::remove_all(out);
        fs::create_directories(out);
    }
    void TearDown() override {
        if (oldTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp.c_str(), 1);
        EXPECT_TRUE(fs::is_empty(tmp)) << "a work folder was left";
    }

    TempDir dir = std::move(*TempDir::create("zerlino-outcomes-test-"));
    fs::path tmp, source, out;
    std::string oldTmp;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    App app{Platform{}, SettingsSource::forProcess((dir.path() / "settings").string())};
};

struct Fault {
    std::string name;
    std::function<void(RunOutcomesTest&)> beforeAnalysis;  // may change source and output
    std::function<void(RunOutcomesTest&)> beforeSplit;
    std::optional<ErrorKind> failsWith;  // of the operation that fails; none: the split succeeds
    int written = 0, failed = 0;
    std::string summary;  // the report's summary starts so
    std::vector<std::string> filesOut;  // the output folder afterwards (when it exists)
    bool analysisFails = false;
    std::string mode = "pages";  // of the analysis
};

TEST_F(RunOutcomesTest, FaultsReportWhatWasWrittenAndNeverClaimSuccess) {
    const std::vector<Fault> faults = {
        {"output folder deleted between choice and run", {}, [](RunOutcomesTest& t) { fs::remove_all(t.out); },
         ErrorKind::NotFound, 0, 5, "Keine Datei geschrieben: 5 von 5 Dokumenten fehlgeschlagen (Die Datei oder der "
         "Ordner ist nicht vorhanden (Ausgabeordner fehlt: ", {}},
        {"output path is a file", {}, [](RunOutcomesTest& t) {
             fs::remove_all(t.out);
             std::ofstream(t.out) << "kein Ordner";
         }, ErrorKind::NotFound, 0, 5, "Keine Datei geschrieben: 5 von 5 Dokumenten fehlgeschlagen (Die Datei oder "
         "der Ordner ist nicht vorhanden (Ausgabeordner ist kein Ordner: ", {}},
        {"source deleted between analysis and split", {}, [](RunOutcomesTest& t) { fs::remove(t.source); },
         ErrorKind::NotFound, 0, 5, "Keine Datei geschrieben: 5 von 5 Dokumenten fehlgeschlagen (Die Datei oder der "
         "Ordner ist nicht vorhanden (Quelldatei ", {}},
        {"encrypted source (user password)", [](RunOutcomesTest& t) {
             writeEncrypted(t.source, t.dir.path() / "geheim.pdf", "benutzer");
             t.source = t.dir.path() / "geheim.pdf";
         }, {}, ErrorKind::Encrypted, 0, 0, "", {}, true},
        {"encrypted source (owner password only)", [](RunOutcomesTest& t) {
             writeEncrypted(t.source, t.dir.path() / "Gesperrt.pdf", "");
             t.source = t.dir.path() / "Gesperrt.pdf";
         }, {}, std::nullopt, 5, 0, "5 von 5 Dateien geschrieben",
         {"Gesperrt_part1.pdf", "Gesperrt_part2.pdf", "Gesperrt_part3.pdf", "Gesperrt_part4.pdf", "Gesperrt_part5.pdf"}},
        {"cancel during analysis", [](RunOutcomesTest& t) { t.recorder->cancelOn = "Starte Analyse für: "; }, {},
         ErrorKind::Cancelled, 0, 0, "", {}, true, "text"},
        {"cancel during writing", {}, [](RunOutcomesTest& t) { t.recorder->cancelOn = "Gespeichert: Scan_part2.pdf"; },
         ErrorKind::Cancelled, 2, 0, "Abgebrochen nach 2 von 5 Dokumenten (2 Dateien geschrieben)",
         {"Scan_part1.pdf", "Scan_part2.pdf"}},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        reset();
        if (f.beforeAnalysis) f.beforeAnalysis(*this);
        auto chunks = app.AnalyzePDF(source.string(), f.mode, 2, "");
        if (f.analysisFails) {
            ASSERT_FALSE(chunks);
            EXPECT_EQ(chunks.error().kind, *f.failsWith) << chunks.error().text;
            if (f.failsWith == ErrorKind::Encrypted) {
                EXPECT_TRUE(userMessage(chunks.error()).starts_with("Die PDF-Datei ist mit einem Kennwort geschützt\nDetails: "))
                    << userMessage(chunks.error());
            }
            // The next run is not cancelled: the window stays usable.
            recorder->cancelOn.clear();
            if (f.failsWith == ErrorKind::Cancelled) {
                EXPECT_TRUE(app.AnalyzePDF(source.string(), f.mode, 2, ""));
            }
            EXPECT_TRUE(namesIn(out).empty());
            continue;
        }
        ASSERT_TRUE(chunks) << chunks.error().text;
        ASSERT_EQ(chunks->size(), 5u);
        if (f.beforeSplit) f.beforeSplit(*this);
        recorder->events.clear();
        recorder->report.reset();
        auto split = app.ExecuteSplit(source.string(), out.string(), *chunks);

        ASSERT_TRUE(recorder->report) << "no report event";
        const json& report = *recorder->report;
        EXPECT_EQ(report["written"], f.written) << report.dump(1);
        EXPECT_EQ(report["failed"], f.failed) << report.dump(1);
        EXPECT_TRUE(report["summary"].get<std::string>().starts_with(f.summary)) << report["summary"];
        const bool success = recorder->has("log: Verarbeitung erfolgreich abgeschlossen!");
        EXPECT_EQ(success, !f.failsWith.has_value());
        EXPECT_EQ(recorder->has("done"), !f.failsWith.has_value());
        if (f.failsWith) {
            ASSERT_FALSE(split);
            EXPECT_EQ(split.error().kind, *f.failsWith) << split.error().text;
            if (f.failsWith != ErrorKind::Cancelled)
                EXPECT_TRUE(recorder->has("error: Verarbeitungsfehler: " + report["summary"].get<std::string>()));
            else
                EXPECT_TRUE(recorder->has("log: [Warnung] " + report["summary"].get<std::string>()));
        } else {
            ASSERT_TRUE(split) << split.error().text;
            EXPECT_EQ(nlohmann::json(*split)["written"], f.written);
        }
        if (fs::is_directory(out)) {
            EXPECT_EQ(namesIn(out), f.filesOut);
            for (const std::string& name : f.filesOut) EXPECT_TRUE(testing::qpdfCheckClean(out / name)) << name;
        }
        for (const auto& doc : report["documents"])
            if (doc["status"] == "written") {
                EXPECT_TRUE(fs::exists(doc["path"].get<std::string>()));
            }
        EXPECT_TRUE(fs::is_empty(tmp)) << "a work folder was left";
    }
}

TEST_F(RunOutcomesTest, SomePartsFailingEndWithTheSummaryAsAnError) {
    std::vector<DocumentChunk> chunks(3);
    chunks[0].StartPage = 1, chunks[0].EndPage = 4;
    chunks[1].StartPage = 20, chunks[1].EndPage = 30;  // beyond the last page
    chunks[2].StartPage = 5, chunks[2].EndPage = 10;
    auto split = app.ExecuteSplit(source.string(), out.string(), chunks);
    ASSERT_TRUE(split) << split.error().text;
    EXPECT_EQ(split->written(), 2);
    EXPECT_EQ(split->failed(), 1);
    EXPECT_TRUE(recorder->has("log: [Fehler] 2 von 3 Dateien geschrieben, 1 fehlgeschlagen"));
    EXPECT_FALSE(recorder->has("log: Verarbeitung erfolgreich abgeschlossen!"));
    ASSERT_TRUE(recorder->report);
    EXPECT_EQ((*recorder->report)["documents"][1]["status"], "failed");
    EXPECT_TRUE((*recorder->report)["documents"][1]["error"]["text"].get<std::string>().starts_with("ungültiger Seitenbereich"));
    EXPECT_EQ((*recorder->report)["documents"][2]["pages"], 6);
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"Scan_part1.pdf", "Scan_part3.pdf"}));

    // Every part failing: an error, and no success line.
    recorder->events.clear();
    chunks.erase(chunks.begin());
    chunks.front().StartPage = 40, chunks.front().EndPage = 41;
    chunks.back().StartPage = 0, chunks.back().EndPage = 0;
    fs::create_directories(out / "zwei");
    auto none = app.ExecuteSplit(source.string(), (out / "zwei").string(), chunks);
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().text.starts_with("Keine Datei geschrieben: 2 von 2 Dokumenten fehlgeschlagen (ungültiger "
                                              "Seitenbereich 40-41"))
        << none.error().text;
    EXPECT_FALSE(recorder->has("log: Verarbeitung erfolgreich abgeschlossen!"));
    EXPECT_TRUE(fs::is_empty(out / "zwei"));
}

TEST_F(RunOutcomesTest, FullOutputDiskFailsBeforeTheAnalysisAndLeavesNothing) {
    testing::SmallDisk disk(dir.path() / "disk", "256k");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    disk.fillLeaving(0);
    auto checked = app.CheckRunPaths(source.string(), disk.path().string());
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, ErrorKind::DiskFull);
    EXPECT_TRUE(checked.error().text.starts_with("Kein Speicherplatz mehr frei\nDetails: Ausgabeordner nicht "
                                                 "beschreibbar: " + disk.path().string() + " (kein Speicherplatz frei)"))
        << checked.error().text;
    // A split sent there anyway fails every part before any write.
    std::vector<DocumentChunk> chunks(2);
    chunks[0].StartPage = 1, chunks[0].EndPage = 5;
    chunks[1].StartPage = 6, chunks[1].EndPage = 10;
    auto split = app.ExecuteSplit(source.string(), disk.path().string(), chunks);
    ASSERT_FALSE(split);
    EXPECT_EQ(split.error().kind, ErrorKind::DiskFull);
    EXPECT_FALSE(recorder->has("log: Verarbeitung erfolgreich abgeschlossen!"));
    EXPECT_EQ(namesIn(disk.path()), std::vector<std::string>{"filler.bin"});
}

TEST_F(RunOutcomesTest, ChecksBeforeTheRunNameTheCauseInGerman) {
    fs::path notPdf = dir.path() / "notiz.pdf";
    std::ofstream(notPdf) << "nur Text";
    struct Case {
        std::string source, output, message;
    } cases[] = {
        {(dir.path() / "fehlt.pdf").string(), out.string(), "Die Datei oder der Ordner ist nicht vorhanden\nDetails: open "},
        {notPdf.string(), out.string(), "Die Datei ist keine PDF-Datei\nDetails: Die Datei " + notPdf.string()},
        {source.string(), (dir.path() / "weg").string(),
         "Die Datei oder der Ordner ist nicht vorhanden\nDetails: Ausgabeordner fehlt: " + (dir.path() / "weg").string()},
    };
    for (const Case& c : cases) {
        auto checked = callOperation(app, "CheckRunPaths", json::array({c.source, c.output}));
        ASSERT_FALSE(checked) << c.message;
        EXPECT_TRUE(checked.error().text.starts_with(c.message)) << checked.error().text;
    }
    EXPECT_TRUE(callOperation(app, "CheckRunPaths", json::array({source.string(), out.string()})));
    EXPECT_TRUE(namesIn(out).empty()) << "the probe file was left";
}

TEST_F(RunOutcomesTest, CancelDuringTheTextLayerKeepsTheWrittenDocument) {
    VisualSplitChunk one, two;
    one.Pages = {{1, 0, ""}, {2, 0, ""}};
    two.Pages = {{3, 0, ""}};
    recorder->cancelOn = "Gespeichert: Scan_part1.pdf";
    auto run = app.ExecuteAdvancedVisualSplit(source.string(), out.string(), {one, two}, true);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().kind, ErrorKind::Cancelled);
    ASSERT_TRUE(recorder->report);
    EXPECT_EQ((*recorder->report)["written"], 1);
    EXPECT_TRUE((*recorder->report)["cancelled"].get<bool>());
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"Scan_part1.pdf"});
    EXPECT_EQ(testing::pageCount(out / "Scan_part1.pdf"), 2);
}

// The window analyses, shows the preview, then sends the documents back to
// be split: the page warnings of that analysis still reach the split's
// report, but only while the file is the one that was analysed.
TEST_F(RunOutcomesTest, TheSplitAfterThePreviewCarriesThePageWarningsOfItsAnalysis) {
    source = dir.path() / "Stapel.pdf";
    testing::writeScanWithUnreadablePage(source);
    AppConfig config;
    config.CorrectOrientation = true;  // OCR reads every page without a code
    ASSERT_TRUE(app.SaveConfig(config));
    auto chunks = app.AnalyzePDF(source.string(), "auto", 0, "");
    ASSERT_TRUE(chunks) << chunks.error().text;
    ASSERT_EQ(chunks->size(), 2u);

    auto split = app.ExecuteSplit(source.string(), out.string(), *chunks);
    ASSERT_TRUE(split) << split.error().text;
    ASSERT_EQ(split->warnings.size(), 1u) << split->summary();
    EXPECT_EQ(split->warnings[0].page, 3);
    EXPECT_EQ(split->warnings[0].part, 2);
    EXPECT_TRUE(split->summary().ends_with(", 1 Warnung")) << split->summary();

    // The same documents split by hand from the visual editor: no analysis read them.
    auto visual = app.ExecuteVisualSplit(source.string(), out.string(), {1});
    ASSERT_TRUE(visual) << visual.error().text;
    EXPECT_TRUE(visual->warnings.empty()) << visual->summary();

    // The file changed since the analysis (a trailing comment, still a PDF).
    std::ofstream(source, std::ios::app) << "%geändert\n";
    auto again = app.ExecuteSplit(source.string(), out.string(), *chunks);
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(again->written(), 2);
    EXPECT_TRUE(again->warnings.empty()) << again->summary();
}

}  // namespace
}  // namespace zerlino
