// The document subcommands: each is a thin front end over the App
// operation of the same job, with the settings overrides of the run laid
// over the settings file in memory.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/run_support.h"
#include "cli/text.h"

namespace zerlino::cli {

namespace fs = std::filesystem;

namespace {

size_t charCount(const std::string& utf8) {
    size_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string joinNumbers(const std::vector<int64_t>& numbers) {
    std::string out;
    for (int64_t n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

void printTable(const std::vector<DocumentChunk>& chunks) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"#", tr("Pages", "Seiten"), "Route", tr("Reason", "Grund"), tr("Blank", "Leer"),
                    tr("Turned", "Gedreht"), tr("Tray folder", "Ablage-Ordner")});
    int n = 0;
    for (const DocumentChunk& c : chunks) {
        std::string pages = std::to_string(c.StartPage);
        if (c.EndPage != c.StartPage) pages += "-" + std::to_string(c.EndPage);
        std::string blank = c.IsBlankPage ? tr("all", "alle") : joinNumbers(c.BlankPages);
        std::string turned;
        for (const auto& [page, angle] : c.RotatedPages)
            turned += (turned.empty() ? "" : ", ") + std::to_string(page) + " (" + std::to_string(angle) + "°)";
        auto orDash = [](const std::string& s) { return s.empty() ? std::string("-") : printable(s); };
        rows.push_back({std::to_string(++n), pages, orDash(c.Route), orDash(c.Reason), orDash(blank),
                        orDash(turned), orDash(c.TargetFolder)});
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], charCount(row[i]));
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line.append(widths[i] - charCount(row[i]) + 2, ' ');
        }
        out += line + "\n";
    }
    out += std::to_string(chunks.size()) + tr(" documents\n", " Dokumente\n");
    std::fputs(out.c_str(), stdout);
}

// Options, operands and overrides of the four commands that analyse.
struct DocumentRun {
    ParsedArgs args;
    Verbosity verbosity = Verbosity::Normal;
    ModeChoice mode;
    SettingsSource source;  // the process's places with the run's overlay
    AppConfig settings;     // as the run sees them, overrides included
    std::optional<Error> settingsError;  // the settings file could not be read: the defaults stand in
    std::string output;  // the output folder (commands that write), made if missing
    std::shared_ptr<ConsoleEventSink> console;
};

enum class Writes { Nothing, ToOutputFolder };

// A run ready to go, or the exit code when there is nothing to run (help
// printed, usage error shown).
struct Prepared {
    std::optional<DocumentRun> run;
    int exitCode = 0;
};

// Parses the options, lays the run options (and the command's own, such as
// -o of batch and watch) over the settings for this process, and reads the
// settings as the run will see them.
Prepared prepare(const Invocation& inv, Writes writes, std::vector<OptionDef> extra, size_t operands,
                 const std::function<void(AppConfig&, const ParsedArgs&)>& commandOverlay = {}) {
    auto known = withCommonOptions(withRunOptions(withModeOptions(std::move(extra))));
    auto parsed = parseArgs(inv.args, known);
    if (!parsed) return {std::nullopt, usageError(inv.command, parsed.error().text)};
    if (parsed->has("help")) return {std::nullopt, printHelp(inv.command)};
    if (parsed->operands.size() != operands)
        return {std::nullopt, usageError(inv.command, parsed->operands.empty()
                                                          ? tr("missing argument", "Argument fehlt")
                                                          : tr("wrong number of arguments",
                                                               "falsche Anzahl an Argumenten"))};
    DocumentRun run;
    run.args = std::move(*parsed);
    run.verbosity = verbosityOf(inv, run.args);
    auto overlay = runOverlay(run.args, run.verbosity);
    if (!overlay) return {std::nullopt, usageError(inv.command, overlay.error().text)};
    if (commandOverlay) {
        overlay = ConfigOverlay([base = *overlay, commandOverlay, args = run.args](AppConfig& c) {
            if (base) base(c);
            commandOverlay(c, args);
        });
    }
    run.source = inv.settings;
    run.source.overlay = *overlay;
    // Read once for the whole run: the job the App runs gets them as they are here.
    LoadResult loaded = run.source.load();  // with the overrides; unreadable settings: defaults
    run.settings = std::move(loaded.config);
    run.settingsError = std::move(loaded.error);
    auto mode = modeChoice(run.args, run.settings.SplitPagesCount);
    if (!mode) return {std::nullopt, usageError(inv.command, mode.error().text)};
    run.mode = *mode;
    run.console = makeConsole(run.verbosity);
    if (writes == Writes::ToOutputFolder) {
        run.output = run.args.value("output").value_or(run.settings.DefaultOutputFolder);
        if (run.output.empty())
            return {std::nullopt,
                    usageError(inv.command, tr("no output folder: give -o DIR or set defaultOutputFolder",
                                               "kein Ausgabeordner: -o ORDNER angeben oder defaultOutputFolder setzen"))};
        if (auto made = ensureFolder(run.output); !made) {
            run.console->error(errorLine(made.error()));
            return {std::nullopt, 1};
        }
    }
    return {std::move(run), 0};
}

// The document job of the run: its settings as read above, its mode and page
// count, the App's token and events.
DocumentJob jobOf(App& app, const DocumentRun& run, const std::string& source) {
    DocumentJob job = app.documentJob(LoadResult{run.settings, run.settingsError, {}});
    job.source = source;
    job.outputFolder = run.output;
    job.mode = run.mode.mode;
    job.pagesPerDocument = run.mode.pages;
    return job;
}

// -o of batch and watch: the output folder of the settings, for this run.
void outputOverlay(AppConfig& c, const ParsedArgs& args) {
    if (auto out = args.value("output")) c.DefaultOutputFolder = *out;
}

}  // namespace

int runAnalyze(const Invocation& inv) {
    auto prepared = prepare(inv, Writes::Nothing, {{"json"}}, 1);
    if (!prepared.run) return prepared.exitCode;
    DocumentRun& run = *prepared.run;
    auto& console = run.console;
    App app(Platform{}, run.source);
    app.setCancelToken(interruptToken());
    app.startup(console);
    auto plan = app.planRun(jobOf(app, run, run.args.operands[0]));
    console->finish();
    if (!plan) {
        console->error(errorLine(plan.error().error, run.args.operands[0]));
        return 1;
    }
    if (run.args.has("json")) {
        nlohmann::json list = nlohmann::json::array();
        for (const DocumentChunk& c : plan->documents) list.push_back(c);
        std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    } else {
        printTable(plan->documents);
    }
    return 0;
}

int runSplit(const Invocation& inv) {
    std::vector<OptionDef> extra{{"output", 'o', true}};
    extra.insert(extra.end(), kReportOptions.begin(), kReportOptions.end());
    auto prepared = prepare(inv, Writes::ToOutputFolder, extra, 1);
    if (!prepared.run) return prepared.exitCode;
    DocumentRun& run = *prepared.run;
    auto& console = run.console;
    App app(Platform{}, run.source);
    app.setCancelToken(interruptToken());
    app.startup(console);
    const std::string& source = run.args.operands[0];
    DocumentJob job = jobOf(app, run, source);
    job.paths = PathCheck::BeforeAnalysis;
    auto plan = app.planRun(job);
    if (!plan && plan.error().step == PlanFailure::Step::Paths) {
        console->error(errorLine(plan.error().error));
        return 1;
    }
    if (!plan) {
        const Error& error = plan.error().error;
        console->finish();
        console->error(errorLine(error, source));
        return error.is(ErrorKind::Cancelled) ? kInterruptedExit : 1;
    }
    RunReport report = app.executeRun(*plan);
    return finishRun(report, reportOutputOf(run.args), *console);
}

int runBatch(const Invocation& inv) {
    std::vector<OptionDef> extra{{"output", 'o', true}};
    extra.insert(extra.end(), kReportOptions.begin(), kReportOptions.end());
    auto prepared = prepare(inv, Writes::ToOutputFolder, extra, 1, outputOverlay);
    if (!prepared.run) return prepared.exitCode;
    DocumentRun& run = *prepared.run;
    auto& console = run.console;
    App app(Platform{}, run.source);
    app.setCancelToken(interruptToken());
    app.startup(console);
    auto report = app.processFolderReport(jobOf(app, run, run.args.operands[0]));
    if (!report) {
        console->finish();
        console->error(errorLine(report.error(), run.args.operands[0]));
        return report.error().is(ErrorKind::Cancelled) ? kInterruptedExit : 1;
    }
    return finishRun(*report, reportOutputOf(run.args), *console);
}

int runWatch(const Invocation& inv) {
    auto prepared = prepare(inv, Writes::ToOutputFolder, {{"output", 'o', true}}, 1, outputOverlay);
    if (!prepared.run) return prepared.exitCode;
    DocumentRun& run = *prepared.run;
    auto& console = run.console;

    // Blocked before the watcher starts its threads, so they inherit the mask
    // and only sigwait() below receives the stop signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    App app(Platform{}, run.source);
    app.startup(console);
    if (auto started = app.StartWatcher(run.args.operands[0], run.mode.mode, run.mode.pages,
                                        run.settings.SearchWords);
        !started) {
        console->error(errorLine(started.error(), run.args.operands[0]));
        return 1;
    }
    console->info(tr("Watching; Ctrl-C stops.", "Überwachung läuft; Strg+C beendet."));
    int received = 0;
    sigwait(&stopSignals, &received);
    // A second Ctrl-C while the file in hand is being finished ends at once.
    std::thread([stopSignals] {
        int again = 0;
        sigwait(&stopSignals, &again);
        std::_Exit(128 + again);
    }).detach();
    (void)app.StopWatcher();
    console->finish();
    return 0;
}

int runDuplex(const Invocation& inv) {
    std::vector<OptionDef> own{{"output", 'o', true}, {"no-reverse"}, {"rotate-back"}, {"no-rotate-back"}};
    own.insert(own.end(), kReportOptions.begin(), kReportOptions.end());
    auto known = withCommonOptions(std::move(own));
    auto args = parseArgs(inv.args, known);
    if (!args) return usageError(inv.command, args.error().text);
    if (args->has("help")) return printHelp(inv.command);
    if (args->operands.size() != 2)
        return usageError(inv.command, tr("give the front-side PDF and the back-side PDF",
                                          "die PDF der Vorderseiten und die der Rückseiten angeben"));
    const std::string& front = args->operands[0];
    const std::string& back = args->operands[1];
    auto console = makeConsole(verbosityOf(inv, *args));
    const bool reverse = !args->has("no-reverse");
    std::optional<bool> rotate;
    for (const auto& [name, value] : args->options) {
        if (name == "rotate-back") rotate = true;
        if (name == "no-rotate-back") rotate = false;
    }
    std::optional<std::string> output = args->value("output");
    SettingsSource settings = inv.settings;
    std::error_code ec;
    const bool toFile = output && !fs::is_directory(*output, ec) && output->size() > 4 &&
                        std::string_view(*output).substr(output->size() - 4) == ".pdf";
    if (output && !toFile) {
        if (auto made = ensureFolder(*output); !made) {
            console->error(errorLine(made.error()));
            return 1;
        }
        settings.overlay = [folder = *output](AppConfig& c) { c.DefaultOutputFolder = folder; };
    }
    App app(Platform{}, settings);
    app.setCancelToken(interruptToken());
    auto config = app.LoadConfig();
    if (!config) {
        console->error(errorLine(config.error()));
        return 1;
    }
    if (!rotate) rotate = config->RotateBack;
    // A file name of the caller's choosing, or the App's name in the folder.
    auto merged = app.MergeDuplex(front, back, reverse, *rotate, toFile ? *output : std::string());
    if (!merged) {
        console->error(errorLine(merged.error()));
        return merged.error().is(ErrorKind::Cancelled) ? kInterruptedExit : 1;
    }
    RunReport report = std::move(*merged);
    const ReportOutput how = reportOutputOf(*args);
    if (!how.json && !how.nul) {
        // The merge's own line on standard output, as it always was: where
        // the result went, or why there is none.
        console->finish();
        const DocumentOutcome* doc = report.documents.empty() ? nullptr : &report.documents.front();
        if (doc && doc->status == DocumentStatus::Skipped)
            std::fputs(("Übersprungen (Datei existiert bereits): " + printable(doc->path) + "\n").c_str(), stdout);
        else if (doc && doc->status == DocumentStatus::Written)
            std::fputs(("Erfolgreich zusammengeführt! Gespeichert unter: " + printable(doc->path) + "\n").c_str(), stdout);
        return exitStatusOf(report);
    }
    return finishRun(report, how, *console);
}

}  // namespace zerlino::cli
