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

// The systemd service manager; `runner` starts systemctl.
std::shared_ptr<ServiceManager> makeSystemdServiceManager(std::shared_ptr<ProcessRunner> runner);

// Runner, systemd service manager and the Wine-prefix reader of the earlier
// release's settings; no dialogs and no window.
Platform makeLinuxPlatform();

}  // namespace zerlino
