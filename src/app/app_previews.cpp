#include "app/app.h"
#include "core/output/split_writer.h"
#include "core/pdf/thumbnails.h"
#include "core/util/base64.h"
#include "core/util/pdf_source.h"

namespace zerlino {

Result<std::vector<std::string>> App::GenerateThumbnailsBase64(const std::string& path) {
    return PageThumbnails(path, [this](const std::string& line) { emitLog(line); });
}

Result<std::string> App::ReadLocalPdfBase64(const std::string& path) {
    auto bytes = readPdfSource(path);
    if (!bytes) return failWrapped("fehler beim Lesen der PDF-Datei", bytes.error());
    return base64Encode(*bytes);
}

Result<std::vector<std::string>> App::PlanDocumentNames(const std::string& source, const std::string& outputFolder,
                                                         const std::vector<DocumentChunk>& chunks) {
    ZR_TRY_VOID(refuseNonPdfSource(source));
    // The settings and page text as a run hands them to the writer.
    return PlanSplitNames(source, outputFolder, chunks, splitEnvironment(documentJob()));
}

}  // namespace zerlino
