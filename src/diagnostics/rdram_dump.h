#pragma once
// RDRAM images of chosen display lists (BMK_RDRAM_DUMP="first,every,count"), written
// as plain big-endian memory images into BMK_CAPTURE_DIR the way screenshots are written
// there (never through a link, never into a FIFO, whole or not at all).
#include <cstdint>

namespace bmk::diagnostics {

// Called for every display list, on the thread that delivers them. `value_a` and
// `value_b` are the renderer context's two tags printed in the file name.
void dump_rdram_for_display_list(const uint8_t* rdram, uint32_t display_list, uint32_t value_a,
                                 uint32_t value_b);

// Forgets the switch and restarts the display-list count.
void reset_rdram_dump_for_tests();

}  // namespace bmk::diagnostics
