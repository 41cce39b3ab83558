// Post-blend dither noise, drawn over a draw's triangles after the draw. The add pass
// writes one noise value per pixel that the pipeline adds to the target; the subtract
// passes write another that the pipeline subtracts (target minus value), so the pair adds
// noise around zero and the subtract-only pass darkens. Alpha is left alone by the
// pipelines. NOISE_SALT tells the passes' noise apart.

#include "raster_common.hlsli"

#ifndef NOISE_SALT
#define NOISE_SALT 0
#endif

float4 PSMain(in float4 vertexPosition : SV_POSITION) : SV_TARGET0 {
    const uint salt = uint(NOISE_SALT) ^ (gRasterParams.renderIndex << 2);
    const float value = pixelNoise(uint2(vertexPosition.xy), FrParams.frameCount, salt) * FrParams.ditherNoiseStrength;
    return float4(value, value, value, 0.0);
}
