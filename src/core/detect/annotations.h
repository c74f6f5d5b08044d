#pragma once
// PDF comments as split markers: a comment holding "$DEZEDUDUDI$" marks a
// separator page, one holding a comment search word the first page of a
// document. The split writer removes such comments from what it writes.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/detect/detectors.h"
#include "core/pdf/pdf_assembly.h"
#include "core/pdf/pdf_document.h"
#include "core/util/error.h"

namespace zerlino {

// Text of a PDF string's bytes (escapes already resolved): UTF-16BE with
// byte-order mark, UTF-8 with its byte-order mark dropped, UTF-8, else
// Windows-1252. Broken UTF-16 gives the empty text.
std::string decodePdfString(std::string_view bytes);

// The comments of one page, in /Annots order; the first that holds the
// marker or a search word decides. Errors: reading the file, the page.
Result<AnnotationFinding> CheckSplitAnnotation(PdfDocument& doc, int64_t page, const std::string& searchWords);
Result<AnnotationFinding> CheckSplitAnnotation(const std::string& path, int64_t page,
                                               const std::string& searchWords);

// Removes the matching comments that are stored as objects of their own
// (direct dictionaries inside /Annots stay) and writes the file anew through
// a new file and a rename. Nothing matching: the file is not touched.
Result<> RemoveMatchingAnnotations(const std::string& path, const std::string& searchWords);

// The same on a document in memory; returns how many comment objects went.
Result<size_t> RemoveMatchingAnnotations(PdfAssembly& doc, const std::string& searchWords);

}  // namespace zerlino
