// Draws the printable separator sheets into one PDF at build time:
//
//   make_separator_sheets <output.pdf>
//
// Pages 1 and 2: the standard separator sheet (twice, so a duplex print
// carries it on both sides): QR content "TRENNEN", control code "$DEZEDUDUDI$";
// both make the sheet a separator that is dropped from the output.
// Pages 3 to 8: the tray sheets "Ablage 1" to "Ablage 6", QR content and
// control code "$DEZEDUDUDI$ABLAGE<n>$", which the analysis routes to tray n
// both from the QR code and from the printed (or OCR'd) control code.
//
// Everything is vector graphics and text in the standard fonts (nothing
// embedded): the QR modules are filled rectangles, the control code is real
// text so text extraction and OCR find it. The output is byte-for-byte the
// same on every run.

#include <cstdio>
#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include "core/pdf/content_syntax.h"

namespace {

constexpr double kPageWidth = 595.32;
constexpr double kPageHeight = 841.92;
constexpr double kMargin = 56.7;  // 20 mm
constexpr double kQrSide = 200;   // dark area of the code, points (about 7 cm)

constexpr const char* kStandardQr = "TRENNEN";
constexpr const char* kStandardCode = "$DEZEDUDUDI$";
constexpr int kTrayCount = 6;

std::string trayCode(int tray) { return "$DEZEDUDUDI$ABLAGE" + std::to_string(tray) + "$"; }

// ---- fonts -------------------------------------------------------------------

enum class Font { Regular, Bold, Mono };

const char* fontKey(Font f) {
    switch (f) {
        case Font::Regular: return "/F1";
        case Font::Bold: return "/F2";
        case Font::Mono: return "/F3";
    }
    return "/F1";
}

// Advance widths (1/1000 em) of Helvetica and Helvetica-Bold for the
// printable ASCII range 32..126; Courier is 600 throughout.
constexpr short kHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space../
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0..?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @..O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P.._
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // `..o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // p..~
constexpr short kHelveticaBold[95] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};

// Widths of the WinAnsi letters beyond ASCII that the sheets use.
int extendedWidth(unsigned char c, bool bold) {
    switch (c) {
        case 0xC4: return bold ? 722 : 667;  // Ä
        case 0xD6: return 778;               // Ö
        case 0xDC: return 722;               // Ü
        case 0xDF: return 611;               // ß
        case 0xE4: return 556;               // ä
        case 0xF6:                           // ö
        case 0xFC: return bold ? 611 : 556;  // ü
        case 0x96: return 556;               // en dash
        default: return 556;
    }
}

std::string winAnsi(const std::string& utf8) { return QUtil::utf8_to_win_ansi(utf8, '?'); }

double textWidth(const std::string& utf8, Font font, double size) {
    double units = 0;
    for (unsigned char c : winAnsi(utf8)) {
        if (font == Font::Mono) units += 600;
        else if (c >= 32 && c <= 126) units += (font == Font::Bold ? kHelveticaBold : kHelvetica)[c - 32];
        else units += extendedWidth(c, font == Font::Bold);
    }
    return units * size / 1000.0;
}

// ---- content stream ----------------------------------------------------------

std::string num(double v) { return zerlino::pdfNumber(v, 3); }

std::string pdfLiteral(const std::string& bytes) { return zerlino::pdfLiteralString(bytes); }

// Drawing with y measured from the top of the page, which is how the sheet
// is laid out; converted to PDF coordinates on output.
class Canvas {
public:
    std::string ops;

    void text(const std::string& utf8, double x, double top, Font font, double size) {
        ops += "BT " + std::string(fontKey(font)) + " " + num(size) + " Tf " + num(x) + " " + num(kPageHeight - top) +
               " Td " + pdfLiteral(winAnsi(utf8)) + " Tj ET\n";
    }
    void centered(const std::string& utf8, double top, Font font, double size) {
        text(utf8, (kPageWidth - textWidth(utf8, font, size)) / 2, top, font, size);
    }
    // Fills or strokes a rectangle given by its top-left corner.
    void rect(double x, double top, double w, double h) {
        ops += num(x) + " " + num(kPageHeight - top - h) + " " + num(w) + " " + num(h) + " re\n";
    }
    void moveTo(double x, double top) { ops += num(x) + " " + num(kPageHeight - top) + " m\n"; }
    void lineTo(double x, double top) { ops += num(x) + " " + num(kPageHeight - top) + " l\n"; }
    void raw(const std::string& s) { ops += s + "\n"; }
    void fillGrey(double g) { raw(num(g) + " g"); }
    void strokeGrey(double g) { raw(num(g) + " G"); }
    void fillRgb(double r, double g, double b) { raw(num(r) + " " + num(g) + " " + num(b) + " rg"); }
    void lineWidth(double w) { raw(num(w) + " w"); }
};

// Words of `utf8` broken into lines no wider than `width`.
std::vector<std::string> wrap(const std::string& utf8, Font font, double size, double width) {
    std::vector<std::string> lines;
    std::istringstream words(utf8);
    std::string word, line;
    while (words >> word) {
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && textWidth(candidate, font, size) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// ---- artwork -------------------------------------------------------------------

// A sheet of paper with a folded corner and lines of text.
void documentLogo(Canvas& c, double x, double top, double size) {
    const double w = size * 0.78, h = size, fold = size * 0.24;
    c.raw("q");
    c.lineWidth(1.6);
    c.strokeGrey(0.2);
    c.fillGrey(1);
    c.moveTo(x, top);
    c.lineTo(x + w - fold, top);
    c.lineTo(x + w, top + fold);
    c.lineTo(x + w, top + h);
    c.lineTo(x, top + h);
    c.raw("h B");
    c.moveTo(x + w - fold, top);
    c.lineTo(x + w - fold, top + fold);
    c.lineTo(x + w, top + fold);
    c.raw("S");
    c.fillRgb(0.13, 0.45, 0.78);
    for (int i = 0; i < 4; ++i) c.rect(x + w * 0.18, top + h * (0.38 + 0.13 * i), w * (i == 3 ? 0.4 : 0.64), 2.2);
    c.raw("f Q");
}

// A green folder cut along a dashed line by a pair of scissors.
void folderLogo(Canvas& c, double x, double top, double size) {
    const double w = size * 1.2, h = size * 0.85, tab = size * 0.16;
    const double body = top + size - h;
    c.raw("q");
    c.fillRgb(0.22, 0.62, 0.27);
    c.moveTo(x, body);
    c.lineTo(x, body - tab);
    c.lineTo(x + w * 0.38, body - tab);
    c.lineTo(x + w * 0.46, body);
    c.raw("h f");
    c.fillRgb(0.30, 0.72, 0.35);
    c.rect(x, body, w, h);
    c.raw("f");
    // the cut
    const double cutTop = body + h * 0.55;
    c.raw("1 1 1 RG");
    c.lineWidth(1.6);
    c.raw("[4 3] 0 d");
    c.moveTo(x + w * 0.34, cutTop);
    c.lineTo(x + w - 3, cutTop);
    c.raw("S [] 0 d");
    // scissors: two blades crossing at the cut, two handles
    const double sx = x + w * 0.2, sy = cutTop;
    c.lineWidth(1.8);
    c.moveTo(sx - 6, sy + 7);
    c.lineTo(sx + 9, sy - 2);
    c.moveTo(sx - 6, sy - 7);
    c.lineTo(sx + 9, sy + 2);
    c.raw("S");
    c.lineWidth(1.4);
    for (double dy : {-7.0, 7.0}) {
        // a small circle from four Bézier arcs
        const double cx = sx - 9, cy = kPageHeight - (sy + dy), r = 3.6, k = r * 0.5523;
        c.raw(num(cx + r) + " " + num(cy) + " m " + num(cx + r) + " " + num(cy + k) + " " + num(cx + k) + " " +
              num(cy + r) + " " + num(cx) + " " + num(cy + r) + " c " + num(cx - k) + " " + num(cy + r) + " " +
              num(cx - r) + " " + num(cy + k) + " " + num(cx - r) + " " + num(cy) + " c " + num(cx - r) + " " +
              num(cy - k) + " " + num(cx - k) + " " + num(cy - r) + " " + num(cx) + " " + num(cy - r) + " c " +
              num(cx + k) + " " + num(cy - r) + " " + num(cx + r) + " " + num(cy - k) + " " + num(cx + r) + " " +
              num(cy) + " c S");
    }
    c.raw("Q");
}

// Logos, product name and heading; `top` is the top of the logos.
void header(Canvas& c, double top) {
    documentLogo(c, kMargin, top, 54);
    folderLogo(c, kPageWidth - kMargin - 54 * 1.2, top, 54);
    c.fillGrey(0.1);
    c.centered("PDF-Zerlino", top + 38, Font::Bold, 32);
    c.fillGrey(0.25);
    c.centered("Dokumententrennung", top + 86, Font::Bold, 22);
    c.fillGrey(0);
}

// The QR code of `content` as filled rectangles, centered, with a quiet zone
// of four modules and a dashed frame around it. Returns the bottom of the frame.
double qrCode(Canvas& c, const std::string& content, double top) {
    // Level H: a smudged or stamped-over print still reads.
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                   .setMargin(0)
                                   .setEccLevel(8)
                                   .encode(content, 0, 0);
    const double module = kQrSide / m.width();
    const double quiet = 4 * module;
    const double frame = kQrSide + 2 * quiet;
    const double fx = (kPageWidth - frame) / 2;

    c.raw("q");
    c.lineWidth(1);
    c.strokeGrey(0.55);
    c.raw("[5 4] 0 d");
    c.rect(fx, top, frame, frame);
    c.raw("S Q");

    const double x0 = fx + quiet, y0 = top + quiet;
    for (int y = 0; y < m.height(); ++y) {
        // one rectangle per run of dark modules in a row
        for (int x = 0; x < m.width();) {
            if (!m.get(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < m.width() && m.get(end, y)) ++end;
            c.rect(x0 + x * module, y0 + y * module, (end - x) * module, module);
            x = end;
        }
    }
    c.raw("0 g f");
    return top + frame;
}

// A light box with a coloured bar at its left: "Tipp:" and the advice.
void tipBox(Canvas& c, double top, const std::string& lead, const std::string& advice) {
    const double x = kMargin + 20, w = kPageWidth - 2 * x;
    const std::vector<std::string> lines = wrap(advice, Font::Regular, 11.5, w - 40);
    const double h = 40 + 15 * lines.size();
    c.fillRgb(0.95, 0.97, 1.0);
    c.rect(x, top, w, h);
    c.raw("f");
    c.fillRgb(0.13, 0.45, 0.78);
    c.rect(x, top, 4, h);
    c.raw("f");
    c.fillGrey(0.1);
    c.text("Tipp:", x + 20, top + 22, Font::Bold, 12);
    c.text(lead, x + 20 + textWidth("Tipp: ", Font::Bold, 12), top + 22, Font::Regular, 12);
    for (size_t i = 0; i < lines.size(); ++i) c.text(lines[i], x + 20, top + 42 + 15 * i, Font::Regular, 11.5);
    c.fillGrey(0);
}

void controlCode(Canvas& c, const std::string& code, double top) {
    c.fillGrey(0.25);
    c.centered("Steuercode für OCR-Erkennung:", top, Font::Regular, 13);
    c.fillGrey(0);
    c.centered(code, top + 36, Font::Mono, 28);
}

std::string standardSheet() {
    Canvas c;
    header(c, 48);
    const std::string intro =
        "Legen Sie dieses Trennblatt zwischen zwei Dokumente in Ihren Scanner. PDF-Zerlino erkennt den "
        "untenstehenden Code automatisch und teilt Ihren Scanvorgang präzise in separate PDF-Dateien auf.";
    double y = 178;
    for (const auto& line : wrap(intro, Font::Regular, 12.5, kPageWidth - 2 * kMargin - 40)) {
        c.centered(line, y, Font::Regular, 12.5);
        y += 17;
    }
    const double qrBottom = qrCode(c, kStandardQr, y + 6);
    controlCode(c, kStandardCode, qrBottom + 32);
    tipBox(c, qrBottom + 92, "Für eine fehlerfreie Erkennung:",
           "Bitte in hoher Qualität und beidseitig (Duplex) drucken, damit am Anfang und Ende der "
           "getrennten Dokumente keine leeren Seiten zurückbleiben.");
    // The header once more at the foot, upside down, so the sheet reads the
    // same whichever way round it lies in the scanner.
    c.raw("q -1 0 0 -1 " + num(kPageWidth) + " " + num(kPageHeight) + " cm");
    header(c, 48);
    c.raw("Q");
    return c.ops;
}

std::string traySheet(int tray) {
    Canvas c;
    header(c, 48);
    c.centered("Ablage " + std::to_string(tray), 196, Font::Bold, 40);

    const std::string label = "Eigene Bezeichnung:";
    const double labelWidth = textWidth(label, Font::Regular, 14);
    c.text(label, kMargin, 246, Font::Regular, 14);
    const double fieldX = kMargin + labelWidth + 10;
    c.fillRgb(1.0, 0.97, 0.80);
    c.rect(fieldX, 224, kPageWidth - kMargin - fieldX, 30);
    c.raw("f");
    c.raw("q 0.5 G 0.8 w");
    c.moveTo(fieldX, 254);
    c.lineTo(kPageWidth - kMargin, 254);
    c.raw("S Q");

    c.raw("q 0.75 G 0.6 w");
    c.moveTo(kMargin, 280);
    c.lineTo(kPageWidth - kMargin, 280);
    c.raw("S Q");
    c.fillGrey(0);

    // The analysis gives the tray to the document that ends before a
    // separator sheet, so the sheet goes behind its document.
    double y = 306;
    c.fillGrey(0.15);
    for (const auto& line : wrap("Legen Sie dieses Blatt direkt hinter das Dokument, das in dieser Ablage "
                                 "gespeichert werden soll. PDF-Zerlino trennt den Scan hier und legt das "
                                 "Dokument davor in den Ordner der Ablage.",
                                 Font::Regular, 12, kPageWidth - 2 * kMargin - 40)) {
        c.centered(line, y, Font::Regular, 12);
        y += 16;
    }
    c.fillGrey(0);

    const std::string code = trayCode(tray);
    const double qrBottom = qrCode(c, code, y + 4);
    tipBox(c, qrBottom + 26, "Für eine fehlerfreie Erkennung:",
           "Bitte in hoher Qualität und beidseitig (Duplex) drucken.");
    controlCode(c, code, qrBottom + 140);
    return c.ops;
}

void addPage(QPDF& pdf, const std::string& content) {
    QPDFObjectHandle fonts = QPDFObjectHandle::parse(
        "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
        "   /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"
        "   /F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >> >>");
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 " + num(kPageWidth) + " " + num(kPageHeight) + "] >>"));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.pdf>\n", argv[0]);
        return 2;
    }
    try {
        QPDF pdf;
        pdf.emptyPDF();
        const std::string standard = standardSheet();
        addPage(pdf, standard);
        addPage(pdf, standard);
        for (int tray = 1; tray <= kTrayCount; ++tray) addPage(pdf, traySheet(tray));

        QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("PDF-Zerlino Trennseiten"));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString("PDF-Zerlino"));
        pdf.getTrailer().replaceKey("/Info", info);

        QPDFWriter writer(pdf, argv[1]);
        writer.setDeterministicID(true);
        writer.write();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_separator_sheets: %s\n", e.what());
        return 1;
    }
    return 0;
}
