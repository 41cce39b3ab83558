#pragma once
// Small helpers shared by the main loop's routines: register values from N64 addresses,
// float bit patterns and the display-list appends with their pointer probe.
#include <bit>
#include <cstdint>

#include "dedara/kit.h"
#include "translated/mainloop/frame_list.h"
#include "translated/mainloop/mainloop_ram.h"

namespace bmk::translated::mainloop {

// A 32-bit value as a register holds it (sign-extended).
inline int64_t reg(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }
inline uint32_t float_bits(float f) { return std::bit_cast<uint32_t>(f); }

// Game-RAM access by 32-bit N64 address.
inline uint32_t rd8(const uint8_t* rdram, uint32_t a) { return dedara::lbu(rdram, reg(a)); }
inline int32_t rd8s(const uint8_t* rdram, uint32_t a) { return dedara::lb(rdram, reg(a)); }
inline uint32_t rd16(const uint8_t* rdram, uint32_t a) { return dedara::lhu(rdram, reg(a)); }
inline int32_t rd16s(const uint8_t* rdram, uint32_t a) { return dedara::lh(rdram, reg(a)); }
inline uint32_t rd32(const uint8_t* rdram, uint32_t a) { return dedara::lwu(rdram, reg(a)); }
inline int32_t rd32s(const uint8_t* rdram, uint32_t a) { return dedara::lw(rdram, reg(a)); }
inline float rdf(const uint8_t* rdram, uint32_t a) { return dedara::lwc1(rdram, reg(a)); }
inline void wr8(uint8_t* rdram, uint32_t a, uint32_t v) { dedara::sb(rdram, reg(a), v); }
inline void wr16(uint8_t* rdram, uint32_t a, uint32_t v) { dedara::sh(rdram, reg(a), v); }
inline void wr32(uint8_t* rdram, uint32_t a, uint32_t v) { dedara::sw(rdram, reg(a), v); }
inline void wrf(uint8_t* rdram, uint32_t a, float v) { dedara::swc1(rdram, reg(a), v); }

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
