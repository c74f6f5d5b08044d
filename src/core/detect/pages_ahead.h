#pragma once
// The image tests of the pages ahead of the page loop, worked out on a few
// threads while the loop handles the page before: each thread reads the
// file on its own (a document model is not shared between threads), decodes
// a page's images once and runs the pixel blank test and the QR search on
// them, and reads by OCR the pages these leave open when OCR on demand is
// on (into the process's OCR cache, where the loop's own OCR call finds the
// text); when only marker sheets can split by OCR, only the pages that may
// be one. The loop takes the results page by page in its own order, so its
// log lines, progress and decisions are the same as when it runs every test
// itself. Only a few pages are worked out ahead of the page the loop asks
// for, and the pixels the threads hold at once are bounded in bytes as well
// (a page larger than the bound is worked on alone), which bounds memory to a
// few decoded pages however large the scans are.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/detect/detectors.h"
#include "core/pdf/pdf_document.h"

namespace zerlino {

class PagesAhead {
public:
    // Starts `workers` threads on pages 1..pageCount of the file at `path`.
    PagesAhead(std::string path, int64_t pageCount, LookAheadPlan plan, int workers);
    // Stops the threads; a page being worked on is finished first.
    ~PagesAhead();
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    // The pixel blank test of page p, waiting for it; nullopt when the
    // threads could not read the file, so the caller runs the test itself.
    // Results of pages before p are dropped: the loop has moved on.
    std::optional<bool> pixelBlank(int64_t page);

    // The QR search of page p, as pixelBlank; also nullopt for a page the
    // threads left out because its pixels were blank.
    std::optional<Result<QrFinding>> qr(int64_t page);

    // Whether page p may be a marker sheet, as the threads found before they
    // read it by OCR (LookAheadPlan::ocrMarkerSheetsOnly); nullopt when they
    // did not look, so the caller looks itself.
    std::optional<bool> mayBeMarkerSheet(int64_t page);

    // Waits until the threads are done with page p (its OCR included).
    void settle(int64_t page);

private:
    struct PageResult {
        bool readable = true;  // the thread could open the file
        std::optional<bool> pixelBlank;
        std::optional<Result<QrFinding>> qr;
        std::optional<bool> mayBeMarkerSheet;
    };
    std::optional<PageResult> waitFor(int64_t page);
    PageResult workOn(std::optional<PdfDocument>& doc, int64_t page);
    void work();
    // Waits until `bytes` more pixels fit beside those of the pages being
    // worked on (at once when none is); false when the threads stop.
    bool reserve(int64_t bytes);
    void unreserve(int64_t bytes);

    const std::string path_;
    const int64_t pageCount_;
    const LookAheadPlan plan_;
    const int64_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t next_ = 1;    // next page to hand to a thread
    int64_t wanted_ = 1;  // page the loop is on
    bool stop_ = false;
    int64_t bytesInFlight_ = 0;  // pixels the threads hold for their pages
    std::map<int64_t, PageResult> done_;
    std::vector<std::thread> threads_;
};

// Threads for the page tests: one per core (at least 1).
int pageWorkerCount();

}  // namespace zerlino
