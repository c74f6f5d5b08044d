#pragma once
// The invisible text layer of a searchable PDF, written on qpdf: the words
// of an hOCR document laid over the pages as invisible Helvetica text, each
// page's words in an optional-content group of their own. Also what the
// layer needs to know of a page beforehand: an earlier layer of ours, text
// the page shows already, and the page's own scan.
//
// PdfAssembly (pdf_assembly.h) is the way the rest of the engine reaches
// these; the functions on qpdf objects are for the code of src/core/pdf and
// throw qpdf's exceptions.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/image/image.h"
#include "core/pdf/image_extractor.h"
#include "core/util/error.h"

class QPDF;
class QPDFObjectHandle;

namespace zerlino {

struct TextLayerSettings {
    std::string layerName = "OCR Text";  // each page's group is "<layerName> (Page <n>)"
    int firstPage = 1;                   // hOCR page k goes onto PDF page firstPage + k - 1
    double baseFontSize = 10;            // for a word whose width cannot be measured
    double baselineRatio = 0.718;        // baseline this share of the font size below the box top
    std::set<int> leaveAlone;            // PDF pages that get no layer
};

// Lays the words of `hocr` over the pages of `pdf` as invisible Helvetica
// text (WinAnsi; a word Latin-1 cannot hold is written as its UTF-8 bytes),
// each page's words in a visible optional-content group of their own. The
// hOCR page box stands for the page as it is shown (crop box, turned by the
// page's /Rotate): word boxes are scaled from it onto the page, each word's
// font size chosen so that the word spans its box's width. The page's own
// content and size are left as they were. Errors: hOCR that does not parse,
// more hOCR pages than PDF pages, a page box without a size.
Result<> addTextLayer(QPDF& pdf, std::string_view hocr, const TextLayerSettings& settings = {});

// Removes from the page the text layer that an earlier run laid on it (its
// content stream, the "q" stream put in front of the page's content for it,
// and the resources it used). True when there was one.
bool removeOwnTextLayer(QPDFObjectHandle page, const std::string& layerName);

// Drops our page groups from the document's optional-content lists.
void removeOwnTextGroups(QPDF& pdf, const std::string& layerName);

// True when the page shows text of its own, visible or not, in its content
// or a form it draws. Content that does not parse shows none.
bool pageShowsText(QPDFObjectHandle page);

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

// The page's own scan, or none when the page draws anything else.
std::optional<OwnScan> pageOwnScan(QPDFObjectHandle page);

}  // namespace zerlino
