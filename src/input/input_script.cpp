#include "input/input_script.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bmk {
namespace {

constexpr double kDefaultDuration = 0.15;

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of the text (sign, digits, a fraction, an exponent); 0 when
// there is none. Only decimal notation counts: strtod alone would also take "0x10", "nan"
// and "inf".
double number(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t begin = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t digits = 0;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) ++at, ++digits;
    }
    if (digits == 0) return 0.0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < text.size() && is_digit(text[exponent])) {
            at = exponent;
            while (at < text.size() && is_digit(text[at])) ++at;
        }
    }
    // Plain decimal from here on; a number too large for a double reads as infinity.
    const std::string copy(text.substr(begin, at - begin));
    return std::strtod(copy.c_str(), nullptr);
}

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
