#include "steps/step_script.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace bmk::steps {

namespace {

struct RepeatFrame {
    int32_t count;
    std::size_t start;
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string line_error(int line, const char* what) {
    return "[bmk] steps: line " + std::to_string(line) + ": " + what + "\n";
}

}  // namespace

ParsedScript parse_step_script(std::istream& in) {
    ParsedScript out;
    std::vector<RepeatFrame> stack;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (const auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::istringstream words(text);
        StepRecord step;
        step.line = line;
        if (!(words >> step.command)) continue;
        step.command = upper(step.command);
        for (std::string w; words >> w;) step.operands.push_back(w);

        if (step.command == "REPEAT") {
            const unsigned long count =
                step.operands.empty() ? 1ul : std::strtoul(step.operands[0].c_str(), nullptr, 0);
            stack.push_back(RepeatFrame{static_cast<int32_t>(count), out.steps.size()});
            continue;
        }
        if (step.command == "END") {
            if (stack.empty()) {
                out.ok = false;
                out.error = line_error(line, "END without REPEAT");
                return out;
            }
            const RepeatFrame frame = stack.back();
            stack.pop_back();
            const std::size_t block = out.steps.size() - frame.start;
            const uint64_t copies = frame.count > 1 ? static_cast<uint64_t>(frame.count) - 1 : 0;
            if (copies != 0 && block != 0 && out.steps.size() + copies * block > kMaxSteps) {
                out.ok = false;
                out.error = line_error(line, "REPEAT makes too many steps");
                return out;
            }
            out.steps.reserve(out.steps.size() + copies * block);  // no reallocation while copying
            for (uint64_t c = 0; c < copies; ++c) {
                for (std::size_t i = 0; i < block; ++i) out.steps.push_back(out.steps[frame.start + i]);
            }
            continue;
        }
        if (out.steps.size() >= kMaxSteps) {
            out.ok = false;
            out.error = line_error(line, "too many steps");
            return out;
        }
        out.steps.push_back(std::move(step));
    }
    if (!stack.empty()) {
        out.ok = false;
        out.error = "[bmk] steps: REPEAT without END\n";
    }
    return out;
}

}  // namespace bmk::steps
