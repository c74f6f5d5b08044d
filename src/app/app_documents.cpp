#include <chrono>

#include "app/app.h"
#include "core/config/config.h"
#include "core/pdf/analyze.h"
#include "core/util/duration.h"
#include "core/util/files.h"

namespace zerlino {

Result<std::vector<DocumentChunk>> App::AnalyzePDF(const std::string& source, const std::string& mode,
                                                   int64_t pagesPerDocument, const std::string& /*searchWords*/) {
    if (source.empty()) return fail("Kein Quell-Dokument ausgewählt");
    const bool debug = Load().config.EnableDebugMode;  // unreadable settings: defaults, debug off

    emitLog("Starte Analyse für: " + baseName(source));
    emitProgress(0);
    if (debug) emitLog("[DEBUG] Starte AnalyzePDF...");

    const auto started = std::chrono::steady_clock::now();
    auto chunks = zerlino::AnalyzePDF(source, mode, pagesPerDocument, logCallback(), progressCallback());
    if (debug) emitLog("[DEBUG] AnalyzePDF dauerte: " + formatDuration(std::chrono::steady_clock::now() - started));

    if (!chunks) {
        if (debug) emitLog("[DEBUG] AnalyzePDF Error: " + chunks.error().text);
        return chunks;
    }
    emitProgress(100);
    emitLog("Analyse abgeschlossen. Warte auf Bestätigung...");
    return chunks;
}

Result<int64_t> App::CountPdfPages(const std::string& path) { return CountPages(path); }

}  // namespace zerlino
