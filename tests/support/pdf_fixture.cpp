/*
 * Builds PDF files for tests. PageBuilder collects one page's content operators, standard fonts,
 * image XObjects, annotations and rotations. PdfBuilder turns all pages into a qpdf document
 * written to memory. Rasters are plain pixel buffers that can be filled, carry QR codes from
 * ZXing, and be stored as JPEG through turbojpeg, as 1-bit grey or as 8-bit samples. Images are
 * named /Im0, /Im1 and so on by their order on the page, and content refers to them by that index.
 * Annotation /Contents are written as placeholders and replaced by their exact byte spelling after
 * qpdf has produced the file.
 */
#include "support/pdf_fixture.h"

#include "core/pdf/content_syntax.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <turbojpeg.h>

namespace zerlino::fixture {

namespace {

[[noreturn]] void fixtureError(const std::string& what) {
    // Every fixture failure becomes a runtime_error with this prefix, so misuse surfaces as an
    // exception in the test.
    throw std::runtime_error("pdf fixture: " + what);
}

std::string num(double v) { return pdfNumber(v); }

std::string literalString(std::string_view bytes) { return pdfLiteralString(bytes); }

std::string hexString(std::string_view bytes) {
    // The raw bytes are hex-encoded between angle brackets, e.g. the bytes 'A' and 0xFF give
    // <41ff>.
    return "<" + QUtil::hex_encode(std::string(bytes)) + ">";
}

const char* fontKey(StandardFont f) {
    // The same key appears in Tf operators and in the page's /Font dictionary, so the two always
    // match; the final return only covers values outside the enum.
    switch (f) {
        case StandardFont::Helvetica: return "/FHelv";
        case StandardFont::HelveticaBold: return "/FHelvB";
        case StandardFont::TimesRoman: return "/FTimes";
        case StandardFont::Courier: return "/FCour";
    }
    return "/FHelv";
}

const char* fontBaseName(StandardFont f) {
    switch (f) {
        case StandardFont::Helvetica: return "/Helvetica";
        case StandardFont::HelveticaBold: return "/Helvetica-Bold";
        case StandardFont::TimesRoman: return "/Times-Roman";
        case StandardFont::Courier: return "/Courier";
    }
    return "/Helvetica";
}

std::string drawImage(size_t index, const Box& box) {
    // The cm matrix scales the unit square an image fills to the box and moves it there; a 100 by
    // 50 box at (10, 20) scales by 100 and 50 and shifts by 10 and 20.
    return "q " + num(box.width) + " 0 0 " + num(box.height) + " " + num(box.x) + " " + num(box.y) +
           " cm /Im" + std::to_string(index) + " Do Q\n";
}

std::string packBitonal(const Raster& raster) {
    // Rows are padded to whole bytes, most significant bit first, and a pixel whose channel
    // average is 128 or more sets its bit; e.g. width 10 gives 2 bytes per row, and pixel x=9 sets
    // 0x40 in the second byte.
    const int rowBytes = (raster.width + 7) / 8;
    std::string data(static_cast<size_t>(rowBytes) * raster.height, '\0');
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            int v = 0;
            for (int c = 0; c < raster.channels; ++c) v += raster.at(x, y, c);
            if (v / raster.channels >= 128)  // 1 is white in DeviceGray
                data[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return data;
}

// Placeholder strings stand in for annotation /Contents while qpdf writes the
// file (qpdf chooses its own string syntax); afterwards each is replaced by
// the wanted spelling padded with blanks to the same length, so the
// cross-reference offsets stay right.
std::string placeholderFor(size_t index, size_t length) {
    // The index keeps placeholders distinct, and X padding makes body plus its two parentheses as
    // long as the spelled string; e.g. index 0 and length 20 pad ZRPLACEHOLDER0X (15 characters)
    // to 18.
    std::string body = "ZRPLACEHOLDER" + std::to_string(index) + "X";
    if (body.size() + 2 < length) body.append(length - 2 - body.size(), 'X');
    return body;
}

}  // namespace

// ---- rasters ---------------------------------------------------------------

Raster Raster::grey(int width, int height, uint8_t value) {
    Raster r;
    r.width = width;
    r.height = height;
    r.channels = 1;
    // One byte per pixel, rows top to bottom.
    r.pixels.assign(static_cast<size_t>(width) * height, value);
    return r;
}

Raster Raster::rgb(int width, int height, Rgb color) {
    Raster r;
    r.width = width;
    r.height = height;
    r.channels = 3;
    // Three interleaved bytes per pixel, filled with the same colour.
    r.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < r.pixels.size(); i += 3) {
        r.pixels[i] = color.r;
        r.pixels[i + 1] = color.g;
        r.pixels[i + 2] = color.b;
    }
    return r;
}

void Raster::fill(int x, int y, int w, int h, uint8_t value) { fill(x, y, w, h, Rgb{value, value, value}); }

void Raster::fill(int x, int y, int w, int h, Rgb color) {
    // On a one-channel raster the colour becomes luma with weights 299, 587 and 114 per thousand,
    // so pure red gives 76; the rectangle is clipped, so parts outside the raster are ignored.
    const uint8_t grey = static_cast<uint8_t>((color.r * 299 + color.g * 587 + color.b * 114) / 1000);
    for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy) {
        for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx) {
            uint8_t* p = &pixels[(static_cast<size_t>(yy) * width + xx) * channels];
            if (channels == 1) {
                p[0] = grey;
            } else {
                p[0] = color.r;
                p[1] = color.g;
                p[2] = color.b;
            }
        }
    }
}

int Raster::drawQr(std::string_view content, int x, int y, int moduleSize) {
    // Dark modules are drawn black on white with no quiet zone; the return value is the side in
    // pixels, e.g. 21 modules at size 4 give 84.
    const auto modules = qrModules(content);
    const int n = static_cast<int>(modules.size());
    for (int my = 0; my < n; ++my)
        for (int mx = 0; mx < n; ++mx)
            fill(x + mx * moduleSize, y + my * moduleSize, moduleSize, moduleSize,
                 modules[my][mx] ? uint8_t{0} : uint8_t{255});
    return n * moduleSize;
}

std::vector<std::vector<bool>> qrModules(std::string_view content) {
    ZXing::BitMatrix matrix;
    try {
        // Margin 0 and a requested size of 0 by 0 leave one matrix element per module; encoder
        // exceptions become fixture errors.
        matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                     .setMargin(0)
                     .setEccLevel(4)
                     .encode(std::string(content), 0, 0);
    } catch (const std::exception& e) {
        fixtureError(std::string("QR encoder: ") + e.what());
    }
    std::vector<std::vector<bool>> modules(matrix.height(), std::vector<bool>(matrix.width()));
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x) modules[y][x] = matrix.get(x, y);
    return modules;
}

Raster qrRaster(std::string_view content, int moduleSize, int quietZone) {
    const int n = static_cast<int>(qrModules(content).size());
    // The quiet zone is counted in modules: 21 modules, quietZone 4 and moduleSize 3 give a side
    // of (21 + 8) × 3 = 87 pixels, with the code starting at (12, 12).
    const int side = (n + 2 * quietZone) * moduleSize;
    Raster r = Raster::grey(side, side, 255);
    r.drawQr(content, quietZone * moduleSize, quietZone * moduleSize, moduleSize);
    return r;
}

std::string encodeJpeg(const Raster& raster, int quality) {
    if (raster.channels != 1 && raster.channels != 3) fixtureError("JPEG needs 1 or 3 channels");
    tjhandle handle = tjInitCompress();
    if (!handle) fixtureError("tjInitCompress failed");
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const bool grey = raster.channels == 1;
    // Grey rasters use grey subsampling and RGB rasters 4:2:0.
    const int rc = tjCompress2(handle, raster.pixels.data(), raster.width, raster.width * raster.channels,
                               raster.height, grey ? TJPF_GRAY : TJPF_RGB, &buf, &size,
                               grey ? TJSAMP_GRAY : TJSAMP_420, quality, 0);
    std::string out;
    if (rc == 0) out.assign(reinterpret_cast<const char*>(buf), size);
    // The error text is copied before tjDestroy releases the handle, and the buffer is freed on
    // both paths before any throw.
    const std::string err = rc == 0 ? "" : tjGetErrorStr2(handle);
    tjFree(buf);
    tjDestroy(handle);
    if (rc != 0) fixtureError("JPEG encoding: " + err);
    return out;
}

// ---- strings -----------------------------------------------------------------

std::string encodePdfString(std::string_view utf8, StringForm form) {
    const std::string s(utf8);
    switch (form) {
        // Characters with no PDFDocEncoding code become '?'.
        case StringForm::PdfDoc: return QUtil::utf8_to_pdf_doc(s, '?');
        case StringForm::Utf16BeBom: return QUtil::utf8_to_utf16(s);  // starts with FE FF
        case StringForm::Utf8Bom: return "\xEF\xBB\xBF" + s;
        case StringForm::WinAnsi: return QUtil::utf8_to_win_ansi(s, '?');
        case StringForm::Raw: return s;
    }
    return s;
}

// ---- pages -------------------------------------------------------------------

PageBuilder& PageBuilder::text(std::string_view utf8, double x, double y, double size, StandardFont font,
                               TextMode mode) {
    // Each font is listed once per page, in order of first use; bytes() builds the page's /Font
    // resources from this list.
    if (std::find(fonts_.begin(), fonts_.end(), font) == fonts_.end()) fonts_.push_back(font);
    content_ += "BT ";
    // Rendering mode 3 draws the glyphs without paint, giving invisible text.
    if (mode == TextMode::Invisible) content_ += "3 Tr ";
    // The text is converted to WinAnsi to match the fonts' /WinAnsiEncoding, and unmappable
    // characters become '?'.
    content_ += std::string(fontKey(font)) + " " + num(size) + " Tf " + num(x) + " " + num(y) + " Td " +
                literalString(QUtil::utf8_to_win_ansi(std::string(utf8), '?')) + " Tj ET\n";
    return *this;
}

PageBuilder& PageBuilder::image(const Raster& raster, std::optional<Box> box, ImageEncoding encoding) {
    // The pixel buffer must hold exactly width × height × channels bytes; e.g. 10 × 10 RGB needs
    // 300.
    if (raster.width <= 0 || raster.height <= 0 ||
        raster.pixels.size() != static_cast<size_t>(raster.width) * raster.height * raster.channels)
        fixtureError("raster size does not match its pixels");
    switch (encoding) {
        case ImageEncoding::Jpeg: return jpeg(encodeJpeg(raster), box);
        case ImageEncoding::Bitonal:
            return rawImage(raster.width, raster.height, "/ColorSpace /DeviceGray /BitsPerComponent 1",
                            packBitonal(raster), box);
        case ImageEncoding::Flate:
            break;
    }
    // Only the Flate case reaches this point, storing 8-bit samples in the raster's own colour
    // space.
    const char* cs = raster.channels == 1 ? "/DeviceGray" : "/DeviceRGB";
    // Unfiltered here; the writer compresses it with Flate.
    return rawImage(raster.width, raster.height, std::string("/ColorSpace ") + cs + " /BitsPerComponent 8",
                    std::string(raster.pixels.begin(), raster.pixels.end()), box);
}

PageBuilder& PageBuilder::jpeg(std::string jpegBytes, std::optional<Box> box) {
    tjhandle handle = tjInitDecompress();
    if (!handle) fixtureError("tjInitDecompress failed");
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    // Only the header is read, to learn the size and colour space; the JPEG bytes are embedded
    // unchanged under /DCTDecode.
    const int rc = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpegBytes.data()),
                                       jpegBytes.size(), &width, &height, &subsamp, &colorspace);
    tjDestroy(handle);
    if (rc != 0) fixtureError("not a JPEG header");
    const char* cs = colorspace == TJCS_GRAY                               ? "/DeviceGray"
                     : (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) ? "/DeviceCMYK"
                                                                           : "/DeviceRGB";
    return rawImage(width, height, std::string("/ColorSpace ") + cs + " /BitsPerComponent 8 /Filter /DCTDecode",
                    std::move(jpegBytes), box);
}

PageBuilder& PageBuilder::rawImage(int width, int height, std::string_view dict, std::string data,
                                   std::optional<Box> box) {
    // Without a box the image covers the whole page.
    const Box where = box.value_or(Box{0, 0, size_.width, size_.height});
    // The index is taken before push_back, so the /Im name matches the image's position in
    // images_.
    content_ += drawImage(images_.size(), where);
    images_.push_back(Image{width, height, std::string(dict), std::move(data)});
    return *this;
}

PageBuilder& PageBuilder::qr(std::string_view content, double side, double x, double y, ImageEncoding encoding,
                             int pixelsPerModule) {
    // The raster always has a four-module quiet zone, and the whole raster, quiet zone included,
    // is scaled to side.
    return image(qrRaster(content, pixelsPerModule, 4), Box{x, y, side, side}, encoding);
}

PageBuilder& PageBuilder::annotation(Annotation a) {
    annotations_.push_back(std::move(a));
    return *this;
}

PageBuilder& PageBuilder::rotate(int angle) {
    rotate_ = angle;
    return *this;
}

PageBuilder& PageBuilder::parentRotate(int angle) {
    parentRotate_ = angle;
    return *this;
}

PageBuilder& PageBuilder::raw(std::string_view operators) {
    content_ += operators;
    // A missing newline is added so that later operators start on a fresh line.
    if (!content_.empty() && content_.back() != '\n') content_ += '\n';
    return *this;
}

// Forwards to the owning document, so chained calls can move straight on to the next page.
PageBuilder& PageBuilder::page(std::optional<PageSize> size) { return owner_->page(size); }

// ---- the document ----------------------------------------------------------------

PageBuilder& PdfBuilder::page(std::optional<PageSize> size) {
    // Pages live in unique_ptr, so the references handed out stay valid while pages_ grows; A4 is
    // the default size.
    pages_.push_back(std::unique_ptr<PageBuilder>(new PageBuilder(*this, size.value_or(A4))));
    return *pages_.back();
}

std::string PdfBuilder::bytes() const {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle rootPages = root.getKey("/Pages");
    QPDFObjectHandle rootKids = QPDFObjectHandle::newArray();

    struct Pending {
        std::string placeholder;
        std::string replacement;
    };
    std::vector<Pending> pending;

    QPDFObjectHandle group;  // current intermediate /Pages node, if any
    int groupAngle = 0;      // its /Rotate; 0 while pages hang on the root
    int total = 0;

    for (const auto& p : pages_) {
        // The page is an indirect object so annotations can point to it with /P and children with
        // /Parent.
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + num(p->size_.width) + " " + num(p->size_.height) + "] >>"));
        page.replaceKey("/Contents", pdf.newStream(p->content_));

        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        if (!p->fonts_.empty()) {
            QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
            for (StandardFont f : p->fonts_)
                fonts.replaceKey(fontKey(f), QPDFObjectHandle::parse(std::string("<< /Type /Font /Subtype /Type1 /BaseFont ") +
                                                                     fontBaseName(f) + " /Encoding /WinAnsiEncoding >>"));
            resources.replaceKey("/Font", fonts);
        }
        if (!p->images_.empty()) {
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            for (size_t i = 0; i < p->images_.size(); ++i) {
                const auto& img = p->images_[i];
                QPDFObjectHandle stream = pdf.newStream();
                QPDFObjectHandle dict = QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " +
                                                                std::to_string(img.width) + " /Height " +
                                                                std::to_string(img.height) + " " + img.dict + " >>");
                // A /Filter or /DecodeParms in the dictionary describes data already encoded, such
                // as JPEG; they are moved out and passed to replaceStreamData so qpdf keeps the
                // bytes as encoded data with that filter.
                QPDFObjectHandle filter = dict.getKey("/Filter");
                QPDFObjectHandle parms = dict.getKey("/DecodeParms");
                dict.removeKey("/Filter");
                dict.removeKey("/DecodeParms");
                stream.replaceDict(dict);
                stream.replaceStreamData(img.data, filter.isNull() ? QPDFObjectHandle::newNull() : filter,
                                         parms.isNull() ? QPDFObjectHandle::newNull() : parms);
                xobjects.replaceKey("/Im" + std::to_string(i), stream);
            }
            resources.replaceKey("/XObject", xobjects);
        }
        page.replaceKey("/Resources", resources);

        if (!p->annotations_.empty()) {
            QPDFObjectHandle annots = QPDFObjectHandle::newArray();
            for (const auto& a : p->annotations_) {
                const std::string encoded = encodePdfString(a.contents, a.form);
                const std::string spelled =
                    a.syntax == StringSyntax::Hex ? hexString(encoded) : literalString(encoded);
                // The placeholder is sized from the spelled string, so the later swap needs only
                // padding and never a longer slot.
                Pending ph{placeholderFor(pending.size(), spelled.size()), spelled};
                QPDFObjectHandle annot = pdf.makeIndirectObject(QPDFObjectHandle::parse(
                    "<< /Type /Annot /Subtype /" + a.subtype + " /Rect [" + num(a.rect.x) + " " + num(a.rect.y) +
                    " " + num(a.rect.x + a.rect.width) + " " + num(a.rect.y + a.rect.height) + "] >>"));
                annot.replaceKey("/Contents", QPDFObjectHandle::newString(ph.placeholder));
                annot.replaceKey("/P", page);
                annots.appendItem(annot);
                pending.push_back(std::move(ph));
            }
            page.replaceKey("/Annots", annots);
        }
        if (p->rotate_) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(*p->rotate_));

        if (p->parentRotate_) {
            // Consecutive pages with the same parentRotate share one intermediate /Pages node, and
            // a different angle or a page without one starts over; angles 90, 90, none, 90 give
            // two groups.
            if (!group.isInitialized() || groupAngle != *p->parentRotate_) {
                group = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Kids [] /Count 0 >>"));
                group.replaceKey("/Rotate", QPDFObjectHandle::newInteger(*p->parentRotate_));
                group.replaceKey("/Parent", rootPages);
                rootKids.appendItem(group);
                groupAngle = *p->parentRotate_;
            }
            QPDFObjectHandle kids = group.getKey("/Kids");
            kids.appendItem(page);
            // The group's /Count equals its kids, since every kid is a leaf page.
            group.replaceKey("/Count", QPDFObjectHandle::newInteger(kids.getArrayNItems()));
            page.replaceKey("/Parent", group);
        } else {
            group = QPDFObjectHandle();
            rootKids.appendItem(page);
            page.replaceKey("/Parent", rootPages);
        }
        ++total;
    }
    rootPages.replaceKey("/Kids", rootKids);
    // The root /Count counts every leaf page, including those inside groups.
    rootPages.replaceKey("/Count", QPDFObjectHandle::newInteger(total));

    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // A static /ID makes equal pages give byte-identical files, and disabling object streams
    // leaves each annotation dictionary as plain text that the search below can find.
    writer.setStaticID(true);
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    std::string out(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());

    for (const auto& ph : pending) {
        // The placeholder holds only letters and digits, so qpdf writes it as this literal; the
        // index and the closing X make every search match one placeholder.
        const std::string written = "(" + ph.placeholder + ")";
        const size_t at = out.find(written);
        if (at == std::string::npos) fixtureError("annotation placeholder not found in the written file");
        std::string replacement = ph.replacement;
        // Blanks after the string keep the byte length, so a 12-byte spelling in a 20-byte slot
        // gets 8 spaces and no offset moves.
        replacement.append(written.size() - replacement.size(), ' ');
        out.replace(at, written.size(), replacement);
    }
    return out;
}

std::filesystem::path PdfBuilder::writeTo(const std::filesystem::path& path) const {
    const std::string data = bytes();
    // Missing parent folders are created first.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    f.close();
    // The stream is checked after close, so a failure to open, write or flush all raise the same
    // error.
    if (!f) fixtureError("cannot write " + path.string());
    return path;
}

}  // namespace zerlino::fixture
