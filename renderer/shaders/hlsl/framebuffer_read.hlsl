// Encodes rows of a render target into N64 pixels of the image's format and size (colour
// with the RDP dither of the image's most used pattern; depth as its 16-bit word), one
// thread per pixel (for 4-bit images the even pixel's thread writes both of its byte).
// DEPTH reads a depth target, with SAMPLE_COUNT above 1 its first sample.
#include "framebuffer_common.hlsli"

[[vk::push_constant]] ConstantBuffer<FbCommonCB> gConstants;
RWBuffer<uint> gOutput : register(u1);
#if DEPTH && SAMPLE_COUNT > 1
Texture2DMS<float> gInput : register(t0, space1);
#elif DEPTH
Texture2D<float> gInput : register(t0, space1);
#else
Texture2D<float4> gInput : register(t0, space1);
#endif

uint encodedPixel(uint2 pixel, uint2 texel) {
#if DEPTH
#if SAMPLE_COUNT > 1
    return encodeDepth16(gInput.Load(int2(texel), 0));
#else
    return encodeDepth16(gInput.Load(int3(texel, 0)));
#endif
#else
    const uint dither = ditherValue(pixel, gConstants.ditherPattern, gConstants.ditherRandomSeed);
    return encodeColor(gInput.Load(int3(texel, 0)), gConstants.fmt, gConstants.siz, dither);
#endif
}

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (any(id.xy >= gConstants.resolution)) {
        return;
    }
    const uint siz = gConstants.siz;
    const uint width = gConstants.resolution.x;
    const uint2 pixel = uint2(id.x, id.y + gConstants.offset.y);
    const uint index = elementIndex(pixel.x, pixel.y, width, siz);
    uint value = encodedPixel(pixel, pixel);
    if (siz == 0) {
        if ((id.x & 1) != 0) {
            return;
        }
        const uint second = id.x + 1 < width ? encodedPixel(pixel + uint2(1, 0), pixel + uint2(1, 0)) : 0;
        value = ((value & 0xF) << 4) | (second & 0xF);
    } else if (siz == 2) {
        value = swap16(value);
    } else if (siz == 3) {
        value = swap32(value);
    }
    gOutput[index] = value;
}
