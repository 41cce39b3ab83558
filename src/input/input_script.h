#pragma once
// Scripted controller input for unattended runs (BMK_INPUT_SCRIPT): timed button and
// stick events on the four ports, measured in game time.
#include <cstdint>
#include <string_view>
#include <vector>

namespace bmk {

struct InputScriptEvent {
    int32_t port = 0;  // 0-3
    double start = 0.0;
    double end = 0.0;
    uint16_t buttons = 0;
    bool has_x = false;
    bool has_y = false;
    float x = 0.0f;
    float y = 0.0f;
};

// Events are separated by ";", each "start:buttons:duration" (duration 0.15 s when
// missing or empty). The buttons field may begin with "N>" (N = 1-4) to select a port
// and is a "+"-separated list of button names and "X=v" / "Y=v" stick values. Unknown
// items are logged and ignored; numbers that do not parse read as 0.
std::vector<InputScriptEvent> parse_input_script(std::string_view text);

}  // namespace bmk
