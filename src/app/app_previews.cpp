#include <qpdf/QPDF.hh>

#include "app/app.h"
#include "core/analysis/analyze.h"
#include "core/pdf/image_extractor.h"
#include "core/pdf/pdf_write.h"
#include "core/pdf/rasterizer.h"
#include "core/util/base64.h"
#include "core/util/files.h"
#include "core/util/pdf_source.h"

namespace zerlino {

namespace {

// "image/jpeg" for .jpg and .jpeg (any letter case), else "image/png".
std::string mediaType(const std::string& path) {
    std::string name = baseName(path);
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".jpg" || ext == ".jpeg" ? "image/jpeg" : "image/png";
}

}  // namespace

Result<std::vector<std::string>> App::GenerateThumbnailsBase64(const std::string& path) {
    if (auto refused = refuseNonPdfSource(path); !refused)
        return failWrapped("Fehler beim Lesen der Seitenanzahl", refused.error());
    auto pages = CountPages(path);
    if (!pages) return failWrapped("Fehler beim Lesen der Seitenanzahl", pages.error());
    TempDir thumbs = ZR_TRY(TempDir::create("dezedududi-thumbs-"));

    // One parse of the file for every page's images.
    QPDF pdf;
    auto opened = openPdf(pdf, path);
    std::vector<std::string> pictures;
    for (int64_t page = 1; page <= *pages; ++page) {
        fs::path folder = thumbs.path() / ("page_" + std::to_string(page));
        std::error_code ignored;
        fs::create_directory(folder, ignored);
        Result<std::string> picture = opened ? ExtractImageFromPage(pdf, static_cast<int>(page), folder.string())
                                             : Result<std::string>(std::unexpected(opened.error()));
        if (!picture) {
            emitLog("[DEBUG] Native Extraktion für Seite " + std::to_string(page) +
                    " fehlgeschlagen: " + picture.error().text + ". Versuche Rasterizer...");
            picture = RasterizePage(path, page, folder.string(), 50);
            if (!picture) {
                emitLog("Fehler beim Rendern von Seite " + std::to_string(page) + ": " + picture.error().text);
                continue;
            }
        }
        auto bytes = readFile(*picture);
        if (!bytes) {
            emitLog("Fehler beim Lesen von Thumbnail " + std::to_string(page) + ": " + bytes.error().text);
            continue;
        }
        pictures.push_back("data:" + mediaType(*picture) + ";base64," + base64Encode(*bytes));
    }
    return pictures;
}

Result<std::string> App::ReadLocalPdfBase64(const std::string& path) {
    auto bytes = readPdfSource(path);
    if (!bytes) return failWrapped("fehler beim Lesen der PDF-Datei", bytes.error());
    return base64Encode(*bytes);
}

}  // namespace zerlino
