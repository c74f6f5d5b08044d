#include "app/app.h"
#include "core/pdf/thumbnails.h"
#include "core/util/base64.h"
#include "core/util/pdf_source.h"

namespace zerlino {

Result<std::vector<std::string>> App::GenerateThumbnailsBase64(const std::string& path) {
    return PageThumbnails(path, [this](const std::string& line) { emitLog(line); });
}

Result<std::string> App::ReadLocalPdfBase64(const std::string& path) {
    auto bytes = readPdfSource(path);
    if (!bytes) return failWrapped("fehler beim Lesen der PDF-Datei", bytes.error());
    return base64Encode(*bytes);
}

}  // namespace zerlino
