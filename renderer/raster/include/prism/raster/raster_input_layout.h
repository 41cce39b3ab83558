// The vertex input layout of every raster pipeline: positions (four floats) at slot 0,
// texture coordinates (two floats) at slot 1 and colours (four floats) at slot 2, each
// per vertex.
#pragma once

#include "rhi/rhi.h"

namespace Prism {

extern const rhi::RenderInputSlot rasterInputSlots[3];
extern const rhi::RenderInputElement rasterInputElements[3];

}  // namespace Prism
