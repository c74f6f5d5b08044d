#pragma once
// The Linux implementations of App's platform interfaces, put together by
// the programs' entries. The window's dialogs and window calls come from
// src/window/ (or the page itself in browser mode) and are added there.

#include <memory>

#include "app/platform.h"
#include "core/service/service.h"

namespace zerlino {

// The process runner that really starts programs (fork/exec, no shell).
std::shared_ptr<ProcessRunner> makeSystemProcessRunner();

// The systemd service manager; `runner` starts systemctl, `log` takes its
// lines (none: standard error).
std::shared_ptr<ServiceManager> makeSystemdServiceManager(std::shared_ptr<ProcessRunner> runner,
                                                          std::shared_ptr<ServiceLog> log = nullptr);

// The service host of a process started by systemd: readiness and stopping through
// sd_notify, SIGTERM and SIGINT as stop requests, SIGHUP as an unexpected
// request. Blocks those signals for the calling thread and every thread
// started after it, so call it before any other thread exists.
std::unique_ptr<ServiceHost> makeSystemdServiceHost();

// Runner, systemd service manager and the Wine-prefix reader of the earlier
// release's settings; no dialogs and no window. Their lines go to `log`
// (none: standard error).
Platform makeLinuxPlatform(std::shared_ptr<ServiceLog> log = nullptr);

}  // namespace zerlino
