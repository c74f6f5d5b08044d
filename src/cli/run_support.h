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

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/console_sink.h"
#include "core/config/config.h"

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

// The regular files of some folders before a run, to tell afterwards which
// ones the run wrote (new, or replaced).
class FolderSnapshot {
public:
    explicit FolderSnapshot(std::vector<std::string> folders);
    // Paths (folder joined with name) written since the snapshot, sorted.
    std::vector<std::string> written() const;

private:
    using FileId = std::tuple<dev_t, ino_t, off_t, long long>;
    static std::map<std::string, FileId> scan(const std::vector<std::string>& folders);
    std::vector<std::string> folders_;
    std::map<std::string, FileId> before_;
};

// Creates `folder` with its parents when missing.
Result<> ensureFolder(const std::string& folder);

}  // namespace zerlino::cli
