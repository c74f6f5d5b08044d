#pragma once
// Duplex merge: a PDF of front sides and a PDF of back sides, scanned on a
// one-sided scanner, interleaved into one document (front 1, back 1,
// front 2, ...). Surplus pages of the longer input follow at the end.

#include <ctime>
#include <functional>
#include <string>

#include "core/output/run_report.h"
#include "core/util/cancel.h"
#include "core/util/error.h"

namespace zerlino {

enum class BackOrder { AsScanned, Reversed };
enum class BackTurn { None, Turn180 };

// How the result takes its name when `outputPath` is taken already: the
// conflict rule of the settings ("rename", "timestamp", "skip",
// "overwrite"; see placeByConflictRule).
struct DuplexTarget {
    std::string conflictMode = "overwrite";
    std::function<std::time_t()> now;
    CancelToken cancel;
};

// Reads both inputs once and builds the result in memory; the only file
// written is the result, under `outputPath` or the name the conflict rule
// gives it, which is returned. Under "skip" a taken name writes nothing and
// returns an empty path. The inputs are never changed, and an output path
// that names one of them is refused. Writes no log lines. Errors: "fehler
// beim Extrahieren der Vorderseiten: %v", "fehler beim Extrahieren der
// Rückseiten: %v" (an input without pages: "Die PDF-Datei enthält keine
// Seiten"), "fehler beim Drehen der Rückseite %s: %v", "fehler beim finalen
// Merge: %v".
Result<std::string> writeDuplexMerge(const std::string& frontPath, const std::string& backPath,
                                     const std::string& outputPath, BackOrder order, BackTurn turn,
                                     const DuplexTarget& target = {});

// The same as a report of one document: written (path and pages), skipped
// under "skip", or failed with the error above; a cancellation is the
// report's error.
RunReport mergeDuplexReport(const std::string& frontPath, const std::string& backPath, const std::string& outputPath,
                            BackOrder order, BackTurn turn, const DuplexTarget& target = {});

}  // namespace zerlino
