/*
 * Supplies the renderer's rectangle and matrix arithmetic: fixed-point rectangles, conversion from
 * 16.16 matrices, projection analysis, and the splitting, blending and rebuilding of transforms.
 * Matrices are indexed row first and act on row vectors, so translation sits in row 3 and the left
 * factor of a product applies first. Transform blending runs decomposeMatrix on two matrices,
 * interpolateDecomposed on the results, then composeMatrix; the skew, quaternion and order
 * conventions of the three must change together. The functions keep no state between calls; the
 * random generator's state belongs to its caller.
 */
#include "prism/common/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Prism {

namespace {

constexpr float kEpsilon = 1.0f / 8388608.0f;  // 2^-23

// Float to int32, truncating, saturating at the ends of the range (NaN gives 0).
int32_t truncToInt(float v) {
    // A float cast outside the int32 range is undefined in C++, so these cases are settled before
    // the cast. 2147483648.0f is exactly 2^31, the first float too large.
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

float4x4 multiply(const float4x4& a, const float4x4& b) {
    float4x4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    }
    return r;
}

float dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length3(const float4& a) { return std::sqrt(dot3(a, a)); }
float4 cross3(const float4& a, const float4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Like sub3, this leaves w as it was in the first operand.
float4 scale3(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w}; }
float4 sub3(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w}; }

float4 lerp4(const float4& a, const float4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Determinant of the upper-left 3x3 block. For a matrix whose last column is (0, 0, 0, 1) it
// equals the full 4x4 determinant, which is what decomposeMatrix relies on.
float det3(const float4x4& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The general inverse by cofactors; the caller has checked the determinant.
float4x4 inverse(const float4x4& m) {
    const float a00 = m[0][0], a01 = m[0][1], a02 = m[0][2], a03 = m[0][3];
    const float a10 = m[1][0], a11 = m[1][1], a12 = m[1][2], a13 = m[1][3];
    const float a20 = m[2][0], a21 = m[2][1], a22 = m[2][2], a23 = m[2][3];
    const float a30 = m[3][0], a31 = m[3][1], a32 = m[3][2], a33 = m[3][3];
    // b00 to b05 are the 2x2 minors of rows 0 and 1, b06 to b11 those of rows 2 and 3. The
    // determinant and all sixteen cofactors are built from these twelve values.
    const float b00 = a00 * a11 - a01 * a10, b01 = a00 * a12 - a02 * a10, b02 = a00 * a13 - a03 * a10;
    const float b03 = a01 * a12 - a02 * a11, b04 = a01 * a13 - a03 * a11, b05 = a02 * a13 - a03 * a12;
    const float b06 = a20 * a31 - a21 * a30, b07 = a20 * a32 - a22 * a30, b08 = a20 * a33 - a23 * a30;
    const float b09 = a21 * a32 - a22 * a31, b10 = a21 * a33 - a23 * a31, b11 = a22 * a33 - a23 * a32;
    const float det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
    const float inv = 1.0f / det;
    float4x4 r;
    r[0] = {(a11 * b11 - a12 * b10 + a13 * b09) * inv, (a02 * b10 - a01 * b11 - a03 * b09) * inv,
            (a31 * b05 - a32 * b04 + a33 * b03) * inv, (a22 * b04 - a21 * b05 - a23 * b03) * inv};
    r[1] = {(a12 * b08 - a10 * b11 - a13 * b07) * inv, (a00 * b11 - a02 * b08 + a03 * b07) * inv,
            (a32 * b02 - a30 * b05 - a33 * b01) * inv, (a20 * b05 - a22 * b02 + a23 * b01) * inv};
    r[2] = {(a10 * b10 - a11 * b08 + a13 * b06) * inv, (a01 * b08 - a00 * b10 - a03 * b06) * inv,
            (a30 * b04 - a31 * b02 + a33 * b00) * inv, (a21 * b02 - a20 * b04 - a23 * b00) * inv};
    r[3] = {(a11 * b07 - a10 * b09 - a12 * b06) * inv, (a00 * b09 - a01 * b07 + a02 * b06) * inv,
            (a31 * b01 - a30 * b03 - a32 * b00) * inv, (a20 * b03 - a21 * b01 + a22 * b00) * inv};
    return r;
}

// A projection parameter with its lower bound; NaN gives the bound.
float atLeast(float lower, float value) { return value >= lower ? value : lower; }

float4 normalize4(const float4& q) {
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negated test so that a NaN length is caught along with zero; both return the
    // input unchanged.
    if (!(len > 0.0f)) return q;
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

// Rotation rows of a unit quaternion, matching the extraction in decomposeMatrix.
float4x4 rotationFromQuaternion(const float4& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float4x4 r = identityMatrix();
    r[0] = {1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f};
    r[1] = {2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f};
    r[2] = {2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0.0f};
    return r;
}

}  // namespace

// Rectangles.

void FixedPointRect::reset() {
    // An inverted rectangle, the neutral start for merge: the first min and max against it yield
    // the other rectangle's corners. Because lrx < ulx, intersection and containsPoint treat it as
    // empty.
    ulx = uly = 0x7FFFFFFF;
    lrx = lry = static_cast<int32_t>(0x80000000u);
}

void FixedPointRect::setCorners(int32_t ulx_, int32_t uly_, int32_t lrx_, int32_t lry_) {
    ulx = ulx_;
    uly = uly_;
    lrx = lrx_;
    lry = lry_;
}

void FixedPointRect::merge(const FixedPointRect& o) {
    ulx = std::min(ulx, o.ulx);
    uly = std::min(uly, o.uly);
    lrx = std::max(lrx, o.lrx);
    lry = std::max(lry, o.lry);
}

// Edges are inclusive, so equal corners still count as non-empty. Two disjoint inputs are not
// special-cased: x ranges 0..4 and 8..12 give ulx 8 and lrx 4, an inverted result that these same
// tests read as empty.
FixedPointRect FixedPointRect::intersection(const FixedPointRect& o) const {
    if (lrx >= ulx && lry >= uly && o.lrx >= o.ulx && o.lry >= o.uly) {
        return {std::max(ulx, o.ulx), std::max(uly, o.uly), std::min(lrx, o.lrx), std::min(lry, o.lry)};
    }
    return {};
}

bool FixedPointRect::contains(const FixedPointRect& o) const {
    // Emptiness is not checked: a rectangle fresh from reset counts as contained in every
    // rectangle.
    return o.ulx >= ulx && o.uly >= uly && o.lrx <= lrx && o.lry <= lry;
}

bool FixedPointRect::containsPoint(int32_t x, int32_t y) const {
    return lrx >= ulx && lry >= uly && x >= ulx && x <= lrx && y >= uly && y <= lry;
}

FixedPointRect FixedPointRect::scaled(float sx, float sy) const {
    // The shift is done on the unsigned value, so high bits drop off instead of overflowing a
    // signed integer.
    auto back = [](float v) { return static_cast<int32_t>(static_cast<uint32_t>(truncToInt(v)) << 2); };
    // Widened to 64 bits because adding 3 to a corner near the int32 maximum would overflow.
    const auto lrxPixels = static_cast<int32_t>((static_cast<int64_t>(lrx) + 3) >> 2);
    const auto lryPixels = static_cast<int32_t>((static_cast<int64_t>(lry) + 3) >> 2);
    return {back(std::floor(static_cast<float>(ulx >> 2) * sx)), back(std::floor(static_cast<float>(uly >> 2) * sy)),
            back(std::ceil(static_cast<float>(lrxPixels) * sx)), back(std::ceil(static_cast<float>(lryPixels) * sy))};
}

// Constants.

const float4x4& identityMatrix() {
    static const float4x4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return identity;
}

const float3x4& identity3x4() {
    static const float3x4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    return identity;
}

// Fixed-point matrices.

float4x4 matrixFromFixedPoint(const uint32_t* words) {
    // The first eight words hold the integer halves and the last eight the fraction halves, two
    // elements per word with the upper 16 bits first. Integer 0xFFFF with fraction 0x8000 joins to
    // 0xFFFF8000, which is -32768 / 65536 = -0.5.
    float4x4 m;
    for (int i = 0; i < 16; ++i) {
        const uint32_t integerWord = words[i / 2];
        const uint32_t fractionWord = words[8 + i / 2];
        const uint32_t integer = (i % 2 == 0) ? integerWord >> 16 : integerWord & 0xFFFF;
        const uint32_t fraction = (i % 2 == 0) ? fractionWord >> 16 : fractionWord & 0xFFFF;
        const auto value = static_cast<int32_t>((integer << 16) | fraction);
        m[i / 4][i % 4] = static_cast<float>(value) / 65536.0f;
    }
    return m;
}

void setMatrixInteger(float4x4& m, int row, int column, uint16_t value) {
    // Takes the element back to 16.16, swaps in the new upper half and keeps the fraction bits:
    // 1.5 is 0x00018000, and value 3 makes it 0x00038000, or 3.5. Elements outside the 16.16 range
    // saturate first.
    const auto fixed = static_cast<uint32_t>(truncToInt(m[row][column] * 65536.0f));
    const auto result = static_cast<int32_t>((static_cast<uint32_t>(value) << 16) | (fixed & 0xFFFF));
    m[row][column] = static_cast<float>(result) / 65536.0f;
}

void setMatrixFraction(float4x4& m, int row, int column, uint16_t value) {
    // The counterpart of setMatrixInteger: the upper half stays and the fraction is replaced, so
    // 1.5 with value 0x4000 becomes 0x00014000, or 1.25.
    const auto fixed = static_cast<uint32_t>(truncToInt(m[row][column] * 65536.0f));
    const auto result = static_cast<int32_t>((fixed & 0xFFFF0000u) | value);
    m[row][column] = static_cast<float>(result) / 65536.0f;
}

// Predicates and builders.

bool isAffine(const float4x4& m) { return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f; }

bool isIdentity(const float4x4& m) { return m == identityMatrix(); }

bool isViewProjection(const float4x4& m) {
    // A plain affine matrix has 1 at [3][3] and a plain perspective projection has 0; a value away
    // from both is taken as the sign of a product of the two.
    return std::fabs(m[3][3]) >= 1e-6f && std::fabs(1.0f - m[3][3]) >= 1e-6f;
}

// Solves m = view * projection on the assumption that the projection has -1 at [2][3] and 0 at
// [3][3], and that the view's rotation columns have unit length.
void splitViewProjection(const float4x4& m, float4x4& view, float4x4& projection) {
    float4x4 v = identityMatrix();
    float4x4 p = identityMatrix();
    p[2][3] = -1.0f;
    p[3][3] = 0.0f;
    // With that projection the product's last column is the view's z column negated, so it can be
    // read off directly. This must come before p[3][2], which uses v[3][2].
    for (int r = 0; r < 4; ++r) v[r][2] = -m[r][3];
    p[2][2] = m[0][2] / -m[0][3];
    p[3][2] = m[3][2] - p[2][2] * v[3][2];
    // The product's columns 0 and 1 are view columns scaled by p[0][0] and p[1][1]; since the view
    // columns have unit length, the column lengths are those scales.
    p[0][0] = std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0] + m[2][0] * m[2][0]);
    p[1][1] = std::sqrt(m[0][1] * m[0][1] + m[1][1] * m[1][1] + m[2][1] * m[2][1]);
    for (int r = 0; r < 4; ++r) {
        v[r][0] = m[r][0] / p[0][0];
        v[r][1] = m[r][1] / p[1][1];
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // A NaN, as from 0 / 0 when m[0][2] and m[0][3] are both zero, means the split did not
            // work out. The fallback puts the whole matrix into the projection, so the product of
            // the two outputs is still m.
            if (std::isnan(v[r][c]) || std::isnan(p[r][c])) {
                view = identityMatrix();
                projection = m;
                return;
            }
        }
    }
    view = v;
    projection = p;
}

float3x4 upperLeft3x3(const float4x4& m) {
    return {{{m[0][0], m[0][1], m[0][2], 0.0f}, {m[1][0], m[1][1], m[1][2], 0.0f}, {m[2][0], m[2][1], m[2][2], 0.0f}}};
}

float3x4 normalizeRows3x3(const float3x4& rows) {
    float3x4 r;
    for (int i = 0; i < 3; ++i) {
        // The length covers x, y and z only, yet w is divided by it too. A row of zero length
        // comes out as NaN.
        const float len = length3(rows[i]);
        r[i] = {rows[i].x / len, rows[i].y / len, rows[i].z / len, rows[i].w / len};
    }
    return r;
}

float trace3x3(const float4x4& m) { return m[0][0] + m[1][1] + m[2][2]; }

float matrixDistance(const float4x4& a, const float4x4& b) {
    float d = 0.0f;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) d += std::fabs(a[r][c] - b[r][c]);
    }
    return d;
}

float4x4 translationMatrix(float x, float y, float z) {
    float4x4 m = identityMatrix();
    m[3] = {x, y, z, 1.0f};
    return m;
}

// The angle is in radians. At 90 degrees a row vector along +x lands on +z.
float4x4 rotationMatrixY(float angle) {
    float4x4 m = identityMatrix();
    const float c = std::cos(angle), s = std::sin(angle);
    m[0][0] = c;
    m[0][2] = s;
    m[2][0] = -s;
    m[2][2] = c;
    return m;
}

// At 90 degrees a row vector along +y lands on -z.
float4x4 rotationMatrixX(float angle) {
    float4x4 m = identityMatrix();
    const float c = std::cos(angle), s = std::sin(angle);
    m[1][1] = c;
    m[1][2] = -s;
    m[2][1] = s;
    m[2][2] = c;
    return m;
}

float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float t) {
    float4x4 m;
    for (int r = 0; r < 4; ++r) m[r] = lerp4(a[r], b[r], t);
    return m;
}

void interpolateMatrixComponents(float4x4& out, const float4x4& previous, const float4x4& current, bool translation,
                                 bool linear, bool w, float t) {
    // Starts from current, so parts whose flag is off keep the current value. Working on a copy
    // lets out be the same object as either input.
    float4x4 m = current;
    for (int r = 0; r < 4; ++r) {
        // Rows 0 to 2 hold rotation and scale and follow `linear`; row 3 holds the position and
        // follows `translation`. The fourth column follows `w` in all four rows.
        const bool blendXyz = r < 3 ? linear : translation;
        if (blendXyz) {
            for (int c = 0; c < 3; ++c) m[r][c] = previous[r][c] + (current[r][c] - previous[r][c]) * t;
        }
        if (w) m[r][3] = previous[r][3] + (current[r][3] - previous[r][3]) * t;
    }
    out = m;
}

// Projection parameters.

float projectionNear(const float4x4& m) { return atLeast(1e-5f, (m[3][2] + m[3][3]) / (m[2][2] + m[2][3])); }

float projectionFar(const float4x4& m) { return atLeast(1e-4f, (m[3][2] - m[3][3]) / (m[2][2] - m[2][3])); }

// Vertical angle in radians: [1][1] = 1 with [2][3] = -1 gives 2 * atan(1), or 90 degrees. An
// orthographic matrix has 0 at [2][3] and so ends at the 0.01 bound.
float projectionFov(const float4x4& m) { return atLeast(0.01f, 2.0f * std::atan(-m[2][3] / m[1][1])); }

// Decomposition.

TransformDecomposition::TransformDecomposition(const float4x4& matrix) { decomposeMatrix(matrix, *this); }

// Splits a matrix into perspective, translation, scale, skew and a rotation quaternion. The output
// is reset first, so a false return leaves a default-built value and not the caller's old one.
bool decomposeMatrix(const float4x4& matrix, TransformDecomposition& out) {
    out = TransformDecomposition();
    if (std::fabs(matrix[3][3]) < kEpsilon) return false;
    float4x4 m = matrix;
    const float m33 = matrix[3][3];
    for (int r = 0; r < 4; ++r) {
        // Brings [3][3] to 1. The divisor is not stored, so composeMatrix rebuilds the matrix
        // divided by it.
        for (int c = 0; c < 4; ++c) m[r][c] /= m33;
    }
    // The matrix with its perspective column replaced by (0, 0, 0, 1).
    float4x4 affine = m;
    affine[0][3] = affine[1][3] = affine[2][3] = 0.0f;
    affine[3][3] = 1.0f;
    // Rejects matrices that flatten space, whose rows could not be normalised below. The limit
    // also rejects very small scales: a uniform 0.004 has determinant 6.4e-8, under 2^-23 (about
    // 1.19e-7).
    if (std::fabs(det3(affine)) < kEpsilon) return false;

    if (std::fabs(m[0][3]) >= kEpsilon || std::fabs(m[1][3]) >= kEpsilon || std::fabs(m[2][3]) >= kEpsilon) {
        // The matrix equals the affine part times a matrix whose last column is the perspective
        // vector, so that vector is the affine inverse applied to the last column of m.
        const float4 rhs{m[0][3], m[1][3], m[2][3], m[3][3]};
        const float4x4 inv = inverse(affine);
        float4 p;
        for (int r = 0; r < 4; ++r) p[r] = inv[r][0] * rhs.x + inv[r][1] * rhs.y + inv[r][2] * rhs.z + inv[r][3] * rhs.w;
        out.perspective = p;
    } else {
        out.perspective = {0.0f, 0.0f, 0.0f, 1.0f};
    }

    out.translation = {m[3][0], m[3][1], m[3][2], 0.0f};

    float4 row[3];
    for (int i = 0; i < 3; ++i) row[i] = {m[i][0], m[i][1], m[i][2], 0.0f};

    float4 scale;
    float4 skew;
    // Makes the three rows orthonormal one after another; the lengths removed become the scale and
    // the projections removed become the skew. skew.z is row 1 along row 0, skew.y row 2 along row
    // 0 and skew.x row 2 along row 1. Rows (2, 0, 0) and (3, 4, 0) give scale.x 2, scale.y 4 and
    // skew.z 3 / 4 = 0.75.
    scale.x = length3(row[0]);
    row[0] = scale3(row[0], 1.0f / scale.x);
    skew.z = dot3(row[0], row[1]);
    row[1] = sub3(row[1], scale3(row[0], skew.z));
    scale.y = length3(row[1]);
    row[1] = scale3(row[1], 1.0f / scale.y);
    // Skew is stored relative to the scale of the row it bends, because composeMatrix applies the
    // shear before it scales the rows.
    skew.z /= scale.y;
    skew.y = dot3(row[0], row[2]);
    row[2] = sub3(row[2], scale3(row[0], skew.y));
    skew.x = dot3(row[1], row[2]);
    row[2] = sub3(row[2], scale3(row[1], skew.x));
    scale.z = length3(row[2]);
    row[2] = scale3(row[2], 1.0f / scale.z);
    skew.y /= scale.z;
    skew.x /= scale.z;

    // A negative triple product means the rows form a mirrored frame, which no quaternion can
    // express. Negating the rows and the scale together leaves their products unchanged and makes
    // the frame a pure rotation; the skew needs no change.
    if (dot3(row[0], cross3(row[1], row[2])) < 0.0f) {
        out.mirrored = 1;
        scale = {-scale.x, -scale.y, -scale.z, 0.0f};
        for (auto& r : row) r = scale3(r, -1.0f);
    }
    out.scale = scale;
    out.skew = skew;

    float4 q;
    const float trace = row[0].x + row[1].y + row[2].z;
    // With a positive trace w is large enough to divide by. Identity has trace 3, so root is 2 and
    // w is 1.
    if (trace > 0.0f) {
        float root = std::sqrt(trace + 1.0f);
        q.w = 0.5f * root;
        root = 0.5f / root;
        q.x = root * (row[1].z - row[2].y);
        q.y = root * (row[2].x - row[0].z);
        q.z = root * (row[0].y - row[1].x);
    } else {
        static constexpr int next[3] = {1, 2, 0};
        int i = 0;
        // Picks the largest diagonal element so that the square root, and the division by it, stay
        // away from zero. A half turn about x has diagonal (1, -1, -1): i is 0, root is sqrt(4) =
        // 2 and q.x is 1.
        if (row[1].y > row[0].x) i = 1;
        if (row[2].z > row[i][i]) i = 2;
        const int j = next[i];
        const int k = next[j];
        float root = std::sqrt(row[i][i] - row[j][j] - row[k][k] + 1.0f);
        q[i] = 0.5f * root;
        root = 0.5f / root;
        q[j] = root * (row[i][j] + row[j][i]);
        q[k] = root * (row[i][k] + row[k][i]);
        q.w = root * (row[j][k] - row[k][j]);
    }
    out.rotation = q;
    out.valid = 1;
    return true;
}

// Multiplies the parts back from the left in reverse order: perspective, translation, rotation,
// skew, scale. `mirrored` is not read, since the sign is already in the scale.
float4x4 composeMatrix(const TransformDecomposition& d) {
    float4x4 m = identityMatrix();
    m[0][3] = d.perspective.x;
    m[1][3] = d.perspective.y;
    m[2][3] = d.perspective.z;
    m[3][3] = d.perspective.w;
    for (int c = 0; c < 4; ++c) {
        // Must run while the upper rows are still identity plus the perspective column. Column 3
        // is included, so the translation also feeds [3][3].
        m[3][c] += m[0][c] * d.translation.x + m[1][c] * d.translation.y + m[2][c] * d.translation.z;
    }
    m = multiply(rotationFromQuaternion(d.rotation), m);
    float4x4 shear = identityMatrix();
    // The order x, y, z matters: row 2 has to take its share of row 1 before skew.z bends row 1
    // along row 0. The one shear matrix is reused, so each step clears the entries of the earlier
    // ones.
    if (d.skew.x != 0.0f) {
        shear[2][1] = d.skew.x;
        m = multiply(shear, m);
    }
    if (d.skew.y != 0.0f) {
        shear[2][1] = 0.0f;
        shear[2][0] = d.skew.y;
        m = multiply(shear, m);
    }
    if (d.skew.z != 0.0f) {
        shear[2][0] = 0.0f;
        shear[2][1] = 0.0f;
        shear[1][0] = d.skew.z;
        m = multiply(shear, m);
    }
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 4; ++c) m[i][c] *= d.scale[i];
    }
    return m;
}

void interpolateDecomposed(TransformDecomposition& out, const TransformDecomposition& previous,
                           const TransformDecomposition& current, float t, bool translation, bool rotation, bool scale,
                           bool skew, bool perspective, bool smooth) {
    // Built in a local and assigned last, so out may be the same object as either input. A part
    // whose flag is off is taken from current.
    TransformDecomposition r;
    r.translation = translation ? lerp4(previous.translation, current.translation, t) : current.translation;
    r.scale = scale ? lerp4(previous.scale, current.scale, t) : current.scale;
    r.skew = skew ? lerp4(previous.skew, current.skew, t) : current.skew;
    r.perspective = perspective ? lerp4(previous.perspective, current.perspective, t) : current.perspective;
    if (rotation) {
        const float4& p = previous.rotation;
        float4 c = current.rotation;
        float cosTheta = p.x * c.x + p.y * c.y + p.z * c.z + p.w * c.w;
        // A quaternion and its negation are the same rotation; flipping one when the dot product
        // is not positive makes the blend take the shorter way round.
        if (cosTheta <= 0.0f) {
            c = {-c.x, -c.y, -c.z, -c.w};
            cosTheta = -cosTheta;
        }
        float weight = t;
        if (smooth) {
            // The clamp keeps a dot product rounded slightly above 1 from turning acos into NaN.
            // Equal rotations have a sine of 0 and keep the plain weight t.
            const float theta = std::acos(std::clamp(cosTheta, -1.0f, 1.0f));
            const float sinTheta = std::sin(theta);
            if (sinTheta != 0.0f) weight = std::sin(t * theta) / sinTheta;
        }
        r.rotation = normalize4(lerp4(p, c, weight));
    } else {
        r.rotation = current.rotation;
    }
    r.mirrored = 0;
    r.valid = 1;
    out = r;
}

// Other helpers.

float lcgNext(uint32_t& state) {
    // The state wraps modulo 2^32. Only its low 24 bits are used, which a float holds exactly, so
    // the result is at least 0 and below 1. State 0 becomes 1013904223, whose low 24 bits are
    // 7271263, giving about 0.4334.
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state & 0xFFFFFF) * (1.0f / 16777216.0f);
}

// x is the weight of b and y the weight of c, each the area of the opposite sub-triangle over the
// whole; the weight of a is 1 - x - y. For a (0, 0), b (1, 0), c (0, 1) and point (0.25, 0.5), d
// is 1 and the result is (0.25, 0.5). The triangle must have a nonzero area, as d is the divisor.
float4 barycentric2D(const float4& point, const float4& a, const float4& b, const float4& c) {
    auto cross = [](float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; };
    const float d = cross(c.x - b.x, c.y - b.y, a.x - b.x, a.y - b.y);
    const float pax = a.x - point.x, pay = a.y - point.y;
    const float pbx = b.x - point.x, pby = b.y - point.y;
    const float pcx = c.x - point.x, pcy = c.y - point.y;
    return {cross(pcx, pcy, pax, pay) / d, cross(pax, pay, pbx, pby) / d, 0.0f, 0.0f};
}

}  // namespace Prism
