#include "shell/window_mode.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "bridge/browser_mode.h"
#include "resources/ui_files.h"

#ifdef ZERLINO_HAS_WINDOW
#include "window/desktop_window.h"
#endif

namespace zerlino {

namespace {

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The per-user settings folder (not the -configPath override): the web
// view keeps its storage there.
std::string webViewDataFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/PDF-Zerlino";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/PDF-Zerlino";
}

// Without a display the same UI is served to a browser until SIGINT or SIGTERM.
int serveWithoutWindow(App& app, const char* why) {
    BrowserServeOptions options;
    options.ready = [why](const std::string& address) {
        std::printf(
            "PDF-Zerlino läuft ohne Fenster: %s.\n"
            "Öffnen Sie die Oberfläche im Browser:\n"
            "%s\n"
            "Beenden mit Strg+C.\n",
            why, address.c_str());
        std::fflush(stdout);
    };
    options.stopping = [] {
        std::fputs("PDF-Zerlino wird beendet.\n", stdout);
        std::fflush(stdout);
    };
    if (auto served = serveToBrowser(app, options); !served)
        std::fprintf(stderr, "Error: %s\n", served.error().text.c_str());
    return 0;
}

}  // namespace

int runWindowMode(App& app) {
    const std::string_view icon = windowIconPng();
    std::fprintf(stderr, "Icon size: %zu\n", icon.size());
    std::fflush(stderr);
#ifdef ZERLINO_HAS_WINDOW
    if (displayAvailable()) {
        WindowSettings settings;
        settings.iconPng = icon;
        settings.dataFolder = webViewDataFolder();
        auto outcome = runDesktopWindow(app, settings);
        if (!outcome) {
            std::fprintf(stderr, "Error: %s\n", outcome.error().text.c_str());
            return 0;
        }
        if (*outcome == WindowOutcome::Closed) return 0;
        return serveWithoutWindow(app, "die Anzeige lässt sich nicht öffnen");
    }
#else
    (void)displayAvailable;
    (void)webViewDataFolder;
#endif
    return serveWithoutWindow(app, "keine Anzeige gefunden");
}

}  // namespace zerlino
