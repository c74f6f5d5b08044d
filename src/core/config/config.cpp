// Temporary until the settings store lands: defaults only.
#include "core/config/config.h"

namespace zerlino {

namespace {
std::string g_override;
}

void SetConfigFolderOverride(std::string folder) { g_override = std::move(folder); }
LoadResult Load() { return {}; }
Result<> Save(const AppConfig&) { return {}; }
Result<std::string> GetIndividualConfigPath() { return g_override + "/config.json"; }
std::string GetCentralConfigPath() { return {}; }
Result<std::string> GetConfigPath() { return GetIndividualConfigPath(); }

}  // namespace zerlino
