#pragma once
// The microcode's machine: its scalar registers, the data memory in host word order and
// RDRAM, with the accessors through which every command reaches them. Every DMEM address
// is taken modulo 4096 at the access and every RDRAM address is a physical one masked to
// a multiple of 8 below 16 MiB, so no command field can lead outside the two memories.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rsp/dmem_layout.h"

namespace bmk::rsp {

// The command bodies that do the sample arithmetic are built twice, for the processor's
// 256-bit vector unit where it has one and for the baseline, chosen when the program loads.
// Tests build the baseline alone too (BMK_RSP_BASELINE), so that both are run.
#ifdef BMK_RSP_BASELINE
#define RSP_LANE_BODY
#else
#define RSP_LANE_BODY __attribute__((target_clones("avx2", "default")))
#endif
#define RSP_ALWAYS_INLINE inline __attribute__((always_inline))

// Whether the 256-bit bodies may also use the processor's 16-bit multiplies and
// shuffles (only the 256-bit builds ask, and only they run on such processors).
#ifdef BMK_RSP_BASELINE
inline bool wide_vectors() { return false; }
#else
inline bool wide_vectors() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Eight lanes of a vector register, widened to 32 bits for the arithmetic.
typedef int32_t Lanes __attribute__((vector_size(32)));
typedef uint32_t ULanes __attribute__((vector_size(32)));
typedef int16_t Halves __attribute__((vector_size(16)));
typedef int64_t Wide __attribute__((vector_size(64)));

// Scalar registers with a role between commands (r0 is always 0).
enum Reg : uint32_t {
    kRegTarget = 1,        // value of the last handler-table jump
    kRegContinuation = 5,  // continuation target of the list fetch
    kRegIn = 8,            // command scratch kept across a state DMA
    kRegOut = 9,
    kRegCount = 10,
    kRegStateAddress = 11,
    kRegFlags = 12,
    kRegValue = 13,  // w0 bits 0-15 of a DSP command
    kRegScaleG = 14,
    kRegWeightW = 15,
    kRegListAddress = 24,
    kRegListLeft = 25,
    kRegBlockLeft = 26,
    kRegCommandPointer = 27,
    kRegW0 = 28,
    kRegW1 = 29,
    kRegReturn = 31,  // return target of the DMA routines
};

inline constexpr uint32_t kDmemSize = kDmemMask + 1u;

struct Machine {
    uint8_t* rdram;
    uint8_t* dmem;
    uint32_t r[32];

    // Data memory: byte d at offset d ^ 3, an even halfword at d ^ 2.
    __attribute__((always_inline)) uint8_t byte(uint32_t d) const { return dmem[(d & kDmemMask) ^ 3u]; }
    __attribute__((always_inline)) void set_byte(uint32_t d, uint32_t v) {
        dmem[(d & kDmemMask) ^ 3u] = static_cast<uint8_t>(v);
    }
    __attribute__((always_inline)) uint16_t half(uint32_t d) const {
        if ((d & 1u) == 0) {
            uint16_t v;
            std::memcpy(&v, dmem + ((d & kDmemMask) ^ 2u), 2);
            return v;
        }
        return static_cast<uint16_t>((byte(d) << 8) | byte(d + 1));
    }
    __attribute__((always_inline)) int16_t shalf(uint32_t d) const { return static_cast<int16_t>(half(d)); }
    __attribute__((always_inline)) void set_half(uint32_t d, uint32_t v) {
        if ((d & 1u) == 0) {
            const uint16_t h = static_cast<uint16_t>(v);
            std::memcpy(dmem + ((d & kDmemMask) ^ 2u), &h, 2);
            return;
        }
        set_byte(d, v >> 8);
        set_byte(d + 1, v);
    }
    __attribute__((always_inline)) uint32_t word(uint32_t d) const {
        if ((d & 3u) == 0) {
            uint32_t v;
            std::memcpy(&v, dmem + (d & kDmemMask), 4);
            return v;
        }
        return (static_cast<uint32_t>(half(d)) << 16) | half(d + 2);
    }
    void set_word(uint32_t d, uint32_t v) {
        if ((d & 3u) == 0) {
            std::memcpy(dmem + (d & kDmemMask), &v, 4);
            return;
        }
        set_half(d, v >> 16);
        set_half(d + 2, v);
    }

    // One group of eight samples as a vector load sees it: the bytes from d up to the next
    // multiple of 16 fill the lanes from lane 0 on; bytes beyond them read as 0.
    __attribute__((always_inline)) void load_group(uint32_t d, int16_t lanes[8]) const {
        if ((d & 15u) == 0) {
            Halves h;
            std::memcpy(&h, dmem + (d & kDmemMask), 16);
            const Halves swapped = __builtin_shuffle(h, Halves{1, 0, 3, 2, 5, 4, 7, 6});
            std::memcpy(lanes, &swapped, 16);
            return;
        }
        uint8_t bytes[16] = {};
        const uint32_t n = 16u - (d & 15u);
        for (uint32_t k = 0; k < n; ++k) bytes[k] = byte(d + k);
        for (uint32_t i = 0; i < 8; ++i) lanes[i] = static_cast<int16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    // The matching vector store: only the bytes from d up to the next multiple of 16.
    __attribute__((always_inline)) void store_group(uint32_t d, const int16_t lanes[8]) {
        if ((d & 15u) == 0) {
            Halves h;
            std::memcpy(&h, lanes, 16);
            const Halves swapped = __builtin_shuffle(h, Halves{1, 0, 3, 2, 5, 4, 7, 6});
            std::memcpy(dmem + (d & kDmemMask), &swapped, 16);
            return;
        }
        const uint32_t n = 16u - (d & 15u);
        for (uint32_t k = 0; k < n; ++k) {
            const uint16_t h = static_cast<uint16_t>(lanes[k / 2]);
            set_byte(d + k, (k & 1u) ? h : h >> 8);
        }
    }
    // Four halfwords from an even d, as one 64-bit value (the halfword at d on top), from
    // the three host words that cover them.
    __attribute__((always_inline)) uint64_t quad_even(uint32_t d) const {
        const uint32_t base = d & ~3u;
        const uint64_t x = (static_cast<uint64_t>(word(base)) << 32) | word(base + 4);
        const uint64_t shifted = (x << 16) | (word(base + 8) >> 16);
        return (d & 2u) ? shifted : x;
    }
    // The same as lanes of 32 bits: a whole group at a multiple of 16 is one 16-byte copy
    // with the halfwords of each host word swapped.
    __attribute__((always_inline)) Lanes load_lanes(uint32_t d) const {
        if ((d & 15u) == 0) {
            Halves h;
            std::memcpy(&h, dmem + (d & kDmemMask), 16);
            return __builtin_convertvector(__builtin_shuffle(h, Halves{1, 0, 3, 2, 5, 4, 7, 6}), Lanes);
        }
        int16_t l[8];
        load_group(d, l);
        return Lanes{l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]};
    }
    // Lanes already within 16 bits.
    __attribute__((always_inline)) void store_lanes(uint32_t d, Lanes v) {
        const Halves h = __builtin_convertvector(v, Halves);
        if ((d & 15u) == 0) {
            const Halves swapped = __builtin_shuffle(h, Halves{1, 0, 3, 2, 5, 4, 7, 6});
            std::memcpy(dmem + (d & kDmemMask), &swapped, 16);
            return;
        }
        int16_t l[8];
        std::memcpy(l, &h, 16);
        store_group(d, l);
    }
    // Eight samples written whole, whatever the alignment.
    void store_samples(uint32_t d, const int16_t* s, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) set_half(d + 2 * i, static_cast<uint16_t>(s[i]));
    }

    // Segmented address: the table entry of the whole top byte (not bounded: numbers of
    // 16 and more read the fields after the table) plus the low 24 bits.
    uint32_t resolve_segment_address(uint32_t w) const {
        return word(kAudioSegmentTable + 4u * (w >> 24)) + (w & 0xFFFFFFu);
    }

    // n bytes, a multiple of 4, in blocks of 32 and 4 (short transfers, where a string
    // move's start-up would dominate).
    static void copy_words(uint8_t* to, const uint8_t* from, uint32_t n) {
        uint32_t i = 0;
        for (; i + 32 <= n; i += 32) std::memcpy(to + i, from + i, 32);
        for (; i < n; i += 4) std::memcpy(to + i, from + i, 4);
    }

    // RDRAM to DMEM and back: exact lengths, each DMEM byte address wrapping at 4 KiB.
    void dmem_dma_in(uint32_t dram, uint32_t d, uint32_t length) {
        const uint32_t p = dram & kRdramDmaMask;
        uint32_t i = 0;
        if ((d & 3u) == 0) {
            // Both sides are host words: copy whole words, at once up to the end of DMEM.
            const uint32_t start = d & kDmemMask;
            const uint32_t run = std::min(length, kDmemSize - start) & ~3u;
            copy_words(dmem + start, rdram + p, run);
            i = run;
            for (; i + 4 <= length; i += 4) std::memcpy(dmem + ((d + i) & kDmemMask), rdram + p + i, 4);
        }
        for (; i < length; ++i) set_byte(d + i, rdram[(p + i) ^ 3u]);
    }
    void dmem_dma_out(uint32_t d, uint32_t dram, uint32_t length) {
        const uint32_t p = dram & kRdramDmaMask;
        uint32_t i = 0;
        if ((d & 3u) == 0) {
            const uint32_t start = d & kDmemMask;
            const uint32_t run = std::min(length, kDmemSize - start) & ~3u;
            copy_words(rdram + p, dmem + start, run);
            i = run;
            for (; i + 4 <= length; i += 4) std::memcpy(rdram + p + i, dmem + ((d + i) & kDmemMask), 4);
        }
        for (; i < length; ++i) rdram[(p + i) ^ 3u] = byte(d + i);
    }
};

// Fixed-point helpers: exact integers, floor divisions.
RSP_ALWAYS_INLINE int32_t clamp16(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, -32768, 32767)); }
RSP_ALWAYS_INLINE int32_t frac_mul(int32_t a, int32_t b) {
    return clamp16((2 * static_cast<int64_t>(a) * b + 32768) >> 16);
}
RSP_ALWAYS_INLINE int32_t mix_sample(int32_t o, int32_t g, int32_t x, int32_t k) {
    return clamp16((2 * static_cast<int64_t>(o) * k + 32768 + 2 * static_cast<int64_t>(g) * x) >> 16);
}
// The same on eight lanes of 16-bit values in 32-bit lanes, exact in 32 bits.
RSP_ALWAYS_INLINE Lanes clamp16(Lanes x) {
    x = x < -32768 ? Lanes{} - 32768 : x;
    return x > 32767 ? Lanes{} + 32767 : x;
}
RSP_ALWAYS_INLINE Lanes frac_mul(Lanes a, Lanes b) {
    // For 16-bit a and b: (2ab + 32768) / 65536 = (ab + 16384) / 32768; only -32768 x -32768
    // leaves 16 bits, upwards.
    const Lanes q = (a * b + 16384) >> 15;
    return q > 32767 ? Lanes{} + 32767 : q;
}
RSP_ALWAYS_INLINE Lanes mix_sample(Lanes o, Lanes g, Lanes x, int32_t k) {
    // ok + gx + 16384 leaves 32 bits only upwards, and then both products are positive.
    const Lanes ok = o * k;
    const Lanes gx = g * x;
    const Lanes sum = reinterpret_cast<Lanes>(reinterpret_cast<ULanes>(ok) + reinterpret_cast<ULanes>(gx) + 16384u);
    const Lanes over = (ok >= 0) & (gx >= 0) & (sum < 0);
    return clamp16(over ? Lanes{} + 32767 : sum >> 15);
}
// 48-bit sums of eight lanes, and their high and low words.

RSP_ALWAYS_INLINE Wide widen(Lanes v) { return __builtin_convertvector(v, Wide); }
// The low and high 32 bits of each lane; a lane lies within 32 bits when its high word
// is the sign of its low word.
typedef int64_t WideHalf __attribute__((vector_size(32)));
struct Split {
    Lanes low, high, inside;
};
RSP_ALWAYS_INLINE Split split(Wide a) {
    WideHalf first, second;
    std::memcpy(&first, &a, sizeof first);
    std::memcpy(&second, reinterpret_cast<const char*>(&a) + sizeof first, sizeof second);
    const Lanes x = reinterpret_cast<Lanes>(first);
    const Lanes y = reinterpret_cast<Lanes>(second);
    Split s;
    s.low = __builtin_shuffle(x, y, Lanes{0, 2, 4, 6, 8, 10, 12, 14});
    s.high = __builtin_shuffle(x, y, Lanes{1, 3, 5, 7, 9, 11, 13, 15});
    s.inside = s.high == (s.low >> 31);
    return s;
}
RSP_ALWAYS_INLINE Lanes high_word(Wide a) {
    const Split s = split(a);
    const Lanes saturated = s.high < 0 ? Lanes{} - 32768 : Lanes{} + 32767;
    return s.inside ? s.low >> 16 : saturated;
}
RSP_ALWAYS_INLINE Lanes low_word(Wide a) {
    const Split s = split(a);
    const Lanes saturated = s.high < 0 ? Lanes{} : Lanes{} + 0xFFFF;
    return s.inside ? s.low & 0xFFFF : saturated;
}

// A 48-bit lane sum of 32-bit terms without 64-bit lanes: high x 65536 plus the sum of
// the terms' low halves (each below 65536, carried into high when the sum is read).
struct Sum48 {
    Lanes high{}, low{};
    // term x 65536.
    RSP_ALWAYS_INLINE Sum48& add_upper(Lanes term) {
        high += term;
        return *this;
    }
    RSP_ALWAYS_INLINE Sum48& add(Lanes term) {
        high += term >> 16;
        low += term & 0xFFFF;
        return *this;
    }
};
RSP_ALWAYS_INLINE Lanes high_word(const Sum48& a) { return clamp16(a.high + (a.low >> 16)); }
RSP_ALWAYS_INLINE Lanes low_word(const Sum48& a) {
    // Within 32 bits exactly when the value over 65536 is a 16-bit one.
    const Lanes q = a.high + (a.low >> 16);
    const Lanes saturated = q < 0 ? Lanes{} : Lanes{} + 0xFFFF;
    return (q >= -32768) & (q <= 32767) ? a.low & 0xFFFF : saturated;
}

RSP_ALWAYS_INLINE int32_t high_word(int64_t a) { return clamp16(a >> 16); }
RSP_ALWAYS_INLINE uint32_t low_word(int64_t a) {
    if (a < -(int64_t{1} << 31)) return 0;
    if (a >= (int64_t{1} << 31)) return 0xFFFF;
    return static_cast<uint32_t>(a) & 0xFFFFu;
}
inline uint32_t lo16(uint32_t w) { return w & 0xFFFFu; }
inline uint32_t hi16(uint32_t w) { return w >> 16; }
inline uint32_t flags_of(uint32_t w0) { return (w0 >> 16) & 0xFFu; }

// Command bodies. Each phase returns whether it ends the command (false) or has set the
// return target in r31 after a DMA (true).
bool audio_op_adpcm_decode(Machine& m);  // entry
bool adpcm_decode_body(Machine& m);      // after the state DMA
bool audio_op_filter(Machine& m);
bool pole_filter_body(Machine& m);
bool audio_op_resample(Machine& m);
bool resample_body(Machine& m);
bool audio_op_envelope_mix(Machine& m);
bool envelope_mix_body(Machine& m);

}  // namespace bmk::rsp
