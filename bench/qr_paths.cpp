// Which way the page search goes on every page of a scan, and what it finds:
// the share of pages searched past their first look (at full size, or for a
// scan small enough to be its own first look, at the smaller scales) is
// what the first look and its pre-check are meant to keep small.
//
//   bench_qr_paths SCAN.pdf
//
// Prints one line of JSON: {"pages": N, "pastFirstLook": K, "found": {"page": "content", ...}}.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "core/detect/qr_detector.h"
#include "core/pdf/page_images.h"
#include "core/pdf/pdf_document.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_qr_paths SCAN.pdf\n");
        return 2;
    }
    zerlino::PdfDocument doc(argv[1]);
    auto count = doc.modelPageCount();
    if (!count) {
        std::fprintf(stderr, "%s\n", count.error().text.c_str());
        return 1;
    }
    nlohmann::json found = nlohmann::json::object();
    int pastFirstLook = 0;
    for (int64_t p = 1; p <= *count; ++p) {
        auto images = doc.pageImages(p);
        if (!images) continue;
        zerlino::CodeSearchTrace trace;
        auto code = zerlino::findCodeOnPage(*images, zerlino::isAcceptedQrContent, &trace);
        if (trace.fullSizeLooks > 0) ++pastFirstLook;
        if (code) found[std::to_string(p)] = code->text;
    }
    nlohmann::json out{{"pages", *count}, {"pastFirstLook", pastFirstLook}, {"found", found}};
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
