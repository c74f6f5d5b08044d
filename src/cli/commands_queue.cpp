// The commands of the shared job queue: a worker that carries out queued
// jobs, submitting files, and the queue's state. The queue's address comes
// from --queue or the setting queueUrl, its password only from a file
// (--password-file or the setting queuePasswordFile).

#include <signal.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/run_support.h"
#include "cli/text.h"

namespace zerlino::cli {

namespace {

const std::vector<OptionDef> kQueueOptions = {{"queue", 0, true}, {"password-file", 0, true}};

// The settings of the run: the queue options (and `more`) laid over the file.
SettingsSource queueSettings(const Invocation& inv, const ParsedArgs& args, const ConfigOverlay& more = {}) {
    SettingsSource source = inv.settings;
    source.overlay = [args, more](AppConfig& c) {
        if (more) more(c);
        if (auto url = args.value("queue")) c.QueueUrl = *url;
        if (auto file = args.value("password-file")) c.QueuePasswordFile = *file;
    };
    return source;
}

}  // namespace

int runWorker(const Invocation& inv) {
    auto args = parseArgs(inv.args, withCommonOptions(kQueueOptions));
    if (!args) return usageError(inv.command, args.error().text);
    if (args->has("help")) return printHelp(inv.command);
    if (!args->operands.empty()) return usageError(inv.command, tr("no arguments expected", "keine Argumente erwartet"));
    auto console = makeConsole(verbosityOf(inv, *args));

    // Blocked before any thread starts, so only the waiter below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    CancelSource stop, handBack;
    // The first Ctrl-C (or SIGTERM) finishes the job in hand and stops; a
    // second one hands it back to the queue at the next page or document.
    std::thread([stopSignals, stop, handBack, console]() mutable {
        int received = 0;
        sigwait(&stopSignals, &received);
        console->info(tr("Stopping after the job in hand; Ctrl-C again hands it back.",
                         "Beende nach dem laufenden Auftrag; erneut Strg+C gibt ihn zurück."));
        stop.cancel();
        sigwait(&stopSignals, &received);
        handBack.cancel();
    }).detach();

    App app(Platform{}, queueSettings(inv, *args));
    app.startup(console);
    auto ran = app.runQueueWorker(stop.token(), handBack.token());
    console->finish();
    if (!ran) {
        console->error(errorLine(ran.error()));
        return 1;
    }
    return handBack.cancelled() ? kInterruptedExit : 0;
}

int runSubmit(const Invocation& inv) {
    std::vector<OptionDef> own = kQueueOptions;
    own.push_back({"output", 'o', true});
    own.push_back({"json"});
    own.push_back({"wait"});
    auto args = parseArgs(inv.args, withCommonOptions(withRunOptions(withModeOptions(own))));
    if (!args) return usageError(inv.command, args.error().text);
    if (args->has("help")) return printHelp(inv.command);
    if (args->operands.empty()) return usageError(inv.command, tr("missing argument", "Argument fehlt"));
    const Verbosity verbosity = verbosityOf(inv, *args);
    auto overlay = runOverlay(*args, verbosity);
    if (!overlay) return usageError(inv.command, overlay.error().text);
    ConfigOverlay withOutput = [base = *overlay, args = *args](AppConfig& c) {
        if (base) base(c);
        if (auto out = args.value("output")) c.DefaultOutputFolder = *out;
    };
    SettingsSource source = queueSettings(inv, *args, withOutput);
    LoadResult loaded = source.load();
    auto mode = modeChoice(*args, loaded.config.SplitPagesCount);
    if (!mode) return usageError(inv.command, mode.error().text);
    auto console = makeConsole(verbosity);
    App app(Platform{}, source);
    app.startup(console);
    auto ids = app.submitToQueue(args->operands, mode->mode, mode->pages, loaded.config.SearchWords);
    console->finish();
    if (!ids) {
        console->error(errorLine(ids.error()));
        return 1;
    }
    int status = 0;
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < ids->size(); ++i) {
        if ((*ids)[i].empty()) status = 1;
        list.push_back({{"file", args->operands[i]}, {"jobId", (*ids)[i]}});
        if (!args->has("json") && !args->has("wait") && !(*ids)[i].empty())
            std::printf("%s\t%s\n", (*ids)[i].c_str(), args->operands[i].c_str());
    }
    if (!args->has("wait")) {
        if (args->has("json")) std::cout << list.dump(2) << std::endl;
        return status;
    }
    // Follows the jobs to their end: the files each wrote on standard
    // output as they are reported, a failed job on standard error.
    installInterruptHandlers();
    std::set<std::string> open;
    for (const std::string& id : *ids)
        if (!id.empty()) open.insert(id);
    std::string after = "0-0";
    nlohmann::json finished = nlohmann::json::array();
    while (!open.empty()) {
        if (interruptRequested()) return kInterruptedExit;
        auto seen = app.queueResults(after, 1000);
        if (!seen) {
            console->error(errorLine(seen.error()));
            std::this_thread::sleep_for(std::chrono::seconds(2));
            continue;
        }
        for (const auto& r : (*seen)["results"]) {
            after = r["entry"].get<std::string>();
            if (!open.erase(r["jobId"].get<std::string>())) continue;
            finished.push_back(r);
            if (r["status"] != "ok") status = std::max(status, 3);
            if (args->has("json") || !r["report"].is_object()) continue;
            for (const auto& d : r["report"].value("documents", nlohmann::json::array()))
                if (d.value("status", "") == "written") std::printf("%s\n", d.value("path", "").c_str());
            std::fflush(stdout);
        }
        for (const auto& d : (*seen)["dead"]) {
            if (!open.erase(d["jobId"].get<std::string>())) continue;
            finished.push_back(d);
            status = 1;
            std::string last = d["reasons"].is_array() && !d["reasons"].empty() ? d["reasons"].back().get<std::string>() : "";
            console->error(errorLine(Error(tr("failed (", "fehlgeschlagen (") + d["kind"].get<std::string>() + "): " + last),
                                     d["source"].get<std::string>()));
        }
        if (!open.empty()) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (args->has("json")) std::cout << finished.dump(2) << std::endl;
    return status;
}

int runQueue(const Invocation& inv) {
    auto args = parseArgs(inv.args, withCommonOptions({{"queue", 0, true}, {"password-file", 0, true}, {"json"}}));
    if (!args) return usageError(inv.command, args.error().text);
    if (args->has("help")) return printHelp(inv.command);
    if (args->operands.size() != 1 || args->operands[0] != "status")
        return usageError(inv.command, tr("expected: queue status", "erwartet: queue status"));
    auto console = makeConsole(verbosityOf(inv, *args));
    App app(Platform{}, queueSettings(inv, *args));
    app.startup(console);
    auto status = app.GetQueueStatus();
    console->finish();
    if (!status) {
        console->error(errorLine(status.error()));
        return 1;
    }
    const nlohmann::json& s = *status;
    if (args->has("json")) {
        std::cout << s.dump(2) << std::endl;
        return 0;
    }
    std::printf("%s %s\n", tr("Queue", "Warteschlange").c_str(), s["url"].get<std::string>().c_str());
    std::printf("%s: %lld\n", tr("waiting", "wartend").c_str(), static_cast<long long>(s["waiting"].get<int64_t>()));
    std::printf("%s: %zu\n", tr("running", "in Arbeit").c_str(), s["running"].size());
    for (const auto& r : s["running"])
        std::printf("  %s  %s  (%s %lld s)\n", r["worker"].get<std::string>().c_str(),
                    r["source"].get<std::string>().c_str(), tr("idle", "ohne Meldung seit").c_str(),
                    static_cast<long long>(r["idleSeconds"].get<int64_t>()));
    std::printf("%s: %lld\n", tr("done", "erledigt").c_str(), static_cast<long long>(s["done"].get<int64_t>()));
    std::printf("%s: %lld\n", tr("failed", "fehlgeschlagen").c_str(), static_cast<long long>(s["dead"].get<int64_t>()));
    for (const auto& d : s["lastDead"]) {
        std::string reasons;
        for (const auto& r : d["reasons"]) reasons += (reasons.empty() ? "" : "; ") + r.get<std::string>();
        std::printf("  %s  [%s]  %s\n", d["source"].get<std::string>().c_str(), d["kind"].get<std::string>().c_str(),
                    reasons.c_str());
    }
    return 0;
}

}  // namespace zerlino::cli
