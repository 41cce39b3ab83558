// Averages the luminance histogram (without its black bin) into the average-luminance
// image, moving the stored value toward the new average by 1 - exp(-timeDelta * tau).
#include "luminance.hlsli"

struct HistogramAverageCB {
    uint pixelCount;
    float minLuminance;    // log2, as the histogram was built with
    float luminanceRange;  // log2 range
    float timeDelta;
    float tau;
};

[[vk::push_constant]] ConstantBuffer<HistogramAverageCB> gConstants;
ByteAddressBuffer LuminanceHistogram : register(t1);
RWTexture2D<float> LuminanceOutput : register(u2);  // R32_FLOAT (read here)

groupshared float gWeighted[kHistogramBins];

[numthreads(8, 8, 1)]
void CSMain(uint index : SV_GroupIndex) {
    const uint count = LuminanceHistogram.Load(index * 4);
    gWeighted[index] = float(count) * float(index);
    GroupMemoryBarrierWithGroupSync();
    [unroll] for (uint stride = kHistogramBins / 2; stride > 0; stride >>= 1) {
        if (index < stride) {
            gWeighted[index] += gWeighted[index + stride];
        }
        GroupMemoryBarrierWithGroupSync();
    }
    if (index == 0) {
        // `count` is the black bin here.
        const float litPixels = max(float(gConstants.pixelCount) - float(count), 1.0);
        const float weightedLogAverage = gWeighted[0] / litPixels - 1.0;
        const float average =
            exp2(weightedLogAverage / 62.0 * gConstants.luminanceRange + gConstants.minLuminance);
        const float previous = LuminanceOutput[uint2(0, 0)];
        const float adapted = previous + (average - previous) * (1.0 - exp(-gConstants.timeDelta * gConstants.tau));
        LuminanceOutput[uint2(0, 0)] = adapted;
    }
}
