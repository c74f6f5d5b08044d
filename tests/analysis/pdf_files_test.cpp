// The detectors and the analysis on real PDF files: page count, native
// text, structural blank test, comments, rotation, rasterising, bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sys/stat.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/analysis/analyze.h"
#include "core/detect/annotations.h"
#include "core/detect/blank.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/rasterizer.h"
#include "core/pdf/thumbnails.h"
#include "core/detect/rotate.h"
#include "core/detect/text_match.h"
#include "core/pdf/text_extractor.h"
#include "core/util/files.h"
#include "scripted.h"
#include "support/pdf_fixture.h"
#include "support/test_ocr.h"

// Poppler's renderer sets up fontconfig once per process and never frees it;
// the leak checker of the sanitizer build is told to ignore that library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zerlino {
namespace {

using namespace zerlino::fixture;

const std::string kSamples = ZERLINO_SAMPLES_DIR "/";

class PdfFiles : public ::testing::Test {
protected:
    void SetUp() override { dir_ = std::make_unique<TempDir>(*TempDir::create("analysis-files-")); }
    fs::path dir() const { return dir_->path(); }
    std::string write(const PdfBuilder& b, const std::string& name = "doc.pdf") const {
        return b.writeTo(dir() / name).string();
    }
    // Loads `path`, lets `change` edit the model and writes it back.
    template <class F>
    static void edit(const std::string& path, F change) {
        QPDF pdf;
        pdf.processFile(path.c_str());
        change(pdf);
        std::string tmp = path + ".new";
        QPDFWriter w(pdf, tmp.c_str());
        w.write();
        fs::rename(tmp, path);
    }

private:
    std::unique_ptr<TempDir> dir_;
};

TEST_F(PdfFiles, CountPages) {
    PdfBuilder three;
    three.page().text("a", 72, 700).page().page();
    EXPECT_EQ(CountPages(write(three)), 3);

    QPDF empty;
    empty.emptyPDF();
    std::string emptyPath = (dir() / "leer.pdf").string();
    QPDFWriter(empty, emptyPath.c_str()).write();
    EXPECT_EQ(CountPages(emptyPath), 0);

    std::ofstream(dir() / "text.pdf") << "Dies ist keine PDF-Datei.\n";
    for (const std::string& bad : {(dir() / "text.pdf").string(), (dir() / "fehlt.pdf").string(),
                                   kSamples + "ocrmypdf-invalid.pdf", kSamples + "paperless-password-is-test.pdf"}) {
        auto count = CountPages(bad);
        ASSERT_FALSE(count) << bad;
        EXPECT_TRUE(count.error().text.starts_with("fehler beim Lesen der Seitenanzahl: ")) << count.error().text;
    }
}

TEST_F(PdfFiles, ExtractTextFromPage) {
    PdfBuilder b;
    b.page().text("Rechnung 2024", 72, 700).page().page().text("Größe", 72, 700);
    std::string path = write(b);
    auto first = ExtractTextFromPage(path, 1);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_NE(first->find("Rechnung 2024"), std::string::npos) << *first;
    EXPECT_NE(ExtractTextFromPage(path, 3)->find("Größe"), std::string::npos);
    EXPECT_TRUE(isBlankText(*ExtractTextFromPage(path, 2)));
    for (int64_t page : {0, -1, 4})
        EXPECT_EQ(ExtractTextFromPage(path, page).error().text,
                  "ungültige Seitenzahl " + std::to_string(page) + " (Dokument hat 3 Seiten)");
    for (const std::string& bad : {(dir() / "fehlt.pdf").string(), kSamples + "paperless-password-is-test.pdf",
                                   kSamples + "ocrmypdf-invalid.pdf"}) {
        auto text = ExtractTextFromPage(bad, 1);
        ASSERT_FALSE(text) << bad;
        EXPECT_TRUE(text.error().text.starts_with("fehler beim Öffnen der PDF für die Textextraktion: "))
            << text.error().text;
    }
}

TEST_F(PdfFiles, StructuralBlankTest) {
    PdfBuilder b;
    b.page().text("Text", 72, 700);                                // 1 text
    b.page().text("   ", 72, 700);                                 // 2 white space only
    b.page().raw("0 0 m 300 300 l S 10 10 200 200 re f");          // 3 vector drawing
    b.page().image(Raster::grey(20, 20, 255));                     // 4 an image
    b.page();                                                      // 5 nothing
    b.page().image(Raster::grey(20, 20, 255));                     // 6 image inherited from the tree below
    std::string path = write(b);
    edit(path, [](QPDF& pdf) {
        QPDFObjectHandle page = pdf.getAllPages()[5];
        auto pages = pdf.getRoot().getKey("/Pages");
        pages.replaceKey("/Resources", page.getKey("/Resources"));
        page.removeKey("/Resources");
    });
    PdfDocument doc(path);
    std::vector<bool> expected{false, true, true, false, true, true};
    for (int64_t p = 1; p <= 6; ++p) {
        auto blank = IsBlankPageCtx(doc, p);
        ASSERT_TRUE(blank) << p << ": " << blank.error().text;
        EXPECT_EQ(*blank, expected[static_cast<size_t>(p - 1)]) << "page " << p;
    }
    EXPECT_FALSE(IsBlankPageCtx(doc, 7));
}

TEST_F(PdfFiles, CheckSplitAnnotation) {
    PdfBuilder b;
    b.page().annotation("Rechnung vom Mai");                                                         // 1
    b.page().annotation("$dezedududi$");                                                             // 2
    b.page().annotation("$DEZEDUDUDI$", StringForm::Utf16BeBom, StringSyntax::Hex);                 // 3
    b.page().annotation("Lieferschein").annotation("$DEZEDUDUDI$");                                  // 4
    b.page().annotation("Übergabe", StringForm::WinAnsi);                                            // 5
    b.page();                                                                                        // 6
    std::string path = write(b);
    struct Case {
        int64_t page;
        std::string words, kind, word;
    };
    for (const auto& c : std::vector<Case>{
             {1, "rechnung, lieferschein", "Suchwort", "rechnung"},
             {1, "", "", ""},
             {2, "TRENNEN", "", ""},
             {3, "", "Trennblatt", "$DEZEDUDUDI$"},
             {4, "Lieferschein", "Suchwort", "Lieferschein"},
             {4, "", "Trennblatt", "$DEZEDUDUDI$"},
             {5, " übergabe ", "Suchwort", "übergabe"},
             {6, "rechnung", "", ""},
         }) {
        auto found = CheckSplitAnnotation(path, c.page, c.words);
        ASSERT_TRUE(found) << found.error().text;
        EXPECT_EQ(found->kind, c.kind) << c.page << " " << c.words;
        EXPECT_EQ(found->word, c.word) << c.page << " " << c.words;
    }
    EXPECT_FALSE(CheckSplitAnnotation(path, 7, ""));
    EXPECT_FALSE(CheckSplitAnnotation((dir() / "fehlt.pdf").string(), 1, ""));
}

TEST_F(PdfFiles, RemoveMatchingAnnotations) {
    PdfBuilder b;
    b.page().annotation("$DEZEDUDUDI$").annotation("Notiz");
    b.page().annotation("TRENNEN hier");
    b.page().annotation("$DEZEDUDUDI$ direkt");
    std::string path = write(b);
    // Page 3's comment becomes a dictionary inside /Annots; page 2 gets broken entries.
    edit(path, [](QPDF& pdf) {
        std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
        auto annots = pages[2].getKey("/Annots");
        annots.setArrayItem(0, annots.getArrayItem(0).shallowCopy());
        auto broken = pages[1].getKey("/Annots");
        broken.appendItem(QPDFObjectHandle::newInteger(7));
        broken.appendItem(QPDFObjectHandle::newNull());
    });
    ASSERT_EQ(CheckSplitAnnotation(path, 3, "")->kind, "Trennblatt");  // a direct one is still seen

    ASSERT_TRUE(RemoveMatchingAnnotations(path, "trennen"));
    auto comments = [&](int64_t page) {
        std::vector<std::string> texts;
        QPDF pdf;
        pdf.processFile(path.c_str());
        QPDFObjectHandle dict = pdf.getAllPages()[static_cast<size_t>(page - 1)];
        auto annots = dict.getKey("/Annots");
        for (auto a : annots.getArrayAsVector())
            if (a.isDictionary()) texts.push_back(a.getKey("/Contents").getUTF8Value());
        return texts;
    };
    EXPECT_EQ(comments(1), std::vector<std::string>{"Notiz"});
    EXPECT_TRUE(comments(2).empty());
    EXPECT_EQ(comments(3), std::vector<std::string>{"$DEZEDUDUDI$ direkt"});
    EXPECT_EQ(CountPages(path), 3);

    // Nothing matches any more: the file is left as it is, not rewritten.
    struct stat before {}, after {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes = *readFile(path);
    ASSERT_TRUE(RemoveMatchingAnnotations(path, "trennen"));
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(*readFile(path), bytes);

    EXPECT_FALSE(RemoveMatchingAnnotations((dir() / "fehlt.pdf").string(), ""));
    EXPECT_TRUE(fs::is_empty(dir()) == false);
    for (const auto& entry : fs::directory_iterator(dir()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
}

TEST_F(PdfFiles, Rotation) {
    PdfBuilder b;
    b.page().rotate(90);
    b.page().rotate(-90);
    b.page().rotate(450);
    b.page().rotate(360);
    b.page().rotate(0);
    b.page().parentRotate(180);
    b.page().rotate(180);
    b.page();
    std::string path = write(b);
    edit(path, [](QPDF& pdf) {
        QPDFObjectHandle page = pdf.getAllPages()[7];
        page.replaceKey("/Rotate", QPDFObjectHandle::newString("neunzig"));
    });
    auto rotated = GetRotatedPages(path);
    ASSERT_TRUE(rotated) << rotated.error().text;
    EXPECT_EQ(*rotated, (std::map<int64_t, int64_t>{{1, 90}, {2, 270}, {3, 90}, {7, 180}}));
    auto missing = GetRotatedPages((dir() / "fehlt.pdf").string());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.starts_with("fehler beim Lesen des PDFs für Rotation: "));

    std::vector<std::string> log;
    ASSERT_TRUE(NormalizeRotation(path, [&](const std::string& l) { log.push_back(l); }));
    EXPECT_EQ(GetRotatedPages(path)->size(), 0u);
    std::sort(log.begin(), log.end() - 1);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Seite 1: /Rotate=90° erkannt – wird um 270° korrigiert.",
                       "Seite 2: /Rotate=270° erkannt – wird um 90° korrigiert.",
                       "Seite 3: /Rotate=90° erkannt – wird um 270° korrigiert.",
                       "Seite 7: /Rotate=180° erkannt – wird um 180° korrigiert.",
                       "Seitenausrichtung korrigiert: 4 Seite(n) normalisiert.",
                   }));
    // The parent's turn is not this code's business and stays.
    QPDF pdf;
    pdf.processFile(path.c_str());
    EXPECT_EQ(QPDFPageObjectHelper(pdf.getAllPages()[5]).getAttribute("/Rotate", false).getIntValue(), 180);

    struct stat before {}, after {};
    ::stat(path.c_str(), &before);
    log.clear();
    ASSERT_TRUE(NormalizeRotation(path, [&](const std::string& l) { log.push_back(l); }));
    ::stat(path.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(log, std::vector<std::string>{"Keine Seiten mit Rotation gefunden – Korrektur nicht nötig."});
}

TEST_F(PdfFiles, RasterizePage) {
    PdfBuilder b;
    for (int i = 1; i <= 10; ++i) b.page().text("Seite " + std::to_string(i), 72, 700);
    std::string path = write(b);
    fs::path out = dir() / "bilder";
    fs::create_directories(out);
    auto png = RasterizePage(path, 3, out.string(), 50);
    ASSERT_TRUE(png) << png.error().text;
    EXPECT_EQ(*png, (out / "page_3-03.png").string());
    std::string bytes = *readFile(*png);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto be32 = [&](size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_NEAR(be32(16), 413, 1);  // A4 width at 50 dpi
    EXPECT_NEAR(be32(20), 585, 1);
    EXPECT_FALSE(RasterizePage(path, 11, out.string(), 50));
    EXPECT_FALSE(RasterizePage((dir() / "fehlt.pdf").string(), 1, out.string(), 50));
}

// The editor's small page pictures, as the page is shown: a scan page cut
// from its image (JPEG, or samples), turned by /Rotate; any other page
// rendered. Each page is white with a black square in its top left quarter
// (as shown without the turn), so a picture that is turned wrongly, mirrored
// or cut from the wrong place shows it.
TEST_F(PdfFiles, PagePicture) {
    Raster scan = Raster::grey(420, 594, 250);
    scan.fill(20, 20, 150, 150, 0);
    struct Case {
        const char* name;
        std::function<void(PageBuilder&)> make;
        int width, height;   // of the picture asked 200 wide
        int darkX, darkY;    // a point in the black square
        int lightX, lightY;  // a point outside it
    };
    const std::vector<Case> cases = {
        {"JPEG scan", [&](PageBuilder& p) { p.jpeg(encodeJpeg(scan, 85)); }, 200, 283, 40, 40, 160, 240},
        {"grey samples", [&](PageBuilder& p) { p.image(scan); }, 200, 283, 40, 40, 160, 240},
        // Turned a quarter clockwise the top left corner lies top right.
        {"JPEG scan, /Rotate 90", [&](PageBuilder& p) { p.jpeg(encodeJpeg(scan, 85)).rotate(90); }, 200, 141, 160, 30, 40, 110},
        {"JPEG scan, /Rotate 180", [&](PageBuilder& p) { p.jpeg(encodeJpeg(scan, 85)).rotate(180); }, 200, 283, 160, 240, 40, 40},
        // An image on part of the page is no scan: the page is rendered.
        {"image in a corner", [&](PageBuilder& p) { p.image(Raster::grey(100, 100, 0), Box{0, 742, 100, 100}); }, 200, 283, 10, 10, 100, 140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.page().text("Deckblatt", 72, 700);
        c.make(b.page());
        std::string path = write(b);
        PdfDocument doc(path);
        auto jpeg = PagePicture(doc, 2, 200);
        ASSERT_TRUE(jpeg) << jpeg.error().text;
        auto img = image::decodeImage(*jpeg);
        ASSERT_TRUE(img) << img.error().text;
        EXPECT_EQ(img->width, c.width);
        EXPECT_NEAR(img->height, c.height, 1);
        auto grey = [&](int x, int y) { return img->row(y)[static_cast<size_t>(x) * 4 + 1]; };
        EXPECT_LT(grey(c.darkX, c.darkY), 60);
        EXPECT_GT(grey(c.lightX, c.lightY), 200);
    }

    // A page picture is never wider than asked; a page of text is rendered.
    PdfBuilder b;
    b.page().text("Seite", 72, 700);
    std::string path = write(b, "text.pdf");
    PdfDocument doc(path);
    auto small = PagePicture(doc, 1, 64);
    ASSERT_TRUE(small) << small.error().text;
    EXPECT_EQ(image::decodeImage(*small)->width, 64);
    EXPECT_FALSE(PagePicture(doc, 2, 200));
    EXPECT_FALSE(PagePicture(doc, 0, 200));
    EXPECT_FALSE(PagePicture(doc, 1, 0));
}

// The analysis with the real detectors; the temp folder is private to the
// test, so a work folder left behind would show.
class AnalysisOnFiles : public PdfFiles {
protected:
    void SetUp() override {
        PdfFiles::SetUp();
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
        tmp_ = dir() / "tmp";
        fs::create_directories(tmp_);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        EXPECT_TRUE(fs::is_empty(tmp_)) << "work folder left behind";
        if (oldTmp_) ::setenv("TMPDIR", oldTmp_->c_str(), 1);
        else ::unsetenv("TMPDIR");
        PdfFiles::TearDown();
    }
    Result<std::vector<DocumentChunk>> analyze(const std::string& path, const std::string& mode,
                                               const AppConfig& config) {
        Detectors d = makeDetectors(testOcrEngine());
        log.clear();
        return analyzeWith(path, mode, 1, config, d, [&](const std::string& l) { log.push_back(l); }, [](int) {});
    }
    std::vector<std::string> log;

private:
    fs::path tmp_;
    std::optional<std::string> oldTmp_;
};

TEST_F(AnalysisOnFiles, MarkersTraysSearchWordsComments) {
    PdfBuilder b;
    b.page().text("Rechnung 1", 72, 700);                   // 1
    b.page().text("weiter", 72, 700).rotate(90);            // 2
    b.page().text("$DEZEDUDUDI$ABLAGE2$", 72, 700);         // 3 tray 2
    b.page().text("Lieferschein 7", 72, 700);               // 4 search word
    b.page();                                               // 5 blank
    b.page().text("$DEZEDUDUDI$", 72, 700);                 // 6 marker
    b.page().text("Brief", 72, 700).annotation("TRENNEN");  // 7 comment word
    b.page().text("Ende", 72, 700);                         // 8
    std::string path = write(b, "Scan 'Mai' \"Ä\" ö.pdf");
    std::string original = *readFile(path);

    AppConfig config;
    config.DetectText = true;
    config.DetectAnnotations = true;
    config.CorrectOrientation = true;
    config.EnableTrayRouting = true;
    config.SearchWords = "Lieferschein";
    config.Trays = std::vector<TrayConfig>{{2, "Post", "/ablage/post", true}};
    auto chunks = analyze(path, "ocr", config);
    ASSERT_TRUE(chunks) << chunks.error().text;
    std::vector<DocumentChunk> expected{
        scripted::chunk(1, 2, "Ablage: Post (OCR)", "Original", "/ablage/post"),
        scripted::chunk(4, 5, "Text-Marker ($DEZEDUDUDI$)", "Trennblatt erkannt"),
        scripted::chunk(7, 8, "Kommentar: TRENNEN", "Trennblatt erkannt"),
    };
    expected[0].RotatedPages = {{2, 90}};
    EXPECT_EQ(*chunks, expected);
    EXPECT_EQ(*readFile(path), original);

    // "text" and "auto" find only the tray sheet and the marker; "auto" also tests blankness.
    for (const char* mode : {"text", "auto"}) {
        auto plain = analyze(path, mode, config);
        ASSERT_TRUE(plain);
        ASSERT_EQ(plain->size(), 3u) << mode;
        EXPECT_EQ((*plain)[1].StartPage, 4) << mode;
        EXPECT_EQ((*plain)[1].EndPage, 5) << mode;
        EXPECT_EQ((*plain)[1].Route, "Text-Marker ($DEZEDUDUDI$)") << mode;
        EXPECT_EQ((*plain)[1].BlankPages, std::string(mode) == "auto" ? std::vector<int64_t>{5} : std::vector<int64_t>{});
        EXPECT_EQ((*plain)[2].Route, "") << mode;
    }
}

TEST_F(AnalysisOnFiles, BlankPagesOnTextDocuments) {
    PdfBuilder b;
    b.page().text("a", 72, 700).page().page().text("$DEZEDUDUDI$", 72, 700).page().page().text("b", 72, 700);
    std::string path = write(b);
    AppConfig config;
    auto chunks = analyze(path, "auto", config);
    ASSERT_TRUE(chunks);
    ASSERT_EQ(chunks->size(), 2u);
    EXPECT_EQ((*chunks)[0].BlankPages, std::vector<int64_t>{2});
    EXPECT_EQ((*chunks)[1].BlankPages, std::vector<int64_t>{4});
    // Plain text mode on a text document skips the blank test.
    auto plain = analyze(path, "text", config);
    ASSERT_TRUE(plain);
    EXPECT_TRUE((*plain)[0].BlankPages.empty());
}

TEST_F(AnalysisOnFiles, BadInputGivesErrorsNotCrashes) {
    std::ofstream(dir() / "kein.pdf") << "%PDF-1.4\nDas ist Unsinn\n";
    PdfBuilder b;
    for (int i = 0; i < 4; ++i) b.page().text(i == 2 ? "$DEZEDUDUDI$" : "Text", 72, 700);
    std::string full = b.bytes();
    std::ofstream(dir() / "halb.pdf", std::ios::binary) << full.substr(0, full.size() / 2);
    std::ofstream(dir() / "leer.pdf");
    for (const std::string& bad : {(dir() / "kein.pdf").string(), (dir() / "leer.pdf").string(),
                                   (dir() / "halb.pdf").string(), kSamples + "ocrmypdf-invalid.pdf",
                                   kSamples + "paperless-password-is-test.pdf"}) {
        auto chunks = analyze(bad, "auto", AppConfig{});
        if (!chunks) {
            EXPECT_TRUE(chunks.error().text.starts_with("fehler ")) << chunks.error().text;
        }
    }
    EXPECT_FALSE(analyze(kSamples + "paperless-password-is-test.pdf", "text", AppConfig{}));
}

}  // namespace
}  // namespace zerlino
