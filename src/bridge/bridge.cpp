#include "bridge/bridge.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/registry.h"
#include "core/util/error_kinds.h"
#include "core/util/user_message.h"
#include "bridge/event_hub.h"
#include "bridge/local_files.h"
#include "bridge/page_dialogs.h"
#include "bridge/task_queue.h"
#include "resources/ui_files.h"

namespace zerlino {

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kJsonType = "application/json; charset=utf-8";

std::string contentType(std::string_view path) {
    static const std::map<std::string_view, const char*> types = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", kJsonType},
        {"map", kJsonType},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"wav", "audio/wav"},
        {"pdf", "application/pdf"},
        {"wasm", "application/wasm"},
        {"txt", kTextType},
    };
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    auto it = types.find(path.substr(dot + 1));
    return it == types.end() ? "application/octet-stream" : it->second;
}

// Compares without stopping at the first difference, so the time taken does
// not tell how much of a guessed token was right.
bool sameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string cookieValue(const httplib::Request& req, const std::string& name) {
    std::string cookies = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < cookies.size()) {
        size_t end = cookies.find(';', pos);
        if (end == std::string::npos) end = cookies.size();
        std::string part = cookies.substr(pos, end - pos);
        size_t start = part.find_first_not_of(' ');
        if (start != std::string::npos) part = part.substr(start);
        if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

// The status of a failed call says what kind of failure it was; the body
// carries the German text the page shows.
int statusOf(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound: return 404;
        case ErrorKind::Access: return 403;
        case ErrorKind::InvalidInput:
        case ErrorKind::NotPdf:
        case ErrorKind::Damaged:
        case ErrorKind::Encrypted: return 422;
        case ErrorKind::DiskFull: return 507;
        case ErrorKind::Cancelled: return 409;
        case ErrorKind::Internal: break;
    }
    return 500;
}

void sendText(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, kTextType);
}

// A failed call: the status and the header name the error's kind (the page
// acts on the kind, never on the text), the body is the German text it shows.
void sendError(httplib::Response& res, const Error& error) {
    res.set_header("X-Zerlino-Error-Kind", std::string(errorKindName(error.kind)));
    sendText(res, statusOf(error.kind), error.text);
}

}  // namespace

std::string makeToken() {
    std::array<unsigned char, 32> bytes{};
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    std::string hex;
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        hex += buf;
    }
    return hex;
}

BridgeOptions appBridgeOptions(App& app) {
    BridgeOptions options;
    options.dispatch = [&app](const std::string& op, const nlohmann::json& args) {
        return callOperation(app, op, args);
    };
    options.pagePicture = [&app](const std::string& path, int64_t page, int width) {
        return app.PagePicture(path, page, width);
    };
    options.asset = [](std::string_view path) { return findUiFile(path); };
    return options;
}

Bridge::Bridge(BridgeOptions options)
    : options_(std::move(options)),
      token_(options_.token.empty() ? makeToken() : options_.token),
      hub_(std::make_shared<EventHub>()),
      server_(std::make_unique<httplib::Server>()) {
    if (options_.pageDialogs) {
        pageDialogs_ = std::make_shared<PageDialogs>(hub_);
        // Weak: the dialogs hold the hub, and the hub must not hold them back.
        hub_->setGreeting([weak = std::weak_ptr<PageDialogs>(pageDialogs_)] {
            auto d = weak.lock();
            return d ? d->openRequests() : std::vector<std::string>{};
        });
    }
    server_->new_task_queue = [] { return new ElasticTaskQueue(); };
    server_->set_payload_max_length(256u << 20);
    // A whole scan as base64 can be a hundred megabytes; a browser busy
    // drawing pages may take its time reading it.
    server_->set_write_timeout(std::chrono::seconds(120));
    route();
}

Bridge::~Bridge() { stop(); }

std::string Bridge::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string Bridge::address() const { return origin() + "/?token=" + token_; }

std::string Bridge::openingAddress(std::chrono::seconds lifetime) {
    std::string code = makeToken();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(codesMutex_);
    std::erase_if(codes_, [now](const auto& entry) { return entry.second < now; });
    codes_.emplace(code, now + lifetime);
    return origin() + "/?code=" + code;
}

bool Bridge::takeCode(const std::string& code) {
    std::lock_guard lock(codesMutex_);
    auto it = codes_.find(code);
    if (it == codes_.end()) return false;
    const bool fresh = std::chrono::steady_clock::now() <= it->second;
    codes_.erase(it);  // spent, whether in time or not
    return fresh;
}

std::shared_ptr<EventSink> Bridge::eventSink() { return hub_->appSink(); }

std::shared_ptr<Dialogs> Bridge::dialogs() { return pageDialogs_; }

Result<> Bridge::start() {
    if (options_.port > 0) {
        if (!server_->bind_to_port("127.0.0.1", options_.port))
            return fail("Der lokale Server der Oberfläche konnte Port " + std::to_string(options_.port) +
                        " nicht belegen");
        port_ = options_.port;
    } else {
        port_ = server_->bind_to_any_port("127.0.0.1");
    }
    if (port_ <= 0) return fail("Der lokale Server der Oberfläche konnte nicht gestartet werden");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return {};
}

void Bridge::stop() {
    if (stopped_.exchange(true)) return;
    hub_->close();
    if (pageDialogs_) pageDialogs_->cancelAll();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

Bridge::Admission Bridge::admission(const void* request, std::string& refusal) {
    const auto& req = *static_cast<const httplib::Request*>(request);
    // A foreign name for our address means a page of another site reached us
    // through DNS rebinding.
    if (req.get_header_value("Host") != "127.0.0.1:" + std::to_string(port_)) {
        refusal = "Zugriff verweigert: unbekannter Host";
        return Admission::Refused;
    }
    if (req.has_header("Origin") && req.get_header_value("Origin") != origin()) {
        refusal = "Zugriff verweigert: fremde Herkunft";
        return Admission::Refused;
    }
    // A code is spent by its first use, even by a page that holds the cookie already.
    const bool codeTaken = req.has_param("code") && takeCode(req.get_param_value("code"));
    for (const std::string& given : {req.get_header_value("X-Zerlino-Token"), req.get_param_value("token"),
                                     cookieValue(req, "zerlino-" + std::to_string(port_))})
        if (!given.empty() && sameToken(given, token_)) return Admission::Token;
    // Only the page itself is opened with a code; its calls carry the cookie.
    if (codeTaken && req.method == "GET" && req.path.rfind("/api/", 0) != 0) return Admission::Code;
    refusal = req.has_param("code") ? "Zugriff verweigert: Der Einmal-Code ist abgelaufen oder wurde schon benutzt"
                                    : "Zugriff verweigert: Token fehlt oder ist falsch";
    return Admission::Refused;
}

void Bridge::route() {
    routeGuard();
    routeCalls();
    routeEvents();
    routePdf();
    if (options_.pageDialogs) routeChooser();
    routeAssets();
}

void Bridge::routeGuard() {
    auto& svr = *server_;
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        std::string why;
        const Admission admitted = admission(&req, why);
        if (admitted == Admission::Refused) {
            sendText(res, 403, why);
            return httplib::Server::HandlerResponse::Handled;
        }
        // The page's later requests (scripts, styles, calls, events) carry
        // the token as a cookie that only this origin ever sends.
        if (admitted == Admission::Code || req.has_param("token"))
            res.set_header("Set-Cookie", "zerlino-" + std::to_string(port_) + "=" + token_ +
                                             "; Path=/; HttpOnly; SameSite=Strict");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-store");
        // Everything travels over loopback, where compressing costs far more
        // than it saves: the library compresses at brotli's top level whenever
        // the browser offers it, which took seconds for the pdf.js worker on a
        // busy machine. The library decides from the request's offer alone, so
        // the offer is withdrawn (the request object is the server's own,
        // handed to us as const).
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

void Bridge::routeCalls() {
    auto& svr = *server_;
    svr.Post(R"(/api/App/([A-Za-z][A-Za-z0-9]*))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string op = req.matches[1];
        auto args = req.body.empty() ? nlohmann::json::array() : nlohmann::json::parse(req.body, nullptr, false);
        if (args.is_discarded() || !args.is_array())
            return sendText(res, 400, "Ungültiger Aufruf von " + op + ": erwartet ein JSON-Array der Argumente");
        ++callsUnderWay_;
        auto result = options_.dispatch(op, args);
        --callsUnderWay_;
        // The page shows the kind's German sentence first and the technical text as its detail.
        if (!result) return sendError(res, Error(result.error().kind, userMessage(result.error())));
        res.set_content(result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJsonType);
    });
}

void Bridge::routeEvents() {
    auto& svr = *server_;
    svr.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
        auto listener = hub_->subscribe();
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, listener, first = true](size_t, httplib::DataSink& sink) mutable {
                if (first) {
                    // Tells the page (and tests) that the stream is subscribed.
                    first = false;
                    const std::string hello = "retry: 1000\n: verbunden\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                std::vector<std::string> frames;
                if (!hub_->next(*listener, frames, std::chrono::seconds(15))) {
                    sink.done();
                    return true;
                }
                if (frames.empty()) frames.push_back(": \n\n");  // keeps idle connections checked
                for (const auto& f : frames)
                    if (!sink.write(f.data(), f.size())) return false;
                return true;
            },
            [this, listener](bool) { hub_->unsubscribe(listener); });
    });
}

void Bridge::routePdf() {
    auto& svr = *server_;
    // The bytes of a PDF the user chose, for the editor's page renderer. The
    // renderer asks for pieces (Range) and draws the first page before the
    // rest has arrived; nothing travels as base64 JSON.
    svr.Get("/api/pdf", [](const httplib::Request& req, httplib::Response& res) {
        auto pdf = ServedPdf::open(req.get_param_value("path"));
        if (!pdf) return sendError(res, pdf.error());
        // The library serves a range as asked for. One that runs past the end
        // (the first piece of a file shorter than the piece) is cut at the
        // end, as HTTP wants, instead of promising bytes that never come; one
        // that starts past the end is refused. The request object is the
        // server's own, handed to us as const.
        const auto size = static_cast<ssize_t>((*pdf)->size());
        for (auto& range : const_cast<httplib::Request&>(req).ranges) {
            if (range.first < 0) continue;  // the last N bytes
            if (range.first >= size) {
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return sendText(res, 416, "Dieser Abschnitt liegt hinter dem Ende der Datei");
            }
            if (range.second < 0 || range.second >= size) range.second = size - 1;
        }
        res.set_header("Accept-Ranges", "bytes");
        res.set_content_provider(
            static_cast<size_t>((*pdf)->size()), "application/pdf",
            [file = *pdf](size_t offset, size_t length, httplib::DataSink& sink) {
                constexpr size_t kPiece = size_t{1} << 20;
                auto bytes = file->read(offset, std::min(length, kPiece));
                if (!bytes || bytes->empty()) return false;
                return sink.write(bytes->data(), bytes->size());
            });
    });

    // Many pieces of such a PDF in one answer: pdf.js asks for every page
    // object of a scan before it shows the first page, and a scan's page
    // objects lie between its images across the whole file. One request for
    // all of them instead of hundreds, and none of the images in between.
    // Body: JSON [[begin, end], ...] (end exclusive); answer: the pieces one
    // after another. Optional query parameter size: the file's size when the
    // renderer opened it.
    svr.Post("/api/pdf/pieces", [](const httplib::Request& req, httplib::Response& res) {
        constexpr uint64_t kLimit = uint64_t{64} << 20;
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_array())
            return sendText(res, 400, "Ungültige Anfrage: erwartet ein JSON-Array von Abschnitten");
        std::vector<ServedPdf::Piece> pieces;
        for (const auto& p : body) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_number_unsigned() || !p[1].is_number_unsigned())
                return sendText(res, 400, "Ungültige Anfrage: ein Abschnitt ist [Anfang, Ende]");
            pieces.push_back({p[0].get<uint64_t>(), p[1].get<uint64_t>()});
        }
        auto pdf = ServedPdf::open(req.get_param_value("path"));
        if (!pdf) return sendError(res, pdf.error());
        // The size the renderer was told when it opened the file: pieces of
        // a file written anew meanwhile would not fit what it has read.
        if (req.has_param("size") && req.get_param_value("size") != std::to_string((*pdf)->size()))
            return sendText(res, 412, "Die Datei " + req.get_param_value("path") + " wurde verändert, während sie angezeigt wurde");
        auto bytes = (*pdf)->readPieces(pieces, kLimit);
        if (!bytes) return sendError(res, bytes.error());
        res.set_content(std::move(*bytes), "application/octet-stream");
    });

    // A page of such a PDF as a small JPEG, cut by the engine from the scan
    // (far cheaper than the browser drawing the full-size scan). Query: path,
    // page (from 1), width (pixels, 16 to 2000).
    svr.Get("/api/pdf/page", [this](const httplib::Request& req, httplib::Response& res) {
        if (!options_.pagePicture) return sendText(res, 404, "Keine Seitenbilder");
        const auto number = [&](const char* name) -> std::optional<int64_t> {
            const std::string text = req.get_param_value(name);
            int64_t value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
            return value;
        };
        const auto page = number("page");
        const auto width = number("width");
        if (!page || *page < 1 || !width || *width < 16 || *width > 2000)
            return sendText(res, 400, "Ungültige Anfrage: page ab 1, width von 16 bis 2000");
        auto picture = options_.pagePicture(req.get_param_value("path"), *page, static_cast<int>(*width));
        if (!picture) return sendError(res, Error(picture.error().kind, userMessage(picture.error())));
        res.set_content(std::move(*picture), "image/jpeg");
    });

    // What kind of shell shows the page: in a browser (no window, the page's
    // own chooser) links open in a new tab and folders cannot be shown on a
    // desktop.
    svr.Get("/api/shell", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(nlohmann::json{{"browser", options_.pageDialogs}}.dump(), kJsonType);
    });
}

// Browser mode: the page's own file chooser answers the program's dialogs.
void Bridge::routeChooser() {
    auto& svr = *server_;
    svr.Post("/api/dialog/answer", [this](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("id") || !body["id"].is_number_integer())
            return sendText(res, 400, "Ungültige Dialogantwort");
        std::optional<std::string> path;
        if (body.contains("path") && body["path"].is_string() && !body["path"].get<std::string>().empty())
            path = body["path"].get<std::string>();
        if (path && path->front() != '/') return sendText(res, 400, "Ungültige Dialogantwort: kein absoluter Pfad");
        if (!pageDialogs_->answer(body["id"].get<int64_t>(), path))
            return sendText(res, 404, "Dieser Dialog ist nicht mehr offen");
        res.status = 204;
    });

    svr.Post("/api/files/list", [](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return sendText(res, 400, "Ungültige Anfrage");
        std::string path = body.value("path", "");
        std::vector<std::string> patterns;
        if (body.contains("patterns") && body["patterns"].is_array())
            for (const auto& p : body["patterns"])
                if (p.is_string()) patterns.push_back(p.get<std::string>());
        auto listing = listFolder(path, patterns);
        if (!listing) return sendError(res, listing.error());
        res.set_content(toJson(*listing).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        kJsonType);
    });

    svr.Post("/api/files/mkdir", [](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("path") || !body["path"].is_string() ||
            !body.contains("name") || !body["name"].is_string())
            return sendText(res, 400, "Ungültige Anfrage");
        auto made = makeFolder(body["path"].get<std::string>(), body["name"].get<std::string>());
        if (!made) return sendError(res, made.error());
        res.set_content(nlohmann::json{{"path", *made}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        kJsonType);
    });
}

void Bridge::routeAssets() {
    auto& svr = *server_;
    svr.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        std::string path = req.matches[1];
        if (path.empty()) path = "index.html";
        if (path.rfind("api/", 0) == 0 || path.find("..") != std::string::npos)
            return sendText(res, 404, "Nicht gefunden");
        auto data = options_.asset ? options_.asset(path) : std::nullopt;
        if (!data) return sendText(res, 404, "Nicht gefunden: /" + path);
        res.set_content(std::string(*data), contentType(path));
    });
}

bool cancelCallsUnderWay(App& app, const Bridge& bridge, std::chrono::milliseconds limit) {
    if (bridge.callsUnderWay() == 0) return true;
    app.CancelRun();
    const auto until = std::chrono::steady_clock::now() + limit;
    while (bridge.callsUnderWay() > 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace zerlino
