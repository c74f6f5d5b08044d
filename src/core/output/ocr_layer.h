#pragma once
// Searchable PDFs: every page is read by the OCR engine, the words go into
// one hOCR document, and the text-layer writer lays them over the pages as
// invisible text. The pages themselves (content, size, turn) stay as they
// are, so the file looks and prints exactly as before.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis/chunk.h"
#include "core/ocr/ocr_engine.h"
#include "core/pdf/text_layer.h"  // the layer itself: TextLayerSettings
#include "core/util/cancel.h"
#include "core/util/error.h"
#include "core/util/files.h"

namespace zerlino {

// Replaces the PDF at `pdfPath` by a copy with a text layer, using the
// process-wide OCR engine. Each page is read from its own full-page scan
// image where it is nothing else, otherwise rendered at 300 dpi (and, when
// even that fails, from its first decodable embedded image). The file is
// replaced through a new file and a rename only after every page was read
// and the layer was made: there is never a partial layer, and on failure the
// file is unchanged. Work files live in a "pdf_ocr_layer_*" folder in the
// system temporary folder, removed on every path.
//
// Log lines: "Starte Texterkennung für: %s", per page "Texterkennung auf
// Seite %d von %d...", "Integriere Texterkennung in %s...", "Texterkennung
// erfolgreich integriert in %s." Progress: ((i - 1) / N) * 100 before page i,
// then 100. Errors: "OCR Engine konnte nicht initialisiert werden: %v",
// "Fehler beim Ermitteln der Seitenanzahl: %v", "konnte kein Bild für Seite %d
// erzeugen: %v", "Fehler bei OCR-Auswertung für Seite %d: %v", "Fehler beim
// Hinzufügen des OCR-Layers: %v", "konnte fertiggestelltes PDF nicht
// schreiben: %v" (and a failure to make the work folder, unchanged).
//
// Pages that show text already (a text PDF, another program's text layer)
// are left as they are, logged "Seite %d: enthält bereits Text –
// Texterkennung übersprungen." and counted as skipped. A layer that an
// earlier run of ours laid on a page (its optional-content group "OCR Text
// (Page %d)") is removed and the page read again, so layers never stack.
// When nothing changes (every page skipped, no layer of ours) the file is
// not written at all. A symbolic link is written through to its target. A
// PDF without pages is the error "Die PDF-Datei enthält keine Seiten"
// (InvalidInput). The token of `options` is checked before every page
// (error kind Cancelled).
struct OcrLayerOptions {
    CancelToken cancel;
    // Into another file instead of in place: the result is written as a
    // pending file for `outputPath` and `place` puts it where it belongs,
    // returning the path it went to. The source is not changed then.
    std::string outputPath;
    std::function<Result<std::string>(NewFile&)> place;
};

struct OcrLayerOutcome {
    int64_t pages = 0;
    int64_t skipped = 0;   // pages that showed text already
    int64_t replaced = 0;  // pages whose earlier layer of ours was replaced
    std::string writtenPath;
};

// `engine` gives the OCR engine; none is the error "OCR Engine konnte nicht
// initialisiert werden: keine OCR-Engine".
Result<OcrLayerOutcome> EmbedOcrLayer(const std::string& pdfPath, const OcrEngineFn& engine, const LogFn& log,
                                      const ProgressFn& progress, const OcrLayerOptions& options = {});

// The same with an engine at hand.
Result<OcrLayerOutcome> EmbedOcrLayer(const std::string& pdfPath, OcrEngine& engine, const LogFn& log,
                                      const ProgressFn& progress, const OcrLayerOptions& options = {});

// The hOCR document of one OCR result per page (page i shows as page_i.png;
// a result without a size gets the page box 0 0 1654 2339; word boxes rounded
// half to even; every line box is the page box; control characters other
// than tab and line ends are left out of word texts, which XML cannot hold).
std::string generateCombinedHocrXml(const std::vector<OcrResult>& results);

// Writes the first decodable embedded image of page `page` (1-based) as
// "extracted_ocr_page_<page>.jpg" (JPEG quality 80) into `workFolder` and
// returns its path. Error "kein eingebettetes Bild gefunden" when the page
// has none.
Result<std::string> extractMainPageImage(const std::string& pdfPath, int64_t page, const std::string& workFolder);

}  // namespace zerlino
