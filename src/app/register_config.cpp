#include "app/contract.h"
#include "app/registry.h"
#include "core/config/config_modes.h"

namespace zerlino {

void registerConfigOperations(Registry& r) {
    r.bind("LoadConfig", &App::LoadConfig);
    r.bind("SaveConfig", &App::SaveConfig, {"patch"});
    r.bind("IsFirstStart", &App::IsFirstStart);
    r.bind("GetConfigStatus", &App::GetConfigStatus);
    r.bind("SwitchConfigMode", &App::SwitchConfigMode, {"mode"});
    r.bind("ExportConfig", &App::ExportConfig);
    r.bind("ImportConfig", &App::ImportConfig);
    r.bind("DetectLegacySettings", &App::DetectLegacySettings);
    r.bind("ImportLegacySettings", &App::ImportLegacySettings);
    r.bind("GetImportLogs", &App::GetImportLogs);
    // The description of settings, operations, modes and errors for the window.
    r.add("DescribeContract", {{}, "object"}, [](App&, const nlohmann::json& args) -> Result<nlohmann::json> {
        if (!args.is_array() || !args.empty())
            return fail(ErrorKind::InvalidInput, "Ungültige Argumente für DescribeContract: erwartet 0 Argument(e)");
        return describeContract();
    });
}

}  // namespace zerlino
