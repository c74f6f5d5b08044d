#pragma once
// Synthetic scans for the image tests: paper with specks, codes printed and
// scanned (noise, slight turn, JPEG artefacts), and small PDFs holding them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/detect/patch_codes.h"
#include "core/image/image.h"

namespace zerlino::testimg {

// A light page of w x h with a faint paper texture (deterministic).
image::RgbaImage paper(int w, int h, uint8_t level = 245, uint32_t seed = 1);

// Draws a code (QR or Code 128) of `content`, `moduleSize` pixels per
// module, top-left at x, y, with a white quiet zone.
void drawQr(image::RgbaImage& img, const std::string& content, int x, int y, int moduleSize);
void drawCode128(image::RgbaImage& img, const std::string& content, int x, int y, int moduleWidth, int height);

// Draws a QR code whose dark modules are a one-pixel checkerboard (a coarse
// halftone print): unreadable at full size, readable once averaged down.
void drawHalftoneQr(image::RgbaImage& img, const std::string& content, int x, int y, int moduleSize);

// Turns the image by `degrees` about its centre (white fill), adds noise of
// +-`noise` grey levels and passes it through JPEG at `quality`.
image::RgbaImage scanLook(const image::RgbaImage& img, double degrees, int noise, int quality, uint32_t seed = 7);

void fillRect(image::RgbaImage& img, int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);

// A PDF with one page per entry, each page showing its image full-page:
// JPEG bytes as /DCTDecode, or pixels as Flate grey, or pixels as a fax
// scanner stores them: black and white (dark below 128), CCITT G4.
struct PdfPage {
    std::string jpeg;          // JPEG bytes, or
    image::RgbaImage pixels;   // stored as 8-bit grey, Flate (or as fax)
    std::string text;          // optional text drawn on top (Helvetica)
    bool fax = false;          // pixels stored black and white, CCITT G4
    bool blackIs1 = false;     // the fax data's bit for black (/BlackIs1)
};
std::string makePdf(const std::vector<PdfPage>& pages);
// How a test stores a scanned picture in its page: as a JPEG at `jpegQuality`
// (grey or colour as the picture is), or black and white as a G4 fax.
enum class Store { GreyJpeg, ColourJpeg, Fax };
PdfPage storedPage(const image::RgbaImage& img, Store store, int jpegQuality);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A page of text rendered at `dpi` by poppler (Helvetica, size in points),
// lines top to bottom.
image::RgbaImage renderTextPage(const std::vector<std::string>& lines, double size, int dpi);

// Page `page` (1-based) of the PDF file at `path` rendered at `dpi` by poppler.
image::RgbaImage renderPdfPage(const std::string& path, int page, double dpi);

// Patch code bars across the sheet at (x, y) inches from its top left
// corner, the first bar (the one a feeder reads first) on top, `length`
// inches long, printed at `dpi`.
void drawPatch(image::RgbaImage& img, PatchCode code, double dpi, double x, double y, double length,
               uint8_t ink = 15);

// A patch sheet as offices buy or print them: A4 (or Letter) at `dpi`, the
// code twice along the top edge, a Code 39 of its name in the middle.
image::RgbaImage patchSheet(PatchCode code, double dpi, double barLength = 2.5, bool letter = false);

}  // namespace zerlino::testimg
