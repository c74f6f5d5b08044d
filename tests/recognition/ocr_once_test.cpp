// Each page is read by OCR once in a process: the analysis reads it, smart
// renaming takes the same text without asking the engine again, and a file
// written over is read afresh.
#include <gtest/gtest.h>

#include <new>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <optional>
#include <vector>

#include "core/analysis/analyze.h"
#include "core/detect/page_ocr.h"
#include "core/ocr/ocr_cache.h"
#include "core/output/split_writer.h"
#include "core/util/files.h"
#include "support/fake_ocr.h"
#include "support/scan_images.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;

TEST(OcrOnce, SplitWithSmartNamesAfterOcrAnalysisReadsEachPageOnce) {
    auto dir = TempDir::create("ocr-once-");
    ASSERT_TRUE(dir);
    const fs::path pdf = dir->path() / "Stapel.pdf";
    // Invoice, its attachment, the separator sheet, a delivery note.
    const int widths[] = {401, 402, 403, 404};
    WidthOcrEngine engine({{401, "Rechnung Nr. 2024-0815"},
                           {402, "Anlage zur Rechnung"},
                           {403, "Steuercode: SDEZEDUDUDI$"},
                           {404, "Lieferschein Nr. LS-77"}});
    std::vector<testimg::PdfPage> pages;
    for (int w : widths) pages.push_back({.jpeg = {}, .pixels = testimg::paper(w, 560, 200), .text = {}});
    testimg::writeFile(pdf, testimg::makePdf(pages));

    AppConfig config;
    config.EnableSmartRenaming = true;
    config.RemoveBlankPages = false;
    config.CorrectOrientation = false;
    Detectors detectors = makeDetectors([&]() -> Result<OcrEngine*> { return &engine; });
    auto chunks = analyzeWith(pdf.string(), "ocr", 1, config, detectors, [](const std::string&) {}, [](int) {});
    ASSERT_TRUE(chunks) << chunks.error().text;
    ASSERT_EQ(chunks->size(), 2u);
    EXPECT_EQ(engine.reads(), 4);

    SplitEnvironment env;
    env.settings = config;
    env.ocrEngine = [&]() -> Result<OcrEngine*> { return &engine; };
    const fs::path out = dir->path() / "out";
    fs::create_directory(out);
    const RunReport report = writeSplit(pdf.string(), out.string(), *chunks, [](const std::string&) {}, [](int) {}, env);
    ASSERT_EQ(report.written(), 2) << report.summary();
    EXPECT_EQ(engine.reads(), 4) << "smart renaming read a page the analysis had read";
    EXPECT_TRUE(fs::exists(out / "Rechnung_2024-0815.pdf"));
    EXPECT_TRUE(fs::exists(out / "Lieferschein_LS-77.pdf"));

    // The same file written over (new modification time) is read again.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pdf.c_str(), times, 0), 0);
    PdfDocument doc(pdf.string());
    auto text = getTextFromPage(doc, 1, dir->path(), [](const std::string&) {}, config,
                                [&]() -> Result<OcrEngine*> { return &engine; });
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Rechnung Nr. 2024-0815");
    EXPECT_EQ(engine.reads(), 5);
}

// An engine that reads every page as the same invoice and keeps the height
// of each image it was given.
class HeightsOcrEngine : public OcrEngine {
public:
    Result<OcrResult> AnalyzeImage(const std::string&) override { return fail("nur Pixel"); }
    Result<OcrResult> analyzePixels(const image::RgbaImage& img, const std::filesystem::path&) override {
        heights.push_back(img.height);
        OcrResult r;
        r.Text = "Rechnung Nr. 2024-0815";
        r.Width = img.width;
        r.Height = img.height;
        return r;
    }
    void Close() override {}
    Result<> Initialize() override { return {}; }
    std::vector<int> heights;
};

// Smart names read only the upper part of a scan the analysis did not read;
// the part serves the names of later runs (preview, then split) but never
// stands in for the whole page, which a page's OCR text reads in full.
TEST(OcrOnce, NamingReadsTheUpperPartWhichNeverStandsInForThePage) {
    auto dir = TempDir::create("ocr-once-");
    ASSERT_TRUE(dir);
    const fs::path pdf = dir->path() / "Scan.pdf";
    testimg::writeFile(pdf, testimg::makePdf({{.jpeg = {}, .pixels = testimg::paper(600, 800, 200), .text = {}}}));
    HeightsOcrEngine engine;
    AppConfig config;
    config.EnableSmartRenaming = true;
    config.CorrectOrientation = false;
    SplitEnvironment env;
    env.settings = config;
    env.ocrEngine = [&]() -> Result<OcrEngine*> { return &engine; };
    DocumentChunk chunk;
    chunk.StartPage = chunk.EndPage = 1;
    const fs::path out = dir->path() / "out";
    fs::create_directory(out);

    auto names = PlanSplitNames(pdf.string(), out.string(), {chunk}, env);
    ASSERT_TRUE(names) << names.error().text;
    EXPECT_EQ(*names, std::vector<std::string>{"Rechnung_2024-0815.pdf"});
    const int part = static_cast<int>(800 * kNamingPageShare + 0.5);
    EXPECT_EQ(engine.heights, std::vector<int>{part});

    const RunReport report = writeSplit(pdf.string(), out.string(), {chunk}, [](const std::string&) {}, [](int) {}, env);
    ASSERT_EQ(report.written(), 1) << report.summary();
    EXPECT_TRUE(fs::exists(out / "Rechnung_2024-0815.pdf"));
    EXPECT_EQ(engine.heights, std::vector<int>{part}) << "the split read the part the preview had read";

    PdfDocument doc(pdf.string());
    auto text = getTextFromPage(doc, 1, dir->path(), [](const std::string&) {}, config,
                                [&]() -> Result<OcrEngine*> { return &engine; });
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_EQ(engine.heights, (std::vector<int>{part, 800})) << "the upper part stood in for the whole page";
}

// A text read by one engine is never another engine's, also not that of an
// engine made later in the same place in memory.
TEST(OcrOnce, TextsBelongToTheEngineThatReadThem) {
    const FileIdentity file{1, 2, 3, 4};
    // Both engines are made in the same storage: the same address, two engines.
    alignas(WidthOcrEngine) unsigned char storage[sizeof(WidthOcrEngine)];
    auto* first = new (storage) WidthOcrEngine(std::map<int, std::string>{});
    storeOcrText(*first, file, 1, "vom ersten");
    const uint64_t firstIdentity = first->identity();
    EXPECT_EQ(cachedOcrText(*first, file, 1), "vom ersten");
    first->~WidthOcrEngine();
    auto* second = new (storage) WidthOcrEngine(std::map<int, std::string>{});
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_NE(second->identity(), firstIdentity);
    EXPECT_EQ(cachedOcrText(*second, file, 1), std::nullopt);
    second->~WidthOcrEngine();
    WidthOcrEngine other({});
    EXPECT_EQ(cachedOcrText(other, file, 1), std::nullopt);
}

}  // namespace
}  // namespace zerlino
