// How one view or world transform is blended between the previous game frame and the
// current one: which parts may be interpolated, the last translation step, and the
// decompositions of the current matrix and of the one before it (the latter inherited from
// the previous frame's record). Plain data, copied from frame to frame by the matching.
#pragma once

#include "prism/common/geometry.h"

#include <cstdint>

namespace Prism {

struct TransformInterpolation {
    // The one at `currentSlot` belongs to the current matrix, the other to the previous one.
    TransformDecomposition decompositions[2];
    // Current row 3 minus previous row 3 the last time the position was judged automatically.
    float4 lastTranslationDelta;
    uint8_t currentSlot = 0;
    uint8_t interpolatePosition = 0;
    uint8_t interpolateRotation = 0;
    uint8_t interpolateScale = 0;
    uint8_t interpolateSkew = 0;
    uint8_t interpolatePerspective = 0;
    uint8_t decompose = 1;
    uint32_t previousIndex = 0;
    uint8_t matched = 0;

    void reset() { *this = TransformInterpolation(); }
    // Takes over another record's history: everything but `previousIndex` and `matched`.
    void inherit(const TransformInterpolation& other);

    // Modes: 0 off, 1 on, 2 automatic.
    void updatePosition(const float4x4& previous, const float4x4& current, uint8_t mode);
    void updateRotation(const float4x4& previous, const float4x4& current, uint8_t rotationMode, uint8_t scaleMode,
                        uint8_t skewMode);
    void updatePerspective(uint8_t mode);
    // Decomposes the current matrix into the older slot (an invalid one when `decomposeFlag`
    // is 0) and makes it current.
    void storeDecomposition(const float4x4& current, uint8_t decomposeFlag);
    // The matrix at weight t (0 the previous, 1 the current one).
    float4x4& interpolate(float4x4& out, float t, const float4x4& previous, const float4x4& current,
                          uint8_t spherical) const;
};

// The Hamilton product a * b of quaternions in (x, y, z, w) order.
float4 quaternionProduct(const float4& a, const float4& b);

// The transpose of the inverse of m; the identity when m has no inverse.
float4x4 inverseTranspose(const float4x4& m);
// Row-vector product: a point times `a` then times `b`.
float4x4 multiplyMatrices(const float4x4& a, const float4x4& b);

}  // namespace Prism
