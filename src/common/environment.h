#pragma once
// The program's BMK_ switches. Every module reads its switches once, through
// env_switch; tests replace the process environment with a table of their own.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bmk {

using EnvironmentTable = std::map<std::string, std::string, std::less<>>;

// The value of the variable, or nothing when it is unset.
std::optional<std::string> env_switch(std::string_view name);

// Opens the file that switch `name` names (`path`) for writing, created or truncated: a
// descriptor (close-on-exec), or -1. Only a regular file is written: a folder, FIFO,
// socket or device is refused with one line, "[bmk] BMK_FRAME_LOG: can't write <path>:
// it is a FIFO" (a FIFO would hold the start until something read it), as BMK_STEPS
// refuses them; a file that cannot be opened leaves the feature off without a word.
int open_switch_output_file(std::string_view name, const std::string& path);
// The same as a stdio stream for writing, or null.
std::FILE* open_switch_output_stream(std::string_view name, const std::string& path);

// The leading decimal number of a switch's text (blanks, a sign, digits with a fraction and
// an exponent); 0 where the text does not start with one. Hexadecimal, "nan" and "inf", which
// strtod would take, are no decimal number.
double leading_decimal_number(std::string_view text);

// Tests: read switches from `table` instead of the process environment, until reset.
void set_environment_for_tests(EnvironmentTable table);
void reset_environment_for_tests();

// Installs a table for the lifetime of the object (tests).
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(EnvironmentTable table) { set_environment_for_tests(std::move(table)); }
    ~ScopedEnvironment() { reset_environment_for_tests(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
};

}  // namespace bmk
