#pragma once
// The pdf-zerlino command line: single-dash switches (two dashes work too),
// on/off switches alone or with "=true"/"=false", text switches with their
// value after "=" or as the next argument. Reading stops at the first
// argument that is not a switch; the rest is ignored.

#include <string>
#include <vector>

#include "core/util/error.h"

namespace zerlino {

struct CommandLine {
    bool service = false;
    bool install = false;
    bool uninstall = false;
    bool changeStartType = false;
    bool start = false;
    bool stop = false;
    std::string configPath;
    std::string creds;
    std::string account;  // -install: the account the service runs as (empty: root)
    std::string startType = "auto_delayed";

    bool help = false;  // -h or -help: show the usage and end successfully

    // Any switch that opens the service log (a control action or -service).
    bool wantsServiceLog() const { return service || install || uninstall || changeStartType || start || stop; }
};

// `args` are the arguments after the program name. The error text is the
// reason the command line was refused (the caller adds the usage listing).
Result<CommandLine> parseCommandLine(const std::vector<std::string>& args);

// Every switch with its help text and default, one block per switch.
std::string usageText();

}  // namespace zerlino
