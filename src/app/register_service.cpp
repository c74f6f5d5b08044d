#include "app/registry.h"

namespace zerlino {

void registerServiceOperations(Registry& r) {
    r.bind("InstallService", &App::InstallService);
    r.bind("UninstallService", &App::UninstallService);
    r.bind("ChangeServiceStartType", &App::ChangeServiceStartType);
    r.bind("StartService", &App::StartService);
    r.bind("StopService", &App::StopService);
    r.bind("GetServiceStatus", &App::GetServiceStatus);
    r.bind("GetServiceStartType", &App::GetServiceStartType);
}

}  // namespace zerlino
