// Push-constant blocks of the fixed shaders, as the passes that bind them fill them.
#pragma once

#include <cstdint>

namespace Prism {

// Push constants reach a shader as raw bytes, so the order, width and type of the members must
// match the shader's own block. The structs here hold nothing but 4-byte scalars, which leaves no
// padding: a block's size is the sum of its members, here 4 x 4 = 16 bytes.
struct BicubicCB {
    uint32_t InputResolution[2];
    uint32_t OutputResolution[2];
};

struct BoxFilterCB {
    // Signed, so a braced initialiser needs an explicit conversion from unsigned sizes held in
    // variables.
    int32_t Resolution[2];
    int32_t ResolutionScale[2];
    int32_t Misalignment[2];
};

struct FbCommonCB {
    uint32_t offset[2];
    uint32_t resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    // A 32-bit flag rather than a bool, which is normally one byte in C++ and would not fill the
    // 4-byte slot.
    uint32_t usesHDR;
    // Where the image's N64 pixels lie in the texture a write-back reads: pixel (x, y)
    // covers the texels from scaledOrigin + (x, y) x resolutionScale on, one scale-sized
    // square. Passes that move unscaled images leave them at (1, 1) and (0, 0).
    float resolutionScale[2];
    float scaledOrigin[2];
};

struct FbReinterpretCB {
    uint32_t resolution[2];
    float sampleScale;
    // siz comes before fmt here, the reverse of FbCommonCB. Both are uint32_t, so a positional
    // initialiser that swaps them still compiles.
    uint32_t srcSiz;
    uint32_t srcFmt;
    uint32_t dstSiz;
    uint32_t dstFmt;
    uint32_t tlutFormat;
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    uint32_t ditherOffset[2];
    uint32_t usesHDR;
};

struct TextureCB {
    uint32_t TextureSize[2];
    float TexelSize[2];
};

struct HistogramAverageCB {
    uint32_t pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
};

struct HistogramSetCB {
    float luminanceValue;
};

struct LuminanceHistogramCB {
    uint32_t inputWidth;
    uint32_t inputHeight;
    float minLuminance;
    // The reciprocal, where HistogramAverageCB takes the range itself: a range of 8 is 0.125 here
    // and 8 there.
    float oneOverLuminanceRange;
};

struct RSPModifyCB {
    uint32_t modifyCount;
};

struct RSPProcessCB {
    uint32_t vertexStart;
    uint32_t vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

struct RSPSmoothNormalCB {
    uint32_t indexStart;
    uint32_t indexCount;
};

struct RSPWorldCB {
    uint32_t vertexStart;
    uint32_t vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

struct TextureCopyCB {
    float uvScroll[2];
    float uvScale[2];
};

struct TextureDecodeCB {
    uint32_t Resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t address;
    uint32_t stride;
    uint32_t tlut;
    uint32_t palette;
};

struct VideoInterfaceCB {
    float videoResolution[2];
    float textureResolution[2];
    float gamma;
};

struct FbChangesDrawCommonCB {
    uint32_t Resolution[2];
};

struct RenderTargetCopyCB {
    uint32_t usesHDR;
};

struct RSPVertexTestZCB {
    float resolutionScale[2];
    uint32_t vertexIndex;
    uint32_t srcIndexStart;
    uint32_t dstIndexStart;
    uint32_t indexCount;
};

// These checks catch a member added, dropped or resized, but not two of equal size swapped.
// FbCommonCB, for example, is nine uint32_t and four floats: 36 + 16 = 52 bytes, the largest size
// here and well within the 128 bytes of push constants Vulkan guarantees.
static_assert(sizeof(BicubicCB) == 16);
static_assert(sizeof(BoxFilterCB) == 24);
static_assert(sizeof(FbCommonCB) == 52);
static_assert(sizeof(FbReinterpretCB) == 52);
static_assert(sizeof(TextureCB) == 16);
static_assert(sizeof(HistogramAverageCB) == 20);
static_assert(sizeof(HistogramSetCB) == 4);
static_assert(sizeof(LuminanceHistogramCB) == 16);
static_assert(sizeof(RSPModifyCB) == 4);
static_assert(sizeof(RSPProcessCB) == 16);
static_assert(sizeof(RSPSmoothNormalCB) == 8);
static_assert(sizeof(RSPWorldCB) == 16);
static_assert(sizeof(TextureCopyCB) == 16);
static_assert(sizeof(TextureDecodeCB) == 32);
static_assert(sizeof(VideoInterfaceCB) == 20);
static_assert(sizeof(FbChangesDrawCommonCB) == 8);
static_assert(sizeof(RenderTargetCopyCB) == 4);
static_assert(sizeof(RSPVertexTestZCB) == 24);

}  // namespace Prism
