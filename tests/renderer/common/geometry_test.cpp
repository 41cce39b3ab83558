/*
 * Checks fixed-point rectangles, 4x4 row-vector matrices, the splitting of a transform into parts,
 * a pseudo-random step and 2D barycentric weights against values worked out by hand. Most tests
 * walk a table of inputs and expected results. The small helpers at the top and before the later
 * tests build matrices and compare them within a tolerance, so a test can multiply parts together
 * and ask the library to take them apart again. Tests share no mutable state and can run in any
 * order. Exact comparison is used where the arithmetic has no rounding, a tolerance elsewhere.
 */
#include "prism/common/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Prism::FixedPointRect;
using Prism::float4;
using Prism::float4x4;
using Prism::TransformDecomposition;

// The empty rectangle has its upper-left corner at kMax and its lower-right corner at kMin, so a
// minimum or maximum taken with any other rectangle yields that other rectangle.
constexpr int32_t kMax = 0x7FFFFFFF;
// The value is written as unsigned and cast because 0x80000000 does not fit in a signed 32-bit
// literal.
constexpr int32_t kMin = static_cast<int32_t>(0x80000000u);

// Values are given row by row: the seventh value, i = 6, lands in row 1, column 2. There is no
// bounds check, so a list of more than 16 values would index past the last row.
float4x4 matrix(std::initializer_list<float> values) {
    float4x4 m;
    int i = 0;
    for (float v : values) {
        m[i / 4][i % 4] = v;
        ++i;
    }
    return m;
}

// Row-vector product: a then b.
float4x4 mul(const float4x4& a, const float4x4& b) {
    float4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The sum is kept in double and rounded to float once, so expected matrices carry less
            // error than the tolerances they are compared with.
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += static_cast<double>(a[i][k]) * b[k][j];
            r[i][j] = static_cast<float>(s);
        }
    return r;
}

// The default w of 1 makes a plain scale. Tests pass another w to set the weight in m[3][3], or 0
// to build a projection.
float4x4 diag(float x, float y, float z, float w = 1.0f) {
    return matrix({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, w});
}

void expectMatrixNear(const float4x4& a, const float4x4& b, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "[" << r << "][" << c << "]";
}

// A tolerance of 0 is allowed and demands equal components; the interpolation and threshold tests
// rely on that.
void expectNear(const float4& a, const float4& b, float tolerance) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// Null means inverted on at least one axis (lrx < ulx or lry < uly), while empty also takes in
// zero width or height. So (4, 4, 4, 4) is empty but not null, and a null rectangle is empty too.
TEST(FixedPointRectTest, EmptyAndNullPredicates) {
    const struct {
        FixedPointRect r;
        bool empty, null;
    } rows[] = {
        {{0, 0, 4, 4}, false, false},
        {{4, 4, 4, 4}, true, false},
        {{0, 4, 8, 4}, true, false},
        {{8, 0, 4, 4}, true, true},
        {{0, 8, 4, 4}, true, true},
        {FixedPointRect(), true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.r.ulx << "," << row.r.uly << "," << row.r.lrx << "," << row.r.lry);
        EXPECT_EQ(row.r.isEmpty(), row.empty);
        EXPECT_EQ(row.r.isNull(), row.null);
    }
    // Starts from a rectangle with four distinct values so that a corner left out by reset() would
    // show.
    FixedPointRect r(1, 2, 3, 4);
    r.reset();
    EXPECT_EQ(r, FixedPointRect(kMax, kMax, kMin, kMin));
}

TEST(FixedPointRectTest, MergeAndIntersection) {
    const FixedPointRect empty;
    const FixedPointRect a(0, 0, 16, 16), b(8, 4, 24, 12), far(40, 40, 48, 48);

    // Merging into the empty value needs no special case: min(kMax, 0) = 0 and max(kMin, 16) = 16
    // give a itself. An accumulator can therefore start out empty.
    FixedPointRect m = empty;
    m.merge(a);
    EXPECT_EQ(m, a);
    m.merge(b);
    // Each edge is taken separately: the right edge 24 comes from b, while the bottom edge 16
    // stays from a because b ends at 12.
    EXPECT_EQ(m, FixedPointRect(0, 0, 24, 16));

    EXPECT_EQ(a.intersection(empty), empty);
    EXPECT_EQ(empty.intersection(a), empty);
    EXPECT_EQ(a.intersection(b), FixedPointRect(8, 4, 16, 12));
    // Disjoint rectangles give an inverted overlap, not the empty value.
    EXPECT_EQ(a.intersection(far), FixedPointRect(40, 40, 16, 16));
    // The overlap is max(0, 40) = 40 to min(16, 48) = 16 on both axes. Callers must test isNull()
    // to detect a miss, since comparing with the empty value would not match.
    EXPECT_TRUE(a.intersection(far).isNull());
    // A zero-area rectangle still intersects.
    EXPECT_EQ(a.intersection(FixedPointRect(4, 4, 4, 4)), FixedPointRect(4, 4, 4, 4));
    // Either side inverted on one axis alone gives the empty value.
    const FixedPointRect invertedX(12, 2, 4, 14), invertedY(2, 12, 14, 4);
    // Taking only the larger lower edge and smaller upper edge would give (12, 2, 4, 14) for
    // invertedX. The expected result is the empty value instead, so a null operand on either side
    // has to be recognised before the corners are combined.
    EXPECT_EQ(a.intersection(invertedX), empty);
    EXPECT_EQ(a.intersection(invertedY), empty);
    EXPECT_EQ(invertedX.intersection(a), empty);
    EXPECT_EQ(invertedY.intersection(a), empty);
}

TEST(FixedPointRectTest, WholePixelsContainmentAndScaling) {
    // Coordinates are in quarter pixels and the flag picks rounding up (true) or down (false). The
    // left edge 5 is 1.25 pixels, giving 2 or 1, and the right edge 13 is 3.25, giving 4 or 3.
    const FixedPointRect r(5, 0, 13, 4);
    EXPECT_EQ(r.left(true), 2);
    EXPECT_EQ(r.left(false), 1);
    EXPECT_EQ(r.right(true), 4);
    EXPECT_EQ(r.right(false), 3);
    // The first flag rounds the left edge and the second the right: 4 - 1 = 3 here, and 3 - 2 = 1
    // with the flags swapped.
    EXPECT_EQ(r.width(false, true), 3);
    EXPECT_EQ(r.width(true, false), 1);
    EXPECT_EQ(r.height(false, false), 1);
    // Rounding is towards minus infinity or plus infinity, not towards zero: -5 quarters is -1.25
    // pixels, so down gives -2 and up gives -1. A truncating division would give -1 for both.
    EXPECT_EQ(FixedPointRect(-5, -5, 0, 0).left(false), -2);
    EXPECT_EQ(FixedPointRect(-5, -5, 0, 0).left(true), -1);
    // The empty value's corners round without overflow.
    EXPECT_EQ(FixedPointRect().left(true), 0x20000000);
    // 0x7FFFFFFF quarters is 536870911.75 pixels and rounds up to 0x20000000. Adding 3 in 32 bits
    // before dividing would overflow, so the rounding has to avoid that.
    EXPECT_EQ(FixedPointRect().right(false), -0x20000000);

    // Each edge met exactly and passed by one, one edge at a time.
    const FixedPointRect outer(4, 8, 20, 28);
    const struct {
        FixedPointRect inner;
        bool contained;
    } containment[] = {
        {{4, 8, 20, 28}, true},  {{6, 10, 12, 14}, true}, {{3, 10, 12, 14}, false},
        {{6, 7, 12, 14}, false}, {{6, 10, 21, 14}, false}, {{6, 10, 12, 29}, false},
    };
    for (const auto& row : containment) {
        EXPECT_EQ(outer.contains(row.inner), row.contained)
            << row.inner.ulx << "," << row.inner.uly << "," << row.inner.lrx << "," << row.inner.lry;
    }
    // Both corners are inclusive: (20, 28) is inside outer, and a zero-area rectangle contains its
    // own single point.
    const struct {
        FixedPointRect r;
        int32_t x, y;
        bool inside;
    } points[] = {
        {outer, 4, 8, true},    {outer, 20, 28, true},  {outer, 3, 8, false},
        {outer, 4, 7, false},   {outer, 21, 28, false}, {outer, 20, 29, false},
        // Inverted on one axis only: nothing is inside, even a point between the corners.
        {{20, 8, 4, 28}, 12, 12, false}, {{4, 28, 20, 8}, 12, 12, false},
        {{4, 8, 4, 8}, 4, 8, true},
    };
    for (const auto& row : points) {
        EXPECT_EQ(row.r.containsPoint(row.x, row.y), row.inside)
            << row.r.ulx << "," << row.r.uly << "," << row.r.lrx << "," << row.r.lry << " at " << row.x << ","
            << row.y;
    }

    // The expected values round outward twice, before and after scaling. For (5, 5, 13, 13) times
    // 1.5, the edges 1.25 and 3.25 pixels widen to 1 and 4, scale to 1.5 and 6, and widen to 1 and
    // 6, which is 4 and 24 in quarters. Scaling the unrounded edges would end at 20 instead.
    const struct {
        FixedPointRect in;
        float sx, sy;
        FixedPointRect out;
    } scaled[] = {
        {{4, 4, 8, 8}, 2.0f, 2.0f, {8, 8, 16, 16}},
        {{5, 5, 13, 13}, 1.5f, 1.5f, {4, 4, 24, 24}},
        {{4, 4, 12, 12}, 0.5f, 0.5f, {0, 0, 8, 8}},
        {{-6, -6, -2, -2}, 1.5f, 1.5f, {-12, -12, 0, 0}},
        {{4, 8, 12, 16}, 1.0f, 3.0f, {4, 24, 12, 48}},
    };
    for (const auto& row : scaled) {
        EXPECT_EQ(row.in.scaled(row.sx, row.sy), row.out) << row.in.ulx << "," << row.in.uly << " x" << row.sx;
    }
}

// Console layout: 16 integer halves then 16 fraction halves, two per word, first high.
std::vector<uint32_t> packFixed(const uint16_t (&integer)[16], const uint16_t (&fraction)[16]) {
    std::vector<uint32_t> words(16);
    for (int k = 0; k < 8; ++k) {
        // Elements 2k and 2k + 1 share word k, with their fractions eight words later. The cast
        // comes before the shift because a uint16_t promotes to signed int, where 0xFFFF << 16
        // would overflow.
        words[k] = (static_cast<uint32_t>(integer[2 * k]) << 16) | integer[2 * k + 1];
        words[8 + k] = (static_cast<uint32_t>(fraction[2 * k]) << 16) | fraction[2 * k + 1];
    }
    return words;
}

TEST(FixedPointMatrixTest, ConversionAndSetters) {
    // Element i: (integer, fraction) and its value.
    const struct {
        // The integer half is signed and the fraction half is always added to it: 0xFFFE with
        // 0xC000 is -2 + 0.75 = -1.25, not -2.75.
        uint16_t integer, fraction;
        float value;
    } elements[16] = {
        {0xFFFF, 0x8000, -0.5f}, {0x0001, 0x4000, 1.25f},  {0xFFFE, 0xC000, -1.25f}, {0x7FFF, 0x0000, 32767.0f},
        {0x8000, 0x0000, -32768.0f}, {0x0000, 0x0001, 1.0f / 65536.0f}, {0, 0, 0.0f}, {0x0002, 0x8000, 2.5f},
        // Fractions with every bit of both halves of a word in use.
        {0x0003, 0x5555, 3.3333282470703125f}, {0x0004, 0xAAAA, 4.666656494140625f},
        {0x0005, 0xFFFF, 5.9999847412109375f}, {0x0006, 0xFFFF, 6.9999847412109375f},
        {0x0007, 0, 7.0f}, {0x0008, 0x2000, 8.125f}, {0x0009, 0, 9.0f}, {0x0001, 0x0000, 1.0f},
    };
    uint16_t integer[16], fraction[16];
    for (int i = 0; i < 16; ++i) {
        integer[i] = elements[i].integer;
        fraction[i] = elements[i].fraction;
    }
    const std::vector<uint32_t> words = packFixed(integer, fraction);
    const float4x4 m = Prism::matrixFromFixedPoint(words.data());
    // Exact equality holds because each of these 32-bit values needs no more than the 24
    // significant bits of a float.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i / 4][i % 4], elements[i].value) << "element " << i;

    // A setter turns the float back into 16.16 bits, replaces one half and converts again. For
    // example -0.5 is 0xFFFF8000, and an integer half of 1 makes it 0x00018000, or 1.5. Working on
    // the float value with a truncated integer part would go wrong for negative numbers.
    const struct {
        float start;
        bool integerHalf;
        uint16_t value;
        float result;
    } setters[] = {
        {1.25f, true, 2, 2.25f},         {1.25f, false, 0x8000, 1.5f},  {-0.5f, true, 1, 1.5f},
        {-1.25f, false, 0x8000, -1.5f},  {0.25f, true, 0xFFFF, -0.75f}, {3.75f, false, 0, 3.0f},
        {-0.25f, true, 0, 0.75f},
        // Every bit of the half that stays, and none of the half that goes, survives a setter.
        {1.0f + 65535.0f / 65536.0f, false, 1, 1.0f + 1.0f / 65536.0f},
        {-0.25f, false, 0x1234, -60876.0f / 65536.0f},
        {1.0f + 65535.0f / 65536.0f, true, 0x00A5, 165.0f + 65535.0f / 65536.0f},
        // 32768 x 65536 is 2^31, past the 32-bit range: it saturates to 0x7FFFFFFF, whose
        // fraction is 0xFFFF; the float just below, 2^31 - 128, is 0x7FFFFF80.
        {32768.0f, true, 1, 1.0f + 65535.0f / 65536.0f},
        {32768.0f - 1.0f / 512.0f, true, 1, 1.0f + 65408.0f / 65536.0f},
        {32768.0f, false, 0, 32767.0f},
        // A NaN element counts as 0.
        {std::numeric_limits<float>::quiet_NaN(), false, 5, 5.0f / 65536.0f},
        {std::numeric_limits<float>::quiet_NaN(), true, 3, 3.0f},
    };
    for (const auto& row : setters) {
        float4x4 s = Prism::identityMatrix();
        s[2][1] = row.start;
        if (row.integerHalf) {
            Prism::setMatrixInteger(s, 2, 1, row.value);
        } else {
            Prism::setMatrixFraction(s, 2, 1, row.value);
        }
        EXPECT_EQ(s[2][1], row.result) << row.start << (row.integerHalf ? " integer " : " fraction ") << row.value;
        // An element other than the target must keep its value.
        EXPECT_EQ(s[0][0], 1.0f);
    }
}

TEST(MatrixTest, PredicatesAndBuilders) {
    // A matrix counts as a combined view-projection when m[3][3] is neither 0, as in a pure
    // projection, nor 1, as in an affine matrix. The comparison has a small tolerance: 0.9999995
    // still counts as 1 and 1e-7 as 0.
    const struct {
        float m33;
        bool viewProjection;
    } vp[] = {{0.0f, false}, {1.0f, false}, {0.9999995f, false}, {2.0f, true}, {-1.0f, true}, {1e-7f, false}};
    for (const auto& row : vp) {
        float4x4 m = Prism::identityMatrix();
        m[3][3] = row.m33;
        EXPECT_EQ(Prism::isViewProjection(m), row.viewProjection) << row.m33;
    }

    const float4x4 id = Prism::identityMatrix();
    EXPECT_EQ(id, diag(1, 1, 1, 1));
    EXPECT_TRUE(Prism::isIdentity(id));
    EXPECT_TRUE(Prism::isAffine(id));
    float4x4 m = Prism::translationMatrix(1, 2, 3);
    EXPECT_FALSE(Prism::isIdentity(m));
    EXPECT_TRUE(Prism::isAffine(m));
    // The translation sits in the last row, as row vectors require; the last column holds the
    // projective terms.
    EXPECT_EQ(m[3], (float4{1, 2, 3, 1}));
    // A projective term in any row of the last column.
    for (int row = 0; row < 3; row++) {
        float4x4 p = m;
        p[row][3] = 0.5f;
        EXPECT_FALSE(Prism::isAffine(p)) << row;
    }
    EXPECT_FALSE(Prism::isAffine(diag(1, 1, 1, 2)));

    const Prism::float3x4 id3 = Prism::identity3x4();
    EXPECT_EQ(id3[0], (float4{1, 0, 0, 0}));
    EXPECT_EQ(id3[2], (float4{0, 0, 1, 0}));

    // With row vectors, rotationMatrixY turns (1, 0, 0) into (c, 0, s). This sign convention also
    // decides the sign of the quaternions expected in the decomposition tests.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    EXPECT_EQ(Prism::rotationMatrixY(0.5f), matrix({c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Prism::rotationMatrixX(0.5f), matrix({1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}));

    const float4x4 a = matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Prism::float3x4 ul = Prism::upperLeft3x3(a);
    EXPECT_EQ(ul[0], (float4{1, 2, 3, 0}));
    EXPECT_EQ(ul[1], (float4{5, 6, 7, 0}));
    EXPECT_EQ(ul[2], (float4{9, 10, 11, 0}));
    // Only the upper-left diagonal counts: 1 + 6 + 11 = 18, without the 16.
    EXPECT_EQ(Prism::trace3x3(a), 18.0f);
    const Prism::float3x4 n = Prism::normalizeRows3x3({{{3, 0, 4, 0}, {0, 2, 0, 0}, {1, 1, 1, 0}}});
    expectNear(n[0], {0.6f, 0, 0.8f, 0}, 1e-7f);
    expectNear(n[1], {0, 1, 0, 0}, 1e-7f);
    expectNear(n[2], {0.57735f, 0.57735f, 0.57735f, 0}, 1e-5f);
    // The distance is the sum of absolute differences: the entries of a add up to 136, and the
    // four ones of the identity take off 4.
    EXPECT_EQ(Prism::matrixDistance(a, id), 132.0f);
    EXPECT_EQ(Prism::lerpMatrix(id, a, 0.5f)[0], (float4{1, 1, 1.5f, 2}));
}

TEST(MatrixTest, ComponentInterpolationByFlags) {
    // Blended values are 2 + (current - 2) / 4.
    const float4x4 prev = matrix({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    const float4x4 cur = matrix({4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 16, 16, 16, 16});
    // The flags cover separate regions: translation is the first three entries of row 3, linear is
    // the upper-left 3x3, and w is the whole last column. Entries whose flag is off come from cur
    // unchanged.
    const struct {
        bool translation, linear, w;
        float row0x, row0w, row3x, row3w;
    } rows[] = {
        {false, false, false, 4, 4, 16, 16},    {true, false, false, 4, 4, 5.5f, 16},
        {false, true, false, 2.5f, 4, 16, 16},  {false, false, true, 4, 2.5f, 16, 5.5f},
        {true, true, true, 2.5f, 2.5f, 5.5f, 5.5f},
    };
    for (const auto& row : rows) {
        float4x4 out;
        Prism::interpolateMatrixComponents(out, prev, cur, row.translation, row.linear, row.w, 0.25f);
        EXPECT_EQ(out[0].x, row.row0x);
        EXPECT_EQ(out[0].z, row.row0x);
        EXPECT_EQ(out[0].w, row.row0w);
        EXPECT_EQ(out[3].x, row.row3x);
        EXPECT_EQ(out[3].w, row.row3w);
        EXPECT_EQ(out[2].y, row.linear ? 4.5f : 12.0f);
    }
}

// A perspective projection for row vectors: w' = -z.
float4x4 perspective(float fovY, float aspect, float n, float f) {
    const float b = 1.0f / std::tan(fovY / 2);
    // Depth z' / w' runs from -1 at z = -n to 1 at z = -f. The last argument is 0 in place of the
    // default 1 so that w' depends on z alone.
    float4x4 p = diag(b / aspect, b, -(f + n) / (f - n), 0.0f);
    p[2][3] = -1.0f;
    p[3][2] = -2.0f * f * n / (f - n);
    return p;
}

TEST(MatrixTest, ProjectionParametersAndSplit) {
    const float4x4 p = perspective(1.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    EXPECT_NEAR(Prism::projectionNear(p), 1.0f, 1e-4f);
    // The far plane is p[3][2] / (p[2][2] + 1), here (-200/99) / (-2/99) = 100. The divisor is a
    // small difference of nearly equal numbers, which magnifies rounding, hence the wider
    // tolerance.
    EXPECT_NEAR(Prism::projectionFar(p), 100.0f, 1e-2f);
    EXPECT_NEAR(Prism::projectionFov(p), 1.0f, 1e-5f);
    // 0/0 gives the lower bounds, never NaN.
    const float4x4 zero = diag(0, 0, 0, 0);
    EXPECT_EQ(Prism::projectionNear(zero), 1e-5f);
    EXPECT_EQ(Prism::projectionFar(zero), 1e-4f);
    EXPECT_EQ(Prism::projectionFov(zero), 0.01f);

    // A rotated and moved camera times the projection splits back into both.
    const float4x4 view = mul(mul(Prism::rotationMatrixY(0.6f), Prism::rotationMatrixX(0.3f)),
                              Prism::translationMatrix(3.0f, -2.0f, -10.0f));
    const float4x4 vp = mul(view, p);
    // m[3][3] of the product is minus the view's z translation, here 10, which is what the
    // predicate recognises.
    EXPECT_TRUE(Prism::isViewProjection(vp));
    float4x4 v, q;
    Prism::splitViewProjection(vp, v, q);
    expectMatrixNear(v, view, 1e-4f);
    expectMatrixNear(q, p, 1e-3f);
    // The view's last column must be exactly (0, 0, 0, 1), so that it passes as affine, and not
    // merely close to it.
    EXPECT_EQ(v[0][3], 0.0f);
    EXPECT_EQ(v[1][3], 0.0f);
    EXPECT_EQ(v[2][3], 0.0f);
    EXPECT_EQ(v[3][3], 1.0f);

    // An unrotated camera gives 0/0: the view is the identity and the projection the product.
    const float4x4 plain = mul(Prism::translationMatrix(1, 2, 3), p);
    // The last column of this product is (0, 0, -1, -3): with no turn, its first two entries are
    // zero.
    Prism::splitViewProjection(plain, v, q);
    EXPECT_EQ(v, Prism::identityMatrix());
    EXPECT_EQ(q, plain);
}

// Builds a transform from its parts independently of the code under test: scale, then the
// shears, then the rotation, then the translation, for row vectors.
float4x4 build(float4 scale, float4 skew, const float4x4& rotation, float4 translation) {
    float4x4 shear = Prism::identityMatrix();
    shear[1][0] = skew.z;  // y picks up x
    shear[2][0] = skew.y;  // z picks up x
    shear[2][1] = skew.x;  // z picks up y
    // Because the scale comes first, it multiplies whole rows of the sheared basis. Scale y = 2
    // with skew.z = 0.75 gives a second row of (1.5, 2, 0), so skew is measured relative to the
    // scaled axis.
    return mul(mul(mul(diag(scale.x, scale.y, scale.z), shear), rotation),
               Prism::translationMatrix(translation.x, translation.y, translation.z));
}

TEST(TransformDecompositionTest, PartsOfKnownTransforms) {
    const float angle = 0.7f;
    const struct {
        const char* name;
        float4x4 m;
        float4 scale, skew, translation, rotation, perspective;
        // A negative determinant is reported by negating all three scales, whichever axis was
        // flipped, and the rotation makes up the difference. For the mirrored x axis, scale (-1,
        // -1, -1) with a half turn about x, diag(1, -1, -1), multiplies out to diag(-1, 1, 1).
        bool mirrored;
    } rows[] = {
        {"identity", Prism::identityMatrix(), {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, false},
        {"scale, turn and move", build({2, 3, 4, 0}, {}, Prism::rotationMatrixY(angle), {5, 6, 7, 0}),
         {2, 3, 4, 0}, {0, 0, 0, 0}, {5, 6, 7, 0}, {0, -std::sin(angle / 2), 0, std::cos(angle / 2)}, {0, 0, 0, 1},
         false},
        {"mirror", build({-1, 1, 1, 0}, {}, Prism::identityMatrix(), {1, 2, 3, 0}),
         {-1, -1, -1, 0}, {0, 0, 0, 0}, {1, 2, 3, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, true},
        {"shears", build({1, 2, 1, 0}, {0.25f, -0.5f, 0.75f, 0}, Prism::identityMatrix(), {}),
         {1, 2, 1, 0}, {0.25f, -0.5f, 0.75f, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TransformDecomposition d;
        ASSERT_TRUE(Prism::decomposeMatrix(row.m, d));
        EXPECT_EQ(d.valid, 1);
        EXPECT_EQ(d.mirrored, row.mirrored ? 1 : 0);
        expectNear(d.scale, row.scale, 1e-5f);
        expectNear(d.skew, row.skew, 1e-5f);
        expectNear(d.translation, row.translation, 1e-5f);
        expectNear(d.rotation, row.rotation, 1e-5f);
        expectNear(d.perspective, row.perspective, 1e-6f);
        // Composing gives the input back without a rescale because every row here has a weight of
        // 1.
        expectMatrixNear(Prism::composeMatrix(d), row.m, 1e-5f);
        const TransformDecomposition constructed(row.m);
        EXPECT_EQ(constructed.valid, 1);
        EXPECT_EQ(constructed.mirrored, d.mirrored);
    }
}

TEST(TransformDecompositionTest, FailsWithoutAWeightOrABasis) {
    const struct {
        const char* name;
        float4x4 m;
    } rows[] = {
        {"m33 = 0", diag(1, 1, 1, 0)},
        {"m33 below 2^-23", diag(1, 1, 1, 1e-8f)},
        {"flat basis", diag(1, 0, 1, 1)},
        {"zero", diag(0, 0, 0, 0)},
        // Bases whose rows lie in a plane although no entry is zero: every term of the
        // determinant is needed to see it vanish.
        {"second row twice the first", matrix({2, 1, 0, 0, 4, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"rows 1 to 9", matrix({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1})},
        {"third row the sum of the others", matrix({1, 0, 2, 0, 0, 1, 3, 0, 1, 1, 5, 0, 0, 0, 0, 1})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TransformDecomposition d;
        // Set beforehand so that a failing call has to clear the flag itself; a fresh value might
        // already be 0.
        d.valid = 1;
        EXPECT_FALSE(Prism::decomposeMatrix(row.m, d));
        EXPECT_EQ(d.valid, 0);
        EXPECT_EQ(TransformDecomposition(row.m).valid, 0);
    }
    // The weight divides out: twice a transform decomposes as the transform.
    float4x4 doubled = build({2, 3, 4, 0}, {}, Prism::rotationMatrixX(0.4f), {1, 2, 3, 0});
    for (auto& r : doubled.rows) r = {r.x * 2, r.y * 2, r.z * 2, r.w * 2};
    TransformDecomposition d;
    ASSERT_TRUE(Prism::decomposeMatrix(doubled, d));
    expectNear(d.scale, {2, 3, 4, 0}, 1e-5f);
    expectNear(d.translation, {1, 2, 3, 0}, 1e-5f);
}

// Each perspective term alone is solved for (through the inverse of the matrix with its
// perspective column cleared); terms below 2^-23 leave exactly (0, 0, 0, 1). The weight and
// the basis determinant are taken at 2^-23 itself. Affine part: scale (2, 4, 8), then a move
// by (1, 2, 3), whose inverse gives p = (m03 / 2, m13 / 4, m23 / 8, 1 - m03 / 2 - m13 / 2 - 3 m23 / 8).
TEST(TransformDecompositionTest, PerspectiveTermsAndThresholds) {
    const float e = std::ldexp(1.0f, -23);
    // The nearest float under the threshold, so each limit is tested on both sides with no gap
    // between them.
    const float belowE = std::nextafter(e, 0.0f);
    auto affine = [](float m03, float m13, float m23) {
        return matrix({2, 0, 0, m03, 0, 4, 0, m13, 0, 0, 8, m23, 1, 2, 3, 1});
    };
    const struct {
        const char* name;
        float4x4 m;
        float4 perspective;
    } rows[] = {
        {"m03 alone", affine(0.25f, 0, 0), {0.125f, 0, 0, 0.875f}},
        {"m13 alone", affine(0, 0.5f, 0), {0, 0.125f, 0, 0.75f}},
        {"m23 alone", affine(0, 0, 0.5f), {0, 0, 0.0625f, 0.8125f}},
        {"negative m13", affine(0, -0.5f, 0), {0, -0.125f, 0, 1.25f}},
        {"m03 at 2^-23", affine(e, 0, 0), {e / 2, 0, 0, 1.0f - e / 2}},
        {"m13 at 2^-23", affine(0, e, 0), {0, e / 4, 0, 1.0f - e / 2}},
        {"m23 at 2^-23", affine(0, 0, e), {0, 0, e / 8, 1.0f - 3 * e / 8}},
        {"all below 2^-23", affine(belowE, -belowE, belowE), {0, 0, 0, 1}},
        {"none", affine(0, 0, 0), {0, 0, 0, 1}},
        // A basis whose inverse is not exact: no perspective is still exactly (0, 0, 0, 1).
        {"turned, none", build({2, 3, 4, 0}, {0.1f, 0.2f, 0.3f, 0}, Prism::rotationMatrixY(0.7f), {5, 6, 7, 0}),
         {0, 0, 0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TransformDecomposition d;
        ASSERT_TRUE(Prism::decomposeMatrix(row.m, d));
        // Equality is exact because the affine part scales by powers of two: for m03 = 0.25 the
        // result is 0.25 / 2 = 0.125 and 1 - 0.125 = 0.875, with no rounding.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(d.perspective[i], row.perspective[i]) << "component " << i;
    }

    // The weight and the basis determinant are refused below 2^-23 and taken at it.
    TransformDecomposition d;
    // The determinant is judged after dividing by the weight: the raw value e * e * e is far below
    // the limit, yet the divided matrix is the identity.
    EXPECT_TRUE(Prism::decomposeMatrix(diag(e, e, e, e), d));
    expectNear(d.scale, {1, 1, 1, 0}, 0.0f);
    EXPECT_FALSE(Prism::decomposeMatrix(diag(belowE, belowE, belowE, belowE), d));
    // With weight 1 the determinant is e itself, the smallest one accepted.
    EXPECT_TRUE(Prism::decomposeMatrix(diag(e, 1, 1), d));
    EXPECT_EQ(d.valid, 1);
    EXPECT_FALSE(Prism::decomposeMatrix(diag(belowE, 1, 1), d));
    EXPECT_EQ(d.valid, 0);
}

// Seeded transforms with perspective terms, shears and mirrors: decomposing and composing
// gives the matrix back.
TEST(TransformDecompositionTest, SeededRoundTrips) {
    // The fixed seed makes a run repeatable. How the distribution maps engine output to floats is
    // up to the standard library, so the checks below use tolerances and a loose count, not
    // particular values.
    std::mt19937 rng(0xDEC0u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int mirrored = 0;
    for (int i = 0; i < 500; ++i) {
        // Magnitudes lie between 0.5 and 3.5 to keep the basis well away from singular. About half
        // the x scales and a quarter of the z scales are negative; when both are, the two flips
        // cancel and the transform is not mirrored.
        const float4 scale{(0.5f + std::fabs(u(rng)) * 3) * (u(rng) < 0 ? -1.0f : 1.0f), 0.5f + std::fabs(u(rng)) * 3,
                           (0.5f + std::fabs(u(rng)) * 3) * (u(rng) < -0.5f ? -1.0f : 1.0f), 0};
        const float4 skew{u(rng) * 0.5f, u(rng) * 0.5f, u(rng) * 0.5f, 0};
        const float4x4 rot = mul(mul(Prism::rotationMatrixX(u(rng) * 3), Prism::rotationMatrixY(u(rng) * 3)),
                                 Prism::rotationMatrixX(u(rng) * 3));
        float4x4 m = build(scale, skew, rot, {u(rng) * 50, u(rng) * 50, u(rng) * 50, 0});
        if (i % 3 == 0) {
            // Perspective terms and a weight other than 1.
            m[0][3] = u(rng) * 0.1f;
            m[1][3] = u(rng) * 0.1f;
            m[2][3] = u(rng) * 0.1f;
            m[3][3] = 1.0f + std::fabs(u(rng));
        }
        TransformDecomposition d;
        ASSERT_TRUE(Prism::decomposeMatrix(m, d)) << i;
        mirrored += d.mirrored;
        const float4 q = d.rotation;
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4f);
        float4x4 expected = m;
        // Decomposing divides out the weight, so the input is compared after the same division.
        // The divisor is read from m, since the loop overwrites m[3][3] in expected.
        for (auto& r : expected.rows) r = {r.x / m[3][3], r.y / m[3][3], r.z / m[3][3], r.w / m[3][3]};
        const float4x4 back = Prism::composeMatrix(d);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(back[r][c], expected[r][c], 2e-4f * (1.0f + std::fabs(expected[r][c]))) << i << " [" << r
                                                                                                    << "][" << c << "]";
    }
    // Roughly half of the 500 transforms should be mirrored; the low bound only proves that the
    // mirrored branch was exercised.
    EXPECT_GT(mirrored, 50);
}

TEST(TransformDecompositionTest, InterpolationOfParts) {
    TransformDecomposition prev(build({1, 1, 1, 0}, {}, Prism::identityMatrix(), {0, 0, 0, 0}));
    // The angle is negative because rotationMatrixY yields a quaternion with a negative y for a
    // positive angle; this gives (0, 0.7071, 0, 0.7071).
    TransformDecomposition cur(build({3, 3, 3, 0}, {0, 0, 0.5f, 0}, Prism::rotationMatrixY(-1.5707964f), {8, 0, 4, 0}));
    // Perspective and mirroring are set by hand, so that cur differs from prev in each part.
    cur.perspective = {0, 0, 0.5f, 1};
    cur.mirrored = 1;
    ASSERT_TRUE(prev.valid && cur.valid);

    TransformDecomposition out;
    // Weight 0: previous parts where blended, current ones elsewhere.
    Prism::interpolateDecomposed(out, prev, cur, 0.0f, true, false, true, false, true, false);
    expectNear(out.translation, prev.translation, 0);
    expectNear(out.scale, prev.scale, 0);
    expectNear(out.skew, cur.skew, 0);
    expectNear(out.perspective, prev.perspective, 0);
    expectNear(out.rotation, cur.rotation, 0);
    // At weight 0 the mirror flag comes from prev, although cur has it set.
    EXPECT_EQ(out.mirrored, 0);
    EXPECT_EQ(out.valid, 1);

    Prism::interpolateDecomposed(out, prev, cur, 0.25f, true, true, true, true, true, false);
    expectNear(out.translation, {2, 0, 1, 0}, 1e-6f);
    expectNear(out.scale, {1.5f, 1.5f, 1.5f, 0}, 1e-6f);
    expectNear(out.skew, {0, 0, 0.125f, 0}, 1e-6f);
    expectNear(out.perspective, {0, 0, 0.125f, 1}, 1e-6f);

    // Rotation: the current quaternion is (0, s, 0, c) with s = c = 0.7071 (a quarter turn).
    // Linear halfway: the normalised midpoint, an eighth turn.
    Prism::interpolateDecomposed(out, prev, cur, 0.5f, false, true, false, false, false, false);
    // The midpoint (0, 0.3536, 0, 0.8536) has length 0.9239, and dividing by it gives these
    // values.
    expectNear(out.rotation, {0, 0.3826834f, 0, 0.9238795f}, 1e-5f);
    // Smooth halfway: w = sin(pi/8) / sin(pi/4) = 0.5411961 along (cur - prev), then normalised.
    Prism::interpolateDecomposed(out, prev, cur, 0.5f, false, true, false, false, false, true);
    // y = 0.5412 * 0.7071 = 0.3827 and w = 1 - 0.5412 * 0.2929 = 0.8415; dividing by the length
    // 0.9244 gives the result. It lies slightly past the linear midpoint.
    expectNear(out.rotation, {0, 0.4139726f, 0, 0.9102894f}, 1e-5f);
    Prism::interpolateDecomposed(out, prev, cur, 1.0f, false, true, false, false, false, true);
    expectNear(out.rotation, {0, 0.7071068f, 0, 0.7071068f}, 1e-5f);
    ASSERT_NEAR(std::fabs(cur.rotation.y), 0.7071068f, 1e-5f);

    // The shorter arc: a negated copy of the same rotation blends without passing zero.
    TransformDecomposition negated = prev;
    negated.rotation = {0, 0, 0, -1};
    // The unflipped midpoint of w = 1 and w = -1 is the zero quaternion, which cannot be
    // normalised, so one side has to change sign first.
    Prism::interpolateDecomposed(out, prev, negated, 0.5f, false, true, false, false, false, true);
    expectNear(out.rotation, {0, 0, 0, 1}, 1e-6f);
    Prism::interpolateDecomposed(out, prev, negated, 0.5f, false, true, false, false, false, false);
    expectNear(out.rotation, {0, 0, 0, 1}, 1e-6f);
}

// Each step is state * 1664525 + 1013904223 modulo 2^32, so from 0 the first state is the
// increment itself. The returned float is the low 24 bits divided by 2^24.
TEST(GeometryTest, LinearCongruentialGenerator) {
    uint32_t state = 0;
    const uint32_t sequence[] = {1013904223u, 1196435762u, 3519870697u, 2868466484u};
    for (uint32_t expected : sequence) {
        const float v = Prism::lcgNext(state);
        EXPECT_EQ(state, expected);
        EXPECT_EQ(v, static_cast<float>(expected & 0xFFFFFF) / 16777216.0f);
    }
    // The largest low 24 bits stay below 1.
    state = (0xFFFFFFu - 1013904223u) * 4276115653u;  // 4276115653 = 1664525^-1 mod 2^32
    // The starting state is found by undoing the step: subtract the increment, then multiply by
    // the inverse of the multiplier, with unsigned wrap-around. As 24 bits fit a float exactly,
    // the result cannot round up to 1; dividing all 32 bits could.
    EXPECT_EQ(Prism::lcgNext(state), 16777215.0f / 16777216.0f);
    EXPECT_EQ(state & 0xFFFFFF, 0xFFFFFFu);
}

TEST(GeometryTest, Barycentric2D) {
    const float4 a{0, 0, 0, 0}, b{4, 0, 0, 0}, c{0, 4, 0, 0};
    // Only the weights of b and c are returned; that of a is 1 - wb - wc. The point (1, 2) gives
    // 1/4 and 2/4, leaving 0.25 for a. Points outside the triangle are not clamped: (8, 8) gives 2
    // and 2, leaving -3.
    const struct {
        float4 p;
        float wb, wc;
    } rows[] = {{{1, 2, 0, 0}, 0.25f, 0.5f}, {a, 0, 0}, {b, 1, 0}, {c, 0, 1}, {{8, 8, 0, 0}, 2, 2}};
    for (const auto& row : rows) {
        const float4 w = Prism::barycentric2D(row.p, a, b, c);
        EXPECT_FLOAT_EQ(w.x, row.wb) << row.p.x << "," << row.p.y;
        EXPECT_FLOAT_EQ(w.y, row.wc) << row.p.x << "," << row.p.y;
        EXPECT_EQ(w.z, 0.0f);
        EXPECT_EQ(w.w, 0.0f);
    }
}

}  // namespace
