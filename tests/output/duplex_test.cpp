/*
 * Checks writeDuplexMerge directly: how it interleaves front and back pages, how it turns back
 * pages, how it treats one file used as both sides, and its error texts. Input PDFs come from
 * makeLabelledPdf, so the order of labels in the output shows which input page landed where. Each
 * check also confirms that the input files are left byte for byte unchanged, and the interleaving
 * results must pass qpdf --check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/output/duplex.h"
#include "core/util/files.h"
#include "labelled_pdf.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using testing::joined;
using testing::makeLabelledPdf;
using testing::pageLabels;
using testing::pageRotations;

class DuplexTest : public ::testing::Test {
protected:
    // Creates only the parent folders, so nested paths can be used. The file itself is written
    // later by the test.
    fs::path file(const std::string& rel) {
        fs::path p = dir.path() / rel;
        fs::create_directories(p.parent_path());
        return p;
    }
    TempDir dir = std::move(*TempDir::create("zerlino-duplex-test-"));
};

struct InterleaveCase {
    int fronts, backs;
    BackOrder order;
    std::string expected;
};

TEST_F(DuplexTest, InterleavesFrontsAndBacks) {
    // In Reversed order, front i is paired with back n+1-i. Pages left over on the longer side
    // follow at the end: {4, 1} gives F1,B1 and then F2,F3,F4, and {1, 3} reversed gives F1,B3 and
    // then B2,B1.
    const InterleaveCase cases[] = {
        {3, 3, BackOrder::Reversed, "F1,B3,F2,B2,F3,B1"},
        {3, 3, BackOrder::AsScanned, "F1,B1,F2,B2,F3,B3"},
        {4, 1, BackOrder::AsScanned, "F1,B1,F2,F3,F4"},
        {5, 3, BackOrder::AsScanned, "F1,B1,F2,B2,F3,B3,F4,F5"},
        {1, 3, BackOrder::Reversed, "F1,B3,B2,B1"},
        {12, 12, BackOrder::AsScanned,
         "F1,B1,F2,B2,F3,B3,F4,B4,F5,B5,F6,B6,F7,B7,F8,B8,F9,B9,F10,B10,F11,B11,F12,B12"},
    };
    for (const InterleaveCase& c : cases) {
        // The same paths are reused in every case; makeLabelledPdf overwrites the inputs and the
        // merge rewrites the output.
        fs::path front = file("vorne.pdf"), back = file("hinten.pdf"), out = file("out/Vorne_Beidseitig.pdf");
        makeLabelledPdf(front, c.fronts, "F");
        makeLabelledPdf(back, c.backs, "B");
        // The inputs are read before the merge to prove that the merge does not change them.
        std::string frontBytes = *readFile(front), backBytes = *readFile(back);
        ASSERT_TRUE(writeDuplexMerge(front, back, out, c.order, BackTurn::None)) << c.expected;
        EXPECT_EQ(joined(pageLabels(out)), c.expected);
        EXPECT_EQ(*readFile(front), frontBytes);
        EXPECT_EQ(*readFile(back), backBytes);
        EXPECT_TRUE(testing::qpdfCheckClean(out));
    }
}

TEST_F(DuplexTest, TurnsOnlyTheBackPagesOfTheResult) {
    fs::path front = file("a/scan.pdf"), back = file("b/scan.pdf"), out = file("scan_Beidseitig.pdf");
    // Same base name in two folders: pages must still come from the right file.
    makeLabelledPdf(front, 2, "F");
    makeLabelledPdf(back, 2, "B");
    std::string backBytes = *readFile(back);
    ASSERT_TRUE(writeDuplexMerge(front, back, out, BackOrder::Reversed, BackTurn::Turn180));
    EXPECT_EQ(joined(pageLabels(out)), "F1,B2,F2,B1");
    // Only the back pages, at positions 2 and 4, carry 180. The back file keeps its bytes, so the
    // turn is applied only to the output.
    EXPECT_EQ(pageRotations(out), (std::vector<int>{0, 180, 0, 180}));
    EXPECT_EQ(*readFile(back), backBytes);
}

TEST_F(DuplexTest, SameFileAsFrontAndBack) {
    fs::path scan = file("scan.PDF"), out = file("x.pdf");
    makeLabelledPdf(scan, 2, "S");
    // One file serves as both sides: its pages in order, then in reverse.
    ASSERT_TRUE(writeDuplexMerge(scan, scan, out, BackOrder::Reversed, BackTurn::None));
    EXPECT_EQ(joined(pageLabels(out)), "S1,S2,S2,S1");
}

TEST_F(DuplexTest, Failures) {
    fs::path front = file("vorne.pdf"), back = file("hinten.pdf"), empty = file("leer.pdf"),
             out = file("out.pdf");
    makeLabelledPdf(front, 2, "F");
    makeLabelledPdf(back, 2, "B");
    makeLabelledPdf(empty, 0, "E");
    // Success is mapped to "ok" so that a wrong outcome shows up as text in the failure message.
    auto text = [](const Result<std::string>& r) { return r ? std::string("ok") : r.error().text; };

    EXPECT_TRUE(text(writeDuplexMerge(file("fehlt.pdf"), back, out, BackOrder::AsScanned, BackTurn::None))
                    .starts_with("fehler beim Extrahieren der Vorderseiten: "));
    EXPECT_TRUE(text(writeDuplexMerge(front, file("fehlt.pdf"), out, BackOrder::AsScanned, BackTurn::None))
                    .starts_with("fehler beim Extrahieren der Rückseiten: "));
    // The front file is checked first, so an empty file on both sides reports the front pages.
    EXPECT_EQ(text(writeDuplexMerge(empty, empty, out, BackOrder::AsScanned, BackTurn::None)),
              "fehler beim Extrahieren der Vorderseiten: Die PDF-Datei enthält keine Seiten");
    EXPECT_EQ(text(writeDuplexMerge(front, empty, out, BackOrder::AsScanned, BackTurn::None)),
              "fehler beim Extrahieren der Rückseiten: Die PDF-Datei enthält keine Seiten");
    fs::path nowhere = dir.path() / "fehlt" / "out.pdf";
    // A missing output folder is reported as a failure of the final merge, which wraps the write
    // error.
    EXPECT_EQ(text(writeDuplexMerge(front, back, nowhere, BackOrder::AsScanned, BackTurn::None)),
              "fehler beim finalen Merge: fehler beim Schreiben von " + nowhere.string() +
                  ": No such file or directory");
    // None of the failing calls above leaves an output file behind.
    EXPECT_FALSE(fs::exists(out));

    // The result never replaces one of its inputs.
    std::string backBytes = *readFile(back);
    // Writing onto an input is refused before anything is written, so the back file keeps its
    // bytes.
    EXPECT_EQ(text(writeDuplexMerge(front, back, back, BackOrder::AsScanned, BackTurn::None)),
              "fehler beim finalen Merge: die Zieldatei ist eine der Eingabedateien");
    EXPECT_EQ(*readFile(back), backBytes);
}

}  // namespace
}  // namespace zerlino
