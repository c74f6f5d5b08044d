/*
 * Chooses the tray a separator sheet routes to. QR content is lower-cased once and each enabled
 * tray is tested in list order against its numbered forms and then its name. Only without a QR hit
 * is the page text read, and findTrayMarkers numbers are compared with each tray's ID in decimal.
 * The route text tells a page-text match apart from a QR match.
 */
#include "core/detect/trays.h"

#include "core/detect/text_match.h"

namespace zerlino {

namespace {

// Whether `haystack` holds `prefix` directly followed by `number` and then
// no further digit.
bool holdsNumberedMarker(const std::string& haystack, const std::string& prefix, const std::string& number) {
    // Every occurrence is tried, not just the first. In "ablage:12;ablage:1", for number "1", the
    // first hit is followed by '2' and is skipped, and the second hit ends the string and counts.
    const std::string needle = prefix + number;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        size_t after = at + needle.size();
        if (after == haystack.size() || haystack[after] < '0' || haystack[after] > '9') return true;
    }
    return false;
}

bool namesTray(const std::string& lowerQr, const TrayConfig& tray) {
    const std::string id = std::to_string(tray.ID);
    if (holdsNumberedMarker(lowerQr, "ablage:", id)) return true;  // also "zerlino:ablage:N"
    if (lowerQr.find("$dezedududi$ablage" + id + "$") != std::string::npos) return true;
    // The name is trimmed and lower-cased like the QR content. An empty name never matches,
    // otherwise blank QR content would name such a tray.
    std::string name = lowerText(trimSpace(tray.Name));
    return !name.empty() && std::string(trimSpace(lowerQr)) == name;
}

}  // namespace

TrayMatch findMatchingTray(const std::string& qrContent, const std::string& text,
                           const std::vector<TrayConfig>& trays, TextOrigin origin) {
    if (!qrContent.empty()) {
        const std::string qr = lowerText(qrContent);
        for (const auto& tray : trays)
            if (tray.Enabled && namesTray(qr, tray)) return {tray.Path, "Ablage: " + tray.Name};
    }
    // The tray list is the outer loop, so the first enabled tray in list order whose ID appears
    // among the markers wins, whatever the order of the markers on the page.
    if (!text.empty()) {
        const std::vector<TrayMarker> markers = findTrayMarkers(text, origin);
        for (const auto& tray : trays) {
            if (!tray.Enabled) continue;
            const std::string id = std::to_string(tray.ID);
            for (const auto& m : markers)
                if (m.number == id) return {tray.Path, "Ablage: " + tray.Name + " (OCR)"};
        }
    }
    return {};
}

}  // namespace zerlino
