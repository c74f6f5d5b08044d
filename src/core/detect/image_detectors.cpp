#include "core/detect/image_detectors.h"

#include <malloc.h>

#include <memory>
#include <optional>

#include "core/detect/blank.h"
#include "core/detect/blank_pixels.h"
#include "core/pdf/page_images.h"
#include "core/detect/page_ocr.h"
#include "core/detect/pages_ahead.h"
#include "core/detect/barcodes.h"
#include "core/detect/divider_sheets.h"
#include "core/detect/patch_codes.h"
#include "core/detect/qr_detector.h"
#include "core/detect/sheet_look.h"
#include "core/pdf/text_extractor.h"
#include "core/detect/text_match.h"

namespace zerlino {

namespace {

// The images of the page the loop is on, decoded at most once for the blank
// test, the QR search and OCR together, and dropped when the loop moves on.
class CurrentPage {
public:
    // Page images come from the heap and are reused by the next page (see
    // tuneAllocatorForPageStreams); what is free goes back when the run ends.
    CurrentPage() = default;
    ~CurrentPage() {
        images_.reset();
        malloc_trim(0);
    }
    CurrentPage(const CurrentPage&) = delete;
    CurrentPage& operator=(const CurrentPage&) = delete;

    Result<PageImages*> get(PdfDocument& doc, int64_t page) {
        if (images_ && doc_ == &doc && page_ == page) return &*images_;
        images_.reset();  // the previous page's pixels go first
        auto read = ZR_TRY(doc.pageImages(page));
        images_.emplace(std::move(read));
        doc_ = &doc;
        page_ = page;
        return &*images_;
    }

private:
    const PdfDocument* doc_ = nullptr;
    int64_t page_ = 0;
    std::optional<PageImages> images_;
};

// The pages worked out ahead for one document, while the loop holds the
// handle lookAhead gave it.
struct Ahead {
    const PdfDocument* doc = nullptr;
    std::weak_ptr<PagesAhead> pages;

    std::shared_ptr<PagesAhead> on(const PdfDocument& d) const { return doc == &d ? pages.lock() : nullptr; }
};

}  // namespace

ImageDetectors makeImageDetectors(OcrEngineFn ocr, int workers) {
    auto current = std::make_shared<CurrentPage>();
    auto ahead = std::make_shared<Ahead>();
    if (workers <= 0) workers = pageWorkerCount();
    ImageDetectors d;
    d.lookAhead = [ahead, workers](PdfDocument& doc, int64_t pageCount,
                                   const LookAheadPlan& plan) -> std::shared_ptr<void> {
        if (workers <= 1 || pageCount < 2 || !(plan.qr || plan.blankPixels || plan.ocr)) return nullptr;
        auto pages = std::make_shared<PagesAhead>(doc.path(), pageCount, plan, workers);
        ahead->doc = &doc;
        ahead->pages = pages;
        return pages;
    };
    d.detectQr = [current, ahead](PdfDocument& doc, int64_t page) -> Result<QrFinding> {
        if (auto pages = ahead->on(doc))
            if (auto found = pages->qr(page)) return *found;
        PageImages* images = ZR_TRY(current->get(doc, page));
        auto found = findAcceptedCodeOnPage(*images);
        if (!found) return QrFinding{};
        return QrFinding{*found, true};
    };
    d.detectPatch = [current](PdfDocument& doc, int64_t page) -> Result<std::vector<PatchFinding>> {
        PageImages* images = ZR_TRY(current->get(doc, page));
        return findPatchCodesOnPage(*images);
    };
    d.detectDivider = [current](PdfDocument& doc, int64_t page) -> Result<std::optional<DividerSheet>> {
        PageImages* images = ZR_TRY(current->get(doc, page));
        return dividerSheetOnPage(*images);
    };
    d.detectBarcodes = [current](PdfDocument& doc, int64_t page, const LinearCodeTaker& take) -> Result<BarcodeRead> {
        PageImages* images = ZR_TRY(current->get(doc, page));
        return findLinearCodesOnPage(*images, take);
    };
    d.isBlankSmart = [current, ahead](PdfDocument& doc, int64_t page, const std::filesystem::path&,
                                      int64_t tolerance) -> Result<bool> {
        if (ZR_TRY(IsBlankPageCtx(doc, page))) return true;
        // Not blank by structure: a page with text stays not blank; a page of
        // images only is judged by its first image's pixels.
        if (!isBlankText(ZR_TRY(ExtractTextFromPage(doc, page)))) return false;
        if (auto pages = ahead->on(doc))
            if (auto blank = pages->pixelBlank(page)) return *blank;
        auto images = current->get(doc, page);
        if (!images) return false;  // images unreadable: not blank
        return isFirstPageImageBlank(**images, static_cast<int>(tolerance));
    };
    d.mayBeMarkerSheet = [current, ahead](PdfDocument& doc, int64_t page) -> Result<bool> {
        if (auto pages = ahead->on(doc))
            if (auto may = pages->mayBeMarkerSheet(page)) return *may;
        auto images = current->get(doc, page);
        if (!images) return true;  // unreadable: OCR meets (and reports) the error itself
        return zerlino::mayBeMarkerSheet(**images);
    };
    d.ocrEngine = std::move(ocr);
    d.ocrPage = [current, ahead](PdfDocument& doc, int64_t page, OcrEngine& engine,
                                 const std::filesystem::path& workFolder,
                                 const CancelToken& cancel) -> Result<std::string> {
        // A page read ahead is in the OCR cache once its thread is done.
        if (auto pages = ahead->on(doc)) pages->settle(page);
        return ocrPageOnce(doc, page, engine, workFolder, [&] { return current->get(doc, page); }, cancel);
    };
    return d;
}

}  // namespace zerlino
