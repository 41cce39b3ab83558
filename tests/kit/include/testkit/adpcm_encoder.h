#pragma once
// A test-side ADPCM encoder for waves that the audio microcode decodes with the
// predictable data segment (G 32, W 2048: Q11 two-pole codebooks, one nibble per
// residual). The encoder picks each frame's scale and nibbles against a model of the
// decode, so the samples it reports are exactly what the decode gives.
#include <array>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace testkit {

// One predictor: eight c1 then eight c2 coefficients, Q11.
using AdpcmPredictor = std::array<int32_t, 16>;

struct AdpcmFrame {
    uint32_t scale = 0, index = 0;
    std::array<int32_t, 16> nibbles{};  // -8..7
};

inline int32_t adpcm_clamp16(int64_t x) { return static_cast<int32_t>(x < -32768 ? -32768 : x > 32767 ? 32767 : x); }
inline int64_t adpcm_floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The sixteen samples of a frame decoded after the samples y2, y1.
inline std::array<int32_t, 16> adpcm_decode_frame(const AdpcmFrame& f, const AdpcmPredictor& book, int32_t y2,
                                                  int32_t y1) {
    std::array<int32_t, 16> r{}, s{};
    for (int i = 0; i < 16; ++i) {
        const int64_t raw = static_cast<int64_t>(f.nibbles[i]) * 4096;
        r[i] = static_cast<int32_t>(f.scale < 12 ? adpcm_floor_div(raw, int64_t{1} << (12 - f.scale)) : raw);
    }
    for (int half = 0; half < 2; ++half) {
        const int32_t p2 = half ? s[6] : y2, p1 = half ? s[7] : y1;
        for (int t = 0; t < 8; ++t) {
            int64_t sum = int64_t{book[t]} * p2 + int64_t{book[8 + t]} * p1 + 2048LL * r[8 * half + t];
            for (int j = 0; j < t; ++j) sum += int64_t{book[8 + t - 1 - j]} * r[8 * half + j];
            s[8 * half + t] = adpcm_clamp16(adpcm_floor_div(static_cast<int32_t>(static_cast<uint32_t>(sum)), 2048));
        }
    }
    return s;
}

inline std::array<uint8_t, 9> adpcm_frame_bytes(const AdpcmFrame& f) {
    std::array<uint8_t, 9> b{static_cast<uint8_t>((f.scale << 4) | f.index)};
    for (int k = 0; k < 8; ++k) {
        b[1 + k] = static_cast<uint8_t>(((f.nibbles[2 * k] & 0xF) << 4) | (f.nibbles[2 * k + 1] & 0xF));
    }
    return b;
}

struct AdpcmWave {
    std::vector<uint8_t> bytes;     // 9 per frame
    std::vector<int32_t> decoded;   // 16 per frame, as the decode gives them from silence
};

// Encodes whole frames of `samples` (padded with zeros) with predictor 0 of `book`.
inline AdpcmWave adpcm_encode(const std::vector<int32_t>& samples, const AdpcmPredictor& book) {
    AdpcmWave wave;
    int32_t y2 = 0, y1 = 0;
    for (std::size_t at = 0; at < samples.size(); at += 16) {
        std::array<int32_t, 16> want{};
        for (std::size_t i = 0; i < 16 && at + i < samples.size(); ++i) want[i] = samples[at + i];
        AdpcmFrame best;
        int64_t best_error = -1;
        for (uint32_t scale = 0; scale <= 12; ++scale) {
            AdpcmFrame f;
            f.scale = scale;
            // Each nibble in turn, closest to its sample with the earlier ones fixed.
            for (int i = 0; i < 16; ++i) {
                int64_t err_i = -1;
                int32_t pick = 0;
                for (int32_t n = -8; n <= 7; ++n) {
                    f.nibbles[i] = n;
                    const int64_t e = std::abs(int64_t{adpcm_decode_frame(f, book, y2, y1)[i]} - want[i]);
                    if (err_i < 0 || e < err_i) err_i = e, pick = n;
                }
                f.nibbles[i] = pick;
            }
            const auto got = adpcm_decode_frame(f, book, y2, y1);
            int64_t error = 0;
            for (int i = 0; i < 16; ++i) error += std::abs(int64_t{got[i]} - want[i]);
            if (best_error < 0 || error < best_error) best_error = error, best = f;
        }
        const auto got = adpcm_decode_frame(best, book, y2, y1);
        const auto b = adpcm_frame_bytes(best);
        wave.bytes.insert(wave.bytes.end(), b.begin(), b.end());
        wave.decoded.insert(wave.decoded.end(), got.begin(), got.end());
        y2 = got[14];
        y1 = got[15];
    }
    return wave;
}

}  // namespace testkit
