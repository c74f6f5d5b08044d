// What the page loop logs, reports and asks its detectors, and how it
// handles failures.
#include <gtest/gtest.h>

#include "scripted.h"

namespace zerlino::scripted {
namespace {

using Lines = std::vector<std::string>;

TEST(PageLoopLog, FullRunInOrder) {
    AppConfig config;
    config.RemoveBlankPages = true;
    config.CorrectOrientation = true;
    config.DetectText = true;
    ScriptPage broken = ScriptPage{.blankError = "kaputt"};
    ScriptRun run = runScript({O("Rechnung 4711"), B(), O("$DEZEDUDUDI$"), broken, B()}, "ocr", config);
    ASSERT_TRUE(run.chunks);
    EXPECT_EQ(run.log, (Lines{
                           "Ermittle Seitenanzahl...",
                           "PDF hat 5 Seiten. Starte Analyse (Modus: ocr)...",
                           "Prüfe, ob das Dokument Text-Informationen (OCR) enthält...",
                           "Keine Text-Informationen (OCR) im Dokument gefunden. Verwende optische QR-Code / OCR-Erkennung.",
                           "Aktive OCR-Optionen: Suchwort-Trennen, Seitenausrichtung (OCR-Scannen bei Bedarf: ja)",
                           "Seite 1: Kein nativer Text gefunden. Führe OCR aus...",
                           "Seite 1: OCR erfolgreich. Textlänge: 13 Zeichen.",
                           "Seite 1: [Text-Modus] Suchwort 'Rechnung' über OCR gefunden!",
                           "Seite 2: Leere Seite erkannt.",
                           "Seite 3: Kein nativer Text gefunden. Führe OCR aus...",
                           "Seite 3: OCR erfolgreich. Textlänge: 12 Zeichen.",
                           "Seite 3: [Text-Modus] Trennseite ($DEZEDUDUDI$) über OCR erkannt.",
                           "Seite 4: [Warnung] Fehler bei Leerseiten-Prüfung (übersprungen): kaputt",
                           "Seite 4: Kein nativer Text gefunden. Führe OCR aus...",
                           "Seite 4: [Warnung] OCR Fehler bei Text-Extraktion (übersprungen): kein Bild",
                           "Seite 5: Leere Seite erkannt.",
                           "2 leere Seite(n) erkannt und werden beim Trennen übersprungen.",
                       }));
    EXPECT_EQ(run.progress, (std::vector<int>{20, 40, 60, 80, 100}));
    std::vector<DocumentChunk> expected{chunk(1, 2, "Text-Marker ($DEZEDUDUDI$)"), chunk(4, 5, "", "Trennblatt erkannt")};
    expected[0].BlankPages = {2};
    expected[1].BlankPages = {5};
    EXPECT_EQ(*run.chunks, expected);
    ASSERT_EQ(run.warnings.size(), 2u);
    EXPECT_EQ(run.warnings[0].page, 4);
    EXPECT_EQ(run.warnings[0].error.text, "Fehler bei Leerseiten-Prüfung: kaputt");
    EXPECT_EQ(run.warnings[1].page, 4);
    EXPECT_EQ(run.warnings[1].error.text, "OCR Fehler bei Text-Extraktion: kein Bild");
}

TEST(PageLoopLog, BlankOnlyChunkRemoved) {
    ScriptRun run = runScript({T("a"), T("$DEZEDUDUDI$"), B(), B(), T("Rechnung")}, "ocr", [] {
        AppConfig c;
        c.RemoveBlankPages = true;
        c.DetectText = true;
        return c;
    }());
    ASSERT_TRUE(run.chunks);
    EXPECT_TRUE(run.logged("Chunk Seite 3-4 besteht nur aus leeren Seiten – wird entfernt."));
    EXPECT_TRUE(run.logged("Seite 5: [Text-Modus] Suchwort 'Rechnung' über nativem Text gefunden!"));
    EXPECT_TRUE(run.logged("Seite 1: Prüfe nativem PDF-Text..."));
    EXPECT_EQ(*run.chunks, (std::vector<DocumentChunk>{chunk(1, 1, "Text-Marker ($DEZEDUDUDI$)"),
                                                       chunk(5, 5, "Suchwort: Rechnung", "Trennblatt erkannt")}));
}

TEST(PageLoopLog, QrAndOcrWarnings) {
    AppConfig config;
    config.EnableSmartRenaming = true;
    config.EnableTrayRouting = true;
    config.Trays = std::vector<TrayConfig>{{2, "Steuer", "/ablage/steuer", true}};
    ScriptRun run = runScript({Q("ablage:2"), Q("HTTPS://ZERLINO.DE"), ScriptPage{}}, "stempel", config);
    ASSERT_TRUE(run.chunks);
    EXPECT_TRUE(run.logged("Seite 1: Scanne nach optischen QR-Codes (Bildanalyse)..."));
    EXPECT_TRUE(run.logged("Seite 1: Ablagen-Trennseite erkannt (ablage:2 -> /ablage/steuer)"));
    EXPECT_TRUE(run.logged("Seite 2: [QR-Modus] Stempel erkannt (HTTPS://ZERLINO.DE)"));
    // "stempel" is not text capable: no text test, no OCR.
    EXPECT_EQ(run.calls["extractText"], 0);
    EXPECT_EQ(run.calls["ocrPage"], 0);
    EXPECT_EQ(*run.chunks, (std::vector<DocumentChunk>{chunk(2, 3, "Stempel / QR-Code")}));
}

TEST(PageLoopFailures, UnreadablePageImagesAreWarningsOfTheirPage) {
    // Page 2's scan cannot be read for the QR search: a separator on it is
    // missed, the run goes on and tells which page it could not look at.
    ScriptPage unreadable{.qrError = "fehler bei der Bildextraktion der Seite 2: kaputt"};
    ScriptRun run = runScript({ScriptPage{}, unreadable, Q("$DEZEDUDUDI$"), ScriptPage{}}, "qr", AppConfig{});
    ASSERT_TRUE(run.chunks);
    EXPECT_EQ(*run.chunks, (std::vector<DocumentChunk>{chunk(1, 2, "Stempel / QR-Code"),
                                                       chunk(4, 4, "", "Trennblatt erkannt")}));
    EXPECT_TRUE(run.logged("Seite 2: [Warnung] Fehler bei der Bildextraktion für QR-Modus (übersprungen): "
                           "fehler bei der Bildextraktion der Seite 2: kaputt"));
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0].page, 2);
    EXPECT_EQ(run.warnings[0].error.text,
              "Fehler bei der Bildextraktion für QR-Modus: fehler bei der Bildextraktion der Seite 2: kaputt");
}

TEST(PageLoopCalls, WhichDetectorsRun) {
    struct Case {
        const char* name;
        std::vector<ScriptPage> pages;
        std::string mode;
        bool removeBlank;
        std::map<std::string, int> calls;
    };
    std::vector<Case> cases{
        // The document text test stops at page 2; every page is then read once more.
        {"auto_with_text", {ScriptPage{}, T("a"), Q("TRENNEN")}, "auto", false,
         {{"extractText", 5}, {"isBlank", 3}, {"detectQr", 0}, {"ocrPage", 0}}},
        {"plain_text_skips_blank_test", {T("a"), T("b")}, "text", false,
         {{"extractText", 3}, {"isBlank", 0}, {"isBlankSmart", 0}}},
        {"blank_removal_uses_smart_test", {T("a"), T("b")}, "text", true, {{"isBlank", 0}, {"isBlankSmart", 2}}},
        {"qr_on_scans", {ScriptPage{}, ScriptPage{}}, "auto", false, {{"detectQr", 2}, {"ocrPage", 0}}},
        {"qr_mode_skips_text", {ScriptPage{}, ScriptPage{}}, "qr", false, {{"extractText", 0}, {"detectQr", 2}}},
        {"blank_pages_not_examined", {B(), B()}, "auto", false, {{"detectQr", 0}, {"extractText", 2}}},
    };
    for (const auto& c : cases) {
        AppConfig config;
        config.RemoveBlankPages = c.removeBlank;
        ScriptRun run = runScript(c.pages, c.mode, config);
        ASSERT_TRUE(run.chunks) << c.name;
        for (const auto& [name, count] : c.calls) EXPECT_EQ(run.calls[name], count) << c.name << ": " << name;
    }
}

TEST(PageLoopFailures, PageCountErrorEndsTheAnalysis) {
    Detectors d = makeDetectors({});
    d.countPages = [](PdfDocument&) -> Result<int64_t> { return fail("fehler beim Lesen der Seitenanzahl: x"); };
    std::vector<std::string> log;
    auto result = analyzeWith("/nirgends.pdf", "auto", 1, AppConfig{}, d, [&](const std::string& l) { log.push_back(l); },
                              [](int) {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "fehler beim Lesen der Seitenanzahl: x");
    EXPECT_EQ(log, Lines{"Ermittle Seitenanzahl..."});
}

TEST(PageLoopFailures, UnreadableModelMeansNoBlankTestAndNoRotation) {
    Detectors d = makeDetectors({});
    d.countPages = [](PdfDocument&) -> Result<int64_t> { return 2; };
    int blankCalls = 0, rotationCalls = 0;
    d.isBlank = [&](PdfDocument&, int64_t) -> Result<bool> { return ++blankCalls, true; };
    d.rotatedPages = [&](PdfDocument&) { return ++rotationCalls, std::map<int64_t, int64_t>{{1, 90}}; };
    std::vector<std::string> log;
    auto result = analyzeWith("/nirgends/kein.pdf", "auto", 1, AppConfig{}, d,
                              [&](const std::string& l) { log.push_back(l); }, [](int) {});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (std::vector<DocumentChunk>{chunk(1, 2)}));
    EXPECT_EQ(blankCalls + rotationCalls, 0);
    ASSERT_GE(log.size(), 3u);
    EXPECT_TRUE(log[2].starts_with("Warnung: PDF-Context konnte nicht geladen werden (")) << log[2];
}

TEST(PageLoopFailures, TextErrorsCountAsNoText) {
    ScriptRun run = runScript({ScriptPage{.textError = "seite nicht gefunden"}, T("$DEZEDUDUDI$"), T("b")}, "text",
                              AppConfig{});
    ASSERT_TRUE(run.chunks);
    EXPECT_EQ(*run.chunks, (std::vector<DocumentChunk>{chunk(1, 1, "Text-Marker ($DEZEDUDUDI$)"),
                                                       chunk(3, 3, "", "Trennblatt erkannt")}));
    for (const auto& line : run.log) EXPECT_EQ(line.find("seite nicht gefunden"), std::string::npos) << line;
}

TEST(ModeSwitches, FromModeTextAndSettings) {
    AppConfig on;
    on.DetectText = on.DetectAnnotations = true;
    AppConfig off;
    off.DetectAnnotations = true;
    off.SearchWordsAnnotations = " ";
    struct Case {
        std::string mode;
        const AppConfig* config;
        ModeSwitches expected;
    };
    auto sw = [](bool pc, bool tc, bool qc, bool pt, bool sw, bool cm, bool st, bool od) {
        return ModeSwitches{pc, tc, qc, pt, sw, cm, st, od};
    };
    for (const auto& c : std::vector<Case>{
             {"pages", &on, sw(true, false, false, false, false, false, false, false)},
             {"auto", &on, sw(false, true, true, false, false, false, false, false)},
             {"text", &on, sw(false, true, false, true, false, false, false, false)},
             {"ocr", &on, sw(false, true, false, true, true, true, false, true)},
             {"ocr", &off, sw(false, true, false, true, false, false, false, false)},
             {"qr", &on, sw(false, false, true, false, false, false, false, false)},
             {"stempel", &on, sw(false, false, true, false, false, false, true, false)},
             {"text,qr,stempel,ocr", &on, sw(false, true, true, false, true, true, true, true)},
             {"pages,text", &on, sw(false, true, false, false, false, false, false, false)},
         }) {
        ModeSwitches m = deriveModeSwitches(c.mode, *c.config);
        const auto& e = c.expected;
        EXPECT_EQ(std::tie(m.pageCount, m.textCapable, m.qrCapable, m.plainText, m.searchWords, m.comments,
                           m.stampWording, m.ocrOnDemand),
                  std::tie(e.pageCount, e.textCapable, e.qrCapable, e.plainText, e.searchWords, e.comments,
                           e.stampWording, e.ocrOnDemand))
            << c.mode;
    }
}

}  // namespace
}  // namespace zerlino::scripted
