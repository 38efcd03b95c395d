// Looks at a window on the X display from outside, as a person would:
//   window_probe wait NAME    until a window of that caption is shown (10 s)
//   window_probe check NAME   the window check's picture and text are on screen
//   window_probe text NAME    a message box shows its text
//   window_probe close NAME   asks the window to close, as its close button does
//   window_probe id NAME      prints the window's id
//   window_probe blur NAME    takes the keyboard focus away from the window
//   window_probe focus NAME   gives the focus back, as a window manager would
//   window_probe cover NAME   lays another window over it for a moment and
//                             takes it away, so the window must draw itself
//                             again where it was covered
//   window_probe above NAME OTHER  the window stands above the window OTHER
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/platform/window/layout.h"

namespace {

std::string windowName(Display* display, Window window) {
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

Window findWindow(Display* display, Window parent, const std::string& name) {
    if (windowName(display, parent) == name) return parent;
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = findWindow(display, children[i], name);
    if (children) XFree(children);
    return found;
}

Window shownWindow(Display* display, const std::string& name) {
    Window window = findWindow(display, DefaultRootWindow(display), name);
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(display, window, &attributes)) return 0;
    return attributes.map_state == IsViewable ? window : 0;
}

unsigned long pixelAt(XImage* image, int x, int y) { return XGetPixel(image, x, y) & 0xFFFFFF; }

int check(Display* display, Window window) {
    using namespace windowcheck;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    if (attributes.width != 640 || attributes.height != 480) {
        std::printf("client area %dx%d, not 640x480\n", attributes.width, attributes.height);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (!image) return 1;
    struct Spot { const char* what; int x, y; unsigned long expected; } spots[] = {
        {"keyed picture's frame", keyedX + 2, keyedY + 2, 0xFF0000},
        {"keyed picture's white inside (left out)", keyedX + pictureSize / 2, keyedY + pictureSize / 2, 0x000000},
        {"opaque picture's frame", opaqueX + 2, opaqueY + 2, 0xFF0000},
        {"opaque picture's white inside", opaqueX + pictureSize / 2, opaqueY + pictureSize / 2, 0xFFFFFF},
        {"background", 5, 5, 0x000000},
    };
    int failures = 0;
    for (const Spot& spot : spots) {
        unsigned long seen = pixelAt(image, spot.x, spot.y);
        if (seen != spot.expected) {
            std::printf("%s at (%d, %d): %06lx, expected %06lx\n", spot.what, spot.x, spot.y, seen, spot.expected);
            ++failures;
        }
    }
    int lit = 0;
    for (int y = textY; y < textY + textHeight; ++y) {
        for (int x = textX; x < textX + textWidth; ++x) lit += pixelAt(image, x, y) == 0xFFFFFF;
    }
    if (lit < 100) {
        std::printf("text: only %d white pixels where the text line stands\n", lit);
        ++failures;
    }
    XDestroyImage(image);
    return failures ? 1 : 0;
}

// SDL draws a message box's texts in one light grey on a dark one; a box
// whose font set has none of the texts' characters shows none of it.
int boxText(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return 1;
    int lit = 0;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) lit += pixelAt(image, x, y) == 0xD1CFCD;
    }
    XDestroyImage(image);
    std::printf("%d pixels of text\n", lit);
    return lit >= 50 ? 0 : 1;
}

void close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Without a window manager nothing moves the focus; the events a manager's
// focus change brings are sent by hand.
void sendFocus(Display* display, Window window, bool in) {
    XEvent event{};
    event.xfocus.type = in ? FocusIn : FocusOut;
    event.xfocus.window = window;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    XSendEvent(display, window, False, FocusChangeMask, &event);
    XFlush(display);
}

// A plain grey window over the whole client area, shown until the server
// has drawn it, then destroyed: the server keeps nothing of what it hid
// (no backing store), so the window gets an Expose for it.
void cover(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    XSetWindowAttributes settings{};
    settings.override_redirect = True;
    settings.background_pixel = 0x808080;
    Window sheet = XCreateWindow(display, attributes.root, x, y, unsigned(attributes.width),
                                 unsigned(attributes.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &settings);
    XMapRaised(display, sheet);
    XSync(display, False);
    usleep(300'000);
    XDestroyWindow(display, sheet);
    XSync(display, False);
}

// The child of the root that holds the window: the window itself, or the
// frame a window manager put it in.
Window topLevel(Display* display, Window window) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
}

// The root lists its children from the bottom of the stack to the top.
int above(Display* display, Window window, Window other) {
    window = topLevel(display, window);
    other = topLevel(display, other);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 1;
    int windowPlace = -1, otherPlace = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == window) windowPlace = int(i);
        if (children[i] == other) otherPlace = int(i);
    }
    if (children) XFree(children);
    if (windowPlace > otherPlace) return 0;
    std::printf("the window stands below the other one\n");
    return 1;
}

}  // namespace

// A window may go away while it is looked at (SDL makes its window anew
// when it picks a renderer): the error counts as no window, not as the end.
int ignoreError(Display*, XErrorEvent*) { return 0; }

int main(int argc, char** argv) {
    const bool pair = argc == 4 && std::strcmp(argv[1], "above") == 0;
    if (argc != 3 && !pair) {
        std::fprintf(stderr, "usage: window_probe wait|check|text|close|id|blur|focus|cover NAME\n"
                             "       window_probe above NAME OTHER\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_probe: no display\n");
        return 2;
    }
    XSetErrorHandler(ignoreError);
    const std::string command = argv[1], name = argv[2];
    Window window = shownWindow(display, name);
    for (int tries = 0; !window && command == "wait" && tries < 100; ++tries) {
        usleep(100'000);
        window = shownWindow(display, name);
    }
    int result = 0;
    if (!window) {
        std::printf("no window named %s\n", name.c_str());
        result = 1;
    } else if (command == "check") {
        result = check(display, window);
    } else if (command == "text") {
        result = boxText(display, window);
    } else if (command == "close") {
        close(display, window);
    } else if (command == "blur" || command == "focus") {
        sendFocus(display, window, command == "focus");
    } else if (command == "cover") {
        cover(display, window);
    } else if (command == "id") {
        std::printf("%lu\n", window);
    } else if (command == "above") {
        const Window other = shownWindow(display, argv[3]);
        result = other ? above(display, window, other) : 1;
        if (!other) std::printf("no window named %s\n", argv[3]);
    }
    XCloseDisplay(display);
    return result;
}
