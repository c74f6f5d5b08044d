#pragma once
// Native text of one page, from the PDF's text layer.

#include <cstdint>
#include <string>

#include "core/pdf/pdf_document.h"
#include "core/util/error.h"

namespace zerlino {

// The page's plain text as the text extractor gives it (not trimmed).
// Errors: "fehler beim Öffnen der PDF für die Textextraktion: %v",
// "ungültige Seitenzahl %d (Dokument hat %d Seiten)", "seite nicht gefunden".
// Callers that look at many pages keep one PdfDocument and use the second form.
Result<std::string> ExtractTextFromPage(const std::string& path, int64_t page);
inline Result<std::string> ExtractTextFromPage(PdfDocument& doc, int64_t page) { return doc.pageText(page); }

}  // namespace zerlino
