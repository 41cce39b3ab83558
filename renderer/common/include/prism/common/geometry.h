#pragma once
// Geometry and matrix helpers shared by the RSP and RDP state, the frame state and the
// framebuffer renderer: the quarter-pixel rectangle, the console's fixed-point matrices,
// matrix predicates and builders, the view-projection split, projection parameters, a
// linear congruential generator, 2D barycentrics and the decomposition of transforms for
// blending matrices between frames.
//
// Matrices are 4x4 floats stored row by row and multiplied as row vectors: rows 0-2 hold the
// basis, row 3 the translation, column 3 the perspective terms.
#include <array>
#include <cstdint>

namespace Prism {

struct float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    bool operator==(const float4&) const = default;
};

struct float4x4 {
    float4 rows[4];

    float4& operator[](int r) { return rows[r]; }
    const float4& operator[](int r) const { return rows[r]; }
    bool operator==(const float4x4&) const = default;
};

using float3x4 = std::array<float4, 3>;

// A rectangle in quarter pixels (10.2 fixed point). The empty value has its upper-left corner
// at the largest and its lower-right at the smallest coordinate, so the first merge takes
// the merged rectangle.
struct FixedPointRect {
    int32_t ulx, uly, lrx, lry;

    FixedPointRect() { reset(); }
    FixedPointRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) { setCorners(ulx, uly, lrx, lry); }

    void reset();
    void setCorners(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    // No area (a zero-width or inverted rectangle).
    bool isEmpty() const { return uly >= lry || ulx >= lrx; }
    // Inverted (the empty value is); a zero-area rectangle is empty but not null.
    bool isNull() const { return lrx < ulx || lry < uly; }
    void merge(const FixedPointRect& other);
    // The overlap, which may come out inverted; the empty value when either is inverted.
    FixedPointRect intersection(const FixedPointRect& other) const;
    // Whole pixels, rounded down, or up with `ceil`.
    int32_t left(bool ceil) const { return toPixels(ulx, ceil); }
    int32_t top(bool ceil) const { return toPixels(uly, ceil); }
    int32_t right(bool ceil) const { return toPixels(lrx, ceil); }
    int32_t bottom(bool ceil) const { return toPixels(lry, ceil); }
    int32_t width(bool ceilLeft, bool ceilRight) const { return right(ceilRight) - left(ceilLeft); }
    int32_t height(bool ceilTop, bool ceilBottom) const { return bottom(ceilBottom) - top(ceilTop); }
    bool contains(const FixedPointRect& other) const;
    bool containsPoint(int32_t x, int32_t y) const;
    // Scaled to whole pixels (outwards) and back to quarter pixels.
    FixedPointRect scaled(float sx, float sy) const;

    bool operator==(const FixedPointRect&) const = default;

private:
    static int32_t toPixels(int32_t v, bool ceil) {
        return static_cast<int32_t>((static_cast<int64_t>(v) + (ceil ? 3 : 0)) >> 2);
    }
};

// A transform split into parts that can be blended on their own.
struct TransformDecomposition {
    TransformDecomposition() = default;
    // Decomposes `matrix`; `valid` tells whether that worked.
    // Only the tests call this: to build and check transforms.
    explicit TransformDecomposition(const float4x4& matrix);

    float4 rotation;     // unit quaternion (x, y, z, w)
    float4 scale;        // x, y, z
    float4 skew;         // yz, xz, xy shears
    float4 translation;  // x, y, z
    float4 perspective;  // (0, 0, 0, 1) without perspective terms
    uint8_t mirrored = 0;
    uint8_t valid = 0;
};

const float4x4& identityMatrix();
const float3x4& identity3x4();

// The console's 64-byte fixed-point matrix, given as its 16 words in host order: 16 signed
// integer halves then 16 fraction halves, row by row, two per word (first in the high half).
float4x4 matrixFromFixedPoint(const uint32_t* words);
// Replace the integer half (keeping the fraction) or the fraction (keeping the integer half)
// of one element.
void setMatrixInteger(float4x4& m, int row, int column, uint16_t value);
void setMatrixFraction(float4x4& m, int row, int column, uint16_t value);

bool isAffine(const float4x4& m);
bool isIdentity(const float4x4& m);
// Neither a pure perspective (m33 = 0) nor an affine or orthographic matrix (m33 = 1).
bool isViewProjection(const float4x4& m);
// Splits a view-projection product into its view and its perspective projection; when the
// split gives NaN, view = identity and projection = the product.
void splitViewProjection(const float4x4& m, float4x4& view, float4x4& projection);

// Only the tests call upperLeft3x3, normalizeRows3x3, trace3x3, translationMatrix and the
// rotations: to build and check transforms.
float3x4 upperLeft3x3(const float4x4& m);
float3x4 normalizeRows3x3(const float3x4& rows);
float trace3x3(const float4x4& m);
float matrixDistance(const float4x4& a, const float4x4& b);
float4x4 translationMatrix(float x, float y, float z);
float4x4 rotationMatrixY(float angle);
float4x4 rotationMatrixX(float angle);
float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float t);
// The current matrix with its basis (linear), translation and w column blended from the
// previous one by t where asked.
void interpolateMatrixComponents(float4x4& out, const float4x4& previous, const float4x4& current,
                                 bool translation, bool linear, bool w, float t);

// Near and far planes and vertical field of view of a perspective projection; never NaN
// (a 0/0 gives the lower bound).
float projectionNear(const float4x4& m);
float projectionFar(const float4x4& m);
float projectionFov(const float4x4& m);

// False (and `out.valid` 0) when m33 is near zero or the matrix is singular.
bool decomposeMatrix(const float4x4& m, TransformDecomposition& out);
float4x4 composeMatrix(const TransformDecomposition& d);
// Blends the flagged parts from previous to current by t and takes the current one for the
// others; the rotation along the shorter arc, spherically with `smooth`.
void interpolateDecomposed(TransformDecomposition& out, const TransformDecomposition& previous,
                           const TransformDecomposition& current, float t, bool translation, bool rotation,
                           bool scale, bool skew, bool perspective, bool smooth);

// state = state * 1664525 + 1013904223; returns the low 24 bits as a float in [0, 1).
float lcgNext(uint32_t& state);

// Weights of the second and third corner (x and y; z and w are 0) of `point` in the triangle.
float4 barycentric2D(const float4& point, const float4& a, const float4& b, const float4& c);

}  // namespace Prism
