#pragma once
// Shared by the command-line tests: the built zerlino run in a clean
// English environment with a settings folder of its own, and scan files.

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/files.h"
#include "support/child_process.h"
#include "support/pdf_fixture.h"

namespace zerlino::clitest {

using testing::Child;
using testing::eventually;
using testing::Outcome;
using testing::RunOptions;

inline const std::string kZerlino = ZERLINO_BUILD_DIR "/zerlino";

// English texts and no colour wish from the test's own environment.
inline RunOptions plainEnvironment(RunOptions o = {}) {
    o.unset.insert(o.unset.end(), {"LC_ALL", "LC_MESSAGES", "NO_COLOR"});
    o.env.emplace("LANG", "C.UTF-8");
    o.env.emplace("TERM", "xterm");
    return o;
}

// A temporary folder with a settings folder "config" in it; every run gets
// --config-path, so the user's own settings are never touched.
class Workspace {
public:
    Workspace() : dir_(*TempDir::create("cli-test-")) {}
    std::filesystem::path path() const { return dir_.path(); }
    std::filesystem::path configFile() const { return dir_.path() / "config" / "config.json"; }

    Outcome run(std::vector<std::string> args, RunOptions o = {}) const {
        args.insert(args.end(), {"--config-path", (dir_.path() / "config").string()});
        return testing::runProgram(kZerlino, args, plainEnvironment(std::move(o)));
    }
    std::vector<std::string> withConfig(std::vector<std::string> args) const {
        args.insert(args.end(), {"--config-path", (dir_.path() / "config").string()});
        return args;
    }

private:
    TempDir dir_;
};

// Four pages: a letter, a blank page, a separator sheet, a second document.
// Split: part 1 = pages 1-2 (page 2 blank), part 2 = page 4.
inline std::filesystem::path writeScan(const std::filesystem::path& path) {
    fixture::PdfBuilder b;
    b.page().text("Brief an Müller", 72, 700);
    b.page();
    b.page().text("$DEZEDUDUDI$", 72, 700);
    b.page().text("Zweites Dokument", 72, 700);
    return b.writeTo(path);
}

}  // namespace zerlino::clitest
