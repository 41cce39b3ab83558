// Reinterprets a tile copy (a framebuffer's pixels as the GPU drew them) under another N64
// pixel size and format, as the RDP reads a framebuffer through a texture tile of a
// different format: each source pixel is encoded as the N64 value the framebuffer holds
// (dithered as its draws were), the bits are regrouped into pixels of the destination size
// (most significant first) and each is decoded as the destination format, through the
// palette when one is given.
#include "framebuffer_common.hlsli"

struct FbReinterpretCB {
    uint2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    // 0 none; otherwise the RDP's TLUT bits + 1: 0x8001 RGBA16 palette, 0xC001 IA16 palette.
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint2 ditherOffset;
    uint usesHDR;
};

[[vk::push_constant]] ConstantBuffer<FbReinterpretCB> gConstants;
Texture2D<float4> gInputColor : register(t1);
// The TMEM image holding the palette, one byte per texel; entry i at byte 0x800 + i * 8.
Texture1D<uint> gInputTLUT : register(t2);
RWTexture2D<float4> gOutput : register(u3);

#define TLUT_RGBA16 0x8001
#define TLUT_IA16 0xC001

// The N64 value of source pixel (x, y) in the source's size and format.
uint sourceValue(int2 pixel, int2 size) {
    const int2 texel = clamp(pixel, int2(0, 0), size - 1);
    const float4 color = gInputColor.Load(int3(texel, 0));
    const uint bits = 4u << gConstants.srcSiz;
    if (gConstants.srcFmt == FMT_DEPTH) {
        // Depth travels through colour targets as its 16-bit word.
        const uint word = encodeDepth16(colorToDepth(color));
        return bits >= 16 ? word : word >> (16 - bits);
    }
    const uint2 ditherPixel = uint2(texel) + gConstants.ditherOffset;
    const uint dither = ditherValue(ditherPixel, gConstants.ditherPattern, gConstants.ditherRandomSeed);
    return encodeColor(color, gConstants.srcFmt, gConstants.srcSiz, dither);
}

uint paletteEntry(uint index) {
    uint width;
    gInputTLUT.GetDimensions(width);
    const uint address = 0x800 + index * 8;
    if (address + 1 >= width) {
        return 0;
    }
    return ((gInputTLUT.Load(int2(int(address), 0)) & 0xFF) << 8) | (gInputTLUT.Load(int2(int(address + 1), 0)) & 0xFF);
}

float4 decodeRGBA16(uint v) {
    return float4(float((v >> 11) & 31) / 31.0, float((v >> 6) & 31) / 31.0, float((v >> 1) & 31) / 31.0,
                  float(v & 1));
}

float4 decodeIA16(uint v) {
    const float i = float((v >> 8) & 0xFF) / 255.0;
    return float4(i, i, i, float(v & 0xFF) / 255.0);
}

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (any(id.xy >= gConstants.resolution)) {
        return;
    }
    uint width, height;
    gInputColor.GetDimensions(width, height);
    const int2 size = int2(width, height);
    const uint srcBits = 4u << gConstants.srcSiz;
    const uint dstBits = 4u << gConstants.dstSiz;
    uint value = 0;
    if (dstBits <= srcBits) {
        // Several destination pixels per source pixel: this one's bits, the first the highest.
        const uint parts = srcBits / dstBits;
        const float position = (float(id.x) + 0.5) * gConstants.sampleScale;
        const int sourceX = int(floor(position));
        const uint part = min(uint(frac(position) * float(parts)), parts - 1);
        const uint word = sourceValue(int2(sourceX, int(id.y)), size);
        const uint shift = (parts - 1 - part) * dstBits;
        value = dstBits >= 32 ? word : (word >> shift) & ((1u << dstBits) - 1);
    } else {
        // Several source pixels per destination pixel, the first the highest.
        const uint parts = dstBits / srcBits;
        const int firstX = int(floor(float(id.x) * gConstants.sampleScale + 0.5));
        for (uint i = 0; i < parts; i++) {
            value = (value << srcBits) | sourceValue(int2(firstX + int(i), int(id.y)), size);
        }
    }

    float4 color;
    if (gConstants.tlutFormat == TLUT_RGBA16) {
        color = decodeRGBA16(paletteEntry(value & 0xFF));
    } else if (gConstants.tlutFormat == TLUT_IA16) {
        color = decodeIA16(paletteEntry(value & 0xFF));
    } else if (gConstants.tlutFormat != 0) {
        color = float4(0.0, 0.0, 0.0, 1.0);
    } else if (gConstants.dstFmt == FMT_DEPTH) {
        color = depthToColor(decodeDepth16(value));
    } else {
        color = decodeColor(value, gConstants.dstFmt, gConstants.dstSiz);
    }
    gOutput[id.xy] = color;
}
