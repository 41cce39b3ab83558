#pragma once
// Run-length images as the game packs them: a little-endian header (origin x, origin y,
// content width, rows) and per row a length byte followed by commands of an edge byte,
// a transparent gap, a run length and the run's palette bytes.
#include <cstdint>
#include <vector>

namespace testkit {

struct RleCommand {
    uint8_t edges;                 // bits 0-2 left edge level, bits 3-5 right edge level
    uint8_t gap;                   // transparent pixels before the run
    std::vector<uint8_t> run;      // palette byte offsets of the opaque pixels
};
using RleRow = std::vector<RleCommand>;

// The encoded image; each row's length byte counts the row's bytes including itself.
std::vector<uint8_t> rle_image_encode(uint16_t origin_x, uint16_t origin_y, uint16_t width,
                                      const std::vector<RleRow>& rows);

// An image of `rows` rows of one opaque run of `width` pixels each (palette byte `colour`).
std::vector<uint8_t> rle_solid_image(uint16_t width, uint16_t rows, uint8_t colour = 2);

}  // namespace testkit
