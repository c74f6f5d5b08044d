#include "cli/args.h"

#include <charconv>

#include "cli/text.h"

namespace zerlino::cli {

bool ParsedArgs::has(std::string_view name) const {
    for (const auto& [n, v] : options)
        if (n == name) return true;
    return false;
}

std::optional<std::string> ParsedArgs::value(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [n, v] : options)
        if (n == name) found = v;
    return found;
}

namespace {

const OptionDef* findLong(std::span<const OptionDef> known, std::string_view name) {
    for (const auto& s : known)
        if (s.name == name) return &s;
    return nullptr;
}

const OptionDef* findShort(std::span<const OptionDef> known, char c) {
    for (const auto& s : known)
        if (s.shortName == c) return &s;
    return nullptr;
}

}  // namespace

Result<ParsedArgs> parseArgs(const std::vector<std::string>& args, std::span<const OptionDef> known) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.starts_with("--")) {
            std::string_view body = std::string_view(arg).substr(2);
            size_t eq = body.find('=');
            std::string_view name = body.substr(0, eq);
            const OptionDef* option = findLong(known, name);
            if (!option) return fail(tr("unknown option --", "unbekannte Option --") + std::string(name));
            if (!option->takesValue) {
                if (eq != std::string_view::npos)
                    return fail(tr("option --", "Option --") + std::string(name) +
                                tr(" takes no value", " nimmt keinen Wert"));
                parsed.options.emplace_back(std::string(name), "");
            } else if (eq != std::string_view::npos) {
                parsed.options.emplace_back(std::string(name), std::string(body.substr(eq + 1)));
            } else {
                if (i + 1 >= args.size())
                    return fail(tr("option --", "Option --") + std::string(name) +
                                tr(" needs a value", " braucht einen Wert"));
                parsed.options.emplace_back(std::string(name), args[++i]);
            }
            continue;
        }
        // One or more short options: -q, -qv, -o DIR, -oDIR.
        for (size_t k = 1; k < arg.size(); ++k) {
            const OptionDef* option = findShort(known, arg[k]);
            if (!option) return fail(tr("unknown option -", "unbekannte Option -") + std::string(1, arg[k]));
            if (!option->takesValue) {
                parsed.options.emplace_back(std::string(option->name), "");
                continue;
            }
            if (k + 1 < arg.size()) {
                parsed.options.emplace_back(std::string(option->name), arg.substr(k + 1));
            } else if (i + 1 < args.size()) {
                parsed.options.emplace_back(std::string(option->name), args[++i]);
            } else {
                return fail(tr("option -", "Option -") + std::string(1, arg[k]) +
                            tr(" needs a value", " braucht einen Wert"));
            }
            break;
        }
    }
    return parsed;
}

std::optional<long long> parseInteger(std::string_view text, long long min, long long max) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace zerlino::cli
