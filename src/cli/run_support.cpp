#include "cli/run_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "cli/help.h"
#include "cli/interrupts.h"
#include "cli/text.h"

namespace zerlino::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kModeKeywords[] = {"pages",   "auto",    "text",    "ocr",        "qr",
                                              "stempel", "patch",   "barcode", "divider", "pagenumbers"};
constexpr std::string_view kConflictModes[] = {"rename", "timestamp", "skip", "overwrite"};

template <size_t N>
bool oneOf(std::string_view value, const std::string_view (&choices)[N]) {
    return std::find(std::begin(choices), std::end(choices), value) != std::end(choices);
}

std::vector<OptionDef> joined(std::vector<OptionDef> known, std::initializer_list<OptionDef> more) {
    known.insert(known.end(), more);
    return known;
}

}  // namespace

std::vector<OptionDef> withCommonOptions(std::vector<OptionDef> known) {
    return joined(std::move(known), {{"quiet", 'q', false}, {"verbose", 'v', false}, {"help", 'h', false}});
}

std::vector<OptionDef> withRunOptions(std::vector<OptionDef> known) {
    return joined(std::move(known), {{"remove-blank"},
                                     {"keep-blank"},
                                     {"tolerance", 0, true},
                                     {"correct-orientation"},
                                     {"no-correct-orientation"},
                                     {"smart-rename"},
                                     {"no-smart-rename"},
                                     {"conflict", 0, true},
                                     {"search-words", 0, true},
                                     {"tray-routing"},
                                     {"no-tray-routing"}});
}

std::vector<OptionDef> withModeOptions(std::vector<OptionDef> known) {
    return joined(std::move(known), {{"mode", 0, true}, {"pages", 0, true}});
}

int usageError(const std::string& command, const std::string& message) {
    std::string text = "zerlino";
    if (!command.empty()) text += " " + command;
    text += ": " + printable(message) + "\n";
    text += command.empty() ? tr("Run 'zerlino help' for the commands.\n", "'zerlino help' zeigt die Befehle.\n")
                            : tr("Run 'zerlino help ", "'zerlino help ") + command +
                                  tr("' for its options.\n", "' zeigt die Optionen.\n");
    std::fputs(text.c_str(), stderr);
    return 2;
}

int printHelp(const std::string& command) {
    auto help = commandHelp(command);
    std::fputs(help ? help->c_str() : overviewHelp().c_str(), stdout);
    return 0;
}

Verbosity verbosityOf(const Invocation& inv, const ParsedArgs& args) {
    Verbosity v = inv.verbosity;
    for (const auto& [name, value] : args.options) {
        if (name == "quiet") v = Verbosity::Quiet;
        if (name == "verbose") v = Verbosity::Verbose;
    }
    return v;
}

Result<ConfigOverlay> runOverlay(const ParsedArgs& args, Verbosity verbosity) {
    std::vector<std::function<void(AppConfig&)>> steps;
    auto flag = [&](bool AppConfig::*member, bool value) {
        steps.push_back([member, value](AppConfig& c) { c.*member = value; });
    };
    for (const auto& [name, value] : args.options) {
        if (name == "remove-blank") flag(&AppConfig::RemoveBlankPages, true);
        else if (name == "keep-blank") flag(&AppConfig::RemoveBlankPages, false);
        else if (name == "correct-orientation") flag(&AppConfig::CorrectOrientation, true);
        else if (name == "no-correct-orientation") flag(&AppConfig::CorrectOrientation, false);
        else if (name == "smart-rename") flag(&AppConfig::EnableSmartRenaming, true);
        else if (name == "no-smart-rename") flag(&AppConfig::EnableSmartRenaming, false);
        else if (name == "tray-routing") flag(&AppConfig::EnableTrayRouting, true);
        else if (name == "no-tray-routing") flag(&AppConfig::EnableTrayRouting, false);
        else if (name == "tolerance") {
            auto n = parseInteger(value, 0, 100);
            if (!n) return fail(tr("--tolerance wants a whole number from 0 to 100, not ",
                                   "--tolerance will eine ganze Zahl von 0 bis 100, nicht ") +
                                "'" + value + "'");
            steps.push_back([n = *n](AppConfig& c) { c.BlankPageTolerance = n; });
        } else if (name == "conflict") {
            if (!oneOf(value, kConflictModes))
                return fail(tr("--conflict wants rename, timestamp, skip or overwrite, not ",
                               "--conflict will rename, timestamp, skip oder overwrite, nicht ") +
                            "'" + value + "'");
            steps.push_back([value](AppConfig& c) { c.FileConflictMode = value; });
        } else if (name == "search-words") {
            steps.push_back([value](AppConfig& c) { c.SearchWords = value; });
        }
    }
    if (verbosity == Verbosity::Verbose) flag(&AppConfig::EnableDebugMode, true);
    if (steps.empty()) return ConfigOverlay{};
    return ConfigOverlay([steps = std::move(steps)](AppConfig& c) {
        for (const auto& step : steps) step(c);
    });
}

Result<ModeChoice> modeChoice(const ParsedArgs& args, int64_t defaultPages) {
    ModeChoice choice;
    auto pages = args.value("pages");
    auto mode = args.value("mode");
    choice.mode = mode ? *mode : pages ? "pages" : "auto";
    std::vector<std::string> keywords;
    size_t start = 0;
    while (true) {
        size_t comma = choice.mode.find(',', start);
        keywords.push_back(choice.mode.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    for (const auto& k : keywords)
        if (!oneOf(k, kModeKeywords))
            return fail(tr("unknown mode '", "unbekannter Modus '") + k +
                        tr("'; modes: auto, text, qr, stempel, ocr, patch, barcode, divider, pagenumbers, pages",
                           "'; Modi: auto, text, qr, stempel, ocr, patch, barcode, divider, pagenumbers, pages"));
    // The analysis reads "pages" only when it stands alone; in a list it
    // would be ignored without a word.
    if (keywords.size() > 1 && std::find(keywords.begin(), keywords.end(), "pages") != keywords.end())
        return fail(tr("mode pages cannot be combined with other modes",
                       "der Modus pages lässt sich nicht mit anderen kombinieren"));
    choice.pages = defaultPages;
    if (pages) {
        auto n = parseInteger(*pages, 1, 1'000'000);
        if (!n) return fail(tr("--pages wants a whole number of at least 1, not ",
                               "--pages will eine ganze Zahl ab 1, nicht ") + "'" + *pages + "'");
        choice.pages = *n;
    }
    return choice;
}

std::shared_ptr<ConsoleEventSink> makeConsole(Verbosity verbosity) {
    return std::make_shared<ConsoleEventSink>(STDERR_FILENO, styleFor(STDERR_FILENO), verbosity);
}

ReportOutput reportOutputOf(const ParsedArgs& args) { return {args.has("json"), args.has("null")}; }

int exitStatusOf(const RunReport& report) {
    if (report.cancelled()) return kInterruptedExit;
    if (report.runFailed() || report.failed() > 0) return 1;
    for (const FileOutcome& file : report.files)
        if (file.error) return 1;
    if (!report.warnings.empty()) return 3;
    return 0;
}

int finishRun(const RunReport& report, ReportOutput output, ConsoleEventSink& console) {
    console.finish();
    std::string out;
    if (output.json) {
        out = nlohmann::json(report).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } else {
        for (const DocumentOutcome& doc : report.documents) {
            if (doc.status != DocumentStatus::Written) continue;
            // With -0 a name is given as it is, whatever characters it holds.
            out += output.nul ? doc.path + '\0' : printable(doc.path) + "\n";
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    const int status = exitStatusOf(report);
    // The summary goes to standard error even with -q when the run was not clean.
    if (status != 0) console.error("zerlino: " + report.summary(language()));
    else if (!report.documents.empty() || !report.files.empty()) console.info(report.summary(language()));
    return status;
}

Result<> ensureFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(errorKindOfErrno(ec.value()), "Ordner " + folder + " konnte nicht angelegt werden: " + ec.message());
    if (!fs::is_directory(folder, ec)) return fail(ErrorKind::InvalidInput, folder + " ist kein Ordner");
    return {};
}

std::string errorLine(const Error& error, std::string_view file) {
    std::string line = "zerlino: ";
    if (!file.empty() && error.text.find(file) == std::string::npos) line += std::string(file) + ": ";
    line += german() ? error.text : userMessageLine(error, Language::English);
    return line;
}

}  // namespace zerlino::cli
