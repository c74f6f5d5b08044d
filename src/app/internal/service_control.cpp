// The window's service operations. Changes to the service need
// administrator rights: they start pdf-zerlino itself through pkexec with
// one control switch and wait for it. The account name travels as an
// argument; no password is asked for, written or kept, since systemd
// starts the service as that account without one.

#include <filesystem>
#include <string>
#include <vector>

#include "app/internal/backend.h"
#include "app/internal/service_control.h"
#include "app/platform.h"
#include "core/config/config.h"
#include "core/service/service.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

namespace fs = std::filesystem;

// pdf-zerlino in the folder of the running program (which may be zerlino).
std::string controlProgram() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "pdf-zerlino";
    return (self.parent_path() / "pdf-zerlino").string();
}

// The folder of the active settings file. Every control run gets it, so
// its lines land in the same service.log as the window's and the service's.
std::string settingsFolder(const ConfigPlaces& places) {
    auto config = GetConfigPath(places);
    if (!config) return ".";
    std::string folder = fs::path(*config).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Runs pdf-zerlino elevated and waits. pkexec ends with the program's own
// exit code, so a failed control run is reported and not taken for success.
Result<> runAsAdmin(ProcessRunner& runner, const std::vector<std::string>& args) {
    std::vector<std::string> argv{controlProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto outcome = runner.run("pkexec", argv);
    if (!outcome) return failWrapped("Fehler bei der Administrator-Bestätigung", outcome.error());
    switch (outcome->exitCode) {
        case 0: return {};
        case 126: return fail("Fehler bei der Administrator-Bestätigung: vom Benutzer abgebrochen");
        case 127: {
            std::string why = trimmed(outcome->output);
            return fail("Fehler bei der Administrator-Bestätigung: " + (why.empty() ? "nicht erteilt" : why));
        }
        default:
            return fail("Fehler bei der Dienstaktion (Exit-Code " + std::to_string(outcome->exitCode) +
                        "), Einzelheiten in service.log");
    }
}

}  // namespace

Result<> ServiceControl::InstallService(const std::string& user, const std::string& /*password: never needed*/,
                             const std::string& startType) {
    std::vector<std::string> args{"-install", "-configPath=" + settingsFolder(backend_.settings().places),
                                  "-startType=" + startType};
    if (!user.empty()) args.push_back("-account=" + user);
    return runAsAdmin(*ZR_TRY(backend_.runner()), args);
}

Result<> ServiceControl::UninstallService() {
    return runAsAdmin(*ZR_TRY(backend_.runner()), {"-uninstall", "-configPath=" + settingsFolder(backend_.settings().places)});
}

Result<> ServiceControl::ChangeServiceStartType(const std::string& startType) {
    return runAsAdmin(*ZR_TRY(backend_.runner()),
                      {"-change-starttype", "-configPath=" + settingsFolder(backend_.settings().places),
                       "-startType=" + startType});
}

Result<> ServiceControl::StartService() {
    return runAsAdmin(*ZR_TRY(backend_.runner()), {"-start", "-configPath=" + settingsFolder(backend_.settings().places)});
}

Result<> ServiceControl::StopService() {
    return runAsAdmin(*ZR_TRY(backend_.runner()), {"-stop", "-configPath=" + settingsFolder(backend_.settings().places)});
}

Result<std::string> ServiceControl::GetServiceStatus() {
    return backend_.platform().service ? backend_.platform().service->status() : std::string("Unknown");
}

Result<std::string> ServiceControl::GetServiceStartType() {
    return backend_.platform().service ? backend_.platform().service->startType() : std::string("Unknown");
}

}  // namespace zerlino
