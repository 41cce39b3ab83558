/*
 * Moves a debug camera from middle-button mouse drags. A drag is measured as a fraction of the
 * display since the previous call and becomes either a shift of the view matrix or a turn of its
 * inverse. Matrices are row-major and act on row vectors, so the right-hand factor of a product is
 * applied last. The view and its inverse are replaced together, and only after a successful
 * inversion, so a failed step keeps the old pair.
 */
#include "prism/inspector/debugger_camera.h"

#include <SDL_scancode.h>
#include <imgui.h>

#include <cmath>

namespace Prism {

float4x4 camera::multiply(const float4x4& a, const float4x4& b) {
    float4x4 out;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
        }
    }
    return out;
}

// Works through 2 x 2 determinants: b00 to b05 come from rows 0 and 1, b06 to b11 from rows 2 and
// 3, and the cofactors combine them with single elements. The caller's out is written only on
// success.
bool camera::invert(const float4x4& m, float4x4& out) {
    const float a00 = m[0][0], a01 = m[0][1], a02 = m[0][2], a03 = m[0][3];
    const float a10 = m[1][0], a11 = m[1][1], a12 = m[1][2], a13 = m[1][3];
    const float a20 = m[2][0], a21 = m[2][1], a22 = m[2][2], a23 = m[2][3];
    const float a30 = m[3][0], a31 = m[3][1], a32 = m[3][2], a33 = m[3][3];
    const float b00 = a00 * a11 - a01 * a10, b01 = a00 * a12 - a02 * a10, b02 = a00 * a13 - a03 * a10;
    const float b03 = a01 * a12 - a02 * a11, b04 = a01 * a13 - a03 * a11, b05 = a02 * a13 - a03 * a12;
    const float b06 = a20 * a31 - a21 * a30, b07 = a20 * a32 - a22 * a30, b08 = a20 * a33 - a23 * a30;
    const float b09 = a21 * a32 - a22 * a31, b10 = a21 * a33 - a23 * a31, b11 = a22 * a33 - a23 * a32;
    const float det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
    // Zero, infinite and NaN determinants give no usable inverse. For a diagonal of 2, 2, 2, 1,
    // b00 is 4 and b11 is 2, so det is 8 and s is 0.125.
    if (det == 0.0f || !std::isfinite(det)) {
        return false;
    }
    const float s = 1.0f / det;
    float4x4 r;
    r[0] = {(a11 * b11 - a12 * b10 + a13 * b09) * s, (a02 * b10 - a01 * b11 - a03 * b09) * s,
            (a31 * b05 - a32 * b04 + a33 * b03) * s, (a22 * b04 - a21 * b05 - a23 * b03) * s};
    r[1] = {(a12 * b08 - a10 * b11 - a13 * b07) * s, (a00 * b11 - a02 * b08 + a03 * b07) * s,
            (a32 * b02 - a30 * b05 - a33 * b01) * s, (a20 * b05 - a22 * b02 + a23 * b01) * s};
    r[2] = {(a10 * b10 - a11 * b08 + a13 * b06) * s, (a01 * b08 - a00 * b10 - a03 * b06) * s,
            (a30 * b04 - a31 * b02 + a33 * b00) * s, (a21 * b02 - a20 * b04 - a23 * b00) * s};
    r[3] = {(a11 * b07 - a10 * b09 - a12 * b06) * s, (a00 * b09 - a01 * b07 + a02 * b06) * s,
            (a31 * b01 - a30 * b03 - a32 * b00) * s, (a20 * b03 - a21 * b01 + a22 * b00) * s};
    out = r;
    return true;
}

namespace {

float4x4 translation(float x, float y, float z) {
    float4x4 t = identityMatrix();
    t[3] = {x, y, z, 1.0f};
    return t;
}

// The view moved by `t` (applied after it), when the result can be inverted.
void translateView(DebuggerCamera& camera, const float4x4& t) {
    const float4x4 view = camera::multiply(camera.view, t);
    float4x4 inverse;
    if (camera::invert(view, inverse)) {
        camera.view = view;
        camera.inverseView = inverse;
    }
}

// 3 x 3 products for the orbit, row-major.
using Matrix3 = float[3][3];

// out must be a different array from a and b, because it is filled while they are still being
// read.
void multiply3(const Matrix3& a, const Matrix3& b, Matrix3& out) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
}

void orbit(DebuggerCamera& camera, float dx, float dy) {
    // A drag across the full display gives 5 radians, about 286 degrees.
    const float a = 5.0f * dx;
    const float b = 5.0f * dy;
    const Matrix3 aboutY = {{std::cos(a), 0.0f, std::sin(a)}, {0.0f, 1.0f, 0.0f}, {-std::sin(a), 0.0f, std::cos(a)}};
    const Matrix3 aboutX = {{1.0f, 0.0f, 0.0f}, {0.0f, std::cos(b), -std::sin(b)}, {0.0f, std::sin(b), std::cos(b)}};
    Matrix3 basis;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            basis[r][c] = camera.inverseView[r][c];
        }
    }
    Matrix3 turned;
    multiply3(basis, aboutY, turned);
    Matrix3 rotated;
    // aboutX on the left turns around the camera's own X axis, aboutY on the right around the
    // world's Y axis. Row 3 takes no part, so the camera position stays fixed.
    multiply3(aboutX, turned, rotated);
    float4x4 inverseView = camera.inverseView;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            inverseView[r][c] = rotated[r][c];
        }
    }
    float4x4 view;
    if (camera::invert(inverseView, view)) {
        camera.inverseView = inverseView;
        camera.view = view;
    }
}

}  // namespace

void DebuggerCamera::processMouse(CursorPosition& lastCursor, DebuggerCamera& camera, CursorPosition cursor,
                                  CursorPosition displaySize) {
    const bool middle = ImGui::IsMouseDown(2);
    if (camera.enabled && !ImGui::GetIO().WantCaptureMouse && middle && displaySize.x != 0 && displaySize.y != 0) {
        // A full-width drag covers a fifth of the depth range: with planes at 1 and 1001, speed is
        // 200 and half a width moves the view by 100.
        const float speed = (camera.farPlane - camera.nearPlane) / 5.0f;
        // The difference of two 32-bit positions needs 33 bits.
        const float dx = float(int64_t(cursor.x) - int64_t(lastCursor.x)) / float(displaySize.x);
        const float dy = float(int64_t(cursor.y) - int64_t(lastCursor.y)) / float(displaySize.y);
        if (ImGui::IsKeyDown(SDL_SCANCODE_LCTRL)) {
            translateView(camera, translation(0.0f, 0.0f, speed * (dx + dy)));
        } else if (ImGui::IsKeyDown(SDL_SCANCODE_LALT)) {
            orbit(camera, dx, dy);
        } else {
            translateView(camera, translation(speed * dx, -speed * dy, 0.0f));
        }
    }
    // Stored even when no drag is handled; otherwise the first step of the next drag would include
    // the movement made in between.
    lastCursor = cursor;
}

}  // namespace Prism
