#include "platform/linux_platform.h"

#include "platform/wine_registry.h"

namespace zerlino {

Platform makeLinuxPlatform() {
    Platform platform;
    platform.runner = makeSystemProcessRunner();
    platform.service = makeSystemdServiceManager(platform.runner);
    platform.legacy = std::make_shared<WineLegacyStore>();
    return platform;
}

}  // namespace zerlino
