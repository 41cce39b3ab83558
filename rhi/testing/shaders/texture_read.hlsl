// Copies a texture into a buffer, one packed RGBA8 word per texel: texel x, y goes to
// out[y * width + x]. Also writes the sampled value at each texel centre to a second buffer.
[[vk::binding(0, 0)]] Texture2D<float4> gTexture;
[[vk::binding(1, 0)]] SamplerState gSampler;
[[vk::binding(2, 0)]] RWStructuredBuffer<uint> gLoaded;
[[vk::binding(3, 0)]] RWStructuredBuffer<uint> gSampled;

struct Constants {
    uint width;
    uint height;
};
[[vk::push_constant]] ConstantBuffer<Constants> gConstants;

uint pack(float4 c) {
    uint4 v = uint4(round(saturate(c) * 255.0));
    return v.r | (v.g << 8) | (v.b << 16) | (v.a << 24);
}

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.width || id.y >= gConstants.height) {
        return;
    }
    uint index = id.y * gConstants.width + id.x;
    gLoaded[index] = pack(gTexture.Load(int3(id.xy, 0)));
    float2 uv = (float2(id.xy) + 0.5) / float2(gConstants.width, gConstants.height);
    gSampled[index] = pack(gTexture.SampleLevel(gSampler, uv, 0));
}
