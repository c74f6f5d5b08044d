#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "app/registry.h"
#include "core/output/printed_sheets.h"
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

Result<> App::WritePrintSheet(const std::string& path, const std::string& kind, const std::string& paper,
                             const std::string& prefix, int64_t first, int64_t pages) {
    if (paper != "a4" && paper != "letter")
        return fail(ErrorKind::InvalidInput, "Unbekanntes Papierformat \"" + paper + "\" (a4 oder letter)");
    const PrintPaper size = paper == "a4" ? PrintPaper::A4 : PrintPaper::Letter;
    Result<> written;
    if (kind == "patchT" || kind == "patch2") {
        written = writePatchSheet(path, kind == "patchT" ? PatchSheet::PatchT : PatchSheet::Patch2, size);
    } else if (kind == "labelsCode39" || kind == "labelsCode128") {
        LabelSheetOptions options;
        options.prefix = prefix;
        options.first = first;
        options.pages = pages;
        options.code = kind == "labelsCode39" ? LabelCode::Code39 : LabelCode::Code128;
        written = writeLabelSheets(path, options, size);
    } else {
        return fail(ErrorKind::InvalidInput,
                    "Unbekannte Druckvorlage \"" + kind + "\" (patchT, patch2, labelsCode39, labelsCode128)");
    }
    if (!written) return failWrapped("Fehler beim Erstellen der Druckvorlage", written.error());
    return {};
}

Result<> App::OpenPrintSheet(const std::string& kind, const std::string& paper, const std::string& prefix,
                             int64_t first, int64_t pages) {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec) return fail("Fehler beim Erstellen der Druckvorlage: " + ec.message());
    const fs::path path = folder / ("PDF-Zerlino_" + std::string(kind.starts_with("patch") ? "Patch" : "Etiketten") + ".pdf");
    ZR_TRY_VOID(WritePrintSheet(path.string(), kind, paper, prefix, first, pages));
    return openNative(path.string());
}

void registerSheetOperations(Registry& r) {
    r.bind("OpenSeparatorPDF", &App::OpenSeparatorPDF);
    r.bind("OpenPrintSheet", &App::OpenPrintSheet, {"kind", "paper", "prefix", "first", "pages"});
}

}  // namespace zerlino
