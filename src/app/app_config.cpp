// The settings operations of App: thin front ends over the settings store
// and its modes, with the process's own settings places.
#include "app/app.h"
#include "core/config/config_modes.h"
#include "core/config/legacy_store.h"

namespace zerlino {

namespace {
constexpr const char* kImportDebugFile = "import_debug.txt";
}

Result<AppConfig> App::LoadConfig() {
    LoadResult loaded = Load();
    if (loaded.error) return std::unexpected(*loaded.error);
    return std::move(loaded.config);
}

Result<> App::SaveConfig(const AppConfig& config) { return Save(config); }

bool App::IsFirstStart() { return isFirstStart(currentConfigPlaces()); }

Result<ConfigStatus> App::GetConfigStatus() { return configStatus(currentConfigPlaces()); }

Result<> App::SwitchConfigMode(const std::string& mode) { return switchConfigMode(currentConfigPlaces(), mode); }

Result<> App::ExportConfig() { return exportConfig(currentConfigPlaces(), platform_.dialogs.get()); }

Result<AppConfig> App::ImportConfig() { return importConfig(currentConfigPlaces(), platform_.dialogs.get()); }

bool App::DetectLegacySettings() {
    auto values = readLegacyRegistrySettings(*platform_.legacy, getExeDirLogPath(kImportDebugFile));
    return values && !values->empty();
}

Result<AppConfig> App::ImportLegacySettings() {
    auto values = readLegacyRegistrySettings(*platform_.legacy, getExeDirLogPath(kImportDebugFile));
    if (!values) return std::unexpected(values.error());
    LegacyImport imported = mapLegacySettings(*values);
    ZR_TRY_VOID(Save(imported.config));
    std::lock_guard lock(importLogsMutex_);
    importLogs_ = std::move(imported.lines);
    return std::move(imported.config);
}

std::vector<std::string> App::GetImportLogs() {
    std::lock_guard lock(importLogsMutex_);
    return std::exchange(importLogs_, {});
}

}  // namespace zerlino
