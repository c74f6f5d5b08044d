#pragma once
// Service control: installing, removing, starting and stopping the
// background service and choosing how it starts, each through an elevated
// run of pdf-zerlino; its state as the platform's service manager reports
// it. App's service operations are this class's.

#include <string>

#include "core/util/error.h"

namespace zerlino {

class Backend;

class ServiceControl {
public:
    explicit ServiceControl(Backend& backend) : backend_(backend) {}

    Result<> InstallService(const std::string& user, const std::string& password, const std::string& startType);
    Result<> UninstallService();
    Result<> ChangeServiceStartType(const std::string& startType);
    Result<> StartService();
    Result<> StopService();
    Result<std::string> GetServiceStatus();
    Result<std::string> GetServiceStartType();

private:
    Backend& backend_;
};

}  // namespace zerlino
