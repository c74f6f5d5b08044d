// SPDX-License-Identifier: GPL-3.0-or-later
// Several operations of one App at the same time, as the window's bridge
// workers, the watcher and a batch run do: two analyses, a split and a
// visual split with a text layer, each on files of its own. Each must give
// the same result as it would alone. This program also runs under
// ThreadSanitizer (scripts/test, label "concurrency").

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "core/config/config.h"
#include "core/image/image.h"
#include "core/analysis/analyze.h"
#include "core/pdf/text_extractor.h"
#include "core/output/visual_split.h"
#include "core/util/files.h"
#include "support/pdf_fixture.h"
#include "support/scan_images.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace zerlino::fixture;

// Collects the events of every operation; the bridge's event stream is
// shared the same way.
class Events final : public EventSink {
public:
    void emit(const std::string& name, const nlohmann::json& args) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(name + " " + args.dump());
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct Span {
    int64_t start, end;
    bool operator==(const Span&) const = default;
};

std::vector<Span> spans(const std::vector<DocumentChunk>& chunks) {
    std::vector<Span> out;
    for (const auto& c : chunks) out.push_back({c.StartPage, c.EndPage});
    return out;
}

class OperationsAtOnce : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = TempDir::create("zerlino-concurrency-");
        ASSERT_TRUE(dir);
        root_ = std::make_unique<TempDir>(std::move(*dir));
        ASSERT_TRUE(Save(settings().places, AppConfig{}));
    }
    fs::path root() const { return root_->path(); }
    SettingsSource settings() const { return SettingsSource::forProcess((root() / "config").string()); }

private:
    std::unique_ptr<TempDir> root_;
};

TEST_F(OperationsAtOnce, TwoAnalysesASplitAndATextLayerGiveTheirOwnResults) {
    // Analysis by page text: separator sheets with the marker on pages 2 and 5.
    PdfBuilder text;
    for (int p = 1; p <= 6; ++p)
        text.page().text(p == 2 || p == 5 ? "$DEZEDUDUDI$" : "Seite " + std::to_string(p), 72, 700, 14);
    const fs::path textScan = text.writeTo(root() / "text.pdf");

    // Analysis by QR code: scanned pages, separator codes on pages 3 and 4.
    PdfBuilder qr;
    for (int p = 1; p <= 6; ++p) {
        Raster page = Raster::grey(300, 420, 235);
        page.fill(40, 40, 200, 12, uint8_t{30});
        if (p == 3 || p == 4) page.drawQr("$DEZEDUDUDI$", 60, 120, 6);
        qr.page().image(page);
    }
    const fs::path qrScan = qr.writeTo(root() / "qr.pdf");

    // Split: four pages into two documents.
    PdfBuilder four;
    for (int p = 1; p <= 4; ++p) four.page().text("Teil " + std::to_string(p), 72, 700);
    const fs::path splitSource = four.writeTo(root() / "vier.pdf");
    std::vector<DocumentChunk> chunks(2);
    chunks[0].StartPage = 1, chunks[0].EndPage = 2;
    chunks[1].StartPage = 3, chunks[1].EndPage = 4;

    // Text layer: one scanned letter, written anew by the visual split.
    image::RgbaImage letter = testimg::renderTextPage(
        {"Sehr geehrte Damen und Herren,", "anbei die Rechnung Nummer 4711."}, 16, 200);
    PdfBuilder scan;
    scan.page().jpeg(*image::encodeJpeg(letter, 85));
    const fs::path ocrSource = scan.writeTo(root() / "brief.pdf");
    VisualSplitChunk page1;
    page1.Pages.push_back(VisualSplitPage{1, 0, ""});

    for (const char* folder : {"aus-split", "aus-ocr"}) fs::create_directories(root() / folder);

    App app(Platform{}, settings());
    auto events = std::make_shared<Events>();
    app.startup(events);
    Result<std::vector<DocumentChunk>> byText = fail("nicht gelaufen"), byQr = fail("nicht gelaufen");
    Result<RunReport> split = fail("nicht gelaufen"), layered = fail("nicht gelaufen");
    std::barrier start(4);
    {
        std::jthread a([&] {
            start.arrive_and_wait();
            byText = app.AnalyzePDF(textScan.string(), "text", 1, "");
        });
        std::jthread b([&] {
            start.arrive_and_wait();
            byQr = app.AnalyzePDF(qrScan.string(), "qr", 1, "");
        });
        std::jthread c([&] {
            start.arrive_and_wait();
            split = app.ExecuteSplit(splitSource.string(), (root() / "aus-split").string(), chunks);
        });
        std::jthread d([&] {
            start.arrive_and_wait();
            layered = app.ExecuteAdvancedVisualSplit(ocrSource.string(), (root() / "aus-ocr").string(), {page1}, true);
        });
    }

    ASSERT_TRUE(byText) << byText.error().text;
    EXPECT_EQ(spans(*byText), (std::vector<Span>{{1, 1}, {3, 4}, {6, 6}}));
    ASSERT_TRUE(byQr) << byQr.error().text;
    EXPECT_EQ(spans(*byQr), (std::vector<Span>{{1, 2}, {5, 6}}));

    ASSERT_TRUE(split) << split.error().text;
    for (const char* part : {"vier_part1.pdf", "vier_part2.pdf"}) {
        auto pages = CountPages((root() / "aus-split" / part).string());
        ASSERT_TRUE(pages) << part;
        EXPECT_EQ(*pages, 2) << part;
    }
    auto second = ExtractTextFromPage((root() / "aus-split" / "vier_part2.pdf").string(), 2);
    ASSERT_TRUE(second);
    EXPECT_NE(second->find("Teil 4"), std::string::npos) << *second;

    ASSERT_TRUE(layered) << layered.error().text;
    auto read = ExtractTextFromPage((root() / "aus-ocr" / "brief_part1.pdf").string(), 1);
    ASSERT_TRUE(read);
    EXPECT_NE(read->find("Rechnung"), std::string::npos) << *read;
    EXPECT_NE(read->find("4711"), std::string::npos) << *read;

    // Every operation reported its own end, none an error.
    int done = 0;
    for (const auto& line : events->lines()) {
        EXPECT_EQ(line.rfind("process:error", 0), std::string::npos) << line;
        if (line.rfind("process:done", 0) == 0) ++done;
    }
    EXPECT_EQ(done, 1);  // only the split announces its end
}

}  // namespace
}  // namespace zerlino
