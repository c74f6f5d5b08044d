// The settings operations of App: thin front ends over the settings store
// and its modes, with the App's settings places.
#include "app/app.h"
#include "core/config/config_modes.h"
#include "core/config/legacy_store.h"

namespace zerlino {

namespace {
constexpr const char* kImportDebugFile = "import_debug.txt";
}

Result<AppConfig> App::LoadConfig() {
    LoadResult loaded = settings_.load();
    if (loaded.error) return std::unexpected(*loaded.error);
    return std::move(loaded.config);
}

Result<> App::SaveConfig(const AppConfig& config) { return Save(settings_.places, config); }

bool App::IsFirstStart() { return isFirstStart(settings_.places); }

Result<ConfigStatus> App::GetConfigStatus() { return configStatus(settings_.places); }

Result<> App::SwitchConfigMode(const std::string& mode) { return switchConfigMode(settings_.places, mode); }

Result<> App::ExportConfig() { return exportConfig(settings_.places, platform_.dialogs.get()); }

Result<AppConfig> App::ImportConfig() { return importConfig(settings_.places, platform_.dialogs.get()); }

bool App::DetectLegacySettings() {
    auto values = readLegacyRegistrySettings(*platform_.legacy, getExeDirLogPath(kImportDebugFile));
    return values && !values->empty();
}

Result<AppConfig> App::ImportLegacySettings() {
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
