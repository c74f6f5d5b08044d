#include "shell/entry.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/registry.h"
#include "core/config/config.h"
#include "core/service/logger.h"
#include "core/util/diag.h"
#include "core/util/files.h"
#include "platform/linux_platform.h"
#include "shell/command_line.h"
#include "shell/window_mode.h"

namespace zerlino {

namespace {

// The account name from the credentials file the window's service
// installation hands over. The file is deleted in every case; a password in
// it is never read, because the service runs under its account without one.
std::string takeCredentialsUser(const std::string& path) {
    std::string user;
    if (auto text = readRegularFile(path, kMaxSettingsFileBytes)) {
        auto doc = nlohmann::json::parse(*text, nullptr, false);
        if (doc.is_object()) {
            const nlohmann::json* found = nullptr;
            if (auto it = doc.find("username"); it != doc.end()) {
                found = &*it;
            } else {
                for (auto it2 = doc.begin(); it2 != doc.end(); ++it2) {
                    std::string key = it2.key();
                    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (key == "username") found = &*it2;
                }
            }
            if (found && found->is_string()) user = found->get<std::string>();
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return user;
}

Result<> install(App& app, const CommandLine& cl, const ModeHooks& hooks) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(systemErrorText("readlink /proc/self/exe", ec.value()));

    ServiceInstallRequest request;
    request.executable = exe.string();
    request.configFolder = cl.configPath;
    if (request.configFolder.empty()) {
        if (auto configFile = GetConfigPath(app.settings().places))
            request.configFolder = std::filesystem::path(*configFile).parent_path().string();
        if (request.configFolder.empty()) request.configFolder.assign(1, '.');  // no settings path known
    }
    if (!cl.creds.empty()) request.user = takeCredentialsUser(cl.creds);
    if (!cl.account.empty()) request.user = cl.account;
    request.startType = cl.startType;
    return hooks.install(app, request);
}

// One control action: its success line or its error with context, then the
// exit code. The service log stays open; the process ends right after.
int finishControl(ServiceLog& log, const Result<>& result, const char* failureContext, const char* successLine) {
    if (!result) {
        log.error(result.error(), failureContext);
        return 1;
    }
    log.line(successLine);
    return 0;
}

// The watcher operations run through the operation registry, so that any
// exception of a library stays inside the operation's boundary.
ServiceCallback watcherCallback(App& app, const char* logLine, const char* operation) {
    return [&app, logLine, operation]() -> Result<> {
        app.platform().log->line(logLine);
        auto result = callOperation(app, operation, nlohmann::json::array());
        if (!result) return std::unexpected(result.error());
        return {};
    };
}

int serviceMode(App& app, ServiceLog& log, const ModeHooks& hooks) {
    log.line("Starting PDF-Zerlino in Service Mode...");
    // Loading once creates the settings file when it is missing; the record
    // itself is not kept, every operation loads the settings again.
    if (auto loaded = app.settings().load(); loaded.error) {
        log.error(*loaded.error, "Failed to load config");
        return 1;
    }
    auto result = hooks.runService(app, watcherCallback(app, "Watcher Start Requested...", "StartServiceWatcher"),
                                   watcherCallback(app, "Watcher Stop Requested...", "StopWatcher"));
    if (!result) {
        log.error(result.error(), "Service crashed");
        return 1;
    }
    log.close();
    return 0;
}

}  // namespace

ModeHooks systemModeHooks() {
    return ModeHooks{
        .install = installService,
        .uninstall = uninstallService,
        .changeStartType = changeServiceStartType,
        .start = startService,
        .stop = stopService,
        .runService = runService,
        .window = runWindowMode,
    };
}

int runProgram(const std::vector<std::string>& args, const ModeHooks& hooks) {
    auto parsed = parseCommandLine(args);
    if (!parsed) {
        std::fprintf(stderr, "%s\n%s", parsed.error().text.c_str(), usageText().c_str());
        return 2;
    }
    const CommandLine& cl = *parsed;
    if (cl.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("pdf-zerlino %s\n", ZERLINO_VERSION);
        return 0;
    }

    SettingsSource settings = SettingsSource::forProcess(cl.configPath);
    auto log = std::make_shared<ServiceLog>();  // standard error until the file is open
    if (cl.wantsServiceLog()) {
        if (auto opened = ServiceLog::open(settings.places); opened) {
            log = std::move(*opened);
        } else if (cl.service) {
            std::fprintf(stdout, "Failed to initialize logger: %s\n", opened.error().text.c_str());
            std::fflush(stdout);
            return 1;
        }
        // Control actions go on without the file; their lines go to standard error.
    }
    App app(makeLinuxPlatform(log), std::move(settings));

    if (cl.install)
        return finishControl(*log, install(app, cl, hooks), "Failed to install service", "Service installed successfully.");
    if (cl.uninstall)
        return finishControl(*log, hooks.uninstall(app), "Failed to uninstall service", "Service uninstalled successfully.");
    if (cl.changeStartType)
        return finishControl(*log, hooks.changeStartType(app, cl.startType), "Failed to change service start type",
                             "Service start type changed successfully.");
    if (cl.start)
        return finishControl(*log, hooks.start(app), "Failed to start service", "Service started successfully.");
    if (cl.stop) return finishControl(*log, hooks.stop(app), "Failed to stop service", "Service stopped successfully.");
    if (cl.service) return serviceMode(app, *log, hooks);

    int code = hooks.window(app, cl.file);
    log->close();
    return code;
}

int runProgram(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Operations turn library exceptions into errors themselves; this only
    // keeps a stray one from ending the process without a word.
    try {
        return runProgram(args, systemModeHooks());
    } catch (const std::exception& e) {
        diagLine(std::string("Error: ") + e.what());
    } catch (...) {
        diagLine("Error: unknown exception");
    }
    return 1;
}

}  // namespace zerlino
