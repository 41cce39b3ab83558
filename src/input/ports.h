#pragma once
// The four N64 controller ports as the game reads them: SDL game controllers assigned
// to ports (honouring the per-port preferences of controls.json), the keyboard on one
// chosen port, scripted input and fake pads for unattended runs, menu gating, the
// Controller Pak flags and the game-time clock.
#include <array>
#include <cstdint>
#include <string>

union SDL_Event;
typedef struct _SDL_GameController SDL_GameController;

namespace bmk {

struct PortInput {
    uint8_t connected = 0;
    uint16_t buttons = 0;
    float x = 0.0f;  // -1 .. 1, positive to the right
    float y = 0.0f;  // -1 .. 1, positive up

    bool operator==(const PortInput&) const = default;
};

struct ConnectedDeviceInfo {
    uint32_t device = 0;     // 1 = a controller
    uint32_t accessory = 0;  // 2 = a Controller Pak
};

// Main thread, when the window exists: game controllers, bindings, the BMK_FAKE_PADS,
// BMK_INPUT_SCRIPT, BMK_INPUT_LOG and BMK_PAKS switches, the controllers already
// plugged in, and a first poll.
void init_input();
// Main thread, once per tick: builds the four ports from the devices and publishes them.
void poll_input();
// Main thread, every SDL event: controller hot-plug.
void handle_input_event(const SDL_Event& event);
// Opens an SDL device as a game controller and gives it a port; failures are ignored.
void open_controller(int device_index);
// Gives an opened controller the best free port, or closes it when all are in use.
void assign_controller_port(SDL_GameController* controller);
// Takes the controllers off all ports and assigns them again in port order.
void reassign_controller_ports();
// At start and whenever a pak setting changes.
void update_controller_paks();
// The menus tell whether one of them is open; after one closes, the game sees no input
// until every port is idle.
void set_menu_open_for_input(bool open);

// Game threads: the port's state with scripted and step input applied. False (and the
// outputs untouched) when nothing is connected to the port.
bool get_port_input(int port, uint16_t* buttons, float* x, float* y);
ConnectedDeviceInfo get_connected_device_info(int port);
// SDL names of the ports' controllers, "" where none.
std::array<std::string, 4> port_controller_names();

// VI Thread, once per VI: counts game time once the game has started.
void count_game_vi();
// VIs since the game started / 60: the time base of scripts and diagnostics.
double game_time_seconds();

// The published state of a port (tests and diagnostics).
// Only the tests call this: to read back a port's input.
PortInput shared_port_input(int port);
// Closes the controllers and forgets all input state (tests).
void reset_input_for_tests();

}  // namespace bmk
