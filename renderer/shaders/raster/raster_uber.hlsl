// The raster ubershader: the raster functions with the draw's key read from
// DynamicRenderParams at run time, so that one pipeline draws every key.

#include "raster_vs.hlsli"
#include "raster_ps.hlsli"

RenderParams drawRenderParams() {
    const RenderIndices indices = instanceRenderIndices[gRasterParams.renderIndex];
    return DynamicRenderParams[indices.instanceIndex];
}

void VSMain(in float4 iPosition : POSITION, in float2 iUV : TEXCOORD, in float4 iColor : COLOR,
            out float4 oPosition : SV_POSITION, out float2 oUV : TEXCOORD, out float4 oSmoothColor : COLOR0,
            out nointerpolation float4 oFlatColor : COLOR1) {
    RasterVS(drawRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);
}

// Multisampled targets take texture coordinates at the covered samples' centroid, so edge
// pixels never sample outside their triangle.
#if defined(MULTISAMPLED) && MULTISAMPLED
#define UV_INTERPOLATION centroid
#else
#define UV_INTERPOLATION
#endif

void PSMain(in float4 vertexPosition : SV_POSITION, UV_INTERPOLATION in float2 vertexUV : TEXCOORD,
            in float4 vertexSmoothColor : COLOR0, nointerpolation in float4 vertexFlatColor : COLOR1,
#if defined(MULTISAMPLED) && MULTISAMPLED
            // The covered samples, declared as the sample-mask array the compiler reads in.
            in uint coverageMask[1] : SV_Coverage,
#endif
            out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {
    const RenderParams rp = drawRenderParams();
#if defined(MULTISAMPLED) && MULTISAMPLED
    gPixelCoverage = maskCoverage(coverageMask[0], rp.flags);
#endif
    float4 resultColor;
    float4 resultAlpha;
    if (!RasterPS(rp, vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, true, resultColor, resultAlpha)) {
        discard;
    }
    pixelColor = resultColor;
    pixelAlpha = resultAlpha;
}
