#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/config/config.h"
#include "core/service/logger.h"
#include "core/util/files.h"
#include "shell/entry.h"
#include "shell/window_mode.h"

namespace zerlino {
namespace {

// Hooks that record which mode ran and with what, and answer as told.
struct Recorder {
    std::vector<std::string> calls;
    std::optional<ServiceInstallRequest> installRequest;
    std::string startType;
    Result<> answer;  // what every service hook returns
    bool runCallbacks = false;
    std::vector<std::string> callbackResults;

    ModeHooks hooks() {
        auto answerAs = [this](const char* name) {
            return [this, name](App&) {
                calls.push_back(name);
                return answer;
            };
        };
        ModeHooks h;
        h.install = [this](App&, const ServiceInstallRequest& r) {
            calls.push_back("install");
            installRequest = r;
            return answer;
        };
        h.uninstall = answerAs("uninstall");
        h.changeStartType = [this](App&, const std::string& type) {
            calls.push_back("change-starttype");
            startType = type;
            return answer;
        };
        h.start = answerAs("start");
        h.stop = answerAs("stop");
        h.runService = [this](App&, const ServiceCallback& start, const ServiceCallback& stop) {
            calls.push_back("service");
            if (runCallbacks) {
                for (const auto* cb : {&start, &stop}) {
                    auto r = (*cb)();
                    callbackResults.push_back(r ? "ok" : r.error().text);
                }
            }
            return answer;
        };
        h.window = [this](App&, const std::string& file) {
            calls.push_back(file.empty() ? "window" : "window " + file);
            return 0;
        };
        return h;
    }
};

class RunModes : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = TempDir::create("zerlino-runmodes-");
        ASSERT_TRUE(dir) << dir.error().text;
        dir_.emplace(std::move(*dir));
        folder_ = dir_->path().string();
    }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-configPath", folder_});
        return runProgram(args, recorder_.hooks());
    }

    // The service log's lines without their time stamps.
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::ifstream in(dir_->path() / "service.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 20 ? line.substr(20) : line);
        return lines;
    }

    std::optional<TempDir> dir_;
    std::string folder_;
    Recorder recorder_;
};

TEST_F(RunModes, FirstModeSwitchInFixedOrderActsAndLogsItsResult) {
    struct Case {
        std::vector<std::string> args;
        bool succeed;
        const char* mode;
        int exitCode;
        const char* lastLine;
    };
    const Case cases[] = {
        {{"-service", "-install"}, true, "install", 0, "Service installed successfully."},
        {{"-install"}, false, "install", 1, "ERROR: Failed to install service: kaputt"},
        {{"-stop", "-uninstall"}, true, "uninstall", 0, "Service uninstalled successfully."},
        {{"-uninstall"}, false, "uninstall", 1, "ERROR: Failed to uninstall service: kaputt"},
        {{"-service", "-start", "-change-starttype"}, true, "change-starttype", 0,
         "Service start type changed successfully."},
        {{"-change-starttype"}, false, "change-starttype", 1, "ERROR: Failed to change service start type: kaputt"},
        {{"-stop", "-start"}, true, "start", 0, "Service started successfully."},
        {{"-start"}, false, "start", 1, "ERROR: Failed to start service: kaputt"},
        {{"-service", "-stop"}, true, "stop", 0, "Service stopped successfully."},
        {{"-stop"}, false, "stop", 1, "ERROR: Failed to stop service: kaputt"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir_->path() / "service.log");
        recorder_ = Recorder{};
        if (!c.succeed) recorder_.answer = fail("kaputt");
        EXPECT_EQ(run(c.args), c.exitCode) << c.mode;
        EXPECT_EQ(recorder_.calls, std::vector<std::string>{c.mode});
        // Control runs end without the closing banner.
        auto lines = logLines();
        ASSERT_EQ(lines.size(), 2u) << c.mode;
        EXPECT_EQ(lines[0], "=== Service Logger Initialized ===");
        EXPECT_EQ(lines[1], c.lastLine);
    }
}

TEST_F(RunModes, StartTypeReachesOnlyTheChangeAndDefaultsToDelayed) {
    EXPECT_EQ(run({"-change-starttype"}), 0);
    EXPECT_EQ(recorder_.startType, "auto_delayed");
    EXPECT_EQ(run({"-startType", "manual", "-change-starttype"}), 0);
    EXPECT_EQ(recorder_.startType, "manual");
    // Unchecked here: the service side decides what it accepts.
    EXPECT_EQ(run({"-change-starttype", "-startType=sometimes"}), 0);
    EXPECT_EQ(recorder_.startType, "sometimes");
}

TEST_F(RunModes, InstallTakesUserFromCredentialsFileAndDeletesIt) {
    struct Case {
        const char* content;  // nullptr: no file at all
        const char* user;
    };
    const Case cases[] = {
        {R"({"username":"anna","password":"geheim"})", "anna"},
        {R"({"username":"anna"})", "anna"},
        {R"({"UserName":"bert"})", "bert"},
        {R"({"password":"geheim"})", ""},
        {R"({"username":42})", ""},
        {R"(["anna"])", ""},
        {"kein json", ""},
        {nullptr, ""},
    };
    auto creds = dir_->path() / "creds.json";
    for (const auto& c : cases) {
        if (c.content) {
            ASSERT_TRUE(writeFileAtomic(creds, c.content));
        }
        EXPECT_EQ(run({"-install", "-creds", creds.string(), "-startType", "manual"}), 0);
        ASSERT_TRUE(recorder_.installRequest);
        EXPECT_EQ(recorder_.installRequest->user, c.user) << (c.content ? c.content : "no file");
        EXPECT_FALSE(std::filesystem::exists(creds));
        EXPECT_EQ(recorder_.installRequest->configFolder, folder_);
        EXPECT_EQ(recorder_.installRequest->startType, "manual");
        EXPECT_EQ(recorder_.installRequest->executable, std::filesystem::read_symlink("/proc/self/exe").string());
    }
    for (const auto& line : logLines()) EXPECT_EQ(line.find("geheim"), std::string::npos) << line;
}

TEST_F(RunModes, ServiceModeRunsWatcherCallbacksAndClosesTheLog) {
    recorder_.runCallbacks = true;
    EXPECT_EQ(run({"-service"}), 0);
    EXPECT_EQ(recorder_.calls, std::vector<std::string>{"service"});
    ASSERT_EQ(recorder_.callbackResults.size(), 2u);
    auto lines = logLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "=== Service Logger Initialized ===");
    EXPECT_EQ(lines[1], "Starting PDF-Zerlino in Service Mode...");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Watcher Start Requested..."), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Watcher Stop Requested..."), lines.end());
    EXPECT_EQ(lines.back(), "=== Service Logger Closed ===");
}

TEST_F(RunModes, ServiceRunnerFailureIsACrashWithExitCodeOne) {
    recorder_.answer = fail("kein systemd");
    EXPECT_EQ(run({"-service"}), 1);
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Starting PDF-Zerlino in Service Mode...");
    EXPECT_EQ(lines[2], "ERROR: Service crashed: kein systemd");
}

TEST_F(RunModes, PlainStartOpensTheWindowAndNeverTheServiceLog) {
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(recorder_.calls, std::vector<std::string>{"window"});
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "service.log"));
}

TEST_F(RunModes, FileAfterTheSwitchesGoesToTheWindowAndNotToTheService) {
    EXPECT_EQ(run({"/scans/Stapel März.pdf"}), 0);
    EXPECT_EQ(run({"-service", "/scans/Stapel.pdf"}), 0);
    EXPECT_EQ(recorder_.calls, (std::vector<std::string>{"window /scans/Stapel März.pdf", "service"}));
    // The page learns the file from its address, the path percent-encoded.
    EXPECT_EQ(startFileQuery("/scans/Stapel März&1.pdf"), "&file=/scans/Stapel%20M%C3%A4rz%261.pdf");
    EXPECT_EQ(startFileQuery(""), "");
}

TEST_F(RunModes, ServiceLogThatCannotBeOpened) {
    // A folder where the file belongs makes opening it fail.
    std::filesystem::create_directory(dir_->path() / "service.log");

    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"-service"}), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Failed to initialize logger: ", 0), 0u) << out;
    EXPECT_TRUE(recorder_.calls.empty());

    // A control action runs anyway; its lines go to standard error.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"-start"}), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorder_.calls, std::vector<std::string>{"start"});
    EXPECT_NE(err.find(" Service started successfully.\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace zerlino
