// Resolves a multisampled colour target: the average of the SAMPLE_COUNT samples of the
// texel at uv * uvScale + uvScroll.

struct TextureCopyCB {
    float2 uvScroll;
    float2 uvScale;
};

[[vk::push_constant]] ConstantBuffer<TextureCopyCB> gConstants;
Texture2DMS<float4, SAMPLE_COUNT> gInput : register(t1);

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    uint width, height, samples;
    gInput.GetDimensions(width, height, samples);
    const int2 size = int2(width, height);
    const int2 texel = clamp(int2((uv * gConstants.uvScale + gConstants.uvScroll) * float2(size)), int2(0, 0), size - 1);
    float4 sum = 0.0;
    [unroll] for (int i = 0; i < SAMPLE_COUNT; i++) {
        sum += gInput.Load(texel, i);
    }
    return sum / float(SAMPLE_COUNT);
}
