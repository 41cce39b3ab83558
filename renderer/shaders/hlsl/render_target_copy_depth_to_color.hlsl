// Copies a depth render target into a colour target (see depth_encoding.hlsli).
// SAMPLE_COUNT above 1 reads each sample of a multisampled input.
#include "depth_encoding.hlsli"

#if SAMPLE_COUNT > 1
Texture2DMS<float, SAMPLE_COUNT> gInput : register(t1);

float4 PSMain(float4 position : SV_Position, uint sampleIndex : SV_SampleIndex) : SV_Target {
    return depthToColor(gInput.Load(int2(position.xy), sampleIndex));
}
#else
Texture2D<float> gInput : register(t1);

float4 PSMain(float4 position : SV_Position) : SV_Target {
    return depthToColor(gInput.Load(int3(int2(position.xy), 0)));
}
#endif
