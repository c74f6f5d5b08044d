// Makes and reads PDF files for the browser tests, which are written in
// JavaScript and have no PDF library of their own.
//
//   zerlino_e2e_pdfs text OUT.pdf PAGE [PAGE...]   one page per argument; '|' starts a new line,
//                                                  a leading "@90:" (any angle) turns the page by /Rotate
//   zerlino_e2e_pdfs scan OUT.pdf COUNT            COUNT A4 pages, each a 300 dpi grey JPEG
//   zerlino_e2e_pdfs patchscan OUT.pdf SHEETS      a 300 dpi scan: content pages, and a Patch T sheet
//                                                  where SHEETS has "T" ("ccTcc": pages 3 is the sheet),
//                                                  each page skewed, noisy, through JPEG as a feeder gives it
//   zerlino_e2e_pdfs inspect FILE.pdf              {"pages":[{"rotate":0,"text":"..."}, ...]}

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/pdf/pdf_document.h"
#include "support/pdf_fixture.h"
#include "support/scan_images.h"

using namespace zerlino::fixture;

namespace {

int usage() {
    std::cerr << "usage: zerlino_e2e_pdfs text OUT.pdf PAGE... | scan OUT.pdf COUNT | inspect FILE.pdf\n";
    return 2;
}

int makeText(const std::string& out, const std::vector<std::string>& pages) {
    PdfBuilder b;
    for (std::string text : pages) {
        auto& page = b.page(A4);
        if (text.starts_with('@') && text.find(':') != std::string::npos) {
            page.rotate(std::stoi(text.substr(1, text.find(':') - 1)));
            text.erase(0, text.find(':') + 1);
        }
        double y = 760;
        size_t start = 0;
        for (;;) {
            size_t bar = text.find('|', start);
            page.text(std::string_view(text).substr(start, bar - start), 72, y, 18);
            y -= 30;
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    b.writeTo(out);
    return 0;
}

// A page as a scanner delivers it: one JPEG at 300 dpi filling the page,
// with a heading block and text-like lines that differ from page to page so
// the thumbnails can be told apart.
int makeScan(const std::string& out, int count) {
    constexpr int width = 2480, height = 3508;
    PdfBuilder b;
    for (int p = 1; p <= count; ++p) {
        Raster r = Raster::grey(width, height, 250);
        r.fill(200, 220, 600 + (p % 7) * 150, 90, 30);
        for (int line = 0; line < 40 + p % 13; ++line)
            r.fill(200, 480 + line * 70, 1400 + ((p * 37 + line * 101) % 700), 28, 90);
        // A page number as a bar code of blocks at the foot: p in binary.
        for (int bit = 0; bit < 10; ++bit)
            if (p & (1 << bit)) r.fill(200 + bit * 90, 3250, 70, 70, 0);
        b.page(A4).jpeg(encodeJpeg(r, 75));
    }
    b.writeTo(out);
    return 0;
}

// Content pages and Patch T sheets as a feeder scans them: each turned a
// little, with noise and JPEG artefacts, the sheets among the pages.
int makePatchScan(const std::string& out, const std::string& sheets) {
    namespace t = zerlino::testimg;
    constexpr double dpi = 300;
    std::vector<t::PdfPage> pages;
    for (size_t i = 0; i < sheets.size(); ++i) {
        zerlino::image::RgbaImage page;
        if (sheets[i] == 'T') {
            page = t::patchSheet(zerlino::PatchCode::PatchT, dpi);
        } else {
            page = t::paper(2480, 3508, 246, static_cast<uint32_t>(i + 1));
            t::fillRect(page, 200, 220, 900 + static_cast<int>(i % 5) * 150, 90, 30, 30, 30);
            for (int line = 0; line < 38; ++line)
                t::fillRect(page, 200, 480 + line * 72, 1300 + static_cast<int>((i * 37 + line * 101) % 700), 26, 70, 70,
                            70);
        }
        const auto scanned = t::scanLook(page, i % 2 ? -0.6 : 0.8, 10, 100, static_cast<uint32_t>(7 + i));
        auto jpeg = zerlino::image::encodeJpeg(scanned, 75);
        if (!jpeg) throw std::runtime_error(jpeg.error().text);
        pages.push_back(t::PdfPage{*jpeg, {}, "", false, false});
    }
    t::writeFile(out, t::makePdf(pages));
    return 0;
}

int inspect(const std::string& path) {
    zerlino::PdfDocument doc(path);
    auto count = doc.modelPageCount();
    if (!count) {
        std::cerr << count.error().text << "\n";
        return 1;
    }
    nlohmann::json pages = nlohmann::json::array();
    for (int64_t p = 1; p <= *count; ++p) {
        auto rotate = doc.pageRotation(p);
        auto text = doc.pageText(p);
        if (!rotate || !text) {
            std::cerr << "Seite " << p << " nicht lesbar\n";
            return 1;
        }
        pages.push_back({{"rotate", *rotate}, {"text", *text}});
    }
    std::cout << nlohmann::json{{"pages", pages}}.dump() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) return usage();
    try {
        if (args[0] == "text" && args.size() >= 3) return makeText(args[1], {args.begin() + 2, args.end()});
        if (args[0] == "scan" && args.size() == 3) return makeScan(args[1], std::stoi(args[2]));
        if (args[0] == "patchscan" && args.size() == 3) return makePatchScan(args[1], args[2]);
        if (args[0] == "inspect" && args.size() == 2) return inspect(args[1]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return usage();
}
