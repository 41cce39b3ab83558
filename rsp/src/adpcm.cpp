// ADPCM decode: frames of nine bytes (a header and sixteen four-bit residuals) into
// sixteen samples each, predicted from the two samples before them with a codebook entry.
#include "machine.h"

#ifndef BMK_RSP_BASELINE
#include <immintrin.h>
#endif

namespace bmk::rsp {

namespace {

// Eight residuals from two data halfwords: each nibble through its mask and multiplier
// (low 16 bits, signed), then scaled.
RSP_ALWAYS_INLINE Lanes residuals(uint32_t p0, uint32_t p1, Lanes mask, Lanes mult, uint32_t scale) {
    const int32_t a = static_cast<int32_t>(p0), b = static_cast<int32_t>(p1);
    const Lanes p{a, a, a, a, b, b, b, b};
    const ULanes low = reinterpret_cast<ULanes>((p & mask) * mult) << 16;
    const Lanes raw = reinterpret_cast<Lanes>(low) >> 16;
    // raw x 2^(scale + 4) / 65536, floored: an arithmetic shift.
    if (scale < 12) return raw >> static_cast<int32_t>(12 - scale);
    return raw;
}

// One compressed frame as the decode reads it, a frame ahead of the samples it stores:
// its codebook entry and its residuals, formed as it is read.
struct AdpcmFrame {
    Lanes c1, c2, r0, r1;
};

RSP_ALWAYS_INLINE void read_frame(const Machine& m, uint32_t at, Lanes mask, Lanes mult, AdpcmFrame& f) {
    const uint32_t header = m.byte(at);
    const uint32_t scale = header >> 4;
    // Entries start at multiples of 32: whole groups.
    const uint32_t entry = kCoefTable + 32u * (header & 0xFu);
    f.c1 = m.load_lanes(entry);
    f.c2 = m.load_lanes(entry + 16);
    auto data = [&](uint32_t q) -> uint32_t { return (m.byte(at + 1 + 2 * q) << 8) | m.byte(at + 2 + 2 * q); };
    f.r0 = residuals(data(0), data(1), mask, mult, scale);
    f.r1 = residuals(data(2), data(3), mask, mult, scale);
}

// Eight samples from the two before them and eight residuals. The sum S wraps at 32 bits;
// floor(S x G / 65536) is formed from S's two halves, exact in 32 bits; only the result
// saturates.
RSP_ALWAYS_INLINE Lanes predict(Lanes c1, Lanes c2, int32_t y2, int32_t y1, Lanes r, int32_t w, int32_t g) {
    ULanes s = reinterpret_cast<ULanes>(c1 * y2) + reinterpret_cast<ULanes>(c2 * y1) + reinterpret_cast<ULanes>(r * w);
    // Output i adds c2[i - 1 - j] x r[j] for every earlier residual j.
    const Lanes zero{};
    s += reinterpret_cast<ULanes>(__builtin_shuffle(c2, zero, Lanes{8, 0, 1, 2, 3, 4, 5, 6}) * r[0]);
    s += reinterpret_cast<ULanes>(__builtin_shuffle(c2, zero, Lanes{8, 8, 0, 1, 2, 3, 4, 5}) * r[1]);
    s += reinterpret_cast<ULanes>(__builtin_shuffle(c2, zero, Lanes{8, 8, 8, 0, 1, 2, 3, 4}) * r[2]);
    s += reinterpret_cast<ULanes>(__builtin_shuffle(c2, zero, Lanes{8, 8, 8, 8, 0, 1, 2, 3}) * r[3]);
    s += reinterpret_cast<ULanes>(__builtin_shuffle(c2, zero, Lanes{8, 8, 8, 8, 8, 0, 1, 2}) * r[4]);
    s += reinterpret_cast<ULanes>(__builtin_shuffle(c2, zero, Lanes{8, 8, 8, 8, 8, 8, 0, 1}) * r[5]);
    s += reinterpret_cast<ULanes>(__builtin_shuffle(c2, zero, Lanes{8, 8, 8, 8, 8, 8, 8, 0}) * r[6]);
    const Lanes sum = reinterpret_cast<Lanes>(s);
    return clamp16((sum >> 16) * g + (((sum & 0xFFFF) * g) >> 16));
}

#ifndef BMK_RSP_BASELINE
// The same sums with 16-bit multiplies, each adding two products into a 32-bit lane (which
// wraps as the sum does): lane i pairs (c1[i], c2[i]) with (y2, y1), and the residuals in
// pairs with the columns of the lower triangle whose diagonal is W and whose column j
// below it holds c2[0], c2[1], ... from lane j + 1 on.
struct Book16 {
    __m256i previous;
    __m256i columns[4];
};
__attribute__((target("avx2"))) inline __m128i halves16(Lanes v) {
    const Halves h = __builtin_convertvector(v, Halves);
    __m128i r;
    std::memcpy(&r, &h, sizeof r);
    return r;
}
__attribute__((target("avx2"))) inline __m256i pairs(__m128i a, __m128i b) {
    return _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
}
__attribute__((target("avx2"))) inline Book16 book16(Lanes c1, Lanes c2, int32_t w) {
    const __m128i c2h = halves16(c2);
    const __m128i e = _mm_insert_epi16(_mm_slli_si128(c2h, 2), w, 0);
    Book16 b;
    b.previous = pairs(halves16(c1), c2h);
    b.columns[0] = pairs(e, _mm_slli_si128(e, 2));
    b.columns[1] = pairs(_mm_slli_si128(e, 4), _mm_slli_si128(e, 6));
    b.columns[2] = pairs(_mm_slli_si128(e, 8), _mm_slli_si128(e, 10));
    b.columns[3] = pairs(_mm_slli_si128(e, 12), _mm_slli_si128(e, 14));
    return b;
}
__attribute__((target("avx2"))) inline Lanes predict16(const Book16& b, int32_t y2, int32_t y1, Lanes r, int32_t g) {
    const __m128i rh = halves16(r);
    const int32_t both = static_cast<int32_t>((static_cast<uint32_t>(y1) << 16) | (static_cast<uint32_t>(y2) & 0xFFFFu));
    __m256i s = _mm256_madd_epi16(b.previous, _mm256_set1_epi32(both));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(b.columns[0], _mm256_broadcastd_epi32(rh)));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(b.columns[1], _mm256_broadcastd_epi32(_mm_srli_si128(rh, 4))));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(b.columns[2], _mm256_broadcastd_epi32(_mm_srli_si128(rh, 8))));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(b.columns[3], _mm256_broadcastd_epi32(_mm_srli_si128(rh, 12))));
    Lanes sum;
    std::memcpy(&sum, &s, sizeof sum);
    return clamp16((sum >> 16) * g + (((sum & 0xFFFF) * g) >> 16));
}
#endif

}  // namespace

bool audio_op_adpcm_decode(Machine& m) {
    const uint32_t w0 = m.r[kRegW0];
    const uint32_t in = m.half(kBufIn);
    const uint32_t out = m.half(kBufOut);
    m.r[kRegIn] = in;
    m.r[kRegOut] = out;
    m.r[kRegCount] = m.half(kBufCount);
    m.r[kRegScaleG] = static_cast<uint32_t>(m.shalf(kAdpcmOutputScale));
    m.r[kRegWeightW] = static_cast<uint32_t>(m.shalf(kAdpcmResidualWeight));
    m.r[kRegFlags] = flags_of(w0);
    const uint32_t state = m.resolve_segment_address(m.r[kRegW1]);
    m.r[kRegStateAddress] = state;
    // Two vector stores of zero: each reaches the end of its 16-byte line.
    const int16_t zero[8] = {};
    m.store_group(out, zero);
    m.store_group(out + 16, zero);
    m.r[kRegReturn] = 0x14FC;
    if ((m.r[kRegFlags] & adpcm_flag_init) == 0) {
        const uint32_t from = (m.r[kRegFlags] & adpcm_flag_loop) ? m.word(kLoopAddress) : state;
        m.dmem_dma_in(from, out, kAdpcmStateSize);
    }
    return true;
}

RSP_LANE_BODY bool adpcm_decode_body(Machine& m) {
    const uint32_t in = m.r[kRegIn];
    const uint32_t out = m.r[kRegOut];
    const int32_t g = static_cast<int32_t>(m.r[kRegScaleG]);
    const int32_t w = static_cast<int32_t>(m.r[kRegWeightW]);
    int32_t count = static_cast<int32_t>(m.r[kRegCount]);
    Lanes mask, mult;
    for (int j = 0; j < 4; ++j) {
        mask[j] = mask[j + 4] = m.half(kNibbleMasks + 2 * j);
        mult[j] = mult[j + 4] = m.shalf(kNibbleMultipliers + 2 * j);
    }
    int16_t start[8];
    m.load_group(out + 16, start);
    int32_t y2 = start[6];
    int32_t y1 = start[7];

    [[maybe_unused]] const bool wide = wide_vectors();
    uint32_t frames = 0;
    if (count > 0) {
        // Two frame records in turn: the one decoded and the one read ahead.
        AdpcmFrame frame[2];
        uint32_t now = 0;
        read_frame(m, in, mask, mult, frame[0]);
        do {
            const AdpcmFrame& cur = frame[now];
            const Lanes r0 = cur.r0, r1 = cur.r1;
            Lanes s0, s1;
#ifndef BMK_RSP_BASELINE
            if (wide) {
                const Book16 b = book16(cur.c1, cur.c2, w);
                s0 = predict16(b, y2, y1, r0, g);
                s1 = predict16(b, s0[6], s0[7], r1, g);
            } else
#endif
            {
                s0 = predict(cur.c1, cur.c2, y2, y1, r0, w, g);
                s1 = predict(cur.c1, cur.c2, s0[6], s0[7], r1, w, g);
            }
            // The next frame is read before this one's samples are stored.
            read_frame(m, in + 9 * (frames + 1), mask, mult, frame[now ^ 1u]);
            const uint32_t at = out + 32 + 32 * frames;
            if ((at & 15u) == 0) {
                m.store_lanes(at, s0);
                m.store_lanes(at + 16, s1);
            } else {
                for (int i = 0; i < 8; ++i) {
                    m.set_half(at + 2 * i, static_cast<uint32_t>(s0[i]));
                    m.set_half(at + 16 + 2 * i, static_cast<uint32_t>(s1[i]));
                }
            }
            y2 = s1[6];
            y1 = s1[7];
            now ^= 1u;
            ++frames;
            count -= 32;
        } while (count > 0);
    }
    m.r[kRegReturn] = 0x16F8;
    m.dmem_dma_out(out + 32 * frames, m.r[kRegStateAddress], kAdpcmStateSize);
    return true;
}

}  // namespace bmk::rsp
