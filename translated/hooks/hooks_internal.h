#pragma once
// State shared between the hook modules.
#include <cstdint>

namespace bmk::translated::hooks {

// The hooks' BMK_ switches, read once at their first use.
struct HookSwitches {
    bool log_inflate;     // BMK_LOG_INFLATE set
    bool rdp_dump;        // BMK_RDP_DUMP set
    uint32_t rdp_dump_from;  // BMK_RDP_DUMP_FROM, decimal; 0 when unset
};
const HookSwitches& hook_switches();
// Forgets the switches read so far.
void reset_hook_switches();

// Counters and one-time messages of the RDP hand-off and the landing pads.
// Only the tests reach these three, through reset_game_hooks_for_tests.
void reset_rdp_counters();
void reset_landing_pad_counters();
void reset_overlay_list();

}  // namespace bmk::translated::hooks
