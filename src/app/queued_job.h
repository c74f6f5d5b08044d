#pragma once
// A document job as the shared queue carries it: what a run needs that is
// not tied to the machine that submitted it (source and output folder on a
// shared folder, modes, the settings read when it was submitted), with its
// id and the version of this format. JSON, one object:
//   {"version": 1, "id": "...", "source": "...", "outputFolder": "...",
//    "mode": "qr", "pagesPerDocument": 1, "searchWords": "...",
//    "settings": {settings file members}, "submittedBy": "host"}

#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/util/error.h"

namespace zerlino {

inline constexpr int64_t kQueuedJobVersion = 1;

struct QueuedJob {
    int64_t version = kQueuedJobVersion;
    std::string id;
    std::string source;
    std::string outputFolder;
    std::string mode;
    int64_t pagesPerDocument = 1;
    std::string searchWords;
    AppConfig settings;
    std::string submittedBy;
};

// The job's text; the queue's own members of the settings (address, password
// file) are left out, every worker has its own.
Result<std::string> queuedJobText(const QueuedJob& job);

// Reads a job's text. Refused (InvalidInput, with the reason in German): no
// JSON object, a newer version, members this version does not know (also
// in the settings: a newer producer's setting would change what a run
// writes), members of the wrong kind, no id or source.
Result<QueuedJob> readQueuedJob(std::string_view text);

// A new job id: 32 hex digits from the system's random source.
std::string newJobId();

}  // namespace zerlino
