// The raster functions for one draw key fixed at pipeline creation: the key's words are
// specialization constants (SpecIds 0 other mode low, 1 other mode high, 2 and 3 the
// combiner words, 4 the flags), which the specializer sets and folds.
//
// Defines: VERTEX (1 vertex module, 0 pixel module), SMOOTH_SHADING (1: no flat colour
// between the stages), MULTISAMPLED.
//
// The vertex stage also hands the draw's indices, its RDP constants and the records of its
// first tiles to the pixel stage as flat values: a software driver loads a buffer record at
// an index it cannot tell is the same for every pixel lane by lane, once per pixel block and
// word, while flat values are set once per triangle.

#define SPECIALIZED_KEY 1

[[vk::constant_id(0)]] const uint rpOtherModeL = 0;
[[vk::constant_id(1)]] const uint rpOtherModeH = 0;
#if !VERTEX
[[vk::constant_id(2)]] const uint rpColorCombinerL = 0;
[[vk::constant_id(3)]] const uint rpColorCombinerH = 0;
#endif
[[vk::constant_id(4)]] const uint rpFlagsValue = 0;

#if VERTEX

#include "raster_vs.hlsli"

RenderParams getRenderParams() {
    RenderParams rp;
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
    rp.ccL = 0;
    rp.ccH = 0;
    rp.flags = rpFlagsValue;
    return rp;
}

void VSMain(in float4 iPosition : POSITION, in float2 iUV : TEXCOORD, in float4 iColor : COLOR,
            out float4 oPosition : SV_POSITION, out float2 oUV : TEXCOORD, out float4 oSmoothColor : COLOR0
#if !SMOOTH_SHADING
            , out nointerpolation float4 oFlatColor : COLOR1
#endif
            , out nointerpolation uint4 oIndices : DRAWINDICES,
            out nointerpolation float4 oParams[FLAT_PARAM_FLOATS] : DRAWPARAMS,
            out nointerpolation uint4 oWords : DRAWWORDS,
            out nointerpolation int4 oTileInts[2 * FLAT_TILE_INTS] : DRAWTILEINTS,
            out nointerpolation uint4 oTileUints[2 * FLAT_TILE_UINTS] : DRAWTILEUINTS,
            out nointerpolation float4 oTileFloats[2 * FLAT_TILE_FLOATS] : DRAWTILEFLOATS) {
#if SMOOTH_SHADING
    float4 oFlatColor;
#endif
    RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);
    uint convertK45;
    drawRecordsVS(getRenderParams(), oIndices, oParams, convertK45, oTileInts, oTileUints, oTileFloats);
    oWords = uint4(convertK45, 0u, 0u, 0u);
}

#else

#include "raster_ps.hlsli"

RenderParams getRenderParams() {
    RenderParams rp;
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
    rp.ccL = rpColorCombinerL;
    rp.ccH = rpColorCombinerH;
    rp.flags = rpFlagsValue;
    return rp;
}

#if defined(MULTISAMPLED) && MULTISAMPLED
#define UV_INTERPOLATION centroid
#else
#define UV_INTERPOLATION
#endif

void PSMain(in float4 vertexPosition : SV_POSITION, UV_INTERPOLATION in float2 vertexUV : TEXCOORD,
            in float4 vertexSmoothColor : COLOR0,
#if !SMOOTH_SHADING
            nointerpolation in float4 vertexFlatColor : COLOR1,
#endif
            nointerpolation in uint4 vertexIndices : DRAWINDICES,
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
#if SMOOTH_SHADING
    const float4 vertexFlatColor = vertexSmoothColor;
#endif
    takeDrawRecordsPS(vertexIndices, vertexParams, vertexWords.x, vertexTileInts, vertexTileUints, vertexTileFloats);
#if defined(MULTISAMPLED) && MULTISAMPLED
    gPixelCoverage = maskCoverage(coverageMask[0], rpFlagsValue);
#endif
    float4 resultColor;
    float4 resultAlpha;
    if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor,
                  resultAlpha)) {
        discard;
    }
    pixelColor = resultColor;
    pixelAlpha = resultAlpha;
}

#endif
