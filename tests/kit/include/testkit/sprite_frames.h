#pragma once
// Sprite frames as the game packs them, for the unpacker tests: frame sets, row-packed
// level images, and entropy-coded frames with their code trees.
#include <cstdint>
#include <vector>

namespace testkit {

// The 8-byte little-endian header every sprite frame starts with.
std::vector<uint8_t> sprite_frame_header(int16_t anchor_x, int16_t anchor_y, uint16_t width, uint16_t height);

// One row record of a row-packed image from its body (leading count, then codes): the
// length byte counts itself. An empty body gives the one-byte zero row.
std::vector<uint8_t> row_packed_record(const std::vector<uint8_t>& body);

// A row-packed image of the given rows of levels (multiples of 16, one byte per texel):
// leading zeros as the leading count, then zero runs, long runs and short runs.
std::vector<uint8_t> row_packed_encode(int16_t anchor_x, int16_t anchor_y, uint16_t width,
                                       const std::vector<std::vector<uint8_t>>& rows);

}  // namespace testkit
