#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "app/registry.h"
#include "core/util/files.h"
#include "resources/resources.h"

namespace zerlino {

Result<> App::OpenSeparatorPDF() {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec) return fail("Fehler beim Erstellen der Trennseite: " + ec.message());
    // Written through a new file and a rename: a viewer still showing the
    // previous copy keeps its file, and a link planted under this name in a
    // shared temp folder is replaced rather than written through.
    const fs::path path = folder / "PDF-Zerlino_Trennseite.pdf";
    if (auto written = writeFileAtomic(path, separatorSheetsPdf()); !written)
        return failWrapped("Fehler beim Erstellen der Trennseite", written.error());
    return openNative(path.string());
}

Result<> App::WriteSeparatorSheets(const std::string& path) {
    if (auto written = writeFileAtomic(path, separatorSheetsPdf()); !written)
        return failWrapped("Fehler beim Erstellen der Trennseite", written.error());
    return {};
}

void registerSheetOperations(Registry& r) { r.bind("OpenSeparatorPDF", &App::OpenSeparatorPDF); }

}  // namespace zerlino
