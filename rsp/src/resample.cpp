// Resample: four-tap interpolation of the input at a 16.16 read position that advances
// by the pitch, eight output samples per block, with the window and coefficient-row
// addresses of each block staged in the state area.
#include "machine.h"

#ifndef BMK_RSP_BASELINE
#include <immintrin.h>
#endif

namespace bmk::rsp {

namespace {

// The constant rows of the data segment, read once per command.
struct ResampleRows {
    Lanes k40, k50, k50u, k70u, k80u, k90u, ka0u;
    int32_t k60_0, k60_2, k60_4;
};

// The lane values of one block: integer part, fraction, window and row addresses.
struct BlockLanes {
    Lanes integer, fraction, window, row;
};

// Every product below but the first fits 32 bits: u16 or s16 times s16.
RSP_ALWAYS_INLINE void lanes_from_positions(const ResampleRows& k, const Sum48& a, int32_t v, BlockLanes& l) {
    l.integer = high_word(a);
    Sum48 f = a;
    l.fraction = low_word(f.add(k.k50u * k.k60_0));
    l.window = low_word(Sum48{}.add(k.k50u * v).add((l.integer & 0xFFFF) * k.k60_2));
    const Lanes c = l.fraction >> 10;
    l.row = (c * k.k60_4 + k.k50u * 192) & 0xFFFF;
}

// The four halfwords from each of two even addresses, as lanes: those of a in lanes 0-3
// and those of b in lanes 4-7, each group with the halfword at the address last.
typedef int64_t Quads __attribute__((vector_size(16)));
RSP_ALWAYS_INLINE Lanes taps(const Machine& m, int32_t a, int32_t b) {
    const Quads q{static_cast<int64_t>(m.quad_even(static_cast<uint32_t>(a))),
                  static_cast<int64_t>(m.quad_even(static_cast<uint32_t>(b)))};
    return __builtin_convertvector(reinterpret_cast<Halves>(q), Lanes);
}

// Four halfwords from each of two even addresses whose host word and the two after it
// lie within DMEM, as the taps t0..t3 are laid out in host memory from an address that is
// a multiple of 4: t1, t0, t3, t2 (those of a in lanes 0-3, of b in lanes 4-7).
RSP_ALWAYS_INLINE uint64_t near_quad(const Machine& m, uint32_t d) {
    const uint32_t base = d & 0xFFCu;
    uint64_t x, y;
    std::memcpy(&x, m.dmem + base, 8);
    std::memcpy(&y, m.dmem + base + 4, 8);
    // From an address 2 past a host word: t0, -, t2, t1 and then t2, t1, -, t3.
    const uint64_t shifted = (x >> 48) | ((x & 0xFFFFu) << 16) | ((y >> 48) << 32) | ((x & 0xFFFF00000000u) << 16);
    const uint64_t odd_half = 0 - static_cast<uint64_t>((d >> 1) & 1u);
    return (x & ~odd_half) | (shifted & odd_half);
}
RSP_ALWAYS_INLINE Lanes near_taps(const Machine& m, int32_t a, int32_t b) {
    const Quads q{static_cast<int64_t>(near_quad(m, static_cast<uint32_t>(a))),
                  static_cast<int64_t>(near_quad(m, static_cast<uint32_t>(b)))};
    return __builtin_convertvector(reinterpret_cast<Halves>(q), Lanes);
}

// y of eight lanes from their four products, two lanes per vector with each lane's pairs
// (t0, t1) and (t2, t3) side by side: the pairs summed, then the two pair sums.
RSP_ALWAYS_INLINE Lanes tap_sums(const Lanes products[4]) {
    const Lanes evens{0, 2, 4, 6, 8, 10, 12, 14};
    const Lanes odds{1, 3, 5, 7, 9, 11, 13, 15};
    const Lanes low = clamp16(__builtin_shuffle(products[0], products[1], evens) +
                              __builtin_shuffle(products[0], products[1], odds));
    const Lanes high = clamp16(__builtin_shuffle(products[2], products[3], evens) +
                               __builtin_shuffle(products[2], products[3], odds));
    return clamp16(__builtin_shuffle(low, high, evens) + __builtin_shuffle(low, high, odds));
}

#ifndef BMK_RSP_BASELINE
// Shuffles that take the taps t0..t3 of an even address, in order, from the 16 bytes of
// host words from the address's own word on: the address a multiple of 4 or 2 past one.
// Entry e serves two addresses at once (one per 128-bit half): bit 0 of e for the first,
// bit 1 for the second; the taps land in the low 8 bytes of each half.
struct alignas(32) QuadShuffles {
    int8_t bytes[4][32];
};
constexpr QuadShuffles make_quad_shuffles() {
    constexpr int8_t from_word[16] = {2, 3, 0, 1, 6, 7, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1};
    constexpr int8_t from_half[16] = {0, 1, 6, 7, 4, 5, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1};
    QuadShuffles q{};
    for (int e = 0; e < 4; ++e) {
        for (int b = 0; b < 16; ++b) {
            q.bytes[e][b] = (e & 1) ? from_half[b] : from_word[b];
            q.bytes[e][16 + b] = (e & 2) ? from_half[b] : from_word[b];
        }
    }
    return q;
}
inline constexpr QuadShuffles kQuadShuffles = make_quad_shuffles();

// Where the taps of a lane vector's addresses (each even, at most 0xFF0 into DMEM) are:
// the host word of each address, and for each pair of lanes i and i + 4 (i = 0..3) the
// byte offset of its entry in the shuffle table.
struct TapPlaces {
    Lanes word;
    Lanes shuffle;
};
RSP_ALWAYS_INLINE TapPlaces tap_places(Lanes d) {
    const Lanes half = d & 2;  // 2 for an address 2 past a host word
    const Lanes scaled = half << Lanes{4, 4, 4, 4, 5, 5, 5, 5};
    return {d & 0xFFC, scaled + __builtin_shuffle(scaled, Lanes{4, 5, 6, 7, 0, 1, 2, 3})};
}
// The taps of lanes i and i + 4: those of lane i in the low 8 bytes of the low half, those
// of lane i + 4 in the low 8 bytes of the high half. The places are taken out of the vector
// registers lane by lane (a detour through memory would wait for the vector store).
template <int i>
__attribute__((target("avx2"))) inline __m256i quads16(const uint8_t* dmem, __m256i word, __m256i shuffle) {
    const __m128i low = _mm256_castsi256_si128(word), high = _mm256_extracti128_si256(word, 1);
    const __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dmem + _mm_extract_epi32(low, i)))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(dmem + _mm_extract_epi32(high, i))), 1);
    const auto* table = reinterpret_cast<const uint8_t*>(kQuadShuffles.bytes);
    const int e = _mm_extract_epi32(_mm256_castsi256_si128(shuffle), i);
    return _mm256_shuffle_epi8(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(table + e)));
}
// The taps of lanes 0, 1 | 4, 5 (first 0) or 2, 3 | 6, 7 (first 2).
template <int first>
__attribute__((target("avx2"))) inline __m256i taps16(const uint8_t* dmem, const TapPlaces& t) {
    __m256i word, shuffle;
    std::memcpy(&word, &t.word, sizeof word);
    std::memcpy(&shuffle, &t.shuffle, sizeof shuffle);
    return _mm256_unpacklo_epi64(quads16<first>(dmem, word, shuffle), quads16<first + 1>(dmem, word, shuffle));
}
// y of eight lanes with 16-bit multiplies: the rounded product of two halfwords leaves 16
// bits only for -32768 x -32768, where it wraps to -32768 (no other product rounds to
// that) and becomes 32767; pairs and their sums are added with saturation, as clamp16.
// The low half of each vector holds lanes 0-3, the high half lanes 4-7, so that the two
// pair sums leave y0..y3 and y4..y7 at the bottom of the halves.
__attribute__((target("avx2"))) inline __m128i tap_sums16(const uint8_t* dmem, const Lanes& windows, const Lanes& rows) {
    const TapPlaces w = tap_places(windows);
    const TapPlaces r = tap_places(rows);
    const __m256i top = _mm256_set1_epi16(-32768);
    const __m256i q0 = _mm256_mulhrs_epi16(taps16<0>(dmem, w), taps16<0>(dmem, r));
    const __m256i q1 = _mm256_mulhrs_epi16(taps16<2>(dmem, w), taps16<2>(dmem, r));
    const __m256i p[2] = {_mm256_xor_si256(q0, _mm256_cmpeq_epi16(q0, top)),
                          _mm256_xor_si256(q1, _mm256_cmpeq_epi16(q1, top))};
    const __m256i pairs = _mm256_hadds_epi16(p[0], p[1]);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_hadds_epi16(pairs, pairs), 0x08));
}
#endif

// Whether no lane is set.
RSP_ALWAYS_INLINE bool none(Lanes v) {
    typedef uint64_t Bits __attribute__((vector_size(32)));
    const Bits b = reinterpret_cast<Bits>(v);
    return (b[0] | b[1] | b[2] | b[3]) == 0;
}

// n bytes (8 or 16), all read before any is written: whole host words where both ends
// are word addresses that do not wrap, halfwords where both are even.
void copy_bytes(Machine& m, uint32_t from, uint32_t to, uint32_t n) {
    const uint32_t f = from & kDmemMask, t = to & kDmemMask;
    if (((f | t) & 3u) == 0 && f + n <= kDmemSize && t + n <= kDmemSize) {
        uint8_t words[16];
        std::memcpy(words, m.dmem + f, n);
        std::memcpy(m.dmem + t, words, n);
        return;
    }
    if (((f | t) & 1u) == 0) {
        uint16_t halves[8];
        for (uint32_t k = 0; k < n / 2; ++k) halves[k] = m.half(from + 2 * k);
        for (uint32_t k = 0; k < n / 2; ++k) m.set_half(to + 2 * k, halves[k]);
        return;
    }
    uint8_t bytes[16];
    for (uint32_t k = 0; k < n; ++k) bytes[k] = m.byte(from + k);
    for (uint32_t k = 0; k < n; ++k) m.set_byte(to + k, bytes[k]);
}


// The loop's running values: the current block's staged rows, the lane values of the
// block after it, the output address and the bytes left.
struct ResampleLoop {
    Lanes windows, rows;
    BlockLanes lanes;
    uint32_t out;
    int32_t count;
};

// y of a block whatever its addresses.
RSP_ALWAYS_INLINE Lanes block_taps(const Machine& m, const Lanes& windows, const Lanes& rows) {
    const Lanes odd = (windows | rows) & 1;
    const Lanes at_end = ((windows & 0xFFC) > 0xFF4) | ((rows & 0xFFC) > 0xFF4);
    const bool even = none(odd);
    if (even && none(at_end)) {
        // Every window and row lies whole in the host words from its own one on.
        Lanes products[4];
        for (int j = 0; j < 4; ++j) {
            const Lanes s = near_taps(m, windows[2 * j], windows[2 * j + 1]);
            const Lanes c = near_taps(m, rows[2 * j], rows[2 * j + 1]);
            products[j] = frac_mul(s, c);
        }
        return tap_sums(products);
    }
    if (even) {
        // Two lanes at a time, their four products side by side (the last tap first),
        // then summed in pairs and the pairs summed: the same sums in the same grouping.
        Lanes products[4];
        for (int j = 0; j < 4; ++j) {
            const Lanes s = taps(m, windows[2 * j], windows[2 * j + 1]);
            const Lanes c = taps(m, rows[2 * j], rows[2 * j + 1]);
            products[j] = frac_mul(s, c);
        }
        return tap_sums(products);
    }
    Lanes sample[4], coef[4];
    for (int i = 0; i < 8; ++i) {
        for (int t = 0; t < 4; ++t) {
            sample[t][i] = m.shalf(static_cast<uint32_t>(windows[i]) + 2 * t);
            coef[t][i] = m.shalf(static_cast<uint32_t>(rows[i]) + 2 * t);
        }
    }
    return clamp16(clamp16(frac_mul(sample[0], coef[0]) + frac_mul(sample[1], coef[1])) +
                   clamp16(frac_mul(sample[2], coef[2]) + frac_mul(sample[3], coef[3])));
}

// The rest of a pass once y of the block is known: the next block's lane values and
// scratch rows, the block's output, and the rows that the next pass reads.
// The next block's lane values and scratch rows, from this block's lane 7.
RSP_ALWAYS_INLINE void next_lanes(Machine& m, const ResampleRows& k, int32_t v, int32_t p, ResampleLoop& s) {
    // K50 x (65536 x I[7] + F[7]) + K40 x p, every product within 32 bits.
    BlockLanes& lanes = s.lanes;
    const Sum48 next = Sum48{}.add_upper(k.k50 * lanes.integer[7]).add(k.k50 * lanes.fraction[7]).add(k.k40 * p);
    lanes_from_positions(k, next, v, lanes);
    m.set_half(kResampleFraction, ((lanes.fraction[3] & 0xFF) << 8) | ((lanes.fraction[4] >> 8) & 0xFF));
    m.store_lanes(kResampleWindowRow, lanes.window);
    m.store_lanes(kResampleCoefRow, lanes.row);
}

// Output lane j takes y[g] .. y[g + 3], g = 0 for lanes 0-3 and 4 for lanes 4-7; each
// product fits 32 bits, their sum may not.
RSP_ALWAYS_INLINE Lanes block_output(const ResampleRows& k, Lanes y) {
    const Lanes y0 = __builtin_shuffle(y, Lanes{0, 0, 0, 0, 4, 4, 4, 4});
    const Lanes y1 = __builtin_shuffle(y, Lanes{1, 1, 1, 1, 5, 5, 5, 5});
    const Lanes y2 = __builtin_shuffle(y, Lanes{2, 2, 2, 2, 6, 6, 6, 6});
    const Lanes y3 = __builtin_shuffle(y, Lanes{3, 3, 3, 3, 7, 7, 7, 7});
    return low_word(Sum48{}.add(k.k70u * y0).add(k.k80u * y1).add(k.k90u * y2).add(k.ka0u * y3));
}

// The block's store, and the rows that the next pass reads.
RSP_ALWAYS_INLINE void store_block(Machine& m, Lanes o, ResampleLoop& s) {
    m.store_lanes(s.out, o);
    const uint32_t line = s.out & 0xFF0u;
    if (line == (kResampleWindowRow & 0xFF0u) || line == (kResampleCoefRow & 0xFF0u)) {
        s.windows = m.load_lanes(kResampleWindowRow) & 0xFFFF;
        s.rows = m.load_lanes(kResampleCoefRow) & 0xFFFF;
    } else {
        s.windows = s.lanes.window;
        s.rows = s.lanes.row;
    }
    s.out += 16;
    s.count -= 16;
}

#ifndef BMK_RSP_BASELINE
// The output with 16-bit multiplies, for rows K70..KA0 below 0x8000: each pair of products
// is exact in 32 bits, and only the sum of the two pairs can leave them, which its sign
// shows.
struct Output16 {
    __m256i first, second;  // (K70, K80) and (K90, KA0) of each lane
};
__attribute__((target("avx2"))) inline __m256i to_m256(Lanes v) {
    __m256i r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
__attribute__((target("avx2"))) inline Output16 output16_rows(const ResampleRows& k) {
    const __m256i k70 = to_m256(k.k70u), k80 = to_m256(k.k80u), k90 = to_m256(k.k90u), ka0 = to_m256(k.ka0u);
    Output16 o;
    o.first = _mm256_or_si256(k70, _mm256_slli_epi32(k80, 16));
    o.second = _mm256_or_si256(k90, _mm256_slli_epi32(ka0, 16));
    return o;
}
__attribute__((target("avx2"))) inline Lanes block_output16(const Output16& k, __m128i y16) {
    const __m256i y = _mm256_castsi128_si256(y16);
    const __m256i a = _mm256_madd_epi16(k.first, _mm256_permutevar8x32_epi32(y, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2)));
    const __m256i b = _mm256_madd_epi16(k.second, _mm256_permutevar8x32_epi32(y, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3)));
    const __m256i sum = _mm256_add_epi32(a, b);
    // Outside 32 bits when both pairs have one sign and the wrapped sum the other.
    const __m256i outside = _mm256_srai_epi32(_mm256_andnot_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(a, sum)), 31);
    const __m256i saturated = _mm256_andnot_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(0xFFFF));
    const __m256i o = _mm256_blendv_epi8(_mm256_and_si256(sum, _mm256_set1_epi32(0xFFFF)), saturated, outside);
    Lanes r;
    std::memcpy(&r, &o, sizeof r);
    return r;
}

// The passes with the 16-bit tap sums wherever a block's addresses allow them.
__attribute__((target("avx2"))) void resample_blocks16(Machine& m, const ResampleRows& k, int32_t v, int32_t p,
                                                       ResampleLoop& loop) {
    ResampleLoop s = loop;
    const Lanes big = (k.k70u | k.k80u | k.k90u | k.ka0u) & 0x8000;
    __m256i b;
    std::memcpy(&b, &big, sizeof b);
    const bool small = _mm256_testz_si256(b, b);
    const Output16 rows16 = output16_rows(k);
    do {
        const Lanes far = ((s.windows | s.rows) & 1) | ((s.windows & 0xFFC) > 0xFF0) | ((s.rows & 0xFFC) > 0xFF0);
        __m256i f;
        std::memcpy(&f, &far, sizeof f);
        Lanes o;
        if (_mm256_testz_si256(f, f)) {
            const __m128i y16 = tap_sums16(m.dmem, s.windows, s.rows);
            next_lanes(m, k, v, p, s);
            if (small) {
                o = block_output16(rows16, y16);
            } else {
                const __m256i y = _mm256_cvtepi16_epi32(y16);
                Lanes yl;
                std::memcpy(&yl, &y, sizeof yl);
                o = block_output(k, yl);
            }
        } else {
            const Lanes y = block_taps(m, s.windows, s.rows);
            next_lanes(m, k, v, p, s);
            o = block_output(k, y);
        }
        store_block(m, o, s);
    } while (s.count > 0);
    loop = s;
}
#endif

}  // namespace

bool audio_op_resample(Machine& m) {
    const uint32_t w0 = m.r[kRegW0];
    m.r[kRegIn] = static_cast<uint32_t>(m.shalf(kBufIn));
    m.r[kRegOut] = static_cast<uint32_t>(m.shalf(kBufOut));
    m.r[kRegCount] = static_cast<uint32_t>(m.shalf(kBufCount));
    m.r[kRegFlags] = flags_of(w0);
    m.r[kRegValue] = lo16(w0);
    const uint32_t state = m.resolve_segment_address(m.r[kRegW1]);
    m.r[kRegStateAddress] = state;
    m.set_word(kResampleStateAddress, state);
    m.r[kRegReturn] = 0x18C8;
    if (m.r[kRegFlags] & resample_flag_init) {
        for (uint32_t d = kResampleHistory; d < kResampleFraction + 2; d += 2) m.set_half(d, 0);
    } else {
        m.dmem_dma_in(state, kStateArea, kResampleStateSize);
    }
    return true;
}

RSP_LANE_BODY bool resample_body(Machine& m) {
    const uint32_t in = m.r[kRegIn];
    uint32_t out = m.r[kRegOut];
    int32_t count = static_cast<int32_t>(m.r[kRegCount]);
    const uint32_t pitch = m.r[kRegValue] & 0xFFFFu;

    uint32_t base = in & 0xFFFFu;
    if (m.r[kRegFlags] & resample_flag_continue) {
        copy_bytes(m, kResampleSavedInput, in - 16, 16);
        base = (in - m.half(kResampleContinueOffset)) & 0xFFFFu;
    }
    copy_bytes(m, kResampleHistory, base - 8, 8);
    const int32_t v = static_cast<int16_t>(static_cast<uint16_t>(base - 8));

    ResampleRows k;
    k.k40 = m.load_lanes(kResampleRow40);
    k.k50 = m.load_lanes(kResampleRow50);
    k.k50u = k.k50 & 0xFFFF;
    k.k70u = m.load_lanes(kResampleRow70) & 0xFFFF;
    k.k80u = m.load_lanes(kResampleRow80) & 0xFFFF;
    k.k90u = m.load_lanes(kResampleRow90) & 0xFFFF;
    k.ka0u = m.load_lanes(kResampleRowA0) & 0xFFFF;
    k.k60_0 = m.shalf(kResampleRow60);
    k.k60_2 = m.shalf(kResampleRow60 + 4);
    k.k60_4 = m.shalf(kResampleRow60 + 8);
    const int32_t p = static_cast<int32_t>(pitch);

    // First block: from the state's fraction.
    const int32_t f0 = m.half(kResampleFraction);
    const Lanes j = clamp16(clamp16(k.k40 - k.k50) - k.k50);
    BlockLanes lanes;
    lanes_from_positions(k, Sum48{}.add(k.k50 * f0).add(j * p), v, lanes);
    m.store_lanes(kResampleWindowRow, lanes.window);
    m.store_lanes(kResampleCoefRow, lanes.row);
    // The staged rows as they were stored (both are within 16 bits), read back from DMEM
    // only after an output store that reached their lines.
    ResampleLoop loop{lanes.window, lanes.row, lanes, out, count};
#ifndef BMK_RSP_BASELINE
    if (wide_vectors()) {
        resample_blocks16(m, k, v, p, loop);
    } else
#endif
    do {
        const Lanes y = block_taps(m, loop.windows, loop.rows);
        next_lanes(m, k, v, p, loop);
        store_block(m, block_output(k, y), loop);
    } while (loop.count > 0);
    lanes = loop.lanes;

    // The state of the next output sample.
    const uint32_t w = static_cast<uint32_t>(lanes.window[0]);
    m.set_half(kResampleFraction, static_cast<uint32_t>(lanes.fraction[0]));
    copy_bytes(m, w, kResampleHistory, 8);
    const uint32_t d = (w + 8 - in) & 15u;
    m.set_half(kResampleContinueOffset, d == 0 ? 0 : 16 - d);
    copy_bytes(m, w + 8 - d, kResampleSavedInput, 16);

    m.r[kRegReturn] = 0x1B24;
    m.dmem_dma_out(kStateArea, m.word(kResampleStateAddress), kResampleStateSize);
    return true;
}

}  // namespace bmk::rsp
