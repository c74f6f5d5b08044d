// zerlino ocr on a real scan: the text layer goes into the new file, the
// source stays byte for byte; a file that cannot be read stays as it was.
#include <gtest/gtest.h>

#include "core/pdf/text_extractor.h"
#include "zerlino_run.h"

namespace zerlino::clitest {
namespace {

namespace fs = std::filesystem;

TEST(CliOcr, AddsATextLayerAndLeavesTheSourceAlone) {
    Workspace ws;
    const std::string scan = ZERLINO_SAMPLES_DIR "/ocrmypdf-linn.pdf";
    const std::string before = *readFile(scan);
    ASSERT_EQ(ExtractTextFromPage(scan, 1)->find("professional"), std::string::npos);

    fs::path out = ws.path() / "durchsuchbar.pdf";
    Outcome r = ws.run({"ocr", scan, "-o", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Texterkennung auf Seite 1 von 1..."), std::string::npos) << r.err;
    EXPECT_NE(ExtractTextFromPage(out.string(), 1)->find("professional"), std::string::npos);
    EXPECT_EQ(*readFile(scan), before);
    // No work copy is left beside the result.
    for (const auto& entry : fs::directory_iterator(ws.path()))
        EXPECT_EQ(entry.path().filename().string().find("zerlino-ocr"), std::string::npos) << entry.path();

    fs::path broken = ws.path() / "kaputt.pdf";
    ASSERT_TRUE(writeFileAtomic(broken, "%PDF-1.4\nnichts"));
    Outcome failed = ws.run({"ocr", broken.string(), "--in-place"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(*readFile(broken), "%PDF-1.4\nnichts");
}

}  // namespace
}  // namespace zerlino::clitest
