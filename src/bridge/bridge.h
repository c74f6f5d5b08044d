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
// parameter token, or the cookie set when the page was opened with the
// token), refuses a Host other than the address it serves (DNS rebinding)
// and any foreign Origin, and sends no CORS headers.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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
    std::string origin() const;   // http://127.0.0.1:<port>
    std::string address() const;  // origin + "/?token=<token>"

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
    std::optional<std::string> refusal(const void* request) const;

    BridgeOptions options_;
    std::string token_;
    int port_ = 0;
    std::shared_ptr<EventHub> hub_;
    std::shared_ptr<PageDialogs> pageDialogs_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<int> callsUnderWay_{0};
    std::atomic<bool> stopped_{false};
};

// 32 random bytes as hex.
std::string makeToken();

// The way out of a shell while runs are under way: asks App's runs to stop
// (each ends at its next step and removes its work folders) and waits up to
// `limit` for the bound calls to return. False when one is still running.
bool cancelCallsUnderWay(App& app, const Bridge& bridge, std::chrono::milliseconds limit);

}  // namespace zerlino
