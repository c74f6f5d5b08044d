#include "core/detect/patch_codes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "core/detect/paper_level.h"
#include "core/pdf/page_images.h"

namespace zerlino {

namespace {

// A narrow bar is 0.08 in; A4 is 8.27 in across, Letter 8.5.
constexpr double kNarrowPerShortSide = 0.08 / 8.27;
// The size of a narrow bar the pattern may have against the one expected
// from the page's shorter side: an A5 page is 0.7 times as wide as A4, a
// feeder stretches, ink spreads.
constexpr double kMinNarrowFactor = 0.6;
constexpr double kMaxNarrowFactor = 1.75;
// The plane is reduced until a narrow bar has about this many pixels: more
// only costs time.
constexpr double kWorkNarrow = 5.0;
// Bars must be read along at least this many narrow units (0.48 in; a
// code's bars are 0.75 in long and more, less what a turned page loses at
// their ends).
constexpr double kMinLengthUnits = 6.0;
// Of the lines across a code's bars, at least this share must read it
// (specks, toner loss and noise spoil single lines).
constexpr double kMinLineShare = 0.55;
// Paper on both sides of the four bars, in narrow units.
constexpr double kQuietUnits = 1.5;

// Bits of a code in reading order, wide bar = 1, first bar the highest bit.
struct CodeBits {
    unsigned bits;
    PatchCode code;
};
constexpr std::array<CodeBits, 6> kCodes{{
    {0b1100, PatchCode::Patch1},
    {0b1001, PatchCode::Patch2},
    {0b1010, PatchCode::Patch3},
    {0b0110, PatchCode::Patch4},
    {0b0011, PatchCode::Patch6},
    {0b0101, PatchCode::PatchT},
}};

std::optional<PatchCode> codeOf(unsigned bits) {
    for (const auto& c : kCodes)
        if (c.bits == bits) return c.code;
    return std::nullopt;
}

unsigned bitsOf(PatchCode code) {
    for (const auto& c : kCodes)
        if (c.code == code) return c.bits;
    return 0;
}

unsigned reversed(unsigned bits) {
    return ((bits & 1) << 3) | ((bits & 2) << 1) | ((bits & 4) >> 1) | ((bits & 8) >> 3);
}

// Black (1) and paper (0), cut against the paper around each pixel: the
// brightest pixel within about 1.5 in, so the inside of a wide bar stays
// black however large it is, grey or coloured paper stays paper, and faint
// print (a copy of a copy) still counts.
struct Bits {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;
    const uint8_t* row(int y) const { return px.data() + static_cast<size_t>(y) * width; }
};

Bits binarise(const image::GreyImage& g, int tile, int radius) {
    const PaperLevels paper = paperLevels(g, tile, radius);
    const int tw = paper.cols;
    Bits out{g.width, g.height, std::vector<uint8_t>(static_cast<size_t>(g.width) * g.height)};
    std::vector<uint8_t> cut(static_cast<size_t>(tw));
    for (int y = 0; y < g.height; ++y) {
        if (y % tile == 0)
            for (int tx = 0; tx < tw; ++tx) {
                const int p = paper.level[static_cast<size_t>(y / tile) * tw + tx];
                // Black below 60 % of the paper and at least 40 levels darker.
                cut[tx] = static_cast<uint8_t>(std::max(0, std::min(p * 3 / 5, p - 40)));
            }
        const uint8_t* row = g.row(y);
        uint8_t* dst = out.px.data() + static_cast<size_t>(y) * g.width;
        for (int x = 0; x < g.width; ++x) dst[x] = row[x] < cut[x / tile] ? 1 : 0;
    }
    return out;
}

Bits transposed(const Bits& b) {
    Bits t{b.height, b.width, std::vector<uint8_t>(b.px.size())};
    constexpr int kBlock = 64;  // in blocks, for the cache
    for (int y0 = 0; y0 < b.height; y0 += kBlock)
        for (int x0 = 0; x0 < b.width; x0 += kBlock)
            for (int y = y0; y < std::min(b.height, y0 + kBlock); ++y)
                for (int x = x0; x < std::min(b.width, x0 + kBlock); ++x)
                    t.px[static_cast<size_t>(x) * t.width + y] = b.px[static_cast<size_t>(y) * b.width + x];
    return t;
}

struct Run {
    int start;
    int length;
    bool dark;
};

// The runs of one line, with single-pixel runs (specks, noise) taken into
// their neighbours when a narrow bar is wide enough for that to be safe.
void runsOf(const uint8_t* line, int n, bool dropSpecks, std::vector<Run>& runs) {
    runs.clear();
    for (int x = 0; x < n;) {
        const uint8_t v = line[x];
        const int start = x;
        while (x < n && line[x] == v) ++x;
        runs.push_back({start, x - start, v != 0});
    }
    if (!dropSpecks || runs.size() < 3) return;
    std::vector<Run> merged;
    merged.reserve(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].length == 1 && !merged.empty() && i + 1 < runs.size()) {
            merged.back().length += 1 + runs[i + 1].length;
            ++i;
            continue;
        }
        if (!merged.empty() && merged.back().dark == runs[i].dark)
            merged.back().length += runs[i].length;
        else
            merged.push_back(runs[i]);
    }
    runs = std::move(merged);
}

// One line across a code's bars.
struct Hit {
    int line;
    int from, to;  // first and last pixel of the bars on the line
    unsigned bits;  // in the line's direction
    double unit;
};

// Whether the seven runs from `r` (bar, space, bar, space, bar, space,
// bar) are a patch code of a narrow unit within [minUnit, maxUnit], with
// paper of kQuietUnits before and after; its bits in the line's direction.
std::optional<Hit> readBars(const std::vector<Run>& runs, size_t i, double minUnit, double maxUnit) {
    if (i == 0 || i + 7 >= runs.size()) return std::nullopt;  // a bar at the image border is cut
    const Run* r = &runs[i];
    const int total = r[6].start + r[6].length - r[0].start;
    const double unit = total / 10.0;
    if (unit < minUnit || unit > maxUnit) return std::nullopt;
    if (runs[i - 1].length < kQuietUnits * unit || runs[i + 7].length < kQuietUnits * unit) return std::nullopt;
    for (int s : {1, 3, 5})
        if (r[s].length < 0.4 * unit || r[s].length > 1.75 * unit) return std::nullopt;
    std::array<int, 4> bars{r[0].length, r[2].length, r[4].length, r[6].length};
    std::array<int, 4> sorted = bars;
    std::sort(sorted.begin(), sorted.end());
    // Two narrow and two wide, far apart: 2.5 to 1 when printed, less
    // where ink spreads or toner is lost.
    if (sorted[2] < 1.5 * sorted[1]) return std::nullopt;
    if (sorted[3] > 1.6 * sorted[2] || sorted[1] > 1.6 * sorted[0] + 1) return std::nullopt;
    if (sorted[0] < 0.45 * unit || sorted[1] > 1.7 * unit) return std::nullopt;
    if (sorted[2] < 1.6 * unit || sorted[3] > 3.5 * unit) return std::nullopt;
    unsigned bits = 0;
    for (int b : bars) bits = (bits << 1) | (b >= sorted[2] ? 1u : 0u);
    return Hit{0, r[0].start, r[6].start + r[6].length - 1, bits, unit};
}

struct Track {
    int first = 0, last = 0;  // lines
    int from = 0, to = 0;     // last hit's extent
    int minFrom = 0, maxTo = 0;
    unsigned bits = 0;
    int hits = 0;
    double unitSum = 0;
};

// Codes whose bars run along the lines' perpendicular: every line of the
// plane is read across, and lines that read the same code at about the same
// place are one code when enough of them do.
void findAcross(const Bits& plane, double minUnit, double maxUnit, bool dropSpecks,
                std::vector<Track>& accepted) {
    std::vector<Run> runs;
    std::vector<Track> open;
    const int gap = std::max(3, static_cast<int>(2 * minUnit));
    auto close = [&](const Track& t) {
        const double unit = t.unitSum / t.hits;
        const int length = t.last - t.first + 1;
        if (length >= kMinLengthUnits * unit && t.hits >= kMinLineShare * length) accepted.push_back(t);
    };
    for (int y = 0; y < plane.height; ++y) {
        runsOf(plane.row(y), plane.width, dropSpecks, runs);
        for (size_t i = 1; i + 7 < runs.size(); ++i) {
            if (!runs[i].dark) continue;
            auto hit = readBars(runs, i, minUnit, maxUnit);
            if (!hit) continue;
            const double slack = std::max(2.0, 0.6 * hit->unit);
            auto t = std::find_if(open.begin(), open.end(), [&](const Track& tr) {
                return tr.bits == hit->bits && std::abs(tr.from - hit->from) <= slack &&
                       std::abs(tr.to - hit->to) <= slack && tr.last < y;
            });
            if (t == open.end()) {
                open.push_back(Track{y, y, hit->from, hit->to, hit->from, hit->to, hit->bits, 1, hit->unit});
            } else {
                t->last = y;
                t->from = hit->from;
                t->to = hit->to;
                t->minFrom = std::min(t->minFrom, hit->from);
                t->maxTo = std::max(t->maxTo, hit->to);
                ++t->hits;
                t->unitSum += hit->unit;
            }
            i += 6;
        }
        for (auto it = open.begin(); it != open.end();) {
            if (y - it->last > gap) {
                close(*it);
                it = open.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Track& t : open) close(t);
}

PatchFinding findingOf(const Track& t, bool barsAcross, int width, int height, int scale) {
    PatchFinding f;
    f.barsAcross = barsAcross;
    // Bars across the page were read down the columns, top to bottom, as a
    // feeder reads them; bars along it were read left to right, and a
    // feeder reads those from the right.
    const unsigned bits = barsAcross ? t.bits : reversed(t.bits);
    f.code = codeOf(bits).value_or(PatchCode::PatchT);
    if (auto turned = codeOf(reversed(bits)); turned && *turned != f.code) f.upsideDown = turned;
    if (barsAcross) {  // lines were columns: line = x, position = y
        f.x0 = t.first, f.x1 = t.last, f.y0 = t.minFrom, f.y1 = t.maxTo;
    } else {
        f.x0 = t.minFrom, f.x1 = t.maxTo, f.y0 = t.first, f.y1 = t.last;
    }
    const double cx = (f.x0 + f.x1) / 2.0, cy = (f.y0 + f.y1) / 2.0;
    const double top = cy / height, bottom = 1 - top, left = cx / width, right = 1 - left;
    const double nearest = std::min({top, bottom, left, right});
    f.edge = nearest == top ? PageEdge::Top : nearest == bottom ? PageEdge::Bottom : nearest == left ? PageEdge::Left
                                                                                                      : PageEdge::Right;
    f.x0 *= scale, f.x1 = (f.x1 + 1) * scale - 1, f.y0 *= scale, f.y1 = (f.y1 + 1) * scale - 1;
    f.narrow = t.unitSum / t.hits * scale;
    f.lines = t.hits;
    return f;
}

std::string squeezedUpper(std::string_view text) {
    std::string out;
    for (unsigned char c : text)
        if (!std::isspace(c) && c != '-' && c != '_') out.push_back(static_cast<char>(std::toupper(c)));
    return out;
}

}  // namespace

std::string patchCodeName(PatchCode code) {
    switch (code) {
    case PatchCode::Patch1: return "Patch 1";
    case PatchCode::Patch2: return "Patch 2";
    case PatchCode::Patch3: return "Patch 3";
    case PatchCode::Patch4: return "Patch 4";
    case PatchCode::Patch6: return "Patch 6";
    case PatchCode::PatchT: return "Patch T";
    }
    return "Patch T";
}

std::optional<PatchCode> parsePatchCode(std::string_view text) {
    std::string s = squeezedUpper(text);
    if (s.starts_with("PATCH")) s.erase(0, 5);
    if (s == "1") return PatchCode::Patch1;
    if (s == "2") return PatchCode::Patch2;
    if (s == "3") return PatchCode::Patch3;
    if (s == "4") return PatchCode::Patch4;
    if (s == "6") return PatchCode::Patch6;
    if (s == "T") return PatchCode::PatchT;
    return std::nullopt;
}

std::vector<PatchCode> parsePatchCodeList(std::string_view list, std::vector<std::string>* unknown) {
    std::vector<PatchCode> codes;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!squeezedUpper(item).empty()) {
            if (auto code = parsePatchCode(item)) {
                if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
            } else if (unknown) {
                std::string trimmed(item);
                trimmed.erase(0, trimmed.find_first_not_of(" \t"));
                trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
                unknown->push_back(trimmed);
            }
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return codes;
}

std::array<bool, 4> patchBars(PatchCode code) {
    const unsigned bits = bitsOf(code);
    return {(bits & 8) != 0, (bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0};
}

std::string_view edgeWord(PageEdge edge) {
    switch (edge) {
    case PageEdge::Top: return "top";
    case PageEdge::Bottom: return "bottom";
    case PageEdge::Left: return "left";
    case PageEdge::Right: return "right";
    }
    return "top";
}

std::string_view edgeGerman(PageEdge edge) {
    switch (edge) {
    case PageEdge::Top: return "oben";
    case PageEdge::Bottom: return "unten";
    case PageEdge::Left: return "links";
    case PageEdge::Right: return "rechts";
    }
    return "oben";
}

std::vector<PatchFinding> findPatchCodes(const image::GreyImage& page) {
    std::vector<PatchFinding> found;
    if (page.empty()) return found;
    const double expected = std::min(page.width, page.height) * kNarrowPerShortSide;
    const int scale = std::max(1, static_cast<int>(expected / kWorkNarrow));
    image::GreyImage reduced;
    if (scale > 1) reduced = image::reduceGrey(page, scale);
    const image::GreyImage& work = scale > 1 ? reduced : page;
    const double unit = expected / scale;
    if (unit * kMinNarrowFactor < 1.5) return found;  // too small a picture to hold bars of a page
    const int tile = std::max(8, static_cast<int>(std::lround(2 * unit)));
    const int radius = std::max(2, static_cast<int>(std::ceil(unit * 18 / tile)));  // about 1.5 in
    const Bits bits = binarise(work, tile, radius);
    const double minUnit = unit * kMinNarrowFactor, maxUnit = unit * kMaxNarrowFactor;
    const bool dropSpecks = minUnit >= 3;
    std::vector<Track> along, across;
    findAcross(bits, minUnit, maxUnit, dropSpecks, along);               // rows read: bars along the page
    findAcross(transposed(bits), minUnit, maxUnit, dropSpecks, across);  // columns: bars across it
    for (const Track& t : along) found.push_back(findingOf(t, false, work.width, work.height, scale));
    for (const Track& t : across) found.push_back(findingOf(t, true, work.width, work.height, scale));
    std::stable_sort(found.begin(), found.end(),
                     [](const PatchFinding& a, const PatchFinding& b) { return a.lines > b.lines; });
    return found;
}

std::vector<PatchFinding> findPatchCodesOnPage(PageImages& images) {
    std::vector<PatchFinding> found;
    for (size_t i = 0; i < images.size(); ++i) {
        auto look = images.grey(i, images.firstLookDenominator(i));
        if (!look) continue;
        auto more = findPatchCodes(**look);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

}  // namespace zerlino
