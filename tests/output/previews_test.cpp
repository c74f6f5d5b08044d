#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "core/util/base64.h"
#include "core/util/files.h"
#include "support/pdf_fixture.h"
#include "support/own_settings.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace fixture;

class LogSink : public EventSink {
public:
    std::vector<std::string> lines;
    void emit(const std::string& name, const nlohmann::json& args) override {
        if (name == "process:log") lines.push_back(args[0].get<std::string>());
    }
};

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp = dir.path() / "tmp";
        fs::create_directories(tmp);
        oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", tmp.c_str(), 1);
        app.startup(sink);
    }
    void TearDown() override {
        if (oldTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp.c_str(), 1);
        EXPECT_TRUE(fs::is_empty(tmp));  // the thumbnail folder is gone on every path
    }
    TempDir dir = std::move(*TempDir::create("zerlino-preview-test-"));
    fs::path tmp;
    std::string oldTmp;
    std::shared_ptr<LogSink> sink = std::make_shared<LogSink>();
    testing::OwnSettings settings;
    App app{Platform{}, settings.source()};
};

TEST_F(PreviewTest, ScannedPagesGiveTheirJpegAsStored) {
    std::vector<std::string> jpegs = {encodeJpeg(Raster::grey(120, 170, 200)),
                                      encodeJpeg(Raster::rgb(90, 60, {10, 120, 250}))};
    PdfBuilder b;
    for (const std::string& jpeg : jpegs) b.page().jpeg(jpeg);
    fs::path pdf = b.writeTo(dir.path() / "scan.pdf");

    auto pictures = app.GenerateThumbnailsBase64(pdf.string());
    ASSERT_TRUE(pictures) << pictures.error().text;
    ASSERT_EQ(pictures->size(), 2u);
    for (size_t i = 0; i < jpegs.size(); ++i)
        EXPECT_EQ((*pictures)[i], "data:image/jpeg;base64," + base64Encode(jpegs[i]));
    EXPECT_TRUE(sink->lines.empty());
}

TEST_F(PreviewTest, VectorPagesAreRenderedAsPng) {
    PdfBuilder b;
    b.page().text("Seite eins", 72, 700);
    b.page().text("Seite zwei", 72, 700);
    fs::path pdf = b.writeTo(dir.path() / "vektor.pdf");

    auto pictures = app.GenerateThumbnailsBase64(pdf.string());
    ASSERT_TRUE(pictures) << pictures.error().text;
    ASSERT_EQ(pictures->size(), 2u);
    const std::string prefix = "data:image/png;base64,";
    for (const std::string& p : *pictures) {
        ASSERT_TRUE(p.starts_with(prefix));
        EXPECT_TRUE(p.substr(prefix.size()).starts_with("iVBORw0KGgo"));  // the PNG signature
    }
    ASSERT_EQ(sink->lines.size(), 2u);
    for (int page = 1; page <= 2; ++page) {
        const std::string& line = sink->lines[static_cast<size_t>(page - 1)];
        EXPECT_TRUE(line.starts_with("[DEBUG] Native Extraktion für Seite " + std::to_string(page) + " fehlgeschlagen: "));
        EXPECT_TRUE(line.ends_with(". Versuche Rasterizer...")) << line;
    }
}

TEST_F(PreviewTest, UnreadableFileFailsWithThePageCountError) {
    auto pictures = app.GenerateThumbnailsBase64((dir.path() / "fehlt.pdf").string());
    ASSERT_FALSE(pictures);
    EXPECT_TRUE(pictures.error().text.starts_with("Fehler beim Lesen der Seitenanzahl: fehler beim Lesen der Seitenanzahl: "))
        << pictures.error().text;
}

}  // namespace
}  // namespace zerlino
