// Decodes uploaded N64 pixels into a scratch image (colour, or depth for depth images) and
// marks the pixels to draw in its change mask: every pixel, or with COMPARE only those whose
// bytes differ from the previous upload, each counted once in gOutputCount.
// A 4-bit row of odd width holds width / 2 bytes, so its last pixel has none (write-backs
// leave it out as well): it is never drawn nor counted, and the target keeps its texel.
#include "framebuffer_common.hlsli"

[[vk::push_constant]] ConstantBuffer<FbCommonCB> gConstants;
Buffer<uint> gNewInput : register(t1);
#if COMPARE
Buffer<uint> gCurInput : register(t2);
RWStructuredBuffer<uint> gOutputCount : register(u3);
#endif
RWTexture2D<float4> gOutputChangeColor : register(u0, space1);
RWTexture2D<float4> gOutputChangeDepth : register(u1, space1);
RWTexture2D<uint> gOutputChangeBoolean : register(u2, space1);

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (any(id.xy >= gConstants.resolution)) {
        return;
    }
    const uint siz = gConstants.siz;
    if (siz == 0 && id.x >= (gConstants.resolution.x & ~1u)) {
        gOutputChangeBoolean[id.xy] = 0;
        return;
    }
    const uint index = elementIndex(id.x, id.y, gConstants.resolution.x, siz);
    const uint value = pixelValue(gNewInput[index], id.x, siz);
#if COMPARE
    if (value == pixelValue(gCurInput[index], id.x, siz)) {
        gOutputChangeBoolean[id.xy] = 0;
        return;
    }
    InterlockedAdd(gOutputCount[0], 1);
#endif
    if (gConstants.fmt == FMT_DEPTH) {
        gOutputChangeDepth[id.xy] = float4(decodeDepth16(value), 0.0, 0.0, 1.0);
    } else {
        gOutputChangeColor[id.xy] = decodeColor(value, gConstants.fmt, siz);
    }
    gOutputChangeBoolean[id.xy] = 1;
}
