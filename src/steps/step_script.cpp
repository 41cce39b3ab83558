#include "steps/step_script.h"

#include <cctype>
#include <cerrno>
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

constexpr uint64_t kMaxExitCode = 255;

std::string line_error(int line, const std::string& what) {
    return "[bmk] steps: line " + std::to_string(line) + ": " + what + "\n";
}

}  // namespace

std::optional<uint64_t> read_count(const std::string& text, int base, uint64_t max) {
    // strtoull would take a sign (and turn -1 into the largest number) or stop at any text.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, base);
    if (errno == ERANGE || end != text.c_str() + text.size() || value > max) return std::nullopt;
    return value;
}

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
            // The count is a 32-bit signed number: a larger one or a negative one (which
            // strtoul reads as a huge number) used to wrap round and run the block once.
            const std::optional<uint64_t> count =
                step.operands.empty() ? std::optional<uint64_t>{1} : read_count(step.operands[0], 0, INT32_MAX);
            if (!count) {
                out.ok = false;
                out.error = line_error(line, "REPEAT count " + step.operands[0] + " is not a number from 0 to " +
                                                 std::to_string(INT32_MAX));
                return out;
            }
            stack.push_back(RepeatFrame{static_cast<int32_t>(*count), out.steps.size()});
            continue;
        }
        if (step.command == "EXIT" && !step.operands.empty() && !read_count(step.operands[0], 10, kMaxExitCode)) {
            // The process status holds eight bits: 256 would end the run with 0, a success.
            out.ok = false;
            out.error = line_error(line, "exit code " + step.operands[0] + " is not a number from 0 to 255");
            return out;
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
