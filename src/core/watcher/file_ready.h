#pragma once
// Is a file that just appeared in a hot folder complete? Linux has no
// sharing locks, so besides opening the file, a file that any process we
// can see still holds open for writing counts as locked. Writers on other
// machines (network shares) are invisible here; the size test covers them.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/util/clock.h"
#include "core/util/diag.h"
#include "core/util/error.h"

namespace zerlino {

// The waiting rules of the readiness test. Defaults are the production values.
struct ReadyTiming {
    std::chrono::milliseconds timeLimit{120'000};        // counted from the call
    std::chrono::milliseconds stabilityInterval{2'000};  // between the two size readings of a pass
    std::chrono::milliseconds firstDelay{1'000};         // back-off after the first failed pass
    std::chrono::milliseconds maxDelay{16'000};          // back-off doubles up to this
};


enum class Readiness {
    Ready,     // settled and not held open for writing
    Vanished,  // the file is no longer there
    TimedOut,  // still growing, locked or unreadable when the time limit ran out
};

// Passes of: size, wait, size again, then the lock test; back-off between
// passes. Ready when a pass found the file settled and unlocked, Vanished at
// once when the file is gone, TimedOut when the time limit ran out. Lines go
// to `diag`.
Readiness waitForFileReady(const std::string& path, const ReadyTiming& timing, Clock& clock, const DiagFn& diag);

// The lock test of one pass: an error (with the reason) when a process
// holds the file open for writing or it cannot be opened.
Result<> checkFileUnlocked(const std::string& path);

// The id of a process that has the file open for writing, or 0. Only
// processes whose descriptors are visible to us are looked at.
int findWriterProcess(const std::string& path);

}  // namespace zerlino
