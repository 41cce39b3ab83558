// Four-wide matrix arithmetic of the RSP state: one row per vector, rows multiplied as row
// vectors (the product a x b applies a first).
#pragma once

#include "prism/common/geometry.h"


namespace Prism::rspmath {

typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load(const float4& row) {
    return Vec4{row.x, row.y, row.z, row.w};
}

inline float4 store(Vec4 v) {
    return {v[0], v[1], v[2], v[3]};
}

inline float4x4 multiply(const float4x4& a, const float4x4& b) {
    const Vec4 b0 = load(b[0]), b1 = load(b[1]), b2 = load(b[2]), b3 = load(b[3]);
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        const float4& row = a[i];
        r[i] = store(row.x * b0 + row.y * b1 + row.z * b2 + row.w * b3);
    }
    return r;
}

// (x, y, z, 1) x m.
inline float4 transformPoint(float x, float y, float z, const float4x4& m) {
    return store(x * load(m[0]) + y * load(m[1]) + z * load(m[2]) + load(m[3]));
}

// General inverse by cofactors; the reciprocal of the determinant is taken unguarded.
inline float4x4 inverse(const float4x4& m) {
    const float a00 = m[0].x, a01 = m[0].y, a02 = m[0].z, a03 = m[0].w;
    const float a10 = m[1].x, a11 = m[1].y, a12 = m[1].z, a13 = m[1].w;
    const float a20 = m[2].x, a21 = m[2].y, a22 = m[2].z, a23 = m[2].w;
    const float a30 = m[3].x, a31 = m[3].y, a32 = m[3].z, a33 = m[3].w;

    // 2x2 minors of the upper and lower row pairs.
    const float s0 = a00 * a11 - a10 * a01;
    const float s1 = a00 * a12 - a10 * a02;
    const float s2 = a00 * a13 - a10 * a03;
    const float s3 = a01 * a12 - a11 * a02;
    const float s4 = a01 * a13 - a11 * a03;
    const float s5 = a02 * a13 - a12 * a03;
    const float c5 = a22 * a33 - a32 * a23;
    const float c4 = a21 * a33 - a31 * a23;
    const float c3 = a21 * a32 - a31 * a22;
    const float c2 = a20 * a33 - a30 * a23;
    const float c1 = a20 * a32 - a30 * a22;
    const float c0 = a20 * a31 - a30 * a21;

    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const float invDet = 1.0f / det;

    const Vec4 r0 = {a11 * c5 - a12 * c4 + a13 * c3, -a01 * c5 + a02 * c4 - a03 * c3,
                     a31 * s5 - a32 * s4 + a33 * s3, -a21 * s5 + a22 * s4 - a23 * s3};
    const Vec4 r1 = {-a10 * c5 + a12 * c2 - a13 * c1, a00 * c5 - a02 * c2 + a03 * c1,
                     -a30 * s5 + a32 * s2 - a33 * s1, a20 * s5 - a22 * s2 + a23 * s1};
    const Vec4 r2 = {a10 * c4 - a11 * c2 + a13 * c0, -a00 * c4 + a01 * c2 - a03 * c0,
                     a30 * s4 - a31 * s2 + a33 * s0, -a20 * s4 + a21 * s2 - a23 * s0};
    const Vec4 r3 = {-a10 * c3 + a11 * c1 - a12 * c0, a00 * c3 - a01 * c1 + a02 * c0,
                     -a30 * s3 + a31 * s1 - a32 * s0, a20 * s3 - a21 * s1 + a22 * s0};
    float4x4 r;
    r[0] = store(r0 * invDet);
    r[1] = store(r1 * invDet);
    r[2] = store(r2 * invDet);
    r[3] = store(r3 * invDet);
    return r;
}

}  // namespace Prism::rspmath
