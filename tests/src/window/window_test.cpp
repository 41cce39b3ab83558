#include <gtest/gtest.h>
#include <dlfcn.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <fcntl.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>

#include <random>
#include <set>
#include <thread>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "common/activity_counters.h"
#include "common/environment.h"
#include "window/exit_with_message.h"
#include "common/shell_services.h"
#include "common/startup_options.h"
#include "input/ports.h"
#include "log/log_file.h"
#include "menus/binding_capture.h"
#include "menus/menu_layer.h"
#include "menus/render_hooks.h"
#include "renderer/main_thread_work.h"
#include "savestate/requests.h"
#include "shell_test_support.h"
#include "window/window.h"
#include "window/window_state.h"
#include "rhi_testing/vulkan_env.h"

// Last: it brings in Xlib, whose macros (None, Status) would meet the names above.
#include <SDL2/SDL_syswm.h>

// SDL_ShowSimpleMessageBox is taken from the SDL library at run time; this definition stands
// in for it while a test asks, and writes what it was asked to show to stderr instead of
// waiting for a click on a display the tests don't have.
// With g_box_signal set, the box stands for one SDL draws in this process, which no signal
// closes: it sends itself that signal and then holds its thread.
std::atomic<bool> g_record_message_boxes{false};
std::atomic<int> g_box_signal{0};

extern "C" int SDL_ShowSimpleMessageBox(Uint32 flags, const char* title, const char* message, SDL_Window* window) {
    using Show = int (*)(Uint32, const char*, const char*, SDL_Window*);
    static const auto real = reinterpret_cast<Show>(dlsym(RTLD_NEXT, "SDL_ShowSimpleMessageBox"));
    if (const int signal = g_box_signal.load(); signal != 0) {
        raise(signal);
        for (;;) pause();
    }
    if (!g_record_message_boxes.load()) return real(flags, title, message, window);
    std::fprintf(stderr, "<box flags=%u window=%s>%s|%s\n", unsigned(flags), window ? "set" : "none", title, message);
    return 0;
}

// SDL_GetTicks64 likewise: while a test sets a time, the shell's calls read that time.
std::atomic<bool> g_fake_ticks{false};
std::atomic<Uint64> g_ticks{0};

extern "C" Uint64 SDL_GetTicks64(void) {
    using Ticks = Uint64 (*)();
    static const auto real = reinterpret_cast<Ticks>(dlsym(RTLD_NEXT, "SDL_GetTicks64"));
    return g_fake_ticks.load() ? g_ticks.load() : real();
}

namespace bmk {
namespace {

using test::count_of;

// Records what the tick asks of its neighbours.
struct Recorder {
    int toggles = 0;
    int quits = 0;
    int menu_events = 0;
    int drives = 0;
    int captures = 0;
    bool started = false;
    bool busy = false;
    bool steps_loaded = false;
    bool steps_finished = false;
    bool capture_pending = false;
    bool paused = false;
    bool queued = true;  // what a request answers
    std::vector<std::string> saves;  // file names, "!" suffix when quiet
    std::vector<std::string> loads;
    std::vector<std::pair<std::string, bool>> toasts;
    SaveStateResult result;
    std::vector<bool> menus_with_launcher;
    int capture_schedules = 0;
    std::vector<bool> render_only_near_captures;
    std::string waiting;  // the request still waiting that no caller takes
    int resumes = 0;

    ShellServices services() {
        ShellServices s;
        s.is_game_started = [this] { return started; };
        s.quit_game = [this] { ++quits; };
        s.toggle_fullscreen = [this] { ++toggles; };
        s.menu_event_hook = [this](const SDL_Event&) { ++menu_events; };
        s.drive_menus = [this] { ++drives; };
        s.capture_window = [this](SDL_Window*) { ++captures; };
        s.quicksave_path = [] { return std::filesystem::path("/data/states/quicksave.bmkstate"); };
        s.request_save_state = [this](const std::filesystem::path& path, const SaveCondition& c, bool quiet) {
            EXPECT_EQ(c.address, 0u);
            EXPECT_EQ(c.width, 32u);
            EXPECT_EQ(c.value, 0u);
            saves.push_back(path.string() + (quiet ? "!" : ""));
            return queued;
        };
        s.request_load_state = [this](const std::filesystem::path& path) {
            loads.push_back(path.string());
            return queued;
        };
        s.game_paused = [this] { return paused; };
        s.save_state_busy = [this] { return busy; };
        s.save_state_last_result = [this] { return result; };
        s.show_toast = [this](const std::string& text, bool error) { toasts.emplace_back(text, error); };
        s.steps_loaded = [this] { return steps_loaded; };
        s.steps_finished = [this] { return steps_finished; };
        s.capture_pending = [this] { return capture_pending; };
        s.steps_exit_code = [] { return 5; };
        s.init_menus = [this](SDL_Window*, bool with_launcher) { menus_with_launcher.push_back(with_launcher); };
        s.init_capture_schedule = [this] { ++capture_schedules; };
        s.set_render_only_near_captures = [this](bool only) { render_only_near_captures.push_back(only); };
        s.untaken_request_pending = [this] { return waiting; };
        s.resume_game = [this] {
            ++resumes;
            paused = false;
        };
        return s;
    }
};

class WindowTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        init_sdl(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        set_shell_services(recorder.services());
    }

    // One tick, its stderr returned.
    std::string tick() {
        testing::internal::CaptureStderr();
        pump_host_events(0);
        return testing::internal::GetCapturedStderr();
    }

    static void push_key(SDL_Keycode key, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        event.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&event);
    }

    static void push_window_event(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        SDL_PushEvent(&event);
    }

    // VIs of game time (the game must be started).
    static void run_game_seconds(double seconds) {
        testing::internal::CaptureStderr();  // the game-start line
        for (int i = 0; i < static_cast<int>(seconds * 60.0 + 0.5); ++i) count_game_vi();
        testing::internal::GetCapturedStderr();
    }

    Recorder recorder;
};

// The renderer's work for the main thread (window changes) runs in the next tick, once.
TEST_F(WindowTest, ATickRunsTheWorkPostedForTheMainThread) {
    int owner = 0;
    int runs = 0;
    renderer::post_main_thread_work(&owner, [&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    tick();
    EXPECT_EQ(runs, 1);
    tick();
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowTest, HotkeysToggleFullScreenAndQueueQuickSaves) {
    push_key(SDLK_RETURN, KMOD_LALT);
    push_key(SDLK_F11);
    push_key(SDLK_RETURN);
    push_key(SDLK_a, KMOD_LALT);  // Alt with another key: nothing
    push_key(SDLK_RETURN, KMOD_RALT);
    push_key(SDLK_F5);  // before the game starts (on the launcher): no request, a line and a notice
    push_key(SDLK_F7);
    EXPECT_EQ(tick(), "[bmk] save state: quick save not made: the game has not started\n"
                      "[bmk] save state: quick load not made: the game has not started\n");
    EXPECT_EQ(recorder.toggles, 3);
    EXPECT_TRUE(recorder.saves.empty());
    EXPECT_TRUE(recorder.loads.empty());
    EXPECT_EQ(recorder.toasts, (std::vector<std::pair<std::string, bool>>{{"Save state: start the game first", false},
                                                                         {"Save state: start the game first", false}}));
    EXPECT_EQ(recorder.menu_events, 7) << "the menus see every event";
    recorder.toasts.clear();
    recorder.steps_loaded = true;  // a step script's run: the line alone
    push_key(SDLK_F5);
    push_key(SDLK_F5, KMOD_NONE, true);
    EXPECT_EQ(tick(), "[bmk] save state: quick save not made: the game has not started\n");
    EXPECT_TRUE(recorder.toasts.empty());
    recorder.steps_loaded = false;

    recorder.started = true;
    push_key(SDLK_F5);
    push_key(SDLK_F5, KMOD_NONE, true);  // held down: repeats are ignored
    push_key(SDLK_F7);
    push_key(SDLK_F6);  // no hotkey
    push_key(SDLK_RETURN, KMOD_RALT, true);
    tick();
    EXPECT_EQ(recorder.saves, std::vector<std::string>{"/data/states/quicksave.bmkstate"});
    EXPECT_EQ(recorder.loads, std::vector<std::string>{"/data/states/quicksave.bmkstate"});
    EXPECT_EQ(recorder.toggles, 3);
    EXPECT_TRUE(recorder.toasts.empty());
    EXPECT_EQ(recorder.drives, 3);
    EXPECT_EQ(recorder.captures, 3);
}

TEST_F(WindowTest, ControllersPluggedInReachTheirPortsThroughTheTick) {
    testing::internal::CaptureStderr();
    init_input();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(shared_port_input(1).connected);
    test::VirtualPad first("First Pad");
    test::VirtualPad second("Second Pad");
    std::string log = tick();
    EXPECT_NE(log.find("[bmk] input: \"Second Pad\" -> port 2\n"), std::string::npos) << log;
    EXPECT_TRUE(shared_port_input(1).connected) << "the tick polls after the events";
    second.set_button(SDL_CONTROLLER_BUTTON_START, true);
    tick();
    EXPECT_EQ(shared_port_input(1).buttons, 0x1000);
    second.detach();
    log = tick();
    EXPECT_NE(log.find("[bmk] input: port 2 disconnected\n"), std::string::npos) << log;
    EXPECT_FALSE(shared_port_input(1).connected);
}

TEST_F(WindowTest, FocusAndQuitEvents) {
    EXPECT_TRUE(window_focused());
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    tick();
    EXPECT_FALSE(window_focused()) << "even with no game running";
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    tick();
    EXPECT_TRUE(window_focused());
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    tick();
    reset_window_state_for_tests();
    EXPECT_TRUE(window_focused()) << "a reset window starts focused";

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    tick();
    EXPECT_EQ(recorder.quits, 1);
}

// A quit that meets a save or load still waiting lets it be made first: a paused game is
// resumed for it (again if the menus pause it), and the quit comes once nothing waits, or
// 15000 ms on. A second quit from the user ends the wait at once; the step script's or the
// frame limit's does not. Without a started game, or with nothing waiting, a quit is at once.
TEST_F(WindowTest, AQuitWaitsForASaveOrLoadStillWaiting) {
    g_fake_ticks = true;
    g_ticks = 50000;
    const std::string save = "save to /data/states/quicksave.bmkstate";
    const auto close_window = [] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    };
    const auto line_count = [](const std::string& log, const std::string& line) { return count_of(log, line); };

    // Paused: resumed for it; done once nothing waits.
    recorder.started = true;
    recorder.paused = true;
    recorder.waiting = save;
    close_window();
    std::string log = tick();
    EXPECT_EQ(line_count(log, "[bmk] game resumed for the " + save + " waiting; quitting once it is made\n"), 1) << log;
    EXPECT_EQ(recorder.resumes, 1);
    EXPECT_EQ(recorder.quits, 0);
    recorder.paused = true;  // the menus paused it again
    g_ticks = 50000 + 14999;
    log = tick();
    EXPECT_EQ(recorder.resumes, 2);
    EXPECT_EQ(recorder.quits, 0);
    EXPECT_EQ(line_count(log, "quitting"), 0) << log;
    recorder.steps_finished = true;  // the script's quit waits too
    tick();
    EXPECT_EQ(recorder.quits, 0);
    recorder.waiting.clear();
    tick();
    EXPECT_EQ(recorder.quits, 1);
    tick();
    EXPECT_EQ(recorder.quits, 1);

    // Running: the quit comes 15000 ms on at the latest.
    reset_tick_for_tests();
    recorder.steps_finished = false;
    recorder.waiting = save;
    recorder.quits = 0;
    g_ticks = 100000;
    close_window();
    log = tick();
    EXPECT_EQ(line_count(log, "[bmk] quitting once the " + save + " waiting is made\n"), 1) << log;
    EXPECT_EQ(recorder.resumes, 2) << "a running game is not resumed";
    g_ticks = 100000 + 14999;
    tick();
    EXPECT_EQ(recorder.quits, 0);
    g_ticks = 100000 + 15000;
    tick();
    EXPECT_EQ(recorder.quits, 1);

    // A second close ends the wait.
    reset_tick_for_tests();
    recorder.quits = 0;
    close_window();
    tick();
    EXPECT_EQ(recorder.quits, 0);
    close_window();
    tick();
    EXPECT_EQ(recorder.quits, 1);

    // No started game: at once.
    reset_tick_for_tests();
    recorder.quits = 0;
    recorder.started = false;
    close_window();
    EXPECT_EQ(line_count(tick(), "waiting"), 0);
    EXPECT_EQ(recorder.quits, 1);
    g_fake_ticks = false;
}

// Fake ticks and the program's own termination handlers for one test, the handlers before
// it put back at its end.
struct TickedRunWithSignals {
    static constexpr int kSignals[3] = {SIGHUP, SIGINT, SIGTERM};
    struct sigaction saved[3] = {};
    TickedRunWithSignals() {
        g_fake_ticks = true;
        g_ticks = 50000;
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &saved[i]);
        install_termination_signals();
        reset_termination_for_tests();
    }
    ~TickedRunWithSignals() {
        set_startup_options({});
        reset_termination_for_tests();
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved[i], nullptr);
        g_fake_ticks = false;
    }
    TickedRunWithSignals(const TickedRunWithSignals&) = delete;
    TickedRunWithSignals& operator=(const TickedRunWithSignals&) = delete;
};

// Every way a run is asked to end takes the one quit that waits for a save still waiting,
// the menus' quit (in the launcher and the settings) among them; a later quit of the user's
// own ends that wait and is named for the end of the run (a signal that closes an error box
// too), the script's end and the frame limit do not. Each termination signal counts: two that come before one tick are two
// quits, the second ending the first's wait.
TEST_F(WindowTest, EveryWayARunEndsWaitsForASaveStillWaiting) {
    const TickedRunWithSignals run;
    const std::string save = "save to /data/states/quicksave.bmkstate";
    struct Way {
        const char* what;
        std::function<void()> ask;  // asks for the quit; a tick then acts on it
        const char* named;          // how the end names it when it ends a wait; null: it does not
    };
    const Way ways[] = {
        {"the window closed", [] {
             SDL_Event quit{};
             quit.type = SDL_QUIT;
             SDL_PushEvent(&quit);
         }, "closing the window"},
        {"SIGTERM", [] { raise(SIGTERM); }, "SIGTERM"},
        {"SIGINT", [] { raise(SIGINT); }, "SIGINT"},
        {"SIGHUP", [] { raise(SIGHUP); }, "SIGHUP"},
        // The error box's signal is left to the tick (the box quit by itself).
        {"SIGTERM closing an error box", [] {
             raise(SIGTERM);
             show_error_box("Something broke");
         }, "SIGTERM"},
        {"the menus' quit", [] { menus::default_menu_environment().quit_game(); }, "the menu's quit"},
        {"the step script's end", [this] { recorder.steps_finished = true; }, nullptr},
        {"the frame limit", [] {
             set_startup_options({.frame_limit = static_cast<uint32_t>(game_time_seconds() * 60.0) + 1});
             count_game_vi();
         }, nullptr},
    };
    const auto begin_row = [&] {
        reset_tick_for_tests();
        reset_termination_for_tests();
        set_startup_options({});
        recorder.steps_finished = false;
        recorder.started = true;
        recorder.paused = true;
        recorder.waiting = save;
        recorder.quits = 0;
        recorder.resumes = 0;
    };
    // The quit asked for and the tick after it, their stderr returned.
    const auto quit_by = [](const Way& way) {
        testing::internal::CaptureStderr();
        way.ask();
        pump_host_events(0);
        return testing::internal::GetCapturedStderr();
    };
    recorder.started = true;
    run_game_seconds(1.0 / 60.0);  // the game's time runs
    for (const Way& first : ways) {
        for (const Way& second : ways) {
            SCOPED_TRACE(std::string(first.what) + ", then " + second.what);
            begin_row();
            std::string log = quit_by(first);
            EXPECT_EQ(count_of(log, "[bmk] game resumed for the " + save + " waiting; quitting once it is made\n"), 1)
                << log;
            EXPECT_EQ(recorder.resumes, 1);
            EXPECT_EQ(recorder.quits, 0);
            set_startup_options({});
            log = quit_by(second);
            EXPECT_EQ(recorder.quits, second.named ? 1 : 0) << log;
            EXPECT_EQ(quit_wait_ended_by(), second.named ? second.named : "");
            recorder.waiting.clear();  // made
            tick();
            tick();
            EXPECT_EQ(recorder.quits, 1);
            EXPECT_EQ(recorder.resumes, 1);
        }
    }

    // Two signals before one tick: two lines, in the order the signals came, and the second
    // ends the first's wait (the lines and the wait's end went by a fixed order of kinds).
    const struct {
        int first, second;
        const char* ended_by;
    } pairs[] = {
        {SIGTERM, SIGTERM, "SIGTERM"},
        {SIGTERM, SIGHUP, "SIGHUP"},
        {SIGHUP, SIGTERM, "SIGTERM"},
        {SIGINT, SIGHUP, "SIGHUP"},
    };
    for (const auto& pair : pairs) {
        const std::string first = std::string("[bmk] ") + termination_signal_name(pair.first) + " received, quitting\n";
        const std::string second = std::string("[bmk] ") + termination_signal_name(pair.second) + " received, quitting\n";
        SCOPED_TRACE(first + second);
        begin_row();
        raise(pair.first);
        raise(pair.second);
        const std::string log = tick();
        const std::size_t at = log.find(first);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find(second, at + first.size()), std::string::npos) << log;
        EXPECT_EQ(count_of(log, " received, quitting\n"), 2) << log;
        EXPECT_EQ(recorder.quits, 1);
        EXPECT_EQ(quit_wait_ended_by(), pair.ended_by);
        EXPECT_EQ(take_termination_signal(), 0);
    }

}

// A box's text is wrapped to lines of at most 80 characters at its spaces, whatever box
// shows it (a line as long as its text made a box wider than the screen); its own line
// breaks are kept, and a word longer than a line (a path) stays whole on a line of its own.
TEST_F(WindowTest, ABoxsTextIsWrappedAtItsSpaces) {
    const std::string x79(79, 'x');
    const std::string x80(80, 'x');
    const std::string path = "/home/someone/.local/share/brawlmark/logs/crash-20270101-120000-with-a-very-long-name.txt";
    std::string e80;  // 80 characters of two bytes each
    for (int i = 0; i < 80; ++i) e80 += "\xC3\xA9";
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"a short text", "Something broke", "Something broke"},
        {"the no-sound-device box",
         "SDL error initializing audio: No available audio device (to start without a sound device, give --mute or "
         "set SDL_AUDIODRIVER=dummy)",
         "SDL error initializing audio: No available audio device (to start without a\nsound device, give --mute or "
         "set SDL_AUDIODRIVER=dummy)"},
        {"80 characters", x79 + "y", x79 + "y"},
        {"81 characters", x79 + " y", x79 + "\ny"},
        {"a space at the 81st", x80 + " y", x80 + "\ny"},
        {"two spaces at the edge", x79 + "  y", x79 + " \ny"},
        {"its own line breaks", "a\n" + x79 + " b\n\nc d", "a\n" + x79 + "\nb\n\nc d"},
        {"a word longer than a line", "saved to: " + path + path + " here", "saved to:\n" + path + path + "\nhere"},
        {"a long word first", path + path + " here", path + path + "\nhere"},
        {"UTF-8 counted by characters", e80 + " y", e80 + "\ny"},
        {"UTF-8 within a line", "\xC3\xA9" + x79, "\xC3\xA9" + x79},
        {"an empty text", "", ""},
    };
    g_record_message_boxes = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(show_message_box(SDL_MESSAGEBOX_ERROR, "Title", c.text.c_str(), nullptr, BoxEnding::exit_status(1)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "<box flags=16 window=none>Title|" + c.shown + "\n");
    }
    // Longer than the stack's buffer.
    std::string many;
    std::string wrapped;
    for (int i = 0; i < 1000; ++i) {
        many += x79 + " ";
        wrapped += x79 + (i < 999 ? "\n" : " ");
    }
    testing::internal::CaptureStderr();
    show_message_box(SDL_MESSAGEBOX_ERROR, "Title", many.c_str(), nullptr, BoxEnding::exit_status(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "<box flags=16 window=none>Title|" + wrapped + "\n");
    g_record_message_boxes = false;
}


// A result becomes a notice in a few words; the log line has said it whole. A quiet request
// is silent only when it worked.
TEST_F(WindowTest, SaveStateNotices) {
    using O = SaveStateOutcome;
    struct Case {
        SaveStateResult result;
        std::vector<std::pair<std::string, bool>> toasts;
    };
    const std::string path = "/data/states/quicksave.bmkstate";
    const Case cases[] = {
        {{1, true, false, false, "saved " + path + " (4 threads, 9 ms)", O::Made}, {{"State saved", false}}},
        {{2, true, true, false, "loaded " + path + " (9 ms)", O::Made}, {{"State loaded", false}}},
        {{3, false, true, false, "load failed: not a save state", O::Unusable},
         {{"Save state: can't load that state", true}}},
        {{4, false, false, true, "save failed: no safe point (messages are pending)", O::NoSafePoint},
         {{"Save state: timed out, not saved", true}}},
        {{5, true, false, true, "saved " + path, O::Made}, {}},
        {{5, false, false, false, "seen already", O::Busy}, {}},
        {{6, false, true, false, "load failed: can't open " + path + " (No such file or directory)", O::NoFile},
         {{"Save state: no state to load", true}}},
        {{7, false, false, false, "save to " + path + " not made: another request is pending", O::Busy},
         {{"Save state: busy, not saved", true}}},
        {{8, false, true, false, "load from " + path + " not made: another request is pending", O::Busy},
         {{"Save state: busy, not loaded", true}}},
        {{9, false, true, false, "load failed: no safe point (messages are pending)", O::NoSafePoint},
         {{"Save state: timed out, not loaded", true}}},
        {{10, false, false, false, "save failed: mods with code are loaded", O::ModCode},
         {{"Save state: not with code mods", true}}},
        {{11, false, true, false, "load failed: mods with code are loaded", O::ModCode},
         {{"Save state: not with code mods", true}}},
        {{12, false, false, false, "couldn't write " + path + " (No space left on device)", O::NotWritten},
         {{"Save state: can't write the file", true}}},
        // An outcome that a load alone can have, said of a save, and one of no kind.
        {{13, false, false, false, "save failed", O::NoFile}, {{"Save state: not saved", true}}},
        {{14, false, false, false, "save failed", O::Unusable}, {{"Save state: not saved", true}}},
        {{15, false, true, false, "load failed", O::Failed}, {{"Save state: not loaded", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.counter);
        recorder.toasts.clear();
        recorder.result = c.result;
        tick();
        EXPECT_EQ(recorder.toasts, c.toasts);
    }
    recorder.steps_loaded = true;
    recorder.result = {20, true, false, false, "", O::Made};
    recorder.toasts.clear();
    tick();
    EXPECT_TRUE(recorder.toasts.empty()) << "step scripts run without notices";
}

// Every notice the tick shows fits the smallest window the program opens (320 x 320, the
// least size window.json keeps), drawn by the menus as they draw it there: each result of
// every kind, saved and loaded, and each press of F5 and F7 that says something of its own.
// The notices were whole log lines, the file's path in them, cut at the window's edge.
TEST_F(WindowTest, EveryNoticeFitsTheSmallestWindow) {
    menus::reset_menus_for_tests();
    SDL_Window* window = SDL_CreateWindow("notices", 0, 0, 320, 320, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int64_t now = 1'000'000'000'000;
    menus::MenuEnvironment env;
    env.now_ns = [&now] { return now; };
    env.is_game_started = [this] { return recorder.started; };
    env.quit_game = [] {};
    env.set_game_paused = [](bool) {};
    env.set_menu_open_for_input = [](bool) {};
    env.pause_when_unfocused_enabled = [] { return false; };
    menus::set_menu_environment(env);
    testing::internal::CaptureStderr();
    const bool ready = menus::init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ready);
    ASSERT_NE(menus::menu_state().font_regular, menus::menu_state().font_black) << "DejaVu Sans is missing";
    menus::set_menu_render_ready_for_tests(true);
    ShellServices services = recorder.services();
    services.show_toast = [](const std::string& text, bool error) { menus::show_toast(text, error); };
    set_shell_services(std::move(services));

    std::vector<std::function<void()>> ways;
    uint64_t counter = 0;
    using O = SaveStateOutcome;
    for (const O outcome : {O::Failed, O::Made, O::Busy, O::NoFile, O::Unusable, O::NoSafePoint, O::ModCode,
                            O::NotWritten}) {
        for (const bool load : {false, true}) {
            ways.push_back([&, outcome, load] {
                recorder.started = true;
                recorder.result = {++counter, outcome == O::Made, load, false,
                                   "load from /a/very/long/path/to/the/data/folder/states/quicksave.bmkstate", outcome};
            });
        }
    }
    for (const SDL_Keycode key : {SDLK_F5, SDLK_F7}) {
        ways.push_back([&, key] {  // under the settings
            recorder.started = true;
            recorder.paused = true;
            push_key(key);
        });
        ways.push_back([&, key] {  // on the launcher
            recorder.started = false;
            recorder.paused = false;
            push_key(key);
        });
    }
    std::set<std::string> seen;
    for (const auto& way : ways) {
        menus::menu_state().toast_text.clear();
        way();
        tick();
        const std::string text = menus::menu_state().toast_text;
        SCOPED_TRACE(text);
        ASSERT_FALSE(text.empty());
        seen.insert(text);
        for (int frame = 0; frame < 2; ++frame) {
            now += 10'000'000;
            testing::internal::CaptureStderr();
            menus::drive_menus();
            testing::internal::GetCapturedStderr();
        }
        std::lock_guard lock(menus::get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus::menus_context());
        EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.x, 320.0f);
        const ImGuiWindow* toast = ImGui::FindWindowByName("##toast");
        ASSERT_NE(toast, nullptr);
        EXPECT_GT(toast->Pos.x, 0.0f);
        EXPECT_LE(toast->Pos.x + toast->Size.x, 320.0f);
        ImGui::SetCurrentContext(previous);
    }
    EXPECT_GE(seen.size(), 14u) << "the notices differ";
    menus::set_menu_render_ready_for_tests(false);
    menus::reset_menus_for_tests();
    SDL_DestroyWindow(window);
}

// F5 and F7 and the requests as they are: a press while a request is pending makes no quick
// save or load, and the tick says so with an error notice and the request's line (a second
// F5 used to change nothing, without a word, and an F7 too; an F7 while a quick save was
// pending, its file not written yet, said that the file could not be opened).
TEST_F(WindowTest, QuickSavesAndLoadsMetByAPendingRequestAreSaidWithANotice) {
    savestate::reset_save_state_requests_for_tests();
    savestate::set_states_folder(data_folder / "states");
    struct Reset {
        ~Reset() { savestate::reset_save_state_requests_for_tests(); }
    } reset;
    ShellServices s = recorder.services();
    s.quicksave_path = [] { return savestate::quicksave_path(); };
    s.request_save_state = [](const std::filesystem::path& path, const SaveCondition& c, bool quiet) {
        return savestate::request_save_state(path, c, quiet) != 0;
    };
    s.request_load_state = [](const std::filesystem::path& path) { return savestate::request_load_state(path); };
    s.save_state_last_result = [] { return savestate::save_state_last_result(); };
    set_shell_services(std::move(s));
    recorder.started = true;
    const std::string quicksave = (data_folder / "states" / "quicksave.bmkstate").string();

    push_key(SDLK_F5);
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(savestate::pending_request_kind(), savestate::RequestKind::Save);
    EXPECT_TRUE(recorder.toasts.empty());

    const struct {
        SDL_Keycode key;
        std::string message;
        std::string notice;
    } presses[] = {
        {SDLK_F5, "save to " + quicksave + " not made: another request is pending", "Save state: busy, not saved"},
        {SDLK_F7, "load from " + quicksave + " not made: another request is pending", "Save state: busy, not loaded"},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.message);
        recorder.toasts.clear();
        push_key(press.key);
        EXPECT_EQ(tick(), "[bmk] save state: " + press.message + "\n");
        EXPECT_EQ(recorder.toasts, (std::vector<std::pair<std::string, bool>>{{press.notice, true}}));
    }
    EXPECT_EQ(savestate::take_pending_request().path, data_folder / "states" / "quicksave.bmkstate");
    EXPECT_EQ(savestate::pending_request_kind(), savestate::RequestKind::Save);
}

// A quick save or load asked for while the game is paused under the settings waits until it
// resumes: the press says so, with a line and a notice (the line with the file's path, the
// notice in words that fit). One not queued says only why not.
TEST_F(WindowTest, QuickSavesAndLoadsWhileTheGameIsPausedSayTheyWait) {
    recorder.started = true;
    recorder.paused = true;
    const struct {
        SDL_Keycode key;
        std::string message;
    } presses[] = {
        {SDLK_F5, "save to /data/states/quicksave.bmkstate waits: the game is paused"},
        {SDLK_F7, "load from /data/states/quicksave.bmkstate waits: the game is paused"},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.message);
        recorder.toasts.clear();
        push_key(press.key);
        EXPECT_EQ(tick(), "[bmk] save state: " + press.message + "\n");
        EXPECT_EQ(recorder.toasts,
                  (std::vector<std::pair<std::string, bool>>{{"Save state: waits until you resume", false}}));
    }
    EXPECT_EQ(recorder.saves.size(), 1u);
    EXPECT_EQ(recorder.loads.size(), 1u);

    recorder.toasts.clear();
    recorder.queued = false;
    push_key(SDLK_F5);
    push_key(SDLK_F7);
    EXPECT_EQ(tick(), "");
    recorder.queued = true;
    recorder.paused = false;
    push_key(SDLK_F5);
    push_key(SDLK_F7);
    EXPECT_EQ(tick(), "");
    EXPECT_TRUE(recorder.toasts.empty());
    EXPECT_EQ(recorder.saves.size(), 3u);
}

TEST_F(WindowTest, AutomaticSavesCycleThroughThreeFiles) {
    set_environment_for_tests({{"BMK_AUTO_STATE", "30"}});
    recorder.started = true;
    tick();
    EXPECT_TRUE(recorder.saves.empty());
    run_game_seconds(29.9);
    tick();
    EXPECT_TRUE(recorder.saves.empty());
    run_game_seconds(0.1);  // 30 s exactly: the first save
    tick();
    EXPECT_EQ(recorder.saves.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        run_game_seconds(30.1);
        tick();
        tick();
    }
    EXPECT_EQ(recorder.saves,
              (std::vector<std::string>{"/data/states/auto-0.bmkstate!", "/data/states/auto-1.bmkstate!",
                                        "/data/states/auto-2.bmkstate!", "/data/states/auto-0.bmkstate!"}));

    recorder.busy = true;
    run_game_seconds(31);
    tick();
    EXPECT_EQ(recorder.saves.size(), 4u) << "no automatic save while a request is pending";
}

// Once a run is ending no automatic save is asked: not in the tick whose start made the quit,
// not while the quit waits for a request, not after that request is made (every 0.05 s one
// used to be asked after the quit, and the end said it was not made). A quit that comes at the
// tick's end (the script's, the frame limit's) comes after that tick's save.
TEST_F(WindowTest, NoAutomaticSaveIsAskedOnceTheRunIsEnding) {
    const TickedRunWithSignals run;
    struct Way {
        const char* what;
        std::function<void()> ask;
        bool at_the_ticks_end;
    };
    const Way ways[] = {
        {"the window closed", [] {
             SDL_Event quit{};
             quit.type = SDL_QUIT;
             SDL_PushEvent(&quit);
         }, false},
        {"SIGTERM", [] { raise(SIGTERM); }, false},
        {"SIGINT", [] { raise(SIGINT); }, false},
        {"SIGHUP", [] { raise(SIGHUP); }, false},
        {"the menus' quit", [] { menus::default_menu_environment().quit_game(); }, false},
        {"the step script's end", [this] { recorder.steps_finished = true; }, true},
        {"the frame limit", [] {
             set_startup_options({.frame_limit = static_cast<uint32_t>(game_time_seconds() * 60.0) + 1});
             count_game_vi();
         }, true},
    };
    const std::string waiting = "save to /data/states/auto-1.bmkstate";
    recorder.started = true;
    for (const Way& way : ways) {
        for (const bool request_waits : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (request_waits ? ", a save waiting" : ""));
            reset_tick_for_tests();
            reset_termination_for_tests();
            set_startup_options({});
            set_environment_for_tests({{"BMK_AUTO_STATE", "0.05"}});
            recorder.steps_finished = false;
            recorder.waiting.clear();
            recorder.busy = false;
            recorder.quits = 0;
            recorder.saves.clear();
            run_game_seconds(0.1);
            tick();
            ASSERT_EQ(recorder.saves.size(), 1u) << "the timer runs";
            recorder.saves.clear();
            recorder.waiting = request_waits ? waiting : "";
            recorder.busy = request_waits;
            run_game_seconds(0.1);
            testing::internal::CaptureStderr();
            way.ask();
            pump_host_events(0);
            const std::string log = testing::internal::GetCapturedStderr();
            // A quit at the tick's end comes after its save, when none was pending.
            const std::size_t before = way.at_the_ticks_end && !request_waits ? 1 : 0;
            EXPECT_EQ(recorder.saves.size(), before) << log;
            EXPECT_EQ(recorder.quits, request_waits ? 0 : 1) << log;
            // The request is made; game time goes on, and the quit comes.
            for (int i = 0; i < 3; ++i) {
                if (i == 1) {
                    recorder.waiting.clear();
                    recorder.busy = false;
                }
                run_game_seconds(0.1);
                tick();
            }
            EXPECT_EQ(recorder.saves.size(), before);
            EXPECT_EQ(recorder.quits, 1);
        }
    }
}

// A period below one retrace, or one that is no number, would save on every tick: it
// turns the timer off with one line. One just above a retrace saves every second VI.
TEST_F(WindowTest, AutomaticSavePeriodsBelowOneRetraceAreOff) {
    recorder.started = true;
    // Without the switch there are no automatic saves and no line.
    EXPECT_EQ(tick(), "");
    run_game_seconds(2);
    tick();
    EXPECT_TRUE(recorder.saves.empty()) << recorder.saves.size();
    const char* off[] = {"0.0001", "nan", "NAN", "-nan", "0", "-30", "x", "", "0.0166", "1e-300"};
    for (const char* value : off) {
        SCOPED_TRACE(value);
        reset_tick_for_tests();
        recorder.saves.clear();
        set_environment_for_tests({{"BMK_AUTO_STATE", value}});
        EXPECT_EQ(tick(), std::string("[bmk] BMK_AUTO_STATE=") + value +
                              ": no period of one retrace (1/60 s) or more; automatic saves are off\n");
        for (int vi = 0; vi < 60; ++vi) {
            count_game_vi();
            tick();
        }
        EXPECT_TRUE(recorder.saves.empty()) << recorder.saves.size();
    }

    // One retrace exactly is the shortest period.
    reset_tick_for_tests();
    set_environment_for_tests({{"BMK_AUTO_STATE", "0.0166666666666666666667"}});
    EXPECT_EQ(tick(), "");

    reset_tick_for_tests();
    recorder.saves.clear();
    set_environment_for_tests({{"BMK_AUTO_STATE", "0.017"}});
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(recorder.saves.size(), 1u);  // ten seconds of game time have passed
    recorder.saves.clear();
    for (int vi = 0; vi < 60; ++vi) {
        count_game_vi();
        tick();
    }
    EXPECT_EQ(recorder.saves.size(), 30u);

    // Seeded values of every shape: whatever the text, the timer never saves twice in one
    // VI, and a value it turns off says so and saves nothing.
    std::mt19937 rng(60);
    const std::string alphabet = "0123456789.-+eEnNaAiIfx ";
    for (int i = 0; i < 300; ++i) {
        std::string value;
        const int length = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < length; ++k) value += alphabet[rng() % alphabet.size()];
        SCOPED_TRACE(value);
        reset_tick_for_tests();
        recorder.saves.clear();
        set_environment_for_tests({{"BMK_AUTO_STATE", value}});
        const bool off = !tick().empty();
        recorder.saves.clear();
        for (int vi = 0; vi < 4; ++vi) {
            count_game_vi();
            tick();
            tick();
        }
        EXPECT_LE(recorder.saves.size(), 4u);
        if (off) {
            EXPECT_TRUE(recorder.saves.empty());
        }
    }
}

TEST_F(WindowTest, FrameLimitQuitsOnceWithTheSmokeLine) {
    set_startup_options({.frame_limit = 300});
    recorder.started = true;
    activity_counters().screens = 299;
    activity_counters().dls = 7;
    activity_counters().audtasks = 3;
    activity_counters().aibufs = 2;
    run_game_seconds(299.0 / 60.0);
    EXPECT_EQ(tick().find("smoke"), std::string::npos);
    count_game_vi();
    std::string log = tick();
    log += tick();
    EXPECT_EQ(log, "[bmk] smoke: 299 frames reached (dls=7 audtasks=3 aibufs=2), quitting\n");
    EXPECT_EQ(recorder.quits, 1);
}

TEST_F(WindowTest, FinishedStepScriptQuitsOnce) {
    EXPECT_EQ(tick(), "");
    recorder.steps_finished = true;
    std::string log = tick();
    log += tick();
    EXPECT_EQ(log, "[bmk] steps finished (exit code 5), quitting\n");
    EXPECT_EQ(recorder.quits, 1);
}

// The script asked for a screenshot and ended in the same retrace: the quit waits for it.
TEST_F(WindowTest, AFinishedStepScriptQuitsOnceItsScreenshotIsTaken) {
    recorder.steps_finished = true;
    recorder.capture_pending = true;
    EXPECT_EQ(tick() + tick(), "");
    EXPECT_EQ(recorder.quits, 0);
    recorder.capture_pending = false;
    EXPECT_EQ(tick(), "[bmk] steps finished (exit code 5), quitting\n");
    EXPECT_EQ(recorder.quits, 1);
}

TEST_F(WindowTest, StatisticsBlock) {
    ActivityCounters& c = activity_counters();
    c.dls = 1;
    c.rdplists = 2;
    c.screens = 3;
    c.audtasks = 4;
    c.aibufs = 5;
    c.origin_changes = 6;
    c.audio_input_samples = 1000;
    c.audio_input_peak = 32768;
    c.audio_output_peak_milli = 1500;
    c.audio_output_bytes = 4096;
    ShellServices services = recorder.services();
    services.get_vi_regs = [] { return PresentedViRegisters{0x00100000, 320, 0x3016, 0x6C02EC, 0x2501FF, 0x200, 0x400}; };
    services.fpu_sticky_flags = [] { return 0x15u; };
    set_shell_services(services);

    testing::internal::CaptureStderr();
    write_tick_statistics(12345);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[bmk] t= 12.3s dls=1 rdplists=2 screens=3 audtasks=4 aibufs=5 origin_changes=6 VI origin=00100000 "
              "width=320 status=00003016 hstart=006C02EC vstart=002501FF xs=00000200 ys=00000400\n"
              "[bmk]   audio: rate=48000 samples=1000 peak=32768 out_peak=1.500 out_bytes=4096 sdl_queued=0 bytes "
              "dev=0 status=-1\n"
              "[bmk]   fpu flags (main game thread, sticky): 0x15 invalid divide-by-zero underflow\n");
    EXPECT_EQ(c.audio_input_peak.load(), 0u) << "peaks restart after each block";
    EXPECT_EQ(c.audio_output_peak_milli.load(), 0u);
    EXPECT_EQ(c.audio_output_bytes.load(), 4096u);
}

// The tick writes the block once 2000 ms of SDL ticks have passed since the first tick, then
// waits another 2000 ms. Each tick is bracketed by the tick count before and after it.
TEST_F(WindowTest, TheTickWritesStatisticsEveryTwoSeconds) {
    const uint64_t first_before = SDL_GetTicks64();
    EXPECT_EQ(tick(), "");
    const uint64_t first_after = SDL_GetTicks64();
    for (;;) {
        const uint64_t before = SDL_GetTicks64();
        const std::string log = tick();
        const uint64_t after = SDL_GetTicks64();
        if (after - first_before < 2000) {
            ASSERT_EQ(log, "") << "after " << after - first_before << " ms";
        }
        if (log.empty()) {
            ASSERT_LT(before - first_after, 2000u) << "no block " << before - first_after << " ms after the first tick";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        double seconds = 0.0;
        ASSERT_EQ(std::sscanf(log.c_str(), "[bmk] t=%lfs dls=", &seconds), 1) << log;
        EXPECT_GE(seconds, std::floor(static_cast<double>(before) / 100.0) / 10.0) << log;
        EXPECT_LE(seconds, std::ceil(static_cast<double>(after) / 100.0) / 10.0) << log;
        EXPECT_NE(log.find("[bmk]   audio: "), std::string::npos) << log;
        EXPECT_NE(log.find("[bmk]   fpu flags "), std::string::npos) << log;
        break;
    }
    // The period starts again at the block.
    EXPECT_EQ(tick(), "");
}

// The statistics block comes every 2000 ms of SDL ticks, counted from the first tick and
// then from the block before.
TEST_F(WindowTest, TheStatisticsPeriodIsTwoThousandMilliseconds) {
    g_fake_ticks = true;
    const struct {
        Uint64 now;
        bool block;
    } steps[] = {{10000, false}, {11999, false}, {12000, true}, {12001, false}, {13999, false}, {14000, true}};
    for (const auto& step : steps) {
        g_ticks = step.now;
        const std::string log = tick();
        if (step.block) {
            char head[32];
            std::snprintf(head, sizeof head, "[bmk] t=%5.1fs dls=", static_cast<double>(step.now) / 1000.0);
            EXPECT_EQ(log.rfind(head, 0), 0u) << step.now << ": " << log;
        } else {
            EXPECT_EQ(log, "") << step.now;
        }
    }
    g_fake_ticks = false;
}

TEST_F(WindowTest, VideoStartAndTheMainWindow) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(init_sdl_video(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SDL video driver: dummy\n");
    // The hints go in before SDL starts; controllers are read in the background unless the
    // window is hidden.
    EXPECT_STREQ(SDL_GetHint("SDL_WINDOWS_DPI_AWARENESS"), "permonitorv2");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS), "0");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");

    set_startup_options({.hidden = true});
    testing::internal::CaptureStdout();
    EXPECT_EQ(init_sdl_video(), 0u);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "0");
    testing::internal::CaptureStderr();
    const WindowHandle handle = create_main_window(0);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(handle.window, nullptr);
    EXPECT_EQ(main_window(), handle.window);
    EXPECT_EQ(handle.thread_id, static_cast<uint32_t>(::gettid()));
    EXPECT_STREQ(SDL_GetWindowTitle(handle.window), "Brawlmark: Nativized");
    int w = 0, h = 0;
    SDL_GetWindowSize(handle.window, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    EXPECT_TRUE(SDL_GetWindowFlags(handle.window) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(SDL_GetWindowFlags(handle.window) & SDL_WINDOW_RESIZABLE);
    EXPECT_EQ(recorder.menus_with_launcher, std::vector<bool>{true});
    EXPECT_EQ(recorder.capture_schedules, 1);
    EXPECT_EQ(recorder.render_only_near_captures, std::vector<bool>{false});  // at the normal speed
    EXPECT_TRUE(std::filesystem::exists(data_folder / "controls.json")) << "input started with the window";
    EXPECT_TRUE(shared_port_input(0).connected) << "the first poll ran";

    SDL_DestroyWindow(handle.window);
    set_main_window_for_tests(nullptr);
}

TEST_F(WindowTest, UnattendedWindowsGetNoLauncherAndKeepTheirGeometry) {
    set_startup_options({.speed_multiplier = 2, .frame_limit = 10});
    ShellServices services = recorder.services();
    services.saved_window_geometry = [] { return WindowGeometry{true, 40, 50, 800, 600, false}; };
    set_shell_services(services);
    testing::internal::CaptureStderr();
    const WindowHandle handle = create_main_window(0);
    testing::internal::GetCapturedStderr();
    int w = 0, h = 0;
    SDL_GetWindowSize(handle.window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    int x = 0, y = 0;
    SDL_GetWindowPosition(handle.window, &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(recorder.menus_with_launcher, std::vector<bool>{false});
    EXPECT_EQ(recorder.capture_schedules, 1);
    EXPECT_EQ(recorder.render_only_near_captures, std::vector<bool>{true});  // from double speed on
    SDL_DestroyWindow(handle.window);
    set_main_window_for_tests(nullptr);
}

// A window saved maximized opens maximized, unless it opens hidden or the window mode is
// full screen; on a private X server (the dummy video driver keeps no maximized state).
// Each row changes one term of that condition. X has Vulkan, so every window is the one
// made for a Vulkan surface, not the fallback without it.
void open_windows_on_x() {
    rhi_testing::XvfbServer xvfb;
    std::string error;
    if (!xvfb.start(&error)) std::_Exit(3);
    while (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    init_sdl_video();
    const struct {
        bool saved_maximized;
        bool hidden;
        bool fullscreen;
        bool maximized;
    } cases[] = {
        {true, false, false, true},
        {false, false, false, false},
        {true, true, false, false},
        {true, false, true, false},
    };
    int wrong = 0;
    for (const auto& c : cases) {
        set_startup_options({.hidden = c.hidden});
        ShellServices services = shell_services();
        services.saved_window_geometry = [&c] { return WindowGeometry{false, 0, 0, 320, 240, c.saved_maximized}; };
        services.window_mode_is_fullscreen = [&c] { return c.fullscreen; };
        set_shell_services(std::move(services));
        const WindowHandle handle = create_main_window(0);
        const bool maximized = (SDL_GetWindowFlags(handle.window) & SDL_WINDOW_MAXIMIZED) != 0;
        const bool vulkan = (SDL_GetWindowFlags(handle.window) & SDL_WINDOW_VULKAN) != 0;
        if (maximized != c.maximized || !vulkan) {
            std::fprintf(stderr, "saved maximized %d, hidden %d, full screen %d: maximized %d, Vulkan %d\n",
                         c.saved_maximized, c.hidden, c.fullscreen, maximized, vulkan);
            ++wrong;
        }
        // The handle names the X window and the display connection SDL made.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(handle.window, &info) || info.subsystem != SDL_SYSWM_X11 ||
            handle.native_window != static_cast<uintptr_t>(info.info.x11.window) || handle.native_window == 0 ||
            handle.native_display != info.info.x11.display || handle.native_display == nullptr) {
            std::fprintf(stderr, "X window %#zx display %p: the handle has %#zx and %p\n",
                         static_cast<size_t>(info.info.x11.window), static_cast<void*>(info.info.x11.display),
                         static_cast<size_t>(handle.native_window), handle.native_display);
            ++wrong;
        }
        SDL_DestroyWindow(handle.window);
        set_main_window_for_tests(nullptr);
    }
    std::fflush(nullptr);
    std::_Exit(wrong == 0 ? 0 : 4);
}

TEST_F(WindowTest, ASavedMaximizedWindowOpensMaximizedWhenShownInAWindow) {
    EXPECT_EXIT(open_windows_on_x(), testing::ExitedWithCode(0), "");
}

// A Wayland compositor of its own: weston in a window of a private X server (its headless
// back end has no seat, and SDL's Wayland driver does not start without one). The handle
// names the window's surface and SDL's display connection.
void open_a_window_on_wayland() {
    rhi_testing::XvfbServer xvfb;
    std::string error;
    if (!xvfb.start(&error)) std::_Exit(3);
    char runtime[] = "/tmp/bmk-wayland-XXXXXX";
    if (::mkdtemp(runtime) == nullptr) std::_Exit(3);
    const pid_t parent = ::getpid();
    const pid_t compositor = ::fork();
    if (compositor < 0) std::_Exit(3);
    if (compositor == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        ::setenv("XDG_RUNTIME_DIR", runtime, 1);
        ::execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
                 "--socket=bmk", "--no-config", "--idle-time=0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string socket = std::string(runtime) + "/bmk";
    struct stat st{};
    for (int i = 0; i < 2000 && ::stat(socket.c_str(), &st) != 0; ++i) {
        if (::waitpid(compositor, nullptr, WNOHANG) == compositor) std::_Exit(3);  // weston is missing or failed
        ::usleep(10000);
    }
    int status = 3;
    if (S_ISSOCK(st.st_mode)) {
        while (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ::setenv("XDG_RUNTIME_DIR", runtime, 1);
        ::setenv("WAYLAND_DISPLAY", "bmk", 1);
        ::setenv("SDL_VIDEODRIVER", "wayland", 1);
        ::unsetenv("DISPLAY");
        init_sdl_video();
        set_startup_options({});
        const WindowHandle handle = create_main_window(0);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        status = 0;
        if (!SDL_GetWindowWMInfo(handle.window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
            std::fprintf(stderr, "no Wayland window: %s\n", SDL_GetError());
            status = 4;
        } else if (handle.native_window != reinterpret_cast<uintptr_t>(info.info.wl.surface) ||
                   handle.native_window == 0 || handle.native_display != info.info.wl.display ||
                   handle.native_display == nullptr) {
            std::fprintf(stderr, "surface %p display %p: the handle has %#zx and %p\n",
                         static_cast<void*>(info.info.wl.surface), static_cast<void*>(info.info.wl.display),
                         static_cast<size_t>(handle.native_window), handle.native_display);
            status = 4;
        }
        SDL_DestroyWindow(handle.window);
        set_main_window_for_tests(nullptr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    ::kill(compositor, SIGKILL);
    ::waitpid(compositor, nullptr, 0);
    std::filesystem::remove_all(runtime);
    std::fflush(nullptr);
    std::_Exit(status);
}

TEST_F(WindowTest, AWaylandWindowHandsOnItsSurfaceAndDisplay) {
    EXPECT_EXIT(open_a_window_on_wayland(), testing::ExitedWithCode(0), "");
}

#if defined(__SSE__)
// Names a thread that starts from an MXCSR of 0 (every exception unmasked, no flags,
// round to nearest) and reports the whole register it then runs with. Naming does no
// floating-point work, so nothing can trap before the register is put back.
unsigned ftz_bits_of_new_thread(std::string* name) {
    unsigned bits = 0;
    std::thread([&] {
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(0);
        *name = game_thread_name(12);
        bits = _mm_getcsr();
        _mm_setcsr(saved);
    }).join();
    return bits;
}

TEST_F(WindowTest, GameThreadsRunWithFlushToZeroUnlessSwitchedOff) {
    struct Case {
        std::optional<std::string> value;
        bool enabled;
    };
    const Case cases[] = {{std::nullopt, true}, {"", true},    {"1", true},
                          {"yes", true},       {"0", false}, {"00", false}, {"01", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        reset_window_state_for_tests();
        EnvironmentTable env;
        if (c.value) env["BMK_FTZ"] = *c.value;
        set_environment_for_tests(env);
        std::string name;
        EXPECT_EQ(ftz_bits_of_new_thread(&name), c.enabled ? 0x8040u : 0u);
        EXPECT_EQ(name, "Game Thread 12");
        EXPECT_EQ(ftz_enabled(), c.enabled);
        set_environment_for_tests({{"BMK_FTZ", c.enabled ? "0" : "1"}});
        EXPECT_EQ(ftz_enabled(), c.enabled) << "read once per process";
    }
}
#endif

// The text goes to stderr; an attended run also shows it in an error box with no parent
// window, an unattended one (a frame limit) shows none.
TEST_F(WindowTest, StartUpFailuresEndWithTheirMessage) {
    g_record_message_boxes = true;
    set_startup_options({.frame_limit = 1});
    EXPECT_EXIT(exit_with_message("Failed to create window: no display"), testing::ExitedWithCode(1),
                "^Failed to create window: no display\n$");
    // The process ends normally: its exit handlers run after the box.
    set_startup_options({});
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("<exit handlers>\n", stderr); });
            exit_with_message("Failed to create window: no display");
        },
        testing::ExitedWithCode(1),
        "^Failed to create window: no display\n<box flags=16 window=none>Brawlmark: "
        "Nativized\\|Failed to create window: no display\n<exit handlers>\n$");
    g_record_message_boxes = false;
}

// SDL falls back to a driver that shows nothing when no display opens: a start that did not
// ask for that driver ends with the display it tried; one that asked for it goes on.
void start_video(const char* display, const char* asked) {
    while (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ::setenv("DISPLAY", display, 1);
    ::unsetenv("WAYLAND_DISPLAY");
    if (asked) ::setenv("SDL_VIDEODRIVER", asked, 1);
    else ::unsetenv("SDL_VIDEODRIVER");
    set_startup_options({.frame_limit = 1});
    init_sdl_video();
    std::fflush(nullptr);
    std::_Exit(5);
}

TEST_F(WindowTest, AStartThatOnlyFoundADriverShowingNothingEndsWithTheDisplayItTried) {
    EXPECT_EXIT(start_video(":987", nullptr), testing::ExitedWithCode(1),
                "Failed to initialize SDL2: no display could be opened \\(DISPLAY is \":987\"\\)\n");
    // The probe's socket may take descriptor 0: that is no failure to say.
    EXPECT_EXIT(
        {
            ::close(STDIN_FILENO);
            start_video(":987", nullptr);
        },
        testing::ExitedWithCode(1), "no display could be opened \\(DISPLAY is \":987\"\\)\n");
    // With no descriptor left for one the reason is said.
    EXPECT_EXIT(
        {
            while (::open("/dev/null", O_RDONLY) >= 0) {
            }
            start_video(":987", nullptr);
        },
        testing::ExitedWithCode(1), "no display could be opened \\(DISPLAY is \":987\"; Too many open files\\)\n");
    EXPECT_EXIT(start_video(":987", "x11"), testing::ExitedWithCode(1), "Failed to initialize SDL2: ");
    EXPECT_EXIT(start_video(":987", "offscreen"), testing::ExitedWithCode(5), "");
    EXPECT_EXIT(start_video(":987", "dummy"), testing::ExitedWithCode(5), "");
    // A display that opens: its driver, unasked, is taken.
    EXPECT_EXIT(
        {
            rhi_testing::XvfbServer xvfb;
            std::string error;
            if (!xvfb.start(&error)) std::_Exit(3);
            start_video(xvfb.display().c_str(), nullptr);
        },
        testing::ExitedWithCode(5), "");
}

// An X server that goes away under the program: the shell's handler of Xlib's fatal
// errors says so and ends the run through its services, in place of Xlib's own message.
void lose_the_display() {
    rhi_testing::XvfbServer xvfb;
    std::string error;
    if (!xvfb.start(&error)) std::_Exit(3);
    while (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ShellServices services;
    services.end_process = [](int status) {
        std::fflush(nullptr);
        std::_Exit(status + 40);
    };
    set_shell_services(std::move(services));
    init_sdl_video();
    ::kill(xvfb.pid(), SIGKILL);
    ::waitpid(xvfb.pid(), nullptr, 0);
    for (int i = 0; i < 1000; ++i) {
        SDL_Window* window = SDL_CreateWindow("gone", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_PumpEvents();
    }
    std::_Exit(4);
}

TEST(LostDisplayTest, ALostXServerEndsTheRunWithItsMessage) {
    EXPECT_EXIT(lose_the_display(), testing::ExitedWithCode(41), "\\[bmk\\] the display has gone away, quitting\n");
}

}  // namespace
}  // namespace bmk
