// JSON writers of the texture dump files (tile descriptors, texture images and the two
// enumerations of the texture loading state) and the RDP colour and depth conversions.
#pragma once

#include "prism/textures/rdp_tile.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

namespace Prism {

// Sets the tile's keys "fmt" .. "lrt" of `target` as unsigned numbers.
void writeTileJson(const RDPTile& tile, nlohmann::json& target);
// Sets "address", "fmt", "siz" and "width" of `target`.
void writeTextureImageJson(const RDPTextureImage& image, nlohmann::json& target);

// Values outside the enumerations are written as their first name ("Tile", "None").
NLOHMANN_JSON_SERIALIZE_ENUM(LoadType, {{LoadType::Tile, "Tile"}, {LoadType::Block, "Block"}, {LoadType::TLUT, "TLUT"}})
NLOHMANN_JSON_SERIALIZE_ENUM(TlutType, {{TlutType::None, "None"}, {TlutType::RGBA16, "RGBA16"}, {TlutType::IA16, "IA16"}})

// (R, G, B, A) of a 5-5-5-1 colour in the low 16 bits.
std::array<float, 4> unpackRGBA5551(uint32_t word);
// (R, G, B, A) of an 8-8-8-8 colour, red in the top byte.
std::array<float, 4> unpackRGBA8(uint32_t word);
// Packs four channels (clamped to 0..1) into an 8-8-8-8 word, red in the top byte; a
// fraction above one half rounds up, an exact half down.
uint32_t packRGBA8(const std::array<float, 4>& color);
// The N64 16-bit depth in the low 16 bits as 0..1.
// Only the tests call this: it serves the developer tools, which the program never opens.
float decodeDepth16(uint32_t word);

}  // namespace Prism
