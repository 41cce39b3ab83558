// Framebuffer operations: the GPU steps that move pixels between RDRAM, the render targets
// and textures between the draws of framebuffer pairs (drawing RDRAM changes into a target,
// copying a target's rectangle into a tile copy, reinterpreting a tile copy under another
// pixel size or format), and the records of TMEM loads that read framebuffers, which decide
// when a draw samples a tile copy instead of TMEM.
//
// TMEM addresses here are 64-bit TMEM words, 0 to 511; the upper half (palettes and the
// second half of 32-bit RGBA texels) starts at word 256.
#pragma once

#include "rhi/rhi.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Prism {

struct Framebuffer;

// The rectangle of a framebuffer that a TMEM load reads. Hashed as its 32 raw bytes, so the
// spare bytes stay zero.
struct TileRegion {
    uint32_t address = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    uint8_t spare[2] = {0, 0};
    // Pixels of the framebuffer; right and bottom exclusive.
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    // Pixels per row of the load.
    uint32_t lineWidth = 0;
    // The framebuffer's most used RDP RGB dither mode.
    uint32_t ditherPattern = 0;

    bool isValid() const { return left < right && top < bottom; }
    // XXH3-64 (seed 0) of the 32 bytes.
    uint64_t hash() const;
};

static_assert(sizeof(TileRegion) == 32);

// The rectangle of `framebuffer` that the RDRAM bytes [start, end) cover, for a load of
// `width` pixels per row and `rows` rows (0: taken from the range). None when the range
// does not map onto whole pixels and rows of the image, misses it, or the image has no
// bytes per row.
std::optional<TileRegion> computeTileRegion(const Framebuffer& framebuffer, uint32_t start, uint32_t end,
                                            uint32_t width, uint32_t rows);

// One framebuffer operation. `type` says which fields count:
//   WriteChanges (1): address, tileId (the scratch texture holding the decoded changes);
//   CreateTileCopy (2): address (the framebuffer to copy from), tileId, region;
//   ReinterpretTile (3): srcTileId .. tlutType.
struct FramebufferOperation {
    static constexpr uint32_t kWriteChanges = 1;
    static constexpr uint32_t kCreateTileCopy = 2;
    static constexpr uint32_t kReinterpretTile = 3;

    uint32_t type = 0;
    uint32_t address = 0;
    uint64_t tileId = 0;
    TileRegion region;
    uint64_t srcTileId = 0;
    uint8_t srcSiz = 0;
    uint8_t srcFmt = 0;
    uint64_t dstTileId = 0;
    uint8_t dstSiz = 0;
    uint8_t dstFmt = 0;
    uint8_t ulScaleS = 1;
    uint8_t ulScaleT = 1;
    uint32_t texelShift[2] = {0, 0};
    uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // 0 for none.
    uint64_t tlutHash = 0;
    // The RDP other-mode TLUT bits: 0 none, 0x8000 RGBA16, 0xC000 IA16.
    uint32_t tlutType = 0;
};

FramebufferOperation makeWriteChangesOperation(uint32_t address, uint64_t scratchId);
FramebufferOperation makeTileCopyOperation(uint64_t tileId, const TileRegion& region);
FramebufferOperation makeReinterpretOperation(uint64_t srcTileId, uint8_t srcSiz, uint8_t srcFmt, uint64_t dstTileId,
                                              uint8_t dstSiz, uint8_t dstFmt, uint8_t ulScaleS, uint8_t ulScaleT,
                                              const uint32_t texelShift[2], const uint32_t texelMask[2],
                                              uint64_t tlutHash, uint32_t tlutType);

// A GPU copy of a framebuffer rectangle (or a reinterpretation of one) that draws sample in
// place of TMEM.
struct TileCopy {
    uint64_t id = 0;
    std::unique_ptr<rhi::RenderTexture> texture;
    // Multiples of 32; they only grow.
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    // RDRAM address of the source framebuffer.
    uint32_t address = 0;
    // The copied rectangle in scaled render-target pixels.
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // The store's frame index when the id was last handed out.
    uint64_t lastUsedFrame = 0;
    uint8_t ulScaleS = 1;
    uint8_t ulScaleT = 1;
    uint32_t texelShift[2] = {0, 0};
    uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t ditherOffset[2] = {0, 0};
    uint32_t ditherPattern = 0;
    // Source pixels per destination pixel, horizontally, of a reinterpretation.
    float sampleScale = 1.0f;
    // The preparation created or grew the source's colour (depth) target, which must be
    // filled from RDRAM first.
    bool colorTargetNew = false;
    bool depthTargetNew = false;
    // `texture` is new and needs its first layout transition.
    bool textureCreated = false;
    // The preparation failed; the operation does nothing.
    bool invalid = false;
    // `texture` as the only colour attachment.
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;

    TileCopy() = default;
    TileCopy(const TileCopy&) = delete;
    TileCopy& operator=(const TileCopy&) = delete;
    TileCopy(TileCopy&&) = default;
    TileCopy& operator=(TileCopy&&) = default;
};

// A TMEM range that a load filled from a framebuffer's bytes.
struct TmemLoad {
    // TMEM words, end exclusive.
    uint32_t start = 0;
    uint32_t end = 0;
    // Only `address` is set (the rest zero) until a tile copy is assigned.
    TileRegion region;
    // 0 for none.
    uint64_t tileId = 0;
    // The load read bytes the GPU drew during the current frame.
    bool drawnThisFrame = false;
};

// What a draw's tile gets from the recorded loads.
struct TileCopySource {
    // 0: no tile copy serves the tile.
    uint64_t tileId = 0;
    // Texels.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lineWidth = 0;
    // The source framebuffer's.
    uint8_t siz = 0;
    uint8_t fmt = 0;
    bool needsReinterpret = false;
    bool readsDrawnFramebuffer = false;
};

}  // namespace Prism
