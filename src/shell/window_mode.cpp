#include "shell/window_mode.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/app.h"
#include "bridge/bridge.h"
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

// Without a display the same UI is served to a browser; its own chooser
// answers the dialogs. Serves until SIGINT or SIGTERM.
int serveToBrowser(App& app, const char* why) {
    // Blocked before the bridge starts its threads, so they inherit the mask
    // and only sigwait() below receives these signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    BridgeOptions options = appBridgeOptions(app);
    options.pageDialogs = true;
    Bridge bridge(std::move(options));
    app.platform().dialogs = bridge.dialogs();
    app.startup(bridge.eventSink());
    if (auto started = bridge.start(); !started) {
        std::fprintf(stderr, "Error: %s\n", started.error().text.c_str());
        return 0;
    }
    std::printf(
        "PDF-Zerlino läuft ohne Fenster: %s.\n"
        "Öffnen Sie die Oberfläche im Browser:\n"
        "%s\n"
        "Beenden mit Strg+C.\n",
        why, bridge.address().c_str());
    std::fflush(stdout);

    // A browser the desktop knows may open it; serving goes on either way.
    std::thread([runner = app.platform().runner, address = bridge.address()] {
        if (runner) (void)runner->run("xdg-open", {address});
    }).detach();

    int received = 0;
    sigwait(&stopSignals, &received);
    std::fputs("PDF-Zerlino wird beendet.\n", stdout);
    std::fflush(stdout);
    if (bridge.callsUnderWay() > 0) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    bridge.stop();
    app.platform().dialogs.reset();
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
        return serveToBrowser(app, "die Anzeige lässt sich nicht öffnen");
    }
#else
    (void)displayAvailable;
    (void)webViewDataFolder;
#endif
    return serveToBrowser(app, "keine Anzeige gefunden");
}

}  // namespace zerlino
