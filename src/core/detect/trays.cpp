#include "core/detect/trays.h"

#include "core/detect/text_match.h"

namespace zerlino {

namespace {

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace

TrayMatch findMatchingTray(const std::string& qrContent, const std::string& text,
                           const std::vector<TrayConfig>& trays) {
    if (!qrContent.empty()) {
        std::string qr = lowerText(qrContent);
        for (const auto& tray : trays) {
            if (!tray.Enabled) continue;
            std::string id = std::to_string(tray.ID);
            std::string name = lowerText(tray.Name);
            if (contains(qr, "zerlino:ablage:" + id) || contains(qr, "ablage:" + id) ||
                contains(qr, "$dezedududi$ablage" + id + "$") || (!name.empty() && contains(qr, name)))
                return {tray.Path, "Ablage: " + tray.Name};
        }
    }
    if (!text.empty()) {
        std::string lower = lowerText(text);
        for (const auto& tray : trays) {
            if (!tray.Enabled) continue;
            std::string name = lowerText(tray.Name);
            if (contains(lower, "$dezedududi$ablage" + std::to_string(tray.ID) + "$") ||
                (!name.empty() && contains(lower, name)))
                return {tray.Path, "Ablage: " + tray.Name + " (OCR)"};
        }
    }
    return {};
}

}  // namespace zerlino
