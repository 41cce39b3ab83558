// The records and resources every raster shader shares: the draw's key, its RDP constants
// and tiles, the frame and pass constants, the 18 samplers and the texture arrays.
//
// Register numbers are bindings and spaces are set indices. Every structured record is
// made of 32-bit scalars and 2- or 4-vectors at aligned offsets, so the layouts equal the
// renderer's tightly packed CPU records.

#ifndef RASTER_COMMON_HLSLI
#define RASTER_COMMON_HLSLI

typedef uint RenderFlags;

struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    RenderFlags flags;
};

struct RDPParams {
    float4 primColor;
    float2 primLOD;  // fraction, minimum level
    float2 primDepth;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    float keyCenterR;
    float keyCenterG;
    float keyCenterB;
    float keyScaleR;
    float keyScaleG;
    float keyScaleB;
    float keyWidthR;  // the key window's half width, 4.8 fixed point as a float
    float keyWidthG;
    float keyWidthB;
    uint convertK01;  // two convert factors a word, each a signed 16-bit half, the first low
    uint convertK23;
    uint convertK45;
};

// The low (first) or high (second) convert factor of a packed word.
int convertFactor(uint packed, bool second) {
    return int(second ? packed : (packed << 16)) >> 16;
}

struct RDPTile {
    int fmt;
    int siz;
    int stride;   // bytes per TMEM row
    int address;  // TMEM byte address
    int palette;
    int masks;    // mask width in texels, 0 without a mask
    int maskt;
    float shifts;  // coordinate scale of the tile shift
    float shiftt;
    float uls;  // 10.2 fixed point as floats
    float ult;
    float lrs;
    float lrt;
    int cms;
    int cmt;
    uint nativeSampler;
};

// Scalars only: the record is 52 bytes, not a multiple of a vector's alignment.
struct GPUTile {
    float ulScaleS;
    float ulScaleT;
    float tcScaleS;
    float tcScaleT;
    uint texelShiftS;
    uint texelShiftT;
    uint texelMaskS;
    uint texelMaskT;
    uint textureIndex;
    float textureWidth;
    float textureHeight;
    float textureDepth;
    uint flags;
};

struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

// A tile's records as a vertex stage hands them to the pixel stage (flat), in vectors of the
// fields' own types: three of signed fields, two of unsigned ones and three of floats. The
// GPU record's scale and depth fields, which no pixel reads, stay out.
static const uint FLAT_TILE_INTS = 3;
static const uint FLAT_TILE_UINTS = 2;
static const uint FLAT_TILE_FLOATS = 3;

void flattenTile(RDPTile t, GPUTile g, out int4 i0, out int4 i1, out int4 i2, out uint4 u0, out uint4 u1,
                 out float4 f0, out float4 f1, out float4 f2) {
    i0 = int4(t.fmt, t.siz, t.stride, t.address);
    i1 = int4(t.palette, t.masks, t.maskt, t.cms);
    i2 = int4(t.cmt, 0, 0, 0);
    u0 = uint4(t.nativeSampler, g.textureIndex, g.flags, 0u);
    u1 = uint4(g.texelShiftS, g.texelShiftT, g.texelMaskS, g.texelMaskT);
    f0 = float4(t.shifts, t.shiftt, t.uls, t.ult);
    f1 = float4(t.lrs, t.lrt, g.tcScaleS, g.tcScaleT);
    f2 = float4(g.textureWidth, g.textureHeight, 0.0, 0.0);
}

RDPTile flatRDPTile(int4 i0, int4 i1, int4 i2, uint4 u0, float4 f0, float4 f1) {
    RDPTile t;
    t.fmt = i0.x;
    t.siz = i0.y;
    t.stride = i0.z;
    t.address = i0.w;
    t.palette = i1.x;
    t.masks = i1.y;
    t.maskt = i1.z;
    t.cms = i1.w;
    t.cmt = i2.x;
    t.nativeSampler = u0.x;
    t.shifts = f0.x;
    t.shiftt = f0.y;
    t.uls = f0.z;
    t.ult = f0.w;
    t.lrs = f1.x;
    t.lrt = f1.y;
    return t;
}

GPUTile flatGPUTile(uint4 u0, uint4 u1, float4 f1, float4 f2) {
    GPUTile g;
    g.ulScaleS = 0.0;
    g.ulScaleT = 0.0;
    g.tcScaleS = f1.z;
    g.tcScaleT = f1.w;
    g.texelShiftS = u1.x;
    g.texelShiftT = u1.y;
    g.texelMaskS = u1.z;
    g.texelMaskT = u1.w;
    g.textureIndex = u0.y;
    g.textureWidth = f2.x;
    g.textureHeight = f2.y;
    g.textureDepth = 0.0;
    g.flags = u0.z;
    return g;
}

// A draw's RDP constants as a vertex stage hands them to the pixel stage (flat): the colours,
// the level-of-detail values and the key in seven float vectors, the packed convert factors
// the pixels read in a word of their own. The primitive depth, which only vertices read,
// stays out.
static const uint FLAT_PARAM_FLOATS = 7;

void flattenParams(RDPParams p, out float4 f[FLAT_PARAM_FLOATS], out uint convertK45) {
    f[0] = p.primColor;
    f[1] = p.envColor;
    f[2] = p.fogColor;
    f[3] = p.blendColor;
    f[4] = float4(p.primLOD, p.keyCenterR, p.keyCenterG);
    f[5] = float4(p.keyCenterB, p.keyScaleR, p.keyScaleG, p.keyScaleB);
    f[6] = float4(p.keyWidthR, p.keyWidthG, p.keyWidthB, 0.0);
    convertK45 = p.convertK45;
}

RDPParams flatRDPParams(float4 f[FLAT_PARAM_FLOATS], uint convertK45) {
    RDPParams p;
    p.primColor = f[0];
    p.envColor = f[1];
    p.fogColor = f[2];
    p.blendColor = f[3];
    p.primLOD = f[4].xy;
    p.primDepth = float2(0.0, 0.0);
    p.keyCenterR = f[4].z;
    p.keyCenterG = f[4].w;
    p.keyCenterB = f[5].x;
    p.keyScaleR = f[5].y;
    p.keyScaleG = f[5].z;
    p.keyScaleB = f[5].w;
    p.keyWidthR = f[6].x;
    p.keyWidthG = f[6].y;
    p.keyWidthB = f[6].z;
    p.convertK01 = 0u;
    p.convertK23 = 0u;
    p.convertK45 = convertK45;
    return p;
}

struct FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
};

struct FramebufferParams {
    float2 resolution;
    float2 resolutionScale;
    float horizontalMisalignment;
};

struct RasterParams {
    uint renderIndex;
    uint padding0;
    uint padding1;
    uint padding2;
    float2 screenScale;
    float2 screenOffset;
};

// GPUTile flags the raster shaders read. A tile copy sets bits 0-2 to 7 XOR its palette
// flag, so its replacement bit is set as well: the tile-copy bit decides.
static const uint GPUTILE_TILE_COPY = 0x4;        // a rendered tile copy in gTextures
static const uint GPUTILE_REPLACEMENT = 0x2;      // a replacement image in gTextures (without the tile-copy bit)
static const uint GPUTILE_SHIFT_HALF = 0x20;      // the replacement is sampled half a texel later

[[vk::push_constant]] ConstantBuffer<RasterParams> gRasterParams;

ConstantBuffer<FrameParams> FrParams : register(b1, space0);
StructuredBuffer<RDPParams> instanceRDPParams : register(t2, space0);
StructuredBuffer<RDPTile> RDPTiles : register(t3, space0);
StructuredBuffer<GPUTile> GPUTiles : register(t4, space0);
StructuredBuffer<RenderIndices> instanceRenderIndices : register(t5, space0);
StructuredBuffer<RenderParams> DynamicRenderParams : register(t6, space0);

SamplerState gLinearWrapWrapSampler : register(s7, space0);
SamplerState gLinearWrapMirrorSampler : register(s8, space0);
SamplerState gLinearWrapClampSampler : register(s9, space0);
SamplerState gLinearMirrorWrapSampler : register(s10, space0);
SamplerState gLinearMirrorMirrorSampler : register(s11, space0);
SamplerState gLinearMirrorClampSampler : register(s12, space0);
SamplerState gLinearClampWrapSampler : register(s13, space0);
SamplerState gLinearClampMirrorSampler : register(s14, space0);
SamplerState gLinearClampClampSampler : register(s15, space0);
SamplerState gNearestWrapWrapSampler : register(s16, space0);
SamplerState gNearestWrapMirrorSampler : register(s17, space0);
SamplerState gNearestWrapClampSampler : register(s18, space0);
SamplerState gNearestMirrorWrapSampler : register(s19, space0);
SamplerState gNearestMirrorMirrorSampler : register(s20, space0);
SamplerState gNearestMirrorClampSampler : register(s21, space0);
SamplerState gNearestClampWrapSampler : register(s22, space0);
SamplerState gNearestClampMirrorSampler : register(s23, space0);
SamplerState gNearestClampClampSampler : register(s24, space0);

// One texture array bound twice: images as 2-D textures, raw TMEM bytes as 1-D ones. Its
// size follows the device: 8192 slots with descriptor indexing, a compact array that fits
// every device's limits without it.
#ifndef TEXTURE_ARRAY_SIZE
#define TEXTURE_ARRAY_SIZE 8192
#endif
Texture2D<float4> gTextures[TEXTURE_ARRAY_SIZE] : register(t0, space1);
Texture1D<uint> gTMEM[TEXTURE_ARRAY_SIZE] : register(t0, space2);

ConstantBuffer<FramebufferParams> FbParams : register(b0, space3);

// A 32-bit integer hash (xor-shift-multiply), the source of every noise value.
uint hashUint(uint x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Noise of one pixel in one frame, 0 to 1 in steps of 1/255. `salt` tells noise sources
// of the same pixel apart.
float pixelNoise(uint2 pixel, uint frame, uint salt) {
    const uint h = hashUint(pixel.x ^ hashUint(pixel.y ^ hashUint(frame ^ hashUint(salt))));
    return float(h & 0xFFu) / 255.0;
}

#endif
