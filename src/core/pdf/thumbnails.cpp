#include "core/pdf/thumbnails.h"

#include <cctype>

#include "core/pdf/image_extractor.h"
#include "core/pdf/internal/qpdf_images.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/rasterizer.h"
#include "core/util/base64.h"
#include "core/util/files.h"
#include "core/util/pdf_source.h"

namespace zerlino {

namespace {

constexpr const char* kCountContext = "Fehler beim Lesen der Seitenanzahl";

// "image/jpeg" for .jpg and .jpeg (any letter case), else "image/png".
std::string mediaType(const std::string& path) {
    std::string name = baseName(path);
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".jpg" || ext == ".jpeg" ? "image/jpeg" : "image/png";
}

// The picture file of one page in `folder`: its first image, else rendered.
Result<std::string> pagePicture(PdfDocument& doc, int64_t page, const fs::path& folder,
                               const LogFn& log) {
    auto picture = ExtractImageFromPage(doc, static_cast<int>(page), folder.string());
    if (picture) return picture;
    log("[DEBUG] Native Extraktion für Seite " + std::to_string(page) + " fehlgeschlagen: " +
        picture.error().text + ". Versuche Rasterizer...");
    return RasterizePage(doc.path(), page, folder.string(), 50);
}

}  // namespace

Result<std::vector<std::string>> PageThumbnails(const std::string& path,
                                                const LogFn& log) {
    if (auto refused = refuseNonPdfSource(path); !refused) return failWrapped(kCountContext, refused.error());
    PdfDocument doc(path);
    auto pages = doc.modelPageCount();
    if (!pages) return failWrapped(kCountContext, wrap("fehler beim Lesen der Seitenanzahl", pages.error()));
    TempDir thumbs = ZR_TRY(TempDir::create("dezedududi-thumbs-"));

    std::vector<std::string> pictures;
    for (int64_t page = 1; page <= *pages; ++page) {
        fs::path folder = thumbs.path() / ("page_" + std::to_string(page));
        std::error_code ignored;
        fs::create_directory(folder, ignored);
        auto picture = pagePicture(doc, page, folder, log);
        if (!picture) {
            log("Fehler beim Rendern von Seite " + std::to_string(page) + ": " + picture.error().text);
            continue;
        }
        auto bytes = readFile(*picture);
        if (!bytes) {
            log("Fehler beim Lesen von Thumbnail " + std::to_string(page) + ": " + bytes.error().text);
            continue;
        }
        pictures.push_back("data:" + mediaType(*picture) + ";base64," + base64Encode(*bytes));
    }
    return pictures;
}

}  // namespace zerlino
