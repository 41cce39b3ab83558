// Draws the output picture into the swap-chain image over the viewport the picture is placed
// in (the full-screen triangle's uv runs from 0 to 1 across it).
//
// videoResolution is the picture's size in texels of gInput (the picture starts at its
// top-left texel); textureResolution is the size gInput's texels are normalised by (zero
// means gInput's own size). gamma is the exponent applied to the colour (1 leaves it).
//
// PIXEL_SCALING=0: a plain read with gSampler (nearest or linear by the sampler).
// PIXEL_SCALING=1: anti-aliased pixel scaling (a linear read): inside a texel the
// read stays on the texel's centre, and only across a band one screen pixel wide at each
// texel edge does it move linearly to the next texel's centre. At whole scales every screen
// pixel reads one texel exactly; at fractional scales the edges stay sharp without the
// uneven texel widths of nearest filtering.

struct VideoInterfaceCB {
    float2 videoResolution;
    float2 textureResolution;
    float gamma;
};

[[vk::push_constant]] ConstantBuffer<VideoInterfaceCB> gConstants;
Texture2D<float4> gInput : register(t1);
SamplerState gSampler : register(s2);

float2 normalisingSize() {
    if (all(gConstants.textureResolution > 0.0)) {
        return gConstants.textureResolution;
    }
    uint width, height;
    gInput.GetDimensions(width, height);
    return float2(width, height);
}

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    float2 texel = uv * gConstants.videoResolution;
#if PIXEL_SCALING
    // Texels per screen pixel along each axis (the mapping has no rotation).
    const float2 texelsPerPixel = max(abs(float2(ddx(texel.x), ddy(texel.y))), float2(1e-6, 1e-6));
    const float2 pixelsPerTexel = max(1.0 / texelsPerPixel, float2(1.0, 1.0));
    // Half of the part of a texel that is not the edge band, in texels (none when a texel is
    // smaller than a screen pixel: then the read is plain linear).
    const float2 flat = max(0.5 - 0.5 * texelsPerPixel, float2(0.0, 0.0));
    const float2 base = floor(texel);
    const float2 fromCentre = texel - base - 0.5;
    texel = base + 0.5 + (fromCentre - clamp(fromCentre, -flat, flat)) * pixelsPerTexel;

    // The linear read done here from the four texels around the spot (opaque black outside
    // the texture, as the border sampler gives), so texel-centre reads stay exact whatever
    // footprint an anisotropic sampler would take.
    const float2 size = normalisingSize();
    uint width, height;
    gInput.GetDimensions(width, height);
    // The spot in gInput's texels (the picture's texels may be normalised by another size).
    const float2 spot = texel / size * float2(width, height) - 0.5;
    const int2 corner = int2(floor(spot));
    const float2 weight = spot - float2(corner);
    float3 rows[2];
    for (int dy = 0; dy < 2; dy++) {
        float3 row[2];
        for (int dx = 0; dx < 2; dx++) {
            const int2 at = corner + int2(dx, dy);
            const bool inside = all(at >= int2(0, 0)) && at.x < int(width) && at.y < int(height);
            row[dx] = inside ? gInput.Load(int3(at, 0)).rgb : float3(0.0, 0.0, 0.0);
        }
        rows[dy] = lerp(row[0], row[1], weight.x);
    }
    const float4 color = float4(lerp(rows[0], rows[1], weight.y), 1.0);
#else
    const float4 color = gInput.SampleLevel(gSampler, texel / normalisingSize(), 0.0);
#endif
    return float4(pow(max(color.rgb, float3(0.0, 0.0, 0.0)), gConstants.gamma), 1.0);
}
