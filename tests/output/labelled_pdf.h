#pragma once
// Small PDFs whose pages say who they are: page i of a file made with label
// "F" shows the text "F<i>", so a written file can be checked page by page.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

// makeLabelledPdf: a PDF of `pages` text pages labelled label1, label2, ...
// pageLabels: the labels of a PDF's pages in page order.
// pageRotations: the /Rotate value of each page (0 where none is set).
// joined / labelRange: "P1,P2,P3" forms for readable comparisons.
// qpdfCheckClean: `qpdf --check` reports no errors or warnings.

namespace zerlino::testing {

struct PageExtras {
    std::map<int, int> rotate;            // page -> /Rotate
    std::map<int, std::string> comments;  // page -> /Contents of a text comment
};

inline void makeLabelledPdf(const std::filesystem::path& path, int pages, const std::string& label,
                            const PageExtras& extras = {}) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFPageDocumentHelper helper(pdf);
    for (int i = 1; i <= pages; ++i) {
        std::string content = "BT /F1 24 Tf 72 720 Td (" + label + std::to_string(i) + ") Tj ET\n";
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << >> >> >>"));
        page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        if (auto r = extras.rotate.find(i); r != extras.rotate.end())
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(r->second));
        if (auto c = extras.comments.find(i); c != extras.comments.end()) {
            QPDFObjectHandle annot = pdf.makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>"));
            annot.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(c->second));
            page.replaceKey("/Annots", QPDFObjectHandle::newArray({annot}));
        }
        helper.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

inline std::vector<std::string> pageLabels(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<std::string> labels;
    static const std::regex text(R"(\(([^)]*)\))");
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        auto data = page.getObjectHandle().getKey("/Contents").getStreamData(qpdf_dl_generalized);
        std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        std::smatch m;
        labels.push_back(std::regex_search(content, m, text) ? m[1].str() : std::string("?"));
    }
    return labels;
}

inline std::vector<int> pageRotations(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<int> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        out.push_back(rotate.isInteger() ? rotate.getIntValueAsInt() : 0);
    }
    return out;
}

inline int pageCount(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return static_cast<int>(pdf.getAllPages().size());
}

// The /Contents of each page's comments, joined with "|", one entry per page.
inline std::vector<std::string> pageComments(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<std::string> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        std::string texts;
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        if (annots.isArray())
            for (auto& a : annots.getArrayAsVector())
                texts += (texts.empty() ? "" : "|") + a.getKey("/Contents").getUTF8Value();
        out.push_back(texts);
    }
    return out;
}

inline std::string joined(const std::vector<std::string>& labels) {
    std::string out;
    for (const std::string& l : labels) out += (out.empty() ? "" : ",") + l;
    return out;
}

inline std::string labelRange(const std::string& label, int from, int to) {
    std::vector<std::string> labels;
    for (int i = from; i <= to; ++i) labels.push_back(label + std::to_string(i));
    return joined(labels);
}

inline bool qpdfCheckClean(const std::filesystem::path& path) {
    std::string cmd = "qpdf --check '" + path.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace zerlino::testing
