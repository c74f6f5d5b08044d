/*
 * Checks the hOCR side of the text layer: generateCombinedHocrXml writes all OcrResult pages into
 * one XHTML document, htmlEscape escapes word text, and readHocr parses such a document back so
 * that addTextLayer can put its pages onto a QPDF document. The first test pins the whole output
 * byte for byte, so any change to spacing, ids or rounding must change the expected string with
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "core/output/hocr_reader.h"
#include "core/output/ocr_layer.h"
#include "core/pdf/internal/qpdf_text_layer.h"
#include "core/util/html.h"
#include "support/pdf_fixture.h"

namespace zerlino {
namespace {

TEST(Hocr, DocumentIsWrittenByteForByte) {
    OcrResult first;
    first.Width = 1240;
    first.Height = 1754;
    // Each word gives left, top, width and height; the bbox is rounded from left, top, left plus
    // width and top plus height, with the pinned halves going to the even neighbour: 0.5 to 0, 1.5
    // to 2, 20.5 to 20, 21.5 to 22.
    first.Lines = {
        OcrLine{{OcrWord{"Rechnung", 10.4, 20.5, 30, 12.5}, OcrWord{"Müller & <Söhne>", 50.5, 21.5, 100.5, 10.5}}},
        OcrLine{{OcrWord{"\"Zitat\" it's", 0, 0, 0.5, 1.5}}},
        OcrLine{},
    };
    OcrResult sizeless;  // no usable size: the A4 box at 200 dpi stands in
    sizeless.Width = 0;
    sizeless.Height = -3;
    // A page with a valid size but no lines writes an empty page div with its own bbox.
    OcrResult empty;
    empty.Width = 100;
    empty.Height = 50;

    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
        "    \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\" lang=\"de\">\n"
        "<head>\n"
        "  <title></title>\n"
        "  <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" />\n"
        "  <meta name='OCR-system' content='Windows OCR' />\n"
        "</head>\n"
        "<body>\n"
        "  <div class='ocr_page' id='page_1' title='image \"page_1.png\"; bbox 0 0 1240 1754'>\n"
        "    <span class='ocr_line' id='line_1_1' title='bbox 0 0 1240 1754'>\n"
        // 20.5 -> 20 and 40.4 -> 40; 50.5 -> 50, 21.5 -> 22, 151.0 -> 151, 32.0 -> 32
        "      <span class='ocrx_word' id='word_1_1_1' title='bbox 10 20 40 33'>Rechnung</span>\n"
        "      <span class='ocrx_word' id='word_1_1_2' title='bbox 50 22 151 32'>Müller &amp; &lt;Söhne&gt;</span>\n"
        "    </span>\n"
        "    <span class='ocr_line' id='line_1_2' title='bbox 0 0 1240 1754'>\n"
        "      <span class='ocrx_word' id='word_1_2_1' title='bbox 0 0 0 2'>&quot;Zitat&quot; it&#39;s</span>\n"
        "    </span>\n"
        "    <span class='ocr_line' id='line_1_3' title='bbox 0 0 1240 1754'>\n"
        "    </span>\n"
        "  </div>\n"
        "  <div class='ocr_page' id='page_2' title='image \"page_2.png\"; bbox 0 0 1654 2339'>\n"
        "  </div>\n"
        "  <div class='ocr_page' id='page_3' title='image \"page_3.png\"; bbox 0 0 100 50'>\n"
        "  </div>\n"
        "</body>\n"
        "</html>\n";
    // Pages are numbered from 1 in the order given, and each line's bbox is the whole page's box.
    EXPECT_EQ(generateCombinedHocrXml({first, sizeless, empty}), expected);
}

TEST(Hocr, EscapesTheFiveMarkupCharactersOnce) {
    struct Case {
        std::string in, out;
    };
    // The ampersand is escaped even when it already starts an entity, non-ASCII letters pass
    // through unchanged, and empty input stays empty.
    for (const Case& c : std::vector<Case>{
             {"a&b", "a&amp;b"},
             {"&amp;", "&amp;amp;"},
             {"<x>", "&lt;x&gt;"},
             {"\"'", "&quot;&#39;"},
             {"Grüße ẞ", "Grüße ẞ"},
             {"", ""},
         })
        EXPECT_EQ(htmlEscape(c.in), c.out) << c.in;
}

// A word with control characters (a NUL byte broke the whole XML document,
// so the page lost its text layer) keeps its other letters and the words
// around it stay readable.
TEST(Hocr, ControlCharactersInAWordKeepTheDocumentReadable) {
    OcrResult page;
    page.Width = 1000;
    page.Height = 1400;
    // The explicit length 12 keeps the bytes after the embedded NUL, eleven written characters
    // plus the literal's closing NUL, which the plain const char* constructor would drop.
    page.Lines = {OcrLine{{OcrWord{std::string("Rech\0nung\x01\x0c", 12), 100, 100, 300, 40},
                           OcrWord{"4711\x1f", 450, 100, 120, 40}, OcrWord{"Tab\tEnde", 600, 100, 200, 40}}}};
    const std::string hocr = generateCombinedHocrXml({page});
    EXPECT_NE(hocr.find(">Rechnung</span>"), std::string::npos) << hocr;
    EXPECT_NE(hocr.find(">4711</span>"), std::string::npos) << hocr;
    // NUL, 0x01, form feed and 0x1f are removed, while the tab is kept inside its word.
    EXPECT_NE(hocr.find(">Tab\tEnde</span>"), std::string::npos) << hocr;

    fixture::PdfBuilder b;
    b.page();
    const std::string bytes = b.bytes();
    QPDF pdf;
    pdf.processMemoryFile("leer.pdf", bytes.data(), bytes.size());
    // The cleaned document must parse back and go onto a one-page blank PDF without error.
    auto pages = readHocr(hocr);
    ASSERT_TRUE(pages) << pages.error().text;
    auto layered = addTextLayer(pdf, *pages);
    ASSERT_TRUE(layered) << layered.error().text;
}

}  // namespace
}  // namespace zerlino
