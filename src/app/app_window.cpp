// The dialog and window operations: they go to the window shell through
// the platform's Dialogs and WindowControl (the GTK window, or the page's
// own chooser when the UI runs in a browser).

#include "app/app.h"
#include "app/registry.h"

namespace zerlino {

namespace {

Result<std::string> noDialogs() { return fail("Kein Dateidialog verfügbar: das Programm läuft ohne Fenster"); }

}  // namespace

Result<std::string> App::BrowseFile() {
    if (!platform_.dialogs) return noDialogs();
    return platform_.dialogs->openFile("Wähle eine PDF-Datei aus", {{"PDF Dateien", "*.pdf"}});
}

Result<std::string> App::BrowseFolder() {
    if (!platform_.dialogs) return noDialogs();
    return platform_.dialogs->chooseFolder("Wähle den Ausgabeordner aus");
}

void App::WindowMaximise() {
    if (platform_.window) platform_.window->maximise();
}

void App::WindowUnmaximise() {
    if (platform_.window) platform_.window->unmaximise();
}

std::pair<int, int> App::WindowGetSize() { return platform_.window ? platform_.window->size() : std::pair{0, 0}; }

void App::WindowSetSize(int width, int height) {
    if (platform_.window) platform_.window->setSize(width, height);
}

void registerWindowOperations(Registry& r) {
    r.bind("BrowseFile", &App::BrowseFile);
    r.bind("BrowseFolder", &App::BrowseFolder);
    r.bind("WindowMaximise", &App::WindowMaximise);
    r.bind("WindowUnmaximise", &App::WindowUnmaximise);
    r.bind("WindowGetSize", &App::WindowGetSize);
    r.bind("WindowSetSize", &App::WindowSetSize);
}

}  // namespace zerlino
