#include <gtest/gtest.h>

#include <string>

#include "core/output/heuristic.h"

namespace zerlino {
namespace {

struct NameCase {
    const char* what;
    std::string text;
    std::string mode;
    std::string pattern;
    std::string expected;  // empty: no name
};

TEST(SmartName, RawNamesFromPageText) {
    const std::string longToken(26, '7');
    const NameCase cases[] = {
        {"keyword, Nr. passed over", "Rechnung Nr. 2024-0815", "auto", "", "Rechnung_2024-0815"},
        {"colon separates, exact long key", "Rechnungsnummer: RE-4711", "auto", "", "Rechnung_RE-4711"},
        {"one edit on a short key", "Rechnunq 12345", "auto", "", "Rechnung_12345"},
        {"two edits on a short key miss the keyword", "Rechnpnq 12345", "auto", "", ""},
        {"two edits on a long key still match", "Kundennumer: 4711", "auto", "", "Kundennummer_4711"},
        {"a date is no number, and a word without digit neither", "Lieferschein vom 03.05.2024", "auto", "", ""},
        {"table rows skip a match without number and take a later one",
         "Lieferschein vom 03.05.2024, Lieferschein 88123", "auto", "", "Lieferschein_88123"},
        {"amount after the keyword is no number", "Rechnung vom 03.06.2024 über 128,40 EUR", "auto", "", ""},
        {"linking s: number after Auftragsnummer", "Auftragsnummer A-66797 vom 21.06.2024", "auto", "",
         "Auftrag_A-66797"},
        {"linking s: Auftragsnr.", "Auftragsnr. 55-12", "auto", "", "Auftrag_55-12"},
        {"Bestellnummer", "Ihre Bestellnummer 4500123987", "auto", "", "Bestellung_4500123987"},
        {"Vertragsnummer", "Vertragsnummer: V-2023-889", "auto", "", "Vertrag_V-2023-889"},
        {"Lieferschein-Nr.", "Lieferschein-Nr.: LS-33817", "auto", "", "Lieferschein_LS-33817"},
        {"a word after the keyword is no number", "Ihr Auftrag bisher", "auto", "", ""},
        {"a document type wins over the customer number before it", "Kundennr: 4711 Rechnung 99-1", "auto", "",
         "Rechnung_99-1"},
        {"references alone: the first keyword in text order", "Kundennr: 4711 Vorgang 12-9", "auto", "",
         "Kundennummer_4711"},
        {"the headline's type wins over an invoice cited in running text",
         "Kundennummer: K-1\nMahnung M-77\nwie in unserer Rechnung 2024-0700 vom 03.06.2024", "auto", "",
         "Mahnung_M-77"},
        {"a cited type loses even when it comes first",
         "Betreff: Rechnung Nr. 77120\nGutschrift GU-0093", "auto", "", "Gutschrift_GU-0093"},
        {"a number behind another keyword belongs to that keyword",
         "Rechnung\nKundennummer: 10023 Rechnungsnummer: 24-5521", "auto", "", "Rechnung_24-5521"},
        {"a headline type without a number takes the cited document's number",
         "2. Mahnung\nzu Ihrer Rechnung 2024-0815", "auto", "", "Mahnung_2024-0815"},
        {"a statement is no invoice", "Nebenkostenabrechnung 2023", "auto", "", ""},
        {"keywords of the table rows are found with their number forms", "Angebotsnummer: AN-24-0077", "auto", "",
         "Angebot_AN-24-0077"},
        {"26 characters is too long", "Ticket " + longToken + " 12345", "auto", "", "Ticket_12345"},
        {"token without digit is not a number", "Ticket ABCDEF 999", "auto", "", "Ticket_999"},
        {"slashes accepted unchanged", "Akte RE/2024/17", "auto", "", "Akte_RE/2024/17"},
        {"case of the number kept", "rechnung re-12x", "auto", "", "Rechnung_re-12x"},
        {"window of nine tokens", "Auftrag a b c d e f g h 12345", "auto", "", "Auftrag_12345"},
        {"beyond the window", "Vorgang a b c d e f g h i 12345", "auto", "", ""},
        {"first number in the window wins", "Bestellung am Akte 555", "auto", "", "Bestellung_555"},
        {"keyword inside a window without number", "Bestellung a b c d e f g h Akte i 555", "auto", "", "Akte_555"},
        {"non-breaking space separates", "Gutschrift\u00a0G-100", "auto", "", "Gutschrift_G-100"},
        {"non-ASCII letters fail the number test", "Ticket 12\u00c4B", "auto", "", "Ticket_12"},
        {"table row without keyword search", "Mahnung Nr: 77-A", "auto", "", "Mahnung_77-A"},
        {"empty mode is simple mode", "Angebot 4711", "", "", "Angebot_4711"},
        {"nothing found", "Sehr geehrte Damen und Herren", "auto", "", ""},
        {"empty text", "", "auto", "", ""},
        {"expert with group", "Rechnung Nr. 123", "expert", R"(Rechnung Nr\.\s*(\d+))", "123"},
        {"expert without group gives whole match", "Az: X-99 folgt", "expert", R"(X-\d+)", "X-99"},
        {"expert invalid pattern", "Rechnung 123", "expert", "(unclosed", ""},
        {"expert empty pattern ignores keywords", "Rechnung Nr. 123", "expert", "", ""},
        {"expert no match", "Rechnung 123", "expert", "Lieferschein (\\d+)", ""},
        {"expert group not taking part", "abc", "expert", "a(x)?bc", ""},
        {"expert \\d is ASCII only", "Nr \u0663\u0664 55", "expert", R"((\d+))", "55"},
        {"any other mode acts as expert", "Rechnung 123", "profi", R"(\d+)", "123"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(smartRawName(c.text, c.mode, c.pattern), c.expected) << c.what << ": " << c.text;
}

TEST(SmartName, LevenshteinCountsCodePoints) {
    EXPECT_EQ(levenshteinDistance("", "abc"), 3u);
    EXPECT_EQ(levenshteinDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(levenshteinDistance("müller", "muller"), 1u);  // ü is two bytes, one code point
    EXPECT_EQ(levenshteinDistance("äöü", ""), 3u);
    EXPECT_EQ(levenshteinDistance("rechnung", "rechnung"), 0u);
}

TEST(SmartName, CleaningForFileNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"RE/2024:17", "RE_202417"},
        {"a\\b", "a_b"},
        {"  *?:|  ", ""},
        {" \"<Rechnung>\" ", "Rechnung"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", ""},
        {" . ", ""},
        {"Zeile1\nZeile2\t", "Zeile1Zeile2"},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"\u00a0Müller\u3000", "Müller"},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(cleanSmartName(raw), expected) << raw;

    // Long names are cut at a character boundary.
    std::string longName = std::string(199, 'a') + "ü";
    EXPECT_EQ(cleanSmartName(longName), std::string(199, 'a'));
}

}  // namespace
}  // namespace zerlino

namespace zerlino {
namespace {

// Lines with sizes and places: the largest line in the upper part names the
// document; without sizes the first short line beginning with a type would.
TEST(SmartName, HeadlineBySizeAndPlace) {
    struct Case {
        const char* what;
        std::vector<NamingLine> lines;
        std::string expected;
    };
    const Case cases[] = {
        {"the larger line wins over an earlier short one",
         {{"Rechnung: 2024-0815", 0.10, 9}, {"Lieferschein LS-1", 0.20, 16}}, "Lieferschein_LS-1"},
        {"one size: the earlier short line",
         {{"Rechnung: 2024-0815", 0.10, 10}, {"Lieferschein LS-1", 0.20, 10.5}}, "Rechnung_2024-0815"},
        {"a large line low on the page is no headline",
         {{"Gutschrift GU-7", 0.15, 10}, {"Rechnung 55-1", 0.85, 20}}, "Gutschrift_GU-7"},
        {"a long line is running text, not a headline",
         {{"Angebot 2024-1 wie besprochen und mit den Preisen von heute gerechnet", 0.1, 20},
          {"Auftrag A-5", 0.2, 12}}, "Auftrag_A-5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smartRawName(NamingPage{"", c.lines}, "auto", ""), c.expected) << c.what;
}

TEST(SmartName, OcrLinesGiveTopAndMedianWordHeight) {
    OcrResult ocr;
    ocr.Text = "Rechnung 12-3\n";
    ocr.Height = 1000;
    ocr.Lines = {OcrLine{{OcrWord{"Rechnung", 100, 200, 300, 50}, OcrWord{"12-3", 420, 204, 100, 40},
                          OcrWord{",", 530, 230, 5, 8}}}};
    NamingPage page = namingPageOfOcr(ocr);
    ASSERT_EQ(page.lines.size(), 1u);
    EXPECT_EQ(page.lines[0].text, "Rechnung 12-3 ,");
    EXPECT_DOUBLE_EQ(page.lines[0].top, 0.2);
    EXPECT_DOUBLE_EQ(page.lines[0].size, 50);  // median of the words of two letters or more
    EXPECT_EQ(page.text, ocr.Text);
}

}  // namespace
}  // namespace zerlino
