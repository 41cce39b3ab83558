/*
 * Looks names up in an injected table while one is set, else in the process environment.
 */
#include "app/environment.h"

#include <cstdlib>
#include <mutex>

namespace bmk {
namespace {

std::mutex env_mutex;
std::optional<EnvironmentTable> injected;  // guarded by env_mutex

}  // namespace

std::optional<std::string> env_switch(std::string_view name) {
    std::lock_guard lock(env_mutex);
    if (injected) {
        auto it = injected->find(name);
        // No fall-through to the process environment: with an empty table injected, each name
        // reads as unset.
        if (it == injected->end()) return std::nullopt;
        return it->second;
    }
    // getenv needs a null-terminated string, which a string_view does not promise.
    const std::string key(name);
    if (const char* value = std::getenv(key.c_str())) return std::string(value);
    return std::nullopt;
}

void set_environment_for_tests(EnvironmentTable table) {
    std::lock_guard lock(env_mutex);
    injected = std::move(table);
}

void reset_environment_for_tests() {
    std::lock_guard lock(env_mutex);
    injected.reset();
}

}  // namespace bmk
