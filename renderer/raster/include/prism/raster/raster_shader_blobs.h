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
    RasterShaderBlob ditherNoiseAdd;
    RasterShaderBlob ditherNoiseSub;
    RasterShaderBlob ditherNoiseSubOnly;
};

const RasterShaderBlobs& rasterShaderBlobs();

}  // namespace Prism
