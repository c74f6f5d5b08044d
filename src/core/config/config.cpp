#include "core/config/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/util/ascii.h"
#include "core/util/diag.h"
#include "core/util/files.h"
#include "core/util/utf8.h"

namespace zerlino {

namespace {

constexpr const char* kSettingsFolderName = "PDF-Zerlino";
constexpr const char* kSettingsFileName = "config.json";


// ---- members ---------------------------------------------------------------

// Every member with its JSON key, in file order. `Config` is AppConfig or
// const AppConfig; `f(key, member)` is called for each.
template <class Config, class F>
void forEachMember(Config& c, F&& f) {
    f("defaultOutputFolder", c.DefaultOutputFolder);
    f("theme", c.Theme);
    f("lastMode", c.LastMode);
    f("enableDebugMode", c.EnableDebugMode);
    f("splitPagesCount", c.SplitPagesCount);
    f("searchWords", c.SearchWords);
    f("searchWordsAnnotations", c.SearchWordsAnnotations);
    f("rotateBack", c.RotateBack);
    f("removeBlankPages", c.RemoveBlankPages);
    f("blankPageTolerance", c.BlankPageTolerance);
    f("detectStamp", c.DetectStamp);
    f("detectText", c.DetectText);
    f("detectAnnotations", c.DetectAnnotations);
    f("removeMatchedAnnotations", c.RemoveMatchedAnnotations);
    f("correctOrientation", c.CorrectOrientation);
    f("playSound", c.PlaySound);
    f("processingMode", c.ProcessingMode);
    f("skipPreview", c.SkipPreview);
    f("fileConflictMode", c.FileConflictMode);
    f("enableSmartRenaming", c.EnableSmartRenaming);
    f("smartRenamingMode", c.SmartRenamingMode);
    f("smartRenamingRegex", c.SmartRenamingRegex);
    f("trays", c.Trays);
    f("enableTrayRouting", c.EnableTrayRouting);
    f("serviceWatchFolder", c.ServiceWatchFolder);
    f("serviceWatchMode", c.ServiceWatchMode);
    f("checkForUpdatesOnStart", c.CheckForUpdatesOnStart);
    f("configMode", c.ConfigMode);
    f("queueUrl", c.QueueUrl);
    f("queuePasswordFile", c.QueuePasswordFile);
    f("watcherEnqueue", c.WatcherEnqueue);
    f("queueMaxAttempts", c.QueueMaxAttempts);
    f("queueLeaseSeconds", c.QueueLeaseSeconds);
    f("patchSeparators", c.PatchSeparators);
    f("barcodeSeparators", c.BarcodeSeparators);
    f("barcodeStartPattern", c.BarcodeStartPattern);
    f("dividerPages", c.DividerPages);
    f("dividerDuplex", c.DividerDuplex);
    f("separatorKinds", c.SeparatorKinds);
}

template <class Tray, class F>
void forEachTrayMember(Tray& t, F&& f) {
    f("id", t.ID);
    f("name", t.Name);
    f("path", t.Path);
    f("enabled", t.Enabled);
}

// ---- writing ---------------------------------------------------------------

// A JSON string as the settings file has it: UTF-8 kept, control
// characters escaped, and <, >, & (and the two line separators that break
// script embedding) as \u escapes.
bool appendJsonString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            char32_t cp;
            size_t len = decodeUtf8(s, i, cp);
            if (len == 0) return false;
            std::string_view seq = s.substr(i, len);
            if (seq == "\u2028") out += "\\u2028";
            else if (seq == "\u2029") out += "\\u2029";
            else out += seq;
            i += len;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == '<' || c == '>' || c == '&') {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return true;
}

struct Writer {
    std::string out;
    std::string badMember;  // first member whose text is not valid UTF-8

    void key(std::string_view name, int depth) {
        out.append(static_cast<size_t>(depth) * 2, ' ');
        appendJsonString(out, name);
        out += ": ";
    }
    void value(std::string_view name, const std::string& v) {
        if (!appendJsonString(out, v) && badMember.empty()) badMember = name;
    }
    void value(std::string_view, bool v) { out += v ? "true" : "false"; }
    void value(std::string_view, int64_t v) { out += std::to_string(v); }
    void value(std::string_view name, const std::optional<std::vector<TrayConfig>>& trays) {
        if (!trays) {
            out += "null";
            return;
        }
        if (trays->empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < trays->size(); ++i) {
            out += "    {\n";
            bool first = true;
            forEachTrayMember((*trays)[i], [&](std::string_view trayKey, const auto& member) {
                if (!first) out += ",\n";
                first = false;
                key(trayKey, 3);
                value(std::string(name) + "[" + std::to_string(i) + "]." + std::string(trayKey), member);
            });
            out += "\n    }";
            if (i + 1 < trays->size()) out += ",";
            out += "\n";
        }
        out += "  ]";
    }
};

// ---- reading ---------------------------------------------------------------

template <class J>
std::string kindName(const J& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::object: return "Objekt";
        case nlohmann::json::value_t::array: return "Liste";
        case nlohmann::json::value_t::string: return "Text";
        case nlohmann::json::value_t::boolean: return "Wahrheitswert";
        case nlohmann::json::value_t::number_float: return "Zahl " + v.dump();
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "Zahl " + v.dump();
        default: return "unbekannter Wert";
    }
}

// Applies JSON members to a record; collects the first kind mismatch.
struct Reader {
    std::optional<Error> error;

    template <class J>
    void mismatch(const std::string& name, const char* expected, const J& v) {
        if (!error) error = Error("Feld " + name + ": " + expected + " erwartet, " + kindName(v) + " gefunden");
    }

    template <class J>
    void assign(const std::string& name, const J& v, std::string& member) {
        if (v.is_null()) return;
        if (v.is_string()) member = v.template get<std::string>();
        else mismatch(name, "Text", v);
    }
    template <class J>
    void assign(const std::string& name, const J& v, bool& member) {
        if (v.is_null()) return;
        if (v.is_boolean()) member = v.template get<bool>();
        else mismatch(name, "Wahrheitswert", v);
    }
    template <class J>
    void assign(const std::string& name, const J& v, int64_t& member) {
        if (v.is_null()) return;
        if (v.is_number_integer() && !v.is_number_unsigned()) {
            member = v.template get<int64_t>();
        } else if (v.is_number_unsigned() &&
                   v.template get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            member = static_cast<int64_t>(v.template get<uint64_t>());
        } else {
            mismatch(name, "Ganzzahl", v);
        }
    }
    template <class J>
    void assign(const std::string& name, const J& v, std::optional<std::vector<TrayConfig>>& member) {
        if (v.is_null()) {
            member.reset();
            return;
        }
        if (!v.is_array()) {
            mismatch(name, "Liste", v);
            return;
        }
        std::vector<TrayConfig> trays(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            const J& element = v[i];
            std::string elementName = name + "[" + std::to_string(i) + "]";
            if (element.is_null()) continue;
            if (!element.is_object()) {
                mismatch(elementName, "Objekt", element);
                continue;
            }
            applyObject(element, trays[i], elementName + ".",
                        [](TrayConfig& t, auto&& f) { forEachTrayMember(t, f); });
        }
        member = std::move(trays);
    }

    // Each key goes to the member of that exact name, otherwise to the first
    // member whose name matches ignoring case; later keys win.
    template <class J, class Record, class Walk>
    void applyObject(const J& object, Record& record, const std::string& prefix, Walk walk) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string& key = it.key();
            bool done = false;
            walk(record, [&](std::string_view name, auto& member) {
                if (!done && name == key) {
                    done = true;
                    assign(prefix + std::string(name), it.value(), member);
                }
            });
            walk(record, [&](std::string_view name, auto& member) {
                if (!done && equalsIgnoringAsciiCase(name, key)) {
                    done = true;
                    assign(prefix + std::string(name), it.value(), member);
                }
            });
        }
    }

    template <class J>
    void applyConfig(const J& object, AppConfig& config) {
        applyObject(object, config, "", [](AppConfig& c, auto&& f) { forEachMember(c, f); });
    }
};

// The parser's message without its "[json.exception...] " tag.
std::string parserMessage(const nlohmann::json::exception& e) {
    std::string_view what = e.what();
    if (!what.empty() && what.front() == '[') {
        auto end = what.find("] ");
        if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return std::string(what);
}

Result<nlohmann::ordered_json> parseJson(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return fail("ungültiges JSON: die Datei ist leer");
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return fail("ungültiges JSON: " + parserMessage(e));
    }
}

// ---- allowed values ----------------------------------------------------------

constexpr std::string_view kThemes[] = {"light", "dark"};
constexpr std::string_view kTabs[] = {"trennseite", "stempel", "ocr", "visuell", "watcher", "seiten", "beidseitig"};
constexpr std::string_view kConflictModes[] = {"rename", "timestamp", "skip", "overwrite"};
constexpr std::string_view kRenamingModes[] = {"auto", "expert"};
// Empty text is what an imported file without the member gives; the location
// rule reads it as "individual".
constexpr std::string_view kConfigModes[] = {"individual", "central", ""};
constexpr std::string_view kDividerKinds[] = {"blank", "dark", "coloured", "darkOrColoured"};

struct ChoiceRule {
    std::string_view key;
    std::string AppConfig::*member;
    std::span<const std::string_view> allowed;
    std::string_view fallback;
};
// The first entry of each list is the safe choice for an unknown value.
const ChoiceRule kChoiceRules[] = {
    {"theme", &AppConfig::Theme, kThemes, "light"},
    {"lastMode", &AppConfig::LastMode, kTabs, "trennseite"},
    {"fileConflictMode", &AppConfig::FileConflictMode, kConflictModes, "rename"},
    {"smartRenamingMode", &AppConfig::SmartRenamingMode, kRenamingModes, "auto"},
    {"configMode", &AppConfig::ConfigMode, kConfigModes, "individual"},
    {"dividerPages", &AppConfig::DividerPages, kDividerKinds, "blank"},
};

struct RangeRule {
    std::string_view key;
    int64_t AppConfig::*member;
    int64_t min;
    int64_t max;
};
const RangeRule kRangeRules[] = {
    {"splitPagesCount", &AppConfig::SplitPagesCount, kMinSplitPagesCount, kMaxSplitPagesCount},
    {"blankPageTolerance", &AppConfig::BlankPageTolerance, kMinBlankPageTolerance, kMaxBlankPageTolerance},
    {"queueMaxAttempts", &AppConfig::QueueMaxAttempts, kMinQueueMaxAttempts, kMaxQueueMaxAttempts},
    {"queueLeaseSeconds", &AppConfig::QueueLeaseSeconds, kMinQueueLeaseSeconds, kMaxQueueLeaseSeconds},
};

constexpr std::string_view kWatchModeKey = "serviceWatchMode";
constexpr std::string_view kWatchModeFallback = "text";
constexpr std::string_view kWatchModeAllowed =
    "eine durch Kommas getrennte Liste aus auto, text, qr, stempel, ocr, patch, barcode, divider und pagenumbers, oder pages allein";

bool allowedChoice(const ChoiceRule& rule, const std::string& value) {
    return std::find(rule.allowed.begin(), rule.allowed.end(), value) != rule.allowed.end();
}

std::string allowedList(const ChoiceRule& rule) {
    std::string out;
    for (std::string_view v : rule.allowed) {
        if (v.empty()) continue;
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

// Whether `item` takes each item of the comma-separated `text`, blanks and
// tabs around it removed (empty items included), in order; the first item it
// refuses ends the walk.
template <class ItemFn>
bool everyListItem(std::string_view text, ItemFn&& item) {
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        std::string_view one = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.remove_prefix(1);
        while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.remove_suffix(1);
        if (!item(one)) return false;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return true;
}

// The mode text of the service: mode keywords joined by commas (blanks
// around them and empty items are tolerated, as the UI's lists have them);
// "pages" only on its own. Empty text is no choice yet.
bool allowedWatchMode(std::string_view text) {
    size_t items = 0;
    bool pages = false;
    const bool known = everyListItem(text, [&](std::string_view item) {
        if (item.empty()) return true;
        ++items;
        pages = pages || item == "pages";
        return std::find(std::begin(kModeWords), std::end(kModeWords), item) != std::end(kModeWords);
    });
    return known && !(pages && items > 1);
}

constexpr std::string_view kPatchKey = "patchSeparators";
constexpr std::string_view kPatchFallback = "T, 2";
constexpr std::string_view kPatchAllowed = "eine durch Kommas getrennte Liste aus 1, 2, 3, 4, 6 und T";

// A list of patch codes: items such as "T", "Patch T", "patch-2" or
// "PATCHT" (blanks, dashes and case do not count), empty items tolerated.
bool allowedPatchList(std::string_view text) {
    return everyListItem(text, [](std::string_view item) {
        std::string squeezed;
        for (unsigned char c : item)
            if (!std::isspace(c) && c != '-' && c != '_') squeezed.push_back(static_cast<char>(std::toupper(c)));
        if (squeezed.starts_with("PATCH")) squeezed.erase(0, 5);
        return item.empty() || (!squeezed.empty() && std::find(std::begin(kPatchCodeWords), std::end(kPatchCodeWords),
                                                                squeezed) != std::end(kPatchCodeWords));
    });
}

constexpr std::string_view kSeparatorKindsKey = "separatorKinds";
constexpr std::string_view kSeparatorKindWords[] = {"patch", "barcode", "divider", "pagenumbers"};
constexpr std::string_view kSeparatorKindsAllowed =
    "eine durch Kommas getrennte Liste aus patch, barcode, divider und pagenumbers";

// The separator kinds of a single-file run: kind words joined by commas,
// blanks around them and empty items tolerated; empty text is none.
bool allowedSeparatorKinds(std::string_view text) {
    return everyListItem(text, [](std::string_view item) {
        return item.empty() || std::find(std::begin(kSeparatorKindWords), std::end(kSeparatorKindWords), item) !=
                                   std::end(kSeparatorKindWords);
    });
}

std::string rangeText(const RangeRule& rule) {
    return "erlaubten Bereich von " + std::to_string(rule.min) + " bis " + std::to_string(rule.max);
}

// ---- description ---------------------------------------------------------------

// The German label of each member and of each choice, as the window shows them.
struct MemberLabel {
    std::string_view key;
    std::string_view label;
};
constexpr MemberLabel kMemberLabels[] = {
    {"defaultOutputFolder", "Standard-Ausgabeordner"},
    {"theme", "Design (Theme)"},
    {"lastMode", "Zuletzt gewählter Reiter"},
    {"enableDebugMode", "Entwickler- & Debug-Modus aktivieren"},
    {"splitPagesCount", "Teilen nach Seiten"},
    {"searchWords", "Suchbegriffe für Text (kommagetrennt)"},
    {"searchWordsAnnotations", "Suchbegriffe für Kommentare (kommagetrennt)"},
    {"rotateBack", "Rückseiten beim Mischen um 180 Grad drehen"},
    {"removeBlankPages", "Leere Seiten automatisch entfernen"},
    {"blankPageTolerance", "Toleranz"},
    {"detectStamp", "Statt Text nach optischen QR-Codes suchen"},
    {"detectText", "Im Dokumententext suchen"},
    {"detectAnnotations", "In PDF-Kommentaren suchen"},
    {"removeMatchedAnnotations", "Gefundene Kommentare aus dem Zieldokument entfernen"},
    {"correctOrientation", "Seitenausrichtung automatisch korrigieren"},
    {"playSound", "Sound bei Start der Verarbeitung abspielen"},
    {"processingMode", "Verarbeitungsmodus"},
    {"skipPreview", "Vorschau überspringen (Direkt verarbeiten)"},
    {"fileConflictMode", "Vorhandene Ausgabedateien"},
    {"enableSmartRenaming", "Automatisches Umbenennen aktivieren"},
    {"smartRenamingMode", "Modus des automatischen Umbenennens"},
    {"smartRenamingRegex", "Regex-Muster"},
    {"trays", "Ablagen"},
    {"enableTrayRouting", "Ablagen-Routing aktivieren"},
    {"serviceWatchFolder", "Zu überwachender Ordner (für den Dienst)"},
    {"serviceWatchMode", "Verarbeitungs-Modus des Dienstes"},
    {"checkForUpdatesOnStart", "Beim Start der Anwendung automatisch nach Updates suchen"},
    {"configMode", "Konfigurations-Quelle"},
    {"queueUrl", "Adresse der gemeinsamen Warteschlange (redis://Rechner:Port)"},
    {"queuePasswordFile", "Datei mit dem Kennwort der Warteschlange"},
    {"watcherEnqueue", "Erkannte Dateien in die Warteschlange stellen statt selbst zu verarbeiten"},
    {"queueMaxAttempts", "Versuche je Auftrag, bevor er als fehlgeschlagen abgelegt wird"},
    {"queueLeaseSeconds", "Sekunden ohne Lebenszeichen, bis ein anderer Worker den Auftrag übernimmt"},
    {"patchSeparators", "Patch-Codes, die ein Trennblatt kennzeichnen (kommagetrennt)"},
    {"barcodeSeparators", "Barcode-Texte, die ein Trennblatt kennzeichnen (kommagetrennt)"},
    {"dividerPages", "Trennblätter ohne Aufdruck"},
    {"dividerDuplex", "Stapel wurde beidseitig gescannt (leere Rückseiten trennen nicht)"},
    {"barcodeStartPattern", "Regex-Muster für Barcodes, die ein Dokument beginnen (z.\u00a0B. ASN\\d+)"},
    {"separatorKinds", "Zusätzliche Trennarten der Einzeldatei-Reiter"},
};

struct ChoiceLabel {
    std::string_view key;
    std::string_view value;
    std::string_view label;
};
// "z. B." with a no-break space, as it is set in German.
constexpr ChoiceLabel kChoiceLabels[] = {
    {"theme", "light", "Hell (Standard)"},
    {"theme", "dark", "Dunkel"},
    {"lastMode", "trennseite", "Trennseite"},
    {"lastMode", "stempel", "Stempel"},
    {"lastMode", "ocr", "Suchwort"},
    {"lastMode", "visuell", "Visuell"},
    {"lastMode", "watcher", "Automatisierung"},
    {"lastMode", "seiten", "Seiten"},
    {"lastMode", "beidseitig", "Beidseitig"},
    {"fileConflictMode", "rename", "Automatisch umbenennen (Standard) – z.\u00a0B. Datei_2.pdf"},
    {"fileConflictMode", "timestamp", "Zeitstempel anhängen – z.\u00a0B. Datei_20240613_201500.pdf"},
    {"fileConflictMode", "skip", "Überspringen – vorhandene Datei bleibt unverändert"},
    {"fileConflictMode", "overwrite", "Überschreiben – vorhandene Datei wird ersetzt"},
    {"smartRenamingMode", "auto", "Einfacher Modus (Empfohlen)"},
    {"smartRenamingMode", "expert", "Experten-Modus (Regex)"},
    {"configMode", "individual", "Individuelle Konfiguration verwenden"},
    {"configMode", "central", "Zentrale Konfiguration verwenden"},
    {"dividerPages", "blank", "Leeres Blatt"},
    {"dividerPages", "dark", "Schwarzes Blatt"},
    {"dividerPages", "coloured", "Farbiges Blatt"},
    {"dividerPages", "darkOrColoured", "Schwarzes oder farbiges Blatt"},
};

std::string_view labelOf(std::string_view key) {
    for (const MemberLabel& m : kMemberLabels)
        if (m.key == key) return m.label;
    return {};
}

std::string_view choiceLabel(std::string_view key, std::string_view value) {
    for (const ChoiceLabel& c : kChoiceLabels)
        if (c.key == key && c.value == value) return c.label;
    return {};
}

template <class M>
constexpr const char* typeWord() {
    if constexpr (std::is_same_v<M, std::string>) return "text";
    else if constexpr (std::is_same_v<M, bool>) return "boolean";
    else if constexpr (std::is_same_v<M, int64_t>) return "integer";
    else return "trays";
}

// ---- places ----------------------------------------------------------------

std::string envOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

Result<fs::path> settingsFolder(const ConfigPlaces& places) {
    if (!places.folderOverride.empty()) return fs::path(places.folderOverride);
    if (!places.xdgConfigHome.empty() && fs::path(places.xdgConfigHome).is_absolute())
        return fs::path(places.xdgConfigHome) / kSettingsFolderName;
    if (!places.home.empty()) return fs::path(places.home) / ".config" / kSettingsFolderName;
    return fail("Benutzer-Konfigurationsordner unbekannt: weder $XDG_CONFIG_HOME noch $HOME ist gesetzt");
}

bool pathExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

}  // namespace

// ---- public ------------------------------------------------------------------

AppConfig emptyAppConfig() {
    AppConfig c;
    forEachMember(c, [](std::string_view, auto& member) { member = {}; });
    c.Trays.reset();
    return c;
}

std::string executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

std::string GetCentralConfigPath() {
    std::string folder = executableFolder();
    return folder.empty() ? std::string() : (fs::path(folder) / kSettingsFileName).string();
}

ConfigPlaces currentConfigPlaces(std::string folderOverride) {
    ConfigPlaces places;
    places.centralPath = GetCentralConfigPath();
    places.folderOverride = std::move(folderOverride);
    places.xdgConfigHome = envOrEmpty("XDG_CONFIG_HOME");
    places.home = envOrEmpty("HOME");
    return places;
}

Result<std::string> GetIndividualConfigPath(const ConfigPlaces& places) {
    fs::path folder = ZR_TRY(settingsFolder(places));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("mkdir " + folder.string() + ": " + ec.message());
    // create_directories is content with an existing file of that name.
    if (!fs::is_directory(folder, ec)) return fail("mkdir " + folder.string() + ": kein Ordner");
    return (folder / kSettingsFileName).string();
}

bool individualFileSaysCentral(const std::string& individualPath) {
    auto text = readRegularFile(individualPath, kMaxSettingsFileBytes);
    if (!text) return false;
    auto json = parseJson(*text);
    if (!json || !json->is_object()) return false;
    Reader reader;
    AppConfig probe = emptyAppConfig();
    // Only configMode counts; a wrong kind there means "not central".
    reader.applyObject(*json, probe, "", [](AppConfig& c, auto&& f) { f("configMode", c.ConfigMode); });
    return !reader.error && probe.ConfigMode == "central";
}

Result<std::string> GetConfigPath(const ConfigPlaces& places) {
    std::string individual = ZR_TRY(GetIndividualConfigPath(places));
    if (!pathExists(places.centralPath)) return individual;
    if (!pathExists(individual)) return places.centralPath;
    if (individualFileSaysCentral(individual)) return places.centralPath;
    return individual;
}

Result<std::string> serializeConfig(const AppConfig& config) {
    Writer w;
    w.out = "{\n";
    bool first = true;
    forEachMember(config, [&](std::string_view name, const auto& member) {
        if (!first) w.out += ",\n";
        first = false;
        w.key(name, 1);
        w.value(name, member);
    });
    w.out += "\n}";
    if (!w.badMember.empty()) return fail("Feld " + w.badMember + " enthält kein gültiges UTF-8");
    return w.out;
}

ParsedConfig parseConfig(std::string_view text, AppConfig base) {
    auto json = parseJson(text);
    if (!json) return {std::move(base), json.error()};
    if (json->is_null()) return {std::move(base), std::nullopt};
    if (!json->is_object())
        return {std::move(base), Error("ein JSON-Objekt erwartet, " + kindName(*json) + " gefunden")};
    Reader reader;
    reader.applyConfig(*json, base);
    return {std::move(base), reader.error};
}

std::optional<Error> validateConfig(const AppConfig& config) {
    const std::string prefix = "Ungültige Einstellung ";
    for (const RangeRule& rule : kRangeRules) {
        int64_t v = config.*rule.member;
        if (v < rule.min || v > rule.max)
            return Error(prefix + std::string(rule.key) + ": " + std::to_string(v) + " liegt nicht im " + rangeText(rule));
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        const std::string& v = config.*rule.member;
        if (!allowedChoice(rule, v))
            return Error(prefix + std::string(rule.key) + ": \"" + v + "\" ist nicht erlaubt (erlaubt: " +
                         allowedList(rule) + ")");
    }
    if (!allowedWatchMode(config.ServiceWatchMode))
        return Error(prefix + std::string(kWatchModeKey) + ": \"" + config.ServiceWatchMode +
                     "\" ist nicht erlaubt (erlaubt: " + std::string(kWatchModeAllowed) + ")");
    if (!allowedPatchList(config.PatchSeparators))
        return Error(prefix + std::string(kPatchKey) + ": \"" + config.PatchSeparators +
                     "\" ist nicht erlaubt (erlaubt: " + std::string(kPatchAllowed) + ")");
    if (!allowedSeparatorKinds(config.SeparatorKinds))
        return Error(prefix + std::string(kSeparatorKindsKey) + ": \"" + config.SeparatorKinds +
                     "\" ist nicht erlaubt (erlaubt: " + std::string(kSeparatorKindsAllowed) + ")");
    return std::nullopt;
}

std::vector<std::string> sanitizeConfig(AppConfig& config, const std::string& source) {
    std::vector<std::string> lines;
    auto where = [&](std::string_view key) {
        return "Warnung: Einstellung " + std::string(key) + (source.empty() ? "" : " in " + source) + ": ";
    };
    for (const RangeRule& rule : kRangeRules) {
        int64_t& v = config.*rule.member;
        if (v >= rule.min && v <= rule.max) continue;
        int64_t clamped = std::clamp(v, rule.min, rule.max);
        lines.push_back(where(rule.key) + std::to_string(v) + " liegt nicht im " + rangeText(rule) + "; es gilt " +
                        std::to_string(clamped));
        v = clamped;
    }
    for (const ChoiceRule& rule : kChoiceRules) {
        std::string& v = config.*rule.member;
        if (allowedChoice(rule, v)) continue;
        lines.push_back(where(rule.key) + "\"" + v + "\" ist unbekannt; es gilt \"" + std::string(rule.fallback) + "\"");
        v = rule.fallback;
    }
    if (!allowedWatchMode(config.ServiceWatchMode)) {
        lines.push_back(where(kWatchModeKey) + "\"" + config.ServiceWatchMode + "\" ist unbekannt; es gilt \"" +
                        std::string(kWatchModeFallback) + "\"");
        config.ServiceWatchMode = kWatchModeFallback;
    }
    if (!allowedPatchList(config.PatchSeparators)) {
        lines.push_back(where(kPatchKey) + "\"" + config.PatchSeparators + "\" ist unbekannt; es gilt \"" +
                        std::string(kPatchFallback) + "\"");
        config.PatchSeparators = kPatchFallback;
    }
    if (!allowedSeparatorKinds(config.SeparatorKinds)) {
        lines.push_back(where(kSeparatorKindsKey) + "\"" + config.SeparatorKinds + "\" ist unbekannt; es gilt \"\"");
        config.SeparatorKinds.clear();
    }
    return lines;
}

Result<> writeSettingsFile(const std::string& path, std::string_view content) {
    std::error_code ec;
    fs::path target = path;
    // Replace the file a link points at, not the link itself.
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    auto written = writeFileAtomic(target, content);
    if (written) return written;
    // A folder that lets us change the file but not add one (a central file
    // an administrator made writable): write in place.
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (::access(folder.c_str(), W_OK) == 0 || errno != EACCES || !fs::is_regular_file(target, ec)) return written;
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return fail(systemErrorText("open " + target.string(), errno));
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(systemErrorText("write " + target.string(), err));
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
    if (::close(fd) != 0) return fail(systemErrorText("close " + target.string(), errno));
    return {};
}

LoadResult Load(const ConfigPlaces& places) {
    AppConfig defaults;
    auto path = GetConfigPath(places);
    if (!path) return {defaults, wrap("Fehler beim Ermitteln des Konfigurationspfads", path.error()), {}};
    auto text = readRegularFile(*path, kMaxSettingsFileBytes);
    if (!text) {
        std::error_code ec;
        if (fs::symlink_status(*path, ec).type() == fs::file_type::not_found) {
            if (auto serialized = serializeConfig(defaults)) (void)writeSettingsFile(*path, *serialized);
            return {defaults, std::nullopt, {}};
        }
        return {defaults, wrap("Fehler beim Lesen der Konfigurationsdatei", text.error()), {}};
    }
    ParsedConfig parsed = parseConfig(*text, defaults);
    if (parsed.error) return {defaults, wrap("Fehler beim Parsen der Konfigurationsdatei", *parsed.error), {}};
    // Out-of-range values act as their nearest safe value; the file keeps
    // what the user wrote until the next save.
    std::vector<std::string> warnings = sanitizeConfig(parsed.config, *path);
    return {std::move(parsed.config), std::nullopt, std::move(warnings)};
}

Result<> Save(const ConfigPlaces& places, const AppConfig& config) {
    if (auto invalid = validateConfig(config)) return std::unexpected(*invalid);
    auto path = GetConfigPath(places);
    if (!path) return failWrapped("Fehler beim Ermitteln des Konfigurationspfads", path.error());
    auto text = serializeConfig(config);
    if (!text) return failWrapped("Fehler beim Serialisieren der Konfiguration", text.error());
    auto written = writeSettingsFile(*path, *text);
    if (!written) return failWrapped("Fehler beim Schreiben der Konfigurationsdatei", written.error());
    return {};
}

Result<> SavePatch(const ConfigPlaces& places, const nlohmann::json& patch) {
    static std::mutex saving;
    std::lock_guard lock(saving);
    if (!patch.is_object())
        return fail(ErrorKind::InvalidInput, "Einstellungen: ein JSON-Objekt erwartet, " + kindName(patch) + " gefunden");
    AppConfig names;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        bool known = false;
        forEachMember(names, [&](std::string_view name, auto&) {
            known = known || equalsIgnoringAsciiCase(name, it.key());
        });
        if (!known) return fail(ErrorKind::InvalidInput, "Unbekannte Einstellung: " + it.key());
    }
    auto path = GetConfigPath(places);
    if (!path) return failWrapped("Fehler beim Ermitteln des Konfigurationspfads", path.error());
    // The members the patch leaves alone stay as the file has them, even a
    // value outside its range that loading reads as its nearest allowed one.
    AppConfig base;
    auto text = readFile(*path);
    if (text) {
        ParsedConfig parsed = parseConfig(*text, base);
        if (parsed.error)
            return failWrapped("Fehler beim Parsen der Konfigurationsdatei",
                               Error(ErrorKind::InvalidInput, parsed.error->text));
        base = std::move(parsed.config);
    } else {
        std::error_code ec;
        if (fs::symlink_status(*path, ec).type() != fs::file_type::not_found)
            return failWrapped("Fehler beim Lesen der Konfigurationsdatei", text.error());
    }
    Reader reader;
    AppConfig changed = base;
    reader.applyConfig(patch, changed);
    if (reader.error) return std::unexpected(Error(ErrorKind::InvalidInput, reader.error->text));
    // Only the patched members are checked: the others are sanitised first.
    AppConfig checked = base;
    (void)sanitizeConfig(checked, {});
    reader.applyConfig(patch, checked);
    if (auto invalid = validateConfig(checked)) return std::unexpected(Error(ErrorKind::InvalidInput, invalid->text));
    auto serialized = serializeConfig(changed);
    if (!serialized) return failWrapped("Fehler beim Serialisieren der Konfiguration", serialized.error());
    auto written = writeSettingsFile(*path, *serialized);
    if (!written) return failWrapped("Fehler beim Schreiben der Konfigurationsdatei", written.error());
    return {};
}

nlohmann::json describeSettings() {
    const AppConfig defaults;
    nlohmann::json out = nlohmann::json::array();
    forEachMember(defaults, [&](std::string_view key, const auto& member) {
        using M = std::decay_t<decltype(member)>;
        nlohmann::json d = {{"key", key}, {"type", typeWord<M>()}, {"label", labelOf(key)}};
        if constexpr (std::is_same_v<M, std::optional<std::vector<TrayConfig>>>)
            d["default"] = member ? nlohmann::json(*member) : nlohmann::json(nullptr);
        else
            d["default"] = member;
        for (const ChoiceRule& rule : kChoiceRules) {
            if (rule.key != key) continue;
            nlohmann::json choices = nlohmann::json::array();
            for (std::string_view v : rule.allowed)
                if (!v.empty()) choices.push_back({{"value", v}, {"label", choiceLabel(key, v)}});
            d["choices"] = std::move(choices);
        }
        for (const RangeRule& rule : kRangeRules) {
            if (rule.key != key) continue;
            d["min"] = rule.min;
            d["max"] = rule.max;
        }
        if (key == kWatchModeKey) d["format"] = "modes";
        if (key == kPatchKey) d["format"] = "patchCodes";
        if (key == kSeparatorKindsKey) d["format"] = "separatorKinds";
        out.push_back(std::move(d));
    });
    return out;
}

SettingsSource SettingsSource::forProcess(std::string folderOverride) {
    return SettingsSource{currentConfigPlaces(std::move(folderOverride)), {}};
}

LoadResult SettingsSource::load() const {
    LoadResult loaded = Load(places);
    for (const std::string& line : loaded.warnings) warnings ? warnings(line) : diagLine(line);
    if (overlay) overlay(loaded.config);
    return loaded;
}

// ---- JSON of the bound operations -------------------------------------------

void to_json(nlohmann::json& j, const TrayConfig& tray) {
    j = nlohmann::json::object();
    forEachTrayMember(tray, [&](std::string_view name, const auto& member) { j[std::string(name)] = member; });
}

void to_json(nlohmann::json& j, const AppConfig& config) {
    j = nlohmann::json::object();
    forEachMember(config, [&](std::string_view name, const auto& member) {
        using M = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<M, std::optional<std::vector<TrayConfig>>>) {
            j[std::string(name)] = member ? nlohmann::json(*member) : nlohmann::json(nullptr);
        } else {
            j[std::string(name)] = member;
        }
    });
}

void from_json(const nlohmann::json& j, AppConfig& config) {
    if (j.is_null()) return;
    if (!j.is_object())
        throw nlohmann::json::type_error::create(302, "ein JSON-Objekt erwartet, " + kindName(j) + " gefunden", &j);
    Reader reader;
    AppConfig result = config;
    reader.applyConfig(j, result);
    if (reader.error) throw nlohmann::json::type_error::create(302, reader.error->text, &j);
    config = std::move(result);
}

}  // namespace zerlino
