// The rasteriser's draws: rectangles (fill and texture, with their alignment records and the
// wide-screen treatment of raw lists) and its own edge-walker triangles, turned into draws of
// screen-space triangles in the current workload.
#pragma once

#include "prism/rdp/rdp.h"

#include <cstdint>

namespace Prism {

class RendererState;

// Corners in quarter pixels, s and t in 1/32 texel, steps in 1/1024 texel per pixel.
void fillRect(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
void fillRectAligned(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                     const AlignmentRecord& align);
void drawTexRect(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s,
                 int16_t t, int16_t dsdx, int16_t dtdy, bool flip);
void drawTexRectAligned(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile,
                        int16_t s, int16_t t, int16_t dsdx, int16_t dtdy, bool flip, const AlignmentRecord& align);
void drawRect(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t,
              int16_t dsdx, int16_t dtdy, bool flip, const AlignmentRecord& align);

// One screen-space vertex of an RDP triangle: pixels, depth, colour 0..1, s, t, w.
struct RdpTriangleVertex {
    float x, y, z, r, g, b, a, s, t, w;
};

// Decodes one triangle command (ids 0x08-0x0F) of at most `wordsAvailable` 64-bit words and
// draws it; the pointer past the command, or `command` when it was not consumed.
const uint8_t* decodeRdpTriangle(RendererState& state, const uint8_t* command, uint32_t wordsAvailable);
// Appends `count` triangles (positions 4 floats, texcoords 2, colours 4 per vertex) as one draw.
void drawTriangles(RendererState& state, uint32_t count, const float* positions, const float* texcoords,
                   const float* colors, uint8_t tile, uint8_t levels);

}  // namespace Prism
