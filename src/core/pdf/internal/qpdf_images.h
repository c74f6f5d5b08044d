#pragma once
// The page images of image_extractor.h and page_images.h on a document that
// qpdf holds open, for the code of src/core/pdf (and the tests that look
// inside it).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/pdf/image_extractor.h"
#include "core/pdf/page_images.h"
#include "core/util/error.h"

class QPDF;
class QPDFObjectHandle;

namespace zerlino {

// The image of one image XObject stream; nothing when it is in a form we
// cannot read or damaged.
std::optional<PageImage> readImageXObject(QPDFObjectHandle stream);

// Opens a PDF file for reading (warnings suppressed); the error is the PDF
// library's text.
Result<std::unique_ptr<QPDF>> openPdfForReading(const std::string& path);

// Hands the images of page `pageNumber` (1-based) to `visit` until it
// returns Stop or an error; that error is returned. A page number outside
// the document is an error; an unreadable image is skipped.
Result<> forEachPageImage(QPDF& pdf, int pageNumber, const PageImageVisitor& visit);

// Writes the images of one page into `folder` as "image_<page>_<nnn>.<ext>",
// numbered in resource order so that name order is extraction order.
// Images that cannot be turned into a file are left out. Returns the paths.
Result<std::vector<std::filesystem::path>> writePageImages(QPDF& pdf, int pageNumber,
                                                           const std::filesystem::path& folder);

// ExtractImageFromPage (image_extractor.h) on an open document.
Result<std::string> ExtractImageFromPage(QPDF& pdf, int pageNumber, const std::string& folder);

// Reads the images of page `pageNumber` (1-based) of an open document.
// Errors: page outside the document, a damaged page tree.
Result<PageImages> readPageImages(QPDF& pdf, int pageNumber);

}  // namespace zerlino
