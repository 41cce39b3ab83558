// The raster vertex function. World and screen vertices come in target pixels of the
// game's resolution (x to the right, y downwards) with the clip w; rectangle vertices come
// as a unit square (-1 to 1, y upwards) placed by the entry's screen transform.

#ifndef RASTER_VS_HLSLI
#define RASTER_VS_HLSLI

#include "raster_common.hlsli"
#include "raster_flags.hlsli"

void RasterVS(const RenderParams rp, in float4 iPosition, in float2 iUV, in float4 iColor, out float4 oPosition,
              out float2 oUV, out float4 oSmoothColor, out float4 oFlatColor) {
    bool rectangle = (KEY_FLAGS(rp) & RENDER_FLAG_RECTANGLE) != 0;
    float2 unit;
    float w;
    if (rectangle) {
        unit = iPosition.xy;
        w = 1.0;
    } else {
        unit = float2(iPosition.x / FbParams.resolution.x * 2.0 - 1.0, 1.0 - iPosition.y / FbParams.resolution.y * 2.0);
        w = iPosition.w;
    }
    const float2 placed = unit * gRasterParams.screenScale + gRasterParams.screenOffset;
    // With the primitive as the depth source (G_ZS_PRIM) every vertex of the draw takes the
    // primitive depth, so the whole draw tests and writes that one depth.
    float z = iPosition.z;
    if (primitiveDepthSource(KEY_OML(rp))) {
        const RenderIndices indices = instanceRenderIndices[gRasterParams.renderIndex];
        z = instanceRDPParams[indices.instanceIndex].primDepth.x;
    }
    // Vulkan's clip space has y downwards.
    oPosition = float4(placed.x * w, -placed.y * w, z * w, w);
    oUV = iUV;
    oSmoothColor = iColor;
    oFlatColor = iColor;
}

// The draw's indices, its RDP constants and the records of the first tiles its pixels read,
// for the pixel stage as flat values: a software driver loads a buffer record at an index it
// cannot tell is the same for every pixel lane by lane, once per pixel block and word, while
// flat values are set once per triangle. Tiles the key does not hand over are left zero.
void drawRecordsVS(const RenderParams rp, out uint4 oIndices, out float4 oParams[FLAT_PARAM_FLOATS],
                   out uint oConvertK45, out int4 oInts[2 * FLAT_TILE_INTS], out uint4 oUints[2 * FLAT_TILE_UINTS],
                   out float4 oFloats[2 * FLAT_TILE_FLOATS]) {
    const RenderIndices indices = instanceRenderIndices[gRasterParams.renderIndex];
    oIndices = uint4(indices.instanceIndex, indices.rdpTileIndex, indices.rdpTileCount, indices.highlightColor);
    flattenParams(instanceRDPParams[indices.instanceIndex], oParams, oConvertK45);
    [unroll] for (uint k = 0u; k < 2u; k++) {
        const uint i = k * FLAT_TILE_INTS;
        const uint u = k * FLAT_TILE_UINTS;
        const uint f = k * FLAT_TILE_FLOATS;
        if (flatTileRecords(k, KEY_OMH(rp), KEY_FLAGS(rp)) && (indices.rdpTileCount > 0)) {
            const uint tileIndex = indices.rdpTileIndex + min(k, indices.rdpTileCount - 1);
            flattenTile(RDPTiles[tileIndex], GPUTiles[tileIndex], oInts[i], oInts[i + 1u], oInts[i + 2u], oUints[u],
                        oUints[u + 1u], oFloats[f], oFloats[f + 1u], oFloats[f + 2u]);
        } else {
            oInts[i] = int4(0, 0, 0, 0);
            oInts[i + 1u] = int4(0, 0, 0, 0);
            oInts[i + 2u] = int4(0, 0, 0, 0);
            oUints[u] = uint4(0u, 0u, 0u, 0u);
            oUints[u + 1u] = uint4(0u, 0u, 0u, 0u);
            oFloats[f] = float4(0.0, 0.0, 0.0, 0.0);
            oFloats[f + 1u] = float4(0.0, 0.0, 0.0, 0.0);
            oFloats[f + 2u] = float4(0.0, 0.0, 0.0, 0.0);
        }
    }
}

#endif
