/*
 * Collects SDL events as navigation requests and turns them, tick by tick, into actions, pauses
 * and ImGui frames. menu_event_hook only records what was pressed or is held in the shared state;
 * drive_menus then runs the queued action, updates the pause, counts direction steps and, when a
 * frame is due, lets the current screen consume the requests before clearing them. Both do nothing
 * until init_menus has succeeded. ImGui is touched with the menus' mutex held and the menus'
 * context current, and file writes asked for during a frame wait until the mutex is free.
 */
#include "menus/menu_layer.h"

#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "common/shell_services.h"
#include "input/ports.h"
#include "menus/binding_capture.h"
#include "menus/screens.h"
#include "n64os/vi.h"
#include "platform/input_file.h"
#include "prism/common/imgui_lock.h"
#include "settings/settings.h"
#include "window/window.h"

namespace bmk::menus {

namespace {

// A direction held from 0 ms steps at 0, 400, 470, 540 ms and so on, as far as the ticks fall on
// those times.
constexpr int64_t kFirstRepeatNs = 400'000'000;
constexpr int64_t kRepeatNs = 70'000'000;
constexpr int64_t kFrameIntervalNs = 8'000'000;
// Two thresholds keep a stick near the edge from stepping repeatedly: it must pass 0.6 to press,
// but then stays held until it falls to 0.35 or less.
constexpr float kStickPress = 0.6f;
constexpr float kStickKeep = 0.35f;
constexpr float kFontPixels = 48.0f;
// The launcher draws its title at 104 pixels at scale 1, so this larger atlas size is scaled down
// there instead of the 48 pixel glyphs being blown up.
constexpr float kBlackFontPixels = 112.0f;

MenuState state;
std::atomic<bool> visible{false};
std::atomic<bool> render_ready{false};  // set by the render hooks
ImGuiContext* context = nullptr;
// True only if the SDL back end started with a window; its new-frame, event and shutdown calls are
// skipped otherwise.
bool sdl_bound = false;
// Set for the whole of a menu frame, which is what makes write_menu_file queue instead of write.
bool frame_in_progress = false;
std::vector<std::function<void()>> pending_writes;
std::string fonts_folder = "/usr/share/fonts/truetype/dejavu";

MenuEnvironment& environment() {
    // Built on first use and handed out by reference, so set_menu_environment replaces the
    // callables for all later calls.
    static MenuEnvironment env = default_menu_environment();
    return env;
}

// Makes the menus' context current for a scope (the caller holds the menus' lock).
class CurrentContext {
public:
    // ImGui's current context is shared by the process, so another user's context has to come
    // back. Each use declares this after the lock guard, so it is destroyed first and the old
    // context is restored while the mutex is still held.
    explicit CurrentContext(ImGuiContext* ctx) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(ctx); }
    ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    ImGuiContext* previous_;
};

// A font file larger than this is no font the menus use (DejaVu Sans has 740 KiB).
constexpr std::uint64_t kMaxFontFileSize = std::uint64_t{64} << 20;

// The font, or null when the file is not there (nothing of that name, or a part of the
// path that is no folder). A file that is there but cannot be read (no descriptor left under
// ulimit -n, no permission), and a look-up that fails otherwise (a fonts folder that is a
// loop of links, one that may not be searched), give null with `error` set, for the caller
// to end the start with: ImGui's own file loading would end the program on an assertion. A
// failed look-up used to be logged and the built-in font taken, while an unreadable file
// ended the start.
ImFont* load_menu_font(const char* file, float pixels, std::string& error) {
    const std::filesystem::path path = std::filesystem::path(fonts_folder) / file;
    std::error_code looked;
    const bool exists = std::filesystem::exists(path, looked);
    // A missing file is no error to exists(): it answers false with the code clear. A set code
    // therefore means that the look-up itself failed.
    if (looked) {
        error = "the font " + path.string() + " cannot be looked up (" + looked.message() + ")";
        return nullptr;
    }
    if (!exists) return nullptr;
    std::string bytes;
    std::string why;
    const platform::InputFileRead read = platform::read_regular_file(path, kMaxFontFileSize, bytes, why);
    // The file can vanish between the look-up and the read; that counts as not there, like a
    // failed look-up of the name.
    if (read == platform::InputFileRead::Missing) return nullptr;
    // An empty file reads without a reason, so the message supplies "is empty" itself.
    if (read == platform::InputFileRead::Refused || bytes.empty()) {
        error = "the font " + path.string() + " " + (why.empty() ? std::string("is empty") : why);
        return nullptr;
    }
    // The atlas owns the copy and frees it with ImGui's allocator.
    void* data = ImGui::MemAlloc(bytes.size());
    if (data == nullptr) {
        error = "no memory for the font " + path.string();
        return nullptr;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 2;
    ImGuiIO& io = ImGui::GetIO();
    // The 64 MiB limit given to the read is far below the largest int, so the narrowing of the
    // size loses nothing.
    return io.Fonts->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), pixels, &config,
                                          io.Fonts->GetGlyphRangesDefault());
}

// Key, pad and stick are kept apart, so letting go of one source does not end a hold that another
// still keeps up.
bool direction_held(int d) { return state.key_held[d] || state.dpad_held[d] || state.stick_held[d]; }

bool any_direction_held() {
    for (int d = 0; d < 4; ++d) {
        if (direction_held(d)) return true;
    }
    return false;
}

// Clears the one-shot requests only. Held directions stay, since their releases arrive as separate
// events, and mouse_moved is cleared where the frame ends.
void reset_frame_requests() {
    state.nav_count = {};
    state.nav_accept = false;
    state.nav_back = false;
    state.nav_clear = false;
    state.nav_previous_tab = false;
    state.nav_next_tab = false;
}

void update_stick_axis(float v, int negative, int positive, SDL_JoystickID which) {
    // The style follows the stick only past the press threshold, so a slightly drifting stick does
    // not change the pictures while the keyboard is in use.
    if (std::fabs(v) > kStickPress) state.glyph_style = controller_glyph_style(which);
    // Each side is judged by its own previous state: at v = 0.5 a held positive side stays held,
    // while one at rest stays at rest. A swing from -1 to 1 releases one side and presses the
    // other in a single event.
    state.stick_held[negative] = state.stick_held[negative] ? v < -kStickKeep : v < -kStickPress;
    state.stick_held[positive] = state.stick_held[positive] ? v > kStickKeep : v > kStickPress;
}

int dpad_direction(uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return kUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kRight;
        default: return -1;
    }
}

int arrow_direction(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_UP: return kUp;
        case SDL_SCANCODE_DOWN: return kDown;
        case SDL_SCANCODE_LEFT: return kLeft;
        case SDL_SCANCODE_RIGHT: return kRight;
        default: return -1;
    }
}

void open_settings_or_go_back() {
    // From the game this opens the settings, but only once a game has started. In the settings it
    // becomes a back request for the screen to handle, and on the launcher it does nothing.
    if (state.screen == MenuScreen::None) {
        if (!environment().is_game_started()) return;
        state.screen = MenuScreen::Settings;
        state.settings_return_screen = MenuScreen::None;
        state.binding_device_page = state.glyph_style != GlyphStyle::Keyboard ? 1 : 0;
        state.scroll_to_selection = true;
    } else if (state.screen == MenuScreen::Settings) {
        state.nav_back = true;
    }
}

// Runs once per tick, which can be more often than frames are drawn, so steps add up in nav_count
// until a frame uses them.
void count_steps(int64_t now) {
    for (int d = 0; d < 4; ++d) {
        if (!direction_held(d)) continue;
        if (!state.nav_held_before[d]) {
            state.nav_count[d]++;
            state.nav_next_repeat_ns[d] = now + kFirstRepeatNs;
            state.nav_repeats[d] = 0;
        } else if (now >= state.nav_next_repeat_ns[d]) {
            state.nav_count[d]++;
            state.nav_repeats[d]++;
            // The next repeat is counted from now and not from the missed time, so a long stall
            // gives one step and no burst of late ones.
            state.nav_next_repeat_ns[d] = now + kRepeatNs;
        }
    }
    // Recorded for released directions too, so the next press counts as a new one and steps at
    // once.
    for (int d = 0; d < 4; ++d) state.nav_held_before[d] = direction_held(d);
}

void build_style(float scale) {
    state.ui_scale = scale;
    ImGuiStyle& style = ImGui::GetStyle();
    // ScaleAllSizes multiplies the sizes in place, so each build must start from a fresh style.
    // Going from scale 2 to 1.5, the scrollbar becomes 14 * 1.5 = 21; scaling the old 28 again
    // would give 42.
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    style.ScrollbarSize = 14.0f;
    style.ScrollbarRounding = 7.0f;
    style.ScaleAllSizes(scale);
    state.style_built = true;
}

void run_pending_writes() {
    std::vector<std::function<void()>> writes;
    // The queue is emptied before the first write runs, so a write that adds to it cannot disturb
    // the loop. The writes run in the order they were queued.
    writes.swap(pending_writes);
    for (auto& write : writes) write();
}

}  // namespace

MenuState& menu_state() { return state; }

MenuEnvironment default_menu_environment() {
    MenuEnvironment env;
    env.now_ns = [] {
        // The steady clock never runs backwards, which the repeat times and the frame interval,
        // both compared as differences, depend on.
        return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    };
    env.is_game_started = [] { return shell_services().is_game_started(); };
    // The quit that every end of a run takes: a quick save still waiting under the settings
    // is made first (the menus' quit used to drop it).
    env.quit_game = [] { quit_run(QuitCause::Menu); };
    env.set_game_paused = [](bool paused) { n64os::set_game_paused(paused); };
    env.set_menu_open_for_input = [](bool open) { set_menu_open_for_input(open); };
    env.pause_when_unfocused_enabled = [] { return config::pause_when_unfocused_enabled(); };
    return env;
}

void set_menu_environment(MenuEnvironment env) { environment() = std::move(env); }
const MenuEnvironment& menu_environment() { return environment(); }
int64_t menu_now_ns() { return environment().now_ns(); }

void set_menu_fonts_folder(const std::string& folder) { fonts_folder = folder; }

std::recursive_mutex& get_menus_mutex() { return Prism::imguiMutex(); }

ImGuiContext* menus_context() { return context; }

bool menus_visible() { return visible.load(); }

bool menu_render_ready() { return render_ready.load(); }

void set_menu_render_ready(bool ready) { render_ready.store(ready); }

GlyphStyle controller_glyph_style(SDL_JoystickID instance_id) {
    SDL_GameController* controller = SDL_GameControllerFromInstanceID(instance_id);
    // SDL gives null when no open controller has this id, for example after it was unplugged.
    if (controller == nullptr) return GlyphStyle::Xbox;
    switch (SDL_GameControllerGetType(controller)) {
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5: return GlyphStyle::PlayStation;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return GlyphStyle::Nintendo;
        default: return GlyphStyle::Xbox;
    }
}

float menu_scale_for(float width, float height) {
    // The tighter side decides, so the layout fits both ways: 1920 by 1080 gives min(1.33, 1) = 1,
    // and 640 by 480 gives 0.444, which the lower limit raises to 0.45.
    const float s = std::fmin(width / 1440.0f, height / 1080.0f);
    if (std::isnan(s)) return 0.45f;
    return std::fmax(0.45f, s);
}

void write_menu_file(std::function<void()> write) {
    if (frame_in_progress) {
        pending_writes.push_back(std::move(write));
    } else {
        write();
    }
}

bool init_menus(SDL_Window* window, const LauncherCallbacks* callbacks, std::string* error) {
    state.window = window;
    std::lock_guard lock(get_menus_mutex());
    IMGUI_CHECKVERSION();
    // Whatever context was current before is current again afterwards.
    CurrentContext keep(ImGui::GetCurrentContext());
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    // With null names ImGui writes neither its settings nor its log file on its own.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (window != nullptr) sdl_bound = ImGui_ImplSDL2_InitForVulkan(window);

    std::string font_error;
    state.font_regular = load_menu_font("DejaVuSans.ttf", kFontPixels, font_error);
    // Each load runs only if the earlier ones had no error, so the message names the first font
    // that failed. A font that is merely absent leaves the error empty and the loading goes on.
    if (font_error.empty()) state.font_bold = load_menu_font("DejaVuSans-Bold.ttf", kFontPixels, font_error);
    if (font_error.empty()) state.font_black = load_menu_font("DejaVuSans-Bold.ttf", kBlackFontPixels, font_error);
    if (!font_error.empty()) {
        if (error != nullptr) *error = font_error;
        // initialised is still false here, so menu_event_hook and drive_menus return at once after
        // a failed start.
        return false;
    }
    if (state.font_regular == nullptr) {
        std::fprintf(stderr, "[bmk] ui: DejaVu Sans not found, using ImGui's built-in font\n");
        ImFontConfig config;
        config.SizePixels = kFontPixels;
        state.font_regular = io.Fonts->AddFontDefault(&config);
    }
    // The fallbacks go from black to bold to regular, in this order, so all three fonts are set
    // once the start succeeds.
    if (state.font_bold == nullptr) state.font_bold = state.font_regular;
    if (state.font_black == nullptr) state.font_black = state.font_bold;
    io.Fonts->Build();
    state.initialised = true;
    // Settings changed inside a menu frame are written after it.
    config::set_config_write_runner([](std::function<void()> write) { write_menu_file(std::move(write)); });

    if (callbacks != nullptr) {
        // Copied into the state, so the caller's object need not outlive this call.
        state.callbacks = *callbacks;
        state.launcher_status = callbacks->status_text;
        state.screen = MenuScreen::Launcher;
        visible.exchange(true);
    } else {
        visible.exchange(state.screen != MenuScreen::None);
    }
    return true;
}

// The stages run in a fixed order: focus first, so that pausing sees it even under a dialog or a
// capture, then the dialog's filter, the capture, the keys that open or leave the settings, and
// last the input of an open screen.
void menu_event_hook(const SDL_Event& event) {
    if (!state.initialised) return;

    // 1. Focus.
    if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) state.window_unfocused = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) state.window_unfocused = false;
    }

    // While the ROM's dialog is up the launcher takes no input: what is pressed meanwhile
    // was meant for the dialog, or to raise the window. Releases still count.
    if (state.rom_dialog_up) {
        // Only presses and motion are dropped; a release passes on, so a direction held when the
        // dialog came up does not stay held.
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_TEXTINPUT:
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEWHEEL:
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERAXISMOTION: return;
            default: break;
        }
    }

    // 2. A running capture takes everything.
    if (state.capture.active) {
        // Escape and Back go to the capture as well, so during one they neither open nor leave the
        // settings.
        capture_event(event);
        return;
    }

    // 3. Escape, or a controller's Back or Guide button.
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        // This comes before the check for an open screen because it is the way from the running
        // game into the settings.
        state.glyph_style = GlyphStyle::Keyboard;
        open_settings_or_go_back();
    } else if (event.type == SDL_CONTROLLERBUTTONDOWN && (event.cbutton.button == SDL_CONTROLLER_BUTTON_BACK ||
                                                          event.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE)) {
        state.glyph_style = controller_glyph_style(event.cbutton.which);
        open_settings_or_go_back();
    }

    // 4. Nothing more without a screen.
    if (state.screen == MenuScreen::None) return;

    switch (event.type) {
        // 5. The mouse works through ImGui.
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL: {
            {
                // The inner block frees the mutex as soon as ImGui has the event; the rest touches
                // only main-thread state.
                std::lock_guard lock(get_menus_mutex());
                CurrentContext current(context);
                if (sdl_bound) ImGui_ImplSDL2_ProcessEvent(&event);
            }
            if (event.type == SDL_MOUSEMOTION) {
                int x = 0;
                int y = 0;
                // Desktop coordinates tell real motion from events in which only the window moved
                // under a resting pointer. The stored position starts at INT32_MIN, so the first
                // motion counts.
                SDL_GetGlobalMouseState(&x, &y);
                if (x != state.last_mouse_x || y != state.last_mouse_y) state.mouse_moved = true;
                state.last_mouse_x = x;
                state.last_mouse_y = y;
            } else {
                state.glyph_style = GlyphStyle::Keyboard;
            }
            break;
        }
        // 6. Keys (physical).
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            state.glyph_style = GlyphStyle::Keyboard;
            const SDL_Scancode code = event.key.keysym.scancode;
            const int d = arrow_direction(code);
            if (d >= 0) {
                // The system's key repeats only set the flag again; the pace of the steps comes
                // from count_steps.
                state.key_held[d] = event.type == SDL_KEYDOWN;
                break;
            }
            if (event.type != SDL_KEYDOWN || event.key.repeat != 0) break;
            switch (code) {
                case SDL_SCANCODE_RETURN:
                case SDL_SCANCODE_SPACE:
                case SDL_SCANCODE_KP_ENTER:
                    // With Alt held these keys are no accept, so a combination such as Alt+Enter
                    // does not activate a row.
                    if ((event.key.keysym.mod & KMOD_ALT) == 0) state.nav_accept = true;
                    break;
                case SDL_SCANCODE_BACKSPACE: state.nav_back = true; break;
                case SDL_SCANCODE_DELETE: state.nav_clear = true; break;
                case SDL_SCANCODE_Q:
                case SDL_SCANCODE_PAGEUP: state.nav_previous_tab = true; break;
                case SDL_SCANCODE_E:
                case SDL_SCANCODE_PAGEDOWN: state.nav_next_tab = true; break;
                default: break;
            }
            break;
        }
        // 7. Controller buttons.
        case SDL_CONTROLLERBUTTONDOWN: {
            state.glyph_style = controller_glyph_style(event.cbutton.which);
            switch (event.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:
                case SDL_CONTROLLER_BUTTON_START: state.nav_accept = true; break;
                case SDL_CONTROLLER_BUTTON_B: state.nav_back = true; break;
                case SDL_CONTROLLER_BUTTON_X: state.nav_clear = true; break;
                case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: state.nav_previous_tab = true; break;
                case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: state.nav_next_tab = true; break;
                default: {
                    const int d = dpad_direction(event.cbutton.button);
                    if (d >= 0) state.dpad_held[d] = true;
                    break;
                }
            }
            break;
        }
        // 8.
        case SDL_CONTROLLERBUTTONUP: {
            const int d = dpad_direction(event.cbutton.button);
            if (d >= 0) state.dpad_held[d] = false;
            break;
        }
        // 9. The left stick.
        case SDL_CONTROLLERAXISMOTION: {
            // SDL's axes run from -32768 to 32767. A value of 20000 gives 0.61 and presses; 12000
            // gives 0.37 and keeps the hold; 11000 gives 0.34 and releases it.
            const float v = float(event.caxis.value) / 32767.0f;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) update_stick_axis(v, kLeft, kRight, event.caxis.which);
            // SDL's vertical axis grows downwards, so the negative side is up.
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) update_stick_axis(v, kUp, kDown, event.caxis.which);
            break;
        }
        default: break;
    }
}

void drive_menus() {
    if (!state.initialised) return;
    MenuEnvironment& env = environment();
    const int64_t now = env.now_ns();

    // 2. Queued actions, without the lock.
    const MenuAction action = std::exchange(state.pending_action, MenuAction::None);
    // The action was taken out of the state before it runs, so it runs once and a callback may
    // queue a new one for the next tick.
    if (action == MenuAction::Quit) {
        std::fprintf(stderr, "[bmk] quit from the menu\n");
        env.quit_game();
    } else if (action == MenuAction::StartGame) {
        if (state.callbacks.launch_game) {
            // The launcher closes before the game is launched, and only if there is a callback to
            // launch it; otherwise the screen stays.
            state.screen = MenuScreen::None;
            state.callbacks.launch_game();
        }
    } else if (action == MenuAction::ChooseRom && !state.rom_dialog_up) {
        if (state.callbacks.pick_rom) {
            // A returned text means that no dialog came up and is shown at once; no value means
            // that the dialog is up and is polled below, starting in this same tick.
            if (std::optional<std::string> text = state.callbacks.pick_rom()) {
                state.launcher_status = std::move(*text);
            } else {
                state.rom_dialog_up = true;
            }
        }
    }
    if (state.rom_dialog_up) {
        // Without a rom_picked callback an empty text stands in as the answer, so the launcher
        // does not wait forever with its input blocked.
        std::optional<std::string> text = state.callbacks.rom_picked ? state.callbacks.rom_picked() : std::string();
        if (text) {
            state.rom_dialog_up = false;
            state.launcher_status = std::move(*text);
        }
    }

    // 3.
    check_capture_time_out(now);

    // 4. Pause.
    const bool paused = env.is_game_started() &&
                        (state.screen == MenuScreen::Settings ||
                         (state.window_unfocused && env.pause_when_unfocused_enabled()));
    // The game is told only when the answer changes. Opening the settings while the window is
    // already unfocused and pausing the game changes nothing.
    if (paused != state.game_paused) {
        state.game_paused = paused;
        env.set_game_paused(paused);
        std::fprintf(stderr, "[bmk] game %s\n", paused ? "paused" : "resumed");
    }

    // 5-6.
    env.set_menu_open_for_input(state.screen != MenuScreen::None);
    const bool toast_shown = toast_visible(now);
    // Set here as well as after the frame, because the checks below can end the tick before a
    // frame is built.
    visible.exchange(state.screen != MenuScreen::None || toast_shown);

    // 7-8. Navigation.
    if (state.rom_dialog_up) {
        // Nothing held from before the dialog steps on under it, nor once it is down.
        reset_frame_requests();
        state.key_held = {};
        state.dpad_held = {};
        state.stick_held = {};
        state.nav_held_before = {};
    } else if (state.screen != MenuScreen::None) {
        // While this is set, a direction still held counts no steps; once all four are released,
        // the next press starts afresh.
        if (state.nav_wait_release) {
            if (!any_direction_held()) {
                state.nav_wait_release = false;
                state.nav_held_before = {};
            }
        } else {
            count_steps(now);
        }
    } else {
        reset_frame_requests();
        // Requests made without a screen are dropped so that they cannot act on the next one
        // opened, but a toast still needs frames and goes on.
        if (!toast_shown) return;
        if (state.nav_wait_release) {
            state.nav_wait_release = false;
            state.nav_held_before = {};
        }
    }

    // 9. Frame gate.
    if (now - state.last_menu_frame_ns < kFrameIntervalNs || !menu_render_ready()) return;
    // The size stays 0 without a window, and then no frame is built. Leaving here keeps the
    // requests of an open screen for the next frame that is drawn.
    int width = 0;
    int height = 0;
    if (state.window != nullptr) SDL_GetWindowSize(state.window, &width, &height);
    if (width <= 0 || height <= 0) return;
    if (state.window != nullptr && (SDL_GetWindowFlags(state.window) & SDL_WINDOW_MINIMIZED) != 0) return;
    // Stamped only once all the checks have passed, so a skipped frame does not delay the next
    // one.
    state.last_menu_frame_ns = now;

    // 10. The frame.
    {
        std::lock_guard lock(get_menus_mutex());
        CurrentContext current(context);
        frame_in_progress = true;
        ImGuiIO& io = ImGui::GetIO();
        if (sdl_bound) ImGui_ImplSDL2_NewFrame();
        io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
        const float scale = menu_scale_for(io.DisplaySize.x, io.DisplaySize.y);
        if (!state.style_built || scale != state.ui_scale) build_style(scale);
        // The regular font is baked at 48 pixels, so this makes ImGui's default text 32 pixels
        // tall at scale 1. Text drawn with an explicit size, as in the launcher, is not affected.
        io.FontGlobalScale = state.ui_scale * 32.0f / 48.0f;
        ImGui::NewFrame();
        if (state.screen == MenuScreen::Settings) {
            draw_settings();
        } else if (state.screen == MenuScreen::Launcher) {
            draw_launcher();
        }
        if (toast_shown) draw_toast();
        // Finishes the draw lists while the mutex is held, so the present thread cannot meet a
        // half-built frame.
        ImGui::Render();

        // 11.
        reset_frame_requests();
        state.mouse_moved = false;
        // The screen may have changed itself while it was drawn, for example by closing, so the
        // flag is worked out again.
        visible.exchange(state.screen != MenuScreen::None || toast_shown);
        frame_in_progress = false;
    }
    // Outside the block above, so the mutex is free again and the frame flag is down: a write that
    // calls write_menu_file now runs at once.
    run_pending_writes();
}

void reset_menus_for_tests() {
    {
        std::lock_guard lock(get_menus_mutex());
        if (context != nullptr) {
            ImGuiContext* previous = ImGui::GetCurrentContext();
            ImGui::SetCurrentContext(context);
            // The back end keeps its data in the context, so it must shut down before the context
            // is destroyed.
            if (sdl_bound) ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext(context);
            // If the menus' own context was the current one, it is gone now, and putting it back
            // would leave ImGui with a dangling pointer.
            ImGui::SetCurrentContext(previous == context ? nullptr : previous);
        }
        context = nullptr;
        sdl_bound = false;
        frame_in_progress = false;
    }
    // Writes still waiting are dropped and not run.
    pending_writes.clear();
    config::set_config_write_runner({});
    state = MenuState{};
    visible.exchange(false);
    environment() = default_menu_environment();
}

}  // namespace bmk::menus
