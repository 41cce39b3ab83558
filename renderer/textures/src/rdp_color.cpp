/*
 * Converts packed RDP color and depth words to floats from 0 to 1, and packs float colors back
 * into 32 bits with red in the top byte.
 */
#include "prism/textures/rdp_color.h"

#include <algorithm>
#include <cmath>

namespace Prism {

std::array<float, 4> unpackRGBA5551(uint32_t word) {
    // Repeating the top bits below makes 31 widen to 255, not 248.
    const auto widen = [](uint32_t x) { return float((x << 3) | (x >> 2)) / 255.0f; };
    return {widen((word >> 11) & 31), widen((word >> 6) & 31), widen((word >> 1) & 31), (word & 1) ? 1.0f : 0.0f};
}

std::array<float, 4> unpackRGBA8(uint32_t word) {
    return {float((word >> 24) & 0xFF) / 255.0f, float((word >> 16) & 0xFF) / 255.0f,
            float((word >> 8) & 0xFF) / 255.0f, float(word & 0xFF) / 255.0f};
}

uint32_t packRGBA8(const std::array<float, 4>& color) {
    // The largest float below 2.
    const float nearlyTwo = std::nextafter(2.0f, 0.0f);
    uint32_t packed = 0;
    for (int i = 0; i < 4; i++) {
        const float scaled = color[i] * 255.0f;
        // NaN would pass through clamp, and converting it to an integer is undefined.
        const float x = std::isnan(scaled) ? 0.0f : std::clamp(scaled, 0.0f, 255.0f);
        const float whole = std::trunc(x);
        // Rounds to nearest, with exact halves going down: 127.5 gives 127.
        const uint32_t v = uint32_t(whole) + uint32_t(std::trunc((x - whole) * nearlyTwo));
        packed |= std::min<uint32_t>(v, 255) << (24 - 8 * i);
    }
    return packed;
}

float decodeDepth16(uint32_t word) {
    const uint32_t e = (word >> 13) & 7;
    const uint32_t m = (word >> 2) & 0x7FF;
    // Unsigned wraparound cancels out. e = 1, m = 0 gives 0x20000; e = 7, m = 0x7FF gives 0x3FFFF,
    // which is 1.0.
    const uint32_t z = (m << ((e <= 6) ? (6 - e) : 0)) - (0x40000u >> e) + 0x40000u;
    return float(z) / 262143.0f;
}

}  // namespace Prism
