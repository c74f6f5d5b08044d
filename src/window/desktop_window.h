#pragma once
// The desktop window: a GTK 3 window with a WebKitGTK web view showing the
// UI that the loopback bridge serves. Dialogs and window calls of App hop
// to the GTK main thread and the calling worker waits for them.

#include <string>
#include <string_view>

#include "app/app.h"
#include "core/util/error.h"

namespace zerlino {

struct WindowSettings {
    std::string title = "PDF-Zerlino";
    int width = 1100;
    int height = 800;
    // Shown until the page has drawn itself: red 27, green 38, blue 54, opaque.
    double red = 27 / 255.0, green = 38 / 255.0, blue = 54 / 255.0, alpha = 1.0;
    std::string_view iconPng;  // 256 x 256 PNG
    std::string dataFolder;    // the web view's storage and cache
    std::string addressQuery;  // added to the page address, e.g. "&file=..."

};

enum class WindowOutcome {
    Closed,     // the user closed the window
    NoDisplay,  // GTK could not start: no display to show a window on
};

// Runs on the main thread until the window is closed. Calls app.startup
// before the page can call anything.
Result<WindowOutcome> runDesktopWindow(App& app, const WindowSettings& settings);

}  // namespace zerlino
