#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ocr/ocr_engine.h"
#include "core/ocr/tesseract_engine.h"
#include "core/detect/page_ocr.h"
#include "core/util/files.h"
#include "support/scan_images.h"

using namespace zerlino;
namespace fs = std::filesystem;

namespace {

TEST(OcrResultJson, CapitalisedKeys) {
    OcrResult r{"Rechnung 4711", "PageUp", 100, 2480, 3508, {OcrLine{{OcrWord{"Rechnung", 12.5, 30, 200, 40}}}}};
    nlohmann::json j = r;
    EXPECT_EQ(j.dump(),
              R"({"Confidence":100.0,"Height":3508,"Lines":[{"Words":[{"Height":40.0,"Text":"Rechnung","Width":200.0,)"
              R"("X":12.5,"Y":30.0}]}],"Orientation":"PageUp","Text":"Rechnung 4711","Width":2480})");
    EXPECT_EQ(j.get<OcrResult>(), r);
}

// A rendered German invoice page at 300 dpi: the words come back with boxes
// where the text was drawn (72 pt from the left edge = 300 pixels).
TEST(TesseractOcr, ReadsRenderedGermanPage) {
    auto page = testimg::renderTextPage({"Rechnung Nr. 4711", "Datum: 12.03.2024", "Betrag: 123,45 EUR",
                                         "Vielen Dank f\xFCr Ihren Einkauf."},
                                        14, 300);
    OcrEngineOnce once([] { return std::make_unique<TesseractOcrEngine>(); });
    auto engine = once.get();
    ASSERT_TRUE(engine) << engine.error().text;
    EXPECT_EQ(*engine, *once.get()) << "made once";
    auto dir = TempDir::create("zerlino-ocr-");
    ASSERT_TRUE(dir);
    auto result = (*engine)->analyzePixels(page, dir->path() / "ocr_page_1.png");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_NE(result->Text.find("Rechnung"), std::string::npos) << result->Text;
    EXPECT_NE(result->Text.find("4711"), std::string::npos) << result->Text;
    EXPECT_NE(result->Text.find("Einkauf"), std::string::npos) << result->Text;
    EXPECT_EQ(result->Width, page.width);
    EXPECT_EQ(result->Height, page.height);
    ASSERT_GE(result->Lines.size(), 4u);
    const OcrWord& first = result->Lines[0].Words.at(0);
    EXPECT_EQ(first.Text, "Rechnung");
    EXPECT_NEAR(first.X, 300, 25);
    // The first baseline is one line (21 pt) below 760 pt; capitals reach
    // about 0.72 of the size above it.
    EXPECT_NEAR(first.Y, (841.92 - (760 - 21) - 0.72 * 14) * 300 / 72, 25);
    EXPECT_GT(first.W, 200);
    EXPECT_LT(first.W, 600);
    EXPECT_GT(first.H, 25);
    EXPECT_LT(first.H, 90);
    EXPECT_TRUE(fs::is_empty(dir->path()));

    // An empty page: no text, no lines.
    auto blank = (*engine)->analyzePixels(image::makeImage(800, 1000).value(), dir->path() / "x.png");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->Lines.empty());
}

// An engine made on first use: created once however many threads ask at
// once, and an engine that cannot start is not tried again.
TEST(OcrEngineOnce, MadeOnceAndItsOutcomeKept) {
    class Starting : public OcrEngine {
    public:
        explicit Starting(std::optional<std::string> failure) : failure_(std::move(failure)) {}
        Result<OcrResult> AnalyzeImage(const std::string&) override { return OcrResult{}; }
        void Close() override {}
        Result<> Initialize() override {
            if (failure_) return fail(*failure_);
            return {};
        }

    private:
        std::optional<std::string> failure_;
    };
    struct Case {
        const char* name;
        bool factory;
        std::optional<std::string> failure;
        std::string error;  // empty: an engine
    };
    const Case cases[] = {
        {"starts", true, std::nullopt, ""},
        {"language data missing", true, "Failed loading language 'deu'", "Failed loading language 'deu'"},
        {"no factory", false, std::nullopt, "keine OCR-Engine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> made{0};
        OcrEngineOnce::Factory factory;
        if (c.factory)
            factory = [&made, failure = c.failure] {
                ++made;
                return std::make_unique<Starting>(failure);
            };
        OcrEngineOnce once(factory);
        std::vector<Result<OcrEngine*>> got(6, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = once.get(); });
        for (auto& t : threads) t.join();
        EXPECT_EQ(made, c.factory ? 1 : 0);
        for (const auto& r : got) {
            if (c.error.empty()) {
                ASSERT_TRUE(r) << r.error().text;
                EXPECT_NE(*r, nullptr);
                EXPECT_EQ(*r, *got[0]);
            } else {
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error().text, c.error);
            }
        }
        (void)once.get();
        EXPECT_EQ(made, c.factory ? 1 : 0) << "tried again";
    }
}

// A dense page of text takes Tesseract seconds; a cancel requested while
// it reads stops the reading within the page.
TEST(TesseractOcr, CancelStopsThePageBeingRead) {
    std::vector<std::string> lines;
    for (int i = 0; i < 45; ++i)
        lines.push_back("Zeile " + std::to_string(i) + ": Rechnungsbetrag 1.234,56 EUR zahlbar bis 30.06.2024, Kd.-Nr. 4711");
    const image::RgbaImage page = testimg::scanLook(testimg::renderTextPage(lines, 9, 300), 0.8, 12, 75);
    TesseractOcrEngine engine;
    ASSERT_TRUE(engine.Initialize());
    auto dir = TempDir::create("zerlino-ocr-");
    ASSERT_TRUE(dir);

    CancelSource stop;
    std::atomic<bool> reading{false};
    std::thread canceller([&] {
        while (!reading) std::this_thread::yield();
        // Well after the check before the page starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.cancel();
    });
    reading = true;
    const auto started = std::chrono::steady_clock::now();
    auto r = engine.analyzeUntilCancelled(page, dir->path() / "ocr_page_1.png", stop.token());
    const auto took = std::chrono::steady_clock::now() - started;
    canceller.join();
    ASSERT_FALSE(r) << "read to the end: " << r->Text.size() << " characters";
    EXPECT_TRUE(r.error().is(ErrorKind::Cancelled)) << r.error().text;
    EXPECT_EQ(r.error().text, kCancelledText);
    EXPECT_LT(took, std::chrono::seconds(60));

    // The engine reads the next page as if nothing had happened.
    auto next = engine.analyzeUntilCancelled(testimg::renderTextPage({"Rechnung Nr. 4711"}, 20, 200),
                                             dir->path() / "ocr_page_2.png", CancelToken());
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_NE(next->Text.find("4711"), std::string::npos) << next->Text;
}

TEST(TesseractOcr, Failures) {
    TesseractOcrEngine missing("xyz-no-such-language");
    auto init = missing.Initialize();
    ASSERT_FALSE(init);
    EXPECT_NE(init.error().text.find("xyz-no-such-language"), std::string::npos);

    TesseractOcrEngine engine;
    auto r = engine.AnalyzeImage("/nonexistent/ocr_page_1.png");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("in-memory OCR execution failed: ")) << r.error().text;
    EXPECT_NE(r.error().text.find("\nError Details: "), std::string::npos);
}

// An engine that only reads files: the page image it is given exists while
// it runs and is gone afterwards, after success and after failure alike.
class FileOnlyEngine : public OcrEngine {
public:
    bool failNext = false;
    std::string seenPath;
    bool existedDuringRun = false;
    Result<OcrResult> AnalyzeImage(const std::string& path) override {
        seenPath = path;
        existedDuringRun = fs::exists(path);
        if (failNext) return std::unexpected(ocrFailure("boom", "details"));
        OcrResult r;
        r.Text = "ok";
        return r;
    }
    void Close() override {}
    Result<> Initialize() override { return {}; }
};

TEST(OcrScratchFile, WrittenForTheRunAndRemoved) {
    auto dir = TempDir::create("zerlino-ocr-");
    ASSERT_TRUE(dir);
    FileOnlyEngine engine;
    for (bool failing : {false, true}) {
        engine.failNext = failing;
        auto r = engine.analyzePixels(testimg::paper(40, 30), dir->path() / "ocr_page_3.png");
        EXPECT_EQ(r.has_value(), !failing);
        EXPECT_EQ(fs::path(engine.seenPath).filename(), "ocr_page_3.png");
        EXPECT_TRUE(engine.existedDuringRun);
        EXPECT_TRUE(fs::is_empty(dir->path()));
    }
}

}  // namespace
