// The part of the RSP graphics state that the frame state reads when it closes and fills draw
// calls: the geometry-mode stack, the lights, the texture command, the object render mode,
// the vertex depth-test markers and the constants of the current microcode. The decoders of
// the RSP commands keep these fields; the renderer state owns the object.
#pragma once

#include <array>
#include <cstdint>

namespace Prism {

class RendererState;

struct RspState {
    RendererState* owner = nullptr;
    std::array<uint32_t, 16> geometryModeStack = {};
    int32_t geometryModeIndex = 1;  // 1..16
    std::array<std::array<uint8_t, 16>, 8> lights = {};  // console light records, RDRAM word order
    uint32_t lightCount = 0;        // directional lights; the ambient light follows them
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;      // the command's level + 1
    uint8_t textureOn = 0;
    uint32_t objectRenderMode = 0;
    uint8_t noN = 0;
    uint32_t cullBothMask = 0;
    uint32_t shadingSmoothMask = 0;
    uint8_t pointLighting = 0;      // the current microcode lights points
    uint8_t vertexTestZMode = 0;    // 0 none, 1 begin, 2 end
    uint32_t vertexTestZIndex = 0;

    explicit RspState(RendererState* owner) : owner(owner) { reset(); }

    // The task-start state: level 1 of the geometry-mode stack 0x00800000, no lights, no
    // texture command, no vertex test. The microcode constants and the object render mode
    // stay.
    void reset();
    uint32_t geometryMode() const { return geometryModeStack[size_t(geometryModeIndex - 1)]; }
};

}  // namespace Prism
