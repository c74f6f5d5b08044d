#pragma once
// Pages turned by a /Rotate entry in their own page dictionary, and
// straightening them in a written file.

#include <cstdint>
#include <map>
#include <string>

#include "core/ocr/ocr_engine.h"
#include "core/util/progress.h"
#include "core/pdf/pdf_assembly.h"
#include "core/pdf/pdf_document.h"
#include "core/util/error.h"

namespace zerlino {

// ((v mod 360) + 360) mod 360: the angle of a /Rotate value v in 0..359.
int64_t normalizeAngle(int64_t v);

// Page -> angle (1..359) of every page whose own /Rotate is a non-zero
// integer angle. Unreadable pages are skipped; an unreadable model gives none.
std::map<int64_t, int64_t> GetRotatedPagesCtx(PdfDocument& doc);

// The same for a file; error "fehler beim Lesen des PDFs für Rotation: %v".
Result<std::map<int64_t, int64_t>> GetRotatedPages(const std::string& path);

// Turns every rotated page back to 0, one rewrite per correction angle, each
// through a new file and a rename. A file without turned pages is not
// rewritten.
Result<> NormalizeRotation(const std::string& path, const LogFn& log);

// The same on a document in memory, with the same log lines; errors
// "fehler beim Lesen des PDFs für Rotation: %v", "fehler beim Rotieren um
// %d°: %v".
Result<> NormalizeRotation(PdfAssembly& doc, const LogFn& log);

// How far page n must be turned clockwise (0, 90, 180 or 270) for its
// content to stand upright: a page with native text by the way most of its
// text runs, a scan by the orientation detection of `engine` on its first
// image, taken only when the detector's confidence reaches
// kUprightConfidence. A page with a /Rotate of its own keeps that turn's
// correction alone (0 here), and a page without text or image, a blank or
// photographic page, or no engine give 0.
inline constexpr float kUprightConfidence = 5.0f;
Result<int64_t> uprightTurn(PdfDocument& doc, int64_t page, OcrEngine* engine);

}  // namespace zerlino
