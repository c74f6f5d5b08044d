#pragma once
// Shared pieces of the settings tests: a scratch folder with its own
// settings places, file helpers, a scripted dialog fake and a way to run a
// check as an unprivileged user (the tests may run as root, whom file
// permissions do not stop).

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/config.h"
#include "app/platform.h"
#include "core/util/files.h"

namespace zerlino::testing {

inline void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Every entry below `folder`, relative, so a leftover temporary file shows.
inline std::set<std::string> listTree(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.insert(it->path().lexically_relative(folder).string());
    return names;
}

// A scratch folder with a central place (as if the executable lived in
// <root>/program) and a user whose configuration folder is <root>/xdg.
class ConfigFolder {
public:
    ConfigFolder() : dir_(TempDir::create("zerlino-config-test-").value()) {
        places.centralPath = (root() / "program" / "config.json").string();
        places.xdgConfigHome = (root() / "xdg").string();
        places.home = (root() / "home").string();
        fs::create_directories(root() / "program");
    }

    const fs::path& root() const { return dir_.path(); }
    fs::path central() const { return places.centralPath; }
    fs::path individual() const { return root() / "xdg" / "PDF-Zerlino" / "config.json"; }

    ConfigPlaces places;

private:
    TempDir dir_;
};

// Dialog fake: answers from a script and records what was asked.
class ScriptedDialogs : public Dialogs {
public:
    struct Call {
        std::string kind;  // "openFile", "chooseFolder", "saveFile"
        std::string title;
        std::string defaultName;
        std::vector<Filter> filters;
    };

    std::deque<Result<std::string>> answers;
    std::vector<Call> calls;

    Result<std::string> openFile(const std::string& title, const std::vector<Filter>& filters) override {
        calls.push_back({"openFile", title, "", filters});
        return next();
    }
    Result<std::string> chooseFolder(const std::string& title) override {
        calls.push_back({"chooseFolder", title, "", {}});
        return next();
    }
    Result<std::string> saveFile(const std::string& title, const std::string& defaultName,
                                 const std::vector<Filter>& filters) override {
        calls.push_back({"saveFile", title, defaultName, filters});
        return next();
    }

private:
    Result<std::string> next() {
        if (answers.empty()) return fail("unerwarteter Dialog");
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

constexpr uid_t kNobody = 65534;

// Runs `check` in a child process as user nobody (when we are root) and
// returns whether it held. Without root the check runs as we are.
inline bool asUnprivileged(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Owner of a path for asUnprivileged: nobody when we are root.
inline void handToUnprivileged(const fs::path& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
}

}  // namespace zerlino::testing
