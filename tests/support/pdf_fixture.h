#pragma once
// Builds small PDF files for tests, on the fly, with qpdf.
//
//   using namespace zerlino::fixture;
//   PdfBuilder b;
//   b.page(A4).text("Rechnung 2024", 72, 700, 14);            // Helvetica, WinAnsi
//   b.page().image(Raster::grey(200, 300, 255));              // Flate grey, fills the page
//   b.page().jpeg(encodeJpeg(Raster::rgb(64, 64, {200, 0, 0})), {100, 100, 200, 200});
//   b.page().qr("$DEZEDUDUDI$", cm(5), cm(3), cm(20));         // QR as an image, 5 cm wide
//   b.page().rotate(90);                                      // /Rotate on the page itself
//   b.page().parentRotate(180);                               // /Rotate only on its parent /Pages
//   b.page().annotation("Trennblatt", StringForm::Utf16BeBom, StringSyntax::Hex);
//   b.writeTo(dir / "scan.pdf");                              // or: std::string pdf = b.bytes();
//
// Coordinates are PDF points with the origin at the bottom left of the page
// (1 pt = 1/72 inch; cm() and mm() convert). Text is given in UTF-8 and
// written in WinAnsi encoding with one of the 14 standard fonts, so only
// characters of Windows-1252 survive (others become '?').
//
// Every page gets its own content stream; images are XObjects /Im0, /Im1, ...
// in the order they were added and are drawn in that order. Image streams
// given as raw pixels are Flate-compressed when written; JPEG bytes are
// stored as they are with /DCTDecode.
//
// Failures (a JPEG that does not parse, a QR text the encoder refuses, a file
// that cannot be written) throw std::runtime_error, which GoogleTest reports
// as a failed test.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerlino::fixture {

// ---- units and page sizes --------------------------------------------------

constexpr double cm(double v) { return v * 72.0 / 2.54; }
constexpr double mm(double v) { return v * 72.0 / 25.4; }

struct PageSize {
    double width;
    double height;
};
inline constexpr PageSize A4{595.32, 841.92};
inline constexpr PageSize A4Landscape{841.92, 595.32};
inline constexpr PageSize Letter{612, 792};

// A rectangle on the page: lower-left corner, width and height in points.
struct Box {
    double x;
    double y;
    double width;
    double height;
};

// ---- rasters ---------------------------------------------------------------

struct Rgb {
    uint8_t r, g, b;
};

// An 8-bit raster, grey (1 channel) or RGB (3 channels, interleaved), rows
// top to bottom without padding.
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<uint8_t> pixels;

    static Raster grey(int width, int height, uint8_t value = 255);
    static Raster rgb(int width, int height, Rgb color = {255, 255, 255});

    // Fills a rectangle (clipped to the raster) with a grey value or a colour.
    void fill(int x, int y, int w, int h, uint8_t value);
    void fill(int x, int y, int w, int h, Rgb color);
    // Draws a QR code of `content` with its top-left module at x, y, each
    // module `moduleSize` pixels square, black on the existing background
    // (light modules are painted white). Returns the drawn side in pixels.
    int drawQr(std::string_view content, int x, int y, int moduleSize);

    uint8_t at(int x, int y, int channel = 0) const {
        return pixels[(static_cast<size_t>(y) * width + x) * channels + channel];
    }
};

// The modules of a QR code for `content` (zxing-cpp's encoder, error
// correction level M, no quiet zone): modules[y][x] is true for a dark module.
std::vector<std::vector<bool>> qrModules(std::string_view content);

// A white grey raster holding the QR code of `content` with a quiet zone of
// `quietZone` modules on every side.
Raster qrRaster(std::string_view content, int moduleSize = 4, int quietZone = 4);

// JPEG bytes (baseline, turbojpeg) of a grey or RGB raster.
std::string encodeJpeg(const Raster& raster, int quality = 90);

// ---- PDF strings -------------------------------------------------------------

// How the bytes of a text string are encoded.
enum class StringForm {
    PdfDoc,      // the UTF-8 text converted to PDFDocEncoding
    Utf16BeBom,  // FE FF followed by UTF-16BE
    Utf8Bom,     // EF BB BF followed by UTF-8
    WinAnsi,     // Windows-1252 bytes without a marker
    Raw,         // the given bytes unchanged
};
// How the string is spelled in the file.
enum class StringSyntax { Literal, Hex };

// The encoded bytes of `utf8` in the given form.
std::string encodePdfString(std::string_view utf8, StringForm form);

// ---- the builder -------------------------------------------------------------

enum class StandardFont { Helvetica, HelveticaBold, TimesRoman, Courier };
enum class TextMode { Fill, Invisible };  // Invisible is render mode 3 (OCR text layers)

enum class ImageEncoding {
    Flate,  // 8-bit grey or RGB pixels, Flate-compressed
    Jpeg,   // /DCTDecode
    Bitonal,  // 1 bit per pixel DeviceGray (pixels below 128 become black)
};

struct Annotation {
    std::string contents;  // UTF-8, encoded according to `form`
    StringForm form = StringForm::PdfDoc;
    StringSyntax syntax = StringSyntax::Literal;
    std::string subtype = "Text";
    Box rect{20, 20, 20, 20};
};

class PdfBuilder;

class PageBuilder {
public:
    // Text at x, y (baseline start) in points.
    PageBuilder& text(std::string_view utf8, double x, double y, double size = 12,
                      StandardFont font = StandardFont::Helvetica, TextMode mode = TextMode::Fill);

    // One image XObject drawn into `box` (default: the whole page).
    PageBuilder& image(const Raster& raster, std::optional<Box> box = std::nullopt,
                       ImageEncoding encoding = ImageEncoding::Flate);
    // JPEG bytes stored unchanged with /DCTDecode; size and colour space are
    // read from the JPEG header (grey, RGB or CMYK).
    PageBuilder& jpeg(std::string jpegBytes, std::optional<Box> box = std::nullopt);
    // A 1-bit image from a grey raster (pixels below 128 are black).
    PageBuilder& bitonal(const Raster& raster, std::optional<Box> box = std::nullopt) {
        return image(raster, box, ImageEncoding::Bitonal);
    }
    // Any image stream: `dict` is the dictionary body without /Type, /Subtype,
    // /Width, /Height and /Length, e.g. "/ColorSpace /DeviceGray
    // /BitsPerComponent 1 /Filter /JBIG2Decode"; `data` is stored as given.
    PageBuilder& rawImage(int width, int height, std::string_view dict, std::string data,
                          std::optional<Box> box = std::nullopt);

    // A QR code of `content` drawn as an image of `side` points with its
    // lower-left corner at x, y. The image has a quiet zone of 4 modules
    // included in `side` and `pixelsPerModule` pixels per module.
    PageBuilder& qr(std::string_view content, double side, double x = 36, double y = 36,
                    ImageEncoding encoding = ImageEncoding::Flate, int pixelsPerModule = 4);

    PageBuilder& annotation(Annotation a);
    PageBuilder& annotation(std::string_view contents, StringForm form = StringForm::PdfDoc,
                            StringSyntax syntax = StringSyntax::Literal) {
        return annotation(Annotation{std::string(contents), form, syntax});
    }

    // /Rotate on the page dictionary; any integer is written as given.
    PageBuilder& rotate(int angle);
    // /Rotate only on an intermediate /Pages node above this page; consecutive
    // pages with the same parent angle share that node.
    PageBuilder& parentRotate(int angle);

    // Content-stream operators appended as they are (after what was added so far).
    PageBuilder& raw(std::string_view operators);

    // Continues with a new page (shortcut for the owning builder's page()).
    PageBuilder& page(std::optional<PageSize> size = std::nullopt);

private:
    friend class PdfBuilder;
    struct Image {
        int width;
        int height;
        std::string dict;
        std::string data;
    };
    explicit PageBuilder(PdfBuilder& owner, PageSize size) : owner_(&owner), size_(size) {}

    PdfBuilder* owner_;
    PageSize size_;
    std::string content_;
    std::vector<Image> images_;
    std::vector<StandardFont> fonts_;
    std::vector<Annotation> annotations_;
    std::optional<int> rotate_;
    std::optional<int> parentRotate_;
};

class PdfBuilder {
public:
    PdfBuilder() = default;
    PdfBuilder(const PdfBuilder&) = delete;
    PdfBuilder& operator=(const PdfBuilder&) = delete;

    // Adds a page (default A4 portrait) and returns it for chaining. The
    // reference stays valid while the builder lives.
    PageBuilder& page(std::optional<PageSize> size = std::nullopt);
    size_t pageCount() const { return pages_.size(); }

    // The whole file. Deterministic: the same builder gives the same bytes.
    std::string bytes() const;
    // Writes the file (creating missing parent folders) and returns its path.
    std::filesystem::path writeTo(const std::filesystem::path& path) const;

private:
    std::vector<std::unique_ptr<PageBuilder>> pages_;
};

}  // namespace zerlino::fixture
