/*
 * Tests for importing settings from a Wine registry. readWineRegistryKey parses user.reg text and
 * returns one key's string values in file order. WineLegacyStore finds the file through WINEPREFIX
 * or the home folder and reads it. readLegacyRegistrySettings picks the known names from any
 * LegacyStore and writes a debug note when reading fails. mapLegacySettings turns the picked
 * values into an AppConfig plus report lines. FakeLegacyStore lets the last two run without a
 * registry file.
 */
#include <cstdlib>

#include "config/config_fixture.h"
#include "core/config/legacy_store.h"
#include "platform/wine_registry.h"

namespace zerlino {
namespace {

using namespace zerlino::testing;
using Values = std::vector<std::pair<std::string, std::string>>;

// The header lines precede the sections. Key headers in the file text write each backslash twice,
// while callers pass the key path with single backslashes.
const std::string kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";

std::string userReg(const std::string& body) { return kHeader + body; }

// Each case puts its lines under the wanted key and then adds a subkey whose "Inner" value must
// not appear. This shows that reading stops at the next section header and that subkeys are not
// merged in.
TEST(WineRegistry, ReadsTheStringValuesOfTheKey) {
    struct Case {
        const char* what;
        std::string section;  // lines after the key header
        Values expected;
    };
    // These are the expected results. Quoted strings undo backslash, quote, tab, newline and
    // numeric escapes. A str(2) value keeps its %VAR% text unexpanded. The hex(2) and hex(1) forms
    // are read as text across continuation lines. dword, binary, multi-string and default (@)
    // values are skipped. A NUL ends the text, and each malformed line is skipped on its own.
    const Case cases[] = {
        {"plain strings", "\"DefaultTargetFolder\"=\"C:\\\\Scans\\\\Ausgang\"\n\"Sound\"=\"true\"\n",
         {{"DefaultTargetFolder", "C:\\Scans\\Ausgang"}, {"Sound", "true"}}},
        {"escapes", R"("A"="say \"hi\"\tand\nbye\101")" "\n", {{"A", "say \"hi\"\tand\nbyeA"}}},
        {"non-ASCII as \\x units", R"("Searchword"="R\x00fcckgabe, \x20ac \xd83d\xde00")" "\n",
         {{"Searchword", "Rückgabe, € 😀"}}},
        {"\\x followed by a hex letter uses four digits", R"("A"="\x00fcb")" "\n", {{"A", "üb"}}},
        {"raw UTF-8", "\"Searchword\"=\"Lieferschein, Größe\"\n", {{"Searchword", "Lieferschein, Größe"}}},
        {"environment references kept", R"("DefaultSourceFolder"=str(2):"%USERPROFILE%\\Scans")" "\n",
         {{"DefaultSourceFolder", "%USERPROFILE%\\Scans"}}},
        {"hex forms with continuation lines",
         "\"DefaultSourceFolder\"=hex(2):25,00,41,00,\\\n  25,00,00,00\n\"Sound\"=hex(1):74,00,72,00\n",
         {{"DefaultSourceFolder", "%A%"}, {"Sound", "tr"}}},
        {"other types skipped",
         "\"Dword\"=dword:00000001\n\"Bin\"=hex:01,02,\\\n  03\n\"Multi\"=str(7):\"a\\0b\\0\"\n@=\"default\"\n\"S\"=\"x\"\n",
         {{"S", "x"}}},
        {"a NUL ends the text", R"("A"="ab\0cd")" "\n", {{"A", "ab"}}},
        {"garbage lines skipped",
         "\"Broken=\"x\"\n\"Unterminated\"=\"abc\nnonsense \x01\xff\n\"Good\"=\"y\"\n\"NoValue\"\n",
         {{"Good", "y"}}},
        {"empty value", "\"Searchword\"=\"\"\n", {{"Searchword", ""}}},
    };
    for (const auto& c : cases) {
        std::string text = userReg("[Software\\\\PDF-Zerlino] 1700000000\n#time=1da0b9f4a5c1e2a\n" + c.section +
                                   "\n[Software\\\\PDF-Zerlino\\\\Sub] 1700000000\n\"Inner\"=\"no\"\n");
        auto values = readWineRegistryKey(text, "Software\\PDF-Zerlino", "user.reg");
        ASSERT_TRUE(values) << c.what << ": " << values.error().text;
        EXPECT_EQ(*values, c.expected) << c.what;
    }
}

TEST(WineRegistry, FindsTheKeyIgnoringCaseAndLineEnds) {
    // The key name is matched ignoring case, CRLF line ends are accepted, and a value with the
    // same name under another key is not taken.
    std::string text = userReg("[Software\\\\Other] 1\r\n\"Sound\"=\"false\"\r\n\r\n[software\\\\pdf-zerlino] 2\r\n"
                               "\"Sound\"=\"true\"\r\n");
    auto values = readWineRegistryKey(text, "Software\\PDF-Zerlino", "user.reg");
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (Values{{"Sound", "true"}}));
}

// A missing file gives the open error. A file without the key gives "not found" with the path.
// Empty text or text that lacks the registry header is rejected as not a Wine registry file, even
// when the key's header appears in it.
TEST(WineRegistry, AMissingKeyOrFileCannotBeOpened) {
    ConfigFolder folder;
    fs::path reg = folder.root() / "prefix" / "user.reg";
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: no file
        std::string error;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"no file", std::nullopt,
         "Registrierungsschlüssel Software\\PDF-Zerlino kann nicht geöffnet werden: open " + reg.string() +
             ": No such file or directory"},
        {"no such key", "WINE REGISTRY Version 2\n\n[Software\\\\Wine] 1\n\"A\"=\"b\"\n",
         "Registrierungsschlüssel Software\\PDF-Zerlino nicht gefunden in " + reg.string()},
        {"garbage", "\x7f" "ELF\x02\x01\x01\0\0[Software\\\\PDF-Zerlino]\n"s,
         "Registrierungsschlüssel Software\\PDF-Zerlino kann nicht geöffnet werden: " + reg.string() +
             " ist keine Wine-Registrierungsdatei"},
        {"empty", "", "Registrierungsschlüssel Software\\PDF-Zerlino kann nicht geöffnet werden: " + reg.string() +
                          " ist keine Wine-Registrierungsdatei"},
    };
    for (const auto& c : cases) {
        // The file is removed on every pass so that the no-file case and each later case start
        // from a known state.
        fs::remove(reg);
        if (c.content) writeText(reg, *c.content);
        WineLegacyStore store(reg.string());
        auto values = store.readStringValues();
        ASSERT_FALSE(values) << c.what;
        EXPECT_EQ(values.error().text, c.error) << c.what;
    }
}

// The default WineLegacyStore reads user.reg from WINEPREFIX when that is set and non-empty, and
// otherwise from .wine under HOME, as the empty WINEPREFIX case shows.
TEST(WineRegistry, UsesTheWinePrefixElseTheHomeFolder) {
    ConfigFolder folder;
    writeText(folder.root() / "prefix" / "user.reg", userReg("[Software\\\\PDF-Zerlino] 1\n\"Sound\"=\"prefix\"\n"));
    writeText(folder.root() / "home" / ".wine" / "user.reg",
              userReg("[Software\\\\PDF-Zerlino] 1\n\"Sound\"=\"home\"\n"));
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* oldPrefix = std::getenv("WINEPREFIX");
    std::string savedPrefix = oldPrefix ? oldPrefix : "";

    ::setenv("HOME", (folder.root() / "home").c_str(), 1);
    ::setenv("WINEPREFIX", (folder.root() / "prefix").c_str(), 1);
    auto fromPrefix = WineLegacyStore().readStringValues();
    ::setenv("WINEPREFIX", "", 1);
    auto fromHome = WineLegacyStore().readStringValues();

    ::setenv("HOME", oldHome.c_str(), 1);
    if (oldPrefix) ::setenv("WINEPREFIX", savedPrefix.c_str(), 1);
    else ::unsetenv("WINEPREFIX");
    ASSERT_TRUE(fromPrefix);
    ASSERT_TRUE(fromHome);
    EXPECT_EQ(*fromPrefix, (Values{{"Sound", "prefix"}}));
    EXPECT_EQ(*fromHome, (Values{{"Sound", "home"}}));
}

class FakeLegacyStore : public LegacyStore {
public:
    // The fake returns whatever answer holds, either a success list or an error, and its initial
    // value is an empty list.
    Result<Values> answer = Values{};
    Result<Values> readStringValues() override { return answer; }
};

// Known names match ignoring case and come back under their canonical spelling, while unknown
// names are dropped. On success no debug file is written.
TEST(LegacySettings, PicksTheKnownValuesIgnoringCase) {
    ConfigFolder folder;
    FakeLegacyStore store;
    store.answer = Values{{"sound", "true"}, {"Other", "x"}, {"SEARCHWORD", "Mahnung"}, {"ZeigeVorschau", "False"}};
    auto values = readLegacyRegistrySettings(store, (folder.root() / "import_debug.txt").string());
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (std::map<std::string, std::string>{
                           {"Sound", "true"}, {"Searchword", "Mahnung"}, {"ZeigeVorschau", "False"}}));
    EXPECT_FALSE(fs::exists(folder.root() / "import_debug.txt"));

    store.answer = fail("Registrierungsschlüssel fehlt");
    // On failure the debug file is replaced as a whole, including the longer old content, by one
    // line holding the reason.
    writeText(folder.root() / "import_debug.txt", "old content that is longer than the new one\n");
    auto failed = readLegacyRegistrySettings(store, (folder.root() / "import_debug.txt").string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "Registrierungsschlüssel fehlt");
    EXPECT_EQ(readText(folder.root() / "import_debug.txt"), "Failed to open registry key: Registrierungsschlüssel fehlt\n");
    // A debug file that cannot be written does not change the outcome.
    auto unwritable = readLegacyRegistrySettings(store, (folder.root() / "missing" / "import_debug.txt").string());
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().text, "Registrierungsschlüssel fehlt");
}

// Only known settings produce report lines. A boolean is enabled only for "true" in any letter
// case, so "1" and "yes" count as disabled. ZeigeVorschau is inverted into SkipPreview. Empty text
// values are skipped without a line. Analyse_Barcode is reported but leaves the record equal to
// the defaults.
TEST(LegacySettings, MapsEachValueWithItsReportLine) {
    struct Case {
        std::map<std::string, std::string> values;
        std::function<void(AppConfig&)> expected;  // over the defaults
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{}, [](AppConfig&) {}, {}},
        {{{"Analyse_Stempel", "True"}, {"Sound", "1"}},
         [](AppConfig& c) { c.DetectStamp = true; },
         {"Importiert: Stempel-Erkennung -> Aktiviert", "Importiert: Sound abspielen -> Deaktiviert"}},
        {{{"ZeigeVorschau", "False"}}, [](AppConfig& c) { c.SkipPreview = true; },
         {"Importiert: Vorschau überspringen -> Aktiviert"}},
        {{{"ZeigeVorschau", "True"}}, [](AppConfig&) {}, {"Importiert: Vorschau überspringen -> Deaktiviert"}},
        {{{"ZeigeVorschau", ""}}, [](AppConfig&) {}, {"Importiert: Vorschau überspringen -> Deaktiviert"}},
        {{{"Searchword", ""}, {"DefaultTargetFolder", ""}}, [](AppConfig&) {}, {}},
        {{{"Analyse_Barcode", "true"}}, [](AppConfig&) {}, {"Importiert: Barcode-Erkennung -> Aktiviert"}},
        {{{"Searchword", "Mahnung, Angebot"},
          {"Korrektur_Ausrichtung", "TRUE"},
          {"Entferne_Leere_Seiten", "yes"},
          {"DefaultSourceFolder", "%USERPROFILE%\\Scan"},
          {"DefaultTargetFolder", "D:\\Ablage"}},
         [](AppConfig& c) {
             c.SearchWords = "Mahnung, Angebot";
             c.CorrectOrientation = true;
             c.ServiceWatchFolder = "%USERPROFILE%\\Scan";
             c.DefaultOutputFolder = "D:\\Ablage";
         },
         {"Importiert: Standard-Ausgabeordner -> D:\\Ablage",
          "Importiert: Überwachungsordner (Dienst) -> %USERPROFILE%\\Scan",
          "Importiert: Leere Seiten entfernen -> Deaktiviert", "Importiert: Ausrichtung korrigieren -> Aktiviert",
          "Importiert: Text-Suchwörter -> Mahnung, Angebot"}},
    };
    for (const auto& c : cases) {
        AppConfig expected;
        c.expected(expected);
        LegacyImport imported = mapLegacySettings(c.values);
        EXPECT_EQ(imported.config, expected) << ::testing::PrintToString(c.values);
        EXPECT_EQ(imported.lines, c.lines) << ::testing::PrintToString(c.values);
    }
}

}  // namespace
}  // namespace zerlino
