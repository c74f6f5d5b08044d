// Finds separator-sheet and stamp codes in a page's scan images with zxing-cpp, reading QR and
// Code 128. Each image becomes a grey plane for readPlane, which returns the first decoded text
// that the caller's accept function takes. findCodeInImage retries at half and a third of the
// size, using a bilinear scaler of its own. findAcceptedCodeOnPage first tries a quarter-size
// decode of large images and falls back to the full image. isAcceptedQrContent and
// isStampQrContent classify a text by case-insensitive substrings.
#define ZX_USE_UTF8 1
#include "core/pdf/qr_detector.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <ZXing/ReadBarcode.h>
#include <qpdf/QPDF.hh>

#include "core/pdf/page_images.h"

namespace zerlino {

namespace {

// Images at least this large (shorter side, pixels) are first read at a
// quarter of their size: an A4 page at 300 dpi is 2480 pixels wide.
constexpr int kQuarterScanMinSide = 1600;

std::string lower(std::string_view s) {
    std::string out(s);
    // Each char goes through unsigned char because tolower on a negative char value is undefined.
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

ZXing::DecodeHints hints() {
    ZXing::DecodeHints h;
    // Downscaling is off because findCodeInImage and findAcceptedCodeOnPage choose the scales
    // themselves.
    h.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Code128)
        .setTryHarder(true)
        .setTryRotate(true)
        .setTryDownscale(false)  // the scales are ours
        .setBinarizer(ZXing::Binarizer::LocalAverage);
    return h;
}

// Every code zxing reads in a grey plane, the accepted first. A decoder
// failure (it can throw on odd input) only loses this attempt.
std::optional<std::string> readPlane(const std::vector<uint8_t>& lum, int w, int h, const QrAcceptFn& accept) {
    // An empty plane would give zxing an empty view, so it is rejected before decoding.
    if (w < 1 || h < 1) return std::nullopt;
    try {
        // The hints are built once, on first use; the static initialisation is thread-safe.
        static const ZXing::DecodeHints decodeHints = hints();
        auto results = ZXing::ReadBarcodes(ZXing::ImageView(lum.data(), w, h, ZXing::ImageFormat::Lum), decodeHints);
        for (const auto& r : results) {
            // Results that zxing marks as not valid are skipped, so that a later valid code can
            // still be offered.
            if (!r.isValid()) continue;
            std::string text = r.text();
            if (accept(text)) return text;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Bilinear scaling with 8-bit fixed-point weights, with pixel centres aligned. Example: sw 4, w 2
// gives fx 2, and x 0 samples 0.5, so x0 0, x1 1 and wx 128: the average of the first two source
// pixels.
std::vector<uint8_t> scalePlane(const std::vector<uint8_t>& src, int sw, int sh, int w, int h) {
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h);
    const double fx = static_cast<double>(sw) / w, fy = static_cast<double>(sh) / h;
    std::vector<int> x0(static_cast<size_t>(w)), x1(static_cast<size_t>(w));
    std::vector<int> wx(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        double p = std::clamp((x + 0.5) * fx - 0.5, 0.0, static_cast<double>(sw - 1));
        x0[x] = static_cast<int>(p);
        // At the right or bottom edge x1 stays at x0, so the last source column is never read
        // past.
        x1[x] = std::min(x0[x] + 1, sw - 1);
        wx[x] = static_cast<int>((p - x0[x]) * 256);
    }
    for (int y = 0; y < h; ++y) {
        double p = std::clamp((y + 0.5) * fy - 0.5, 0.0, static_cast<double>(sh - 1));
        int y0 = static_cast<int>(p), y1 = std::min(y0 + 1, sh - 1);
        int wy = static_cast<int>((p - y0) * 256);
        const uint8_t* r0 = src.data() + static_cast<size_t>(y0) * sw;
        const uint8_t* r1 = src.data() + static_cast<size_t>(y1) * sw;
        uint8_t* out = dst.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            int top = r0[x0[x]] * (256 - wx[x]) + r0[x1[x]] * wx[x];
            int bottom = r1[x0[x]] * (256 - wx[x]) + r1[x1[x]] * wx[x];
            // Each of top and bottom is at most 255·256, and their blend at most 255·65536. Adding
            // 1<<15 rounds to the nearest value, and >>16 brings the result back to 0..255.
            out[x] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
        }
    }
    return dst;
}

}  // namespace

bool isAcceptedQrContent(std::string_view content) {
    // The host is worked out once. An empty host is skipped because find("") would match every
    // text.
    static const std::string host = productHost();
    std::string l = lower(content);
    return (!host.empty() && l.find(host) != std::string::npos) || l.find("trennen") != std::string::npos ||
           l.find("$dezedududi$") != std::string::npos || l.find("zerlino") != std::string::npos;
}

bool isStampQrContent(std::string_view content) { return lower(content).find("zerlino") != std::string::npos; }

std::optional<std::string> findCodeInImage(const image::RgbaImage& img, const QrAcceptFn& accept) {
    if (img.empty()) return std::nullopt;
    // The luminance is computed once, and every scale is made from that same plane.
    const auto lum = image::luminance(img);
    if (auto found = readPlane(lum, img.width, img.height, accept)) return found;
    for (double factor : {0.5, 0.33}) {
        // The sizes are truncated: a 100-pixel side at 0.33 becomes 33. A side that falls to 0
        // skips that scale.
        int w = static_cast<int>(img.width * factor), h = static_cast<int>(img.height * factor);
        if (w < 1 || h < 1) continue;
        if (auto found = readPlane(scalePlane(lum, img.width, img.height, w, h), w, h, accept)) return found;
    }
    return std::nullopt;
}

std::optional<std::string> DetectQRCodeFromImage(const image::RgbaImage& img) {
    return findCodeInImage(img, [](std::string_view) { return true; });
}

std::optional<std::string> findAcceptedCodeOnPage(PageImages& images) {
    for (size_t i = 0; i < images.size(); ++i) {
        const auto& src = images.image(i);
        // Only images whose shorter side reaches kQuarterScanMinSide get the quarter attempt. If
        // reducedPixels gives nothing, the full image is still tried.
        if (std::min(src.width(), src.height()) >= kQuarterScanMinSide) {
            if (auto quarter = images.reducedPixels(i, 4)) {
                const auto lum = image::luminance(**quarter);
                if (auto found = readPlane(lum, (*quarter)->width, (*quarter)->height, isAcceptedQrContent))
                    return found;
            }
        }
        auto full = images.pixels(i);
        if (!full) continue;  // not decodable: next image
        if (auto found = findCodeInImage(**full, isAcceptedQrContent)) return found;
    }
    return std::nullopt;
}

Result<std::optional<std::string>> ExtractAndDetectQR(QPDF& pdf, int pageNumber) {
    // ZR_TRY returns the error of PageImages::read from this function.
    auto images = ZR_TRY(PageImages::read(pdf, pageNumber));
    return findAcceptedCodeOnPage(images);
}

Result<std::optional<std::string>> ExtractAndDetectQR(const std::string& pdfPath, int pageNumber) {
    // The document is opened for this one call only. Callers scanning many pages use the QPDF&
    // form.
    auto pdf = ZR_TRY(openPdfForReading(pdfPath));
    return ExtractAndDetectQR(*pdf, pageNumber);
}

}  // namespace zerlino
