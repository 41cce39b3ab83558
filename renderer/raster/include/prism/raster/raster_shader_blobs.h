// The raster shaders the program carries (SPIR-V only).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Prism {

struct RasterShaderBlob {
    const uint32_t* data = nullptr;
    size_t size = 0;  // bytes
};

struct RasterShaderBlobs {
    RasterShaderBlob ubershaderVertex;
    RasterShaderBlob ubershaderPixel;    // one sample
    RasterShaderBlob ubershaderPixelMS;  // two or more samples
    // The same with texture arrays of kCompactTextureArraySize slots.
    RasterShaderBlob ubershaderPixelCompact;
    RasterShaderBlob ubershaderPixelMSCompact;
    RasterShaderBlob ditherNoiseAdd;
    RasterShaderBlob ditherNoiseSub;
    RasterShaderBlob ditherNoiseSubOnly;
    // The specialisation modules by the specializer slot they fill (0, 1, 2, 3, 8, 9);
    // the pixel modules also with compact texture arrays.
    RasterShaderBlob specializationModules[10];
    RasterShaderBlob specializationModulesCompact[10];
};

const RasterShaderBlobs& rasterShaderBlobs();

// Slots of the raster shaders' texture arrays (sets 1 and 2): 8192 on devices with
// descriptor indexing, where the sets may hold fewer; otherwise a fixed count that fits the
// smallest descriptor limits next to the raster set and holds the eight tiles one draw may
// sample (the build sets it, for the shaders and this code alike).
constexpr uint32_t kTextureArraySize = 8192;
constexpr uint32_t kCompactTextureArraySize = PRISM_COMPACT_TEXTURE_ARRAY_SIZE;
static_assert(kCompactTextureArraySize >= 8, "a draw's eight tiles share one texture group");

}  // namespace Prism
