/*
 * Drives the settings-mode functions directly on a ConfigPlaces, without an App: first-start
 * detection, the status of the central and individual files, switching modes, and exporting and
 * importing settings. Each test or table case builds a fresh ConfigFolder, so the central file
 * sits under root/program and the individual one under root/xdg. Expected file contents are built
 * as an AppConfig and compared byte for byte with serializeConfig's output. listTree snapshots
 * taken before and after show that a refused call leaves no file or leftover temporary file
 * behind.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "config/config_fixture.h"
#include "core/config/config_modes.h"

namespace zerlino {
namespace {

using namespace zerlino::testing;

// A central file that names central as its own mode.
const std::string kCentral = R"({"theme": "dark", "searchWords": "Zentral", "configMode": "central"})";

// isFirstStart is true only while no settings file exists. A central file, an individual path that
// is a folder, or places that cannot be looked up at all each make it false.
TEST(ConfigModes, FirstStartEndsWithTheFirstLoad) {
    ConfigFolder folder;
    EXPECT_TRUE(isFirstStart(folder.places));
    ASSERT_FALSE(Load(folder.places).error);
    EXPECT_FALSE(isFirstStart(folder.places));

    ConfigFolder withCentral;
    writeText(withCentral.central(), "{}");
    EXPECT_FALSE(isFirstStart(withCentral.places));

    ConfigFolder unreadable;
    fs::create_directories(unreadable.individual());  // exists, cannot be read as a file
    EXPECT_FALSE(isFirstStart(unreadable.places));

    ConfigFolder broken;
    writeText(broken.root() / "file", "");
    // The override lies below a regular file, so it can never be a folder.
    broken.places.folderOverride = (broken.root() / "file" / "x").string();
    EXPECT_FALSE(isFirstStart(broken.places));
}

// ConfigStatus is {centralExists, individualExists, activeMode}. With both files, the individual
// file's configMode decides, and a file that cannot be parsed stays individual. Central is only
// active when the central file exists.
TEST(ConfigModes, StatusReportsTheFilesAndTheActiveOne) {
    struct Case {
        const char* what;
        bool central;
        const char* individual;  // null: none
        ConfigStatus expected;
    };
    const Case cases[] = {
        {"nothing", false, nullptr, {false, false, "individual"}},
        {"central only", true, nullptr, {true, false, "central"}},
        {"both, individual active", true, R"({"configMode": "individual"})", {true, true, "individual"}},
        {"both, individual says central", true, R"({"configMode": "central"})", {true, true, "central"}},
        {"both, individual not JSON", true, "{", {true, true, "individual"}},
        {"individual says central, no central file", false, R"({"configMode": "central"})",
         {false, true, "individual"}},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        if (c.central) writeText(folder.central(), "{}");
        if (c.individual) writeText(folder.individual(), c.individual);
        EXPECT_EQ(configStatus(folder.places), c.expected) << c.what;
    }
    // The JSON form uses the member names centralExists, individualExists and activeMode.
    nlohmann::json j = ConfigStatus{true, false, "central"};
    EXPECT_EQ(j, nlohmann::json::parse(R"({"centralExists": true, "individualExists": false, "activeMode": "central"})"));
}

// The central settings are copied into the individual file with ConfigMode set to individual; the
// central file itself is not changed.
TEST(ConfigModes, SwitchingToIndividualCopiesTheCentralSettings) {
    ConfigFolder folder;
    writeText(folder.central(), kCentral);
    ASSERT_TRUE(switchConfigMode(folder.places, "individual"));

    AppConfig expected;
    expected.Theme = "dark";
    expected.SearchWords = "Zentral";
    expected.ConfigMode = "individual";
    EXPECT_EQ(readText(folder.individual()), *serializeConfig(expected));
    EXPECT_EQ(readText(folder.central()), kCentral);
    EXPECT_EQ(configStatus(folder.places).ActiveMode, "individual");

    // And back: the user's own settings stay, marked central.
    ASSERT_TRUE(switchConfigMode(folder.places, "central"));
    expected.ConfigMode = "central";
    EXPECT_EQ(readText(folder.individual()), *serializeConfig(expected));
    EXPECT_EQ(configStatus(folder.places).ActiveMode, "central");
    EXPECT_EQ(readText(folder.central()), kCentral);
}

// Each member of the own file that can be read is kept, and one of the wrong kind falls back to
// its default. A file that is not JSON gives all defaults. The status stays individual because
// there is no central file.
TEST(ConfigModes, SwitchingToCentralKeepsWhatCanBeReadOfTheOwnFile) {
    struct Case {
        const char* what;
        const char* individual;  // null: none
        std::function<void(AppConfig&)> expected;  // over the defaults; configMode is "central" in all
    };
    const Case cases[] = {
        {"no own file", nullptr, [](AppConfig&) {}},
        {"own settings", R"({"theme": "dark", "configMode": "individual"})", [](AppConfig& c) { c.Theme = "dark"; }},
        {"a wrong kind is skipped", R"({"theme": "dark", "splitPagesCount": "x", "playSound": true})",
         [](AppConfig& c) {
             c.Theme = "dark";
             c.PlaySound = true;
         }},
        {"not JSON gives the defaults", "{theme", [](AppConfig&) {}},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;  // no central file: the individual one stays active
        if (c.individual) writeText(folder.individual(), c.individual);
        ASSERT_TRUE(switchConfigMode(folder.places, "central")) << c.what;
        AppConfig expected;
        c.expected(expected);
        expected.ConfigMode = "central";
        EXPECT_EQ(readText(folder.individual()), *serializeConfig(expected)) << c.what;
        EXPECT_EQ(configStatus(folder.places), (ConfigStatus{false, true, "individual"})) << c.what;
    }
}

// Only the exact strings switch: case, other words and trailing spaces are accepted without an
// error and change nothing, and no temporary file appears.
TEST(ConfigModes, SwitchingToAnythingElseChangesNothing) {
    ConfigFolder folder;
    writeText(folder.individual(), R"({"theme": "dark"})");
    for (const char* mode : {"", "Central", "zentral", "individual "}) {
        EXPECT_TRUE(switchConfigMode(folder.places, mode)) << mode;
        EXPECT_EQ(readText(folder.individual()), R"({"theme": "dark"})") << mode;
    }
    EXPECT_EQ(listTree(folder.root() / "xdg"), (std::set<std::string>{"PDF-Zerlino", "PDF-Zerlino/config.json"}));
}

TEST(ConfigModes, SwitchingReportsErrorsUnwrapped) {
    ConfigFolder folder;
    writeText(folder.root() / "file", "");
    ConfigPlaces places = folder.places;
    places.folderOverride = (folder.root() / "file" / "x").string();
    auto switched = switchConfigMode(places, "individual");
    ASSERT_FALSE(switched);
    // The mkdir error comes through as is, with no prefix added.
    EXPECT_EQ(switched.error().text, "mkdir " + places.folderOverride + ": Not a directory");

    // The individual file is a folder: the writer's own reason.
    ConfigFolder blocked;
    fs::create_directories(blocked.individual());
    auto written = switchConfigMode(blocked.places, "central");
    ASSERT_FALSE(written);
    // The writer's own lower-case prefix, followed by the path it failed on.
    EXPECT_EQ(written.error().text.rfind("fehler beim Schreiben von " + blocked.individual().string() + ": ", 0), 0u)
        << written.error().text;
    // The refused write leaves nothing beside the blocking folder.
    EXPECT_EQ(listTree(blocked.root() / "xdg"), (std::set<std::string>{"PDF-Zerlino", "PDF-Zerlino/config.json"}));
}

// The export is the loaded settings rendered in full, with defaults filled in, not a byte copy of
// the stored file. No temporary file is left beside the target.
TEST(ConfigExport, WritesTheStoredSettingsToTheChosenFile) {
    ConfigFolder folder;
    writeText(folder.individual(), R"({"theme": "dark", "smartRenamingRegex": "<a&b>"})");
    fs::path target = folder.root() / "export" / "meine.json";
    fs::create_directories(target.parent_path());

    ASSERT_TRUE(exportConfig(folder.places, target.string()));
    AppConfig expected;
    expected.Theme = "dark";
    expected.SmartRenamingRegex = "<a&b>";
    EXPECT_EQ(readText(target), *serializeConfig(expected));
    EXPECT_EQ(listTree(target.parent_path()), std::set<std::string>{"meine.json"});
}

// A load failure is wrapped in the load prefix, and a missing target folder gives the file-write
// prefix. In both cases the folder tree is unchanged.
TEST(ConfigExport, FailuresGiveTheirTextAndWriteNothing) {
    struct Case {
        const char* what;
        const char* stored;              // individual file; null: none
        const char* target;              // below the folder's root
        std::string error;               // prefix
    };
    const Case cases[] = {
        {"settings that cannot be loaded", "{\"theme\": 3}", "out.json",
         "Fehler beim Laden der Konfiguration: Fehler beim Parsen der Konfigurationsdatei: Feld theme: "},
        {"target folder missing", nullptr, "missing/out.json",
         "Fehler beim Schreiben der Datei: fehler beim Schreiben von "},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        if (c.stored) writeText(folder.individual(), c.stored);
        else writeText(folder.individual(), "{}");
        auto before = listTree(folder.root());
        auto exported = exportConfig(folder.places, (folder.root() / c.target).string());
        ASSERT_FALSE(exported) << c.what;
        EXPECT_EQ(exported.error().text.rfind(c.error, 0), 0u) << c.what << " gave: " << exported.error().text;
        EXPECT_EQ(listTree(folder.root()), before) << c.what;
    }
}

// "Theme" matches theme regardless of case. Members the file leaves out start from emptyAppConfig
// rather than the defaults, so the existing trays are replaced, and the source file stays
// untouched.
TEST(ConfigImport, StoresTheFileAsReadWithoutDefaults) {
    ConfigFolder folder;
    writeText(folder.individual(), R"({"trays": [{"id": 1, "name": "Alt"}]})");
    fs::path source = folder.root() / "import.json";
    writeText(source, R"({"Theme": "dark", "unknown": 1})");

    std::vector<std::string> warnings;
    auto imported = importConfig(folder.places, source.string(),
                                 [&](std::string_view line) { warnings.emplace_back(line); });
    ASSERT_TRUE(imported) << imported.error().text;
    // Missing members stay empty, except where empty is no allowed value:
    // those take their safe value, and the sink the caller passed hears of each.
    AppConfig expected = emptyAppConfig();
    expected.Theme = "dark";
    expected.LastMode = "trennseite";
    expected.SplitPagesCount = 1;
    expected.FileConflictMode = "rename";
    expected.SmartRenamingMode = "auto";
    // The queue members take their lowest allowed values, since empty is no allowed value for
    // them.
    expected.QueueMaxAttempts = kMinQueueMaxAttempts;
    expected.QueueLeaseSeconds = kMinQueueLeaseSeconds;
    expected.DividerPages = "blank";
    EXPECT_EQ(*imported, expected);
    ASSERT_FALSE(warnings.empty());
    for (const std::string& line : warnings)
        EXPECT_EQ(line.rfind("Warnung: Einstellung ", 0), 0u) << line;
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                            [](const std::string& l) { return l.find("fileConflictMode") != std::string::npos; }));
    EXPECT_EQ(readText(folder.individual()), *serializeConfig(expected));
    // The missing trays are written as null.
    EXPECT_NE(readText(folder.individual()).find("\"trays\": null"), std::string::npos);
    EXPECT_EQ(readText(source), R"({"Theme": "dark", "unknown": 1})");

    // configMode is stored as found: "central" hands the user to the central file.
    writeText(folder.central(), R"({"theme": "light"})");
    // The imported configMode is stored as found, and with a central file present the central one
    // becomes active.
    writeText(source, R"({"configMode": "central"})");
    ASSERT_TRUE(importConfig(folder.places, source.string(), {}));
    EXPECT_EQ(configStatus(folder.places).ActiveMode, "central");
}

TEST(ConfigImport, FailuresGiveTheirTextAndLeaveTheSettings) {
    struct Case {
        const char* what;
        const char* source;  // content of the chosen file; null: it does not exist
        bool activeIsFolder;
        std::string error;   // prefix, after the source path is put in
    };
    const Case cases[] = {
        {"missing file", nullptr, false, "Fehler beim Lesen der Datei: open @: No such file or directory"},
        {"not JSON", "<settings/>", false, "Fehler beim Parsen der Konfigurationsdatei: ungültiges JSON: "},
        {"empty", "", false, "Fehler beim Parsen der Konfigurationsdatei: ungültiges JSON: die Datei ist leer"},
        {"wrong kind", R"({"detectStamp": "ja"})", false,
         "Fehler beim Parsen der Konfigurationsdatei: Feld detectStamp: Wahrheitswert erwartet, Text gefunden"},
        {"settings cannot be saved", R"({"theme": "dark"})", true,
         "Fehler beim Speichern der importierten Konfiguration: Fehler beim Schreiben der Konfigurationsdatei: fehler beim Schreiben von "},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        // A folder in place of the individual file makes the final save fail.
        if (c.activeIsFolder) fs::create_directories(folder.individual());
        else writeText(folder.individual(), R"({"theme": "dark"})");
        fs::path source = folder.root() / "import.json";
        if (c.source) writeText(source, c.source);
        auto before = listTree(folder.root());

        auto imported = importConfig(folder.places, source.string(), {});
        ASSERT_FALSE(imported) << c.what;
        std::string error = c.error;
        // '@' in the expected text stands for the source path, which is known only once the folder
        // exists.
        if (auto at = error.find('@'); at != std::string::npos) error.replace(at, 1, source.string());
        EXPECT_EQ(imported.error().text.rfind(error, 0), 0u) << c.what << " gave: " << imported.error().text;
        // The active file cannot be read as text when it is a folder.
        if (!c.activeIsFolder) {
            EXPECT_EQ(readText(folder.individual()), R"({"theme": "dark"})") << c.what;
        }
        // No case leaves a new or half-written file anywhere in the scratch folder.
        EXPECT_EQ(listTree(folder.root()), before) << c.what;
    }
}

}  // namespace
}  // namespace zerlino
