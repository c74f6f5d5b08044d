#pragma once
// Options of one subcommand: long options (--name, --name=value,
// --name value), short ones (-o DIR, -oDIR, -qv), "--" ends the options.
// Options and operands may be mixed; options are kept in the order given so
// that a later --no-x undoes an earlier --x.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/error.h"

namespace zerlino::cli {

struct OptionDef {
    std::string_view name;  // long name without dashes
    char shortName = 0;     // 0: none
    bool takesValue = false;
};

struct ParsedArgs {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;  // long name, value ("" for flags)

    bool has(std::string_view name) const;
    // The value given last, if any.
    std::optional<std::string> value(std::string_view name) const;
};

// Fails with a text for the user (in the chosen language) on an unknown
// option or a missing value.
Result<ParsedArgs> parseArgs(const std::vector<std::string>& args, std::span<const OptionDef> known);

// A whole decimal number within [min, max]; nothing else (no sign on
// positives, no spaces, no trailing text).
std::optional<long long> parseInteger(std::string_view text, long long min, long long max);

}  // namespace zerlino::cli
