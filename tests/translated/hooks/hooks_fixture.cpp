/*
 * Supplies the fake services behind the hook tests. Some fakes log or count their calls in one
 * shared Recorded object, others answer from values a test has put there. install_fake_services
 * empties that object before it registers the fakes, so a test must set its answers after SetUp.
 * TearDown takes the services out again and puts hook, adjustment and ROM state back before the
 * RDRAM base fixture ends.
 */
#include "hooks_fixture.h"

#include "dedara/rom.h"

namespace hooks_test {

namespace hooks = bmk::translated::hooks;

namespace {
Recorded g_recorded;

double fake_time() { return g_recorded.time; }
void fake_submit(uint32_t start, uint32_t end) { g_recorded.rdp_lists.emplace_back(start, end); }
void fake_wait(uint8_t*, uint32_t ms) { g_recorded.host_message_waits.push_back(ms); }
void fake_preemption(uint8_t*) { ++g_recorded.preemption_checks; }
bool fake_exit() { return g_recorded.exit; }
// Throwing hands control back to the test, which can then assert that the hook went no further.
[[noreturn]] void fake_park() { throw Parked{}; }
void fake_health(uint8_t*) { ++g_recorded.health_cheats; }
bool fake_trace(double) { return g_recorded.trace; }
int32_t fake_aspect() { return g_recorded.aspect; }
uint64_t fake_count() { return g_recorded.count; }
// A name missing from the map reads as unset, which is a different answer from a switch set to an
// empty string.
std::optional<std::string> fake_switch(const char* name) {
    auto it = g_recorded.switches.find(name);
    if (it == g_recorded.switches.end()) return std::nullopt;
    return it->second;
}
}  // namespace

Recorded& recorded() { return g_recorded; }

void install_fake_services() {
    g_recorded = Recorded{};
    hooks::HookServices s;
    s.game_time_seconds = &fake_time;
    s.submit_rdp_list = &fake_submit;
    s.wait_host_message_for = &fake_wait;
    s.preemption_check = &fake_preemption;
    s.exit_requested = &fake_exit;
    s.park_forever = &fake_park;
    s.apply_infinite_health = &fake_health;
    s.dispatch_trace_active = &fake_trace;
    s.aspect_ratio = &fake_aspect;
    s.cpu_count = &fake_count;
    s.read_switch = &fake_switch;
    hooks::set_hook_services(s);
}

void HooksTest::SetUp() {
    RdramTest::SetUp();
    install_fake_services();
    hooks::reset_game_hooks_for_tests();
    hooks::reset_adjustments_for_tests();
}

void HooksTest::TearDown() {
    hooks::reset_hook_services();
    hooks::reset_game_hooks_for_tests();
    hooks::reset_adjustments_for_tests();
    dedara::reset_rom_for_tests();
    RdramTest::TearDown();
}

}  // namespace hooks_test
