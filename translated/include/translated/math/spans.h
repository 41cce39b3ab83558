#pragma once
// Register-level helpers: the 2D layer's swizzled span-fill pieces and byte-plane clear,
// and the stream unpacker's scans over flagged lists. They take their inputs in the
// registers their callers prepared (see each routine).
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Byte-plane clear: a0 = pixel index, a1 = count, a2 = swizzle flag.
void block_clear_aligned(uint8_t* rdram, DedaraContext* ctx);  // 0x800323A4
void func_800323CC(uint8_t* rdram, DedaraContext* ctx);        // its aligned middle (t1, a1, a2, t5 = -8)
void func_8003242C(uint8_t* rdram, DedaraContext* ctx);        // one-byte slots: remainder 7 ...
void func_80032430(uint8_t* rdram, DedaraContext* ctx);
void func_80032434(uint8_t* rdram, DedaraContext* ctx);
void func_80032438(uint8_t* rdram, DedaraContext* ctx);
void func_8003243C(uint8_t* rdram, DedaraContext* ctx);
void func_80032440(uint8_t* rdram, DedaraContext* ctx);
void func_80032444(uint8_t* rdram, DedaraContext* ctx);        // ... remainder 1
void func_80032448(uint8_t* rdram, DedaraContext* ctx);        // return slot
void func_80032450(uint8_t* rdram, DedaraContext* ctx);        // swizzled tail loop
void func_80032474(uint8_t* rdram, DedaraContext* ctx);        // swizzled head

// Span-fill pieces (t0 colour address, t1 byte address, a1 pixels, t3 colour pattern,
// t9 0xC0 pattern, t5 = -8, a3 swizzle flag).
void span_fill_chain_end(uint8_t* rdram, DedaraContext* ctx);  // 0x8003231C
void span_fill_pixels(uint8_t* rdram, DedaraContext* ctx);     // 0x80032324
void span_fill_words(uint8_t* rdram, DedaraContext* ctx);      // 0x80032354

// Flagged list scans (a0 flag bytes, t5 next flag byte index, t4 flags left in t7).
void flagged_list_skip(uint8_t* rdram, DedaraContext* ctx);       // 0x800324A0: base t8 + t6
void func_800324A8(uint8_t* rdram, DedaraContext* ctx);           // its loop head (t2, t3)
void flagged_list_skip_wide(uint8_t* rdram, DedaraContext* ctx);  // 0x80032510: base t9
void func_80032514(uint8_t* rdram, DedaraContext* ctx);           // its loop head (t2)

}  // namespace bmk::translated
