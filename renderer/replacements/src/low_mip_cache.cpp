/*
 * Loads a file of small mip levels into GPU textures, keyed by replacement path. readEntry walks
 * the file entry by entry and turns each into a plan of checked offsets, sizes and pitches;
 * loadLowMipCache creates resources only after the whole file has passed. It then copies the file
 * into one upload buffer, records the barriers and copies on the caller's command list, and at the
 * end hands the textures to the map. The copies are only recorded here, so the caller must keep
 * the upload buffer alive until the GPU has run them.
 */
#include "prism/replacements/low_mip_cache.h"

#include "prism/replacements/replacement_image.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace Prism {
namespace {

constexpr uint32_t kLowMipMagic = 0x434D4F4C;  // "LOMC"
constexpr uint32_t kLowMipLastVersion = 3;
// Seven 32-bit little-endian fields: magic, version, width, height, format, level count and path
// length, at offsets 0 to 24.
constexpr uint64_t kEntryHeaderSize = 28;
constexpr uint64_t kLevelAlignment = 512;

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The subtraction cannot wrap, as the first test guarantees offset <= limit, whereas offset +
// length could. For offset 90, length 20 and limit 100, it compares 20 with 10 and refuses.
bool fits(uint64_t offset, uint64_t length, uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

// Rounds up: 10 texels in blocks of 4 give (10 + 3) / 4 = 3 blocks. The divisor must not be zero.
uint64_t ceilDiv(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// `offset` counts from the start of the file. It is also the place in the upload buffer, because
// the file is copied there whole.
struct PlannedLevel {
    uint64_t offset = 0;
    uint64_t dataSize = 0;
    uint64_t rowPitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct PlannedEntry {
    std::string path;
    uint32_t width = 0;
    uint32_t height = 0;
    rhi::RenderFormat format = rhi::RenderFormat::UNKNOWN;
    uint64_t bytesPerBlock = 0;
    uint32_t blockWidth = 1;
    std::vector<PlannedLevel> levels;
};

// Reads one entry at `offset` and moves `offset` past its last level; false when the entry
// is invalid.
bool readEntry(const uint8_t* bytes, uint64_t size, uint64_t& offset, PlannedEntry& entry) {
    if (!fits(offset, kEntryHeaderSize, size)) {
        return false;
    }
    const uint8_t* header = bytes + offset;
    if (le32(header) != kLowMipMagic || le32(header + 4) > kLowMipLastVersion) {
        return false;
    }
    entry.width = le32(header + 8);
    entry.height = le32(header + 12);
    const uint32_t dxgiFormat = le32(header + 16);
    const uint32_t levelCount = le32(header + 20);
    const uint32_t pathLength = le32(header + 24);
    entry.format = toRenderFormat(dxgiFormat);
    if (entry.width < 1 || entry.width > kMaxReplacementTextureSize || entry.height < 1 ||
        entry.height > kMaxReplacementTextureSize || entry.format == rhi::RenderFormat::UNKNOWN || levelCount < 1 ||
        levelCount > mipChainLength(entry.width, entry.height)) {
        return false;
    }
    // Four bytes of data size and four of row pitch for each level. In an entry at offset 0 with 3
    // levels and a path of 10 bytes, the tables end at 28 + 24 = 52 and the path at 62, so the
    // first level starts at 512.
    const uint64_t tablesSize = 8ull * levelCount;
    // The fixed header is known to fit by now, so offset + kEntryHeaderSize cannot wrap. The
    // tables and the path are read only after this test.
    if (!fits(offset + kEntryHeaderSize, tablesSize + pathLength, size)) {
        return false;
    }
    const uint8_t* dataSizes = header + kEntryHeaderSize;
    const uint8_t* rowPitches = dataSizes + 4ull * levelCount;
    const char* path = reinterpret_cast<const char*>(rowPitches + 4ull * levelCount);
    // The path has no closing zero in the file; its length comes from the header.
    entry.path.assign(path, pathLength);
    std::replace(entry.path.begin(), entry.path.end(), '\\', '/');

    uint32_t blockHeight = 1;
    ddsBlockSize(dxgiFormat, entry.blockWidth, blockHeight);
    entry.bytesPerBlock = ddsBitsPerPixelOrBlock(dxgiFormat) / 8;
    // The pitch is divided by this value below and again when the copies are recorded, so zero has
    // to be refused here.
    if (entry.bytesPerBlock == 0) {
        return false;
    }
    uint64_t cursor = offset + kEntryHeaderSize + tablesSize + pathLength;
    entry.levels.resize(levelCount);
    for (uint32_t i = 0; i < levelCount; i++) {
        PlannedLevel& level = entry.levels[i];
        level.dataSize = le32(dataSizes + 4ull * i);
        level.rowPitch = le32(rowPitches + 4ull * i);
        // Rounds up to the next multiple of 512 counted from the start of the file, not of the
        // entry: 62 becomes 512, 512 stays and 513 becomes 1024.
        level.offset = (cursor + kLevelAlignment - 1) / kLevelAlignment * kLevelAlignment;
        level.width = std::max(entry.width >> i, 1u);
        level.height = std::max(entry.height >> i, 1u);
        // The copy reads whole rows of whole texels (blocks) at the pitch: the level's data
        // must hold them all, inside the file.
        const uint64_t rows = ceilDiv(level.height, blockHeight);
        const uint64_t rowBytes = ceilDiv(level.width, entry.blockWidth) * entry.bytesPerBlock;
        if (!fits(level.offset, level.dataSize, size) || level.rowPitch < rowBytes ||
            level.rowPitch % entry.bytesPerBlock != 0 || rows * level.rowPitch > level.dataSize) {
            return false;
        }
        cursor = level.offset + level.dataSize;
    }
    // Moved only on success, and then by at least the header, so the caller's loop over the file
    // comes to an end.
    offset = cursor;
    return true;
}

}  // namespace

bool loadLowMipCache(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                     uint64_t size, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer, LowMipTextureMap& lowMipTextures,
                     uint64_t& byteCounter) {
    if (bytes == nullptr && size > 0) {
        return false;
    }

    // The whole file is checked before anything is created. An entry of a path that is
    // already loaded, by an earlier pack or earlier in this file, is passed over.
    std::vector<PlannedEntry> planned;
    std::unordered_set<std::string> plannedPaths;
    uint64_t offset = 0;
    while (offset < size) {
        PlannedEntry entry;
        if (!readEntry(bytes, size, offset, entry)) {
            return false;
        }
        // insert reports false in `second` for a path planned earlier in this file, so the first
        // entry of a path is the one kept.
        if (lowMipTextures.find(entry.path) == lowMipTextures.end() && plannedPaths.insert(entry.path).second) {
            planned.push_back(std::move(entry));
        }
    }
    // An empty file, or one whose paths are all loaded already, is a success without an upload
    // buffer being made.
    if (planned.empty()) {
        return true;
    }

    uploadBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(size));
    void* mapped = uploadBuffer != nullptr ? uploadBuffer->map() : nullptr;
    if (mapped == nullptr) {
        uploadBuffer.reset();
        return false;
    }
    // The whole file is copied, passed-over entries included, so that the planned offsets hold in
    // the buffer unchanged.
    std::memcpy(mapped, bytes, static_cast<size_t>(size));
    uploadBuffer->unmap();

    // Owns the textures until all of them exist. A failure part way frees those already made, with
    // the map, the counter and the command list still untouched.
    std::vector<std::unique_ptr<Texture>> created;
    created.reserve(planned.size());
    for (const PlannedEntry& entry : planned) {
        auto texture = std::make_unique<Texture>();
        texture->texture = device->createTexture(rhi::RenderTextureDesc::Texture2D(
            entry.width, entry.height, static_cast<uint32_t>(entry.levels.size()), entry.format));
        if (texture->texture == nullptr) {
            return false;
        }
        texture->format = static_cast<uint32_t>(entry.format);
        texture->width = entry.width;
        texture->height = entry.height;
        texture->mipmaps = static_cast<uint32_t>(entry.levels.size());
        for (const PlannedLevel& level : entry.levels) {
            texture->memorySize += level.dataSize;
        }
        created.push_back(std::move(texture));
    }

    std::vector<rhi::RenderTextureBarrier> barriers;
    barriers.reserve(created.size());
    for (const std::unique_ptr<Texture>& texture : created) {
        barriers.push_back({texture->texture.get(), rhi::RenderTextureLayout::COPY_DEST});
    }
    // The textures must be in the copy layout before the first copy is recorded, so one call moves
    // them together.
    commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, barriers.data(),
                          static_cast<uint32_t>(barriers.size()));
    for (size_t e = 0; e < planned.size(); e++) {
        const PlannedEntry& entry = planned[e];
        const uint32_t texelsPerBlockRow = entry.blockWidth;
        for (size_t i = 0; i < entry.levels.size(); i++) {
            const PlannedLevel& level = entry.levels[i];
            // The footprint takes the row length in texels: a pitch of 256 bytes with blocks of 16
            // bytes and 4 texels gives 256 / 16 * 4 = 64.
            const auto rowWidth = static_cast<uint32_t>(level.rowPitch / entry.bytesPerBlock * texelsPerBlockRow);
            commandList->copyTextureRegion(
                rhi::RenderTextureCopyLocation::Subresource(created[e]->texture.get(), static_cast<uint32_t>(i)),
                rhi::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), entry.format, level.width,
                                                                level.height, 1, rowWidth, level.offset));
        }
    }

    // `created` and `planned` run in parallel, so index e names the same entry in both. The size
    // is added first, as the next statement moves the texture away.
    for (size_t e = 0; e < planned.size(); e++) {
        byteCounter += created[e]->memorySize;
        lowMipTextures.emplace(std::move(planned[e].path), LowMipTexture{std::move(created[e]), false});
    }
    return true;
}

}  // namespace Prism
