#include <pthread.h>
#include <signal.h>
#include <systemd/sd-daemon.h>

#include <cerrno>

#include "core/service/service.h"
#include "platform/linux_platform.h"

namespace zerlino {

namespace {

// Inside a process that systemd started: state reports become sd_notify
// messages (harmless when NOTIFY_SOCKET is not set), and SIGTERM (stop and
// shutdown alike), SIGINT and SIGHUP arrive as control requests by sigwait.
class SystemdServiceHost final : public ServiceHost {
public:
    SystemdServiceHost() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    }
    ~SystemdServiceHost() override { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

    void report(ServiceState state) override {
        switch (state) {
            case ServiceState::StartPending: sd_notify(0, "STATUS=Service is starting..."); break;
            case ServiceState::Running: sd_notify(0, "READY=1\nSTATUS=Service is running."); break;
            case ServiceState::StopPending: sd_notify(0, "STOPPING=1\nSTATUS=Service stop requested."); break;
        }
    }

    ControlRequest waitForControl() override {
        for (;;) {
            int sig = 0;
            if (sigwait(&signals_, &sig) != 0) continue;
            if (sig == SIGTERM || sig == SIGINT) return {ControlRequest::Stop, sig};
            return {ControlRequest::Other, sig};
        }
    }

private:
    sigset_t signals_{};
    sigset_t previous_{};
};

}  // namespace

std::unique_ptr<ServiceHost> makeSystemdServiceHost() { return std::make_unique<SystemdServiceHost>(); }

}  // namespace zerlino
