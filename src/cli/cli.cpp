#include "cli/cli.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/registry.h"
#include "cli/event_printer.h"
#include "core/config/config.h"

namespace zerlino {

namespace {

constexpr const char* kUsage =
    "usage: zerlino [--config-path DIR] <command> [args]\n"
    "\n"
    "commands:\n"
    "  call <Operation> [JSON argument ...]   run one bound operation, print its JSON result\n"
    "  help                                   this text\n";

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
            if (i + 1 >= argc) return fail("--config-path braucht einen Ordner");
            opts.configPath = argv[++i];
        } else if (arg.rfind("--config-path=", 0) == 0) {
            opts.configPath = arg.substr(14);
        } else {
            opts.rest.push_back(std::move(arg));
        }
    }
    return opts;
}

int runCall(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    nlohmann::json jsonArgs = nlohmann::json::array();
    for (size_t i = 2; i < args.size(); ++i) {
        auto value = nlohmann::json::parse(args[i], nullptr, false);
        if (value.is_discarded()) {
            std::fprintf(stderr, "Ungültiges JSON-Argument: %s\n", args[i].c_str());
            return 2;
        }
        jsonArgs.push_back(std::move(value));
    }
    App app;
    app.startup(std::make_shared<JsonLineEventSink>());
    auto result = callOperation(app, args[1], jsonArgs);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().text.c_str());
        return 1;
    }
    std::cout << result->dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    return 0;
}

}  // namespace

int runCli(int argc, char** argv) {
    auto opts = readGlobalOptions(argc, argv);
    if (!opts) {
        std::fprintf(stderr, "%s\n%s", opts.error().text.c_str(), kUsage);
        return 2;
    }
    if (!opts->configPath.empty()) SetConfigFolderOverride(opts->configPath);
    if (opts->rest.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& command = opts->rest[0];
    if (command == "help" || command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "call") return runCall(opts->rest);
    std::fprintf(stderr, "Unbekannter Befehl: %s\n%s", command.c_str(), kUsage);
    return 2;
}

}  // namespace zerlino
