// What standard error looks like: plain lines without a terminal, a
// progress bar and colours on one, no colours under NO_COLOR.
#include <gtest/gtest.h>

#include "zerlino_run.h"

namespace zerlino::clitest {
namespace {

bool hasControlCharacters(const std::string& text) {
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n') || u == 0x7F) return true;
    }
    return false;
}

TEST(CliTerminal, PlainLinesWithoutATerminal) {
    Workspace ws;
    // A file name with an escape sequence in it must not reach the terminal as one.
    std::string scan = writeScan(ws.path() / "Scan\x1b[31m.pdf").string();
    Outcome r = ws.run({"-v", "split", scan, "-o", (ws.path() / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("[DEBUG] Starte ExecuteSplit..."), std::string::npos);
    EXPECT_FALSE(hasControlCharacters(r.err)) << r.err;
    Outcome failed = ws.run({"analyze", (ws.path() / "fehlt.pdf").string()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_FALSE(hasControlCharacters(failed.err)) << failed.err;
}

TEST(CliTerminal, ProgressBarAndColoursOnATerminal) {
    Workspace ws;
    std::string scan = writeScan(ws.path() / "Scan.pdf").string();
    RunOptions onTerminal;
    onTerminal.stderrOnTerminal = true;
    Outcome r = ws.run({"split", scan, "-o", (ws.path() / "out").string()}, onTerminal);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Scan.pdf [########################################] 100%"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\r\x1b[2K"), std::string::npos);

    Outcome error = ws.run({"analyze", (ws.path() / "fehlt.pdf").string()}, onTerminal);
    EXPECT_EQ(error.exitCode, 1);
    EXPECT_NE(error.err.find("\x1b[31m"), std::string::npos) << error.err;

    RunOptions noColour = onTerminal;
    noColour.env["NO_COLOR"] = "1";
    Outcome plain = ws.run({"analyze", (ws.path() / "fehlt.pdf").string()}, noColour);
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.err.find("\x1b[3"), std::string::npos) << plain.err;
    EXPECT_FALSE(plain.err.empty());

    // -q: no bar, no lines, only the error.
    RunOptions quiet = onTerminal;
    Outcome q = ws.run({"split", scan, "-q", "-o", (ws.path() / "out2").string()}, quiet);
    EXPECT_EQ(q.exitCode, 0);
    EXPECT_EQ(q.err, "");
}

}  // namespace
}  // namespace zerlino::clitest
