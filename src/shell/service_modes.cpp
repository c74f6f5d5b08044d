#include "shell/service_modes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/app.h"
#include "core/service/logger.h"
#include "core/service/service.h"
#include "platform/linux_platform.h"

namespace zerlino {

namespace {

// A control run is root (pkexec). When it has just created service.log in
// a user's settings folder, the file would be root's, and a service running
// as that user could no longer append to it: hand it to the folder's owner.
void keepLogWithFolderOwner(const App& app) {
    if (::geteuid() != 0) return;
    auto path = GetLogFilePath(app.settings().places);
    if (!path) return;
    struct stat file {}, folder {};
    std::string dir = std::filesystem::path(*path).parent_path().string();
    if (::stat(path->c_str(), &file) != 0 || ::stat(dir.empty() ? "." : dir.c_str(), &folder) != 0) return;
    if (file.st_uid != folder.st_uid || file.st_gid != folder.st_gid)
        [[maybe_unused]] int rc = ::chown(path->c_str(), folder.st_uid, folder.st_gid);
}

ServiceManager& manager(App& app) {
    keepLogWithFolderOwner(app);
    return *app.platform().service;
}

}  // namespace

Result<> installService(App& app, const ServiceInstallRequest& request) {
    return manager(app).install({request.executable, request.configFolder, request.user, request.startType});
}

Result<> uninstallService(App& app) { return manager(app).uninstall(); }

Result<> changeServiceStartType(App& app, const std::string& startType) {
    return manager(app).changeStartType(startType);
}

Result<> startService(App& app) { return manager(app).start(); }

Result<> stopService(App& app) { return manager(app).stop(); }

Result<> runService(App& app, const ServiceCallback& start, const ServiceCallback& stop) {
    keepLogWithFolderOwner(app);
    // Blocks the stop signals before the watcher's threads exist, so they
    // all reach the control loop.
    auto host = makeSystemdServiceHost();
    return RunService(*host, *app.platform().log, start, stop);
}

}  // namespace zerlino
