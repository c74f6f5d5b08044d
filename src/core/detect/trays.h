#pragma once
// Tray routing: which tray (target folder) a tray separator sheet names,
// by its QR content or by its page text.

#include <string>
#include <vector>

#include "core/config/config.h"

namespace zerlino {

struct TrayMatch {
    std::string folder;  // the tray's Path; empty: no match
    std::string route;   // "Ablage: <name>", with " (OCR)" for a page-text match
};

// QR content first (markers "zerlino:ablage:N", "ablage:N",
// "$dezedududi$ablageN$" or the tray's name), then page text (marker
// "$dezedududi$ablageN$" or the tray's name), all ignoring case. Trays are
// tried in list order; disabled trays never match.
TrayMatch findMatchingTray(const std::string& qrContent, const std::string& text,
                           const std::vector<TrayConfig>& trays);

}  // namespace zerlino
