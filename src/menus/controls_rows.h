#pragma once
// The Controls tab's rows: the keyboard's port, the stick dead zone, the controller each
// port keeps, which bindings the binding rows show, one binding row per N64 input, and the
// reset to defaults. Every change installs the edited controls at once; the file is written
// outside the menus' lock.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "menus/rows.h"

namespace bmk::menus {

void add_controls_rows(std::vector<Row>& rows);
// Replaces one top-level value of the current controls and installs them.
void set_controls_field(const std::string& key, const nlohmann::json& value);

}  // namespace bmk::menus
