/*
 * Carries input from the main thread to the game threads through one shared state. Each poll reads
 * the held controllers and the keyboard into a local set of ports, blanks it while a menu has the
 * input, and publishes it whole under the mutex. A game thread copies its port from there and lays
 * scripted and step input over the copy, so these never enter the published state and are not held
 * back by a menu. Script times are compared with a clock that counts VIs, not with real time. The
 * start-up must run first, as it loads the bindings and switches that the rest reads without a
 * lock.
 */
#include "input/ports.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "common/environment.h"
#include "common/shell_services.h"
#include "input/controls.h"
#include "input/input_script.h"

namespace bmk {
namespace {

constexpr float kAxisScale = 32767.0f;
constexpr float kButtonAxisThreshold = 0.5f;
constexpr float kTriggerThreshold = 0.25f;
constexpr float kIdleStick = 0.1f;

// The groups follow who may touch a member. What the game threads share with the main thread needs
// the mutex, the SDL handles and menu flags need none because one thread uses them, and the two
// counters at the end are atomic so that the clock can be read without locking.
struct InputState {
    // Guarded by `mutex`.
    std::mutex mutex;
    std::array<PortInput, kPortCount> shared{};
    std::array<uint8_t, kPortCount> paks{};
    bool paks_known = false;
    std::array<PortInput, kPortCount> last_logged{};

    // Main thread only.
    std::array<SDL_GameController*, kPortCount> controllers{};
    bool menu_open = false;
    // Set when a menu closes and dropped by the first poll that finds every port idle with no menu
    // open.
    bool release_latch = false;

    // Fixed after init_input.
    std::optional<std::string> paks_text;
    int fake_pads = 0;
    bool input_log = false;
    // Walked by get_port_input without the mutex, so it must not change while game threads read
    // input.
    std::vector<InputScriptEvent> script;

    std::atomic<uint64_t> vi_count{0};
    std::atomic<int64_t> window_open_ns{0};
};

InputState& state() {
    static InputState* s = new InputState;  // lives until the process ends
    return *s;
}

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string lower_case(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for the negative values
    // a plain char can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string controller_name(SDL_GameController* controller) {
    const char* name = SDL_GameControllerName(controller);
    // SDL returns null for a controller without a name, and a std::string can't be built from
    // null.
    return name ? name : "";
}

SDL_JoystickID instance_of(SDL_GameController* controller) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

bool is_trigger(int axis) { return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT; }

// Brings both kinds of binding to 0..1. An axis counts only in its bound direction: a raw -16384
// gives about 0.5 with direction -1 and is clamped to 0 with direction 1. The clamp also takes
// care of -32768, which would come out just above 1.
float binding_value(SDL_GameController* controller, const GamepadBinding& binding) {
    if (binding.kind == GamepadBinding::Button) {
        return SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(binding.index)) ? 1.0f
                                                                                                                : 0.0f;
    }
    const float raw = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(binding.index));
    return std::clamp(raw / kAxisScale * static_cast<float>(binding.direction), 0.0f, 1.0f);
}

// An input may have several bindings: for a stick direction the strongest one wins, for a button
// one pressed binding is enough. Stick directions are only collected in the loop, as the dead zone
// needs both axes together.
void read_controller(SDL_GameController* controller, const InputBindings& b, PortInput& port) {
    port.connected = 1;
    float direction[4] = {};  // up, down, left, right
    for (int input = 0; input < kN64InputCount; ++input) {
        const int stick = n64_stick_direction(input);
        for (const GamepadBinding& binding : b.gamepad[input]) {
            const float value = binding_value(controller, binding);
            if (stick >= 0) {
                direction[stick] = std::max(direction[stick], value);
                continue;
            }
            bool pressed;
            if (binding.kind == GamepadBinding::Button) {
                pressed = value > 0.0f;
            } else {
                pressed = value > (is_trigger(binding.index) ? kTriggerThreshold : kButtonAxisThreshold);
            }
            if (pressed) port.buttons |= n64_input_mask(input);
        }
    }
    const float vx = direction[3] - direction[2];
    const float vy = direction[0] - direction[1];
    const float r = std::sqrt(vx * vx + vy * vy);
    // The dead zone is round and the rest of the travel is stretched over the full range, so the
    // stick doesn't jump at its edge. With a dead zone of 0.2, vx = 0.6 and vy = 0 give a scale of
    // 0.4 / 0.8 and x = 0.5. The limit of 1 keeps a diagonal on the unit circle: vx = vy = 1 gives
    // about 0.71 on each axis.
    if (r <= b.dead_zone) {
        port.x = 0.0f;
        port.y = 0.0f;
    } else {
        const float scale = std::min((r - b.dead_zone) / (1.0f - b.dead_zone), 1.0f);
        port.x = vx / r * scale;
        port.y = vy / r * scale;
    }
}

void read_keyboard(const InputBindings& b, PortInput& port) {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // Codes outside SDL's key array read as not pressed.
    auto down = [&](int code) { return keys && code >= 0 && code < count && keys[code]; };
    port.connected = 1;
    const bool alt = down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
    bool direction[4] = {};
    for (int input = 0; input < kN64InputCount; ++input) {
        const int stick = n64_stick_direction(input);
        for (int code : b.keys[input]) {
            // Return held together with Alt doesn't reach the game, whatever input it is bound to.
            if (!down(code) || (alt && code == SDL_SCANCODE_RETURN)) continue;
            if (stick >= 0) {
                direction[stick] = true;
            } else {
                port.buttons |= n64_input_mask(input);
            }
        }
    }
    const float up_down = static_cast<float>(direction[0]) - static_cast<float>(direction[1]);
    const float right_left = static_cast<float>(direction[3]) - static_cast<float>(direction[2]);
    // The stick is written only when a direction is left over, so a controller on the same port
    // keeps its stick while no key is held or opposite keys cancel out. Two directions at once are
    // scaled to length 1, about 0.71 each.
    if (up_down != 0.0f || right_left != 0.0f) {
        const float length = std::sqrt(up_down * up_down + right_left * right_left);
        port.x = right_left / length;
        port.y = up_down / length;
    }
}

// Small stick drift, up to 0.1 on each axis, counts as idle; otherwise a worn stick could keep the
// release latch set for good.
bool port_active(const PortInput& port) {
    return port.buttons != 0 || std::fabs(port.x) > kIdleStick || std::fabs(port.y) > kIdleStick;
}

// Leaves `connected` as it is, so an open menu doesn't look to the game like unplugged
// controllers.
void clear_game_input(std::array<PortInput, kPortCount>& ports) {
    for (PortInput& port : ports) {
        port.buttons = 0;
        port.x = 0.0f;
        port.y = 0.0f;
    }
}

void close_port(InputState& s, int port) {
    if (s.controllers[port]) SDL_GameControllerClose(s.controllers[port]);
    s.controllers[port] = nullptr;
}

}  // namespace

void init_input() {
    InputState& s = state();
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    s.window_open_ns.store(steady_now_ns());
    s.input_log = env_switch("BMK_INPUT_LOG").has_value();

    // Must come before controllers are opened, as the port choice reads the preferences.
    load_controls();

    s.fake_pads = 0;
    if (auto pads = env_switch("BMK_FAKE_PADS")) s.fake_pads = std::clamp(std::atoi(pads->c_str()), 0, kPortCount);

    s.script.clear();
    if (auto script = env_switch("BMK_INPUT_SCRIPT")) s.script = parse_input_script(*script);

    // Set before the call below, which prefers this text to the shell's settings.
    s.paks_text = env_switch("BMK_PAKS");
    update_controller_paks();

    const int joysticks = SDL_NumJoysticks();
    for (int index = 0; index < joysticks; ++index) {
        if (SDL_IsGameController(index)) open_controller(index);
    }
    poll_input();
}

void open_controller(int device_index) {
    InputState& s = state();
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (!controller) return;
    const SDL_JoystickID id = instance_of(controller);
    for (SDL_GameController* held : s.controllers) {
        if (held && instance_of(held) == id) {
            // SDL hands out one handle per device and counts references; this drops ours.
            SDL_GameControllerClose(controller);
            return;
        }
    }
    assign_controller_port(controller);
}

// Takes over the handle: it ends up in a port or is closed. Three passes look for a free port,
// first one whose preference occurs in the name, then one without a preference, then whichever is
// left. A pad named "Arcade Stick" thus goes to a free port preferring "arcade" even when a lower
// port is free. Only the name is lower-cased here, so a preference with capitals never matches.
void assign_controller_port(SDL_GameController* controller) {
    InputState& s = state();
    const std::string name = controller_name(controller);
    const std::string lower = lower_case(name);
    const InputBindings& b = input_bindings();

    int chosen = -1;
    for (int port = 0; port < kPortCount && chosen < 0; ++port) {
        const std::string& preference = b.pad_preferences[port];
        if (!s.controllers[port] && !preference.empty() && lower.find(preference) != std::string::npos) chosen = port;
    }
    for (int port = 0; port < kPortCount && chosen < 0; ++port) {
        if (!s.controllers[port] && b.pad_preferences[port].empty()) chosen = port;
    }
    for (int port = 0; port < kPortCount && chosen < 0; ++port) {
        if (!s.controllers[port]) chosen = port;
    }
    if (chosen < 0) {
        std::fprintf(stderr, "[bmk] input: \"%s\" ignored (all 4 ports in use)\n", name.c_str());
        SDL_GameControllerClose(controller);
        return;
    }
    s.controllers[chosen] = controller;
    std::fprintf(stderr, "[bmk] input: \"%s\" -> port %d\n", name.c_str(), chosen + 1);
}

void reassign_controller_ports() {
    InputState& s = state();
    std::array<SDL_GameController*, kPortCount> held = s.controllers;
    // All ports are emptied first so that each controller can choose among them. There are no more
    // controllers than ports, so none is closed here.
    s.controllers.fill(nullptr);
    for (SDL_GameController* controller : held) {
        if (controller) assign_controller_port(controller);
    }
}

void handle_input_event(const SDL_Event& event) {
    InputState& s = state();
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        for (int port = 0; port < kPortCount; ++port) {
            // In a removal event `which` is the instance id, in an added event it is the device
            // index; the two must not be mixed up.
            if (s.controllers[port] && instance_of(s.controllers[port]) == event.cdevice.which) {
                close_port(s, port);
                std::fprintf(stderr, "[bmk] input: port %d disconnected\n", port + 1);
            }
        }
    } else if (event.type == SDL_CONTROLLERDEVICEADDED) {
        open_controller(event.cdevice.which);
    }
}

void poll_input() {
    InputState& s = state();
    const InputBindings& b = input_bindings();
    std::array<PortInput, kPortCount> ports{};

    for (int port = 0; port < kPortCount; ++port) {
        if (s.controllers[port]) read_controller(s.controllers[port], b, ports[port]);
    }
    // Starts at port 1: a count of 3 connects ports 1 and 2 and leaves port 0 to real devices or
    // the keyboard.
    for (int port = 1; port < s.fake_pads; ++port) ports[port].connected = 1;
    // Runs after the controllers because held direction keys replace the stick, while buttons of
    // both add up.
    if (b.keyboard_port >= 0 && b.keyboard_port < kPortCount) read_keyboard(b, ports[b.keyboard_port]);

    // The button that closed a menu is often still down, and the latch hides it until it is
    // released. Opening a menu again in the meantime keeps the latch, so the wait starts afresh
    // when that one closes.
    if (s.release_latch) {
        if (s.menu_open) {
            clear_game_input(ports);
        } else if (std::any_of(ports.begin(), ports.end(), port_active)) {
            clear_game_input(ports);
        } else {
            s.release_latch = false;
        }
    } else if (s.menu_open) {
        clear_game_input(ports);
    }

    std::lock_guard lock(s.mutex);
    s.shared = ports;
}

void set_menu_open_for_input(bool open) {
    InputState& s = state();
    // Only the change from open to closed arms the latch; repeated calls with false don't.
    if (s.menu_open && !open) s.release_latch = true;
    s.menu_open = open;
}

void update_controller_paks() {
    InputState& s = state();
    std::array<uint8_t, kPortCount> flags{};
    for (int port = 0; port < kPortCount; ++port) {
        if (s.paks_text) {
            // The text is searched for the digit of each port, so "13" puts paks in ports 1 and 3.
            flags[port] = s.paks_text->find(static_cast<char>('1' + port)) != std::string::npos;
        } else {
            flags[port] = shell_services().controller_pak_enabled(port) ? 1 : 0;
        }
    }
    std::lock_guard lock(s.mutex);
    // `paks_known` lets the first call through, so that the flags are logged once even when all
    // are 0.
    if (s.paks_known && flags == s.paks) return;
    s.paks = flags;
    s.paks_known = true;
    std::fprintf(stderr, "[bmk] input: controller paks in ports:%s%s%s%s\n", flags[0] ? " 1" : "", flags[1] ? " 2" : "",
                 flags[2] ? " 3" : "", flags[3] ? " 4" : "");
}

// Script events and step input don't set `connected`, so they reach the game only on a port that a
// controller, the keyboard or a fake pad has connected.
bool get_port_input(int port, uint16_t* buttons, float* x, float* y) {
    if (port < 0 || port >= kPortCount) return false;
    InputState& s = state();
    std::unique_lock lock(s.mutex);
    PortInput input = s.shared[port];
    lock.unlock();

    const double t = game_time_seconds();
    for (const InputScriptEvent& event : s.script) {
        // The start belongs to the event and the end doesn't: one from 1.0 to 1.5 s covers VI
        // counts 60 to 89. Events that overlap add their buttons, while for the stick the later
        // one in the script wins.
        if (event.port != port || !(event.start <= t && t < event.end)) continue;
        input.buttons |= event.buttons;
        if (event.has_x) input.x = event.x;
        if (event.has_y) input.y = event.y;
    }
    shell_services().apply_step_input(port, input.buttons, input.x, input.y);
    lock.lock();
    // Called with the mutex held, which is not recursive: calling back from there into a function
    // that locks it would deadlock.
    if (port == 0) shell_services().apply_unlock_cheats();
    // Logs changes only, compared per port after script and step input were applied.
    if (s.input_log && !(input == s.last_logged[port])) {
        std::fprintf(stderr, "[bmk] input: t=%.3f port %d %s buttons=%04X stick=(%.2f, %.2f)\n", t, port + 1,
                     input.connected ? "connected" : "absent", input.buttons, input.x, input.y);
        s.last_logged[port] = input;
    }
    lock.unlock();

    if (!input.connected) return false;
    if (buttons) *buttons = input.buttons;
    if (x) *x = input.x;
    if (y) *y = input.y;
    return true;
}

ConnectedDeviceInfo get_connected_device_info(int port) {
    if (port < 0 || port >= kPortCount) return {};
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.shared[port].connected) return {};
    // The pak flag comes from the settings and may be set for an empty port, so the check above
    // keeps it from being reported without a controller.
    return {1, s.paks[port] ? 2u : 0u};
}

// Reads the handles without a lock, so it belongs on the main thread like the code that opens and
// closes them.
std::array<std::string, 4> port_controller_names() {
    InputState& s = state();
    std::array<std::string, 4> names;
    for (int port = 0; port < kPortCount; ++port) {
        if (s.controllers[port]) names[port] = controller_name(s.controllers[port]);
    }
    return names;
}

void count_game_vi() {
    if (!shell_services().is_game_started()) return;
    InputState& s = state();
    // fetch_add returns the count before the addition, so just the first counted VI prints the
    // line.
    if (s.vi_count.fetch_add(1) == 0) {
        const double seconds = static_cast<double>(steady_now_ns() - s.window_open_ns.load()) / 1e9;
        std::fprintf(stderr, "[bmk] game started %.3f s after the window opened (script time 0)\n", seconds);
    }
}

double game_time_seconds() { return static_cast<double>(state().vi_count.load()) / 60.0; }

PortInput shared_port_input(int port) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return s.shared[port];
}

// Clears the script and switches without the mutex, so no other thread may be reading input
// meanwhile. With the VI count back at 0, the next counted VI logs a game start again.
void reset_input_for_tests() {
    InputState& s = state();
    for (int port = 0; port < kPortCount; ++port) close_port(s, port);
    {
        std::lock_guard lock(s.mutex);
        s.shared = {};
        s.paks = {};
        s.paks_known = false;
        s.last_logged = {};
    }
    s.menu_open = false;
    s.release_latch = false;
    s.paks_text.reset();
    s.fake_pads = 0;
    s.input_log = false;
    s.script.clear();
    s.vi_count.store(0);
    s.window_open_ns.store(0);
    reset_controls_for_tests();
}

}  // namespace bmk
