/*
 * Runs the built pdf-zerlino program as a child process in service mode, with its settings in a
 * folder whose name has spaces, and follows it only through its service log. Once the log reports
 * the service running, a two-page PDF is placed in the watch folder and the test waits for the
 * success line, then stops the child with SIGTERM and expects a normal exit with status 0. Finally
 * it checks the main log lines in order and that per-page splitting produced two output files.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "automation/test_helpers.h"
#include "core/config/config.h"
#include "support/pdf_fixture.h"

// The child is given this process's environment through posix_spawn.
extern char** environ;

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::waitUntil;

// Drops the 20-character time stamp of each line; shorter lines are skipped, and a log that does
// not exist yet reads as no lines, so polling may start before the child writes it.
std::vector<std::string> logMessages(const fs::path& log) {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 20) out.push_back(line.substr(20));  // after "YYYY/MM/DD hh:mm:ss "
    return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The real program in service mode on a watch folder, stopped as systemd stops it.
TEST(ServiceProcess, ProcessesAnArrivingPdfAndEndsCleanlyOnSigterm) {
    auto root = std::move(*TempDir::create("zerlino-service-process-"));
    fs::path config = root.path() / "Einstellungen mit Leerzeichen";
    fs::path in = root.path() / "Eingang";
    fs::path out = root.path() / "Ausgang";
    fs::create_directories(in);
    fs::create_directories(out);
    AppConfig settings;
    settings.DefaultOutputFolder = out.string();
    settings.ServiceWatchFolder = in.string();
    settings.ServiceWatchMode = "pages";
    settings.SplitPagesCount = 1;
    ASSERT_TRUE(Save(currentConfigPlaces(config.string()), settings).has_value());

    std::string program = std::string(ZERLINO_BUILD_DIR) + "/pdf-zerlino";
    std::vector<std::string> args{program, "-service", "-configPath=" + config.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    // An empty signal mask in the child keeps SIGTERM deliverable even if it is blocked in the
    // test process; the POSIX_SPAWN_SETSIGMASK flag is needed for the mask to apply.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attr);

    fs::path log = config / "service.log";
    bool running = waitUntil([&] { return contains(logMessages(log), "Service is running."); });
    if (running) {
        fs::path staging = root.path() / "scan.pdf";
        fixture::PdfBuilder b;
        b.page().text("Erste Seite", 72, 700);
        b.page().text("Zweite Seite", 72, 700);
        // The PDF is built outside the watch folder and renamed in, so the watcher finds the
        // complete file under its final name in one step.
        b.writeTo(staging);
        fs::rename(staging, in / "scan.pdf");
        EXPECT_TRUE(waitUntil([&] { return contains(logMessages(log), "Verarbeitung erfolgreich abgeschlossen!"); }));
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    // If SIGTERM does not end it in time, SIGKILL and a blocking waitpid still reap the child.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(running) << "the service never reported running";
    ASSERT_TRUE(ended) << "the service did not end after SIGTERM";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    auto lines = logMessages(log);
    std::vector<std::string> expected{
        "=== Service Logger Initialized ===",
        "Starting PDF-Zerlino in Service Mode...",
        "Initializing service runtime...",
        "Service is starting...",
        "Watcher Start Requested...",
        "Überwachung gestartet für Ordner: " + in.string(),
        "Service is running.",
        "Neue Datei erkannt: scan.pdf",
        "Verarbeitung erfolgreich abgeschlossen!",
        "Service stop requested.",
        "Watcher Stop Requested...",
        "Überwachung gestoppt.",
        "=== Service Logger Closed ===",
    };
    // In this order, with the file's own analysis and split lines between.
    auto at = lines.begin();
    // Each search starts at the previous match, which enforces the order while allowing the file's
    // own lines in between.
    for (const auto& want : expected) {
        at = std::find(at, lines.end(), want);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << want;
    }
    // SplitPagesCount 1 on the two-page input yields exactly two files in the output folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace zerlino
