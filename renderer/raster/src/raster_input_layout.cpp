/*
 * Feeds the raster vertex shaders from three separate per-vertex streams, position, texture
 * coordinate and colour, each tightly packed in its own slot with strides of 16, 8 and 16 bytes.
 */
#include "prism/raster/raster_input_layout.h"

namespace Prism {

const rhi::RenderInputSlot rasterInputSlots[3] = {
    {0, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
    {1, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
    {2, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
};

const rhi::RenderInputElement rasterInputElements[3] = {
    {"POSITION", 0, 0, rhi::RenderFormat::R32G32B32A32_FLOAT, 0, 0},
    {"TEXCOORD", 0, 1, rhi::RenderFormat::R32G32_FLOAT, 1, 0},
    {"COLOR", 0, 2, rhi::RenderFormat::R32G32B32A32_FLOAT, 2, 0},
};

}  // namespace Prism
