/*
 * Wraps one SDL window, either adopted from the caller or created here, and tracks its full-screen
 * state, client size, position and refresh rate. A setup call comes first: it stores the listener
 * and window that installEventFilterIfNeeded later depends on. When postToWindowThread is set,
 * full-screen changes and later state reads are posted through it, and the getters answer from
 * atomics filled by the last finished query. Without it they ask the window directly on the
 * calling thread.
 */
#include "prism/app/application_window.h"

#include <SDL_vulkan.h>

#include <algorithm>
#include <cstdio>

namespace Prism {

namespace {

class SDLWindowSystem : public WindowSystem {
public:
    bool videoInitialized() override { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

    SDL_Window* createWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height) override {
        return SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_RESIZABLE);
    }

    bool screenSize(int32_t& width, int32_t& height) override {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) != 0) {
            return false;
        }
        width = bounds.w;
        height = bounds.h;
        return true;
    }

    bool isMaximized(SDL_Window* window) override {
        return (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
    }

    // Turns SDL's position and size into edges: position (100, 50) with size 800x600 gives right
    // 900 and bottom 650. restore() subtracts the edges again to recover the size.
    WindowRect windowRect(SDL_Window* window) override {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &w, &h);
        return WindowRect{x, y, x + w, y + h};
    }

    void setDesktopFullScreen(SDL_Window* window, bool on) override {
        SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

    void maximize(SDL_Window* window) override { SDL_MaximizeWindow(window); }

    // Leaves the maximized or minimized state first, so that the position and size set afterwards
    // apply to a normal window.
    void restore(SDL_Window* window, const WindowRect& rect) override {
        SDL_RestoreWindow(window);
        SDL_SetWindowPosition(window, rect.left, rect.top);
        SDL_SetWindowSize(window, rect.right - rect.left, rect.bottom - rect.top);
    }

    bool displayOf(SDL_Window* window, int32_t& display) override {
        display = SDL_GetWindowDisplayIndex(window);
        return display >= 0;
    }

    bool displayMode(int32_t display, uint32_t& rate, bool& interlaced) override {
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(display, &mode) != 0) {
            return false;
        }
        // SDL reports 0 for an unspecified rate, and that passes through as 0.
        rate = mode.refresh_rate > 0 ? uint32_t(mode.refresh_rate) : 0;
        interlaced = false;  // SDL reports progressive rates
        return true;
    }

    void clientSize(SDL_Window* window, uint32_t& width, uint32_t& height) override {
        width = 0;
        height = 0;
        // A minimized window reports 0x0, whatever its drawable size would be.
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) {
            return;
        }
        int w = 0;
        int h = 0;
        // This is the size in pixels, which on a high-DPI display can be larger than the
        // SDL_GetWindowSize result used by windowRect().
        SDL_Vulkan_GetDrawableSize(window, &w, &h);
        width = uint32_t(std::max(w, 0));
        height = uint32_t(std::max(h, 0));
    }

    void getEventFilter(SDL_EventFilter* filter, void** userData) override {
        // SDL returns false when no filter is set. Clearing both outputs then gives callers a null
        // filter they can test for or hand back to setEventFilter().
        if (SDL_GetEventFilter(filter, userData) == SDL_FALSE) {
            *filter = nullptr;
            *userData = nullptr;
        }
    }

    void setEventFilter(SDL_EventFilter filter, void* userData) override { SDL_SetEventFilter(filter, userData); }
};

}  // namespace

std::unique_ptr<WindowSystem> sdlWindowSystem() { return std::make_unique<SDLWindowSystem>(); }

// Doubles an interlaced rate, then lifts a rate ending in 9 to the next ten: 59 becomes 60, 119
// becomes 120, and interlaced 30 becomes 60. The doubling comes first, so interlaced 59 gives 118
// and is not lifted.
uint32_t roundedRefreshRate(uint32_t frequency, bool interlaced) {
    uint32_t rate = interlaced ? frequency * 2 : frequency;
    if (rate % 10 == 9) {
        rate++;
    }
    return rate;
}

ApplicationWindow::ApplicationWindow(std::unique_ptr<WindowSystem> system) : windowSystem(std::move(system)) {}

ApplicationWindow::~ApplicationWindow() {
    // The installed filter carries a pointer to this object, so it has to be replaced before the
    // object goes away.
    if (sdlFilterInstalled) {
        windowSystem->setEventFilter(previousFilter, previousFilterData);
        sdlFilterInstalled = false;
    }
    // An adopted window stays alive, because ownsWindow is set only by the setup that creates one.
    if (ownsWindow && sdlWindow != nullptr) {
        SDL_DestroyWindow(sdlWindow);
    }
}

// Sets sdlWindow for an adopted handle, which installEventFilterIfNeeded() requires. It does so
// only if the listener wants the SDL filter and SDL video is running. A window created here
// already has sdlWindow set and is left as it is.
void ApplicationWindow::decideRouting() {
    if (listener == nullptr || !listener->usesSDLEventFilter()) {
        return;
    }
    if (sdlWindow != nullptr) {
        return;
    }
    // The adopted handle is the SDL window itself; events reach the listener through the
    // SDL filter once it is installed. There is no message hook on this platform.
    if (windowHandle != nullptr && windowSystem->videoInitialized()) {
        sdlWindow = windowHandle;
    }
}

void ApplicationWindow::setup(SDL_Window* window, Listener* newListener, uint32_t threadId) {
    windowHandle = window;
    listener = newListener;
    hookedThreadId = threadId;
    // Reads listener and windowHandle, so both must be assigned before this call.
    decideRouting();
    readClientSize();
}

void ApplicationWindow::setup(const char* title, Listener* newListener) {
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    windowSystem->screenSize(screenWidth, screenHeight);
    // Centres the window on the display: half of the space left over goes on each side.
    const int32_t left = (screenWidth - kOwnWindowWidth) / 2;
    const int32_t top = (screenHeight - kOwnWindowHeight) / 2;
    sdlWindow = windowSystem->createWindow(title, left, top, kOwnWindowWidth, kOwnWindowHeight);
    ownsWindow = sdlWindow != nullptr;
    windowHandle = sdlWindow;
    listener = newListener;
    decideRouting();
    readClientSize();
}

void ApplicationWindow::installEventFilterIfNeeded() {
    if (listener == nullptr || !listener->usesSDLEventFilter() || sdlFilterInstalled || sdlWindow == nullptr) {
        return;
    }
    // The previous filter is saved before it is replaced, for chaining in sdlEventFilterProc() and
    // for the destructor. The sdlFilterInstalled check above keeps a second call from saving our
    // own filter as the previous one, which would make the chain call itself.
    windowSystem->getEventFilter(&previousFilter, &previousFilterData);
    windowSystem->setEventFilter(&ApplicationWindow::sdlEventFilterProc, this);
    sdlFilterInstalled = true;
}

int ApplicationWindow::sdlEventFilterProc(void* userData, SDL_Event* event) {
    auto* window = static_cast<ApplicationWindow*>(userData);
    // SDL drops an event when the filter returns 0 and keeps it on 1. The listener is asked first,
    // and an event it consumes never reaches the previous filter.
    if (window->listener != nullptr && window->listener->sdlEventFilter(event)) {
        return 0;
    }
    if (window->previousFilter != nullptr) {
        return window->previousFilter(window->previousFilterData, event);
    }
    return 1;
}

void ApplicationWindow::setFullScreen(bool on) {
    if (postToWindowThread) {
        // The lambda captures this, so the object must outlive the posted call.
        postToWindowThread([this, on] { applyFullScreen(on); });
    } else {
        applyFullScreen(on);
    }
}

void ApplicationWindow::applyFullScreen(bool on) {
    // A repeated request stops here. Otherwise a second "on" would overwrite savedRect with the
    // full-screen rectangle.
    if (on == fullScreen) {
        return;
    }
    SDL_Window* window = windowHandle;
    if (window != nullptr) {
        if (on) {
            // Both values describe the windowed state, so they must be read before the switch to
            // full screen.
            wasMaximized = windowSystem->isMaximized(window);
            savedRect = windowSystem->windowRect(window);
            windowSystem->setDesktopFullScreen(window, true);
        } else {
            windowSystem->setDesktopFullScreen(window, false);
            if (wasMaximized) {
                windowSystem->maximize(window);
            } else {
                windowSystem->restore(window, savedRect);
            }
        }
    }
    fullScreen = on;
}

void ApplicationWindow::readRefreshRate() {
    int32_t display = 0;
    // On either failure below, refreshRate keeps its earlier value.
    if (windowHandle == nullptr || !windowSystem->displayOf(windowHandle, display)) {
        std::fprintf(stderr, "GetMonitorInfo failed.\n");
        return;
    }
    uint32_t frequency = 0;
    bool interlaced = false;
    if (!windowSystem->displayMode(display, frequency, interlaced)) {
        std::fprintf(stderr, "EnumDisplaySettings failed.\n");
        return;
    }
    refreshRate.store(roundedRefreshRate(frequency, interlaced));
}

void ApplicationWindow::readClientSize() {
    uint32_t width = 0;
    uint32_t height = 0;
    if (windowHandle != nullptr) {
        windowSystem->clientSize(windowHandle, width, height);
    }
    // Width and height share one 64-bit value, width in the upper half, so a reader on another
    // thread cannot pair a new width with an old height.
    knownClientSize.store(uint64_t(width) << 32 | height);
}

void ApplicationWindow::queryWindowState() {
    // Cleared before the reads, so a request arriving while they run posts a fresh query instead
    // of being lost.
    queryPosted.store(false);
    if (windowHandle == nullptr) {
        return;
    }
    const WindowRect rect = windowSystem->windowRect(windowHandle);
    // The inner uint32_t cast matters for negative coordinates: a top of -8 becomes 0xFFFFFFF8 and
    // stays in the lower half, where direct widening would set all the upper bits and destroy
    // left.
    knownPosition.store(uint64_t(uint32_t(rect.left)) << 32 | uint32_t(rect.top));
    // Set after the position is stored, so a reader that sees true also finds a real position.
    positionKnown.store(true);
    readClientSize();
    readRefreshRate();
}

void ApplicationWindow::clientSize(uint32_t& width, uint32_t& height) {
    width = 0;
    height = 0;
    if (windowHandle == nullptr) {
        return;
    }
    if (postToWindowThread) {
        postWindowQuery();
        // The query was only requested just now, so this size may come from an earlier query or
        // from setup. A resize shows up in a later call.
        const uint64_t size = knownClientSize.load();
        width = uint32_t(size >> 32);
        height = uint32_t(size);
        return;
    }
    windowSystem->clientSize(windowHandle, width, height);
}

void ApplicationWindow::postWindowQuery() {
    // exchange() returns the old flag, so only the caller that flips it from false posts, and
    // repeated calls do not pile up queries.
    if (!queryPosted.exchange(true)) {
        postToWindowThread([this] { queryWindowState(); });
    }
}

void ApplicationWindow::detectRefreshRate() {
    if (postToWindowThread) {
        postWindowQuery();
        return;
    }
    readRefreshRate();
}

// Compares the position with the one remembered by the last reported move, so each change is
// reported once. With posting, it returns false until the first query has finished, and a move may
// be noticed some calls late.
bool ApplicationWindow::detectWindowMoved() {
    if (windowHandle == nullptr) {
        return false;
    }
    int32_t x = 0;
    int32_t y = 0;
    if (postToWindowThread) {
        postWindowQuery();
        if (!positionKnown.load()) {
            return false;
        }
        const uint64_t position = knownPosition.load();
        x = int32_t(uint32_t(position >> 32));
        y = int32_t(uint32_t(position));
    } else {
        const WindowRect rect = windowSystem->windowRect(windowHandle);
        x = rect.left;
        y = rect.top;
    }
    if (x != lastX || y != lastY) {
        lastX = x;
        lastY = y;
        return true;
    }
    return false;
}

}  // namespace Prism
