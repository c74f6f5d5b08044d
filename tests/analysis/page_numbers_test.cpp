// Documents without separator sheets, found by their running page numbers.
#include <gtest/gtest.h>

#include "core/detect/page_numbers.h"
#include "scripted.h"

namespace zerlino::scripted {
namespace {

TEST(PageNumbers, ReadFromPageText) {
    struct Case {
        const char* text;
        int64_t number;  // 0: none
        std::optional<int64_t> total;
    };
    const Case cases[] = {
        {"Rechnung\nSeite 1 von 3\n", 1, 3},
        {"SEITE 2/3", 2, 3},
        {"seite 3 / 3", 3, 3},
        {"Blatt 1", 1, std::nullopt},
        {"Blatt 2 von 4", 2, 4},
        {"Invoice\nPage 1 of 2", 1, 2},
        {"S. 4 von 9", 4, 9},
        {"Text\n   1/3   \nmehr Text", 1, 3},
        {"Fußzeile\n- 1 -\n", 1, std::nullopt},
        {"Seite 12 von 12", 12, 12},
        // Not page numbers.
        {"Datum: 1/3/2026", 0, std::nullopt},
        {"Menge 1/2 Liter", 0, std::nullopt},
        {"Betrag - 12,50 EUR", 0, std::nullopt},
        {"Seitenzahl 4", 0, std::nullopt},
        {"Homepage 1", 0, std::nullopt},
        {"Seite 4 von 3", 0, std::nullopt},
        {"Seite 0 von 3", 0, std::nullopt},
        {"Seite 1234567", 0, std::nullopt},
        {"", 0, std::nullopt},
        // The worded form wins over a bare one before it.
        {"2/5\nSeite 1 von 3", 1, 3},
    };
    for (const Case& c : cases) {
        auto found = findPageNumber(c.text);
        if (c.number == 0) {
            EXPECT_FALSE(found) << c.text << " read as " << (found ? found->text : "");
            continue;
        }
        ASSERT_TRUE(found) << c.text;
        EXPECT_EQ(found->number, c.number) << c.text;
        EXPECT_EQ(found->total, c.total) << c.text;
    }
}

DocumentChunk numbered(DocumentChunk c, std::string text, int64_t page, std::string note = "") {
    c.Cause = SplitCause{"pagenumber", std::move(text), "", page, "", std::move(note)};
    return c;
}

TEST(PageNumbers, DocumentsFoundByTheirNumbers) {
    struct Case {
        const char* name;
        std::vector<ScriptPage> pages;
        std::vector<DocumentChunk> expected;
    };
    const std::string T1 = "Trennblatt erkannt";
    const Case cases[] = {
        {"three documents, numbered 1 von n",
         {T("Seite 1 von 2"), T("Seite 2 von 2"), T("Seite 1 von 1"), T("Page 1 of 3"), T("Page 2 of 3"),
          T("Page 3 of 3")},
         {chunk(1, 2), numbered(chunk(3, 3, "Seitenzahl: Seite 1 von 1", T1), "Seite 1 von 1", 3),
          numbered(chunk(4, 6, "Seitenzahl: Page 1 of 3", T1), "Page 1 of 3", 4)}},
        {"pages without a number follow the page before",
         {T("Seite 1/2"), T("Anlage ohne Nummer"), T("Seite 2/2 "), T("Blatt 1"), T("Rückseite")},
         {chunk(1, 3), numbered(chunk(4, 5, "Seitenzahl: Blatt 1", T1), "Blatt 1", 4)}},
        {"the page after n von n begins the next document",
         {T("Seite 1 von 2"), T("Seite 2 von 2"), T("Anschreiben"), T("Seite 2 von 5")},
         {chunk(1, 2), numbered(chunk(3, 4, "Seitenzahl: nach Seite 2 von 2", T1), "", 3,
                                "Dokument davor endete mit Seite 2 von 2")}},
        {"numbers that jump or count backwards split nothing",
         {T("Seite 2 von 3"), T("Seite 3 von 3 und"), T("- 7 -"), T("Seite 5")},
         {chunk(1, 2), numbered(chunk(3, 4, "Seitenzahl: nach Seite 3 von 3", T1), "- 7 -", 3,
                                "Dokument davor endete mit Seite 3 von 3")}},
        {"no numbers at all: one document",
         {T("Brief"), T("Anlage"), T("Rechnung")},
         {chunk(1, 3)}},
    };
    for (const Case& c : cases) {
        ScriptRun run = runScript(c.pages, "pagenumbers", AppConfig{});
        ASSERT_TRUE(run.chunks) << c.name << ": " << run.chunks.error().text;
        EXPECT_EQ(*run.chunks, c.expected) << c.name;
    }
}

TEST(PageNumbers, OcrTextOfScansAndLogLines) {
    ScriptRun run = runScript({O("Seite 2 von 3"), O("Seite 3 von 3"), O("Seite 1 von 2"), O("Seite 2 von 2"),
                               O("Seite 5 von 2x"), ScriptPage{}},
                              "pagenumbers", AppConfig{});
    ASSERT_TRUE(run.chunks);
    ASSERT_EQ(run.chunks->size(), 3u);
    EXPECT_EQ((*run.chunks)[1].StartPage, 3);
    EXPECT_EQ((*run.chunks)[2].StartPage, 5);
    for (const char* line : {"Seite 1: [Seitenzahl] Die Datei beginnt mit Seite 2 von 3 – bitte prüfen.",
                             "Seite 3: [Seitenzahl] Neues Dokument beginnt (Seite 1 von 2).",
                             "Seite 5: [Seitenzahl] Neues Dokument nach Seite 2 von 2."})
        EXPECT_TRUE(run.logged(line)) << line;
    // The page whose OCR failed is kept, with a warning.
    EXPECT_EQ((*run.chunks)[2].EndPage, 6);
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0].page, 6);
}

}  // namespace
}  // namespace zerlino::scripted
