// Shows one of the ray-tracing images of the raster set, chosen by the visualisation mode:
// 0 diffuse, 1 shading position, 2 shading normal, 3 specular, 4 instance id, 5 direct
// light, 6 indirect light, 7 reflection, 8 refraction, 9 transparency, 10 flow, 11 reactive
// mask, 12 lock mask, 13 depth, 14 filtered direct light, 15 filtered indirect light.
// The images are read, so their formats follow their element types: float4 images
// R32G32B32A32_FLOAT, float ones R32_FLOAT, uint ones R32_UINT.
#include "rt_params.hlsli"

ConstantBuffer<RaytracingParams> RtParams : register(b25);
RWTexture2D<float4> gShadingPosition : register(u46);
RWTexture2D<float4> gShadingNormal : register(u47);
RWTexture2D<float4> gShadingSpecular : register(u48);
RWTexture2D<float4> gDiffuse : register(u49);
RWTexture2D<uint> gInstanceId : register(u50);
RWTexture2D<float4> gDirectLightAccum : register(u51);
RWTexture2D<float4> gIndirectLightAccum : register(u52);
RWTexture2D<float4> gReflection : register(u53);
RWTexture2D<float4> gRefraction : register(u54);
RWTexture2D<float4> gTransparent : register(u55);
RWTexture2D<float4> gFlow : register(u56);
RWTexture2D<float> gReactiveMask : register(u57);
RWTexture2D<uint> gLockMask : register(u58);
RWTexture2D<float> gDepth : register(u60);
RWTexture2D<float4> gFilteredDirectLight : register(u65);
RWTexture2D<float4> gFilteredIndirectLight : register(u66);

float3 idColor(uint id) {
    const uint hash = (id * 2654435761u) >> 8;
    return float3(hash & 0xFF, (hash >> 8) & 0xFF, (hash >> 16) & 0xFF) / 255.0;
}

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    const uint2 texel = uint2(uv * RtParams.resolution.xy);
    float3 color = 0.0;
    switch (RtParams.visualizationMode) {
        case 0: color = gDiffuse[texel].rgb; break;
        case 1: color = frac(gShadingPosition[texel].xyz * 0.01); break;
        case 2: color = gShadingNormal[texel].xyz * 0.5 + 0.5; break;
        case 3: color = gShadingSpecular[texel].rgb; break;
        case 4: color = idColor(gInstanceId[texel]); break;
        case 5: color = gDirectLightAccum[texel].rgb; break;
        case 6: color = gIndirectLightAccum[texel].rgb; break;
        case 7: color = gReflection[texel].rgb; break;
        case 8: color = gRefraction[texel].rgb; break;
        case 9: color = gTransparent[texel].rgb; break;
        case 10: color = float3(abs(gFlow[texel].xy) * 0.1, 0.0); break;
        case 11: color = gReactiveMask[texel]; break;
        case 12: color = gLockMask[texel] != 0 ? 1.0 : 0.0; break;
        case 13: color = gDepth[texel]; break;
        case 14: color = gFilteredDirectLight[texel].rgb; break;
        case 15: color = gFilteredIndirectLight[texel].rgb; break;
        default: break;
    }
    return float4(color, 1.0);
}
