#include "shell/command_line.h"

#include <array>
#include <optional>
#include <string_view>

namespace zerlino {

namespace {

enum class Kind { OnOff, Text };

struct Switch {
    const char* name;
    Kind kind;
    bool CommandLine::*onOff = nullptr;
    std::string CommandLine::*text = nullptr;
    const char* help;
};

const std::array<Switch, 10> kSwitches = {{
    {"service", Kind::OnOff, &CommandLine::service, nullptr, "Run as systemd Service"},
    {"install", Kind::OnOff, &CommandLine::install, nullptr, "Install systemd Service"},
    {"uninstall", Kind::OnOff, &CommandLine::uninstall, nullptr, "Uninstall systemd Service"},
    {"change-starttype", Kind::OnOff, &CommandLine::changeStartType, nullptr, "Change systemd Service Start Type"},
    {"start", Kind::OnOff, &CommandLine::start, nullptr, "Start systemd Service"},
    {"stop", Kind::OnOff, &CommandLine::stop, nullptr, "Stop systemd Service"},
    {"configPath", Kind::Text, nullptr, &CommandLine::configPath, "Path to the config directory"},
    {"creds", Kind::Text, nullptr, &CommandLine::creds, "Path to temporary credentials JSON file"},
    {"account", Kind::Text, nullptr, &CommandLine::account, "Account the service runs as (empty: root)"},
    {"startType", Kind::Text, nullptr, &CommandLine::startType,
     "Service start type: auto_delayed, auto, manual, disabled"},
}};

const Switch* findSwitch(std::string_view name) {
    for (const auto& s : kSwitches)
        if (name == s.name) return &s;
    return nullptr;
}

// The spellings of true and false that on/off switches accept after "=".
std::optional<bool> parseOnOff(std::string_view v) {
    for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"})
        if (v == t) return true;
    for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"})
        if (v == f) return false;
    return std::nullopt;
}

}  // namespace

Result<CommandLine> parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') break;  // first non-switch: stop reading
        size_t dashes = arg[1] == '-' ? 2 : 1;
        if (dashes == 2 && arg.size() == 2) break;  // "--" ends the switches
        std::string_view body = std::string_view(arg).substr(dashes);
        if (body.empty() || body[0] == '-' || body[0] == '=') return fail("bad switch syntax: " + arg);

        std::string_view name = body;
        std::optional<std::string_view> value;
        if (auto eq = body.find('='); eq != std::string_view::npos) {
            name = body.substr(0, eq);
            value = body.substr(eq + 1);
        }

        const Switch* sw = findSwitch(name);
        if (!sw) {
            if (name == "h" || name == "help") {
                cl.help = true;
                return cl;
            }
            return fail("unknown switch: -" + std::string(name));
        }

        if (sw->kind == Kind::OnOff) {
            bool on = true;
            if (value) {
                auto parsed = parseOnOff(*value);
                if (!parsed)
                    return fail("invalid value \"" + std::string(*value) + "\" for switch -" + sw->name +
                                ": expected true or false");
                on = *parsed;
            }
            cl.*(sw->onOff) = on;
        } else {
            if (value) {
                cl.*(sw->text) = std::string(*value);
            } else if (i + 1 < args.size()) {
                cl.*(sw->text) = args[++i];
            } else {
                return fail(std::string("switch needs a value: -") + sw->name);
            }
        }
    }
    return cl;
}

std::string usageText() {
    const CommandLine defaults;
    std::string out = "Usage: pdf-zerlino [switches]\n"
                      "Without a service switch the desktop window opens.\n"
                      "Switches (one or two leading dashes):\n";
    for (const auto& s : kSwitches) {
        out += "  -";
        out += s.name;
        if (s.kind == Kind::Text) out += " string";
        out += "\n        ";
        out += s.help;
        if (s.kind == Kind::Text && !(defaults.*(s.text)).empty()) out += " (default \"" + defaults.*(s.text) + "\")";
        out += '\n';
    }
    out += "  -h, -help\n        Show this text\n";
    return out;
}

}  // namespace zerlino
