#pragma once
// The service side of pdf-zerlino: one administrative action on the systemd
// service per run, or the run as the service itself. The run-mode logic
// (entry.cpp) decides which one runs, logs its result and picks the exit code.

#include <functional>
#include <string>

#include "core/util/error.h"

namespace zerlino {

class App;

struct ServiceInstallRequest {
    std::string executable;    // full path of the running program
    std::string configFolder;  // settings folder the service is started with (-configPath)
    std::string user;          // account the service runs as; empty when none was handed over
    std::string startType;     // passed on unchecked: auto_delayed, auto, manual or disabled
};

// Called by the service runner; an error is reported to the service manager.
using ServiceCallback = std::function<Result<>()>;

Result<> installService(App& app, const ServiceInstallRequest& request);
Result<> uninstallService(App& app);
Result<> changeServiceStartType(App& app, const std::string& startType);
Result<> startService(App& app);
Result<> stopService(App& app);

// Runs as the service until the service manager stops it: `start` when the
// service is started, `stop` when it is stopped (each possibly several times).
// Returns when the service has ended.
Result<> runService(App& app, const ServiceCallback& start, const ServiceCallback& stop);

}  // namespace zerlino
