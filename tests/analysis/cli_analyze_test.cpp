// `zerlino call AnalyzePDF` end to end: the chunk list as JSON on stdout.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "core/util/files.h"
#include "support/run_zerlino.h"
#include "support/pdf_fixture.h"

namespace zerlino {
namespace {

using namespace zerlino::fixture;

using testing::runZerlino;
using CliResult = testing::ZerlinoRun;

TEST(CliAnalyze, PrintsTheChunkList) {
    auto dir = *TempDir::create("analysis-cli-");
    PdfBuilder b;
    b.page().text("Brief an Müller", 72, 700);
    b.page().rotate(270);
    b.page().text("$DEZEDUDUDI$", 72, 700);
    b.page().text("Zweites Dokument", 72, 700);
    std::string path = b.writeTo(dir.path() / "Scan vom 'Mai' ä.pdf").string();
    std::string config = (dir.path() / "config").string();

    nlohmann::json expected = nlohmann::json::parse(R"json([
      {"startPage": 1, "endPage": 2, "route": "Text-Marker ($DEZEDUDUDI$)", "reason": "Original",
       "foundSearchWord": "", "isBlankPage": false, "rotatedPages": {"2": 270}, "blankPages": [2],
       "targetFolder": ""},
      {"startPage": 4, "endPage": 4, "route": "", "reason": "Trennblatt erkannt",
       "foundSearchWord": "", "isBlankPage": false, "targetFolder": ""}])json");
    CliResult r = runZerlino({"call", "AnalyzePDF", nlohmann::json(path).dump(), "\"auto\"", "1", "\"\"",
                              "--config-path", config});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out), expected);

    CliResult pages = runZerlino({"call", "CountPdfPages", nlohmann::json(path).dump(), "--config-path", config});
    ASSERT_EQ(pages.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(pages.out), 4);

    CliResult empty = runZerlino({"call", "AnalyzePDF", "\"\"", "\"auto\"", "1", "\"\"", "--config-path", config});
    EXPECT_EQ(empty.exitCode, 1);
}

}  // namespace
}  // namespace zerlino
