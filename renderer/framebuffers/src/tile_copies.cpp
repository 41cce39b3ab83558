/*
 * Builds the records of pending framebuffer work and hands out the ids of tile copies. A request
 * for a region first looks in the framebuffer's own cache; on a miss it takes a free or new id,
 * queues the copy operation and remembers the id. Both steps depend on the current frame index: a
 * copy already used this frame is not handed out again for another region, and the cache lasts
 * only for one frame and one write sequence.
 */
#include "prism/framebuffers/framebuffer_store.h"

#include <algorithm>

namespace Prism {

namespace {

uint32_t roundUp32(uint32_t value) {
    // Gives the next multiple of 32: 33 becomes 64, while 0 and 32 stay as they are.
    return uint32_t((uint64_t(value) + 31) & ~uint64_t(31));
}

}  // namespace

FramebufferOperation makeWriteChangesOperation(uint32_t address, uint64_t scratchId) {
    FramebufferOperation operation;
    operation.type = FramebufferOperation::kWriteChanges;
    operation.address = address;
    operation.tileId = scratchId;
    return operation;
}

FramebufferOperation makeTileCopyOperation(uint64_t tileId, const TileRegion& region) {
    FramebufferOperation operation;
    operation.type = FramebufferOperation::kCreateTileCopy;
    operation.address = region.address;
    operation.tileId = tileId;
    operation.region = region;
    return operation;
}

FramebufferOperation makeReinterpretOperation(uint64_t srcTileId, uint8_t srcSiz, uint8_t srcFmt, uint64_t dstTileId,
                                              uint8_t dstSiz, uint8_t dstFmt, uint8_t ulScaleS, uint8_t ulScaleT,
                                              const uint32_t texelShift[2], const uint32_t texelMask[2],
                                              uint64_t tlutHash, uint32_t tlutType) {
    FramebufferOperation operation;
    operation.type = FramebufferOperation::kReinterpretTile;
    operation.srcTileId = srcTileId;
    operation.srcSiz = srcSiz;
    operation.srcFmt = srcFmt;
    operation.dstTileId = dstTileId;
    operation.dstSiz = dstSiz;
    operation.dstFmt = dstFmt;
    operation.ulScaleS = ulScaleS;
    operation.ulScaleT = ulScaleT;
    operation.texelShift[0] = texelShift[0];
    operation.texelShift[1] = texelShift[1];
    operation.texelMask[0] = texelMask[0];
    operation.texelMask[1] = texelMask[1];
    operation.tlutHash = tlutHash;
    operation.tlutType = tlutType;
    return operation;
}

FramebufferStore::~FramebufferStore() {
    tmemLoads.clear();
    reinterpretSets.clear();
    dummyTLUT.reset();
    reinterpretCache.clear();
    // This drops each copy's framebuffer handle and texture before the framebuffers themselves go.
    clearTileCopies();
    framebuffers.clear();
}

uint64_t FramebufferStore::findOrCreateTileCopy(uint32_t width, uint32_t height) {
    const uint32_t roundedWidth = roundUp32(width);
    const uint32_t roundedHeight = roundUp32(height);
    uint64_t largestId = 0;
    TileCopy* reused = nullptr;
    for (auto& [id, copy] : tileCopies) {
        largestId = std::max(largestId, id);
        // The display-list thread's records get no texture unless it renders pairs itself:
        // theirs counts as the size last asked for, so that a copy of the same size next
        // frame takes the same id and the workload thread's record of it (and its texture)
        // serves again instead of a new one every frame.
        const uint32_t textureWidth = copy.texture != nullptr ? copy.textureWidth : roundUp32(copy.width);
        const uint32_t textureHeight = copy.texture != nullptr ? copy.textureHeight : roundUp32(copy.height);
        // The first fitting copy is taken, and skipping those used this frame keeps two regions of
        // one frame from sharing a copy. Sizes are compared after rounding: a record without a
        // texture, last asked for at 60x30, serves a request for 64x32.
        if (reused == nullptr && copy.lastUsedFrame != frameIndex && textureWidth == roundedWidth &&
            textureHeight == roundedHeight) {
            reused = &copy;
        }
    }
    if (reused == nullptr) {
        // Ids start at 1, which leaves 0 free for the results of findTileCopySource that name no
        // copy.
        const uint64_t id = largestId + 1;
        reused = &tileCopies[id];
        reused->id = id;
    }
    reused->width = width;
    reused->height = height;
    reused->lastUsedFrame = frameIndex;
    return reused->id;
}

uint64_t FramebufferStore::assignRegionTileCopy(Framebuffer& framebuffer, const TileRegion& region,
                                                const std::vector<TmemLoad*>& newLoads,
                                                std::vector<FramebufferOperation>& pendingOperations) {
    // A cached copy stands for the framebuffer's contents at one moment, so a new frame or a
    // changed write sequence empties the cache and the next request copies again.
    if (framebuffer.tileRegionCacheFrame != frameIndex ||
        framebuffer.tileRegionCacheSequence != framebuffer.writeSequence) {
        framebuffer.tileRegionCache.clear();
        framebuffer.tileRegionCacheFrame = frameIndex;
        framebuffer.tileRegionCacheSequence = framebuffer.writeSequence;
    }
    const uint64_t hash = region.hash();
    uint64_t id;
    auto cached = framebuffer.tileRegionCache.find(hash);
    if (cached != framebuffer.tileRegionCache.end()) {
        id = cached->second;
    } else {
        // The unsigned differences need right above left and bottom above top, which
        // computeTileRegion guarantees for what it returns.
        id = findOrCreateTileCopy(region.right - region.left, region.bottom - region.top);
        pendingOperations.push_back(makeTileCopyOperation(id, region));
        framebuffer.tileRegionCache.emplace(hash, id);
    }
    // This runs on a cache hit too, since each new load must name its copy and region for
    // findTileCopySource to match it.
    for (TmemLoad* load : newLoads) {
        load->region = region;
        load->tileId = id;
    }
    return id;
}

TileCopy* FramebufferStore::findTileCopy(uint64_t id) {
    auto it = tileCopies.find(id);
    return it != tileCopies.end() ? &it->second : nullptr;
}

void FramebufferStore::clearTileCopies() {
    for (auto& [id, copy] : tileCopies) {
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    tileCopies.clear();
}

}  // namespace Prism
