/*
 * Turns a bindings document into two matching results: a canonical JSON document and the tables of
 * SDL codes that the input poll reads. Loading from disk and installing from the menus both go
 * through normalise_controls, which changes no shared state, and then replace the current document
 * and the tables. The document is guarded by a mutex and handed out as copies, while the tables
 * have no lock and belong to the main thread. The file text is built by hand in a fixed layout,
 * which lets the load compare it with the stored bytes and skip a needless write.
 */
#include "input/controls.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "dedara/backup_writer.h"
#include "dedara/config.h"
#include "dedara/paths.h"
#include "input/ports.h"

namespace bmk {
namespace {

using nlohmann::json;

// One N64 input with its default bindings, given as SDL key names and SDL controller names. A
// button has a mask and direction -1; a stick direction has mask 0 and a direction from 0 to 3.
struct InputInfo {
    const char* name;
    uint16_t mask;
    int stick_direction;
    std::vector<const char*> keys;
    std::vector<const char*> pads;
};

// The position in this table is the input index used everywhere: in the binding arrays, in the
// loops below and for the order of the file's entries. Reordering it changes what an index means
// to callers, and renaming an entry makes existing files lose their bindings for it, since they
// are looked up by name.
const std::array<InputInfo, kN64InputCount>& input_table() {
    static const std::array<InputInfo, kN64InputCount> table = {{
        {"A", 0x8000, -1, {"X"}, {"a"}},
        {"B", 0x4000, -1, {"C"}, {"x"}},
        {"Z", 0x2000, -1, {"Z", "Left Shift"}, {"lefttrigger"}},
        {"Start", 0x1000, -1, {"Return"}, {"start"}},
        {"L", 0x0020, -1, {"Q"}, {"leftshoulder"}},
        {"R", 0x0010, -1, {"E"}, {"rightshoulder", "righttrigger"}},
        {"C-Up", 0x0008, -1, {"I"}, {"righty-"}},
        {"C-Down", 0x0004, -1, {"K"}, {"righty+", "b"}},
        {"C-Left", 0x0002, -1, {"J"}, {"rightx-", "y"}},
        {"C-Right", 0x0001, -1, {"L"}, {"rightx+"}},
        {"D-Up", 0x0800, -1, {"T"}, {"dpup"}},
        {"D-Down", 0x0400, -1, {"G"}, {"dpdown"}},
        {"D-Left", 0x0200, -1, {"F"}, {"dpleft"}},
        {"D-Right", 0x0100, -1, {"H"}, {"dpright"}},
        {"Stick-Up", 0, 0, {"Up", "W"}, {"lefty-"}},
        {"Stick-Down", 0, 1, {"Down", "S"}, {"lefty+"}},
        {"Stick-Left", 0, 2, {"Left", "A"}, {"leftx-"}},
        {"Stick-Right", 0, 3, {"Right", "D"}, {"leftx+"}},
    }};
    return table;
}

// Both defaults are in the units of the document: ports count from 1, with 0 for no port, and the
// dead zone is a percentage.
constexpr int kDefaultKeyboardPort = 1;
constexpr int kDefaultDeadZone = 15;

std::mutex controls_mutex;  // guards current_document
json current_document;      // null until the first load
InputBindings bindings;     // main thread only

// A number truncated toward zero and clamped, or the default for anything else.
int clamped_number(const json& document, const char* key, int low, int high, int fallback) {
    if (!document.is_object()) return fallback;
    auto it = document.find(key);
    if (it == document.end() || !it->is_number()) return fallback;
    // The range is checked on the double before the cast, because converting an out-of-range
    // double to int is undefined. For the dead zone (0 to 50), 12.9 gives 12, 80 gives 50 and -3
    // gives 0.
    const double value = std::trunc(it->get<double>());
    // Written as a negation so that a NaN, which fails every comparison, also ends up at the low
    // bound.
    if (!(value >= low)) return low;
    if (value > high) return high;
    return static_cast<int>(value);
}

std::string lower_case(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The names bound to one input in one section, or its defaults when the section, the
// key or the array is missing.
std::vector<std::string> names_for(const json& document, const char* section, int input) {
    const InputInfo& info = input_table()[input];
    if (document.is_object()) {
        auto sec = document.find(section);
        if (sec != document.end() && sec->is_object()) {
            auto entry = sec->find(info.name);
            if (entry != sec->end() && entry->is_array()) {
                // An array that is present counts even when it is empty, so an input the player
                // has unbound stays unbound instead of getting its defaults back.
                std::vector<std::string> names;
                for (const json& item : *entry) {
                    if (item.is_string()) names.push_back(item.get<std::string>());
                }
                // The limit applies before the names are checked: of three entries whose first is
                // unknown, the third is cut here and the first is dropped later, which leaves one
                // binding.
                if (names.size() > static_cast<size_t>(kMaxBindingsPerInput)) {
                    std::fprintf(stderr, "[bmk] controls: %s %s has more than %d bindings; using the first %d\n",
                                 section, info.name, kMaxBindingsPerInput, kMaxBindingsPerInput);
                    names.resize(kMaxBindingsPerInput);
                }
                return names;
            }
        }
    }
    // Compared as std::string because comparing two const char pointers would test addresses, not
    // text.
    const auto& defaults = std::string(section) == "keyboard" ? info.keys : info.pads;
    return {defaults.begin(), defaults.end()};
}

bool is_trigger_axis(int axis) {
    return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
}

// Parses one controller input name; false when SDL knows neither a button nor an axis.
bool parse_gamepad_name(const std::string& name, GamepadBinding& out, std::string& canonical) {
    // Buttons are tried first, with the name as it stands; only a name that is no button is split
    // into axis and sign.
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if (button != SDL_CONTROLLER_BUTTON_INVALID) {
        out = {GamepadBinding::Button, button, 0};
        canonical = SDL_GameControllerGetStringForButton(button);
        return true;
    }
    std::string axis_name = name;
    // A name without a sign means the positive direction. "righty-" becomes axis "righty" with -1,
    // and "lefttrigger" keeps +1.
    int direction = 1;
    if (!axis_name.empty() && axis_name.back() == '-') {
        direction = -1;
        axis_name.pop_back();
    } else if (!axis_name.empty() && axis_name.back() == '+') {
        axis_name.pop_back();
    }
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(axis_name.c_str());
    if (axis == SDL_CONTROLLER_AXIS_INVALID) return false;
    out = {GamepadBinding::Axis, axis, direction};
    canonical = SDL_GameControllerGetStringForAxis(axis);
    // A trigger is stored without a sign, while a stick axis gets one even if none was given:
    // "lefty" becomes "lefty+".
    if (!is_trigger_axis(axis)) canonical += direction < 0 ? "-" : "+";
    return true;
}

// Indent -1 keeps the value on one line, and the replace handler substitutes invalid UTF-8 where
// the default handler would throw.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The bytes of a stored file, or an empty text when it cannot be read.
std::string stored_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    return content.str();
}

}  // namespace

int n64_input_count() { return kN64InputCount; }
const char* n64_input_name(int index) {
    // An index out of range gives an empty name, not null, so the result can be used as a string
    // without a check.
    if (index < 0 || index >= kN64InputCount) return "";
    return input_table()[index].name;
}
int max_bindings_per_input() { return kMaxBindingsPerInput; }
// The index must be from 0 to 17 here and in n64_stick_direction: both go straight to the table.
uint16_t n64_input_mask(int index) { return input_table()[index].mask; }
int n64_stick_direction(int index) { return input_table()[index].stick_direction; }

NormalisedControls normalise_controls(const json& document) {
    NormalisedControls result;
    InputBindings& b = result.bindings;
    const int keyboard_port = clamped_number(document, "keyboard_port", 0, kPortCount, kDefaultKeyboardPort);
    const int dead_zone = clamped_number(document, "deadzone", 0, 50, kDefaultDeadZone);
    // The document counts ports from 1 and the table from 0, so the default 1 becomes 0, and 0 (no
    // port) becomes -1.
    b.keyboard_port = keyboard_port - 1;
    b.dead_zone = static_cast<float>(dead_zone) / 100.0f;

    json pads = json::array();
    const json* given_pads = nullptr;
    if (document.is_object()) {
        auto it = document.find("pads");
        if (it != document.end() && it->is_array()) given_pads = &*it;
    }
    for (int port = 0; port < kPortCount; ++port) {
        std::string name;
        // at() checks the index again: a pads array shorter than the ports is never read
        // past its end, even if the bound before it were wrong.
        if (given_pads && port < static_cast<int>(given_pads->size()) && given_pads->at(port).is_string()) {
            name = given_pads->at(port).get<std::string>();
        }
        // The table holds the lower-case form, while the document keeps the player's own spelling.
        // A missing or non-string entry becomes an empty name, so the list has one entry for each
        // port.
        b.pad_preferences[port] = lower_case(name);
        pads.push_back(std::move(name));
    }

    json& out = result.json;
    out = json::object();
    out["keyboard_port"] = keyboard_port;
    out["deadzone"] = dead_zone;
    out["pads"] = std::move(pads);

    json keyboard = json::object();
    for (int input = 0; input < kN64InputCount; ++input) {
        json list = json::array();
        for (const std::string& name : names_for(document, "keyboard", input)) {
            const SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
            // An unknown key is left out of both the table and the document. If none of an input's
            // names is known, it ends up with an empty list, not with the defaults.
            if (code == SDL_SCANCODE_UNKNOWN) {
                std::fprintf(stderr, "[bmk] controls: keyboard %s: unknown key \"%s\"\n", n64_input_name(input),
                             name.c_str());
                continue;
            }
            b.keys[input].push_back(code);
            // Stores SDL's own name for the code instead of the given text, so different spellings
            // of a key settle on one form in the file.
            list.push_back(SDL_GetScancodeName(code));
        }
        keyboard[n64_input_name(input)] = std::move(list);
    }
    json gamepad = json::object();
    for (int input = 0; input < kN64InputCount; ++input) {
        json list = json::array();
        for (const std::string& name : names_for(document, "gamepad", input)) {
            GamepadBinding binding;
            std::string canonical;
            if (!parse_gamepad_name(name, binding, canonical)) {
                std::fprintf(stderr, "[bmk] controls: gamepad %s: unknown input \"%s\"\n", n64_input_name(input),
                             name.c_str());
                continue;
            }
            // Binding and canonical name are added together, which keeps table and document in the
            // same order.
            b.gamepad[input].push_back(binding);
            list.push_back(canonical);
        }
        gamepad[n64_input_name(input)] = std::move(list);
    }
    out["keyboard"] = std::move(keyboard);
    out["gamepad"] = std::move(gamepad);

    const std::string where = keyboard_port == 0 ? "no port" : "port " + std::to_string(keyboard_port);
    std::fprintf(stderr, "[bmk] controls: keyboard on %s, deadzone %d%%\n", where.c_str(), dead_zone);
    return result;
}

std::filesystem::path controls_path() { return dedara::get_data_folder_path() / "controls.json"; }

// Writes the sections and inputs in a fixed order, the inputs in table order, where the JSON
// library's own dump would sort the names. A missing entry becomes an empty array, and keys
// outside the layout are not written. Any change to the spacing here makes existing files differ
// at the next start, so they are rewritten once.
std::string controls_file_text(const json& given) {
    const json document = given.is_object() ? given : json::object();
    std::ostringstream text;
    text << "{\n";
    text << "    \"keyboard_port\": " << compact(document.value("keyboard_port", json(kDefaultKeyboardPort))) << ",\n";
    text << "    \"deadzone\": " << compact(document.value("deadzone", json(kDefaultDeadZone))) << ",\n";
    text << "    \"pads\": " << compact(document.value("pads", json::array())) << ",\n";
    for (const char* section : {"keyboard", "gamepad"}) {
        text << "    \"" << section << "\": {\n";
        // A named object, so that the reference below stays valid when the section is missing.
        const json empty = json::object();
        const json& entries = document.contains(section) ? document.at(section) : empty;
        for (int input = 0; input < kN64InputCount; ++input) {
            const char* name = n64_input_name(input);
            const json list = entries.is_object() && entries.contains(name) ? entries.at(name) : json::array();
            text << "        " << compact(json(name)) << ": " << compact(list);
            text << (input + 1 < kN64InputCount ? ",\n" : "\n");
        }
        text << "    }" << (std::string(section) == "keyboard" ? ",\n" : "\n");
    }
    text << "}\n";
    return text.str();
}

void write_controls_json() {
    // Works on a copy, so the mutex is not held during the disk write.
    const std::string text = controls_file_text(controls_json_copy());
    const std::filesystem::path path = controls_path();
    if (!dedara::write_file_with_backup(path, text.data(), text.size(), dedara::config::kMaxJsonFileSize)) {
        // Saved first because the calls that build and print the message may change errno.
        const int error = errno;
        std::fprintf(stderr, "[bmk] controls: could not write %s (%s)\n", path.string().c_str(), std::strerror(error));
    }
}

void load_controls() {
    const std::filesystem::path path = controls_path();
    json document = json::object();
    json parsed;
    std::string why;
    const dedara::config::JsonFileRead read = dedara::config::read_json_at(path, parsed, why);
    // Valid JSON that is not an object, such as a bare array, gets its own reason here and is then
    // handled like a file that does not parse.
    if (read == dedara::config::JsonFileRead::Parsed && !parsed.is_object()) why = "is not a JSON object";
    if (read == dedara::config::JsonFileRead::Parsed && parsed.is_object()) {
        // In the other cases the document stays an empty object, from which normalising yields the
        // defaults. A missing file gets there without a message.
        document = std::move(parsed);
    } else if (read != dedara::config::JsonFileRead::Missing) {
        std::fprintf(stderr, "[bmk] controls: %s %s, using the defaults\n", path.string().c_str(), why.c_str());
        // Keep the player's file: the rewrite below replaces it with the defaults.
        std::string move_error;
        if (const auto aside = dedara::config::keep_invalid_file_aside(path, move_error)) {
            std::fprintf(stderr, "[bmk] controls: the unreadable file was kept as %s\n", aside->string().c_str());
        } else {
            std::fprintf(stderr, "[bmk] controls: could not keep the unreadable file (%s)\n", move_error.c_str());
        }
    }

    NormalisedControls normalised = normalise_controls(document);
    {
        // The inner block releases the mutex before controls_json_copy locks it again below;
        // std::mutex is not recursive, so holding it would deadlock.
        std::lock_guard lock(controls_mutex);
        current_document = std::move(normalised.json);
    }
    bindings = std::move(normalised.bindings);
    // Rewritten only when the normalised form differs from what is stored.
    if (read != dedara::config::JsonFileRead::Parsed || stored_text(path) != controls_file_text(controls_json_copy())) {
        // A hand-edited file with other spacing or spellings is rewritten once; at the next start
        // its bytes match and it is left alone. A file that was missing or invalid is written
        // without the comparison.
        write_controls_json();
    }
}

void install_controls(const json& document) {
    NormalisedControls normalised = normalise_controls(document);
    {
        std::lock_guard lock(controls_mutex);
        current_document = std::move(normalised.json);
    }
    bindings = std::move(normalised.bindings);
    // Comes last, when both the document and the tables already hold the new bindings.
    reassign_controller_ports();
}

void set_controls(const json& document) {
    install_controls(document);
    write_controls_json();
}

json controls_json_copy() {
    // The copy is made under the lock, so the caller can read or edit it freely without affecting
    // the current document.
    std::lock_guard lock(controls_mutex);
    return current_document;
}

json default_controls_json() {
    // Starts from the current document and overwrites its values. The result is only returned: it
    // takes effect when the caller installs it.
    json document = controls_json_copy();
    if (!document.is_object()) document = json::object();
    document["keyboard_port"] = kDefaultKeyboardPort;
    document["deadzone"] = kDefaultDeadZone;
    document["pads"] = json::array({"", "", "", ""});
    for (const char* section : {"keyboard", "gamepad"}) {
        // Indexing creates a missing section as null, so this check covers both a missing section
        // and one of the wrong type.
        if (!document[section].is_object()) document[section] = json::object();
    }
    for (int input = 0; input < kN64InputCount; ++input) {
        const InputInfo& info = input_table()[input];
        document["keyboard"][info.name] = json(std::vector<std::string>(info.keys.begin(), info.keys.end()));
        document["gamepad"][info.name] = json(std::vector<std::string>(info.pads.begin(), info.pads.end()));
    }
    return document;
}

std::vector<std::string> bindings_for_input(const json& document, bool gamepad, int input) {
    std::vector<std::string> names;
    // Unlike names_for, this never falls back to the defaults: a missing section, a wrong type or
    // an index out of range gives an empty list, so callers see just what the document holds.
    if (!document.is_object() || input < 0 || input >= kN64InputCount) return names;
    auto section = document.find(gamepad ? "gamepad" : "keyboard");
    if (section == document.end() || !section->is_object()) return names;
    auto entry = section->find(n64_input_name(input));
    if (entry == section->end() || !entry->is_array()) return names;
    for (const json& item : *entry) {
        if (item.is_string()) names.push_back(item.get<std::string>());
    }
    return names;
}

// Returns a reference to the live tables, whose contents change with the next load or install; no
// lock protects them.
const InputBindings& input_bindings() { return bindings; }

void reset_controls_for_tests() {
    {
        std::lock_guard lock(controls_mutex);
        // Null is the state before the first load; controls_file_text and default_controls_json
        // treat it as an empty object.
        current_document = nullptr;
    }
    bindings = InputBindings{};
}

}  // namespace bmk
