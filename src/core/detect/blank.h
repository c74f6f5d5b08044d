#pragma once
// Structural blank-page test: a page without native text and without any
// external objects (images, forms) in its own resources is blank.

#include <cstdint>

#include "core/pdf/pdf_document.h"
#include "core/util/error.h"

namespace zerlino {

// Errors of the text extraction and of the page dictionary are returned;
// callers treat them as "not blank". Resources inherited from the page tree
// are not looked at.
Result<bool> IsBlankPageCtx(PdfDocument& doc, int64_t page);

}  // namespace zerlino
