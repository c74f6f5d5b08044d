#include "core/service/service.h"

#include "core/service/logger.h"

namespace zerlino {

void Execute(ServiceHost& host, const ServiceFn& start, const ServiceFn& stop) {
    host.report(ServiceState::StartPending);
    Log("Service is starting...");
    if (auto started = start(); !started) {
        LogError(started.error(), "Failed to start watcher");
        return;
    }
    host.report(ServiceState::Running);
    Log("Service is running.");
    for (;;) {
        ControlRequest request = host.waitForControl();
        switch (request.kind) {
            case ControlRequest::Stop:
            case ControlRequest::Shutdown:
                Log("Service stop requested.");
                (void)stop();
                host.report(ServiceState::StopPending);
                return;
            case ControlRequest::Interrogate:
                host.report(ServiceState::Running);
                break;
            case ControlRequest::Other:
                Log("Unexpected control request #" + std::to_string(request.code));
                break;
        }
    }
}

Result<> RunService(ServiceHost& host, const ServiceFn& start, const ServiceFn& stop) {
    Log("Initializing service runtime...");
    Execute(host, start, stop);
    return {};
}

}  // namespace zerlino
