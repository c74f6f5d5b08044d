// Which turn sets a page upright: scans of a letter fed in each of the four
// directions, stored as a grey JPEG, a colour JPEG and a black-and-white
// fax page (G4), each with the turn expected; pages that must keep their
// turn (a table, a photo, a page of numbers, a blank page); and native text
// that runs upside down or sideways.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/detect/rotate.h"
#include "core/pdf/pdf_document.h"
#include "core/util/files.h"
#include "support/pdf_fixture.h"
#include "support/scan_images.h"
#include "support/test_ocr.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace zerlino::testimg;

// `img` turned clockwise by quarter turns.
image::RgbaImage turnedClockwise(const image::RgbaImage& img, int quarters) {
    image::RgbaImage out = img;
    for (int q = 0; q < quarters % 4; ++q) {
        image::RgbaImage next = *image::makeImage(out.height, out.width);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                for (int c = 0; c < 4; ++c)
                    next.pixels[(static_cast<size_t>(x) * next.width + (out.height - 1 - y)) * 4 + c] =
                        out.pixels[(static_cast<size_t>(y) * out.width + x) * 4 + c];
        out = std::move(next);
    }
    return out;
}

const std::vector<std::string>& letterLines() {
    static const std::vector<std::string> lines = {
        "Stadtwerke Aachen - Lombardenstrasse 12 - 52070 Aachen", "", "Frau Petra Hoffmann", "Kaiserplatz 7",
        "52062 Aachen", "", "Rechnung Nr. 2024-0815          Datum: 12.03.2024", "",
        "Sehr geehrte Frau Hoffmann,", "fuer die Belieferung mit Strom und Wasser im Zeitraum Januar bis Maerz",
        "berechnen wir Ihnen die folgenden Betraege. Bitte ueberweisen Sie den Gesamtbetrag",
        "innerhalb von vierzehn Tagen auf das unten genannte Konto der Sparkasse Aachen.",
        "Bei Fragen erreichen Sie uns montags bis freitags von acht bis sechzehn Uhr.", "",
        "Mit freundlichen Gruessen", "Ihre Stadtwerke Aachen"};
    return lines;
}

// The letter as a 300 dpi scan: a little skew, noise, JPEG artefacts; in
// colour with a red letterhead bar and a blue logo.
image::RgbaImage scannedLetter(bool colour) {
    image::RgbaImage page = renderTextPage(letterLines(), 11, 300);
    if (colour) {
        fillRect(page, 150, 60, 1900, 40, 200, 30, 30);
        fillRect(page, 2100, 150, 220, 220, 30, 60, 180);
    }
    return scanLook(page, 0.8, 14, 70);
}

PdfPage stored(const image::RgbaImage& img, Store store) { return storedPage(img, store, 75); }

int64_t turnOf(const fs::path& folder, const std::string& name, const PdfPage& page) {
    const fs::path file = folder / (name + ".pdf");
    writeFile(file, makePdf({page}));
    PdfDocument doc(file.string());
    auto engine = testOcrEngine()();
    EXPECT_TRUE(engine.has_value());
    auto turn = uprightTurn(doc, 1, engine ? *engine : nullptr);
    EXPECT_TRUE(turn.has_value()) << name << ": " << (turn ? "" : turn.error().text);
    return turn ? *turn : -1;
}

TEST(UprightByContent, ScansInFourDirections) {
    auto dir = TempDir::create("upright-");
    ASSERT_TRUE(dir.has_value());
    struct Kind {
        const char* name;
        Store store;
    };
    const Kind kinds[] = {{"grey JPEG", Store::GreyJpeg}, {"colour JPEG", Store::ColourJpeg}, {"fax G4", Store::Fax}};
    for (const Kind& kind : kinds) {
        const image::RgbaImage upright = scannedLetter(kind.store == Store::ColourJpeg);
        for (int quarters = 0; quarters < 4; ++quarters) {
            // Fed turned clockwise by q quarters: upright after the rest of the circle.
            const int64_t expected = (4 - quarters) % 4 * 90;
            const std::string name = std::string(kind.name) + " fed " + std::to_string(quarters * 90);
            EXPECT_EQ(turnOf(dir->path(), "scan" + std::to_string(quarters) + std::to_string(int(kind.store)),
                             stored(turnedClockwise(upright, quarters), kind.store)),
                      expected)
                << name;
        }
    }
}

TEST(UprightByContent, PagesThatKeepTheirTurn) {
    auto dir = TempDir::create("upright-");
    ASSERT_TRUE(dir.has_value());
    const int w = 2480, h = 3508;
    // A ruled table with short numeric cells.
    image::RgbaImage table = paper(w, h);
    for (int y = 300; y <= 3100; y += 140) fillRect(table, 200, y, 2080, 4, 40, 40, 40);
    for (int x = 200; x <= 2280; x += 416) fillRect(table, x, 300, 4, 2800, 40, 40, 40);
    // A photo: soft shapes of colour, no letters.
    image::RgbaImage photo = paper(w, h, 200);
    for (int i = 0; i < 12; ++i)
        fillRect(photo, 100 + i * 170, 200 + (i * 613) % 2600, 600, 500, static_cast<uint8_t>(40 + i * 15),
                 static_cast<uint8_t>(120 + (i * 37) % 100), static_cast<uint8_t>(200 - i * 10));
    // A page of numbers only.
    std::vector<std::string> numbers;
    for (int r = 0; r < 30; ++r) numbers.push_back(std::to_string(10000 + r * 7919) + "   " + std::to_string(r * 31) +
                                                   ",00   " + std::to_string(4711 + r));
    const image::RgbaImage numbersPage = scanLook(renderTextPage(numbers, 10, 300), 0.5, 10, 70);
    const image::RgbaImage blank = scanLook(paper(w, h), 0.3, 8, 70);
    const std::pair<const char*, image::RgbaImage> pages[] = {
        {"table", scanLook(table, 0.4, 10, 70)}, {"photo", photo}, {"numbers", numbersPage}, {"blank", blank}};
    for (const auto& [name, img] : pages) {
        EXPECT_EQ(turnOf(dir->path(), name, stored(img, Store::GreyJpeg)), 0) << name;
        EXPECT_EQ(turnOf(dir->path(), std::string(name) + "-fax", stored(img, Store::Fax)), 0) << name << " (fax)";
    }
}

// Native text takes the direction its characters run in; a page with a
// /Rotate of its own keeps the correction of that entry alone.
TEST(UprightByContent, NativeTextByItsDirection) {
    auto dir = TempDir::create("upright-");
    ASSERT_TRUE(dir.has_value());
    struct Case {
        const char* name;
        const char* matrix;  // text matrix a b c d of the lines
        int rotate;
        int64_t expected;
    };
    const Case cases[] = {
        {"upright", "1 0 0 1 72 700", 0, 0},
        {"upside down", "-1 0 0 -1 520 140", 0, 180},
        {"top to bottom", "0 -1 1 0 100 760", 0, 270},
        {"bottom to top", "0 1 -1 0 500 80", 0, 90},
        {"upside down under its own /Rotate", "-1 0 0 -1 520 140", 180, 0},
    };
    for (const Case& c : cases) {
        fixture::PdfBuilder pdf;
        auto& page = pdf.page().text(" ", 10, 10);  // puts Helvetica into the resources
        page.raw(std::string("BT /FHelv 12 Tf ") + c.matrix +
                 " Tm (Rechnung Nr. 2024-0815 fuer die Lieferung vom Maerz) Tj 0 -20 Td "
                 "(Sehr geehrte Damen und Herren, wir danken fuer Ihren Auftrag.) Tj ET");
        if (c.rotate) page.rotate(c.rotate);
        const fs::path file = pdf.writeTo(dir->path() / (std::string("native-") + std::to_string(&c - cases) + ".pdf"));
        PdfDocument doc(file.string());
        auto turn = uprightTurn(doc, 1, nullptr);
        ASSERT_TRUE(turn.has_value()) << c.name;
        EXPECT_EQ(*turn, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zerlino
