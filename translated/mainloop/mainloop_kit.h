#pragma once
// Small helpers shared by the main loop's routines: register values from N64 addresses,
// float bit patterns and the display-list appends with their pointer probe.
#include <bit>
#include <cstdint>

#include "dedara/kit.h"
#include "translated/ram_access.h"
#include "translated/mainloop/frame_list.h"
#include "translated/mainloop/mainloop_ram.h"

namespace bmk::translated::mainloop {

using namespace ram_access;  // reg, u32, rd8 ... wrf

// Frame-parity byte and the buffers of one parity.
inline uint32_t frame_parity(const uint8_t* rdram) { return dedara::lbu(rdram, reg(kFrameParityByte)) & 1u; }
inline uint32_t dl_buffer_start(const uint8_t* rdram, uint32_t parity) {
    return dedara::lwu(rdram, reg(kDisplayListBufferTable + 4 * parity));
}
inline uint32_t dl_pointer(const uint8_t* rdram) { return dedara::lwu(rdram, reg(kDisplayListPointer)); }

// Stores the display-list pointer after showing the value to the pointer probe (with s6
// holding the pointer's address, as the store does).
void dl_store_pointer(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t value);

// Appends one command at `display_list_pointer` within the buffer of `parity` (the
// kit's bounded append, after showing the new pointer to the probe): a command that
// would not lie wholly inside that buffer is not written, the pointer still advances, so
// the frame's overflow check sees the list as too long. Returns whether it was written.
bool dl_append_in(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t parity, uint32_t w0, uint32_t w1);
// The same within the buffer of the frame being built.
inline bool dl_append(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t w0, uint32_t w1) {
    return dl_append_in(rdram, ctx, site, frame_parity(rdram), w0, w1);
}

// Writes the fixed three-command header of `parity` through the pointer (pointer set to
// the buffer start first) and returns the header end.
uint32_t dl_write_header(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t parity);

// Fills the fields of the frame task of `parity` that the loop owns, in the loop's order
// (the display-list start and size are written before the overflow check).
void frame_task_fill(uint8_t* rdram, uint32_t task, uint32_t parity);

}  // namespace bmk::translated::mainloop
