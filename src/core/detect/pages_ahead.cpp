#include "core/detect/pages_ahead.h"

#include <algorithm>

#include "core/detect/blank_pixels.h"
#include "core/detect/page_ocr.h"
#include "core/detect/qr_detector.h"
#include "core/detect/sheet_look.h"
#include "core/pdf/page_images.h"
#include "core/pdf/pdf_document.h"

namespace zerlino {

namespace {

// The pixels the threads may hold for their pages at once: two 300 dpi
// pages and more, two grey 600 dpi pages; beyond that pages wait.
constexpr int64_t kBytesInFlight = 96ll << 20;

// The pixels the tests will hold for a page while they work on it: the QR
// search's first look at every image, the blank test's decoding of the
// first image (a grey plane, the samples of a colour JPEG read row by row,
// RGBA for anything else) and OCR's RGBA pixels of it.
int64_t pixelBytes(PageImages& images, const LookAheadPlan& plan) {
    int64_t bytes = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const PageImage& img = images.image(i);
        const int64_t area = static_cast<int64_t>(std::max(img.width(), 0)) * std::max(img.height(), 0);
        if (plan.qr) {
            const int64_t d = images.firstLookDenominator(i);
            bytes += area / (d * d);
        }
        if (i > 0) continue;
        if (plan.blankPixels) {
            if (images.isGrey(i)) bytes += area;
            else if (img.encoding() == PageImage::Encoding::Jpeg && !img.isGreyJpeg()) bytes += area * 3 / 16;
            else bytes += area * 4;
        }
        if (plan.ocr) bytes += area * 4;
    }
    return bytes;
}

}  // namespace

int pageWorkerCount() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

PagesAhead::PagesAhead(std::string path, int64_t pageCount, LookAheadPlan plan, int workers)
    : path_(std::move(path)), pageCount_(pageCount), plan_(plan), window_(std::max(workers, 1) + 2) {
    for (int i = 0; i < std::max(workers, 1); ++i) threads_.emplace_back([this] { work(); });
}

PagesAhead::~PagesAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
}

PagesAhead::PageResult PagesAhead::workOn(std::optional<PdfDocument>& doc, int64_t page) {
    PageResult result;
    if (!doc) doc.emplace(path_);
    result.readable = doc->open().has_value();
    if (!result.readable) return result;
    auto images = doc->pageImages(page);
    const int64_t bytes = images ? pixelBytes(*images, plan_) : 0;
    if (!reserve(bytes)) {
        result.readable = false;  // stopping: nobody waits for this page
        return result;
    }
    struct Unreserve {
        PagesAhead* self;
        int64_t bytes;
        ~Unreserve() { self->unreserve(bytes); }
    } unreserveWhenDone{this, bytes};
    if (plan_.blankPixels)
        result.pixelBlank = images && isFirstPageImageBlank(*images, static_cast<int>(plan_.tolerance));
    if (plan_.qr && !result.pixelBlank.value_or(false)) {
        if (!images) {
            result.qr = std::unexpected(images.error());
        } else if (auto found = findAcceptedCodeOnPage(*images)) {
            result.qr = QrFinding{*found, true};
        } else {
            result.qr = QrFinding{};
        }
    }
    const bool settled = result.pixelBlank.value_or(false) || (result.qr && *result.qr && (*result.qr)->found);
    if (plan_.ocr && images && !settled && plan_.ocrMarkerSheetsOnly)
        result.mayBeMarkerSheet = zerlino::mayBeMarkerSheet(*images);
    if (plan_.ocr && images && !settled && result.mayBeMarkerSheet.value_or(true)) {
        // The text goes into the process's OCR cache; a failure is left for
        // the loop to meet (and log) itself.
        if (auto engine = plan_.ocrEngine ? plan_.ocrEngine() : Result<OcrEngine*>(nullptr); engine && *engine)
            (void)ocrPageOnce(*doc, page, **engine, plan_.workFolder,
                              [&]() -> Result<PageImages*> { return &*images; }, plan_.cancel);
    }
    return result;
}

void PagesAhead::work() {
    std::optional<PdfDocument> doc;
    for (;;) {
        int64_t page = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || (next_ <= pageCount_ && next_ < wanted_ + window_); });
            if (stop_) return;
            page = next_++;
        }
        PageResult result;
        try {
            result = workOn(doc, page);
        } catch (const std::exception&) {
            result = PageResult{};  // the loop runs this page's tests itself
            result.readable = false;
        }
        {
            std::lock_guard lock(mutex_);
            done_.emplace(page, std::move(result));
        }
        changed_.notify_all();
    }
}

bool PagesAhead::reserve(int64_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || bytesInFlight_ == 0 || bytesInFlight_ + bytes <= kBytesInFlight; });
    if (stop_) return false;
    bytesInFlight_ += bytes;
    return true;
}

void PagesAhead::unreserve(int64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        bytesInFlight_ -= bytes;
    }
    changed_.notify_all();
}

std::optional<PagesAhead::PageResult> PagesAhead::waitFor(int64_t page) {
    std::unique_lock lock(mutex_);
    if (page < 1 || page > pageCount_) return std::nullopt;
    if (page < wanted_) {
        // Behind the loop's page: only what is still kept.
        auto it = done_.find(page);
        if (it == done_.end()) return std::nullopt;
        return it->second;
    }
    if (page > wanted_) {
        wanted_ = page;
        done_.erase(done_.begin(), done_.lower_bound(page));
        changed_.notify_all();
    }
    // Every page from wanted_ on is worked on, or will be: the window moves
    // with wanted_.
    changed_.wait(lock, [&] { return done_.contains(page) || stop_; });
    auto it = done_.find(page);
    if (it == done_.end()) return std::nullopt;
    return it->second;
}

void PagesAhead::settle(int64_t page) { (void)waitFor(page); }

std::optional<bool> PagesAhead::mayBeMarkerSheet(int64_t page) {
    auto r = waitFor(page);
    if (!r || !r->readable) return std::nullopt;
    return r->mayBeMarkerSheet;
}

std::optional<bool> PagesAhead::pixelBlank(int64_t page) {
    auto r = waitFor(page);
    if (!r || !r->readable) return std::nullopt;
    return r->pixelBlank;
}

std::optional<Result<QrFinding>> PagesAhead::qr(int64_t page) {
    auto r = waitFor(page);
    if (!r || !r->readable) return std::nullopt;
    return r->qr;
}

}  // namespace zerlino
