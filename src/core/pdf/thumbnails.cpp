/*
 * Makes page pictures in two ways. PageThumbnails turns every page into a data URI: per page,
 * pagePicture writes the page's first extracted image, or else a 50 dpi rendering, into a folder
 * of its own inside one temporary folder, and that file is read and base64-encoded. PagePicture
 * makes one JPEG of a given width: pageFrame gives the shown size and turn, scanImage accepts a
 * lone image in the page's proportions, and reducedScan decodes it at a reduced size before it is
 * turned; any other page is rendered. Either result is then scaled down to the asked width.
 */
#include "core/pdf/thumbnails.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/pdf/image_extractor.h"
#include "core/pdf/internal/pdf_model.h"
#include "core/pdf/internal/qpdf_images.h"
#include "core/pdf/internal/qpdf_input.h"
#include "core/pdf/internal/turn_image.h"
#include "core/pdf/page_images.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/rasterizer.h"
#include "core/util/base64.h"
#include "core/util/files.h"
#include "core/util/pdf_source.h"

namespace zerlino {

namespace {

// Every error PageThumbnails returns is wrapped under this text, including a refused non-PDF
// source.
constexpr const char* kCountContext = "Fehler beim Lesen der Seitenanzahl";

// "image/jpeg" for .jpg and .jpeg (any letter case), else "image/png".
std::string mediaType(const std::string& path) {
    std::string name = baseName(path);
    // The last dot counts, so "a.tar.JPEG" gives ".jpeg" and then image/jpeg; a name without a dot
    // gives "" and image/png.
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".jpg" || ext == ".jpeg" ? "image/jpeg" : "image/png";
}

// The picture file of one page in `folder`: its first image, else rendered.
Result<std::string> pagePicture(PdfDocument& doc, int64_t page, const fs::path& folder,
                               const LogFn& log) {
    // On success the result is the path of the file written into `folder`.
    auto picture = ExtractImageFromPage(doc, static_cast<int>(page), folder.string());
    if (picture) return picture;
    log("[DEBUG] Native Extraktion für Seite " + std::to_string(page) + " fehlgeschlagen: " +
        picture.error().text + ". Versuche Rasterizer...");
    // The fallback rendering at 50 dpi that PageThumbnails documents.
    return RasterizePage(doc.path(), page, folder.string(), 50);
}

// The shown part of a page (crop box, else media box) in points, before its
// turn, and the turn for display (0, 90, 180 or 270; /Rotate inherited).
struct PageFrame {
    double width = 0;
    double height = 0;
    int turn = 0;
};

Result<PageFrame> pageFrame(PdfDocument& doc, int64_t page) {
    QPDF* q = ZR_TRY(doc.model());
    const std::string where = "seite " + std::to_string(page);
    try {
        const auto& pages = q->getAllPages();
        if (page < 1 || page > static_cast<int64_t>(pages.size()))
            return fail(ErrorKind::InvalidInput, "ungültige Seitenzahl " + std::to_string(page) + " (Dokument hat " +
                        std::to_string(pages.size()) + " Seiten)");
        QPDFPageObjectHelper helper(pages[static_cast<size_t>(page - 1)]);
        // The false leaves a shared or inherited value as it is instead of copying it onto the
        // page.
        QPDFObjectHandle box = helper.getAttribute("/CropBox", false);
        if (!box.isRectangle()) box = helper.getAttribute("/MediaBox", false);
        if (!box.isRectangle()) return fail(where + " hat keine Seitengröße");
        auto r = box.getArrayAsRectangle();
        // abs() accepts corners in either order: [0 842 595 0] still gives 595 by 842.
        PageFrame frame{std::abs(r.urx - r.llx), std::abs(r.ury - r.lly), 0};
        if (frame.width <= 0 || frame.height <= 0) return fail(where + " hat keine Seitengröße");
        QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
        if (rotate.isInteger()) {
            // Brings any angle into 0..359: -90 gives 270 and 450 gives 90; an angle such as 45 is
            // not a multiple of 90 and leaves the turn at 0.
            const int64_t angle = ((rotate.getIntValue() % 360) + 360) % 360;
            if (angle % 90 == 0) frame.turn = static_cast<int>(angle);
        }
        return frame;
    } catch (const std::exception& e) {
        return std::unexpected(pdfLibraryError(e));
    }
}

// The page's only image when it fills the page as a scan does: its sides in
// the page's proportions (an image drawn turned or in a part of the page
// does not count).
const PageImage* scanImage(PageImages& images, const PageFrame& frame) {
    if (images.size() != 1) return nullptr;
    const PageImage& img = images.image(0);
    if (img.width() <= 0 || img.height() <= 0) return nullptr;
    const double pageRatio = frame.width / frame.height;
    const double imageRatio = static_cast<double>(img.width()) / img.height();
    // The tolerance is 3% of the page ratio: an A4 page of 595 by 842 (0.7067, tolerance 0.0212)
    // accepts a 2480 by 3508 image (0.7070).
    return std::abs(imageRatio - pageRatio) <= 0.03 * pageRatio ? &img : nullptr;
}

// The scan's pixels reduced while decoding as far as `across` pixels across
// its side shown horizontally allow.
Result<image::RgbaImage> reducedScan(const PageImage& img, int turn, int across) {
    // At 90 or 270 degrees the image's height becomes the shown width.
    const int side = turn % 180 == 0 ? img.width() : img.height();
    // Takes the largest divisor whose rounded-up result is still at least `across` wide: a side of
    // 2480 and across 200 gives 310 at 1/8; across 400 gives 620 at 1/4; across 3000 decodes at
    // full size.
    for (int d : {8, 4, 2})
        if ((side + d - 1) / d >= across) return img.decodeReduced(d);
    return img.decode();
}

}  // namespace

Result<std::string> PagePicture(PdfDocument& doc, int64_t page, int width) {
    // Widths below 16 pixels are refused.
    if (width < 16) return fail("ungültige Bildbreite " + std::to_string(width));
    const PageFrame frame = ZR_TRY(pageFrame(doc, page));
    image::RgbaImage picture;
    auto images = doc.pageImages(page);
    // A failed image lookup, or a page that is no scan, leaves `scan` null and goes straight to
    // rendering.
    const PageImage* scan = images ? scanImage(*images, frame) : nullptr;
    if (scan) {
        auto pixels = reducedScan(*scan, frame.turn, width);
        // A decode failure leaves `picture` empty, so the page is rendered below instead.
        if (pixels) picture = turnClockwise<4>(std::move(*pixels), frame.turn);
    }
    if (picture.empty()) {
        const double shownWidth = frame.turn % 180 == 0 ? frame.width : frame.height;
        // Resolution = pixels across / inches across (points / 72): a width of 200 on 595 points
        // gives 200.5 * 72 / 595 ≈ 24.3 dpi. The extra half pixel keeps the result from falling
        // short of `width`, and the clamp holds 4..600 dpi.
        picture = ZR_TRY(RenderPageImage(doc.path(), page, std::clamp((width + 0.5) * 72.0 / shownWidth, 4.0, 600.0)));
    }
    // Only ever shrinks, so a scan narrower than `width` stays at its own size; 310 by 438 scaled
    // to 200 wide gets a height of lround(282.6) = 283.
    if (picture.width > width) {
        const int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(picture.height) * width / picture.width)));
        picture = image::scaleBilinear(picture, width, height);
    }
    return image::encodeJpeg(picture, 80);
}

Result<std::vector<std::string>> PageThumbnails(const std::string& path,
                                                const LogFn& log) {
    if (auto refused = refuseNonPdfSource(path); !refused) return failWrapped(kCountContext, refused.error());
    PdfDocument doc(path);
    auto pages = doc.modelPageCount();
    if (!pages) return failWrapped(kCountContext, wrap("fehler beim Lesen der Seitenanzahl", pages.error()));
    TempDir thumbs = ZR_TRY(TempDir::create("dezedududi-thumbs-"));

    std::vector<std::string> pictures;
    for (int64_t page = 1; page <= *pages; ++page) {
        // A folder per page keeps each page's files apart; an error creating it is ignored, and
        // pagePicture's result alone decides whether the page is kept.
        fs::path folder = thumbs.path() / ("page_" + std::to_string(page));
        std::error_code ignored;
        fs::create_directory(folder, ignored);
        auto picture = pagePicture(doc, page, folder, log);
        // A skipped page makes the list shorter than the page count, so a position in it need not
        // equal page number minus one.
        if (!picture) {
            log("Fehler beim Rendern von Seite " + std::to_string(page) + ": " + picture.error().text);
            continue;
        }
        auto bytes = readFile(*picture);
        if (!bytes) {
            log("Fehler beim Lesen von Thumbnail " + std::to_string(page) + ": " + bytes.error().text);
            continue;
        }
        // The media type comes from the file's extension only.
        pictures.push_back("data:" + mediaType(*picture) + ";base64," + base64Encode(*bytes));
    }
    return pictures;
}

}  // namespace zerlino
