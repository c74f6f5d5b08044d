// zerlino ocr: the text layer of the visual editor's OCR option, for one
// file, in place (on request) or into a new file.

#include <cstdio>
#include <filesystem>

#include "app/app.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/run_support.h"
#include "cli/text.h"

namespace zerlino::cli {

namespace fs = std::filesystem;

namespace {

// "Seiten übersprungen" line after the run, in the language of the other
// runtime messages.
std::string skippedLine(const TextLayerRun& run) {
    std::string n = std::to_string(run.skippedPages), total = std::to_string(run.pages);
    return tr(n + " of " + total + " pages skipped (they carry text already)",
              n + " von " + total + " Seiten übersprungen (enthalten bereits Text)");
}

// The file's document, or none when the run was cancelled.
const DocumentOutcome* documentOf(const TextLayerRun& run) {
    return run.report.documents.empty() ? nullptr : &run.report.documents.front();
}

}  // namespace

int runOcr(const Invocation& inv) {
    std::vector<OptionDef> own{{"output", 'o', true}, {"in-place"}};
    own.insert(own.end(), kReportOptions.begin(), kReportOptions.end());
    auto args = parseArgs(inv.args, withCommonOptions(std::move(own)));
    if (!args) return usageError(inv.command, args.error().text);
    if (args->has("help")) return printHelp(inv.command);
    if (args->operands.size() != 1)
        return usageError(inv.command, args->operands.empty() ? tr("missing argument", "Argument fehlt")
                                                              : tr("wrong number of arguments",
                                                                   "falsche Anzahl an Argumenten"));
    auto output = args->value("output");
    const bool inPlace = args->has("in-place");
    // Rewriting the only copy of a scan is the one use that can hurt: it is
    // never the default, nor what an empty -o comes to.
    if ((!output || output->empty()) && !inPlace)
        return usageError(inv.command, tr("give -o OUT, or --in-place to replace the file",
                                          "-o AUSGABE angeben, oder --in-place, um die Datei zu ersetzen"));
    if (output && inPlace)
        return usageError(inv.command, tr("-o and --in-place exclude each other",
                                          "-o und --in-place schließen einander aus"));
    const std::string& source = args->operands[0];
    auto console = makeConsole(verbosityOf(inv, *args));
    App app(Platform{}, inv.settings);
    app.setCancelToken(interruptToken());
    app.startup(console);

    std::string target;
    if (output) {
        // A folder gets the file under the source's name, as duplex does.
        std::error_code ec;
        fs::path path = *output;
        if (fs::is_directory(path, ec)) path /= fs::path(source).filename();
        std::error_code same;
        if (fs::equivalent(path, source, same) && !same) {
            console->error("zerlino: " + tr("the output is the input file; use --in-place to replace it",
                              "die Ausgabe ist die Eingabedatei; --in-place ersetzt sie"));
            return 1;
        }
        target = path.string();
    }
    const TextLayerRun run = app.runTextLayer(source, target);
    const RunReport& report = run.report;
    const DocumentOutcome* doc = documentOf(run);
    // The layer was made (or the file needed none): the run neither failed nor was cancelled.
    const bool made = doc && doc->status != DocumentStatus::Failed;
    if (made && run.skippedPages > 0) app.emitLog(skippedLine(run));
    if (doc && doc->status == DocumentStatus::Failed) {
        console->finish();
        console->error(errorLine(doc->error.value_or(Error()), source));
    }
    const ReportOutput how = reportOutputOf(*args);
    if (!how.json && doc && doc->status == DocumentStatus::Skipped)
        std::fputs(("Übersprungen (Datei existiert bereits): " + printable(doc->path) + "\n").c_str(), stdout);
    // In place there is no new file to list.
    if (inPlace && !how.json) {
        console->finish();
        const int status = exitStatusOf(report);
        if (status != 0 && made) console->error("zerlino: " + report.summary(language()));
        return status;
    }
    return finishRun(report, how, *console);
}

}  // namespace zerlino::cli
