#pragma once
// The synthetic cartridge both the end-to-end program and its test build.
#include <cstdint>
#include <vector>

namespace e2e {

// The framebuffer the synthetic game shows and the RGBA 5551 colour it fills it with.
inline constexpr uint32_t kFramebuffer = 0x00100000u;
inline constexpr uint16_t kFillColor = 0xF801;  // red

std::vector<uint8_t> synthetic_cartridge();
uint64_t synthetic_cartridge_hash();

}  // namespace e2e
