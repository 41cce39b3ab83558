#pragma once
// The SDL window and the main thread's host work: SDL video start-up, the window, the
// per-tick pump of events, hotkeys, menus, input and statistics, and the name and
// floating-point mode of game threads.
#include <atomic>
#include <cstdint>
#include <string>

struct SDL_Window;

namespace bmk {

// What the window callback hands to the runtime and, through it, to the renderer.
struct WindowHandle {
    SDL_Window* window = nullptr;
    uintptr_t native_window = 0;     // the X11 window (or Wayland surface), 0 when unknown
    void* native_display = nullptr;  // the X11 display (or Wayland display)
    uint32_t thread_id = 0xFFFFFFFFu;  // the thread that created the window
};

// SDL hints, SDL video and game controllers; logs the video driver. Returns the graphics
// handle (0) that the runtime passes back to the two calls below.
uint64_t init_sdl_video();
// Creates the main window from the saved geometry and starts input, capture and menus.
WindowHandle create_main_window(uint64_t graphics_handle);
// One main-thread tick.
void pump_host_events(uint64_t graphics_handle);

// The ways a run is asked to end.
enum class QuitCause { WindowClosed, Signal, Menu, StepsFinished, FrameLimit };
// The one road by which every asked-for end of a run quits (the window closed, a
// termination signal, the menus' quit in the launcher and the settings, the step script's
// end, the frame limit): a quick save or load still waiting, with a started game, is made
// first, the game resumed for it, and the quit comes once it is made or has failed, or 15 s
// on. A later quit of the user's own (not the script's or the frame limit's) ends that wait.
// `signal` names the termination signal of a QuitCause::Signal. Main thread only.
void quit_run(QuitCause cause, int signal = 0);
// What ended a quit's wait for a save or load before it was done ("SIGTERM", "closing the
// window", "the menu's quit"); empty when none did. Main thread only.
std::string quit_wait_ended_by();

// SIGHUP, SIGINT and SIGTERM end the run as a closed window does, from the start on: the
// signal is noted, and the next tick says "[bmk] SIGTERM received, quitting" and quits;
// the run then ends as every quit does (its log drained, the step script's status). A
// message box or dialog that is up is closed (see BoxClosedByTermination). SDL is told to
// leave these signals alone. Called once, first thing in the program's entry.
void install_termination_signals();
// One termination signal noted and not yet taken, the first that came; 0 for none. Each
// signal is taken once and in the order they came: SIGTERM then SIGHUP are taken by two
// calls, SIGTERM first. Async-signal-safe.
int take_termination_signal();
// "SIGHUP", "SIGINT" or "SIGTERM".
const char* termination_signal_name(int signal);
// Takes the noted termination signal and writes its line ("[bmk] SIGTERM received,
// quitting"); returns it, 0 (and no line) when none was noted. The caller then quits.
// Async-signal-safe.
int say_termination_signal();
// Writes the line of `signal` ("[bmk] SIGTERM received, quitting") with write(2).
// Async-signal-safe.
void write_termination_line(int signal);
// Whether a termination signal came in this run (it stays so once taken).
bool termination_signal_came();
// Forgets the noted signal and that one came (tests).
void reset_termination_for_tests();

// How a run ends on a termination signal that comes while its message box is drawn in this
// process (SDL does so when the system refuses it a process), which no signal can close and
// which holds its thread until its user closes it: from the handler, with the signal's line
// ("[bmk] SIGTERM received, quitting") and the log copied out, and with the end the run takes
// once that box is closed: an exit status (1 for a start that failed), or for a crash its
// signal, by which the process then ends as the crash does.
class BoxEnding {
public:
    static constexpr BoxEnding exit_status(int status) { return BoxEnding(status, 0); }
    static constexpr BoxEnding crash_signal(int signal) { return BoxEnding(0, signal); }
    int status() const { return status_; }
    int signal() const { return signal_; }
    // Ends the process so, `termination_signal` naming the signal that came.
    // Async-signal-safe.
    [[noreturn]] void end_run(int termination_signal) const;

private:
    constexpr BoxEnding(int status, int signal) : status_(status), signal_(signal) {}
    int status_;
    int signal_;
};

// While one lives, a termination signal closes the message box or dialog that the thread
// that made it waits for: such boxes run as child processes of that thread (SDL's message
// boxes, the file dialog), and the signal ends the ones it started after this was made,
// with the processes below each (a dialog program that is a wrapper starts the real one) and
// the process group of each that leads its own. Processes the thread had before (at exec the
// main thread inherits the wrapper's, such as a `tee` its log runs through, however many) are
// left alone. A box with no process to end is drawn in this process: with an `ending`, the
// handler then ends the run by it. At most 8 threads at a time; past that a box is shown as
// before, closed only by its user.
class BoxClosedByTermination {
public:
    // For a dialog that is always a process of its own (it is not shown without one).
    BoxClosedByTermination();
    explicit BoxClosedByTermination(BoxEnding ending);
    ~BoxClosedByTermination();
    BoxClosedByTermination(const BoxClosedByTermination&) = delete;
    BoxClosedByTermination& operator=(const BoxClosedByTermination&) = delete;

private:
    void list(const BoxEnding* ending);
    int slot_ = -1;
};
// SDL's simple message box, closed by a termination signal that comes while it is up and
// not shown when one came before; a box drawn in this process ends the run on the signal by
// `ending`. The text is wrapped at word boundaries to lines of at most kBoxColumns
// characters (see wrap_box_text). True when a termination signal came (the caller then says
// it and quits as its path allows).
bool show_message_box(uint32_t flags, const char* title, const char* text, SDL_Window* parent, BoxEnding ending);

// A box's lines are at most this many characters: an unwrapped line was as wide as its text,
// wider than the screen for a long one (a box 1433 pixels wide, cut on a 1280 one).
inline constexpr int kBoxColumns = 80;
// `text` with its lines wrapped into `out`: a space where a line would pass `columns`
// characters (UTF-8 sequences count as one) becomes a line break; the text's own line breaks
// are kept; a word longer than a line stays whole on a line of its own. The result is as
// long as `text`: `out` has room for strlen(text) + 1. Allocates nothing.
void wrap_box_text(const char* text, char* out, int columns);

// The main window (null before create_main_window).
SDL_Window* main_window();

// Whether the window has the focus (true until a focus-lost event).
bool window_focused();

// Names a new game thread "Game Thread <id>" and switches it to flush-to-zero unless
// BMK_FTZ starts with '0'. Called on the new thread before it runs game code.
std::string game_thread_name(int32_t thread_id);
// BMK_FTZ, read once per process: true when unset or not starting with '0'.
bool ftz_enabled();

// Forgets the tick's one-time values and the FTZ switch; the window stays (tests).
void reset_window_state_for_tests();
// Tests that create a window of their own make it the main window.
void set_main_window_for_tests(SDL_Window* window);

}  // namespace bmk
