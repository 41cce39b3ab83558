#pragma once
// The display list of the fight frame being built, for the drawing routines that append
// to it: `display_list_pointer` is the write position, and the buffer of the current
// `frame_parity_byte` bounds it.
//
//   dedara::dl_append(rdram, mainloop::kDisplayListPointer, mainloop::frame_list_buffer(rdram), w0, w1);
//
// A routine that gets the pointer's value appends with dedara::dl_put and the same buffer.
#include <cstdint>

#include "dedara/display_list.h"
#include "dedara/rdram.h"
#include "translated/mainloop/mainloop_ram.h"

namespace bmk::translated::mainloop {

// The display-list buffer of `parity`: its start from `display_list_buffer_table`.
inline dedara::DlBuffer frame_list_buffer(const uint8_t* rdram, uint32_t parity) {
    const uint32_t start = dedara::lwu(rdram, static_cast<int32_t>(kDisplayListBufferTable + 4 * (parity & 1u)));
    return {start, start + kDisplayListBufferSize};
}

// The buffer of the frame being built.
inline dedara::DlBuffer frame_list_buffer(const uint8_t* rdram) {
    return frame_list_buffer(rdram, dedara::lbu(rdram, static_cast<int32_t>(kFrameParityByte)) & 1u);
}

}  // namespace bmk::translated::mainloop
