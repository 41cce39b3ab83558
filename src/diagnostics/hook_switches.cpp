/*
 * Holds two independent groups of environment switches. The dispatch window is read lazily: the
 * first caller to find it unread takes the mutex, and the release store of the flag publishes both
 * bounds to later lock-free readers. The hook switches are filled by a static initializer, after
 * which the getters simply hand out the stored values.
 */
#include "diagnostics/hook_switches.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/environment.h"

namespace bmk::diagnostics {
namespace {

struct DispatchWindow {
    std::mutex mutex;
    std::atomic<bool> read{false};
    double start = -1.0;
    double end = -1.0;
};
DispatchWindow g_dispatch;

struct HookSwitches {
    std::atomic<bool> pointer_checks{false};
    bool seeded = false;
    std::string seed_text;
    uint32_t count_state = 0;
};
// Has to be defined above g_hook_switches_read, whose initializer writes into it: objects in one
// file are initialized in order of definition.
HookSwitches g_hooks;

// The hook switches are read before the entry point runs.
[[maybe_unused]] const bool g_hook_switches_read = (init_hook_switches(), true);

}  // namespace

void read_dispatch_trace_window() {
    double start = -1.0;
    double end = -1.0;
    if (auto text = env_switch("BMK_DISPATCH_TRACE")) std::sscanf(text->c_str(), "%lf,%lf", &start, &end);
    g_dispatch.start = start;
    g_dispatch.end = end;
    g_dispatch.read.store(true, std::memory_order_release);
}

bool dispatch_trace_active(double now) {
    if (!g_dispatch.read.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_dispatch.mutex);
        if (!g_dispatch.read.load(std::memory_order_relaxed)) read_dispatch_trace_window();
    }
    // Both ends are inclusive. An unset or unparsable switch leaves start at -1, so nothing is
    // traced; "10" alone leaves end at -1, with the same result.
    return g_dispatch.start >= 0 && g_dispatch.start <= now && now <= g_dispatch.end;
}

void init_hook_switches() {
    g_hooks.pointer_checks.store(env_switch("BMK_PTR_CHECK").has_value(), std::memory_order_release);
    const auto seed = env_switch("BMK_COUNT_SEED");
    g_hooks.seeded = seed.has_value();
    g_hooks.seed_text = seed.value_or("");
    g_hooks.count_state = 0;
    if (seed) {
        const unsigned long s = std::strtoul(seed->c_str(), nullptr, 0);
        // The product wraps at 32 bits: seed 2 gives 0x3C6EF362 + 1 = 0x3C6EF363. Text that is no
        // number counts as seed 0 and gives 1.
        g_hooks.count_state = static_cast<uint32_t>(s) * 0x9E3779B1u + 1u;
    }
}

bool game_pointer_checks_enabled() { return g_hooks.pointer_checks.load(std::memory_order_relaxed); }

const char* count_seed_text() { return g_hooks.seeded ? g_hooks.seed_text.c_str() : nullptr; }

uint32_t& count_generator_state() { return g_hooks.count_state; }

void reset_hook_switches_for_tests() {
    std::lock_guard lock(g_dispatch.mutex);
    g_dispatch.read.store(false);
    g_dispatch.start = -1.0;
    g_dispatch.end = -1.0;
    g_hooks.pointer_checks.store(false);
    g_hooks.seeded = false;
    g_hooks.seed_text.clear();
    g_hooks.count_state = 0;
}

}  // namespace bmk::diagnostics
