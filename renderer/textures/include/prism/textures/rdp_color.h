// Conversions between RDP colour and depth words and floats: the framebuffer renderer's
// fills and the debugger's colours.
#pragma once

#include <array>
#include <cstdint>

namespace Prism {

// (R, G, B, A) of a 5-5-5-1 colour in the low 16 bits.
std::array<float, 4> unpackRGBA5551(uint32_t word);
// (R, G, B, A) of an 8-8-8-8 colour, red in the top byte.
std::array<float, 4> unpackRGBA8(uint32_t word);
// Packs four channels (clamped to 0..1) into an 8-8-8-8 word, red in the top byte; a
// fraction above one half rounds up, an exact half down.
uint32_t packRGBA8(const std::array<float, 4>& color);
// The N64 16-bit depth in the low 16 bits as 0..1.
float decodeDepth16(uint32_t word);

}  // namespace Prism
