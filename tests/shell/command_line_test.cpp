#include <gtest/gtest.h>

#include <filesystem>

#include "app/registry.h"
#include "platform/linux_platform.h"
#include "shell/command_line.h"

namespace zerlino {
namespace {

struct ParseCase {
    std::vector<std::string> args;
    // Expected record, or empty `error` prefix when it must be refused.
    const char* error = nullptr;
    bool service = false, install = false, uninstall = false, changeStartType = false, start = false,
         stop = false, help = false, version = false;
    std::string configPath = "", creds = "", startType = "auto_delayed";
    std::string file = "";  // absolute
};

TEST(CommandLine, ReadsSwitchesAsTheUsageDescribes) {
    const std::string here = std::filesystem::current_path().string();
    const ParseCase cases[] = {
        {.args = {}},
        {.args = {"-service"}, .service = true},
        {.args = {"--service"}, .service = true},
        {.args = {"-service=true"}, .service = true},
        {.args = {"-service=false"}},
        {.args = {"-service=1"}, .service = true},
        {.args = {"-service", "-service=false"}},
        {.args = {"-install", "-uninstall", "-change-starttype", "-start", "-stop"},
         .install = true, .uninstall = true, .changeStartType = true, .start = true, .stop = true},
        {.args = {"-configPath", "/srv/zerlino"}, .configPath = "/srv/zerlino"},
        {.args = {"-configPath=/srv/zerlino"}, .configPath = "/srv/zerlino"},
        {.args = {"--configPath=/srv/a=b"}, .configPath = "/srv/a=b"},
        {.args = {"-configPath="}, .configPath = ""},
        // A text switch takes the next argument whatever it looks like.
        {.args = {"-configPath", "-install"}, .configPath = "-install"},
        {.args = {"-creds", "/tmp/c.json", "-install"}, .install = true, .creds = "/tmp/c.json"},
        {.args = {"-change-starttype", "-startType", "manual"}, .changeStartType = true, .startType = "manual"},
        // Reading stops at the first argument that is not a switch: the file
        // the window opens, made absolute.
        {.args = {"scan.pdf", "-install"}, .file = here + "/scan.pdf"},
        {.args = {"-stop", "scan.pdf", "-nosuchswitch"}, .stop = true, .file = here + "/scan.pdf"},
        {.args = {"-configPath", "/srv/z", "/scans/Stapel 1.pdf", "b.pdf"},
         .configPath = "/srv/z", .file = "/scans/Stapel 1.pdf"},
        {.args = {"-stop", "--", "-service"}, .stop = true, .file = here + "/-service"},
        {.args = {"-stop", "-", "-service"}, .stop = true},
        {.args = {"-stop", "", "-service"}, .stop = true},
        {.args = {"-h"}, .help = true},
        {.args = {"-help"}, .help = true},
        {.args = {"--help"}, .help = true},
        {.args = {"-version"}, .version = true},
        {.args = {"--version", "x.pdf"}, .version = true, .file = here + "/x.pdf"},
        {.args = {"-service", "-h", "-nosuchswitch"}, .service = true, .help = true},
        {.args = {"-nosuchswitch"}, .error = "unknown switch: -nosuchswitch"},
        {.args = {"-Service"}, .error = "unknown switch: -Service"},
        {.args = {"-service", "-nosuchswitch=1"}, .error = "unknown switch: -nosuchswitch"},
        {.args = {"-service=yes"}, .error = "invalid value \"yes\" for switch -service"},
        {.args = {"-service="}, .error = "invalid value \"\" for switch -service"},
        {.args = {"-configPath"}, .error = "switch needs a value: -configPath"},
        {.args = {"-install", "-startType"}, .error = "switch needs a value: -startType"},
        {.args = {"---service"}, .error = "bad switch syntax: ---service"},
        {.args = {"-=x"}, .error = "bad switch syntax: -=x"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += "[" + a + "]";
        auto got = parseCommandLine(c.args);
        if (c.error) {
            ASSERT_FALSE(got) << label;
            EXPECT_EQ(got.error().text.rfind(c.error, 0), 0u) << label << " -> " << got.error().text;
            continue;
        }
        ASSERT_TRUE(got) << label << " -> " << got.error().text;
        EXPECT_EQ(got->service, c.service) << label;
        EXPECT_EQ(got->install, c.install) << label;
        EXPECT_EQ(got->uninstall, c.uninstall) << label;
        EXPECT_EQ(got->changeStartType, c.changeStartType) << label;
        EXPECT_EQ(got->start, c.start) << label;
        EXPECT_EQ(got->stop, c.stop) << label;
        EXPECT_EQ(got->help, c.help) << label;
        EXPECT_EQ(got->configPath, c.configPath) << label;
        EXPECT_EQ(got->creds, c.creds) << label;
        EXPECT_EQ(got->startType, c.startType) << label;
        EXPECT_EQ(got->version, c.version) << label;
        EXPECT_EQ(got->file, c.file) << label;
    }
}

TEST(CommandLine, UsageListsEverySwitchWithHelpAndDefault) {
    std::string usage = usageText();
    for (const char* line : {"-service\n", "-install\n", "-uninstall\n", "-change-starttype\n", "-start\n",
                             "-stop\n", "-configPath string\n", "-creds string\n", "-startType string\n",
                             "Path to the config directory", "Path to temporary credentials JSON file",
                             "Service start type: auto_delayed, auto, manual, disabled (default \"auto_delayed\")"})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
}

// The real program: help on standard output with exit code 0, a bad switch
// with message and usage on standard error and exit code 2.
TEST(CommandLine, ProgramExitCodesAndStreams) {
    auto runner = makeSystemProcessRunner();
    const std::string exe = ZERLINO_BUILD_DIR "/pdf-zerlino";
    struct Case {
        const char* script;  // run by sh with the program as $0
        int exitCode;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"\"$0\" -h 2>/dev/null", 0, {"Usage: pdf-zerlino", "-configPath string"}, {}},
        {"\"$0\" --help 2>/dev/null", 0, {"-startType string"}, {}},
        {"\"$0\" -nosuchswitch 2>&1 >/dev/null", 2, {"unknown switch: -nosuchswitch", "Usage: pdf-zerlino"}, {}},
        {"\"$0\" -nosuchswitch 2>/dev/null", 2, {}, {"Usage"}},
        {"\"$0\" -configPath 2>&1", 2, {"switch needs a value: -configPath"}, {}},
        {"\"$0\" -version 2>/dev/null", 0, {"pdf-zerlino " ZERLINO_VERSION "\n"}, {}},
        {"\"$0\" --version 2>&1 >/dev/null", 0, {}, {"pdf-zerlino"}},
    };
    for (const auto& c : cases) {
        auto outcome = runner->run("sh", {"-c", c.script, exe});
        ASSERT_TRUE(outcome) << outcome.error().text;
        EXPECT_EQ(outcome->exitCode, c.exitCode) << c.script << "\n" << outcome->output;
        for (const auto& text : c.expected)
            EXPECT_NE(outcome->output.find(text), std::string::npos) << c.script << " lacks " << text;
        for (const auto& text : c.absent)
            EXPECT_EQ(outcome->output.find(text), std::string::npos) << c.script << " has " << text;
    }
}

}  // namespace
}  // namespace zerlino
