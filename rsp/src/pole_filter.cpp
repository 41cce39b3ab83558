// Pole filter: a recursive two-pole filter with a gain, eight samples per block, with
// the last output samples carried in an 8-byte state record.
#include "machine.h"

namespace bmk::rsp {

namespace {

RSP_ALWAYS_INLINE Lanes read_block(const Machine& m, uint32_t at) {
    Lanes x;
    for (uint32_t i = 0; i < 8; ++i) x[i] = m.shalf(at + 2 * i);
    return x;
}

}  // namespace

bool audio_op_filter(Machine& m) {
    const uint32_t count = m.half(kBufCount);
    if (count == 0) return false;
    m.r[kRegIn] = m.half(kBufIn);
    m.r[kRegOut] = m.half(kBufOut);
    m.r[kRegCount] = count;
    m.r[kRegFlags] = flags_of(m.r[kRegW0]);
    m.r[kRegValue] = lo16(m.r[kRegW0]);
    const uint32_t state = m.resolve_segment_address(m.r[kRegW1]);
    m.r[kRegStateAddress] = state;
    m.r[kRegReturn] = 0x1790;
    if (m.r[kRegFlags] & pole_filter_flag_init) {
        for (uint32_t k = 0; k < kPoleFilterStateSize; k += 2) m.set_half(kPoleFilterHistory + k, 0);
    } else {
        m.dmem_dma_in(state, kPoleFilterHistory, kPoleFilterStateSize);
    }
    return true;
}

RSP_LANE_BODY bool pole_filter_body(Machine& m) {
    uint32_t in = m.r[kRegIn];
    uint32_t out = m.r[kRegOut];
    const uint32_t first_out = out;
    int32_t count = static_cast<int32_t>(m.r[kRegCount]);
    const int32_t gain = static_cast<int16_t>(m.r[kRegValue] & 0xFFFFu);
    const int64_t response_gain = (4u * m.r[kRegValue]) & 0xFFFFu;
    int32_t q2 = m.shalf(kPoleFilterHistory + 4);
    int32_t q1 = m.shalf(kPoleFilterHistory + 6);

    Lanes a, b, h;
    for (uint32_t j = 0; j < 8; ++j) {
        a[j] = m.shalf(kCoefTable + 2 * j);
        b[j] = m.shalf(kCoefTable + 16 + 2 * j);
        h[j] = static_cast<int32_t>((b[j] * response_gain) >> 16);
    }
    // The response row replaces row B in the table.
    for (uint32_t j = 0; j < 8; ++j) m.set_half(kCoefTable + 16 + 2 * j, static_cast<uint32_t>(h[j]));
    // Output i adds h[i - 1 - j] x x[j] for every earlier input j: column j holds h from
    // lane j + 1 on. Every product fits 32 bits; the sum wraps there.
    const Lanes zero{};
    const Lanes columns[7] = {__builtin_shuffle(h, zero, Lanes{8, 0, 1, 2, 3, 4, 5, 6}),
                              __builtin_shuffle(h, zero, Lanes{8, 8, 0, 1, 2, 3, 4, 5}),
                              __builtin_shuffle(h, zero, Lanes{8, 8, 8, 0, 1, 2, 3, 4}),
                              __builtin_shuffle(h, zero, Lanes{8, 8, 8, 8, 0, 1, 2, 3}),
                              __builtin_shuffle(h, zero, Lanes{8, 8, 8, 8, 8, 0, 1, 2}),
                              __builtin_shuffle(h, zero, Lanes{8, 8, 8, 8, 8, 8, 0, 1}),
                              __builtin_shuffle(h, zero, Lanes{8, 8, 8, 8, 8, 8, 8, 0})};

    Lanes x = read_block(m, in);
    uint32_t passes = 0;
    do {
        ULanes sum = reinterpret_cast<ULanes>(a * q2) + reinterpret_cast<ULanes>(b * q1) +
                     reinterpret_cast<ULanes>(x * gain);
        for (int j = 0; j < 7; ++j) sum += reinterpret_cast<ULanes>(columns[j] * x[j]);
        const Lanes y = clamp16(reinterpret_cast<Lanes>(sum) >> 14);
        in += 16;
        x = read_block(m, in);
        if ((out & 15u) == 0) {
            m.store_lanes(out, y);
        } else {
            for (uint32_t i = 0; i < 8; ++i) m.set_half(out + 2 * i, static_cast<uint32_t>(y[i]));
        }
        q2 = y[6];
        q1 = y[7];
        out += 16;
        ++passes;
        count -= 16;
    } while (count > 0);

    m.r[kRegReturn] = 0x1868;
    m.dmem_dma_out(first_out + 16 * passes - 8, m.r[kRegStateAddress], kPoleFilterStateSize);
    return true;
}

}  // namespace bmk::rsp
