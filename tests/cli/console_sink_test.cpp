// The console colours a log line by the level App sends beside its text, not
// by words inside the text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "cli/console_sink.h"

namespace zerlino::cli {
namespace {

// What the sink writes for one event, read back from a pipe.
std::string printed(const std::string& event, const nlohmann::json& args) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    {
        ConsoleEventSink sink(fds[1], ConsoleStyle{.terminal = false, .colour = true}, Verbosity::Normal);
        sink.emit(event, args);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    return out;
}

TEST(ConsoleSink, ColoursByTheLevelField) {
    const std::string red = "\x1b[31m", yellow = "\x1b[33m";
    struct Case {
        nlohmann::json args;
        std::string colour;  // empty: plain
    } cases[] = {
        {{"Part 2 fehlt", "error"}, red},
        {{"Datei übersprungen", "warning"}, yellow},
        {{"[Warnung] steht nur im Text", "info"}, ""},
        {{"ohne Stufe"}, ""},
        {{"unbekannte Stufe", "laut"}, ""},
    };
    for (const Case& c : cases) {
        const std::string out = printed("process:log", c.args);
        SCOPED_TRACE(c.args.dump());
        EXPECT_NE(out.find(c.args[0].get<std::string>()), std::string::npos) << out;
        if (c.colour.empty()) EXPECT_EQ(out.find("\x1b["), std::string::npos) << out;
        else EXPECT_TRUE(out.starts_with(c.colour)) << out;
    }
    EXPECT_TRUE(printed("process:error", {"Abbruch"}).starts_with(red));
}

// App reads the engine's marks once and sends the level with every line.
TEST(ConsoleSink, AppSendsTheLevelOfEachLine) {
    struct Recorder : EventSink {
        std::vector<nlohmann::json> args;
        void emit(const std::string& name, const nlohmann::json& a) override {
            if (name == "process:log") args.push_back(a);
        }
    };
    auto recorder = std::make_shared<Recorder>();
    App app;
    app.startup(recorder);
    app.emitLog("[Warnung] Fehler beim Erstellen von Part 2: voll");
    app.emitLog("[Fehler] Texterkennung für a.pdf fehlgeschlagen");
    app.emitLog("[DEBUG] Starte ExecuteSplit...");
    app.emitLog("Verarbeitung erfolgreich abgeschlossen!");
    ASSERT_EQ(recorder->args.size(), 4u);
    EXPECT_EQ(recorder->args[0][1], "warning");
    EXPECT_EQ(recorder->args[1][1], "error");
    EXPECT_EQ(recorder->args[2][1], "debug");
    EXPECT_EQ(recorder->args[3][1], "info");
}

}  // namespace
}  // namespace zerlino::cli
