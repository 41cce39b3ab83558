// The texture cache's table of textures by slot index: what draws and descriptor sets refer
// to. Slots are reused last-freed first; an access list ordered by last use drives eviction.
// Not thread-safe: the texture cache guards it with its cache mutex.
#pragma once

#include "prism/textures/replacement_map.h"
#include "prism/textures/texture.h"

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Prism {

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
    ReplacementMap replacementMap;
    uint8_t replacementMapEnabled = 1;

    // Fills a slot (the last freed one, or a new one) with `texture` under `hash`.
    void add(uint64_t hash, uint64_t creationFrame, std::unique_ptr<Texture> texture);
    // The slot of `hash`, or false.
    bool find(uint64_t hash, uint32_t& slot) const;
    // Moves the slot's access entry to the front with `frame` as its last use.
    void touch(uint32_t slot, uint64_t frame);
    // Attaches a replacement image to the slot of `hash` (nothing when no slot has it). The
    // same image again only updates the shift flag; a held image takes a use in the
    // replacement map, and the slot's previous held image gives its use back.
    void replace(uint64_t hash, Texture* replacement, bool halfShift, bool referenced);
    // Detaches every replacement (no use is given back: the caller clears the map).
    void detachReplacements();
    // Evicts the slots that frames stopped using; their hashes are appended to `evicted`.
    bool evict(uint64_t currentFrame, std::vector<uint64_t>& evicted);
    // Deletes every evicted texture record.
    void deleteEvicted();
};

}  // namespace Prism
