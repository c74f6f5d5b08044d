/*
 * Exercises the App operations that reach outside the program: opening folders, web addresses and
 * the service log through a process runner, file and folder dialogs, window control, fixed
 * queries, and the checks for regular expressions and dropped paths. Each test builds an App whose
 * Platform holds only the fakes it needs. The fakes record what reaches them and answer with a
 * value the test sets. Operations are called by name with JSON arguments through callOperation, or
 * directly as methods, and the platform pieces left out show the fallback answers.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "app/registry.h"
#include "core/config/config.h"
#include "core/util/files.h"
#include "support/scan_images.h"
#include "support/own_settings.h"

namespace zerlino {
namespace {

using nlohmann::json;

// Records every call in order and returns answer unchanged; tests replace answer with a nonzero
// exit or an error to see how failures are worded.
class FakeRunner : public ProcessRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> args;
    };
    std::vector<Call> calls;
    Result<Outcome> answer = Outcome{};

    Result<Outcome> run(const std::string& program, const std::vector<std::string>& args) override {
        calls.push_back({program, args});
        return answer;
    }
};

// titles collects the title of every dialog in call order, filters keeps only the list from the
// latest openFile, and an empty-string answer is how a cancelled dialog looks.
class FakeDialogs : public Dialogs {
public:
    std::vector<std::string> titles;
    std::vector<Filter> filters;
    Result<std::string> answer = std::string();

    Result<std::string> openFile(const std::string& title, const std::vector<Filter>& f) override {
        titles.push_back(title);
        filters = f;
        return answer;
    }
    Result<std::string> chooseFolder(const std::string& title) override {
        titles.push_back(title);
        return answer;
    }
    Result<std::string> saveFile(const std::string& title, const std::string&, const std::vector<Filter>&) override {
        titles.push_back(title);
        return answer;
    }
};

// Records each window command as text; the size is fixed at 1100×800, and printerSetUp returns the
// printer flag.
class FakeWindow : public WindowControl {
public:
    std::vector<std::string> calls;
    void maximise() override { calls.push_back("maximise"); }
    void unmaximise() override { calls.push_back("unmaximise"); }
    std::pair<int, int> size() override { return {1100, 800}; }
    void setSize(int w, int h) override { calls.push_back("setSize " + std::to_string(w) + "x" + std::to_string(h)); }
    bool printer = false;
    bool printerSetUp() override { return printer; }
};

TEST(SmallOperations, OpenersHandTheTargetToXdgOpenAsOneArgument) {
    auto dir = TempDir::create("zerlino-small-");
    ASSERT_TRUE(dir);
    // Settings live in the temp folder, so the service log path below lies inside it and its
    // absence can be checked afterwards.
    const SettingsSource settings = SettingsSource::forProcess(dir->path().string());
    const std::string logPath = (dir->path() / "service.log").string();

    struct Case {
        const char* op;
        json args;
        std::string target;  // empty: nothing may be started
        const char* error;   // nullptr: success
    };
    // Targets containing shell characters must reach xdg-open verbatim as a single argument. An
    // empty folder is refused and the http scheme is accepted in upper case. Non-web targets are
    // refused, with the target repeated in the message.
    const Case cases[] = {
        {"OpenOutputFolder", json::array({"/home/anna/Scans; rm -rf ~"}), "/home/anna/Scans; rm -rf ~", nullptr},
        {"OpenOutputFolder", json::array({""}), "", "Kein Ausgabeordner ausgewählt"},
        {"OpenBrowserURL", json::array({"https://example.org/d?a=1&b=$(id)"}), "https://example.org/d?a=1&b=$(id)",
         nullptr},
        {"OpenBrowserURL", json::array({"HTTP://example.org/"}), "HTTP://example.org/", nullptr},
        {"OpenBrowserURL", json::array({"file:///etc/passwd"}), "",
         "Fehler: Keine Webadresse (http oder https): file:///etc/passwd"},
        {"OpenBrowserURL", json::array({"/usr/bin/xterm"}), "",
         "Fehler: Keine Webadresse (http oder https): /usr/bin/xterm"},
        {"OpenServiceLog", json::array(), logPath, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh runner for each case, so calls holds only this case's launch.
        auto runner = std::make_shared<FakeRunner>();
        App app(Platform{.runner = runner}, settings);
        auto result = callOperation(app, c.op, c.args);
        if (c.error) {
            ASSERT_FALSE(result) << c.op;
            EXPECT_EQ(result.error().text, c.error);
        } else {
            ASSERT_TRUE(result) << c.op << ": " << result.error().text;
            EXPECT_TRUE(result->is_null());
        }
        // An empty target also means a refused operation never starts a program, not even after
        // reporting its error.
        if (c.target.empty()) {
            EXPECT_TRUE(runner->calls.empty()) << c.op;
        } else {
            ASSERT_EQ(runner->calls.size(), 1u) << c.op;
            EXPECT_EQ(runner->calls[0].program, "xdg-open");
            EXPECT_EQ(runner->calls[0].args, std::vector<std::string>{c.target});
        }
    }
    // Asking for the log's path does not create the log.
    EXPECT_FALSE(std::filesystem::exists(logPath));
}

// Two ways a launch fails: an exit code of 4 is reported as "exit status 4" plus the captured
// output, and a runner error is quoted with an empty Output part.
TEST(SmallOperations, OpenerFailureCarriesTheHandlersOutput) {
    auto runner = std::make_shared<FakeRunner>();
    App app(Platform{.runner = runner});

    runner->answer = ProcessRunner::Outcome{4, "xdg-open: no method available for opening '/x'\n"};
    auto exited = app.OpenOutputFolder("/x");
    ASSERT_FALSE(exited);
    EXPECT_EQ(exited.error().text, "Fehler: exit status 4, Output: xdg-open: no method available for opening '/x'\n");

    runner->answer = fail("exec: \"xdg-open\": No such file or directory");
    auto missing = app.OpenBrowserURL("https://example.org/");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "Fehler: exec: \"xdg-open\": No such file or directory, Output: ");
}

TEST(SmallOperations, DialogsUseTheirTitlesAndCancelIsEmptyText) {
    auto dialogs = std::make_shared<FakeDialogs>();
    // Only dialogs and runner are named; the window stays unset.
    App app(Platform{.dialogs = dialogs, .runner = std::make_shared<FakeRunner>()});

    dialogs->answer = std::string("/scans/stapel.pdf");
    // BrowseFile opens a file dialog with exactly one filter, for PDFs.
    auto file = callOperation(app, "BrowseFile", json::array());
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_EQ(*file, "/scans/stapel.pdf");
    ASSERT_EQ(dialogs->filters.size(), 1u);
    EXPECT_EQ(dialogs->filters[0].displayName, "PDF Dateien");
    EXPECT_EQ(dialogs->filters[0].pattern, "*.pdf");

    // A cancel is an empty answer, and the operations pass it on as success with empty text rather
    // than as an error.
    dialogs->answer = std::string();  // cancelled
    auto folder = callOperation(app, "BrowseFolder", json::array());
    ASSERT_TRUE(folder) << folder.error().text;
    EXPECT_EQ(*folder, "");
    auto tray = callOperation(app, "BrowseFolderTitled", json::array({"Wählen Sie den Zielordner für Ablage 2 (Post) aus"}));
    ASSERT_TRUE(tray) << tray.error().text;
    // The titles show the fixed ones of BrowseFile and BrowseFolder, then the one
    // BrowseFolderTitled was given, in call order.
    EXPECT_EQ(dialogs->titles, (std::vector<std::string>{"Wählen Sie eine PDF-Datei aus", "Wählen Sie den Ausgabeordner aus",
                                                         "Wählen Sie den Zielordner für Ablage 2 (Post) aus"}));

    // A dialog that fails to open passes its error text through unchanged.
    dialogs->answer = fail("Dialog konnte nicht geöffnet werden");
    auto broken = app.BrowseFolder();
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text, "Dialog konnte nicht geöffnet werden");

    // Without dialogs, both browse operations are refused, and the message must say they only work
    // in the program window.
    App headless(Platform{.runner = std::make_shared<FakeRunner>()});
    for (const char* op : {"BrowseFile", "BrowseFolder"}) {
        auto r = callOperation(headless, op, json::array());
        ASSERT_FALSE(r) << op;
        EXPECT_NE(r.error().text.find("nur im Programmfenster"), std::string::npos) << r.error().text;
    }
}

// Window commands reach the window in call order, with the size written as width x height.
TEST(SmallOperations, WindowCallsReachTheWindowOrDoNothing) {
    auto window = std::make_shared<FakeWindow>();
    App app(Platform{.window = window, .runner = std::make_shared<FakeRunner>()});
    ASSERT_TRUE(callOperation(app, "WindowMaximise", json::array()));
    ASSERT_TRUE(callOperation(app, "WindowSetSize", json::array({1280, 900})));
    ASSERT_TRUE(callOperation(app, "WindowUnmaximise", json::array()));
    EXPECT_EQ(window->calls, (std::vector<std::string>{"maximise", "setSize 1280x900", "unmaximise"}));
    auto size = callOperation(app, "WindowGetSize", json::array());
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, json::array({1100, 800}));
    // PrinterSetUp mirrors the window's answer: false, then true after the flag flips.
    EXPECT_EQ(*callOperation(app, "PrinterSetUp", json::array()), false);
    window->printer = true;
    EXPECT_EQ(*callOperation(app, "PrinterSetUp", json::array()), true);

    // With no window, commands succeed without effect and the size reads 0×0.
    App headless(Platform{.runner = std::make_shared<FakeRunner>()});
    for (const char* op : {"WindowMaximise", "WindowUnmaximise"})
        EXPECT_TRUE(callOperation(headless, op, json::array())) << op;
    EXPECT_TRUE(callOperation(headless, "WindowSetSize", json::array({10, 10})));
    EXPECT_EQ(*callOperation(headless, "WindowGetSize", json::array()), json::array({0, 0}));
    // In a browser the browser's print dialog answers for itself.
    EXPECT_EQ(*callOperation(headless, "PrinterSetUp", json::array()), true);
}

// The username is compared with the passwd entry for the real user id, so the test passes for
// whoever runs it.
TEST(SmallOperations, PlainQueries) {
    App app(Platform{.runner = std::make_shared<FakeRunner>()});
    EXPECT_EQ(*callOperation(app, "GetAppVersion", json::array()), "3.0.4");
    EXPECT_EQ(*callOperation(app, "GetOS", json::array()), "linux");
    EXPECT_EQ(*callOperation(app, "Greet", json::array({"Welt"})), "Hello Welt, It's show time for PDF-Zerlino!");
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(*callOperation(app, "GetCurrentUsername", json::array()), me->pw_name);
}

// App brings no platform of its own: what was not handed in answers plainly
// instead of reaching the real system.
TEST(SmallOperations, WithoutAPlatformNothingReachesTheSystem) {
    // A default App has no runner, so service queries report "Unknown", no legacy settings are
    // found, and anything that would start a program is refused with one fixed message.
    App bare;
    for (const char* op : {"GetServiceStatus", "GetServiceStartType"})
        EXPECT_EQ(*callOperation(bare, op, json::array()), "Unknown") << op;
    EXPECT_EQ(*callOperation(bare, "DetectLegacySettings", json::array()), false);
    for (const auto& [op, args] : {std::pair{"OpenOutputFolder", json::array({"/tmp"})},
                                   std::pair{"StartService", json::array()}}) {
        auto refused = callOperation(bare, op, args);
        ASSERT_FALSE(refused) << op;
        EXPECT_EQ(refused.error().text, "Fehler: Hier können keine Programme gestartet werden") << op;
    }
}

}  // namespace
}  // namespace zerlino

namespace zerlino {
namespace {

// An invalid pattern is still a successful call: the answer is empty for a valid or empty pattern
// and a German message otherwise. Most messages quote the whole pattern after "bei:", the
// missing-operand case quotes only "*", and the trailing backslash has no quote at all.
TEST(SmallOperations, CheckRegexNamesTheFaultInGerman) {
    // OwnSettings gives this App a settings source of its own instead of the process's.
    testing::OwnSettings settings;
    App app(Platform{}, settings.source());
    struct Case {
        const char* pattern;
        const char* answer;
    };
    const Case cases[] = {
        {R"(Rechnung Nr\.\s*(\d+))", ""},
        {"", ""},
        {"Rechnung (\\d+", "Ungültiger regulärer Ausdruck: fehlende schließende Klammer ')' bei: Rechnung (\\d+"},
        {"Nr)", "Ungültiger regulärer Ausdruck: schließende Klammer ')' ohne öffnende bei: Nr)"},
        {"[a-", "Ungültiger regulärer Ausdruck: fehlende schließende eckige Klammer ']' bei: [a-"},
        {"*Nr", "Ungültiger regulärer Ausdruck: Wiederholungszeichen (*, + oder ?) ohne etwas davor bei: *"},
        {"Nr\\", "Ungültiger regulärer Ausdruck: Backslash '\\' am Ende des Musters"},
    };
    for (const auto& c : cases) {
        auto answer = callOperation(app, "CheckRegex", nlohmann::json::array({c.pattern}));
        ASSERT_TRUE(answer) << c.pattern;
        EXPECT_EQ(*answer, c.answer) << c.pattern;
    }
}

TEST(SmallOperations, CheckDroppedPathTellsWhatTheFieldTakes) {
    testing::OwnSettings settings;
    App app(Platform{}, settings.source());
    auto dir = TempDir::create("zerlino-drop-");
    ASSERT_TRUE(dir);
    // The space and umlaut in the folder name check that the path is taken as it is.
    const fs::path folder = dir->path() / "Eingang Büro";
    fs::create_directories(folder);
    const std::string pdf = (folder / "SCAN 0001.PDF").string();
    const std::string text = (folder / "notiz.pdf").string();
    // A minimal PDF header under an upper-case .PDF name and plain text under a .pdf name: the
    // first is accepted and the second refused, so the name alone does not decide.
    testimg::writeFile(pdf, "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
    testimg::writeFile(text, "Einkaufsliste: Papier, Toner\n");

    struct Case {
        std::string path, wanted, answerStart;
    };
    // Each field takes only its own kind. A folder offered for pdf, a PDF offered for folder, a
    // missing file and a relative path are all refused.
    const Case cases[] = {
        {pdf, "pdf", ""},
        {folder.string(), "folder", ""},
        {folder.string(), "pdf", "Bitte eine PDF-Datei ablegen."},
        {pdf, "folder", "Bitte einen Ordner ablegen."},
        {text, "pdf", "Die Datei ist keine PDF-Datei"},
        {(folder / "weg.pdf").string(), "pdf", "Die abgelegte Datei oder der Ordner ist nicht vorhanden"},
        {"scans/a.pdf", "pdf", "Der abgelegte Pfad ist kein vollständiger Pfad"},
    };
    for (const auto& c : cases) {
        auto answer = callOperation(app, "CheckDroppedPath", json::array({c.path, c.wanted}));
        ASSERT_TRUE(answer) << c.path;
        const std::string got = answer->get<std::string>();
        // Answers are matched by their start only, since messages may continue with details; an
        // empty answerStart means the path fits the field.
        if (c.answerStart.empty()) EXPECT_EQ(got, "") << c.path << " as " << c.wanted;
        else EXPECT_EQ(got.rfind(c.answerStart, 0), 0u) << c.path << " as " << c.wanted << ": " << got;
    }
    // An unknown kind and a missing argument fail the call itself, unlike the mismatches above,
    // which succeed with a message.
    EXPECT_FALSE(callOperation(app, "CheckDroppedPath", json::array({pdf, "bild"})));
    EXPECT_FALSE(callOperation(app, "CheckDroppedPath", json::array({pdf})));
}

}  // namespace
}  // namespace zerlino
