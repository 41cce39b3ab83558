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

#endif
