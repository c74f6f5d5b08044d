/*
 * Assembles the Linux Platform: the log, a system process runner, and a systemd service manager
 * sharing that runner and log, plus the Wine legacy store.
 */
#include "platform/linux_platform.h"

#include "platform/wine_registry.h"

namespace zerlino {

Platform makeLinuxPlatform(std::shared_ptr<ServiceLog> log) {
    Platform platform;
    platform.log = log;
    platform.runner = makeSystemProcessRunner();
    platform.service = makeSystemdServiceManager(platform.runner, std::move(log));
    platform.legacy = std::make_shared<WineLegacyStore>();
    return platform;
}

}  // namespace zerlino
