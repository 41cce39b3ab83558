#pragma once
// The rows of the settings screen's tabs. A row is a snapshot of one setting: the texts it
// shows and a change operation bound to the value it showed when it was built; rows are
// built afresh for every menu frame. Four tabs are made from the option schemas of their
// settings sections; the General tab also carries the row that quits while a game runs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace bmk::menus {

enum class RowKind : int32_t { Heading = 0, Value = 1, Action = 2, Binding = 3 };

struct Row {
    RowKind kind = RowKind::Heading;
    std::string label;
    std::string value;
    std::string description;
    std::function<void(int32_t step)> on_change;
    std::function<void()> on_activate;
    int32_t input = -1;
    uint32_t label_color = 0;
};

// The rows of a tab (0 General, 1 Controls, 2 Graphics, 3 Sound, 4 Cheats); none for
// another index.
std::vector<Row> build_rows(int32_t tab);
// Appends the rows of a section's visible enumeration, number and boolean options.
void add_schema_rows(std::vector<Row>& rows, config::Section section);

// The "Quit game" row has been activated once.
bool& quit_armed();

}  // namespace bmk::menus
