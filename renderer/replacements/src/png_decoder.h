#pragma once

#include <cstdint>
#include <memory>

namespace Prism {

struct DecodedPNG {
    struct PixelDeleter {
        void operator()(uint8_t* pixels) const;
    };
    // Rows of 4 x width bytes, RGBA8.
    std::unique_ptr<uint8_t, PixelDeleter> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Decodes a PNG to RGBA8; false when it cannot be decoded or is larger than a replacement
// texture may be.
bool decodePNG(const uint8_t* bytes, uint64_t size, DecodedPNG& decoded);

}  // namespace Prism
