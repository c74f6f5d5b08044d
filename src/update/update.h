#pragma once
// The update check: fetches the small JSON feed that names the newest
// release and tells whether it is newer than the running version. Nothing is
// downloaded or installed here.

#include <chrono>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/util/error.h"

namespace zerlino {

// The feed's record; JSON keys are the feed's own snake-case names.
struct UpdateInfo {
    std::string version;       // newest release, e.g. "3.1.0" (optional leading "v")
    std::string release_date;  // shown unchanged
    std::string download_url;  // opened in the browser on request
    std::string changelog;     // shown unchanged
    bool needs_update = false; // computed here; a value in the feed is ignored

    bool operator==(const UpdateInfo&) const = default;
};

void to_json(nlohmann::json& j, const UpdateInfo& info);

struct UpdateCheckOptions {
    // Limit for the whole exchange: connecting, sending and reading the answer.
    std::chrono::milliseconds timeout{5000};
    // Redirects followed before the check gives up.
    long maxRedirects = 10;
};

// Fetches `feedUrl` and compares its version with `currentVersion`.
Result<UpdateInfo> Check(const std::string& currentVersion, const std::string& feedUrl,
                         const UpdateCheckOptions& options = {});

// Reads a feed body into an UpdateInfo (needs_update left false). Member
// names match exactly first, otherwise without regard to letter case;
// unknown members are ignored, null keeps the empty value, a value of the
// wrong kind is an error.
Result<UpdateInfo> parseUpdateInfo(const std::string& body);

// True when `newest` is a higher version than `current`: dot-separated
// numbers compared as integers, a missing or non-numeric part counting 0.
bool CompareVersions(const std::string& current, const std::string& newest);

// The feed address of this build, or the environment variable
// ZERLINO_UPDATE_FEED_URL when set (lets a test point the program at a local
// server).
std::string updateFeedUrl();

}  // namespace zerlino
