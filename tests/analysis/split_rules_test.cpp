// The rules that turn detections into chunks, driven by scripted detectors.
#include <gtest/gtest.h>

#include "scripted.h"

namespace zerlino::scripted {
namespace {

const std::string M = "$DEZEDUDUDI$";

AppConfig settings(auto&& change) {
    AppConfig c;
    c.SearchWords = "Rechnung, Lieferschein";
    change(c);
    return c;
}
AppConfig settings() {
    return settings([](AppConfig&) {});
}

AppConfig withTrays(std::vector<TrayConfig> trays) {
    return settings([&](AppConfig& c) {
        c.EnableTrayRouting = true;
        c.Trays = std::move(trays);
    });
}

AppConfig searching() {
    return settings([](AppConfig& c) { c.DetectText = true; });
}

struct SplitCase {
    const char* name;
    std::vector<ScriptPage> pages;
    std::string mode;
    AppConfig config;
    std::vector<DocumentChunk> expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitRules : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRules, GivesTheExpectedChunks) {
    const auto& c = GetParam();
    ScriptRun run = runScript(c.pages, c.mode, c.config);
    ASSERT_TRUE(run.chunks) << run.chunks.error().text;
    EXPECT_EQ(*run.chunks, c.expected);
}

std::vector<DocumentChunk> blankInfo(std::vector<DocumentChunk> chunks,
                                     std::map<size_t, std::pair<std::vector<int64_t>, bool>> info) {
    for (auto& [i, v] : info) {
        chunks[i].BlankPages = v.first;
        chunks[i].IsBlankPage = v.second;
    }
    return chunks;
}

const std::string TM = "Text-Marker ($DEZEDUDUDI$)";
const std::string TE = "Trennblatt erkannt";

INSTANTIATE_TEST_SUITE_P(
    Table, SplitRules,
    ::testing::Values(
        SplitCase{"separator_on_page_1", {T(M), T("a"), T("b")}, "text", settings(), {chunk(2, 3)}},
        SplitCase{"two_separators_in_a_row",
                  {T("a"), T(M), T(M), T("b")},
                  "text",
                  settings(),
                  {chunk(1, 1, TM), chunk(4, 4, "", TE)}},
        SplitCase{"separator_on_last_page", {T("a"), T("b"), T(M)}, "text", settings(), {chunk(1, 2, TM)}},
        SplitCase{"no_split_point", {T("a"), T("b")}, "text", settings(), {chunk(1, 2)}},
        SplitCase{"blank_pages_after_last_separator",
                  {T("a"), T(M), B(), B()},
                  "auto",
                  settings(),
                  {chunk(1, 1, TM)}},
        SplitCase{"blank_pages_after_last_separator_with_removal",
                  {T("a"), T(M), B(), B()},
                  "auto",
                  settings([](AppConfig& c) { c.RemoveBlankPages = true; }),
                  {chunk(1, 1, TM)}},
        SplitCase{"blank_page_between_separator_and_document_keeps_start",
                  {T("a"), T(M), B(), T("b")},
                  "auto",
                  settings(),
                  blankInfo({chunk(1, 1, TM), chunk(3, 4, "", TE)}, {{1, {{3}, false}}})},
        SplitCase{"blank_chunk_stays_without_removal",
                  {B(), B(), T(M), T("a")},
                  "auto",
                  settings(),
                  blankInfo({chunk(1, 2, TM), chunk(4, 4, "", TE)}, {{0, {{1, 2}, true}}})},
        SplitCase{"first_blank_chunk_removed",
                  {B(), T(M), T("a")},
                  "auto",
                  settings([](AppConfig& c) { c.RemoveBlankPages = true; }),
                  {chunk(3, 3, "", TE)}},
        SplitCase{"search_word_on_page_1",
                  {T("Rechnung 1"), T("x"), T("RECHNUNG 2"), T("y")},
                  "ocr",
                  searching(),
                  {chunk(1, 2, "Suchwort: Rechnung"), chunk(3, 4, "Suchwort: Rechnung", TE)}},
        SplitCase{"search_word_needs_ocr_mode_and_detect_text",
                  {T("a"), T("Rechnung 2")},
                  "text",
                  searching(),
                  {chunk(1, 2)}},
        SplitCase{"search_word_with_inner_space_matches_joined_text",
                  {T("a"), T("Hier der Lieferschein")},
                  "ocr",
                  settings([](AppConfig& c) {
                      c.DetectText = true;
                      c.SearchWords = " ,Liefer schein,";
                  }),
                  {chunk(1, 1), chunk(2, 2, "Suchwort: Liefer schein", TE)}},
        SplitCase{"marker_and_search_word_on_one_page",
                  {T("a"), T("Rechnung " + M), T("b")},
                  "ocr",
                  searching(),
                  {chunk(1, 1, TM), chunk(3, 3, "", TE)}},
        SplitCase{"marker_spread_over_white_space",
                  {T("a"), T("$DEZE DU\nDU\tDI\r\n$"), T("b")},
                  "text",
                  settings(),
                  {chunk(1, 1, TM), chunk(3, 3, "", TE)}},
        SplitCase{"lower_case_marker_ignored",
                  {T("a"), T("$dezedududi$"), T("b")},
                  "text",
                  settings(),
                  {chunk(1, 3)}},
        SplitCase{"tray_12_not_taken_for_tray_1",
                  {T("a"), T("$DEZEDUDUDI$ABLAGE12$"), T("b")},
                  "text",
                  withTrays({{1, "Eins", "/ablage/1", true}, {12, "Zwölf", "/ablage/12", true}}),
                  {chunk(1, 1, "Ablage: Zwölf (OCR)", "Original", "/ablage/12"), chunk(3, 3, "", TE)}},
        SplitCase{"tray_1_by_its_marker",
                  {T("a"), T("$DEZEDUDUDI$ABLAGE1$"), T("b")},
                  "text",
                  withTrays({{1, "Eins", "/ablage/1", true}, {12, "Zwölf", "/ablage/12", true}}),
                  {chunk(1, 1, "Ablage: Eins (OCR)", "Original", "/ablage/1"), chunk(3, 3, "", TE)}},
        SplitCase{"disabled_tray_falls_through_to_marker",
                  {T("a"), T("$DEZEDUDUDI$ABLAGE2$"), T("b")},
                  "text",
                  withTrays({{2, "Zwei", "/ablage/2", false}}),
                  {chunk(1, 1, TM), chunk(3, 3, "", TE)}},
        SplitCase{"path_less_tray_falls_through_to_marker",
                  {T("a"), T("$DEZEDUDUDI$ABLAGE2$"), T("b")},
                  "text",
                  withTrays({{2, "Zwei", "", true}}),
                  {chunk(1, 1, TM), chunk(3, 3, "", TE)}},
        SplitCase{"trays_ignored_without_routing",
                  {T("a"), T("Rechnungen"), T("b")},
                  "text",
                  settings([](AppConfig& c) { c.Trays = std::vector<TrayConfig>{{3, "Rechnungen", "/r", true}}; }),
                  {chunk(1, 3)}},
        SplitCase{"qr_separator_and_stamp",
                  {Q("TRENNEN"), ScriptPage{}, Q("https://www.dezedududi.de/zerlino"), ScriptPage{}},
                  "qr",
                  settings(),
                  {chunk(2, 2, "", "Original"), chunk(3, 4, "Stempel / QR-Code", TE)}},
        SplitCase{"qr_marker_is_a_separator",
                  {ScriptPage{}, Q(M), ScriptPage{}},
                  "stempel",
                  settings(),
                  {chunk(1, 1, "Stempel / QR-Code"), chunk(3, 3, "", TE)}},
        SplitCase{"qr_tray_sheet_routes",
                  {ScriptPage{}, Q("zerlino:ablage:4"), ScriptPage{}},
                  "qr",
                  withTrays({{4, "Vier", "/v", true}}),
                  {chunk(1, 1, "Ablage: Vier", "Original", "/v"), chunk(3, 3, "", TE)}},
        SplitCase{"qr_tray_sheet_is_a_stamp_without_routing",
                  {ScriptPage{}, Q("$DEZEDUDUDI$ABLAGE4$ zerlino"), ScriptPage{}},
                  "qr",
                  settings([](AppConfig& c) { c.Trays = std::vector<TrayConfig>{{4, "Vier", "/v", true}}; }),
                  {chunk(1, 1), chunk(2, 3, "Stempel / QR-Code", TE)}},
        SplitCase{"text_and_qr_mode_on_scans_scans_every_page",
                  {Q("TRENNEN"), ScriptPage{}, Q("TRENNEN"), ScriptPage{}},
                  "text,qr",
                  settings(),
                  {chunk(2, 2, "Stempel / QR-Code"), chunk(4, 4, "", TE)}},
        SplitCase{"auto_with_native_text_never_scans_qr",
                  {T("a"), Q("TRENNEN"), T("b")},
                  "auto",
                  settings(),
                  {chunk(1, 3)}},
        SplitCase{"comment_marker_and_word",
                  {T("a"), ScriptPage{.text = "b", .comment = {"Trennblatt", M}}, T("c"),
                   ScriptPage{.text = "d", .comment = {"Suchwort", "TRENNEN"}}},
                  "ocr",
                  settings([](AppConfig& c) { c.DetectAnnotations = true; }),
                  {chunk(1, 1, "Kommentar-Marker ($DEZEDUDUDI$)"), chunk(3, 3, "", TE),
                   chunk(4, 4, "Kommentar: TRENNEN", TE)}},
        SplitCase{"comments_off_without_comment_words",
                  {T("a"), ScriptPage{.text = "b", .comment = {"Trennblatt", M}}},
                  "ocr",
                  settings([](AppConfig& c) {
                      c.DetectAnnotations = true;
                      c.SearchWordsAnnotations = "  ";
                  }),
                  {chunk(1, 2)}},
        SplitCase{"ocr_marker_on_scans",
                  {O("Seite eins"), O("$DEZE DUDUDI$"), O("")},
                  "text",
                  settings([](AppConfig& c) { c.CorrectOrientation = true; }),
                  {chunk(1, 1, TM), chunk(3, 3, "", TE)}},
        SplitCase{"ocr_marker_as_ocr_misreads_it",
                  {O("Seite eins"), O("Steuercode: SDEZEDUDUD1 5"), O("b")},
                  "text",
                  settings([](AppConfig& c) { c.CorrectOrientation = true; }),
                  {chunk(1, 1, TM), chunk(3, 3, "", TE)}},
        SplitCase{"native_text_keeps_the_exact_marker",
                  {T("a"), T("SDEZEDUDUDI$"), T("b")},
                  "text",
                  settings(),
                  {chunk(1, 3)}},
        SplitCase{"ocr_tray_marker_as_ocr_misreads_it",
                  {O("a"), O("Ablage 12\nSDEZEDUDUDI SA8LAGE12S"), O("b")},
                  "ocr",
                  settings([](AppConfig& c) {
                      c.EnableSmartRenaming = true;
                      c.EnableTrayRouting = true;
                      c.Trays = std::vector<TrayConfig>{{1, "Rechnungen", "/r", true}, {12, "Post", "/p", true}};
                  }),
                  {chunk(1, 1, "Ablage: Post (OCR)", "Original", "/p"), chunk(3, 3, "", TE)}},
        SplitCase{"tray_name_on_a_content_page_is_content",
                  {O("a"), O("Ablage RECHNUNGEN"), O("b")},
                  "ocr",
                  settings([](AppConfig& c) {
                      c.EnableSmartRenaming = true;
                      c.EnableTrayRouting = true;
                      c.Trays = std::vector<TrayConfig>{{1, "Rechnungen", "/r", true}};
                  }),
                  {chunk(1, 3)}},
        SplitCase{"no_ocr_without_ocr_on_demand",
                  {O("a"), O(M), O("b")},
                  "text",
                  settings(),
                  {chunk(1, 3)}},
        SplitCase{"start_page_split_after_separator",
                  {T("a"), T(M), T("Rechnung"), T("b")},
                  "ocr",
                  searching(),
                  {chunk(1, 1, TM), chunk(3, 4, "Suchwort: Rechnung", TE)}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(PageCountMode, SplitsEveryNPages) {
    struct Case {
        int64_t perDocument;
        std::vector<std::pair<int64_t, int64_t>> ranges;
        std::string reason;
    };
    for (const auto& c : {Case{3, {{1, 3}, {4, 6}, {7, 7}}, "Seitentrennung nach 3 Seiten"},
                          Case{0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}, "Seitentrennung nach 1 Seiten"},
                          Case{-4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}, "Seitentrennung nach 1 Seiten"},
                          Case{10, {{1, 7}}, "Seitentrennung nach 10 Seiten"}}) {
        ScriptRun run = runScript(std::vector<ScriptPage>(7, T("x")), "pages", settings(), c.perDocument);
        ASSERT_TRUE(run.chunks);
        std::vector<DocumentChunk> expected;
        for (auto [s, e] : c.ranges) expected.push_back(chunk(s, e, "", c.reason));
        EXPECT_EQ(*run.chunks, expected) << c.perDocument;
        EXPECT_EQ(run.progress.back(), 100);
        EXPECT_EQ(run.calls["extractText"] + run.calls["isBlank"] + run.calls["rotatedPages"], 0);
    }
    ScriptRun three = runScript(std::vector<ScriptPage>(7, T("x")), "pages", settings(), 3);
    EXPECT_EQ(three.progress, (std::vector<int>{14, 57, 100, 100}));
}

TEST(PageCountMode, OnlyWhenModeIsExactlyPages) {
    ScriptRun run = runScript({T("a"), T(M), T("b")}, "pages,text", settings(), 1);
    ASSERT_TRUE(run.chunks);
    EXPECT_EQ(*run.chunks, (std::vector<DocumentChunk>{chunk(1, 1, TM), chunk(3, 3, "", TE)}));
}

TEST(EmptyDocument, IsAnError) {
    for (const char* mode : {"pages", "auto"}) {
        ScriptRun run = runScript({}, mode, settings(), 2);
        ASSERT_FALSE(run.chunks) << mode;
        EXPECT_EQ(run.chunks.error().text, "Die PDF-Datei enthält keine Seiten");
        EXPECT_TRUE(run.chunks.error().is(ErrorKind::InvalidInput));
    }
}

}  // namespace
}  // namespace zerlino::scripted
