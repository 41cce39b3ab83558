// The PNG decoder of replacement images: stb_image built for PNG only, its functions local to
// this library, and no image larger than a replacement texture may be.
#include "png_decoder.h"

#include "prism/replacements/replacement_image.h"

#include <climits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace Prism {

bool decodePNG(const uint8_t* bytes, uint64_t size, DecodedPNG& decoded) {
    if (size > static_cast<uint64_t>(INT_MAX)) {
        return false;
    }
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    // The size is read from the header first: nothing is decoded for an image that could
    // not become a texture.
    if (stbi_info_from_memory(bytes, length, &width, &height, &channels) == 0 || width < 1 || height < 1 ||
        static_cast<uint32_t>(width) > kMaxReplacementTextureSize ||
        static_cast<uint32_t>(height) > kMaxReplacementTextureSize) {
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return false;
    }
    decoded.pixels.reset(pixels);
    decoded.width = static_cast<uint32_t>(width);
    decoded.height = static_cast<uint32_t>(height);
    return true;
}

void DecodedPNG::PixelDeleter::operator()(uint8_t* pixels) const {
    stbi_image_free(pixels);
}

}  // namespace Prism
