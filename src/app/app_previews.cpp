#include "app/app.h"
#include "core/util/base64.h"
#include "core/util/files.h"

namespace zerlino {

Result<std::string> App::ReadLocalPdfBase64(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return failWrapped("fehler beim Lesen der PDF-Datei", bytes.error());
    return base64Encode(*bytes);
}

}  // namespace zerlino
