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

std::vector<std::string> matching(const fs::path& folder, const std::string& stem, const std::string& suffix,
                                  bool wildcard) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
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

}  // namespace

Result<std::string> RasterizePage(const std::string& pdfPath, int64_t page, const std::string& outputFolder,
                                  int dpi) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });

    const std::string stem = "page_" + std::to_string(page);
    const fs::path prefix = fs::path(outputFolder) / stem;

    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdfPath));
    if (!doc || doc->is_locked()) return fail(renderError(page, "die PDF-Datei kann nicht geöffnet werden: " + pdfPath));
    const int64_t count = doc->pages();
    if (page < 1 || page > count)
        return fail(renderError(page, "ungültige Seitenzahl " + std::to_string(page) + " (Dokument hat " +
                                          std::to_string(count) + " Seiten)"));
    std::unique_ptr<poppler::page> p(doc->create_page(static_cast<int>(page - 1)));
    if (!p) return fail(renderError(page, "seite nicht gefunden"));

    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                              poppler::page_renderer::text_hinting);
    poppler::image img = renderer.render_page(p.get(), dpi, dpi);
    if (!img.is_valid()) return fail(renderError(page, "leeres Bild"));

    const int digits = static_cast<int>(std::to_string(count).size());
    std::string number = std::to_string(page);
    if (static_cast<int>(number.size()) < digits) number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    const std::string file = prefix.string() + "-" + number + ".png";
    if (!img.save(file, "png", dpi)) return fail(renderError(page, "PNG kann nicht geschrieben werden: " + file));

    auto found = matching(outputFolder, stem + "-", ".png", true);
    if (found.empty()) found = matching(outputFolder, stem, ".png", false);
    if (found.empty()) return fail("konnte gerastertes Bild nicht finden für Präfix " + prefix.string());
    return (fs::path(outputFolder) / found.front()).string();
}

}  // namespace zerlino
