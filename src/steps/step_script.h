#pragma once
// Reading a step script: one command per line, "#" starts a comment, REPEAT n ... END
// blocks are expanded into a flat list of steps that keep their source line numbers. A
// REPEAT count or an EXIT status out of its range, a WAIT_RAM comparator other than ==, !=
// and &, a WAIT_RAM or SAVE_STATE value that does not fit in its width, a SAVE_STATE
// condition at address 0 (which means none), a screenshot label that names no file of the
// capture folder, a control byte (any but tab) or a script that would expand past the limits
// below fails the script at its line.
// Reading takes time in proportion to the script and to what it expands to.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace bmk::steps {

struct StepRecord {
    int line = 0;          // 1-based source line
    std::string command;   // upper-cased
    std::vector<std::string> operands;

    bool operator==(const StepRecord&) const = default;
};

// What an expanded script may hold at most: steps, operands of all steps together, and
// bytes of their words. A few lines of REPEAT can ask for far more than memory holds.
inline constexpr std::size_t kMaxSteps = 1'000'000;
inline constexpr std::size_t kMaxOperands = 2'000'000;
inline constexpr std::size_t kMaxTextBytes = std::size_t{32} << 20;
// The largest exit code: a process status holds eight bits.
inline constexpr uint64_t kMaxExitCode = 255;
// The largest script file read.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{1} << 20;

struct ParsedScript {
    std::vector<StepRecord> steps;  // the steps read so far, even when reading failed
    bool ok = true;
    std::string error;  // the log line of a failure, with its "[bmk] steps: " prefix and newline
};

ParsedScript parse_step_script(std::istream& in);

// Whether a screenshot's label names one file in the capture folder, as the capture writer
// takes it: no "/", and neither "." nor "..".
bool screenshot_label_ok(const std::string& label);

// A count or status written as a whole unsigned number (base 0: prefixed notation, that is
// decimal, 0x for hexadecimal, a leading 0 for octal) of at most `max`; nothing for any
// other text (a sign, other characters, a larger number).
std::optional<uint64_t> read_count(const std::string& text, int base, uint64_t max);

// An address or range bound: hexadecimal, with or without 0x, of at most 32 bits, read whole.
std::optional<uint32_t> read_address(const std::string& text);

// A value in prefixed notation after an optional sign, read whole.
struct StepValue {
    uint64_t magnitude = 0;
    bool negative = false;
    // As a 64-bit word: a negative value counts down from 2^64.
    uint64_t bits() const { return negative ? 0 - magnitude : magnitude; }
};
std::optional<StepValue> read_value(const std::string& text);

// A value read by read_value as a value of `width` bits (8, 16 or 32): itself when it is at
// most the width's largest value; a negative one down to -2^(width - 1) counted down from
// that largest value (-1 is all ones); nothing for any other.
std::optional<uint32_t> value_of_width(const StepValue& value, uint32_t width);

}  // namespace bmk::steps
