// The main-thread tick: SDL events and hotkeys, save-state notices, the automatic
// save timer, menus, input, capture, the statistics block and the two end conditions.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/audio_output.h"
#include "common/activity_counters.h"
#include "common/environment.h"
#include "common/shell_services.h"
#include "common/startup_options.h"
#include "input/ports.h"
#include "renderer/main_thread_work.h"
#include "window/window.h"
#include "window/window_state.h"

namespace bmk {
namespace {

constexpr uint64_t kStatisticsPeriodMs = 2000;
// How long a quit waits for a save or load still waiting, past the 10 s of the game's time
// that the request itself waits for a safe point.
constexpr uint64_t kQuitWaitMs = 15000;

struct TickState {
    bool started = false;  // the one-time values below are taken
    double auto_state_period = 0.0;
    uint64_t last_statistics_ms = 0;
    uint64_t last_result_seen = 0;
    double last_auto_state_time = 0.0;
    uint32_t auto_state_index = 0;
    bool steps_reported = false;
    bool frame_limit_reported = false;
    bool quit_waits = false;  // a quit waits for a save or load to be made
    uint64_t quit_asked_ms = 0;
    bool quit_made = false;  // the runtime was told to quit: later quits add nothing
    std::string wait_ended_by;  // the second quit that ended that wait, as the end says it
};

TickState tick;  // main thread only

// A notice is drawn on one line in the window's corner: it says what happened in a few words
// that fit the smallest window, where the log line says it whole, with the file's path.
std::string save_state_notice(const SaveStateResult& result) {
    const bool load = result.was_load;
    if (result.ok) return load ? "State loaded" : "State saved";
    switch (result.outcome) {
        case SaveStateOutcome::Busy: return load ? "Save state: busy, not loaded" : "Save state: busy, not saved";
        case SaveStateOutcome::NoFile:
            if (load) return "Save state: no state to load";
            break;
        case SaveStateOutcome::Unusable:
            if (load) return "Save state: can't load that state";
            break;
        case SaveStateOutcome::NoSafePoint:
            return load ? "Save state: timed out, not loaded" : "Save state: timed out, not saved";
        case SaveStateOutcome::ModCode: return "Save state: not with code mods";
        case SaveStateOutcome::NotWritten: return "Save state: can't write the file";
        case SaveStateOutcome::Made:
        case SaveStateOutcome::Failed: break;
    }
    return load ? "Save state: not loaded" : "Save state: not saved";
}

// A quick save or load asked for while the game is paused is made only once it resumes (the
// game's threads wait, and no safe point comes): the press says so, with its line and its
// notice, rather than seem to do nothing.
void say_if_waiting(const std::string& request) {
    const ShellServices& services = shell_services();
    if (!services.game_paused()) return;
    std::fprintf(stderr, "[bmk] save state: %s waits: the game is paused\n", request.c_str());
    if (!services.steps_loaded()) services.show_toast("Save state: waits until you resume", false);
}

// Before the game runs (on the launcher) there is no state to save or to load into: the
// press says so rather than do nothing.
void say_not_started(bool load) {
    const ShellServices& services = shell_services();
    std::fprintf(stderr, "[bmk] save state: quick %s not made: the game has not started\n", load ? "load" : "save");
    if (!services.steps_loaded()) services.show_toast("Save state: start the game first", false);
}

void make_the_quit() {
    tick.quit_waits = false;
    tick.quit_made = true;
    shell_services().quit_game();
}

// What a quit's cause does when it comes while an earlier quit waits: the user's own quits
// (a signal, the window closed, the menus' quit) end the wait; the step script's end and the
// frame limit do not. The text is how the end of the run names it.
bool ends_wait(QuitCause cause) { return cause != QuitCause::StepsFinished && cause != QuitCause::FrameLimit; }

std::string cause_text(QuitCause cause, int signal) {
    switch (cause) {
        case QuitCause::Signal: return termination_signal_name(signal);
        case QuitCause::WindowClosed: return "closing the window";
        case QuitCause::Menu: return "the menu's quit";
        default: return "the quit";
    }
}

}  // namespace

// A quit that meets a quick save or load still waiting (one pressed under the settings,
// with the game paused) lets it be made first: the game resumes for it, and the quit comes
// once it is made or has failed, or 15 s on. It used to be dropped without a word. A second
// quit from the user ends the wait; what was not made is then said at the end of the run.
// Every quit comes here, the menus' too: their "Quit game" quit at once and dropped the save.
void quit_run(QuitCause cause, int signal) {
    const ShellServices& services = shell_services();
    if (tick.quit_made) return;
    if (tick.quit_waits) {
        if (!ends_wait(cause)) return;
        tick.wait_ended_by = cause_text(cause, signal);
        make_the_quit();
        return;
    }
    const std::string waiting = services.untaken_request_pending();
    if (!waiting.empty() && services.is_game_started()) {
        tick.quit_waits = true;
        tick.quit_asked_ms = SDL_GetTicks64();
        if (services.game_paused()) {
            services.resume_game();
            std::fprintf(stderr, "[bmk] game resumed for the %s waiting; quitting once it is made\n", waiting.c_str());
        } else {
            std::fprintf(stderr, "[bmk] quitting once the %s waiting is made\n", waiting.c_str());
        }
        return;
    }
    make_the_quit();
}

std::string quit_wait_ended_by() { return tick.wait_ended_by; }

namespace {

// The quit that waits: once the request is done, or its time is up.
void finish_waiting_quit() {
    if (!tick.quit_waits) return;
    const ShellServices& services = shell_services();
    if (services.untaken_request_pending().empty() || SDL_GetTicks64() - tick.quit_asked_ms >= kQuitWaitMs) {
        make_the_quit();
    } else if (services.game_paused()) {
        services.resume_game();  // the menus paused it again
    }
}

void handle_event(const SDL_Event& event) {
    const ShellServices& services = shell_services();
    switch (event.type) {
        case SDL_WINDOWEVENT:
            settle_window_placement();
            services.track_window_geometry(main_window());
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) window_shared().focused.exchange(true);
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) window_shared().focused.exchange(false);
            break;
        case SDL_QUIT:
            quit_run(QuitCause::WindowClosed);
            break;
        case SDL_KEYDOWN: {
            if (event.key.repeat) break;
            const SDL_Keycode key = event.key.keysym.sym;
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            if ((key == SDLK_RETURN && alt) || key == SDLK_F11) {
                services.toggle_fullscreen();
            } else if ((key == SDLK_F5 || key == SDLK_F7) && !services.is_game_started()) {
                say_not_started(key == SDLK_F7);
            } else if (key == SDLK_F5) {
                // A press while another request is pending makes no quick save: the request
                // says so with a line and a failed result, which the notice below shows.
                const std::filesystem::path path = services.quicksave_path();
                if (services.request_save_state(path, SaveCondition{}, false)) say_if_waiting("save to " + path.string());
            } else if (key == SDLK_F7) {
                // Likewise for a load, and for a quick save that cannot be read.
                const std::filesystem::path path = services.quicksave_path();
                if (services.request_load_state(path)) say_if_waiting("load from " + path.string());
            }
            break;
        }
        default:
            break;
    }
    services.menu_event_hook(event);
    handle_input_event(event);
}

void show_save_state_notice() {
    const ShellServices& services = shell_services();
    const SaveStateResult result = services.save_state_last_result();
    if (result.counter == tick.last_result_seen || services.steps_loaded()) return;
    tick.last_result_seen = result.counter;
    if (result.ok && result.quiet) return;
    services.show_toast(save_state_notice(result), !result.ok);
}

// None once the run is ending (a quit made, or one waiting for a save or load): a request
// asked then was at best a wait longer, and at the end said not made.
void run_auto_state() {
    const ShellServices& services = shell_services();
    if (tick.quit_made || tick.quit_waits) return;
    if (tick.auto_state_period <= 0.0 || !services.is_game_started() || services.save_state_busy()) return;
    const double now = game_time_seconds();
    if (now - tick.last_auto_state_time < tick.auto_state_period) return;
    tick.last_auto_state_time = now;
    const std::string name = "auto-" + std::to_string(tick.auto_state_index) + ".bmkstate";
    services.request_save_state(services.quicksave_path().parent_path() / name, SaveCondition{}, true);
    tick.auto_state_index = (tick.auto_state_index + 1) % 3;
}

// BMK_AUTO_STATE: seconds of game time between automatic saves. A period below one
// retrace (1/60 s), or no number at all, would save on every tick: it turns the timer off
// instead, with one line.
double auto_state_period_of(const std::string& text) {
    const double period = std::atof(text.c_str());
    if (period >= 1.0 / 60.0) return period;  // false for NaN too
    std::fprintf(stderr, "[bmk] BMK_AUTO_STATE=%s: no period of one retrace (1/60 s) or more; automatic saves are off\n",
                 text.c_str());
    return 0.0;
}

}  // namespace

void write_tick_statistics(uint64_t now_ms) {
    ActivityCounters& c = activity_counters();
    const PresentedViRegisters vi = shell_services().get_vi_regs();
    std::fprintf(stderr,
                 "[bmk] t=%5.1fs dls=%llu rdplists=%llu screens=%llu audtasks=%llu aibufs=%llu origin_changes=%llu VI "
                 "origin=%08X width=%u status=%08X hstart=%08X vstart=%08X xs=%08X ys=%08X\n",
                 static_cast<double>(now_ms) / 1000.0, static_cast<unsigned long long>(c.dls.load()),
                 static_cast<unsigned long long>(c.rdplists.load()), static_cast<unsigned long long>(c.screens.load()),
                 static_cast<unsigned long long>(c.audtasks.load()), static_cast<unsigned long long>(c.aibufs.load()),
                 static_cast<unsigned long long>(c.origin_changes.load()), vi.origin, vi.width, vi.status, vi.h_start,
                 vi.v_start, vi.x_scale, vi.y_scale);

    const AudioDeviceStatus audio = audio_device_status();
    const uint64_t peak = c.audio_input_peak.exchange(0);
    const uint64_t out_peak = c.audio_output_peak_milli.exchange(0);
    std::fprintf(stderr,
                 "[bmk]   audio: rate=%u samples=%llu peak=%llu out_peak=%.3f out_bytes=%llu sdl_queued=%u bytes "
                 "dev=%u status=%d\n",
                 audio.input_rate, static_cast<unsigned long long>(c.audio_input_samples.load()),
                 static_cast<unsigned long long>(peak), static_cast<double>(out_peak) / 1000.0,
                 static_cast<unsigned long long>(c.audio_output_bytes.load()), audio.queued_bytes, audio.device,
                 audio.device_status);

    const uint32_t flags = shell_services().fpu_sticky_flags();
    std::fprintf(stderr, "[bmk]   fpu flags (main game thread, sticky): 0x%02X%s%s%s%s%s\n", flags,
                 (flags & 1) ? " invalid" : "", (flags & 2) ? " denormal-operand" : "",
                 (flags & 4) ? " divide-by-zero" : "", (flags & 8) ? " overflow" : "",
                 (flags & 16) ? " underflow" : "");
}

void pump_host_events(uint64_t) {
    const ShellServices& services = shell_services();
    if (!tick.started) {
        tick.started = true;
        if (auto period = env_switch("BMK_AUTO_STATE")) tick.auto_state_period = auto_state_period_of(*period);
        tick.last_statistics_ms = SDL_GetTicks64();
    }

    // Each signal is a quit of its own: a second one ends the wait of the first.
    while (const int signal = say_termination_signal()) quit_run(QuitCause::Signal, signal);
    finish_waiting_quit();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(event);
    renderer::run_main_thread_work();

    show_save_state_notice();
    run_auto_state();

    services.drive_menus();
    poll_input();
    services.capture_window(main_window());

    const uint64_t now_ms = SDL_GetTicks64();
    if (now_ms - tick.last_statistics_ms >= kStatisticsPeriodMs) {
        tick.last_statistics_ms = now_ms;
        write_tick_statistics(now_ms);
    }

    // A script that ends right after a SCREENSHOT step quits once the screenshot is taken.
    if (!tick.steps_reported && services.steps_finished() && !services.capture_pending()) {
        tick.steps_reported = true;
        std::fprintf(stderr, "[bmk] steps finished (exit code %d), quitting\n", services.steps_exit_code());
        quit_run(QuitCause::StepsFinished);
    }

    const uint64_t limit = startup_options().frame_limit;
    if (limit != 0 && !tick.frame_limit_reported && game_time_seconds() * 60.0 >= static_cast<double>(limit)) {
        tick.frame_limit_reported = true;
        ActivityCounters& c = activity_counters();
        std::fprintf(stderr, "[bmk] smoke: %llu frames reached (dls=%llu audtasks=%llu aibufs=%llu), quitting\n",
                     static_cast<unsigned long long>(c.screens.load()), static_cast<unsigned long long>(c.dls.load()),
                     static_cast<unsigned long long>(c.audtasks.load()),
                     static_cast<unsigned long long>(c.aibufs.load()));
        quit_run(QuitCause::FrameLimit);
    }
}

void reset_tick_for_tests() { tick = TickState{}; }

}  // namespace bmk
