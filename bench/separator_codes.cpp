// What patch codes and barcodes cost on a scanned batch, beside the floor
// every image analysis pays (each page image decoded once at full size),
// and what they find there.
//
//   bench_separator_codes SCAN.pdf
//
// Each page is read from a fresh PageImages, as the page loop reads it: the
// first-look plane (shared by the QR search, patch codes and barcodes) is
// timed on its own, then the patch search and the barcode search on it.
// Prints one line of JSON with CPU seconds of each part, the pages on which
// a patch code or a barcode was read, and the peak resident memory.
#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

#include "core/detect/barcodes.h"
#include "core/detect/patch_codes.h"
#include "core/pdf/page_images.h"
#include "core/pdf/pdf_document.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_separator_codes SCAN.pdf\n");
        return 2;
    }
    zerlino::PdfDocument doc(argv[1]);
    auto count = doc.modelPageCount();
    if (!count) {
        std::fprintf(stderr, "%s\n", count.error().text.c_str());
        return 1;
    }
    double floor = 0, look = 0, patch = 0, barcode = 0;
    nlohmann::json patches = nlohmann::json::object(), barcodes = nlohmann::json::object();
    const zerlino::BarcodeRules rules("$DEZEDUDUDI$, PATCHT", "ASN\\d+");
    for (int64_t p = 1; p <= *count; ++p) {
        {
            // The floor: the page's images decoded once at full size.
            auto images = doc.pageImages(p);
            if (!images) continue;
            double t0 = cpuSeconds();
            for (size_t i = 0; i < images->size(); ++i) (void)images->pixels(i);
            floor += cpuSeconds() - t0;
        }
        auto images = doc.pageImages(p);
        if (!images) continue;
        double t0 = cpuSeconds();
        for (size_t i = 0; i < images->size(); ++i) (void)images->grey(i, images->firstLookDenominator(i));
        double t1 = cpuSeconds();
        auto found = zerlino::findPatchCodesOnPage(*images);
        double t2 = cpuSeconds();
        auto read = zerlino::findLinearCodesOnPage(*images, [&](const zerlino::LinearCode& c) {
            return rules.meaning(c.text) != zerlino::BarcodeRules::Meaning::None;
        });
        double t3 = cpuSeconds();
        look += t1 - t0;
        patch += t2 - t1;
        barcode += t3 - t2;
        if (!found.empty()) patches[std::to_string(p)] = zerlino::patchCodeName(found[0].code);
        if (!read.codes.empty()) {
            nlohmann::json texts = nlohmann::json::array();
            for (const auto& c : read.codes) texts.push_back(c.format + ": " + c.text);
            barcodes[std::to_string(p)] = texts;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    nlohmann::json out{{"pages", *count},
                       {"floorCpu", floor},
                       {"firstLookCpu", look},
                       {"patchCpu", patch},
                       {"barcodeCpu", barcode},
                       {"patchVsFloor", floor > 0 ? patch / floor : 0},
                       {"barcodeVsFloor", floor > 0 ? barcode / floor : 0},
                       {"patches", patches},
                       {"barcodes", barcodes},
                       {"peakMB", usage.ru_maxrss / 1024}};
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
