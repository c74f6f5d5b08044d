#pragma once
// The help texts of `zerlino`, in English or German (cli/text.h decides).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerlino::cli {

// The subcommands, in the order the overview lists them.
const std::vector<std::string_view>& commandNames();

// The overview: usage line, commands, global options, exit status.
std::string overviewHelp();
// One command's usage and options; none for an unknown name.
std::optional<std::string> commandHelp(std::string_view command);

}  // namespace zerlino::cli
