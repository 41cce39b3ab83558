#pragma once
// The player's bindings file, controls.json in the data folder: which port the keyboard
// drives, the stick dead zone, a preferred controller per port and, for each of the 18
// inputs of an N64 controller, up to two keys and up to two controller buttons or axis
// directions. Reading it normalises it into the binding tables of the input poll, and
// the normalised form is written back at every start.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bmk {

inline constexpr int kN64InputCount = 18;
inline constexpr int kMaxBindingsPerInput = 2;
inline constexpr int kPortCount = 4;

int n64_input_count();
const char* n64_input_name(int index);
int max_bindings_per_input();
// The console's button mask of an input; 0 for the stick directions.
uint16_t n64_input_mask(int index);
// 0 up, 1 down, 2 left, 3 right for the stick inputs; -1 for buttons.
int n64_stick_direction(int index);

struct GamepadBinding {
    enum Kind : uint8_t { Button = 0, Axis = 1 };
    uint8_t kind = Button;
    int32_t index = 0;      // SDL controller button or axis
    int32_t direction = 0;  // 0 for a button, +1 or -1 for an axis

    bool operator==(const GamepadBinding&) const = default;
};

struct InputBindings {
    int32_t keyboard_port = 0;  // 0-3, or -1 when the keyboard drives no port
    float dead_zone = 0.15f;
    std::array<std::string, kPortCount> pad_preferences;  // lower case, "" for none
    std::array<std::vector<int32_t>, kN64InputCount> keys;  // SDL scancodes
    std::array<std::vector<GamepadBinding>, kN64InputCount> gamepad;
};

struct NormalisedControls {
    nlohmann::json json;
    InputBindings bindings;
};

// Normalises any document (wrong types, unknown names, surplus bindings fall back to
// defaults or are dropped, each with a log line) into the canonical document and the
// binding tables.
NormalisedControls normalise_controls(const nlohmann::json& document);

// controls.json in the data folder.
std::filesystem::path controls_path();

// Reads the file at start, normalises it, installs it and writes it back. A file that
// does not parse is kept aside as controls.json.invalid before the defaults replace it.
void load_controls();
// Installs edited bindings (from the menus), writes them and reassigns the controllers.
// Only the tests call this: the menus install edits with install_controls and write the file
// outside their lock.
void set_controls(const nlohmann::json& document);
// The same without writing the file (the caller writes it later).
void install_controls(const nlohmann::json& document);
nlohmann::json controls_json_copy();
nlohmann::json default_controls_json();
// The string elements of the input's array in the keyboard or gamepad section.
std::vector<std::string> bindings_for_input(const nlohmann::json& document, bool gamepad, int input);
// Writes the current document in the file layout; logs when the file can't be written.
void write_controls_json();
// The file layout of a normalised document.
std::string controls_file_text(const nlohmann::json& document);

// The binding tables; read and replaced on the main thread only.
const InputBindings& input_bindings();

// Forgets the current document and bindings (tests).
void reset_controls_for_tests();

}  // namespace bmk
