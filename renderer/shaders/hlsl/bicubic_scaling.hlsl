// Bicubic (Catmull-Rom) resampling of a texture from InputResolution to OutputResolution.

struct BicubicCB {
    uint2 InputResolution;
    uint2 OutputResolution;
};

[[vk::push_constant]] ConstantBuffer<BicubicCB> gConstants;
Texture2D<float4> gInput : register(t1);
RWTexture2D<float4> gOutput : register(u2);
SamplerState gSampler : register(s3);

// Weights of the texels at offsets -1, 0, 1 and 2 for a fraction t.
float4 cubicWeights(float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return float4(-0.5 * t3 + t2 - 0.5 * t,
                  1.5 * t3 - 2.5 * t2 + 1.0,
                  -1.5 * t3 + 2.0 * t2 + 0.5 * t,
                  0.5 * t3 - 0.5 * t2);
}

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (any(id.xy >= gConstants.OutputResolution)) {
        return;
    }
    const float2 inputSize = float2(gConstants.InputResolution);
    const float2 source = (float2(id.xy) + 0.5) * inputSize / float2(gConstants.OutputResolution) - 0.5;
    const float2 base = floor(source);
    const float2 fraction = source - base;
    const float4 wx = cubicWeights(fraction.x);
    const float4 wy = cubicWeights(fraction.y);
    float4 sum = 0.0;
    [unroll] for (int j = 0; j < 4; j++) {
        float4 row = 0.0;
        [unroll] for (int i = 0; i < 4; i++) {
            const float2 uv = (base + float2(i - 1, j - 1) + 0.5) / inputSize;
            row += gInput.SampleLevel(gSampler, uv, 0) * wx[i];
        }
        sum += row * wy[j];
    }
    gOutput[id.xy] = sum;
}
