#define ZX_USE_UTF8 1
#include "support/scan_images.h"

#include <cctype>

#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

#include <tiffio.h>
#include <unistd.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace zerlino::testimg {

image::RgbaImage paper(int w, int h, uint8_t level, uint32_t seed) {
    auto img = image::makeImage(w, h).value();
    std::mt19937 rng(seed);
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        int v = level + static_cast<int>(rng() % 5) - 2;
        img.pixels[i] = img.pixels[i + 1] = img.pixels[i + 2] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    return img;
}

void fillRect(image::RgbaImage& img, int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    for (int yy = std::max(0, y); yy < std::min(img.height, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(img.width, x + w); ++xx) {
            uint8_t* p = img.row(yy) + xx * 4;
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
}

namespace {

template <class Paint>
void drawMatrix(image::RgbaImage& img, const ZXing::BitMatrix& m, int x, int y, int mw, int mh, Paint paint) {
    for (int my = 0; my < m.height(); ++my)
        for (int mx = 0; mx < m.width(); ++mx) {
            bool dark = m.get(mx, my);
            for (int py = 0; py < mh; ++py)
                for (int px = 0; px < mw; ++px) {
                    int ix = x + mx * mw + px, iy = y + my * mh + py;
                    if (ix < 0 || iy < 0 || ix >= img.width || iy >= img.height) continue;
                    uint8_t v = dark ? paint(ix, iy) : 255;
                    uint8_t* p = img.row(iy) + ix * 4;
                    p[0] = p[1] = p[2] = v;
                }
        }
}

ZXing::BitMatrix qrMatrix(const std::string& content) {
    // margin 4 modules of quiet zone, size 0 = one pixel per module
    return ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(content, 0, 0);
}

}  // namespace

void drawQr(image::RgbaImage& img, const std::string& content, int x, int y, int moduleSize) {
    drawMatrix(img, qrMatrix(content), x, y, moduleSize, moduleSize, [](int, int) { return uint8_t(20); });
}

void drawHalftoneQr(image::RgbaImage& img, const std::string& content, int x, int y, int moduleSize) {
    drawMatrix(img, qrMatrix(content), x, y, moduleSize, moduleSize,
               [](int px, int py) { return uint8_t((px + py) % 2 ? 0 : 255); });
}

void drawCode128(image::RgbaImage& img, const std::string& content, int x, int y, int moduleWidth, int height) {
    auto m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(10).encode(content, 0, 1);
    drawMatrix(img, m, x, y, moduleWidth, height, [](int, int) { return uint8_t(20); });
}

image::RgbaImage scanLook(const image::RgbaImage& src, double degrees, int noise, int quality, uint32_t seed) {
    auto out = image::makeImage(src.width, src.height).value();
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = src.width / 2.0, cy = src.height / 2.0;
    std::mt19937 rng(seed);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            double sx = c * (x - cx) + s * (y - cy) + cx, sy = -s * (x - cx) + c * (y - cy) + cy;
            int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
            double fx = sx - ix, fy = sy - iy;
            auto at = [&](int px, int py) -> double {
                if (px < 0 || py < 0 || px >= src.width || py >= src.height) return 255;
                return src.row(py)[px * 4];
            };
            double v = at(ix, iy) * (1 - fx) * (1 - fy) + at(ix + 1, iy) * fx * (1 - fy) +
                       at(ix, iy + 1) * (1 - fx) * fy + at(ix + 1, iy + 1) * fx * fy;
            if (noise > 0) v += static_cast<int>(rng() % (2 * noise + 1)) - noise;
            uint8_t g = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            uint8_t* p = out.row(y) + x * 4;
            p[0] = p[1] = p[2] = g;
        }
    auto jpeg = image::encodeJpeg(out, quality).value();
    return image::decodeImage(jpeg).value();
}

namespace {

// The pixels black and white (dark below 128) as CCITT G4 data, written by
// libtiff into a one-strip TIFF file and taken out of it again. The coder
// writes 1 bits as black runs; with /BlackIs1 true a black run is shown
// white, so the light pixels are the 1 bits there.
std::string faxG4(const image::RgbaImage& img, bool blackIs1) {
    char name[] = "/tmp/zerlino-fax-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
    close(fd);
    TIFF* tif = TIFFOpen(name, "w");
    if (!tif) throw std::runtime_error("cannot write a TIFF");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(img.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(img.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(img.height));
    std::vector<uint8_t> row(static_cast<size_t>(img.width + 7) / 8);
    for (int y = 0; y < img.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const uint8_t* p = img.row(y);
        for (int x = 0; x < img.width; ++x)
            if ((p[4 * x] < 128) != blackIs1) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tif);
    tif = TIFFOpen(name, "r");
    if (!tif) throw std::runtime_error("cannot read the TIFF back");
    std::string data(static_cast<size_t>(TIFFRawStripSize(tif, 0)), '\0');
    TIFFReadRawStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size()));
    TIFFClose(tif);
    std::filesystem::remove(name);
    return data;
}

}  // namespace

std::string makePdf(const std::vector<PdfPage>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (const auto& page : pages) {
        const double pw = 595.32, ph = 841.92;
        auto pageDict = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595.32 841.92] >>");
        auto resources = QPDFObjectHandle::parse("<< >>");
        std::string content;
        if (!page.text.empty()) {
            content += "BT /F1 14 Tf 72 780 Td (" + page.text + ") Tj ET\n";
            resources.replaceKey("/Font", QPDFObjectHandle::parse(
                                              "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"));
        }
        if (page.jpeg.empty() && page.pixels.empty()) {  // text only
            pageDict.replaceKey("/Resources", resources);
            pageDict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
            helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pageDict)), false);
            continue;
        }
        auto dict = QPDFObjectHandle::newDictionary();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle stream;
        int w = 0, h = 0;
        if (!page.jpeg.empty()) {
            auto size = image::jpegSize(page.jpeg).value();
            w = size.width, h = size.height;
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
            dict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
            stream = QPDFObjectHandle::newStream(&pdf);
            stream.replaceStreamData(page.jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
        } else if (page.fax) {
            w = page.pixels.width, h = page.pixels.height;
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
            dict.replaceKey("/Filter", QPDFObjectHandle::newName("/CCITTFaxDecode"));
            dict.replaceKey("/DecodeParms", QPDFObjectHandle::parse("<< /K -1 /Columns " + std::to_string(w) +
                                                                    " /Rows " + std::to_string(h) + " /BlackIs1 " +
                                                                    (page.blackIs1 ? "true" : "false") + " >>"));
            stream = QPDFObjectHandle::newStream(&pdf);
            stream.replaceStreamData(faxG4(page.pixels, page.blackIs1), QPDFObjectHandle::newName("/CCITTFaxDecode"),
                                     dict.getKey("/DecodeParms"));
        } else {
            w = page.pixels.width, h = page.pixels.height;
            std::string grey(static_cast<size_t>(w) * h, '\0');
            for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<char>(page.pixels.pixels[i * 4]);
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
            stream = QPDFObjectHandle::newStream(&pdf, grey);
        }
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(w));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(h));
        auto streamDict = stream.getDict();
        for (const auto& key : dict.getKeys()) streamDict.replaceKey(key, dict.getKey(key));
        content = "q " + std::to_string(pw) + " 0 0 " + std::to_string(ph) + " 0 0 cm /Im0 Do Q\n" + content;
        resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
        resources.getKey("/XObject").replaceKey("/Im0", stream);
        pageDict.replaceKey("/Resources", resources);
        pageDict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pageDict)), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// Poppler's ARGB32 picture (little endian: B G R A) as RGBA pixels.
image::RgbaImage fromPoppler(const poppler::image& rendered) {
    auto img = image::makeImage(rendered.width(), rendered.height()).value();
    for (int y = 0; y < img.height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(rendered.const_data()) + static_cast<size_t>(y) * rendered.bytes_per_row();
        for (int x = 0; x < img.width; ++x) {
            uint8_t* p = img.row(y) + x * 4;
            p[0] = row[x * 4 + 2], p[1] = row[x * 4 + 1], p[2] = row[x * 4], p[3] = 255;
        }
    }
    return img;
}

}  // namespace

image::RgbaImage renderTextPage(const std::vector<std::string>& lines, double size, int dpi) {
    QPDF pdf;
    pdf.emptyPDF();
    std::string content = "BT /F1 " + std::to_string(size) + " Tf 72 760 Td " + std::to_string(size * 1.5) + " TL\n";
    for (const auto& line : lines) content += "(" + line + ") ' \n";
    content += "ET\n";
    auto pageDict = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 595.32 841.92] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
        "/BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >> >>");
    pageDict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pageDict)), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<int>(buffer->getSize())));
    if (!doc) throw std::runtime_error("poppler cannot read the text page");
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    return fromPoppler(renderer.render_page(page.get(), dpi, dpi));
}

image::RgbaImage renderPdfPage(const std::string& path, int page, double dpi) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc) throw std::runtime_error("poppler cannot read " + path);
    std::unique_ptr<poppler::page> p(doc->create_page(page - 1));
    if (!p) throw std::runtime_error("no page " + std::to_string(page) + " in " + path);
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    return fromPoppler(renderer.render_page(p.get(), dpi, dpi));
}

// ---- patch code sheets ----

namespace {

// The bars of each code, first bar (read first by a feeder) first; true = wide.
std::vector<bool> barsOf(PatchCode code) {
    switch (code) {
    case PatchCode::Patch1: return {true, true, false, false};
    case PatchCode::Patch2: return {true, false, false, true};
    case PatchCode::Patch3: return {true, false, true, false};
    case PatchCode::Patch4: return {false, true, true, false};
    case PatchCode::Patch6: return {false, false, true, true};
    case PatchCode::PatchT: return {false, true, false, true};
    }
    return {};
}

}  // namespace

void drawPatch(image::RgbaImage& img, PatchCode code, double dpi, double x, double y, double length, uint8_t ink) {
    double at = y;
    for (bool wide : barsOf(code)) {
        const double w = wide ? 0.20 : 0.08;
        fillRect(img, static_cast<int>(std::lround(x * dpi)), static_cast<int>(std::lround(at * dpi)),
                 static_cast<int>(std::lround(length * dpi)),
                 static_cast<int>(std::lround((at + w) * dpi)) - static_cast<int>(std::lround(at * dpi)), ink, ink, ink);
        at += w + 0.08;
    }
}

namespace {

void drawCode39(image::RgbaImage& img, const std::string& text, int x, int y, int module, int height) {
    auto m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code39).setMargin(10).encode(text, 0, 1);
    for (int mx = 0; mx < m.width(); ++mx)
        if (m.get(mx, 0)) fillRect(img, x + mx * module, y, module, height, 20, 20, 20);
}

}  // namespace

// A standard sheet: the code along the top edge, its name printed, a Code 39
// "PATCHT"-style barcode in the middle, as offices buy or print them.
image::RgbaImage patchSheet(PatchCode code, double dpi, double barLength, bool letter) {
    const int w = static_cast<int>((letter ? 8.5 : 8.27) * dpi), h = static_cast<int>((letter ? 11.0 : 11.69) * dpi);
    auto img = paper(w, h, 246);
    drawPatch(img, code, dpi, 1.0, 0.6, barLength);
    drawPatch(img, code, dpi, 8.27 - 1.0 - barLength, 0.6, barLength);
    std::string name = patchCodeName(code);
    name.erase(name.find(' '), 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    drawCode39(img, name, static_cast<int>(2.5 * dpi), static_cast<int>(5.5 * dpi), std::max(1, static_cast<int>(dpi / 100)),
               static_cast<int>(0.6 * dpi));
    return img;
}

PdfPage storedPage(const image::RgbaImage& img, Store store, int jpegQuality) {
    PdfPage page;
    if (store == Store::Fax) {
        page.pixels = img;
        page.fax = true;
    } else {
        page.jpeg = image::encodeJpeg(img, jpegQuality).value();
    }
    return page;
}

}  // namespace zerlino::testimg
