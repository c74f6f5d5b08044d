#include "cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/registry.h"
#include "cli/commands.h"
#include "cli/event_printer.h"
#include "cli/help.h"
#include "cli/interrupts.h"
#include "cli/run_support.h"
#include "cli/text.h"
#include "platform/linux_platform.h"

namespace zerlino {

namespace {

using cli::tr;

struct GlobalOptions {
    std::string configPath;
    std::vector<std::string> rest;
};

// --config-path is accepted anywhere on the command line.
Result<GlobalOptions> readGlobalOptions(int argc, char** argv) {
    GlobalOptions opts;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--config-path") {
            if (i + 1 >= argc) return fail(tr("--config-path needs a folder", "--config-path braucht einen Ordner"));
            opts.configPath = argv[++i];
        } else if (arg.rfind("--config-path=", 0) == 0) {
            opts.configPath = arg.substr(14);
        } else {
            opts.rest.push_back(std::move(arg));
        }
    }
    return opts;
}

int runCall(const std::vector<std::string>& args, const SettingsSource& settings) {
    if (args.size() < 2) return cli::usageError("call", tr("missing operation", "Operation fehlt"));
    if (args[1] == "--help" || args[1] == "-h") return cli::printHelp("call");
    nlohmann::json jsonArgs = nlohmann::json::array();
    for (size_t i = 2; i < args.size(); ++i) {
        auto value = nlohmann::json::parse(args[i], nullptr, false);
        if (value.is_discarded()) {
            std::fprintf(stderr, "Ungültiges JSON-Argument: %s\n", args[i].c_str());
            return 2;
        }
        jsonArgs.push_back(std::move(value));
    }
    App app(makeLinuxPlatform(), settings);
    app.startup(std::make_shared<JsonLineEventSink>());
    // Ctrl-C or a stop signal cancels a long operation like the document
    // commands do, so its work folders are removed on the way out.
    cli::installInterruptHandlers();
    app.setCancelToken(cli::interruptToken());
    auto result = callOperation(app, args[1], jsonArgs);
    if (cli::interruptRequested()) return cli::kInterruptedExit;
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().text.c_str());
        return 1;
    }
    std::cout << result->dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    return 0;
}

using CommandFn = int (*)(const cli::Invocation&);

CommandFn commandFor(const std::string& name) {
    static const std::pair<const char*, CommandFn> table[] = {
        {"analyze", cli::runAnalyze},
        {"split", cli::runSplit},
        {"batch", cli::runBatch},
        {"watch", cli::runWatch},
        {"duplex", cli::runDuplex},
        {"ocr", cli::runOcr},
        {"separator-sheets", cli::runSeparatorSheets},
        {"config", cli::runConfig},
        {"serve", cli::runServe},
        {"worker", cli::runWorker},
        {"submit", cli::runSubmit},
        {"queue", cli::runQueue},
    };
    for (const auto& [n, fn] : table)
        if (name == n) return fn;
    return nullptr;
}

}  // namespace

int runCli(int argc, char** argv) {
    cli::ignoreBrokenPipeSignal();
    cli::setGerman(cli::germanFromEnvironment());
    auto opts = readGlobalOptions(argc, argv);
    if (!opts) return cli::usageError("", opts.error().text);

    // Options before the command: -q, -v, help and version.
    cli::Invocation inv;
    inv.settings = SettingsSource::forProcess(opts->configPath);
    size_t i = 0;
    for (; i < opts->rest.size(); ++i) {
        const std::string& arg = opts->rest[i];
        if (arg == "-q" || arg == "--quiet") inv.verbosity = cli::Verbosity::Quiet;
        else if (arg == "-v" || arg == "--verbose") inv.verbosity = cli::Verbosity::Verbose;
        else if (arg == "-h" || arg == "--help") return cli::printHelp("");
        else if (arg == "--version") {
            std::printf("zerlino %s\n", ZERLINO_VERSION);
            return 0;
        } else if (arg.starts_with("-") && arg != "-") {
            return cli::usageError("", tr("unknown option ", "unbekannte Option ") + arg);
        } else {
            break;
        }
    }
    if (i == opts->rest.size()) {
        std::fputs(cli::overviewHelp().c_str(), stderr);
        return 2;
    }
    inv.command = opts->rest[i];
    inv.args.assign(opts->rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, opts->rest.end());

    if (inv.command == "help") {
        if (inv.args.empty()) return cli::printHelp("");
        if (!cli::commandHelp(inv.args[0]))
            return cli::usageError("help", tr("unknown command '", "unbekannter Befehl '") + inv.args[0] + "'");
        return cli::printHelp(inv.args[0]);
    }
    if (inv.command == "call") {
        std::vector<std::string> callArgs(opts->rest.begin() + static_cast<std::ptrdiff_t>(i), opts->rest.end());
        return runCall(callArgs, inv.settings);
    }
    CommandFn fn = commandFor(inv.command);
    if (!fn) return cli::usageError("", tr("unknown command '", "unbekannter Befehl '") + inv.command + "'");
    // The document commands stop cleanly at the next page or document; the
    // others (watch and serve have their own stop) keep the default.
    static const std::set<std::string> cancellable{"analyze", "split", "batch", "duplex", "ocr"};
    if (cancellable.count(inv.command)) cli::installInterruptHandlers();
    int code = fn(inv);
    if (std::fflush(stdout) != 0) cli::noteOutputError(errno);
    if (cli::interruptRequested()) return cli::kInterruptedExit;
    return code;
}

}  // namespace zerlino
