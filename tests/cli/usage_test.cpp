// Exit codes of the command line, its help in two languages, the settings
// commands, the separator sheets, duplex merges and the bash completion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "cli/help.h"
#include "core/analysis/analyze.h"
#include "resources/resources.h"
#include "zerlino_run.h"

namespace zerlino::clitest {
namespace {

namespace fs = std::filesystem;

TEST(CliUsage, WrongCallsExitWithTwoAndSayWhy) {
    Workspace ws;
    std::string scan = writeScan(ws.path() / "Scan.pdf").string();
    struct Case {
        std::vector<std::string> args;
        std::string said;  // part of the message on standard error
    };
    const Case cases[] = {
        {{}, "usage:"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--frobnicate", "split"}, "unknown option --frobnicate"},
        {{"analyze"}, "missing argument"},
        {{"analyze", scan, scan}, "wrong number of arguments"},
        {{"analyze", scan, "--nope"}, "unknown option --nope"},
        {{"analyze", scan, "--mode", "bogus"}, "unknown mode 'bogus'"},
        {{"analyze", scan, "--mode", "pages,text"}, "cannot be combined"},
        {{"analyze", scan, "--pages", "0"}, "--pages"},
        {{"analyze", scan, "--mode"}, "needs a value"},
        {{"split", scan, "--tolerance", "101"}, "--tolerance"},
        {{"split", scan, "--tolerance", "5x"}, "--tolerance"},
        {{"split", scan, "--conflict", "maybe"}, "--conflict"},
        {{"split", scan, "--xml"}, "unknown option --xml"},
        {{"split", scan}, "no output folder"},
        {{"batch", ws.path().string()}, "no output folder"},
        {{"watch", ws.path().string()}, "no output folder"},
        {{"duplex", scan}, "front-side PDF"},
        {{"separator-sheets"}, "-o FILE"},
        {{"ocr", scan, "-o", ""}, "--in-place"},  // an empty -o never means rewriting the scan
        {{"config"}, "missing get, set, path or show"},
        {{"config", "get", "noSuchSetting"}, "unknown setting 'noSuchSetting'"},
        {{"config", "set", "blankPageTolerance", "many"}, "not a JSON value"},
        {{"config", "set", "removeBlankPages", "7"}, "removeBlankPages"},
        {{"serve", "--port", "70000"}, "--port"},
        {{"help", "frobnicate"}, "unknown command"},
        {{"call"}, "missing operation"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        Outcome r = ws.run(c.args);
        EXPECT_EQ(r.exitCode, 2) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    // Nothing of it touched the settings or wrote output.
    EXPECT_FALSE(fs::exists(ws.path() / "Scan_part1.pdf"));
}

TEST(CliUsage, FailuresExitWithOne) {
    Workspace ws;
    fs::create_directories(ws.path() / "out");
    const std::vector<std::vector<std::string>> cases = {
        {"analyze", (ws.path() / "missing.pdf").string()},
        {"split", (ws.path() / "missing.pdf").string(), "-o", (ws.path() / "out").string()},
        {"batch", (ws.path() / "no-such-folder").string(), "-o", (ws.path() / "out").string()},
        {"watch", (ws.path() / "no-such-folder").string(), "-o", (ws.path() / "out").string()},
        {"separator-sheets", "-o", (ws.path() / "no-such-folder" / "sheets.pdf").string()},
        {"call", "NoSuchOperation"},
    };
    for (const auto& args : cases) {
        Outcome r = ws.run(args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << "\n" << r.err;
        EXPECT_FALSE(r.err.empty()) << args[0];
    }
}

TEST(CliUsage, HelpFollowsTheLocale) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    const Case cases[] = {
        {{{"LANG", "C.UTF-8"}}, "usage: zerlino split FILE"},
        {{{"LANG", "de_DE.UTF-8"}}, "Aufruf: zerlino split DATEI"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, "usage: zerlino split FILE"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "de_AT.UTF-8"}}, "Aufruf: zerlino split DATEI"},
    };
    for (const Case& c : cases) {
        RunOptions o;
        o.unset = {"LC_ALL", "LC_MESSAGES", "LANG"};
        o.env = c.env;
        for (const auto& args : std::vector<std::vector<std::string>>{{"help", "split"}, {"split", "--help"}}) {
            Outcome r = testing::runProgram(kZerlino, args, o);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out.rfind(c.expected, 0), 0u) << r.out;
        }
    }
    // The values of the run options come from the settings' description.
    Outcome split = testing::runProgram(kZerlino, {"help", "split"}, plainEnvironment());
    for (const char* text : {"blank-page tolerance, 0 to 100", "when a file exists: rename, timestamp, skip,"})
        EXPECT_NE(split.out.find(text), std::string::npos) << text << "\n" << split.out;
    Outcome overview = testing::runProgram(kZerlino, {"help"}, plainEnvironment());
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_NE(overview.out.find("Exit status: 0 success, 1 failure: a file or document could not be written (the "
                                "summary is on standard error), 2 usage error, 3 everything written, but pages gave "
                                "warnings, 130 interrupted (Ctrl-C); files already complete stay."),
              std::string::npos)
        << overview.out;
}

// The help tables (which the manual pages are made from too) name only
// options the commands take: each documented option is read without
// complaint, and the parser stops at the one unknown option put after it.
TEST(CliUsage, EveryDocumentedOptionIsTakenByItsCommand) {
    Workspace ws;
    size_t checked = 0;
    for (const auto& command : cli::commandDocs()) {
        for (const auto& group : command.groups) {
            for (const auto& option : group.options) {
                std::string_view spellings = option.spelling;
                while (!spellings.empty()) {
                    size_t comma = spellings.find(", ");
                    std::string spelling(spellings.substr(0, comma));
                    spellings = comma == std::string_view::npos ? "" : spellings.substr(comma + 2);
                    std::vector<std::string> args{std::string(command.name), spelling};
                    if (!option.value.empty()) args.push_back("1");
                    args.push_back("--frobnicate");
                    Outcome r = ws.run(args);
                    EXPECT_EQ(r.exitCode, 2) << command.name << " " << spelling;
                    EXPECT_NE(r.err.find("unknown option --frobnicate"), std::string::npos)
                        << command.name << " " << spelling << "\n" << r.err;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 40u);
}

// A settings file that is no regular file of a sane size is refused with a
// German reason, never waited on (a FIFO without a writer would block a plain
// read for good) and never replaced.
TEST(CliConfig, SettingsFilesThatAreNoRegularFileAreRefusedUntouched) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "keine reguläre Datei"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "keine reguläre Datei"},
        {"dangling link", [](const fs::path& p) { fs::create_symlink("weg.json", p); },
         "Verweis auf eine Datei, die es nicht gibt"},
        {"200 MB", [](const fs::path& p) {
             std::ofstream(p) << "{";
             fs::resize_file(p, 200ull << 20);
         },
         "ist zu groß (200 MB, höchstens 16 MB)"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        fs::create_directories(ws.configFile().parent_path());
        c.make(ws.configFile());
        const auto before = fs::symlink_status(ws.configFile()).type();
        const auto size = before == fs::file_type::regular ? fs::file_size(ws.configFile()) : 0;
        const auto changed = fs::last_write_time(ws.configFile().parent_path());
        const std::vector<std::vector<std::string>> commands = {{"config", "show"}, {"config", "get", "theme"}};
        for (const auto& args : commands) {
            Child child(kZerlino, ws.withConfig(args), plainEnvironment());
            Outcome r = child.wait(std::chrono::seconds(20));  // a hang ends here with -1
            EXPECT_EQ(r.exitCode, 1) << c.what << " " << args[1] << ": " << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
        }
        EXPECT_EQ(fs::symlink_status(ws.configFile()).type(), before) << c.what;
        if (before == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(ws.configFile()), size);
        }
        EXPECT_FALSE(fs::exists(ws.configFile().parent_path() / "weg.json")) << c.what;
        EXPECT_EQ(fs::last_write_time(ws.configFile().parent_path()), changed) << c.what << ": a file was added";
    }
}

TEST(CliConfig, SetGetShowAndPath) {
    Workspace ws;
    Outcome path = ws.run({"config", "path"});
    ASSERT_EQ(path.exitCode, 0) << path.err;
    EXPECT_EQ(path.out, ws.configFile().string() + "\n");

    EXPECT_EQ(ws.run({"config", "set", "defaultOutputFolder", "/srv/scans out"}).exitCode, 0);
    EXPECT_EQ(ws.run({"config", "set", "RemoveBlankPages", "true"}).exitCode, 0);  // any case, as in the file
    EXPECT_EQ(ws.run({"config", "set", "blankPageTolerance", "12"}).exitCode, 0);
    EXPECT_EQ(ws.run({"config", "get", "defaultOutputFolder"}).out, "/srv/scans out\n");
    EXPECT_EQ(ws.run({"config", "get", "removeBlankPages"}).out, "true\n");
    EXPECT_EQ(ws.run({"config", "get", "blankPageTolerance"}).out, "12\n");

    Outcome show = ws.run({"config", "show"});
    ASSERT_EQ(show.exitCode, 0);
    EXPECT_EQ(show.out, *readFile(ws.configFile()) + "\n");

    // A refused value leaves the file as it was: a wrong kind, a value out of
    // the range the options allow, a choice the program does not know.
    std::string before = *readFile(ws.configFile());
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"trays", "\"not a list\""}, "trays"},
        {{"blankPageTolerance", "500"},
         "Ungültige Einstellung blankPageTolerance: 500 liegt nicht im erlaubten Bereich von 0 bis 100"},
        {{"splitPagesCount", "0"}, "Ungültige Einstellung splitPagesCount: 0"},
        {{"fileConflictMode", "whatever"},
         "Ungültige Einstellung fileConflictMode: \"whatever\" ist nicht erlaubt (erlaubt: rename, timestamp, skip, "
         "overwrite)"},
    };
    for (const auto& [setting, said] : refused) {
        std::vector<std::string> args = {"config", "set"};
        args.insert(args.end(), setting.begin(), setting.end());
        Outcome r = ws.run(args);
        EXPECT_EQ(r.exitCode, 2) << setting[0];
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        EXPECT_EQ(*readFile(ws.configFile()), before) << setting[0];
    }

    // Unreadable settings are reported and never overwritten.
    ASSERT_TRUE(writeFileAtomic(ws.configFile(), "{ broken"));
    Outcome broken = ws.run({"config", "set", "theme", "dark"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(*readFile(ws.configFile()), "{ broken");
}

TEST(CliSeparatorSheets, WritesTheEmbeddedPdf) {
    Workspace ws;
    fs::path out = ws.path() / "Trennblätter.pdf";
    Outcome r = ws.run({"separator-sheets", "-o", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(*readFile(out), std::string(separatorSheetsPdf()));
    EXPECT_EQ(*CountPages(out.string()), 8);
}

TEST(CliDuplex, MergesIntoAFolderOrAFile) {
    Workspace ws;
    // A real scanner's front file (pages 1, 3, 5) and back file (pages 4, 2).
    const std::string front = ZERLINO_SAMPLES_DIR "/paperless-double-sided-odd.pdf";
    const std::string back = ZERLINO_SAMPLES_DIR "/paperless-double-sided-even.pdf";

    Outcome toFolder = ws.run({"duplex", front, back, "-o", (ws.path() / "merged").string()});
    ASSERT_EQ(toFolder.exitCode, 0) << toFolder.err;
    fs::path merged = ws.path() / "merged" / "paperless-double-sided-odd_Beidseitig.pdf";
    EXPECT_EQ(toFolder.out, "Erfolgreich zusammengeführt! Gespeichert unter: " + merged.string() + "\n");
    EXPECT_EQ(*CountPages(merged.string()), 5);

    fs::path named = ws.path() / "Akte.pdf";
    Outcome toFile = ws.run({"duplex", front, back, "--no-reverse", "--rotate-back", "-o", named.string()});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(*CountPages(named.string()), 5);

    // Without -o: the output folder of the settings.
    ASSERT_EQ(ws.run({"config", "set", "defaultOutputFolder", ws.path().string()}).exitCode, 0);
    Outcome fromSettings = ws.run({"duplex", front, back});
    ASSERT_EQ(fromSettings.exitCode, 0) << fromSettings.err;
    EXPECT_TRUE(fs::exists(ws.path() / "paperless-double-sided-odd_Beidseitig.pdf"));

    Outcome missing = ws.run({"duplex", front, (ws.path() / "nichts.pdf").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("fehler beim Extrahieren der Rückseiten"), std::string::npos) << missing.err;
}

TEST(CliCompletion, OffersEveryCommandAndTheModes) {
    auto complete = [](const std::string& line) {
        // The words of `line`, the cursor on the last one.
        std::string script = "source '" ZERLINO_SOURCE_DIR "/src/cli/zerlino.bash-completion'\n"
                             "COMP_LINE='" + line + "'\n"
                             "read -ra COMP_WORDS <<< \"$COMP_LINE\"\n"
                             "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                             "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                             "_zerlino zerlino \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                             "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        Outcome r = testing::runProgram("/bin/bash", {"--norc", "-c", script});
        std::set<std::string> words;
        std::istringstream in(r.out);
        for (std::string w; std::getline(in, w);) words.insert(w);
        return words;
    };
    // The commands the overview lists are the ones completed.
    // The values of the run options come from the settings' description.
    Outcome split = testing::runProgram(kZerlino, {"help", "split"}, plainEnvironment());
    for (const char* text : {"blank-page tolerance, 0 to 100", "when a file exists: rename, timestamp, skip,"})
        EXPECT_NE(split.out.find(text), std::string::npos) << text << "\n" << split.out;
    Outcome overview = testing::runProgram(kZerlino, {"help"}, plainEnvironment());
    std::set<std::string> listed;
    std::istringstream in(overview.out.substr(overview.out.find("Commands:")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && !line.empty()) listed.insert(line.substr(2, line.find(' ', 2) - 2));
    EXPECT_EQ(complete("zerlino "), listed);
    EXPECT_EQ(complete("zerlino --config-path /tmp sp"), (std::set<std::string>{"split"}));
    EXPECT_EQ(complete("zerlino split a.pdf --mode "),
              (std::set<std::string>{"auto", "text", "qr", "stempel", "ocr", "pages", "patch", "barcode", "divider", "pagenumbers"}));
    EXPECT_EQ(complete("zerlino batch in --conflict s"), (std::set<std::string>{"skip"}));
    EXPECT_EQ(complete("zerlino config "), (std::set<std::string>{"get", "set", "path", "show"}));
    EXPECT_TRUE(complete("zerlino config get remove").contains("removeBlankPages"));
}

}  // namespace
}  // namespace zerlino::clitest
