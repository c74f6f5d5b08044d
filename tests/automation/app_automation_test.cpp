/*
 * Runs batch folder processing and the folder watcher against a real App whose settings live in a
 * temporary folder. The fixture saves a configuration naming the output folder, then starts the
 * App with a RecordingSink that turns every event into a "name: first argument" line. Tests then
 * check the order of events, their counts and the last arguments of an event. Batch runs are
 * complete when they return. Watcher tests move files in whole and poll with waitUntil for the
 * expected number of process:done events, and teardown stops any watcher still running.
 */
#include <filesystem>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/registry.h"
#include "automation/test_helpers.h"
#include "core/config/config.h"
#include "support/pdf_fixture.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixture::PdfBuilder;
using test::waitUntil;

// The events an App sends, as "name: first argument" lines.
class RecordingSink final : public EventSink {
public:
    void emit(const std::string& name, const nlohmann::json& args) override {
        std::string line = name;
        // A string argument appears without quotes and anything else as JSON, so the file counter
        // shows up as "process:file: 1".
        if (!args.empty()) line += ": " + (args[0].is_string() ? args[0].get<std::string>() : args[0].dump());
        {
            // Events can arrive while the test is reading them, as with the watcher, so both
            // containers change only under the lock.
            std::lock_guard lock(mutex_);
            events_.push_back(line);
            lastArgs_[name] = args;
        }
        // The callback runs after the lock is released, so it may call back into the App or query
        // this sink without deadlocking.
        if (onEvent) onEvent(line);
    }
    // Called with each event's line ("name: first argument") after it is
    // recorded (set before the run).
    std::function<void(const std::string&)> onEvent;
    // The arguments of the last event of that name (null when none came).
    nlohmann::json lastArgs(const std::string& name) const {
        // Copied out under the lock, so the caller holds no reference into the map.
        std::lock_guard lock(mutex_);
        auto it = lastArgs_.find(name);
        return it == lastArgs_.end() ? nlohmann::json() : it->second;
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the counting helpers below work on a snapshot and never hold the lock
        // while searching.
        return events_;
    }
    int count(const std::string& line) const {
        auto e = events();
        return static_cast<int>(std::count(e.begin(), e.end(), line));
    }
    int countStartingWith(const std::string& prefix) const {
        int n = 0;
        // rfind at position 0 is a starts-with test, and the bool adds 0 or 1.
        for (const auto& e : events()) n += e.rfind(prefix, 0) == 0;
        return n;
    }
    // Index of the first event equal to `line`, or -1.
    int indexOf(const std::string& line) const {
        auto e = events();
        auto it = std::find(e.begin(), e.end(), line);
        return it == e.end() ? -1 : static_cast<int>(it - e.begin());
    }

private:
    // mutable so the const queries can still lock.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::map<std::string, nlohmann::json> lastArgs_;
};

// Two pages of text; mode "pages" with one page per document splits it in two.
std::string twoPagePdf(const std::string& label) {
    // Both pages use the same position; the label keeps the text of different sources apart.
    PdfBuilder b;
    b.page().text(label + " Seite eins", 72, 700);
    b.page().text(label + " Seite zwei", 72, 700);
    return b.bytes();
}

class AppAutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders and the configuration exist before startup, so the first operation already
        // finds the default output folder.
        fs::create_directories(in_);
        fs::create_directories(out_);
        config_.DefaultOutputFolder = out_.string();
        saveConfig();
        app_.startup(sink_);
    }
    // Any watcher is stopped before the temp folder goes away; the result is ignored because there
    // may be none.
    void TearDown() override { (void)app_.StopWatcher(); }
    // Save writes the whole AppConfig, so tests change config_ and save it again to alter a
    // setting.
    void saveConfig() { ASSERT_TRUE(Save(app_.settings().places, config_).has_value()); }
    size_t outputCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(out_), fs::directory_iterator()));
    }
    // Written beside the folder and moved in, so it appears complete at once.
    void drop(const fs::path& folder, const std::string& name, const std::string& bytes) {
        // Staging sits in the root, on the same filesystem as the target, so the rename moves the
        // file in complete and a watcher never sees it half-written.
        fs::path staging = root_.path() / ("staging-" + name);
        test::writeText(staging, bytes);
        fs::rename(staging, folder / name);
    }

    // Members initialise in declaration order: root_ first, then the folders built from it, and
    // app_ last, with its settings under root_/config.
    TempDir root_ = std::move(*TempDir::create("zerlino-app-automation-"));
    fs::path in_ = root_.path() / "Eingang";
    fs::path out_ = root_.path() / "Ausgang";
    AppConfig config_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    // An empty Platform: no dialogs, no window and no runner.
    App app_{Platform{}, SettingsSource::forProcess((root_.path() / "config").string())};
};

// Byte order puts "A.PDF" before "b.pdf" because 'A' (0x41) sorts before 'b' (0x62). The
// upper-case extension is taken, while the text file and the directory named x.pdf are skipped.
// Each PDF splits into two one-page files.
TEST_F(AppAutomationTest, BatchTakesThePdfsOfTheFolderInByteOrder) {
    test::writeText(in_ / "b.pdf", twoPagePdf("b"));
    test::writeText(in_ / "A.PDF", twoPagePdf("A"));
    test::writeText(in_ / "c.txt", "kein PDF");
    fs::create_directory(in_ / "x.pdf");
    std::string before = *readFile(in_ / "b.pdf");

    ASSERT_TRUE(callOperation(app_, "ProcessFolder", {in_.string(), "pages", 1, ""}).has_value());

    int start = sink_->indexOf("process:log: Starte Stapelverarbeitung für Ordner: " + in_.string());
    int a = sink_->indexOf("process:log: Verarbeite Datei: A.PDF");
    int b = sink_->indexOf("process:log: Verarbeite Datei: b.pdf");
    int end = sink_->indexOf("process:log: Stapelverarbeitung abgeschlossen!");
    // indexOf gives -1 for a missing event, which breaks the chain, since start must be at least
    // 0.
    EXPECT_TRUE(start >= 0 && start < a && a < b && b < end) << start << " " << a << " " << b << " " << end;
    EXPECT_EQ(sink_->countStartingWith("process:log: Verarbeite Datei: "), 2);
    // Each file is announced as "file n of m" before it is read.
    EXPECT_EQ(sink_->countStartingWith("process:file: "), 2);
    int first = sink_->indexOf("process:file: 1");
    int second = sink_->indexOf("process:file: 2");
    EXPECT_TRUE(start < first && first < a && a < second && second < b) << first << " " << second;
    // The last process:file carries position, total and name: file 2 of 2, b.pdf.
    EXPECT_EQ(sink_->lastArgs("process:file"), nlohmann::json::array({2, 2, "b.pdf"}));
    EXPECT_EQ(sink_->countStartingWith("process:error"), 0);
    EXPECT_EQ(sink_->count("process:done"), 3);  // one per split file, one for the run
    // Four outputs: two sources times two pages.
    EXPECT_EQ(outputCount(), 4u);
    EXPECT_EQ(*readFile(in_ / "b.pdf"), before);  // sources stay as they were
}

TEST_F(AppAutomationTest, BatchNamesTheFileThatFailsAndGoesOn) {
    test::writeText(in_ / "a_kaputt.pdf", "das ist kein PDF");
    test::writeText(in_ / "b_gut.pdf", twoPagePdf("gut"));
    ASSERT_TRUE(app_.ProcessFolder(in_.string(), "pages", 1, "").has_value());
    // The broken file sorts first, so b_gut.pdf's two pages only exist because the batch went on
    // after the error.
    EXPECT_EQ(sink_->countStartingWith("process:error: Fehler bei Analyse von a_kaputt.pdf: "), 1);
    EXPECT_EQ(outputCount(), 2u);
}

// A batch cancelled once its second file is written ends there: the report
// lists the two files written and names the three it did not start. A
// cancel that reaches the third file before its first document is the
// same: nothing of it was written.
TEST_F(AppAutomationTest, CancelledBatchNamesTheFilesItDidNotStart) {
    // Five two-page sources, so two finished files leave three unstarted.
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"}) test::writeText(in_ / name, twoPagePdf(name));
    struct Case {
        const char* when;
        std::string event;  // the event (with its first argument) that cancels
        int nth;            // at its nth time
    };
    // The second case cancels while c.pdf has only been announced, which must look the same as
    // cancelling right after b.pdf finished.
    for (const Case& c : {Case{"second file done", "process:done", 2},
                          Case{"third file announced", "process:log: Verarbeite Datei: c.pdf", 1}}) {
        SCOPED_TRACE(c.when);
        // The output folder is recreated so the count covers only this case.
        fs::remove_all(out_);
        fs::create_directories(out_);
        int seen = 0;
        // The handler runs inside emit, so the cancel arrives at exactly that point of the run.
        sink_->onEvent = [&](const std::string& line) {
            if (line == c.event && ++seen == c.nth) app_.CancelRun();
        };
        auto r = app_.ProcessFolder(in_.string(), "pages", 1, "");
        // Cleared before the next case, because the handler captures c and seen by reference and
        // both go out of scope.
        sink_->onEvent = nullptr;
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().is(ErrorKind::Cancelled)) << r.error().text;

        // The report is the first argument of the last process:report event.
        const nlohmann::json report = sink_->lastArgs("process:report").at(0);
        EXPECT_TRUE(report["cancelled"].get<bool>());
        // Only a.pdf and b.pdf appear, each with both pages written; in both cases c.pdf counts as
        // not started.
        ASSERT_EQ(report["files"].size(), 2u) << report.dump();
        for (const auto& file : report["files"]) {
            EXPECT_EQ(file["written"], 2) << file.dump();
            EXPECT_FALSE(file.contains("error")) << file.dump();
        }
        EXPECT_EQ(report["notStarted"],
                  nlohmann::json::array({(in_ / "c.pdf").string(), (in_ / "d.pdf").string(), (in_ / "e.pdf").string()}));
        EXPECT_EQ(outputCount(), 4u);
    }
}

// The outcome of a batch without its report.
Result<> outcomeOf(const Result<RunReport>& r) {
    // ProcessFolder returns a report on success; dropping it lets batch and watcher calls share
    // the single Result<> table below.
    if (!r) return std::unexpected(r.error());
    return {};
}

TEST_F(AppAutomationTest, RunPreconditionsAreErrors) {
    struct Case {
        std::function<Result<>()> op;
        std::string error;
    } cases[] = {
        {[&] { return outcomeOf(app_.ProcessFolder("", "pages", 1, "")); }, "Kein Quellordner ausgewählt"},
        {[&] { return outcomeOf(app_.ProcessFolder((in_ / "fehlt").string(), "pages", 1, "")); },
         "Fehler beim Lesen des Ordners: open " + (in_ / "fehlt").string() + ": No such file or directory"},
        {[&] { return app_.StartWatcher((in_ / "fehlt").string(), "pages", 1, ""); },
         "Fehler beim Starten des Watchers: " + (in_ / "fehlt").string() + ": No such file or directory"},
        {[&] { return app_.StartServiceWatcher(); },
         "Kein Überwachungsordner (ServiceWatchFolder) in den Einstellungen definiert"},
        {[&] { return app_.StartWatcher(out_.string(), "pages", 1, ""); },
         "Fehler beim Starten des Watchers: der Ausgabeordner ist der überwachte Ordner (" + out_.string() +
             "); die geschriebenen Dateien würden immer wieder verarbeitet"},
    };
    for (const auto& c : cases) {
        auto r = c.op();
        ASSERT_FALSE(r.has_value()) << c.error;
        EXPECT_EQ(r.error().text, c.error);
    }
    // Stopping with nothing running succeeds and logs nothing, which shows that no failed start
    // left a watcher behind.
    EXPECT_TRUE(app_.StopWatcher().has_value());
    EXPECT_EQ(sink_->count("process:log: Überwachung gestoppt."), 0);  // no watcher was left running

    // The cleared setting takes effect even though the App is already started, so both entry
    // points read it when a run begins and refuse with the same text.
    config_.DefaultOutputFolder.clear();
    saveConfig();
    for (auto r : {outcomeOf(app_.ProcessFolder(in_.string(), "pages", 1, "")), app_.StartWatcher(in_.string(), "pages", 1, "")})
        EXPECT_EQ(r.error().text, "Kein Standard-Ausgabeordner in den Einstellungen festgelegt");
}

TEST_F(AppAutomationTest, TrayFolderThatIsTheWatchedFolderIsRefused) {
    config_.EnableTrayRouting = true;
    // The tray folder is spelled with a trailing "/.", yet it is recognised as the watched folder
    // and named in its plain form in the message.
    config_.Trays = std::vector<TrayConfig>{{1, "Rechnungen", (in_ / ".").string(), true}};
    saveConfig();
    auto r = app_.StartWatcher(in_.string(), "text", 1, "");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, "Fehler beim Starten des Watchers: der Ordner der Ablage \"Rechnungen\" ist der überwachte Ordner (" +
                                  in_.string() + "); die geschriebenen Dateien würden immer wieder verarbeitet");
}

TEST_F(AppAutomationTest, WatcherSplitsArrivingFilesAndARestartReplacesIt) {
    // A file that was present before the start is not processed; only arrivals count.
    test::writeText(in_ / "alt.pdf", twoPagePdf("alt"));  // there before the start: left alone
    EXPECT_EQ(app_.WatchedFolder(), "");
    ASSERT_TRUE(callOperation(app_, "StartWatcher", {in_.string(), "pages", 1, ""}).has_value());
    EXPECT_EQ(app_.WatchedFolder(), in_.string());
    drop(in_, "neu.pdf", twoPagePdf("neu"));
    // waitUntil returns false on timeout, which fails the test instead of hanging.
    ASSERT_TRUE(waitUntil([&] { return sink_->count("process:done") == 1; }));
    EXPECT_EQ(sink_->count("process:log: Neue Datei erkannt: neu.pdf"), 1);
    EXPECT_EQ(outputCount(), 2u);

    fs::path second = root_.path() / "Zweiter Eingang";
    fs::create_directory(second);
    // Starting again without stopping replaces the first watcher: the start is logged twice but
    // the stop only once.
    ASSERT_TRUE(app_.StartWatcher(second.string(), "pages", 1, "").has_value());
    EXPECT_EQ(app_.WatchedFolder(), second.string());
    drop(in_, "ungesehen.pdf", twoPagePdf("ungesehen"));  // the first folder is no longer watched
    drop(second, "zweit.pdf", twoPagePdf("zweit"));
    ASSERT_TRUE(waitUntil([&] { return sink_->count("process:done") == 2; }));
    EXPECT_EQ(sink_->count("process:log: Neue Datei erkannt: zweit.pdf"), 1);

    ASSERT_TRUE(app_.StopWatcher().has_value());
    EXPECT_EQ(app_.WatchedFolder(), "");
    EXPECT_EQ(sink_->countStartingWith("process:log: Überwachung gestartet für Ordner: "), 2);
    EXPECT_EQ(sink_->count("process:log: Überwachung gestoppt."), 1);
    EXPECT_EQ(sink_->count("process:log: Neue Datei erkannt: alt.pdf"), 0);
    EXPECT_EQ(sink_->count("process:log: Neue Datei erkannt: ungesehen.pdf"), 0);
    // Four outputs: neu.pdf and zweit.pdf, two pages each.
    EXPECT_EQ(outputCount(), 4u);
}

TEST_F(AppAutomationTest, OutputRoutedIntoTheWatchedFolderIsNotTakenAgain) {
    // The watcher starts before routing is enabled, so settings saved afterwards must still apply
    // to the next file that arrives.
    ASSERT_TRUE(app_.StartWatcher(in_.string(), "text", 1, "").has_value());
    // Routing into the watched folder switched on after the start.
    config_.EnableTrayRouting = true;
    config_.Trays = std::vector<TrayConfig>{{1, "Eingang", in_.string(), true}};
    saveConfig();
    PdfBuilder b;
    b.page().text("Rechnung 4711", 72, 700);
    // The second page carries the tray 1 control code, which sends the document to the tray
    // folder, here the watched folder itself.
    b.page().text("$DEZEDUDUDI$ABLAGE1$", 72, 700);
    drop(in_, "stapel.pdf", b.bytes());
    ASSERT_TRUE(waitUntil([&] { return sink_->count("process:done") == 1; }));
    size_t files = static_cast<size_t>(std::distance(fs::directory_iterator(in_), fs::directory_iterator()));
    EXPECT_EQ(files, 2u);  // the source and the document routed back into the folder
    // Long enough for the written file's event and a readiness pass.
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(app_.StopWatcher().has_value());
    // Only stapel.pdf is detected; the routed document written into the folder is never taken as
    // new input.
    EXPECT_EQ(sink_->countStartingWith("process:log: Neue Datei erkannt: "), 1);
    EXPECT_EQ(sink_->count("process:done"), 1);
}

}  // namespace
}  // namespace zerlino
