// The settings operations of App: thin front ends over the settings store
// and its modes, with the App's settings places.
#include "app/app.h"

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

Result<AppConfig> App::LoadConfig() {
    LoadResult loaded = settings_.load();
    if (loaded.error) return std::unexpected(*loaded.error);
    return std::move(loaded.config);
}

Result<> App::SaveConfig(const nlohmann::json& patch) { return SavePatch(settings_.places, patch); }

Result<std::string> App::ConfigFilePath() { return GetConfigPath(settings_.places); }

Result<std::string> App::ShowConfig() {
    const AppConfig config = ZR_TRY(LoadConfig());
    return serializeConfig(config);
}

Result<AppConfig> App::changedConfig(const AppConfig& config, const nlohmann::json& change) {
    ParsedConfig changed = parseConfig(change.dump(), config);
    if (changed.error) return std::unexpected(*changed.error);
    if (auto invalid = validateConfig(changed.config)) return std::unexpected(*invalid);
    return std::move(changed.config);
}

bool App::IsFirstStart() { return isFirstStart(settings_.places); }

Result<ConfigStatus> App::GetConfigStatus() { return configStatus(settings_.places); }

Result<> App::SwitchConfigMode(const std::string& mode) { return switchConfigMode(settings_.places, mode); }

Result<> App::ExportConfig() {
    Dialogs* dialogs = ZR_TRY(requireDialogs(platform_.dialogs));
    std::string target = ZR_TRY(dialogs->saveFile("Konfiguration exportieren", "config.json", kJsonFilter));
    if (target.empty()) return fail(ErrorKind::Cancelled, kCancelledText);  // the UI knows this text
    return exportConfig(settings_.places, target);
}

Result<AppConfig> App::ImportConfig() {
    Dialogs* dialogs = ZR_TRY(requireDialogs(platform_.dialogs));
    std::string source = ZR_TRY(dialogs->openFile("Konfiguration importieren", kJsonFilter));
    if (source.empty()) return fail(ErrorKind::Cancelled, kCancelledText);  // the UI knows this text
    return importConfig(settings_.places, source);
}

bool App::DetectLegacySettings() {
    if (!platform_.legacy) return false;
    auto values = readLegacyRegistrySettings(*platform_.legacy, getExeDirLogPath(kImportDebugFile));
    return values && !values->empty();
}

Result<AppConfig> App::ImportLegacySettings() {
    if (!platform_.legacy) return fail(ErrorKind::NotFound, "Keine Einstellungen einer früheren Version gefunden");
    auto values = readLegacyRegistrySettings(*platform_.legacy, getExeDirLogPath(kImportDebugFile));
    if (!values) return std::unexpected(values.error());
    LegacyImport imported = mapLegacySettings(*values);
    ZR_TRY_VOID(Save(settings_.places, imported.config));
    std::lock_guard lock(importLogsMutex_);
    importLogs_ = std::move(imported.lines);
    return std::move(imported.config);
}

std::vector<std::string> App::GetImportLogs() {
    std::lock_guard lock(importLogsMutex_);
    return std::exchange(importLogs_, {});
}

}  // namespace zerlino
