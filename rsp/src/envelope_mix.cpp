// Envelope mixer: one voice's samples times a left and a right volume that ramp
// exponentially towards their targets, each split into a dry and a wet send and mixed
// into four buffers. The ramp position of every lane lives in an 80-byte state record.
#include "machine.h"

#ifndef BMK_RSP_BASELINE
#include <immintrin.h>
#endif

namespace bmk::rsp {

namespace {

// One side of the envelope: the lanes' 16.16 volumes and the side's ramp.
struct Side {
    Lanes volume;
    Lanes fraction;  // 0..65535
    int32_t target;
    int32_t rate;  // 16.16
};

struct Parameters {
    int32_t target_left, rate_left, target_right, rate_right, dry_gain, wet_gain;
};

Parameters read_parameters(const Machine& m, uint32_t at) {
    Parameters p;
    p.target_left = m.shalf(at);
    p.rate_left = static_cast<int32_t>(m.word(at + 2));
    p.target_right = m.shalf(at + 6);
    p.rate_right = static_cast<int32_t>(m.word(at + 8));
    p.dry_gain = m.shalf(at + 12);
    p.wet_gain = m.shalf(at + 14);
    return p;
}

// Above a rate of 1.0 the lane stops at the target from below (compared unsigned);
// otherwise it is held at the target from above.
RSP_ALWAYS_INLINE int32_t rate_clamp(int32_t v, int32_t target, int32_t rate) {
    if ((rate >> 16) > 0) {
        return static_cast<uint16_t>(v) >= static_cast<uint16_t>(target) ? target : v;
    }
    return v < target ? target : v;
}

RSP_ALWAYS_INLINE void set_lane(Side& s, int i, int64_t w) {
    s.volume[i] = rate_clamp(high_word(w), s.target, s.rate);
    s.fraction[i] = static_cast<int32_t>(low_word(w));
}

// The first block after initialisation: each lane starts at its multiple of the start
// volume plus its share of the first step.
void start_side(const Machine& m, Side& s, int32_t v0) {
    const int64_t p = static_cast<int64_t>(v0) * s.rate;
    const int64_t step = static_cast<int64_t>(clamp16(high_word(p) - v0)) * 65536 + low_word(p);
    for (uint32_t i = 0; i < 8; ++i) {
        const int64_t mi = m.shalf(kEnvelopeStartMultipliers + 2 * i);
        const int64_t ci = m.half(kEnvelopeStepWeights + 2 * i);
        const int64_t w = ((step * ci) >> 16) + mi * v0 * 65536;
        set_lane(s, static_cast<int>(i), w);
    }
}

RSP_ALWAYS_INLINE void step_side(Side& s) {
    // (volume x 65536 + fraction) x rate / 65536 from 16-bit pieces: volume and the rate's
    // upper half signed, the fraction and the rate's lower half unsigned.
    const Lanes rate_high = Lanes{} + (s.rate >> 16);
    const int32_t rate_low = s.rate & 0xFFFF;
    const ULanes fraction_low = (reinterpret_cast<ULanes>(s.fraction) * static_cast<uint32_t>(rate_low)) >> 16;
    const Sum48 a = Sum48{}
                        .add_upper(s.volume * rate_high)
                        .add(s.volume * rate_low)
                        .add(s.fraction * rate_high)
                        .add(reinterpret_cast<Lanes>(fraction_low));
    const Lanes v = high_word(a);
    s.fraction = low_word(a);
    const Lanes target = Lanes{} + s.target;
    if ((s.rate >> 16) > 0) {
        s.volume = (v & 0xFFFF) >= (target & 0xFFFF) ? target : v;
    } else {
        s.volume = v < target ? target : v;
    }
}

RSP_ALWAYS_INLINE void mix_side(const Side& s, const Parameters& p, Lanes in, Lanes& dry, Lanes& wet, int32_t k) {
    dry = mix_sample(dry, frac_mul(s.volume, Lanes{} + p.dry_gain), in, k);
    wet = mix_sample(wet, frac_mul(s.volume, Lanes{} + p.wet_gain), in, k);
}

#ifndef BMK_RSP_BASELINE
// The loop blocks in 16-bit lanes, for buffers at multiples of 16 and K other than -32768:
// then K x old + gain x in + 16384 stays within 32 bits, and only the rounded product
// -32768 x -32768 of a volume and a gain leaves 16 bits (it wraps to -32768, which no
// other product rounds to, and becomes 32767). The left side's lanes sit in the low half
// of a 256-bit vector and the right side's in the high half.
__attribute__((target("avx2"))) inline __m256i swap_halfwords() {
    return _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9,
                            14, 15, 12, 13);
}
__attribute__((target("avx2"))) inline __m256i load_pair16(const uint8_t* dmem, uint32_t low, uint32_t high) {
    const __m256i x =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dmem + (low & 0xFF0u)))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(dmem + (high & 0xFF0u))), 1);
    return _mm256_shuffle_epi8(x, swap_halfwords());
}
__attribute__((target("avx2"))) inline __m256i frac_mul16(__m256i a, __m256i b) {
    const __m256i q = _mm256_mulhrs_epi16(a, b);
    return _mm256_xor_si256(q, _mm256_cmpeq_epi16(q, _mm256_set1_epi16(-32768)));
}
__attribute__((target("avx2"))) inline __m256i mix16(__m256i old, __m256i gain, __m256i in, __m256i k) {
    const __m256i round = _mm256_set1_epi32(16384);
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(old, gain), _mm256_unpacklo_epi16(k, in));
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(old, gain), _mm256_unpackhi_epi16(k, in));
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, round), 15),
                              _mm256_srai_epi32(_mm256_add_epi32(hi, round), 15));
}
__attribute__((target("avx2"))) inline __m256i to_m256(Lanes v) {
    __m256i r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
__attribute__((target("avx2"))) inline void store_halves(uint8_t* dmem, uint32_t d, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dmem + (d & 0xFF0u)), v);
}

__attribute__((target("avx2"))) inline Lanes to_lanes(__m256i v) {
    Lanes r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}

// step_side with 64-bit products: the lane's 16.16 volume X = volume x 65536 + fraction
// times the rate is P = 65536 x A exactly, so high_word(A) is the clamped high word of P
// and A lies within 32 bits exactly when that high word is a 16-bit value, its low word
// then being bits 16-31 of P.
__attribute__((target("avx2"))) inline void step_side16(Side& s) {
    const __m256i rate = _mm256_set1_epi32(s.rate);
    const __m256i x = _mm256_or_si256(_mm256_slli_epi32(to_m256(s.volume), 16), to_m256(s.fraction));
    const __m256i even = _mm256_mul_epi32(x, rate);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(x, 32), rate);
    const __m256i high = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    const __m256i low = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    const __m256i v = _mm256_min_epi32(_mm256_max_epi32(high, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
    const __m256i inside = _mm256_cmpeq_epi32(v, high);
    const __m256i saturated = _mm256_andnot_si256(_mm256_srai_epi32(high, 31), _mm256_set1_epi32(0xFFFF));
    s.fraction = to_lanes(_mm256_blendv_epi8(saturated, _mm256_srli_epi32(low, 16), inside));
    const __m256i target = _mm256_set1_epi32(s.target);
    if ((s.rate >> 16) > 0) {
        // Held at the target once reached from below, compared unsigned.
        const __m256i low16 = _mm256_set1_epi32(0xFFFF);
        const __m256i below = _mm256_cmpgt_epi32(_mm256_and_si256(target, low16), _mm256_and_si256(v, low16));
        s.volume = to_lanes(_mm256_blendv_epi8(target, v, below));
    } else {
        s.volume = to_lanes(_mm256_max_epi32(v, target));
    }
}

// Whether a block line of a buffer that starts at b and moves by step for n blocks is the
// line at d.
inline bool reaches_line(uint32_t b, uint32_t step, uint32_t n, uint32_t d) {
    if (step == 0) return ((b ^ d) & 0xFF0u) == 0;
    return ((d - b) & 0xFF0u) / 16u < n;
}

// Runs the loop blocks; the left side's staged lanes are stored at every block when a
// buffer line meets them, else once at the end.
__attribute__((target("avx2"))) void mix_blocks16(Machine& m, Side& left_side, Side& right_side, const Parameters& p,
                                                  int32_t k, uint32_t in, uint32_t dry_left, uint32_t wet_left,
                                                  uint32_t dry_right, uint32_t wet_right, uint32_t wet_step,
                                                  int32_t count) {
    const uint32_t blocks = count < 17 ? 1u : static_cast<uint32_t>(count - 1) / 16u + 1u;
    bool stage_each = false;
    for (uint32_t line : {kEnvelopeLeftVolume, kEnvelopeLeftFraction}) {
        stage_each = stage_each || reaches_line(in, 16, blocks, line) || reaches_line(dry_left, 16, blocks, line) ||
                     reaches_line(dry_right, 16, blocks, line) || reaches_line(wet_left, wet_step, blocks, line) ||
                     reaches_line(wet_right, wet_step, blocks, line);
    }
    uint8_t* const dmem = m.dmem;
    const __m256i swap = swap_halfwords();
    const __m256i kk = _mm256_set1_epi16(static_cast<int16_t>(k));
    const __m256i dry_gain = _mm256_set1_epi16(static_cast<int16_t>(p.dry_gain));
    const __m256i wet_gain = _mm256_set1_epi16(static_cast<int16_t>(p.wet_gain));
    Side left = left_side, right = right_side;
    for (uint32_t b = 0; b < blocks; ++b) {
        step_side16(left);
        if (stage_each) {
            m.store_lanes(kEnvelopeLeftVolume, left.volume);
            m.store_lanes(kEnvelopeLeftFraction, left.fraction);
        }
        step_side16(right);
        // Volumes of both sides as 16-bit lanes (they lie within 16 bits).
        const __m256i volumes = _mm256_permute4x64_epi64(_mm256_packs_epi32(to_m256(left.volume), to_m256(right.volume)), 0xD8);
        const __m256i x = _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dmem + (in & 0xFF0u)))), swap);
        const __m256i dry = load_pair16(dmem, dry_left, dry_right);
        const __m256i wet = load_pair16(dmem, wet_left, wet_right);
        const __m256i dry_out = _mm256_shuffle_epi8(mix16(dry, frac_mul16(volumes, dry_gain), x, kk), swap);
        const __m256i wet_out = _mm256_shuffle_epi8(mix16(wet, frac_mul16(volumes, wet_gain), x, kk), swap);
        store_halves(dmem, dry_left, _mm256_castsi256_si128(dry_out));
        store_halves(dmem, wet_left, _mm256_castsi256_si128(wet_out));
        store_halves(dmem, dry_right, _mm256_extracti128_si256(dry_out, 1));
        store_halves(dmem, wet_right, _mm256_extracti128_si256(wet_out, 1));
        in += 16;
        dry_left += 16;
        dry_right += 16;
        wet_left += wet_step;
        wet_right += wet_step;
    }
    if (!stage_each) {
        m.store_lanes(kEnvelopeLeftVolume, left.volume);
        m.store_lanes(kEnvelopeLeftFraction, left.fraction);
    }
    left_side = left;
    right_side = right;
}
#endif

}  // namespace

bool audio_op_envelope_mix(Machine& m) {
    m.r[kRegFlags] = flags_of(m.r[kRegW0]);
    const uint32_t state = m.resolve_segment_address(m.r[kRegW1]);
    m.r[kRegStateAddress] = state;
    m.r[kRegReturn] = 0x1B8C;
    if ((m.r[kRegFlags] & envelope_mix_flag_init) == 0) m.dmem_dma_in(state, kStateArea, kEnvelopeStateSize);
    return true;
}

RSP_LANE_BODY bool envelope_mix_body(Machine& m) {
    const uint32_t flags = m.r[kRegFlags];
    const bool init = (flags & envelope_mix_flag_init) != 0;
    const bool aux = (flags & envelope_mix_flag_aux) != 0;
    uint32_t in = m.half(kBufIn);
    uint32_t dry_left = m.half(kBufOut);
    uint32_t dry_right = m.half(kAuxDryRight);
    uint32_t wet_left = aux ? m.half(kAuxWetLeft) : kEnvelopeWetScratch;
    uint32_t wet_right = aux ? m.half(kAuxWetRight) : kEnvelopeWetScratch;
    const uint32_t wet_step = aux ? 16u : 0u;
    int32_t count = m.shalf(kBufCount);
    const int32_t k = m.shalf(kMixOldScale);

    const Parameters p = read_parameters(m, init ? kEnvelopeParameters : kEnvelopeStagedParameters);
    Side left{}, right{};
    left.target = p.target_left;
    left.rate = p.rate_left;
    right.target = p.target_right;
    right.rate = p.rate_right;

    Lanes x, dl, wl, dr, wr;
    if (init) {
        start_side(m, left, m.shalf(kVolLeft));
        start_side(m, right, m.shalf(kVolRight));
        x = m.load_lanes(in);
        dl = m.load_lanes(dry_left);
        wl = m.load_lanes(wet_left);
        mix_side(left, p, x, dl, wl, k);
        m.store_lanes(dry_left, dl);
        m.store_lanes(wet_left, wl);
        dr = m.load_lanes(dry_right);
        wr = m.load_lanes(wet_right);
        mix_side(right, p, x, dr, wr, k);
        m.store_lanes(dry_right, dr);
        m.store_lanes(wet_right, wr);
        count -= 16;
        in += 16;
        dry_left += 16;
        dry_right += 16;
        wet_left += wet_step;
        wet_right += wet_step;
    } else {
        left.volume = m.load_lanes(kEnvelopeLeftVolume);
        left.fraction = m.load_lanes(kEnvelopeLeftFraction) & 0xFFFF;
        right.volume = m.load_lanes(kEnvelopeRightVolume);
        right.fraction = m.load_lanes(kEnvelopeRightFraction) & 0xFFFF;
    }

#ifndef BMK_RSP_BASELINE
    // The addresses keep their alignment from block to block.
    const bool wide =
        wide_vectors() && k != -32768 && ((in | dry_left | wet_left | dry_right | wet_right) & 15u) == 0;
    if (wide) {
        mix_blocks16(m, left, right, p, k, in, dry_left, wet_left, dry_right, wet_right, wet_step, count);
    } else
#endif
    for (;;) {
        step_side(left);
        m.store_lanes(kEnvelopeLeftVolume, left.volume);
        m.store_lanes(kEnvelopeLeftFraction, left.fraction);
        step_side(right);
        x = m.load_lanes(in);
        dl = m.load_lanes(dry_left);
        wl = m.load_lanes(wet_left);
        dr = m.load_lanes(dry_right);
        wr = m.load_lanes(wet_right);
        mix_side(left, p, x, dl, wl, k);
        mix_side(right, p, x, dr, wr, k);
        m.store_lanes(dry_left, dl);
        m.store_lanes(wet_left, wl);
        m.store_lanes(dry_right, dr);
        const uint32_t wet_right_here = wet_right;
        in += 16;
        dry_left += 16;
        dry_right += 16;
        wet_left += wet_step;
        wet_right += wet_step;
        const bool last = count < 17;
        if (!last) count -= 16;
        m.store_lanes(wet_right_here, wr);
        if (last) break;
    }

    m.store_lanes(kEnvelopeRightVolume, right.volume);
    m.store_lanes(kEnvelopeRightFraction, right.fraction);
    const uint32_t params[8] = {static_cast<uint16_t>(p.target_left),
                                static_cast<uint32_t>(p.rate_left) >> 16,
                                static_cast<uint32_t>(p.rate_left) & 0xFFFFu,
                                static_cast<uint16_t>(p.target_right),
                                static_cast<uint32_t>(p.rate_right) >> 16,
                                static_cast<uint32_t>(p.rate_right) & 0xFFFFu,
                                static_cast<uint16_t>(p.dry_gain),
                                static_cast<uint16_t>(p.wet_gain)};
    for (uint32_t i = 0; i < 8; ++i) m.set_half(kEnvelopeStagedParameters + 2 * i, params[i]);
    m.r[kRegReturn] = 0x1E10;
    m.dmem_dma_out(kStateArea, m.r[kRegStateAddress], kEnvelopeStateSize);
    return true;
}

}  // namespace bmk::rsp
