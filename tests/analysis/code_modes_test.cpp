// Modes "patch" and "barcode": patch code sheets and barcode sheets split
// like separator sheets, archive stickers start documents, each split with
// its cause; codes no rule names do nothing.
#include <gtest/gtest.h>

#include "scripted.h"

namespace zerlino::scripted {
namespace {

PatchFinding patch(PatchCode code, PageEdge edge = PageEdge::Top, std::optional<PatchCode> upsideDown = {}) {
    PatchFinding f;
    f.code = code;
    f.upsideDown = upsideDown;
    f.edge = edge;
    f.lines = 100;
    return f;
}

// A scanned page (no native text) with these patch codes.
ScriptPage P(std::vector<PatchFinding> found) { return ScriptPage{.patch = std::move(found)}; }

AppConfig codes(std::string list) {
    AppConfig c;
    c.PatchSeparators = std::move(list);
    return c;
}

DocumentChunk withCause(DocumentChunk c, std::string code, int64_t page, std::string where, std::string note = "") {
    c.Cause = SplitCause{"patch", std::move(code), "", page, std::move(where), std::move(note)};
    return c;
}

const std::string PT = "Patch-Code: Patch T";
const std::string P2 = "Patch-Code: Patch 2";

TEST(PatchMode, SheetsSplitAndAreDropped) {
    struct Case {
        const char* name;
        std::vector<ScriptPage> pages;
        std::string mode;
        AppConfig config;
        std::vector<DocumentChunk> expected;
    };
    const Case cases[] = {
        {"Patch T sheet in the middle of three pages",
         {ScriptPage{}, P({patch(PatchCode::PatchT)}), ScriptPage{}},
         "patch",
         codes("T, 2"),
         {withCause(chunk(1, 1, PT), "Patch T", 2, "top"), chunk(3, 3, "", "Trennblatt erkannt")}},
        {"Patch 2 at the right edge, sheets on the first and last page",
         {P({patch(PatchCode::Patch2, PageEdge::Right)}), ScriptPage{}, ScriptPage{},
          P({patch(PatchCode::Patch2, PageEdge::Right)})},
         "patch",
         codes("T, 2"),
         {withCause(chunk(2, 3, P2), "Patch 2", 4, "right")}},
        {"a code not chosen leaves its page in the document",
         {ScriptPage{}, P({patch(PatchCode::Patch4)}), ScriptPage{}},
         "patch",
         codes("T, 2"),
         {chunk(1, 3)}},
        {"no codes chosen: no patch splits",
         {ScriptPage{}, P({patch(PatchCode::PatchT)}), ScriptPage{}},
         "patch",
         codes(""),
         {chunk(1, 3)}},
        {"Patch 3 read on a sheet fed upside down counts as Patch T",
         {ScriptPage{}, P({patch(PatchCode::Patch3, PageEdge::Bottom, PatchCode::PatchT)}), ScriptPage{}},
         "patch",
         codes("T"),
         {withCause(chunk(1, 1, PT), "Patch T", 2, "bottom", "als Patch 3 gelesen, kopfüber eingelegt"),
          chunk(3, 3, "", "Trennblatt erkannt")}},
        {"Patch 3 chosen: read as it is",
         {ScriptPage{}, P({patch(PatchCode::Patch3, PageEdge::Top, PatchCode::PatchT)}), ScriptPage{}},
         "patch",
         codes("3, T"),
         {withCause(chunk(1, 1, "Patch-Code: Patch 3"), "Patch 3", 2, "top"), chunk(3, 3, "", "Trennblatt erkannt")}},
        {"a chosen code beside one that is not",
         {ScriptPage{}, P({patch(PatchCode::Patch1), patch(PatchCode::PatchT, PageEdge::Left)}), ScriptPage{}},
         "patch",
         codes("T"),
         {withCause(chunk(1, 1, PT), "Patch T", 2, "left"), chunk(3, 3, "", "Trennblatt erkannt")}},
        {"two sheets in a row make no empty document",
         {ScriptPage{}, P({patch(PatchCode::PatchT)}), P({patch(PatchCode::Patch2)}), ScriptPage{}},
         "patch",
         codes("T, 2"),
         {withCause(chunk(1, 1, PT), "Patch T", 2, "top"), chunk(4, 4, "", "Trennblatt erkannt")}},
        {"patch and QR together: both split",
         {ScriptPage{}, P({patch(PatchCode::PatchT)}), ScriptPage{}, Q("TRENNEN"), ScriptPage{}},
         "qr,patch",
         codes("T, 2"),
         {withCause(chunk(1, 1, PT), "Patch T", 2, "top"), chunk(3, 3, "Stempel / QR-Code", "Trennblatt erkannt"),
          chunk(5, 5, "", "Trennblatt erkannt")}},
        {"patch codes are not looked for without the mode",
         {ScriptPage{}, P({patch(PatchCode::PatchT)}), ScriptPage{}},
         "qr",
         codes("T, 2"),
         {chunk(1, 3)}},
        {"a page with native text is still looked at",
         {T("Seite 1"), ScriptPage{.text = "PATCH T", .patch = {patch(PatchCode::PatchT)}}, T("Seite 2")},
         "text,patch",
         codes("T"),
         {withCause(chunk(1, 1, PT), "Patch T", 2, "top"), chunk(3, 3, "", "Trennblatt erkannt")}},
        {"a blank page is never a sheet",
         {ScriptPage{}, ScriptPage{.blank = true, .patch = {patch(PatchCode::PatchT)}}, ScriptPage{}},
         "patch",
         codes("T"),
         {chunk(1, 3)}},
    };
    for (const Case& c : cases) {
        ScriptRun run = runScript(c.pages, c.mode, c.config);
        ASSERT_TRUE(run.chunks) << c.name << ": " << run.chunks.error().text;
        // BlankPages are not what this is about.
        auto got = *run.chunks;
        for (auto& ch : got) ch.BlankPages.clear(), ch.IsBlankPage = false;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(PatchMode, LogLines) {
    ScriptRun run = runScript({ScriptPage{}, P({patch(PatchCode::PatchT, PageEdge::Right)}),
                               P({patch(PatchCode::Patch6, PageEdge::Top, PatchCode::Patch1)}),
                               P({patch(PatchCode::Patch3, PageEdge::Bottom, PatchCode::PatchT)}),
                               ScriptPage{.patchError = "Bild kaputt"}},
                              "patch", codes("T, 2"));
    ASSERT_TRUE(run.chunks);
    for (const char* line : {
             "Seite 1: Suche nach Patch-Codes (Bildanalyse)...",
             "Seite 2: [Patch] Trennseite erkannt (Patch T, rechts)",
             "Seite 3: [Patch] Patch 6 erkannt (oben), aber nicht als Trenncode gewählt – Seite bleibt.",
             "Seite 4: [Patch] Patch 3 gelesen (unten), als kopfüber eingelegtes Patch T gewertet: Trennseite",
             "Seite 5: [Warnung] Fehler bei der Bildextraktion für Patch-Modus (übersprungen): Bild kaputt",
         })
        EXPECT_TRUE(run.logged(line)) << line;
    // Page 3 (a code not chosen) and page 5 (images unreadable) stay.
    ASSERT_EQ(run.chunks->size(), 3u);
    EXPECT_EQ((*run.chunks)[1].StartPage, 3);
    EXPECT_EQ((*run.chunks)[1].EndPage, 3);
    EXPECT_EQ((*run.chunks)[2].StartPage, 5);
    EXPECT_EQ((*run.chunks)[2].EndPage, 5);
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0].page, 5);
}

// The cause travels with the chunk through JSON (the preview sends the list
// back to the split) and is left out where there is none.
TEST(PatchMode, CauseInJson) {
    DocumentChunk c = withCause(chunk(1, 4, PT), "Patch T", 5, "top", "als Patch 3 gelesen, kopfüber eingelegt");
    nlohmann::json j = c;
    EXPECT_EQ(j["cause"]["kind"], "patch");
    EXPECT_EQ(j["cause"]["code"], "Patch T");
    EXPECT_EQ(j["cause"]["page"], 5);
    EXPECT_EQ(j["cause"]["where"], "top");
    EXPECT_EQ(j.get<DocumentChunk>(), c);
    EXPECT_FALSE(nlohmann::json(chunk(1, 2)).contains("cause"));
}

TEST(PatchMode, SwitchOnlyWithTheWord) {
    AppConfig c;
    EXPECT_TRUE(deriveModeSwitches("patch", c).patch);
    EXPECT_TRUE(deriveModeSwitches("text,qr,patch", c).patch);
    EXPECT_FALSE(deriveModeSwitches("patch", c).qrCapable);
    EXPECT_FALSE(deriveModeSwitches("patch", c).textCapable);
    EXPECT_FALSE(deriveModeSwitches("auto", c).patch);
    EXPECT_FALSE(deriveModeSwitches("patch", c).pageCount);
}

// ---- barcodes ---------------------------------------------------------------

LinearCode code(std::string text, std::string format = "Code 39", PageEdge edge = PageEdge::Top) {
    return LinearCode{std::move(text), std::move(format), edge, false};
}
ScriptPage C(std::vector<LinearCode> codes) { return ScriptPage{.barcodes = std::move(codes)}; }

AppConfig barcodeRules(std::string separators, std::string pattern) {
    AppConfig c;
    c.BarcodeSeparators = std::move(separators);
    c.BarcodeStartPattern = std::move(pattern);
    return c;
}

DocumentChunk withCodeCause(DocumentChunk c, std::string text, std::string format, int64_t page, std::string where,
                            std::string note = "") {
    c.Cause = SplitCause{"barcode", std::move(text), std::move(format), page, std::move(where), std::move(note)};
    return c;
}

TEST(BarcodeMode, SeparatorSheetsAndStickers) {
    struct Case {
        const char* name;
        std::vector<ScriptPage> pages;
        AppConfig config;
        std::vector<DocumentChunk> expected;
    };
    const AppConfig defaults;
    const AppConfig asn = barcodeRules("$DEZEDUDUDI$, PATCHT", "ASN(\\d+)");
    const std::vector<LinearCode> many(200, code("4006381333931", "EAN-13"));
    const Case cases[] = {
        {"PATCHT in Code 39 is a separator sheet by default",
         {ScriptPage{}, C({code("PATCHT")}), ScriptPage{}},
         defaults,
         {withCodeCause(chunk(1, 1, "Barcode: PATCHT"), "PATCHT", "Code 39", 2, "top"),
          chunk(3, 3, "", "Trennblatt erkannt")}},
        {"the marker, any case, with blanks around it",
         {ScriptPage{}, C({code(" $dezedududi$ ", "Code 128", PageEdge::Bottom)}), ScriptPage{}},
         defaults,
         {withCodeCause(chunk(1, 1, "Barcode: $dezedududi$"), " $dezedududi$ ", "Code 128", 2, "bottom"),
          chunk(3, 3, "", "Trennblatt erkannt")}},
        {"a text that only holds a separator text is no separator",
         {ScriptPage{}, C({code("PATCHT-2")}), ScriptPage{}},
         defaults,
         {chunk(1, 3)}},
        {"archive stickers start documents and their pages stay",
         {C({code("ASN00123", "Code 128")}), ScriptPage{}, C({code("ASN00124", "Code 128", PageEdge::Right)}),
          ScriptPage{}},
         asn,
         {withCodeCause(chunk(1, 2, "Barcode: 00123"), "ASN00123", "Code 128", 1, "top", "00123"),
          withCodeCause(chunk(3, 4, "Barcode: 00124", "Trennblatt erkannt"), "ASN00124", "Code 128", 3, "right",
                        "00124")}},
        {"payment and product codes before the sticker on the same page are passed over",
         {ScriptPage{}, C({code("4006381333931", "EAN-13"), code("ASN7", "Code 39")}), ScriptPage{}},
         barcodeRules("PATCHT", "ASN\\d+"),
         {chunk(1, 1), withCodeCause(chunk(2, 3, "Barcode: ASN7", "Trennblatt erkannt"), "ASN7", "Code 39", 2, "top",
                                     "ASN7")}},
        {"shipping label and product codes on content pages never split",
         {C({code("JJD0001234567890123", "Code 128")}), C({code("10012345000017", "ITF")}),
          C({code("012345678905", "UPC-A"), code("A1234B", "Codabar")})},
         asn,
         {chunk(1, 3)}},
        {"a pattern that matches only part of the text does not start a document",
         {ScriptPage{}, C({code("XASN00123")})},
         asn,
         {chunk(1, 2)}},
        {"200 codes on a page: none splits, the page stays",
         {ScriptPage{}, C(many), ScriptPage{}},
         asn,
         {chunk(1, 3)}},
        {"a pattern that does not compile splits nothing",
         {ScriptPage{}, C({code("ASN1")}), ScriptPage{}},
         barcodeRules("", "ASN(\\d+"),
         {chunk(1, 3)}},
    };
    for (const Case& c : cases) {
        ScriptRun run = runScript(c.pages, "barcode", c.config);
        ASSERT_TRUE(run.chunks) << c.name << ": " << run.chunks.error().text;
        EXPECT_EQ(*run.chunks, c.expected) << c.name;
    }
}

TEST(BarcodeMode, LogLinesForOddCodes) {
    LinearCode replaced = code("AB\xEF\xBF\xBD", "Code 128");
    replaced.replaced = true;
    const std::string longText(4000, '7');
    const std::vector<LinearCode> many(200, code("4006381333931", "EAN-13"));
    ScriptRun run = runScript({C({replaced}), C(many), C({code(longText, "Code 128")}), ScriptPage{},
                               ScriptPage{.barcodeError = "Bild kaputt"}},
                              "barcode", barcodeRules(longText, "ASN(\\d+"));
    ASSERT_TRUE(run.chunks);
    for (const std::string& line : {
             std::string("[Warnung] Barcode-Muster \"ASN(\\d+\" ist ungültig und wird übergangen: missing ): ASN(\\d+"),
             std::string("Seite 1: [Barcode] Code 128 enthält Bytes, die kein gültiges UTF-8 sind; sie werden als "
                         "\uFFFD gelesen."),
             std::string("Seite 2: [Barcode] Mehr als 24 Barcodes auf der Seite; die übrigen werden nicht gelesen."),
             std::string("Seite 2: [Barcode] 24 Barcode(s) ohne Trennregel – Seite bleibt."),
             std::string("Seite 3: [Barcode] Trennseite erkannt (Code 128: ") + std::string(80, '7') + "…)",
             std::string("Seite 5: [Warnung] Fehler bei der Bildextraktion für Barcode-Modus (übersprungen): Bild kaputt"),
         })
        EXPECT_TRUE(run.logged(line)) << line;
    // No page lost: 1-2 before the long separator, 4-5 after it.
    ASSERT_EQ(run.chunks->size(), 2u);
    EXPECT_EQ((*run.chunks)[0].StartPage, 1);
    EXPECT_EQ((*run.chunks)[0].EndPage, 2);
    EXPECT_EQ((*run.chunks)[1].StartPage, 4);
    EXPECT_EQ((*run.chunks)[1].EndPage, 5);
}

TEST(BarcodeMode, OnlyWithTheWordAndNotWithoutRules) {
    AppConfig c;
    EXPECT_TRUE(deriveModeSwitches("barcode", c).barcode);
    EXPECT_TRUE(deriveModeSwitches("qr,barcode,patch", c).barcode);
    EXPECT_FALSE(deriveModeSwitches("barcode", c).textCapable);
    EXPECT_FALSE(deriveModeSwitches("barcode", c).qrCapable);
    EXPECT_FALSE(deriveModeSwitches("stempel", c).barcode);
    // With no separator texts and no pattern there is nothing to look for.
    ScriptRun run = runScript({C({code("PATCHT")}), ScriptPage{}}, "barcode", barcodeRules("", ""));
    EXPECT_EQ(run.calls["detectBarcodes"], 0);
    ScriptRun other = runScript({C({code("PATCHT")}), ScriptPage{}}, "qr", AppConfig{});
    EXPECT_EQ(other.calls["detectBarcodes"], 0);
}

// ---- divider sheets -----------------------------------------------------------

AppConfig dividers(std::string kind, bool duplex = false) {
    AppConfig c;
    c.DividerPages = std::move(kind);
    c.DividerDuplex = duplex;
    return c;
}

DocumentChunk withDivider(DocumentChunk c, std::string kind, int64_t page) {
    c.Cause = SplitCause{"divider", std::move(kind), "", page, "", ""};
    return c;
}

ScriptPage D(DividerSheet kind) { return ScriptPage{.divider = kind}; }

TEST(DividerMode, BlankBlackAndColouredSheets) {
    struct Case {
        const char* name;
        std::vector<ScriptPage> pages;
        AppConfig config;
        std::vector<DocumentChunk> expected;
    };
    const std::string blank = "Trennblatt: leere Seite", black = "Trennblatt: schwarzes Blatt",
                      colour = "Trennblatt: farbiges Blatt";
    const Case cases[] = {
        {"a blank page divides",
         {ScriptPage{}, B(), ScriptPage{}, ScriptPage{}},
         dividers("blank"),
         {withDivider(chunk(1, 1, blank), "blank", 2), chunk(3, 4, "", "Trennblatt erkannt")}},
        {"black sheets only when chosen",
         {ScriptPage{}, D(DividerSheet::Dark), ScriptPage{}, D(DividerSheet::Coloured), ScriptPage{}},
         dividers("dark"),
         {withDivider(chunk(1, 1, black), "dark", 2), chunk(3, 5, "", "Trennblatt erkannt")}},
        {"coloured sheets only when chosen",
         {ScriptPage{}, D(DividerSheet::Dark), ScriptPage{}, D(DividerSheet::Coloured), ScriptPage{}},
         dividers("coloured"),
         {withDivider(chunk(1, 3, colour), "coloured", 4), chunk(5, 5, "", "Trennblatt erkannt")}},
        {"black or coloured",
         {ScriptPage{}, D(DividerSheet::Dark), ScriptPage{}, D(DividerSheet::Coloured), ScriptPage{}},
         dividers("darkOrColoured"),
         {withDivider(chunk(1, 1, black), "dark", 2), withDivider(chunk(3, 3, colour, "Trennblatt erkannt"), "coloured", 4),
          chunk(5, 5, "", "Trennblatt erkannt")}},
        {"with black sheets chosen a blank page does not divide",
         {ScriptPage{}, B(), ScriptPage{}},
         dividers("dark"),
         {chunk(1, 3)}},
        {"duplex: a blank back side does not divide, a blank sheet (both sides) does",
         {ScriptPage{}, B(), ScriptPage{}, ScriptPage{}, B(), B(), ScriptPage{}, ScriptPage{}},
         dividers("blank", true),
         {withDivider(chunk(1, 4, blank), "blank", 5), chunk(7, 8, "", "Trennblatt erkannt")}},
        {"duplex: a blank front with a printed back does not divide",
         {ScriptPage{}, ScriptPage{}, B(), ScriptPage{}},
         dividers("blank", true),
         {chunk(1, 4)}},
        {"duplex: a black sheet is black on both sides",
         {ScriptPage{}, ScriptPage{}, D(DividerSheet::Dark), D(DividerSheet::Dark), ScriptPage{}, ScriptPage{}},
         dividers("dark", true),
         {withDivider(chunk(1, 2, black), "dark", 3), chunk(5, 6, "", "Trennblatt erkannt")}},
    };
    for (const Case& c : cases) {
        ScriptRun run = runScript(c.pages, "divider", c.config);
        ASSERT_TRUE(run.chunks) << c.name << ": " << run.chunks.error().text;
        auto got = *run.chunks;
        for (auto& ch : got) ch.BlankPages.clear(), ch.IsBlankPage = false;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(DividerMode, WithoutTheModeBlankPagesKeepTheirMeaning) {
    // Blank removal alone: the blank page is left out of its document, no split.
    AppConfig removing = dividers("blank");
    removing.RemoveBlankPages = true;
    ScriptRun run = runScript({ScriptPage{}, B(), ScriptPage{}}, "qr", removing);
    ASSERT_TRUE(run.chunks);
    ASSERT_EQ(run.chunks->size(), 1u);
    EXPECT_EQ((*run.chunks)[0].BlankPages, std::vector<int64_t>{2});
    EXPECT_EQ(run.calls["detectDivider"], 0);
}

TEST(DividerMode, LogLines) {
    ScriptRun run = runScript({ScriptPage{}, B(), ScriptPage{}, ScriptPage{}, B(), B(), ScriptPage{}}, "divider",
                              dividers("blank", true));
    ASSERT_TRUE(run.chunks);
    EXPECT_TRUE(run.logged("Seite 2: [Trennblatt] Leere Rückseite – kein Trennblatt (beidseitig gescannt)."));
    EXPECT_TRUE(run.logged("Seite 5: [Trennblatt] Leeres Blatt (Seiten 5 und 6) als Trennseite erkannt."));
    ScriptRun black = runScript({ScriptPage{}, D(DividerSheet::Dark)}, "divider", dividers("dark"));
    EXPECT_TRUE(black.logged("Seite 2: [Trennblatt] Schwarzes Blatt als Trennseite erkannt."));
}

}  // namespace
}  // namespace zerlino::scripted
