#pragma once
// The split analysis: reads one source PDF page by page and decides where
// each document begins and ends. It writes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/analysis/chunk.h"
#include "core/detect/detectors.h"
#include "core/util/cancel.h"
#include "core/util/error.h"

namespace zerlino {

// Page count through the PDF library;
// error "fehler beim Lesen der Seitenanzahl: %v".
Result<int64_t> CountPages(const std::string& path);
Result<int64_t> CountPages(PdfDocument& doc);

// The switches that a mode text ("pages", "auto", "text", "ocr", "qr",
// "stempel", "patch", "barcode", "divider", "pagenumbers" or a comma-joined list) and the settings turn on.
struct ModeSwitches {
    bool pageCount = false;     // mode is exactly "pages"
    bool textCapable = false;   // "text", "auto" or "ocr"
    bool qrCapable = false;     // "qr", "stempel" or "auto"
    bool plainText = false;     // mode is exactly "text" or "ocr"
    bool searchWords = false;   // "ocr" with detectText
    bool comments = false;      // "ocr" with detectAnnotations and comment words
    bool stampWording = false;  // "stempel": log wording only
    bool ocrOnDemand = false;   // search words, smart renaming or orientation
    bool patch = false;         // "patch": patch codes on every page that is not blank
    bool barcode = false;       // "barcode": linear barcodes on every page that is not blank
    bool divider = false;       // "divider": blank, black or coloured sheets (dividerPages) divide
    bool pageNumbers = false;   // "pagenumbers": a page numbered 1 starts a document, "n von n" ends one
};
ModeSwitches deriveModeSwitches(const std::string& mode, const AppConfig& config);

// Analyses `path` with the settings given and the real detectors.
// pagesPerDocument is used only in mode "pages" (below 1 counts as 1).
// Errors end the analysis only when the page count or the
// work folder fail, when the document has no pages ("Die PDF-Datei enthält
// keine Seiten", InvalidInput) or when `cancel` is requested (checked before
// every page, kind Cancelled); everything else is a logged warning, and
// the failed tests of pages are added to `warnings` when it is given.
// OCR reads with `ocr`.
Result<std::vector<DocumentChunk>> AnalyzePDF(const std::string& path, const std::string& mode,
                                              int64_t pagesPerDocument, const AppConfig& config,
                                              const OcrEngineFn& ocr, const LogFn& log,
                                              const ProgressFn& progress, const CancelToken& cancel = {},
                                              std::vector<PageWarning>* warnings = nullptr);

// The analysis itself, with the settings and detectors given.
Result<std::vector<DocumentChunk>> analyzeWith(const std::string& path, const std::string& mode,
                                               int64_t pagesPerDocument, const AppConfig& config,
                                               Detectors& detectors, const LogFn& log,
                                               const ProgressFn& progress, const CancelToken& cancel = {},
                                               std::vector<PageWarning>* warnings = nullptr);

}  // namespace zerlino
