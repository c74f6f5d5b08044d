#pragma once
// Runs a program as a child process: arguments without a shell, changes to
// the environment, standard input from /dev/null, standard output and
// standard error caught in files (or standard error on a pseudo-terminal).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zerlino::testing {

struct RunOptions {
    std::map<std::string, std::string> env;  // set on top of the test's environment
    std::vector<std::string> unset;          // removed from it
    bool stderrOnTerminal = false;           // a pseudo-terminal 100 columns wide
};

struct Outcome {
    int exitCode = -1;  // -1: killed by a signal or did not end in time
    std::string out;
    std::string err;
};

// A running program.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    // Standard output and error so far.
    std::string out() const;
    std::string err() const;
    // Waits until the child ends (killing it after `deadline`).
    Outcome wait(std::chrono::seconds deadline = std::chrono::seconds(120));

private:
    void drainTerminal();
    pid_t pid_ = -1;
    std::filesystem::path folder_;
    int ptyMaster_ = -1;
    std::string terminalBytes_;
    std::optional<Outcome> outcome_;
};

// Runs a program to its end.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// Polls `condition` every 50 ms until it holds or `deadline` passes.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds deadline = std::chrono::seconds(60));

}  // namespace zerlino::testing
