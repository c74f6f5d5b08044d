// The long-running commands: watch picks up a dropped file and stops on
// SIGINT; serve answers on its address and stops on SIGINT.
#include <gtest/gtest.h>

#include <signal.h>

#include <httplib.h>

#include "core/analysis/analyze.h"
#include "zerlino_run.h"

namespace zerlino::clitest {
namespace {

namespace fs = std::filesystem;

TEST(CliWatch, SplitsADroppedFileAndStopsOnInterrupt) {
    Workspace ws;
    fs::path in = ws.path() / "eingang";
    fs::path out = ws.path() / "out";
    fs::create_directories(in);
    writeScan(in / "alt.pdf");  // there before the start: left alone
    Child watch(kZerlino, ws.withConfig({"watch", in.string(), "-o", out.string()}), plainEnvironment());
    ASSERT_TRUE(eventually([&] { return watch.err().find("Überwachung gestartet für Ordner") != std::string::npos; }))
        << watch.err();

    // Written beside the folder and moved in, as a scanner's upload would finish.
    writeScan(ws.path() / "neu.tmp");
    fs::rename(ws.path() / "neu.tmp", in / "Neu.pdf");
    ASSERT_TRUE(eventually([&] { return fs::exists(out / "Neu_part2.pdf"); })) << watch.err();
    ASSERT_TRUE(eventually([&] { return watch.err().find("Verarbeitung erfolgreich abgeschlossen!") != std::string::npos; }));

    watch.signal(SIGINT);
    Outcome r = watch.wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Überwachung gestoppt."), std::string::npos) << r.err;
    EXPECT_EQ(*CountPages((out / "Neu_part1.pdf").string()), 2);
    EXPECT_FALSE(fs::exists(out / "alt_part1.pdf"));
    EXPECT_EQ(readFile(ws.configFile())->find(out.string()), std::string::npos);  // -o held for the run only
}

TEST(CliServe, AnswersOnItsAddressAndStopsOnInterrupt) {
    Workspace ws;
    Child serve(kZerlino, ws.withConfig({"serve", "--no-open"}), plainEnvironment());
    std::string address;
    ASSERT_TRUE(eventually([&] {
        std::string out = serve.out();
        size_t at = out.find("http://127.0.0.1:");
        size_t end = out.find('\n', at);
        if (at == std::string::npos || end == std::string::npos) return false;
        address = out.substr(at, end - at);
        return true;
    })) << serve.err();
    // http://127.0.0.1:<port>/?token=<token>
    std::string origin = address.substr(0, address.find('/', 7));
    std::string path = address.substr(origin.size());
    httplib::Client client(origin);
    auto page = client.Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
    auto refused = client.Get("/");  // no token
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->status, 200);

    serve.signal(SIGINT);
    EXPECT_EQ(serve.wait().exitCode, 0);
}

}  // namespace
}  // namespace zerlino::clitest
