// Rendering runs in process through poppler's renderer (the same engine as
// pdftoppm), so no child process is needed per page.
#include "core/pdf/rasterizer.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include "core/util/files.h"

namespace zerlino {

namespace {

// Lists the names in `folder` that either start with `stem` and end with `suffix` (wildcard) or
// equal stem+suffix, sorted so that front() is the lowest name. An error while iterating ends the
// listing with what was found so far.
std::vector<std::string> matching(const fs::path& folder, const std::string& stem, const std::string& suffix,
                                  bool wildcard) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The length check keeps a name from matching by having the prefix and suffix overlap.
        if (wildcard ? (name.size() >= stem.size() + suffix.size() && name.starts_with(stem) && name.ends_with(suffix))
                     : name == stem + suffix)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string renderError(int64_t page, const std::string& why) {
    return "fehler beim Rastern der Seite " + std::to_string(page) + ": " + why;
}

// The page of a file opened by poppler, or the error for it.
struct OpenedPage {
    std::unique_ptr<poppler::document> doc;
    std::unique_ptr<poppler::page> page;
    int64_t count = 0;
};

Result<OpenedPage> openPage(const std::string& pdfPath, int64_t page) {
    static std::once_flag quiet;
    // Poppler's diagnostic output is silenced once per process, however many pages are rendered.
    std::call_once(quiet, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
    OpenedPage opened;
    opened.doc.reset(poppler::document::load_from_file(pdfPath));
    // A missing, unparsable or password-locked document gives the same error.
    if (!opened.doc || opened.doc->is_locked())
        return fail(renderError(page, "die PDF-Datei kann nicht geöffnet werden: " + pdfPath));
    opened.count = opened.doc->pages();
    // `page` is 1-based and checked against the count; create_page below takes the 0-based index.
    if (page < 1 || page > opened.count)
        return fail(renderError(page, "ungültige Seitenzahl " + std::to_string(page) + " (Dokument hat " +
                                          std::to_string(opened.count) + " Seiten)"));
    opened.page.reset(opened.doc->create_page(static_cast<int>(page - 1)));
    if (!opened.page) return fail(renderError(page, "seite nicht gefunden"));
    return opened;
}

poppler::image render(poppler::page& page, double dpi) {
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                              poppler::page_renderer::text_hinting);
    return renderer.render_page(&page, dpi, dpi);
}

}  // namespace

// Converts poppler's pixels, stored as B, G, R, A bytes, into RGBA with alpha forced to 255. Each
// source pixel is read as 4 bytes.
Result<image::RgbaImage> RenderPageImage(const std::string& pdfPath, int64_t page, double dpi) {
    OpenedPage opened = ZR_TRY(openPage(pdfPath, page));
    poppler::image img = render(*opened.page, dpi);
    if (!img.is_valid()) return fail(renderError(page, "leeres Bild"));
    // Splash renders 32-bit pixels as B, G, R, A in memory (ARGB32 in host order).
    if (img.format() != poppler::image::format_argb32 && img.format() != poppler::image::format_rgb24)
        return fail(renderError(page, "unerwartetes Bildformat"));
    image::RgbaImage out = ZR_TRY(image::makeImage(img.width(), img.height()));
    const char* data = img.const_data();
    for (int y = 0; y < out.height; ++y) {
        // Rows are addressed through bytes_per_row, which can be larger than width·4.
        const auto* in = reinterpret_cast<const uint8_t*>(data + static_cast<size_t>(y) * img.bytes_per_row());
        uint8_t* px = out.row(y);
        for (int x = 0; x < out.width; ++x, in += 4, px += 4) {
            px[0] = in[2];
            px[1] = in[1];
            px[2] = in[0];
            px[3] = 255;
        }
    }
    return out;
}

Result<std::string> RasterizePage(const std::string& pdfPath, int64_t page, const std::string& outputFolder,
                                  int dpi) {
    const std::string stem = "page_" + std::to_string(page);
    const fs::path prefix = fs::path(outputFolder) / stem;

    OpenedPage opened = ZR_TRY(openPage(pdfPath, page));
    const int64_t count = opened.count;
    poppler::image img = render(*opened.page, dpi);
    if (!img.is_valid()) return fail(renderError(page, "leeres Bild"));

    // The number is padded to as many digits as the page count has. Example: count 120 and page 7
    // give "007", so the file is page_7-007.png.
    const int digits = static_cast<int>(std::to_string(count).size());
    std::string number = std::to_string(page);
    if (static_cast<int>(number.size()) < digits) number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    const std::string file = prefix.string() + "-" + number + ".png";
    // The dpi is passed to save along with the pixels.
    if (!img.save(file, "png", dpi)) return fail(renderError(page, "PNG kann nicht geschrieben werden: " + file));

    // The file just written is found again by pattern. The "page_<page>-*.png" names come first,
    // and the exact "page_<page>.png" only when there are none.
    auto found = matching(outputFolder, stem + "-", ".png", true);
    if (found.empty()) found = matching(outputFolder, stem, ".png", false);
    if (found.empty()) return fail("konnte gerastertes Bild nicht finden für Präfix " + prefix.string());
    // The lowest-sorting match is returned, joined to outputFolder.
    return (fs::path(outputFolder) / found.front()).string();
}

}  // namespace zerlino
