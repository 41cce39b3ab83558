// Box-filter downsampling: each output texel is the average of the ResolutionScale block of
// input texels starting at texel * ResolutionScale + Misalignment (edges clamped).

struct BoxFilterCB {
    int2 Resolution;       // output size
    int2 ResolutionScale;  // integer factor per axis
    int2 Misalignment;     // input texels the blocks are shifted by
};

[[vk::push_constant]] ConstantBuffer<BoxFilterCB> gConstants;
Texture2D<float4> gInput : register(t1);
RWTexture2D<float4> gOutput : register(u2);

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const int2 texel = int2(id.xy);
    if (any(texel >= gConstants.Resolution)) {
        return;
    }
    uint width, height;
    gInput.GetDimensions(width, height);
    const int2 last = int2(width, height) - 1;
    const int2 scale = max(gConstants.ResolutionScale, int2(1, 1));
    const int2 origin = texel * scale + gConstants.Misalignment;
    float4 sum = 0.0;
    for (int y = 0; y < scale.y; y++) {
        for (int x = 0; x < scale.x; x++) {
            sum += gInput.Load(int3(clamp(origin + int2(x, y), int2(0, 0), last), 0));
        }
    }
    gOutput[texel] = sum / float(scale.x * scale.y);
}
