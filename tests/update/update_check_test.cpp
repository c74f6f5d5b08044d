/*
 * Tests the update check against a local HTTP feed server, and tests the feed parser and version
 * comparison on their own. FeedServer registers one handler per kind of answer (good, malformed,
 * wrong type, redirect chain, cut-off body, held-back answer), binds a loopback port and serves on
 * a background thread until it is destroyed. Each Check call is pointed at one of its paths
 * through url().
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/registry.h"
#include "update/update.h"
#include "support/own_settings.h"

namespace zerlino {
namespace {

using namespace std::chrono_literals;

// A feed server on 127.0.0.1 with one path per kind of answer.
class FeedServer {
public:
    FeedServer() {
        server_.Get("/downloads/latest.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"version":"3.1.0","release_date":"2025-03-01","download_url":"https://example.org/d",)"
                            R"("changelog":"Schneller","needs_update":false,"size":12})",
                            "application/json");
        });
        server_.Get("/same.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"version":"3.0.4","needs_update":true})", "application/json");
        });
        server_.Get("/bad.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"version\": \"3.1.0\",", "application/json");
        });
        server_.Get("/wrong-kind.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"version":3.1})", "application/json");
        });
        // /hops/N leads to the feed through N redirects.
        server_.Get(R"(/hops/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int n = std::stoi(req.matches[1]);
            // Each hop counts down by one, so /hops/10 reaches the feed after ten redirects in
            // all.
            res.set_redirect(n <= 1 ? "/downloads/latest.json" : "/hops/" + std::to_string(n - 1));
        });
        server_.Get("/truncated.json", [](const httplib::Request&, httplib::Response& res) {
            // Promises 1000 bytes but sends 11 and then ends, so the client sees a short body.
            res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("{\"version\":", 11);
                return false;  // the connection ends before the promised length
            });
        });
        server_.Get("/slow.json", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            // Blocks this handler thread until releaseSlowAnswers() sets release_ under mutex_.
            released_.wait(lock, [this] { return release_; });
            res.set_content(R"({"version":"9.9.9"})", "application/json");
        });
        // Binding happens here, before the listening thread starts, so port_ and url() are valid
        // as soon as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FeedServer() {
        // Releases any handler still blocked in /slow.json first; otherwise stop() and join()
        // could wait on it.
        releaseSlowAnswers();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void releaseSlowAnswers() {
        std::lock_guard lock(mutex_);
        release_ = true;
        released_.notify_all();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

TEST(UpdateCheck, AnswersOfTheFeedServer) {
    FeedServer server;
    struct Case {
        const char* path;
        const char* error;  // prefix of the error; nullptr: success
        bool needsUpdate = false;
    };
    const Case cases[] = {
        {"/downloads/latest.json", nullptr, true},
        {"/same.json", nullptr, false},  // the feed's own needs_update is overruled
        {"/hops/10", nullptr, true},
        {"/hops/11", "fehler beim Abrufen der Update-Informationen: "},
        {"/nowhere.json", "unerwarteter Statuscode: 404"},
        {"/bad.json", "fehler beim Parsen der JSON-Daten: "},
        {"/wrong-kind.json", "fehler beim Parsen der JSON-Daten: \"version\" muss Text sein"},
        {"/truncated.json", "fehler beim Lesen der Antwort: "},
    };
    for (const auto& c : cases) {
        auto info = Check("3.0.4", server.url(c.path));
        if (c.error) {
            ASSERT_FALSE(info) << c.path;
            // rfind(prefix, 0) == 0 holds only when the text starts with the prefix.
            EXPECT_EQ(info.error().text.rfind(c.error, 0), 0u) << c.path << ": " << info.error().text;
            continue;
        }
        ASSERT_TRUE(info) << c.path << ": " << info.error().text;
        EXPECT_EQ(info->needs_update, c.needsUpdate) << c.path;
    }

    auto full = Check("3.0.4", server.url("/downloads/latest.json"));
    ASSERT_TRUE(full);
    // needs_update is expected true because 3.1.0 is newer than 3.0.4, although the feed itself
    // says false.
    EXPECT_EQ(*full, (UpdateInfo{"3.1.0", "2025-03-01", "https://example.org/d", "Schneller", true}));
}

TEST(UpdateCheck, TimeLimitCoversAServerThatDoesNotAnswer) {
    FeedServer server;
    // The server holds the answer until the check has given up, so the
    // outcome does not depend on how fast the machine is.
    auto info = Check("3.0.4", server.url("/slow.json"), UpdateCheckOptions{.timeout = 200ms});
    // Released only after Check has returned, so the check has surely hit its 200 ms limit first.
    server.releaseSlowAnswers();
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().text.rfind("fehler beim Abrufen der Update-Informationen: ", 0), 0u) << info.error().text;
    // The fetch error keeps the transport's own "timed out" message.
    EXPECT_NE(info.error().text.find("timed out"), std::string::npos) << info.error().text;
}

TEST(UpdateCheck, NoServerListening) {
    // A port that was free a moment ago and has nobody listening now.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // With the port left at 0 the kernel picks a free one, which getsockname reads back; closing
    // the socket leaves that port with no listener.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(fd);
    int port = ntohs(addr.sin_port);
    auto info = Check("3.0.4", "http://127.0.0.1:" + std::to_string(port) + "/downloads/latest.json");
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().text.rfind("fehler beim Abrufen der Update-Informationen: ", 0), 0u) << info.error().text;
}

TEST(UpdateCheck, OnlyWebAddressesAreFetched) {
    // A file: address yields the same fetch-error prefix; it is expected to fail, not to be read.
    auto info = Check("3.0.4", "file:///etc/hostname");
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().text.rfind("fehler beim Abrufen der Update-Informationen: ", 0), 0u) << info.error().text;
}

TEST(UpdateCheck, BoundOperationUsesTheFeedFromTheEnvironment) {
    FeedServer server;
    ::setenv("ZERLINO_UPDATE_FEED_URL", server.url("/downloads/latest.json").c_str(), 1);
    testing::OwnSettings settings;
    // The environment variable is set before the App is built and the operation is called.
    App app(Platform{}, settings.source());
    auto result = callOperation(app, "CheckForUpdates", nlohmann::json::array());
    ::unsetenv("ZERLINO_UPDATE_FEED_URL");
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, nlohmann::json::parse(R"({"version":"3.1.0","release_date":"2025-03-01",
        "download_url":"https://example.org/d","changelog":"Schneller","needs_update":true})"));
    // With the variable gone, updateFeedUrl() is expected to give the built-in
    // ZERLINO_UPDATE_FEED_URL.
    EXPECT_EQ(updateFeedUrl(), ZERLINO_UPDATE_FEED_URL);
}

TEST(UpdateFeed, MembersMatchExactlyThenIgnoringCase) {
    struct Case {
        const char* body;
        const char* version;  // nullptr: must be refused
    };
    // Where both spellings appear, the later "VERSION" is expected to win. Null members give an
    // empty version and unknown members are skipped. A member of the wrong type, a non-object, an
    // empty body or a bare null are refused.
    const Case cases[] = {
        {R"({"version":"3.1"})", "3.1"},
        {R"({"Version":"3.2"})", "3.2"},
        {R"({"version":"3.1","VERSION":"3.3"})", "3.3"},
        {R"({"version":null,"changelog":null})", ""},
        {R"({"other":[1,{"a":2}],"needs_update":false})", ""},
        {R"({"needs_update":"ja"})", nullptr},
        {R"({"release_date":20250301})", nullptr},
        {R"(["3.1"])", nullptr},
        {"", nullptr},
        {"null", nullptr},
    };
    for (const auto& c : cases) {
        auto info = parseUpdateInfo(c.body);
        if (!c.version) {
            EXPECT_FALSE(info) << c.body;
            continue;
        }
        ASSERT_TRUE(info) << c.body << ": " << info.error().text;
        EXPECT_EQ(info->version, c.version) << c.body;
        // Parsing alone is expected to leave needs_update false; Check sets it from the version
        // comparison, as the /same.json case shows.
        EXPECT_FALSE(info->needs_update);
    }
}

TEST(UpdateFeed, CompareVersions) {
    struct Case {
        const char* current;
        const char* newest;
        bool newer;
    };
    // Expected: numeric comparison per part (3.0.10 is newer than 3.0.4); a lowercase v prefix and
    // surrounding spaces are accepted but an uppercase V is not; a trailing .0 or a -beta suffix
    // is not newer; an overflowing part is not newer; an empty newest is never newer, and an empty
    // current is older than 0.0.1.
    const Case cases[] = {
        {"3.0.4", "3.0.10", true},      {"3.0.4", "3.0.4.0", false},  {"3.0.4", "v3.1", true},
        {" v3.0.4 ", "3.0.4", false},   {"3.0.4", "3.0.4-beta", false}, {"3.0.4", "2.9.9", false},
        {"3.0.4", "3.0.4", false},      {"3.0.4", "4", true},         {"3.0.4", "V3.1", false},
        {"3.0.4", "3.0.+5", true},      {"3.0.4", "", false},         {"", "0.0.1", true},
        {"3.0.4", "3.0.99999999999999999999", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(c.current, c.newest), c.newer) << c.current << " vs " << c.newest;
}

}  // namespace
}  // namespace zerlino
