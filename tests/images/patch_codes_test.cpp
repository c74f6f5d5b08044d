#define ZX_USE_UTF8 1
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "core/detect/patch_codes.h"
#include "core/image/image.h"
#include "core/pdf/page_images.h"
#include "core/pdf/pdf_document.h"
#include "support/scan_images.h"

using namespace zerlino;

namespace {

// ---- sheets as feeders return them ------------------------------------------

const PatchCode kAllCodes[] = {PatchCode::Patch1, PatchCode::Patch2, PatchCode::Patch3,
                               PatchCode::Patch4, PatchCode::Patch6, PatchCode::PatchT};

using testimg::drawPatch;
using testimg::patchSheet;

image::RgbaImage turned(const image::RgbaImage& src, int quarterTurnsClockwise) {
    image::RgbaImage out = src;
    for (int q = 0; q < quarterTurnsClockwise % 4; ++q) {
        image::RgbaImage next = image::makeImage(out.height, out.width).value();
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const uint8_t* s = out.row(y) + x * 4;
                uint8_t* d = next.row(x) + (out.height - 1 - y) * 4;
                std::copy(s, s + 4, d);
            }
        out = std::move(next);
    }
    return out;
}

struct Feeder {
    double skew = 0;       // degrees
    int noise = 0;         // +- grey levels
    int blur = 0;          // box blur radius in pixels
    double tonerLoss = 0;  // share of the ink gone in specks
    double stretch = 1.0;  // along the page
    bool colour = false;   // a light yellow sheet, scanned in colour
    int quality = 75;      // JPEG
};

// What a feeder makes of a printed sheet: turned a little, stretched along
// the feed, specks of lost toner, blur, noise, JPEG; in colour on coloured
// paper or in grey.
image::RgbaImage feed(const image::RgbaImage& sheet, const Feeder& f, uint32_t seed = 3) {
    image::RgbaImage img = sheet;
    std::mt19937 rng(seed);
    if (f.tonerLoss > 0)
        for (int y = 0; y + 2 < img.height; y += 2)
            for (int x = 0; x + 2 < img.width; x += 2)
                if (img.row(y)[x * 4] < 100 && (rng() % 1000) < f.tonerLoss * 1000)
                    testimg::fillRect(img, x, y, 2, 2, 235, 235, 235);
    if (f.stretch != 1.0) {
        auto out = image::makeImage(img.width, static_cast<int>(img.height * f.stretch)).value();
        for (int y = 0; y < out.height; ++y)
            std::copy(img.row(std::min(img.height - 1, static_cast<int>(y / f.stretch))),
                      img.row(std::min(img.height - 1, static_cast<int>(y / f.stretch))) + img.width * 4, out.row(y));
        img = std::move(out);
    }
    if (f.blur > 0) {
        // A box blur, along the rows and then the columns.
        const int r = f.blur;
        for (int pass = 0; pass < 2; ++pass) {
            auto out = img;
            const int outer = pass == 0 ? img.height : img.width, inner = pass == 0 ? img.width : img.height;
            auto at = [&](image::RgbaImage& im, int o, int i) -> uint8_t* {
                return pass == 0 ? im.row(o) + i * 4 : im.row(i) + o * 4;
            };
            for (int o = 0; o < outer; ++o)
                for (int i = r; i < inner - r; ++i) {
                    int sum = 0;
                    for (int k = -r; k <= r; ++k) sum += at(img, o, i + k)[0];
                    uint8_t* p = at(out, o, i);
                    p[0] = p[1] = p[2] = static_cast<uint8_t>(sum / (2 * r + 1));
                }
            img = std::move(out);
        }
    }
    // scanLook turns, adds noise and goes through JPEG (grey).
    img = testimg::scanLook(img, f.skew, f.noise, f.colour ? 95 : f.quality, seed);
    if (f.colour) {
        // Yellow paper: blue goes down where the paper is, ink stays dark.
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                uint8_t* p = img.row(y) + x * 4;
                p[2] = static_cast<uint8_t>(p[2] * 0.55);
                p[1] = static_cast<uint8_t>(p[1] * 0.93);
            }
        img = image::decodeImage(image::encodeJpeg(img, f.quality).value()).value();
    }
    return img;
}

// The codes a finding may stand for on a sheet fed any way round.
bool reads(const PatchFinding& f, PatchCode code) { return f.code == code || f.upsideDown == code; }

// ---- the table ------------------------------------------------------------

TEST(PatchCodes, EveryCodeInEveryOrientationThroughAFeeder) {
    struct Scan {
        const char* name;
        double dpi;
        Feeder feeder;
    };
    const Scan scans[] = {
        {"150 dpi clean", 150, {}},
        {"200 dpi skewed 2.5, noise", 200, {2.5, 20, 0, 0, 1.0, false, 60}},
        {"300 dpi skewed -4, blur, toner loss", 300, {-4, 10, 2, 0.08, 1.0, false, 70}},
        {"300 dpi colour, stretched 3 %", 300, {1.2, 12, 1, 0, 1.03, true, 70}},
        {"250 dpi photocopied twice (blur, toner loss, shrunk 2 %)", 250, {0.8, 25, 3, 0.12, 0.98, false, 50}},
    };
    for (const Scan& s : scans) {
        for (PatchCode code : kAllCodes) {
            const auto sheet = patchSheet(code, s.dpi);
            for (int q = 0; q < 4; ++q) {
                const auto scan = feed(turned(sheet, q), s.feeder, 11 + q);
                const auto found = findPatchCodes(image::greyOf(scan));
                const std::string what = std::string(s.name) + ", " + patchCodeName(code) + ", turned " +
                                         std::to_string(q * 90);
                ASSERT_FALSE(found.empty()) << what;
                for (const PatchFinding& f : found) EXPECT_TRUE(reads(f, code)) << what << ": read " << patchCodeName(f.code);
                // Top edge first (no turn, or a quarter turn clockwise: the top
                // edge is then on the right) reads the code itself.
                if (q <= 1) {
                    EXPECT_EQ(found[0].code, code) << what;
                }
                const bool palindrome = code == PatchCode::Patch2 || code == PatchCode::Patch4;
                EXPECT_EQ(found[0].upsideDown.has_value(), !palindrome) << what;
                EXPECT_EQ(found[0].barsAcross, q % 2 == 0) << what;
                const PageEdge expected[] = {PageEdge::Top, PageEdge::Right, PageEdge::Bottom, PageEdge::Left};
                EXPECT_EQ(found[0].edge, expected[q]) << what;
            }
        }
    }
}

TEST(PatchCodes, SheetSizesAndShortestBars) {
    struct Case {
        const char* name;
        image::RgbaImage sheet;
    };
    const Case cases[] = {
        {"Letter at 300 dpi", patchSheet(PatchCode::PatchT, 300, 2.5, true)},
        {"bars 0.75 in long at 200 dpi", patchSheet(PatchCode::Patch2, 200, 0.75)},
        {"600 dpi", patchSheet(PatchCode::Patch3, 600, 1.5)},
    };
    for (const Case& c : cases) {
        auto found = findPatchCodes(image::greyOf(feed(c.sheet, {1.5, 15, 0, 0, 1.0, false, 70})));
        EXPECT_FALSE(found.empty()) << c.name;
    }
}

// A code on a content page (a form with a patch printed in its margin) is
// found, and a patch on a page of another size keeps its real size.
TEST(PatchCodes, CodeInTheMarginOfAContentPage) {
    auto page = testimg::renderTextPage({"Antrag auf Auszahlung", "Name: Erika Mustermann", "Betrag: 1.234,56 EUR",
                                         "Datum: 17.12.2026"},
                                        14, 300);
    drawPatch(page, PatchCode::Patch2, 300, 0.3, 6.0, 1.2);  // in the left margin
    auto found = findPatchCodes(image::greyOf(feed(page, {0.7, 12, 1, 0.03, 1.0, false, 70})));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].code, PatchCode::Patch2);
    EXPECT_EQ(found[0].edge, PageEdge::Left);
}

// ---- pages that hold no code ---------------------------------------------------

image::RgbaImage ruledForm(double dpi) {
    auto img = testimg::paper(static_cast<int>(8.27 * dpi), static_cast<int>(11.69 * dpi));
    // Lines every 8 mm, a box of fields, a column rule.
    for (double y = 1.0; y < 10.5; y += 0.315) testimg::fillRect(img, int(0.8 * dpi), int(y * dpi), int(6.6 * dpi), 2, 40, 40, 40);
    for (double x = 0.8; x < 7.5; x += 1.65) testimg::fillRect(img, int(x * dpi), int(1.0 * dpi), 3, int(9.5 * dpi), 40, 40, 40);
    return img;
}

image::RgbaImage thickTable(double dpi) {
    auto img = testimg::paper(static_cast<int>(8.27 * dpi), static_cast<int>(11.69 * dpi));
    // Borders of 2 mm and 1 mm (the width of a narrow bar and less), cells of
    // 9 mm, a frame of 5 mm (the width of a wide bar) around it all.
    const int thick = int(0.08 * dpi), thin = int(0.04 * dpi);
    for (int r = 0; r <= 12; ++r)
        testimg::fillRect(img, int(1.0 * dpi), int((2.0 + r * 0.36) * dpi), int(6.0 * dpi), r % 3 ? thin : thick, 10, 10, 10);
    for (int c = 0; c <= 6; ++c)
        testimg::fillRect(img, int((1.0 + c * 1.0) * dpi), int(2.0 * dpi), c % 3 ? thin : thick, int(4.4 * dpi), 10, 10, 10);
    const int frame = int(0.2 * dpi);
    testimg::fillRect(img, int(0.5 * dpi), int(0.5 * dpi), int(7.3 * dpi), frame, 10, 10, 10);
    testimg::fillRect(img, int(0.5 * dpi), int(10.9 * dpi), int(7.3 * dpi), frame, 10, 10, 10);
    testimg::fillRect(img, int(0.5 * dpi), int(0.5 * dpi), frame, int(10.6 * dpi), 10, 10, 10);
    testimg::fillRect(img, int(7.6 * dpi), int(0.5 * dpi), frame, int(10.6 * dpi), 10, 10, 10);
    // A double frame: two 2 mm rules 2 mm apart, as some forms have.
    testimg::fillRect(img, int(1.0 * dpi), int(7.5 * dpi), int(6.0 * dpi), thick, 10, 10, 10);
    testimg::fillRect(img, int(1.0 * dpi), int(7.66 * dpi), int(6.0 * dpi), thick, 10, 10, 10);
    return img;
}

image::RgbaImage blackMargins(double dpi) {
    auto img = testimg::renderTextPage({"Sehr geehrte Damen und Herren,", "anbei die Unterlagen.", "Mit freundlichen Grüßen"},
                                       12, static_cast<int>(dpi));
    // A bad scan: black along the left and top edges with light streaks in
    // them, and a dark band where the lid did not close.
    testimg::fillRect(img, 0, 0, int(0.45 * dpi), img.height, 12, 12, 12);
    testimg::fillRect(img, 0, 0, img.width, int(0.3 * dpi), 12, 12, 12);
    for (int k = 0; k < 3; ++k) testimg::fillRect(img, int((0.1 + 0.1 * k) * dpi), 0, int(0.05 * dpi), img.height, 200, 200, 200);
    testimg::fillRect(img, img.width - int(0.25 * dpi), 0, int(0.25 * dpi), img.height, 30, 30, 30);
    return img;
}

image::RgbaImage shippingLabel(double dpi) {
    auto img = testimg::renderTextPage({"DHL Paket", "An: Erika Mustermann", "Heidestrasse 17", "51147 Koeln"}, 16,
                                       static_cast<int>(dpi));
    // Code 128 large, ITF-14 with bearer bars (its bars 2.5 : 1 like a
    // patch's), a thick black band with white text area.
    testimg::drawCode128(img, "JJD0001234567890123", int(1.0 * dpi), int(4.0 * dpi), int(dpi / 50), int(1.2 * dpi));
    auto itf = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::ITF).setMargin(0).encode("10012345000017", 0, 1);
    const int module = int(0.04 * dpi), x0 = int(1.0 * dpi), y0 = int(6.5 * dpi), bh = int(1.2 * dpi);
    for (int mx = 0; mx < itf.width(); ++mx)
        if (itf.get(mx, 0)) testimg::fillRect(img, x0 + mx * module, y0, module, bh, 15, 15, 15);
    const int bearer = int(0.1 * dpi);
    testimg::fillRect(img, x0 - bearer, y0 - bearer, itf.width() * module + 2 * bearer, bearer, 15, 15, 15);
    testimg::fillRect(img, x0 - bearer, y0 + bh, itf.width() * module + 2 * bearer, bearer, 15, 15, 15);
    testimg::fillRect(img, x0 - bearer, y0 - bearer, bearer, bh + 2 * bearer, 15, 15, 15);
    testimg::fillRect(img, x0 + itf.width() * module, y0 - bearer, bearer, bh + 2 * bearer, 15, 15, 15);
    testimg::fillRect(img, 0, int(9.0 * dpi), img.width, int(0.5 * dpi), 15, 15, 15);
    return img;
}

image::RgbaImage invoiceWithPaymentCode(double dpi) {
    auto img = testimg::renderTextPage({"Rechnung Nr. 2026-1217", "Leistungszeitraum: Dezember 2026",
                                        "Pos. 1  Wartung Heizungsanlage        240,00 EUR",
                                        "Pos. 2  Material                       87,40 EUR",
                                        "Summe                                 327,40 EUR",
                                        "Bitte überweisen Sie den Betrag bis zum 31.12.2026."},
                                       11, static_cast<int>(dpi));
    testimg::drawQr(img, "BCD\n002\n1\nSCT\n\nStadtwerke\nDE02120300000000202051\nEUR327.40", int(5.5 * dpi),
                    int(8.0 * dpi), int(dpi / 40));
    auto ean = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13).setMargin(0).encode("4006381333931", 0, 1);
    for (int mx = 0; mx < ean.width(); ++mx)
        if (ean.get(mx, 0)) testimg::fillRect(img, int(1.0 * dpi) + mx * int(dpi / 30), int(8.0 * dpi), int(dpi / 30), int(1.0 * dpi), 15, 15, 15);
    return img;
}

// Four bars of the right size, all the same width: a pattern of the right
// size but no code (like a large striped logo).
image::RgbaImage equalStripes(double dpi) {
    auto img = testimg::paper(static_cast<int>(8.27 * dpi), static_cast<int>(11.69 * dpi));
    for (int k = 0; k < 4; ++k) testimg::fillRect(img, int(1 * dpi), int((1.0 + k * 0.2) * dpi), int(2 * dpi), int(0.12 * dpi), 15, 15, 15);
    // Big bold heading letters: strokes of a few millimetres.
    auto heading = testimg::renderTextPage({"IIII lll mm"}, 90, static_cast<int>(dpi));
    for (int y = 0; y < heading.height / 5; ++y)
        for (int x = 0; x < heading.width; ++x)
            if (heading.row(y)[x * 4] < 128) testimg::fillRect(img, x, y + int(4 * dpi), 1, 1, 15, 15, 15);
    return img;
}

TEST(PatchCodes, PagesWithoutCodesReadNothing) {
    struct Case {
        const char* name;
        image::RgbaImage page;
    };
    for (double dpi : {150.0, 300.0}) {
        const Case cases[] = {
            {"ruled form", ruledForm(dpi)},
            {"table with thick borders and frames", thickTable(dpi)},
            {"black scan margins with streaks", blackMargins(dpi)},
            {"shipping label (Code 128, ITF-14 with bearer bars, black band)", shippingLabel(dpi)},
            {"invoice with payment QR and EAN", invoiceWithPaymentCode(dpi)},
            {"equal stripes and bold heading", equalStripes(dpi)},
        };
        for (const Case& c : cases) {
            for (int q : {0, 1}) {
                auto scan = feed(turned(c.page, q), {1.0, 15, 1, 0.02, 1.0, q == 1, 70});
                auto found = findPatchCodes(image::greyOf(scan));
                EXPECT_TRUE(found.empty()) << c.name << " at " << dpi << " dpi, turned " << q * 90 << ": read "
                                           << (found.empty() ? "" : patchCodeName(found[0].code));
            }
        }
    }
}

// A sheet cut at the edge (the bars run off the image) and a picture too
// small to hold a page: nothing read, nothing broken.
TEST(PatchCodes, CutOrTinyImagesReadNothing) {
    auto sheet = testimg::paper(1240, 1754, 246);
    drawPatch(sheet, PatchCode::PatchT, 150, 1.0, -0.3, 2.5);  // the first bars are off the top
    EXPECT_TRUE(findPatchCodes(image::greyOf(sheet)).empty());
    auto tiny = testimg::paper(40, 60);
    EXPECT_TRUE(findPatchCodes(image::greyOf(tiny)).empty());
    EXPECT_TRUE(findPatchCodes(image::GreyImage{}).empty());
}

// Scans as PDFs store them: a fax page (CCITT G4) and a colour JPEG, read
// through the page's images at their first look.
TEST(PatchCodes, StoredScansFaxAndJpeg) {
    const auto sheet = patchSheet(PatchCode::PatchT, 300);
    const auto fax = feed(sheet, {1.0, 10, 0, 0.05, 1.0, false, 90});
    const auto colour = feed(turned(sheet, 1), {-1.5, 15, 1, 0, 1.02, true, 70});
    const auto pdf = testimg::makePdf({testimg::PdfPage{{}, fax, {}, true},
                                       testimg::PdfPage{image::encodeJpeg(colour, 70).value(), {}, {}}});
    const auto path = std::filesystem::temp_directory_path() / "zerlino-patch-scans.pdf";
    testimg::writeFile(path, pdf);
    PdfDocument doc(path.string());
    for (int page : {1, 2}) {
        auto images = doc.pageImages(page);
        ASSERT_TRUE(images) << images.error().text;
        auto found = findPatchCodesOnPage(*images);
        ASSERT_FALSE(found.empty()) << "page " << page;
        EXPECT_EQ(found[0].code, PatchCode::PatchT) << "page " << page;
    }
    std::filesystem::remove(path);
}

TEST(PatchCodes, SettingsListOfCodes) {
    struct Case {
        const char* list;
        std::vector<PatchCode> codes;
        std::vector<std::string> unknown;
    };
    const Case cases[] = {
        {"T, 2", {PatchCode::PatchT, PatchCode::Patch2}, {}},
        {"Patch T,patch-2, PATCH3", {PatchCode::PatchT, PatchCode::Patch2, PatchCode::Patch3}, {}},
        {" 1 ,4,6,,T,T", {PatchCode::Patch1, PatchCode::Patch4, PatchCode::Patch6, PatchCode::PatchT}, {}},
        {"", {}, {}},
        {"T, 5, Patch X", {PatchCode::PatchT}, {"5", "Patch X"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> unknown;
        EXPECT_EQ(parsePatchCodeList(c.list, &unknown), c.codes) << c.list;
        EXPECT_EQ(unknown, c.unknown) << c.list;
    }
}

}  // namespace
