/*
 * Blends a transform between its previous and current matrix, choosing per component whether to
 * interpolate or not. The update methods turn mode numbers into flags, storeDecomposition keeps
 * the two latest decompositions in alternating slots, and interpolate reads both flags and slots.
 * It is const, so once the flags and slots are set it can be called repeatedly with different t.
 * The free functions supply the quaternion and matrix arithmetic.
 */
#include "prism/interpolation/transform_interpolation.h"

#include <cmath>

namespace Prism {

namespace {

float length3(const float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A previous decomposition turned by a half turn about one axis, with the scale signs that
// keep the composed matrix unchanged.
TransformDecomposition halfTurned(const TransformDecomposition& d, int axis) {
    TransformDecomposition r = d;
    float4 turn;
    turn[axis] = 1.0f;
    // A half turn about one axis negates the other two, so flipping those two scales cancels it:
    // for axis 0, scale (2, 3, 4) becomes (2, -3, -4).
    r.rotation = quaternionProduct(d.rotation, turn);
    for (int i = 0; i < 3; i++) {
        if (i != axis) {
            r.scale[i] = -r.scale[i];
        }
    }
    return r;
}

float dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

}  // namespace

// Hamilton product with w as the scalar part; the order of the operands matters.
float4 quaternionProduct(const float4& a, const float4& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Translation sits in row 3, so points are row vectors and the product applies a first, then b.
float4x4 multiplyMatrices(const float4x4& a, const float4x4& b) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
        }
    }
    return r;
}

float4x4 inverseTranspose(const float4x4& m) {
    // Cofactors by 2x2 sub-determinants of the upper and lower row pairs.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // A singular or non-finite matrix yields identity, which avoids dividing by zero below. For
    // diag(2, 4, 5, 1), s0 is 8 and c5 is 5, so det is 40 and the result is diag(0.5, 0.25, 0.2,
    // 1).
    if (det == 0.0f || !std::isfinite(det)) {
        return identityMatrix();
    }
    const float k = 1.0f / det;
    float4x4 inv;
    inv[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * k;
    inv[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * k;
    inv[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * k;
    inv[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * k;
    inv[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * k;
    inv[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * k;
    inv[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * k;
    inv[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * k;
    inv[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * k;
    inv[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * k;
    inv[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * k;
    inv[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * k;
    inv[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * k;
    inv[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * k;
    inv[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * k;
    inv[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * k;
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r[i][j] = inv[j][i];
        }
    }
    return r;
}

void TransformInterpolation::inherit(const TransformInterpolation& other) {
    // Saved before the whole-object copy, which would otherwise overwrite this object's own match
    // state; the flags, decompositions and last delta all come from other.
    const uint32_t keepIndex = previousIndex;
    const uint8_t keepMatched = matched;
    *this = other;
    previousIndex = keepIndex;
    matched = keepMatched;
}

void TransformInterpolation::updatePosition(const float4x4& previous, const float4x4& current, uint8_t mode) {
    // Only mode 2 judges the motion. Other modes also reset the delta, so a later switch to mode 2
    // does not compare against old movement.
    if (mode != 2) {
        interpolatePosition = mode == 1;
        lastTranslationDelta = float4();
        return;
    }
    float4 c;
    for (int i = 0; i < 4; i++) {
        c[i] = current[3][i] - previous[3][i];
    }
    const float4& b = lastTranslationDelta;
    const float lc = length3(c);
    const float lb = length3(b);
    const float nb = std::fmax(lb, 1e-6f);
    const float nc = std::fmax(lc, 1e-6f);
    const float cosine = (b.x / nb) * (c.x / nc) + (b.y / nb) * (c.y / nc) + (b.z / nb) * (c.z / nc);
    // Dividing by the cosine penalises a change of direction; a right angle or reversal is clamped
    // to 1e-6, making d huge. After a delta of (1, 0, 0), a move of (8, 0, 0) gives d = 8 and
    // passes on the ratio 8 < 10, while (20, 0, 0) fails both tests.
    const float d = lc / std::fmax(cosine, 1e-6f);
    interpolatePosition = (d < 5.0f) || (d / nb < 10.0f);
    // Must come last, since b refers to this field. It is stored even after a rejected jump, so a
    // second equal step in the same direction passes with ratio 1.
    lastTranslationDelta = c;
}

void TransformInterpolation::updateRotation(const float4x4&, const float4x4&, uint8_t rotationMode,
                                            uint8_t scaleMode, uint8_t skewMode) {
    interpolateScale = scaleMode == 1;
    interpolateSkew = skewMode == 1;
    // Scale or skew mode 2 switches its flag on only when the rotation mode is 2 as well.
    if (rotationMode == 2) {
        interpolateRotation = 1;
        if (scaleMode == 2) {
            interpolateScale = 1;
        }
        if (skewMode == 2) {
            interpolateSkew = 1;
        }
    } else {
        interpolateRotation = rotationMode == 1;
    }
}

void TransformInterpolation::updatePerspective(uint8_t mode) { interpolatePerspective = mode == 1; }

void TransformInterpolation::storeDecomposition(const float4x4& current, uint8_t decomposeFlag) {
    // Overwrites the older slot and then flips, so the former current entry becomes the previous
    // one. Each call therefore advances the history by one step, even when the flag is 0 and a
    // default entry is stored.
    const uint8_t slot = currentSlot ^ 1;
    if (decomposeFlag != 0) {
        decomposeMatrix(current, decompositions[slot]);
    } else {
        decompositions[slot] = TransformDecomposition();
    }
    currentSlot = slot;
    decompose = decomposeFlag;
}

float4x4& TransformInterpolation::interpolate(float4x4& out, float t, const float4x4& previous,
                                              const float4x4& current, uint8_t spherical) const {
    const TransformDecomposition& p = decompositions[currentSlot ^ 1];
    const TransformDecomposition& n = decompositions[currentSlot & 1];
    if (decompose == 1 && p.valid && n.valid) {
        TransformDecomposition chosen = p;
        if (p.mirrored != n.mirrored) {
            // Absolute value, because q and -q are the same rotation. If p is (0, 0, 0, 1) and n
            // is (1, 0, 0, 0), the unturned score is 0 and the axis 0 form scores 1, so that form
            // is blended instead of a needless half turn.
            float best = std::fabs(dot4(p.rotation, n.rotation));
            for (int axis = 0; axis < 3; axis++) {
                const TransformDecomposition form = halfTurned(p, axis);
                const float score = std::fabs(dot4(form.rotation, n.rotation));
                if (score > best) {
                    best = score;
                    chosen = form;
                }
            }
        }
        TransformDecomposition blended;
        interpolateDecomposed(blended, chosen, n, t, interpolatePosition, interpolateRotation, interpolateScale,
                              interpolateSkew, interpolatePerspective, spherical != 0);
        out = composeMatrix(blended);
    } else {
        interpolateMatrixComponents(out, previous, current, interpolatePosition, interpolateRotation,
                                    interpolatePerspective, t);
    }
    return out;
}

}  // namespace Prism
