// Copies a rectangle of a (resolved) render target into a texture: the full-screen triangle
// drawn over a viewport of the rectangle's size reads the texel at uv * uvScale + uvScroll,
// uvScroll being the rectangle's origin and uvScale its size, both in texels of the source.

struct TextureCopyCB {
    float2 uvScroll;
    float2 uvScale;
};

[[vk::push_constant]] ConstantBuffer<TextureCopyCB> gConstants;
Texture2D<float4> gInput : register(t1);

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    uint width, height;
    gInput.GetDimensions(width, height);
    const int2 size = int2(width, height);
    const int2 texel = clamp(int2(floor(uv * gConstants.uvScale + gConstants.uvScroll)), int2(0, 0), size - 1);
    return gInput.Load(int3(texel, 0));
}
