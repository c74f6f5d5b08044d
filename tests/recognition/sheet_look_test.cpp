// Which scanned pages OCR must read for the marker: every marker sheet (the
// program's printed sheets and sheets typed by users, their codes damaged or
// missing) in every way a scanner gives them back, and none of the pages of
// content whose lines stand close (letters, invoices, forms, tables, small
// print), which the look alone rules out. Then a batch read by the analysis
// with the look and without it: the same documents, fewer pages read.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/analysis/analyze.h"
#include "core/detect/sheet_look.h"
#include "core/ocr/ocr_cache.h"
#include "core/pdf/pdf_document.h"
#include "core/util/files.h"
#include "support/scan_images.h"
#include "support/test_ocr.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace zerlino::testimg;

// ---- pages as offices print them -----------------------------------------

struct Line {
    double size;  // points; 0 for a gap of `x` points
    double x;     // from the left edge in points; -1 centres the line
    std::string text;
    bool bold = false;
};

// The lines typeset top down on an A4 page in Helvetica, rendered at `dpi`.
image::RgbaImage typeset(const std::vector<Line>& lines, const fs::path& folder, int dpi) {
    // Each line with text becomes its own BT…ET text object, and every BT resets the text
    // position, so the Td that follows places the line at absolute page coordinates; balanced
    // parentheses in the text, as in "(Stand 01/2024)", are valid inside a PDF literal string.
    std::string ops;
    // Baselines are measured in points from the bottom of the 841.92-point A4 page, so the first
    // line starts about 42 points below the top edge before its own drop.
    double y = 800;
    for (const Line& l : lines) {
        if (l.size == 0) {
            // A gap line draws nothing: its `x` is the vertical space in points, so {0, 24, ""}
            // moves the next baseline 24 points lower.
            y -= l.x;
            continue;
        }
        // The baseline drops by 1.3 times the font size, so 10.5 pt body text sits 13.65 points
        // apart and 6.5 pt small print 8.45 points apart.
        y -= l.size * 1.3;
        // Centring guesses the text width as half the size per character: a 10-character line at
        // 20 pt is taken as 100 points wide, giving x = (595.32 - 100) / 2 = 247.66.
        const double x = l.x >= 0 ? l.x : (595.32 - 0.5 * l.size * static_cast<double>(l.text.size())) / 2;
        ops += "BT " + std::string(l.bold ? "/F2 " : "/F1 ") + std::to_string(l.size) + " Tf " + std::to_string(x) +
               " " + std::to_string(y) + " Td (" + l.text + ") Tj ET\n";
    }
    // emptyPDF gives a document without pages, so the single page built below becomes page 1,
    // which the render call asks for.
    QPDF pdf;
    pdf.emptyPDF();
    // The two fonts are standard Type1 fonts with WinAnsi encoding and are not embedded, so the
    // fixture texts spell umlauts as "ue", "oe" and "ae" to stay in plain ASCII.
    auto page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 595.32 841.92] /Resources << /Font << "
        "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
        "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >> >> >> >>");
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, ops));
    // addPage needs the page as an indirect object; false appends it after the existing pages, and
    // there are none yet.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    // The same file name is used on every call and overwritten each time; it is rendered before
    // the function returns, so calls made one after another do not disturb each other.
    const fs::path file = folder / "typeset.pdf";
    QPDFWriter writer(pdf, file.c_str());
    writer.write();
    return renderPdfPage(file.string(), 1, dpi);
}

// A business letter: letterhead, address block, eleven 10.5 pt body lines, a signature, then a
// 150-point gap before a 7.5 pt footer, so there are long stretches of evenly spaced lines.
std::vector<Line> letter() {
    std::vector<Line> l = {{15, 56, "Hausverwaltung Lindner GmbH", true},
                           {8, 56, "Am Stadtpark 2 - 90402 Nuernberg - Telefon 0911 123456"},
                           {0, 30, ""},
                           {10.5, 56, "Herrn"},
                           {10.5, 56, "Peter Sander"},
                           {10.5, 56, "Dezemberweg 5"},
                           {10.5, 56, "90403 Nuernberg"},
                           {0, 24, ""},
                           {10, 400, "Nuernberg, 2. Dezember 2024"},
                           {11, 56, "Nebenkostenabrechnung 2023 - Ihre Rueckfrage vom 25. November", true},
                           {0, 10, ""},
                           {10.5, 56, "Sehr geehrter Herr Sander,"}};
    const char* body[] = {
        "vielen Dank fuer Ihr Schreiben. Die Unterlagen zur Abrechnung liegen in unserem Buero",
        "bereit; Sie koennen sie dienstags und donnerstags zwischen 9 und 12 Uhr einsehen.",
        "Die Position Hausmeisterdienst wurde nach der Wohnflaeche umgelegt, die Position",
        "Gartenpflege nach Miteigentumsanteilen, wie es die Teilungserklaerung vorsieht.",
        "Die Kosten fuer den Winterdienst sind gegenueber dem Vorjahr gestiegen, weil der",
        "Dienstleister gewechselt hat; der neue Vertrag laeuft zunaechst bis Ende 2025.",
        "Eine Kopie der Rechnungen legen wir bei. Bitte heften Sie dieses Schreiben zu Ihren",
        "Unterlagen. Sollten Sie weitere Fragen haben, rufen Sie uns gerne an oder schreiben",
        "Sie uns eine E-Mail; wir melden uns innerhalb einer Woche bei Ihnen zurueck.",
        "Die Nachzahlung in Hoehe von 214,37 EUR buchen wir am 15. Januar von Ihrem Konto ab,",
        "sofern Sie uns nichts anderes mitteilen. Der neue Abschlag betraegt 185,00 EUR."};
    for (const char* b : body) l.push_back({10.5, 56, b});
    l.insert(l.end(), {{0, 12, ""},
                       {10.5, 56, "Mit freundlichen Gruessen"},
                       {0, 30, ""},
                       {10.5, 56, "Sabine Lindner"},
                       {0, 150, ""},
                       {7.5, 56, "Postbank Nuernberg - IBAN DE44 7601 0085 0987 6543 21 - BIC PBNKDEFF"},
                       {7.5, 56, "Geschaeftsfuehrerin: Sabine Lindner - Amtsgericht Nuernberg HRB 4711"}});
    return l;
}

// An invoice whose 22 item rows are set 12.35 points apart, a dense table between the header and
// the totals.
std::vector<Line> invoice() {
    std::vector<Line> l = {{15, 56, "Mueller & Soehne GmbH", true},
                           {8, 56, "Industriestrasse 14 - 50667 Koeln"},
                           {0, 24, ""},
                           {10.5, 56, "Schaefer Bueroservice KG"},
                           {10.5, 56, "Lindenallee 3"},
                           {10.5, 56, "80331 Muenchen"},
                           {0, 24, ""},
                           {16, 56, "Rechnung", true},
                           {10, 56, "Rechnungsnummer: 2024-0815        Datum: 12.03.2024"},
                           {10, 56, "Kundennummer: 10023        Lieferdatum: 08.03.2024"},
                           {0, 10, ""},
                           {9.5, 56, "Pos  Artikel                           Menge   Einzelpreis      Gesamt"}};
    // The modular arithmetic makes every row different: for i = 1 the row reads quantity 2, unit
    // price 5,95 EUR, total 21,40 EUR.
    for (int i = 1; i <= 22; ++i)
        l.push_back({9.5, 56,
                     std::to_string(i) + "    Artikel " + std::to_string(1000 + i * 37) + " Bueromaterial    " +
                         std::to_string(i % 7 + 1) + "     " + std::to_string(i * 3 % 17 + 2) + ",95 EUR     " +
                         std::to_string(i * 11 % 90 + 10) + ",40 EUR"});
    l.insert(l.end(), {{0, 10, ""},
                       {9.5, 300, "Nettobetrag:     1.150,58 EUR"},
                       {9.5, 300, "USt. 19 %:         218,61 EUR"},
                       {9.5, 300, "Rechnungsbetrag: 1.369,19 EUR", true},
                       {0, 20, ""},
                       {10, 56, "Zahlbar innerhalb von 14 Tagen ohne Abzug auf das unten genannte Konto."},
                       {0, 60, ""},
                       {7.5, 56, "Sparkasse KoelnBonn - IBAN DE12 3705 0198 0012 3456 78 - BIC COLSDE33XXX"}});
    return l;
}

// A form to be filled in by hand, its rows `gap` points apart.
std::vector<Line> form(double gap) {
    // The row spacing comes from `gap`: each row advances 13 points and the gap line after it adds
    // `gap`, so form(2) puts the rows 15 points apart.
    std::vector<Line> l = {{14, 56, "Antrag auf Erstattung von Reisekosten", true},
                           {9, 56, "Formular RK-3 (Stand 01/2024)"},
                           {0, 20, ""}};
    const char* rows[] = {"Name, Vorname: ______________________________  Personal-Nr.: __________",
                          "Abteilung:     ______________________________  Kostenstelle: __________",
                          "Reiseziel:     ______________________________  Zweck: _________________",
                          "Beginn (Datum/Uhrzeit): __________________  Ende: ____________________",
                          "[ ] Bahn 2. Klasse    [ ] Pkw (0,30 EUR/km)    [ ] Flug    [ ] Taxi",
                          "[ ] Uebernachtung mit Fruehstueck    [ ] Tagegeld    [ ] Nebenkosten",
                          "Fahrtkosten: ____________ EUR     Uebernachtung: ____________ EUR",
                          "Verpflegung: ____________ EUR     Sonstiges:     ____________ EUR",
                          "Belege sind im Original beizufuegen. Auszahlung auf das Gehaltskonto.",
                          "Bemerkungen: ________________________________________________________",
                          "_____________________________________________________________________",
                          "_____________________________________________________________________",
                          "Datum, Unterschrift Antragsteller  __________________________________",
                          "Genehmigt (Vorgesetzte/r)          __________________________________",
                          "Sachlich richtig (Buchhaltung)     __________________________________",
                          "Angewiesen am ______________  Betrag ______________  Zeichen ________"};
    // Every row is followed by its own gap line, so the spacing stays the same all the way down
    // the form.
    for (const char* r : rows) l.insert(l.end(), {{10, 56, r}, {0, gap, ""}});
    return l;
}

// Two columns of 6.5 pt terms and conditions, the lines set tight.
std::vector<Line> smallPrint() {
    // There are 90 tight lines at 6.5 pt after the 9 pt heading; the last baseline lands at 800 -
    // 11.7 - 90 * 8.45 = 27.8 points, which is still on the page.
    std::vector<Line> l = {{9, 56, "Allgemeine Geschaeftsbedingungen", true}};
    // Clause numbers count six items per section: i = 7 gives "Ziffer 2.2".
    for (int i = 0; i < 90; ++i)
        l.push_back({6.5, 56,
                     "Ziffer " + std::to_string(i / 6 + 1) + "." + std::to_string(i % 6 + 1) +
                         " Der Auftragnehmer haftet fuer Vorsatz und grobe Fahrlaessigkeit nach den gesetzlichen "
                         "Bestimmungen; im Uebrigen ist die Haftung ausgeschlossen."});
    return l;
}

std::vector<Line> numbers() {
    std::vector<Line> l = {{12, 56, "Zaehlerstaende 2024", true}, {0, 10, ""}};
    // The fixed seed makes the table the same on every run; rng() % 89999 + 10000 always gives a
    // five-digit number from 10000 to 99998.
    std::mt19937 rng(5);
    for (int r = 0; r < 40; ++r) {
        std::string row;
        for (int c = 0; c < 8; ++c) row += std::to_string(10000 + rng() % 89999) + "    ";
        l.push_back({10, 56, row});
    }
    return l;
}

// A marker sheet typed by a user: a headline and the marker, far apart.
std::vector<Line> typedSheet(const std::string& headline, const std::string& marker, double size) {
    // The headline is centred 60 points below the start and the marker is centred 300 points below
    // the headline, so the page holds only two short lines with a wide empty space between them.
    return {{0, 60, ""}, {20, -1, headline, true}, {0, 300, ""}, {size, -1, marker}};
}

// ---- the scanner's look --------------------------------------------------

image::RgbaImage upsideDown(const image::RgbaImage& img) {
    // A turn of 180 degrees reverses the order of the pixels: this treats the buffer as width *
    // height contiguous 4-byte RGBA pixels and copies pixel n-1-i to position i.
    image::RgbaImage out = img;
    const size_t n = static_cast<size_t>(img.width) * img.height;
    for (size_t i = 0; i < n; ++i)
        std::copy_n(img.pixels.data() + (n - 1 - i) * 4, 4, out.pixels.data() + i * 4);
    return out;
}

image::RgbaImage sideways(const image::RgbaImage& img) {
    // The output swaps width and height; input pixel (x, y) goes to row x, column height-1-y, so
    // the top-left corner ends up top-right, a quarter turn clockwise.
    image::RgbaImage out = *image::makeImage(img.height, img.width);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            std::copy_n(img.row(y) + x * 4, 4, out.row(x) + (img.height - 1 - y) * 4);
    return out;
}

// A box blur of `radius` pixels, rows then columns.
image::RgbaImage blurred(const image::RgbaImage& img, int radius) {
    image::RgbaImage out = img;
    // One pass averages each colour channel over up to 2 * radius + 1 neighbours along a row or a
    // column; at the edges `n` counts only the neighbours inside the image, so border pixels
    // average fewer values; alpha is left as it is.
    auto pass = [&](image::RgbaImage& dst, const image::RgbaImage& src, bool rows) {
        const int len = rows ? src.width : src.height, count = rows ? src.height : src.width;
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < len; ++i)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0, n = 0;
                    for (int j = std::max(0, i - radius); j <= std::min(len - 1, i + radius); ++j, ++n)
                        sum += rows ? src.row(k)[j * 4 + c] : src.row(j)[k * 4 + c];
                    (rows ? dst.row(k)[i * 4 + c] : dst.row(i)[k * 4 + c]) = static_cast<uint8_t>(sum / n);
                }
    };
    // The horizontal pass writes into tmp and the vertical pass reads tmp and writes into out;
    // reading and writing the same buffer in one pass would mix already blurred neighbours into
    // later averages.
    image::RgbaImage tmp = img;
    pass(tmp, img, true);
    pass(out, tmp, false);
    return out;
}

// Light that falls off towards one edge (to `darkest` of full) and tinted
// paper (multiplied per channel).
image::RgbaImage unevenLight(const image::RgbaImage& img, double darkest, double r = 1, double g = 1, double b = 1) {
    image::RgbaImage out = img;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Light falls off linearly along x + 0.5y: it is 1.0 at the top-left corner and
            // reaches `darkest` at the bottom-right, so with darkest 0.8 a pixel halfway along is
            // lit at 0.9.
            const double light = 1.0 - (1.0 - darkest) * (x + 0.5 * y) / (img.width + 0.5 * img.height);
            uint8_t* p = out.row(y) + x * 4;
            const double tint[3] = {r, g, b};
            // The tint multiplies each channel separately, for example 0.82 on blue gives
            // yellowish paper, and clamp keeps the product within the byte range.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(p[c] * light * tint[c], 0.0, 255.0));
        }
    return out;
}

// A scratch of `width` pixels across the sheet from (x0, y0) to (x1, y1) in
// shares of the page: the code of a sheet folded or scuffed.
void scratch(image::RgbaImage& img, double x0, double y0, double x1, double y1, int width) {
    // The line is stamped as 2001 near-white squares at evenly spaced fractions t from 0 to 1,
    // which is dense enough that a 10- to 14-pixel scratch stays unbroken at 300 dpi.
    for (int i = 0; i <= 2000; ++i) {
        const double t = i / 2000.0;
        const int x = static_cast<int>((x0 + (x1 - x0) * t) * img.width);
        const int y = static_cast<int>((y0 + (y1 - y0) * t) * img.height);
        fillRect(img, x - width / 2, y - width / 2, width, width, 250, 250, 250);
    }
}

PdfPage stored(const image::RgbaImage& img, Store store) {
    // Colour JPEG pages are stored with 80 as the third argument of storedPage, every other store
    // with 70.
    return storedPage(img, store, store == Store::ColourJpeg ? 80 : 70);
}

// The program's sheets are taken from the build folder; the first test asserts the file exists.
// Page 1 is the standard sheet, and tray sheet k is page k + 2, as the cases below use it (tray 1
// on page 3, tray 6 on page 8).
fs::path programSheets() { return fs::path(ZERLINO_BUILD_DIR) / "separator_sheets.pdf"; }

struct Case {
    std::string name;
    // The page builder gets the temporary folder because typeset writes its intermediate PDF
    // there.
    std::function<image::RgbaImage(const fs::path&)> page;
    Store store;
    // The expectation the test compares against mayBeMarkerSheet: true means the page must be
    // passed on to OCR.
    bool mayBeSheet;  // OCR must read it
};

std::vector<Case> cases() {
    // Both helpers return builders instead of images, so each page is rendered only when a test
    // calls it; `typed` captures the lines by value so the builder outlives the call that made it.
    auto sheet = [](int n, int dpi) {
        return [=](const fs::path&) { return renderPdfPage(programSheets().string(), n, dpi); };
    };
    auto typed = [](std::vector<Line> lines, int dpi) {
        return [=](const fs::path& dir) { return typeset(lines, dir, dpi); };
    };
    return {
        // The program's sheets: the standard sheet and tray sheets.
        {"standard sheet, grey, turned", [=](auto d) { return scanLook(sheet(1, 300)(d), 1.2, 10, 70); },
         Store::GreyJpeg, true},
        {"standard sheet, upside down, blurred, uneven light",
         [=](auto d) { return upsideDown(unevenLight(blurred(scanLook(sheet(1, 300)(d), -0.7, 8, 75), 1), 0.8)); },
         Store::GreyJpeg, true},
        {"standard sheet, code scratched, fax", [=](auto d) {
             // The two scratches cross the middle band of the page, from 40 to 70 % of its height,
             // where the sheet's code is expected to be damaged.
             auto img = scanLook(sheet(2, 300)(d), 0.5, 6, 80);
             scratch(img, 0.2, 0.45, 0.8, 0.65, 14);
             scratch(img, 0.3, 0.7, 0.7, 0.4, 10);
             return img;
         },
         Store::Fax, true},
        {"tray sheet 1, colour paper, uneven light",
         [=](auto d) { return unevenLight(scanLook(sheet(3, 300)(d), -0.9, 10, 75), 0.85, 1.0, 0.95, 0.82); },
         Store::ColourJpeg, true},
        {"tray sheet 6, fax at 200 dpi", [=](auto d) { return scanLook(sheet(8, 200)(d), 1.5, 12, 70); }, Store::Fax,
         true},
        {"tray sheet 4, sideways", [=](auto d) { return sideways(scanLook(sheet(6, 300)(d), 0.4, 8, 75)); },
         Store::GreyJpeg, true},
        // Sheets typed by users.
        {"typed sheet, grey",
         [=](auto d) { return scanLook(typed(typedSheet("TRENNBLATT", "$DEZEDUDUDI$", 16), 300)(d), 0.8, 10, 70); },
         Store::GreyJpeg, true},
        {"typed sheet, upside down, blurred",
         [=](auto d) {
             const auto sheet = typed(typedSheet("TRENNBLATT", "$DEZEDUDUDI$", 13), 300)(d);
             return upsideDown(blurred(scanLook(sheet, -0.6, 10, 70), 1));
         },
         Store::GreyJpeg, true},
        {"typed tray sheet, fax",
         [=](auto d) {
             const auto sheet = typed(typedSheet("Ablage Steuerberater", "$DEZEDUDUDI$ABLAGE3$", 14), 200)(d);
             return scanLook(sheet, -1.1, 14, 70);
         },
         Store::Fax, true},
        // Pages of content.
        {"letter, grey, turned", [=](auto d) { return scanLook(typed(letter(), 300)(d), 1.5, 10, 70); },
         Store::GreyJpeg, false},
        {"letter, upside down, blurred, uneven light",
         [=](auto d) {
             return upsideDown(unevenLight(blurred(scanLook(typed(letter(), 300)(d), -1.0, 8, 70), 1), 0.8));
         },
         Store::GreyJpeg, false},
        {"invoice, colour",
         [=](auto d) { return unevenLight(scanLook(typed(invoice(), 300)(d), 0.6, 8, 75), 0.9, 1, 0.97, 0.9); },
         Store::ColourJpeg, false},
        {"invoice, fax at 200 dpi", [=](auto d) { return scanLook(typed(invoice(), 200)(d), -1.3, 12, 70); },
         Store::Fax, false},
        // A form's fill-in rules stand apart from its rows, which leaves few
        // lines close together: not told from a sheet, read by OCR.
        {"form, grey, noisy", [=](auto d) { return scanLook(typed(form(2), 300)(d), 1.0, 20, 60); }, Store::GreyJpeg,
         true},
        {"small print, blurred", [=](auto d) { return blurred(scanLook(typed(smallPrint(), 300)(d), 0.9, 8, 70), 1); },
         Store::GreyJpeg, false},
        {"table of numbers, fax, upside down",
         [=](auto d) { return upsideDown(scanLook(typed(numbers(), 300)(d), 0.7, 10, 70)); }, Store::Fax, false},
    };
}

TEST(SheetLook, MarkerSheetsAreReadAndPagesOfContentAreNot) {
    ASSERT_TRUE(fs::exists(programSheets())) << programSheets();
    auto dir = TempDir::create("sheet-look-");
    ASSERT_TRUE(dir);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir->path() / "page.pdf";
        // Every case overwrites the same page.pdf, stored the way the case's scanner would store
        // it.
        writeFile(file, makePdf({stored(c.page(dir->path()), c.store)}));
        PdfDocument doc(file.string());
        auto images = doc.pageImages(1);
        ASSERT_TRUE(images) << images.error().text;
        // The grey image and the dpi are both reduced by the same denominator, so the look printed
        // on failure is judged at the size the check itself uses.
        const int d = images->firstLookDenominator(0);
        auto grey = images->grey(0, d);
        ASSERT_TRUE(grey);
        const int shorter = std::min(images->image(0).width(), images->image(0).height());
        // The dpi comes from the shorter side over A4's 8.27-inch width: a 300 dpi scan is about
        // 2480 pixels wide, which gives 300, or 150 when d is 2.
        const int dpi = static_cast<int>(shorter / 8.27 + 0.5) / d;
        const SheetLook look = lookOfSheet(**grey, dpi);
        // The look is computed only for the failure message; the expectation itself asks
        // mayBeMarkerSheet on the page's images.
        EXPECT_EQ(mayBeMarkerSheet(*images), c.mayBeSheet)
            << "dense strips " << look.denseStrips << " of " << look.strips << ", most lines " << look.mostLines;
    }
}

TEST(SheetLook, NothingToJudgeMayBeASheet) {
    // A page with no images offers nothing to judge, so it must still go to OCR, and an empty grey
    // image must never count as a page of content.
    PageImages none(1, {});
    EXPECT_TRUE(mayBeMarkerSheet(none));
    EXPECT_FALSE(isPageOfContent(lookOfSheet(image::GreyImage{}, 150)));
}

// A batch of pages of content and marker sheets whose codes do not read,
// analysed in mode "auto" with smart names on (OCR on demand) and trays: the
// documents are those of reading every page, and only the sheets are read.
TEST(SheetLook, AnalysisFindsTheSameDocumentsReadingOnlyTheSheets) {
    auto dir = TempDir::create("sheet-look-batch-");
    ASSERT_TRUE(dir);
    std::vector<Case> all = cases();
    // The dereference assumes each batch name matches one case name exactly, character for
    // character.
    auto byName = [&](const std::string& name) {
        return *std::find_if(all.begin(), all.end(), [&](const Case& c) { return c.name == name; });
    };
    // The marker sheets sit on pages 2, 5 and 7; everything else is content that the look should
    // rule out.
    const std::vector<std::string> batch = {"letter, grey, turned",
                                            "standard sheet, code scratched, fax",
                                            "invoice, colour",
                                            "letter, upside down, blurred, uneven light",
                                            "typed tray sheet, fax",
                                            "small print, blurred",
                                            "typed sheet, grey",
                                            "table of numbers, fax, upside down"};
    std::vector<PdfPage> pages;
    for (const std::string& name : batch) {
        const Case c = byName(name);
        pages.push_back(stored(c.page(dir->path()), c.store));
    }
    const fs::path pdf = dir->path() / "Stapel.pdf";
    writeFile(pdf, makePdf(pages));

    AppConfig config;
    config.EnableSmartRenaming = true;
    config.CorrectOrientation = false;
    config.RemoveBlankPages = false;
    config.EnableTrayRouting = true;
    // Only tray 3 is configured, with the folder "steuer"; the batch expects the second document,
    // pages 3 to 4, which end just before the typed tray sheet on page 5, to get that folder.
    config.Trays = std::vector<TrayConfig>{{3, "Steuerberater", (dir->path() / "steuer").string(), true}};

    struct Run {
        std::vector<DocumentChunk> chunks;
        std::vector<int64_t> read;  // the pages the engine read, by the loop or ahead of it
    };
    // Each run reads afresh: the file is a new copy, so the OCR cache of the
    // process has none of its pages; afterwards the cache tells which it read.
    int copy = 0;
    // The copy under a new name gives each run a new file identity, and the OCR cache is looked up
    // by identity, so one run cannot take texts another run read.
    auto analyse = [&](bool look, int workers) -> Run {
        const fs::path file = dir->path() / ("Stapel-" + std::to_string(++copy) + ".pdf");
        fs::copy_file(pdf, file);
        Detectors det = makeDetectors(testOcrEngine(), workers);
        // Removing the look check makes the analysis read every page, which gives the documents to
        // compare against.
        if (!look) det.image.mayBeMarkerSheet = nullptr;
        Run run;
        auto chunks = analyzeWith(file.string(), "auto", 1, config, det, [](const std::string&) {}, [](int) {});
        EXPECT_TRUE(chunks) << (chunks ? "" : chunks.error().text);
        if (chunks) run.chunks = *chunks;
        // The cache is kept per engine, so it must be queried on the same engine the detectors
        // used.
        OcrEngine* engine = *testOcrEngine()();
        const auto id = fileIdentity(file.string());
        // If the file identity cannot be taken, the loop never runs and the empty list fails the
        // assertions that follow.
        for (int64_t p = 1; id && p <= static_cast<int64_t>(batch.size()); ++p)
            if (cachedOcrPage(*engine, *id, p)) run.read.push_back(p);
        return run;
    };
    const Run every = analyse(false, 1);
    // The baseline run must have read all eight pages, otherwise its documents are no reference.
    ASSERT_EQ(every.read.size(), batch.size());
    // Letter | sheet | invoice, letter | tray sheet | small print | sheet | table.
    ASSERT_EQ(every.chunks.size(), 4u);
    EXPECT_EQ(every.chunks[1].TargetFolder, (dir->path() / "steuer").string());

    // Running with one and with two workers checks that reading in parallel, ahead of the loop,
    // does not add pages to those read or change the documents.
    for (int workers : {1, 2}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const Run looked = analyse(true, workers);
        ASSERT_EQ(looked.chunks.size(), every.chunks.size());
        for (size_t i = 0; i < every.chunks.size(); ++i) {
            EXPECT_EQ(looked.chunks[i].StartPage, every.chunks[i].StartPage);
            EXPECT_EQ(looked.chunks[i].EndPage, every.chunks[i].EndPage);
            EXPECT_EQ(looked.chunks[i].Route, every.chunks[i].Route);
            EXPECT_EQ(looked.chunks[i].TargetFolder, every.chunks[i].TargetFolder);
        }
        // Pages 2, 5 and 7 are the sheets, so the look rules out all five pages of content.
        EXPECT_EQ(looked.read, (std::vector<int64_t>{2, 5, 7})) << "only the sheets are read by OCR";
    }
}

}  // namespace
}  // namespace zerlino
