#pragma once
// The subcommands of `zerlino`. Each gets the arguments after its name and
// returns the exit code: 0 success, 1 failure, 2 usage error.

#include <string>
#include <vector>

#include "cli/console_sink.h"
#include "app/settings.h"

namespace zerlino::cli {

struct Invocation {
    std::string command;
    std::vector<std::string> args;  // after the command name
    Verbosity verbosity = Verbosity::Normal;  // from options before the command
    SettingsSource settings;  // the process's settings places (--config-path), no overlay
};

int runAnalyze(const Invocation& inv);
int runSplit(const Invocation& inv);
int runBatch(const Invocation& inv);
int runWatch(const Invocation& inv);
int runDuplex(const Invocation& inv);
int runOcr(const Invocation& inv);
int runSeparatorSheets(const Invocation& inv);
int runConfig(const Invocation& inv);
int runServe(const Invocation& inv);
int runWorker(const Invocation& inv);
int runSubmit(const Invocation& inv);
int runQueue(const Invocation& inv);

}  // namespace zerlino::cli
