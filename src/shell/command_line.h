#pragma once
// The pdf-zerlino command line: single-dash switches (two dashes work too),
// on/off switches alone or with "=true"/"=false", text switches with their
// value after "=" or as the next argument. Reading stops at the first
// argument that is not a switch: that one is the PDF the window opens with,
// anything after it is ignored.

#include <string>
#include <string_view>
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

    bool help = false;     // -h or -help: show the usage and end successfully
    bool version = false;  // -version: show the version and end successfully

    // The first argument after the switches: a PDF the window chooses as the
    // source on the tab "Trennseite". Made absolute, since the UI has no
    // working folder to resolve it against.
    std::string file;

    // Any switch that opens the service log (a control action or -service).
    bool wantsServiceLog() const { return service || install || uninstall || changeStartType || start || stop; }
};

// `args` are the arguments after the program name. The error text is the
// reason the command line was refused (the caller adds the usage listing).
Result<CommandLine> parseCommandLine(const std::vector<std::string>& args);

// Every switch with its help text and default, one block per switch.
std::string usageText();

// The switches as the usage listing and the manual page show them.
struct SwitchDoc {
    std::string_view name;
    std::string_view valueName;  // empty for on/off switches
    std::string_view help;
    std::string_view defaultValue;  // empty: none worth showing
};
std::vector<SwitchDoc> switchDocs();

// The usage line's operand and what it does, the exit statuses.
struct ExitStatusDoc {
    int code;
    std::string_view meaning;
};
std::string_view programSummary();
std::string_view fileOperandHelp();
std::vector<ExitStatusDoc> exitStatusDocs();

}  // namespace zerlino
