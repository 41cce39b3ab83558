#pragma once
// The synthetic cartridge both the end-to-end program and its test build.
#include <cstdint>
#include <vector>

namespace e2e {

// The framebuffer the synthetic game shows and the RGBA 5551 colour it fills it with.
inline constexpr uint32_t kFramebuffer = 0x00100000u;
inline constexpr uint16_t kFillColor = 0xF801;  // red

// With BMK_E2E_SCENE=moving the game instead shows, double-buffered, a white 32 x 32 square
// over a dark blue picture, moved by its modelview matrix kMoveStep pixels to the right every
// game frame: its left edge lies at kMoveFirstLeft + kMoveStep * (frame % kMovePositions).
inline constexpr uint32_t kSecondFramebuffer = 0x00140000u;
inline constexpr uint16_t kBackgroundColor = 0x0021;  // dark blue
inline constexpr int kMoveStep = 8;
inline constexpr int kMoveFirstLeft = 24;
inline constexpr int kMovePositions = 30;
inline constexpr int kSquareSize = 32;

std::vector<uint8_t> synthetic_cartridge();
uint64_t synthetic_cartridge_hash();

}  // namespace e2e
