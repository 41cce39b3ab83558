#pragma once
// State shared between the window's translation units.
#include <atomic>
#include <cstdint>

namespace bmk {

struct WindowShared {
    std::atomic<bool> focused{true};  // written by the tick, read by the audio output
};

WindowShared& window_shared();

// For a window opened at a saved position: once its window manager has framed it, a client
// area put off by the frame's borders goes back to that position. Called by the tick for
// every window event, before the window's geometry is tracked.
void settle_window_placement();

}  // namespace bmk

namespace bmk {
void reset_tick_for_tests();
void reset_ftz_for_tests();
}  // namespace bmk

namespace bmk {
// Writes the three statistics lines for the SDL tick count `now_ms`; resets the peaks.
void write_tick_statistics(uint64_t now_ms);
}  // namespace bmk
