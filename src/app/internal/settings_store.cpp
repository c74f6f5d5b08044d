// The settings operations of App: thin front ends over the settings store
// and its modes, with the App's settings places.
#include "app/internal/backend.h"
#include "app/internal/settings_store.h"

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/config_modes.h"
#include "core/config/legacy_store.h"
#include "core/util/cancel.h"

namespace zerlino {

namespace {

constexpr const char* kImportDebugFile = "import_debug.txt";
const std::vector<Dialogs::Filter> kJsonFilter = {{"JSON Dateien (*.json)", "*.json"}};

Result<Dialogs*> requireDialogs(const std::shared_ptr<Dialogs>& dialogs) {
    if (!dialogs) return fail("Kein Programmfenster geöffnet: der Dateidialog kann nicht angezeigt werden");
    return dialogs.get();
}

}  // namespace

Result<AppConfig> SettingsStore::LoadConfig() { return backend_.loadSettings(); }

Result<> SettingsStore::SaveConfig(const nlohmann::json& patch) { return SavePatch(backend_.settings().places, patch); }

Result<std::string> SettingsStore::ConfigFilePath() { return GetConfigPath(backend_.settings().places); }

Result<std::string> SettingsStore::ShowConfig() {
    const AppConfig config = ZR_TRY(LoadConfig());
    return serializeConfig(config);
}

Result<AppConfig> SettingsStore::changedConfig(const AppConfig& config, const nlohmann::json& change) {
    ParsedConfig changed = parseConfig(change.dump(), config);
    if (changed.error) return std::unexpected(*changed.error);
    if (auto invalid = validateConfig(changed.config)) return std::unexpected(*invalid);
    return std::move(changed.config);
}

bool SettingsStore::IsFirstStart() { return isFirstStart(backend_.settings().places); }

Result<ConfigStatus> SettingsStore::GetConfigStatus() { return configStatus(backend_.settings().places); }

Result<> SettingsStore::SwitchConfigMode(const std::string& mode) { return switchConfigMode(backend_.settings().places, mode); }

Result<> SettingsStore::ExportConfig() {
    Dialogs* dialogs = ZR_TRY(requireDialogs(backend_.platform().dialogs));
    std::string target = ZR_TRY(dialogs->saveFile("Konfiguration exportieren", "config.json", kJsonFilter));
    if (target.empty()) return fail(ErrorKind::Cancelled, kCancelledText);  // the UI knows this text
    return exportConfig(backend_.settings().places, target);
}

Result<AppConfig> SettingsStore::ImportConfig() {
    Dialogs* dialogs = ZR_TRY(requireDialogs(backend_.platform().dialogs));
    std::string source = ZR_TRY(dialogs->openFile("Konfiguration importieren", kJsonFilter));
    if (source.empty()) return fail(ErrorKind::Cancelled, kCancelledText);  // the UI knows this text
    return importConfig(backend_.settings().places, source, backend_.settings().warnings);
}

bool SettingsStore::DetectLegacySettings() {
    if (!backend_.platform().legacy) return false;
    auto values = readLegacyRegistrySettings(*backend_.platform().legacy, getExeDirLogPath(kImportDebugFile));
    return values && !values->empty();
}

Result<AppConfig> SettingsStore::ImportLegacySettings() {
    if (!backend_.platform().legacy) return fail(ErrorKind::NotFound, "Keine Einstellungen einer früheren Version gefunden");
    auto values = readLegacyRegistrySettings(*backend_.platform().legacy, getExeDirLogPath(kImportDebugFile));
    if (!values) return std::unexpected(values.error());
    LegacyImport imported = mapLegacySettings(*values);
    ZR_TRY_VOID(Save(backend_.settings().places, imported.config));
    std::lock_guard lock(importLogsMutex_);
    importLogs_ = std::move(imported.lines);
    return std::move(imported.config);
}

std::vector<std::string> SettingsStore::GetImportLogs() {
    std::lock_guard lock(importLogsMutex_);
    return std::exchange(importLogs_, {});
}

}  // namespace zerlino
