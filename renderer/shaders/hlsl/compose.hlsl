// Composes the ray-tracing images into one: diffuse lit by direct and indirect light, then
// refraction, reflection and transparency laid over it by their alpha.

SamplerState gSampler : register(s0);
Texture2D<float4> gDiffuse : register(t2);
Texture2D<float4> gDirectLight : register(t3);
Texture2D<float4> gIndirectLight : register(t4);
Texture2D<float4> gReflection : register(t5);
Texture2D<float4> gRefraction : register(t6);
Texture2D<float4> gTransparent : register(t7);

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    const float4 diffuse = gDiffuse.SampleLevel(gSampler, uv, 0);
    const float3 direct = gDirectLight.SampleLevel(gSampler, uv, 0).rgb;
    const float3 indirect = gIndirectLight.SampleLevel(gSampler, uv, 0).rgb;
    const float4 reflection = gReflection.SampleLevel(gSampler, uv, 0);
    const float4 refraction = gRefraction.SampleLevel(gSampler, uv, 0);
    const float4 transparent = gTransparent.SampleLevel(gSampler, uv, 0);
    float3 color = diffuse.rgb * (direct + indirect);
    color = lerp(color, refraction.rgb, refraction.a);
    color = lerp(color, reflection.rgb, reflection.a);
    color = lerp(color, transparent.rgb, transparent.a);
    return float4(color, diffuse.a);
}
