#include "app/registry.h"

namespace zerlino {

void registerServiceOperations(Registry& r) {
    r.bind("InstallService", &App::InstallService, {"user", "password", "startType"});
    r.bind("UninstallService", &App::UninstallService);
    r.bind("ChangeServiceStartType", &App::ChangeServiceStartType, {"startType"});
    r.bind("StartService", &App::StartService);
    r.bind("StopService", &App::StopService);
    r.bind("GetServiceStatus", &App::GetServiceStatus);
    r.bind("GetServiceStartType", &App::GetServiceStartType);
}

}  // namespace zerlino
