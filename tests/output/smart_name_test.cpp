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
        {"first keyword in text order wins", "Kundennr: 4711 Rechnung 99-1", "auto", "", "Kundennummer_4711"},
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
