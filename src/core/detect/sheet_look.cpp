#include "core/detect/sheet_look.h"

#include "core/detect/paper_level.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zerlino {

namespace {

// A band of inked rows this tall (inches) or taller is a line of text: dust
// and specks make shorter ones.
constexpr double kLeastLine = 0.03;
// Taller than this is no line: a code, a picture, lines that touch. A 28 pt
// headline is about 0.4 in from ascender to descender.
constexpr double kMostLine = 0.5;
// A line of text covers at most this share of its band with ink; a row of a
// code's modules or a bold headline covers more.
constexpr int kMostFillPercent = 40;
// A strip with this many lines set close below the line before is dense: a
// marker sheet has a few (a note of two or three lines, a tip), a page of
// content paragraphs and tables.
constexpr int kDenseLines = 8;
// So is a strip with this many lines however far apart (the rows of a form):
// the program's sheets have about ten, typed sheets two or three.
constexpr int kDenseAllLines = 18;
// Two dense strips make a page of content (a marker sheet has none: its
// strips hold four close lines at most).
constexpr int kDenseStripsOfContent = 2;

// Paper brightness around each pixel: the brightest value in tiles of about
// a fifth of an inch, spread to the neighbouring tiles so that a bold
// headline or a code does not hide the paper under it.
class Paper {
public:
    Paper(const image::GreyImage& grey, int dpi) : levels_(paperLevels(grey, std::max(4, dpi / 5), 1)) {}
    // The darkest value that is still paper at (x, y): ink is below it.
    int inkBelow(int x, int y) const {
        const int paper = levels_.at(x, y);
        return paper < 64 ? 0 : paper * 7 / 10;  // a dark sheet has no ink to count
    }

private:
    PaperLevels levels_;
};

}  // namespace

SheetLook lookOfSheet(const image::GreyImage& grey, int dpi) {
    SheetLook look;
    if (grey.empty() || dpi <= 0) return look;
    const Paper paper(grey, dpi);
    look.strips = std::max(1, (grey.width + dpi / 2) / dpi);
    const int leastLine = std::max(2, static_cast<int>(kLeastLine * dpi + 0.5));
    const int mostLine = static_cast<int>(kMostLine * dpi + 0.5);
    // Per row and strip: how many pixels hold ink, and the leftmost and
    // rightmost of them. A row of a strip holds ink when two pixels of it
    // are dark (one may be a speck).
    struct Row {
        int ink = 0;
        int left = 0, right = -1;
    };
    std::vector<Row> rows(static_cast<size_t>(look.strips) * grey.height);
    std::vector<int> stripOf(static_cast<size_t>(grey.width));
    for (int x = 0; x < grey.width; ++x) stripOf[x] = std::min(x * look.strips / grey.width, look.strips - 1);
    for (int y = 0; y < grey.height; ++y) {
        const uint8_t* px = grey.row(y);
        for (int x = 0; x < grey.width; ++x) {
            if (px[x] >= paper.inkBelow(x, y)) continue;
            Row& r = rows[static_cast<size_t>(stripOf[x]) * grey.height + y];
            if (r.ink++ == 0) r.left = x;
            r.right = x;
        }
    }
    for (int s = 0; s < look.strips; ++s) {
        const Row* strip = rows.data() + static_cast<size_t>(s) * grey.height;
        const int stripWidth = grey.width / look.strips;
        int lines = 0, allLines = 0;
        int lastEnd = -1, lastHeight = 0;  // the line before
        for (int y = 0; y < grey.height;) {
            if (strip[y].ink < 2) {
                ++y;
                continue;
            }
            int end = y, left = strip[y].left, right = strip[y].right;
            int64_t inked = 0;
            for (; end < grey.height && strip[end].ink >= 2; ++end) {
                left = std::min(left, strip[end].left);
                right = std::max(right, strip[end].right);
                inked += strip[end].ink;
            }
            const int h = end - y;
            const int64_t area = static_cast<int64_t>(h) * (right - left + 1);
            // A line of text runs across the strip, its strokes cover a
            // small part of it. A band as narrow as it is tall is a letter
            // of a line that runs down the page (a sheet fed sideways), a
            // speck or a stroke; a band mostly dark is a row of a code's
            // modules or a bold headline.
            const bool line = h >= leastLine && h <= mostLine && 2 * (right - left) >= stripWidth &&
                              inked * 100 <= area * kMostFillPercent;
            if (line) {
                ++allLines;
                // Set close below the line before: part of a paragraph, a
                // table, a list.
                if (lastEnd >= 0 && y - lastEnd <= std::max(h, lastHeight)) ++lines;
                lastEnd = end;
                lastHeight = h;
            }
            y = end;
        }
        look.mostLines = std::max(look.mostLines, lines);
        if (lines >= kDenseLines || allLines >= kDenseAllLines) ++look.denseStrips;
    }
    return look;
}

bool isPageOfContent(const SheetLook& look) { return look.denseStrips >= kDenseStripsOfContent; }

bool mayBeMarkerSheet(PageImages& images) {
    if (images.empty()) return true;
    const PageImage& scan = images.image(0);
    const int denominator = images.firstLookDenominator(0);
    auto grey = images.grey(0, denominator);
    if (!grey) return true;
    // The scan's resolution, from its shorter side as the width of an A4 or
    // Letter sheet.
    const int shorter = std::min(scan.width(), scan.height());
    const int dpi = std::max(1, static_cast<int>(shorter / 8.27 + 0.5) / denominator);
    return !isPageOfContent(lookOfSheet(**grey, dpi));
}

}  // namespace zerlino
