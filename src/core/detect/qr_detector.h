#pragma once
// QR codes (and Code 128) of separator sheets and stamps in the scan images
// of a page.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/image/image.h"
#include "core/util/error.h"

namespace zerlino {

class PageImages;
class PdfDocument;

// One of our own codes: its lower-cased form holds the product's web host,
// "trennen", "$dezedududi$" or "zerlino".
bool isAcceptedQrContent(std::string_view content);

// An accepted content that begins a document (stamp) rather than being a
// separator sheet: its lower-cased form holds "zerlino".
bool isStampQrContent(std::string_view content);

using QrAcceptFn = std::function<bool(std::string_view)>;

enum class CodeFormat { QrCode, Code128 };

struct FoundCode {
    std::string text;  // exactly as decoded
    CodeFormat format = CodeFormat::QrCode;
};

// Decodes the codes in one image at the scales 1.0, 0.5 and 0.33 (bilinear),
// in this order, and returns the first code `accept` takes. Every code
// decoded at a scale is offered in turn, so an invoice's own payment code
// beside a stamp does not hide the stamp. QR codes come before Code 128: a
// Code 128 is returned only when no scale yields an accepted QR code.
std::optional<FoundCode> findCodeInImage(const image::RgbaImage& img, const QrAcceptFn& accept);

// The decoded text of the first code found at 1.0, 0.5 or 0.33, whatever
// its content.
std::optional<std::string> DetectQRCodeFromImage(const image::RgbaImage& img);

// The first code `accept` takes on a page: the page's images in order.
// A large scan is first read reduced in size, decoded straight to grey in
// the DCT domain, to about 1200 pixels across its shorter side, where
// separator sheets and stamps of a centimetre and more keep modules of
// several pixels; a scan of less than twice that (an A4 page at 200 dpi and
// below) is its own first look, at full size. Each plane is binarised once
// (a black-and-white page's first look is only cut at the middle grey) and
// read for QR codes, and for a Code 128 only when no accepted QR code is on
// it. The full size and the scales above (for a small scan: 0.5 and
// 0.33) are read only when that finds nothing accepted and the first look
// shows two finder patterns placed as two corners of a QR code outside the
// codes it did decode: a code whose modules need more (or fewer) pixels.
// Printed text seldom sends a page there. An image that cannot be decoded
// is skipped.
// `trace`, when given, learns which way the search went (for measuring).
struct CodeSearchTrace {
    int fullSizeLooks = 0;  // images searched past their first look
};
std::optional<FoundCode> findCodeOnPage(PageImages& images, const QrAcceptFn& accept,
                                        CodeSearchTrace* trace = nullptr);

// findCodeOnPage with our own codes as the accepted ones.
std::optional<std::string> findAcceptedCodeOnPage(PageImages& images);

// The content of the first accepted code on page `pageNumber` (exactly as
// decoded), or nullopt. Errors: the file or the page's images cannot be read.
Result<std::optional<std::string>> ExtractAndDetectQR(PdfDocument& doc, int pageNumber);
Result<std::optional<std::string>> ExtractAndDetectQR(const std::string& pdfPath, int pageNumber);

}  // namespace zerlino
