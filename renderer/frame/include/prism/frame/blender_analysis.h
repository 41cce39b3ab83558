// What the RDP blender of a draw asks for and how closely the renderer's blending can follow
// it: the cycles in use, the cycles that really blend, and per cycle whether it passes its
// input through, whether its numerator can exceed one and whether it reads the framebuffer.
// The frame flush warns about blenders it cannot emulate; the debugger shows the same result.
#pragma once

#include <cstdint>

namespace Prism {

struct BlenderCycleAnalysis {
    bool passthrough = false;
    bool numeratorCanOverflow = false;
    bool usesFramebufferColor = false;
};

struct BlenderAnalysis {
    int cyclesUsed = 0;      // 1 or 2; 0 for copy and fill
    int cyclesComputed = 0;  // cycles that blend (the last one only with force-blend)
    bool simpleEmulation = false;
    // 0 none; 1 and 2 the two known non-simple configurations.
    int approximation = 0;
    BlenderCycleAnalysis cycles[2];
};

// The four blender inputs of a cycle (0 or 1) of other-mode low: P, M, A, B.
struct BlenderInputs {
    uint32_t p = 0;
    uint32_t m = 0;
    uint32_t a = 0;
    uint32_t b = 0;
};
BlenderInputs blenderInputs(uint32_t otherModeL, uint32_t cycle);

BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH);

}  // namespace Prism
