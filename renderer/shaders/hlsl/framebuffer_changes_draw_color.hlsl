// Draws uploaded framebuffer colour into a render target where the change mask is set; the
// other pixels keep what the target held. The images are Resolution texels large and
// stretched over the target.

struct FbChangesDrawCommonCB {
    uint2 Resolution;
};

[[vk::push_constant]] ConstantBuffer<FbChangesDrawCommonCB> gConstants;
Texture2D<float4> gColor : register(t1);
Texture2D<uint> gBoolean : register(t3);

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    const int2 texel = int2(min(uint2(uv * float2(gConstants.Resolution)), gConstants.Resolution - 1));
    if (gBoolean.Load(int3(texel, 0)) == 0) {
        discard;
    }
    return gColor.Load(int3(texel, 0));
}
