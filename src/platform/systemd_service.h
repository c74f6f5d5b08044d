#pragma once
// The service on systemd: a system unit DEZEdududiService.service that runs
// "pdf-zerlino -service -configPath=<folder>" as the chosen account, plus a
// timer unit for the delayed automatic start. Start types map to unit file
// states: auto enables the service, auto_delayed enables the timer (two
// minutes after boot), manual enables neither, disabled masks the service.

#include <memory>
#include <string>
#include <string_view>

#include "platform/linux_platform.h"
#include "core/service/service.h"
#include "core/util/clock.h"

namespace zerlino {

struct SystemdOptions {
    // Units installed by the administrator; not /etc/systemd/system, where
    // masking puts its link and would collide with the unit file itself.
    std::string unitDir = "/usr/local/lib/systemd/system";
    std::string systemctl = "systemctl";
    std::shared_ptr<Clock> clock;  // the pauses after stop requests; none: the system clock
    std::shared_ptr<ServiceLog> log;  // where its lines go; none: standard error
};

// One word of an ExecStart= line, quoted and escaped where systemd needs it
// (white space, quotes, backslashes, control characters; % always, and $ in
// arguments, since systemd expands variables there but not in the program).
enum class ExecWord { Program, Argument };
std::string systemdExecWord(std::string_view word, ExecWord role = ExecWord::Argument);

// The service unit and the timer unit as written by install. `request.account`
// must already be checked.
std::string serviceUnitText(const ServiceInstall& request);
std::string timerUnitText();

// A name that may stand in User= as it is: letters, digits, '_', '.', '-'
// and '@', not starting with '-'. Anything else could change the unit file.
bool isPlainAccountName(std::string_view name);

class SystemdServiceManager final : public ServiceManager {
public:
    SystemdServiceManager(std::shared_ptr<ProcessRunner> runner, SystemdOptions options = {});

    Result<> install(const ServiceInstall& request) override;
    Result<> uninstall() override;
    Result<> changeStartType(const std::string& startType) override;
    Result<> start() override;
    Result<> stop() override;
    std::string status() override;
    std::string startType() override;

    std::string serviceUnitPath() const;
    std::string timerUnitPath() const;

private:
    Result<> systemctl(const std::vector<std::string>& args);
    Result<> applyStartType(const std::string& startType);
    bool installed() const;

    std::shared_ptr<ProcessRunner> runner_;
    SystemdOptions options_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace zerlino
