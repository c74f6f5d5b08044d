// zerlino ocr: the text layer of the visual editor's OCR option, for one
// file, in place (on request) or into a new file.

#include <cstdio>
#include <filesystem>

#include "app/app.h"
#include "cli/commands.h"
#include "cli/interrupts.h"
#include "cli/run_support.h"
#include "cli/text.h"
#include "core/output/ocr_layer.h"
#include "core/output/split_writer.h"
#include "core/util/files.h"

namespace zerlino::cli {

namespace fs = std::filesystem;

namespace {

// "Seiten übersprungen" line after the run, in the language of the other
// runtime messages.
std::string skippedLine(const OcrLayerOutcome& outcome) {
    std::string n = std::to_string(outcome.skipped), total = std::to_string(outcome.pages);
    return tr(n + " of " + total + " pages skipped (they carry text already)",
              n + " von " + total + " Seiten übersprungen (enthalten bereits Text)");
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
    // never the default.
    if (!output && !inPlace)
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

    OcrLayerOptions options;
    options.cancel = interruptToken();
    if (output) {
        // A folder gets the file under the source's name, as duplex does.
        std::error_code ec;
        fs::path target = *output;
        if (fs::is_directory(target, ec)) target /= fs::path(source).filename();
        std::error_code same;
        if (fs::equivalent(target, source, same) && !same) {
            console->error(tr("the output is the input file; use --in-place to replace it",
                              "die Ausgabe ist die Eingabedatei; --in-place ersetzt sie"));
            return 1;
        }
        auto settings = app.LoadConfig();
        const std::string mode =
            settings && !settings->FileConflictMode.empty() ? settings->FileConflictMode : "rename";
        options.outputPath = target.string();
        options.place = [target, mode](NewFile& file) -> Result<std::string> {
            const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
            const std::string name = target.filename().string();
            auto ext = splitStem(name).second;
            auto placed = ZR_TRY(placeByConflictRule(file, folder, name, ext, mode, nullptr));
            if (placed.skipped) return std::string();  // "skip" met a taken name
            return (target.parent_path().empty() ? fs::path(placed.name) : folder / placed.name).string();
        };
    }
    auto embedded = EmbedOcrLayer(source, app.logCallback(), app.progressCallback(), options);
    if (embedded && embedded->skipped > 0) app.emitLog(skippedLine(*embedded));

    // One document: the file with its text layer, or why there is none.
    RunReport report;
    report.requested = 1;
    DocumentOutcome doc;
    doc.part = 1;
    doc.source = source;
    doc.path = output ? options.outputPath : source;
    if (!embedded && embedded.error().is(ErrorKind::Cancelled)) {
        report.error = embedded.error();
    } else {
        if (!embedded) {
            doc.status = DocumentStatus::Failed;
            doc.error = embedded.error();
        } else if (output && embedded->writtenPath.empty()) {
            doc.status = DocumentStatus::Skipped;
            doc.reason = "Datei existiert bereits";
            doc.pages = embedded->pages;
        } else {
            doc.status = DocumentStatus::Written;
            if (!embedded->writtenPath.empty()) doc.path = embedded->writtenPath;
            doc.pages = embedded->pages;
            doc.naming = inPlace ? Naming::Replaced : doc.path == options.outputPath ? Naming::Part : Naming::Renamed;
        }
        report.documents.push_back(std::move(doc));
    }
    if (!embedded && !embedded.error().is(ErrorKind::Cancelled)) {
        console->finish();
        console->error("zerlino: " + embedded.error().text);
    }
    const ReportOutput how = reportOutputOf(*args);
    if (!how.json && output && embedded && embedded->writtenPath.empty())
        std::fputs(("Übersprungen (Datei existiert bereits): " + printable(options.outputPath) + "\n").c_str(), stdout);
    // In place there is no new file to list.
    if (inPlace && !how.json) {
        console->finish();
        const int status = exitStatusOf(report);
        if (status != 0 && embedded) console->error("zerlino: " + report.summary());
        return status;
    }
    return finishRun(report, how, *console);
}

}  // namespace zerlino::cli
