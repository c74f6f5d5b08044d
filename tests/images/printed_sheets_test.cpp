// The sheets the program prints for patch codes and archive labels, read
// back through the detectors after a printer and a feeder had them: the
// written PDF rendered, turned a little, noisy and through JPEG, as a scan
// of the printed sheet comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/detect/barcodes.h"
#include "core/detect/patch_codes.h"
#include "core/image/image.h"
#include "core/output/printed_sheets.h"
#include "core/util/files.h"
#include "support/scan_images.h"

using namespace zerlino;

namespace {

// How the printed sheet came back from the scanner.
struct Feed {
    const char* name;
    double dpi;
    double degrees;  // turned about the centre; about 180 is fed upside down
    int noise;
    int quality;
};
const Feed kFeeds[] = {
    {"300 dpi, slightly turned", 300, 0.9, 12, 70},
    {"200 dpi, turned the other way", 200, -1.3, 10, 60},
    {"300 dpi, fed upside down", 300, 180.6, 12, 70},
};

// Renders the given page of the written PDF at the feed's dpi, then scanLook turns it by
// f.degrees, adds f.noise and passes it through JPEG at f.quality; greyOf turns the result into
// the grey image the detectors take.
image::GreyImage scanned(const std::string& path, int page, const Feed& f) {
    return image::greyOf(testimg::scanLook(testimg::renderPdfPage(path, page, f.dpi), f.degrees, f.noise, f.quality));
}

// A finding counts as the expected code when either its reading from the leading edge or its
// upsideDown reading matches, because under the 180.6 degree feed the code arrives from the other
// edge of the sheet.
bool reads(const PatchFinding& f, PatchCode code) { return f.code == code || f.upsideDown == code; }

// Pairs a printable paper with the name that goes into file names and failure messages.
struct PaperCase {
    const char* name;
    PrintPaper paper;
};
// Each sheet is written and read once per paper here, so a layout that only works on one size
// fails under that size's name.
const PaperCase kPapers[] = {{"A4", PrintPaper::A4}, {"Letter", PrintPaper::Letter}};

}  // namespace

// Each patch sheet is written as a PDF on both papers, and every kFeeds scan must yield the
// sheet's patch code and also its printed barcode text.
TEST(PrintedSheets, PatchSheetsReadAsTheirCodeAndTheirBarcode) {
    // ASSERT ends the test at once when the temporary folder cannot be made, since every later
    // step writes into it.
    auto dir = TempDir::create("zerlino-sheets-");
    ASSERT_TRUE(dir);
    struct Sheet {
        PatchSheet sheet;
        PatchCode code;
        const char* barcode;
    };
    // The barcode string serves as the file name stem, the expected barcode text and the label in
    // messages.
    const Sheet sheets[] = {{PatchSheet::PatchT, PatchCode::PatchT, "PATCHT"}, {PatchSheet::Patch2, PatchCode::Patch2, "PATCH2"}};
    for (const PaperCase& paper : kPapers) {
        for (const Sheet& s : sheets) {
            // Paper and barcode both go into the name, for example "PATCHTA4.pdf", so the four
            // written files never overwrite one another.
            const std::string path = (dir->path() / (std::string(s.barcode) + paper.name + ".pdf")).string();
            auto written = writePatchSheet(path, s.sheet, paper.paper);
            // On failure the writer's error text is streamed into the message, and ASSERT stops
            // this test before an unwritten file is rendered.
            ASSERT_TRUE(written) << written.error().text;
            for (const Feed& f : kFeeds) {
                const std::string what = patchCodeName(s.code) + " on " + paper.name + ", " + f.name;
                // Only page 1 is scanned, so a sheet's code must be on its first page.
                const image::GreyImage scan = scanned(path, 1, f);
                const auto found = findPatchCodes(scan);
                // At least one finding is required; the loop below then rejects any finding that
                // reads as some other code, so a stray detection fails the test as well.
                ASSERT_FALSE(found.empty()) << what;
                for (const PatchFinding& p : found)
                    EXPECT_TRUE(reads(p, s.code)) << what << ": read " << patchCodeName(p.code);
                // Right way up the leading edge carries the code as read; the
                // sheet reads as its code from either edge.
                EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const PatchFinding& p) { return p.code == s.code; }))
                    << what;
                // The predicate accepts only a code whose text equals the sheet's barcode string,
                // so codes with other text do not satisfy the check.
                const BarcodeRead codes = findLinearCodes(scan, [&](const LinearCode& c) { return c.text == s.barcode; });
                EXPECT_TRUE(codes.taken) << what;
                if (codes.taken) {
                    // The format is only compared when taken is set, so a missing read reports
                    // once above rather than as an invalid access to an empty codes list.
                    EXPECT_EQ(codes.codes.back().format, "Code 39") << what;
                }
            }
        }
    }
}

// Two label pages are written starting at number 17, and the scan of page 2 must carry exactly the
// labels that follow on from page 1.
TEST(PrintedSheets, LabelPagesReadAsTheirRunningNumbers) {
    auto dir = TempDir::create("zerlino-labels-");
    ASSERT_TRUE(dir);
    struct Labels {
        LabelCode code;
        const char* format;
    };
    const Labels kinds[] = {{LabelCode::Code39, "Code 39"}, {LabelCode::Code128, "Code 128"}};
    // A single milder feed than kFeeds: less turn, less noise and a higher JPEG quality, as every
    // label on the page must be read.
    const Feed feed{"300 dpi, slightly turned", 300, 0.7, 10, 75};
    for (const PaperCase& paper : kPapers) {
        for (const Labels& k : kinds) {
            LabelSheetOptions options;
            options.first = 17;
            options.pages = 2;
            options.code = k.code;
            // The path joins paper and format names, for example "A4Code 39.pdf", so each paper
            // and code combination gets its own file.
            const std::string path = (dir->path() / (std::string(paper.name) + k.format + ".pdf")).string();
            auto written = writeLabelSheets(path, options, paper.paper);
            ASSERT_TRUE(written) << written.error().text;
            // The second page goes on where the first ended.
            const int perPage = labelsPerPage(paper.paper);
            std::set<std::string> expected;
            // Indices perPage to 2 * perPage - 1 are the labels of page two, one full page after
            // the first.
            for (int i = 0; i < perPage; ++i) expected.insert(labelText(options, perPage + i));
            // The set orders its strings, and with the zero padding the smallest string is also
            // the lowest number; the pinned values, ASN00041 on A4 and ASN00047 on Letter, are 17
            // + 24 and 17 + 30.
            EXPECT_EQ(*expected.begin(), paper.paper == PrintPaper::A4 ? "ASN00041" : "ASN00047");

            // The predicate never accepts a code, and 64 is passed as the last argument; the test
            // then compares everything in read.codes with the expected set.
            const BarcodeRead read = findLinearCodes(scanned(path, 2, feed), [](const LinearCode&) { return false; }, 64);
            std::set<std::string> texts;
            for (const LinearCode& c : read.codes) {
                texts.insert(c.text);
                EXPECT_EQ(c.format, k.format) << c.text;
            }
            // Comparing sets ignores reading order and repeated reads of one label, but any
            // missing or extra label text fails.
            EXPECT_EQ(texts, expected) << paper.name << ", " << k.format;
        }
    }
}

// Each case changes one option from its defaults; the writer must refuse it as invalid input and
// leave no file behind.
TEST(PrintedSheets, LabelOptionsOutsideTheirRangeAreRefused) {
    auto dir = TempDir::create("zerlino-labels-");
    ASSERT_TRUE(dir);
    struct Case {
        const char* name;
        // A plain function pointer works because the lambdas below capture nothing.
        void (*change)(LabelSheetOptions&);
    };
    const Case cases[] = {
        {"no pages", [](LabelSheetOptions& o) { o.pages = 0; }},
        {"too many pages", [](LabelSheetOptions& o) { o.pages = 51; }},
        {"negative first number", [](LabelSheetOptions& o) { o.first = -1; }},
        {"lower case in Code 39", [](LabelSheetOptions& o) { o.prefix = "asn"; }},
        {"umlaut in Code 39", [](LabelSheetOptions& o) { o.prefix = "AKTÄ"; }},
        {"prefix too long", [](LabelSheetOptions& o) { o.prefix = "ARCHIVNUMMER-"; }},
    };
    for (const Case& c : cases) {
        // Fresh default options per case, so only the one change under test can cause the refusal.
        LabelSheetOptions options;
        c.change(options);
        const auto path = dir->path() / "labels.pdf";
        auto written = writeLabelSheets(path.string(), options, PrintPaper::A4);
        ASSERT_FALSE(written) << c.name;
        EXPECT_TRUE(written.error().is(ErrorKind::InvalidInput)) << c.name << ": " << written.error().text;
        // All cases share one path, so this also proves that no earlier refused case left a file
        // there.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    // Code 128 takes lower case.
    LabelSheetOptions lower;
    // The same lower-case kind of prefix that the "lower case in Code 39" case refuses is accepted
    // once the code is Code 128.
    lower.prefix = "akte-";
    lower.code = LabelCode::Code128;
    EXPECT_TRUE(writeLabelSheets((dir->path() / "lower.pdf").string(), lower, PrintPaper::Letter));
}
