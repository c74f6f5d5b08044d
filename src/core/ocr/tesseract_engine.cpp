#include "core/ocr/tesseract_engine.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "core/util/files.h"

namespace zerlino {

namespace {

// Tesseract asks this between words while it reads a page.
bool cancelRequested(void* token, int /*words*/) { return static_cast<const CancelToken*>(token)->cancelled(); }

// Tesseract parallelises inside one page with OpenMP; on a machine with few
// cores shared with other work those threads mostly wait for each other
// (several times slower than one thread). Allowing no active parallel level
// makes every OpenMP region run on the calling thread. The setting belongs
// to the thread that makes it, so every thread that recognises makes it
// before its first page (pages are read on several threads at once).
// libgomp comes with Tesseract, so its entry point is looked up rather than
// linked.
void runOpenMpSingleThreaded() {
    using SetLevels = void (*)(int);
    static const auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    thread_local bool done = false;
    if (done) return;
    done = true;
    if (setLevels) setLevels(0);
}

// The one channel of an opaque image whose pixels are all grey (R = G = B);
// empty for any other image.
std::vector<uint8_t> greyPlane(const image::RgbaImage& img) {
    const size_t count = static_cast<size_t>(img.width) * static_cast<size_t>(img.height);
    std::vector<uint8_t> grey(count);
    const uint8_t* p = img.pixels.data();
    for (size_t i = 0; i < count; ++i, p += 4) {
        if (p[0] != p[1] || p[1] != p[2] || p[3] != 255) return {};
        grey[i] = p[0];
    }
    return grey;
}

}  // namespace

int TesseractOcrEngine::concurrentReads() const {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

TesseractOcrEngine::TesseractOcrEngine(std::string languages, std::string dataPath)
    : languages_(std::move(languages)), dataPath_(std::move(dataPath)) {}

TesseractOcrEngine::~TesseractOcrEngine() { Close(); }

Result<std::unique_ptr<tesseract::TessBaseAPI>> TesseractOcrEngine::acquire() {
    runOpenMpSingleThreaded();
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto api = std::move(idle_.back());
            idle_.pop_back();
            return api;
        }
    }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(dataPath_.empty() ? nullptr : dataPath_.c_str(), languages_.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
        return fail("tesseract could not load the language data \"" + languages_ + "\"" +
                    (dataPath_.empty() ? std::string() : " from " + dataPath_));
    // Pages are laid out, not one block of text: with the API's default
    // (a single uniform block) Tesseract drops lines set much larger than the
    // rest, such as the control code of a separator sheet, and reads the
    // speckle of empty paper as words.
    api->SetPageSegMode(tesseract::PSM_AUTO);
    return api;
}

void TesseractOcrEngine::release(std::unique_ptr<tesseract::TessBaseAPI> api) {
    api->Clear();
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(api));
}

Result<> TesseractOcrEngine::Initialize() {
    auto api = acquire();
    if (!api) return std::unexpected(api.error());
    release(std::move(*api));
    return {};
}

namespace {

// Letters the orientation detection classifies at least: Tesseract's own
// default for the full look, a third of it for the first look, and the
// margin by which the first look must find the page upright to stop there.
constexpr int kFullLookLetters = 50;
constexpr int kFirstLookLetters = 16;
constexpr float kFirstLookUpright = 2.0f;

}  // namespace

Result<PageOrientation> TesseractOcrEngine::detectOrientation(const image::GreyImage& img) {
    if (img.empty()) return PageOrientation{};
    runOpenMpSingleThreaded();
    std::lock_guard lock(osdMutex_);
    if (!osd_ && !osdTried_) {
        osdTried_ = true;
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(dataPath_.empty() ? nullptr : dataPath_.c_str(), "osd", tesseract::OEM_TESSERACT_ONLY) == 0) {
            api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
            // "Too few characters" of a page without text is no news.
            api->SetVariable("debug_file", "/dev/null");
            osd_ = std::move(api);
        }
    }
    if (!osd_) return fail("tesseract could not load the orientation data \"osd\"");
    osd_->SetImage(img.pixels.data(), img.width, img.height, 1, img.width);
    // Pages come at about half the resolution of a 300 dpi scan.
    osd_->SetSourceResolution(150);
    int degrees = 0;
    float orientationConfidence = 0, scriptConfidence = 0;
    const char* script = nullptr;
    // Classifying letters in four directions is nearly all the cost, and
    // most pages stand upright: a first look at a few letters settles those.
    // The full look samples the same letters first and more after them, so
    // a page the first look finds clearly upright stays upright.
    osd_->SetVariable("min_characters_to_try", std::to_string(kFirstLookLetters).c_str());
    const bool seen = osd_->DetectOrientationScript(&degrees, &orientationConfidence, &script, &scriptConfidence);
    osd_->SetVariable("min_characters_to_try", std::to_string(kFullLookLetters).c_str());
    if (seen && degrees % 360 == 0 && orientationConfidence >= kFirstLookUpright) {
        osd_->Clear();
        return PageOrientation{true, 0, orientationConfidence};
    }
    // Fails on a page with too few letters: no detection.
    const bool found = osd_->DetectOrientationScript(&degrees, &orientationConfidence, &script, &scriptConfidence);
    osd_->Clear();
    if (!found) return PageOrientation{};
    // Tesseract tells how far the text is turned clockwise; turning the page
    // back by the rest of the circle sets it upright.
    return PageOrientation{true, (360 - degrees % 360) % 360, orientationConfidence};
}

void TesseractOcrEngine::Close() {
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> apis;
    {
        std::lock_guard lock(mutex_);
        apis.swap(idle_);
    }
    for (auto& api : apis) api->End();
    std::lock_guard lock(osdMutex_);
    if (osd_) osd_->End();
    osd_.reset();
    osdTried_ = false;
}

Result<OcrResult> TesseractOcrEngine::AnalyzeImage(const std::string& imagePath) {
    auto bytes = readFile(imagePath);
    if (!bytes) return std::unexpected(ocrFailure("cannot read image", bytes.error().text));
    auto img = image::decodeImage(*bytes);
    if (!img) return std::unexpected(ocrFailure("cannot decode image " + imagePath, img.error().text));
    return analyzePixels(*img, CancelToken());
}

Result<OcrResult> TesseractOcrEngine::analyzePixels(const image::RgbaImage& img, const CancelToken& cancel) {
    return recognise(img.width, img.height, [&](tesseract::TessBaseAPI& api) {
        // A grey page (every scan stored as grey) goes in as one channel: the
        // same pixels, but Tesseract then skips its colour handling, which
        // costs about a fifth of the recognition time.
        std::vector<uint8_t> grey = greyPlane(img);
        if (!grey.empty()) api.SetImage(grey.data(), img.width, img.height, 1, img.width);
        else api.SetImage(img.pixels.data(), img.width, img.height, 4, img.width * 4);
    }, cancel);
}

Result<OcrResult> TesseractOcrEngine::analyzeGreyUntilCancelled(image::GreyImage img,
                                                               const std::filesystem::path& scratchFile,
                                                               const CancelToken& cancel) {
    return analyzeGreyAt(std::move(img), kScanDpi, scratchFile, cancel);
}

Result<OcrResult> TesseractOcrEngine::analyzeGreyAt(image::GreyImage img, int dpi, const std::filesystem::path&,
                                                   const CancelToken& cancel) {
    const int width = img.width, height = img.height;
    return recognise(width, height, [&](tesseract::TessBaseAPI& api) {
        api.SetImage(img.pixels.data(), width, height, 1, width);
        img = {};  // Tesseract holds its own copy now
    }, cancel, dpi);
}

Result<OcrResult> TesseractOcrEngine::recognise(int width, int height,
                                                const std::function<void(tesseract::TessBaseAPI&)>& setImage,
                                                const CancelToken& cancel, int dpi) {
    ZR_TRY_VOID(cancel.check());
    OcrResult result;
    result.Orientation = "PageUp";
    result.Confidence = 100;
    result.Width = width;
    result.Height = height;
    if (width <= 0 || height <= 0) return result;
    auto acquired = acquire();
    if (!acquired) return std::unexpected(ocrFailure("engine not available", acquired.error().text));
    auto api = std::move(*acquired);
    setImage(*api);
    api->SetSourceResolution(dpi);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelRequested;
    monitor.cancel_this = const_cast<CancelToken*>(&cancel);
    if (api->Recognize(&monitor) != 0) {
        release(std::move(api));
        if (cancel.cancelled()) return std::unexpected(Error(ErrorKind::Cancelled, kCancelledText));
        return std::unexpected(ocrFailure("recognition failed", "tesseract could not recognise the image"));
    }
    if (char* text = api->GetUTF8Text()) {
        result.Text = text;
        delete[] text;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
        do {
            std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!word) continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
            if (result.Lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) result.Lines.emplace_back();
            result.Lines.back().Words.push_back(OcrWord{word.get(), static_cast<double>(left),
                                                        static_cast<double>(top), static_cast<double>(right - left),
                                                        static_cast<double>(bottom - top)});
        } while (it->Next(tesseract::RIL_WORD));
    }
    it.reset();
    release(std::move(api));
    return result;
}

}  // namespace zerlino
