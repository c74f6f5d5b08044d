#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/output/hocr_reader.h"
#include "core/output/ocr_layer.h"
#include "core/pdf/pdf_assembly.h"
#include "core/pdf/pdf_document.h"
#include "core/util/files.h"
#include "labelled_pdf.h"
#include "support/pdf_fixture.h"
#include "support/scan_images.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using testing::joined;
using testing::makeLabelledPdf;
using testing::pageLabels;
using testing::pageRotations;

class PdfAssemblyTest : public ::testing::Test {
protected:
    // Writes `doc` to `name` in the test folder through the checked write.
    fs::path write(PdfAssembly& doc, const std::string& name) {
        const fs::path path = dir.path() / name;
        auto pending = doc.writePending(path.string());
        if (!pending) {
            ADD_FAILURE() << pending.error().text;
            return path;
        }
        EXPECT_TRUE(pending->placeReplacing());
        return path;
    }
    TempDir dir = std::move(*TempDir::create("zerlino-assembly-test-"));
};

// A page of a scan: paper with specks, a few dark blocks, turned slightly,
// noisy and through JPEG, as a scanner leaves it.
std::string scanPdf() {
    image::RgbaImage page = testimg::paper(620, 877, 240, 3);
    testimg::fillRect(page, 60, 80, 380, 24, 30, 30, 30);
    testimg::fillRect(page, 60, 140, 500, 10, 90, 90, 90);
    testimg::fillRect(page, 420, 700, 120, 120, 160, 20, 20);  // a stamp
    const image::RgbaImage scanned = testimg::scanLook(page, 0.7, 18, 70);
    return testimg::makePdf({testimg::PdfPage{*image::encodeJpeg(scanned, 70), {}, ""}});
}

TEST_F(PdfAssemblyTest, TakesPagesFromTwoSourcesInAnyOrderWithWhatTheyInherit) {
    const fs::path a = dir.path() / "a.pdf", b = dir.path() / "b.pdf";
    makeLabelledPdf(a, 3, "A", {{{2, 270}}, {}});
    // B1's turn sits on its parent /Pages node only; the copy must keep it.
    fixture::PdfBuilder bb;
    bb.page().raw("BT /F1 24 Tf 72 720 Td (B1) Tj ET").parentRotate(90);
    bb.page().raw("BT /F1 24 Tf 72 720 Td (B2) Tj ET");
    bb.writeTo(b);
    const std::string aBytes = *readFile(a), bBytes = *readFile(b);

    PdfDocument sa(a.string()), sb(b.string());
    auto doc = PdfAssembly::blank();
    ASSERT_TRUE(doc);
    for (auto [source, page] : std::vector<std::pair<PdfDocument*, int64_t>>{{&sa, 2}, {&sb, 1}, {&sa, 1}, {&sa, 2}})
        ASSERT_TRUE(doc->addPage(*source, page));
    EXPECT_EQ(*doc->pageCount(), 4);

    // A page taken twice is two pages: turning the first leaves the second.
    ASSERT_TRUE(doc->turnPage(1, 90));
    const fs::path out = write(*doc, "out.pdf");
    EXPECT_EQ(joined(pageLabels(out)), "A2,B1,A1,A2");
    EXPECT_EQ(pageRotations(out), (std::vector<int>{0, 90, 0, 270}));
    EXPECT_TRUE(testing::qpdfCheckClean(out));
    EXPECT_EQ(*readFile(a), aBytes);
    EXPECT_EQ(*readFile(b), bBytes);

    auto outside = doc->addPage(sb, 3);
    ASSERT_FALSE(outside);
    EXPECT_TRUE(outside.error().is(ErrorKind::InvalidInput));
}

TEST_F(PdfAssemblyTest, TurnsOnTopOfThePresentTurn) {
    struct Case {
        int present;  // the source page's own /Rotate, as stored
        int64_t degrees;
        int expected;
    };
    const Case cases[] = {{0, 90, 90}, {270, 180, 90}, {90, -90, 0}, {-90, 90, 0}, {450, 90, 180}, {180, 360, 180}};
    for (const Case& c : cases) {
        const fs::path src = dir.path() / "gedreht.pdf";
        makeLabelledPdf(src, 1, "S", {{{1, c.present}}, {}});
        PdfDocument source(src.string());
        auto doc = PdfAssembly::blank();
        ASSERT_TRUE(doc && doc->addPage(source, 1));
        ASSERT_TRUE(doc->turnPage(1, c.degrees)) << c.present << " + " << c.degrees;
        EXPECT_EQ(*doc->pageRotation(1), c.expected) << c.present << " + " << c.degrees;
        EXPECT_EQ(pageRotations(write(*doc, "t.pdf")), std::vector<int>{c.expected}) << c.present;
    }

    const fs::path src = dir.path() / "schief.pdf";
    makeLabelledPdf(src, 1, "S", {{{1, 90}}, {}});
    PdfDocument source(src.string());
    auto doc = PdfAssembly::blank();
    ASSERT_TRUE(doc && doc->addPage(source, 1));
    auto crooked = doc->turnPage(1, 45);
    ASSERT_FALSE(crooked);
    EXPECT_TRUE(crooked.error().is(ErrorKind::InvalidInput));
    EXPECT_EQ(*doc->pageRotation(1), 90);
    EXPECT_FALSE(doc->turnPage(2, 90));
}

TEST_F(PdfAssemblyTest, DropsTheNamedCommentsOnlyAndLeavesTheSourceAlone) {
    const fs::path src = dir.path() / "kommentare.pdf";
    fixture::PdfBuilder b;
    b.page().raw("BT /F1 24 Tf 72 720 Td (K1) Tj ET").annotation("$DEZEDUDUDI$ trennen", fixture::StringForm::Utf16BeBom,
                                                                  fixture::StringSyntax::Hex);
    b.page().raw("BT /F1 24 Tf 72 720 Td (K2) Tj ET").annotation("Bitte prüfen", fixture::StringForm::WinAnsi);
    b.writeTo(src);
    const std::string before = *readFile(src);

    PdfDocument source(src.string());
    auto doc = PdfAssembly::blank();
    ASSERT_TRUE(doc && doc->addPage(source, 1) && doc->addPage(source, 2));
    auto first = doc->pageComments(1);
    auto second = doc->pageComments(2);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->size(), 1u);
    ASSERT_EQ(second->size(), 1u);
    ASSERT_NE((*first)[0].objectId, 0);
    ASSERT_TRUE(doc->removeComments({(*first)[0].objectId}));
    EXPECT_TRUE(doc->pageComments(1)->empty());

    const fs::path out = write(*doc, "ohne.pdf");
    PdfDocument written(out.string());
    EXPECT_TRUE(written.pageComments(1)->empty());
    auto kept = written.pageComments(2);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->front().contents, (*second)[0].contents);
    EXPECT_EQ(*readFile(src), before);
    EXPECT_TRUE(testing::qpdfCheckClean(out));
}

TEST_F(PdfAssemblyTest, LaysATextLayerOverATurnedScanAndFindsItAgain) {
    const fs::path src = dir.path() / "scan.pdf";
    testimg::writeFile(src, scanPdf());
    PdfDocument source(src.string());
    auto doc = PdfAssembly::blank();
    ASSERT_TRUE(doc && doc->addPage(source, 1));
    ASSERT_TRUE(doc->turnPage(1, 90));
    ASSERT_FALSE(*doc->pageShowsText(1));
    // The scan is the page's only drawing: it is offered for recognition,
    // turned as the page is shown.
    auto own = doc->pageScan(1);
    ASSERT_TRUE(own);
    auto scan = own->pixels();
    ASSERT_TRUE(scan);
    EXPECT_GT(scan->width, scan->height);

    OcrResult read;
    read.Width = scan->width;
    read.Height = scan->height;
    read.Lines = {OcrLine{{OcrWord{"Rechnung", 80, 60, 300, 40}, OcrWord{"Größe", 400, 60, 200, 40}}}};
    auto pages = readHocr(generateCombinedHocrXml({read}));
    ASSERT_TRUE(pages);
    ASSERT_TRUE(doc->addTextLayer(*pages));
    EXPECT_TRUE(*doc->pageShowsText(1));
    const fs::path out = write(*doc, "layer.pdf");
    EXPECT_TRUE(testing::qpdfCheckClean(out));

    PdfDocument written(out.string());
    auto text = written.pageText(1);
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_NE(text->find("Rechnung"), std::string::npos) << *text;
    EXPECT_NE(text->find("Größe"), std::string::npos) << *text;

    // Opened again, the layer is known as ours and comes off whole.
    auto again = PdfAssembly::edit(out.string());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again->removeOwnTextLayer(1, "OCR Text"), true);
    ASSERT_TRUE(again->removeOwnTextGroups("OCR Text"));
    EXPECT_FALSE(*again->pageShowsText(1));
    ASSERT_TRUE(again->writeReplacing(out.string(), 1));
    PdfDocument bare(out.string());
    EXPECT_EQ(bare.pageText(1)->find("Rechnung"), std::string::npos);
    EXPECT_EQ(pageRotations(out), std::vector<int>{90});
}

// A scan without colour is offered as its grey plane: the values the colour
// pixels carry, turned as the page is shown, halved above 450 dpi; a colour
// scan and a page of samples have no grey plane to offer.
TEST_F(PdfAssemblyTest, GreyScanIsTheScanInOneChannel) {
    fixture::Raster paper = fixture::Raster::grey(620, 877, 236);
    for (int i = 0; i < 400; ++i) paper.fill((i * 97) % 610, (i * 61) % 870, 3, 2, static_cast<uint8_t>(i % 90));
    paper.fill(60, 80, 380, 24, 30);
    paper.fill(420, 700, 120, 120, 150);  // a stamp, faint
    paper.fill(0, 0, 8, 877, 70);        // the feeder's shadow along one edge
    fixture::Raster colour = fixture::Raster::rgb(620, 877, {238, 236, 230});
    colour.fill(420, 700, 120, 120, fixture::Rgb{160, 20, 20});
    const std::string greyJpeg = fixture::encodeJpeg(paper, 70);
    fixture::PdfBuilder b;
    b.page().jpeg(greyJpeg).rotate(90);
    b.page().jpeg(greyJpeg).rotate(270);
    b.page(fixture::PageSize{80, 113}).jpeg(greyJpeg);  // about 560 dpi
    b.page().jpeg(fixture::encodeJpeg(colour, 70));
    b.page().image(paper);
    const fs::path src = b.writeTo(dir.path() / "scans.pdf");
    auto doc = PdfAssembly::edit(src.string());
    ASSERT_TRUE(doc);

    struct Case {
        int64_t page;
        bool grey;
        int width, height;
    };
    for (Case c : {Case{1, true, 877, 620}, Case{2, true, 877, 620}, Case{3, true, 310, 439},
                   Case{4, false, 620, 877}, Case{5, false, 620, 877}}) {
        auto own = doc->pageScan(c.page);
        ASSERT_TRUE(own) << "page " << c.page;
        auto scan = own->pixels();
        ASSERT_TRUE(scan) << "page " << c.page;
        EXPECT_EQ(scan->width, c.width) << "page " << c.page;
        EXPECT_EQ(scan->height, c.height) << "page " << c.page;
        auto grey = own->grey();
        ASSERT_EQ(grey.has_value(), c.grey) << "page " << c.page;
        if (!grey) continue;
        ASSERT_EQ(grey->width, scan->width) << "page " << c.page;
        ASSERT_EQ(grey->height, scan->height) << "page " << c.page;
        size_t differing = 0;
        for (size_t i = 0; i < grey->pixels.size(); ++i) differing += grey->pixels[i] != scan->pixels[i * 4];
        EXPECT_EQ(differing, 0u) << "page " << c.page;
    }
    // The shadow runs along the top of the page turned by 90 degrees, along
    // the bottom of the one turned by 270.
    EXPECT_LT(doc->pageScan(1)->grey()->pixels[400], 100);
    EXPECT_GT(doc->pageScan(1)->grey()->pixels[619 * 877 + 400], 200);
    EXPECT_LT(doc->pageScan(2)->grey()->pixels[619 * 877 + 400], 100);
    EXPECT_GT(doc->pageScan(2)->grey()->pixels[400], 200);
}

TEST_F(PdfAssemblyTest, FailuresAreErrorsOfTheirKindAndLeaveNoFile) {
    const fs::path src = dir.path() / "quelle.pdf";
    makeLabelledPdf(src, 2, "Q");
    PdfDocument source(src.string());
    auto doc = PdfAssembly::blank();
    ASSERT_TRUE(doc && doc->addPage(source, 2));

    const fs::path missingFolder = dir.path() / "fehlt";
    auto pending = doc->writePending((missingFolder / "teil.pdf").string());
    ASSERT_FALSE(pending);
    EXPECT_TRUE(pending.error().is(ErrorKind::NotFound)) << pending.error().text;
    EXPECT_FALSE(fs::exists(missingFolder));

    auto replaced = doc->writeReplacing((missingFolder / "teil.pdf").string(), 1);
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().is(ErrorKind::NotFound)) << replaced.error().text;
    EXPECT_FALSE(fs::exists(missingFolder));
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"quelle.pdf"});

    // Sources that cannot be read: their kind, never an exception.
    const fs::path notPdf = dir.path() / "kein.pdf";
    testimg::writeFile(notPdf, "Dies ist ein Brief, kein PDF.\n");
    PdfDocument noSource((dir.path() / "weg.pdf").string()), brokenSource(notPdf.string());
    auto gone = doc->addPage(noSource, 1);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().is(ErrorKind::NotFound)) << gone.error().text;
    auto broken = doc->addPage(brokenSource, 1);
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().is(ErrorKind::Internal)) << broken.error().text;
    EXPECT_EQ(*doc->pageCount(), 1);
    auto edited = PdfAssembly::edit(notPdf.string());
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error().kind, broken.error().kind);
}

}  // namespace
}  // namespace zerlino
