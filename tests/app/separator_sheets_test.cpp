/*
 * Checks the built-in separator sheets and the operations that hand sheets to the desktop. The
 * embedded PDF is read from memory by poppler for page size and text and by qpdf for its
 * structure. It is also written to a temp file so pdftoppm can render each page for ZXing, as a
 * scan would. The operation tests redirect TMPDIR through TempFolderOverride and give App a
 * RecordingRunner, so the written file can be read back and the xdg-open call inspected without
 * starting any program.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "app/registry.h"
#include "core/util/files.h"
#include "platform/linux_platform.h"
#include "resources/resources.h"

namespace zerlino {
namespace {

// poppler returns text as a ustring; converting it to UTF-8 bytes lets the tests search with
// ordinary literals, including umlauts such as the one in "für".
std::string pageText(const poppler::page& page) {
    const auto utf8 = page.text().to_utf8();
    return std::string(utf8.begin(), utf8.end());
}

// The QR code read from page `page` (1-based) of `pdf` drawn at 150 dpi, as
// a scanner would see it. pdftoppm draws it in a process of its own, so the
// font lookup's one-time allocations stay out of this test's leak check.
std::string qrAt150Dpi(const fs::path& pdf, int page) {
    // With -gray pdftoppm writes PGM, and -singlefile drops the page suffix, so page 3 becomes
    // "seite3.pgm" beside the PDF; equal -f and -l restrict output to that one page.
    const fs::path prefix = pdf.parent_path() / ("seite" + std::to_string(page));
    auto outcome = makeSystemProcessRunner()->run(
        "pdftoppm", {"-r", "150", "-gray", "-singlefile", "-f", std::to_string(page), "-l", std::to_string(page),
                     pdf.string(), prefix.string()});
    // Each failure yields a parenthesised German text instead of a test failure, so the caller's
    // comparison prints the step that broke as the mismatched value.
    if (!outcome || outcome->exitCode != 0) return "(pdftoppm fehlgeschlagen)";
    auto pgm = readFile(prefix.string() + ".pgm");
    if (!pgm) return "(kein Bild)";
    // binary PGM: "P5", width, height, maximum value, one white-space byte, pixels
    std::istringstream header(*pgm);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    // After >> reads the maximum value, tellg sits on the single white-space byte that ends the
    // header, so one more byte is skipped. For a header "P5\n1240 1754\n255\n" tellg is 16 and the
    // pixels start at 17.
    const size_t offset = static_cast<size_t>(header.tellg()) + 1;
    // Only 8-bit greyscale is read, and the size test makes sure width*height bytes follow the
    // header, so the view below never reaches past the end of the string.
    if (magic != "P5" || maxValue != 255 || pgm->size() < offset + static_cast<size_t>(width) * height)
        return "(kein PGM)";
    ZXing::DecodeHints hints;
    // Limiting the hints to QR codes keeps any other symbology on the page from being reported.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view points into the PGM string without copying, one luminance byte per pixel, so pgm
    // must outlive the ReadBarcode call.
    const ZXing::ImageView view(reinterpret_cast<const uint8_t*>(pgm->data() + offset), width, height,
                                ZXing::ImageFormat::Lum);
    const auto result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? result.text() : "(kein QR-Code)";
}

// Checks all eight pages for A4 size, the QR code a scanner would decode, and the printed control
// text.
TEST(SeparatorSheets, EightA4PagesWithReadableCodesAndControlText) {
    const std::string_view pdf = separatorSheetsPdf();
    // A near-empty resource would make every later check fail for a less helpful reason; 1000
    // bytes is a floor, not an exact size.
    ASSERT_GT(pdf.size(), 1000u);
    auto dir = TempDir::create("zerlino-sheets-test-");
    ASSERT_TRUE(dir) << dir.error().text;
    const fs::path file = dir->path() / "sheets.pdf";
    // The file exists only for pdftoppm; poppler below reads the same bytes straight from memory.
    ASSERT_TRUE(writeFileAtomic(file, pdf));
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(pdf.data(), pdf.size()));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 8);

    // qr is the decoded QR text and code the control string printed on the page. tray is set only
    // on tray sheets and decides which of the two text checks runs.
    struct Sheet {
        const char* qr;
        const char* code;
        std::optional<int> tray;
    };
    // Pages 1 and 2 are plain separators whose QR text differs from their printed code; pages 3 to
    // 8 are trays 1 to 6, where QR and printed code are identical.
    const Sheet sheets[8] = {{"TRENNEN", "$DEZEDUDUDI$", {}},
                             {"TRENNEN", "$DEZEDUDUDI$", {}},
                             {"$DEZEDUDUDI$ABLAGE1$", "$DEZEDUDUDI$ABLAGE1$", 1},
                             {"$DEZEDUDUDI$ABLAGE2$", "$DEZEDUDUDI$ABLAGE2$", 2},
                             {"$DEZEDUDUDI$ABLAGE3$", "$DEZEDUDUDI$ABLAGE3$", 3},
                             {"$DEZEDUDUDI$ABLAGE4$", "$DEZEDUDUDI$ABLAGE4$", 4},
                             {"$DEZEDUDUDI$ABLAGE5$", "$DEZEDUDUDI$ABLAGE5$", 5},
                             {"$DEZEDUDUDI$ABLAGE6$", "$DEZEDUDUDI$ABLAGE6$", 6}};
    for (int i = 0; i < 8; ++i) {
        // Tags every failure with the 1-based page, since EXPECT failures on one page do not stop
        // the loop.
        SCOPED_TRACE("Seite " + std::to_string(i + 1));
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        ASSERT_TRUE(page);
        const poppler::rectf box = page->page_rect(poppler::media_box);
        // 595.32 × 841.92 points, checked to 0.005 so that even a slightly different A4 width
        // fails.
        EXPECT_NEAR(box.width(), 595.32, 0.005);
        EXPECT_NEAR(box.height(), 841.92, 0.005);

        // i + 1 because qrAt150Dpi counts pages from 1 while create_page counts from 0.
        EXPECT_EQ(qrAt150Dpi(file, i + 1), sheets[i].qr);

        const std::string text = pageText(*page);
        EXPECT_NE(text.find("PDF-Zerlino"), std::string::npos) << text;
        EXPECT_NE(text.find("Dokumententrennung"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Steuercode für OCR-Erkennung:")), std::string::npos) << text;
        EXPECT_NE(text.find(sheets[i].code), std::string::npos) << text;
        EXPECT_NE(text.find("Duplex"), std::string::npos) << text;
        // Tray sheets must name their tray and offer a field for a custom label; for tray 4 the
        // text must contain "Ablage 4".
        if (sheets[i].tray) {
            EXPECT_NE(text.find("Ablage " + std::to_string(*sheets[i].tray)), std::string::npos) << text;
            EXPECT_NE(text.find("Eigene Bezeichnung:"), std::string::npos) << text;
        } else {
            // Separator pages may not contain the upper-case tray word anywhere, so no tray code
            // appears on them; they must carry the usage hints instead.
            EXPECT_EQ(text.find("ABLAGE"), std::string::npos) << text;
            EXPECT_NE(text.find("zwischen zwei Dokumente"), std::string::npos) << text;
            EXPECT_NE(text.find("keine leeren Seiten"), std::string::npos) << text;
        }
    }
}

// No images on any page means the QR codes are drawn as vector paths rather than embedded
// pictures.
TEST(SeparatorSheets, QrCodesAreVectorGraphicsNotImages) {
    const std::string_view pdf = separatorSheetsPdf();
    QPDF qpdf;
    qpdf.processMemoryFile("separator.pdf", pdf.data(), pdf.size());
    // A warning-free parse shows qpdf needed no repair to read the file.
    EXPECT_FALSE(qpdf.anyWarnings());
    for (auto& page : QPDFPageDocumentHelper(qpdf).getAllPages())
        EXPECT_TRUE(page.getImages().empty()) << page.getObjectHandle().unparse();
}

// Stands in for the process runner: every call must be to xdg-open, its arguments are kept in call
// order, and it answers with a default Outcome, which the operations under test accept as success.
class RecordingRunner : public ProcessRunner {
public:
    std::vector<std::vector<std::string>> opened;
    Result<Outcome> run(const std::string& program, const std::vector<std::string>& args) override {
        EXPECT_EQ(program, "xdg-open");
        opened.push_back(args);
        return Outcome{};
    }
};

// Points the temp folder at `folder` for the lifetime of the object.
class TempFolderOverride {
public:
    // Only a TMPDIR that is set gets remembered; setenv's last argument 1 overwrites any current
    // value.
    explicit TempFolderOverride(const fs::path& folder) {
        if (const char* old = ::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    // Restores TMPDIR or removes it, so later tests see the environment as it was; the change is
    // process-wide while the object lives.
    ~TempFolderOverride() {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    // Empty means TMPDIR was unset, which is different from being set to an empty string.
    std::optional<std::string> old_;
};

// A read-only 0444 file with other contents sits at the target path first. Both calls must replace
// it, open it, and leave exactly the embedded PDF.
TEST(OpenSeparatorPDF, WritesTheSheetsOverAnyOldCopyAndOpensThem) {
    auto dir = TempDir::create("zerlino-sheets-test-");
    ASSERT_TRUE(dir) << dir.error().text;
    const fs::path target = dir->path() / "PDF-Zerlino_Trennseite.pdf";
    ASSERT_TRUE(writeFileAtomic(target, "alte Datei"));
    ::chmod(target.c_str(), 0444);

    auto runner = std::make_shared<RecordingRunner>();
    App app(Platform{.runner = runner});
    // Set after App is built, so the temp folder must be looked up when the operation runs, not at
    // construction.
    TempFolderOverride tmp(dir->path());
    for (int call = 0; call < 2; ++call) {
        auto result = callOperation(app, "OpenSeparatorPDF", nlohmann::json::array());
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_TRUE(result->is_null());
    }
    ASSERT_EQ(runner->opened.size(), 2u);
    // The second call must open the same path again after overwriting the copy the first call
    // wrote, and pass it as one argument.
    EXPECT_EQ(runner->opened[1], std::vector<std::string>{target.string()});
    auto written = readFile(target);
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(*written, separatorSheetsPdf());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir->path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
}

// A TMPDIR pointing at a folder that does not exist makes the write fail. The error must start
// with a fixed prefix, and no program may be started.
TEST(OpenSeparatorPDF, UnwritableTempFolderIsReportedAndNothingOpens) {
    auto dir = TempDir::create("zerlino-sheets-test-");
    ASSERT_TRUE(dir) << dir.error().text;
    const fs::path missing = dir->path() / "fehlt";
    auto runner = std::make_shared<RecordingRunner>();
    App app(Platform{.runner = runner});
    TempFolderOverride tmp(missing);
    auto result = app.OpenSeparatorPDF();
    ASSERT_FALSE(result);
    // rfind at position 0 can only match at the start, which makes this a starts-with test.
    EXPECT_EQ(result.error().text.rfind("Fehler beim Erstellen der Trennseite: ", 0), 0u) << result.error().text;
    EXPECT_TRUE(runner->opened.empty());
}

// The sheets for the other separator kinds, by the names the window sends:
// written to the temp folder and opened, or refused before anything opens.
TEST(OpenPrintSheet, WritesTheChosenSheetAndOpensIt) {
    auto dir = TempDir::create("zerlino-sheets-test-");
    ASSERT_TRUE(dir) << dir.error().text;
    struct Case {
        const char* kind;
        const char* paper;
        const char* file;      // opened, empty: refused
        int pages;             // of the file written
        double width;          // of its first page, in points
        const char* textHead;  // text its first page shows
    };
    // Every row passes "ASN", 100 and 2 after kind and paper; the labels row expects a two-page
    // file whose first page shows "ASN00100". An unknown kind and an unknown paper name are both
    // refused.
    const Case cases[] = {
        {"patchT", "a4", "PDF-Zerlino_Patch.pdf", 1, 595.28, "Patch T"},
        {"patch2", "letter", "PDF-Zerlino_Patch.pdf", 1, 612, "Patch 2"},
        {"labelsCode128", "letter", "PDF-Zerlino_Etiketten.pdf", 2, 612, "ASN00100"},
        {"patchX", "a4", "", 0, 0, ""},
        {"patchT", "A5", "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        // The folder is emptied each round, so the is_empty check and the opened path only see
        // this case's output.
        for (const auto& f : fs::directory_iterator(dir->path())) fs::remove(f.path());
        auto runner = std::make_shared<RecordingRunner>();
        App app(Platform{.runner = runner});
        // Declared inside the loop, so TMPDIR is restored at the end of every case.
        TempFolderOverride tmp(dir->path());
        auto result = callOperation(app, "OpenPrintSheet", nlohmann::json::array({c.kind, c.paper, "ASN", 100, 2}));
        // An empty file name marks a refused case; *c.file is its first character.
        if (!*c.file) {
            ASSERT_FALSE(result) << c.kind << " " << c.paper;
            EXPECT_TRUE(runner->opened.empty());
            EXPECT_TRUE(fs::is_empty(dir->path())) << c.kind;
            continue;
        }
        ASSERT_TRUE(result) << c.kind << ": " << result.error().text;
        const fs::path file = dir->path() / c.file;
        ASSERT_EQ(runner->opened.size(), 1u);
        EXPECT_EQ(runner->opened[0], std::vector<std::string>{file.string()});
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file.string()));
        ASSERT_TRUE(doc) << c.kind;
        EXPECT_EQ(doc->pages(), c.pages) << c.kind;
        std::unique_ptr<poppler::page> first(doc->create_page(0));
        // A tolerance of 0.5 points covers the A4 width given as 595.28 as well as the letter
        // width of 612.
        EXPECT_NEAR(first->page_rect().width(), c.width, 0.5) << c.kind;
        EXPECT_NE(pageText(*first).find(c.textHead), std::string::npos) << c.kind << ": " << pageText(*first);
    }
}

}  // namespace
}  // namespace zerlino
