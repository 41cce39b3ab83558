// Queues each texture hash a frame samples once to the texture cache and, while dumping is
// on, writes each texture's TMEM, the RDRAM bytes of its load and palette and descriptions of
// its tile and loads as files named after the hash, once per hash. Display-list thread only.
#pragma once

#include "prism/textures/rdp_tile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

namespace Prism {

class TextureCache;

// What the tracker reads of the renderer state.
struct TextureTrackerInputs {
    const uint8_t* rdram = nullptr;
    size_t rdramSize = 0;
    const uint8_t* tmem = nullptr;           // 4096 bytes
    const RDPLoadRecord* loads = nullptr;    // one per TMEM word address, 512
    std::filesystem::path dumpPath;          // empty: dumping off
};

class TextureUploadTracker {
public:
    std::set<uint64_t> queuedHashes;
    std::set<uint64_t> dumpedHashes;

    void queueKnownHash(const TextureTrackerInputs& inputs, TextureCache* cache, uint64_t frame, uint32_t width,
                        uint32_t height, uint64_t hash);
    uint64_t queueTMEMHash(const TextureTrackerInputs& inputs, TextureCache* cache, uint64_t frame,
                           const RDPTile& tile, uint32_t start, uint32_t count, uint32_t width, uint32_t height,
                           uint32_t tlut);
    uint64_t queueTileHash(const TextureTrackerInputs& inputs, TextureCache* cache, uint64_t frame,
                           const RDPTile& tile, uint32_t width, uint32_t height, uint32_t tlut);
    void dumpTexture(const TextureTrackerInputs& inputs, uint64_t hash, const RDPTile& tile, uint32_t width,
                     uint32_t height, uint32_t tlut);
    void forgetHashes(const std::vector<uint64_t>& hashes);
};

// The hash of TMEM bytes [start, start + count) (clipped to TMEM) followed by the two low
// bytes of start and of count.
uint64_t hashTMEMRange(const uint8_t* tmem, uint32_t start, uint32_t count);

// The base name of a texture's dump files: the hash as 16 hexadecimal digits, ".v", version.
std::string textureDumpName(uint64_t hash, uint32_t version);

}  // namespace Prism
