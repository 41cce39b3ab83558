// A user at the X display the program runs on: finds the program's window, waits for its
// picture and its log lines, presses keys and saves the window's pixels. The steps come on
// the command line, each a word followed by its arguments:
//
//   window TITLE MS          wait for a top-level window of that title
//   log FILE TEXT MS         wait until FILE holds TEXT
//   pixel FX FY R G B TOL MS wait until the window's pixel at (FX, FY) (fractions of its
//                            size) lies within TOL of (R, G, B) in every channel
//   key NAME                 press and release the key of that X key name
//   close                    ask the window to close, as a window manager's close button does
//   wm MS                    wait for a window manager to run on the display
//   at X Y MS                wait until the window's client area, shown (and framed, under a
//                            window manager), has its top-left corner at (X, Y) on the screen
//   where FILE MS            likewise for any place; writes "X Y" into FILE
//   frame FILE MS            likewise; writes the top-left corner of the window's frame (the
//                            window itself without a window manager) as "X Y" into FILE
//   move X Y                 move the window so that its client area's top-left corner is at
//                            (X, Y), as its user does: through the window manager when one runs
//   unmaximize MS            wait until the window manager shows the window maximized, then
//                            ask it to restore the window, as its user does
//   grab FILE                save the window's pixels as a binary PPM
//   ping MS                  ask the window whether its program answers, as a window manager
//                            does (_NET_WM_PING), and wait for the answer
//   id FILE                  write the window's X id into FILE
//   transient TITLE MS       wait for a top-level window of that title that is the
//                            window's transient (kept above it by the window manager)
//   above TITLE MS           raise the window as its user does (through the window manager),
//                            then wait until the window's transient of that title is stacked
//                            above it
//   gone MS                  wait until the window is destroyed
//   absent TITLE MS          wait until no window of that title is left
//   sleep MS
//
// A step that times out says so on stderr and ends the run with status 2.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Display* display = nullptr;
Window target = 0;
Time key_time = 1;

void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "[driver] %s\n", what.c_str());
    std::exit(2);
}

// The first window below `w` (itself included) whose name is `title`.
Window find_titled(Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, w, &name) != 0 && name != nullptr) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return w;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = find_titled(children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

Picture grab() {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, target, &attributes) == 0) fail("the window is gone");
    Picture p;
    p.width = attributes.width;
    p.height = attributes.height;
    XImage* image = XGetImage(display, target, 0, 0, unsigned(p.width), unsigned(p.height), AllPlanes, ZPixmap);
    if (image == nullptr) fail("the window's pixels cannot be read");
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            unsigned char* out = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
            out[0] = static_cast<unsigned char>((v & image->red_mask) >> __builtin_ctzl(image->red_mask));
            out[1] = static_cast<unsigned char>((v & image->green_mask) >> __builtin_ctzl(image->green_mask));
            out[2] = static_cast<unsigned char>((v & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    }
    XDestroyImage(image);
    return p;
}

bool file_holds(const char* file, const char* text) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str().find(text) != std::string::npos;
}

void send_key(const char* name) {
    const KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) fail(std::string("no key named ") + name);
    XKeyEvent event{};
    event.display = display;
    event.window = target;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display, sym);
    for (const int type : {KeyPress, KeyRelease}) {
        event.type = type;
        event.time = key_time;
        key_time += 50;  // apart, so that a release and the next press are not taken for a repeat
        XEvent e;
        e.xkey = event;
        XSendEvent(display, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        XFlush(display);
        // Held long enough for the program's tick to see it held (arrows count while held),
        // short of the menus' first repeat.
        sleep_ms(200);
    }
}

// What a window manager sends when its close button is pressed: WM_DELETE_WINDOW.
void close_window() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
}

// A key that quits the program can close its window before the key's release is sent: the
// release then finds no window. That is the program doing what the key asked, and the steps
// after it say whether it did; any other error ends the run as Xlib would.
bool probing = false;     // a look at a window that may be gone
bool probe_failed = false;

int on_x_error(Display* d, XErrorEvent* e) {
    if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
    if (probing && (e->error_code == BadWindow || e->error_code == BadDrawable)) {
        probe_failed = true;
        return 0;
    }
    char text[256];
    XGetErrorText(d, e->error_code, text, sizeof text);
    fail(std::string("X error: ") + text + " (request " + std::to_string(e->request_code) + ")");
}

// The window manager's check window (EWMH), 0 when none runs.
Window window_manager() {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1) {
        found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return found;
}

// Whether the window is shown where its window manager (if any) put it: viewable and, under a
// window manager, inside its frame. Its client area's top-left corner on the screen then.
bool placed(int* x, int* y) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, target, &attributes) == 0) fail("the window is gone");
    if (attributes.map_state != IsViewable) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, target, &root, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    if (window_manager() != 0 && parent == root) return false;
    Window child = 0;
    return XTranslateCoordinates(display, target, root, 0, 0, x, y, &child) != 0;
}

bool window_exists(Window w) {
    XSync(display, False);
    probing = true;
    probe_failed = false;
    XWindowAttributes attributes;
    XGetWindowAttributes(display, w, &attributes);
    XSync(display, False);
    probing = false;
    return !probe_failed;
}

// The window that `w` is the transient of, 0 for none.
Window transient_for(Window w) {
    Window parent = 0;
    return XGetTransientForHint(display, w, &parent) != 0 ? parent : 0;
}

// The first window below `w` of that title that is the transient of `parent`.
Window find_transient(Window w, const char* title, Window parent) {
    char* name = nullptr;
    if (XFetchName(display, w, &name) != 0 && name != nullptr) {
        const bool match = std::strcmp(name, title) == 0 && transient_for(w) == parent;
        XFree(name);
        if (match) return w;
    }
    Window root = 0, above = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, w, &root, &above, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = find_transient(children[i], title, parent);
    if (children != nullptr) XFree(children);
    return found;
}

// The child of the root window that holds `w` (its frame, under a window manager).
Window top_level(Window w) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, w, &root, &parent, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

// The place of `w` in the root's stacking order, bottom first; -1 when it is not a child.
int stacking_place(Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return -1;
    int place = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == w) place = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return place;
}

// The top-left corner on the screen of the window's frame: its ancestor that is a child of
// the root (the window itself when no window manager frames it).
bool frame_corner(int* x, int* y) {
    const Window w = top_level(target);
    if (w == 0) return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, w, &attributes) == 0) return false;
    *x = attributes.x;
    *y = attributes.y;
    return true;
}

bool wait_until(long ms, const auto& done) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        sleep_ms(100);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) fail("no X display");
    XSetErrorHandler(on_x_error);
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t i = 0;
    auto next = [&]() -> const char* {
        if (i >= args.size()) fail("a step lacks its arguments");
        return args[i++].c_str();
    };
    while (i < args.size()) {
        const std::string step = next();
        std::fprintf(stderr, "[driver] %s\n", step.c_str());
        if (step == "window") {
            const char* title = next();
            const long ms = std::atol(next());
            if (!wait_until(ms, [&] { return (target = find_titled(DefaultRootWindow(display), title)) != 0; })) {
                fail(std::string("no window titled ") + title);
            }
        } else if (step == "log") {
            const char* file = next();
            const char* text = next();
            const long ms = std::atol(next());
            if (!wait_until(ms, [&] { return file_holds(file, text); })) fail(std::string("no line ") + text);
        } else if (step == "pixel") {
            const double fx = std::atof(next());
            const double fy = std::atof(next());
            const int want[3] = {std::atoi(next()), std::atoi(next()), std::atoi(next())};
            const int tolerance = std::atoi(next());
            const long ms = std::atol(next());
            int seen[3] = {-1, -1, -1};
            const bool ok = wait_until(ms, [&] {
                const Picture p = grab();
                const int x = std::min(p.width - 1, int(fx * p.width));
                const int y = std::min(p.height - 1, int(fy * p.height));
                bool close = true;
                for (int c = 0; c < 3; ++c) {
                    seen[c] = p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3 + size_t(c)];
                    close = close && std::abs(seen[c] - want[c]) <= tolerance;
                }
                return close;
            });
            if (!ok) {
                fail("the pixel stayed " + std::to_string(seen[0]) + "," + std::to_string(seen[1]) + "," +
                     std::to_string(seen[2]));
            }
        } else if (step == "key") {
            send_key(next());
        } else if (step == "close") {
            close_window();
        } else if (step == "wm") {
            const long ms = std::atol(next());
            if (!wait_until(ms, [&] { return window_manager() != 0; })) fail("no window manager");
        } else if (step == "at" || step == "where" || step == "frame") {
            int want_x = 0, want_y = 0;
            const char* file = nullptr;
            if (step == "at") {
                want_x = std::atoi(next());
                want_y = std::atoi(next());
            } else {
                file = next();
            }
            const long ms = std::atol(next());
            int x = 0, y = 0;
            bool shown = false;
            const bool ok = wait_until(ms, [&] {
                shown = placed(&x, &y);
                return shown && (file != nullptr || (x == want_x && y == want_y));
            });
            if (!ok && !shown) fail("the window was not shown in place");
            if (!ok) fail("the window stayed at " + std::to_string(x) + "," + std::to_string(y));
            if (step == "frame" && !frame_corner(&x, &y)) fail("the window's frame was not found");
            if (file != nullptr) std::ofstream(file) << x << " " << y << "\n";
        } else if (step == "move") {
            const int x = std::atoi(next());
            const int y = std::atoi(next());
            if (window_manager() != 0) {
                // As a pager or the user asks it (source 2), for the client area's corner (static
                // gravity, 10), both coordinates given (bits 8 and 9).
                XEvent e{};
                e.xclient.type = ClientMessage;
                e.xclient.window = target;
                e.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
                e.xclient.format = 32;
                e.xclient.data.l[0] = 10 | 1 << 8 | 1 << 9 | 2 << 12;
                e.xclient.data.l[1] = x;
                e.xclient.data.l[2] = y;
                XSendEvent(display, DefaultRootWindow(display), False,
                           SubstructureRedirectMask | SubstructureNotifyMask, &e);
            } else {
                XMoveWindow(display, target, x, y);
            }
            XFlush(display);
        } else if (step == "unmaximize") {
            const long ms = std::atol(next());
            const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
            const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
            const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
            const auto maximized = [&] {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                int found = 0;
                if (XGetWindowProperty(display, target, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                                       &data) == Success &&
                    type == XA_ATOM && format == 32) {
                    const auto* atoms = reinterpret_cast<unsigned long*>(data);
                    for (unsigned long k = 0; k < count; ++k) found += atoms[k] == vertical || atoms[k] == horizontal;
                }
                if (data != nullptr) XFree(data);
                return found == 2;
            };
            if (!wait_until(ms, maximized)) fail("the window was not shown maximized");
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = target;
            e.xclient.message_type = state;
            e.xclient.format = 32;
            e.xclient.data.l[0] = 0;  // remove
            e.xclient.data.l[1] = static_cast<long>(vertical);
            e.xclient.data.l[2] = static_cast<long>(horizontal);
            e.xclient.data.l[3] = 2;  // as the user asks it
            XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &e);
            XFlush(display);
        } else if (step == "grab") {
            const char* file = next();
            const Picture p = grab();
            std::ofstream out(file, std::ios::binary);
            out << "P6\n" << p.width << " " << p.height << "\n255\n";
            out.write(reinterpret_cast<const char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
        } else if (step == "ping") {
            const long ms = std::atol(next());
            const Window root = DefaultRootWindow(display);
            const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
            const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
            // The answer comes back to the root window.
            XSelectInput(display, root, SubstructureNotifyMask);
            static long stamp = 1000;
            const long sent = ++stamp;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = target;
            e.xclient.message_type = protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(ping);
            e.xclient.data.l[1] = sent;
            e.xclient.data.l[2] = static_cast<long>(target);
            XSendEvent(display, target, False, NoEventMask, &e);
            XFlush(display);
            const bool answered = wait_until(ms, [&] {
                while (XPending(display) > 0) {
                    XEvent got;
                    XNextEvent(display, &got);
                    if (got.type == ClientMessage && got.xclient.message_type == protocols &&
                        static_cast<Atom>(got.xclient.data.l[0]) == ping && got.xclient.data.l[1] == sent &&
                        static_cast<Window>(got.xclient.data.l[2]) == target) {
                        return true;
                    }
                }
                return false;
            });
            XSelectInput(display, root, NoEventMask);
            if (!answered) fail("the window did not answer a ping");
        } else if (step == "id") {
            std::ofstream(next()) << target << "\n";
        } else if (step == "transient") {
            const char* title = next();
            const long ms = std::atol(next());
            if (!wait_until(ms, [&] { return find_transient(DefaultRootWindow(display), title, target) != 0; })) {
                fail(std::string("no transient of the window titled ") + title);
            }
        } else if (step == "above") {
            const char* title = next();
            const long ms = std::atol(next());
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = target;
            e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;  // as the user asks it
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &e);
            XRaiseWindow(display, top_level(target));
            XFlush(display);
            const bool ok = wait_until(ms, [&] {
                const Window dialog = find_transient(DefaultRootWindow(display), title, target);
                return dialog != 0 && stacking_place(top_level(dialog)) > stacking_place(top_level(target));
            });
            if (!ok) fail(std::string("the window titled ") + title + " is not above the window");
        } else if (step == "absent") {
            const char* title = next();
            const long ms = std::atol(next());
            probing = true;  // windows that go while the tree is read
            const bool gone = wait_until(ms, [&] { return find_titled(DefaultRootWindow(display), title) == 0; });
            probing = false;
            if (!gone) fail(std::string("a window titled ") + title + " stayed");
        } else if (step == "gone") {
            const long ms = std::atol(next());
            if (!wait_until(ms, [&] { return !window_exists(target); })) fail("the window stayed");
        } else if (step == "sleep") {
            sleep_ms(std::atol(next()));
        } else {
            fail("unknown step " + step);
        }
    }
    XCloseDisplay(display);
    return 0;
}
