#pragma once
// What the subcommands share: the common options, the per-run settings
// overrides, the mode text, usage errors, and the files a run wrote.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/run_report.h"
#include "app/settings.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/console_sink.h"

namespace zerlino::cli {

// -q, -v and -h, accepted by every subcommand.
std::vector<OptionDef> withCommonOptions(std::vector<OptionDef> known);
// The options that change settings for one run (help.cpp lists them).
std::vector<OptionDef> withRunOptions(std::vector<OptionDef> known);
// --mode and --pages.
std::vector<OptionDef> withModeOptions(std::vector<OptionDef> known);

// Prints "zerlino CMD: MESSAGE" and the hint to the command's help on
// standard error; returns 2.
int usageError(const std::string& command, const std::string& message);
// Prints the command's help on standard output; returns 0.
int printHelp(const std::string& command);

// Verbosity from the options before the command and the command's own
// (the last -q or -v wins).
Verbosity verbosityOf(const Invocation& inv, const ParsedArgs& args);

// The settings changes that the run options and -v ask for, in the order
// given, or a usage error text.
Result<ConfigOverlay> runOverlay(const ParsedArgs& args, Verbosity verbosity);

// The mode text and page count from --mode and --pages; the page count
// defaults to `defaultPages` (splitPagesCount of the settings).
struct ModeChoice {
    std::string mode;
    int64_t pages = 1;
};
Result<ModeChoice> modeChoice(const ParsedArgs& args, int64_t defaultPages);

// The console for a run's events on standard error.
std::shared_ptr<ConsoleEventSink> makeConsole(Verbosity verbosity);

// How a run's result goes to standard output: the written files one a line
// (NUL-terminated with -0), or the whole report as JSON (--json).
struct ReportOutput {
    bool json = false;
    bool nul = false;
};
ReportOutput reportOutputOf(const ParsedArgs& args);
// The options that ask for them.
inline const std::vector<OptionDef> kReportOptions = {{"json"}, {"null", '0'}};

// 130 for a cancelled run, 1 when a document or file failed, 3 when all was
// written but pages or steps gave warnings, else 0.
int exitStatusOf(const RunReport& report);

// Prints the run's files (or report) on standard output and its summary on
// standard error (with -q too, unless the run was clean); returns the exit status.
int finishRun(const RunReport& report, ReportOutput output, ConsoleEventSink& console);

// Creates `folder` with its parents when missing.
Result<> ensureFolder(const std::string& folder);

// The line for an error on standard error: "zerlino: FILE: <message>". In
// German the message is the error's own text; in English the headline of
// its kind with that text as the detail in brackets. FILE is left out when
// empty or when the text names it already.
std::string errorLine(const Error& error, std::string_view file = {});

}  // namespace zerlino::cli
