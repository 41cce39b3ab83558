// Resample: four-tap interpolation of the input at a 16.16 read position that advances
// by the pitch, eight output samples per block, with the window and coefficient-row
// addresses of each block staged in the state area.
#include "machine.h"

namespace bmk::rsp {

namespace {

// The constant rows of the data segment, read once per command.
struct ResampleRows {
    int32_t k40[8], k50[8], k60_0, k60_2, k60_4;
    uint32_t k50u[8], k70u[8], k80u[8], k90u[8], ka0u[8];
};

// The lane values of one block: integer part, fraction, window and row addresses.
struct BlockLanes {
    int32_t integer[8];
    uint32_t fraction[8];
    uint32_t window[8];
    uint32_t row[8];
};

RSP_ALWAYS_INLINE void lanes_from_positions(const ResampleRows& k, const int64_t a[8], int32_t v, BlockLanes& l) {
    for (int i = 0; i < 8; ++i) {
        const int32_t integer = high_word(a[i]);
        const uint32_t iu = static_cast<uint16_t>(integer);
        l.integer[i] = integer;
        l.fraction[i] = low_word(a[i] + static_cast<int64_t>(k.k50u[i]) * k.k60_0);
        l.window[i] = low_word(static_cast<int64_t>(k.k50u[i]) * v + static_cast<int64_t>(iu) * k.k60_2);
        const int64_t c = (static_cast<int64_t>(l.fraction[i]) * 64) >> 16;
        l.row[i] = low_word(c * k.k60_4 + static_cast<int64_t>(k.k50u[i]) * 192);
    }
}

RSP_ALWAYS_INLINE void stage_lanes(Machine& m, const BlockLanes& l) {
    for (uint32_t i = 0; i < 8; ++i) {
        m.set_half(kResampleWindowRow + 2 * i, l.window[i]);
        m.set_half(kResampleCoefRow + 2 * i, l.row[i]);
    }
}

void copy_bytes(Machine& m, uint32_t from, uint32_t to, uint32_t n) {
    uint8_t bytes[16];
    for (uint32_t k = 0; k < n; ++k) bytes[k] = m.byte(from + k);
    for (uint32_t k = 0; k < n; ++k) m.set_byte(to + k, bytes[k]);
}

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
    for (uint32_t i = 0; i < 8; ++i) {
        k.k40[i] = m.shalf(kResampleRow40 + 2 * i);
        k.k50[i] = m.shalf(kResampleRow50 + 2 * i);
        k.k50u[i] = m.half(kResampleRow50 + 2 * i);
        k.k70u[i] = m.half(kResampleRow70 + 2 * i);
        k.k80u[i] = m.half(kResampleRow80 + 2 * i);
        k.k90u[i] = m.half(kResampleRow90 + 2 * i);
        k.ka0u[i] = m.half(kResampleRowA0 + 2 * i);
    }
    k.k60_0 = m.shalf(kResampleRow60);
    k.k60_2 = m.shalf(kResampleRow60 + 4);
    k.k60_4 = m.shalf(kResampleRow60 + 8);

    // First block: from the state's fraction.
    const uint32_t f0 = m.half(kResampleFraction);
    int64_t a[8];
    for (int i = 0; i < 8; ++i) {
        const int32_t j = clamp16(clamp16(k.k40[i] - k.k50[i]) - k.k50[i]);
        a[i] = static_cast<int64_t>(k.k50[i]) * f0 + static_cast<int64_t>(j) * pitch;
    }
    BlockLanes lanes;
    lanes_from_positions(k, a, v, lanes);
    stage_lanes(m, lanes);

    do {
        // This block's windows and coefficient rows, through the staged addresses.
        Lanes sample[4], coef[4];
        const Lanes windows = m.load_lanes(kResampleWindowRow) & 0xFFFF;
        const Lanes rows = m.load_lanes(kResampleCoefRow) & 0xFFFF;
        for (int i = 0; i < 8; ++i) {
            int32_t w[4], r[4];
            m.quad(static_cast<uint32_t>(windows[i]), w);
            m.quad(static_cast<uint32_t>(rows[i]), r);
            for (int j = 0; j < 4; ++j) {
                sample[j][i] = w[j];
                coef[j][i] = r[j];
            }
        }
        const Lanes yv = clamp16(clamp16(frac_mul(sample[0], coef[0]) + frac_mul(sample[1], coef[1])) +
                                 clamp16(frac_mul(sample[2], coef[2]) + frac_mul(sample[3], coef[3])));
        int32_t y[8];
        for (int i = 0; i < 8; ++i) y[i] = yv[i];
        // The next block's lanes from this block's lane 7.
        const int64_t pos7 = static_cast<int64_t>(lanes.integer[7]) * 65536 + lanes.fraction[7];
        for (int i = 0; i < 8; ++i) a[i] = static_cast<int64_t>(k.k50[i]) * pos7 + static_cast<int64_t>(k.k40[i]) * pitch;
        lanes_from_positions(k, a, v, lanes);
        m.set_half(kResampleFraction, ((lanes.fraction[3] & 0xFFu) << 8) | (lanes.fraction[4] >> 8));
        stage_lanes(m, lanes);

        int16_t o[8];
        for (int j = 0; j < 8; ++j) {
            const int g = j < 4 ? 0 : 4;
            const int64_t sum = static_cast<int64_t>(k.k70u[j]) * y[g] + static_cast<int64_t>(k.k80u[j]) * y[g + 1] +
                                static_cast<int64_t>(k.k90u[j]) * y[g + 2] +
                                static_cast<int64_t>(k.ka0u[j]) * y[g + 3];
            o[j] = static_cast<int16_t>(low_word(sum));
        }
        m.store_group(out, o);
        out += 16;
        count -= 16;
    } while (count > 0);

    // The state of the next output sample.
    const uint32_t w = lanes.window[0];
    m.set_half(kResampleFraction, lanes.fraction[0]);
    copy_bytes(m, w, kResampleHistory, 8);
    const uint32_t d = (w + 8 - in) & 15u;
    m.set_half(kResampleContinueOffset, d == 0 ? 0 : 16 - d);
    copy_bytes(m, w + 8 - d, kResampleSavedInput, 16);

    m.r[kRegReturn] = 0x1B24;
    m.dmem_dma_out(kStateArea, m.word(kResampleStateAddress), kResampleStateSize);
    return true;
}

}  // namespace bmk::rsp
