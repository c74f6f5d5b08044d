/*
 * Turns the program's argument list into a CommandLine and builds the usage text. One table of
 * switches drives both: parsing looks up each switch by name and writes its value through a member
 * pointer, and switchDocs and usageText list the same entries in table order. Parsing reads left
 * to right and stops at the first non-switch argument or "--".
 */
#include "shell/command_line.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zerlino {

namespace {

enum class Kind { OnOff, Text };

// kind says which of the two member pointers is set: onOff for Kind::OnOff, text for Kind::Text,
// the other stays null.
struct Switch {
    const char* name;
    Kind kind;
    bool CommandLine::*onOff = nullptr;
    std::string CommandLine::*text = nullptr;
    const char* help;
};

// The order here is the order of the usage listing, and the array size must equal the number of
// entries.
const std::array<Switch, 11> kSwitches = {{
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
    {"version", Kind::OnOff, &CommandLine::version, nullptr, "Print the program version"},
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
        // "report.pdf" becomes the file, while a lone "-" only ends the switches and leaves file
        // empty.
        if (arg.size() < 2 || arg[0] != '-') {  // first non-switch: the file, then stop reading
            if (arg != "-") cl.file = arg;
            break;
        }
        size_t dashes = arg[1] == '-' ? 2 : 1;
        // After "--" only the next argument is taken as the file; anything after it is ignored.
        if (dashes == 2 && arg.size() == 2) {  // "--" ends the switches
            if (i + 1 < args.size()) cl.file = args[i + 1];
            break;
        }
        std::string_view body = std::string_view(arg).substr(dashes);
        // Refuses forms such as "---x", "-=true" and "--=x".
        if (body.empty() || body[0] == '-' || body[0] == '=') return fail("bad switch syntax: " + arg);

        std::string_view name = body;
        std::optional<std::string_view> value;
        // The split is at the first '=', so "-creds=a=b" gives the value "a=b", and "-version="
        // gives an empty value that parseOnOff refuses.
        if (auto eq = body.find('='); eq != std::string_view::npos) {
            name = body.substr(0, eq);
            value = body.substr(eq + 1);
        }

        const Switch* sw = findSwitch(name);
        if (!sw) {
            // Help is looked for only when no table entry matches, and it returns at once, so
            // arguments after -h are never checked.
            if (name == "h" || name == "help") {
                cl.help = true;
                return cl;
            }
            return fail("unknown switch: -" + std::string(name));
        }

        // A bare on/off switch means true; "-service=false" sets the field back to false.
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
    if (!cl.file.empty()) {
        std::error_code ec;
        // If making the path absolute fails, the file stays as it was given.
        auto absolute = std::filesystem::absolute(cl.file, ec);
        if (!ec) cl.file = absolute.string();
    }
    return cl;
}

std::vector<SwitchDoc> switchDocs() {
    // Defaults come from a default-built CommandLine, so of the current text switches only
    // startType has one, "auto_delayed". Empty defaults are left out of the listing.
    static const CommandLine defaults;
    std::vector<SwitchDoc> docs;
    for (const auto& s : kSwitches) {
        SwitchDoc d{s.name, {}, s.help, {}};
        if (s.kind == Kind::Text) {
            d.valueName = "string";
            d.defaultValue = defaults.*(s.text);
        }
        docs.push_back(d);
    }
    return docs;
}

std::string_view programSummary() {
    return "Without a service switch the desktop window opens.";
}

std::string_view fileOperandHelp() {
    return "A PDF file given after the switches is chosen as the source document on the tab Trennseite.";
}

std::vector<ExitStatusDoc> exitStatusDocs() {
    return {{0, "success"}, {1, "failure"}, {2, "bad command line"}};
}

std::string usageText() {
    std::string out = "Usage: pdf-zerlino [switches] [FILE]\n";
    out += programSummary();
    out += '\n';
    out += fileOperandHelp();
    out += "\nSwitches (one or two leading dashes):\n";
    for (const auto& s : switchDocs()) {
        out += "  -";
        out += s.name;
        if (!s.valueName.empty()) {
            out += ' ';
            out += s.valueName;
        }
        out += "\n        ";
        out += s.help;
        if (!s.defaultValue.empty()) out += " (default \"" + std::string(s.defaultValue) + "\")";
        out += '\n';
    }
    out += "  -h, -help\n        Show this text\n";
    out += "Exit status:";
    for (const auto& e : exitStatusDocs()) out += " " + std::to_string(e.code) + " " + std::string(e.meaning) + ",";
    // Turns the comma after the last exit status into a full stop. This needs at least one entry
    // in exitStatusDocs.
    out.back() = '.';
    out += '\n';
    return out;
}

}  // namespace zerlino
