// The settings operations as the UI and `zerlino call` reach them: through
// the operation registry of an App, with the process's own settings places
// (the folder override pointing into a scratch folder).
#include <sys/wait.h>

#include <cstdlib>

#include "app/registry.h"
#include "config/config_fixture.h"
#include "core/config/config_modes.h"
#include "core/config/legacy_store.h"
#include "platform/linux_platform.h"

namespace zerlino {
namespace {

using namespace zerlino::testing;
using nlohmann::json;

// Stands in for the store of an earlier release: readStringValues hands back whatever `answer`
// holds, so a test sets a list of name/value pairs or a failure before it calls an operation. Left
// as is, it reports a successful read with no pairs.
class FakeLegacyStore : public LegacyStore {
public:
    Result<std::vector<std::pair<std::string, std::string>>> answer =
        std::vector<std::pair<std::string, std::string>>{};
    Result<std::vector<std::pair<std::string, std::string>>> readStringValues() override { return answer; }
};

// Each test gets its own ConfigFolder, and the App built from source() reads and writes only below
// folder.root()/user, so configFile() is the one file the settings operations touch.
class AppSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The central file would sit beside this test program; none must be there.
        ASSERT_FALSE(fs::exists(GetCentralConfigPath())) << GetCentralConfigPath();
    }

    // The App's settings live in the test's own folder.
    SettingsSource source() const { return SettingsSource::forProcess(settings().string()); }

    // Nothing here creates this folder: the first LoadConfig or SaveConfig writes config.json into
    // it.
    fs::path settings() const { return folder.root() / "user"; }
    fs::path configFile() const { return settings() / "config.json"; }

    // Arguments go as a JSON array with one element per parameter; operations without parameters
    // get the empty array. The result holds either the operation's JSON value or its error.
    Result<json> call(App& app, const char* op, json args = json::array()) { return callOperation(app, op, args); }

    ConfigFolder folder;
};

// No file yet, so IsFirstStart is true. LoadConfig then writes the defaults exactly as
// serializeConfig renders them and returns them, and from then on IsFirstStart is false.
TEST_F(AppSettings, LoadAndSaveTheActiveSettings) {
    App app(Platform{}, source());
    EXPECT_EQ(call(app, "IsFirstStart").value(), true);
    auto loaded = call(app, "LoadConfig");
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(*loaded, json(AppConfig{}));
    EXPECT_EQ(readText(configFile()), *serializeConfig(AppConfig{}));
    EXPECT_EQ(call(app, "IsFirstStart").value(), false);

    // A member the caller leaves out keeps what the file holds.
    json edited = *loaded;
    edited["theme"] = "dark";
    edited["trays"] = json::parse(R"([{"id": 2, "name": "Post", "path": "/srv/post", "enabled": true}])");
    edited.erase("searchWords");
    ASSERT_TRUE(call(app, "SaveConfig", json::array({edited})));
    AppConfig expected;
    expected.Theme = "dark";
    // The TrayConfig fields are given in the order id, name, path, enabled, matching the JSON
    // record above.
    expected.Trays = std::vector<TrayConfig>{{2, "Post", "/srv/post", true}};
    EXPECT_EQ(readText(configFile()), *serializeConfig(expected));
    // The file and a fresh load agree, so the save wrote the merged record in full, not just the
    // patch.
    EXPECT_EQ(call(app, "LoadConfig").value(), json(expected));

    // A record with a wrong kind is refused and changes nothing.
    json wrong = edited;
    // 1.5 in an integer member: the error names the member, the kind it wanted and the value it
    // found.
    wrong["splitPagesCount"] = 1.5;
    auto refused = call(app, "SaveConfig", json::array({wrong}));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("Feld splitPagesCount: Ganzzahl erwartet, Zahl 1.5 gefunden"),
              std::string::npos)
        << refused.error().text;
    // The file still holds the previous save, so the check comes before anything is written.
    EXPECT_EQ(readText(configFile()), *serializeConfig(expected));

    // A file that cannot be parsed reaches the UI as the error.
    writeText(configFile(), R"({"splitPagesCount": "zwei"})");
    auto broken = call(app, "LoadConfig");
    ASSERT_FALSE(broken);
    // The member's own message sits behind the parse prefix.
    EXPECT_EQ(broken.error().text,
              "Fehler beim Parsen der Konfigurationsdatei: Feld splitPagesCount: Ganzzahl erwartet, Text gefunden");
    // A failed load leaves the broken file as it was, instead of writing defaults over it.
    EXPECT_EQ(readText(configFile()), R"({"splitPagesCount": "zwei"})");
}

// The warnings of a settings file go where the App's settings source says,
// once for each operation that reads the file, and not to standard error.
TEST_F(AppSettings, SettingsWarningsGoToTheSinkTheFrontEndPassed) {
    std::vector<std::string> heard;
    SettingsSource where = source();
    where.warnings = [&](std::string_view line) { heard.emplace_back(line); };
    // An unknown conflict mode is not an error: loading falls back to "rename" and reports the
    // member through the sink.
    writeText(configFile(), R"({"fileConflictMode": "zerknüllen"})");
    App app(Platform{}, where);
    ::testing::internal::CaptureStderr();
    auto loaded = call(app, "LoadConfig");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ((*loaded)["fileConflictMode"], "rename");
    // Construction and one LoadConfig together give exactly one warning line.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].find("fileConflictMode"), std::string::npos) << heard[0];
    EXPECT_EQ(err.find("zerknüllen"), std::string::npos) << err;
}

// `zerlino call SaveConfig` with five members used to reset every other one
// to its default (blankPageTolerance 37 became 5, "skip" became "rename",
// trays and search words were lost): a save changes what it names, nothing else.
TEST_F(AppSettings, SaveChangesOnlyTheMembersItNames) {
    // The first save puts non-default values in members the second save will not name.
    App app(Platform{}, source());
    AppConfig mine;
    mine.BlankPageTolerance = 37;
    mine.FileConflictMode = "skip";
    mine.SearchWords = "Mahnung";
    mine.Trays = std::vector<TrayConfig>{{1, "Post", "/srv/post", true}};
    ASSERT_TRUE(call(app, "SaveConfig", json::array({json(mine)})));

    const json five = {{"theme", "dark"},        {"playSound", true}, {"skipPreview", true},
                       {"splitPagesCount", 3},   {"detectText", true}};
    ASSERT_TRUE(call(app, "SaveConfig", json::array({five})));
    // Starting from mine shows tolerance 37, "skip", the search words and the tray all surviving
    // the five-member save.
    AppConfig expected = mine;
    expected.Theme = "dark";
    expected.PlaySound = true;
    expected.SkipPreview = true;
    expected.SplitPagesCount = 3;
    expected.DetectText = true;
    EXPECT_EQ(readText(configFile()), *serializeConfig(expected));

    // A value the file holds outside its range stays as written when the save
    // does not name it; loading reads it as its nearest allowed value.
    writeText(configFile(), R"({"blankPageTolerance": 250, "theme": "dark"})");
    // The upper-case key is taken as theme. kept leaves Theme at its default, and the file held
    // "dark" before, so the save replaced it and the default theme reads "light". The other
    // members come out at their defaults because the save writes the full record.
    ASSERT_TRUE(call(app, "SaveConfig", json::array({json{{"THEME", "light"}}})));
    AppConfig kept;
    kept.BlankPageTolerance = 250;
    EXPECT_EQ(readText(configFile()), *serializeConfig(kept));
}

// Each case writes its file, saves its patch and checks three things: the error text begins with
// the given prefix, the error kind matches, and the file is byte for byte unchanged.
TEST_F(AppSettings, RefusedSavesLeaveTheFileAsItIs) {
    App app(Platform{}, source());
    struct Case {
        const char* file;  // the settings file before the save
        json patch;
        const char* error;  // the start of the error text
        ErrorKind kind;
    };
    // A readable file, used where the patch alone is what fails.
    const char* valid = R"({"blankPageTolerance": 37})";
    // Cases in order: a trailing comma, and a member of the wrong kind in the file itself, each
    // refuse even a valid patch; then an unknown member, a wrong kind in the patch, tolerance 101
    // outside its range, an unknown conflict mode, and an array where an object is needed.
    const Case cases[] = {
        // A damaged file is never replaced by what the window holds.
        {R"({"blankPageTolerance": 37,})", {{"theme", "dark"}}, "Fehler beim Parsen der Konfigurationsdatei: ",
         ErrorKind::InvalidInput},
        {R"({"splitPagesCount": "zwei"})", {{"theme", "dark"}},
         "Fehler beim Parsen der Konfigurationsdatei: Feld splitPagesCount", ErrorKind::InvalidInput},
        {valid, {{"colour", "dark"}}, "Unbekannte Einstellung: colour", ErrorKind::InvalidInput},
        {valid, {{"playSound", "ja"}}, "Feld playSound: Wahrheitswert erwartet, Text gefunden", ErrorKind::InvalidInput},
        {valid, {{"blankPageTolerance", 101}}, "Ungültige Einstellung blankPageTolerance: 101", ErrorKind::InvalidInput},
        {valid, {{"fileConflictMode", "merge"}}, "Ungültige Einstellung fileConflictMode: \"merge\"",
         ErrorKind::InvalidInput},
        {valid, json::array({1}), "Einstellungen: ein JSON-Objekt erwartet, Liste gefunden", ErrorKind::InvalidInput},
    };
    for (const Case& c : cases) {
        writeText(configFile(), c.file);
        auto refused = call(app, "SaveConfig", json::array({c.patch}));
        ASSERT_FALSE(refused) << c.patch;
        // rfind from position 0 returns 0 only when the text begins with the expected prefix.
        EXPECT_EQ(refused.error().text.rfind(c.error, 0), 0u) << refused.error().text;
        EXPECT_EQ(refused.error().kind, c.kind) << c.patch;
        EXPECT_EQ(readText(configFile()), c.file) << c.patch;
    }
}

TEST_F(AppSettings, StatusSwitchExportAndImport) {
    // The fake answers each dialog from its queue and records what it was asked; an empty queue
    // gives a failure.
    auto dialogs = std::make_shared<ScriptedDialogs>();
    App app(Platform{.dialogs = dialogs}, source());
    ASSERT_TRUE(call(app, "LoadConfig"));
    // After a load only the individual file exists, so individual is the active mode.
    EXPECT_EQ(call(app, "GetConfigStatus").value(),
              json::parse(R"({"centralExists": false, "individualExists": true, "activeMode": "individual"})"));

    // A successful switch returns null; the stored configMode member now reads central.
    EXPECT_EQ(call(app, "SwitchConfigMode", json::array({"central"})).value(), nullptr);
    EXPECT_EQ(call(app, "LoadConfig").value()["configMode"], "central");

    fs::path exported = folder.root() / "export.json";
    dialogs->answers.push_back(exported.string());
    ASSERT_TRUE(call(app, "ExportConfig"));
    // The exported file matches the stored one byte for byte.
    EXPECT_EQ(readText(exported), readText(configFile()));
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "saveFile");
    EXPECT_EQ(dialogs->calls[0].title, "Konfiguration exportieren");
    EXPECT_EQ(dialogs->calls[0].defaultName, "config.json");
    ASSERT_EQ(dialogs->calls[0].filters.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].filters[0].displayName, "JSON Dateien (*.json)");
    EXPECT_EQ(dialogs->calls[0].filters[0].pattern, "*.json");

    // The imported file names only theme. Members it leaves out come back empty where that is
    // allowed (trays is null), and at a fallback value where it is not.
    writeText(exported, R"({"theme": "dark"})");
    dialogs->answers.push_back(exported.string());
    auto imported = call(app, "ImportConfig");
    ASSERT_TRUE(imported);
    ASSERT_EQ(dialogs->calls.size(), 2u);
    EXPECT_EQ(dialogs->calls[1].kind, "openFile");
    EXPECT_EQ(dialogs->calls[1].title, "Konfiguration importieren");
    EXPECT_EQ(dialogs->calls[1].filters.size(), 1u);
    EXPECT_EQ((*imported)["theme"], "dark");
    EXPECT_EQ((*imported)["splitPagesCount"], 1);
    EXPECT_EQ((*imported)["fileConflictMode"], "rename");
    EXPECT_EQ((*imported)["trays"], nullptr);

    // A cancelled or failing dialog, and no window at all: nothing is read or written.
    auto before = listTree(folder.root());
    for (const char* op : {"ExportConfig", "ImportConfig"}) {
        // An empty path from the dialog counts as a cancel and gives the Cancelled kind.
        dialogs->answers.push_back("");
        auto cancelled = call(app, op);
        ASSERT_FALSE(cancelled) << op;
        EXPECT_EQ(cancelled.error().text, "Abgebrochen") << op;
        EXPECT_TRUE(cancelled.error().is(ErrorKind::Cancelled)) << op;

        // A failing dialog's own text reaches the caller unchanged.
        dialogs->answers.push_back(fail("Dialog kaputt"));
        auto broken = call(app, op);
        ASSERT_FALSE(broken) << op;
        EXPECT_EQ(broken.error().text, "Dialog kaputt") << op;

        // A Platform without dialogs: the operation fails before any dialog is shown.
        App windowless(Platform{}, source());
        auto noWindow = call(windowless, op);
        ASSERT_FALSE(noWindow) << op;
        EXPECT_EQ(noWindow.error().text, "Kein Programmfenster geöffnet: der Dateidialog kann nicht angezeigt werden");
    }
    EXPECT_EQ(listTree(folder.root()), before);
}

// The existing file has a non-default theme and a tray, so the result shows that the import
// replaces the whole settings rather than merging into them.
TEST_F(AppSettings, ImportsTheEarlierReleaseAndHandsOutItsReportOnce) {
    writeText(configFile(), R"({"theme": "dark", "trays": [{"id": 1, "name": "Alt", "path": "/alt", "enabled": true}]})");
    auto store = std::make_shared<FakeLegacyStore>();
    // "True" turns DetectStamp on. Sound "1" is reported as off, and expected leaves it at its
    // default.
    store->answer = std::vector<std::pair<std::string, std::string>>{{"Analyse_Stempel", "True"}, {"Sound", "1"}};
    App app(Platform{.legacy = store}, source());

    EXPECT_EQ(call(app, "DetectLegacySettings").value(), true);
    auto imported = call(app, "ImportLegacySettings");
    ASSERT_TRUE(imported) << imported.error().text;
    AppConfig expected;
    expected.DetectStamp = true;
    EXPECT_EQ(*imported, json(expected));
    EXPECT_EQ(readText(configFile()), *serializeConfig(expected));  // trays gone, theme back to its default
    // The report is handed out once: the second call gets an empty list.
    EXPECT_EQ(call(app, "GetImportLogs").value(),
              json({"Importiert: Stempel-Erkennung -> Aktiviert", "Importiert: Sound abspielen -> Deaktiviert"}));
    EXPECT_EQ(call(app, "GetImportLogs").value(), json::array());

    // A key without any of the values is detected as nothing to import.
    store->answer = std::vector<std::pair<std::string, std::string>>{{"Other", "x"}};
    // Only pairs whose names the import knows count as something to import.
    EXPECT_EQ(call(app, "DetectLegacySettings").value(), false);

    // Settings that cannot be saved: the store's error, no report.
    store->answer = std::vector<std::pair<std::string, std::string>>{{"Sound", "true"}};
    fs::remove(configFile());
    // A folder in place of config.json makes the write fail.
    fs::create_directories(configFile());
    auto failed = call(app, "ImportLegacySettings");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text.rfind("Fehler beim Schreiben der Konfigurationsdatei: fehler beim Schreiben von ", 0), 0u)
        << failed.error().text;
    // A failed import leaves no report behind.
    EXPECT_EQ(call(app, "GetImportLogs").value(), json::array());
}

// When the store fails, DetectLegacySettings answers false and writes the reason to
// import_debug.txt beside the program.
TEST_F(AppSettings, WithoutTheKeyTheDebugFileBesideTheProgramSaysWhy) {
    auto store = std::make_shared<FakeLegacyStore>();
    store->answer = fail("Registrierungsschlüssel Software\\PDF-Zerlino nicht gefunden in /x/user.reg");
    App app(Platform{.legacy = store}, source());
    fs::path debugFile = getExeDirLogPath("import_debug.txt");
    // This pins the debug file to the folder SetUp checks, outside the scratch folder, which is
    // why the test removes it by hand at the end.
    ASSERT_EQ(debugFile.parent_path(), fs::path(GetCentralConfigPath()).parent_path());

    EXPECT_EQ(call(app, "DetectLegacySettings").value(), false);
    EXPECT_EQ(readText(debugFile),
              "Failed to open registry key: Registrierungsschlüssel Software\\PDF-Zerlino nicht gefunden in /x/user.reg\n");
    auto failed = call(app, "ImportLegacySettings");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "Registrierungsschlüssel Software\\PDF-Zerlino nicht gefunden in /x/user.reg");
    // The failed import creates no settings file.
    EXPECT_FALSE(fs::exists(configFile()));
    fs::remove(debugFile);
}

TEST_F(AppSettings, TheLinuxPlatformReadsTheWinePrefix) {
    fs::path prefix = folder.root() / "wine";
    // A minimal registry file holding one string value under the key the import reads.
    writeText(prefix / "user.reg", "WINE REGISTRY Version 2\n\n[Software\\\\PDF-Zerlino] 1\n\"Searchword\"=\"Mahnung\"\n");
    // WINEPREFIX is put back right after the call, before any ASSERT can end the test, so later
    // tests see the environment as it was.
    const char* old = std::getenv("WINEPREFIX");
    std::string saved = old ? old : "";
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    App app(makeLinuxPlatform(), source());
    auto imported = call(app, "ImportLegacySettings");
    if (old) ::setenv("WINEPREFIX", saved.c_str(), 1);
    else ::unsetenv("WINEPREFIX");
    ASSERT_TRUE(imported) << imported.error().text;
    EXPECT_EQ((*imported)["searchWords"], "Mahnung");
    // The legacy name Searchword lands in searchWords, and the report names it.
    EXPECT_EQ(call(app, "GetImportLogs").value(), json({"Importiert: Text-Suchwörter -> Mahnung"}));
}

// Runs the built zerlino program; stdout and stderr land in files.
struct ProgramRun {
    // -1 when the program did not exit normally, for example when a signal ended it.
    int exitCode;
    std::string out, err;
};
// The program path and the output files are single-quoted for the shell. args goes in verbatim, so
// callers quote their own paths. Both output files are removed after reading, so the next run
// starts clean.
ProgramRun runZerlino(const fs::path& scratch, const std::string& args) {
    fs::path out = scratch / "stdout", err = scratch / "stderr";
    std::string command = std::string("'") + ZERLINO_BUILD_DIR + "/zerlino' " + args + " >'" + out.string() +
                          "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode.
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
}

TEST(ZerlinoCall, LoadConfigInAnEmptyFolderWritesAndPrintsTheDefaults) {
    ConfigFolder folder;
    fs::path settings = folder.root() / "leer";
    fs::create_directories(settings);

    ProgramRun run = runZerlino(folder.root(), "call LoadConfig --config-path '" + settings.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string file = readText(settings / "config.json");
    EXPECT_EQ(file, *serializeConfig(AppConfig{}));
    EXPECT_EQ(json::parse(run.out), json::parse(file));
    // Only config.json is left in the folder: no temporary file stays behind.
    EXPECT_EQ(listTree(settings), std::set<std::string>{"config.json"});

    writeText(settings / "config.json", "{\"theme\": 5}");
    // The option is also accepted before the call command.
    ProgramRun broken = runZerlino(folder.root(), "--config-path '" + settings.string() + "' call LoadConfig");
    // A failed load exits 1, prints nothing on stdout, puts the error on stderr and leaves the
    // file untouched.
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_NE(broken.err.find("Fehler beim Parsen der Konfigurationsdatei: Feld theme: Text erwartet, Zahl 5 gefunden"),
              std::string::npos)
        << broken.err;
    EXPECT_EQ(readText(settings / "config.json"), "{\"theme\": 5}");
}

}  // namespace
}  // namespace zerlino
