#pragma once
// An OCR engine for tests that count recognitions: it answers by the image's
// width, which tells the pages of a test scan apart, and counts every page it
// is asked to read (in its own counter, or in one the test keeps).

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "core/ocr/ocr_engine.h"

namespace zerlino {

class WidthOcrEngine : public OcrEngine {
public:
    explicit WidthOcrEngine(std::map<int, std::string> texts, std::atomic<int>* reads = nullptr)
        : texts_(std::move(texts)), reads_(reads ? reads : &own_) {}

    Result<OcrResult> AnalyzeImage(const std::string&) override { return fail("nur Pixel"); }
    Result<OcrResult> analyzePixels(const image::RgbaImage& img, const std::filesystem::path&) override {
        ++*reads_;
        auto text = texts_.find(img.width);
        if (text == texts_.end()) return fail("unbekannte Seite");
        OcrResult r;
        r.Text = text->second;
        r.Width = img.width;
        r.Height = img.height;
        return r;
    }
    void Close() override {}
    Result<> Initialize() override { return {}; }

    int reads() const { return *reads_; }

private:
    std::map<int, std::string> texts_;
    std::atomic<int> own_{0};
    std::atomic<int>* reads_;
};

}  // namespace zerlino
