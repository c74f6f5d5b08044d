/*
 * Tests the service side of the program without a real service manager or elevation. RunService is
 * driven by a fake host that records state reports and hands out scripted control requests, with
 * start and stop callbacks in place of the watcher, and the service log is read back without time
 * stamps. Other tests check that -install passes its switches to the install hook, and that App's
 * service actions go through a recording process runner, shared with the systemd manager, as
 * pkexec or systemctl calls, with elevation exit codes turned into error texts.
 */
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/registry.h"
#include "automation/test_helpers.h"
#include "core/config/config.h"
#include "core/service/logger.h"
#include "core/service/service.h"
#include "platform/linux_platform.h"
#include "shell/entry.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;

// A service manager's side of a running service: records state reports
// and hands out scripted control requests.
class FakeHost final : public ServiceHost {
public:
    void report(ServiceState state) override { reports.push_back(state); }
    // When the script runs out, the test fails but Stop is still returned, so RunService cannot
    // wait forever.
    ControlRequest waitForControl() override {
        EXPECT_FALSE(requests.empty()) << "waited for a control request that never comes";
        if (requests.empty()) return {ControlRequest::Stop, 15};
        auto r = requests.front();
        requests.pop_front();
        return r;
    }
    std::vector<ServiceState> reports;
    std::deque<ControlRequest> requests;
};

class RecordingRunner final : public ProcessRunner {
public:
    // Records the program and its arguments as one list and answers every call with the same
    // exitCode and output.
    Result<Outcome> run(const std::string& program, const std::vector<std::string>& args) override {
        std::vector<std::string> call{program};
        call.insert(call.end(), args.begin(), args.end());
        calls.push_back(call);
        return Outcome{exitCode, output};
    }
    std::vector<std::vector<std::string>> calls;
    int exitCode = 0;
    std::string output;
};

// Service log lines of this test, without their time stamps.
class ServiceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = ServiceLog::open(currentConfigPlaces(dir_.path().string()));
        ASSERT_TRUE(opened.has_value());
        log_ = std::move(*opened);
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> out;
        std::ifstream in(dir_.path() / "service.log");
        for (std::string line; std::getline(in, line);)
            if (line.size() > 20 && line.find("=== Service Logger") == std::string::npos) out.push_back(line.substr(20));
        return out;
    }

    TempDir dir_ = std::move(*TempDir::create("zerlino-service-run-"));
    std::shared_ptr<ServiceLog> log_;
};

TEST_F(ServiceLogTest, ExecuteRunsUntilAStopAndAnswersOtherRequests) {
    FakeHost host;
    // Other #1 is logged as unexpected, Interrogate reports Running a second time and Stop leads
    // to StopPending, in that order.
    host.requests = {{ControlRequest::Other, 1}, {ControlRequest::Interrogate, 0}, {ControlRequest::Stop, 15}};
    int starts = 0, stops = 0;
    auto r = RunService(
        host, *log_, [&]() -> Result<> { ++starts; return {}; },
        [&]() -> Result<> { ++stops; return fail("ignored"); });
    EXPECT_TRUE(r.has_value());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(host.reports, (std::vector<ServiceState>{ServiceState::StartPending, ServiceState::Running,
                                                       ServiceState::Running, ServiceState::StopPending}));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Initializing service runtime...", "Service is starting...",
                                                    "Service is running.", "Unexpected control request #1",
                                                    "Service stop requested."}));
}

TEST_F(ServiceLogTest, ExecuteEndsWhenTheWatcherCannotStart) {
    FakeHost host;
    int stops = 0;
    auto r = RunService(
        host, *log_, []() -> Result<> { return fail("Kein Überwachungsordner (ServiceWatchFolder) in den Einstellungen definiert"); },
        [&]() -> Result<> { ++stops; return {}; });
    // A failed start is logged as an error, yet RunService returns success, never calls stop and
    // reports only StartPending.
    EXPECT_TRUE(r.has_value());
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(host.reports, (std::vector<ServiceState>{ServiceState::StartPending}));
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{
                  "Initializing service runtime...", "Service is starting...",
                  "ERROR: Failed to start watcher: Kein Überwachungsordner (ServiceWatchFolder) in den Einstellungen definiert"}));
}

TEST(InstallSwitch, AccountTravelsAsAnArgument) {
    auto dir = std::move(*TempDir::create("zerlino-account-switch-"));
    std::optional<ServiceInstallRequest> seen;
    ModeHooks hooks = systemModeHooks();
    // The install hook is replaced, so the request is only recorded and nothing is installed.
    hooks.install = [&](App&, const ServiceInstallRequest& r) -> Result<> {
        seen = r;
        return {};
    };
    EXPECT_EQ(runProgram({"-install", "-configPath=" + dir.path().string(), "-account=anna", "-startType=manual"}, hooks), 0);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->user, "anna");
    EXPECT_EQ(seen->configFolder, dir.path().string());
    EXPECT_EQ(seen->startType, "manual");
    // The executable is the running test binary, read from /proc/self/exe.
    EXPECT_EQ(seen->executable, fs::read_symlink("/proc/self/exe").string());
}

class AppServiceTest : public ::testing::Test {
protected:
    AppServiceTest() {
        // The same recording runner serves the platform and the systemd manager, so every command
        // of an action ends up in runner_->calls.
        app_ = std::make_unique<App>(Platform{.runner = runner_, .service = makeSystemdServiceManager(runner_)},
                                     SettingsSource::forProcess(dir_.path().string()));
    }
    // The expected program is pdf-zerlino in the folder of the test binary.
    std::string program() const { return (fs::read_symlink("/proc/self/exe").parent_path() / "pdf-zerlino").string(); }

    TempDir dir_ = std::move(*TempDir::create("zerlino-app-service-"));
    std::shared_ptr<RecordingRunner> runner_ = std::make_shared<RecordingRunner>();
    std::unique_ptr<App> app_;
};

TEST_F(AppServiceTest, ControlActionsRunElevatedWithArgumentLists) {
    std::string folder = dir_.path().string();
    struct Case {
        std::string operation;
        nlohmann::json args;
        std::vector<std::string> switches;
    } cases[] = {
        {"InstallService", {"anna", "geheim", "auto"},
         {"-install", "-configPath=" + folder, "-startType=auto", "-account=anna"}},
        {"InstallService", {"", "", "auto_delayed"}, {"-install", "-configPath=" + folder, "-startType=auto_delayed"}},
        {"UninstallService", nlohmann::json::array(), {"-uninstall", "-configPath=" + folder}},
        {"ChangeServiceStartType", {"disabled"}, {"-change-starttype", "-configPath=" + folder, "-startType=disabled"}},
        {"StartService", nlohmann::json::array(), {"-start", "-configPath=" + folder}},
        {"StopService", nlohmann::json::array(), {"-stop", "-configPath=" + folder}},
    };
    for (const auto& c : cases) {
        runner_->calls.clear();
        auto r = callOperation(*app_, c.operation, c.args);
        ASSERT_TRUE(r.has_value()) << c.operation << ": " << r.error().text;
        // Each action is exactly one pkexec call with the program and its switch list.
        std::vector<std::string> expected{"pkexec", program()};
        expected.insert(expected.end(), c.switches.begin(), c.switches.end());
        ASSERT_EQ(runner_->calls.size(), 1u);
        EXPECT_EQ(runner_->calls[0], expected) << c.operation;
    }
    // The password never leaves the call: not in an argument, not in a file.
    EXPECT_EQ(fs::directory_iterator(dir_.path()), fs::directory_iterator());
}

TEST_F(AppServiceTest, ElevationOutcomesBecomeErrors) {
    struct Case {
        int exit;
        std::string output, error;
    } cases[] = {
        {126, "", "Fehler bei der Administrator-Bestätigung: vom Benutzer abgebrochen"},
        {127, "Error executing command as another user: No authentication agent found.\n",
         "Fehler bei der Administrator-Bestätigung: Error executing command as another user: No authentication agent found."},
        {1, "", "Fehler bei der Dienstaktion (Exit-Code 1), Einzelheiten in service.log"},
    };
    for (const auto& c : cases) {
        runner_->exitCode = c.exit;
        runner_->output = c.output;
        auto r = app_->StartService();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text, c.error);
    }
}

TEST_F(AppServiceTest, StatusQueriesAskSystemctlWithoutElevation) {
    runner_->output = "LoadState=loaded\nActiveState=active\n";
    // A status query runs systemctl directly, without pkexec, and active maps to Running.
    EXPECT_EQ(*app_->GetServiceStatus(), "Running");
    ASSERT_EQ(runner_->calls.size(), 1u);
    EXPECT_EQ(runner_->calls[0][0], "systemctl");
}

}  // namespace
}  // namespace zerlino
