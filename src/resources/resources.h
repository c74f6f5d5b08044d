#pragma once
// Files embedded into the executables at build time (cmake/Resources.cmake).
// The views point into the program image and stay valid for its lifetime.

#include <string_view>

namespace zerlino {

// The printable separator sheets: one 8-page A4 PDF (595.32 x 841.92 pt).
// Pages 1 and 2 are the standard separator sheet with the QR code and the
// printed control code "$DEZEDUDUDI$"; pages 3 to 8 are the tray sheets
// "Ablage 1" to "Ablage 6" with "$DEZEDUDUDI$ABLAGE<n>$".
std::string_view separatorSheetsPdf();

}  // namespace zerlino
