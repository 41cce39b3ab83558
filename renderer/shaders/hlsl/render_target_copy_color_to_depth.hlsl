// Copies a colour render target into a depth target (see depth_encoding.hlsli), passing
// the colour through. SAMPLE_COUNT above 1 reads each sample of a multisampled input.
#include "depth_encoding.hlsli"

struct RenderTargetCopyCB {
    uint usesHDR;
};

struct PSOutput {
    float4 color : SV_Target0;
    float depth : SV_Depth;
};

[[vk::push_constant]] ConstantBuffer<RenderTargetCopyCB> gConstants;

#if SAMPLE_COUNT > 1
Texture2DMS<float4, SAMPLE_COUNT> gInput : register(t1);

PSOutput PSMain(float4 position : SV_Position, uint sampleIndex : SV_SampleIndex) {
    const float4 color = gInput.Load(int2(position.xy), sampleIndex);
#else
Texture2D<float4> gInput : register(t1);

PSOutput PSMain(float4 position : SV_Position) {
    const float4 color = gInput.Load(int3(int2(position.xy), 0));
#endif
    PSOutput output;
    output.color = color;
    output.depth = colorToDepth(color);
    return output;
}
