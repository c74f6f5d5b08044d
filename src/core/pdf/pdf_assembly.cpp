#include "core/pdf/pdf_assembly.h"

#include <exception>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/pdf/content_syntax.h"
#include "core/pdf/internal/page_objects.h"
#include "core/pdf/internal/pdf_model.h"
#include "core/pdf/internal/qpdf_input.h"
#include "core/pdf/internal/qpdf_text_layer.h"
#include "core/pdf/internal/qpdf_write.h"

namespace zerlino {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

Result<QPDFObjectHandle> pageOf(QPDF& pdf, int64_t page) {
    const auto& pages = pdf.getAllPages();
    if (page < 1 || page > static_cast<int64_t>(pages.size()))
        return fail(ErrorKind::InvalidInput,
                    "ungültige Seitenzahl " + num(page) + " (Dokument hat " + num(int64_t(pages.size())) + " Seiten)");
    return pages[static_cast<size_t>(page - 1)];
}

// Runs f, turning qpdf's exceptions into errors.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        return std::unexpected(pdfLibraryError(e));
    }
}

}  // namespace

PdfAssembly::PdfAssembly(std::unique_ptr<PdfModel> pdf) : pdf_(std::move(pdf)) {}
PdfAssembly::PdfAssembly(PdfAssembly&&) noexcept = default;
PdfAssembly& PdfAssembly::operator=(PdfAssembly&&) noexcept = default;
PdfAssembly::~PdfAssembly() = default;

Result<PdfAssembly> PdfAssembly::blank() {
    return guarded([]() -> Result<PdfAssembly> {
        auto pdf = std::make_unique<PdfModel>();
        pdf->emptyPDF();
        return PdfAssembly(std::move(pdf));
    });
}

Result<PdfAssembly> PdfAssembly::edit(const std::string& path) {
    return guarded([&]() -> Result<PdfAssembly> {
        auto pdf = std::make_unique<PdfModel>();
        openQpdf(*pdf, path);
        QPDFPageDocumentHelper(*pdf).pushInheritedAttributesToPage();
        (void)pdf->getAllPages();
        return PdfAssembly(std::move(pdf));
    });
}

namespace {

// Runs f on page n's dictionary; qpdf's exceptions become errors.
template <class F>
auto withPage(QPDF& pdf, int64_t page, F&& f) -> decltype(f(std::declval<QPDFObjectHandle&>())) {
    return guarded([&]() -> decltype(f(std::declval<QPDFObjectHandle&>())) {
        QPDFObjectHandle dict = ZR_TRY(pageOf(pdf, page));
        return f(dict);
    });
}

}  // namespace

Result<> PdfAssembly::addPage(PdfDocument& source, int64_t page) {
    QPDF* from = ZR_TRY(source.model());
    return guarded([&]() -> Result<> {
        QPDFObjectHandle dict = ZR_TRY(pageOf(*from, page));
        QPDFPageDocumentHelper(*pdf_).addPage(QPDFPageObjectHelper(dict), false);
        return {};
    });
}

Result<> PdfAssembly::addDrawnPage(double width, double height, const std::string& content) {
    return guarded([&]() -> Result<> {
        QPDFObjectHandle fonts = QPDFObjectHandle::parse(
            "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
            "   /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"
            "   /F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >> >>");
        QPDFObjectHandle page = pdf_->makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + pdfNumber(width, 3) + " " + pdfNumber(height, 3) + "] >>"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf_->newStream(content));
        QPDFPageDocumentHelper(*pdf_).addPage(QPDFPageObjectHelper(page), false);
        return {};
    });
}

Result<int64_t> PdfAssembly::pageCount() {
    return guarded([&]() -> Result<int64_t> { return static_cast<int64_t>(pdf_->getAllPages().size()); });
}

Result<int64_t> PdfAssembly::pageRotation(int64_t page) {
    return withPage(*pdf_, page, [](QPDFObjectHandle& dict) -> Result<int64_t> {
        if (!dict.isDictionary()) return 0;
        QPDFObjectHandle rotate = dict.getKey("/Rotate");
        return rotate.isInteger() ? rotate.getIntValue() : 0;
    });
}

Result<> PdfAssembly::setPageRotation(int64_t page, int64_t angle) {
    return withPage(*pdf_, page, [&](QPDFObjectHandle& dict) -> Result<> {
        dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(angle));
        return {};
    });
}

Result<> PdfAssembly::turnPage(int64_t page, int64_t degrees) {
    if (degrees % 90 != 0)
        return fail(ErrorKind::InvalidInput,
                    "ungültiger Drehwinkel " + num(degrees) + "° (nur Vielfache von 90° sind möglich)");
    return withPage(*pdf_, page, [&](QPDFObjectHandle& dict) -> Result<> {
        QPDFObjectHandle present = QPDFPageObjectHelper(dict).getAttribute("/Rotate", false);
        const int64_t old = present.isInteger() ? present.getIntValue() : 0;
        dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger((((old + degrees) % 360) + 360) % 360));
        return {};
    });
}

Result<std::vector<PageComment>> PdfAssembly::pageComments(int64_t page) {
    return withPage(*pdf_, page, [](QPDFObjectHandle& dict) -> Result<std::vector<PageComment>> { return commentsOfPage(dict); });
}

Result<> PdfAssembly::removeComments(const std::set<int>& objectIds) {
    return guarded([&]() -> Result<> {
        dropComments(*pdf_, objectIds);
        return {};
    });
}

Result<bool> PdfAssembly::removeOwnTextLayer(int64_t page, const std::string& layerName) {
    return withPage(*pdf_, page, [&](QPDFObjectHandle& dict) -> Result<bool> { return zerlino::removeOwnTextLayer(dict, layerName); });
}

Result<> PdfAssembly::removeOwnTextGroups(const std::string& layerName) {
    return guarded([&]() -> Result<> {
        zerlino::removeOwnTextGroups(*pdf_, layerName);
        return {};
    });
}

Result<bool> PdfAssembly::pageShowsText(int64_t page) {
    return withPage(*pdf_, page, [](QPDFObjectHandle& dict) -> Result<bool> { return zerlino::pageShowsText(dict); });
}

std::optional<OwnScan> PdfAssembly::pageScan(int64_t page) {
    auto scan = withPage(*pdf_, page, [](QPDFObjectHandle& dict) -> Result<std::optional<OwnScan>> { return pageOwnScan(dict); });
    return scan ? std::move(*scan) : std::nullopt;
}

Result<> PdfAssembly::addTextLayer(const std::vector<TextLayerPage>& pages, const TextLayerSettings& settings) {
    return zerlino::addTextLayer(*pdf_, pages, settings);
}

Result<NewFile> PdfAssembly::writePending(const std::string& target) { return writePdfPending(*pdf_, target); }

Result<> PdfAssembly::writeReplacing(const std::string& path, int64_t expectedPages) {
    return writePdfReplacing(*pdf_, path, expectedPages);
}

}  // namespace zerlino
