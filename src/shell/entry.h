#pragma once
// The pdf-zerlino program: reads the command line, picks the run mode and
// returns the exit code (0 success, 1 failure, 2 bad command line).

#include <functional>
#include <string>
#include <vector>

#include "shell/service_modes.h"

namespace zerlino {

class App;

// What each run mode does once the shell has chosen it. The program uses
// systemModeHooks(); tests hand in recording fakes.
struct ModeHooks {
    std::function<Result<>(App&, const ServiceInstallRequest&)> install;
    std::function<Result<>(App&)> uninstall;
    std::function<Result<>(App&, const std::string&)> changeStartType;
    std::function<Result<>(App&)> start;
    std::function<Result<>(App&)> stop;
    std::function<Result<>(App&, const ServiceCallback&, const ServiceCallback&)> runService;
    std::function<int(App&, const std::string& file)> window;
};

ModeHooks systemModeHooks();

// `args` are the arguments after the program name.
int runProgram(const std::vector<std::string>& args, const ModeHooks& hooks);

int runProgram(int argc, char** argv);

}  // namespace zerlino
