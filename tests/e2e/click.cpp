// A click of the left mouse button at a point of the screen, sent with XTest
// (the window test presses the page's buttons with it).
//
//   zerlino_e2e_click <x> <y>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <x> <y>\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 2;
    XTestFakeMotionEvent(dpy, -1, std::atoi(argv[1]), std::atoi(argv[2]), CurrentTime);
    XSync(dpy, False);
    usleep(100 * 1000);  // the page sees the pointer arrive before the press
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    usleep(50 * 1000);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}
