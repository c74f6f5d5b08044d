/*
 * Tests for the settings store. They cover writing an AppConfig in its indented JSON file form,
 * parsing file text over a base record, choosing between the central and per-user files, and
 * loading, saving and validating through a ConfigPlaces set that a ConfigFolder fixture points
 * into a scratch tree. Each case builds its own ConfigFolder, so files from one case never reach
 * the next. Many tests take listTree snapshots before and after an operation to show that failed
 * loads and refused saves create or remove nothing. Permission cases run the operation inside
 * asUnprivileged and check only the boolean it returns.
 */
#include <sys/stat.h>

#include <limits>

#include "config/config_fixture.h"

namespace zerlino {
namespace {

using namespace zerlino::testing;

// A fresh installation's settings file, byte for byte.
const std::string kDefaultsFile = R"({
  "defaultOutputFolder": "",
  "theme": "light",
  "lastMode": "trennseite",
  "enableDebugMode": false,
  "splitPagesCount": 1,
  "searchWords": "Rechnung, Lieferschein",
  "searchWordsAnnotations": "TRENNEN",
  "rotateBack": false,
  "removeBlankPages": false,
  "blankPageTolerance": 5,
  "detectStamp": false,
  "detectText": false,
  "detectAnnotations": false,
  "removeMatchedAnnotations": true,
  "correctOrientation": false,
  "playSound": false,
  "processingMode": "manual",
  "skipPreview": false,
  "fileConflictMode": "rename",
  "enableSmartRenaming": false,
  "smartRenamingMode": "auto",
  "smartRenamingRegex": "",
  "trays": [],
  "enableTrayRouting": false,
  "serviceWatchFolder": "",
  "serviceWatchMode": "text",
  "checkForUpdatesOnStart": true,
  "configMode": "individual",
  "queueUrl": "",
  "queuePasswordFile": "",
  "watcherEnqueue": false,
  "queueMaxAttempts": 3,
  "queueLeaseSeconds": 120,
  "patchSeparators": "T, 2",
  "barcodeSeparators": "$DEZEDUDUDI$, PATCHT",
  "barcodeStartPattern": "",
  "dividerPages": "blank",
  "dividerDuplex": false,
  "separatorKinds": ""
})";

// With no file anywhere, the first Load returns the defaults without error and writes them to the
// individual file. The expected tree shows that only the per-user folder chain is created, and the
// text must equal kDefaultsFile exactly: two-space indentation, member order as listed, and no
// newline after the closing brace.
TEST(ConfigFile, FirstLoadWritesTheDefaultsInTheFileFormat) {
    ConfigFolder folder;
    LoadResult loaded = Load(folder.places);
    ASSERT_FALSE(loaded.error) << loaded.error->text;
    EXPECT_EQ(loaded.config, AppConfig{});
    // This is an exact comparison, so any change to AppConfig defaults, member order or
    // indentation fails here until kDefaultsFile is changed to match.
    EXPECT_EQ(readText(folder.individual()), kDefaultsFile);
    EXPECT_EQ(listTree(folder.root()),
              (std::set<std::string>{"program", "xdg", "xdg/PDF-Zerlino", "xdg/PDF-Zerlino/config.json"}));
}

// Each case changes one member of a default AppConfig and searches the serialized text for that
// member's exact line or lines, then checks that the text parses back to the same record.
TEST(ConfigFile, WritesEachKindOfValueInTheFileForm) {
    struct Case {
        const char* what;
        std::function<void(AppConfig&)> change;
        std::string expected;  // the member's line(s) in the file
    };
    const Case cases[] = {
        {"html characters escaped", [](AppConfig& c) { c.SearchWords = "a<b>&c"; },
         R"(  "searchWords": "a\u003cb\u003e\u0026c",)"},
        {"quote, backslash, controls", [](AppConfig& c) { c.DefaultOutputFolder = "C:\\x\"y\n\t\x01"; },
         R"(  "defaultOutputFolder": "C:\\x\"y\n\t\u0001",)"},
        {"umlauts stay UTF-8", [](AppConfig& c) { c.Theme = "Größe €"; }, "  \"theme\": \"Größe €\","},
        {"negative and large whole numbers",
         [](AppConfig& c) { c.SplitPagesCount = std::numeric_limits<int64_t>::min(); },
         R"(  "splitPagesCount": -9223372036854775808,)"},
        {"absent tray list is null", [](AppConfig& c) { c.Trays.reset(); }, R"(  "trays": null,)"},
        {"trays as indented objects",
         [](AppConfig& c) {
             // Trays is optional. reset() is written as null, while an empty vector is written as
             // [], as kDefaultsFile shows for the defaults.
             c.Trays = std::vector<TrayConfig>{{1, "Rechnungen", "/srv/a&b", true}, {2, "", "", false}};
         },
         "  \"trays\": [\n"
         "    {\n"
         "      \"id\": 1,\n"
         "      \"name\": \"Rechnungen\",\n"
         "      \"path\": \"/srv/a\\u0026b\",\n"
         "      \"enabled\": true\n"
         "    },\n"
         "    {\n"
         "      \"id\": 2,\n"
         "      \"name\": \"\",\n"
         "      \"path\": \"\",\n"
         "      \"enabled\": false\n"
         "    }\n"
         "  ],"},
    };
    for (const auto& c : cases) {
        AppConfig config;
        c.change(config);
        auto text = serializeConfig(config);
        ASSERT_TRUE(text) << c.what;
        // Newlines on both sides make the expected text match whole lines only. The trailing comma
        // in each expected string also requires that the member is not the last one in the object.
        EXPECT_NE(text->find("\n" + c.expected + "\n"), std::string::npos) << c.what << "\n" << *text;
        // The serialized text ends at the closing brace, with no final newline.
        EXPECT_NE(text->back(), '\n') << c.what;
        // What is written reads back as the same record.
        ParsedConfig back = parseConfig(*text, emptyAppConfig());
        EXPECT_FALSE(back.error) << c.what;
        // The round trip must be lossless for every case, including the int64 minimum, the escaped
        // characters and a null tray list.
        EXPECT_EQ(back.config, config) << c.what;
    }
}

// Each bad value is a byte string that is not valid UTF-8. Save must refuse each one with a
// message naming searchWords.
TEST(ConfigFile, TextThatIsNotUtf8CannotBeSavedAndLeavesTheFile) {
    ConfigFolder folder;
    writeText(folder.individual(), "{\"theme\": \"dark\"}");
    for (std::string bad : {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
        AppConfig config;
        config.SearchWords = bad;
        auto saved = Save(folder.places, config);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().text,
                  "Fehler beim Serialisieren der Konfiguration: Feld searchWords enthält kein gültiges UTF-8");
    }
    // After four refused saves, the file that was there before still holds its original text, so
    // the serialization failure stops Save before anything is written.
    EXPECT_EQ(readText(folder.individual()), "{\"theme\": \"dark\"}");
}

TEST(ConfigFile, ReadsMembersOverTheBase) {
    struct Case {
        const char* json;
        std::function<void(AppConfig&)> expected;  // applied to the defaults
    };
    // parseConfig applies the members found in the text over the given base. Names match without
    // regard to case, and when two spellings of one member appear, the later one wins, as the
    // third and fourth cases show. A null scalar keeps the base value, but a null tray list clears
    // Trays. Tray objects also match names ignoring case and drop extra keys, and a null tray
    // entry becomes a default TrayConfig. Unknown members are ignored, a top-level null changes
    // nothing, and a leading byte order mark is skipped.
    const Case cases[] = {
        {R"({"theme": "dark"})", [](AppConfig& c) { c.Theme = "dark"; }},
        {R"({"SearchWords": "Mahnung"})", [](AppConfig& c) { c.SearchWords = "Mahnung"; }},
        {R"({"SEARCHWORDS": "a", "searchWords": "b"})", [](AppConfig& c) { c.SearchWords = "b"; }},
        {R"({"searchWords": "b", "searchwords": "a"})", [](AppConfig& c) { c.SearchWords = "a"; }},
        {R"({"theme": null, "splitPagesCount": null, "playSound": null})", [](AppConfig&) {}},
        {R"({"trays": null})", [](AppConfig& c) { c.Trays.reset(); }},
        {R"({"trays": []})", [](AppConfig&) {}},
        {R"({"trays": [{"ID": 3, "Name": "Post", "path": "/p", "ENABLED": true, "extra": 1}, null]})",
         [](AppConfig& c) { c.Trays = std::vector<TrayConfig>{{3, "Post", "/p", true}, {}}; }},
        {R"({"unknownMember": [1, {"x": 2}], "version": 7})", [](AppConfig&) {}},
        {R"({"splitPagesCount": -3, "blankPageTolerance": 9223372036854775807})",
         [](AppConfig& c) {
             // parseConfig does no range check. Both -3 and the int64 maximum are taken as
             // written, and the save-refusal test later relies on this to build out-of-range
             // records.
             c.SplitPagesCount = -3;
             c.BlankPageTolerance = std::numeric_limits<int64_t>::max();
         }},
        {"null", [](AppConfig&) {}},
        {"\xEF\xBB\xBF{\"theme\": \"dark\"}", [](AppConfig& c) { c.Theme = "dark"; }},
        {R"({"searchWords": "a\u003cb"})", [](AppConfig& c) { c.SearchWords = "a<b"; }},
    };
    for (const auto& c : cases) {
        AppConfig expected;
        c.expected(expected);
        // The base is AppConfig{}, the defaults, so every member the text does not name keeps its
        // default value.
        ParsedConfig parsed = parseConfig(c.json, AppConfig{});
        EXPECT_FALSE(parsed.error) << c.json << ": " << parsed.error->text;
        EXPECT_EQ(parsed.config, expected) << c.json;
    }
}

// Errors are compared only as a prefix. Except for the single "{" case, the position detail after
// "parse error" is not fixed. An empty or whitespace-only text has its own message, different from
// a parse error.
TEST(ConfigFile, RejectsTextThatIsNotJsonOrHasWrongKinds) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Kind errors name the member. Tray members appear as trays[index].member in lower case
    // whatever the file's spelling, as the last case shows. A number written with a fraction or
    // exponent, or one beyond the int64 range, is not a whole number even when its value is
    // integral, as with 2.0 or 1e3.
    const Case cases[] = {
        {"", "ungültiges JSON: die Datei ist leer"},
        {" \n", "ungültiges JSON: die Datei ist leer"},
        {"{", "ungültiges JSON: parse error at line 1, column 2"},
        {"{} x", "ungültiges JSON: parse error"},
        {"{\"theme\": 'dark'}", "ungültiges JSON: parse error"},
        {"[1, 2]", "ein JSON-Objekt erwartet, Liste gefunden"},
        {"\"text\"", "ein JSON-Objekt erwartet, Text gefunden"},
        {R"({"splitPagesCount": "3"})", "Feld splitPagesCount: Ganzzahl erwartet, Text gefunden"},
        {R"({"splitPagesCount": 1.5})", "Feld splitPagesCount: Ganzzahl erwartet, Zahl 1.5 gefunden"},
        {R"({"splitPagesCount": 2.0})", "Feld splitPagesCount: Ganzzahl erwartet, Zahl 2.0 gefunden"},
        {R"({"blankPageTolerance": 9223372036854775808})", "Feld blankPageTolerance: Ganzzahl erwartet"},
        {R"({"blankPageTolerance": 1e3})", "Feld blankPageTolerance: Ganzzahl erwartet"},
        {R"({"theme": 1})", "Feld theme: Text erwartet, Zahl 1 gefunden"},
        {R"({"playSound": "true"})", "Feld playSound: Wahrheitswert erwartet, Text gefunden"},
        {R"({"playSound": 1})", "Feld playSound: Wahrheitswert erwartet, Zahl 1 gefunden"},
        {R"({"trays": {}})", "Feld trays: Liste erwartet, Objekt gefunden"},
        {R"({"trays": ["a"]})", "Feld trays[0]: Objekt erwartet, Text gefunden"},
        {R"({"trays": [{"id": 2.5}]})", "Feld trays[0].id: Ganzzahl erwartet, Zahl 2.5 gefunden"},
        {R"({"Trays": [{"Enabled": "ja"}]})", "Feld trays[0].enabled: Wahrheitswert erwartet, Text gefunden"},
    };
    for (const auto& c : cases) {
        ParsedConfig parsed = parseConfig(c.json, AppConfig{});
        ASSERT_TRUE(parsed.error) << c.json;
        // rfind with start 0 returns 0 only when the error text begins with the expected prefix.
        EXPECT_EQ(parsed.error->text.rfind(c.error, 0), 0u) << c.json << " gave: " << parsed.error->text;
    }
}

// A member of the wrong kind makes parsed.error set. The returned record still carries the other
// valid members and keeps the base value, 1, for the bad member.
TEST(ConfigFile, AWrongKindIsSkippedWhileTheOtherMembersAreTaken) {
    ParsedConfig parsed = parseConfig(R"({"theme": "dark", "splitPagesCount": "x", "playSound": true})", AppConfig{});
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.config.Theme, "dark");
    EXPECT_EQ(parsed.config.SplitPagesCount, 1);
    EXPECT_TRUE(parsed.config.PlaySound);
    // Text that is not JSON leaves the base as it was.
    AppConfig base;
    base.Theme = "dark";
    // For text that is not JSON at all, no member is applied, so config equals the base unchanged.
    EXPECT_EQ(parseConfig("{\"theme\": ", base).config, base);
}

// The cases show that GetConfigPath picks the central file only when it exists and the individual
// file either does not exist or parses as an object whose configMode is exactly "central". The
// member name is matched ignoring case. A bad individual file, an empty file, a missing
// configMode, or a configMode of the wrong kind or case all keep the individual file active. A
// wrong kind in another member does not prevent choosing central.
TEST(ConfigLocation, PicksTheActiveFile) {
    enum Active { Central, Individual };
    struct Case {
        const char* what;
        bool central;                    // a central file exists
        const char* individual;          // content of the individual file; null: none
        Active active;
    };
    const Case cases[] = {
        {"no file anywhere", false, nullptr, Individual},
        {"only the central file", true, nullptr, Central},
        {"individual says central", true, R"({"configMode": "central"})", Central},
        {"member name in another case", true, R"({"ConfigMode": "central"})", Central},
        {"other members of a wrong kind do not matter", true, R"({"configMode": "central", "theme": 1})", Central},
        {"individual says individual", true, R"({"configMode": "individual"})", Individual},
        {"value compared exactly", true, R"({"configMode": "Central"})", Individual},
        {"no configMode", true, R"({"theme": "dark"})", Individual},
        {"configMode of a wrong kind", true, R"({"configMode": 1})", Individual},
        {"individual not JSON", true, "{configMode: central", Individual},
        {"individual empty", true, "", Individual},
        {"individual says central but no central file", false, R"({"configMode": "central"})", Individual},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        // The central file only needs to exist here, so "{}" is enough.
        if (c.central) writeText(folder.central(), "{}");
        if (c.individual) writeText(folder.individual(), c.individual);
        auto path = GetConfigPath(folder.places);
        ASSERT_TRUE(path) << c.what;
        EXPECT_EQ(*path, (c.active == Central ? folder.central() : folder.individual()).string()) << c.what;
    }
}

// The per-user folder is chosen in this order: the override as given, then PDF-Zerlino under
// XDG_CONFIG_HOME when that is absolute, then .config/PDF-Zerlino under HOME. A relative
// XDG_CONFIG_HOME falls through to HOME. The call also creates the chosen folder, which the last
// check confirms.
TEST(ConfigLocation, FindsThePerUserFolder) {
    struct Case {
        const char* what;
        std::string override, xdg, home;  // relative to the scratch folder; "" = unset
        std::string folder;               // expected settings folder, relative
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", "", "xdg", "home", "xdg/PDF-Zerlino"},
        {"HOME without XDG_CONFIG_HOME", "", "", "home", "home/.config/PDF-Zerlino"},
        {"a relative XDG_CONFIG_HOME is ignored", "", "@relative", "home", "home/.config/PDF-Zerlino"},
        {"the override replaces the folder", "a/b/override", "xdg", "home", "a/b/override"},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        // An empty string stays empty so that the place counts as unset. Any other value is rooted
        // in the scratch folder.
        auto abs = [&](const std::string& p) { return p.empty() ? p : (folder.root() / p).string(); };
        // The positional order follows from this call: central path, folder override,
        // XDG_CONFIG_HOME value, HOME value. The "@relative" marker passes a relative path without
        // rooting it.
        ConfigPlaces places{folder.places.centralPath, abs(c.override),
                            c.xdg == "@relative" ? "relative/xdg" : abs(c.xdg), abs(c.home)};
        auto path = GetIndividualConfigPath(places);
        ASSERT_TRUE(path) << c.what << ": " << path.error().text;
        EXPECT_EQ(*path, (folder.root() / c.folder / "config.json").string()) << c.what;
        EXPECT_TRUE(fs::is_directory(folder.root() / c.folder)) << c.what;
    }
}

// A folder cannot be created below a regular file. GetIndividualConfigPath returns mkdir's reason
// as its text, and Load and Save return the same reason behind a path-error prefix. Load still
// hands back the defaults.
TEST(ConfigLocation, AFolderThatCannotBeMadeIsTheErrorOfEveryOperation) {
    ConfigFolder folder;
    writeText(folder.root() / "file", "x");
    ConfigPlaces places = folder.places;
    places.folderOverride = (folder.root() / "file" / "sub").string();
    std::string reason = "mkdir " + places.folderOverride + ": Not a directory";

    auto path = GetIndividualConfigPath(places);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().text, reason);
    LoadResult loaded = Load(places);
    ASSERT_TRUE(loaded.error);
    EXPECT_EQ(loaded.error->text, "Fehler beim Ermitteln des Konfigurationspfads: " + reason);
    EXPECT_EQ(loaded.config, AppConfig{});
    auto saved = Save(places, AppConfig{});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "Fehler beim Ermitteln des Konfigurationspfads: " + reason);

    // With all four places empty, no per-user folder can be found at all, and the error says
    // neither variable is set.
    ConfigPlaces nobody{"", "", "", ""};
    auto unknown = GetIndividualConfigPath(nobody);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().text,
              "Benutzer-Konfigurationsordner unbekannt: weder $XDG_CONFIG_HOME noch $HOME ist gesetzt");
    // Nothing was created by any of these calls: only the blocking file and the fixture's program
    // folder remain.
    EXPECT_EQ(listTree(folder.root()), (std::set<std::string>{"file", "program"}));
}

// Each failing Load returns the defaults and an error prefixed by its stage, either parsing or
// reading. Unlike the first load with no file, Load does not replace a bad existing file with
// defaults, so both the text and the tree stay as they were.
TEST(ConfigLoad, BadFilesGiveTheirErrorAndStayUntouched) {
    struct Case {
        const char* what;
        const char* content;  // null: config.json is a folder
        std::string error;
    };
    const Case cases[] = {
        {"not JSON", "theme = dark", "Fehler beim Parsen der Konfigurationsdatei: ungültiges JSON: parse error"},
        {"empty", "", "Fehler beim Parsen der Konfigurationsdatei: ungültiges JSON: die Datei ist leer"},
        {"whole number given as text", R"({"theme": "dark", "splitPagesCount": "2"})",
         "Fehler beim Parsen der Konfigurationsdatei: Feld splitPagesCount: Ganzzahl erwartet, Text gefunden"},
        {"whole number with a fraction", R"({"blankPageTolerance": 4.5})",
         "Fehler beim Parsen der Konfigurationsdatei: Feld blankPageTolerance: Ganzzahl erwartet, Zahl 4.5"},
        {"a folder", nullptr, "Fehler beim Lesen der Konfigurationsdatei: Die Datei "},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        if (c.content) writeText(folder.individual(), c.content);
        else fs::create_directories(folder.individual());
        auto before = listTree(folder.root());

        LoadResult loaded = Load(folder.places);
        ASSERT_TRUE(loaded.error) << c.what;
        EXPECT_EQ(loaded.error->text.rfind(c.error, 0), 0u) << c.what << " gave: " << loaded.error->text;
        EXPECT_EQ(loaded.config, AppConfig{}) << c.what;
        if (c.content) {
            EXPECT_EQ(readText(folder.individual()), c.content) << c.what;
        }
        EXPECT_EQ(listTree(folder.root()), before) << c.what;
    }
}

TEST(ConfigLoad, AnUnreadableFileIsAReadError) {
    ConfigFolder folder;
    writeText(folder.individual(), R"({"theme": "dark"})");
    ::chmod(folder.individual().c_str(), 0);
    // The root folder is opened to others so that an unprivileged user can reach the file. The
    // failure then comes only from the file's mode 0, seen as an open error with Permission
    // denied.
    fs::permissions(folder.root(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    std::string expected = "Fehler beim Lesen der Konfigurationsdatei: open " + folder.individual().string() +
                           ": Permission denied";
    ConfigPlaces places = folder.places;
    EXPECT_TRUE(asUnprivileged([&] {
        LoadResult loaded = Load(places);
        return loaded.error && loaded.error->text == expected && loaded.config == AppConfig{};
    }));
    EXPECT_EQ(readText(folder.individual()), R"({"theme": "dark"})");
}

// Members absent from the file keep their defaults, a null trays clears the tray list, and an
// unknown member is dropped without error or warning.
TEST(ConfigLoad, MembersMissingFromTheFileKeepTheirDefaults) {
    ConfigFolder folder;
    writeText(folder.individual(), R"({"theme": "dark", "trays": null, "futureSetting": true})");
    LoadResult loaded = Load(folder.places);
    ASSERT_FALSE(loaded.error) << loaded.error->text;
    AppConfig expected;
    expected.Theme = "dark";
    expected.Trays.reset();
    EXPECT_EQ(loaded.config, expected);
    // An absent tray list is written back as null.
    ASSERT_TRUE(Save(folder.places, loaded.config));
    EXPECT_NE(readText(folder.individual()).find("\n  \"trays\": null,\n"), std::string::npos);
}

// With no individual file, the central file is loaded, and loading it does not create an
// individual file.
TEST(ConfigLoad, TheCentralFileServesAUserWithoutOwnFile) {
    ConfigFolder folder;
    writeText(folder.central(), R"({"theme": "dark", "configMode": "central"})");
    LoadResult loaded = Load(folder.places);
    ASSERT_FALSE(loaded.error);
    EXPECT_EQ(loaded.config.Theme, "dark");
    EXPECT_FALSE(fs::exists(folder.individual()));

    // An individual file that says "central" sends saving to the central file.
    writeText(folder.individual(), R"({"configMode": "central", "theme": "light"})");
    AppConfig changed = loaded.config;
    changed.SearchWords = "Vertrag";
    ASSERT_TRUE(Save(folder.places, changed));
    // Save writes the changed record to the central file and leaves the individual file that
    // pointed there untouched.
    EXPECT_EQ(readText(folder.central()), *serializeConfig(changed));
    EXPECT_EQ(readText(folder.individual()), R"({"configMode": "central", "theme": "light"})");

    // An individual file that is not JSON is active, and loading it fails.
    writeText(folder.individual(), "{");
    // An individual file that is not JSON stays the active file, as in the GetConfigPath cases, so
    // Load reports its parse error instead of falling back to the central file.
    LoadResult broken = Load(folder.places);
    ASSERT_TRUE(broken.error);
    EXPECT_EQ(broken.error->text.rfind("Fehler beim Parsen der Konfigurationsdatei: ", 0), 0u);
}

// Saving through a symlink keeps the link and writes the new text to its target. The target's mode
// 0640 survives, and the tree listing shows no temporary file left beside either path.
TEST(ConfigSave, ReplacesTheFileKeepingItsModeAndLink) {
    ConfigFolder folder;
    fs::path real = folder.root() / "shared" / "settings.json";
    writeText(real, "{}");
    ::chmod(real.c_str(), 0640);
    fs::create_directories(folder.individual().parent_path());
    fs::create_symlink(real, folder.individual());

    AppConfig config;
    config.Theme = "dark";
    ASSERT_TRUE(Save(folder.places, config));
    EXPECT_TRUE(fs::is_symlink(folder.individual()));
    EXPECT_EQ(readText(real), *serializeConfig(config));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(listTree(folder.root()), (std::set<std::string>{"program", "shared", "shared/settings.json", "xdg",
                                                              "xdg/PDF-Zerlino", "xdg/PDF-Zerlino/config.json"}));
}

// Central exists and no individual file does, so central is active. The override folder is handed
// to the unprivileged user so that resolving the per-user path can succeed. The central file is
// 0666 while its folder admits no new file, so Save must write into the existing file rather than
// create a new one.
TEST(ConfigSave, WritesInPlaceWhereTheFolderTakesNoNewFile) {
    // The central file an administrator made writable in a folder that is not.
    ConfigFolder folder;
    writeText(folder.central(), R"({"theme": "dark"})");
    fs::permissions(folder.root(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder.central().parent_path(), fs::perms::owner_all | fs::perms::others_read |
                                                        fs::perms::others_exec);
    ::chmod(folder.central().c_str(), 0666);
    ConfigPlaces places = folder.places;
    places.folderOverride = (folder.root() / "user").string();
    fs::create_directories(places.folderOverride);
    handToUnprivileged(places.folderOverride);
    // When not running as root, the test user owns the folder and would keep write access through
    // the owner bits, so those bits are removed here. When running as root, the earlier
    // others-only read and execute bits already bar the unprivileged user.
    if (::geteuid() != 0) ::chmod(folder.central().parent_path().c_str(), 0555);

    AppConfig config;
    config.SearchWords = "Lieferschein";
    std::string expected = *serializeConfig(config);
    EXPECT_TRUE(asUnprivileged([&] { return Save(places, config).has_value(); }));
    EXPECT_EQ(readText(folder.central()), expected);
    // Only config.json is left in the central folder, with no temporary or backup file.
    EXPECT_EQ(listTree(folder.central().parent_path()), std::set<std::string>{"config.json"});

    // Neither the folder nor the file writable: the writer's reason.
    ::chmod(folder.central().c_str(), 0444);
    std::string denied = "Fehler beim Schreiben der Konfigurationsdatei: open " + folder.central().string() +
                         ": Permission denied";
    EXPECT_TRUE(asUnprivileged([&] {
        auto saved = Save(places, AppConfig{});
        return !saved && saved.error().text == denied;
    }));
    EXPECT_EQ(readText(folder.central()), expected);
    ::chmod(folder.central().parent_path().c_str(), 0755);
}

// Values the settings may not take, as a file could hold them: the record
// Load gives, the warning naming the member, and Save refusing them.
struct OutOfRange {
    const char* json;          // one member as it stands in the file
    const char* member;        // named in the warning and the refusal
    void (*expect)(AppConfig&);  // the safe value Load gives instead
};
// Every row holds one member. Enumerated values are compared exactly, so "Overwrite" falls back to
// "rename" while "overwrite" counts as valid. Tolerance falls back to the nearer end of 0 to 100,
// and splitPagesCount to 1 or kMaxSplitPagesCount. For serviceWatchMode and separatorKinds, the
// whole list is replaced when any item is not allowed.
const OutOfRange kOutOfRange[] = {
    {R"("fileConflictMode": "whatever")", "fileConflictMode", [](AppConfig& c) { c.FileConflictMode = "rename"; }},
    {R"("fileConflictMode": "Overwrite")", "fileConflictMode", [](AppConfig& c) { c.FileConflictMode = "rename"; }},
    {R"("fileConflictMode": "")", "fileConflictMode", [](AppConfig& c) { c.FileConflictMode = "rename"; }},
    {R"("blankPageTolerance": 500)", "blankPageTolerance", [](AppConfig& c) { c.BlankPageTolerance = 100; }},
    {R"("blankPageTolerance": -3)", "blankPageTolerance", [](AppConfig& c) { c.BlankPageTolerance = 0; }},
    {R"("splitPagesCount": 0)", "splitPagesCount", [](AppConfig& c) { c.SplitPagesCount = 1; }},
    {R"("splitPagesCount": 9223372036854775807)", "splitPagesCount",
     [](AppConfig& c) { c.SplitPagesCount = kMaxSplitPagesCount; }},
    {R"("theme": "purple")", "theme", [](AppConfig& c) { c.Theme = "light"; }},
    {R"("lastMode": "nirgends")", "lastMode", [](AppConfig& c) { c.LastMode = "trennseite"; }},
    {R"("smartRenamingMode": "magic")", "smartRenamingMode", [](AppConfig& c) { c.SmartRenamingMode = "auto"; }},
    {R"("configMode": "zentral")", "configMode", [](AppConfig& c) { c.ConfigMode = "individual"; }},
    {R"("serviceWatchMode": "text,bogus")", "serviceWatchMode", [](AppConfig& c) { c.ServiceWatchMode = "text"; }},
    {R"("serviceWatchMode": "pages,qr")", "serviceWatchMode", [](AppConfig& c) { c.ServiceWatchMode = "text"; }},
    {R"("patchSeparators": "T, 5")", "patchSeparators", [](AppConfig& c) { c.PatchSeparators = "T, 2"; }},
    {R"("patchSeparators": "Patch")", "patchSeparators", [](AppConfig& c) { c.PatchSeparators = "T, 2"; }},
    {R"("dividerPages": "grau")", "dividerPages", [](AppConfig& c) { c.DividerPages = "blank"; }},
    {R"("separatorKinds": "patch, qr")", "separatorKinds", [](AppConfig& c) { c.SeparatorKinds = ""; }},
    {R"("separatorKinds": "pages")", "separatorKinds", [](AppConfig& c) { c.SeparatorKinds = ""; }},
};

// For an out-of-range value, Load gives no error, applies the row's fallback and emits exactly one
// warning that names the member and the file path. The file and the tree stay unchanged. The extra
// searchWords member shows that the other members are still read.
TEST(ConfigLoad, ValuesOutsideTheirRangeActSafelyWithAWarningAndTheFileStays) {
    for (const OutOfRange& c : kOutOfRange) {
        ConfigFolder folder;
        const std::string file = std::string("{\n  \"searchWords\": \"Vertrag\",\n  ") + c.json + "\n}";
        writeText(folder.individual(), file);
        auto before = listTree(folder.root());

        LoadResult loaded = Load(folder.places);
        ASSERT_FALSE(loaded.error) << c.json << ": " << loaded.error->text;
        AppConfig expected;
        expected.SearchWords = "Vertrag";
        c.expect(expected);
        EXPECT_EQ(loaded.config, expected) << c.json;
        ASSERT_EQ(loaded.warnings.size(), 1u) << c.json;
        EXPECT_EQ(loaded.warnings[0].rfind(std::string("Warnung: Einstellung ") + c.member + " in " +
                                               folder.individual().string() + ": ", 0),
                  0u)
            << loaded.warnings[0];
        EXPECT_EQ(readText(folder.individual()), file) << c.json;
        EXPECT_EQ(listTree(folder.root()), before) << c.json;
    }
}

// Each warning states the value found, why it is not allowed (outside a range, or unknown) and the
// value that applies instead. Text values are quoted, and numbers are not.
TEST(ConfigLoad, WarningsSayWhatWasFoundAndWhatApplies) {
    ConfigFolder folder;
    writeText(folder.individual(), R"({"blankPageTolerance": 500, "fileConflictMode": "whatever"})");
    LoadResult loaded = Load(folder.places);
    ASSERT_FALSE(loaded.error);
    const std::string in = " in " + folder.individual().string() + ": ";
    EXPECT_EQ(loaded.warnings,
              (std::vector<std::string>{
                  "Warnung: Einstellung blankPageTolerance" + in +
                      "500 liegt nicht im erlaubten Bereich von 0 bis 100; es gilt 100",
                  "Warnung: Einstellung fileConflictMode" + in + "\"whatever\" ist unbekannt; es gilt \"rename\""}));
}

// Each table row is parsed over a saved record, which works because parseConfig does no range
// check. Save must then refuse the record with a message naming the member, leave the file
// byte-identical and create nothing else.
TEST(ConfigSave, RefusesValuesOutsideTheirRangeAndWritesNothing) {
    for (const OutOfRange& c : kOutOfRange) {
        ConfigFolder folder;
        AppConfig stored;
        stored.SearchWords = "Vertrag";
        ASSERT_TRUE(Save(folder.places, stored));
        const std::string before = readText(folder.individual());

        ParsedConfig changed = parseConfig(std::string("{") + c.json + "}", stored);
        ASSERT_FALSE(changed.error) << c.json;
        auto saved = Save(folder.places, changed.config);
        ASSERT_FALSE(saved) << c.json;
        EXPECT_EQ(saved.error().text.rfind(std::string("Ungültige Einstellung ") + c.member + ": ", 0), 0u)
            << saved.error().text;
        EXPECT_EQ(readText(folder.individual()), before) << c.json;
        EXPECT_EQ(listTree(folder.root()), (std::set<std::string>{"program", "xdg", "xdg/PDF-Zerlino",
                                                                  "xdg/PDF-Zerlino/config.json"}))
            << c.json;
    }
    // These values all lie at the edge of what is allowed. They cover the upper limits,
    // "overwrite", a mode list with mixed spacing and an empty configMode, and validateConfig must
    // return no error for them.
    AppConfig atTheEdges;
    atTheEdges.BlankPageTolerance = 100;
    atTheEdges.SplitPagesCount = kMaxSplitPagesCount;
    atTheEdges.FileConflictMode = "overwrite";
    atTheEdges.ServiceWatchMode = "text, ocr,qr";
    atTheEdges.ConfigMode = "";
    EXPECT_FALSE(validateConfig(atTheEdges));
    // The refusal text is the warning's description without the file path and without the fallback
    // that would apply.
    EXPECT_EQ(validateConfig([] {
                  AppConfig c;
                  c.BlankPageTolerance = 500;
                  return c;
              }())->text,
              "Ungültige Einstellung blankPageTolerance: 500 liegt nicht im erlaubten Bereich von 0 bis 100");
}

}  // namespace
}  // namespace zerlino
