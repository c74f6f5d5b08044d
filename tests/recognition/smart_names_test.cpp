// Smart names of realistic first pages as OCR reads them from scans (real
// Tesseract output, see ocr_pages/make_ocr_pages.py): each document kind
// with the name a user expects, and a letter without number that keeps the
// default name.
#include <gtest/gtest.h>

#include "core/output/heuristic.h"
#include "ocr_pages.h"

namespace zerlino {
namespace {

std::string smartName(const std::string& text) { return cleanSmartName(smartRawName(text, "auto", "")); }

TEST(SmartNamesOfScannedFirstPages, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"name_invoice", "Rechnung_RE-2024-1187"},
        {"name_delivery_note", "Lieferschein_LS-33817"},
        // The headline "Auftragsbestätigung" names it; the customer's order
        // number is cited ("Ihre Bestellnummer").
        {"name_order_confirmation", "Auftrag_A-66797"},
        {"name_reminder", "Mahnung_M-2024-0311"},
        {"name_credit_note", "Gutschrift_GS-2024-117"},
        {"name_offer", "Angebot_2024-112"},
        {"name_contract", "Vertrag_V-2023-889"},
        {"name_payslip", "Personalnummer_10442"},
        {"name_letter", ""},  // no number: the part keeps its default name
        {"name_form", "Kundennummer_557812"},
    };
    for (const auto& [page, expected] : cases) {
        const std::string text = ocrPageText(page);
        ASSERT_FALSE(text.empty()) << page;
        EXPECT_EQ(smartName(text), expected) << page << ":\n" << text;
    }
}

TEST(SmartNamesOfScannedFirstPages, EveryNameHoldsADigit) {
    // Every page of the fixtures, separator sheets and ordinary pages too:
    // a name is a label and a number, never a label and a word.
    for (const std::string& page : ocrPageNames()) {
        const std::string name = smartName(ocrPageText(page));
        if (name.empty()) continue;
        auto underscore = name.find('_');
        ASSERT_NE(underscore, std::string::npos) << page << ": " << name;
        EXPECT_NE(name.find_first_of("0123456789", underscore), std::string::npos) << page << ": " << name;
    }
}

}  // namespace
}  // namespace zerlino
