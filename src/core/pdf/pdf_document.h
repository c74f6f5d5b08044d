#pragma once
// PdfDocument: one source PDF, opened once for a whole operation.
//
// An analysis touches every page several times (blank test, text, QR,
// comments, OCR). Parsing the file for each of those calls would make the
// analysis quadratic in the page count, so the page loop opens the file once
// and hands this object to every detector. It holds, each read on first use
// and kept until the object is destroyed:
//   - the qpdf document model (page dictionaries, images, annotations),
//   - the poppler document for native text.
// A failure to read either is kept too and returned on every later call, so
// a broken file is parsed once, not once per page.
//
// Not thread-safe: one analysis, one thread, one PdfDocument.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "core/util/error.h"

class QPDF;

namespace zerlino {

class PdfDocument {
public:
    explicit PdfDocument(std::string path);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    const std::string& path() const { return path_; }

    // The qpdf document model. The error text is qpdf's message.
    Result<QPDF*> model();

    // Number of pages in the document model.
    Result<int64_t> modelPageCount();

    // The page dictionary of page n (1-based) as stored, without entries
    // inherited from the page tree. Out of range is an error.
    Result<QPDFObjectHandle> pageDictionary(int64_t page);

    // Native text of page n (1-based) from the text extractor, untrimmed.
    // Errors: "fehler beim Öffnen der PDF für die Textextraktion: %v",
    // "ungültige Seitenzahl %d (Dokument hat %d Seiten)", "seite nicht gefunden".
    // The text of the last page asked for is kept, since the blank test and
    // the text step of the loop both ask for the same page in a row.
    Result<std::string> pageText(int64_t page);

private:
    struct Text;
    std::string path_;
    std::unique_ptr<QPDF> model_;
    std::optional<Error> modelError_;
    bool modelTried_ = false;
    std::unique_ptr<Text> text_;
};

}  // namespace zerlino
