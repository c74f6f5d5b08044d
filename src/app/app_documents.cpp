#include <chrono>
#include <set>

#include "app/app.h"
#include "core/config/config.h"
#include "core/analysis/analyze.h"
#include "core/output/duplex.h"
#include "core/output/split_writer.h"
#include "core/output/visual_split.h"
#include "core/util/duration.h"
#include "core/util/files.h"
#include "core/util/pdf_source.h"

namespace zerlino {

Result<std::vector<DocumentChunk>> App::AnalyzePDF(const std::string& source, const std::string& mode,
                                                   int64_t pagesPerDocument, const std::string& /*searchWords*/) {
    if (source.empty()) return fail("Kein Quell-Dokument ausgewählt");
    ZR_TRY_VOID(refuseNonPdfSource(source));
    const LoadResult loaded = settings_.load();
    const bool debug = loaded.config.EnableDebugMode;  // unreadable settings: defaults, debug off

    emitLog("Starte Analyse für: " + baseName(source));
    emitProgress(0);
    if (debug) emitLog("[DEBUG] Starte AnalyzePDF...");

    const auto started = std::chrono::steady_clock::now();
    auto chunks = [&]() -> Result<std::vector<DocumentChunk>> {
        if (loaded.error) return failWrapped("fehler beim Laden der Konfiguration", *loaded.error);
        return zerlino::AnalyzePDF(source, mode, pagesPerDocument, loaded.config, logCallback(), progressCallback(),
                                   cancel_);
    }();
    if (debug) emitLog("[DEBUG] AnalyzePDF dauerte: " + formatDuration(std::chrono::steady_clock::now() - started));

    if (!chunks) {
        if (debug) emitLog("[DEBUG] AnalyzePDF Error: " + chunks.error().text);
        return chunks;
    }
    emitProgress(100);
    emitLog("Analyse abgeschlossen. Warte auf Bestätigung...");
    return chunks;
}

Result<int64_t> App::CountPdfPages(const std::string& path) {
    ZR_TRY_VOID(refuseNonPdfSource(path));
    return CountPages(path);
}

Result<> App::ExecuteSplit(const std::string& source, const std::string& outputFolder,
                           const std::vector<DocumentChunk>& chunks) {
    if (source.empty() || outputFolder.empty()) return fail("Fehlende Pfade für ExecuteSplit");
    ZR_TRY_VOID(refuseNonPdfSource(source));
    emitLog("Trennen wird gestartet...");
    emitProgress(0);
    const LoadResult loaded = settings_.load();
    const bool debug = loaded.config.EnableDebugMode;  // unreadable settings: defaults, debug off
    if (debug) emitLog("[DEBUG] Starte ExecuteSplit...");

    const auto started = std::chrono::steady_clock::now();
    SplitEnvironment env;
    if (!loaded.error) env.settings = loaded.config;
    env.cancel = cancel_;
    auto written = zerlino::ExecuteSplit(source, outputFolder, chunks, logCallback(), progressCallback(), env);
    if (debug) emitLog("[DEBUG] ExecuteSplit dauerte: " + formatDuration(std::chrono::steady_clock::now() - started));

    if (!written) {
        if (debug) emitLog("[DEBUG] ExecuteSplit Error: " + written.error().text);
        emitError("Verarbeitungsfehler: " + written.error().text);
        return written;
    }
    emitProgress(100);
    emitLog("Verarbeitung erfolgreich abgeschlossen!");
    emitDone();
    return {};
}

Result<> App::ExecuteVisualSplit(const std::string& source, const std::string& outputFolder,
                                 const std::vector<int64_t>& cuts) {
    ZR_TRY_VOID(refuseNonPdfSource(source));
    const int64_t pages = ZR_TRY(CountPages(source));
    std::vector<DocumentChunk> chunks;
    auto add = [&](int64_t start, int64_t end) {
        DocumentChunk c;
        c.StartPage = start;
        c.EndPage = end;
        c.Reason = "Manueller Schnitt";
        chunks.push_back(std::move(c));
    };
    int64_t next = 1;
    for (int64_t cut : cuts) {
        if (cut < next) continue;
        add(next, cut);
        next = cut + 1;
    }
    if (next <= pages) add(next, pages);
    return ExecuteSplit(source, outputFolder, chunks);
}

Result<std::string> App::MergeDuplex(const std::string& front, const std::string& back, bool reverseBack,
                                     bool rotateBack) {
    ZR_TRY_VOID(refuseNonPdfSource(front));
    ZR_TRY_VOID(refuseNonPdfSource(back));
    LoadResult loaded = settings_.load();
    if (loaded.error) return std::unexpected(*loaded.error);
    std::string name = baseName(front);
    if (name.size() >= 4 && name.ends_with(".pdf")) name.resize(name.size() - 4);
    name += "_Beidseitig.pdf";
    fs::path folder = loaded.config.DefaultOutputFolder.empty() ? fs::path(front).parent_path()
                                                                : fs::path(loaded.config.DefaultOutputFolder);
    std::string output = (folder / name).string();
    DuplexTarget target;
    target.conflictMode = loaded.config.FileConflictMode.empty() ? "rename" : loaded.config.FileConflictMode;
    target.cancel = cancel_;
    std::string written = ZR_TRY(zerlino::MergeDuplex(front, back, output,
                                                      reverseBack ? BackOrder::Reversed : BackOrder::AsScanned,
                                                      rotateBack ? BackTurn::Turn180 : BackTurn::None, target));
    if (written.empty()) return "Übersprungen (Datei existiert bereits): " + output;
    return "Erfolgreich zusammengeführt! Gespeichert unter: " + written;
}

Result<> App::ExecuteAdvancedVisualSplit(const std::string& source, const std::string& outputFolder,
                                         const std::vector<VisualSplitChunk>& chunks, bool ocr) {
    // Every file a page is taken from, not only the one shown first.
    std::set<std::string> sources;
    if (!source.empty()) sources.insert(source);
    for (const VisualSplitChunk& chunk : chunks)
        for (const auto& page : chunk.Pages) sources.insert(page.SourceFile);
    for (const std::string& file : sources)
        if (!file.empty()) ZR_TRY_VOID(refuseNonPdfSource(file));
    VisualSplitEnvironment env;
    if (LoadResult loaded = settings_.load(); !loaded.error) env.settings = std::move(loaded.config);
    env.cancel = cancel_;
    return ExecuteAdvancedSplit(source, outputFolder, chunks, ocr ? OcrLayer::On : OcrLayer::Off, logCallback(),
                                progressCallback(), env);
}

}  // namespace zerlino
