#pragma once
// OCR with Tesseract through its C++ API, in process.
//
// A tesseract::TessBaseAPI must not be used by two threads at once, so the
// engine keeps a pool: a call takes an idle API (or loads a new one) and
// puts it back afterwards. Recognition runs single-threaded inside each call
// (Tesseract's own OpenMP threads only compete for the cores); parallelism
// comes from running pages side by side.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/image/image.h"
#include "core/ocr/ocr_engine.h"

namespace tesseract {
class TessBaseAPI;
}

namespace zerlino {

class TesseractOcrEngine : public OcrEngine {
public:
    // `languages` in Tesseract's form; `dataPath` empty for the installed data.
    explicit TesseractOcrEngine(std::string languages = "deu+eng", std::string dataPath = {});
    ~TesseractOcrEngine() override;

    // Loads the language data once; an error when it is missing.
    Result<> Initialize() override;
    Result<OcrResult> AnalyzeImage(const std::string& imagePath) override;
    // Releases the idle APIs; later calls load them again.
    void Close() override;
    // One single-threaded recognition per core.
    int concurrentReads() const override;

    // Tesseract's orientation and script detection (language data "osd").
    // Fails when that data is not installed; a page with too little text
    // gives no detection.
    Result<PageOrientation> detectOrientation(const image::GreyImage& img) override;

    // Recognition of pixels already in memory; boxes in pixels of `img`.
    // A cancel requested meanwhile stops it (error kind Cancelled).
    Result<OcrResult> analyzePixels(const image::RgbaImage& img, const CancelToken& cancel);
    // No scratch file needed: the pixels go to Tesseract directly.
    Result<OcrResult> analyzePixels(const image::RgbaImage& img, const std::filesystem::path&) override {
        return analyzePixels(img, CancelToken());
    }
    // Tesseract looks at the token while it reads the page.
    Result<OcrResult> analyzeUntilCancelled(const image::RgbaImage& img, const std::filesystem::path&,
                                            const CancelToken& cancel) override {
        return analyzePixels(img, cancel);
    }
    // The plane goes to Tesseract as one channel and is dropped once
    // Tesseract has copied it, before the page is read.
    Result<OcrResult> analyzeGreyUntilCancelled(image::GreyImage img, const std::filesystem::path&,
                                                const CancelToken& cancel) override;
    // The same, with Tesseract told the plane's resolution.
    Result<OcrResult> analyzeGreyAt(image::GreyImage img, int dpi, const std::filesystem::path&,
                                    const CancelToken& cancel) override;

private:
    Result<std::unique_ptr<tesseract::TessBaseAPI>> acquire();
    void release(std::unique_ptr<tesseract::TessBaseAPI> api);
    // Reads the page that `setImage` hands to the API; `width` and `height`
    // are the image's, `dpi` its resolution.
    Result<OcrResult> recognise(int width, int height, const std::function<void(tesseract::TessBaseAPI&)>& setImage,
                                const CancelToken& cancel, int dpi = kScanDpi);
    static constexpr int kScanDpi = 300;  // what pages are taken to be scanned at

    std::string languages_;
    std::string dataPath_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle_;
    // The orientation detector: loaded on first use, one page at a time.
    std::mutex osdMutex_;
    std::unique_ptr<tesseract::TessBaseAPI> osd_;
    bool osdTried_ = false;
};

}  // namespace zerlino
