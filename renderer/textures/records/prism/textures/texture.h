// The texture cache's record of one texture, shared with the pack loaders that create
// replacement images. Header only: the image upload operations are defined with the pack
// code (prism_replacements).
#pragma once

#include "prism/textures/rdp_tile.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Prism {

// One cache texture: the raw TMEM bytes as a 1-D R8_UINT texture and, when decoded, an RGBA8
// image of them.
struct Texture {
    uint64_t creationFrame = 0;
    std::unique_ptr<rhi::RenderTexture> texture;
    std::unique_ptr<rhi::RenderTexture> tmem;
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    RDPTile loadTile;
    uint32_t mipmaps = 0;
    uint64_t memorySize = 0;
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;

    // Replacement images (defined by prism_replacements): create `texture` from a DDS file
    // or from RGBA8 pixels, fill `uploadBuffer` with the staging data and record its copy on
    // `commandList`; the caller keeps the buffer until the list has executed.
    bool setDDS(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes, uint64_t size,
                std::unique_ptr<rhi::RenderBuffer>& uploadBuffer);
    bool setRGBA32(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* pixels,
                   uint32_t width, uint32_t height, uint32_t rowPitch, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer);
};

}  // namespace Prism
