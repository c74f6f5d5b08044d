#define ZX_USE_UTF8 1
#include "core/detect/barcodes.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <re2/re2.h>

#include "core/pdf/page_images.h"
#include "core/util/utf8.h"

namespace zerlino {

namespace {

std::string formatName(ZXing::BarcodeFormat f) {
    switch (f) {
    case ZXing::BarcodeFormat::Code39: return "Code 39";
    case ZXing::BarcodeFormat::Code128: return "Code 128";
    case ZXing::BarcodeFormat::ITF: return "ITF";
    case ZXing::BarcodeFormat::EAN13: return "EAN-13";
    case ZXing::BarcodeFormat::EAN8: return "EAN-8";
    case ZXing::BarcodeFormat::UPCA: return "UPC-A";
    case ZXing::BarcodeFormat::UPCE: return "UPC-E";
    case ZXing::BarcodeFormat::Codabar: return "Codabar";
    default: return "Barcode";
    }
}

// Valid UTF-8, invalid bytes replaced by U+FFFD.
std::string validUtf8(std::string_view s, bool& replaced) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        const size_t n = decodeUtf8(s, i, cp);
        if (n == 0) {
            appendCodePointUtf8(out, 0xFFFD);
            replaced = true;
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const ZXing::DecodeHints& linearHints() {
    // One symbol per call: zxing 1.4 can abort on an assertion when it
    // merges several linear symbols of one image in a single search.
    static const ZXing::DecodeHints hints = [] {
        ZXing::DecodeHints h;
        h.setFormats(ZXing::BarcodeFormat::Code39 | ZXing::BarcodeFormat::Code128 | ZXing::BarcodeFormat::ITF |
                     ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::EAN8 | ZXing::BarcodeFormat::UPCA |
                     ZXing::BarcodeFormat::UPCE | ZXing::BarcodeFormat::Codabar)
            .setTryHarder(true)
            .setTryRotate(true)
            .setTryDownscale(false)
            .setMaxNumberOfSymbols(1)
            .setBinarizer(ZXing::Binarizer::LocalAverage);
        return h;
    }();
    return hints;
}

// Paints a read symbol white. A linear reader's position is the line (or
// few lines) it read the symbol on, so the bars are followed from there
// across the code, line by line, while the line is still as dark as bars
// are, and a margin is added.
void blankSymbol(std::vector<uint8_t>& px, int width, int height, int x0, int y0, int x1, int y1) {
    const bool across = x1 - x0 >= y1 - y0;  // bars upright: read along a row
    const int length = across ? x1 - x0 + 1 : y1 - y0 + 1;
    auto lineMean = [&](int at) {  // mean of the line through the symbol at row (or column) `at`
        long sum = 0;
        for (int k = 0; k < length; ++k)
            sum += across ? px[static_cast<size_t>(at) * width + x0 + k] : px[static_cast<size_t>(y0 + k) * width + at];
        return static_cast<int>(sum / length);
    };
    const int limit = across ? height : width;
    int lo = across ? y0 : x0, hi = across ? y1 : x1;
    const int cut = (lineMean((lo + hi) / 2) + 250) / 2;
    while (lo > 0 && hi - lo < 2 * length && lineMean(lo - 1) < cut) --lo;
    while (hi + 1 < limit && hi - lo < 2 * length && lineMean(hi + 1) < cut) ++hi;
    const int pad = std::max(4, length / 20);
    int bx0 = across ? x0 - pad : lo - pad, bx1 = across ? x1 + pad : hi + pad;
    int by0 = across ? lo - pad : y0 - pad, by1 = across ? hi + pad : y1 + pad;
    bx0 = std::max(0, bx0), by0 = std::max(0, by0), bx1 = std::min(width - 1, bx1), by1 = std::min(height - 1, by1);
    for (int y = by0; y <= by1; ++y)
        std::fill(px.begin() + static_cast<ptrdiff_t>(y) * width + bx0, px.begin() + static_cast<ptrdiff_t>(y) * width + bx1 + 1,
                  uint8_t{255});
}

}  // namespace

BarcodeRead findLinearCodes(const image::GreyImage& plane, const LinearCodeTaker& take, size_t maxCodes) {
    BarcodeRead out;
    if (plane.empty()) return out;
    // The symbols read so far are painted over in a copy, so the next look
    // finds the next one.
    std::vector<uint8_t> px;
    const uint8_t* view = plane.pixels.data();
    // Every read is blanked out, a code read again too (then only not
    // recorded); the reads are bounded, so no page reads forever.
    for (size_t reads = 0; reads < 2 * maxCodes + 4; ++reads) {
        ZXing::Result r;
        try {
            r = ZXing::ReadBarcode(ZXing::ImageView(view, plane.width, plane.height, ZXing::ImageFormat::Lum),
                                   linearHints());
        } catch (const std::exception&) {
            break;  // a decoder failure loses only the rest of this image
        }
        if (!r.isValid()) break;
        LinearCode code;
        code.text = validUtf8(r.text(), code.replaced);
        code.format = formatName(r.format());
        const auto& pos = r.position();
        int x0 = plane.width, y0 = plane.height, x1 = 0, y1 = 0;
        for (const auto& p : pos) {
            x0 = std::clamp(std::min(x0, p.x), 0, plane.width - 1), y0 = std::clamp(std::min(y0, p.y), 0, plane.height - 1);
            x1 = std::clamp(std::max(x1, p.x), 0, plane.width - 1), y1 = std::clamp(std::max(y1, p.y), 0, plane.height - 1);
        }
        const bool again = std::any_of(out.codes.begin(), out.codes.end(), [&](const LinearCode& c) {
            return c.text == code.text && c.format == code.format;
        });
        if (!again) {
            if (out.codes.size() >= maxCodes) {
                out.more = true;
                break;
            }
            const double cx = (x0 + x1) / 2.0 / plane.width, cy = (y0 + y1) / 2.0 / plane.height;
            const double nearest = std::min({cy, 1 - cy, cx, 1 - cx});
            code.edge = nearest == cy ? PageEdge::Top : nearest == 1 - cy ? PageEdge::Bottom
                                                    : nearest == cx     ? PageEdge::Left
                                                                        : PageEdge::Right;
            const bool taken = take && take(code);
            out.codes.push_back(std::move(code));
            if (taken) {
                out.taken = true;
                break;
            }
        }
        if (px.empty()) px = plane.pixels;
        view = px.data();
        blankSymbol(px, plane.width, plane.height, x0, y0, x1, y1);
    }
    return out;
}

BarcodeRead findLinearCodesOnPage(PageImages& images, const LinearCodeTaker& take, size_t maxCodes) {
    BarcodeRead out;
    for (size_t i = 0; i < images.size(); ++i) {
        auto look = images.grey(i, images.firstLookDenominator(i));
        if (!look) continue;
        BarcodeRead read = findLinearCodes(**look, take, maxCodes - std::min(maxCodes, out.codes.size()));
        out.more = out.more || read.more;
        out.taken = read.taken;
        out.codes.insert(out.codes.end(), read.codes.begin(), read.codes.end());
        if (out.taken || out.codes.size() >= maxCodes) break;
    }
    return out;
}

std::vector<std::string> separatorTexts(std::string_view list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        auto item = trimmed(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!item.empty()) out.emplace_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

bool isSeparatorText(std::string_view text, const std::vector<std::string>& separators) {
    const auto t = trimmed(text);
    return std::any_of(separators.begin(), separators.end(), [&](const std::string& s) { return equalNoCase(t, s); });
}

BarcodeRules::BarcodeRules(std::string_view separators, const std::string& startPattern)
    : separators_(separatorTexts(separators)) {
    if (startPattern.empty()) return;
    auto re = std::make_shared<RE2>(startPattern, RE2::Quiet);
    if (!re->ok()) {
        error_ = re->error();
        return;
    }
    pattern_ = std::move(re);
}

BarcodeRules::Meaning BarcodeRules::meaning(std::string_view text) const {
    if (isSeparatorText(text, separators_)) return Meaning::Separator;
    if (pattern_ && RE2::FullMatch(trimmed(text), *static_cast<const RE2*>(pattern_.get()))) return Meaning::Start;
    return Meaning::None;
}

std::string BarcodeRules::nameOf(std::string_view text) const {
    const auto t = trimmed(text);
    const RE2* re = static_cast<const RE2*>(pattern_.get());
    if (re && re->NumberOfCapturingGroups() >= 1) {
        std::string group;
        if (RE2::FullMatch(t, *re, &group) && !group.empty()) return group;
    }
    return std::string(t);
}

bool BarcodeRules::empty() const { return separators_.empty() && !pattern_; }

Result<std::vector<bool>> encodeLinearCode(LabelSymbology symbology, const std::string& text) {
    const bool code39 = symbology == LabelSymbology::Code39;
    if (text.empty()) return fail(ErrorKind::InvalidInput, "Ein Barcode braucht einen Text");
    auto code39Char = [](unsigned char c) {
        return std::isdigit(c) || (c >= 'A' && c <= 'Z') ||
               std::string_view(" -.$/+%").find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (code39 && !std::all_of(text.begin(), text.end(), [&](char c) { return code39Char(static_cast<unsigned char>(c)); }))
        return fail(ErrorKind::InvalidInput,
                    "Code 39 kann \"" + text + "\" nicht darstellen (erlaubt: 0-9, A-Z, Leerzeichen und -.$/+%)");
    try {
        const ZXing::BitMatrix m =
            ZXing::MultiFormatWriter(code39 ? ZXing::BarcodeFormat::Code39 : ZXing::BarcodeFormat::Code128)
                .setMargin(0)
                .encode(text, 0, 1);
        std::vector<bool> modules(static_cast<size_t>(m.width()));
        for (int x = 0; x < m.width(); ++x) modules[static_cast<size_t>(x)] = m.get(x, 0);
        return modules;
    } catch (const std::exception& e) {
        return fail(ErrorKind::InvalidInput, std::string("Barcode nicht erzeugbar: ") + e.what());
    }
}

}  // namespace zerlino
