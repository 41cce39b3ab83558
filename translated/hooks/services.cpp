// The services the game hooks use, with their defaults.
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "dedara/exit_flag.h"
#include "hooks_internal.h"
#include "translated/hooks/hook_services.h"

namespace bmk::translated::hooks {

namespace {

// Supplies the table of function pointers through which the hooks reach the rest of the runtime.
// Defaults do nothing or return a neutral value, except those that read the exit flag, sleep
// forever or read the environment. set_hook_services lays the caller's entries over a fresh set of
// defaults, and hook_services hands out the result. Changing the table also drops the cached
// switches, because they were read through it.
double default_game_time() { return 0.0; }
void default_submit_rdp_list(uint32_t, uint32_t) {}
void default_wait_host_message_for(uint8_t*, uint32_t) {}
void default_preemption_check(uint8_t*) {}
bool default_exit_requested() { return dedara::exit_flag_is_set(); }
// Does not return even if the sleep ends, so a caller needs no code after it.
[[noreturn]] void default_park_forever() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
void default_apply_infinite_health(uint8_t*) {}
void default_raise_earned_tier(uint8_t*, DedaraContext*) {}
void default_remember_options_tier(uint8_t*, DedaraContext*) {}
void default_save_earned_tier(uint8_t*, DedaraContext*) {}
bool default_dispatch_trace_active(double) { return false; }
int32_t default_aspect_ratio() { return 0; }
uint64_t default_cpu_count() { return 0; }
// A variable that is set but empty still gives a value, and hook_switches counts it as set. The
// text is copied into the string, so the result does not depend on the environment's storage.
std::optional<std::string> default_read_switch(const char* name) {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

// Gives each service a function, so the hooks can call through the table without a null check. A
// new service needs a line here and one in set_hook_services.
HookServices defaults() {
    HookServices s;
    s.game_time_seconds = &default_game_time;
    s.submit_rdp_list = &default_submit_rdp_list;
    s.wait_host_message_for = &default_wait_host_message_for;
    s.preemption_check = &default_preemption_check;
    s.exit_requested = &default_exit_requested;
    s.park_forever = &default_park_forever;
    s.apply_infinite_health = &default_apply_infinite_health;
    s.raise_earned_tier = &default_raise_earned_tier;
    s.remember_options_tier = &default_remember_options_tier;
    s.save_earned_tier = &default_save_earned_tier;
    s.dispatch_trace_active = &default_dispatch_trace_active;
    s.aspect_ratio = &default_aspect_ratio;
    s.cpu_count = &default_cpu_count;
    s.read_switch = &default_read_switch;
    return s;
}

// Installed before the game threads start and by tests between runs; the hooks read it
// without a lock.
HookServices g_services = defaults();

template <typename T>
void take(T& slot, T value) {
    // A null entry leaves the default in place, so a caller fills in only the services it has.
    if (value) slot = value;
}

}  // namespace

void set_hook_services(const HookServices& services) {
    // Starts from the defaults, not from the current table: an entry installed earlier and now
    // left null goes back to its default.
    HookServices s = defaults();
    take(s.game_time_seconds, services.game_time_seconds);
    take(s.submit_rdp_list, services.submit_rdp_list);
    take(s.wait_host_message_for, services.wait_host_message_for);
    take(s.preemption_check, services.preemption_check);
    take(s.exit_requested, services.exit_requested);
    take(s.park_forever, services.park_forever);
    take(s.apply_infinite_health, services.apply_infinite_health);
    take(s.raise_earned_tier, services.raise_earned_tier);
    take(s.remember_options_tier, services.remember_options_tier);
    take(s.save_earned_tier, services.save_earned_tier);
    take(s.dispatch_trace_active, services.dispatch_trace_active);
    take(s.aspect_ratio, services.aspect_ratio);
    take(s.cpu_count, services.cpu_count);
    take(s.read_switch, services.read_switch);
    g_services = s;
    // The new read_switch may give other answers, so the next hook_switches call has to read
    // again.
    reset_hook_switches();
}

// Returns the live table, not a copy, so a reference kept by a caller shows later changes.
const HookServices& hook_services() { return g_services; }

void reset_hook_services() {
    g_services = defaults();
    reset_hook_switches();
}

}  // namespace bmk::translated::hooks
