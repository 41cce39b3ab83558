#pragma once
// The diagnostics of the three graphics events, one entry each for the renderer bridge.
// Each runs the event's diagnostics in their order and returns whether the renderer
// draws the event (false skips it). With every switch absent an entry costs a few flag
// tests. All three are called on the one thread that delivers graphics events.
#include <cstdint>

namespace bmk::diagnostics {

// A display list the game sends: counts it, then the statistics line, the RDRAM dump
// (`tag_a`, `tag_b`: the two values the bridge prints in the dump's file name), the
// frame-log line, the pokes and the value watch.
bool on_display_list(uint8_t* rdram, uint32_t display_list, uint32_t tag_a, uint32_t tag_b);
// An RDP command list [start, end): its frame-log line.
bool on_rdp_list(const uint8_t* rdram, uint32_t start, uint32_t end);
// A screen update showing the framebuffer at `vi_origin`: its frame-log line.
bool on_screen_update(uint32_t vi_origin);

// Display lists received so far (the "game frame" of the capture log).
uint64_t display_list_count();

// Forgets the switches and counts of every per-event diagnostic.
void reset_frame_road_for_tests();

}  // namespace bmk::diagnostics
