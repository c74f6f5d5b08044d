#include "app/registry.h"
#include "core/config/config_modes.h"

namespace zerlino {

void registerConfigOperations(Registry& r) {
    r.bind("LoadConfig", &App::LoadConfig);
    r.bind("SaveConfig", &App::SaveConfig);
    r.bind("IsFirstStart", &App::IsFirstStart);
    r.bind("GetConfigStatus", &App::GetConfigStatus);
    r.bind("SwitchConfigMode", &App::SwitchConfigMode);
    r.bind("ExportConfig", &App::ExportConfig);
    r.bind("ImportConfig", &App::ImportConfig);
    r.bind("DetectLegacySettings", &App::DetectLegacySettings);
    r.bind("ImportLegacySettings", &App::ImportLegacySettings);
    r.bind("GetImportLogs", &App::GetImportLogs);
}

}  // namespace zerlino
