/*
 * Builds the list of rows for the controls page and applies what the player changes in them.
 * add_controls_rows reads one copy of the controls JSON and gives the changeable rows callbacks
 * that hold the values seen at that moment. A callback that edits the controls takes a fresh copy,
 * changes one value and passes it to apply, which installs it and has it written. Since the old
 * rows keep their captured values, the list must be built again before a further step can count
 * from the new value.
 */
#include "menus/controls_rows.h"

#include <algorithm>
#include <array>
#include <utility>

#include "input/controls.h"
#include "input/ports.h"
#include "menus/menu_layer.h"

namespace bmk::menus {

namespace {

Row heading(const char* caption) {
    Row row;
    row.kind = RowKind::Heading;
    row.label = caption;
    return row;
}

Row value_row(std::string label, std::string value, std::string description) {
    Row row;
    row.kind = RowKind::Value;
    row.label = std::move(label);
    row.value = std::move(value);
    row.description = std::move(description);
    return row;
}

// A missing key, a value that isn't a number or a document that isn't an object gives the
// fallback; a fraction is cut, so 2.7 reads as 2.
int32_t integer_or(const nlohmann::json& document, const char* key, int32_t fallback) {
    if (!document.is_object()) return fallback;
    const auto it = document.find(key);
    if (it == document.end() || !it->is_number()) return fallback;
    return it->get<int32_t>();
}

// Empty means that no controller is kept for the port, and is also the answer for a short array or
// an entry that isn't a string.
std::string pad_name(const nlohmann::json& document, size_t port) {
    if (!document.is_object()) return "";
    const auto it = document.find("pads");
    if (it == document.end() || !it->is_array() || it->size() <= port || !(*it)[port].is_string()) return "";
    return (*it)[port].get<std::string>();
}

// The edited controls count at once; the file is written outside the menus' lock.
void apply(const nlohmann::json& document) {
    install_controls(document);
    write_menu_file([] { write_controls_json(); });
}

}  // namespace

void set_controls_field(const std::string& key, const nlohmann::json& value) {
    // Starting from the current controls rather than the rows' snapshot keeps the other keys as
    // they are now.
    nlohmann::json document = controls_json_copy();
    if (!document.is_object()) document = nlohmann::json::object();
    document[key] = value;
    apply(document);
}

void add_controls_rows(std::vector<Row>& rows) {
    const nlohmann::json document = controls_json_copy();
    const std::array<std::string, 4> connected = port_controller_names();
    const int32_t page = menu_state().binding_device_page;

    rows.push_back(heading("Ports"));
    const int32_t port = integer_or(document, "keyboard_port", 1);
    Row keyboard = value_row("Keyboard port", port == 0 ? "Off" : "Port " + std::to_string(port),
                             "The controller port the keyboard plays on, merged with any controller on the same port.");
    keyboard.on_change = [port](int32_t step) {
        // Port 0 is Off, so there are five values and stepping wraps. C++ keeps the sign in %, so
        // from 0 a step of -1 gives -1, and adding 5 makes it port 4.
        int32_t r = (port + step) % 5;
        if (r < 0) r += 5;
        set_controls_field("keyboard_port", r);
    };
    rows.push_back(std::move(keyboard));

    const int32_t dead_zone = integer_or(document, "deadzone", 15);
    Row dead = value_row("Stick deadzone", std::to_string(dead_zone) + "%",
                         "How far a controller's stick has to move before the game sees it.");
    // Unlike the port, this stops at its ends: 50 plus 1 stays 50. A stored value outside 0 to 50
    // is shown as it is until the first step clamps it.
    dead.on_change = [dead_zone](int32_t step) { set_controls_field("deadzone", std::clamp(dead_zone + step, 0, 50)); };
    rows.push_back(std::move(dead));

    for (size_t p = 0; p < 4; ++p) {
        const std::string current = pad_name(document, p);
        // The empty first choice stands for Any. Controllers are told apart by name only, so two
        // with the same name make one choice.
        std::vector<std::string> choices = {""};
        for (const std::string& name : connected) {
            if (!name.empty() && std::find(choices.begin(), choices.end(), name) == choices.end()) {
                choices.push_back(name);
            }
        }
        // A stored controller that isn't connected is still offered; this also guarantees that the
        // search for index below finds an entry.
        if (std::find(choices.begin(), choices.end(), current) == choices.end()) choices.push_back(current);
        const int32_t index = int32_t(std::find(choices.begin(), choices.end(), current) - choices.begin());
        Row pad = value_row("Port " + std::to_string(p + 1) + " controller", current.empty() ? "Any" : current,
                            "Now on this port: " + (connected[p].empty() ? std::string("nothing") : connected[p]) +
                                ". Pick a controller to keep it on this port; Any takes controllers in the order "
                                "they connect.");
        pad.on_change = [p, choices, index](int32_t step) {
            const int32_t n = int32_t(choices.size());
            // The second % handles negative steps: with three choices, index 0 and step -1, it is
            // (-1 + 3) % 3 = 2, the last choice.
            const int32_t next = ((index + step) % n + n) % n;
            nlohmann::json edited = controls_json_copy();
            if (!edited.is_object()) edited = nlohmann::json::object();
            nlohmann::json& pads = edited["pads"];
            // A missing "pads" was just inserted as null by the lookup and becomes an array here.
            if (!pads.is_array()) pads = nlohmann::json::array();
            while (pads.size() <= p) pads.push_back("");
            // The array has been filled with empty names up to this port, so setting port 3 in an
            // empty array gives two Any entries before it.
            pads[p] = choices[size_t(next)];
            apply(edited);
        };
        rows.push_back(std::move(pad));
    }

    rows.push_back(heading("Bindings"));
    Row device = value_row("Bindings for", page != 0 ? "Controllers" : "Keyboard",
                           "Which bindings the rows below show. Controller bindings apply to every controller.");
    // Either direction flips between pages 0 and 1. This changes menu state only, so nothing is
    // installed or written.
    device.on_change = [](int32_t) {
        MenuState& state = menu_state();
        state.binding_device_page = 1 - state.binding_device_page;
    };
    rows.push_back(std::move(device));

    for (int32_t i = 0; i < n64_input_count(); ++i) {
        Row binding;
        binding.kind = RowKind::Binding;
        binding.label = n64_input_name(i);
        // The row carries the input's index, not its bindings; the names bound to it aren't filled
        // in here.
        binding.input = i;
        binding.description =
            page != 0 ? "Choose a slot and press the controller button or move the stick or trigger to use (Esc cancels)."
                      : "Choose a slot and press the key to use (Esc cancels).";
        rows.push_back(std::move(binding));
    }

    Row reset;
    reset.kind = RowKind::Action;
    reset.label = "Reset controls to defaults";
    reset.description = "Keyboard on port 1, 15% deadzone, any controller on any port, and the default bindings.";
    // Replaces the whole document, so both the keyboard's and the controllers' bindings are reset,
    // whichever page is shown.
    reset.on_activate = [] { apply(default_controls_json()); };
    rows.push_back(std::move(reset));
}

}  // namespace bmk::menus
