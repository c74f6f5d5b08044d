/*
 * Tests that EmbedOcrLayer adds a searchable text layer to the pages of a PDF while each page
 * keeps its box, its turn and its look, and that a failure or a cancel leaves the file byte for
 * byte as it was. Helpers run pdftotext and qpdf through popen, and read PDFs with QPDF to compare
 * page shapes, optional content group names and how many expected words come back. FakeEngine and
 * ConcurrentEngine replace the real engine with scripted answers, so a test can decide what is
 * found on each page. The fixture points TMPDIR at a per-test folder and checks on teardown that
 * the folder is empty, so every test also checks for leftover work files. embed() clears the
 * captured log and progress before each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/image/image.h"
#include "core/output/ocr_layer.h"
#include "core/detect/page_ocr.h"
#include "core/pdf/rasterizer.h"
#include "core/util/files.h"
#include "support/pdf_fixture.h"
#include "support/scan_images.h"
#include "support/test_ocr.h"

namespace zerlino {
namespace {

namespace fs = std::filesystem;
using namespace zerlino::fixture;

// Standard output of a command (arguments are our own paths, quoted).
std::string output(const std::string& command) {
    std::string out;
    // Reads until fread returns 0, so the result is everything the command wrote to stdout; stderr
    // is not captured, and a failed popen gives an empty string.
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string pdftotext(const fs::path& pdf, int page) {
    // -f and -l set to the same number limit the output to that one page, -layout keeps the words
    // in their places on the page, and the trailing "-" sends the text to stdout.
    return output("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                  pdf.string() + "' -");
}

// Words of a text, lower-cased ASCII letters and digits only.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    // The appended space ends the text with a non-word character, so the last word is pushed too;
    // for example "Ab-C1" gives "ab" and "c1".
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}

// Share of the expected words found anywhere in the text (as words).
double recall(const std::string& expected, const std::string& found) {
    auto have = words(found);
    // A multiset lets each found word match only one expected occurrence: expected "a a b" against
    // found "a b" gives 2 hits of 3, about 0.67.
    std::multiset<std::string> pool(have.begin(), have.end());
    auto want = words(expected);
    // An empty expected text gives 0 rather than dividing by zero.
    if (want.empty()) return 0;
    size_t hits = 0;
    for (const auto& w : want) {
        auto it = pool.find(w);
        if (it != pool.end()) {
            pool.erase(it);
            ++hits;
        }
    }
    return static_cast<double>(hits) / static_cast<double>(want.size());
}

// Width and height come from /MediaBox and the turn from /Rotate; the defaulted == compares all
// three exactly, so a page must keep its box to the point.
struct PageShape {
    double width, height;
    int rotate;
    bool operator==(const PageShape&) const = default;
};

std::vector<PageShape> shapes(const fs::path& pdf) {
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<PageShape> out;
    for (auto& page : QPDFPageDocumentHelper(q).getAllPages()) {
        auto box = page.getAttribute("/MediaBox", false).getArrayAsRectangle();
        auto r = page.getAttribute("/Rotate", false);
        // A missing or non-integer /Rotate counts as 0.
        out.push_back({box.urx - box.llx, box.ury - box.lly, r.isInteger() ? r.getIntValueAsInt() : 0});
    }
    return out;
}

std::vector<std::string> layerNames(const fs::path& pdf) {
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<std::string> names;
    auto ocgs = q.getRoot().getKey("/OCProperties").getKey("/OCGs");
    // Without /OCProperties or /OCGs the chain of lookups does not end in an array, and the list
    // stays empty.
    if (ocgs.isArray())
        for (auto& g : ocgs.getArrayAsVector()) names.push_back(g.getKey("/Name").getUTF8Value());
    return names;
}

// The page rendered in memory, as PNG bytes.
std::string rendering(const fs::path& pdf, int page, const fs::path& folder) {
    // The page is written as a PNG file into folder, then read, deleted and decoded; comparing
    // decoded pixels rather than file bytes keeps the look check independent of how the PNG was
    // encoded.
    auto file = RasterizePage(pdf.string(), page, folder.string(), 40);
    EXPECT_TRUE(file) << (file ? "" : file.error().text);
    // A failed rendering is recorded as a test failure and gives an empty string.
    if (!file) return {};
    auto png = readFile(*file);
    fs::remove(*file);
    auto img = image::decodeImage(*png);
    return img ? std::string(img->pixels.begin(), img->pixels.end()) : std::string();
}

// An engine that reports what the test tells it, for the size of the image
// it was given.
class FakeEngine : public OcrEngine {
public:
    // Called with the 1-based number of this call and the decoded image size, so a test can answer
    // differently per page or place boxes as shares of the image.
    std::function<Result<OcrResult>(int call, int width, int height)> answer;
    // The size of every image received, in call order.
    std::vector<std::pair<int, int>> sizes;

    Result<OcrResult> AnalyzeImage(const std::string& path) override {
        auto bytes = readFile(path);
        if (!bytes) return std::unexpected(bytes.error());
        auto img = image::decodeImage(*bytes);
        if (!img) return std::unexpected(img.error());
        sizes.emplace_back(img->width, img->height);
        // sizes has just grown, so its size is the number of this call.
        auto r = answer(static_cast<int>(sizes.size()), img->width, img->height);
        if (r) {
            // Only a successful answer gets the real image size, so the test's answer need not set
            // Width and Height.
            r->Width = img->width;
            r->Height = img->height;
        }
        return r;
    }
    void Close() override {}
    Result<> Initialize() override { return {}; }
};

// One word whose box covers the given share of the image.
OcrResult oneWord(const std::string& text, int w, int h, double x0, double y0, double x1, double y1) {
    OcrResult r;
    // Shares are turned into pixels: for w = 1000, x0 = 0.25 and x1 = 0.75 the box starts at 250
    // with width 500.
    r.Lines = {OcrLine{{OcrWord{text, x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h}}}};
    return r;
}

class OcrLayerTest : public ::testing::Test {
protected:
    // TMPDIR is redirected so that work files of the code under test land in tmp, where TearDown
    // can check that none are left.
    void SetUp() override {
        tmp = root.path() / "tmp";
        fs::create_directories(tmp);
        oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        // An empty saved value counts as unset, so the variable is removed rather than set to "".
        if (oldTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp.c_str(), 1);
        EXPECT_TRUE(fs::is_empty(tmp)) << "work files left behind";
    }

    Result<OcrLayerOutcome> embed(const fs::path& pdf, OcrEngine* engine = nullptr) {
        lines.clear();
        progress.clear();
        auto log = [this](const std::string& l) { lines.push_back(l); };
        auto prog = [this](int p) { progress.push_back(p); };
        // Without an engine the shared testOcrEngine() is used.
        return engine ? EmbedOcrLayer(pdf.string(), *engine, log, prog) : EmbedOcrLayer(pdf.string(), testOcrEngine(), log, prog);
    }

    TempDir root = std::move(*TempDir::create("zerlino-ocrlayer-"));
    fs::path tmp;
    std::string oldTmp;
    std::vector<std::string> lines;
    std::vector<int> progress;
};

TEST_F(OcrLayerTest, RealScanBecomesSearchableAndLooksAsBefore) {
    const fs::path sample = fs::path(ZERLINO_SAMPLES_DIR) / "ocrmypdf-linn.pdf";
    const fs::path pdf = root.path() / "linn.pdf";
    // Working on a copy keeps the sample itself unchanged.
    fs::copy_file(sample, pdf);
    const auto before = shapes(pdf);
    const std::string look = rendering(pdf, 1, root.path());
    // The page has no text before the run, so any text found afterwards comes from the new layer.
    ASSERT_TRUE(words(pdftotext(pdf, 1)).empty());

    auto r = embed(pdf);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(lines, (std::vector<std::string>{"Starte Texterkennung für: linn.pdf", "Texterkennung auf Seite 1 von 1...",
                                               "Integriere Texterkennung in linn.pdf...",
                                               "Texterkennung erfolgreich integriert in linn.pdf."}));
    // A one-page file reports only the start and the end.
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    EXPECT_EQ(shapes(pdf), before);
    EXPECT_EQ(rendering(pdf, 1, root.path()), look);
    EXPECT_EQ(layerNames(pdf), std::vector<std::string>{"OCR Text (Page 1)"});
    // Only the exit status of qpdf --check is compared; its own output is discarded.
    EXPECT_EQ(output("qpdf --check '" + pdf.string() + "' >/dev/null 2>&1; echo $?"), "0\n");

    const std::string text = pdftotext(pdf, 1);
    const auto truth = *readFile(fs::path(ZERLINO_SAMPLES_DIR) / "ocrmypdf-linn.txt");
    // At least 90% of the reference words must be found in the extracted text.
    EXPECT_GE(recall(truth, text), 0.9) << text;
    // Reading order: the heading comes first, the list follows in its order.
    auto at = [&](const std::string& w) { return text.find(w); };
    EXPECT_LT(at("LinnSequencer"), at("professional"));
    EXPECT_LT(at("TRANSPOSED"), at("SMPTE"));
}

TEST_F(OcrLayerTest, TurnedScanIsReadUprightAndKeepsItsTurn) {
    // A portrait letter scanned sideways: the image lies on its side in a
    // landscape page that /Rotate 90 shows upright.
    image::RgbaImage upright = testimg::renderTextPage(
        {"Sehr geehrte Damen und Herren,", "anbei erhalten Sie die Rechnung", "Nummer 4711 vom Dezember.",
         "Mit freundlichen Gr\xfc\xdf" "en"},
        16, 200);
    // Each sideways pixel (x, y) comes from upright row x, column width-1-y: for a 3-pixel-wide
    // upright image, sideways (0, 0) is upright (2, 0), so the top-right corner moves to the top
    // left.
    image::RgbaImage sideways;  // upright turned a quarter counter-clockwise
    sideways.width = upright.height;
    sideways.height = upright.width;
    sideways.pixels.resize(upright.pixels.size());
    for (int y = 0; y < sideways.height; ++y)
        for (int x = 0; x < sideways.width; ++x)
            std::copy_n(upright.row(x) + static_cast<size_t>(upright.width - 1 - y) * 4, 4,
                        sideways.row(y) + static_cast<size_t>(x) * 4);
    PdfBuilder b;
    // The landscape page turned by /Rotate 90 shows the sideways image upright, so the engine must
    // be given the image turned back to read it.
    b.page(A4Landscape).jpeg(*image::encodeJpeg(sideways, 85)).rotate(90);
    const fs::path pdf = b.writeTo(root.path() / "quer.pdf");

    auto r = embed(pdf);
    ASSERT_TRUE(r) << r.error().text;
    // The page keeps its landscape box and its turn of 90.
    EXPECT_EQ(shapes(pdf), (std::vector<PageShape>{{A4Landscape.width, A4Landscape.height, 90}}));
    const std::string text = pdftotext(pdf, 1);
    EXPECT_GE(recall("Sehr geehrte Damen und Herren anbei erhalten Sie die Rechnung Nummer 4711 vom Dezember", text),
              0.9)
        << text;
    EXPECT_NE(text.find("Grüßen"), std::string::npos) << text;
}

// Where a word lands: boxes in image pixels are mapped onto the page as it
// is shown, whether the image is the page's own scan or a rendering, and
// whatever the page's turn.
TEST_F(OcrLayerTest, WordBoxesAreMappedOntoThePageAsShown) {
    struct Case {
        const char* name;
        PageSize size;
        int rotate;
        // Scans are given to the engine as their own image; vector pages are rendered first.
        bool scan;  // a full-page scan image, else a page of vector text
        std::pair<int, int> expectedImage;
    };
    const Case cases[] = {
        {"A4 scan", A4, 0, true, {1240, 1754}},
        {"A4 scan turned 90", A4Landscape, 90, true, {1240, 1754}},
        {"Letter text", Letter, 0, false, {2550, 3300}},
        {"landscape text turned 270", A4Landscape, 270, false, {2481, 3508}},
        {"A4 scan turned 180", A4, 180, true, {1240, 1754}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        auto& page = b.page(c.size);
        if (c.scan) {
            // For a turn of 90 or 270 the stored scan is landscape, so width and height swap; the
            // engine should still get the upright expectedImage size, e.g. 1754 by 1240 stored for
            // 1240 by 1754 read.
            int w = c.rotate % 180 ? c.expectedImage.second : c.expectedImage.first;
            int h = c.rotate % 180 ? c.expectedImage.first : c.expectedImage.second;
            page.image(Raster::grey(w, h, 250));
        } else {
            // Vector drawing without text: a page with text of its own gets no layer.
            page.raw("0 g 72 72 200 40 re f");
        }
        if (c.rotate) page.rotate(c.rotate);
        const fs::path pdf = b.writeTo(root.path() / (std::string(c.name) + ".pdf"));
        FakeEngine engine;
        engine.answer = [](int, int w, int h) -> Result<OcrResult> {
            return oneWord("Zerlino", w, h, 0.25, 0.10, 0.75, 0.12);
        };
        ASSERT_TRUE(embed(pdf, &engine));
        ASSERT_EQ(engine.sizes.size(), 1u);
        // A difference of one pixel is allowed in each direction.
        EXPECT_NEAR(engine.sizes[0].first, c.expectedImage.first, 1);
        EXPECT_NEAR(engine.sizes[0].second, c.expectedImage.second, 1);
        // A turn of 90 or 270 swaps the page's shown width and height: A4Landscape turned 90 shows
        // as portrait.
        const double shownW = c.rotate % 180 ? c.size.height : c.size.width;
        const double shownH = c.rotate % 180 ? c.size.width : c.size.height;
        // pdftotext -bbox gives the word's box on the page as shown, in points.
        std::string html = output("pdftotext -bbox '" + pdf.string() + "' -");
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        auto end = html.find(">Zerlino</word>");
        ASSERT_NE(end, std::string::npos) << html;
        // Searching backwards from the word's end finds the opening tag of that same word.
        auto pos = html.rfind("<word xMin=", end);
        ASSERT_EQ(std::sscanf(html.c_str() + pos, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0,
                              &x1, &y1),
                  4);
        // The word must span 25% to 75% of the shown width, to within one point.
        EXPECT_NEAR(x0, 0.25 * shownW, 1.0);
        EXPECT_NEAR(x1, 0.75 * shownW, 1.0);
        // The glyphs' height follows the font size, not the box; the word's
        // top sits near the box top.
        EXPECT_NEAR(y0, 0.10 * shownH, 0.02 * shownH);
        EXPECT_EQ(shapes(pdf)[0], (PageShape{c.size.width, c.size.height, c.rotate}));
    }
}

TEST_F(OcrLayerTest, MarkupAndForeignLettersAndEmptyPages) {
    PdfBuilder b;
    b.page().image(Raster::grey(620, 877, 255));
    b.page().image(Raster::grey(620, 877, 255));
    const fs::path pdf = b.writeTo(root.path() / "Wörter.pdf");
    FakeEngine engine;
    engine.answer = [](int call, int w, int h) -> Result<OcrResult> {
        // Page 2 is the second call, since pages are read in order here.
        if (call == 2) return OcrResult{};  // nothing found on page 2
        OcrResult r;
        r.Lines = {OcrLine{{OcrWord{"\"A&B\"", 0.1 * w, 0.1 * h, 0.2 * w, 0.02 * h},
                            OcrWord{"<Grüße>", 0.4 * w, 0.1 * h, 0.2 * w, 0.02 * h},
                            OcrWord{"Straße€", 0.7 * w, 0.1 * h, 0.2 * w, 0.02 * h}}},
                   OcrLine{{OcrWord{"Łódź", 0.1 * w, 0.2 * h, 0.2 * w, 0.02 * h}}}};
        return r;
    };
    ASSERT_TRUE(embed(pdf, &engine));
    // Two pages: 0 at the start, 50 after the first page, 100 at the end.
    EXPECT_EQ(progress, (std::vector<int>{0, 50, 100}));
    // Page 2 gets its own layer even though nothing was found on it.
    EXPECT_EQ(layerNames(pdf), (std::vector<std::string>{"OCR Text (Page 1)", "OCR Text (Page 2)"}));
    const std::string text = pdftotext(pdf, 1);
    // Quotes, the ampersand and angle brackets must come back as plain text.
    EXPECT_NE(text.find("\"A&B\""), std::string::npos) << text;
    EXPECT_NE(text.find("<Grüße>"), std::string::npos) << text;
    EXPECT_NE(text.find("Straße€"), std::string::npos) << text;
    EXPECT_TRUE(words(pdftotext(pdf, 2)).empty());
    // A word Latin-1 cannot hold goes in as its UTF-8 bytes, unconverted.
    QPDF q;
    q.processFile(pdf.c_str());
    std::string content;
    // Page 1's content streams are decoded and joined, so the layer's text operators can be
    // searched.
    for (auto& stream : QPDFPageObjectHelper(q.getAllPages()[0]).getPageContents()) {
        auto data = stream.getStreamData(qpdf_dl_generalized);
        content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    EXPECT_NE(content.find("(\\305\\201\\303\\263d\\305\\272) Tj"), std::string::npos) << content;
    // Text render mode 3 draws glyphs neither filled nor stroked, so the layer is invisible while
    // the text remains searchable.
    EXPECT_NE(content.find("\n3 Tr\n"), std::string::npos);
}

TEST_F(OcrLayerTest, FailuresLeaveTheFileAsItWas) {
    {
        PdfBuilder b;
        b.page().image(Raster::grey(300, 400));
        b.page().image(Raster::grey(300, 400));
        const fs::path pdf = b.writeTo(root.path() / "Scan.pdf");
        const std::string bytes = *readFile(pdf);
        FakeEngine failing;
        failing.answer = [](int call, int, int) -> Result<OcrResult> {
            // The second call, for page 2, fails after page 1 was read without error.
            if (call == 2) return std::unexpected(ocrFailure("recognition failed", "kaputt"));
            return OcrResult{};
        };
        auto r = embed(pdf, &failing);
        ASSERT_FALSE(r);
        // The error names the page and carries the engine's message and details.
        EXPECT_EQ(r.error().text, "Fehler bei OCR-Auswertung für Seite 2: in-memory OCR execution failed: recognition "
                                  "failed\nError Details: kaputt\nOutput: ");
        // Although page 1 was read, nothing was written to the file.
        EXPECT_EQ(*readFile(pdf), bytes);
        EXPECT_EQ(lines.back(), "Texterkennung auf Seite 2 von 2...");
        // Progress stops at the page that failed.
        EXPECT_EQ(progress, (std::vector<int>{0, 50}));
    }

    FakeEngine engine;
    engine.answer = [](int, int, int) -> Result<OcrResult> { return OcrResult{}; };
    auto missing = embed(root.path() / "fehlt.pdf", &engine);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.starts_with("Fehler beim Ermitteln der Seitenanzahl: ")) << missing.error().text;
    // The run ends while counting pages, before any page is read.
    EXPECT_EQ(lines, std::vector<std::string>{"Starte Texterkennung für: fehlt.pdf"});

    const fs::path invalid = root.path() / "invalid.pdf";
    fs::copy_file(fs::path(ZERLINO_SAMPLES_DIR) / "ocrmypdf-invalid.pdf", invalid);
    const std::string invalidBytes = *readFile(invalid);
    ASSERT_FALSE(embed(invalid, &engine));
    // A damaged source makes the run fail and leaves its bytes as they were.
    EXPECT_EQ(*readFile(invalid), invalidBytes);
}

// A cancel while Tesseract reads a dense page ends the text layer within
// that page: the run ends "Abgebrochen" and the file stays as it was.
TEST_F(OcrLayerTest, CancelDuringAPageEndsTheRunWithinIt) {
    std::vector<std::string> text;
    // 45 long lines in small type make a dense page for Tesseract to read.
    for (int i = 0; i < 45; ++i)
        text.push_back("Pos. " + std::to_string(i) + " Lieferung Schrauben M8x40 verzinkt, 250 Stk. je 0,12 EUR netto");
    std::vector<testimg::PdfPage> pages;
    for (uint32_t seed : {3u, 5u})
        pages.push_back({.jpeg = {}, .pixels = testimg::scanLook(testimg::renderTextPage(text, 9, 300), 0.6, 14, 80, seed),
                         .text = {}});
    const fs::path pdf = root.path() / "Lieferschein.pdf";
    testimg::writeFile(pdf, testimg::makePdf(pages));
    const std::string before = *readFile(pdf);

    CancelSource stop;
    std::thread canceller;
    OcrLayerOptions options;
    options.cancel = stop.token();
    // When page 1 starts, a thread is started that cancels 300 ms later, while that page is being
    // read.
    auto log = [&](const std::string& line) {
        lines.push_back(line);
        if (line == "Texterkennung auf Seite 1 von 2...")
            canceller = std::thread([&stop] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                stop.cancel();
            });
    };
    const auto started = std::chrono::steady_clock::now();
    auto r = EmbedOcrLayer(pdf.string(), testOcrEngine(), log, [](int) {}, options);
    const auto took = std::chrono::steady_clock::now() - started;
    // joinable proves the page 1 line was logged and the thread started; joining before any check
    // that can return keeps the thread from outliving stop.
    ASSERT_TRUE(canceller.joinable());
    canceller.join();
    ASSERT_FALSE(r) << "the layer was finished";
    EXPECT_TRUE(r.error().is(ErrorKind::Cancelled)) << r.error().text;
    EXPECT_EQ(r.error().text, kCancelledText);
    EXPECT_EQ(*readFile(pdf), before);
    // The integration step never began.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Integriere Texterkennung in Lieferschein.pdf..."), 0);
    // The run must end soon after the cancel rather than finishing both pages.
    EXPECT_LT(took, std::chrono::seconds(60));
}

// An engine that may read several pages at once. Its answer depends on the
// image alone (the width names the page); the first read waits (a while at
// most) until a second one has begun, so reading one page after the other
// shows as never more than one read at a time.
class ConcurrentEngine : public OcrEngine {
public:
    // concurrentReads() reports this number, the most reads the engine claims to allow at once.
    explicit ConcurrentEngine(int reads) : reads_(reads) {}
    Result<OcrResult> AnalyzeImage(const std::string& path) override {
        auto img = image::decodeImage(*readFile(path));
        if (!img) return std::unexpected(img.error());
        return read(img->width, img->height);
    }
    // Images handed over in memory go through the same read() as files.
    Result<OcrResult> analyzePixels(const image::RgbaImage& img, const fs::path&) override {
        return read(img.width, img.height);
    }
    void Close() override {}
    Result<> Initialize() override { return {}; }
    int concurrentReads() const override { return reads_; }
    int mostAtOnce() const { return mostAtOnce_; }

private:
    Result<OcrResult> read(int w, int h) {
        std::unique_lock lock(mutex_);
        // started_ counts every read that has begun, busy_ those still inside read(), and
        // mostAtOnce_ the highest busy_ seen.
        const bool first = started_++ == 0;
        mostAtOnce_ = std::max(mostAtOnce_, ++busy_);
        changed_.notify_all();
        // Only the first read waits, for at most 2 seconds; wait_for releases the mutex so a
        // second read can enter. With one read at a time no second read can begin, the wait times
        // out and mostAtOnce_ stays 1; with several, a second read raises busy_ to 2 while the
        // first is still waiting.
        if (first) changed_.wait_for(lock, std::chrono::seconds(2), [&] { return started_ > 1; });
        --busy_;
        // The word names the page by its image width: a 320-pixel-wide page gives "Seite320".
        OcrResult r = oneWord("Seite" + std::to_string(w), w, h, 0.1, 0.1, 0.5, 0.15);
        r.Width = w;
        r.Height = h;
        return r;
    }
    const int reads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0, busy_ = 0, mostAtOnce_ = 0;
};

// Pages read at once give the same file, log and progress as pages read one
// after the other: every page gets its own words, in page order.
TEST_F(OcrLayerTest, PagesReadAtOnceKeepTheirOrder) {
    PdfBuilder b;
    // Seven scans of widths 300 to 360 tell the pages apart; the eighth page already has text and
    // is expected to be skipped.
    for (int k = 0; k < 7; ++k) b.page().image(Raster::grey(300 + 10 * k, 420, 255));
    b.page().text("Schon Text", 72, 700);
    const fs::path source = b.writeTo(root.path() / "source.pdf");
    std::vector<std::string> oneLines;
    std::vector<int> oneProgress;
    std::vector<std::string> oneTexts;
    // The same source is run once reading one page at a time and once reading three, each copy in
    // its own folder.
    for (int reads : {1, 3}) {
        const fs::path folder = root.path() / ("reads" + std::to_string(reads));
        fs::create_directories(folder);
        const fs::path pdf = folder / "scan.pdf";
        fs::copy_file(source, pdf);
        ConcurrentEngine engine(reads);
        auto outcome = embed(pdf, &engine);
        ASSERT_TRUE(outcome) << outcome.error().text;
        // Only the text page is skipped.
        EXPECT_EQ(outcome->skipped, 1);
        std::vector<std::string> texts;
        for (int page = 1; page <= 8; ++page) texts.push_back(pdftotext(pdf, page));
        for (int k = 0; k < 7; ++k)
            EXPECT_NE(texts[static_cast<size_t>(k)].find("Seite" + std::to_string(300 + 10 * k)), std::string::npos)
                << "page " << k + 1 << ", " << reads << " at once: " << texts[static_cast<size_t>(k)];
        // The first run's log, progress and texts are kept for comparison with the second.
        if (reads == 1) {
            EXPECT_EQ(engine.mostAtOnce(), 1);
            oneLines = lines;
            oneProgress = progress;
            oneTexts = texts;
        } else {
            // More than one read at once proves the pages overlapped; no more than the allowed
            // three.
            EXPECT_GT(engine.mostAtOnce(), 1) << "pages were read one after the other";
            EXPECT_LE(engine.mostAtOnce(), reads);
            EXPECT_EQ(lines, oneLines);
            EXPECT_EQ(progress, oneProgress);
            EXPECT_EQ(texts, oneTexts);
        }
    }
}

TEST_F(OcrLayerTest, MainPageImageIsTheFirstThatDecodes) {
    PdfBuilder b;
    // Page 1's first image is a JPX stream with undecodable data, and its second is a 64 by 48
    // grey image that decodes.
    b.page().rawImage(10, 10, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode", "kaputt")
        .image(Raster::grey(64, 48, 30));
    b.page().text("nur Text", 72, 700);
    const fs::path pdf = b.writeTo(root.path() / "bilder.pdf");
    auto first = extractMainPageImage(pdf.string(), 1, root.path().string());
    ASSERT_TRUE(first) << first.error().text;
    // The image is written into the given folder under a name made from the page number.
    EXPECT_EQ(fs::path(*first).filename(), "extracted_ocr_page_1.jpg");
    auto img = image::decodeImage(*readFile(*first));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 64);
    EXPECT_EQ(img->height, 48);
    // Page 2 has only text and no embedded image.
    auto none = extractMainPageImage(pdf.string(), 2, root.path().string());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "kein eingebettetes Bild gefunden");
}

}  // namespace
}  // namespace zerlino
