#pragma once
// The OCR engine: text and word boxes of one page image.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/image/image.h"
#include "core/util/cancel.h"
#include "core/util/error.h"

namespace zerlino {

// One recognised word; the box is in pixels of the image file that was
// given to the engine, the origin top left, y growing downwards.
struct OcrWord {
    std::string Text;
    double X = 0;
    double Y = 0;
    double W = 0;  // JSON "Width"
    double H = 0;  // JSON "Height"
    bool operator==(const OcrWord&) const = default;
};

struct OcrLine {
    std::vector<OcrWord> Words;
    bool operator==(const OcrLine&) const = default;
};

// The result for one image. JSON keys are the capitalised field names
// (Text, Orientation, Confidence, Width, Height, Lines; a word's box as X, Y,
// Width, Height).
struct OcrResult {
    std::string Text;
    std::string Orientation;  // "PageUp" after AnalyzeImage
    float Confidence = 0;     // 100 after AnalyzeImage
    int Width = 0;            // pixel size of the decoded image
    int Height = 0;
    std::vector<OcrLine> Lines;
    bool operator==(const OcrResult&) const = default;
};

// A recognised line in short: its words joined by spaces, its top edge as a
// share of the image height (negative when the height is unknown) and the
// median height of its words of two characters or more, in pixels (what
// tells a headline from the body text).
struct OcrTextLine {
    std::string text;
    double top = -1;
    double height = 0;
    bool operator==(const OcrTextLine&) const = default;
};
std::vector<OcrTextLine> textLinesOf(const OcrResult& result);

void to_json(nlohmann::json& j, const OcrWord& w);
void from_json(const nlohmann::json& j, OcrWord& w);
void to_json(nlohmann::json& j, const OcrLine& l);
void from_json(const nlohmann::json& j, OcrLine& l);
void to_json(nlohmann::json& j, const OcrResult& r);
void from_json(const nlohmann::json& j, OcrResult& r);

// Which way the text of a page image runs, as orientation detection sees it.
struct PageOrientation {
    bool detected = false;  // false: too little text, or no detection in this engine
    int turn = 0;           // degrees clockwise (0, 90, 180, 270) that make the text upright
    float confidence = 0;   // the detector's own measure; higher is surer
};

// Call Initialize once, then AnalyzeImage any number of times from any
// thread. Errors are English texts of the form
// "in-memory OCR execution failed: <cause>\nError Details: <details>\nOutput: <output>".
class OcrEngine {
public:
    virtual ~OcrEngine() = default;
    virtual Result<OcrResult> AnalyzeImage(const std::string& imagePath) = 0;
    virtual void Close() = 0;
    virtual Result<> Initialize() = 0;

    // This engine's number within the process. No other engine has it, also
    // none made after this one is gone at the same address: what is kept per
    // engine (the OCR text cache) is kept under it.
    uint64_t identity() const { return identity_; }

    // Recognition of pixels already decoded, with boxes in pixels of `img`.
    // This default writes `img` as a PNG file to `scratchFile`, runs
    // AnalyzeImage on it and removes the file again, whatever the outcome;
    // engines that take pixels directly skip the file.
    virtual Result<OcrResult> analyzePixels(const image::RgbaImage& img, const std::filesystem::path& scratchFile);

    // analyzePixels that ends with an error of kind Cancelled when `cancel`
    // is requested, also while the page is being read. This default looks
    // at the token before it starts only; engines that can stop within a
    // page do so.
    virtual Result<OcrResult> analyzeUntilCancelled(const image::RgbaImage& img,
                                                    const std::filesystem::path& scratchFile,
                                                    const CancelToken& cancel);

    // analyzeUntilCancelled of a page without colour, handed over as its
    // grey plane so that the engine can let go of it as soon as it holds its
    // own copy. This default reads the plane as an opaque grey image.
    virtual Result<OcrResult> analyzeGreyUntilCancelled(image::GreyImage img, const std::filesystem::path& scratchFile,
                                                        const CancelToken& cancel);

    // analyzeGreyUntilCancelled of a plane that is not the page at its scan
    // resolution: a part of it, or the scan reduced, at `dpi` pixels per
    // inch (what tells the engine how large the type is). This default reads
    // it as analyzeGreyUntilCancelled does.
    virtual Result<OcrResult> analyzeGreyAt(image::GreyImage img, int dpi, const std::filesystem::path& scratchFile,
                                            const CancelToken& cancel);

    // Which way the text of a grey page image runs. This default detects
    // nothing; Tesseract uses its orientation and script detection.
    virtual Result<PageOrientation> detectOrientation(const image::GreyImage& img);

    // How many recognitions callers may run at once with this engine to
    // gain time (1: one after the other).
    virtual int concurrentReads() const { return 1; }

private:
    static uint64_t nextIdentity();
    uint64_t identity_ = nextIdentity();
};

// How code that may need OCR reaches the engine it was handed: the engine,
// or why there is none. The engine itself is made where it is owned.
using OcrEngineFn = std::function<Result<OcrEngine*>()>;

// An engine made on first use and kept while this lives. The first get()
// creates and initialises it; every call returns the outcome of that one
// creation, the engine or its error (never retried). Safe from any number
// of threads.
class OcrEngineOnce {
public:
    using Factory = std::function<std::unique_ptr<OcrEngine>()>;
    explicit OcrEngineOnce(Factory make);
    OcrEngineOnce(const OcrEngineOnce&) = delete;
    OcrEngineOnce& operator=(const OcrEngineOnce&) = delete;

    Result<OcrEngine*> get();

private:
    Factory make_;
    std::once_flag once_;
    std::unique_ptr<OcrEngine> engine_;
    std::optional<Error> error_;
};

// The error text every engine uses for a failed recognition.
Error ocrFailure(std::string_view cause, std::string_view details, std::string_view output = {});

}  // namespace zerlino
