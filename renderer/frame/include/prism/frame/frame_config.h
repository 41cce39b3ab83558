// The renderer's settings that live only while it runs (the inspector edits them): how the
// emulation treats framebuffers and blending, and the enhancements over the console.
#pragma once

#include <cstdint>

namespace Prism {

struct EmulatorConfiguration {
    bool postBlendNoise = true;
    bool postBlendNoiseNegative = false;
    bool renderToRAM = true;
    // "Copy with GPU": textures loaded from framebuffers the GPU drew are copied on the GPU.
    bool copyWithGPU = true;
};

struct EnhancementConfiguration {
    bool reinterpretationFixULS = true;
    uint32_t presentationMode = 1;  // 0 "Console", 1 "Skip Buffering", 2 "Present Early"
    bool removeBlackBorders = true;
    bool fixRectLR = true;
    bool forceBranch = false;
    bool fixBilerpMismatch = true;
    bool framebufferFastPath = true;
    bool scaleLOD = false;
};

}  // namespace Prism
