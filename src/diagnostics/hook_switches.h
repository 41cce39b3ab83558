#pragma once
// Switches of the game-side hooks: the dispatch-trace window, the pointer-check flag
// and the seed of the deterministic count-register sequence.
#include <cstdint>

namespace bmk::diagnostics {

// Reads BMK_DISPATCH_TRACE ("start,end" in seconds of game time).
void read_dispatch_trace_window();
// True when a dispatch at game time `now` is to be logged; reads the window on first
// use (safe when several threads get there first).
bool dispatch_trace_active(double now);

// Reads BMK_PTR_CHECK and BMK_COUNT_SEED; runs once during process start-up.
void init_hook_switches();

// BMK_PTR_CHECK is present: the game-side pointer checks run.
bool game_pointer_checks_enabled();
// The text of BMK_COUNT_SEED, null when it is not set.
const char* count_seed_text();
// The count-register generator state: seed x 0x9E3779B1 + 1 when seeded, else 0.
// Stepped by the count-register hook on the running game thread.
uint32_t& count_generator_state();

// Forgets the window and the hook switches (the start-up read included).
void reset_hook_switches_for_tests();

}  // namespace bmk::diagnostics
