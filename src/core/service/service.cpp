/*
 * Runs the service process: RunService logs and hands over to Execute, which reports StartPending,
 * runs `start`, reports Running, then blocks on control requests until a stop or shutdown runs
 * `stop` and reports StopPending.
 */
#include "core/service/service.h"

#include "core/service/logger.h"

namespace zerlino {

void Execute(ServiceHost& host, ServiceLog& log, const ServiceFn& start, const ServiceFn& stop) {
    host.report(ServiceState::StartPending);
    log.line("Service is starting...");
    // A failed start is logged and returns without any further report to the host.
    if (auto started = start(); !started) {
        log.error(started.error(), "Failed to start watcher");
        return;
    }
    host.report(ServiceState::Running);
    log.line("Service is running.");
    for (;;) {
        ControlRequest request = host.waitForControl();
        switch (request.kind) {
            case ControlRequest::Stop:
            case ControlRequest::Shutdown:
                log.line("Service stop requested.");
                (void)stop();
                host.report(ServiceState::StopPending);
                return;
            case ControlRequest::Interrogate:
                host.report(ServiceState::Running);
                break;
            case ControlRequest::Other:
                log.line("Unexpected control request #" + std::to_string(request.code));
                break;
        }
    }
}

Result<> RunService(ServiceHost& host, ServiceLog& log, const ServiceFn& start, const ServiceFn& stop) {
    log.line("Initializing service runtime...");
    Execute(host, log, start, stop);
    // Success even when the start failed inside Execute.
    return {};
}

}  // namespace zerlino
