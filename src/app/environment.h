#pragma once
// The program's BMK_ switches. Every module reads its switches once, through
// env_switch; tests replace the process environment with a table of their own.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bmk {

using EnvironmentTable = std::map<std::string, std::string, std::less<>>;

// The value of the variable, or nothing when it is unset.
std::optional<std::string> env_switch(std::string_view name);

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
