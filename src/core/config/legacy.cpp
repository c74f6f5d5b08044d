/*
 * Turns the earlier release's registry values into a settings record in two steps.
 * readLegacyRegistrySettings takes the store's string values and keeps those whose names match the
 * kLegacyValues table ignoring case, keyed by the table's spelling. mapLegacySettings then walks
 * the same table in order, copying text values and switches into a default AppConfig and writing
 * one report line per value taken. A new legacy value needs a table entry plus a case in
 * textMember or switchMember.
 */
#include <string_view>

#include "core/config/legacy_store.h"
#include "core/util/ascii.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

// Text copies the string; OnOff is on for "true" in any case; OnOffInverted is on for "false";
// OnOffReportOnly is reported but sets no member.
enum class Kind { Text, OnOff, OnOffInverted, OnOffReportOnly };

struct LegacyValue {
    const char* name;
    Kind kind;
    const char* label;  // report line: "Importiert: <label> -> <value or state>"
};

// Read in this order; the report follows it.
constexpr LegacyValue kLegacyValues[] = {
    {"DefaultTargetFolder", Kind::Text, "Standard-Ausgabeordner"},
    {"DefaultSourceFolder", Kind::Text, "Überwachungsordner (Dienst)"},
    {"Analyse_Barcode", Kind::OnOffReportOnly, "Barcode-Erkennung"},
    {"Analyse_Stempel", Kind::OnOff, "Stempel-Erkennung"},
    {"Entferne_Leere_Seiten", Kind::OnOff, "Leere Seiten entfernen"},
    {"Korrektur_Ausrichtung", Kind::OnOff, "Ausrichtung korrigieren"},
    {"Sound", Kind::OnOff, "Sound abspielen"},
    {"ZeigeVorschau", Kind::OnOffInverted, "Vorschau überspringen"},
    {"Searchword", Kind::Text, "Text-Suchwörter"},
};

// The member a legacy value sets; null for the one that only reports.
std::string* textMember(AppConfig& c, std::string_view name) {
    if (name == "DefaultTargetFolder") return &c.DefaultOutputFolder;
    if (name == "DefaultSourceFolder") return &c.ServiceWatchFolder;
    if (name == "Searchword") return &c.SearchWords;
    return nullptr;
}

// Null for Analyse_Barcode, the report-only entry, so the caller reports it without setting
// anything.
bool* switchMember(AppConfig& c, std::string_view name) {
    if (name == "Analyse_Stempel") return &c.DetectStamp;
    if (name == "Entferne_Leere_Seiten") return &c.RemoveBlankPages;
    if (name == "Korrektur_Ausrichtung") return &c.CorrectOrientation;
    if (name == "Sound") return &c.PlaySound;
    if (name == "ZeigeVorschau") return &c.SkipPreview;
    return nullptr;
}

}  // namespace

std::string getExeDirLogPath(const std::string& name) {
    std::string folder = executableFolder();
    // The bare name resolves against the working directory.
    return folder.empty() ? name : (fs::path(folder) / name).string();
}

Result<std::map<std::string, std::string>> readLegacyRegistrySettings(LegacyStore& store,
                                                                        const std::string& debugFile) {
    auto values = store.readStringValues();
    if (!values) {
        (void)writeFileAtomic(debugFile, "Failed to open registry key: " + values.error().text + "\n");
        return std::unexpected(values.error());
    }
    std::map<std::string, std::string> found;
    // Table outer, store inner: the first stored name matching ignoring ASCII case wins and is
    // keyed by the table's spelling, so mapLegacySettings can find it exactly. Example: stored
    // "sound" = "True" becomes found["Sound"] = "True".
    for (const LegacyValue& wanted : kLegacyValues) {
        for (const auto& [name, text] : *values) {
            if (equalsIgnoringAsciiCase(name, wanted.name)) {
                found.emplace(wanted.name, text);
                break;
            }
        }
    }
    return found;
}

LegacyImport mapLegacySettings(const std::map<std::string, std::string>& values) {
    LegacyImport result;
    result.config.Trays = std::vector<TrayConfig>{};
    for (const LegacyValue& legacy : kLegacyValues) {
        auto it = values.find(legacy.name);
        if (it == values.end()) continue;
        const std::string& value = it->second;
        std::string line = std::string("Importiert: ") + legacy.label + " -> ";
        if (legacy.kind == Kind::Text) {
            // An empty text is skipped without a report line, so it never clears a default such as
            // SearchWords.
            if (value.empty()) continue;
            *textMember(result.config, legacy.name) = value;
            result.lines.push_back(line + value);
            continue;
        }
        // Only "true" or "false" in any case count; anything else is off. ZeigeVorschau "False"
        // gives SkipPreview true; Sound "yes" gives off.
        bool on = legacy.kind == Kind::OnOffInverted ? toLowerAscii(value) == "false" : toLowerAscii(value) == "true";
        if (bool* member = switchMember(result.config, legacy.name)) *member = on;
        // The line is written for the report-only entry too, showing its state without changing
        // the record.
        result.lines.push_back(line + (on ? "Aktiviert" : "Deaktiviert"));
    }
    return result;
}

}  // namespace zerlino
