// The application window over a fake window system: refresh-rate rounding and query
// failures, the full-screen restore rules, window moves, routing and the SDL filter chain.
#include "prism/app/application_window.h"

#include "rhi_testing/vulkan_env.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Prism::ApplicationWindow;
using Prism::WindowRect;

SDL_Window* const kWindow = reinterpret_cast<SDL_Window*>(0x1000);

struct FakeSystem : Prism::WindowSystem {
    struct State {
        bool video = true;
        bool maximized = false;
        WindowRect rect{100, 50, 740, 530};
        bool displayKnown = true;
        bool modeKnown = true;
        uint32_t rate = 60;
        bool interlaced = false;
        SDL_EventFilter filter = nullptr;
        void* filterData = nullptr;
        std::vector<std::string> calls;
        // Window and display queries made.
        int queries = 0;
        // The client size (0 x 0 while minimised) and the times it was asked.
        uint32_t clientWidth = 640;
        uint32_t clientHeight = 480;
        int sizeQueries = 0;
    };
    State* s;
    explicit FakeSystem(State* state) : s(state) {}

    bool videoInitialized() override { return s->video; }
    SDL_Window* createWindow(const char*, int32_t x, int32_t y, int32_t w, int32_t h) override {
        s->calls.push_back("create " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                           std::to_string(h));
        return nullptr;  // never destroyed by the window: it did not open one
    }
    bool screenSize(int32_t& w, int32_t& h) override {
        w = 1921;
        h = 1081;
        return true;
    }
    bool isMaximized(SDL_Window*) override { return s->maximized; }
    WindowRect windowRect(SDL_Window*) override {
        s->queries++;
        return s->rect;
    }
    void setDesktopFullScreen(SDL_Window*, bool on) override { s->calls.push_back(on ? "full" : "windowed"); }
    void maximize(SDL_Window*) override { s->calls.push_back("maximize"); }
    void restore(SDL_Window*, const WindowRect& r) override {
        s->calls.push_back("restore " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                           std::to_string(r.right) + "," + std::to_string(r.bottom));
    }
    bool displayOf(SDL_Window*, int32_t& display) override {
        display = 0;
        return s->displayKnown;
    }
    bool displayMode(int32_t, uint32_t& rate, bool& interlaced) override {
        s->queries++;
        rate = s->rate;
        interlaced = s->interlaced;
        return s->modeKnown;
    }
    void clientSize(SDL_Window*, uint32_t& width, uint32_t& height) override {
        s->sizeQueries++;
        width = s->clientWidth;
        height = s->clientHeight;
    }
    void getEventFilter(SDL_EventFilter* filter, void** data) override {
        *filter = s->filter;
        *data = s->filterData;
    }
    void setEventFilter(SDL_EventFilter filter, void* data) override {
        s->filter = filter;
        s->filterData = data;
    }
};

struct FakeListener : ApplicationWindow::Listener {
    bool developer = true;
    std::function<bool(SDL_Event*)> consume = [](SDL_Event*) { return false; };
    bool usesSDLEventFilter() override { return developer; }
    bool sdlEventFilter(SDL_Event* event) override { return consume(event); }
    bool windowMessageFilter(uint32_t, uint64_t, int64_t) override { return false; }
};

std::unique_ptr<ApplicationWindow> adopted(FakeSystem::State& state, FakeListener& listener) {
    auto window = std::make_unique<ApplicationWindow>(std::make_unique<FakeSystem>(&state));
    window->setup(kWindow, &listener, 7);
    return window;
}

TEST(ApplicationWindowTest, RefreshRateRounding) {
    struct Case {
        uint32_t rate;
        bool interlaced;
        uint32_t expected;
    };
    const Case cases[] = {{59, false, 60}, {29, false, 30}, {60, false, 60},  {30, true, 60},
                          {239, false, 240}, {119, false, 120}, {143, false, 143}, {0, false, 0}};
    FakeSystem::State state;
    FakeListener listener;
    auto window = adopted(state, listener);
    for (const Case& c : cases) {
        state.rate = c.rate;
        state.interlaced = c.interlaced;
        window->detectRefreshRate();
        EXPECT_EQ(window->getRefreshRate(), c.expected) << c.rate;
    }
}

TEST(ApplicationWindowTest, FailedQueriesKeepTheOldRate) {
    FakeSystem::State state;
    FakeListener listener;
    auto window = adopted(state, listener);
    state.rate = 144;
    window->detectRefreshRate();
    state.rate = 60;

    state.displayKnown = false;
    testing::internal::CaptureStderr();
    window->detectRefreshRate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GetMonitorInfo failed.\n");
    EXPECT_EQ(window->getRefreshRate(), 144u);

    state.displayKnown = true;
    state.modeKnown = false;
    testing::internal::CaptureStderr();
    window->detectRefreshRate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "EnumDisplaySettings failed.\n");
    EXPECT_EQ(window->getRefreshRate(), 144u);
}

TEST(ApplicationWindowTest, FullScreenRestoresTheWindowAsItWas) {
    FakeSystem::State state;
    FakeListener listener;
    auto window = adopted(state, listener);

    // A normal window comes back to its rectangle; entering twice does nothing more.
    window->setFullScreen(true);
    state.rect = WindowRect{0, 0, 1920, 1080};
    window->setFullScreen(true);
    window->setFullScreen(false);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"full", "windowed", "restore 100,50,740,530"}));
    EXPECT_FALSE(window->fullScreen);

    // A maximised one comes back maximised.
    state.calls.clear();
    state.maximized = true;
    window->setFullScreen(true);
    window->setFullScreen(false);
    window->setFullScreen(false);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"full", "windowed", "maximize"}));
}

TEST(ApplicationWindowTest, FullScreenSwitchesRunOnTheWindowThread) {
    FakeSystem::State state;
    FakeListener listener;
    auto window = adopted(state, listener);
    std::vector<std::function<void()>> posted;
    window->postToWindowThread = [&](std::function<void()> work) { posted.push_back(std::move(work)); };
    window->setFullScreen(true);
    EXPECT_TRUE(state.calls.empty());
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    EXPECT_EQ(state.calls, (std::vector<std::string>{"full"}));
    EXPECT_TRUE(window->fullScreen);
}

TEST(ApplicationWindowTest, MovesAreToldOnce) {
    FakeSystem::State state;
    FakeListener listener;
    auto window = adopted(state, listener);
    EXPECT_TRUE(window->detectWindowMoved());
    EXPECT_FALSE(window->detectWindowMoved());
    state.rect.top = 51;
    EXPECT_TRUE(window->detectWindowMoved());
    state.rect.right = 900;  // a resize alone is no move
    EXPECT_FALSE(window->detectWindowMoved());
    state.rect.left = 101;  // a move along x alone is one
    EXPECT_TRUE(window->detectWindowMoved());
    EXPECT_FALSE(window->detectWindowMoved());
}

// With a window thread, the present thread's questions are answered from what the window
// thread last read: they never call the window system themselves.
TEST(ApplicationWindowTest, WithAWindowThreadTheAnswersComeFromItsQueries) {
    FakeSystem::State state;
    FakeListener listener;
    auto window = adopted(state, listener);
    std::vector<std::function<void()>> posted;
    window->postToWindowThread = [&](std::function<void()> work) { posted.push_back(std::move(work)); };
    const auto runPosted = [&] {
        std::vector<std::function<void()>> batch;
        batch.swap(posted);
        for (auto& work : batch) work();
    };
    state.queries = 0;
    state.rate = 144;
    EXPECT_FALSE(window->detectWindowMoved());  // nothing read yet
    window->detectRefreshRate();
    EXPECT_EQ(state.queries, 0);
    EXPECT_EQ(posted.size(), 1u);  // one query for both questions

    runPosted();
    EXPECT_GT(state.queries, 0);
    EXPECT_EQ(window->getRefreshRate(), 144u);
    state.queries = 0;
    EXPECT_TRUE(window->detectWindowMoved());
    EXPECT_FALSE(window->detectWindowMoved());
    runPosted();
    EXPECT_FALSE(window->detectWindowMoved());
    state.rect.top = 51;
    state.rate = 60;
    runPosted();
    EXPECT_TRUE(window->detectWindowMoved());
    EXPECT_EQ(window->getRefreshRate(), 60u);
    EXPECT_EQ(state.queries, 4);  // two reads on the window thread, none elsewhere
    // The position read there comes back whole, left and top apart, negative ones too.
    EXPECT_EQ(window->lastX, 100);
    EXPECT_EQ(window->lastY, 51);
    state.rect.left = -1200;
    state.rect.top = -7;
    runPosted();
    EXPECT_TRUE(window->detectWindowMoved());
    EXPECT_EQ(window->lastX, -1200);
    EXPECT_EQ(window->lastY, -7);
}

// A window given no handle never moves, and without a listener nothing is routed.
TEST(ApplicationWindowTest, WithoutAHandleOrListenerNothingIsAsked) {
    FakeSystem::State state;
    ApplicationWindow window(std::make_unique<FakeSystem>(&state));
    window.setup(nullptr, nullptr, 7);
    EXPECT_FALSE(window.detectWindowMoved());
    EXPECT_EQ(state.queries, 0);
    EXPECT_EQ(window.lastX, 0x7FFFFFFF);

    ApplicationWindow unheard(std::make_unique<FakeSystem>(&state));
    unheard.setup(kWindow, nullptr, 7);
    EXPECT_EQ(unheard.sdlWindow, nullptr);
}

int previousFilterCalls = 0;
int previousFilter(void* data, SDL_Event*) {
    previousFilterCalls++;
    return *static_cast<int*>(data);
}

TEST(ApplicationWindowTest, TheFilterChainsToTheOneBeforeIt) {
    FakeSystem::State state;
    int previousAnswer = 0;
    state.filter = &previousFilter;
    state.filterData = &previousAnswer;
    FakeListener listener;
    listener.consume = [](SDL_Event* e) { return e->type == SDL_KEYDOWN; };
    {
        auto window = adopted(state, listener);
        EXPECT_EQ(window->sdlWindow, kWindow);
        window->installEventFilterIfNeeded();
        ASSERT_EQ(state.filter, &ApplicationWindow::sdlEventFilterProc);
        window->installEventFilterIfNeeded();  // once only
        EXPECT_EQ(window->previousFilter, &previousFilter);

        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        previousFilterCalls = 0;
        EXPECT_EQ(state.filter(state.filterData, &key), 0);  // consumed: dropped
        EXPECT_EQ(previousFilterCalls, 0);
        EXPECT_EQ(state.filter(state.filterData, &motion), 0);  // the previous filter's answer
        previousAnswer = 1;
        EXPECT_EQ(state.filter(state.filterData, &motion), 1);
        EXPECT_EQ(previousFilterCalls, 2);
    }
    // Destruction puts the previous filter back.
    EXPECT_EQ(state.filter, &previousFilter);
    EXPECT_EQ(state.filterData, &previousAnswer);

    // Without a previous filter unconsumed events are kept.
    FakeSystem::State alone;
    auto window = adopted(alone, listener);
    window->installEventFilterIfNeeded();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_EQ(alone.filter(alone.filterData, &motion), 1);
}

TEST(ApplicationWindowTest, NoRoutingWithoutDeveloperModeOrVideo) {
    FakeSystem::State state;
    FakeListener listener;
    listener.developer = false;
    auto window = adopted(state, listener);
    window->installEventFilterIfNeeded();
    EXPECT_EQ(window->sdlWindow, nullptr);
    EXPECT_EQ(state.filter, nullptr);
    // Developer mode switched on later finds no SDL window to filter for.
    listener.developer = true;
    window->installEventFilterIfNeeded();
    EXPECT_EQ(state.filter, nullptr);

    FakeSystem::State noVideo;
    noVideo.video = false;
    auto other = adopted(noVideo, listener);
    EXPECT_EQ(other->sdlWindow, nullptr);
}

// Over an SDL window the filter waits for a listener that asks for it: none without a
// listener, none while the listener does not use it, installed once it does.
TEST(ApplicationWindowTest, TheFilterWaitsForAListenerThatUsesIt) {
    FakeSystem::State state;
    FakeListener listener;
    auto window = adopted(state, listener);
    ASSERT_EQ(window->sdlWindow, kWindow);
    listener.developer = false;
    window->installEventFilterIfNeeded();
    EXPECT_EQ(state.filter, nullptr);
    EXPECT_FALSE(window->sdlFilterInstalled);
    window->listener = nullptr;
    window->installEventFilterIfNeeded();
    EXPECT_EQ(state.filter, nullptr);
    EXPECT_FALSE(window->sdlFilterInstalled);
    window->listener = &listener;
    listener.developer = true;
    window->installEventFilterIfNeeded();
    EXPECT_EQ(state.filter, &ApplicationWindow::sdlEventFilterProc);
    EXPECT_EQ(state.filterData, window.get());
    EXPECT_TRUE(window->sdlFilterInstalled);
}

TEST(ApplicationWindowTest, AnOwnWindowIsCentredOnThePrimaryScreen) {
    FakeSystem::State state;
    FakeListener listener;
    ApplicationWindow window(std::make_unique<FakeSystem>(&state));
    window.setup("Prism", &listener);
    // (1921 - 1280) / 2 and (1081 - 720) / 2, rounded toward zero.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"create 320,180 1280x720"}));
    EXPECT_FALSE(window.ownsWindow);
}

// The swap chain's question about the client size: with a window thread, answered from what
// the window read at set-up and at each query on the window thread (a resize or a minimise
// shows up a present later); without one, asked of the window system.
TEST(ApplicationWindowTest, TheClientSizeComesFromTheWindowThread) {
    FakeSystem::State state;
    FakeListener listener;
    auto window = adopted(state, listener);
    EXPECT_EQ(state.sizeQueries, 1);  // read at set-up
    std::vector<std::function<void()>> posted;
    window->postToWindowThread = [&](std::function<void()> work) { posted.push_back(std::move(work)); };
    const auto asked = [&] {
        uint32_t width = 1;
        uint32_t height = 1;
        window->clientSize(width, height);
        return std::pair{width, height};
    };
    state.sizeQueries = 0;
    state.clientWidth = 800;
    state.clientHeight = 600;
    EXPECT_EQ(asked(), (std::pair{640u, 480u}));
    EXPECT_EQ(asked(), (std::pair{640u, 480u}));
    EXPECT_EQ(state.sizeQueries, 0);
    ASSERT_EQ(posted.size(), 1u);  // one query until it has run
    posted[0]();
    posted.clear();
    EXPECT_EQ(state.sizeQueries, 1);
    EXPECT_EQ(asked(), (std::pair{800u, 600u}));
    state.clientWidth = state.clientHeight = 0;  // minimised
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    EXPECT_EQ(asked(), (std::pair{0u, 0u}));

    window->postToWindowThread = nullptr;
    state.clientWidth = 1024;
    state.clientHeight = 768;
    EXPECT_EQ(asked(), (std::pair{1024u, 768u}));
    EXPECT_EQ(state.sizeQueries, 3);
}

// SDL's own window system on the window of a private Xvfb server (1024 x 768): what it
// creates, reads back, moves and sizes is the window SDL reports.
TEST(SDLWindowSystemTest, WindowsAreMadeReadAndRestoredThroughSDL) {
    rhi_testing::XvfbServer xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start(&error)) << error;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::unique_ptr<Prism::WindowSystem> system = Prism::sdlWindowSystem();
    EXPECT_FALSE(system->videoInitialized());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_TRUE(system->videoInitialized());

    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(system->screenSize(width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);

    SDL_Window* window = system->createWindow("sdl", 30, 40, 300, 200);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_STREQ(SDL_GetWindowTitle(window), "sdl");
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
    const auto rectIs = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        const WindowRect r = system->windowRect(window);
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(r.top, top);
        EXPECT_EQ(r.right, right);
        EXPECT_EQ(r.bottom, bottom);
    };
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    rectIs(30, 40, 330, 240);
    EXPECT_FALSE(system->isMaximized(window));

    system->restore(window, WindowRect{50, 60, 450, 310});
    rectIs(50, 60, 450, 310);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 250);
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    system->clientSize(window, clientWidth, clientHeight);
    EXPECT_EQ(clientWidth, 400u);
    EXPECT_EQ(clientHeight, 250u);

    int32_t display = -1;
    EXPECT_TRUE(system->displayOf(window, display));
    EXPECT_EQ(display, 0);
    uint32_t rate = 12345;
    bool interlaced = true;
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    EXPECT_TRUE(system->displayMode(0, rate, interlaced));
    EXPECT_EQ(rate, mode.refresh_rate > 0 ? uint32_t(mode.refresh_rate) : 0u);
    EXPECT_FALSE(interlaced);
    EXPECT_FALSE(system->displayMode(5, rate, interlaced));  // no such display

    // The event filter set is the one read back; none set reads as none.
    SDL_EventFilter filter = previousFilter;
    void* data = &display;
    system->getEventFilter(&filter, &data);
    EXPECT_EQ(filter, nullptr);
    EXPECT_EQ(data, nullptr);
    system->setEventFilter(previousFilter, &rate);
    system->getEventFilter(&filter, &data);
    EXPECT_EQ(filter, previousFilter);
    EXPECT_EQ(data, &rate);
    system->setEventFilter(nullptr, nullptr);

    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
