// Separator and tray codes read from OCR text: the sheets as Tesseract reads
// them from rendered scans must be found, and ordinary pages read the same
// way must never become separators. The page texts are real OCR output,
// made by ocr_pages/make_ocr_pages.py.
#include <gtest/gtest.h>

#include "core/detect/text_match.h"
#include "core/detect/trays.h"
#include "ocr_pages.h"

namespace zerlino {
namespace {

const std::vector<TrayConfig> kTrays{
    {1, "Rechnungen", "/ablage/1", true},  {2, "Post", "/ablage/2", true},
    {3, "Steuerberater", "/ablage/3", true}, {10, "Linn", "/ablage/10", true},
    {12, "Steuer 2024", "/ablage/12", true},
};

TEST(OcrControlCodes, SheetsAsTesseractReadsThem) {
    struct Case {
        const char* page;
        const char* folder;  // the tray the sheet routes to; empty: the standard sheet
    };
    for (const auto& c : std::vector<Case>{
             {"sheet_standard_light", ""},
             {"sheet_standard_medium", ""},
             {"sheet_standard_heavy", ""},
             {"sheet_standard_small", ""},
             {"sheet_standard_fax", ""},
             {"sheet_typed_helvetica", ""},
             {"sheet_typed_fax", ""},
             {"sheet_tray1_medium", "/ablage/1"},
             {"sheet_tray2_light", "/ablage/2"},
             {"sheet_tray2_heavy", "/ablage/2"},
             {"sheet_tray2_fax", "/ablage/2"},
             {"sheet_typed_tray3", "/ablage/3"},
             {"sheet_tray10_heavy", "/ablage/10"},
             {"sheet_tray12_medium", "/ablage/12"},
             {"sheet_tray12_small", "/ablage/12"},
             {"sheet_tray12_fax", "/ablage/12"},
         }) {
        const std::string text = ocrPageText(c.page);
        EXPECT_TRUE(containsMarker(text, TextOrigin::Ocr)) << c.page << ":\n" << text;
        EXPECT_EQ(findMatchingTray("", text, kTrays, TextOrigin::Ocr).folder, c.folder) << c.page << ":\n" << text;
    }
}

TEST(OcrControlCodes, OrdinaryPagesNeverMatch) {
    // Invoices, letters, forms, a bank statement, a price list and a mail
    // that mention trays, December, "$", "§" and codes like DEZ-EINKAUF2,
    // and the first pages of the naming table.
    for (const std::string& page : ocrPageNames()) {
        if (page.starts_with("sheet_")) continue;
        const std::string text = ocrPageText(page);
        EXPECT_FALSE(containsMarker(text, TextOrigin::Ocr)) << page;
        EXPECT_TRUE(findTrayMarkers(text, TextOrigin::Ocr).empty()) << page;
        EXPECT_EQ(findMatchingTray("", text, kTrays, TextOrigin::Ocr).folder, "") << page;
    }
}

TEST(OcrControlCodes, MisreadingsOfTheMarker) {
    struct Case {
        const char* text;
        bool ocr;     // found in OCR text
        bool native;  // found in a text layer
    };
    for (const auto& c : std::vector<Case>{
             {"$DEZEDUDUDI$", true, true},
             {"SDEZEDUDUDI$", true, false},
             {"sDEZEDUDUDIs", true, false},
             {"5DEZEDUDUDI5", true, false},
             {"\u00a7DEZEDUDUDI\u00a7", true, false},
             {"\u00a2DEZEDUDUDI$", true, false},
             {"DEZEDUDUDI", true, false},
             {"$DEZEDUDUD1$", true, false},
             {"$DEZEDUDUDl$", true, false},
             {"$DE2E0UDUOI$", true, false},
             {"Steuercode: $ DEZE DUDUDI $", true, true},
             {"$dezedududi$", false, false},
             {"$DEZEDUDU$", false, false},
             {"DEZEMBER 2024 DUDEN", false, false},
             {"$DEZEDU\nDUDI$", false, true},  // a line break ends a code in OCR text
         }) {
        EXPECT_EQ(containsMarker(c.text, TextOrigin::Ocr), c.ocr) << c.text;
        EXPECT_EQ(containsMarker(c.text, TextOrigin::Native), c.native) << c.text;
    }
}

TEST(OcrControlCodes, MisreadingsOfTheTrayMarker) {
    const std::vector<TrayConfig> trays{{1, "Eins", "/1", true}, {2, "Zwei", "/2", true},
                                        {12, "Zwölf", "/12", true}, {25, "Aus", "/25", false}};
    struct Case {
        const char* text;
        const char* ocrFolder;
        const char* nativeFolder;
    };
    for (const auto& c : std::vector<Case>{
             {"$DEZEDUDUDI$ABLAGE2$", "/2", "/2"},
             {"$dezedududi$ablage12$", "/12", "/12"},
             {"SDEZEDUDUDISABLAGE2S", "/2", ""},
             {"$DEZEDUDUDI $ABLAGE 12$", "/12", ""},
             {"$DEZEDUDUDI$A8LAGE2\u00a7", "/2", ""},
             {"$DEZEDUDUDI$Ablage1", "/1", ""},            // closing "$" dropped at the end
             {"$DEZEDUDUDI$ABLAGE12", "/12", ""},          // tray 12, never tray 1
             {"$DEZEDUDUDI$ABLAGE1$2024", "/1", "/1"},
             {"$DEZEDUDUDI$ABLAGE1\n2024", "/1", ""},     // the number ends at the line break
             {"$DEZEDUDUDI$ABLAGEL2$", "/12", ""},         // a 1 read as L
             {"$DEZEDUDUDI$ABLAGEI$", "/1", ""},
             {"$DEZEDUDUDI$ABLAGE25", "", ""},             // digits stand: tray 25, which is disabled
             {"$DEZEDUDUDI$ABLAGE125", "", ""},
             {"$DEZEDUDUDI$ABLAGE7$", "", ""},
             {"$DEZEDUDUDI$ABLAGE$", "", ""},
             {"Ablage 2, Ablage: 12", "", ""},
         }) {
        EXPECT_EQ(findMatchingTray("", c.text, trays, TextOrigin::Ocr).folder, c.ocrFolder) << c.text;
        EXPECT_EQ(findMatchingTray("", c.text, trays, TextOrigin::Native).folder, c.nativeFolder) << c.text;
    }
}

// Pages that used to be taken for tray separator sheets and dropped.
TEST(TrayRouting, ContentIsNeverASeparator) {
    const std::string girocode =
        "BCD\n002\n1\nSCT\nCOLSDE33XXX\nPost & Linn GmbH\nDE12370501980012345678\nEUR179.19\n\n\n"
        "Rechnung 2024-0815 Rechnungen bitte an Post";
    struct Case {
        const char* what;
        std::string qr, text;
    };
    for (const auto& c : std::vector<Case>{
             {"meeting notes naming every tray", "", ocrPageText("page_tray_names")},
             {"letter mentioning Ablage 2 and Ordner 12", "", ocrPageText("page_letter")},
             {"tray name alone", "", "Linn"},
             {"tray name in a sentence", "", "Alle Rechnungen gehen an Frau Linn"},
             {"payment code holding tray names", girocode, ""},
             {"QR content holding a tray name", "Steuer 2024 Belege", ""},
             {"tray 12 is not tray 1 or 2 by prefix", "zerlino:ablage:123", ""},
         }) {
        for (TextOrigin origin : {TextOrigin::Native, TextOrigin::Ocr}) {
            TrayMatch m = findMatchingTray(c.qr, c.text, kTrays, origin);
            EXPECT_EQ(m.folder, "") << c.what;
            EXPECT_EQ(m.route, "") << c.what;
        }
    }
    // What still routes: the full name as the whole QR content, and the
    // numbered QR markers ending where the number ends.
    EXPECT_EQ(findMatchingTray(" linn ", "", kTrays).folder, "/ablage/10");
    EXPECT_EQ(findMatchingTray("zerlino:ablage:12", "", kTrays).folder, "/ablage/12");
    EXPECT_EQ(findMatchingTray("zerlino:ablage:1", "", kTrays).folder, "/ablage/1");
}

}  // namespace
}  // namespace zerlino
