/*
 * Tests the systemd side of service management. Pure functions are checked against tables: quoting
 * of words for ExecStart, the exact service unit text, refusal of account names that could change
 * a unit, and, where systemd-analyze exists, a real verification of the generated units.
 * SystemdServiceManager is driven by a recording runner that joins each call into one string and
 * can answer from a script, by a fake clock, and by a unit folder inside a temporary folder. The
 * expected systemctl sequences for install, uninstall, start type changes, start and stop are
 * checked, as are the cleanup after a failed install, the errors for a missing service and how
 * status and start type are read from systemctl show.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>

#include "automation/test_helpers.h"
#include "platform/linux_platform.h"
#include "core/service/service.h"
#include "platform/systemd_service.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using test::FakeClock;

// Records every program call and answers from a script of outcomes
// (exit code 0 and no output once the script is used up).
class RecordingRunner final : public ProcessRunner {
public:
    // Program and arguments are joined with single spaces, so tests compare and search whole
    // command lines as text.
    Result<Outcome> run(const std::string& program, const std::vector<std::string>& args) override {
        std::string call = program;
        for (const auto& a : args) call += " " + a;
        calls.push_back(call);
        // A scripted answer may return any outcome or a failure for a given call text.
        if (answer) return answer(call);
        return Outcome{};
    }
    std::vector<std::string> calls;
    std::function<Result<Outcome>(const std::string& call)> answer;
};

class SystemdManagerTest : public ::testing::Test {
protected:
    SystemdManagerTest() {
        SystemdOptions o;
        // Units are written to the temporary folder, and the fake clock makes the manager's pauses
        // instant and measurable.
        o.unitDir = (dir_.path() / "units").string();
        o.clock = clock_;
        manager_ = std::make_unique<SystemdServiceManager>(runner_, o);
    }
    ServiceInstall request(std::string startType, std::string account = "") {
        return {"/opt/pdf-zerlino/pdf-zerlino", "/home/anna/.config/PDF-Zerlino", std::move(account),
                std::move(startType)};
    }
    // Clears the install's calls so a test's expectations hold only the calls it causes itself.
    void installQuietly() {
        ASSERT_TRUE(manager_->install(request("manual")).has_value());
        runner_->calls.clear();
    }

    TempDir dir_ = std::move(*TempDir::create("zerlino-systemd-test-"));
    std::shared_ptr<RecordingRunner> runner_ = std::make_shared<RecordingRunner>();
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    std::unique_ptr<SystemdServiceManager> manager_;
};

const std::string svc = "DEZEdududiService.service";
const std::string tmr = "DEZEdududiService.timer";

// Plain words stay as they are; spaces, semicolons, quotes, apostrophes, backslashes, newlines and
// the empty word force double quotes with escapes inside; % is doubled to %% and $ to $$;
// non-ASCII letters need nothing.
TEST(SystemdExecWord, QuotesAndEscapesWhereSystemdNeedsIt) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/usr/bin/pdf-zerlino", "/usr/bin/pdf-zerlino"},
        {"-service", "-service"},
        {"/opt/my app/pdf-zerlino", "\"/opt/my app/pdf-zerlino\""},
        {"-configPath=/home/a b/c", "\"-configPath=/home/a b/c\""},
        {"100%", "100%%"},
        {"$HOME", "$$HOME"},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"it's", "\"it\\'s\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"semi;colon", "\"semi;colon\""},
        {"", "\"\""},
        {"Ordnerüberwachung", "Ordnerüberwachung"},
    };
    for (const auto& c : cases) EXPECT_EQ(systemdExecWord(c.in), c.out) << c.in;
    // No variables are expanded in the program path itself.
    EXPECT_EQ(systemdExecWord("/opt/$x 100%/pdf-zerlino", ExecWord::Program), "\"/opt/$x 100%%/pdf-zerlino\"");
}

TEST(SystemdUnit, ServiceUnitForAnAccountAndFoldersWithSpaces) {
    ServiceInstall r{"/opt/PDF Zerlino/pdf-zerlino", "/home/anna/Meine Dateien/PDF-Zerlino", "anna", "auto"};
    EXPECT_EQ(serviceUnitText(r),
              "# Überwacht konfigurierte Ordner und verarbeitet PDFs automatisch im Hintergrund.\n"
              "[Unit]\n"
              "Description=PDF-Zerlino Ordnerüberwachung\n"
              "After=network-online.target remote-fs.target\n"
              "\n[Service]\n"
              "Type=notify\n"
              "ExecStart=\"/opt/PDF Zerlino/pdf-zerlino\" -service "
              "\"-configPath=/home/anna/Meine Dateien/PDF-Zerlino\"\n"
              "User=anna\n"
              "TimeoutStopSec=10min\n"
              "\n[Install]\n"
              "WantedBy=multi-user.target\n");
    r.account.clear();
    // With an empty account the unit runs as root.
    EXPECT_NE(serviceUnitText(r).find("\nUser=root\n"), std::string::npos);
}

TEST(SystemdUnit, GeneratedUnitsPassSystemdAnalyzeVerify) {
    // Skipped where systemd-analyze is missing; the executable must exist and be runnable, since
    // verify checks the ExecStart program.
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0) GTEST_SKIP() << "systemd-analyze not installed";
    auto dir = std::move(*TempDir::create("zerlino-unit-verify-"));
    // An executable in a folder with a space and odd characters, since verify checks ExecStart's program.
    fs::path bin = dir.path() / "Programme 100% $x" / "pdf-zerlino";
    fs::create_directories(bin.parent_path());
    test::writeText(bin, "#!/bin/sh\n");
    fs::permissions(bin, fs::perms::owner_all);
    ServiceInstall r{bin.string(), "/home/anna/Eigene \"Dateien\" $HOME 50%/PDF-Zerlino", "root", "auto_delayed"};
    test::writeText(dir.path() / svc, serviceUnitText(r));
    test::writeText(dir.path() / tmr, timerUnitText());
    auto runner = makeSystemProcessRunner();
    for (const std::string& unit : {svc, tmr}) {
        auto outcome = runner->run("systemd-analyze", {"verify", "--man=no", (dir.path() / unit).string()});
        ASSERT_TRUE(outcome.has_value()) << outcome.error().text;
        EXPECT_EQ(outcome->exitCode, 0) << outcome->output;
        // Empty output means verify printed no warnings either.
        EXPECT_EQ(outcome->output, "") << unit;
    }
}

TEST(SystemdUnit, AccountNamesThatCouldChangeTheUnitAreRefused) {
    // Refused: empty names, a leading dash, line breaks, spaces, %, backslashes and semicolons;
    // dots, dashes, @ and a leading underscore are allowed.
    for (const char* bad : {"", "-root", "anna\nExecStartPre=/bin/sh", "a b", "x%i", "DOM\\anna", "a;b"})
        EXPECT_FALSE(isPlainAccountName(bad)) << bad;
    for (const char* good : {"anna", "svc-scan", "user.name", "anna@example.org", "_scan"})
        EXPECT_TRUE(isPlainAccountName(good)) << good;
}

TEST_F(SystemdManagerTest, InstallWritesBothUnitsAndAppliesTheStartType) {
    struct Case {
        std::string startType;
        std::vector<std::string> calls;
    } cases[] = {
        {"auto_delayed",
         {"unmask --quiet " + svc, "disable --quiet " + svc, "enable --quiet " + tmr}},
        {"auto", {"unmask --quiet " + svc, "disable --quiet " + tmr, "enable --quiet " + svc}},
        {"manual", {"unmask --quiet " + svc, "disable --quiet " + svc, "disable --quiet " + tmr}},
        {"disabled", {"disable --quiet " + svc + " " + tmr, "mask --quiet " + svc}},
        {"sofort", {"unmask --quiet " + svc, "disable --quiet " + svc, "enable --quiet " + tmr}},
    };
    for (const auto& c : cases) {
        runner_->calls.clear();
        ASSERT_TRUE(manager_->install(request(c.startType, "root")).has_value()) << c.startType;
        // Each install reloads the daemon first, after writing the units.
        std::vector<std::string> expected{"systemctl daemon-reload"};
        for (const auto& call : c.calls) expected.push_back("systemctl " + call);
        EXPECT_EQ(runner_->calls, expected) << c.startType;
        EXPECT_EQ(*readFile(manager_->serviceUnitPath()), serviceUnitText(request(c.startType, "root")));
        EXPECT_EQ(*readFile(manager_->timerUnitPath()), timerUnitText());
        EXPECT_EQ(fs::status(manager_->serviceUnitPath()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        // The unit is removed so the next case's install is not refused as already existing.
        fs::remove(manager_->serviceUnitPath());
    }
}

TEST_F(SystemdManagerTest, InstallRefusesAnExistingServiceAndUnknownAccounts) {
    installQuietly();
    auto again = manager_->install(request("auto"));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().text, "service DEZEdududiService already exists");
    // An existing unit is refused before any systemctl call.
    EXPECT_TRUE(runner_->calls.empty());
    fs::remove(manager_->serviceUnitPath());

    auto unknown = manager_->install(request("auto", "kein-solcher-benutzer-42"));
    ASSERT_FALSE(unknown.has_value());
    // The account is looked up on the system; an unknown name fails with the lookup's message.
    EXPECT_EQ(unknown.error().text, "fehler beim Ermitteln des Benutzerkontos: unbekannter Benutzer: kein-solcher-benutzer-42");
    auto injected = manager_->install(request("auto", "root\nExecStartPre=/bin/sh"));
    ASSERT_FALSE(injected.has_value());
    // A name with a line break is refused before any unit file is written.
    EXPECT_FALSE(fs::exists(manager_->serviceUnitPath()));
    EXPECT_TRUE(runner_->calls.empty());
}

TEST_F(SystemdManagerTest, FailedInstallLeavesNoUnitBehind) {
    runner_->answer = [](const std::string& call) -> Result<ProcessRunner::Outcome> {
        // Every call containing "enable" fails; all other calls succeed.
        if (call.find("enable") != std::string::npos) return ProcessRunner::Outcome{1, "Failed to enable unit\n"};
        return ProcessRunner::Outcome{};
    };
    auto r = manager_->install(request("auto"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text,
              "systemctl enable --quiet " + svc + ": exit status 1: Failed to enable unit");
    // After the failure both unit files are removed again, and a final daemon-reload lets systemd
    // drop them.
    EXPECT_FALSE(fs::exists(manager_->serviceUnitPath()));
    EXPECT_FALSE(fs::exists(manager_->timerUnitPath()));
    EXPECT_EQ(runner_->calls.back(), "systemctl daemon-reload");
}

TEST_F(SystemdManagerTest, OperationsOnAMissingServiceNameIt) {
    struct Case {
        std::function<Result<>()> op;
        std::string error;
    } cases[] = {
        {[&] { return manager_->uninstall(); }, "service DEZEdududiService is not installed"},
        {[&] { return manager_->changeStartType("auto"); }, "service DEZEdududiService is not installed"},
        {[&] { return manager_->start(); }, "could not access service: service DEZEdududiService is not installed"},
        {[&] { return manager_->stop(); }, "could not access service: service DEZEdududiService is not installed"},
    };
    for (const auto& c : cases) {
        auto r = c.op();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text, c.error);
    }
    // Without a unit file each operation fails before any systemctl call.
    EXPECT_TRUE(runner_->calls.empty());
}

TEST_F(SystemdManagerTest, ChangeStartTypeKeepsTheUnitForUnknownTexts) {
    installQuietly();
    ASSERT_TRUE(manager_->changeStartType("sofort").has_value());
    // changeStartType with an unknown text leaves everything as it is, unlike install, which
    // treats it as auto_delayed.
    EXPECT_TRUE(runner_->calls.empty());
    ASSERT_TRUE(manager_->changeStartType("disabled").has_value());
    EXPECT_EQ(runner_->calls, (std::vector<std::string>{"systemctl disable --quiet " + svc + " " + tmr,
                                                        "systemctl mask --quiet " + svc}));
}

TEST_F(SystemdManagerTest, StartAndStopQueueTheJobAndReportRefusals) {
    installQuietly();
    ASSERT_TRUE(manager_->start().has_value());
    // The start is queued with --no-block, so the call returns without waiting for the service.
    EXPECT_EQ(runner_->calls, (std::vector<std::string>{"systemctl start --no-block " + svc}));

    runner_->answer = [](const std::string& call) -> Result<ProcessRunner::Outcome> {
        // The show query reports inactive and every other call fails as masked, so start and stop
        // both get refused.
        if (call.find(" show ") != std::string::npos) return ProcessRunner::Outcome{0, "LoadState=loaded\nActiveState=inactive\n"};
        return ProcessRunner::Outcome{1, "Unit DEZEdududiService.service is masked.\n"};
    };
    auto refused = manager_->start();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "could not start service: systemctl start --no-block " + svc +
                                        ": exit status 1: Unit DEZEdududiService.service is masked.");
    auto stopRefused = manager_->stop();
    ASSERT_FALSE(stopRefused.has_value());
    // Only the beginning of the stop error is checked, with rfind at position 0 testing for a
    // prefix.
    EXPECT_EQ(stopRefused.error().text.rfind("could not send stop control: systemctl stop --no-block", 0), 0u);
}

TEST_F(SystemdManagerTest, UninstallStopsARunningServiceAndRemovesEverything) {
    installQuietly();
    runner_->answer = [](const std::string& call) -> Result<ProcessRunner::Outcome> {
        // The service is reported active, so uninstall must stop it first.
        if (call.find(" show ") != std::string::npos) return ProcessRunner::Outcome{0, "LoadState=loaded\nActiveState=active\n"};
        return ProcessRunner::Outcome{};
    };
    double before = clock_->elapsedSeconds();
    ASSERT_TRUE(manager_->uninstall().has_value());
    EXPECT_EQ(clock_->elapsedSeconds() - before, 1.0);  // one pause after the stop, no further waiting
    // Order: query the state, stop, unmask, disable both units, then daemon-reload after the unit
    // files are gone.
    EXPECT_EQ(runner_->calls,
              (std::vector<std::string>{"systemctl show --property=LoadState,ActiveState " + svc,
                                        "systemctl stop --no-block " + svc, "systemctl unmask --quiet " + svc,
                                        "systemctl disable --quiet " + svc + " " + tmr, "systemctl daemon-reload"}));
    EXPECT_FALSE(fs::exists(manager_->serviceUnitPath()));
    EXPECT_FALSE(fs::exists(manager_->timerUnitPath()));
}

TEST_F(SystemdManagerTest, StatusAndStartTypeFromSystemctlShow) {
    struct Case {
        int exit;
        std::string output;
        std::string status;
    } statuses[] = {
        {0, "LoadState=loaded\nActiveState=active\n", "Running"},
        {0, "LoadState=loaded\nActiveState=inactive\n", "Stopped"},
        {0, "LoadState=masked\nActiveState=failed\n", "Stopped"},
        {0, "LoadState=loaded\nActiveState=activating\n", "Unknown"},
        {0, "LoadState=not-found\nActiveState=inactive\n", "NotInstalled"},
        {1, "System has not been booted with systemd as init system (PID 1). Can't operate.\n", "NotInstalled"},
    };
    for (const auto& c : statuses) {
        runner_->answer = [&](const std::string&) -> Result<ProcessRunner::Outcome> {
            return ProcessRunner::Outcome{c.exit, c.output};
        };
        EXPECT_EQ(manager_->status(), c.status) << c.output;
    }

    struct TypeCase {
        std::string service, timer, startType;
    } types[] = {
        {"LoadState=loaded\nUnitFileState=enabled", "LoadState=loaded\nUnitFileState=disabled", "auto"},
        {"LoadState=loaded\nUnitFileState=disabled", "LoadState=loaded\nUnitFileState=enabled", "auto_delayed"},
        {"LoadState=loaded\nUnitFileState=disabled", "LoadState=loaded\nUnitFileState=disabled", "manual"},
        {"LoadState=masked\nUnitFileState=masked", "LoadState=loaded\nUnitFileState=disabled", "disabled"},
        {"LoadState=not-found\nUnitFileState=", "LoadState=not-found\nUnitFileState=", "Unknown"},
    };
    for (const auto& c : types) {
        runner_->answer = [&](const std::string& call) -> Result<ProcessRunner::Outcome> {
            // The call text tells the two show queries apart: the one ending in .timer gets the
            // timer's answer.
            return ProcessRunner::Outcome{0, call.ends_with(".timer") ? c.timer : c.service};
        };
        // An enabled service gives auto, an enabled timer auto_delayed, both disabled manual, a
        // masked service disabled and not-found Unknown.
        EXPECT_EQ(manager_->startType(), c.startType) << c.service << " / " << c.timer;
    }
    // If systemctl cannot even be run, status is NotInstalled and start type Unknown, not an
    // error.
    runner_->answer = [](const std::string&) -> Result<ProcessRunner::Outcome> { return fail("exec: \"systemctl\": not found"); };
    EXPECT_EQ(manager_->status(), "NotInstalled");
    EXPECT_EQ(manager_->startType(), "Unknown");
}

}  // namespace
}  // namespace zerlino
