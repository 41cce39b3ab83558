// The GPU-visible records the raster shaders read, as the renderer fills them. They live in
// their own namespace: the texture cache's RDPTile is the RDP's tile descriptor, the
// record here its 64-byte GPU form.
#pragma once

#include <cstdint>

namespace Prism::interop {

// Constant buffer FrParams (set 0, binding 1).
struct FrameParams {
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 0.0f;
};

// Structured buffer instanceRDPParams (set 0, binding 2): one per draw instance. The six
// convert factors are 9-bit fields, two to a word, which leaves room for the key widths.
struct RDPParams {
    float primColor[4] = {};
    float primLOD[2] = {};  // fraction, minimum level
    float primDepth[2] = {};
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    float keyWidth[3] = {};        // the key window's half width per channel, 4.8 fixed point as a float
    uint32_t convertK[3] = {};     // K0 | K1 << 16, K2 | K3 << 16, K4 | K5 << 16, each a signed 16-bit half
};

// Packs the six convert factors two to a word, each in a signed 16-bit half.
inline void packConvertK(const int32_t k[6], uint32_t packed[3]) {
    for (int i = 0; i < 3; i++) {
        packed[i] = (uint32_t(k[i * 2]) & 0xFFFFu) | ((uint32_t(k[i * 2 + 1]) & 0xFFFFu) << 16);
    }
}

// Structured buffer RDPTiles (set 0, binding 3).
struct RDPTile {
    int32_t fmt = 0;
    int32_t siz = 0;
    int32_t stride = 0;   // bytes per TMEM row
    int32_t address = 0;  // TMEM byte address
    int32_t palette = 0;
    int32_t masks = 0;  // mask width in texels (1 << mask), 0 without a mask
    int32_t maskt = 0;
    float shifts = 1.0f;  // coordinate scale of the tile shift
    float shiftt = 1.0f;
    float uls = 0.0f;  // 10.2 fixed point values as floats
    float ult = 0.0f;
    float lrs = 0.0f;
    float lrt = 0.0f;
    int32_t cms = 0;
    int32_t cmt = 0;
    uint32_t nativeSampler = 0;
};

// Structured buffer GPUTiles (set 0, binding 4).
struct GPUTile {
    float ulScale[2] = {1.0f, 1.0f};
    float tcScale[2] = {1.0f, 1.0f};
    uint32_t texelShift[2] = {};
    uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t textureIndex = 0;
    float textureDimensions[3] = {};
    uint32_t flags = 0;
};

// GPUTile flags the raster shaders read. A tile with neither image flag reads the raw TMEM
// bytes of its texture-array slot (a one-dimensional 8-bit texture) and decodes them. A
// tile copy's bits 0-2 are 7 XOR its palette flag, so it carries the replacement bit too:
// the tile-copy bit is tested first.
namespace GPUTileFlags {
enum : uint32_t {
    replacement = 1u << 1,  // a replacement image in the slot, sampled with the tile's sampler
    tileCopy = 1u << 2,     // a rendered tile copy in the slot, read texel by texel
    shiftHalf = 1u << 5,
};
}

// Structured buffer instanceRenderIndices (set 0, binding 5): one per pass entry.
struct RenderIndices {
    uint32_t instanceIndex = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    uint32_t highlightColor = 0;  // RGBA8, red in the top byte; 0 none
};

// Constant buffer FbParams (set 3, binding 0).
struct FramebufferParams {
    float resolution[2] = {};
    float resolutionScale[2] = {1.0f, 1.0f};
    float horizontalMisalignment = 0.0f;
};

// Push constants of the raster pipelines (vertex and pixel stages).
struct RasterParams {
    uint32_t renderIndex = 0;
    uint32_t padding[3] = {};
    float screenScale[2] = {1.0f, 1.0f};
    float screenOffset[2] = {};
};

static_assert(sizeof(FrameParams) == 12);
static_assert(sizeof(RDPParams) == 128);
static_assert(sizeof(RDPTile) == 64);
static_assert(sizeof(GPUTile) == 52);
static_assert(sizeof(RenderIndices) == 20);
static_assert(sizeof(FramebufferParams) == 20);
static_assert(sizeof(RasterParams) == 32);

}  // namespace Prism::interop
