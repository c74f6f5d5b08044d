/*
 * Starts a program with fork and execve, using a rebuilt environment and standard input from
 * /dev/null. Standard output goes to a file in a fresh temporary folder, and standard error goes
 * either to a file there or to a pseudo-terminal. The constructor prepares everything before
 * forking, so the child only opens files, duplicates descriptors, resets its signal mask and
 * execs. wait polls every 20 ms, drains the terminal each round and kills the child at the
 * deadline. It then reads both streams once and caches the Outcome; the destructor kills an
 * unwaited child and deletes the folder.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zerlino::testing {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    // Binary mode keeps the bytes exactly as the child wrote them.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path freshFolder() {
    std::random_device rd;
    // A random number plus the process id keeps parallel test processes, and several Children in
    // one process, from sharing a folder in practice.
    fs::path p = fs::temp_directory_path() / ("zerlino-cli-run-" + std::to_string(rd()) + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
}

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options)
    : folder_(freshFolder()) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Made before fork: the child only calls what is safe between fork and exec.
    std::map<std::string, std::string> env;
    // The inherited environment goes into a map so unset and env can work by name; entries without
    // '=' are dropped.
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        size_t eq = entry.find('=');
        if (eq != std::string_view::npos) env[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
    }
    // Removals come before additions, so a name listed in both unset and env ends up set to env's
    // value.
    for (const auto& name : options.unset) env.erase(name);
    for (const auto& [name, value] : options.env) env[name] = value;
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    std::vector<char*> cenv;
    // These pointers stay valid because envStrings is not changed again before execve.
    for (auto& e : envStrings) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int slave = -1;
    // With a terminal, standard error goes to the slave side of a 100 by 30 pseudo-terminal, so
    // the program sees a terminal; the master stays here for reading.
    if (options.stderrOnTerminal) {
        winsize ws{};
        ws.ws_col = 100;
        ws.ws_row = 30;
        if (::openpty(&ptyMaster_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    }
    const std::string outPath = (folder_ / "out").string();
    const std::string errPath = (folder_ / "err").string();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    // In the child: if execve fails, _exit(127) ends it, and wait reports 127 as the exit code.
    if (pid_ == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = slave >= 0 ? slave : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The test runner may block signals; the child starts with none blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(cargv[0], cargv.data(), cenv.data());
        ::_exit(127);
    }
    // The parent closes its copy of the slave, so reads on the master fail once the child has
    // closed its end.
    if (slave >= 0) ::close(slave);
}

Child::~Child() {
    // An unwaited child is killed and reaped so no zombie remains; after wait, outcome_ is set and
    // the child is already reaped.
    if (!outcome_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (ptyMaster_ >= 0) ::close(ptyMaster_);
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(folder_, ec);
}

void Child::signal(int sig) const { ::kill(pid_, sig); }

std::string Child::out() const { return slurp(folder_ / "out"); }

// With a terminal this returns only what drainTerminal has collected so far.
std::string Child::err() const { return ptyMaster_ >= 0 ? terminalBytes_ : slurp(folder_ / "err"); }

void Child::drainTerminal() {
    if (ptyMaster_ < 0) return;
    char buf[4096];
    while (true) {
        pollfd p{ptyMaster_, POLLIN, 0};
        // A zero timeout makes poll return at once, so draining never blocks when nothing is
        // waiting.
        if (::poll(&p, 1, 0) <= 0) return;
        ssize_t n = ::read(ptyMaster_, buf, sizeof buf);
        if (n <= 0) return;  // EIO once the child has closed its end
        terminalBytes_.append(buf, static_cast<size_t>(n));
    }
}

Outcome Child::wait(std::chrono::seconds deadline) {
    // Later calls return the cached Outcome without touching the process.
    if (outcome_) return *outcome_;
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    bool ended = false;
    while (!ended) {
        drainTerminal();  // a full terminal buffer would stall the child
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) ended = true;
        else if (std::chrono::steady_clock::now() > until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            ended = true;
            // -1 marks the timeout, so exitCode becomes -1 whatever waitpid stored.
            status = -1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // A last drain picks up bytes written just before the child ended.
    drainTerminal();
    Outcome o;
    // Only a normal exit yields a code, so exit(3) gives 3, while a death by signal gives -1.
    o.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = out();
    o.err = err();
    outcome_ = o;
    return o;
}

Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    // The Child is destroyed after wait has copied the output, and only then is its folder
    // removed.
    Child child(program, args, options);
    return child.wait();
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (true) {
        // The condition is tested before the deadline, so a true condition counts even with a zero
        // deadline.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace zerlino::testing
