#pragma once
// QR codes (and Code 128) of separator sheets and stamps in the scan images
// of a page.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/image/image.h"
#include "core/util/error.h"

class QPDF;

namespace zerlino {

class PageImages;

// One of our own codes: its lower-cased form holds the product's web host,
// "trennen", "$dezedududi$" or "zerlino".
bool isAcceptedQrContent(std::string_view content);

// An accepted content that begins a document (stamp) rather than being a
// separator sheet: its lower-cased form holds "zerlino".
bool isStampQrContent(std::string_view content);

using QrAcceptFn = std::function<bool(std::string_view)>;

// Decodes the codes in one image at the scales 1.0, 0.5 and 0.33 (bilinear),
// in this order, and returns the first code of the first scale that yields
// one `accept` takes. Every code decoded at a scale is offered in turn, so an
// invoice's own payment code beside a stamp does not hide the stamp.
std::optional<std::string> findCodeInImage(const image::RgbaImage& img, const QrAcceptFn& accept);

// The decoded text of the first code found at 1.0, 0.5 or 0.33, whatever
// its content.
std::optional<std::string> DetectQRCodeFromImage(const image::RgbaImage& img);

// The first accepted code on a page: the page's images in order, each
// decoded once. Large JPEG scans are first read at a quarter of their size,
// decoded in the DCT domain, where a separator sheet's code keeps modules
// of several pixels; only when that finds nothing accepted are the full
// size and the scales above tried. An image that cannot be decoded is
// skipped.
std::optional<std::string> findAcceptedCodeOnPage(PageImages& images);

// The content of the first accepted code on page `pageNumber` (exactly as
// decoded), or nullopt. Errors: the file or the page's images cannot be read.
Result<std::optional<std::string>> ExtractAndDetectQR(QPDF& pdf, int pageNumber);
Result<std::optional<std::string>> ExtractAndDetectQR(const std::string& pdfPath, int pageNumber);

}  // namespace zerlino
