/*
 * Turns settings into rows for display and change. build_rows picks the sources of a tab,
 * add_schema_rows walks one section's schema, and a builder per option type fills in the value
 * text and the change callback. The callbacks copy what they need, so they hold no pointer into
 * the schema, and they write through config::set_config_value. Quitting takes two presses: a flag
 * that outlives the rows remembers the first, and the second leaves a pending action in the menu
 * state.
 */
#include "menus/rows.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "menus/controls_rows.h"
#include "menus/menu_layer.h"

namespace bmk::menus {

namespace {

constexpr uint32_t kArmedColour = 0xFF5A64F0;

bool armed = false;

Row enum_row(config::Section section, const dedara::config::ConfigOption& option,
             const dedara::config::ConfigValue& current) {
    Row row;
    // The choices this machine can carry out, in entry order.
    std::vector<dedara::config::ConfigEnumEntry> entries;
    // option.type and the variant must agree: std::get throws std::bad_variant_access when they
    // don't.
    for (const auto& entry : std::get<dedara::config::ConfigOptionEnum>(option.variant).options) {
        if (config::choice_offered(section, option.id, uint32_t(entry.value))) entries.push_back(entry);
    }
    const uint32_t* read = std::get_if<uint32_t>(&current);
    // Stays 0 when the current value is missing or not among the offered entries: the row then
    // shows the first choice, and a step right writes the second.
    int32_t index = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (read != nullptr && uint32_t(entries[i].value) == *read) index = int32_t(i);
    }
    if (!entries.empty()) {
        const auto& entry = entries[size_t(index)];
        row.value = entry.name.empty() ? entry.key : entry.name;
    }
    row.on_change = [section, id = option.id, entries, index](int32_t step) {
        const int32_t n = int32_t(entries.size());
        if (n == 0) return;
        // The remainder keeps the sign of its left side, so n is added before the second one: with
        // 3 entries, index 0 and step -1 give -1, then 2, the last entry.
        const int32_t next = ((index + step) % n + n) % n;
        config::set_config_value(section, id, dedara::config::ConfigValue{uint32_t(entries[size_t(next)].value)});
    };
    return row;
}

Row number_row(config::Section section, const dedara::config::ConfigOption& option,
               const dedara::config::ConfigValue& current) {
    Row row;
    const auto& number = std::get<dedara::config::ConfigOptionNumber>(option.variant);
    const double* read_ptr = std::get_if<double>(&current);
    const double read = read_ptr != nullptr ? *read_ptr : number.default_value;
    const bool volume = option.id == "master_volume";
    // Only the text is rounded. A volume of 62.5 shows as "63%", and a step right stores 67.5.
    row.value = std::to_string(std::llround(read)) + (volume ? "%" : "");
    const double step_size = volume ? 5.0 : 1.0;
    row.on_change = [section, id = option.id, min = number.min, max = number.max, read, step_size](int32_t step) {
        const MenuState& state = menu_state();
        const int32_t repeats = std::max(state.nav_repeats[kLeft], state.nav_repeats[kRight]);
        // Options that step by 1 step by 5 once the larger of the two repeat counts reaches 9; the
        // volume already moves by 5 and keeps that pace.
        const double factor = step_size == 1.0 && repeats >= 9 ? 5.0 : 1.0;
        const double candidate = read + step_size * double(step) * factor;
        // Held to the option's range: with a maximum of 100, a step from 98 by 5 stores 100. At
        // the limit the result equals the value read and nothing is written.
        const double result = candidate > max ? max : candidate < min ? min : candidate;
        if (result == read) return;
        config::set_config_value(section, id, dedara::config::ConfigValue{result});
    };
    return row;
}

Row bool_row(config::Section section, const dedara::config::ConfigOption& option,
             const dedara::config::ConfigValue& current) {
    Row row;
    const bool* read_ptr = std::get_if<bool>(&current);
    const bool read = read_ptr != nullptr && *read_ptr;
    row.value = read ? "On" : "Off";
    // The direction is ignored: left and right both flip the value.
    row.on_change = [section, id = option.id, read](int32_t) {
        config::set_config_value(section, id, dedara::config::ConfigValue{!read});
    };
    return row;
}

Row heading(const char* caption) {
    Row row;
    row.kind = RowKind::Heading;
    row.label = caption;
    return row;
}

}  // namespace

bool& quit_armed() { return armed; }

void add_schema_rows(std::vector<Row>& rows, config::Section section) {
    dedara::config::Config* config = config::section_by_index(section);
    if (config == nullptr) return;
    for (const dedara::config::ConfigOption& option : config->get_config_schema().options) {
        if (option.hidden) continue;
        const dedara::config::ConfigValue current = config::get_section_option_value(section, option.id);
        Row row;
        switch (option.type) {
            case dedara::config::ConfigOptionType::Enum: row = enum_row(section, option, current); break;
            case dedara::config::ConfigOptionType::Number: row = number_row(section, option, current); break;
            case dedara::config::ConfigOptionType::Bool: row = bool_row(section, option, current); break;
            // Continues the for loop, not just the switch, so an option of another type gets no
            // row.
            default: continue;
        }
        // Set after the switch, because the builder's result replaces the whole row.
        row.kind = RowKind::Value;
        row.label = option.name;
        row.description = option.description;
        rows.push_back(std::move(row));
    }
}

std::vector<Row> build_rows(int32_t tab) {
    std::vector<Row> rows;
    switch (tab) {
        case 0: {
            rows.push_back(heading("Options"));
            add_schema_rows(rows, config::Section::General);
            if (menu_environment().is_game_started()) {
                rows.push_back(heading("Game"));
                Row quit;
                quit.kind = RowKind::Action;
                quit.label = armed ? "Press again to quit" : "Quit game";
                quit.label_color = armed ? kArmedColour : 0;
                quit.description = "Closes the game. Progress that hasn't been saved to the Controller Pak is lost.";
                quit.on_activate = [] {
                    // The flag is read at the press, not when the row was built: the first press
                    // arms it, the second requests the quit and disarms it.
                    if (armed) menu_state().pending_action = MenuAction::Quit;
                    armed = !armed;
                };
                rows.push_back(std::move(quit));
            }
            break;
        }
        case 1: add_controls_rows(rows); break;
        case 2: add_schema_rows(rows, config::Section::Graphics); break;
        case 3: add_schema_rows(rows, config::Section::Sound); break;
        case 4: add_schema_rows(rows, config::Section::Cheats); break;
        default: break;
    }
    return rows;
}

}  // namespace bmk::menus
