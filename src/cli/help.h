#pragma once
// The help texts of `zerlino`, in English or German (cli/text.h decides).
// Every text lives once, in the tables below; `zerlino help` and the manual
// pages (tools/manpages) are both rendered from them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerlino::cli {

// A text in both languages; str() picks the chosen one.
struct Bilingual {
    std::string_view en, de;
    std::string str() const;
    bool empty() const { return en.empty(); }
};

struct OptionDoc {
    std::string_view spelling;  // "-o, --output", "--remove-blank, --keep-blank"
    Bilingual value;            // the value's placeholder ("DIR"); empty for flags
    Bilingual text;
};

struct OptionGroupDoc {
    Bilingual heading;  // empty: the command's own options
    std::vector<OptionDoc> options;
};

struct ExampleDoc {
    std::string_view commandLine;  // after "$ "
    Bilingual text;
};

struct CommandDoc {
    std::string_view name;
    Bilingual operands;               // as the overview shows them: "FILE"
    Bilingual summary;                // the overview's line
    std::vector<Bilingual> synopsis;  // the usage forms, after "zerlino "
    Bilingual description;            // paragraphs separated by "\n"
    std::vector<OptionGroupDoc> groups;
    std::vector<ExampleDoc> examples;
};

struct ExitStatusDoc {
    int code;
    Bilingual meaning;
};

// A section only the manual page has (environment, files).
struct ManualSectionDoc {
    Bilingual title;
    std::vector<std::pair<std::string_view, Bilingual>> entries;  // term, explanation
};

// The subcommands, in the order the overview lists them.
const std::vector<CommandDoc>& commandDocs();
const std::vector<OptionDoc>& globalOptionDocs();
const std::vector<ExitStatusDoc>& exitStatusDocs();
Bilingual programSynopsis();     // after "zerlino "
Bilingual programDescription();  // one line
const std::vector<ManualSectionDoc>& manualSections();

// The overview: usage line, commands, global options, exit status.
std::string overviewHelp();
// One command's usage and options; none for an unknown name.
std::optional<std::string> commandHelp(std::string_view command);

}  // namespace zerlino::cli
