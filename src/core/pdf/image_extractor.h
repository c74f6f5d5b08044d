#pragma once
// The embedded images of a PDF page, as scanners write them.
//
// Two forms:
//  - forEachPageImage hands the images of one page of an open document to a
//    callback, one PageImage at a time, in resource order (images inside form
//    XObjects where the form is used). Each PageImage is a self-contained
//    value: it can be decoded into pixels or written as an image file, also
//    after the document is closed.
//  - ExtractImageFromPage writes a page's images as files into a folder.
//
// Stored encodings and what they become as files:
//   DCTDecode                          the JPEG bytes as stored       .jpg
//   JPXDecode                          the JPEG 2000 bytes as stored  .jp2
//   CCITTFaxDecode                     the fax data in a TIFF header  .tif
//   JBIG2Decode                        decoded with jbig2dec          .png
//   Flate/LZW/RunLength/ASCII*/none    samples to pixels              .png
// with DeviceGray/RGB/CMYK, CalGray/CalRGB, ICCBased (by component count)
// and Indexed colour at 1, 2, 4, 8 or 16 bits per component, and stencil
// masks. An image in any other form (other filters, Lab, Separation, broken
// data, above the pixel limit) is skipped, never an error of the page.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image/image.h"
#include "core/util/error.h"

namespace zerlino {

class PdfDocument;

class PageImage {
public:
    enum class Encoding { Jpeg, Jpeg2000, CcittFax, Jbig2, Samples };

    Encoding encoding() const { return encoding_; }
    // Size from the image dictionary (for JPEG and JPEG 2000: as declared).
    int width() const { return width_; }
    int height() const { return height_; }
    // ".jpg", ".jp2", ".tif" or ".png", the extension of fileBytes().
    std::string fileExtension() const;

    // The image as the content of an image file (see the table above).
    Result<std::string> fileBytes() const;

    // Full-size pixels.
    Result<image::RgbaImage> decode() const;

    // Pixels reduced by 1/denominator (2, 4 or 8). JPEGs are reduced while
    // decoding, in the DCT domain, which costs a fraction of a full decode;
    // other encodings are decoded at full size and averaged down.
    Result<image::RgbaImage> decodeReduced(int denominator) const;

    // Grey pixels reduced by 1/denominator (1, 2, 4 or 8). JPEGs are
    // decoded straight to grey and reduced while decoding, in the DCT domain,
    // which costs a fraction of a full colour decode; black-and-white fax
    // pages are unpacked straight into grey block means; other encodings are
    // decoded at full size and averaged down.
    Result<image::GreyImage> decodeGrey(int denominator) const;

    // A JPEG with a single grey component: its grey pixels are all there is.
    bool isGreyJpeg() const;

    // A colour JPEG (YCbCr or RGB) at full size, row by row, as
    // image::forEachJpegRgbRow gives it: the pixels of decode() without
    // holding them all. False, before any row, for any other image.
    Result<bool> forEachRgbRow(const std::function<void(int width, int height)>& start,
                               const std::function<void(int y, const uint8_t* rgb)>& row) const;

    struct Layout;  // how raw samples are laid out (private to the extractor)

private:
    friend class PageImageReader;
    Encoding encoding_ = Encoding::Samples;
    int width_ = 0;
    int height_ = 0;
    std::string data_;     // stored bytes (with generic filters removed)
    std::string globals_;  // JBIG2 global segments
    std::shared_ptr<const Layout> layout_;
};

enum class Visit { Continue, Stop };
using PageImageVisitor = std::function<Result<Visit>(const PageImage&)>;

// Hands the images of page `pageNumber` (1-based) of the file to `visit`
// until it returns Stop or an error; that error is returned. A page number
// outside the document is an error; an unreadable image is skipped. The file
// is opened for the call and closed again before it returns.
Result<> forEachPageImage(const std::string& pdfPath, int pageNumber, const PageImageVisitor& visit);

// Writes the page's images into `folder` (which must hold nothing else) and
// returns the path of the first file in name order.
Result<std::string> ExtractImageFromPage(const std::string& pdfPath, int pageNumber, const std::string& folder);
Result<std::string> ExtractImageFromPage(PdfDocument& doc, int pageNumber, const std::string& folder);

}  // namespace zerlino
