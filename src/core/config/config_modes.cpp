/*
 * Answers the settings dialog's questions about the settings files and carries out its actions on
 * them: which files exist and which is active, whether this is a first start, switching between
 * central and individual mode, export and import. Every operation takes the ConfigPlaces it is
 * given and resolves paths afresh through GetConfigPath and GetIndividualConfigPath, so nothing is
 * remembered between calls. Writes go through writeSettingsFile. Export and import wrap a lower
 * error in a German context text, while switching passes errors on as they come.
 */
#include "core/config/config_modes.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/util/diag.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

// An empty path (no central file) counts as absent, and so does a filesystem error: ec takes it
// and exists then returns false.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// Serialises and writes to the individual file; errors as they come.
Result<> writeIndividual(const std::string& path, const AppConfig& config) {
    // ZR_TRY returns the serialiser's error before anything is written, so a record with text that
    // is not valid UTF-8 leaves the file untouched.
    std::string text = ZR_TRY(serializeConfig(config));
    return writeSettingsFile(path, text);
}

}  // namespace

void to_json(nlohmann::json& j, const ConfigStatus& status) {
    j = nlohmann::json{{"centralExists", status.CentralExists},
                       {"individualExists", status.IndividualExists},
                       {"activeMode", status.ActiveMode}};
}

bool isFirstStart(const ConfigPlaces& places) {
    auto path = GetConfigPath(places);
    if (!path) return false;
    std::error_code ec;
    // symlink_status instead of status, so a dangling symbolic link counts as present; a lookup
    // error gives type none rather than not_found and therefore also counts as no first start.
    return fs::symlink_status(*path, ec).type() == fs::file_type::not_found;
}

ConfigStatus configStatus(const ConfigPlaces& places) {
    ConfigStatus status;
    status.CentralExists = fileExists(places.centralPath);
    auto individual = GetIndividualConfigPath(places);
    // When the individual path cannot be determined, IndividualExists stays false, and the
    // short-circuit below never dereferences it. Example: central exists, individual exists with
    // configMode "individual" gives "individual".
    status.IndividualExists = individual && fileExists(*individual);
    // The same choice the location rule makes.
    bool central = status.CentralExists &&
                   (!status.IndividualExists || individualFileSaysCentral(*individual));
    status.ActiveMode = central ? "central" : "individual";
    return status;
}

Result<> switchConfigMode(const ConfigPlaces& places, const std::string& mode) {
    std::string individual = ZR_TRY(GetIndividualConfigPath(places));
    if (mode == "individual") {
        // Load reads the active file, which may be the central one, so switching to individual
        // copies the settings that were in use.
        AppConfig config = Load(places).config;  // the defaults when loading fails
        config.ConfigMode = "individual";
        return writeIndividual(individual, config);
    }
    if (mode == "central") {
        AppConfig config;
        // Starts from the defaults; a missing or unreadable individual file keeps them, and a
        // parse error is ignored so whatever members were read are kept.
        if (auto text = readRegularFile(individual, kMaxSettingsFileBytes)) config = parseConfig(*text, config).config;
        config.ConfigMode = "central";
        return writeIndividual(individual, config);
    }
    // Any other mode returns success without touching a file.
    return {};
}

Result<> exportConfig(const ConfigPlaces& places, const std::string& target) {
    LoadResult loaded = Load(places);
    // A failed load is refused here, although Load would hand back defaults, so an export never
    // writes defaults in place of the stored settings.
    if (loaded.error) return failWrapped("Fehler beim Laden der Konfiguration", *loaded.error);
    auto text = serializeConfig(loaded.config);
    if (!text) return failWrapped("Fehler beim Serialisieren der Konfiguration", text.error());
    auto written = writeSettingsFile(target, *text);
    if (!written) return failWrapped("Fehler beim Schreiben der Datei", written.error());
    return {};
}

Result<AppConfig> importConfig(const ConfigPlaces& places, const std::string& source, const DiagFn& warn) {
    auto text = readRegularFile(source, kMaxSettingsFileBytes);
    if (!text) return failWrapped("Fehler beim Lesen der Datei", text.error());
    ParsedConfig parsed = parseConfig(*text, emptyAppConfig());
    // A single wrong-kind member rejects the whole import, even though parseConfig took the
    // others, and nothing is saved.
    if (parsed.error) return failWrapped("Fehler beim Parsen der Konfigurationsdatei", *parsed.error);
    // Members the file lacks stay empty, but none may leave its allowed
    // values: an empty conflict rule or a page count of 0 takes its safe value.
    for (const std::string& line : sanitizeConfig(parsed.config, source)) warn ? warn(line) : diagLine(line);
    // Save writes the active file, which may be the central one, and runs validateConfig on the
    // sanitised record first.
    auto saved = Save(places, parsed.config);
    if (!saved) return failWrapped("Fehler beim Speichern der importierten Konfiguration", saved.error());
    return std::move(parsed.config);
}

}  // namespace zerlino
