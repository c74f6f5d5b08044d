#pragma once
// The background service: its identity, the service manager that installs
// and controls it, and the control handler that runs inside the service
// process. The systemd implementations and their factories live in
// src/platform/ (linux_platform.h); tests hand in fakes.

#include <functional>
#include <memory>
#include <string>

#include "core/util/error.h"

namespace zerlino {

inline constexpr const char* kServiceName = "DEZEdududiService";
inline constexpr const char* kServiceDisplayName = "PDF-Zerlino Ordnerüberwachung";
inline constexpr const char* kServiceDescription =
    "Überwacht konfigurierte Ordner und verarbeitet PDFs automatisch im Hintergrund.";

// What an installation needs. The account is the system account the
// service runs as; empty means root. No password: the service manager
// starts the process as that account without one.
struct ServiceInstall {
    std::string program;       // absolute path of pdf-zerlino
    std::string configFolder;  // handed to the service as -configPath
    std::string account;
    std::string startType;     // "auto_delayed", "auto", "manual", "disabled"; others count as "auto_delayed"
};

// Installs and controls the service. The changing operations need
// administrator rights (they run in the elevated control runs); the two
// queries do not.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    virtual Result<> install(const ServiceInstall& request) = 0;
    virtual Result<> uninstall() = 0;
    // A start type outside the four known texts changes nothing.
    virtual Result<> changeStartType(const std::string& startType) = 0;
    virtual Result<> start() = 0;
    virtual Result<> stop() = 0;
    // "Running", "Stopped", "Unknown" or "NotInstalled"; never fails.
    virtual std::string status() = 0;
    // "auto_delayed", "auto", "manual", "disabled" or "Unknown"; never fails.
    virtual std::string startType() = 0;
};

// ---- inside the service process ----

enum class ServiceState { StartPending, Running, StopPending };

struct ControlRequest {
    enum Kind { Stop, Shutdown, Interrogate, Other } kind = Stop;
    int code = 0;  // the platform's number for the request (a signal number on Linux)
};

// The service manager as the running service sees it: where state reports
// go and where control requests come from.
class ServiceHost {
public:
    virtual ~ServiceHost() = default;
    virtual void report(ServiceState state) = 0;
    // Blocks until the next control request.
    virtual ControlRequest waitForControl() = 0;
};

using ServiceFn = std::function<Result<>()>;
class ServiceLog;  // core/service/logger.h

// The control handler: reports start pending, runs `start`, reports running
// and handles control requests until a stop or shutdown, which runs `stop`.
// A failing start is logged and ends the service.
void Execute(ServiceHost& host, ServiceLog& log, const ServiceFn& start, const ServiceFn& stop);

// Runs the process as the service until it is stopped.
Result<> RunService(ServiceHost& host, ServiceLog& log, const ServiceFn& start, const ServiceFn& stop);

}  // namespace zerlino
