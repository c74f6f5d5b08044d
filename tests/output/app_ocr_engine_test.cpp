// App owns one OCR engine, made on first use, and hands it to every step
// that reads by OCR: the analysis, smart names and the text layer. A test
// hands its own engine through the platform and counts what it is asked.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "core/config/config.h"
#include "core/util/files.h"
#include "support/fake_ocr.h"
#include "support/scan_images.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;

// made counts calls to the engine factory; reads is handed to the engine as a pointer. The test
// compares both after each step.
struct Counts {
    std::atomic<int> made{0};
    std::atomic<int> reads{0};
};

// The run's log lines, kept for failure messages.
class LogSink : public EventSink {
public:
    std::vector<std::string> lines;
    // This assumes args[0] is a string for both kinds of event; other events are ignored.
    void emit(const std::string& name, const nlohmann::json& args) override {
        if (name == "process:log" || name == "process:error") lines.push_back(args[0].get<std::string>());
    }
};

TEST(AppOcrEngine, AnalysisSmartNamesAndTextLayerReadWithTheEngineHandedIn) {
    auto dir = TempDir::create("app-ocr-");
    ASSERT_TRUE(dir);
    const fs::path pdf = dir->path() / "Stapel.pdf";
    std::vector<testimg::PdfPage> pages;
    // Each page gets its own width w, and these widths are the keys of the text map that
    // WidthOcrEngine receives below.
    for (int w : {401, 402, 403, 404})
        pages.push_back({.jpeg = {}, .pixels = testimg::paper(w, 560, 200, static_cast<uint32_t>(w)), .text = {}});
    testimg::writeFile(pdf, testimg::makePdf(pages));

    Counts counts;
    Platform platform;
    // made goes up only when the factory runs, so it shows whether the engine was built early or
    // more than once.
    platform.ocr = std::make_shared<OcrEngineOnce>([&counts] {
        ++counts.made;
        return std::make_unique<WidthOcrEngine>(
            std::map<int, std::string>{{401, "Rechnung Nr. 2024-0815"},
                                       {402, "Anlage zur Rechnung"},
                                       {403, "Trennblatt $DEZEDUDUDI$"},
                                       {404, "Lieferschein Nr. LS-77"}},
            &counts.reads);
    });
    // Settings live in the temporary folder, so this test does not touch the user's settings.
    App app(platform, SettingsSource::forProcess((dir->path() / "settings").string()));
    auto sink = std::make_shared<LogSink>();
    app.startup(sink);
    AppConfig config;
    config.EnableSmartRenaming = true;
    config.RemoveBlankPages = false;
    ASSERT_TRUE(app.SaveConfig(config));
    // Neither startup nor saving the config may build the engine.
    EXPECT_EQ(counts.made, 0) << "made before it was needed";

    const fs::path out = dir->path() / "out";
    fs::create_directory(out);
    DocumentJob job = app.documentJob();
    job.source = pdf.string();
    job.outputFolder = out.string();
    job.mode = "ocr";
    job.pagesPerDocument = 1;
    auto plan = app.planRun(job);
    ASSERT_TRUE(plan) << plan.error().error.text;
    // From four pages the plan makes two documents, so the analysis does not cut at every page
    // despite pagesPerDocument = 1.
    ASSERT_EQ(plan->documents.size(), 2u);
    // Planning the run already reads each of the four pages once.
    EXPECT_EQ(counts.reads, 4);

    RunReport report = app.executeRun(*plan);
    ASSERT_EQ(report.written(), 2) << report.summary();
    EXPECT_TRUE(report.warnings.empty()) << report.summary();
    EXPECT_TRUE(fs::exists(out / "Rechnung_2024-0815.pdf"));
    EXPECT_TRUE(fs::exists(out / "Lieferschein_LS-77.pdf"));
    // The count is unchanged, so smart naming reuses the text the analysis read.
    EXPECT_EQ(counts.reads, 4) << "smart names read again what the analysis had read";

    TextLayerRun layered = app.runTextLayer((out / "Rechnung_2024-0815.pdf").string(), "");
    ASSERT_EQ(layered.report.written(), 1) << layered.report.summary();
    EXPECT_EQ(counts.reads, 6) << "the text layer reads the document's two pages";
    // All three steps shared the one engine, so the factory ran exactly once.
    EXPECT_EQ(counts.made, 1);
}

}  // namespace
}  // namespace zerlino
