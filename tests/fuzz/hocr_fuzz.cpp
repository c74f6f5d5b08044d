// SPDX-License-Identifier: GPL-3.0-or-later
// The hOCR document made from OCR results, and the text layer made from it:
// any words (text bytes, boxes anywhere around and beyond the page) give
// well-formed XML that keeps each word's text, and a text layer that qpdf
// writes and reads back with every page.

#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <pugixml.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/ocr/ocr_engine.h"
#include "core/output/hocr_reader.h"
#include "core/output/ocr_layer.h"
#include "core/pdf/internal/qpdf_text_layer.h"
#include "fuzz_support.h"

using namespace zerlino;

namespace {

// Text that XML keeps byte for byte: valid UTF-8 without control
// characters, not only blanks.
bool keptAsIs(const std::string& s) {
    if (!fuzz::validUtf8(s) || s.find_first_not_of(' ') == std::string::npos) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return s.front() != ' ' && s.back() != ' ';
}

double coordinate(FuzzedDataProvider& in) { return in.ConsumeFloatingPointInRange(-1e6, 1e6); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<OcrResult> results(in.ConsumeIntegralInRange<size_t>(1, 3));
    std::vector<std::string> kept;
    for (auto& r : results) {
        r.Width = in.ConsumeIntegralInRange<int>(-10, 20000);
        r.Height = in.ConsumeIntegralInRange<int>(-10, 20000);
        r.Lines.resize(in.ConsumeIntegralInRange<size_t>(0, 4));
        for (auto& line : r.Lines) {
            line.Words.resize(in.ConsumeIntegralInRange<size_t>(0, 6));
            for (auto& w : line.Words) {
                w.X = coordinate(in);
                w.Y = coordinate(in);
                w.W = coordinate(in);
                w.H = coordinate(in);
                w.Text = in.ConsumeRandomLengthString(64);
                if (keptAsIs(w.Text)) kept.push_back(w.Text);
            }
        }
    }

    const std::string hocr = generateCombinedHocrXml(results);
    pugi::xml_document doc;
    auto parsed = doc.load_buffer(hocr.data(), hocr.size(), pugi::parse_default, pugi::encoding_utf8);
    FUZZ_CHECK(parsed, "hOCR is not well-formed XML");
    std::vector<std::string> words;
    for (auto node : doc.select_nodes("//span[@class='ocrx_word']")) words.push_back(node.node().text().get());
    size_t next = 0;
    for (const auto& text : words)
        if (next < kept.size() && text == kept[next]) ++next;
    FUZZ_CHECK(next == kept.size(), "a word's text did not survive the hOCR document");

    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (size_t i = 0; i < results.size(); ++i) {
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> /Contents null >>"));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q Q\n"));
        pages.addPage(QPDFPageObjectHelper(page), false);
    }
    auto layerPages = readHocr(hocr);
    FUZZ_CHECK(layerPages.has_value(), "our own hOCR does not read back");
    auto layered = addTextLayer(pdf, *layerPages);
    FUZZ_CHECK(layered.has_value(), "text layer refused our own hOCR");
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    QPDF back;
    back.setSuppressWarnings(true);
    back.processMemoryFile("layered.pdf", reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    FUZZ_CHECK(back.getAllPages().size() == results.size(), "written text layer lost pages");
    FUZZ_CHECK(back.getWarnings().empty(), "written text layer needed repairs");
    return 0;
}
