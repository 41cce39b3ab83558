// Draws uploaded framebuffer depth into a depth target where the change mask is set, and the
// same depth as a colour (see depth_encoding.hlsli) into the colour target.
#include "depth_encoding.hlsli"

struct FbChangesDrawCommonCB {
    uint2 Resolution;
};

struct PSOutput {
    float4 color : SV_Target0;
    float depth : SV_Depth;
};

[[vk::push_constant]] ConstantBuffer<FbChangesDrawCommonCB> gConstants;
Texture2D<float> gDepth : register(t2);
Texture2D<uint> gBoolean : register(t3);

PSOutput PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) {
    const int2 texel = int2(min(uint2(uv * float2(gConstants.Resolution)), gConstants.Resolution - 1));
    if (gBoolean.Load(int3(texel, 0)) == 0) {
        discard;
    }
    PSOutput output;
    output.depth = gDepth.Load(int3(texel, 0));
    output.color = depthToColor(output.depth);
    return output;
}
