#pragma once
// Page text through OCR: OCR of a page's embedded scan image with the engine
// the caller hands in, and a page's text (native, else OCR).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/config/config.h"
#include "core/ocr/ocr_cache.h"
#include "core/ocr/ocr_engine.h"
#include "core/util/cancel.h"
#include "core/util/progress.h"
#include "core/pdf/pdf_document.h"
#include "core/util/error.h"

namespace zerlino {

class PageImages;

// OCR text of the first image of the page that decodes; empty when the page
// has no image. The image goes to the engine as "ocr_page_<page>.png" in
// `workFolder` (engines that take pixels directly skip the file); the file
// never stays behind. Errors: the page has images but none decodes, the
// engine fails, `cancel` was requested (also while the page is read).
Result<std::string> ocrPageImages(PageImages& images, OcrEngine& engine, const std::filesystem::path& workFolder,
                                  const CancelToken& cancel = {});

// The OCR text of a page of `doc`, read by the engine only the first time in
// this process (core/ocr/ocr_cache.h); `images` gives the page's images when
// it must be read.
Result<std::string> ocrPageOnce(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                const std::filesystem::path& workFolder,
                                const std::function<Result<PageImages*>()>& images, const CancelToken& cancel = {});

// ocrPageOnce with the page's lines in short as well.
Result<OcrPageText> ocrPageLinesOnce(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                     const std::filesystem::path& workFolder,
                                     const std::function<Result<PageImages*>()>& images,
                                     const CancelToken& cancel = {});

// ocrPageOnce with the page's images read from `doc`.
Result<std::string> extractPageImageAndOcr(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                           const std::filesystem::path& workFolder, const CancelToken& cancel = {});
Result<std::string> extractPageImageAndOcr(const std::string& pdfPath, int64_t page, OcrEngine& engine,
                                           const std::filesystem::path& workFolder);

// The page's native text when it is not blank; otherwise, when detectText,
// enableSmartRenaming or correctOrientation asks for it, OCR of the page
// image, with the log lines "Seite %d: Kein nativer Text gefunden. Führe OCR
// aus...", then "Seite %d: OCR erfolgreich. Textlänge: %d Zeichen." or
// "Seite %d: OCR hat keinen Text auf der Seite erkannt.", or on failure
// "Seite %d: OCR Initialisierungsfehler: %v" / "Seite %d: OCR Fehler: %v"
// (and that error as the result). `engine` gives the OCR engine; empty is
// the error "keine OCR-Engine". A cancel of `cancel` ends the OCR within the
// page with an error of kind Cancelled (no "OCR Fehler" line).
// A page's text as smart names read it: the text of getTextFromPage (same
// log lines and errors) with its lines, their places and sizes: for native
// text the font sizes in points, for OCR the word heights in pixels (an
// empty text and no lines when no OCR is asked for). Of a scan only the
// upper kNamingPageShare of the page is read, at about kNamingDpi, unless
// the whole page was read by OCR before in this process (then that text);
// a page turned by its /Rotate is read whole.
inline constexpr double kNamingPageShare = 0.4;
inline constexpr int kNamingDpi = 150;
struct PageReading {
    std::string text;
    std::vector<OcrTextLine> lines;  // `height` is the font size for native text
    bool ocr = false;
};
Result<PageReading> readPageForNaming(PdfDocument& doc, int64_t page, const std::filesystem::path& workFolder,
                                      const LogFn& log, const AppConfig& config, const OcrEngineFn& engine,
                                      const CancelToken& cancel = {});

Result<std::string> getTextFromPage(PdfDocument& doc, int64_t page, const std::filesystem::path& workFolder,
                                    const LogFn& log, const AppConfig& config, const OcrEngineFn& engine,
                                    const CancelToken& cancel = {});
Result<std::string> getTextFromPage(const std::string& pdfPath, int64_t page,
                                    const std::filesystem::path& workFolder, const LogFn& log,
                                    const AppConfig& config, const OcrEngineFn& engine,
                                    const CancelToken& cancel = {});

}  // namespace zerlino
