// Text rules of the detectors: trays, search words, PDF string decoding,
// rotation angles and duration texts.
#include <gtest/gtest.h>

#include "core/detect/annotations.h"
#include "core/detect/rotate.h"
#include "core/detect/text_match.h"
#include "core/detect/trays.h"
#include "core/util/duration.h"

namespace zerlino {
namespace {

TEST(FindMatchingTray, Table) {
    const std::vector<TrayConfig> trays{
        {1, "Eins", "/t/1", true},
        {12, "Zwölf", "/t/12", true},
        {3, "Rechnungen", "/t/3", true},
        {4, "Aus", "/t/4", false},
        {5, "", "/t/5", true},
        {6, "Ohne Pfad", "", true},
    };
    struct Case {
        std::string qr, text, folder, route;
    };
    for (const auto& c : std::vector<Case>{
             {"zerlino:ablage:12", "", "/t/12", "Ablage: Zwölf"},  // "ablage:1" is only its prefix
             {"zerlino:ablage:1", "", "/t/1", "Ablage: Eins"},
             {"ablage:1 ", "", "/t/1", "Ablage: Eins"},
             {"ZERLINO:ABLAGE:3", "", "/t/3", "Ablage: Rechnungen"},
             {"$DEZEDUDUDI$ABLAGE12$", "", "/t/12", "Ablage: Zwölf"},
             {"  RECHNUNGEN ", "", "/t/3", "Ablage: Rechnungen"},  // the whole content is the name
             {"post für rechnungen", "", "", ""},  // holding the name is not naming the tray
             {"TRENNEN_ABLAGE_3", "", "", ""},
             {"ablage:4", "", "", ""},  // disabled
             {"ablage:5", "", "/t/5", "Ablage: "},
             {"", "Kopf $DEZEDUDUDI$ABLAGE12$ Fuß", "/t/12", "Ablage: Zwölf (OCR)"},
             {"", "$dezedududi$ablage1$", "/t/1", "Ablage: Eins (OCR)"},
             {"", "$DEZEDUDUDI$ABLAGE1", "", ""},  // native text: the closing "$" belongs to the marker
             {"", "zerlino:ablage:1", "", ""},  // QR-only markers do not count in text
             {"", "Alle RECHNUNGEN hier", "", ""},  // a tray's name in the text is content
             {"", "Ohne Pfad", "", ""},
             {"", "$DEZEDUDUDI$ABLAGE6$", "", "Ablage: Ohne Pfad (OCR)"},
             {"", "$DEZEDUDUDI$ABLAGE4$", "", ""},
             {"nichts", "$DEZEDUDUDI$ABLAGE1$", "/t/1", "Ablage: Eins (OCR)"},  // no QR match, then the text
             {"", "", "", ""},
         }) {
        TrayMatch m = findMatchingTray(c.qr, c.text, trays);
        EXPECT_EQ(m.folder, c.folder) << c.qr << " | " << c.text;
        EXPECT_EQ(m.route, c.route) << c.qr << " | " << c.text;
    }
}

TEST(SearchWords, Table) {
    struct Case {
        std::string text, words;
        std::optional<std::string> found;
    };
    for (const auto& c : std::vector<Case>{
             {"Ihre RECHNUNG Nr. 5", "Rechnung, Lieferschein", "Rechnung"},
             {"Lieferschein", " , Rechnung ,Lieferschein ,", "Lieferschein"},
             {"Liefer\nschein", "Lieferschein", "Lieferschein"},
             {"Lieferschein", "Liefer schein", "Liefer schein"},
             {"ÜBERGABE", "übergabe", "übergabe"},
             {"Angebot", "Rechnung", std::nullopt},
             {"Rechnung", " , ", std::nullopt},
         })
        EXPECT_EQ(findSearchWord(c.text, c.words), c.found) << c.text << " / " << c.words;
}

TEST(Marker, ExactCaseAnyWhiteSpace) {
    EXPECT_TRUE(containsMarker("xx$DEZEDUDUDI$yy"));
    EXPECT_TRUE(containsMarker("$ D E Z E\r\nDUDUDI\t$"));
    EXPECT_FALSE(containsMarker("$dezedududi$"));
    EXPECT_FALSE(containsMarker("$DEZEDUDU-DI$"));
}

TEST(TextHelpers, TrimCountSplit) {
    EXPECT_EQ(trimSpace(" \t\n\xC2\xA0 a b \r\n\f"), "a b");
    EXPECT_TRUE(isBlankText(" \n\t\r"));
    EXPECT_EQ(characterCount("Größe"), 5u);
    EXPECT_EQ(splitWordList(" a, ,b ,,c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(lowerText("ÄÖÜ ÉÑ ABC"), "äöü éñ abc");
}

TEST(DecodePdfString, Table) {
    struct Case {
        std::string bytes, text;
    };
    for (const auto& c : std::vector<Case>{
             {"TRENNEN", "TRENNEN"},
             {std::string("\xFE\xFF\x00$\x00\x44\x00\xDC", 8), "$DÜ"},
             {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},
             {std::string("\xFE\xFF\x00", 3), ""},          // odd length
             {std::string("\xFE\xFF\xDC\x00", 4), ""},      // lone low surrogate
             {"\xEF\xBB\xBFStra\xC3\x9F" "e", "Straße"},
             {"Stra\xC3\x9F" "e", "Straße"},
             {"Gr\xF6\xDF" "e \x80", "Größe €"},          // Windows-1252
         })
        EXPECT_EQ(decodePdfString(c.bytes), c.text);
}

TEST(NormalizeAngle, Table) {
    for (auto [v, a] : std::vector<std::pair<int64_t, int64_t>>{
             {90, 90}, {-90, 270}, {450, 90}, {360, 0}, {0, 0}, {-720, 0}, {-450, 270}, {45, 45}})
        EXPECT_EQ(normalizeAngle(v), a) << v;
}

TEST(FormatDuration, Table) {
    using namespace std::chrono;
    for (const auto& [d, text] : std::vector<std::pair<nanoseconds, std::string>>{
             {nanoseconds(0), "0s"},
             {nanoseconds(40), "40ns"},
             {microseconds(12), "12µs"},
             {nanoseconds(1500), "1.5µs"},
             {microseconds(850300), "850.3ms"},
             {milliseconds(2500), "2.5s"},
             {milliseconds(63250), "1m3.25s"},
             {seconds(3600), "1h0m0s"},
             {seconds(3725), "1h2m5s"},
             {nanoseconds(-1500000), "-1.5ms"},
         })
        EXPECT_EQ(formatDuration(d), text);
}

}  // namespace
}  // namespace zerlino
