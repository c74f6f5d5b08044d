#include "core/pdf/pdf_document.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include "core/pdf/internal/page_objects.h"
#include "core/pdf/internal/pdf_model.h"
#include "core/pdf/internal/qpdf_images.h"
#include "core/pdf/internal/qpdf_input.h"
#include "core/pdf/internal/qpdf_write.h"
#include "core/pdf/page_images.h"
#include "core/util/files.h"
#include "core/util/utf8.h"

namespace zerlino {

namespace {

// Poppler writes parse complaints of damaged files to stderr; the analysis
// reports its own German lines instead.
void quietPoppler() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Poppler only answers "could not load"; name the reason where we can.
std::string popplerOpenError(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return systemErrorText("open " + path, errno);
    ::close(fd);
    return "keine lesbare PDF-Datei: " + path;
}

}  // namespace

struct PdfDocument::Text {
    std::unique_ptr<poppler::document> doc;
    std::optional<Error> openError;
    int64_t cachedPage = 0;
    std::string cachedText;
};

PdfDocument::PdfDocument(std::string path) : path_(std::move(path)) {}
PdfDocument::~PdfDocument() = default;

Result<PdfModel*> PdfDocument::model() {
    if (!modelTried_) {
        modelTried_ = true;
        try {
            auto q = std::make_unique<PdfModel>();
            openQpdf(*q, path_);
            // Resolves the page tree once; later page lookups are index accesses.
            (void)q->getAllPages();
            model_ = std::move(q);
        } catch (const std::exception& e) {
            modelError_ = pdfLibraryError(e);
        }
    }
    if (modelError_) return std::unexpected(*modelError_);
    return model_.get();
}

Result<> PdfDocument::open() {
    if (auto q = model(); !q) return std::unexpected(q.error());
    return {};
}

Result<int64_t> PdfDocument::modelPageCount() {
    QPDF* q = ZR_TRY(model());
    try {
        return static_cast<int64_t>(q->getAllPages().size());
    } catch (const std::exception& e) {
        return std::unexpected(pdfLibraryError(e));
    }
}

namespace {

// The page dictionary of page n (1-based) as stored, without entries
// inherited from the page tree. Out of range is an error.
Result<QPDFObjectHandle> pageDictionaryOf(QPDF& q, int64_t page) {
    const auto& pages = q.getAllPages();
    if (page < 1 || page > static_cast<int64_t>(pages.size()))
        return fail(ErrorKind::InvalidInput, "ungültige Seitenzahl " + std::to_string(page) + " (Dokument hat " +
                                                 std::to_string(pages.size()) + " Seiten)");
    return pages[static_cast<size_t>(page - 1)];
}

}  // namespace

// Runs f on page n's dictionary of the model; qpdf's exceptions become errors.
template <class F>
auto withPage(Result<PdfModel*> model, int64_t page, F&& f) -> decltype(f(std::declval<QPDFObjectHandle&>())) {
    QPDF* q = ZR_TRY(model);
    try {
        QPDFObjectHandle dict = ZR_TRY(pageDictionaryOf(*q, page));
        return f(dict);
    } catch (const std::exception& e) {
        return std::unexpected(pdfLibraryError(e));
    }
}

Result<PageImages> PdfDocument::pageImages(int64_t page) {
    QPDF* q = ZR_TRY(model());
    return readPageImages(*q, static_cast<int>(page));
}

Result<int64_t> PdfDocument::pageRotation(int64_t page) {
    return withPage(model(), page, [](QPDFObjectHandle& dict) -> Result<int64_t> {
        if (!dict.isDictionary()) return 0;
        QPDFObjectHandle rotate = dict.getKey("/Rotate");
        return rotate.isInteger() ? rotate.getIntValue() : 0;
    });
}

Result<> PdfDocument::setPageRotation(int64_t page, int64_t angle) {
    return withPage(model(), page, [&](QPDFObjectHandle& dict) -> Result<> {
        dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(angle));
        return {};
    });
}

Result<bool> PdfDocument::pageHasXObjects(int64_t page) {
    return withPage(model(), page, [](QPDFObjectHandle& dict) -> Result<bool> {
        if (!dict.isDictionary()) return true;
        try {
            QPDFObjectHandle resources = dict.getKey("/Resources");
            if (!resources.isDictionary()) return false;
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            return xobjects.isDictionary() && !xobjects.getKeys().empty();
        } catch (const std::exception&) {
            return false;  // a lookup that fails counts as an absent entry
        }
    });
}

Result<std::vector<PageComment>> PdfDocument::pageComments(int64_t page) {
    return withPage(model(), page, [](QPDFObjectHandle& dict) -> Result<std::vector<PageComment>> { return commentsOfPage(dict); });
}

Result<> PdfDocument::removeComments(const std::set<int>& objectIds) {
    QPDF* q = ZR_TRY(model());
    try {
        dropComments(*q, objectIds);
    } catch (const std::exception& e) {
        return std::unexpected(pdfLibraryError(e));
    }
    return {};
}

Result<> PdfDocument::replaceFile() {
    int64_t pages = ZR_TRY(modelPageCount());
    return writePdfReplacing(*model_, path_, pages);
}

Result<> PdfDocument::openText() {
    if (!text_) {
        text_ = std::make_unique<Text>();
        quietPoppler();
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path_));
        if (!doc) {
            text_->openError = Error(popplerOpenError(path_));
        } else if (doc->is_locked()) {
            text_->openError = Error("die PDF ist mit einem Kennwort geschützt: " + path_);
        } else {
            text_->doc = std::move(doc);
        }
    }
    if (text_->openError) return failWrapped("fehler beim Öffnen der PDF für die Textextraktion", *text_->openError);
    return {};
}

namespace {

// One page of the text reader's document, its number checked.
Result<std::unique_ptr<poppler::page>> textPage(poppler::document& doc, int64_t page) {
    const int64_t count = doc.pages();
    if (page < 1 || page > count)
        return fail("ungültige Seitenzahl " + std::to_string(page) + " (Dokument hat " + std::to_string(count) +
                    " Seiten)");
    std::unique_ptr<poppler::page> p(doc.create_page(static_cast<int>(page - 1)));
    if (!p) return fail("seite nicht gefunden");
    return p;
}

// Appends the text reader's UTF-16 text as UTF-8. The reader's own to_utf8
// goes through iconv, which cost about a twentieth of reading a page's text;
// this gives the same bytes.
void appendUtf8(std::string& out, const poppler::ustring& text) { appendUtf16AsUtf8(out, text.data(), text.size()); }

}  // namespace

Result<std::vector<PageTextLine>> PdfDocument::pageTextLines(int64_t page) {
    ZR_TRY_VOID(openText());
    auto p = ZR_TRY(textPage(*text_->doc, page));
    const double height = p->page_rect().height();
    std::vector<PageTextLine> lines;
    // The words come in reading order; a word that does not stand on the
    // current line's baseline band, or goes back to the left, starts a new line.
    double lineTop = 0, lineBottom = 0, lastRight = 0;
    for (const poppler::text_box& box : p->text_list(poppler::page::text_list_include_font)) {
        const poppler::rectf r = box.bbox();
        const double middle = r.y() + r.height() / 2;
        const bool sameLine = !lines.empty() && middle > lineTop && middle < lineBottom && r.x() >= lastRight - 1;
        if (!sameLine) {
            lines.push_back(PageTextLine{{}, height > 0 ? r.y() / height : 0, 0});
            lineTop = r.y();
            lineBottom = r.y() + r.height();
        } else {
            lines.back().text.push_back(' ');
        }
        appendUtf8(lines.back().text, box.text());
        lines.back().fontSize = std::max(lines.back().fontSize, box.get_font_size());
        lastRight = r.x() + r.width();
    }
    return lines;
}

Result<std::optional<int>> PdfDocument::pageTextDirection(int64_t page) {
    ZR_TRY_VOID(openText());
    auto p = ZR_TRY(textPage(*text_->doc, page));
    size_t letters[4] = {0, 0, 0, 0};
    for (const poppler::text_box& box : p->text_list()) letters[box.rotation() & 3] += box.text().size();
    const auto most = std::max_element(std::begin(letters), std::end(letters));
    if (*most == 0) return std::optional<int>();
    return std::optional<int>(static_cast<int>(most - std::begin(letters)));
}

Result<std::string> PdfDocument::pageText(int64_t page) {
    ZR_TRY_VOID(openText());
    if (text_->cachedPage == page && page > 0) return text_->cachedText;

    auto p = ZR_TRY(textPage(*text_->doc, page));
    text_->cachedPage = page;
    text_->cachedText.clear();
    appendUtf8(text_->cachedText, p->text());
    return text_->cachedText;
}

}  // namespace zerlino
