#include "prism/interpolation/transform_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Prism::float4;
using Prism::float4x4;
using Prism::TransformInterpolation;

float4x4 diagonal(float x, float y, float z) {
    float4x4 m = Prism::identityMatrix();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

void expectNear(const float4x4& actual, const float4x4& expected, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << "element [" << r << "][" << c << "]";
        }
    }
}

// A record matched once against `previous` and once more against `current`, as two frames
// of the matching leave it: both decompositions valid.
TransformInterpolation twoFrameRecord(const float4x4& previous, const float4x4& current) {
    TransformInterpolation r;
    r.storeDecomposition(previous, 1);
    r.storeDecomposition(current, 1);
    return r;
}

TEST(TransformInterpolation, ADefaultRecordGivesTheCurrentMatrixAtAnyWeight) {
    const TransformInterpolation r;
    const float4x4 previous = Prism::translationMatrix(1.0f, 2.0f, 3.0f);
    const float4x4 current = Prism::rotationMatrixY(0.5f);
    for (float t : {0.0f, 0.25f, 1.0f}) {
        float4x4 out;
        r.interpolate(out, t, previous, current, 1);
        EXPECT_EQ(out, current) << t;
    }
}

TEST(TransformInterpolation, AutomaticPositionBlendsShortAndSteadyStepsOnly) {
    struct Case {
        float4 last;
        float step;  // along x
        bool blended;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 3.0f, false},       // first step after a standstill
        {{0, 0, 0, 0}, 4e-6f, true},       // ... unless tiny
        {{1, 0, 0, 0}, 1.5f, true},        // short
        {{1, 0, 0, 0}, 8.0f, true},        // under ten times the last step
        {{1, 0, 0, 0}, 12.0f, false},
        {{1, 0, 0, 0}, 10.0f, false},      // exactly ten times the last step
        {{0.25f, 0, 0, 0}, 5.0f, false},   // exactly five, twenty times the last step
        {{1, 0, 0, 0}, -2.0f, false},      // reversal
        {{1, 0, 0, 0}, -5e-6f, true},      // reversal below 1e-5 of the last step
        {{0.5f, 0, 0, 0}, 4.9f, true},     // short whatever the last step was
    };
    for (const Case& c : cases) {
        TransformInterpolation r;
        r.lastTranslationDelta = c.last;
        const float4x4 previous = Prism::translationMatrix(10.0f, 0.0f, 0.0f);
        const float4x4 current = Prism::translationMatrix(10.0f + c.step, 0.0f, 0.0f);
        r.updatePosition(previous, current, 2);
        EXPECT_EQ(r.interpolatePosition, c.blended) << c.last.x << " then " << c.step;
        EXPECT_FLOAT_EQ(r.lastTranslationDelta.x, (10.0f + c.step) - 10.0f);
    }
    for (uint8_t mode : {0, 1}) {
        TransformInterpolation r;
        r.lastTranslationDelta = {1, 2, 3, 0};
        r.updatePosition(Prism::identityMatrix(), Prism::translationMatrix(100, 0, 0), mode);
        EXPECT_EQ(r.interpolatePosition, mode);
        EXPECT_EQ(r.lastTranslationDelta, float4());
    }
}

TEST(TransformInterpolation, ScaleAndSkewFollowAnAutomaticRotation) {
    struct Case {
        uint8_t rot, sca, skew;
        uint8_t rotation, scale, skewed;
    };
    const Case cases[] = {
        {2, 2, 2, 1, 1, 1}, {2, 1, 0, 1, 1, 0}, {2, 0, 2, 1, 0, 1}, {1, 2, 2, 1, 0, 0},
        {0, 1, 1, 0, 1, 1}, {0, 2, 2, 0, 0, 0}, {1, 1, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        TransformInterpolation r;
        r.updateRotation(Prism::identityMatrix(), Prism::identityMatrix(), c.rot, c.sca, c.skew);
        EXPECT_EQ(r.interpolateRotation, c.rotation) << int(c.rot) << int(c.sca) << int(c.skew);
        EXPECT_EQ(r.interpolateScale, c.scale) << int(c.rot) << int(c.sca) << int(c.skew);
        EXPECT_EQ(r.interpolateSkew, c.skewed) << int(c.rot) << int(c.sca) << int(c.skew);
    }
    TransformInterpolation r;
    for (uint8_t mode : {0, 1, 2}) {
        r.updatePerspective(mode);
        EXPECT_EQ(r.interpolatePerspective, mode == 1);
    }
}

TEST(TransformInterpolation, DecompositionsAlternateAndAFailedOneFallsBackForTwoFrames) {
    TransformInterpolation r;
    r.storeDecomposition(Prism::translationMatrix(1, 0, 0), 1);
    EXPECT_EQ(r.currentSlot, 1);
    EXPECT_EQ(r.decompositions[1].valid, 1);
    EXPECT_EQ(r.decompositions[0].valid, 0);
    r.storeDecomposition(Prism::translationMatrix(2, 0, 0), 1);
    EXPECT_EQ(r.currentSlot, 0);
    EXPECT_FLOAT_EQ(r.decompositions[0].translation.x, 2.0f);
    EXPECT_FLOAT_EQ(r.decompositions[1].translation.x, 1.0f);
    r.storeDecomposition(Prism::translationMatrix(3, 0, 0), 0);
    EXPECT_EQ(r.decompositions[1].valid, 0);
    EXPECT_EQ(r.decompose, 0);

    // A singular matrix: this frame and the next blend the matrices part by part (only the
    // translation row here); a scale would have been blended by the decomposition.
    r.interpolatePosition = 1;
    r.interpolateScale = 1;
    const float4x4 flat = diagonal(0.0f, 1.0f, 1.0f);
    const float4x4 scaled = diagonal(4.0f, 1.0f, 1.0f);
    r.storeDecomposition(flat, 1);
    float4x4 out;
    r.interpolate(out, 0.5f, scaled, flat, 1);
    EXPECT_EQ(out, flat);
    r.storeDecomposition(scaled, 1);
    r.interpolate(out, 0.5f, flat, scaled, 1);
    EXPECT_EQ(out, scaled);
    r.storeDecomposition(scaled, 1);
    r.interpolate(out, 0.5f, scaled, scaled, 1);
    expectNear(out, scaled);
    // A singular current matrix after a good one blends part by part too.
    r.storeDecomposition(flat, 1);
    r.interpolate(out, 0.5f, scaled, flat, 1);
    EXPECT_EQ(out, flat);
}

TEST(TransformInterpolation, WeightsZeroAndOneGiveThePreviousPartsThatBlendAndTheCurrentRest) {
    const float4x4 previous = Prism::translationMatrix(0.0f, 5.0f, 0.0f);
    float4x4 current = Prism::rotationMatrixY(1.0f);
    current[3] = {10.0f, 5.0f, -2.0f, 1.0f};
    struct Case {
        bool position, rotation, decomposed;
    };
    const Case cases[] = {{true, false, true}, {false, true, true}, {true, true, true},
                          {true, false, false}, {false, true, false}, {true, true, false}};
    for (const Case& c : cases) {
        TransformInterpolation r = c.decomposed ? twoFrameRecord(previous, current) : TransformInterpolation();
        r.interpolatePosition = c.position;
        r.interpolateRotation = c.rotation;
        float4x4 expected0 = current;
        if (c.position) {
            expected0[3] = previous[3];
        }
        if (c.rotation) {
            for (int row = 0; row < 3; row++) {
                expected0[row] = previous[row];
            }
        }
        float4x4 out;
        r.interpolate(out, 0.0f, previous, current, 1);
        expectNear(out, expected0);
        r.interpolate(out, 1.0f, previous, current, 1);
        expectNear(out, current);
        // Halfway, the translation row is halfway on either path.
        r.interpolate(out, 0.5f, previous, current, 1);
        EXPECT_NEAR(out[3][0], c.position ? 5.0f : 10.0f, 1e-5f);
        EXPECT_NEAR(out[3][2], c.position ? -1.0f : -2.0f, 1e-5f);
    }
}

TEST(TransformInterpolation, WithoutDecompositionsTheMatricesBlendPartByPart) {
    // Decompose 0 (a view transform matched automatically), and the first matched frame of a
    // transform, whose previous decomposition is invalid.
    const float4x4 previous = diagonal(2.0f, 2.0f, 2.0f);
    const float4x4 current = Prism::rotationMatrixX(1.5f);
    TransformInterpolation noDecompose = twoFrameRecord(previous, current);
    noDecompose.decompose = 0;
    TransformInterpolation firstFrame;
    firstFrame.storeDecomposition(current, 1);
    for (TransformInterpolation* r : {&noDecompose, &firstFrame}) {
        r->interpolateRotation = 1;
        float4x4 out;
        r->interpolate(out, 0.5f, previous, current, 1);
        expectNear(out, Prism::lerpMatrix(previous, current, 0.5f));
    }
}

TEST(TransformInterpolation, AMirroredPreviousTransformTurnsToTheCurrentOneWithoutCollapsing) {
    // diag(-1, 1, 1) decomposes as a half turn about X with scale (-1, -1, -1); turned back by
    // the X form it is no rotation with scale (-1, 1, 1), and the blend stays a plain scale.
    const float4x4 previous = diagonal(-1.0f, 1.0f, 1.0f);
    const float4x4 current = Prism::identityMatrix();
    TransformInterpolation r = twoFrameRecord(previous, current);
    ASSERT_EQ(r.decompositions[r.currentSlot ^ 1].mirrored, 1);
    r.interpolateRotation = 1;
    r.interpolateScale = 1;
    float4x4 out;
    r.interpolate(out, 0.5f, previous, current, 1);
    expectNear(out, diagonal(0.0f, 1.0f, 1.0f));
    r.interpolate(out, 0.0f, previous, current, 1);
    expectNear(out, previous);

    // Equal dot products: the unturned form is kept (its scale passes through zero on all
    // three axes, where a turned form would keep two of them).
    const float4x4 inverted = diagonal(-1.0f, -1.0f, -1.0f);
    float4x4 cycle = {};
    cycle[0] = {0, 1, 0, 0};
    cycle[1] = {0, 0, 1, 0};
    cycle[2] = {1, 0, 0, 0};
    cycle[3] = {0, 0, 0, 1};
    TransformInterpolation tie = twoFrameRecord(inverted, cycle);
    const float4 q = tie.decompositions[tie.currentSlot].rotation;
    ASSERT_NEAR(std::fabs(q.x), std::fabs(q.w), 1e-5f);
    ASSERT_NEAR(std::fabs(q.y), std::fabs(q.w), 1e-5f);
    tie.interpolateRotation = 1;
    tie.interpolateScale = 1;
    tie.interpolate(out, 0.5f, inverted, cycle, 1);
    for (int row = 0; row < 3; row++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(out[row][c], 0.0f, 1e-5f);
        }
    }
}

// A previous transform mirrored in one axis and turned about another, against the current
// turn unmirrored: the turned form whose half turn undoes the mirror is chosen, and it must
// compose to the previous matrix itself (the half turn is applied after P's own rotation).
// Half way, the mirrored axis's scale passes through 0 and the turn is the smooth blend of
// the two half-angle quaternions (0.35 and 0.45 rad about the one axis).
TEST(TransformInterpolation, TheChosenTurnedFormKeepsThePreviousMatrix) {
    struct Row {
        const char* name;
        float4x4 mirror;
        float4x4 (*turn)(float);
        float4x4 flattened;
    };
    const Row rows[] = {
        {"mirrored in x, turned about y", diagonal(-1.0f, 1.0f, 1.0f), Prism::rotationMatrixY,
         diagonal(0.0f, 1.0f, 1.0f)},
        {"mirrored in y, turned about x", diagonal(1.0f, -1.0f, 1.0f), Prism::rotationMatrixX,
         diagonal(1.0f, 0.0f, 1.0f)},
        {"mirrored in z, turned about x", diagonal(1.0f, 1.0f, -1.0f), Prism::rotationMatrixX,
         diagonal(1.0f, 1.0f, 0.0f)},
    };
    // q = p + w (c - p) with w = sin(theta / 2) / sin(theta), theta = 0.1, p and c in the
    // plane of the axis and 1: the blend turns by twice the angle of that point.
    const double w = std::sin(0.05) / std::sin(0.1);
    const double along = (1.0 - w) * std::sin(0.35) + w * std::sin(0.45);
    const double real = (1.0 - w) * std::cos(0.35) + w * std::cos(0.45);
    const double midAngle = 2.0 * std::atan2(along, real);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const float4x4 previous = Prism::multiplyMatrices(row.mirror, row.turn(0.7f));
        const float4x4 current = row.turn(0.9f);
        TransformInterpolation r = twoFrameRecord(previous, current);
        ASSERT_EQ(r.decompositions[r.currentSlot ^ 1].mirrored, 1);
        ASSERT_EQ(r.decompositions[r.currentSlot].mirrored, 0);
        r.interpolateRotation = 1;
        r.interpolateScale = 1;
        float4x4 out;
        r.interpolate(out, 0.0f, previous, current, 1);
        expectNear(out, previous);
        r.interpolate(out, 1.0f, previous, current, 1);
        expectNear(out, current);
        r.interpolate(out, 0.5f, previous, current, 1);
        expectNear(out, Prism::multiplyMatrices(row.flattened, row.turn(float(midAngle))));
    }
}

TEST(TransformInterpolation, EqualMirrorFlagsKeepThePreviousDecomposition) {
    // Both mirrored: no form is tried, so the half turn about X is blended away as a rotation.
    const float4x4 previous = diagonal(-1.0f, 1.0f, 1.0f);
    const float4x4 current = diagonal(1.0f, -1.0f, 1.0f);
    TransformInterpolation r = twoFrameRecord(previous, current);
    r.interpolateRotation = 1;
    float4x4 out;
    Prism::TransformDecomposition blended;
    Prism::interpolateDecomposed(blended, r.decompositions[r.currentSlot ^ 1], r.decompositions[r.currentSlot], 0.5f,
                                 false, true, false, false, false, true);
    r.interpolate(out, 0.5f, previous, current, 1);
    expectNear(out, Prism::composeMatrix(blended));
}

TEST(MatrixHelpers, InverseTransposeUndoesTheMatrixAndIsTheIdentityForASingularOne) {
    float4x4 m = Prism::rotationMatrixY(0.7f);
    m[0][0] *= 2.0f;
    m[1][2] = 0.3f;
    m[3] = {4.0f, -1.0f, 2.0f, 1.0f};
    m[0][3] = 0.1f;
    // A matrix without a zero entry: every term of every cofactor counts.
    float4x4 dense;
    dense[0] = {2.0f, 0.5f, -1.0f, 0.25f};
    dense[1] = {0.3f, 1.5f, 0.7f, -0.2f};
    dense[2] = {-0.4f, 0.6f, 1.2f, 0.1f};
    dense[3] = {1.0f, -2.0f, 3.0f, 1.5f};
    for (const float4x4& matrix : {m, dense}) {
        const float4x4 it = Prism::inverseTranspose(matrix);
        // The matrix times the transpose of its inverse transpose is the identity.
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                float sum = 0.0f;
                for (int k = 0; k < 4; k++) {
                    sum += matrix[i][k] * it[j][k];
                }
                EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
            }
        }
    }
    EXPECT_EQ(Prism::inverseTranspose(diagonal(1.0f, 0.0f, 1.0f)), Prism::identityMatrix());
    EXPECT_EQ(Prism::inverseTranspose(float4x4{}), Prism::identityMatrix());
}

TEST(MatrixHelpers, HalfTurnProductsFollowHamilton) {
    // i * i = -1, i * j = k, j * i = -k.
    const float4 i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0};
    EXPECT_EQ(Prism::quaternionProduct(i, i), (float4{0, 0, 0, -1}));
    EXPECT_EQ(Prism::quaternionProduct(i, j), k);
    EXPECT_EQ(Prism::quaternionProduct(j, i), (float4{0, 0, -1, 0}));

    // Every term at once: a = 4 + i + 2j + 3k, b = 8 + 5i + 6j + 7k. By hand, the scalar part is
    // 4 x 8 - (5 + 12 + 21) = -6; the vector part is 4 (5, 6, 7) + 8 (1, 2, 3) + (1, 2, 3) x (5, 6, 7)
    // = (28, 40, 52) + (-4, 8, -4), and for b a the cross product turns round.
    const float4 a{1, 2, 3, 4}, b{5, 6, 7, 8};
    EXPECT_EQ(Prism::quaternionProduct(a, b), (float4{24, 48, 48, -6}));
    EXPECT_EQ(Prism::quaternionProduct(b, a), (float4{32, 32, 56, -6}));
}

TEST(MatrixHelpers, MatrixProductsTakeRowsOfTheFirstAndColumnsOfTheSecond) {
    float4x4 a, b;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            a[r][c] = float(1 + 4 * r + c);       // 1 .. 16
            b[r][c] = float((r == c ? 2 : 0) + (c == 3 ? r : 0) + (r == 0 && c == 1 ? 5 : 0));
        }
    }
    // b = [[2,5,0,0],[0,2,0,1],[0,0,2,2],[0,0,0,5]]; rows of a times it, by hand.
    const float4x4 expected = {{{2, 9, 6, 28}, {10, 37, 14, 60}, {18, 65, 22, 92}, {26, 93, 30, 124}}};
    EXPECT_EQ(Prism::multiplyMatrices(a, b), expected);
}

}  // namespace
