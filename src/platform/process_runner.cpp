/*
 * Runs a program found through PATH, without a shell, with standard output and error merged into
 * one pipe and standard input read from /dev/null. It reads until the child closes the pipe, waits
 * for the child and returns the collected output with its exit code.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux_platform.h"
#include "core/util/files.h"

extern char** environ;

namespace zerlino {

namespace {

class SystemProcessRunner final : public ProcessRunner {
public:
    Result<Outcome> run(const std::string& program, const std::vector<std::string>& args) override {
        // O_CLOEXEC keeps the original pipe ends out of the child; the dup2 copies on descriptors
        // 1 and 2 stay open across exec.
        int pipefd[2];
        if (::pipe2(pipefd, O_CLOEXEC) != 0) return fail(systemErrorText("pipe", errno));

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        pid_t pid = 0;
        int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipefd[1]);
        if (rc != 0) {
            ::close(pipefd[0]);
            // posix_spawnp returns its error number instead of setting errno.
            return fail("exec: \"" + program + "\": " + std::strerror(rc));
        }

        Outcome outcome;
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(pipefd[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            outcome.output.append(buf, static_cast<size_t>(n));
        }
        ::close(pipefd[0]);

        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by a signal reports 128 plus the signal number, as shells do: SIGKILL (9)
        // gives 137.
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return outcome;
    }
};

}  // namespace

std::shared_ptr<ProcessRunner> makeSystemProcessRunner() { return std::make_shared<SystemProcessRunner>(); }

}  // namespace zerlino
