// The page loop with its image tests worked out ahead on several threads
// reports exactly what it reports with one thread: the same chunks, the
// same log lines in the same order, the same progress values. Labelled
// "concurrency": scripts/test also runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/analysis/analyze.h"
#include "core/detect/detectors.h"
#include "core/image/image.h"
#include "core/util/files.h"
#include "support/scan_images.h"
#include "support/test_ocr.h"

using namespace zerlino;
namespace fs = std::filesystem;

namespace {

struct Report {
    std::string outcome;  // chunks as JSON, or the error
    std::vector<std::string> log;
    std::vector<int> progress;
};

Report analyse(const std::string& path, const std::string& mode, const AppConfig& config, int workers) {
    Report run;
    Detectors detectors = makeDetectors(testOcrEngine(), workers);
    auto chunks = analyzeWith(
        path, mode, 1, config, detectors, [&](const std::string& line) { run.log.push_back(line); },
        [&](int p) { run.progress.push_back(p); });
    run.outcome = chunks ? nlohmann::json(*chunks).dump() : "error: " + chunks.error().text;
    return run;
}

void expectSameAsOneWorker(const std::string& path, const std::string& mode, const AppConfig& config) {
    const Report one = analyse(path, mode, config, 1);
    for (int workers : {2, 4}) {
        const Report many = analyse(path, mode, config, workers);
        EXPECT_EQ(many.outcome, one.outcome) << path << " " << mode << ", " << workers << " workers";
        EXPECT_EQ(many.log, one.log) << path << " " << mode << ", " << workers << " workers";
        EXPECT_EQ(many.progress, one.progress) << path << " " << mode << ", " << workers << " workers";
    }
}

AppConfig withBlankRemoval(bool on) {
    AppConfig config;
    config.RemoveBlankPages = on;
    config.BlankPageTolerance = 5;
    return config;
}

TEST(ParallelAnalysis, RealSamplesAsWithOneWorker) {
    for (const auto& entry : fs::directory_iterator(ZERLINO_SAMPLES_DIR)) {
        if (entry.path().extension() != ".pdf") continue;
        for (const char* mode : {"qr", "auto"})
            for (bool removal : {false, true}) expectSameAsOneWorker(entry.path().string(), mode, withBlankRemoval(removal));
    }
}

// A 30-page scan with codes on many pages: separator sheets, stamps (one
// beside a foreign code), dusty empty pages, plain letters, one page stored
// as plain pixels.
TEST(ParallelAnalysis, ManyCodesAsWithOneWorker) {
    auto dir = TempDir::create("zerlino-parallel-");
    ASSERT_TRUE(dir);
    std::vector<testimg::PdfPage> pages;
    std::vector<int64_t> expectedStarts;
    int64_t start = 1;
    for (int p = 1; p <= 30; ++p) {
        auto page = testimg::paper(1240, 1754, 245, static_cast<uint32_t>(p));
        for (int y = 200; y < 1500; y += 45) testimg::fillRect(page, 150, y, 700 + (p % 5) * 40, 14, 40, 40, 40);
        if (p % 4 == 0) {  // separator sheet
            page = testimg::paper(1240, 1754, 245, static_cast<uint32_t>(p));
            testimg::drawQr(page, "$DEZEDUDUDI$", 400, 500, 12);
            if (start < p) expectedStarts.push_back(start);
            start = p + 1;
        } else if (p % 7 == 3) {  // stamp beside a foreign code
            testimg::drawQr(page, "https://example.org/invoice/" + std::to_string(p), 100, 1550, 4);
            testimg::drawQr(page, "PDF-ZERLINO:STEMPEL " + std::to_string(p), 1000, 80, 4);
            if (start < p) expectedStarts.push_back(start);
            start = p;
        } else if (p % 9 == 5) {  // dusty empty back side
            page = testimg::paper(1240, 1754, 245, static_cast<uint32_t>(p));
            testimg::fillRect(page, 600, 900, 3, 3, 60, 60, 60);
        }
        if (p == 22) {  // stored as plain pixels, not as a JPEG
            pages.push_back({{}, page, {}});
            continue;
        }
        pages.push_back({image::encodeJpeg(testimg::scanLook(page, 0.8, 8, 75), 75).value(), {}, {}});
    }
    expectedStarts.push_back(start);
    const auto path = (dir->path() / "scan.pdf").string();
    testimg::writeFile(path, testimg::makePdf(pages));

    for (bool removal : {false, true}) {
        expectSameAsOneWorker(path, "qr", withBlankRemoval(removal));
        // The one-worker path (machines with one core) finds every code.
        const Report one = analyse(path, "qr", withBlankRemoval(removal), 1);
        std::vector<int64_t> starts;
        for (const auto& c : nlohmann::json::parse(one.outcome)) starts.push_back(c["startPage"].get<int64_t>());
        EXPECT_EQ(starts, expectedStarts) << "blank removal " << removal;
    }
}

// A run that is cancelled part way stops its threads and reports the
// cancellation as a one-worker run does.
TEST(ParallelAnalysis, CancelledRunEndsItsWorkers) {
    auto dir = TempDir::create("zerlino-parallel-");
    ASSERT_TRUE(dir);
    std::vector<testimg::PdfPage> pages;
    for (int p = 1; p <= 12; ++p)
        pages.push_back({image::encodeJpeg(testimg::paper(1240, 1754, 245, static_cast<uint32_t>(p)), 75).value(), {}, {}});
    const auto path = (dir->path() / "scan.pdf").string();
    testimg::writeFile(path, testimg::makePdf(pages));
    for (int workers : {1, 2}) {
        CancelSource source;
        Detectors detectors = makeDetectors(testOcrEngine(), workers);
        int calls = 0;
        auto chunks = analyzeWith(
            path, "qr", 1, AppConfig{}, detectors, [](const std::string&) {},
            [&](int) {
                if (++calls == 4) source.cancel();
            },
            source.token());
        ASSERT_FALSE(chunks) << workers << " workers";
        EXPECT_EQ(chunks.error().kind, ErrorKind::Cancelled) << workers << " workers";
    }
}

}  // namespace
