#pragma once
// The console's records of a fight-sized model frame, planted in an RDRAM image (host word
// order) for the renderer benchmarks: per model part a fixed-point matrix, near identity with
// a translation, at 0x10000 + 64 × part; vertices on a small grid with normals at 0x20000;
// a 320 × 240 viewport at 0x30000.
#include <cstdint>
#include <vector>

namespace bench_records {

inline constexpr uint32_t kMatrices = 0x10000;
inline constexpr uint32_t kVertices = 0x20000;
inline constexpr uint32_t kViewport = 0x30000;

inline void set_half(std::vector<uint8_t>& rdram, uint32_t address, uint16_t value) {
    rdram[address ^ 3] = uint8_t(value >> 8);
    rdram[(address + 1) ^ 3] = uint8_t(value);
}

// Matrices of parts 0 to `parts`, `vertices` vertices and the viewport.
inline void plant_model_frame(std::vector<uint8_t>& rdram, uint32_t parts, uint32_t vertices) {
    for (uint32_t i = 0; i <= parts; i++) {
        const uint32_t base = kMatrices + 64 * i;
        for (uint32_t d = 0; d < 4; d++) {
            set_half(rdram, base + 2 * (5 * d), 1);
        }
        set_half(rdram, base + 2 * 12, uint16_t(i));
        set_half(rdram, base + 2 * 14, uint16_t(-200));
    }
    for (uint32_t v = 0; v < vertices; v++) {
        const uint32_t a = kVertices + 16 * v;
        set_half(rdram, a, uint16_t(v % 8 * 10));
        set_half(rdram, a + 2, uint16_t(v / 8 * 10));
        set_half(rdram, a + 8, uint16_t(v * 32));
        set_half(rdram, a + 10, uint16_t(v * 16));
        rdram[(a + 12) ^ 3] = 0;
        rdram[(a + 14) ^ 3] = 127;
    }
    const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) {
        set_half(rdram, kViewport + 2 * i, uint16_t(viewport[i]));
    }
}

}  // namespace bench_records
