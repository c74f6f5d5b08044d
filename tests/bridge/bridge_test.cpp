/*
 * Tests the local HTTP bridge through raw socket requests: access by token, cookie, one-time code,
 * Host and Origin; embedded UI files; JSON calls whose status follows the error kind; the
 * server-sent event stream; dialogs answered by the page; folder listing and creation for the
 * page's chooser; and PDF bytes served whole, by range or in batched pieces. Most tests use
 * Fixture, a Bridge with a scripted dispatcher and two in-memory assets. Tests that need real
 * operations build the bridge from an App through appBridgeOptions. Requests carry the Host and
 * token headers from good() unless the case is about refusing them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/registry.h"
#include "bridge/bridge.h"
#include "core/util/files.h"
#include "raw_http.h"
#include "resources/ui_files.h"
#include "support/own_settings.h"
#include "support/pdf_fixture.h"

namespace zerlino {
namespace {

using test::RawConnection;
using test::request;
using nlohmann::json;

constexpr auto kGenerous = std::chrono::seconds(30);  // only reached when something hangs

// A bridge with a scripted dispatcher and two UI files.
struct Fixture {
    // Tests may replace this after start, because the bridge's dispatch goes through the Fixture
    // each time. Echo returns its arguments, and Fails fails without a kind, which the calls test
    // expects as "internal" with status 500.
    std::function<Result<json>(const std::string&, const json&)> dispatch = [](const std::string& op, const json& args)
        -> Result<json> {
        if (op == "Echo") return args;
        if (op == "Fails") return fail("Fehler beim Lesen der Datei: kaputt");
        // The text of a lookup failure, but an internal fault: the status goes by kind.
        if (op == "LooksUnknown") return fail("Unbekannte Operation: LooksUnknown");
        static const std::map<std::string, ErrorKind> kinds = {
            {"FailsNotFound", ErrorKind::NotFound},         {"FailsAccess", ErrorKind::Access},
            {"FailsInvalidInput", ErrorKind::InvalidInput}, {"FailsEncrypted", ErrorKind::Encrypted},
            {"FailsDiskFull", ErrorKind::DiskFull},         {"FailsCancelled", ErrorKind::Cancelled},
        };
        if (auto k = kinds.find(op); k != kinds.end()) return fail(k->second, "Fehler: " + op);
        // Any other name fails as invalid input, which the calls test expects for NoSuchThing as
        // 422.
        return fail(ErrorKind::InvalidInput, "Unbekannte Operation: " + op);
    };
    std::unique_ptr<Bridge> bridge;

    // pageDialogs decides whether the page gets dialogs and the folder chooser: with true the
    // tests use dialogs() and /api/files/list, and with false they expect the list route to answer
    // 404. A failed start throws, so the test stops before any request.
    explicit Fixture(bool pageDialogs = false) {
        BridgeOptions o;
        // Captures this, so a Fixture must not be moved after construction.
        o.dispatch = [this](const std::string& op, const json& args) { return dispatch(op, args); };
        // Only these two assets exist; any other path yields nullopt, which the UI test expects as
        // 404.
        o.asset = [](std::string_view path) -> std::optional<std::string_view> {
            if (path == "index.html") return "<html>Zerlino</html>";
            if (path == "assets/app.js") return "console.log(1)";
            return std::nullopt;
        };
        o.pageDialogs = pageDialogs;
        bridge = std::make_unique<Bridge>(std::move(o));
        auto started = bridge->start();
        if (!started) throw std::runtime_error(started.error().text);
    }

    int port() const { return bridge->port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    std::map<std::string, std::string> good() const { return {{"Host", host()}, {"X-Zerlino-Token", bridge->token()}}; }

    test::RawResponse call(const std::string& op, const std::string& body) {
        return request(port(), "POST", "/api/App/" + op, good(), body);
    }

    // An open event stream that has been subscribed.
    std::unique_ptr<RawConnection> events() {
        // Writes the request by hand and keeps the connection open. Reading up to the ":
        // verbunden" line shows the subscription is in place, and consume() is called so later
        // reads start after it.
        auto c = std::make_unique<RawConnection>(port());
        c->send("GET /api/events HTTP/1.1\r\nHost: " + host() + "\r\nX-Zerlino-Token: " + bridge->token() + "\r\n\r\n");
        c->readUntil(": verbunden");
        c->consume();
        return c;
    }
};

TEST(Bridge, RefusesRequestsWithoutTokenFromForeignHostsAndOrigins) {
    Fixture f;
    const std::string token = f.bridge->token();
    const std::string self = "http://" + f.host();
    struct Case {
        const char* what;
        std::string method, target;
        std::map<std::string, std::string> headers;
        int status;
    };
    const Case cases[] = {
        {"no token", "GET", "/", {{"Host", f.host()}}, 403},
        {"wrong token", "POST", "/api/App/Echo", {{"Host", f.host()}, {"X-Zerlino-Token", std::string(64, 'a')}}, 403},
        {"token prefix", "GET", "/?token=" + token.substr(0, 10), {{"Host", f.host()}}, 403},
        {"rebound host name", "GET", "/?token=" + token, {{"Host", "evil.example:" + std::to_string(f.port())}}, 403},
        {"localhost is another origin", "GET", "/?token=" + token, {{"Host", "localhost:" + std::to_string(f.port())}}, 403},
        {"no host", "GET", "/?token=" + token, {}, 403},
        {"foreign origin", "POST", "/api/App/Echo",
         {{"Host", f.host()}, {"X-Zerlino-Token", token}, {"Origin", "http://evil.example"}}, 403},
        {"opaque origin", "POST", "/api/App/Echo",
         {{"Host", f.host()}, {"X-Zerlino-Token", token}, {"Origin", "null"}}, 403},
        {"other port", "POST", "/api/App/Echo",
         {{"Host", f.host()}, {"X-Zerlino-Token", token}, {"Origin", "http://127.0.0.1:1"}}, 403},
        {"preflight of a foreign page", "OPTIONS", "/api/App/Echo",
         {{"Host", f.host()}, {"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}}, 403},
        {"token in header", "POST", "/api/App/Echo", {{"Host", f.host()}, {"X-Zerlino-Token", token}}, 200},
        {"token in query", "GET", "/?token=" + token, {{"Host", f.host()}}, 200},
        {"token in cookie", "GET", "/assets/app.js",
         {{"Host", f.host()}, {"Cookie", "a=b; zerlino-" + std::to_string(f.port()) + "=" + token}}, 200},
        {"own origin", "POST", "/api/App/Echo", {{"Host", f.host()}, {"X-Zerlino-Token", token}, {"Origin", self}}, 200},
    };
    for (const auto& c : cases) {
        // POST cases send an empty JSON array, the argument list Echo expects; the cookie case
        // names its cookie "zerlino-" plus the port.
        auto r = request(f.port(), c.method, c.target, c.headers, c.method == "POST" ? "[]" : "");
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_FALSE(r.headers.contains("access-control-allow-origin")) << c.what;
        if (c.status == 403) {
            EXPECT_NE(r.body.find("Zugriff verweigert"), std::string::npos) << c.what;
        }
    }
}

// A browser is opened with a one-time code, never the token: the code opens
// the page once, within its lifetime, and only the page.
TEST(Bridge, OneTimeCodeOpensThePageOnceAndOnlyThePage) {
    // The browser gets a one-time code instead of the token. The code opens the page once and sets
    // the token cookie; replaying it, using it after its lifetime, using it on a call, or making
    // one up is refused with a message naming "Einmal-Code" and no cookie.
    Fixture f;
    const std::map<std::string, std::string> host = {{"Host", f.host()}};
    // Keeps everything from "/?code=" on, turning the full address into a request target.
    const auto codeOf = [](const std::string& address) { return address.substr(address.find("/?code=")); };
    const std::string opening = codeOf(f.bridge->openingAddress());
    // The token itself must never appear in the address.
    EXPECT_EQ(opening.find(f.bridge->token()), std::string::npos);

    // Extra query parameters, here an encoded file path, do not stop the code from opening the
    // page.
    auto page = request(f.port(), "GET", opening + "&file=%2Fscans%2Fa.pdf", host);
    EXPECT_EQ(page.status, 200) << page.body;
    const std::string cookie = page.headers["set-cookie"];
    // rfind at position 0 checks that the cookie starts with name=token; the name carries the
    // bridge's port.
    EXPECT_EQ(cookie.rfind("zerlino-" + std::to_string(f.port()) + "=" + f.bridge->token() + ";", 0), 0u) << cookie;
    EXPECT_NE(cookie.find("HttpOnly; SameSite=Strict"), std::string::npos) << cookie;

    // A lifetime of zero seconds makes the code expire at once. forCall is fresh but is first sent
    // on a POST call, which refuses it and, as the next case shows, also spends it.
    const std::string late = codeOf(f.bridge->openingAddress(std::chrono::seconds(0)));
    const std::string forCall = codeOf(f.bridge->openingAddress());
    struct Case {
        const char* what;
        std::string method, target;
        int status;
    };
    const Case refused[] = {
        {"replayed", "GET", opening, 403},
        {"past its lifetime", "GET", late, 403},
        {"on a call", "POST", "/api/App/Echo" + forCall, 403},
        {"spent by the refused call", "GET", forCall, 403},
        {"made up", "GET", "/?code=" + std::string(64, 'b'), 403},
    };
    for (const auto& c : refused) {
        auto r = request(f.port(), c.method, c.target, host, c.method == "POST" ? "[]" : "");
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_NE(r.body.find("Einmal-Code"), std::string::npos) << c.what << ": " << r.body;
        EXPECT_FALSE(r.headers.contains("set-cookie")) << c.what;
    }
    // The page that holds the cookie may open its spent address again (a reload).
    auto reload = request(f.port(), "GET", opening, {{"Host", f.host()}, {"Cookie", cookie.substr(0, cookie.find(';'))}});
    EXPECT_EQ(reload.status, 200) << reload.body;
}

// The token in the query opens index.html and sets the same HttpOnly, SameSite=Strict cookie as
// the one-time code. Content types follow the file extension.
TEST(Bridge, ServesUiFilesWithContentTypesAndSetsTheTokenCookie) {
    Fixture f;
    auto page = request(f.port(), "GET", "/?token=" + f.bridge->token(), {{"Host", f.host()}});
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<html>Zerlino</html>");
    EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
    const std::string cookie = page.headers["set-cookie"];
    EXPECT_EQ(cookie.rfind("zerlino-" + std::to_string(f.port()) + "=" + f.bridge->token() + ";", 0), 0u) << cookie;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

    // Browsers offer compression; over loopback the answer comes plain.
    auto withOffer = f.good();
    withOffer["Accept-Encoding"] = "gzip, deflate, br";
    auto script = request(f.port(), "GET", "/assets/app.js", withOffer);
    EXPECT_EQ(script.headers["content-type"], "text/javascript; charset=utf-8");
    EXPECT_EQ(script.headers.count("content-encoding"), 0u);
    EXPECT_EQ(script.body, "console.log(1)");
    // An unknown asset and a path climbing out with ".." both give 404 instead of some other file.
    EXPECT_EQ(request(f.port(), "GET", "/assets/missing.js", f.good()).status, 404);
    EXPECT_EQ(request(f.port(), "GET", "/assets/../index.html", f.good()).status, 404);
}

// The page acts on a failure's kind (a cancel is no fault), never on its
// text: the status and the kind header carry it.
TEST(Bridge, CallsAnswerWithJsonOrTheGermanErrorTextWithAStatusByKind) {
    // Bodies are JSON arrays of arguments, and Echo answers them serialized compactly with UTF-8
    // kept. Statuses by kind: notFound 404, access 403, invalidInput and encrypted 422, diskFull
    // 507, cancelled 409, and no kind 500 as "internal". notFound, access, encrypted and diskFull
    // answer with the kind's German sentence, then "\nDetails: " and the error text; cancelled
    // answers "Abgebrochen". A body that is no JSON array gives 400 with no kind header.
    Fixture f;
    struct Case {
        const char* op;
        const char* body;
        int status;
        const char* answer;
        const char* kind;  // the X-Zerlino-Error-Kind header; "" when there is none
    };
    const Case cases[] = {
        {"Echo", R"(["Ä", 3, {"a": [true]}])", 200, R"(["Ä",3,{"a":[true]}])", ""},
        {"Fails", "[]", 500, "Fehler beim Lesen der Datei: kaputt", "internal"},
        {"NoSuchThing", "[]", 422, "Unbekannte Operation: NoSuchThing", "invalidInput"},
        {"LooksUnknown", "[]", 500, "Unbekannte Operation: LooksUnknown", "internal"},
        // The kind's German sentence first, the technical text as its detail.
        {"FailsNotFound", "[]", 404, "Die Datei oder der Ordner ist nicht vorhanden\nDetails: Fehler: FailsNotFound", "notFound"},
        {"FailsAccess", "[]", 403, "Keine Berechtigung zum Lesen oder Schreiben\nDetails: Fehler: FailsAccess", "access"},
        {"FailsInvalidInput", "[]", 422, "Fehler: FailsInvalidInput", "invalidInput"},
        {"FailsEncrypted", "[]", 422, "Die PDF-Datei ist mit einem Kennwort geschützt\nDetails: Fehler: FailsEncrypted", "encrypted"},
        {"FailsDiskFull", "[]", 507, "Kein Speicherplatz mehr frei\nDetails: Fehler: FailsDiskFull", "diskFull"},
        {"FailsCancelled", "[]", 409, "Abgebrochen", "cancelled"},
        {"Echo", "{}", 400, "Ungültiger Aufruf von Echo: erwartet ein JSON-Array der Argumente", ""},
        {"Echo", "[1,", 400, "Ungültiger Aufruf von Echo: erwartet ein JSON-Array der Argumente", ""},
    };
    for (const auto& c : cases) {
        auto r = f.call(c.op, c.body);
        EXPECT_EQ(r.status, c.status) << c.op << " " << c.body;
        EXPECT_EQ(r.body, c.answer);
        auto kind = r.headers.find("x-zerlino-error-kind");
        // A missing header compares as the empty string.
        EXPECT_EQ(kind == r.headers.end() ? "" : kind->second, c.kind) << c.op << " " << c.body;
    }
}

// The slow call holds a worker until it is released, and the event stream holds another. Twenty
// short calls must still be answered while both are held, and callsUnderWay() must count only the
// slow one.
TEST(Bridge, LongCallDoesNotBlockShortCallsOrTheEventStream) {
    Fixture f;
    std::promise<void> slowStarted, release;
    auto released = release.get_future().share();
    f.dispatch = [&](const std::string& op, const json& args) -> Result<json> {
        if (op == "Slow") {
            slowStarted.set_value();
            // Waits at most kGenerous, so a release that never comes ends in a failed call instead
            // of a hang.
            if (released.wait_for(kGenerous) != std::future_status::ready) return fail("nie freigegeben");
            return json("langsam fertig");
        }
        return args;
    };
    auto stream = f.events();  // holds a worker for its whole life
    // launch::async runs the call on its own thread; the future's get() and destructor block until
    // it returns.
    auto slow = std::async(std::launch::async, [&] { return f.call("Slow", "[]"); });
    ASSERT_EQ(slowStarted.get_future().wait_for(kGenerous), std::future_status::ready);
    for (int i = 0; i < 20; ++i) {  // more than a fixed pool of a few workers would hold
        auto r = f.call("Echo", "[" + std::to_string(i) + "]");
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "[" + std::to_string(i) + "]");
    }
    // Every Echo call has finished, so only Slow is still counted.
    EXPECT_EQ(f.bridge->callsUnderWay(), 1);
    release.set_value();
    auto r = slow.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "\"langsam fertig\"");
}

// An App started with the bridge's event sink emits a log before any stream exists, and that log
// is dropped. Events sent after a stream subscribed arrive as "app" frames in emission order; log
// lines carry the level "info".
TEST(Bridge, AppEventsReachListenersInOrderAndAreDroppedWithoutOne) {
    Fixture f;
    testing::OwnSettings settings;
    App app(Platform{}, settings.source());
    app.startup(f.bridge->eventSink());
    app.emitLog("vor dem Verbinden");  // nobody listens: dropped

    auto stream = f.events();
    std::thread sender([&] {
        for (int i = 0; i < 200; ++i) app.emitLog("Zeile " + std::to_string(i));
        app.emitError("Fehler: kaputt");
        app.emitProgress(40);
        app.emitDone();
    });
    // Reads until the done event, which is emitted last; got holds everything received up to then.
    const std::string& got = stream->readUntil(R"({"args":[],"name":"process:done"})");
    sender.join();

    EXPECT_EQ(got.find("vor dem Verbinden"), std::string::npos);
    size_t pos = 0;
    for (int i = 0; i < 200; ++i) {
        // nlohmann::json sorts object keys, so "args" comes before "name", as in the raw strings
        // below. Each frame is matched in full, starting after the previous match, so a missing or
        // reordered line fails.
        std::string frame = "event: app\ndata: " +
                            json{{"name", "process:log"}, {"args", {"Zeile " + std::to_string(i), "info"}}}.dump() + "\n\n";
        size_t at = got.find(frame, pos);
        ASSERT_NE(at, std::string::npos) << "line " << i << " missing or out of order";
        pos = at + frame.size();
    }
    // pos moves to the start of each match, so the last three events must also appear in order.
    for (const char* tail : {R"({"args":["Fehler: kaputt"],"name":"process:error"})", R"({"args":[40],"name":"process:progress"})",
                             R"({"args":[],"name":"process:done"})"}) {
        size_t at = got.find(tail, pos);
        ASSERT_NE(at, std::string::npos) << tail;
        pos = at;
    }
}

// With pageDialogs, dialogs reach the page as "dialog" events and are answered by a POST to
// /api/dialog/answer. With no page connected, a dialog fails at once with a German message.
TEST(Bridge, PageDialogsAreAnsweredByThePage) {
    Fixture f(true);
    auto dialogs = f.bridge->dialogs();
    ASSERT_TRUE(dialogs);

    // Nobody to show the dialog: a clear error instead of waiting forever.
    auto alone = dialogs->chooseFolder("Wähle den Ausgabeordner aus");
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().text, "Kein Dialog möglich: die Oberfläche ist nicht geöffnet");

    auto stream = f.events();
    struct Case {
        std::string answer;  // JSON of the path member
        std::string result;
    };
    // One answer gives a path and one gives null; null yields an empty result, not an error.
    for (const Case& c : {Case{R"("/tmp/Scan.pdf")", "/tmp/Scan.pdf"}, Case{"null", ""}}) {
        auto chosen = std::async(std::launch::async, [&] {
            return dialogs->openFile("Wähle eine PDF-Datei aus", {{"PDF Dateien", "*.pdf"}});
        });
        const std::string& got = stream->readUntil("\n\n");
        size_t data = got.find("event: dialog\ndata: ");
        ASSERT_NE(data, std::string::npos) << got;
        // 20 is the length of "event: dialog\ndata: ", so the substring is the JSON on that data
        // line.
        auto req = json::parse(got.substr(data + 20, got.find('\n', data + 20) - data - 20));
        stream->consume();
        EXPECT_EQ(req["kind"], "open");
        EXPECT_EQ(req["title"], "Wähle eine PDF-Datei aus");
        EXPECT_EQ(req["filters"][0]["pattern"], "*.pdf");
        // The answer repeats the request's id, which ties it to the waiting openFile call.
        std::string body = R"({"id":)" + req["id"].dump() + R"(,"path":)" + c.answer + "}";
        auto answered = request(f.port(), "POST", "/api/dialog/answer", f.good(), body);
        EXPECT_EQ(answered.status, 204) << body << " -> " << answered.body;
        ASSERT_EQ(chosen.wait_for(kGenerous), std::future_status::ready);
        auto result = chosen.get();
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(*result, c.result);
        // The bridge announces the close on the stream; reading past it keeps this dialog's frames
        // out of the next round's readUntil.
        stream->readUntil("dialog-closed");
        stream->consume();
        // A second answer to the same dialog finds it closed.
        EXPECT_EQ(request(f.port(), "POST", "/api/dialog/answer", f.good(), body).status, 404);
    }
    // An answer whose path is relative is refused with 400.
    EXPECT_EQ(request(f.port(), "POST", "/api/dialog/answer", f.good(), R"({"id":1,"path":"relativ.pdf"})").status,
              400);
}

// The listing resolves the folder to its canonical path, leaves out hidden entries and files that
// do not match the patterns (A.PDF matches *.pdf despite its case), puts the folder first, and
// reports home as $HOME. Without patterns only the folder remains.
TEST(Bridge, ListsFoldersForThePageChooserOnlyWhenItServesDialogs) {
    namespace fs = std::filesystem;
    auto temp = TempDir::create("zerlino-bridge-test-");
    ASSERT_TRUE(temp);
    const std::string folder = temp->path().string();
    fs::create_directory(temp->path() / "Unterordner");
    fs::create_directory(temp->path() / ".versteckt");
    // Each file holds the single byte "x", which the size check relies on.
    for (const char* name : {"b.pdf", "A.PDF", "notiz.txt", ".geheim.pdf"}) std::ofstream(temp->path() / name) << "x";

    Fixture f(true);
    std::string body = json{{"path", folder}, {"patterns", {"*.pdf"}}}.dump();
    auto r = request(f.port(), "POST", "/api/files/list", f.good(), body);
    ASSERT_EQ(r.status, 200) << r.body;
    auto listing = json::parse(r.body);
    EXPECT_EQ(listing["path"], fs::canonical(temp->path()).string());
    ASSERT_EQ(listing["entries"].size(), 3u);
    EXPECT_EQ(listing["entries"][0], json::parse(R"({"folder":true,"name":"Unterordner"})"));
    EXPECT_EQ(listing["entries"][1]["name"], "A.PDF");
    EXPECT_EQ(listing["entries"][2]["name"], "b.pdf");
    // Files come with size and time of change, for the chooser's columns.
    EXPECT_EQ(listing["entries"][2]["size"], 1);
    // modified is seconds since the epoch; 120 s of slack covers slow runs and coarse timestamps.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(std::abs(listing["entries"][2]["modified"].get<int64_t>() - now), 120);
    EXPECT_EQ(listing["home"], std::getenv("HOME"));

    auto folderOnly = json::parse(
        request(f.port(), "POST", "/api/files/list", f.good(), json{{"path", folder}}.dump()).body);
    EXPECT_EQ(folderOnly["entries"].size(), 1u);

    // A folder that cannot be listed is refused with its reason in German and its kind, never listed as empty.
    for (const std::string& unlisted : {folder + "/gibt-es-nicht", folder + "/b.pdf"}) {
        auto refused = request(f.port(), "POST", "/api/files/list", f.good(), json{{"path", unlisted}}.dump());
        // A missing path and a regular file both give 404, kind notFound, with the listing's
        // reason in brackets.
        EXPECT_EQ(refused.status, 404) << unlisted;
        EXPECT_EQ(refused.headers["x-zerlino-error-kind"], "notFound");
        EXPECT_EQ(refused.body.rfind("Die Datei oder der Ordner ist nicht vorhanden (Ordner kann nicht gelesen werden: ", 0), 0u)
            << refused.body;
    }
    if (::geteuid() != 0) {  // root reads every folder
        fs::create_directory(temp->path() / "gesperrt");
        // Permissions are restored before the checks, so a failed expectation leaves no unreadable
        // folder behind.
        fs::permissions(temp->path() / "gesperrt", fs::perms::none);
        auto locked = request(f.port(), "POST", "/api/files/list", f.good(),
                              json{{"path", folder + "/gesperrt"}}.dump());
        fs::permissions(temp->path() / "gesperrt", fs::perms::owner_all);
        EXPECT_EQ(locked.status, 403);
        EXPECT_EQ(locked.body.rfind("Keine Berechtigung zum Lesen oder Schreiben (", 0), 0u) << locked.body;
    }

    // A bridge without page dialogs has no list route, and /api/shell reports browser false for it
    // and true for the dialog bridge.
    Fixture withWindow(false);
    EXPECT_EQ(request(withWindow.port(), "POST", "/api/files/list", withWindow.good(), body).status, 404);
    EXPECT_EQ(json::parse(request(withWindow.port(), "GET", "/api/shell", withWindow.good(), "").body)["browser"], false);
    EXPECT_EQ(json::parse(request(f.port(), "GET", "/api/shell", f.good(), "").body)["browser"], true);
}

// mkdir takes a parent path and a name and answers with the new folder's path. An empty name,
// "..", a name with a slash, an existing name or a relative parent gives 422; a missing parent
// gives 403.
TEST(Bridge, PageChooserMakesNewFoldersAndRefusesBadNames) {
    namespace fs = std::filesystem;
    auto temp = TempDir::create("zerlino-bridge-test-");
    ASSERT_TRUE(temp);
    const std::string folder = temp->path().string();
    fs::create_directory(temp->path() / "Da");
    Fixture f(true);
    auto made = request(f.port(), "POST", "/api/files/mkdir", f.good(), json{{"path", folder}, {"name", "Neu 1"}}.dump());
    ASSERT_EQ(made.status, 200) << made.body;
    EXPECT_EQ(json::parse(made.body)["path"], folder + "/Neu 1");
    EXPECT_TRUE(fs::is_directory(temp->path() / "Neu 1"));

    struct Case {
        std::string path, name;
        int status;
    };
    const Case refused[] = {
        {folder, "", 422},          {folder, "..", 422},        {folder, "a/b", 422},
        {folder, "Da", 422},        {"relativ", "x", 422},      {folder + "/fehlt", "x", 403},
    };
    for (const auto& c : refused) {
        auto r = request(f.port(), "POST", "/api/files/mkdir", f.good(), json{{"path", c.path}, {"name", c.name}}.dump());
        EXPECT_EQ(r.status, c.status) << c.path << " " << c.name << ": " << r.body;
    }
    // The refused "a/b" must not have created "a" on the way.
    EXPECT_FALSE(fs::exists(temp->path() / "a"));
}

// The editor's page pictures: a JPEG of the width asked for; a page or width
// out of range, or a file that is no PDF, refused with its status.
TEST(Bridge, ServesSmallPagePicturesCutByTheEngine) {
    // The bridge is built from a real App, so pages are drawn by the engine from a one-page PDF
    // holding an 840 by 1188 grey JPEG.
    testing::OwnSettings settings;
    App app(Platform{}, settings.source());
    Bridge bridge(appBridgeOptions(app));
    ASSERT_TRUE(bridge.start());
    std::map<std::string, std::string> good = {{"Host", "127.0.0.1:" + std::to_string(bridge.port())},
                                               {"X-Zerlino-Token", bridge.token()}};
    auto temp = TempDir::create("zerlino-bridge-test-");
    ASSERT_TRUE(temp);
    const std::string pdf = (temp->path() / "Scan.pdf").string();
    fixture::PdfBuilder b;
    b.page().jpeg(fixture::encodeJpeg(fixture::Raster::grey(840, 1188, 240)));
    b.writeTo(pdf);
    const std::string text = (temp->path() / "notiz.pdf").string();
    std::ofstream(text) << "kein PDF";

    auto picture = request(bridge.port(), "GET", "/api/pdf/page?path=" + pdf + "&page=1&width=120", good);
    ASSERT_EQ(picture.status, 200) << picture.body.substr(0, 200);
    EXPECT_EQ(picture.headers["content-type"], "image/jpeg");
    // The first two bytes are the JPEG start-of-image marker.
    EXPECT_EQ(picture.body.substr(0, 2), "\xFF\xD8");
    struct Case {
        std::string query;
        int status;
    };
    // A page past the end or a file that is no PDF gives 422; page 0, width 5000 or a non-numeric
    // page gives 400; a missing file gives 404.
    for (const Case& c : {Case{"path=" + pdf + "&page=2&width=120", 422}, Case{"path=" + pdf + "&page=0&width=120", 400},
                          Case{"path=" + pdf + "&page=1&width=5000", 400}, Case{"path=" + pdf + "&page=eins&width=120", 400},
                          Case{"path=" + text + "&page=1&width=120", 422},
                          Case{"path=" + temp->path().string() + "/fehlt.pdf&page=1&width=120", 404}}) {
        auto r = request(bridge.port(), "GET", "/api/pdf/page?" + c.query, good);
        EXPECT_EQ(r.status, c.status) << c.query << ": " << r.body;
    }
    // Without the token, the picture is refused like any other request.
    EXPECT_EQ(request(bridge.port(), "GET", "/api/pdf/page?path=" + pdf + "&page=1&width=120",
                      {{"Host", "127.0.0.1:" + std::to_string(bridge.port())}})
                  .status,
              403);
}

// Greet goes through the App's dispatcher. The real page is then checked by requesting every
// "/assets/..." target it names, each ending at the next double quote.
TEST(Bridge, ServesTheRegistryAndTheEmbeddedUi) {
    testing::OwnSettings settings;
    App app(Platform{}, settings.source());
    Bridge bridge(appBridgeOptions(app));
    ASSERT_TRUE(bridge.start());
    std::map<std::string, std::string> good = {{"Host", "127.0.0.1:" + std::to_string(bridge.port())},
                                               {"X-Zerlino-Token", bridge.token()}};
    auto greet = request(bridge.port(), "POST", "/api/App/Greet", good, R"(["Anna"])");
    EXPECT_EQ(greet.status, 200);
    EXPECT_EQ(greet.body, R"("Hello Anna, It's show time for PDF-Zerlino!")");

    auto page = request(bridge.port(), "GET", "/", good);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>PDF-Zerlino</title>"), std::string::npos);
    // Every file the page names is in the archive and served.
    size_t at = 0;
    int assets = 0;
    // Each search starts at the previous closing quote, so each reference is requested once.
    while ((at = page.body.find("/assets/", at)) != std::string::npos) {
        size_t end = page.body.find('"', at);
        auto file = request(bridge.port(), "GET", page.body.substr(at, end - at), good);
        EXPECT_EQ(file.status, 200) << page.body.substr(at, end - at);
        ++assets;
        at = end;
    }
    EXPECT_GE(assets, 2);

    // Bytes 1 to 3 of a PNG signature spell "PNG".
    auto icon = windowIconPng();
    ASSERT_GT(icon.size(), 1000u);
    EXPECT_EQ(icon.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>(icon[19]), 0u);  // width and height 256
    EXPECT_EQ(static_cast<unsigned char>(icon[18]), 1u);
    EXPECT_EQ(static_cast<unsigned char>(icon[23]), 0u);
    EXPECT_EQ(static_cast<unsigned char>(icon[22]), 1u);
}

}  // namespace
}  // namespace zerlino

namespace zerlino {
namespace {

// A file of at least 3,000,000 bytes is served whole with Accept-Ranges. A Range request gives 206
// with Content-Range, a range running past the end is cut to the last byte, and one starting at
// the size gives 416.
TEST(Bridge, ServesAChosenPdfInPiecesOnlyWithTheToken) {
    auto temp = TempDir::create("zerlino-bridge-test-");
    ASSERT_TRUE(temp);
    const std::string pdf = (temp->path() / "Stapel.pdf").string();
    std::string bytes = "%PDF-1.4\n";
    // Grows line by line to at least 3,000,000 bytes, so offset 2,000,000 lies well inside.
    for (int i = 0; bytes.size() < 3'000'000; ++i) bytes += "% Zeile " + std::to_string(i) + "\n";
    std::ofstream(pdf, std::ios::binary) << bytes;
    const std::string text = (temp->path() / "notiz.pdf").string();
    std::ofstream(text) << "kein PDF";

    Fixture f;
    auto whole = request(f.port(), "GET", "/api/pdf?path=" + pdf, f.good());
    ASSERT_EQ(whole.status, 200) << whole.body.substr(0, 200);
    EXPECT_EQ(whole.body, bytes);
    EXPECT_EQ(whole.headers["accept-ranges"], "bytes");

    auto headers = f.good();
    headers["Range"] = "bytes=2000000-2000099";
    auto piece = request(f.port(), "GET", "/api/pdf?path=" + pdf, headers);
    ASSERT_EQ(piece.status, 206);
    EXPECT_EQ(piece.body, bytes.substr(2'000'000, 100));
    EXPECT_EQ(piece.headers["content-range"], "bytes 2000000-2000099/" + std::to_string(bytes.size()));

    // A range past the end is cut at the end; one starting past it is refused.
    headers["Range"] = "bytes=" + std::to_string(bytes.size() - 10) + "-" + std::to_string(bytes.size() + 65535);
    // For a size N, asking for N-10 through N+65535 yields the last ten bytes and the range N-10
    // to N-1.
    auto tail = request(f.port(), "GET", "/api/pdf?path=" + pdf, headers);
    ASSERT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, bytes.substr(bytes.size() - 10));
    EXPECT_EQ(tail.headers["content-range"], "bytes " + std::to_string(bytes.size() - 10) + "-" +
                                                 std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()));
    headers["Range"] = "bytes=" + std::to_string(bytes.size()) + "-";
    EXPECT_EQ(request(f.port(), "GET", "/api/pdf?path=" + pdf, headers).status, 416);

    struct Case {
        std::string path;
        int status;
    };
    // A file that is no PDF, a relative path and a folder give 422; a missing file gives 404.
    for (const Case& c : {Case{text, 422}, Case{temp->path().string() + "/fehlt.pdf", 404}, Case{"relativ.pdf", 422},
                          Case{temp->path().string(), 422}}) {
        auto r = request(f.port(), "GET", "/api/pdf?path=" + c.path, f.good());
        EXPECT_EQ(r.status, c.status) << c.path << ": " << r.body;
    }
    // Without the token the request is refused.
    EXPECT_EQ(request(f.port(), "GET", "/api/pdf?path=" + pdf, {{"Host", f.host()}}).status, 403);
}

}  // namespace
}  // namespace zerlino

namespace zerlino {
namespace {

// /api/pdf/pieces takes a JSON array of [start, end) pairs and answers with the bytes of all
// pieces joined in request order: [0,9] yields the nine bytes "%PDF-1.7\n".
TEST(Bridge, AnswersManyPiecesOfAPdfInOneRequest) {
    auto temp = TempDir::create("zerlino-bridge-test-");
    ASSERT_TRUE(temp);
    const std::string pdf = (temp->path() / "Scan300.pdf").string();
    std::string bytes = "%PDF-1.7\n";
    for (int i = 0; bytes.size() < 2'500'000; ++i) bytes += std::to_string(i * 7919 % 1000) + " 0 obj\n";
    std::ofstream(pdf, std::ios::binary) << bytes;

    Fixture f;
    auto pieces = [&](const std::string& body, std::map<std::string, std::string> headers) {
        return request(f.port(), "POST", "/api/pdf/pieces?path=" + pdf, headers, body);
    };
    // Out of order, touching, and the last byte of the file.
    const std::string size = std::to_string(bytes.size());
    // [0,9] and [9,20] touch and together give the first 20 bytes; the last pair gives only the
    // final byte.
    auto r = pieces("[[2000000,2000100],[0,9],[9,20],[" + std::to_string(bytes.size() - 1) + "," + size + "]]", f.good());
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
    EXPECT_EQ(r.body, bytes.substr(2'000'000, 100) + bytes.substr(0, 20) + bytes.back());

    struct Case {
        std::string body;
        int status;
    };
    // An end past the size, an empty range or a reversed range gives 422; a pair of three numbers,
    // a negative start, an object or broken JSON gives 400.
    for (const Case& c : {Case{"[[0," + std::to_string(bytes.size() + 1) + "]]", 422}, Case{"[[50,50]]", 422},
                          Case{"[[60,50]]", 422}, Case{"[[0,10,20]]", 400}, Case{"[[-1,10]]", 400},
                          Case{"{\"0\":10}", 400}, Case{"[[0,10]", 400}}) {
        auto refused = pieces(c.body, f.good());
        EXPECT_EQ(refused.status, c.status) << c.body << ": " << refused.body;
    }
    // More than the limit at once: the whole file many times over.
    std::string many = "[";
    // 40 pieces each covering the whole file, about 100 MB in all, exceed the limit and give 422.
    for (int i = 0; i < 40; ++i) many += (i ? ",[0," : "[0,") + size + "]";
    EXPECT_EQ(pieces(many + "]", f.good()).status, 422);
    EXPECT_EQ(request(f.port(), "POST", "/api/pdf/pieces?path=" + temp->path().string() + "/fehlt.pdf", f.good(),
                      "[[0,10]]").status,
              404);
    // Without the token the request is refused.
    EXPECT_EQ(pieces("[[0,10]]", {{"Host", f.host()}}).status, 403);

    // The size it had when the renderer opened it: answered while it holds, refused once the file was written anew.
    const std::string sized = "/api/pdf/pieces?path=" + pdf + "&size=" + size;
    EXPECT_EQ(request(f.port(), "POST", sized, f.good(), "[[0,9]]").body, "%PDF-1.7\n");
    // Appending "%%EOF\n" grows the file by six bytes, so the size named in the request no longer
    // matches and the answer is 412 with "wurde verändert".
    std::ofstream(pdf, std::ios::binary | std::ios::app) << "%%EOF\n";
    auto changed = request(f.port(), "POST", sized, f.good(), "[[0,9]]");
    EXPECT_EQ(changed.status, 412);
    EXPECT_NE(changed.body.find("wurde verändert"), std::string::npos) << changed.body;
}

}  // namespace
}  // namespace zerlino
