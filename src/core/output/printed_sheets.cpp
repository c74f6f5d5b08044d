#include "core/output/printed_sheets.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/detect/barcodes.h"
#include "core/detect/patch_codes.h"
#include "core/pdf/content_syntax.h"
#include "core/pdf/pdf_assembly.h"
#include "core/util/utf8.h"

namespace zerlino {

namespace {

constexpr double kInch = 72.0;

struct PaperSize {
    double width, height;
};
PaperSize paperSize(PrintPaper paper) {
    return paper == PrintPaper::A4 ? PaperSize{595.28, 841.89} : PaperSize{612.0, 792.0};
}

std::string num(double v) { return pdfNumber(v, 3); }

// The standard fonts' WinAnsi bytes of a UTF-8 text: ASCII as it is, other
// characters at their WinAnsi places, anything WinAnsi lacks "?".
std::string winAnsi(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        size_t len = decodeUtf8(utf8, i, cp);
        if (len == 0) {
            out += '?';
            ++i;
            continue;
        }
        i += len;
        const unsigned char code = cp < 0x80 ? static_cast<unsigned char>(cp) : winAnsiCode(cp);
        out += code ? static_cast<char>(code) : '?';
    }
    return out;
}

// Drawing with y measured from the top of the page, converted to PDF
// coordinates on output.
class Canvas {
public:
    explicit Canvas(PaperSize paper) : paper_(paper) {}

    std::string ops;

    // A filled black rectangle given by its top-left corner.
    void bar(double x, double top, double w, double h) {
        ops += num(x) + " " + num(paper_.height - top - h) + " " + num(w) + " " + num(h) + " re f\n";
    }
    // Text at x with its baseline at `baseline`: /F1 Helvetica, /F3 Courier-Bold.
    void text(std::string_view utf8, double x, double baseline, std::string_view font, double size) {
        ops += "BT " + std::string(font) + " " + num(size) + " Tf " + num(x) + " " + num(paper_.height - baseline) +
               " Td " + pdfLiteralString(winAnsi(utf8)) + " Tj ET\n";
    }
    // Courier-Bold, every glyph 0.6 em wide: centred on `cx`.
    void monoCentered(std::string_view ascii, double cx, double baseline, double size) {
        text(ascii, cx - 0.6 * size * static_cast<double>(ascii.size()) / 2, baseline, "/F3", size);
    }
    // A linear code's modules, left edge at x, one run of dark modules per bar.
    void modules(const std::vector<bool>& m, double x, double top, double module, double height) {
        for (size_t i = 0; i < m.size();) {
            if (!m[i]) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < m.size() && m[end]) ++end;
            bar(x + static_cast<double>(i) * module, top, static_cast<double>(end - i) * module, height);
            i = end;
        }
    }
    void raw(const std::string& s) { ops += s + "\n"; }

private:
    PaperSize paper_;
};

// The four bars of a patch, across the page, the first at `top`.
void patchBlock(Canvas& c, PatchCode code, double x, double top, double length) {
    constexpr double kNarrow = 0.08 * kInch, kWide = 0.20 * kInch, kSpace = 0.08 * kInch;
    double at = top;
    for (bool wide : patchBars(code)) {
        const double w = wide ? kWide : kNarrow;
        c.bar(x, at, length, w);
        at += w + kSpace;
    }
}

Result<> writeAssembled(const std::string& path, PdfAssembly& pdf) {
    auto file = ZR_TRY(pdf.writePending(path));
    return file.placeReplacing();
}

}  // namespace

Result<> writePatchSheet(const std::string& path, PatchSheet sheet, PrintPaper paper) {
    const PaperSize size = paperSize(paper);
    const PatchCode code = sheet == PatchSheet::PatchT ? PatchCode::PatchT : PatchCode::Patch2;
    const std::string name = patchCodeName(code);                      // "Patch T"
    const std::string barcode = sheet == PatchSheet::PatchT ? "PATCHT" : "PATCH2";
    Canvas c(size);

    // The bars along the top edge, twice, and the whole drawn again turned
    // round, which puts them along the bottom edge in the order a feeder
    // reads them from there.
    constexpr double kLength = 2.5 * kInch, kFromEdge = 0.6 * kInch, kFromSide = 1.0 * kInch;
    std::string bars;
    {
        Canvas b(size);
        patchBlock(b, code, kFromSide, kFromEdge, kLength);
        patchBlock(b, code, size.width - kFromSide - kLength, kFromEdge, kLength);
        bars = b.ops;
    }
    c.raw("0 g");
    c.ops += bars;
    c.raw("q -1 0 0 -1 " + num(size.width) + " " + num(size.height) + " cm");
    c.ops += bars;
    c.raw("Q");

    const double cx = size.width / 2;
    c.monoCentered(name, cx, size.height * 0.34, 40);
    c.monoCentered("Trennblatt", cx, size.height * 0.34 + 30, 16);
    auto modules = ZR_TRY(encodeLinearCode(LabelSymbology::Code39, barcode));
    const double module = 1.5;
    const double codeWidth = module * static_cast<double>(modules.size());
    c.modules(modules, cx - codeWidth / 2, size.height * 0.44, module, 0.6 * kInch);
    c.monoCentered(barcode, cx, size.height * 0.44 + 0.6 * kInch + 16, 12);

    const double left = 1.0 * kInch;
    double y = size.height * 0.60;
    for (std::string_view line : {
             "Legen Sie dieses Blatt zwischen zwei Dokumente in den Scanner. PDF-Zerlino (Trennart",
             "\u201EPatch-Code\u201C) und Produktionsscanner trennen hier; das Blatt wird nicht gespeichert.",
             "",
             "Drucken Sie in tatsächlicher Größe (100 %), nicht \u201EAn Druckbereich anpassen\u201C:",
             "die Balken müssen ihre Breite behalten (schmal 2 mm, breit 5 mm).",
         }) {
        if (!line.empty()) c.text(line, left, y, "/F1", 11);
        y += 16;
    }

    auto pdf = ZR_TRY(PdfAssembly::blank());
    ZR_TRY_VOID(pdf.addDrawnPage(size.width, size.height, c.ops));
    return writeAssembled(path, pdf);
}

int labelsPerPage(PrintPaper paper) { return paper == PrintPaper::A4 ? 24 : 30; }

std::string labelText(const LabelSheetOptions& options, int64_t index) {
    std::string number = std::to_string(options.first + index);
    if (static_cast<int>(number.size()) < options.digits)
        number.insert(0, static_cast<size_t>(options.digits) - number.size(), '0');
    return options.prefix + number;
}

Result<> writeLabelSheets(const std::string& path, const LabelSheetOptions& options, PrintPaper paper) {
    if (options.pages < 1 || options.pages > 50)
        return fail(ErrorKind::InvalidInput, "Seitenzahl der Etiketten außerhalb von 1 bis 50: " + std::to_string(options.pages));
    if (options.first < 0 || options.first > 999'999'999)
        return fail(ErrorKind::InvalidInput, "Startnummer außerhalb von 0 bis 999999999: " + std::to_string(options.first));
    if (options.digits < 1 || options.digits > 9)
        return fail(ErrorKind::InvalidInput, "Stellenzahl außerhalb von 1 bis 9: " + std::to_string(options.digits));
    if (options.prefix.size() > 12)
        return fail(ErrorKind::InvalidInput, "Präfix länger als 12 Zeichen: " + options.prefix);

    const PaperSize size = paperSize(paper);
    // A4: 3 x 8 labels of 70 x 37.1 mm edge to edge; Letter: 3 x 10 labels
    // of 2.625 x 1 in, 0.5 in from top and bottom, 0.1875 in from the sides,
    // 0.125 in between the columns.
    const bool a4 = paper == PrintPaper::A4;
    const int columns = 3, rows = a4 ? 8 : 10;
    const double labelW = a4 ? size.width / 3 : 2.625 * kInch;
    const double labelH = a4 ? size.height / 8 : 1.0 * kInch;
    const double left = a4 ? 0 : 0.1875 * kInch, top = a4 ? 0 : 0.5 * kInch, gap = a4 ? 0 : 0.125 * kInch;
    const LabelSymbology symbology = options.code == LabelCode::Code39 ? LabelSymbology::Code39 : LabelSymbology::Code128;

    auto pdf = ZR_TRY(PdfAssembly::blank());
    int64_t index = 0;
    for (int64_t page = 0; page < options.pages; ++page) {
        Canvas c(size);
        c.raw("0 g");
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < columns; ++col, ++index) {
                const std::string text = labelText(options, index);
                auto modules = ZR_TRY(encodeLinearCode(symbology, text));
                const double x0 = left + col * (labelW + gap), y0 = top + row * labelH;
                // Ten modules of quiet zone on each side and room at the label's edges.
                const double fit = (labelW - 0.25 * kInch) / static_cast<double>(modules.size() + 20);
                const double module = std::min(1.2, fit);
                const double width = module * static_cast<double>(modules.size());
                const double barH = labelH * 0.5;
                const double barTop = y0 + labelH * 0.16;
                c.modules(modules, x0 + (labelW - width) / 2, barTop, module, barH);
                c.monoCentered(text, x0 + labelW / 2, barTop + barH + 11, 9);
            }
        }
        ZR_TRY_VOID(pdf.addDrawnPage(size.width, size.height, c.ops));
    }
    return writeAssembled(path, pdf);
}

}  // namespace zerlino
