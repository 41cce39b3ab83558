// Filters a texture with fixed 3x3 weights (1 2 1 / 2 4 2 / 1 2 1, over 16) into another.

struct TextureCB {
    uint2 TextureSize;
    float2 TexelSize;  // 1 / TextureSize
};

[[vk::push_constant]] ConstantBuffer<TextureCB> gConstants;
Texture2D<float4> gInput : register(t1);
RWTexture2D<float4> gOutput : register(u2);
SamplerState gSampler : register(s3);

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (any(id.xy >= gConstants.TextureSize)) {
        return;
    }
    const float2 centre = (float2(id.xy) + 0.5) * gConstants.TexelSize;
    float4 sum = 0.0;
    [unroll] for (int y = -1; y <= 1; y++) {
        [unroll] for (int x = -1; x <= 1; x++) {
            const float weight = float((2 - abs(x)) * (2 - abs(y)));
            sum += gInput.SampleLevel(gSampler, centre + float2(x, y) * gConstants.TexelSize, 0) * weight;
        }
    }
    gOutput[id.xy] = sum / 16.0;
}
