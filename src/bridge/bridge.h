#pragma once
// The loopback HTTP bridge between the web UI and App.
//
//   GET  /, /<file>            the embedded UI files
//   POST /api/App/<Operation>  JSON array of arguments -> JSON result,
//                              or the German error text with a status by the
//                              error's kind: 404 not found (also an unknown
//                              operation), 403 access, 422 invalid input or
//                              encrypted, 507 disk full, 409 cancelled, 500
//                              anything else
//   GET  /api/events           one Server-Sent-Events stream: "app" frames
//                              {name, args} for App events, "dialog" frames
//                              for the page's own file chooser
//   POST /api/dialog/answer    {id, path|null}            (page dialogs only)
//   POST /api/files/list       {path, patterns} -> listing (page dialogs only)
//   POST /api/files/mkdir      {path, name} -> {path} of the new folder (page dialogs only)
//   GET  /api/shell            {browser}: whether the page is shown in a browser
//   GET  /api/pdf?path=...     the bytes of a PDF (ranges served), for the editor
//   POST /api/pdf/pieces?path=...&size=...  [[begin, end], ...] -> those
//                              pieces of the PDF one after another (412 when
//                              the file no longer has that size)
//
// The bridge is a security boundary: it listens on 127.0.0.1 only, wants the
// per-process token on every request (header X-Zerlino-Token, query
// parameter token, or the cookie set when the page was opened), refuses a
// Host other than the address it serves (DNS rebinding) and any foreign
// Origin, and sends no CORS headers.
//
// The token never leaves the process: a page in another process (a browser)
// is opened with a one-time code (`/?code=...`), which the first request of
// the page exchanges for the token's cookie (HttpOnly, SameSite=Strict). A
// code serves once and only for its lifetime; the address holding it may
// stand in argument lists and terminals.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "core/util/error.h"

namespace httplib {
class Server;
}

namespace zerlino {

class EventHub;
class PageDialogs;

struct BridgeOptions {
    // Runs one bound operation.
    std::function<Result<nlohmann::json>(const std::string& operation, const nlohmann::json& args)> dispatch;
    // A small JPEG of a page of a PDF, `width` pixels wide (the editor's
    // page pictures); none: the route answers 404.
    std::function<Result<std::string>(const std::string& path, int64_t page, int width)> pagePicture;
    // The bytes of a UI file by its path without leading slash ("index.html").
    std::function<std::optional<std::string_view>(std::string_view path)> asset;
    // Serve the page's own file chooser (no native dialogs available).
    bool pageDialogs = false;
    // Fixed token for tests; empty picks a random one.
    std::string token;
    // Port on 127.0.0.1; 0 picks a free one.
    int port = 0;
};

// Options serving `app` through the one operation registry and the embedded UI.
BridgeOptions appBridgeOptions(App& app);

class Bridge {
public:
    explicit Bridge(BridgeOptions options);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Binds 127.0.0.1 on the chosen or a free port and serves on a thread of its own.
    Result<> start();
    // Ends the event streams, cancels open page dialogs and stops serving;
    // waits for calls under way.
    void stop();

    int port() const { return port_; }
    const std::string& token() const { return token_; }
    std::string origin() const;  // http://127.0.0.1:<port>
    // origin + "/?token=<token>": for a web view of this process only, never
    // to be handed to another process.
    std::string address() const;
    // origin + "/?code=<a new one-time code>": the address a browser is
    // opened on. The code is exchanged once, within `lifetime`.
    std::string openingAddress(std::chrono::seconds lifetime = kOpeningCodeLifetime);

    // Long enough for a browser to start on a busy machine, or for a user to
    // copy the printed address into one.
    static constexpr std::chrono::seconds kOpeningCodeLifetime{60};

    // Hand to App::startup: App events go to every connected page.
    std::shared_ptr<EventSink> eventSink();
    // The page-answered dialogs (only with options.pageDialogs).
    std::shared_ptr<Dialogs> dialogs();

    // Bound calls running right now.
    int callsUnderWay() const { return callsUnderWay_.load(); }

private:
    // The routes, one group each: the guard every request passes first, the
    // bound calls, the event stream, the chosen PDF's bytes and the kind of
    // shell, the page's own chooser (browser mode only), the UI's files.
    void route();
    void routeGuard();
    void routeCalls();
    void routeEvents();
    void routePdf();
    void routeChooser();
    void routeAssets();
    // How a request gets in: with the token (header, parameter, cookie), by
    // exchanging a one-time code for the cookie, or not at all (the reason).
    enum class Admission { Token, Code, Refused };
    Admission admission(const void* request, std::string& refusal);
    bool takeCode(const std::string& code);

    BridgeOptions options_;
    std::string token_;
    int port_ = 0;
    std::shared_ptr<EventHub> hub_;
    std::shared_ptr<PageDialogs> pageDialogs_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<int> callsUnderWay_{0};
    std::atomic<bool> stopped_{false};
    std::mutex codesMutex_;
    std::map<std::string, std::chrono::steady_clock::time_point> codes_;  // code -> end of its lifetime
};

// 32 random bytes as hex.
std::string makeToken();

// The way out of a shell while runs are under way: asks App's runs to stop
// (each ends at its next step and removes its work folders) and waits up to
// `limit` for the bound calls to return. False when one is still running.
bool cancelCallsUnderWay(App& app, const Bridge& bridge, std::chrono::milliseconds limit);

}  // namespace zerlino
