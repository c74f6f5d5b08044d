#pragma once
// Page dictionary work shared by PdfDocument and PdfAssembly; for the code of
// src/core/pdf only. These throw qpdf's exceptions.

#include <set>
#include <vector>

#include "core/pdf/pdf_document.h"

class QPDF;
class QPDFObjectHandle;

namespace zerlino {

// The comments of a page dictionary that are dictionaries, in /Annots order.
std::vector<PageComment> commentsOfPage(QPDFObjectHandle page);

// Drops, on every page of `pdf`, the /Annots entries that refer to one of
// these objects.
void dropComments(QPDF& pdf, const std::set<int>& objectIds);

}  // namespace zerlino
