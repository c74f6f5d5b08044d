// The subcommands around the documents: separator sheets, settings, and the
// user interface in a browser.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/contract.h"
#include "bridge/browser_mode.h"
#include "cli/commands.h"
#include "cli/run_support.h"
#include "cli/text.h"
#include "core/util/ascii.h"
#include "platform/linux_platform.h"

namespace zerlino::cli {

namespace {

// The member of the settings JSON that `key` names: exact spelling first,
// then ignoring case, as the settings file is read.
// The description of the setting `key` (the exact name first, then ignoring
// case), or none: the settings the engine describes are the ones there are.
std::optional<nlohmann::json> describedSetting(const std::string& key) {
    const nlohmann::json described = describeContract()["settings"];
    for (const auto& s : described)
        if (s["key"] == key) return s;
    for (const auto& s : described)
        if (equalsIgnoringAsciiCase(s["key"].get<std::string>(), key)) return s;
    return std::nullopt;
}

}  // namespace

int runSeparatorSheets(const Invocation& inv) {
    auto args = parseArgs(inv.args, withCommonOptions({{"output", 'o', true},
                                                        {"sheet", 0, true},
                                                        {"paper", 0, true},
                                                        {"prefix", 0, true},
                                                        {"first", 0, true},
                                                        {"pages", 0, true}}));
    if (!args) return usageError(inv.command, args.error().text);
    if (args->has("help")) return printHelp(inv.command);
    auto output = args->value("output");
    if (!args->operands.empty() || !output || output->empty())
        return usageError(inv.command, tr("give the file to write with -o FILE", "die Zieldatei mit -o DATEI angeben"));
    App app(Platform{}, inv.settings);
    // --sheet patch-t, patch-2, labels-code39 or labels-code128: one of the
    // sheets for the other separator kinds instead of ours.
    if (auto sheet = args->value("sheet")) {
        static const std::pair<std::string_view, std::string_view> kSheets[] = {
            {"patch-t", "patchT"}, {"patch-2", "patch2"}, {"labels-code39", "labelsCode39"}, {"labels-code128", "labelsCode128"}};
        const auto* kind = std::find_if(std::begin(kSheets), std::end(kSheets), [&](const auto& k) { return k.first == *sheet; });
        if (kind == std::end(kSheets))
            return usageError(inv.command, tr("unknown sheet '", "unbekanntes Blatt '") + *sheet +
                                               "' (patch-t, patch-2, labels-code39, labels-code128)");
        const std::string paper = args->value("paper").value_or("a4");
        auto first = parseInteger(args->value("first").value_or("1"), 0, 999'999'999);
        auto pages = parseInteger(args->value("pages").value_or("1"), 1, 50);
        if (!first || !pages)
            return usageError(inv.command, tr("--first takes 0 to 999999999, --pages 1 to 50",
                                              "--first nimmt 0 bis 999999999, --pages 1 bis 50"));
        if (auto written = app.WritePrintSheet(*output, std::string(kind->second), paper,
                                               args->value("prefix").value_or("ASN"), *first, *pages);
            !written) {
            makeConsole(verbosityOf(inv, *args))->error(errorLine(written.error()));
            return 1;
        }
        return 0;
    }
    if (auto written = app.WriteSeparatorSheets(*output); !written) {
        makeConsole(verbosityOf(inv, *args))->error(errorLine(written.error()));
        return 1;
    }
    return 0;
}

int runConfig(const Invocation& inv) {
    auto args = parseArgs(inv.args, withCommonOptions({}));
    if (!args) return usageError(inv.command, args.error().text);
    if (args->has("help")) return printHelp(inv.command);
    const auto& ops = args->operands;
    auto console = makeConsole(verbosityOf(inv, *args));
    if (ops.empty()) return usageError(inv.command, tr("missing get, set, path or show", "get, set, path oder show fehlt"));
    const std::string& action = ops[0];
    const size_t wanted = action == "get" ? 2 : action == "set" ? 3 : action == "path" || action == "show" ? 1 : 0;
    if (wanted == 0) return usageError(inv.command, tr("unknown action '", "unbekannte Aktion '") + action + "'");
    if (ops.size() != wanted) return usageError(inv.command, tr("wrong number of arguments", "falsche Anzahl an Argumenten"));

    App app(makeLinuxPlatform(), inv.settings);
    if (action == "path" || action == "show") {
        auto text = action == "path" ? app.ConfigFilePath() : app.ShowConfig();
        if (!text) {
            console->error(errorLine(text.error()));
            return 1;
        }
        std::fputs((*text + "\n").c_str(), stdout);
        return 0;
    }
    auto config = app.LoadConfig();
    if (!config) {
        console->error(errorLine(config.error()));
        return 1;
    }
    nlohmann::json settings = *config;
    auto described = describedSetting(ops[1]);
    if (!described) return usageError(inv.command, tr("unknown setting '", "unbekannte Einstellung '") + ops[1] + "'");
    const auto name = std::optional<std::string>((*described)["key"].get<std::string>());
    if (action == "get") {
        const nlohmann::json& value = settings[*name];
        std::string text = value.is_string() ? value.get<std::string>()
                                             : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fputs((text + "\n").c_str(), stdout);
        return 0;
    }
    // set: text members take the value as it stands, the others as JSON.
    nlohmann::json value;
    if ((*described)["type"] == "text") {
        value = ops[2];
    } else {
        value = nlohmann::json::parse(ops[2], nullptr, false);
        if (value.is_discarded())
            return usageError(inv.command, "'" + ops[2] + tr("' is not a JSON value", "' ist kein JSON-Wert"));
    }
    nlohmann::json change = nlohmann::json::object();
    change[*name] = value;
    auto changed = App::changedConfig(*config, change);
    if (!changed) return usageError(inv.command, changed.error().text);
    // Only this member is written; the others stay as the file has them.
    if (auto saved = app.SaveConfig(change); !saved) {
        console->error(errorLine(saved.error()));
        return 1;
    }
    return 0;
}

int runServe(const Invocation& inv) {
    auto args = parseArgs(inv.args, withCommonOptions({{"port", 0, true}, {"no-open"}}));
    if (!args) return usageError(inv.command, args.error().text);
    if (args->has("help")) return printHelp(inv.command);
    if (!args->operands.empty()) return usageError(inv.command, tr("takes no arguments", "nimmt keine Argumente"));
    BrowserServeOptions options;
    if (auto port = args->value("port")) {
        auto n = parseInteger(*port, 0, 65535);
        if (!n) return usageError(inv.command, tr("--port wants a number from 0 to 65535", "--port will eine Zahl von 0 bis 65535"));
        options.port = static_cast<int>(*n);
    }
    options.openBrowser = !args->has("no-open");
    options.ready = [](const std::string& address) {
        std::string text = tr("PDF-Zerlino serves its user interface at:\n", "PDF-Zerlino stellt die Oberfläche bereit unter:\n") +
                           address + "\n" + tr("Ctrl-C stops.\n", "Beenden mit Strg+C.\n");
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    };
    auto console = makeConsole(verbosityOf(inv, *args));
    App app(makeLinuxPlatform(), inv.settings);
    if (auto served = serveToBrowser(app, options); !served) {
        console->error(errorLine(served.error()));
        return 1;
    }
    return 0;
}

}  // namespace zerlino::cli
