/*
 * Cuts a script at ';' into entries, each entry at ':' into fields and the second field at '+'
 * into items, with one splitter that hands out views of the caller's text. Each non-empty entry
 * becomes one event, in script order and not sorted by time. Malformed input doesn't stop the
 * parse: a bad number or name costs that value only, and the entry still yields its event.
 */
#include "input/input_script.h"

#include <cstdio>
#include <string>

#include "common/environment.h"

namespace bmk {
namespace {

constexpr double kDefaultDuration = 0.15;

// Empty parts are kept: "2:A:" gives three, the last one empty, and an empty text gives one empty
// part. The result thus has at least one element, which is why fields[0] needs no check.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (;;) {
        const size_t at = text.find(separator, begin);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(begin));
            return parts;
        }
        parts.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
}

// Start, duration and stick values: decimal numbers only, anything else 0.
double number(std::string_view text) { return leading_decimal_number(text); }

struct ButtonName {
    const char* name;
    uint16_t mask;
};
constexpr ButtonName kButtons[] = {
    {"A", 0x8000},  {"B", 0x4000},  {"Z", 0x2000},  {"START", 0x1000}, {"L", 0x0020},
    {"R", 0x0010},  {"DU", 0x0800}, {"DD", 0x0400}, {"DL", 0x0200},    {"DR", 0x0100},
    {"CU", 0x0008}, {"CD", 0x0004}, {"CL", 0x0002}, {"CR", 0x0001},
};

void parse_buttons(std::string_view field, InputScriptEvent& event) {
    for (std::string_view item : split(field, '+')) {
        // The flag tells a scripted 0 from no value: X=0 centres the stick, while an event without
        // X leaves it alone.
        if (item.size() >= 2 && item.substr(0, 2) == "X=") {
            event.has_x = true;
            event.x = static_cast<float>(number(item.substr(2)));
            continue;
        }
        if (item.size() >= 2 && item.substr(0, 2) == "Y=") {
            event.has_y = true;
            event.y = static_cast<float>(number(item.substr(2)));
            continue;
        }
        bool known = false;
        for (const ButtonName& button : kButtons) {
            if (item == button.name) {
                event.buttons |= button.mask;
                known = true;
                break;
            }
        }
        if (!known) {
            // A view has no terminating zero, which %s needs, so the name is copied.
            const std::string name(item);
            std::fprintf(stderr, "[bmk] input script: unknown button '%s'\n", name.c_str());
        }
    }
}

}  // namespace

std::vector<InputScriptEvent> parse_input_script(std::string_view text) {
    std::vector<InputScriptEvent> events;
    for (std::string_view entry : split(text, ';')) {
        if (entry.empty()) continue;
        const std::vector<std::string_view> fields = split(entry, ':');
        InputScriptEvent event;
        event.start = number(fields[0]);
        double duration = kDefaultDuration;
        if (fields.size() >= 3 && !fields[2].empty()) duration = number(fields[2]);
        event.end = event.start + duration;

        std::string_view buttons = fields.size() >= 2 ? fields[1] : std::string_view();
        // "3>A+X=1" gives port 2 and leaves "A+X=1". At least one character must follow the
        // prefix, otherwise the field is read as plain items.
        if (buttons.size() >= 3 && buttons[1] == '>' && buttons[0] >= '1' && buttons[0] <= '4') {
            event.port = buttons[0] - '1';
            buttons.remove_prefix(2);
        }
        parse_buttons(buttons, event);
        events.push_back(event);
    }
    std::fprintf(stderr, "[bmk] input script: %zu events\n", events.size());
    return events;
}

}  // namespace bmk
