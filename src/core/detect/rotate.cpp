#include "core/detect/rotate.h"

#include "core/detect/text_match.h"
#include "core/pdf/page_images.h"

#include <vector>

namespace zerlino {

int64_t normalizeAngle(int64_t v) { return ((v % 360) + 360) % 360; }

std::map<int64_t, int64_t> GetRotatedPagesCtx(PdfDocument& doc) {
    std::map<int64_t, int64_t> rotated;
    auto count = doc.modelPageCount();
    if (!count) return rotated;
    for (int64_t p = 1; p <= *count; ++p) {
        auto rotate = doc.pageRotation(p);
        if (!rotate) continue;  // an unreadable page dictionary is skipped
        int64_t angle = normalizeAngle(*rotate);
        if (angle != 0) rotated[p] = angle;
    }
    return rotated;
}

Result<std::map<int64_t, int64_t>> GetRotatedPages(const std::string& path) {
    PdfDocument doc(path);
    auto opened = doc.open();
    if (!opened) return failWrapped("fehler beim Lesen des PDFs für Rotation", opened.error());
    return GetRotatedPagesCtx(doc);
}

Result<> NormalizeRotation(const std::string& path, const LogFn& log) {
    std::map<int64_t, int64_t> rotated = ZR_TRY(GetRotatedPages(path));
    if (rotated.empty()) {
        log("Keine Seiten mit Rotation gefunden – Korrektur nicht nötig.");
        return {};
    }
    std::map<int64_t, std::vector<int64_t>> groups;  // correction -> pages
    for (const auto& [page, angle] : rotated) {
        int64_t correction = (360 - angle) % 360;
        if (correction == 0) continue;
        groups[correction].push_back(page);
        log("Seite " + std::to_string(page) + ": /Rotate=" + std::to_string(angle) + "° erkannt – wird um " +
            std::to_string(correction) + "° korrigiert.");
    }
    for (const auto& [correction, pages] : groups) {
        auto failed = [&](const Error& why) {
            return failWrapped("fehler beim Rotieren um " + std::to_string(correction) + "°", why);
        };
        PdfDocument doc(path);
        if (auto opened = doc.open(); !opened) return failed(opened.error());
        for (int64_t page : pages) {
            auto current = doc.pageRotation(page);
            if (!current) return failed(current.error());
            if (auto set = doc.setPageRotation(page, normalizeAngle(*current + correction)); !set)
                return failed(set.error());
        }
        if (auto written = doc.replaceFile(); !written) return failed(written.error());
    }
    log("Seitenausrichtung korrigiert: " + std::to_string(rotated.size()) + " Seite(n) normalisiert.");
    return {};
}

Result<> NormalizeRotation(PdfAssembly& doc, const LogFn& log) {
    auto count = doc.pageCount();
    if (!count) return failWrapped("fehler beim Lesen des PDFs für Rotation", count.error());
    std::map<int64_t, int64_t> rotated;
    for (int64_t p = 1; p <= *count; ++p) {
        auto rotate = doc.pageRotation(p);
        if (!rotate) continue;  // an unreadable page dictionary is skipped
        if (int64_t angle = normalizeAngle(*rotate); angle != 0) rotated[p] = angle;
    }
    if (rotated.empty()) {
        log("Keine Seiten mit Rotation gefunden – Korrektur nicht nötig.");
        return {};
    }
    for (const auto& [page, angle] : rotated) {
        const int64_t correction = (360 - angle) % 360;
        log("Seite " + std::to_string(page) + ": /Rotate=" + std::to_string(angle) + "° erkannt – wird um " +
            std::to_string(correction) + "° korrigiert.");
        auto current = doc.pageRotation(page);
        auto set = current ? doc.setPageRotation(page, normalizeAngle(*current + correction))
                           : Result<>(std::unexpected(current.error()));
        if (!set) return failWrapped("fehler beim Rotieren um " + std::to_string(correction) + "°", set.error());
    }
    log("Seitenausrichtung korrigiert: " + std::to_string(rotated.size()) + " Seite(n) normalisiert.");
    return {};
}

Result<int64_t> uprightTurn(PdfDocument& doc, int64_t page, OcrEngine* engine) {
    if (normalizeAngle(ZR_TRY(doc.pageRotation(page))) != 0) return 0;
    if (!isBlankText(ZR_TRY(doc.pageText(page)))) {
        // Text that runs top to bottom stands upright after three quarter turns.
        const std::optional<int> direction = ZR_TRY(doc.pageTextDirection(page));
        return direction ? (4 - *direction) % 4 * 90 : 0;
    }
    if (!engine) return 0;
    PageImages images = ZR_TRY(doc.pageImages(page));
    if (images.size() == 0) return 0;
    // Half the resolution of a 300 dpi scan is plenty for the direction of
    // lines of text, and reads in a fraction of the time.
    const int denominator = images.firstLookDenominator(0) >= 2 ? 2 : 1;
    const image::GreyImage* grey = ZR_TRY(images.grey(0, denominator));
    const PageOrientation found = ZR_TRY(engine->detectOrientation(*grey));
    if (!found.detected || found.confidence < kUprightConfidence) return 0;
    return found.turn;
}

}  // namespace zerlino
