// JSON writers of the texture dump files (tile descriptors, texture images and the two
// enumerations of the texture loading state). The RDP colour and depth conversions that
// come with them are in rdp_color.h.
#pragma once

#include "prism/textures/rdp_color.h"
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

}  // namespace Prism
