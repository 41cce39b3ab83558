// Encodes rows of a render target into N64 pixels of the image's format and size (colour
// with the RDP dither of the image's most used pattern; depth as its 16-bit word), one
// thread per pixel (for 4-bit images the even pixel's thread writes the byte of both).
// DEPTH reads a depth target, with SAMPLE_COUNT above 1 its first sample.
// A target drawn at a resolution scale gives each N64 pixel a square of texels; the pixel
// takes the texel at the square's centre (for even scales, the one right and below it).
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

// The texel at the centre of the pixel's square, kept inside the texture.
uint2 centreTexel(uint2 pixel) {
    const float2 origin = float2(gConstants.scaledOriginX, gConstants.scaledOriginY);
    const float2 scale = float2(gConstants.resolutionScaleX, gConstants.resolutionScaleY);
    const float2 centre = origin + (float2(pixel) + 0.5) * scale;
    uint width, height;
#if DEPTH && SAMPLE_COUNT > 1
    uint samples;
    gInput.GetDimensions(width, height, samples);
#else
    uint levels;
    gInput.GetDimensions(0, width, height, levels);
#endif
    return uint2(clamp(floor(centre), 0.0, float2(width, height) - 1.0));
}

uint encodedPixel(uint2 pixel) {
    const uint2 texel = centreTexel(pixel);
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
    uint value = encodedPixel(pixel);
    if (siz == 0) {
        // A row of odd width holds width / 2 bytes: its last pixel has none, and writing
        // one would overwrite the next row's first byte.
        if ((id.x & 1) != 0 || id.x + 1 >= width) {
            return;
        }
        value = ((value & 0xF) << 4) | (encodedPixel(pixel + uint2(1, 0)) & 0xF);
    } else if (siz == 2) {
        value = swap16(value);
    } else if (siz == 3) {
        value = swap32(value);
    }
    gOutput[index] = value;
}
