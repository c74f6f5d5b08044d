#include "core/detect/rotate.h"

#include <vector>

#include <qpdf/QPDF.hh>

#include "core/pdf/pdf_write.h"

namespace zerlino {

int64_t normalizeAngle(int64_t v) { return ((v % 360) + 360) % 360; }

std::map<int64_t, int64_t> GetRotatedPagesCtx(PdfDocument& doc) {
    std::map<int64_t, int64_t> rotated;
    auto count = doc.modelPageCount();
    if (!count) return rotated;
    for (int64_t p = 1; p <= *count; ++p) {
        auto dict = doc.pageDictionary(p);
        if (!dict) continue;
        try {
            if (!dict->isDictionary()) continue;
            QPDFObjectHandle rotate = dict->getKey("/Rotate");
            if (!rotate.isInteger()) continue;
            int64_t angle = normalizeAngle(rotate.getIntValue());
            if (angle != 0) rotated[p] = angle;
        } catch (const std::exception&) {
            // An unreadable page dictionary is skipped.
        }
    }
    return rotated;
}

Result<std::map<int64_t, int64_t>> GetRotatedPages(const std::string& path) {
    PdfDocument doc(path);
    auto model = doc.model();
    if (!model) return failWrapped("fehler beim Lesen des PDFs für Rotation", model.error());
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
        auto failed = [&](const std::string& why) {
            return fail("fehler beim Rotieren um " + std::to_string(correction) + "°: " + why);
        };
        PdfDocument doc(path);
        auto model = doc.model();
        if (!model) return failed(model.error().text);
        try {
            for (int64_t page : pages) {
                QPDFObjectHandle dict = ZR_TRY(doc.pageDictionary(page));
                int64_t current = dict.getKey("/Rotate").isInteger() ? dict.getKey("/Rotate").getIntValue() : 0;
                dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(normalizeAngle(current + correction)));
            }
        } catch (const std::exception& e) {
            return failed(e.what());
        }
        auto written = writePdfReplacing(**model, path, static_cast<int64_t>((*model)->getAllPages().size()));
        if (!written) return failed(written.error().text);
    }
    log("Seitenausrichtung korrigiert: " + std::to_string(rotated.size()) + " Seite(n) normalisiert.");
    return {};
}

}  // namespace zerlino
