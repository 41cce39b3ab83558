#pragma once
// The debugger's free camera: while enabled, the renderer draws the frame's perspective
// projections with these matrices instead of the game's. It is steered with the middle mouse
// button over the game picture: dragging pans, with Left Control it dollies along the view
// axis and with Left Alt it orbits.
//
// Matrices are row-major for row vectors (a point p becomes p x M; the translation is in
// the fourth row).
#include "prism/common/geometry.h"

#include <cstdint>

namespace Prism {

struct CursorPosition {
    int32_t x = 0;
    int32_t y = 0;
};

namespace camera {
// Row-vector product a x b.
float4x4 multiply(const float4x4& a, const float4x4& b);
// The general inverse (cofactors over the determinant); false, with `out` unchanged, for a
// singular or non-finite matrix.
bool invert(const float4x4& m, float4x4& out);
}  // namespace camera

struct DebuggerCamera {
    bool enabled = false;
    uint32_t targetIndex = 0;
    float4x4 view = identityMatrix();
    float4x4 inverseView = {};
    float4x4 projection = {};
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fieldOfView = 0.75f;

    // One inspector frame of mouse control, in the current ImGui context. `cursor` and
    // `displaySize` are ImGui's mouse position and display size truncated to integers;
    // `lastCursor` (kept by the caller) always follows the cursor. Nothing moves while the
    // camera is off, ImGui wants the mouse, the middle button is up, the display has no
    // size, or the step would leave a singular matrix.
    static void processMouse(CursorPosition& lastCursor, DebuggerCamera& camera, CursorPosition cursor,
                             CursorPosition displaySize);
};

}  // namespace Prism
