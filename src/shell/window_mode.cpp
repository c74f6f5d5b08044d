/*
 * Runs the window mode: with window support built in and a display present, it opens the desktop
 * window with the embedded icon and the per-user web-view folder. Otherwise, or when the window
 * cannot be shown, it serves the same UI to a browser. Both paths hand the start file to the page
 * through startFileQuery.
 */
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

// Either variable counts only when it is set and non-empty.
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
    // XDG_CONFIG_HOME is used only when it is an absolute path; otherwise $HOME/.config is used,
    // or "./.config" when HOME is unset or empty.
    if (xdg && *xdg == '/') return std::string(xdg) + "/PDF-Zerlino";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/PDF-Zerlino";
}

// Without a display the same UI is served to a browser until SIGINT or SIGTERM.
int serveWithoutWindow(App& app, const char* why, const std::string& file) {
    BrowserServeOptions options;
    options.addressQuery = startFileQuery(file);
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
    // The exit code is 0 even when serving failed; the error is only printed.
    return 0;
}

}  // namespace

std::string startFileQuery(const std::string& file) {
    if (file.empty()) return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string query = "&file=";
    for (char ch : file) {
        auto c = static_cast<unsigned char>(ch);
        // Unreserved URL characters and '/' pass through; every other byte is percent-encoded.
        // Example: "/tmp/a b.pdf" gives "&file=/tmp/a%20b.pdf", and the UTF-8 bytes of "ä" give
        // "%C3%A4".
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            query += ch;
        } else {
            query += '%';
            query += hex[c >> 4];
            query += hex[c & 15];
        }
    }
    return query;
}

int runWindowMode(App& app, const std::string& file) {
#ifdef ZERLINO_HAS_WINDOW
    if (displayAvailable()) {
        WindowSettings settings;
        settings.iconPng = windowIconPng();
        settings.dataFolder = webViewDataFolder();
        settings.addressQuery = startFileQuery(file);
        auto outcome = runDesktopWindow(app, settings);
        if (!outcome) {
            std::fprintf(stderr, "Error: %s\n", outcome.error().text.c_str());
            // A window error also ends with exit code 0 after it is printed.
            return 0;
        }
        if (*outcome == WindowOutcome::Closed) return 0;
        // Any outcome other than Closed falls back to serving the UI to a browser.
        return serveWithoutWindow(app, "die Anzeige lässt sich nicht öffnen", file);
    }
#else
    (void)displayAvailable;
    (void)webViewDataFolder;
#endif
    return serveWithoutWindow(app, "keine Anzeige gefunden", file);
}

}  // namespace zerlino
