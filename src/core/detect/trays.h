#pragma once
// Tray routing: which tray (target folder) a tray separator sheet names,
// by its QR content or by its page text.

#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/detect/text_match.h"

namespace zerlino {

struct TrayMatch {
    std::string folder;  // the tray's Path; empty: no match
    std::string route;   // "Ablage: <name>", with " (OCR)" for a page-text match
};

// QR content first, then page text; trays are tried in list order and
// disabled trays never match. Case does not matter anywhere.
//
// A QR content names tray N when it holds "zerlino:ablage:N" or "ablage:N"
// with no further digit after N (tray 1 is not "ablage:12"), or
// "$dezedududi$ablageN$", or when the whole content, outer spaces aside,
// is the tray's name (a payment code that holds an address with the name
// in it names no tray).
//
// A page text names tray N only through its tray marker
// "$DEZEDUDUDI$ABLAGEN$" (read as findTrayMarkers reads it for the text's
// origin): a content page that merely mentions a tray's name is content.
TrayMatch findMatchingTray(const std::string& qrContent, const std::string& text,
                           const std::vector<TrayConfig>& trays, TextOrigin origin = TextOrigin::Native);

}  // namespace zerlino
