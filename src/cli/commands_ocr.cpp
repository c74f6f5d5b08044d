// zerlino ocr: the text layer of the visual editor's OCR option, for one
// file, in place or into a new file.

#include <unistd.h>

#include <filesystem>

#include "app/app.h"
#include "cli/commands.h"
#include "cli/run_support.h"
#include "cli/text.h"
#include "core/pdf/ocr_layer.h"
#include "core/util/files.h"

namespace zerlino::cli {

namespace fs = std::filesystem;

namespace {

// A name for the copy beside `target` that the layer is added to before it
// takes the target's place; the same folder keeps the final rename atomic.
fs::path workCopyName(const fs::path& target) {
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    return folder / ("." + target.filename().string() + ".zerlino-ocr-" + std::to_string(::getpid()) + ".pdf");
}

}  // namespace

int runOcr(const Invocation& inv) {
    auto args = parseArgs(inv.args, withCommonOptions({{"output", 'o', true}}));
    if (!args) return usageError(inv.command, args.error().text);
    if (args->has("help")) return printHelp(inv.command);
    if (args->operands.size() != 1)
        return usageError(inv.command, args->operands.empty() ? tr("missing argument", "Argument fehlt")
                                                              : tr("wrong number of arguments",
                                                                   "falsche Anzahl an Argumenten"));
    const std::string& source = args->operands[0];
    auto console = makeConsole(verbosityOf(inv, *args));
    App app;
    app.startup(console);
    auto output = args->value("output");
    if (!output) {
        auto embedded = EmbedOcrLayer(source, app.logCallback(), app.progressCallback());
        console->finish();
        if (!embedded) console->error(embedded.error().text);
        return embedded ? 0 : 1;
    }

    // Into another file: the source stays as it is, and the target is only
    // replaced once its copy carries the whole layer.
    auto bytes = readFile(source);
    if (!bytes) {
        console->error(bytes.error().text);
        return 1;
    }
    const fs::path work = workCopyName(*output);
    if (auto copied = writeFileAtomic(work, *bytes); !copied) {
        console->error(copied.error().text);
        return 1;
    }
    auto embedded = EmbedOcrLayer(work.string(), app.logCallback(), app.progressCallback());
    console->finish();
    std::error_code ec;
    if (embedded) fs::rename(work, *output, ec);
    if (!embedded || ec) {
        fs::remove(work, ec);
        console->error(embedded ? "konnte " + *output + " nicht schreiben: " + ec.message() : embedded.error().text);
        return 1;
    }
    return 0;
}

}  // namespace zerlino::cli
