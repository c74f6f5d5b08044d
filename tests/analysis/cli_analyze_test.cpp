// `zerlino call AnalyzePDF` end to end: the chunk list as JSON on stdout.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "core/util/files.h"
#include "support/pdf_fixture.h"

namespace zerlino {
namespace {

using namespace zerlino::fixture;

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct CliResult {
    int exitCode;
    std::string out;
};

CliResult runZerlino(const std::vector<std::string>& args) {
    std::string cmd = shellQuote(ZERLINO_BUILD_DIR "/zerlino");
    for (const auto& a : args) cmd += " " + shellQuote(a);
    cmd += " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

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
