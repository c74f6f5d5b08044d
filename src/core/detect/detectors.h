#pragma once
// The seams of the split analysis: every test the page loop runs on a page
// is reached through one of these replaceable functions. The analysis makes
// one Detectors value per run (makeDetectors), so detectors may keep state
// for the run (for example a decoded page image shared by the pixel blank
// test and the QR search of the same page). Tests drive the loop with
// scripted functions in their place.
//
// All page numbers are 1-based. Every detector gets the PdfDocument that the
// analysis opened once; none of them opens the file again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/detect/barcodes.h"
#include "core/detect/divider_sheets.h"
#include "core/detect/patch_codes.h"
#include "core/ocr/ocr_engine.h"
#include "core/pdf/pdf_document.h"
#include "core/util/cancel.h"
#include "core/util/error.h"

namespace zerlino {

// What the QR search found on a page: the content of the first accepted
// code exactly as decoded, and whether there was one.
struct QrFinding {
    std::string content;
    bool found = false;
};

// What the comment check found: kind "Trennblatt" (word "$DEZEDUDUDI$"),
// "Suchwort" (word as written in the settings list) or empty.
struct AnnotationFinding {
    std::string kind;
    std::string word;
};

// The detectors that work on a page's embedded images. They come from the
// image pipeline (makeImageDetectors in image_detectors.h).
// The image tests the page loop will ask for on every page.
struct LookAheadPlan {
    bool qr = false;           // the QR search
    bool blankPixels = false;  // the pixel blank test (blank removal)
    int64_t tolerance = 0;     // its tolerance
    bool ocr = false;          // OCR on demand, where blank pixels or a code do not settle the page
    // OCR only where the page may be a marker sheet (sheet_look.h): when the
    // OCR tests that are on look for the marker alone, no other page can
    // split.
    bool ocrMarkerSheetsOnly = false;
    OcrEngineFn ocrEngine;     // the engine for it
    CancelToken cancel;        // the run's: stops a page being read as well
    std::filesystem::path workFolder;
};

struct ImageDetectors {
    // Lets the image tests of the pages ahead run on other threads while the
    // loop goes on (pages_ahead.h); the work stops when the returned handle
    // goes. Empty, or a null handle: every test runs when it is asked for.
    std::function<std::shared_ptr<void>(PdfDocument& doc, int64_t pageCount, const LookAheadPlan& plan)> lookAhead;
    // First accepted QR code on the page.
    std::function<Result<QrFinding>(PdfDocument& doc, int64_t page)> detectQr;
    // The patch codes on the page, best read first (patch_codes.h).
    std::function<Result<std::vector<PatchFinding>>(PdfDocument& doc, int64_t page)> detectPatch;
    // Whether the page is a black or a coloured divider sheet (divider_sheets.h).
    std::function<Result<std::optional<DividerSheet>>(PdfDocument& doc, int64_t page)> detectDivider;
    // The linear barcodes on the page, up to the first that `take` takes
    // (barcodes.h).
    std::function<Result<BarcodeRead>(PdfDocument& doc, int64_t page, const LinearCodeTaker& take)> detectBarcodes;
    // Structural test, then the pixel test for pages that are images only.
    std::function<Result<bool>(PdfDocument& doc, int64_t page, const std::filesystem::path& workFolder,
                               int64_t tolerance)>
        isBlankSmart;
    // Whether the page's scan may be a marker sheet (sheet_look.h); false
    // only for a plain page of content. Empty: every page may be one.
    std::function<Result<bool>(PdfDocument& doc, int64_t page)> mayBeMarkerSheet;
    // The OCR engine of the run, handed in by whoever runs the analysis;
    // never null on success.
    OcrEngineFn ocrEngine;
    // OCR text of the page's first decodable image; empty when there is none.
    // A cancel stops the reading (error kind Cancelled).
    std::function<Result<std::string>(PdfDocument& doc, int64_t page, OcrEngine& engine,
                                      const std::filesystem::path& workFolder, const CancelToken& cancel)>
        ocrPage;
};

struct Detectors {
    // Page count of the document (CountPages).
    std::function<Result<int64_t>(PdfDocument& doc)> countPages;
    // Native text of a page, untrimmed (ExtractTextFromPage).
    std::function<Result<std::string>(PdfDocument& doc, int64_t page)> extractText;
    // Structural blank test (IsBlankPageCtx).
    std::function<Result<bool>(PdfDocument& doc, int64_t page)> isBlank;
    // Marker and search words in the page's comments (CheckSplitAnnotation).
    std::function<Result<AnnotationFinding>(PdfDocument& doc, int64_t page, const std::string& searchWords)>
        checkAnnotation;
    // Pages turned by their own /Rotate: page -> angle 1..359 (GetRotatedPagesCtx).
    std::function<std::map<int64_t, int64_t>(PdfDocument& doc)> rotatedPages;
    ImageDetectors image;
};

// The real detectors for one analysis run, reading by OCR with `ocr`;
// `workers` as in makeImageDetectors (0: one thread per core for the pages
// ahead).
Detectors makeDetectors(OcrEngineFn ocr, int workers = 0);

}  // namespace zerlino
