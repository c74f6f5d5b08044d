#pragma once
// Runs the built `zerlino` with arguments (each quoted for the shell) and
// returns its exit code and standard output; standard error is dropped.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zerlino::testing {

struct ZerlinoRun {
    int exitCode;
    std::string out;
};

inline std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline ZerlinoRun runZerlino(const std::vector<std::string>& args) {
    std::string cmd = shellQuoted(ZERLINO_BUILD_DIR "/zerlino");
    for (const auto& a : args) cmd += " " + shellQuoted(a);
    cmd += " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {-1, ""};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace zerlino::testing
