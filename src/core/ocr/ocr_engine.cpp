/*
 * Default behaviour behind the OCR engine interface: a result reduced to short lines, JSON
 * conversion, a process-wide engine number, and the pixel paths that end in a scratch PNG read by
 * AnalyzeImage. The grey paths step down one layer at a time: analyzeGreyAt calls
 * analyzeGreyUntilCancelled, which expands the plane to RGBA for analyzeUntilCancelled, which
 * checks the token once and calls analyzePixels. OcrEngineOnce builds and initialises one engine
 * under std::call_once and hands that same outcome to every later get().
 */
#include "core/ocr/ocr_engine.h"

#include <algorithm>
#include <atomic>

#include <nlohmann/json.hpp>

#include "core/util/files.h"

namespace zerlino {

// An empty PageOrientation means detected is false and turn is 0, so callers leave the page as it
// is.
Result<PageOrientation> OcrEngine::detectOrientation(const image::GreyImage&) { return PageOrientation{}; }

// Each line's top is the smallest word Y, with -1 meaning no word yet. Its height is the upper
// median of the word heights: heights 10, 30 and 12 give index 1 of the sorted 10, 12, 30, which
// is 12.
std::vector<OcrTextLine> textLinesOf(const OcrResult& result) {
    std::vector<OcrTextLine> lines;
    for (const OcrLine& line : result.Lines) {
        OcrTextLine out;
        double top = -1;
        std::vector<double> heights, allHeights;
        for (const OcrWord& w : line.Words) {
            if (!out.text.empty()) out.text.push_back(' ');
            out.text += w.Text;
            top = top < 0 ? w.Y : std::min(top, w.Y);
            allHeights.push_back(w.H);
            // Punctuation and single letters are no measure of the line's size.
            if (w.Text.size() >= 2) heights.push_back(w.H);
        }
        // When every word is one character long, all heights are used, so height is left at 0 only
        // for a line without words.
        if (heights.empty()) heights = allHeights;
        if (!heights.empty()) {
            auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
            std::nth_element(heights.begin(), middle, heights.end());
            out.height = *middle;
        }
        // A word at Y 300 in a 1200-pixel image gives a top of 0.25. With an unknown height or no
        // words, top stays -1.
        if (result.Height > 0 && top >= 0) out.top = top / result.Height;
        lines.push_back(std::move(out));
    }
    return lines;
}

void to_json(nlohmann::json& j, const OcrWord& w) {
    j = nlohmann::json{{"Text", w.Text}, {"X", w.X}, {"Y", w.Y}, {"Width", w.W}, {"Height", w.H}};
}

// Missing keys fall back to an empty text and a zero box, so partial JSON still reads.
void from_json(const nlohmann::json& j, OcrWord& w) {
    w.Text = j.value("Text", std::string());
    w.X = j.value("X", 0.0);
    w.Y = j.value("Y", 0.0);
    w.W = j.value("Width", 0.0);
    w.H = j.value("Height", 0.0);
}

void to_json(nlohmann::json& j, const OcrLine& l) { j = nlohmann::json{{"Words", l.Words}}; }

// A missing or non-array "Words" gives a line with no words rather than an error.
void from_json(const nlohmann::json& j, OcrLine& l) {
    l.Words = j.contains("Words") && j["Words"].is_array() ? j["Words"].get<std::vector<OcrWord>>()
                                                            : std::vector<OcrWord>{};
}

void to_json(nlohmann::json& j, const OcrResult& r) {
    j = nlohmann::json{{"Text", r.Text},   {"Orientation", r.Orientation}, {"Confidence", r.Confidence},
                       {"Width", r.Width}, {"Height", r.Height},           {"Lines", r.Lines}};
}

void from_json(const nlohmann::json& j, OcrResult& r) {
    r.Text = j.value("Text", std::string());
    r.Orientation = j.value("Orientation", std::string());
    r.Confidence = j.value("Confidence", 0.0f);
    r.Width = j.value("Width", 0);
    r.Height = j.value("Height", 0);
    r.Lines = j.contains("Lines") && j["Lines"].is_array() ? j["Lines"].get<std::vector<OcrLine>>()
                                                            : std::vector<OcrLine>{};
}

uint64_t OcrEngine::nextIdentity() {
    static std::atomic<uint64_t> next{1};
    // Only uniqueness is needed, so relaxed ordering is enough; the first engine gets 1.
    return next.fetch_add(1, std::memory_order_relaxed);
}

Result<OcrResult> OcrEngine::analyzePixels(const image::RgbaImage& img, const std::filesystem::path& scratchFile) {
    auto png = image::encodePng(img);
    if (!png) return std::unexpected(png.error());
    auto written = writeScratchFile(scratchFile, *png);
    if (!written) {
        std::error_code ec;
        // A partly written scratch file is removed before the error is returned.
        std::filesystem::remove(scratchFile, ec);
        return std::unexpected(written.error());
    }
    auto result = AnalyzeImage(scratchFile.string());
    std::error_code ec;
    // The scratch file is removed whether recognition succeeded or not.
    std::filesystem::remove(scratchFile, ec);
    return result;
}

Result<OcrResult> OcrEngine::analyzeUntilCancelled(const image::RgbaImage& img,
                                                 const std::filesystem::path& scratchFile, const CancelToken& cancel) {
    ZR_TRY_VOID(cancel.check());
    return analyzePixels(img, scratchFile);
}

Result<OcrResult> OcrEngine::analyzeGreyAt(image::GreyImage img, int /*dpi*/, const std::filesystem::path& scratchFile,
                                           const CancelToken& cancel) {
    return analyzeGreyUntilCancelled(std::move(img), scratchFile, cancel);
}

Result<OcrResult> OcrEngine::analyzeGreyUntilCancelled(image::GreyImage img, const std::filesystem::path& scratchFile,
                                                       const CancelToken& cancel) {
    ZR_TRY_VOID(cancel.check());
    image::RgbaImage rgba;
    rgba.width = img.width;
    rgba.height = img.height;
    rgba.pixels.resize(img.pixels.size() * 4);
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        uint8_t* p = rgba.pixels.data() + i * 4;
        // Each grey byte becomes equal R, G and B with full alpha, four bytes per pixel.
        p[0] = p[1] = p[2] = img.pixels[i];
        p[3] = 255;
    }
    // The grey plane is freed before recognition, so only the RGBA copy stays in memory.
    img = {};
    return analyzeUntilCancelled(rgba, scratchFile, cancel);
}

OcrEngineOnce::OcrEngineOnce(Factory make) : make_(std::move(make)) {}

Result<OcrEngine*> OcrEngineOnce::get() {
    std::call_once(once_, [this] {
        std::unique_ptr<OcrEngine> made = make_ ? make_() : nullptr;
        // A missing factory, a null engine or a failed Initialize is stored as the lasting error.
        // An engine that fails Initialize is destroyed with `made`.
        if (!made) error_ = Error("keine OCR-Engine");
        else if (auto ok = made->Initialize(); !ok) error_ = ok.error();
        else engine_ = std::move(made);
    });
    if (error_) return std::unexpected(*error_);
    return engine_.get();
}

Error ocrFailure(std::string_view cause, std::string_view details, std::string_view output) {
    return Error("in-memory OCR execution failed: " + std::string(cause) + "\nError Details: " +
                 std::string(details) + "\nOutput: " + std::string(output));
}

}  // namespace zerlino
