// The text layer for one file, in place or into a new file, with its report.

#include <filesystem>

#include "app/internal/backend.h"
#include "app/internal/document_runs.h"
#include "core/output/ocr_layer.h"
#include "core/output/split_writer.h"

namespace zerlino {

namespace {

// Places the finished file at `target` under the conflict rule `mode`; an
// empty path when "skip" met a taken name.
std::function<Result<std::string>(NewFile&)> placeAt(const fs::path& target, const std::string& mode) {
    return [target, mode](NewFile& file) -> Result<std::string> {
        const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        const std::string name = target.filename().string();
        auto ext = splitStem(name).second;
        auto placed = ZR_TRY(placeByConflictRule(file, folder, name, ext, mode, nullptr));
        if (placed.skipped) return std::string();
        return (target.parent_path().empty() ? fs::path(placed.name) : folder / placed.name).string();
    };
}

// The one document of the run: the file with its layer, the name left out
// under "skip", or why there is none.
DocumentOutcome layerOutcome(const Result<OcrLayerOutcome>& embedded, const std::string& source,
                             const OcrLayerOptions& options) {
    const bool inPlace = options.outputPath.empty();
    DocumentOutcome doc;
    doc.part = 1;
    doc.source = source;
    doc.path = inPlace ? source : options.outputPath;
    if (!embedded) {
        doc.status = DocumentStatus::Failed;
        doc.error = embedded.error();
        return doc;
    }
    doc.pages = embedded->pages;
    if (!inPlace && embedded->writtenPath.empty()) {
        doc.status = DocumentStatus::Skipped;
        doc.reason = "Datei existiert bereits";
        return doc;
    }
    doc.status = DocumentStatus::Written;
    if (!embedded->writtenPath.empty()) doc.path = embedded->writtenPath;
    doc.naming = inPlace ? Naming::Replaced : doc.path == options.outputPath ? Naming::Part : Naming::Renamed;
    return doc;
}

}  // namespace

TextLayerRun DocumentRuns::runTextLayer(const std::string& source, const std::string& outputFile) {
    OcrLayerOptions options;
    options.cancel = backend_.runToken();
    if (!outputFile.empty()) {
        // Unreadable settings: the defaults' conflict rule. In place there is
        // no rule to apply and the settings are not read.
        const AppConfig settings = backend_.settings().load().config;
        options.outputPath = outputFile;
        options.place = placeAt(outputFile, settings.FileConflictMode.empty() ? "rename" : settings.FileConflictMode);
    }
    auto embedded = EmbedOcrLayer(source, backend_.ocrEngine(), backend_.logCallback(), backend_.progressCallback(), options);
    TextLayerRun run;
    run.report.requested = 1;
    if (embedded) {
        run.pages = embedded->pages;
        run.skippedPages = embedded->skipped;
    }
    if (!embedded && embedded.error().is(ErrorKind::Cancelled)) run.report.error = embedded.error();
    else run.report.documents.push_back(layerOutcome(embedded, source, options));
    backend_.emitReport(run.report);
    return run;
}

}  // namespace zerlino
