#include "steps/step_script.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace bmk::steps {

namespace {

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string line_error(int line, const std::string& what) {
    return "[bmk] steps: line " + std::to_string(line) + ": " + what + "\n";
}

// The first control byte of a line (tab is white space), or -1. A NUL would cut the
// names built from the line where the system reads them, past the checks made on the
// whole text.
int control_byte(const std::string& text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return c;
    }
    return -1;
}

// What the steps hold: their number, their operands and the bytes of their words.
struct Size {
    std::size_t steps = 0;
    std::size_t operands = 0;
    std::size_t text = 0;

    void add(const StepRecord& s) {
        ++steps;
        operands += s.operands.size();
        text += s.command.size();
        for (const std::string& op : s.operands) text += op.size();
    }
    // `times` copies of `other`; the limits are checked before, so nothing wraps round.
    void add(const Size& other, uint64_t times) {
        steps += times * other.steps;
        operands += times * other.operands;
        text += times * other.text;
    }
};

// An open REPEAT block: its count, its first step and what the block holds so far (its
// inner blocks expanded). Keeping the size as the block grows measures it once: an END
// used to walk its whole block again, so a script of deeply nested blocks took the
// nesting depth times the block's size to read.
struct RepeatFrame {
    int32_t count;
    std::size_t start;
    Size size;
};

// What is beyond the limits when `extra` is added `times` times, or "".
std::string too_large(const Size& now, const Size& extra, uint64_t times) {
    const auto over = [times](std::size_t have, std::size_t more, std::size_t max) {
        return more != 0 && (times > (max - have) / more);
    };
    if (over(now.steps, extra.steps, kMaxSteps)) return "too many steps";
    if (over(now.operands, extra.operands, kMaxOperands)) {
        return "too many operands (more than " + std::to_string(kMaxOperands) + ")";
    }
    if (over(now.text, extra.text, kMaxTextBytes)) {
        return "too much text (more than " + std::to_string(kMaxTextBytes >> 20) + " MiB)";
    }
    return "";
}

}  // namespace

bool screenshot_label_ok(const std::string& label) {
    return label.find('/') == std::string::npos && label != "." && label != "..";
}

std::optional<uint64_t> read_count(const std::string& text, int base, uint64_t max) {
    // strtoull would take a sign (and turn -1 into the largest number) or stop at any text.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, base);
    if (errno == ERANGE || end != text.c_str() + text.size() || value > max) return std::nullopt;
    return value;
}

std::optional<uint32_t> read_address(const std::string& text) {
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 16);
    if (errno == ERANGE || end != text.c_str() + text.size() || v > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::optional<StepValue> read_value(const std::string& text) {
    StepValue value;
    std::size_t digits = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        value.negative = text[0] == '-';
        digits = 1;
    }
    // The sign is taken apart from the digits: strtoull folds a minus into its result, so
    // -18446744073709551615 and 1 came out the same, and 18446744073709551615 as -1. Digits
    // must follow the sign (strtoull would also take spaces or a second sign there).
    if (digits >= text.size() || !std::isdigit(static_cast<unsigned char>(text[digits]))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str() + digits, &end, 0);
    if (errno == ERANGE || end != text.c_str() + text.size()) return std::nullopt;
    value.magnitude = v;
    return value;
}

std::optional<uint32_t> value_of_width(const StepValue& value, uint32_t width) {
    if (width == 0 || width > 32) return std::nullopt;
    const uint64_t largest = (uint64_t{1} << width) - 1;
    if (!value.negative) {
        if (value.magnitude > largest) return std::nullopt;
        return static_cast<uint32_t>(value.magnitude);
    }
    // From -1 down to -2^(width - 1) it is the width's own count down from its largest
    // value, as WRITE_RAM stores it.
    if (value.magnitude > (uint64_t{1} << (width - 1))) return std::nullopt;
    return static_cast<uint32_t>((0 - value.magnitude) & largest);
}

namespace {

// The refusal of the operands of a RAM value (a WAIT_RAM with at least four, a SAVE_STATE's
// condition, a WRITE_RAM with three), or "". Operands that are no numbers, and widths other
// than 8, 16 and 32, are left to the step's own line when it runs.
std::string ram_value_refused(const StepRecord& step) {
    const bool wait = step.command == "WAIT_RAM";
    const bool write = step.command == "WRITE_RAM";
    if (wait ? step.operands.size() < 4
             : write ? step.operands.size() != 3 : step.command != "SAVE_STATE" || step.operands.size() != 4) {
        return "";
    }
    const std::string& address = step.operands[wait || write ? 0 : 1];
    const std::string& width = step.operands[wait || write ? 1 : 2];
    const std::string& value = step.operands[write ? 2 : 3];
    // A save's condition at address 0 is no condition: the state was saved at once. RAM's
    // first byte is reached as 80000000, as every address is taken within console RAM.
    if (!wait && !write && read_address(address) == std::optional<uint32_t>{0}) {
        return "SAVE_STATE address " + address + " is no condition (RAM byte 0 is 80000000)";
    }
    const std::optional<uint64_t> bits = read_count(width, 10, 32);
    if (!bits || (*bits != 8 && *bits != 16 && *bits != 32)) return "";
    // A value wider than the width was cut to it, so the step held on another value, or
    // wrote another one.
    const std::optional<StepValue> v = read_value(value);
    if (v && !value_of_width(*v, static_cast<uint32_t>(*bits))) {
        return step.command + " value " + value + " does not fit in " + width + " bits";
    }
    return "";
}

}  // namespace

ParsedScript parse_step_script(std::istream& in) {
    ParsedScript out;
    std::vector<RepeatFrame> stack;
    std::string text;
    int line = 0;
    Size size;
    while (std::getline(in, text)) {
        ++line;
        // A Windows line end is a line end.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // The UTF-8 byte-order mark some editors write at the start of a text file is no part
        // of the first word (it used to make the first step unknown, the mark unseen in the
        // line that said so).
        if (line == 1 && text.rfind(kUtf8ByteOrderMark, 0) == 0) text.erase(0, sizeof kUtf8ByteOrderMark - 1);
        if (const int c = control_byte(text); c >= 0) {
            char what[64];
            std::snprintf(what, sizeof what, "holds a control byte (0x%02X)", static_cast<unsigned>(c));
            out.ok = false;
            out.error = line_error(line, what);
            return out;
        }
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
            stack.push_back(RepeatFrame{static_cast<int32_t>(*count), out.steps.size(), Size{}});
            continue;
        }
        if (step.command == "EXIT" && !step.operands.empty() && !read_count(step.operands[0], 10, kMaxExitCode)) {
            // The process status holds eight bits: 256 would end the run with 0, a success.
            out.ok = false;
            out.error = line_error(line, "exit code " + step.operands[0] + " is not a number from 0 to 255");
            return out;
        }
        // The comparator of a WAIT_RAM is one of the three its usage names: any other one
        // used to mean a mask test, so "=" (meant as "=="), ">" or "<=" waited for a bit of
        // the value, without a word.
        if (step.command == "WAIT_RAM" && step.operands.size() >= 4 && step.operands[2] != "==" &&
            step.operands[2] != "!=" && step.operands[2] != "&") {
            out.ok = false;
            out.error = line_error(line, "WAIT_RAM comparator " + step.operands[2] + " is not ==, != or &");
            return out;
        }
        if (const std::string refused = ram_value_refused(step); !refused.empty()) {
            out.ok = false;
            out.error = line_error(line, refused);
            return out;
        }
        // A screenshot is one file of the capture folder, named by its label: a label the
        // capture writer refuses (one naming a sub-folder, "." or "..") used to pass here
        // and fail when the picture was taken, without the reason.
        if (step.command == "SCREENSHOT" && step.operands.size() == 1 && !screenshot_label_ok(step.operands[0])) {
            out.ok = false;
            out.error = line_error(line, "SCREENSHOT label " + step.operands[0] +
                                             " is no file name (a screenshot is one file in the capture folder)");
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
            if (const std::string over = too_large(size, frame.size, copies); !over.empty()) {
                out.ok = false;
                out.error = line_error(line, "REPEAT makes " + over);
                return out;
            }
            out.steps.reserve(out.steps.size() + copies * block);  // no reallocation while copying
            for (uint64_t c = 0; c < copies; ++c) {
                for (std::size_t i = 0; i < block; ++i) out.steps.push_back(out.steps[frame.start + i]);
            }
            size.add(frame.size, copies);
            if (!stack.empty()) stack.back().size.add(frame.size, copies + 1);
            continue;
        }
        Size one;
        one.add(step);
        if (const std::string over = too_large(size, one, 1); !over.empty()) {
            out.ok = false;
            out.error = line_error(line, over);
            return out;
        }
        size.add(step);
        if (!stack.empty()) stack.back().size.add(step);
        out.steps.push_back(std::move(step));
    }
    if (!stack.empty()) {
        out.ok = false;
        out.error = "[bmk] steps: REPEAT without END\n";
    }
    return out;
}

}  // namespace bmk::steps
