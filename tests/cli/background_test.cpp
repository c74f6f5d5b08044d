// The long-running commands: watch picks up a dropped file and stops on
// SIGINT; serve answers on its address and stops on SIGINT, cancelling a run
// under way so that its work folder goes too.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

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

// The address `zerlino serve` prints once it listens
// (http://127.0.0.1:<port>/?code=<one-time code>), or empty when it printed none in time.
std::string addressOf(const Child& serve) {
    std::string address;
    eventually([&] {
        std::string out = serve.out();
        size_t at = out.find("http://127.0.0.1:");
        size_t end = out.find('\n', at);
        if (at == std::string::npos || end == std::string::npos) return false;
        address = out.substr(at, end - at);
        return true;
    });
    return address;
}

// The cookie a page got in exchange for its one-time code ("name=value").
std::string cookieOf(const httplib::Result& page) {
    std::string cookie = page->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
}

TEST(CliServe, OpensOnceWithItsCodeAndStopsOnInterrupt) {
    Workspace ws;
    Child serve(kZerlino, ws.withConfig({"serve", "--no-open"}), plainEnvironment());
    const std::string address = addressOf(serve);
    ASSERT_FALSE(address.empty()) << serve.err();
    ASSERT_NE(address.find("/?code="), std::string::npos) << address;
    EXPECT_EQ(address.find("token"), std::string::npos) << address;
    std::string origin = address.substr(0, address.find('/', 7));
    std::string path = address.substr(origin.size());

    httplib::Client client(origin);
    auto page = client.Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
    const std::string cookie = cookieOf(page);
    ASSERT_FALSE(cookie.empty());
    EXPECT_NE(page->get_header_value("Set-Cookie").find("HttpOnly; SameSite=Strict"), std::string::npos);
    // The cookie opens the calls; the spent address opens nothing for anyone else.
    auto version = client.Post("/api/App/GetAppVersion", {{"Cookie", cookie}}, "[]", "application/json");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200) << version->body;
    httplib::Client other(origin);
    auto replayed = other.Get(path);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->status, 403);
    EXPECT_NE(replayed->body.find("Einmal-Code"), std::string::npos) << replayed->body;
    auto refused = other.Get("/");  // no code, no token
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);

    serve.signal(SIGINT);
    EXPECT_EQ(serve.wait().exitCode, 0);
}

TEST(CliServe, AStopSignalDuringAnAnalysisCancelsItAndRemovesItsWorkFolder) {
    Workspace ws;
    // A long scan: one scanned page forty times, read by OCR.
    fs::path longScan = ws.path() / "lang.pdf";
    std::vector<std::string> qpdfArgs{"--empty", "--pages"};
    for (int i = 0; i < 40; ++i) qpdfArgs.push_back(ZERLINO_SAMPLES_DIR "/ocrmypdf-linn.pdf");
    qpdfArgs.insert(qpdfArgs.end(), {"--", longScan.string()});
    ASSERT_EQ(testing::runProgram("/usr/bin/qpdf", qpdfArgs).exitCode, 0);
    fs::create_directories(ws.configFile().parent_path());
    std::ofstream(ws.configFile()) << "{\"detectText\": true}";
    fs::path tmp = ws.path() / "tmp";
    fs::create_directories(tmp);
    RunOptions o = plainEnvironment();
    o.env["TMPDIR"] = tmp.string();

    Child serve(kZerlino, ws.withConfig({"serve", "--no-open"}), o);
    const std::string address = addressOf(serve);
    ASSERT_FALSE(address.empty()) << serve.err();
    const std::string origin = address.substr(0, address.find('/', 7));
    httplib::Client opener(origin);
    const std::string cookie = cookieOf(opener.Get(address.substr(origin.size())));
    ASSERT_FALSE(cookie.empty());
    std::thread call([&] {
        httplib::Client client(origin);
        client.set_read_timeout(std::chrono::minutes(5));
        const nlohmann::json args = {longScan.string(), "ocr", 1, "Rechnung"};
        (void)client.Post("/api/App/AnalyzePDF", {{"Cookie", cookie}}, args.dump(), "application/json");
    });
    ASSERT_TRUE(eventually([&] { return !fs::is_empty(tmp); })) << "the analysis made no work folder";

    serve.signal(SIGTERM);
    Outcome r = serve.wait();
    call.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(tmp)) << "work folders left in " << tmp;
    EXPECT_EQ(*CountPages(longScan.string()), 40);
}

}  // namespace
}  // namespace zerlino::clitest
