/*
 * Installs, removes, starts, stops and inspects the service by writing unit files into the
 * configured unit folder and running systemctl through the injected process runner. Every
 * systemctl call goes through systemctl(), which turns a nonzero exit into an error carrying the
 * command line and the trimmed output. applyStartType sets start types by enabling, disabling,
 * masking and unmasking the two units, and startType reads them back from `systemctl show`.
 * install rolls both units back when any step fails.
 */
#include "platform/systemd_service.h"

#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "core/service/logger.h"
#include "core/util/files.h"

namespace zerlino {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kServiceUnit = std::string(kServiceName) + ".service";
const std::string kTimerUnit = std::string(kServiceName) + ".timer";

// A string of only white space becomes empty, because the first erase already removes all of it.
std::string trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

std::string notInstalled() { return "service " + std::string(kServiceName) + " is not installed"; }

bool knownStartType(const std::string& t) {
    return t == "auto_delayed" || t == "auto" || t == "manual" || t == "disabled";
}

// key=value lines of `systemctl show`.
std::map<std::string, std::string> parseProperties(const std::string& text) {
    std::map<std::string, std::string> props;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Lines without '=' are skipped, values are trimmed and a repeated key keeps its last
        // value: "ActiveState=active" gives ActiveState → active.
        if (size_t eq = line.find('='); eq != std::string::npos) props[line.substr(0, eq)] = trim(line.substr(eq + 1));
        pos = end + 1;
    }
    return props;
}

// Only a plain name reaches the account lookup, so only such a name can later stand in User=.
Result<> checkAccount(const std::string& account) {
    if (!isPlainAccountName(account)) return fail("fehler beim Ermitteln des Benutzerkontos: ungültiger Name: " + account);
    errno = 0;
    if (!::getpwnam(account.c_str()))
        return fail("fehler beim Ermitteln des Benutzerkontos: unbekannter Benutzer: " + account);
    return {};
}

}  // namespace

std::string systemdExecWord(std::string_view word, ExecWord role) {
    // An empty word is written as a pair of quotes; otherwise it would vanish from the line.
    bool quote = word.empty();
    std::string body;
    for (char ch : word) {
        auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '%': body += "%%"; break;  // specifiers are expanded everywhere, quoted or not
            // In arguments $ is doubled so systemd keeps it literal: a$b becomes a$$b; in the
            // program word it stays single.
            case '$': body += role == ExecWord::Argument ? "$$" : "$"; break;
            case '\\': body += "\\\\"; quote = true; break;
            case '"': body += "\\\""; quote = true; break;
            case '\'': body += "\\'"; quote = true; break;
            case '\n': body += "\\n"; quote = true; break;
            case '\t': body += "\\t"; quote = true; break;
            // Space and ';' pass unchanged but force quotes, which keep them inside one word.
            case ' ': case ';': body += ch; quote = true; break;
            default:
                // Other control characters become \x escapes, for example byte 0x01 gives \x01,
                // and the word is quoted.
                if (c < 0x20 || c == 0x7f) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02x", c);
                    body += hex;
                    quote = true;
                } else {
                    body += ch;
                }
        }
    }
    // Quotes appear only when some character required them: 50% gives 50%% unquoted.
    return quote ? "\"" + body + "\"" : body;
}

bool isPlainAccountName(std::string_view name) {
    // A leading '-' is refused so the name cannot read as an option.
    if (name.empty() || name.size() > 256 || name.front() == '-') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
                  c == '-' || c == '@';
        if (!ok) return false;
    }
    return true;
}

std::string serviceUnitText(const ServiceInstall& request) {
    std::string text;
    text += "# " + std::string(kServiceDescription) + "\n";
    text += "[Unit]\n";
    text += "Description=" + std::string(kServiceDisplayName) + "\n";
    // Hot folders often lie on network shares.
    text += "After=network-online.target remote-fs.target\n";
    text += "\n[Service]\n";
    text += "Type=notify\n";
    // Prefix and folder form one word, so a folder containing a space makes the whole
    // "-configPath=…" argument one quoted word.
    text += "ExecStart=" + systemdExecWord(request.program, ExecWord::Program) + " " + systemdExecWord("-service") + " " +
            systemdExecWord("-configPath=" + request.configFolder) + "\n";
    text += "User=" + (request.account.empty() ? std::string("root") : request.account) + "\n";
    // A stop lets the document in hand be finished; systemd's default of 90 s
    // could cut a long OCR run off in the middle of writing.
    text += "TimeoutStopSec=10min\n";
    text += "\n[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

std::string timerUnitText() {
    std::string text;
    text += "[Unit]\n";
    text += "Description=" + std::string(kServiceDisplayName) + " (verzögerter Start)\n";
    text += "\n[Timer]\n";
    // Starting two minutes after boot is what the auto_delayed type gets by enabling this timer
    // instead of the service.
    text += "OnBootSec=2min\n";
    text += "Unit=" + kServiceUnit + "\n";
    text += "\n[Install]\n";
    text += "WantedBy=timers.target\n";
    return text;
}

// clock_ follows options_ in member order, so it reads the caller's clock after options_ has been
// moved in.
SystemdServiceManager::SystemdServiceManager(std::shared_ptr<ProcessRunner> runner, SystemdOptions options)
    : runner_(std::move(runner)),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : systemClock()) {
    if (!options_.log) options_.log = std::make_shared<ServiceLog>();
}

std::string SystemdServiceManager::serviceUnitPath() const { return (fs::path(options_.unitDir) / kServiceUnit).string(); }
std::string SystemdServiceManager::timerUnitPath() const { return (fs::path(options_.unitDir) / kTimerUnit).string(); }

// Only the existence of the service unit file counts; an error while checking reads as not
// installed.
bool SystemdServiceManager::installed() const {
    std::error_code ec;
    return fs::exists(serviceUnitPath(), ec);
}

// A runner failure is passed on unchanged; a nonzero exit becomes "<command>: exit status N:
// <output>", with the output part left out when empty.
Result<> SystemdServiceManager::systemctl(const std::vector<std::string>& args) {
    auto outcome = runner_->run(options_.systemctl, args);
    if (!outcome) return std::unexpected(outcome.error());
    if (outcome->exitCode == 0) return {};
    std::string command = options_.systemctl;
    for (const auto& a : args) command += " " + a;
    std::string output = trim(outcome->output);
    return fail(command + ": exit status " + std::to_string(outcome->exitCode) + (output.empty() ? "" : ": " + output));
}

// Each type stops at the first failing call, leaving earlier steps done; the last case,
// auto_delayed, disables the service and enables the timer.
Result<> SystemdServiceManager::applyStartType(const std::string& startType) {
    if (startType == "disabled") {
        ZR_TRY_VOID(systemctl({"disable", "--quiet", kServiceUnit, kTimerUnit}));
        return systemctl({"mask", "--quiet", kServiceUnit});
    }
    // Every type but disabled unmasks first, since a masked unit cannot be enabled.
    ZR_TRY_VOID(systemctl({"unmask", "--quiet", kServiceUnit}));
    if (startType == "auto") {
        ZR_TRY_VOID(systemctl({"disable", "--quiet", kTimerUnit}));
        return systemctl({"enable", "--quiet", kServiceUnit});
    }
    ZR_TRY_VOID(systemctl({"disable", "--quiet", kServiceUnit}));
    if (startType == "manual") return systemctl({"disable", "--quiet", kTimerUnit});
    return systemctl({"enable", "--quiet", kTimerUnit});
}

Result<> SystemdServiceManager::install(const ServiceInstall& request) {
    // The account is checked and an existing unit file refused before anything is written.
    if (!request.account.empty()) ZR_TRY_VOID(checkAccount(request.account));
    if (installed()) return fail("service " + std::string(kServiceName) + " already exists");

    std::error_code ec;
    fs::create_directories(options_.unitDir, ec);
    if (ec) return fail(options_.unitDir + ": " + ec.message());
    auto removeUnits = [&] {
        ::unlink(serviceUnitPath().c_str());
        ::unlink(timerUnitPath().c_str());
    };
    // Each step runs only after the previous one succeeded, so written keeps the first failure.
    auto written = writeFileAtomic(serviceUnitPath(), serviceUnitText(request));
    if (written) written = writeFileAtomic(timerUnitPath(), timerUnitText());
    // The mode is set explicitly and its result ignored; the reload lets systemd see the new units
    // before they are enabled.
    if (written) {
        ::chmod(serviceUnitPath().c_str(), 0644);
        ::chmod(timerUnitPath().c_str(), 0644);
        written = systemctl({"daemon-reload"});
    }
    // An empty or unknown start type falls back to auto_delayed.
    if (written) written = applyStartType(knownStartType(request.startType) ? request.startType : "auto_delayed");
    if (!written) {
        // Leave nothing half-installed behind.
        removeUnits();
        (void)systemctl({"daemon-reload"});
    }
    return written;
}

Result<> SystemdServiceManager::uninstall() {
    if (!installed()) return fail(notInstalled());
    // A running service gets a non-blocking stop and one second; removal goes on either way, and
    // the unmask and disable results are ignored.
    if (status() != "Stopped") {
        options_.log->line("Stopping service before uninstallation...");
        (void)systemctl({"stop", "--no-block", kServiceUnit});
        clock_->sleepFor(1s);
    }
    // Unmasking removes the mask link; disabling removes the wants links.
    (void)systemctl({"unmask", "--quiet", kServiceUnit});
    (void)systemctl({"disable", "--quiet", kServiceUnit, kTimerUnit});
    // A file already gone is fine; any other unlink failure ends uninstall before the reload.
    for (const std::string& unit : {serviceUnitPath(), timerUnitPath()}) {
        if (::unlink(unit.c_str()) != 0 && errno != ENOENT) return fail(systemErrorText("remove " + unit, errno));
    }
    return systemctl({"daemon-reload"});
}

Result<> SystemdServiceManager::changeStartType(const std::string& startType) {
    if (!installed()) return fail(notInstalled());
    // An unknown start type changes nothing and returns success.
    if (!knownStartType(startType)) return {};
    return applyStartType(startType);
}

Result<> SystemdServiceManager::start() {
    // Success means only that systemctl queued the start, not that the service runs.
    if (!installed()) return failWrapped("could not access service", Error(notInstalled()));
    // Queue the start and return without waiting for the running state.
    if (auto started = systemctl({"start", "--no-block", kServiceUnit}); !started)
        return failWrapped("could not start service", started.error());
    return {};
}

Result<> SystemdServiceManager::stop() {
    if (!installed()) return failWrapped("could not access service", Error(notInstalled()));
    if (auto stopped = systemctl({"stop", "--no-block", kServiceUnit}); !stopped)
        return failWrapped("could not send stop control", stopped.error());
    // A service still running after one second is only logged; stop succeeds either way.
    clock_->sleepFor(1s);
    if (status() != "Stopped") options_.log->line("Waiting for service to stop...");
    return {};
}

std::string SystemdServiceManager::status() {
    auto outcome = runner_->run(options_.systemctl, {"show", "--property=LoadState,ActiveState", kServiceUnit});
    // A failing query counts as not installed, like an empty or not-found LoadState.
    if (!outcome || outcome->exitCode != 0) return "NotInstalled";
    auto props = parseProperties(outcome->output);
    if (props["LoadState"].empty() || props["LoadState"] == "not-found") return "NotInstalled";
    const std::string& active = props["ActiveState"];
    if (active == "active") return "Running";
    // Transitional states such as activating or deactivating give Unknown.
    if (active == "inactive" || active == "failed") return "Stopped";
    return "Unknown";
}

std::string SystemdServiceManager::startType() {
    auto show = [&](const std::string& unit) -> std::optional<std::map<std::string, std::string>> {
        auto outcome = runner_->run(options_.systemctl, {"show", "--property=LoadState,UnitFileState", unit});
        if (!outcome || outcome->exitCode != 0) return std::nullopt;
        return parseProperties(outcome->output);
    };
    auto service = show(kServiceUnit);
    if (!service) return "Unknown";
    const std::string& load = (*service)["LoadState"];
    const std::string& file = (*service)["UnitFileState"];
    // Masking is checked first; the prefix test also accepts masked-runtime.
    if (load == "masked" || file.starts_with("masked")) return "disabled";
    if (load.empty() || load == "not-found") return "Unknown";
    // An enabled timer wins over the service's own state; a failed timer query is ignored.
    if (auto timer = show(kTimerUnit); timer && (*timer)["UnitFileState"] == "enabled") return "auto_delayed";
    if (file.starts_with("enabled")) return "auto";
    return "manual";
}

std::shared_ptr<ServiceManager> makeSystemdServiceManager(std::shared_ptr<ProcessRunner> runner,
                                                          std::shared_ptr<ServiceLog> log) {
    // Only the log is set; the unit folder, systemctl command and clock keep their defaults.
    SystemdOptions options;
    options.log = std::move(log);
    return std::make_shared<SystemdServiceManager>(std::move(runner), std::move(options));
}

}  // namespace zerlino
