#define ZX_USE_UTF8 1
#include "core/detect/qr_detector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <exception>

#include <ZXing/ReadBarcode.h>

#include "core/pdf/page_images.h"
#include "core/pdf/pdf_document.h"

namespace zerlino {

namespace {

// Finder-pattern-like structures in the reduced image: modules (in its
// pixels) worth a look at full size, and how many distinct structures
// make a code likely.
constexpr double kFinderMinModule = 0.7;
constexpr double kFinderMaxModule = 8.0;
constexpr size_t kFinderPatternsForCode = 2;

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The host of the product's web address, taken from the update feed's
// address so that both stay one setting ("www." dropped).
std::string productHost() {
    std::string_view url = ZERLINO_UPDATE_FEED_URL;
    if (auto p = url.find("://"); p != std::string_view::npos) url.remove_prefix(p + 3);
    url = url.substr(0, url.find('/'));
    if (url.starts_with("www.")) url.remove_prefix(4);
    return lower(url);
}

ZXing::DecodeHints hints(ZXing::BarcodeFormat format) {
    ZXing::DecodeHints h;
    h.setFormats(format)
        .setTryHarder(true)
        .setTryRotate(true)
        .setTryDownscale(false)  // the scales are ours
        .setBinarizer(ZXing::Binarizer::LocalAverage);
    return h;
}

struct Box {
    int x0, y0, x1, y1;
    bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// What one decoder pass over a grey plane gave: the first accepted QR code,
// the first accepted Code 128, and where every decoded symbol lies.
struct PlaneRead {
    std::optional<FoundCode> qr;
    std::optional<FoundCode> code128;
    std::vector<Box> decoded;
};

// Every code zxing reads in a grey plane. A decoder failure (it can throw
// on odd input) only loses this attempt.
void addBox(PlaneRead& out, const ZXing::Result& r) {
    const auto& pos = r.position();
    Box box{pos[0].x, pos[0].y, pos[0].x, pos[0].y};
    for (const auto& p : pos) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    out.decoded.push_back(box);
}

// Every QR code zxing reads in a grey plane, and its first Code 128. Code
// 128 is read one symbol at a time: zxing 1.4 aborts on an assertion when it
// merges several linear symbols of one image (two equal Code 128 beside QR
// codes on a real scan). A decoder failure that throws only loses this
// attempt.
PlaneRead readPlane(const uint8_t* lum, int w, int h, const QrAcceptFn& accept) {
    PlaneRead out;
    if (w < 1 || h < 1) return out;
    const ZXing::ImageView view(lum, w, h, ZXing::ImageFormat::Lum);
    try {
        static const ZXing::DecodeHints qrHints = hints(ZXing::BarcodeFormat::QRCode);
        for (const auto& r : ZXing::ReadBarcodes(view, qrHints)) {
            if (!r.isValid()) continue;
            addBox(out, r);
            std::string text = r.text();
            if (!out.qr && accept(text)) out.qr = FoundCode{std::move(text), CodeFormat::QrCode};
        }
    } catch (const std::exception&) {
    }
    if (out.qr) return out;
    try {
        static const ZXing::DecodeHints linearHints = hints(ZXing::BarcodeFormat::Code128);
        const auto r = ZXing::ReadBarcode(view, linearHints);
        if (r.isValid()) {
            addBox(out, r);
            std::string text = r.text();
            if (accept(text)) out.code128 = FoundCode{std::move(text), CodeFormat::Code128};
        }
    } catch (const std::exception&) {
    }
    return out;
}

PlaneRead readPlane(const image::GreyImage& g, const QrAcceptFn& accept) {
    return readPlane(g.pixels.data(), g.width, g.height, accept);
}

// Runs of five alternating dark and light lengths in the proportions of a
// QR finder pattern (1:1:3:1:1); the module size, or 0 when they are not.
double finderModule(const int* run) {
    const int total = run[0] + run[1] + run[2] + run[3] + run[4];
    const double m = total / 7.0;
    if (m < kFinderMinModule || m > kFinderMaxModule) return 0;
    const double slack = std::max(m * 0.6, 0.75);
    for (int i : {0, 1, 3, 4})
        if (std::abs(run[i] - m) > slack) return 0;
    return std::abs(run[2] - 3 * m) <= 2.5 * slack ? m : 0;
}

// Walks from (x, y), inside a dark run, up and down the column and checks
// the five runs there for a finder pattern; returns the centre row or -1.
int crossCheckColumn(const image::GreyImage& g, int x, int y, int threshold, double module) {
    const int limit = static_cast<int>(module * 5) + 2;
    auto dark = [&](int yy) { return g.row(yy)[x] < threshold; };
    int run[5] = {0, 0, 0, 0, 0};
    int yy = y;
    while (yy >= 0 && dark(yy) && run[2] <= 3 * limit) ++run[2], --yy;
    while (yy >= 0 && !dark(yy) && run[1] <= limit) ++run[1], --yy;
    while (yy >= 0 && dark(yy) && run[0] <= limit) ++run[0], --yy;
    const int top = yy + 1 + run[0] + run[1];
    yy = y + 1;
    while (yy < g.height && dark(yy) && run[2] <= 3 * limit) ++run[2], ++yy;
    while (yy < g.height && !dark(yy) && run[3] <= limit) ++run[3], ++yy;
    while (yy < g.height && dark(yy) && run[4] <= limit) ++run[4], ++yy;
    if (!run[0] || !run[1] || !run[3] || !run[4]) return -1;
    const double m = finderModule(run);
    if (m == 0 || m > module * 2 || m * 2 < module) return -1;
    return top + run[2] / 2;
}

// Whether the image shows finder-pattern-like structures (found in a row,
// confirmed in the column through their centre) outside the symbols the
// decoder read: a QR code it could not read at this size.
bool hasUnreadFinderPatterns(const image::GreyImage& g, const std::vector<Box>& decoded) {
    if (g.empty()) return false;
    // Dark is below two thirds of the paper's level (the 90th percentile).
    std::array<size_t, 256> histogram{};
    size_t samples = 0;
    for (int y = 0; y < g.height; y += 4)
        for (int x = 0; x < g.width; x += 4, ++samples) ++histogram[g.row(y)[x]];
    int paper = 255;
    for (size_t seen = 0; paper > 0; --paper)
        if ((seen += histogram[static_cast<size_t>(paper)]) * 10 >= samples) break;
    const int threshold = paper * 2 / 3;

    struct Candidate {
        double x, y, module;
    };
    std::vector<Candidate> found;
    std::vector<int> runs;
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* row = g.row(y);
        runs.clear();
        bool isDark = row[0] < threshold;
        const bool firstDark = isDark;
        int length = 0;
        for (int x = 0; x < g.width; ++x) {
            if ((row[x] < threshold) == isDark) {
                ++length;
                continue;
            }
            runs.push_back(length);
            isDark = !isDark;
            length = 1;
        }
        runs.push_back(length);
        // runs[k] is dark when k has the parity of the first dark run.
        int end = 0;
        for (size_t k = 0; k + 4 < runs.size(); ++k) {
            end += runs[k];
            if ((k % 2 == 0) != firstDark) continue;
            const double m = finderModule(&runs[k]);
            if (m == 0) continue;
            const int centreX = end + runs[k + 1] + runs[k + 2] / 2;
            const int centreY = crossCheckColumn(g, centreX, y, threshold, m);
            if (centreY < 0) continue;
            const bool inDecoded = std::any_of(decoded.begin(), decoded.end(), [&](const Box& b) {
                const int pad = std::max(b.x1 - b.x0, b.y1 - b.y0) / 8 + 2;
                return Box{b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad}.contains(centreX, centreY);
            });
            if (inDecoded) continue;
            const bool known = std::any_of(found.begin(), found.end(), [&](const Candidate& c) {
                return std::abs(c.x - centreX) < 4 * c.module && std::abs(c.y - centreY) < 4 * c.module;
            });
            if (!known) found.push_back({static_cast<double>(centreX), static_cast<double>(centreY), m});
            if (found.size() >= kFinderPatternsForCode) return true;
        }
    }
    return false;
}

std::vector<uint8_t> scalePlane(const uint8_t* src, int sw, int sh, int w, int h) {
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h);
    const double fx = static_cast<double>(sw) / w, fy = static_cast<double>(sh) / h;
    std::vector<int> x0(static_cast<size_t>(w)), x1(static_cast<size_t>(w));
    std::vector<int> wx(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        double p = std::clamp((x + 0.5) * fx - 0.5, 0.0, static_cast<double>(sw - 1));
        x0[x] = static_cast<int>(p);
        x1[x] = std::min(x0[x] + 1, sw - 1);
        wx[x] = static_cast<int>((p - x0[x]) * 256);
    }
    for (int y = 0; y < h; ++y) {
        double p = std::clamp((y + 0.5) * fy - 0.5, 0.0, static_cast<double>(sh - 1));
        int y0 = static_cast<int>(p), y1 = std::min(y0 + 1, sh - 1);
        int wy = static_cast<int>((p - y0) * 256);
        const uint8_t* r0 = src + static_cast<size_t>(y0) * sw;
        const uint8_t* r1 = src + static_cast<size_t>(y1) * sw;
        uint8_t* out = dst.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            int top = r0[x0[x]] * (256 - wx[x]) + r0[x1[x]] * wx[x];
            int bottom = r1[x0[x]] * (256 - wx[x]) + r1[x1[x]] * wx[x];
            out[x] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
        }
    }
    return dst;
}

// The scales 1.0, 0.5 and 0.33 of a grey image in turn; an accepted QR code
// ends the search, an accepted Code 128 only when no scale has a QR code.
std::optional<FoundCode> searchScales(const image::GreyImage& full, const QrAcceptFn& accept) {
    if (full.empty()) return std::nullopt;
    std::optional<FoundCode> code128;
    auto take = [&](PlaneRead read) -> std::optional<FoundCode> {
        if (read.qr) return read.qr;
        if (!code128) code128 = std::move(read.code128);
        return std::nullopt;
    };
    if (auto found = take(readPlane(full, accept))) return found;
    for (double factor : {0.5, 0.33}) {
        int w = static_cast<int>(full.width * factor), h = static_cast<int>(full.height * factor);
        if (w < 1 || h < 1) continue;
        if (auto found = take(readPlane(scalePlane(full.pixels.data(), full.width, full.height, w, h).data(), w, h,
                                        accept)))
            return found;
    }
    return code128;
}

}  // namespace

bool isAcceptedQrContent(std::string_view content) {
    static const std::string host = productHost();
    std::string l = lower(content);
    return (!host.empty() && l.find(host) != std::string::npos) || l.find("trennen") != std::string::npos ||
           l.find("$dezedududi$") != std::string::npos || l.find("zerlino") != std::string::npos;
}

bool isStampQrContent(std::string_view content) { return lower(content).find("zerlino") != std::string::npos; }

std::optional<FoundCode> findCodeInImage(const image::RgbaImage& img, const QrAcceptFn& accept) {
    return searchScales(image::greyOf(img), accept);
}

std::optional<std::string> DetectQRCodeFromImage(const image::RgbaImage& img) {
    auto found = findCodeInImage(img, [](std::string_view) { return true; });
    if (!found) return std::nullopt;
    return std::move(found->text);
}

std::optional<FoundCode> findCodeOnPage(PageImages& images, const QrAcceptFn& accept, CodeSearchTrace* trace) {
    for (size_t i = 0; i < images.size(); ++i) {
        std::optional<FoundCode> code128;
        const int d = images.firstLookDenominator(i);
        if (d > 1) {
            auto small = images.grey(i, d);
            if (!small) continue;  // not decodable: next image
            PlaneRead read = readPlane(**small, accept);
            if (read.qr) return read.qr;
            code128 = std::move(read.code128);
            if (!hasUnreadFinderPatterns(**small, read.decoded)) {
                if (code128) return code128;
                continue;
            }
        }
        if (trace) ++trace->fullSizeLooks;
        auto full = images.grey(i, 1);
        if (!full) {
            if (code128) return code128;
            continue;
        }
        auto found = searchScales(**full, accept);
        if (found && (found->format == CodeFormat::QrCode || !code128)) return found;
        if (code128) return code128;
    }
    return std::nullopt;
}

std::optional<std::string> findAcceptedCodeOnPage(PageImages& images) {
    auto found = findCodeOnPage(images, isAcceptedQrContent);
    if (!found) return std::nullopt;
    return std::move(found->text);
}

Result<std::optional<std::string>> ExtractAndDetectQR(PdfDocument& doc, int pageNumber) {
    auto images = ZR_TRY(doc.pageImages(pageNumber));
    return findAcceptedCodeOnPage(images);
}

Result<std::optional<std::string>> ExtractAndDetectQR(const std::string& pdfPath, int pageNumber) {
    PdfDocument doc(pdfPath);
    return ExtractAndDetectQR(doc, pageNumber);
}

}  // namespace zerlino
