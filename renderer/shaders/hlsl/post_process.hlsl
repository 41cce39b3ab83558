// Motion blur along the flow image, then tone mapping of the final image: exposure over the
// average luminance, an extended Reinhard curve up to the white value, and the black level
// taken off.
#include "rt_params.hlsli"

static const uint kMaxBlurSamples = 64;

ConstantBuffer<RaytracingParams> RtParams : register(b0);
Texture2D<float4> gInput : register(t1);
Texture2D<float4> gFlow : register(t2);  // motion in pixels
Texture2D<float> gLumaAvg : register(t3);
SamplerState gSampler : register(s4);

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    float4 color = gInput.SampleLevel(gSampler, uv, 0);
    const uint samples = min(RtParams.motionBlurSamples, kMaxBlurSamples);
    if (RtParams.motionBlurStrength > 0.0 && samples > 1) {
        const float2 size = max(RtParams.resolution.xy, float2(1.0, 1.0));
        const float2 flow = gFlow.SampleLevel(gSampler, uv, 0).xy * RtParams.motionBlurStrength / size;
        float3 sum = 0.0;
        for (uint i = 0; i < samples; i++) {
            const float t = float(i) / float(samples - 1) - 0.5;
            sum += gInput.SampleLevel(gSampler, uv + flow * t, 0).rgb;
        }
        color.rgb = sum / float(samples);
    }
    const float average = max(gLumaAvg.Load(int3(0, 0, 0)), 1e-4);
    const float3 exposed = color.rgb * RtParams.tonemapExposure / average;
    const float white = max(RtParams.tonemapWhite, 1e-4);
    const float3 mapped = exposed * (1.0 + exposed / (white * white)) / (1.0 + exposed);
    const float black = RtParams.tonemapBlack;
    color.rgb = max(mapped - black, 0.0) / max(1.0 - black, 1e-4);
    return color;
}
