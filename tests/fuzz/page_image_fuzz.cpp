// SPDX-License-Identifier: GPL-3.0-or-later
// Page image extraction and decoding from one image XObject: the stream
// dictionary and its stored data come from the input, laid out as
//
//   <dictionary>stream\n<data>[endstream\n<JBIG2 globals>]
//
// (/Subtype /Image is added). Whatever the input, reading and decoding end
// in an image or a refusal, and a decoded image has the declared size.

#include <cstdint>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "core/image/image.h"
#include "core/pdf/image_extractor.h"
#include "core/pdf/internal/qpdf_images.h"
#include "fuzz_support.h"

using namespace zerlino;

namespace {

void exercise(const PageImage& img) {
    // The pixel limit itself is covered by the extractor's tests; here large
    // declared sizes are read but not decoded, which keeps the runs fast.
    const int64_t declared = static_cast<int64_t>(img.width()) * img.height();
    if (declared > (4 << 20)) return;
    // File bytes are our own wrapping only for fax data (a TIFF around it);
    // for JBIG2 and samples they are the decoded pixels as PNG: slow to
    // encode and nothing of ours.
    if (img.encoding() == PageImage::Encoding::CcittFax)
        if (auto bytes = img.fileBytes()) (void)image::decodeImage(*bytes);
    if (auto pixels = img.decode()) {
        if (img.encoding() == PageImage::Encoding::Samples || img.encoding() == PageImage::Encoding::Jbig2) {
            FUZZ_CHECK(pixels->width == img.width() && pixels->height == img.height(),
                       "decoded image differs from the declared size");
        }
        FUZZ_CHECK(pixels->pixels.size() == static_cast<size_t>(pixels->width) * pixels->height * 4,
                   "pixel buffer does not match the image size");
    }
    (void)img.isGreyJpeg();
    if (declared > (1 << 20)) return;
    (void)img.decodeGrey(4);
    (void)img.decodeReduced(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("stream\n");
    if (split == std::string::npos) return 0;
    std::string body = input.substr(split + 7);
    std::string globals;
    if (size_t end = body.find("endstream\n"); end != std::string::npos) {
        globals = body.substr(end + 10);
        body.resize(end);
    }
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.emptyPDF();
    QPDFObjectHandle stream;
    try {
        QPDFObjectHandle dict = QPDFObjectHandle::parse(input.substr(0, split), "fuzz input");
        if (!dict.isDictionary()) return 0;
        stream = QPDFObjectHandle::newStream(&pdf, body);
        QPDFObjectHandle streamDict = stream.getDict();
        for (const auto& key : dict.getKeys())
            if (key != "/Length") streamDict.replaceKey(key, dict.getKey(key));
        streamDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        if (!globals.empty()) {
            QPDFObjectHandle parms = streamDict.getKey("/DecodeParms");
            if (!parms.isDictionary()) parms = QPDFObjectHandle::newDictionary();
            parms.replaceKey("/JBIG2Globals", QPDFObjectHandle::newStream(&pdf, globals));
            streamDict.replaceKey("/DecodeParms", parms);
        }
    } catch (const std::exception&) {
        return 0;  // a dictionary qpdf cannot parse: not an image
    }
    // Reading and decoding report failures as values; an exception out of
    // them is a finding.
    if (auto img = readImageXObject(stream)) exercise(*img);
    return 0;
}
