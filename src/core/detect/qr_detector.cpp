#define ZX_USE_UTF8 1
#include "core/detect/qr_detector.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>

#include <ZXing/ReadBarcode.h>

#include "core/pdf/page_images.h"
#include "core/pdf/pdf_document.h"

namespace zerlino {

namespace {

// Finder-pattern-like structures in the reduced image: modules (in its
// pixels) worth a look at full size.
constexpr double kFinderMinModule = 0.7;
constexpr double kFinderMaxModule = 8.0;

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

ZXing::DecodeHints hints(ZXing::BarcodeFormat format, ZXing::Binarizer binarizer) {
    ZXing::DecodeHints h;
    h.setFormats(format)
        .setTryHarder(true)
        .setTryRotate(true)
        .setTryDownscale(false)  // the scales are ours
        .setBinarizer(binarizer);
    return h;
}

// Below this size on either side a plane is left to the decoder's own
// binarisation (ours works in blocks of 8 and needs a few of them).
constexpr int kMinBinariseSide = 40;

// A grey plane turned into black (0) and white (255) once, by the contrast
// around each pixel: the image is cut into blocks of 8 x 8, each block's
// level is its mean (or, where the block is flat, a level that keeps it
// white unless its neighbours are dark), and a pixel is black when it is no
// brighter than the mean level of the 5 x 5 blocks around its own. The QR
// reader, the Code 128 reader and the finder pre-check all read this one
// plane, so each scale is binarised once.
struct BitPlane {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;
    bool black(int x, int y) const { return px[static_cast<size_t>(y) * width + x] == 0; }
};

BitPlane binarise(const uint8_t* lum, int w, int h) {
    constexpr int kBlock = 8;
    constexpr int kFlat = 24;  // a block whose darkest and brightest differ less is flat
    constexpr int kLane = 16;  // pixels per step of the row loops (a fixed count the compiler vectorises)
    const int bw = (w + kBlock - 1) / kBlock, bh = (h + kBlock - 1) / kBlock;
    const int lanes = w / kLane * kLane;
    std::vector<int> level(static_cast<size_t>(bw) * bh);
    // Darkest, brightest and sum of each column over one row of blocks,
    // then of each block from its columns.
    std::vector<uint8_t> colLo(static_cast<size_t>(w)), colHi(static_cast<size_t>(w));
    std::vector<uint16_t> colSum(static_cast<size_t>(w));
    for (int by = 0; by < bh; ++by) {
        const int y0 = by * kBlock, y1 = std::min(y0 + kBlock, h);
        const uint8_t* first = lum + static_cast<size_t>(y0) * w;
        std::copy(first, first + w, colLo.begin());
        std::copy(first, first + w, colHi.begin());
        std::copy(first, first + w, colSum.begin());
        for (int y = y0 + 1; y < y1; ++y) {
            const uint8_t* row = lum + static_cast<size_t>(y) * w;
            uint8_t* lo = colLo.data();
            uint8_t* hi = colHi.data();
            uint16_t* sum = colSum.data();
            int x = 0;
            for (; x < lanes; x += kLane)
                for (int k = x; k < x + kLane; ++k) {
                    lo[k] = std::min(lo[k], row[k]);
                    hi[k] = std::max(hi[k], row[k]);
                    sum[k] = static_cast<uint16_t>(sum[k] + row[k]);
                }
            for (; x < w; ++x) {
                lo[x] = std::min(lo[x], row[x]);
                hi[x] = std::max(hi[x], row[x]);
                sum[x] = static_cast<uint16_t>(sum[x] + row[x]);
            }
        }
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = bx * kBlock, x1 = std::min(x0 + kBlock, w);
            int lo = 255, hi = 0, sum = 0;
            for (int x = x0; x < x1; ++x) {
                lo = std::min(lo, static_cast<int>(colLo[x]));
                hi = std::max(hi, static_cast<int>(colHi[x]));
                sum += colSum[x];
            }
            int mean = sum / ((y1 - y0) * (x1 - x0));
            if (hi - lo <= kFlat) {
                // Flat: paper, unless the blocks above and left are darker
                // than it (inside a large dark area).
                mean = lo / 2;
                if (bx > 0 && by > 0) {
                    const size_t i = static_cast<size_t>(by) * bw + bx;
                    const int around = (level[i - bw] + 2 * level[i - 1] + level[i - bw - 1]) / 4;
                    if (lo < around) mean = around;
                }
            }
            level[static_cast<size_t>(by) * bw + bx] = mean;
        }
    }
    BitPlane out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    // Each pixel's threshold, for one row of blocks.
    std::vector<uint8_t> threshold(static_cast<size_t>(w));
    for (int by = 0; by < bh; ++by) {
        const int cy = std::clamp(by, 2, std::max(2, bh - 3));
        const int y0 = by * kBlock, y1 = std::min(y0 + kBlock, h);
        for (int bx = 0; bx < bw; ++bx) {
            const int cx = std::clamp(bx, 2, std::max(2, bw - 3));
            int sum = 0, n = 0;
            for (int yy = std::max(0, cy - 2); yy <= std::min(bh - 1, cy + 2); ++yy)
                for (int xx = std::max(0, cx - 2); xx <= std::min(bw - 1, cx + 2); ++xx, ++n)
                    sum += level[static_cast<size_t>(yy) * bw + xx];
            const int x0 = bx * kBlock, x1 = std::min(x0 + kBlock, w);
            std::fill(threshold.begin() + x0, threshold.begin() + x1, static_cast<uint8_t>(sum / n));
        }
        const uint8_t* t = threshold.data();
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = lum + static_cast<size_t>(y) * w;
            uint8_t* dst = out.px.data() + static_cast<size_t>(y) * w;
            int x = 0;
            for (; x < lanes; x += kLane)
                for (int k = x; k < x + kLane; ++k) dst[k] = row[k] <= t[k] ? 0 : 255;
            for (; x < w; ++x) dst[x] = row[x] <= t[x] ? 0 : 255;
        }
    }
    return out;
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

// Every QR code zxing reads in a plane, and, when none is accepted, its
// first Code 128. A plane of ours is binarised already (black 0, white 255)
// and is read with a fixed threshold; a plane too small for our binarisation
// is left to the decoder's. Code 128 is read one symbol at a time: zxing 1.4
// aborts on an assertion when it merges several linear symbols of one image
// (two equal Code 128 beside QR codes on a real scan). A decoder failure
// that throws only loses this attempt.
PlaneRead readPlane(const uint8_t* px, int w, int h, bool binarised, const QrAcceptFn& accept) {
    PlaneRead out;
    if (w < 1 || h < 1) return out;
    const ZXing::ImageView view(px, w, h, ZXing::ImageFormat::Lum);
    const auto binarizer = binarised ? ZXing::Binarizer::FixedThreshold : ZXing::Binarizer::LocalAverage;
    try {
        static const ZXing::DecodeHints ours = hints(ZXing::BarcodeFormat::QRCode, ZXing::Binarizer::FixedThreshold);
        static const ZXing::DecodeHints theirs = hints(ZXing::BarcodeFormat::QRCode, ZXing::Binarizer::LocalAverage);
        for (const auto& r : ZXing::ReadBarcodes(view, binarised ? ours : theirs)) {
            if (!r.isValid()) continue;
            addBox(out, r);
            std::string text = r.text();
            if (!out.qr && accept(text)) out.qr = FoundCode{std::move(text), CodeFormat::QrCode};
        }
    } catch (const std::exception&) {
    }
    if (out.qr) return out;
    try {
        static const ZXing::DecodeHints ours = hints(ZXing::BarcodeFormat::Code128, ZXing::Binarizer::FixedThreshold);
        static const ZXing::DecodeHints theirs = hints(ZXing::BarcodeFormat::Code128, ZXing::Binarizer::LocalAverage);
        const auto r = ZXing::ReadBarcode(view, binarizer == ZXing::Binarizer::FixedThreshold ? ours : theirs);
        if (r.isValid()) {
            addBox(out, r);
            std::string text = r.text();
            if (accept(text)) out.code128 = FoundCode{std::move(text), CodeFormat::Code128};
        }
    } catch (const std::exception&) {
    }
    return out;
}

// A black-and-white scan (a fax page) needs no binarisation: its grey
// plane, at full size or in block means, is cut at the middle grey, so a
// block of one half black or more stays black.
BitPlane cutAtMiddle(const uint8_t* lum, int w, int h) {
    BitPlane out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    const size_t n = out.px.size();
    for (size_t i = 0; i < n; ++i) out.px[i] = lum[i] <= 128 ? 0 : 255;
    return out;
}

// Binarises a grey plane (when large enough; a black-and-white one is only
// cut) and reads it; the binarised plane is handed out for the pre-check.
PlaneRead readGrey(const uint8_t* lum, int w, int h, const QrAcceptFn& accept, BitPlane* bits = nullptr,
                   bool bilevel = false) {
    if (w < kMinBinariseSide || h < kMinBinariseSide) return readPlane(lum, w, h, false, accept);
    BitPlane plane = bilevel ? cutAtMiddle(lum, w, h) : binarise(lum, w, h);
    PlaneRead read = readPlane(plane.px.data(), w, h, true, accept);
    if (bits) *bits = std::move(plane);
    return read;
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
// the five runs there for a finder pattern of about `module`; returns the
// centre row or -1.
int crossCheckColumn(const BitPlane& g, int x, int y, double module) {
    const int limit = static_cast<int>(module * 5) + 2;
    int run[5] = {0, 0, 0, 0, 0};
    int yy = y;
    while (yy >= 0 && g.black(x, yy) && run[2] <= 3 * limit) ++run[2], --yy;
    while (yy >= 0 && !g.black(x, yy) && run[1] <= limit) ++run[1], --yy;
    while (yy >= 0 && g.black(x, yy) && run[0] <= limit) ++run[0], --yy;
    const int top = yy + 1 + run[0] + run[1];
    yy = y + 1;
    while (yy < g.height && g.black(x, yy) && run[2] <= 3 * limit) ++run[2], ++yy;
    while (yy < g.height && !g.black(x, yy) && run[3] <= limit) ++run[3], ++yy;
    while (yy < g.height && g.black(x, yy) && run[4] <= limit) ++run[4], ++yy;
    if (!run[0] || !run[1] || !run[3] || !run[4]) return -1;
    const double m = finderModule(run);
    if (m == 0 || m > module * 2 || m * 2 < module) return -1;
    return top + run[2] / 2;
}

// Checks the five runs on the diagonal through (x, y) for a finder pattern
// of about `module` (on the diagonal each run is longer by sqrt 2).
bool crossCheckDiagonal(const BitPlane& g, int x, int y, double module) {
    const int limit = static_cast<int>(module * 7) + 2;
    auto black = [&](int i) {
        const int xx = x + i, yy = y + i;
        return xx >= 0 && yy >= 0 && xx < g.width && yy < g.height && g.black(xx, yy);
    };
    auto inside = [&](int i) { return x + i >= 0 && y + i >= 0 && x + i < g.width && y + i < g.height; };
    if (!black(0)) return false;
    int run[5] = {0, 0, 0, 0, 0};
    int i = 0;
    while (inside(i) && black(i) && run[2] <= 3 * limit) ++run[2], --i;
    while (inside(i) && !black(i) && run[1] <= limit) ++run[1], --i;
    while (inside(i) && black(i) && run[0] <= limit) ++run[0], --i;
    i = 1;
    while (inside(i) && black(i) && run[2] <= 3 * limit) ++run[2], ++i;
    while (inside(i) && !black(i) && run[3] <= limit) ++run[3], ++i;
    while (inside(i) && black(i) && run[4] <= limit) ++run[4], ++i;
    if (!run[0] || !run[1] || !run[3] || !run[4]) return false;
    const double m = finderModule(run) / std::sqrt(2.0);
    return m > 0 && m <= module * 2 && m * 2 >= module;
}

// Whether the square around (x, y) has a finder pattern's rings: dark at
// the centre's 3 x 3 module points, light on the ring 2 modules out, dark on
// the ring 3 modules out, each ring at its corners and the middles of its
// sides. Each point is looked for a pixel either way along its ray, as the
// centre found may be off by one and binarising thickens dark rings and
// thins light ones. One point of the 25 may differ (noise, a speck). Round
// letters and digits that pass the row, column and diagonal checks fail at
// the ring corners.
bool hasFinderRings(const BitPlane& g, int x, int y, double module) {
    auto any = [&](int dx, int dy, double at, bool dark) {
        for (double shift : {0.0, -1.0, 1.0}) {
            const double r = at + shift;
            const int xx = x + static_cast<int>(std::lround(dx * r)), yy = y + static_cast<int>(std::lround(dy * r));
            if (xx >= 0 && yy >= 0 && xx < g.width && yy < g.height && g.black(xx, yy) == dark) return true;
        }
        return false;
    };
    int wrong = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) {
                if (!g.black(x, y)) ++wrong;
                continue;
            }
            if (!any(dx, dy, module, true)) ++wrong;
            if (!any(dx, dy, 2 * module, false)) ++wrong;
            if (!any(dx, dy, 3 * module, true)) ++wrong;
        }
    }
    return wrong <= 1;
}

// Whether the binarised plane shows a QR code the decoder did not read: two
// finder-pattern-like structures (1:1:3:1:1 in a row, confirmed in the
// column and on the diagonal through their centre, with a finder's rings)
// outside the symbols it
// read, of about one module size, 12 to 60 modules apart, level, upright or
// diagonal to each other as two corners of a code are on a fed page.
// Printed text has single structures of those proportions in plenty (round
// letters, table rules, digits) but seldom a pair in that figure; a small
// code keeps at least two of its three corners recognisable even where
// blur closes the third.
bool unreadQrLikely(const BitPlane& g, const std::vector<Box>& decoded) {
    struct Candidate {
        double x, y, module;
    };
    std::vector<Candidate> found;
    std::vector<int> runs;
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* row = g.px.data() + static_cast<size_t>(y) * g.width;
        runs.clear();
        const bool firstDark = row[0] == 0;
        // Runs of equal pixels (0 or 255), skipped eight at a time where
        // they are long: most of a page is paper.
        for (int x = 0; x < g.width;) {
            const uint8_t v = row[x];
            const uint64_t same = v ? ~uint64_t{0} : 0;
            const int start = x++;
            for (uint64_t word; x + 8 <= g.width; x += 8) {
                std::memcpy(&word, row + x, 8);
                if (word != same) break;
            }
            while (x < g.width && row[x] == v) ++x;
            runs.push_back(x - start);
        }
        // runs[k] is dark when k has the parity of the first dark run.
        int end = 0;
        for (size_t k = 0; k + 4 < runs.size(); ++k) {
            end += runs[k];
            if ((k % 2 == 0) != firstDark) continue;
            const double m = finderModule(&runs[k]);
            if (m == 0) continue;
            const int centreX = end + runs[k + 1] + runs[k + 2] / 2;
            const int centreY = crossCheckColumn(g, centreX, y, m);
            if (centreY < 0 || !crossCheckDiagonal(g, centreX, centreY, m) || !hasFinderRings(g, centreX, centreY, m))
                continue;
            const bool inDecoded = std::any_of(decoded.begin(), decoded.end(), [&](const Box& b) {
                const int pad = std::max(b.x1 - b.x0, b.y1 - b.y0) / 8 + 2;
                return Box{b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad}.contains(centreX, centreY);
            });
            if (inDecoded) continue;
            const bool known = std::any_of(found.begin(), found.end(), [&](const Candidate& c) {
                return std::abs(c.x - centreX) < 4 * c.module && std::abs(c.y - centreY) < 4 * c.module;
            });
            if (!known) found.push_back({static_cast<double>(centreX), static_cast<double>(centreY), m});
        }
    }
    auto similar = [](double a, double b) { return std::max(a, b) <= 1.4 * std::min(a, b) + 0.4; };
    for (size_t i = 0; i < found.size(); ++i) {
        for (size_t j = i + 1; j < found.size(); ++j) {
            const Candidate &a = found[i], &b = found[j];
            if (!similar(a.module, b.module)) continue;
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double leg = std::hypot(dx, dy), module = (a.module + b.module) / 2;
            if (leg < 12 * module || leg > 60 * module) continue;
            // Two corners of a code on one side (level or upright) or across
            // its diagonal, as a feeder turns pages by a few degrees only.
            const double angle = std::fmod(std::atan2(std::abs(dy), std::abs(dx)) * 180 / 3.14159265358979, 45.0);
            if (angle > 4 && angle < 41) continue;
            return true;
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

// The scales 1.0, 0.5 and 0.33 of a grey image in turn (from 0.5 on when
// the full size is read already), each binarised once; an accepted QR code
// ends the search, an accepted Code 128 only when no scale has a QR code.
std::optional<FoundCode> searchScales(const image::GreyImage& full, const QrAcceptFn& accept,
                                      bool fullSizeRead = false) {
    if (full.empty()) return std::nullopt;
    std::optional<FoundCode> code128;
    auto take = [&](PlaneRead read) -> std::optional<FoundCode> {
        if (read.qr) return read.qr;
        if (!code128) code128 = std::move(read.code128);
        return std::nullopt;
    };
    if (!fullSizeRead)
        if (auto found = take(readGrey(full.pixels.data(), full.width, full.height, accept))) return found;
    for (double factor : {0.5, 0.33}) {
        int w = static_cast<int>(full.width * factor), h = static_cast<int>(full.height * factor);
        if (w < 1 || h < 1) continue;
        const auto scaled = scalePlane(full.pixels.data(), full.width, full.height, w, h);
        if (auto found = take(readGrey(scaled.data(), w, h, accept))) return found;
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
        // A small scan (an A4 page at 200 dpi and below) is its own first
        // look: read once at full size, and at the smaller scales only when
        // it shows an unread code.
        const int d = images.firstLookDenominator(i);
        auto look = images.grey(i, d);
        if (!look) continue;  // not decodable: next image
        const image::GreyImage& g = **look;
        BitPlane bits;
        PlaneRead read = readGrey(g.pixels.data(), g.width, g.height, accept, &bits, images.isBilevel(i));
        if (read.qr) return read.qr;
        std::optional<FoundCode> code128 = std::move(read.code128);
        if (bits.px.empty() || !unreadQrLikely(bits, read.decoded)) {
            if (code128) return code128;
            continue;
        }
        if (trace) ++trace->fullSizeLooks;
        std::optional<FoundCode> found;
        if (d == 1) {
            found = searchScales(g, accept, true);
        } else if (auto full = images.grey(i, 1)) {
            found = searchScales(**full, accept);
        }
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
