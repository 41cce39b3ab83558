#pragma once
// Sprite frames as the game packs them, for the unpacker tests: frame sets, row-packed
// level images, and entropy-coded frames with their code trees.
#include <cstddef>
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

// --- entropy-coded frames ---------------------------------------------------------------

// The decode slot of one side: a code tree over all 256 codes (11-bit node counts) and 16
// pixel trees of 128 bytes (8-bit counts). Pixel tree k orders the symbols differently
// for each k, so a decoder that loses the context reads other pixels.
struct SpriteTrees {
    std::vector<uint8_t> code_tree;    // 2048 bytes
    std::vector<uint8_t> pixel_trees;  // 2048 bytes
    std::vector<std::vector<bool>> code_paths;               // bits of code c
    std::vector<std::vector<std::vector<bool>>> pixel_paths;  // [context][symbol]
};
SpriteTrees sprite_trees();

// Writes codes and pixel runs as the bit stream of a frame (bits from bit 7 down).
class SpriteStreamWriter {
public:
    explicit SpriteStreamWriter(const SpriteTrees& trees) : trees_(trees) {}
    SpriteStreamWriter& code(uint8_t c);
    // The pixels of one run: the first in context 0, each next one in the previous symbol's.
    SpriteStreamWriter& pixels(const std::vector<uint8_t>& symbols);
    // Header + stream, padded with `pad` zero bytes.
    std::vector<uint8_t> frame(int16_t anchor_x, int16_t anchor_y, uint16_t width, uint16_t height,
                               std::size_t pad = 8) const;

private:
    void bits(const std::vector<bool>& b);
    const SpriteTrees& trees_;
    std::vector<uint8_t> bytes_;
    int used_ = 8;
};

// A run of a frame row: its first pixel's position, edge code and pixel symbols.
struct StreamRun {
    int32_t position;
    uint8_t edge;
    std::vector<uint8_t> pixels;
};
using StreamRow = std::vector<StreamRun>;  // runs left to right; empty = an empty row

// Codes of a whole frame in the run grammar: empty rows by 255, escapes for long skips
// and gaps, the last run's gap carried into the next row. `column_offset` is the frame's
// offset in a box (positions count from the box's left edge).
std::vector<uint8_t> stream_frame_encode(const SpriteTrees& trees, int16_t anchor_x, int16_t anchor_y,
                                         uint16_t width, const std::vector<StreamRow>& rows,
                                         int32_t column_offset = 0);

// A plain reference decoder of an entropy-coded frame (its own tree walks and bit
// reader): the 8-bit levels of the runs and their edges, row by row in logical order,
// W + 2 columns per row. Stops at the frame's height or at a code it cannot place.
std::vector<std::vector<uint8_t>> stream_frame_reference_levels(const SpriteTrees& trees,
                                                                const std::vector<uint8_t>& frame);

}  // namespace testkit
