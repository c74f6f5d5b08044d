#include "window/desktop_window.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "bridge/bridge.h"
#include "window/dropped_files.h"
#include "window/main_thread.h"

namespace zerlino {

namespace {

// GTK's patterns are case-sensitive; a scanner may well write SCAN.PDF.
std::string caseless(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            out += '[';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// GtkFileChooserNative dialogs, shown modal to the window on the main thread.
class GtkDialogs final : public Dialogs {
public:
    GtkDialogs(GtkWindow* window, std::shared_ptr<MainThread> main) : window_(window), main_(std::move(main)) {}

    Result<std::string> openFile(const std::string& title, const std::vector<Filter>& filters) override {
        return show(GTK_FILE_CHOOSER_ACTION_OPEN, title, "", filters);
    }
    Result<std::string> chooseFolder(const std::string& title) override {
        return show(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "", {});
    }
    Result<std::string> saveFile(const std::string& title, const std::string& defaultName,
                                 const std::vector<Filter>& filters) override {
        return show(GTK_FILE_CHOOSER_ACTION_SAVE, title, defaultName, filters);
    }

private:
    Result<std::string> show(GtkFileChooserAction action, const std::string& title, const std::string& name,
                             const std::vector<Filter>& filters) {
        return main_->call<Result<std::string>>(
            [=, this]() -> Result<std::string> {
                const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Speichern"
                                     : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Auswählen"
                                                                                       : "_Öffnen";
                GtkFileChooserNative* dialog =
                    gtk_file_chooser_native_new(title.c_str(), window_, action, accept, "_Abbrechen");
                GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
                gtk_file_chooser_set_show_hidden(chooser, FALSE);
                gtk_file_chooser_set_select_multiple(chooser, FALSE);
                gtk_file_chooser_set_local_only(chooser, TRUE);
                if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
                    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                    if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
                }
                for (const auto& f : filters) {
                    GtkFileFilter* filter = gtk_file_filter_new();
                    gtk_file_filter_set_name(filter, f.displayName.c_str());
                    gtk_file_filter_add_pattern(filter, caseless(f.pattern).c_str());
                    gtk_file_chooser_add_filter(chooser, filter);
                }
                std::string chosen;
                bool notLocal = false;
                if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
                    if (char* path = gtk_file_chooser_get_filename(chooser)) {
                        chosen = path;
                        g_free(path);
                    } else {
                        notLocal = true;
                    }
                }
                g_object_unref(dialog);
                if (notLocal) return fail("Die Auswahl liegt nicht im lokalen Dateisystem");
                return chosen;
            },
            std::string());
    }

    GtkWindow* window_;
    std::shared_ptr<MainThread> main_;
};

// The printers GTK's print backends know, searched in a loop of our own so
// that the search cannot hold the window for long: one that has not ended
// after a few seconds counts as a printer found, and the print dialog shows.
struct PrinterSearch {
    GMainLoop* loop = nullptr;
    bool found = false;
    bool done = false;
    int holders = 2;  // the search (until its end is told) and the caller
    void release() {
        if (--holders == 0) {
            if (loop) g_main_loop_unref(loop);
            delete this;
        }
    }
};

bool printerSetUpNow() {
    auto* search = new PrinterSearch;
    search->loop = g_main_loop_new(nullptr, FALSE);
    gtk_enumerate_printers(
        [](GtkPrinter* printer, gpointer data) -> gboolean {
            // "Print to File" is always there and is no printer.
            if (gtk_printer_is_virtual(printer)) return FALSE;
            static_cast<PrinterSearch*>(data)->found = true;
            return TRUE;
        },
        search,
        [](gpointer data) {
            auto* s = static_cast<PrinterSearch*>(data);
            s->done = true;
            g_main_loop_quit(s->loop);
            s->release();
        },
        FALSE);
    if (!search->done) {
        const guint timer = g_timeout_add_seconds(
            4, [](gpointer loop) { return g_main_loop_quit(static_cast<GMainLoop*>(loop)), G_SOURCE_REMOVE; },
            search->loop);
        g_main_loop_run(search->loop);
        if (!search->done) search->found = true;
        else g_source_remove(timer);
    }
    const bool found = search->found;
    search->release();
    return found;
}

class GtkWindowControl final : public WindowControl {
public:
    GtkWindowControl(GtkWindow* window, std::shared_ptr<MainThread> main) : window_(window), main_(std::move(main)) {}

    void maximise() override {
        main_->call<bool>([this] { return gtk_window_maximize(window_), true; }, false);
    }
    void unmaximise() override {
        main_->call<bool>([this] { return gtk_window_unmaximize(window_), true; }, false);
    }
    std::pair<int, int> size() override {
        return main_->call<std::pair<int, int>>(
            [this] {
                int w = 0, h = 0;
                gtk_window_get_size(window_, &w, &h);
                return std::pair{w, h};
            },
            std::pair{0, 0});
    }
    void setSize(int width, int height) override {
        if (width <= 0 || height <= 0) return;
        main_->call<bool>([=, this] { return gtk_window_resize(window_, width, height), true; }, false);
    }
    bool printerSetUp() override { return main_->call<bool>([] { return printerSetUpNow(); }, true); }

private:
    GtkWindow* window_;
    std::shared_ptr<MainThread> main_;
};

GdkPixbuf* loadIcon(std::string_view png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* icon = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        icon = gdk_pixbuf_loader_get_pixbuf(loader);
        if (icon) g_object_ref(icon);
    }
    g_object_unref(loader);
    return icon;
}

// Links the page opens in a new window go to the user's browser instead.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer appPtr) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (const char* uri = webkit_uri_request_get_uri(request)) {
        std::string target = uri;
        if (target.rfind("https://", 0) == 0 || target.rfind("http://", 0) == 0)
            (void)static_cast<App*>(appPtr)->openNative(target);
    }
    return nullptr;
}

// The web view asks for a drag's data as soon as the drag enters, before the
// page sees it, and gives the page File objects without their place on disk.
// The local paths of the drag's URI list go to the page as the event
// "window:files-dragged"; the page pairs them with the drop that follows.
// The web view's own handling runs afterwards, unchanged.
void onDragData(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer sinkPtr) {
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
    const gint length = gtk_selection_data_get_length(data);
    const guchar* bytes = gtk_selection_data_get_data(data);
    if (length <= 0 || !bytes) return;
    const DroppedPaths dropped = localPathsFromUriList(std::string(reinterpret_cast<const char*>(bytes), length));
    auto& sink = *static_cast<std::shared_ptr<EventSink>*>(sinkPtr);
    sink->emit("window:files-dragged",
               nlohmann::json::array({{{"paths", dropped.paths}, {"refused", dropped.refused}}}));
}

}  // namespace

Result<WindowOutcome> runDesktopWindow(App& app, const WindowSettings& settings) {
    if (!gtk_init_check(nullptr, nullptr)) return WindowOutcome::NoDisplay;

    auto main = std::make_shared<MainThread>();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
    if (GdkPixbuf* icon = loadIcon(settings.iconPng)) {
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
    }

    app.platform().dialogs = std::make_shared<GtkDialogs>(GTK_WINDOW(window), main);
    app.platform().window = std::make_shared<GtkWindowControl>(GTK_WINDOW(window), main);

    Bridge bridge(appBridgeOptions(app));
    std::shared_ptr<EventSink> events = bridge.eventSink();
    app.startup(events);
    if (auto started = bridge.start(); !started) {
        gtk_widget_destroy(window);
        return std::unexpected(started.error());
    }

    const std::string cache = settings.dataFolder + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", settings.dataFolder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    g_object_unref(context);
    GdkRGBA background{settings.red, settings.green, settings.blue, settings.alpha};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), &app);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(onDragData), &events);

    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (bridge.address() + settings.addressQuery).c_str());
    gtk_widget_show_all(window);

    gtk_main();

    // Dialog and window calls still waiting get their fallback answer.
    main->close();
    if (!cancelCallsUnderWay(app, bridge, std::chrono::seconds(15))) {
        // A run is still going after its cancel; its results would reach no
        // window. End now rather than keep an invisible process alive.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    bridge.stop();
    app.platform().dialogs.reset();
    app.platform().window.reset();
    return WindowOutcome::Closed;
}

}  // namespace zerlino
