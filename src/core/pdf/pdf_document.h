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
//
// This is the one handle the rest of the engine has on a PDF: qpdf and
// poppler stay behind it (only src/core/pdf includes them), and their
// exceptions leave it as Error values with a kind.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/util/error.h"

namespace zerlino {

class PageImages;
class PdfModel;

// A line of a page's native text: its words joined by single spaces, its top
// edge as a share of the page height (0 at the top), and the largest font
// size among its words, in points.
struct PageTextLine {
    std::string text;
    double top = 0;
    double fontSize = 0;
};  // the document model; defined in internal/pdf_model.h

// A comment (annotation dictionary) of a page.
struct PageComment {
    std::optional<std::string> contents;  // the bytes of /Contents when it is a string
    int objectId = 0;                     // 0 for a dictionary stored inside /Annots
};

class PdfDocument {
public:
    explicit PdfDocument(std::string path);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    const std::string& path() const { return path_; }

    // Reads the document model (page tree, images, comments). The error text
    // is qpdf's message; the kind says whether the file is missing, not
    // readable, damaged or encrypted.
    Result<> open();

    // The document model, for the code of src/core/pdf (internal/pdf_model.h).
    Result<PdfModel*> model();

    // Number of pages in the document model.
    Result<int64_t> modelPageCount();

    // The embedded images of page n (1-based). Errors: page outside the
    // document, a damaged page tree.
    Result<PageImages> pageImages(int64_t page);

    // The /Rotate value of page n as stored in its own dictionary (not
    // inherited), unnormalised; 0 when there is none or it is no integer.
    Result<int64_t> pageRotation(int64_t page);

    // Sets page n's own /Rotate in the model (see replaceFile).
    Result<> setPageRotation(int64_t page, int64_t angle);

    // Whether page n's own resources name images or forms (a non-empty
    // /XObject); a page dictionary that is none counts as holding some.
    Result<bool> pageHasXObjects(int64_t page);

    // The comments of page n that are dictionaries, in /Annots order.
    Result<std::vector<PageComment>> pageComments(int64_t page);

    // Drops, on every page, the /Annots entries that refer to one of these
    // objects (see replaceFile).
    Result<> removeComments(const std::set<int>& objectIds);

    // Writes the model over the file it was read from (pdf_write.h,
    // writePdfReplacing), checked to read back with every page.
    Result<> replaceFile();

    // Native text of page n (1-based) from the text extractor, untrimmed.
    // Errors: "fehler beim Öffnen der PDF für die Textextraktion: %v",
    // "ungültige Seitenzahl %d (Dokument hat %d Seiten)", "seite nicht gefunden".
    // The text of the last page asked for is kept, since the blank test and
    // the text step of the loop both ask for the same page in a row.
    Result<std::string> pageText(int64_t page);

    // The lines of page n's native text in reading order, with their place
    // and font size; the errors of pageText.
    Result<std::vector<PageTextLine>> pageTextLines(int64_t page);

    // The way most of page n's native text runs, in quarter turns clockwise
    // as the page is shown (0 upright, 1 top to bottom, 2 upside down, 3
    // bottom to top); none when the page has no native text.
    Result<std::optional<int>> pageTextDirection(int64_t page);

private:
    Result<> openText();
    struct Text;
    std::string path_;
    std::unique_ptr<PdfModel> model_;
    std::optional<Error> modelError_;
    bool modelTried_ = false;
    std::unique_ptr<Text> text_;
};

}  // namespace zerlino
