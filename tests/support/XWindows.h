// What the display tests ask of the X server about other programs' windows: the viewable
// top-level windows with their titles and boxes, and the close request a window manager sends.
// Include after gtest: the X11 headers define macros (None, True, Bool) that collide with its
// names.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

struct TopLevelWindow {
    Window id = 0;
    std::string title;
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};

// The root's mapped, titled children, bottom to top.
inline std::vector<TopLevelWindow> ViewableTopLevelWindows(Display* display) {
    std::vector<TopLevelWindow> result;
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) {
        return result;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
            XFetchName(display, children[i], &name) && name) {
            result.push_back({children[i], name, a.x, a.y, (unsigned)a.width, (unsigned)a.height});
            XFree(name);
        }
    }
    if (children) {
        XFree(children);
    }
    return result;
}

// WM_DELETE_WINDOW, as a window manager sends it when the user closes the window.
inline void SendCloseRequest(Display* display, Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XSync(display, False);
}
