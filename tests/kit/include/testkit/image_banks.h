#pragma once
// The fight's packed range of 2D-layer images as the game packs it: six image banks
// (images in the run-length form of rle_image.h) laid end to end, cut into six pieces at
// odd places, each piece a block of a big-endian distance to the next block and a zlib
// stream, with a few filler bytes between.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "testkit/cartridge.h"
#include "testkit/rle_image.h"

namespace testkit::image_banks {

// Where the packed range lies in the cartridge and its most bytes.
inline constexpr uint32_t kPackedRangeRom = 0x8F6AD0u;
inline constexpr uint32_t kPackedRangeSize = 0x34C0u;

// An image of one row: a run of `width` pixels, origin (a, b).
inline std::vector<uint8_t> one_row_image(uint16_t a, uint16_t b, uint16_t width, uint8_t colour = 2) {
    return rle_image_encode(a, b, width, {RleRow{RleCommand{0x3F, 0, std::vector<uint8_t>(width, colour)}}});
}

// A bank: 4 unused bytes, the offset of the next bank, one offset per image, then the
// images, each behind `pad` filler bytes (so that they start at odd offsets).
inline std::vector<uint8_t> bank(const std::vector<std::vector<uint8_t>>& images, uint32_t pad = 1) {
    std::vector<uint8_t> out(8 + 4 * images.size(), 0xEE);
    auto le32 = [&](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.insert(out.end(), pad, 0xEE);
        le32(static_cast<uint32_t>(8 + 4 * i), static_cast<uint32_t>(out.size()));
        out.insert(out.end(), images[i].begin(), images[i].end());
    }
    out.push_back(0xEE);  // an odd length: the next bank starts at an odd address
    le32(4, static_cast<uint32_t>(out.size()));
    return out;
}

// The six banks: the two images of slots 4 and 5, bank 1's 26 coded glyphs, bank 2's 12
// and bank 3's 6 listed glyphs, the three images of slots 12-14 and bank 5's six images
// (slots 29 and 30 take images 0 and 5). Each image tells its bank and index by its origin.
struct Banks {
    std::vector<std::vector<uint8_t>> b0, b1, b2, b3, b4, b5;
    Banks() {
        b0 = {rle_solid_image(20, 3, 6), one_row_image(50, 51, 8, 4)};
        for (uint16_t c = 0; c < 26; ++c) b1.push_back(one_row_image(100 + c, c, c + 1));
        for (uint16_t i = 0; i < 12; ++i) b2.push_back(one_row_image(200 + i, i, 3));
        for (uint16_t i = 0; i < 6; ++i) b3.push_back(one_row_image(300 + i, i, 5));
        for (uint16_t i = 0; i < 3; ++i) b4.push_back(one_row_image(400 + i, i, 7));
        for (uint16_t i = 0; i < 6; ++i) b5.push_back(one_row_image(500 + i, i, 9));
    }
    std::vector<uint8_t> inflated() const {
        std::vector<uint8_t> out;
        for (const auto* b : {&b0, &b1, &b2, &b3, &b4, &b5}) {
            const std::vector<uint8_t> one = bank(*b);
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    }
};

// The packed range of `inflated`; throws when it outgrows kPackedRangeSize.
inline std::vector<uint8_t> packed_range(const std::vector<uint8_t>& inflated) {
    std::vector<uint8_t> range;
    const std::size_t n = inflated.size();
    const std::size_t cuts[7] = {0, n / 7 + 1, n / 3, n / 2 + 3, 2 * n / 3, 5 * n / 6 + 1, n};
    for (int i = 0; i < 6; ++i) {
        const std::vector<uint8_t> piece(inflated.begin() + cuts[i], inflated.begin() + cuts[i + 1]);
        const std::vector<uint8_t> stream = zlib_compress(piece);  // two header bytes, then the raw stream
        const uint32_t filler = 1 + i % 3;
        const uint32_t dist = static_cast<uint32_t>(4 + stream.size() + filler);
        for (int k = 3; k >= 0; --k) range.push_back(static_cast<uint8_t>(dist >> (8 * k)));
        range.insert(range.end(), stream.begin(), stream.end());
        range.insert(range.end(), filler, 0x99);
    }
    if (range.size() > kPackedRangeSize) throw std::length_error("the packed image range outgrew its room");
    return range;
}

}  // namespace testkit::image_banks
