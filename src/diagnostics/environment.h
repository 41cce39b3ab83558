#pragma once
// Where the diagnostic switches come from: the process environment, or a fixed set of
// variables that a test puts in its place.
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace bmk::diagnostics {

class Environment {
public:
    virtual ~Environment() = default;
    // The variable's value, or null when it is not set. Must not allocate: the crash
    // report reads switches from a signal handler.
    virtual const char* get(const char* name) const = 0;
};

// getenv over the process environment.
const Environment& process_environment();

// A fixed set of variables.
class MapEnvironment final : public Environment {
public:
    MapEnvironment() = default;
    MapEnvironment(std::initializer_list<std::pair<const char*, const char*>> vars);
    void set(const char* name, const char* value);
    const char* get(const char* name) const override;

private:
    std::map<std::string, std::string, std::less<>> vars_;
};

// The environment every switch is read from.
const Environment& switch_environment();
// Puts `env` in place of the process environment (null: back to the process's).
// `env` must outlive its use.
void set_switch_environment(const Environment* env);

}  // namespace bmk::diagnostics
