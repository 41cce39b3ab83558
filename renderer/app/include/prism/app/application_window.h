// The window the renderer draws into: the shell's SDL window, adopted, or a window of its
// own. When its listener asks for it, the window routes SDL events to the listener through
// an SDL event filter (chained to a filter installed before it). It switches between
// windowed and desktop full screen, detects the refresh rate of the display it is on and
// tells when it has moved; the present thread asks it through PresentWindow.
//
// The SDL calls go through WindowSystem so that the full-screen rules and the refresh-rate
// rounding run the same with a test's fake. Full-screen switches are posted to the thread
// that owns the window (SDL windows are changed on the main thread only).
#pragma once

#include "prism/queues/present_queue.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Prism {

struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The platform's window facilities.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual bool videoInitialized() = 0;
    virtual SDL_Window* createWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual bool screenSize(int32_t& width, int32_t& height) = 0;
    virtual bool isMaximized(SDL_Window* window) = 0;
    virtual WindowRect windowRect(SDL_Window* window) = 0;
    virtual void setDesktopFullScreen(SDL_Window* window, bool on) = 0;
    virtual void maximize(SDL_Window* window) = 0;
    // Moves and sizes the window to `rect` and shows it restored.
    virtual void restore(SDL_Window* window, const WindowRect& rect) = 0;
    // The display the window is on: false when it cannot be told.
    virtual bool displayOf(SDL_Window* window, int32_t& display) = 0;
    // The current mode's refresh rate in hertz (0: unknown) and whether it is interlaced.
    virtual bool displayMode(int32_t display, uint32_t& refreshRate, bool& interlaced) = 0;
    // The size in pixels the window's picture fills; 0 x 0 while it is minimised.
    virtual void clientSize(SDL_Window* window, uint32_t& width, uint32_t& height) = 0;
    virtual void getEventFilter(SDL_EventFilter* filter, void** userData) = 0;
    virtual void setEventFilter(SDL_EventFilter filter, void* userData) = 0;
};

// SDL's own.
std::unique_ptr<WindowSystem> sdlWindowSystem();

// The refresh rate of a display mode: doubled when interlaced, then 59 Hz becomes 60, 119
// becomes 120 (one more whenever the rate ends in 9).
uint32_t roundedRefreshRate(uint32_t frequency, bool interlaced);

class ApplicationWindow : public PresentWindow {
public:
    class Listener {
    public:
        virtual bool usesSDLEventFilter() = 0;
        virtual bool sdlEventFilter(SDL_Event* event) = 0;
        virtual bool windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
        virtual ~Listener() = default;
    };

    static constexpr int32_t kOwnWindowWidth = 1280;
    static constexpr int32_t kOwnWindowHeight = 720;

    SDL_Window* windowHandle = nullptr;
    Listener* listener = nullptr;
    // Written where the display is asked, read by the present and graphics threads.
    std::atomic<uint32_t> refreshRate{0};
    bool fullScreen = false;
    bool wasMaximized = false;
    int32_t lastX = 0x7FFFFFFF;
    int32_t lastY = 0x7FFFFFFF;
    SDL_Window* sdlWindow = nullptr;
    SDL_EventFilter previousFilter = nullptr;
    void* previousFilterData = nullptr;
    bool sdlFilterInstalled = false;
    WindowRect savedRect;
    // Whether this window opened the SDL window itself (it then destroys it).
    bool ownsWindow = false;
    // Runs work on the thread that owns the window; inline when not set.
    std::function<void(std::function<void()>)> postToWindowThread;

    explicit ApplicationWindow(std::unique_ptr<WindowSystem> system = sdlWindowSystem());
    ~ApplicationWindow() override;
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // Adopts the host's window. `threadId` names the thread that serves it (kept for the
    // record; events arrive through SDL's filter).
    void setup(SDL_Window* window, Listener* newListener, uint32_t threadId);
    // Opens a window of its own, 1280 x 720 centred on the primary screen.
    void setup(const char* title, Listener* newListener);
    void installEventFilterIfNeeded();
    void setFullScreen(bool on);
    // Asked by the present thread. With a window thread (`postToWindowThread`) the window and
    // display are queried there and their answers cached; the present thread then sees the
    // answers of the last query (a refresh rate or a move shows up a present later).
    void detectRefreshRate() override;
    uint32_t getRefreshRate() const override { return refreshRate.load(); }
    bool detectWindowMoved() override;
    // The window's client size for its swap chain (0 x 0 while minimised), asked by the
    // present thread. With a window thread it is the size the window thread last read (at
    // set-up and at each query), and the question posts a query; without one the window
    // system is asked.
    void clientSize(uint32_t& width, uint32_t& height) override;
    // On the window thread: reads the window's position, its client size and its display's
    // refresh rate into the cached answers.
    void queryWindowState();

    WindowSystem& system() { return *windowSystem; }
    // The filter SDL calls for each event.
    static int sdlEventFilterProc(void* userData, SDL_Event* event);

private:
    std::unique_ptr<WindowSystem> windowSystem;
    uint32_t hookedThreadId = 0;
    // The window's position as the window thread last read it.
    // x in the high half, y in the low one; `positionKnown` once it was read.
    std::atomic<uint64_t> knownPosition{0};
    std::atomic<bool> positionKnown{false};
    // The client size as the window thread last read it: width in the high half, height in
    // the low one.
    std::atomic<uint64_t> knownClientSize{0};
    // A query is posted to the window thread and has not run yet.
    std::atomic<bool> queryPosted{false};

    void postWindowQuery();
    void readRefreshRate();
    void readClientSize();

    void decideRouting();
    void applyFullScreen(bool on);
};

}  // namespace Prism
