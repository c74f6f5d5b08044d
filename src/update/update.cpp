#include "update/update.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zerlino {

namespace {

// What the transfer callbacks collect. Redirects make several responses in
// one exchange; only the last complete header block counts.
struct Exchange {
    std::string body;
    long status = 0;          // status line of the response being read
    long completeStatus = 0;  // status of the last response whose headers ended
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        ex->status = 0;
        ex->completeStatus = 0;
        if (auto space = line.find(' '); space != std::string_view::npos) {
            auto digits = line.substr(space + 1, 3);
            std::from_chars(digits.data(), digits.data() + digits.size(), ex->status);
        }
    } else if (line == "\r\n" || line == "\n") {
        ex->completeStatus = ex->status;
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Exchange*>(user)->body.append(data, size * count);
    return size * count;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A part of a version: optional sign and decimal digits, anything else 0.
long long versionPart(std::string_view part) {
    std::string_view digits = part;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return 0;
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    long long value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return negative ? -value : value;
}

std::vector<long long> versionParts(std::string_view version) {
    constexpr std::string_view space = " \t\n\r\v\f";
    auto first = version.find_first_not_of(space);
    version = first == std::string_view::npos ? std::string_view{} : version.substr(first);
    version = version.substr(0, version.find_last_not_of(space) + 1);
    if (version.starts_with('v')) version.remove_prefix(1);

    std::vector<long long> parts;
    for (;;) {
        auto dot = version.find('.');
        parts.push_back(versionPart(version.substr(0, dot)));
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return parts;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string jsonErrorText(const std::exception& e) {
    std::string text = e.what();
    if (text.starts_with("[json.exception.")) {
        if (auto close = text.find("] "); close != std::string::npos) text.erase(0, close + 2);
    }
    return text;
}

}  // namespace

void to_json(nlohmann::json& j, const UpdateInfo& info) {
    j = nlohmann::json{{"version", info.version},
                       {"release_date", info.release_date},
                       {"download_url", info.download_url},
                       {"changelog", info.changelog},
                       {"needs_update", info.needs_update}};
}

Result<UpdateInfo> parseUpdateInfo(const std::string& body) {
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return fail(jsonErrorText(e));
    }
    if (!doc.is_object()) return fail("kein JSON-Objekt");

    UpdateInfo info;
    struct Text {
        std::string_view key;
        std::string UpdateInfo::*member;
    };
    constexpr std::array<Text, 4> texts = {{{"version", &UpdateInfo::version},
                                            {"release_date", &UpdateInfo::release_date},
                                            {"download_url", &UpdateInfo::download_url},
                                            {"changelog", &UpdateInfo::changelog}}};
    constexpr std::string_view kNeedsUpdate = "needs_update";

    // Members in document order; a later spelling of the same member wins.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        std::string_view matched;
        for (std::string_view known : {texts[0].key, texts[1].key, texts[2].key, texts[3].key, kNeedsUpdate})
            if (key == known) matched = known;
        if (matched.empty()) {
            std::string lower = asciiLower(key);
            for (std::string_view known : {texts[0].key, texts[1].key, texts[2].key, texts[3].key, kNeedsUpdate})
                if (lower == known) matched = known;
        }
        if (matched.empty() || it->is_null()) continue;

        if (matched == kNeedsUpdate) {
            if (!it->is_boolean()) return fail("\"" + key + "\" muss true oder false sein");
            continue;  // computed by the caller, never taken from the feed
        }
        if (!it->is_string()) return fail("\"" + key + "\" muss Text sein");
        for (const auto& t : texts)
            if (t.key == matched) info.*(t.member) = it->get<std::string>();
    }
    return info;
}

bool CompareVersions(const std::string& current, const std::string& newest) {
    auto a = versionParts(current);
    auto b = versionParts(newest);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        long long x = i < a.size() ? a[i] : 0;
        long long y = i < b.size() ? b[i] : 0;
        if (y != x) return y > x;
    }
    return false;
}

Result<UpdateInfo> Check(const std::string& currentVersion, const std::string& feedUrl,
                         const UpdateCheckOptions& options) {
    initCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return fail("fehler beim Abrufen der Update-Informationen: curl_easy_init fehlgeschlagen");

    Exchange ex;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, feedUrl.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for timeouts
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);

    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        std::string reason = errorText[0] ? errorText : curl_easy_strerror(rc);
        // Failing before a final answer's headers arrived is a failed
        // request; failing afterwards is a failed read of that answer.
        bool answered = ex.completeStatus != 0 && (ex.completeStatus < 300 || ex.completeStatus >= 400) &&
                        rc != CURLE_TOO_MANY_REDIRECTS;
        if (!answered) return fail("fehler beim Abrufen der Update-Informationen: " + feedUrl + ": " + reason);
        if (ex.completeStatus != 200) return fail("unerwarteter Statuscode: " + std::to_string(ex.completeStatus));
        return fail("fehler beim Lesen der Antwort: " + reason);
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return fail("unerwarteter Statuscode: " + std::to_string(status));

    auto info = parseUpdateInfo(ex.body);
    if (!info) return fail("fehler beim Parsen der JSON-Daten: " + info.error().text);
    info->needs_update = CompareVersions(currentVersion, info->version);
    return info;
}

std::string updateFeedUrl() {
    const char* fromEnvironment = std::getenv("ZERLINO_UPDATE_FEED_URL");
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return ZERLINO_UPDATE_FEED_URL;
}

}  // namespace zerlino
