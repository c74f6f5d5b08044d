// A file manager's drag for the window test: a small GTK window offers one
// URI as text/uri-list and drags it, with the pointer moved by XTest, to a
// point of the screen, where it is dropped.
//
//   zerlino_e2e_drag_source <uri> <x> <y>
//
// Exit status: 0 when the drop was taken, 1 when the drag failed, 2 on wrong
// arguments, 3 when the drag did not end in time.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Drag {
    std::string uri;
    int toX = 0, toY = 0;
    int step = 0;
    int exitCode = 3;
    GtkWidget* source = nullptr;
};

constexpr int kSourceX = 40, kSourceY = 40;  // inside the source window at 0,0
constexpr int kSteps = 30;

Display* xDisplay(GtkWidget* w) { return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(w)); }

void moveTo(Display* dpy, int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XFlush(dpy);
}

// One step of the pointer's way: press on the source, move in steps to the
// target, linger there while the target fetches the drag's data, release.
gboolean nextStep(gpointer data) {
    auto* d = static_cast<Drag*>(data);
    Display* dpy = xDisplay(d->source);
    const int s = d->step++;
    if (s == 0) {
        moveTo(dpy, kSourceX, kSourceY);
    } else if (s == 1) {
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XFlush(dpy);
    } else if (s < 2 + kSteps) {
        const double t = double(s - 1) / kSteps;
        moveTo(dpy, kSourceX + int((d->toX - kSourceX) * t), kSourceY + int((d->toY - kSourceY) * t));
    } else if (s < 2 + kSteps + 20) {
        moveTo(dpy, d->toX + (s % 2), d->toY);  // small moves keep the target's motion events coming
    } else {
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XFlush(dpy);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void onDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
    auto* d = static_cast<Drag*>(data);
    gchar* uris[] = {const_cast<gchar*>(d->uri.c_str()), nullptr};
    gtk_selection_data_set_uris(selection, uris);
}

void onDragEnd(GtkWidget*, GdkDragContext*, gpointer data) {
    auto* d = static_cast<Drag*>(data);
    if (d->exitCode == 3) d->exitCode = 0;
    gtk_main_quit();
}

gboolean onDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer data) {
    std::fprintf(stderr, "drag failed: %d\n", static_cast<int>(result));
    static_cast<Drag*>(data)->exitCode = 1;
    return FALSE;
}

gboolean giveUp(gpointer) {
    std::fprintf(stderr, "drag did not end in time\n");
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <uri> <x> <y>\n", argv[0]);
        return 2;
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return 2;
    Drag d;
    d.uri = argv[1];
    d.toX = std::atoi(argv[2]);
    d.toY = std::atoi(argv[3]);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);  // no window manager places or decorates it
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
    d.source = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), d.source);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(d.source, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(d.source, "drag-data-get", G_CALLBACK(onDataGet), &d);
    g_signal_connect(d.source, "drag-end", G_CALLBACK(onDragEnd), &d);
    g_signal_connect(d.source, "drag-failed", G_CALLBACK(onDragFailed), &d);
    gtk_widget_show_all(window);

    g_timeout_add(500, [](gpointer data) -> gboolean {
        g_timeout_add(40, nextStep, data);
        return G_SOURCE_REMOVE;
    }, &d);
    g_timeout_add_seconds(30, giveUp, nullptr);
    gtk_main();
    return d.exitCode;
}
