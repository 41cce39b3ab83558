#include "window/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/shell_services.h"
#include "common/startup_options.h"
#include "input/ports.h"
#include "platform/file_dialog.h"
#include "window/exit_with_message.h"
#include "window/window_state.h"

namespace bmk {
namespace {
SDL_Window* the_window = nullptr;  // written once on the main thread

// Where a window opened at a saved position was asked to go, until its window manager has
// framed it (main thread only). The saved position is the client area's, as SDL reports it;
// a window manager that honours a new window's position puts its frame there (X11's
// north-west gravity), so the client area came out lower and to the right by the frame's
// borders at every start, and the window crept down the screen by its title bar each time.
// Once the frame's borders are known, a window found exactly that far off is moved back,
// through SDL, which places the client area. A window that opens maximized or full screen
// is looked at once it is first seen in a normal state: its window manager then puts it
// back at the place it was made at.
struct Placement {
    bool pending = false;
    int x = 0;
    int y = 0;
    uint64_t until_ms = 0;  // 0 until first seen in a normal state; a later move is the user's own
};
Placement placement;
// A window manager frames a new window at once; this is generous for a busy machine.
constexpr uint64_t kPlacementMs = 15000;

// Xlib's own answer to a display that goes away (its X server ended, its connection
// broke) is exit(), from inside whatever call noticed it: the exit handlers and static
// destructors then run while the game, renderer and driver threads still run, and the
// driver was seen to crash in its shader compiler under them. The program ends here
// instead, with one line and status 1, as it ends on other fatal conditions.
int on_display_lost(void*) {
    std::fprintf(stderr, "[bmk] the display has gone away, quitting\n");
    shell_services().end_process(1);
    return 0;  // not reached
}

void watch_for_a_lost_display() {
    // SDL loads Xlib itself; the handler is set in that same library, when it is loaded.
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetIOErrorHandler"))) set(on_display_lost);
    ::dlclose(xlib);  // SDL still holds it
}

// With no display to open, SDL falls back to a window that is drawn nowhere; the game
// would then run with no picture, saying only that the renderer has no surface. Unless
// that driver was asked for, the start ends as a failed SDL start does.
bool window_is_shown_nowhere(const char* driver) {
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || std::strcmp(asked, driver) != 0;
}
}

WindowShared& window_shared() {
    static WindowShared shared;
    return shared;
}

uint64_t init_sdl_video() {
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, startup_options().hidden ? "0" : "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        exit_with_message(std::string("Failed to initialize SDL2: ") + SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (window_is_shown_nowhere(driver)) {
        const char* display = std::getenv("DISPLAY");
        std::string text = std::string("Failed to initialize SDL2: no display could be opened (DISPLAY is ") +
                           (display ? "\"" + std::string(display) + "\"" : "not set");
        // SDL does not say why; a connection needs a socket, and a process that can make
        // none (no descriptor left) is told so.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0) text += std::string("; ") + std::strerror(errno);
        if (probe >= 0) ::close(probe);
        exit_with_message(text + ")");
    }
    if (driver && std::strcmp(driver, "x11") == 0) watch_for_a_lost_display();
    std::fprintf(stdout, "SDL video driver: %s\n", driver ? driver : "");
    return 0;
}

WindowHandle create_main_window(uint64_t) {
    const ShellServices& services = shell_services();
    const WindowGeometry geometry = services.saved_window_geometry();
    const bool hidden = startup_options().hidden;
    // The renderer draws into the window through a Vulkan surface.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    const int x = geometry.has_position ? geometry.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = geometry.has_position ? geometry.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    SDL_Window* window = SDL_CreateWindow(kProductName, x, y, geometry.width, geometry.height, flags);
    // A video driver without Vulkan still gets its window; the renderer's set-up then
    // reports that it has no graphics API.
    if (!window) {
        window = SDL_CreateWindow(kProductName, x, y, geometry.width, geometry.height, flags & ~SDL_WINDOW_VULKAN);
    }
    if (!window) exit_with_message(std::string("Failed to create window: ") + SDL_GetError());
    the_window = window;
    if (!hidden && geometry.maximized && !services.window_mode_is_fullscreen()) SDL_MaximizeWindow(window);
    placement = Placement{};
    if (geometry.has_position && !hidden) placement = Placement{true, geometry.x, geometry.y, 0};

    WindowHandle handle;
    handle.window = window;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info)) {
        switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
            case SDL_SYSWM_X11:
                handle.native_window = static_cast<uintptr_t>(info.info.x11.window);
                handle.native_display = info.info.x11.display;
                // File dialogs are put over the window and kept above it.
                platform::FileDialog::set_parent_window(info.info.x11.window);
                break;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
            case SDL_SYSWM_WAYLAND:
                handle.native_window = reinterpret_cast<uintptr_t>(info.info.wl.surface);
                handle.native_display = info.info.wl.display;
                break;
#endif
            default:
                break;
        }
    }

    init_input();
    services.init_capture_schedule();
    services.set_render_only_near_captures(startup_options().speed_multiplier >= 2);
    services.init_menus(window, !unattended_run());

    handle.thread_id = static_cast<uint32_t>(::gettid());
    return handle;
}

void settle_window_placement() {
    if (!placement.pending || the_window == nullptr) return;
    const Uint32 flags = SDL_GetWindowFlags(the_window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED |
                 SDL_WINDOW_HIDDEN)) {
        return;
    }
    const uint64_t now = SDL_GetTicks64();
    if (placement.until_ms == 0) placement.until_ms = now + kPlacementMs;
    if (now > placement.until_ms) {
        placement.pending = false;
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(the_window, &top, &left, &bottom, &right) != 0 || (top == 0 && left == 0)) return;
    // Anywhere else, the window may not have had its frame's move yet; it is looked at again
    // at its next event.
    int x = 0, y = 0;
    SDL_GetWindowPosition(the_window, &x, &y);
    if (x != placement.x + left || y != placement.y + top) return;
    placement.pending = false;
    // The frame stays on its screen: a client area saved at the screen's edge (the window
    // moved there without a frame, or a window.json written by hand) would put the title
    // bar above it, out of the user's reach. The frame then goes to that edge.
    int to_x = placement.x, to_y = placement.y;
    SDL_Rect screen;
    const int display = SDL_GetWindowDisplayIndex(the_window);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &screen) == 0) {
        to_x = std::max(to_x, screen.x + left);
        to_y = std::max(to_y, screen.y + top);
    }
    if (to_x != x || to_y != y) SDL_SetWindowPosition(the_window, to_x, to_y);
}

SDL_Window* main_window() { return the_window; }

bool window_focused() { return window_shared().focused.load(); }

void set_main_window_for_tests(SDL_Window* window) { the_window = window; }

}  // namespace bmk
