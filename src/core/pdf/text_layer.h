#pragma once
// The invisible text layer of a searchable PDF, written on qpdf: the words
// that recognition found (read from its hOCR document by core/output) laid
// over the pages as invisible Helvetica text, each page's words in an
// optional-content group of their own. Also what the
// layer needs to know of a page beforehand: an earlier layer of ours, text
// the page shows already, and the page's own scan.
//
// PdfAssembly (pdf_assembly.h) is the way the rest of the engine reaches
// these; the functions on qpdf objects are in internal/qpdf_text_layer.h.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/image.h"
#include "core/pdf/image_extractor.h"
#include "core/util/error.h"

namespace zerlino {

// A box in the pixels of the page image that recognition read: left, top,
// right, bottom, y downwards.
struct TextBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

struct TextLayerWord {
    std::string text;  // UTF-8
    TextBox box;
};

// One page of recognised words; `box` is the whole page image, the frame the
// word boxes are measured in (none when the recognition gave no size).
struct TextLayerPage {
    std::optional<TextBox> box;
    std::vector<TextLayerWord> words;
};

struct TextLayerSettings {
    std::string layerName = "OCR Text";  // each page's group is "<layerName> (Page <n>)"
    int firstPage = 1;                   // layer page k goes onto PDF page firstPage + k - 1
    double baseFontSize = 10;            // for a word whose width cannot be measured
    double baselineRatio = 0.718;        // baseline this share of the font size below the box top
    std::set<int> leaveAlone;            // PDF pages that get no layer
};

// The page's own scan: the one image the page draws over its whole visible
// area when it draws nothing else. Such an image is what the scanner saw, at
// its own resolution: better for recognition than a rendering, and cheaper.
// Found once; the caller decodes it in the form it needs.
struct OwnScan {
    PageImage image;
    double dpi = 0;  // across the page
    int turn = 0;    // the page's /Rotate, clockwise

    // The pixels as shown (turned by the page's /Rotate); scans above 450 dpi
    // are halved (in the DCT domain for JPEG), which costs no recognition and
    // much time. None when the image cannot be decoded.
    std::optional<image::RgbaImage> pixels() const;
    // The same as a grey plane, a quarter of the memory, for a scan without
    // colour (a grey JPEG, a fax page at up to 450 dpi); none for any other.
    std::optional<image::GreyImage> grey() const;
};

}  // namespace zerlino
