#pragma once
// PdfModel: the qpdf document behind PdfDocument and PdfAssembly. Outside
// src/core/pdf it is only a name (pdf_document.h declares it), so no header
// of the engine shows a qpdf type; here it is the QPDF object itself.

#include <qpdf/QPDF.hh>

namespace zerlino {

class PdfModel : public QPDF {};

}  // namespace zerlino
