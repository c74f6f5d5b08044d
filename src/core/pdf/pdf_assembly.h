#pragma once
// PdfAssembly: a PDF put together and changed in memory, then written once.
//
// A writer takes pages by number from one or more opened source documents
// (PdfDocument), or starts from a whole file it means to change; it turns
// pages, drops comments and lays a text layer over pages, all in memory, and
// writes the result through the checked writes of pdf_write.h: a file exists
// under its name only once it is complete, never as half a PDF.
//
// qpdf stays behind this class: its exceptions leave it as Error values
// with a kind (pdfLibraryError). Not thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/image.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/text_layer.h"
#include "core/util/error.h"
#include "core/util/files.h"

namespace zerlino {

class PdfAssembly {
public:
    // A new document without pages.
    static Result<PdfAssembly> blank();
    // The document of the file at `path` with everything it holds, to be
    // changed and written back (writeReplacing) or elsewhere. Attributes
    // that pages inherit from the page tree are moved onto the pages, so each
    // page can be changed on its own. Errors: the file's (NotFound, Damaged,
    // Encrypted, ...), with qpdf's message as the text.
    static Result<PdfAssembly> edit(const std::string& path);

    PdfAssembly(PdfAssembly&&) noexcept;
    PdfAssembly& operator=(PdfAssembly&&) noexcept;
    ~PdfAssembly();

    // Appends page `page` (1-based) of `source` as a page of its own, with
    // what it inherits in its source; a page taken twice is two pages. The
    // source is not changed and has to stay open until the assembly is
    // written: page content is read from it then. Errors: the source's,
    // a page outside it (InvalidInput).
    Result<> addPage(PdfDocument& source, int64_t page);

    Result<int64_t> pageCount();

    // Appends a page of `width` x `height` points drawn by `content` (a
    // content stream), with the standard fonts /F1 Helvetica, /F2
    // Helvetica-Bold and /F3 Courier-Bold (WinAnsi) at its disposal; nothing
    // is embedded.
    Result<> addDrawnPage(double width, double height, const std::string& content);

    // Page n's turn as stored in its dictionary: 0 when there is none or it
    // is no integer; the value is not normalised.
    Result<int64_t> pageRotation(int64_t page);
    // Sets page n's /Rotate to `angle` as it is.
    Result<> setPageRotation(int64_t page, int64_t angle);
    // Turns page n clockwise by `degrees` on top of its present turn; the
    // result is stored in 0..359. Only multiples of 90 (InvalidInput
    // "ungültiger Drehwinkel %d° (nur Vielfache von 90° sind möglich)").
    Result<> turnPage(int64_t page, int64_t degrees);

    // The comments of page n that are dictionaries, in /Annots order; their
    // object ids are those of this assembly.
    Result<std::vector<PageComment>> pageComments(int64_t page);
    // Drops, on every page, the comments stored as one of these objects.
    Result<> removeComments(const std::set<int>& objectIds);

    // The text layer (text_layer.h): an earlier layer of ours on page n is
    // removed (true when there was one), and our groups from the document's
    // lists; whether page n shows text of its own; the page's own scan (as
    // its grey plane when it has no colour);
    // laying recognised words over the pages.
    Result<bool> removeOwnTextLayer(int64_t page, const std::string& layerName);
    Result<> removeOwnTextGroups(const std::string& layerName);
    Result<bool> pageShowsText(int64_t page);
    std::optional<OwnScan> pageScan(int64_t page);
    Result<> addTextLayer(const std::vector<TextLayerPage>& pages, const TextLayerSettings& settings = {});

    // Writes the document into a pending new file for `target` (NewFile,
    // pdf_write.h), checked and synced, for the caller to place.
    Result<NewFile> writePending(const std::string& target);
    // Writes the document over the file at `path` (see writePdfReplacing),
    // once the new file reads back with `expectedPages` pages.
    Result<> writeReplacing(const std::string& path, int64_t expectedPages);

private:
    explicit PdfAssembly(std::unique_ptr<PdfModel> pdf);

    std::unique_ptr<PdfModel> pdf_;
};

}  // namespace zerlino
