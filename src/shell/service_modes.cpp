#include "shell/service_modes.h"

#include "core/util/diag.h"

namespace zerlino {

namespace {

// Until this build can talk to systemd every service action ends here: the
// text goes to standard error as well, because the service log is a file the
// person at the terminal does not see.
Result<> notAvailable() {
    const char* text = "systemd service control is not available in this build";
    diagLine(text);
    return fail(text);
}

}  // namespace

Result<> installService(App&, const ServiceInstallRequest&) { return notAvailable(); }
Result<> uninstallService(App&) { return notAvailable(); }
Result<> changeServiceStartType(App&, const std::string&) { return notAvailable(); }
Result<> startService(App&) { return notAvailable(); }
Result<> stopService(App&) { return notAvailable(); }
Result<> runService(App&, const ServiceCallback&, const ServiceCallback&) { return notAvailable(); }

}  // namespace zerlino
