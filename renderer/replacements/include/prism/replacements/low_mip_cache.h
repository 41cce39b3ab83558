// A pack's low-mip cache ("prism-low-mip-cache.bin"): small versions of its replacement
// images, laid out for the GPU copy, uploaded in one go when the pack is loaded.
//
// The file is a sequence of entries without a file header, little-endian: "LOMC", version
// (0 to 3), width, height, DXGI format, level count N, path length L, N level data sizes,
// N row pitches, the path (UTF-8), then the levels, each at the next multiple of 512 bytes
// from the start of the file. The next entry follows the last level without alignment.
#pragma once

#include "prism/textures/texture.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace Prism {

struct LowMipTexture {
    std::unique_ptr<Texture> texture;
    // Set once the texture has been moved to the shader-readable state.
    bool ready = false;
};

// Low-mip textures by the relative path of the image they stand in for ('/'-separated).
using LowMipTextureMap = std::unordered_map<std::string, LowMipTexture>;

// Creates a texture for every entry whose path `lowMipTextures` does not hold yet and records
// its upload on `commandList` from `uploadBuffer` (created here; the caller keeps it until the
// list has executed). On success the textures go into the map, unready, and their bytes are
// added to `byteCounter`. An invalid file (bad magic or version, a record past the end of the
// file, a size, level count, format or pitch that cannot describe its data) adds nothing.
bool loadLowMipCache(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                     uint64_t size, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer, LowMipTextureMap& lowMipTextures,
                     uint64_t& byteCounter);

}  // namespace Prism
