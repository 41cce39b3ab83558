/*
 * Answers switch lookups from the process environment unless an override has been installed, in
 * which case that object answers them all.
 */
#include "diagnostics/environment.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace bmk::diagnostics {
namespace {

class ProcessEnvironment final : public Environment {
public:
    const char* get(const char* name) const override { return std::getenv(name); }
};

// Not owned; null selects the process environment. The release store and acquire load let a reader
// see the variables set before the override was installed.
std::atomic<const Environment*> g_override{nullptr};

}  // namespace

const Environment& process_environment() {
    static const ProcessEnvironment env;
    return env;
}

MapEnvironment::MapEnvironment(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (const auto& [name, value] : vars) set(name, value);
}

void MapEnvironment::set(const char* name, const char* value) { vars_[name] = value; }

const char* MapEnvironment::get(const char* name) const {
    // The string_view lookup builds no std::string, which keeps get free of allocation as the
    // interface demands.
    auto it = vars_.find(std::string_view(name));
    return it == vars_.end() ? nullptr : it->second.c_str();
}

const Environment& switch_environment() {
    const Environment* env = g_override.load(std::memory_order_acquire);
    return env ? *env : process_environment();
}

void set_switch_environment(const Environment* env) { g_override.store(env, std::memory_order_release); }

}  // namespace bmk::diagnostics
