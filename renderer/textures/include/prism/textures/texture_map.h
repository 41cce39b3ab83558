// The texture cache's table of textures by slot index: what draws and descriptor sets refer
// to. Slots are reused last-freed first; an access list ordered by last use drives eviction.
// Not thread-safe: the texture cache guards it with its cache mutex.
#pragma once

#include "prism/textures/rdp_tile.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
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

struct TextureMap {
    struct Access {
        uint32_t slot = 0;
        uint64_t lastUse = 0;
    };
    struct Dimensions {
        float width = 0.0f;
        float height = 0.0f;
        float depth = 1.0f;
    };
    struct Scale {
        float x = 1.0f;
        float y = 1.0f;
    };

    std::unordered_map<uint64_t, uint32_t> hashMap;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<Dimensions> cachedTextureDimensions;
    std::vector<Texture*> replacementTextures;
    std::vector<Dimensions> replacementDimensions;
    std::vector<bool> replacementShiftFlags;
    std::vector<bool> replacementHeldFlags;
    std::vector<Scale> textureScales;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> versions;
    std::vector<uint64_t> creationFrames;
    std::vector<std::list<Access>::iterator> accessPositions;
    std::vector<uint32_t> freeSlots;
    uint64_t changeCounter = 0;
    std::list<Access> accessList;
    std::vector<std::unique_ptr<Texture>> evictedTextures;
    uint8_t replacementMapEnabled = 1;

    // Fills a slot (the last freed one, or a new one) with `texture` under `hash`.
    void add(uint64_t hash, uint64_t creationFrame, std::unique_ptr<Texture> texture);
    // The slot of `hash`, or false.
    bool find(uint64_t hash, uint32_t& slot) const;
    // Moves the slot's access entry to the front with `frame` as its last use.
    void touch(uint32_t slot, uint64_t frame);
    // Evicts the slots that frames stopped using; their hashes are appended to `evicted`.
    bool evict(uint64_t currentFrame, std::vector<uint64_t>& evicted);
    // Deletes every evicted texture record.
    void deleteEvicted();
};

}  // namespace Prism
