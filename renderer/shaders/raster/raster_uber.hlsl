// The raster ubershader: the raster functions with the draw's key read from
// DynamicRenderParams at run time, so that one pipeline draws every key.
//
// The vertex stage hands the key, the draw's indices, its RDP constants and the records of
// its first tiles to the pixel stage as flat values, which a software driver sets once per
// triangle instead of loading them lane by lane for every pixel block.

#include "raster_vs.hlsli"
#include "raster_ps.hlsli"

RenderParams drawRenderParams() {
    const RenderIndices indices = instanceRenderIndices[gRasterParams.renderIndex];
    return DynamicRenderParams[indices.instanceIndex];
}

void VSMain(in float4 iPosition : POSITION, in float2 iUV : TEXCOORD, in float4 iColor : COLOR,
            out float4 oPosition : SV_POSITION, out float2 oUV : TEXCOORD, out float4 oSmoothColor : COLOR0,
            out nointerpolation float4 oFlatColor : COLOR1, out nointerpolation uint4 oKey : DRAWKEY,
            out nointerpolation uint4 oIndices : DRAWINDICES,
            out nointerpolation float4 oParams[FLAT_PARAM_FLOATS] : DRAWPARAMS,
            out nointerpolation uint4 oWords : DRAWWORDS,
            out nointerpolation int4 oTileInts[2 * FLAT_TILE_INTS] : DRAWTILEINTS,
            out nointerpolation uint4 oTileUints[2 * FLAT_TILE_UINTS] : DRAWTILEUINTS,
            out nointerpolation float4 oTileFloats[2 * FLAT_TILE_FLOATS] : DRAWTILEFLOATS) {
    const RenderParams rp = drawRenderParams();
    RasterVS(rp, iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);
    uint convertK45;
    drawRecordsVS(rp, oIndices, oParams, convertK45, oTileInts, oTileUints, oTileFloats);
    oKey = uint4(rp.ccL, rp.ccH, rp.omL, rp.omH);
    oWords = uint4(convertK45, rp.flags, 0u, 0u);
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
            nointerpolation in uint4 vertexKey : DRAWKEY, nointerpolation in uint4 vertexIndices : DRAWINDICES,
            nointerpolation in float4 vertexParams[FLAT_PARAM_FLOATS] : DRAWPARAMS,
            nointerpolation in uint4 vertexWords : DRAWWORDS,
            nointerpolation in int4 vertexTileInts[2 * FLAT_TILE_INTS] : DRAWTILEINTS,
            nointerpolation in uint4 vertexTileUints[2 * FLAT_TILE_UINTS] : DRAWTILEUINTS,
            nointerpolation in float4 vertexTileFloats[2 * FLAT_TILE_FLOATS] : DRAWTILEFLOATS,
#if defined(MULTISAMPLED) && MULTISAMPLED
            // The covered samples, declared as the sample-mask array the compiler reads in.
            in uint coverageMask[1] : SV_Coverage,
#endif
            out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {
    RenderParams rp;
    rp.ccL = vertexKey.x;
    rp.ccH = vertexKey.y;
    rp.omL = vertexKey.z;
    rp.omH = vertexKey.w;
    rp.flags = vertexWords.y;
    takeDrawRecordsPS(vertexIndices, vertexParams, vertexWords.x, vertexTileInts, vertexTileUints, vertexTileFloats);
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
