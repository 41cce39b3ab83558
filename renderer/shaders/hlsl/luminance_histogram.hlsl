// Counts the pixels of an HDR image into the luminance histogram.
#include "luminance.hlsli"

struct LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;           // log2 of the darkest counted luminance
    float oneOverLuminanceRange;  // 1 / the log2 range the bins cover
};

[[vk::push_constant]] ConstantBuffer<LuminanceHistogramCB> gConstants;
Texture2D<float4> HDRTexture : register(t1);
RWByteAddressBuffer LuminanceHistogram : register(u2);

groupshared uint gBins[kHistogramBins];

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID, uint index : SV_GroupIndex) {
    gBins[index] = 0;
    GroupMemoryBarrierWithGroupSync();
    if (id.x < gConstants.inputWidth && id.y < gConstants.inputHeight) {
        const float3 color = HDRTexture.Load(int3(id.xy, 0)).rgb;
        uint previous;
        InterlockedAdd(gBins[luminanceBin(color, gConstants.minLuminance, gConstants.oneOverLuminanceRange)], 1,
                       previous);
    }
    GroupMemoryBarrierWithGroupSync();
    uint previous;
    LuminanceHistogram.InterlockedAdd(index * 4, gBins[index], previous);
}
