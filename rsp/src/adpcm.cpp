// ADPCM decode: frames of nine bytes (a header and sixteen four-bit residuals) into
// sixteen samples each, predicted from the two samples before them with a codebook entry.
#include "machine.h"

namespace bmk::rsp {

namespace {

// One compressed frame as the decode reads it, a frame ahead of the samples it stores.
struct AdpcmFrame {
    uint32_t scale;
    int32_t c1[8];
    int32_t c2[8];
    uint16_t data[4];
};

RSP_ALWAYS_INLINE void read_frame(const Machine& m, uint32_t at, AdpcmFrame& f) {
    const uint32_t header = m.byte(at);
    f.scale = header >> 4;
    const uint32_t entry = kCoefTable + 32u * (header & 0xFu);
    for (uint32_t i = 0; i < 8; ++i) {
        f.c1[i] = m.shalf(entry + 2 * i);
        f.c2[i] = m.shalf(entry + 16 + 2 * i);
    }
    for (uint32_t q = 0; q < 4; ++q) f.data[q] = static_cast<uint16_t>((m.byte(at + 1 + 2 * q) << 8) | m.byte(at + 2 + 2 * q));
}

// Eight samples from the two before them and eight residuals; S wraps at 32 bits, only
// the scaled result saturates.
RSP_ALWAYS_INLINE void predict(const int32_t c1[8], const int32_t c2[8], int32_t y2, int32_t y1, const int32_t r[8], int32_t w, int32_t g,
             int32_t out[8]) {
    for (int i = 0; i < 8; ++i) {
        uint32_t s = static_cast<uint32_t>(c1[i] * y2) + static_cast<uint32_t>(c2[i] * y1) +
                     static_cast<uint32_t>(w * r[i]);
        for (int j = 0; j < i; ++j) s += static_cast<uint32_t>(c2[i - 1 - j] * r[j]);
        out[i] = clamp16((static_cast<int64_t>(static_cast<int32_t>(s)) * g) >> 16);
    }
}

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
    uint32_t mask[4];
    int32_t mult[4];
    for (uint32_t j = 0; j < 4; ++j) {
        mask[j] = m.half(kNibbleMasks + 2 * j);
        mult[j] = m.shalf(kNibbleMultipliers + 2 * j);
    }
    int16_t start[8];
    m.load_group(out + 16, start);
    int32_t y2 = start[6];
    int32_t y1 = start[7];

    uint32_t frames = 0;
    if (count > 0) {
        AdpcmFrame cur, next;
        read_frame(m, in, cur);
        do {
            int32_t r[16];
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t j = i & 3u;
                const int32_t raw = static_cast<int16_t>(static_cast<uint16_t>((cur.data[i >> 2] & mask[j]) * static_cast<uint32_t>(mult[j])));
                if (cur.scale < 12) {
                    const int64_t mul = 0x8000 >> (11 - cur.scale);
                    r[i] = static_cast<int32_t>((raw * mul) >> 16);
                } else {
                    r[i] = raw;
                }
            }
            int32_t s[16];
            predict(cur.c1, cur.c2, y2, y1, r, w, g, s);
            predict(cur.c1, cur.c2, s[6], s[7], r + 8, w, g, s + 8);
            // The next frame is read before this one's samples are stored.
            read_frame(m, in + 9 * (frames + 1), next);
            const uint32_t at = out + 32 + 32 * frames;
            for (uint32_t i = 0; i < 16; ++i) m.set_half(at + 2 * i, static_cast<uint32_t>(s[i]));
            y2 = s[14];
            y1 = s[15];
            cur = next;
            ++frames;
            count -= 32;
        } while (count > 0);
    }
    m.r[kRegReturn] = 0x16F8;
    m.dmem_dma_out(out + 32 * frames, m.r[kRegStateAddress], kAdpcmStateSize);
    return true;
}

}  // namespace bmk::rsp
