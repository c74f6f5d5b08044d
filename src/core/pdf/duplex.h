#pragma once
// Duplex merge: a PDF of front sides and a PDF of back sides, scanned on a
// one-sided scanner, interleaved into one document (front 1, back 1,
// front 2, ...). Surplus pages of the longer input follow at the end.

#include <string>

#include "core/util/error.h"

namespace zerlino {

enum class BackOrder { AsScanned, Reversed };
enum class BackTurn { None, Turn180 };

// Reads both inputs once and builds the result in memory; the only file
// written is `outputPath` (replaced if present). The inputs are never
// changed, and an output path that names one of them is refused. Writes no
// log lines. Errors: "fehler beim Extrahieren der Vorderseiten: %v",
// "fehler beim Extrahieren der Rückseiten: %v", "fehler beim Drehen der
// Rückseite %s: %v", "keine Seiten zum Zusammenführen gefunden",
// "fehler beim finalen Merge: %v".
Result<> MergeDuplex(const std::string& frontPath, const std::string& backPath, const std::string& outputPath,
                     BackOrder order, BackTurn turn);

}  // namespace zerlino
