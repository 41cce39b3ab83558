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
__attribute__((target("avx2"))) inline __m256i pairs(__m128i a, __m128i b) {
    return _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
}
__attribute__((target("avx2"))) inline Book16 book16(__m128i c1h, __m128i c2h, int32_t w) {
    const __m128i e = _mm_insert_epi16(_mm_slli_si128(c2h, 2), w, 0);
    Book16 b;
    b.previous = pairs(c1h, c2h);
    b.columns[0] = pairs(e, _mm_slli_si128(e, 2));
    b.columns[1] = pairs(_mm_slli_si128(e, 4), _mm_slli_si128(e, 6));
    b.columns[2] = pairs(_mm_slli_si128(e, 8), _mm_slli_si128(e, 10));
    b.columns[3] = pairs(_mm_slli_si128(e, 12), _mm_slli_si128(e, 14));
    return b;
}

// Shuffles that spread the four data halfwords of a frame from the 16 host bytes of the
// word that holds the frame's second byte on: entry o for that byte o bytes past its
// word; halfword q of the data fills lanes 4q .. 4q + 3 (q = 0, 1 in the low half, 2, 3
// in the high half).
struct alignas(32) DataShuffles {
    int8_t bytes[4][32];
};
constexpr DataShuffles make_data_shuffles() {
    DataShuffles d{};
    for (int o = 0; o < 4; ++o) {
        for (int q = 0; q < 4; ++q) {
            for (int l = 0; l < 4; ++l) {
                const int at = 16 * (q / 2) + 8 * (q % 2) + 2 * l;
                d.bytes[o][at] = static_cast<int8_t>((o + 2 * q + 1) ^ 3);  // low byte
                d.bytes[o][at + 1] = static_cast<int8_t>((o + 2 * q) ^ 3);
            }
        }
    }
    return d;
}
inline constexpr DataShuffles kDataShuffles = make_data_shuffles();

// The halfwords of each host word swapped: DMEM lines to lanes and back.
__attribute__((target("avx2"))) inline __m128i swap16(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
}

#define RSP_AVX2_INLINE inline __attribute__((always_inline, target("avx2")))

// A frame as read: its codebook entry and its residuals.
struct Frame16 {
    Book16 book;
    __m256i residuals;  // r0 in the low half, r1 in the high half
};

// The decode's constants.
struct Decoder16 {
    Machine* m;
    uint8_t* dmem;
    __m256i mask, mult, gg, low16;
    int32_t w;
};

RSP_AVX2_INLINE void read_frame16(Decoder16& d, uint32_t at, Frame16& f) {
    const uint32_t header = d.m->byte(at);
    // The entry is read (and its columns formed) at every frame: the sample stores may
    // reach it.
    const uint32_t e = kCoefTable + 32u * (header & 0xFu);
    const __m128i c1 = swap16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d.dmem + e)));
    const __m128i c2 = swap16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d.dmem + e + 16)));
    f.book = book16(c1, c2, d.w);
    const uint32_t data = (at + 1u) & kDmemMask;
    __m256i p;
    if (data <= 0xFF3u) {
        const __m256i x =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d.dmem + (data & 0xFFCu))));
        p = _mm256_shuffle_epi8(x,
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(kDataShuffles.bytes[data & 3u])));
    } else {
        int16_t h[4];
        for (uint32_t q = 0; q < 4; ++q) {
            h[q] = static_cast<int16_t>((d.m->byte(at + 1 + 2 * q) << 8) | d.m->byte(at + 2 + 2 * q));
        }
        p = _mm256_setr_epi16(h[0], h[0], h[0], h[0], h[1], h[1], h[1], h[1], h[2], h[2], h[2], h[2], h[3], h[3],
                              h[3], h[3]);
    }
    const __m256i raw = _mm256_mullo_epi16(_mm256_and_si256(p, d.mask), d.mult);
    const uint32_t scale = header >> 4;
    f.residuals = scale < 12 ? _mm256_sra_epi16(raw, _mm_cvtsi32_si128(static_cast<int>(12 - scale))) : raw;
}

// Residual pair j of r (dwords 0-7) times column j % 4 of the entry.
RSP_AVX2_INLINE __m256i column16(const Book16& b, __m256i r, int j) {
    return _mm256_madd_epi16(b.columns[j & 3], _mm256_permutevar8x32_epi32(r, _mm256_set1_epi32(j)));
}

// Eight samples from the (y2, y1) pair broadcast in both and the residuals in dwords k
// .. k + 3 of r, packed with saturation: t0..t3 twice in the low half, t4..t7 twice in
// the high half.
RSP_AVX2_INLINE __m256i predict16(const Decoder16& d, const Book16& b, __m256i both, __m256i r, int k) {
    // The residual columns do not wait for the previous samples: summed first in a tree,
    // the pair product of (y2, y1) added last.
    const __m256i columns = _mm256_add_epi32(_mm256_add_epi32(column16(b, r, k), column16(b, r, k + 1)),
                                             _mm256_add_epi32(column16(b, r, k + 2), column16(b, r, k + 3)));
    const __m256i s = _mm256_add_epi32(columns, _mm256_madd_epi16(b.previous, both));
    // floor(S x G / 65536) from S's two halves, exact in 32 bits.
    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(s, 16), d.gg),
                                       _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_and_si256(s, d.low16), d.gg), 16));
    return _mm256_packs_epi32(t, t);
}

RSP_AVX2_INLINE void store16(Decoder16& d, uint32_t at, __m256i packed) {
    const __m128i samples = _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
    if ((at & 15u) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d.dmem + (at & kDmemMask)), swap16(samples));
        return;
    }
    int16_t l[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l), samples);
    for (uint32_t i = 0; i < 8; ++i) d.m->set_half(at + 2 * i, static_cast<uint16_t>(l[i]));
}

// The frames in 16-bit lanes, the samples fed back without leaving the vector registers
// (lanes 6 and 7 of a half broadcast as the next (y2, y1) pair). Returns the number of
// frames.
__attribute__((target("avx2"))) uint32_t adpcm_frames16(Machine& m, uint32_t in, uint32_t out, int32_t count,
                                                        int32_t g, int32_t w, int32_t y2, int32_t y1) {
    Decoder16 d;
    d.m = &m;
    d.dmem = m.dmem;
    d.w = w;
    d.mask = _mm256_broadcastq_epi64(swap16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m.dmem + kNibbleMasks))));
    d.mult =
        _mm256_broadcastq_epi64(swap16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m.dmem + kNibbleMultipliers))));
    d.gg = _mm256_set1_epi32(g);
    d.low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i feedback = _mm256_set1_epi32(5);

    __m256i both = _mm256_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(y1) << 16) | (static_cast<uint32_t>(y2) & 0xFFFFu)));
    Frame16 cur;
    read_frame16(d, in, cur);
    uint32_t frames = 0;
    do {
        const __m256i s0 = predict16(d, cur.book, both, cur.residuals, 0);
        const __m256i s1 = predict16(d, cur.book, _mm256_permutevar8x32_epi32(s0, feedback), cur.residuals, 4);
        both = _mm256_permutevar8x32_epi32(s1, feedback);
        // The next frame is read before this one's samples are stored.
        read_frame16(d, in + 9 * (frames + 1), cur);
        const uint32_t at = out + 32 + 32 * frames;
        store16(d, at, s0);
        store16(d, at + 16, s1);
        ++frames;
        count -= 32;
    } while (count > 0);
    return frames;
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

    uint32_t frames = 0;
#ifndef BMK_RSP_BASELINE
    if (count > 0 && wide_vectors()) {
        frames = adpcm_frames16(m, in, out, count, g, w, y2, y1);
    } else
#endif
    if (count > 0) {
        // Two frame records in turn: the one decoded and the one read ahead.
        AdpcmFrame frame[2];
        uint32_t now = 0;
        read_frame(m, in, mask, mult, frame[0]);
        do {
            const AdpcmFrame& cur = frame[now];
            const Lanes s0 = predict(cur.c1, cur.c2, y2, y1, cur.r0, w, g);
            const Lanes s1 = predict(cur.c1, cur.c2, s0[6], s0[7], cur.r1, w, g);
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
