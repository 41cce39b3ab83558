// Segments, the matrix stacks and their limits, the projection split, word-sized matrix
// writes, the combined matrix, adjust matrices and the task-start state.
#include "testkit/rsp_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using Prism::float4x4;
using prism_test::makeMatrix;
using prism_test::referenceMultiply;
using prism_test::RspFixture;
using prism_test::scaleTranslate;

// Drives the RSP state through the fixture and compares its stacks, flags and recorded workload
// with reference arithmetic. Matrices take two routes: planted in RDRAM and loaded by address, or
// handed straight to applyMatrix. Commands change the stacks and raise changed flags; setVertex
// then combines the matrices, clears those flags and appends world and view-projection records to
// the workload. Many tests therefore zero a flag by hand, or set it, just before the step whose
// effect they check. The three bits below pick the projection stack, replace instead of multiply,
// and save the current level first.
constexpr uint8_t kProjection = 1, kLoad = 2, kPush = 4;

// For results that went through an inverse, a split or fixed-point rounding; results that must
// match bit for bit use EXPECT_EQ instead. EXPECT_NEAR does not stop the test, so one call can
// report several wrong elements.
void expectMatrixNear(const float4x4& actual, const float4x4& expected, float tolerance, const std::string& what) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << what << " element " << r << "," << c;
        }
    }
}

// A right-handed perspective for row vectors: w = -z.
float4x4 perspective(float f, float aspect, float a, float b) {
    // With row vectors the -1 in row 2, column 3 is what yields w = -z, and depth becomes (a*z +
    // b) / -z. For a = -1.01, b = -20 and z = -100 that is (101 - 20) / 100 = 0.81. Element 3,3 is
    // 0, which the projection split test depends on.
    return makeMatrix({f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, a, -1, 0, 0, b, 0});
}

// A camera: rotation about Y by `angle`, then a translation.
float4x4 camera(float angle, float tx, float ty, float tz) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Row 3 holds the translation because vectors multiply from the left. The last column stays 0,
    // 0, 0, 1, so the matrix is affine and can serve as the view part of a split.
    return makeMatrix({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, tx, ty, tz, 1});
}

class RspMatrixTest : public ::testing::Test, public RspFixture {
protected:
    // Runs before each test body. Choosing the microcode sets constants such as cullBothMask,
    // which the reset test expects to survive.
    void SetUp() override { useF3D(); }
};

TEST_F(RspMatrixTest, SegmentedAddressesResolveWithAndWithoutExtendedAddressing) {
    // Bits 24-27 of an address choose the segment and the low 24 bits are added to its base:
    // 0x06000010 is segment 6, offset 0x10, hence 0x100010.
    rsp().setSegment(6, 0x100000);
    rsp().setSegment(15, 0x7F0000);
    rsp().setSegment(7, 0x80100000);  // a base given as a KSEG0 address
    struct Case {
        uint32_t address;
        bool extended;
        // The sum before any masking. With extended addressing off it can exceed 24 bits: 0x7F0000
        // + 0x8FFFFF = 0x10EFFFF.
        uint32_t unmasked;
        // The aligned form. A segmented result keeps 24 bits with the low three cleared, so
        // 0x10EFFFF becomes 0x0EFFF8. An extended physical address loses bit 31 but keeps its
        // higher bits, so 0x86000010 becomes 0x06000010 and not 0x000010.
        uint32_t masked;
    };
    const Case cases[] = {
        {0x06000010, false, 0x100010, 0x100010},
        {0x06000013, false, 0x100013, 0x100010},    // the 8-byte mask
        {0x86000010, true, 0x86000010, 0x06000010},  // physical, bit 31 dropped
        {0x86000010, false, 0x100010, 0x100010},    // bits 28-31 ignored without it
        {0x76000010, true, 0x100010, 0x100010},     // bit 31 clear: segmented anyway
        {0x0F8FFFFF, false, 0x10EFFFF, 0x0EFFF8},   // 24-bit mask after the base is added
        {0x07000013, false, 0x80100013, 0x100010},  // bit 31 from the base: masked without it
    };
    for (const Case& c : cases) {
        // The switch persists in the state, so each row sets it again; otherwise a row would
        // inherit the mode of the one before.
        state->setExtendedAddressing(c.extended);
        EXPECT_EQ(rsp().segmentedToPhysicalUnmasked(c.address), c.unmasked) << std::hex << c.address;
        EXPECT_EQ(rsp().segmentedToPhysical(c.address), c.masked) << std::hex << c.address;
    }
}

TEST_F(RspMatrixTest, StacksStopAtTheirTopAndBottom) {
    struct Stack {
        const char* name;
        // Highest value the index may reach. An index counts the levels in use, so it starts at 1
        // and the current level sits in slot index - 1.
        int32_t limit;
        std::function<void()> push;
        std::function<void()> pop;
        std::function<int32_t()> index;
    };
    const std::array<uint8_t, 12> modes = {};
    // The callables hide the differing signatures, so one loop can hold all the stacks to the same
    // rule. The modelview stack has no separate push command here; it grows through a load with
    // the push bit set.
    const Stack stacks[] = {
        {"modelview", 32, [&] { rsp().applyMatrix(Prism::identityMatrix(), 0, kPush | kLoad); },
         [&] { rsp().popMatrix(1); }, [&] { return rsp().modelViewIndex; }},
        {"projection", 16, [&] { rsp().pushProjectionMatrix(); }, [&] { rsp().popProjectionMatrix(); },
         [&] { return rsp().projectionIndex; }},
        {"geometry mode", 16, [&] { rsp().pushGeometryMode(); }, [&] { rsp().popGeometryMode(); },
         [&] { return rsp().geometryModeIndex; }},
        {"other mode", 16, [&] { rsp().pushOtherMode(); }, [&] { rsp().popOtherMode(); },
         [&] { return rsp().otherModeIndex; }},
        {"viewport", 16, [&] { rsp().pushViewport(); }, [&] { rsp().popViewport(); },
         [&] { return rsp().viewportIndex; }},
        {"model groups", 256, [&] { rsp().matrixGroup(7, true, false, 0, modes, 0); },
         [&] { rsp().popMatrixGroup(1, false); }, [&] { return rsp().modelMatrixGroupIndex; }},
        {"view-projection groups", 256, [&] { rsp().matrixGroup(7, true, true, 0, modes, 0); },
         [&] { rsp().popMatrixGroup(1, true); }, [&] { return rsp().viewProjMatrixGroupIndex; }},
    };
    for (const Stack& s : stacks) {
        // Starting from index 1, only limit - 1 pushes can take effect. For modelview that is 31
        // of the 35, and the last four must leave the index at 32 instead of running past the
        // array.
        for (int32_t i = 0; i < s.limit + 3; i++) {
            s.push();
        }
        EXPECT_EQ(s.index(), s.limit) << s.name;
        // Again more pops than levels: 31 of 35 take effect for modelview. The index must stop at
        // 1, because at 0 the current slot, index - 1, would lie before the array.
        for (int32_t i = 0; i < s.limit + 3; i++) {
            s.pop();
        }
        EXPECT_EQ(s.index(), 1) << s.name;
    }
}

// A pop of matrix groups takes off as many as it counts, none for a count of 0.
TEST_F(RspMatrixTest, MatrixGroupPopsTakeOffTheirCount) {
    const std::array<uint8_t, 12> modes = {};
    // Both passes share one state, but each stack has its own index, so the second pass also
    // starts from 1.
    for (const bool viewProjection : {false, true}) {
        SCOPED_TRACE(viewProjection);
        // A lambda and not a copied value, so each check reads the index as it stands after the
        // latest command.
        const auto index = [&] { return viewProjection ? rsp().viewProjMatrixGroupIndex : rsp().modelMatrixGroupIndex; };
        for (int i = 0; i < 5; i++) {
            rsp().matrixGroup(7, true, viewProjection, 0, modes, 0);
        }
        // Five pushes on top of the base level. The checks below subtract from 6, so the test
        // stops here if the setup failed.
        ASSERT_EQ(index(), 6);
        const auto changed = [&] {
            return viewProjection ? rsp().viewProjMatrixGroupChanged : rsp().modelMatrixGroupChanged;
        };
        // Zeroed after the pushes, so that a 1 seen later can come only from a pop.
        rsp().modelMatrixGroupChanged = rsp().viewProjMatrixGroupChanged = 0;
        rsp().popMatrixGroup(0, viewProjection);
        EXPECT_EQ(index(), 6);
        EXPECT_EQ(changed(), 0);
        // Two levels go in one call, 6 to 4, yet the flag is set to 1 and does not count levels.
        rsp().popMatrixGroup(2, viewProjection);
        EXPECT_EQ(index(), 4);
        EXPECT_EQ(changed(), 1);  // only its own stack's flag
        EXPECT_EQ(viewProjection ? rsp().modelMatrixGroupChanged : rsp().viewProjMatrixGroupChanged, 0);
        rsp().popMatrixGroup(1, viewProjection);
        EXPECT_EQ(index(), 3);
    }
}

TEST_F(RspMatrixTest, APushAtTheTopLoadsIntoTheTopLevel) {
    for (int i = 1; i <= 40; i++) {
        // Push i lands in slot i until the stack is full at i = 31. Pushes 32 to 40 find no room
        // and each load overwrites slot 31, so that slot ends with 40 while slot 30 still holds
        // 30.
        rsp().applyMatrix(scaleTranslate(float(i), 0, 0, 0), 0x1000 + 64 * i, kPush | kLoad);
    }
    EXPECT_EQ(rsp().modelViewIndex, 32);
    EXPECT_EQ(rsp().modelViewStack[31][0][0], 40.0f);
    EXPECT_EQ(rsp().modelViewStack[30][0][0], 30.0f);
    EXPECT_EQ(rsp().modelViewSegmentedAddress[31], uint32_t(0x1000 + 64 * 40));
    // Every level below keeps the matrix pushed onto it and its addresses; the base level
    // keeps the task's start.
    EXPECT_EQ(rsp().modelViewSegmentedAddress[0], 0u);
    EXPECT_EQ(rsp().modelViewPhysicalAddress[0], 0u);
    // Stops before slot 31, which was overwritten. Both address records equal the value passed in
    // because no segment base applies to it and multiples of 64 are unaffected by the 8-byte mask.
    for (uint32_t k = 1; k < 31; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rsp().modelViewStack[k][0][0], float(k));
        EXPECT_EQ(rsp().modelViewSegmentedAddress[k], 0x1000 + 64 * k);
        EXPECT_EQ(rsp().modelViewPhysicalAddress[k], 0x1000 + 64 * k);
    }
}

TEST_F(RspMatrixTest, PopsRaiseTheirFlagsOnlyWhenTheyPop) {
    rsp().applyMatrix(Prism::identityMatrix(), 0, kPush | kLoad);
    rsp().modelViewProjChanged = 0;
    // A count larger than the depth is cut short: one level comes off, the base stays, and the
    // flag still rises because something was popped.
    rsp().popMatrix(3);
    EXPECT_EQ(rsp().modelViewIndex, 1);
    EXPECT_EQ(rsp().modelViewProjChanged, 1);
    rsp().modelViewProjChanged = 0;
    // Now only the base level is left, so the same call changes nothing and must not cause the
    // combined matrix to be rebuilt.
    rsp().popMatrix(3);
    EXPECT_EQ(rsp().modelViewProjChanged, 0);

    rsp().popProjectionMatrix();
    EXPECT_EQ(rsp().projectionIndex, 1);
    EXPECT_EQ(rsp().projectionChanged, 0);
    EXPECT_EQ(rsp().modelViewProjChanged, 0);
    // A push copies every record of the level into the next.
    rsp().viewEstimateStack[0] = scaleTranslate(2, 1, 2, 3);
    rsp().projectionEstimateStack[0] = scaleTranslate(3, 4, 5, 6);
    rsp().projectionStack[0] = scaleTranslate(4, 7, 8, 9);
    // The segmented and physical addresses differ on purpose, so a push that copied one into the
    // other's array would fail below.
    rsp().projectionSegmentedAddress[0] = 0x06000040;
    rsp().projectionPhysicalAddress[0] = 0x100040;
    rsp().pushProjectionMatrix();
    EXPECT_EQ(rsp().projectionIndex, 2);
    EXPECT_EQ(rsp().viewEstimateStack[1], scaleTranslate(2, 1, 2, 3));
    EXPECT_EQ(rsp().projectionEstimateStack[1], scaleTranslate(3, 4, 5, 6));
    EXPECT_EQ(rsp().projectionStack[1], scaleTranslate(4, 7, 8, 9));
    EXPECT_EQ(rsp().projectionSegmentedAddress[1], 0x06000040u);
    EXPECT_EQ(rsp().projectionPhysicalAddress[1], 0x100040u);
    // Set by hand so that the pop's clearing can be seen. The held inverse belongs to the level
    // being left; keeping it valid would pair it with the restored projection.
    rsp().projectionInverseValid = 1;
    rsp().popProjectionMatrix();
    EXPECT_EQ(rsp().projectionChanged, 1);
    EXPECT_EQ(rsp().modelViewProjChanged, 1);
    EXPECT_EQ(rsp().projectionInverseValid, 0);
}

TEST_F(RspMatrixTest, FixedPointMatricesLoadFromRDRAM) {
    // The elements are multiples of 1/8, which 16.16 fixed point and float both hold exactly, so
    // the loaded matrix can be compared with EXPECT_EQ.
    const float4x4 m = makeMatrix({1.5f, -0.5f, 2.25f, 0, -3.0f, 0.125f, 0, 0, 0, 0, -1.0f, 0, 100.0f, -200.5f, 7, 1});
    plantFixedMatrix(0x2000, m);
    // The base is chosen so that offset 0x40 resolves to 0x2000. The address given and the address
    // read then differ, and each must be recorded in its own array.
    rsp().setSegment(3, 0x2000 - 0x40);
    rsp().matrix(0x03000040, kLoad);
    EXPECT_EQ(rsp().modelViewStack[0], m);
    EXPECT_EQ(rsp().modelViewSegmentedAddress[0], 0x03000040u);
    EXPECT_EQ(rsp().modelViewPhysicalAddress[0], 0x2000u);
    EXPECT_EQ(rsp().modelViewProjChanged, 1);

    // Multiplying applies the new matrix first.
    const float4x4 t = scaleTranslate(2, 1, 2, 3);
    plantFloatMatrix(0x3000, t);
    // Flags of 0 mean modelview, multiply, no push. The product is t x m, so with row vectors a
    // vertex meets t before m; the opposite order would give a different translation.
    rsp().matrixFloat(0x3000, 0);
    EXPECT_EQ(rsp().modelViewStack[0], referenceMultiply(t, m));
}

// A matrix whose 64 bytes run past RDRAM's end is not read: no load, multiply, push, forced
// or adjust matrix changes anything; one that ends at the last byte loads.
TEST_F(RspMatrixTest, MatricesRunningPastRdramsEndChangeNothing) {
    // Half of the 64 bytes lie inside RDRAM, so a check of the start address alone would let this
    // through.
    const uint32_t past = kRDRAMBytes - 32;
    const float4x4 before = rsp().modelViewStack[0];
    const float4x4 projection = rsp().projectionStack[0];
    rsp().projectionChanged = 0;
    rsp().modelViewProjChanged = 0;
    // The push bit is set too: the range check has to come before the push, or the index would be
    // 2 even though nothing was loaded.
    rsp().matrix(past, kLoad | kPush);
    rsp().matrixFloat(past, 0);
    rsp().matrix(past, kProjection | kLoad);
    rsp().forceMatrix(past);
    EXPECT_EQ(rsp().modelViewIndex, 1);
    EXPECT_EQ(rsp().modelViewStack[0], before);
    EXPECT_EQ(rsp().projectionStack[0], projection);
    EXPECT_EQ(rsp().projectionChanged, 0);
    EXPECT_EQ(rsp().modelViewProjChanged, 0);
    EXPECT_EQ(rsp().modelViewProjInserted, 0);

    const float4x4 m = scaleTranslate(2, 1, 2, 3);
    // The last address at which a whole matrix fits, which guards against a limit that is one too
    // strict.
    plantFixedMatrix(kRDRAMBytes - 64, m);
    rsp().matrix(kRDRAMBytes - 64, kLoad);
    EXPECT_EQ(rsp().modelViewStack[0], m);
    // A projection that loads leaves the held inverse stale.
    rsp().projectionInverseValid = 1;
    rsp().matrix(kRDRAMBytes - 64, kProjection | kLoad);
    EXPECT_EQ(rsp().projectionStack[0], m);
    EXPECT_EQ(rsp().projectionInverseValid, 0);
    EXPECT_EQ(rsp().projectionChanged, 1);
}

TEST_F(RspMatrixTest, ProjectionLoadsSplitOnlyCombinedViewProjections) {
    const float4x4 p = perspective(1.5f, 4.0f / 3.0f, -1.01f, -20.0f);
    const float4x4 ortho = makeMatrix({0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, -0.5f, 0, -1, 1, 0, 1});
    const float4x4 v = camera(0.6f, 10, -20, -300);
    // A combined matrix as a game may load it. Its element 3,3 is tz x -1 = 300, neither the 0 of
    // a bare perspective nor the 1 of an orthographic matrix, and that tells the cases apart.
    const float4x4 vp = referenceMultiply(v, p);
    struct Case {
        const char* name;
        float4x4 loaded;
        float4x4 view;
        float4x4 projection;
    };
    const Case cases[] = {
        {"perspective (m33 0)", p, Prism::identityMatrix(), p},
        {"orthographic (m33 1)", ortho, Prism::identityMatrix(), ortho},
        {"view x perspective", vp, v, p},
    };
    for (const Case& c : cases) {
        rsp().applyMatrix(c.loaded, 0x4000, kProjection | kLoad);
        EXPECT_EQ(rsp().projectionStack[0], c.loaded) << c.name;
        // Near and not equal, since recovering the view from the product takes arithmetic that
        // rounds; the loaded matrix itself is stored untouched and compared exactly above.
        expectMatrixNear(rsp().viewEstimateStack[0], c.view, 1e-4f, c.name);
        expectMatrixNear(rsp().projectionEstimateStack[0], c.projection, 1e-4f, c.name);
        // Loads on the projection side must leave the modelview stack alone.
        EXPECT_EQ(rsp().modelViewIndex, 1) << c.name;
    }
    // The last case's estimated view must end in exactly 1, not merely close to it, so that it
    // remains an affine matrix.
    EXPECT_EQ(rsp().viewEstimateStack[0][3].w, 1.0f);
    EXPECT_EQ(rsp().projectionPhysicalAddress[0], 0x4000u);
    EXPECT_EQ(rsp().projectionChanged, 1);

    // Multiplying: an affine matrix goes to the view part, anything else to the projection
    // part; the push flag does nothing on this path.
    rsp().applyMatrix(p, 0, kProjection | kLoad);
    const float4x4 t = scaleTranslate(1, 5, 6, 7);
    // The last column of t is 0, 0, 0, 1, so it joins the view estimate while the projection
    // estimate stays exactly p. The index remains 1 in spite of the push bit.
    rsp().applyMatrix(t, 0, kProjection | kPush);
    EXPECT_EQ(rsp().projectionIndex, 1);
    EXPECT_EQ(rsp().viewEstimateStack[0], t);
    EXPECT_EQ(rsp().projectionEstimateStack[0], p);
    EXPECT_EQ(rsp().projectionStack[0], referenceMultiply(t, p));
    // The 0.5 in the last column makes w depend on x, so this cannot be part of a camera and must
    // go to the projection estimate.
    const float4x4 skew = makeMatrix({1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    rsp().applyMatrix(skew, 0, kProjection);
    EXPECT_EQ(rsp().viewEstimateStack[0], t);
    EXPECT_EQ(rsp().projectionEstimateStack[0], referenceMultiply(skew, p));
}

TEST_F(RspMatrixTest, WordWritesReplaceHalvesOfTheCurrentMatrices) {
    // In 16.16 form 1.25 is an integer half of 1 and a fraction half of 0x4000. Replacing either
    // half leaves the other visible in the result.
    const float4x4 all = makeMatrix({1.25f, 1.25f, 1.25f, 1.25f, 1.25f, 1.25f, 1.25f, 1.25f, 1.25f, 1.25f, 1.25f,
                                     1.25f, 1.25f, 1.25f, 1.25f, 1.25f});
    struct Case {
        const char* name;
        // Byte offset: -128 starts the modelview matrix, -64 the projection and 0 the combined
        // one. Each has 32 bytes of integer halves followed by 32 bytes of fraction halves, eight
        // bytes per row. So -128 + 32 + 16 is the fraction half of row 2.
        int16_t offset;
        // One word covers two neighbouring elements, high half first. 0x0003FFFF writes integers 3
        // and -1 over fractions of 0.25, which gives 3.25 and -0.75; 0x8000C000 writes fractions
        // 0.5 and 0.75, which gives 1.5 and 1.75.
        uint32_t value;
        int matrix;  // 0 modelview, 1 projection, 2 combined, -1 none
        int row;
        float first, second;
        uint8_t projectionChanged, inserted;
    };
    const Case cases[] = {
        {"modelview integers", -128, 0x0003FFFF, 0, 0, 3.25f, -0.75f, 0, 0},
        {"modelview fractions of row 2", -128 + 32 + 16, 0x80000000, 0, 2, 1.5f, 1.0f, 0, 0},
        {"projection integers of row 1", -64 + 8, 0x00020005, 1, 1, 2.25f, 5.25f, 1, 0},
        {"combined fractions", 32, 0x8000C000, 2, 0, 1.5f, 1.75f, 0, 1},
        {"past the combined matrix", 64, 0x12345678, -1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // All three matrices and the flags are restored for each row, so a write that strays into
        // a neighbouring matrix shows up in that row and not in a later one.
        rsp().modelViewStack[0] = all;
        rsp().projectionStack[0] = all;
        rsp().modelViewProj = all;
        rsp().projectionChanged = 0;
        rsp().projectionInverseValid = 1;
        rsp().modelViewProjInserted = 0;
        rsp().modelViewProjChanged = 0;
        rsp().modifyMatrix(c.offset, c.value);
        float4x4 expected[3] = {all, all, all};
        if (c.matrix >= 0) {
            expected[c.matrix][c.row][0] = c.first;
            expected[c.matrix][c.row][1] = c.second;
        }
        EXPECT_EQ(rsp().modelViewStack[0], expected[0]) << c.name;
        EXPECT_EQ(rsp().projectionStack[0], expected[1]) << c.name;
        EXPECT_EQ(rsp().modelViewProj, expected[2]) << c.name;
        EXPECT_EQ(rsp().projectionChanged, c.projectionChanged) << c.name;
        // The inverse is dropped exactly when the projection was written; a modelview or combined
        // write must keep it.
        EXPECT_EQ(rsp().projectionInverseValid, c.projectionChanged ? 0 : 1) << c.name;
        EXPECT_EQ(rsp().modelViewProjInserted, c.inserted) << c.name;
        // Word writes do not ask for the combined matrix to be rebuilt, not even those that alter
        // the modelview or projection matrix.
        EXPECT_EQ(rsp().modelViewProjChanged, 0) << c.name;
    }
    // A word at the last element of a half writes only its high half.
    rsp().modelViewStack[0] = all;
    // Byte 30 is the integer half of element 3,3. The 7 lands there and gives 7.25; the 9 would
    // belong to the next half-word and is dropped, so the first fraction keeps its 0x4000.
    rsp().modifyMatrix(-128 + 30, 0x00070009);
    float4x4 expected = all;
    expected[3][3] = 7.25f;
    EXPECT_EQ(rsp().modelViewStack[0], expected);
}

TEST_F(RspMatrixTest, TheCombinedMatrixFollowsTheStacksOrAnInsertedMatrix) {
    const float4x4 mv = scaleTranslate(2, 10, 20, -300);
    const float4x4 p = perspective(1.5f, 4.0f / 3.0f, -1.01f, -20.0f);
    plantFixedMatrix(0x1000, mv);
    plantFixedMatrix(0x1040, p);
    plantVertex(0x2000, 1, 2, 3);
    rsp().matrix(0x1040, kProjection | kLoad);
    rsp().matrix(0x1000, kLoad);
    // The arguments are address, count and first slot. This is the step that multiplies the
    // matrices and records them; the two loads before it only fill the stacks and raise flags.
    rsp().setVertex(0x2000, 1, 0);

    // Read back instead of reusing mv and p, because values such as -1.01 are rounded when planted
    // as fixed point. The exact comparisons below must start from what was really loaded.
    const float4x4 mvExact = rsp().modelViewStack[0];
    const float4x4 pExact = rsp().projectionStack[0];
    EXPECT_EQ(rsp().modelViewProj, referenceMultiply(mvExact, pExact));
    EXPECT_EQ(rsp().modelViewProjChanged, 0);
    // One entry was there before this load, so the new matrix is entry 1. A failure here stops the
    // test before that entry is read.
    ASSERT_EQ(workload().worldTransforms.size(), 2u);
    EXPECT_EQ(workload().worldTransforms[1], mvExact);
    EXPECT_EQ(workload().worldPhysicalAddresses.back(), 0x1000u);
    EXPECT_EQ(workload().worldFirstVertices.back(), 0u);
    const Prism::float4 clip = prism_test::referenceTransform(1, 2, 3, referenceMultiply(mvExact, pExact));
    EXPECT_EQ(workload().clipPositions[0], clip);

    // A second load with nothing changed appends no world matrix.
    rsp().setVertex(0x2000, 1, 1);
    EXPECT_EQ(workload().worldTransforms.size(), 2u);

    // An inserted combined matrix: the world matrix is that times the projection's inverse.
    plantFixedMatrix(0x1080, referenceMultiply(scaleTranslate(3, 1, 2, 3), pExact));
    rsp().forceMatrix(0x1080);
    EXPECT_EQ(rsp().modelViewProjInserted, 1);
    rsp().setVertex(0x2000, 1, 2);
    // The load computed the inverse because it needed it, and it now stays valid until the
    // projection changes. The inserted flag is used up by the same load.
    EXPECT_EQ(rsp().projectionInverseValid, 1);
    EXPECT_EQ(rsp().modelViewProjInserted, 0);
    // The looser tolerance covers two fixed-point roundings, of the projection and of the product,
    // which are then carried through the inverse.
    expectMatrixNear(workload().worldTransforms.back(), scaleTranslate(3, 1, 2, 3), 2e-3f, "world of inserted");

    // The world adjustment comes last: scaled by 3 and moved by (1, 2, 3), then moved by 10 in x.
    rsp().worldAdjust = scaleTranslate(1, 10, 0, 0);
    // Inserted again because the previous vertex load consumed the insertion.
    rsp().forceMatrix(0x1080);
    rsp().setVertex(0x2000, 1, 3);
    expectMatrixNear(workload().worldTransforms.back(), scaleTranslate(3, 11, 2, 3), 2e-3f, "adjusted world");
}

TEST_F(RspMatrixTest, AdjustMatricesMoveTheCameraOutOfTheProjection) {
    const float4x4 mv = scaleTranslate(1, 4, 5, -100);
    const float4x4 p = perspective(1.0f, 1.0f, -1.0f, -10.0f);
    const float4x4 x = scaleTranslate(1, 10, 0, 0);
    plantFloatMatrix(0x1000, x);
    // The matrices are handed over directly, with no fixed-point rounding, so the world matrix can
    // be compared exactly.
    rsp().applyMatrix(p, 0x1100, kProjection | kLoad);
    rsp().applyMatrix(mv, 0x1200, kLoad);
    // This matrix becomes the view adjustment and, as the other adjustment is still identity, the
    // world adjustment too. Lights and look-at vectors depend on it, so both must be marked for
    // recording again.
    rsp().loadFloatMatrixB(0x1000);
    EXPECT_EQ(rsp().viewAdjust, x);
    EXPECT_EQ(rsp().worldAdjust, x);
    EXPECT_EQ(rsp().lightsChanged, 1);
    EXPECT_EQ(rsp().lookAtChanged, 1);
    expectMatrixNear(rsp().viewAdjustInverse, scaleTranslate(1, -10, 0, 0), 1e-6f, "inverse");

    plantVertex(0x2000, 0, 0, 0);
    rsp().setVertex(0x2000, 1, 0);
    const Prism::Workload& w = workload();
    const float4x4 world = w.worldTransforms.back();
    const float4x4 viewProj = w.viewProjTransforms.back();
    // The world matrix takes X on its right and the view-projection has to start with the inverse
    // of X, so the two cancel. The x translation goes 4 + 10 = 14 in the world and back to 4,
    // leaving clip positions where they were.
    EXPECT_EQ(world, referenceMultiply(mv, x));
    expectMatrixNear(referenceMultiply(world, viewProj), referenceMultiply(mv, p), 1e-4f, "world x view-projection");

    // A general Y: both inverses undo their matrices, and light directions turn with the
    // rows of X x Y.
    const float4x4 y = makeMatrix({0, 0, -2, 0, 0, 1.5f, 0, 0, 3, 0, 0.5f, 0, 1, 2, 3, 1});
    plantFloatMatrix(0x1040, y);
    rsp().loadFloatMatrixA(0x1040);
    expectMatrixNear(referenceMultiply(y, rsp().projectionAdjustInverse), Prism::identityMatrix(), 1e-6f, "Y");
    expectMatrixNear(referenceMultiply(rsp().worldAdjust, rsp().worldAdjustInverse), Prism::identityMatrix(), 1e-5f,
                     "X x Y");
    // X only translates, so row 2 of X x Y is row 2 of Y, namely 3, 0, 0.5, 0.
    EXPECT_EQ(rsp().worldAdjustRotation[2], referenceMultiply(x, y)[2]);
    // The direction is 127 along z, so it selects row 2 of the adjustment: x becomes 381 and z
    // 63.5. The result keeps its length and is not normalised.
    plantLight(0x1100, 255, 255, 255, 0, 0, 127);
    rsp().setLight(0, 0x1100);
    rsp().setGeometryMode(0x00020000);
    rsp().setVertex(0x2000, 1, 1);
    const Prism::RSPLight& light = workload().lights.back();
    EXPECT_EQ(light.posDir[0], 127 * rsp().worldAdjust[2][0]);
    EXPECT_EQ(light.posDir[2], 127 * rsp().worldAdjust[2][2]);
}

TEST_F(RspMatrixTest, ModesReachTheRDPAndTheDirtyMask) {
    state->dirtyMask = 0;
    rsp().setGeometryMode(0x00020004);
    rsp().clearGeometryMode(0x00800000);
    rsp().modifyGeometryMode(0xFFFFFFF0, 0x3);
    // The start value 0x00800000 gains 0x00020004 and then loses its own bit. The last call keeps
    // the bits under 0xFFFFFFF0, which drops the 4, and adds 3, leaving 0x00020003.
    EXPECT_EQ(rsp().geometryMode(), 0x00020003u);
    // An exact comparison, so it also fails if a geometry mode change marks some other bit.
    EXPECT_EQ(state->dirtyMask, 1u << 11);

    // Field writes replace `length` bits at `shift` of the current level; the RDP follows.
    rsp().setOtherMode(0xFFFFFFFF, 0x0000FFFF);
    // Length 2 at shift 20 clears 0x00300000 and sets 0x00100000, so bit 21 alone goes to 0 and
    // the word reads 0xFFDFFFFF.
    rsp().setOtherModeH(2, 20, 0x00100000);
    rsp().setOtherModeL(32, 0, 0x20);
    EXPECT_EQ(rsp().otherMode().high, 0xFFDFFFFFu);
    EXPECT_EQ(rdp().otherMode.H, 0xFFDFFFFFu);
    EXPECT_EQ(rdp().otherMode.L, 0x20u);
    // A length of 64 covers the whole word as 32 does; a shift of 32 or more covers none of it.
    rsp().setOtherModeL(64, 0, 0x40);
    EXPECT_EQ(rdp().otherMode.L, 0x40u);
    rsp().setOtherModeL(63, 0, 0x80);
    EXPECT_EQ(rdp().otherMode.L, 0x80u);
    // With nothing covered no bit is cleared, but the value is still merged in, which turns 0x80
    // into 0x81.
    rsp().setOtherModeL(1, 32, 0x1);
    EXPECT_EQ(rdp().otherMode.L, 0x81u);
    rsp().setOtherModeL(32, 0, 0x20);
    rsp().pushOtherMode();
    rsp().setOtherMode(1, 2);
    EXPECT_EQ(rdp().otherMode.H, 1u);
    // The pop has to send the restored words to the RDP as well, which holds its own copy and
    // would otherwise keep 1 and 2.
    rsp().popOtherMode();
    EXPECT_EQ(rdp().otherMode.H, 0xFFDFFFFFu);
    EXPECT_EQ(rdp().otherMode.L, 0x20u);

    rsp().pushGeometryMode();
    rsp().setGeometryMode(0x1000);
    // Cleared after the mode was changed, so the bit found below comes from the pop itself.
    state->dirtyMask = 0;
    rsp().popGeometryMode();
    EXPECT_EQ(rsp().geometryMode(), 0x00020003u);
    EXPECT_EQ(state->dirtyMask, 1u << 11);

    state->dirtyMask = 0;
    rsp().setObjectRenderMode(0x8);
    EXPECT_EQ(state->dirtyMask, 1u << 25);
    rsp().setTexture(2, 3, 1, 0x8000, 0x4000);
    // The second argument is the highest level number, and the state stores the count, 3 + 1.
    EXPECT_EQ(rsp().textureLevels, 4);
    EXPECT_EQ(rsp().textureTile, 2);

    // Changing the near-clipping flag closes the open draw call.
    state->drawCall.triangleCount = 1;
    rsp().setNoNearClipping(false);
    EXPECT_EQ(state->drawCall.triangleCount, 1u);
    rsp().setNoNearClipping(true);
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    EXPECT_EQ(rsp().noN, 1);

    // Images resolve through the segments; the RDP masks them.
    rsp().setSegment(1, 0x100000);
    rsp().setColorImage(0, 2, 320, 0x01000040);
    rsp().setDepthImage(0x01000080);
    EXPECT_EQ(rdp().colorImage.address, 0x100040u);
    EXPECT_EQ(rdp().depthImage.address, 0x100080u);
    EXPECT_EQ(rdp().depthImage.changed, 1);
}

TEST_F(RspMatrixTest, ResetRestoresTheTaskStartState) {
    // Changes a few fields through the ordinary commands; the next test covers the state field by
    // field with direct writes.
    rsp().setGeometryMode(0x00020000);
    rsp().setSegment(2, 0x1234);
    rsp().setClipRatio(0, 5);
    rsp().setLightCount(3);
    rsp().applyMatrix(Prism::identityMatrix(), 0, kPush | kLoad);
    rsp().reset();
    EXPECT_EQ(rsp().geometryMode(), 0x00800000u);
    EXPECT_EQ(rsp().otherMode().high, 0x00080CFFu);
    EXPECT_EQ(rsp().segments[2], 0u);
    EXPECT_EQ(rsp().modelViewIndex, 1);
    EXPECT_EQ(rsp().clipRatios, (std::array<int16_t, 4>{1, 1, -1, -1}));
    EXPECT_EQ(rsp().framebufferProjectionIndex, -1);
    EXPECT_EQ(rsp().fogChanged, 1);
    EXPECT_EQ(rsp().lookAtChanged, 1);
    // Fog and look-at start out marked as changed, so the first vertex load records them, while
    // lights do not.
    EXPECT_EQ(rsp().lightsChanged, 0);
    EXPECT_EQ(rsp().viewportOriginStack[0], 0x800);
    EXPECT_EQ(rsp().worldAdjust, Prism::identityMatrix());
    EXPECT_EQ(rsp().cullBothMask, 0x3000u);  // the microcode's constants stay

    // The light set is not marked changed: a lit vertex before any light command records no
    // lights.
    rsp().setGeometryMode(0x00020000);
    plantVertex(0x2000, 1, 1, 1);
    rsp().setVertex(0x2000, 1, 0);
    EXPECT_EQ(workload().lightIndices.back(), 0);
    EXPECT_EQ(workload().lightCounts.back(), 0);
    EXPECT_TRUE(workload().lights.empty());
}

// Every field `reset` names is scribbled first, so a field it forgets shows; the upper stack
// levels, the microcode constants, the object render mode and the model group record index are
// scribbled too and must come through unchanged.
TEST_F(RspMatrixTest, ResetWritesEveryTaskStartFieldAndKeepsTheRest) {
    Prism::RspState& s = rsp();
    // Sixteen different primes: no element equals a 0 or 1 that reset might write, and a moved or
    // transposed element would be noticed.
    const float4x4 junk = makeMatrix({2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53});
    // Differs from a default group in id, decompose and one mode, so a cleared level and a kept
    // one cannot be confused.
    Prism::MatrixGroup oddGroup;
    oddGroup.id = 77;
    oddGroup.decompose = 0;
    oddGroup.modes[3] = 1;
    s.modelViewIndex = s.projectionIndex = s.viewportIndex = s.geometryModeIndex = s.otherModeIndex = 5;
    s.vertexUsedBits.fill(0x5A5A);
    s.modelViewStack.fill(junk);
    s.modelViewSegmentedAddress.fill(0x1234);
    s.modelViewPhysicalAddress.fill(0x5678);
    s.viewEstimateStack.fill(junk);
    s.projectionEstimateStack.fill(junk);
    s.projectionStack.fill(junk);
    s.projectionInverseStack.fill(junk);
    for (auto& v : s.vertices) {
        v.fill(0x6B);
    }
    s.vertexWorkloadIndex.fill(9);
    for (auto& l : s.lights) {
        l.fill(0x4C);
    }
    s.segments.fill(0x100);
    s.viewportStack.fill(Prism::RSPViewport{{1, 2, 3}, {4, 5, 6}});
    s.textureTile = 3, s.textureLevels = 4, s.textureOn = 1, s.textureScaleS = 0x8000, s.textureScaleT = 0x4000;
    s.vertexViewProjIndex = 1, s.vertexWorldIndex = 2, s.vertexFogIndex = 3, s.vertexLightIndex = 4;
    s.vertexLookAtIndex = 5, s.vertexLightCount = 6;
    s.projectionChanged = s.projectionInverseValid = s.viewportChanged = 1;
    s.modelViewProj = junk;
    s.modelViewProjChanged = s.modelViewProjInserted = 1;
    s.fog = Prism::RSPFog{0.5f, 0.25f};
    s.lightCount = 7, s.fogRecordIndex = 8, s.lightRecordIndex = 9, s.lightRecordCount = 10, s.lookAtRecordIndex = 11;
    s.vertexColorTableAddress = 0x4000;
    s.lookAtX = {1, 2, 3};
    s.lookAtY = {4, 5, 6};
    s.otherModeStack.fill({0x11, 0x22});
    s.geometryModeStack.fill(0x33);
    // Each flag gets the opposite of what reset writes. Fog and look-at must come back as 1, so
    // they are scribbled with 0.
    s.lightsChanged = 1, s.fogChanged = 0, s.lookAtChanged = 0;
    s.clipRatios = {7, 7, 7, 7};
    s.framebufferProjectionIndex = 4;
    s.vertexTestZMode = 2, s.vertexTestZIndex = 12;
    s.viewportOrigin = 0x123, s.viewportOffsetX = 3, s.viewportOffsetY = -4;
    s.viewportOriginStack.fill(0x456);
    s.modelMatrixGroupStack.fill(oddGroup);
    s.viewProjMatrixGroupStack.fill(oddGroup);
    s.modelMatrixGroupIndex = s.viewProjMatrixGroupIndex = 6;
    s.modelMatrixGroupChanged = s.viewProjMatrixGroupChanged = 1;
    s.modelMatrixGroupRecordIndex = 13, s.viewProjMatrixGroupRecordIndex = 14;
    s.viewAdjust = s.projectionAdjust = s.worldAdjust = junk;
    s.viewAdjustInverse = s.projectionAdjustInverse = s.worldAdjustInverse = junk;
    s.worldAdjustRotation = {junk[0], junk[1], junk[2]};
    s.overrideBufferAddress = {0x10, 0x20};
    s.overrideBaseAddress = {0x30, 0x40};
    s.overrideEnabled = {1, 1};
    s.forceBranch = 1;
    // This group and the object render mode below must survive. Each mask has its own value, so a
    // mix-up between two fields would show.
    s.noN = 1, s.cullBothMask = 0x111, s.cullFrontMask = 0x222, s.projectionFlag = 0x333;
    s.loadFlag = 0x444, s.pushFlag = 0x555, s.shadingSmoothMask = 0x666, s.pointLighting = 1;
    s.objectRenderMode = 0x777;

    s.reset();

    // Stacks go to all zeros and not to identity, so a task has to load its matrices before it
    // transforms vertices.
    const float4x4 zero{};
    const Prism::MatrixGroup defaultGroup;
    EXPECT_EQ(s.modelViewIndex, 1);
    EXPECT_EQ(s.projectionIndex, 1);
    EXPECT_EQ(s.viewportIndex, 1);
    EXPECT_EQ(s.geometryModeIndex, 1);
    EXPECT_EQ(s.otherModeIndex, 1);
    EXPECT_EQ(s.vertexUsedBits, (std::array<uint64_t, 4>{}));
    // Unlike the other stacks, the modelview stack and its two address arrays are cleared at all
    // levels.
    for (uint32_t i = 0; i < Prism::RspState::kModelViewDepth; i++) {
        EXPECT_EQ(s.modelViewStack[i], zero) << i;
        EXPECT_EQ(s.modelViewSegmentedAddress[i], 0u) << i;
        EXPECT_EQ(s.modelViewPhysicalAddress[i], 0u) << i;
    }
    // Level 1 of the projection stacks, viewports and modes is cleared; level 2 and up keep.
    EXPECT_EQ(s.viewEstimateStack[0], zero);
    EXPECT_EQ(s.projectionEstimateStack[0], zero);
    EXPECT_EQ(s.projectionStack[0], zero);
    EXPECT_EQ(s.projectionInverseStack[0], zero);
    for (uint32_t i = 1; i < Prism::RspState::kStackDepth; i++) {
        EXPECT_EQ(s.viewEstimateStack[i], junk) << i;
        EXPECT_EQ(s.projectionEstimateStack[i], junk) << i;
        EXPECT_EQ(s.projectionStack[i], junk) << i;
        EXPECT_EQ(s.projectionInverseStack[i], junk) << i;
        // One element from each half of the viewport is enough here, as the fill gave all levels
        // the same values.
        EXPECT_EQ(s.viewportStack[i].scale[0], 1.0f) << i;
        EXPECT_EQ(s.viewportStack[i].translate[2], 6.0f) << i;
        // The fill listed the low word first, so 0x22 belongs to the high word and 0x11 to the
        // low.
        EXPECT_EQ(s.otherModeStack[i].high, 0x22u) << i;
        EXPECT_EQ(s.otherModeStack[i].low, 0x11u) << i;
        EXPECT_EQ(s.geometryModeStack[i], 0x33u) << i;
        EXPECT_EQ(s.viewportOriginStack[i], 0x456) << i;
    }
    for (uint32_t i = 0; i < Prism::RspState::kVertexSlots; i++) {
        EXPECT_EQ(s.vertices[i], Prism::RspState::VertexRecord{}) << i;
        EXPECT_EQ(s.vertexWorkloadIndex[i], 0u) << i;
    }
    for (uint32_t i = 0; i < Prism::RspState::kLightSlots; i++) {
        EXPECT_EQ(s.lights[i], Prism::RspState::LightRecord{}) << i;
    }
    EXPECT_EQ(s.segments, (std::array<uint32_t, 16>{}));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s.viewportStack[0].scale[i], 0.0f) << i;
        EXPECT_EQ(s.viewportStack[0].translate[i], 0.0f) << i;
    }
    EXPECT_EQ(s.textureTile, 0);
    EXPECT_EQ(s.textureLevels, 0);
    EXPECT_EQ(s.textureOn, 0);
    EXPECT_EQ(s.textureScaleS, 0);
    EXPECT_EQ(s.textureScaleT, 0);
    EXPECT_EQ(s.vertexViewProjIndex, 0);
    EXPECT_EQ(s.vertexWorldIndex, 0);
    EXPECT_EQ(s.vertexFogIndex, 0);
    EXPECT_EQ(s.vertexLightIndex, 0);
    EXPECT_EQ(s.vertexLookAtIndex, 0);
    EXPECT_EQ(s.vertexLightCount, 0);
    EXPECT_EQ(s.projectionChanged, 0);
    EXPECT_EQ(s.projectionInverseValid, 0);
    EXPECT_EQ(s.viewportChanged, 0);
    EXPECT_EQ(s.modelViewProj, zero);
    EXPECT_EQ(s.modelViewProjChanged, 0);
    EXPECT_EQ(s.modelViewProjInserted, 0);
    EXPECT_EQ(s.fog.mul, 0.0f);
    EXPECT_EQ(s.fog.offset, 0.0f);
    EXPECT_EQ(s.lightCount, 0u);
    EXPECT_EQ(s.fogRecordIndex, 0);
    EXPECT_EQ(s.lightRecordIndex, 0);
    EXPECT_EQ(s.lightRecordCount, 0u);
    EXPECT_EQ(s.lookAtRecordIndex, 0);
    EXPECT_EQ(s.vertexColorTableAddress, 0u);
    EXPECT_EQ(s.lookAtX, (std::array<float, 3>{}));
    EXPECT_EQ(s.lookAtY, (std::array<float, 3>{}));
    EXPECT_EQ(s.otherModeStack[0].low, 0u);
    EXPECT_EQ(s.otherModeStack[0].high, 0x00080CFFu);
    EXPECT_EQ(s.geometryModeStack[0], 0x00800000u);
    EXPECT_EQ(s.lightsChanged, 0);
    EXPECT_EQ(s.fogChanged, 1);
    EXPECT_EQ(s.lookAtChanged, 1);
    EXPECT_EQ(s.clipRatios, (std::array<int16_t, 4>{1, 1, -1, -1}));
    EXPECT_EQ(s.framebufferProjectionIndex, -1);
    // The per-frame defaults.
    EXPECT_EQ(s.vertexTestZMode, 0);
    EXPECT_EQ(s.vertexTestZIndex, 0u);
    EXPECT_EQ(s.viewportOrigin, 0x800);
    EXPECT_EQ(s.viewportOffsetX, 0);
    EXPECT_EQ(s.viewportOffsetY, 0);
    EXPECT_EQ(s.viewportOriginStack[0], 0x800);
    EXPECT_EQ(s.modelMatrixGroupStack[0], defaultGroup);
    EXPECT_EQ(s.viewProjMatrixGroupStack[0], defaultGroup);
    for (uint32_t i = 1; i < Prism::RspState::kGroupDepth; i++) {
        EXPECT_EQ(s.modelMatrixGroupStack[i], oddGroup) << i;
        EXPECT_EQ(s.viewProjMatrixGroupStack[i], oddGroup) << i;
    }
    EXPECT_EQ(s.modelMatrixGroupIndex, 1);
    EXPECT_EQ(s.viewProjMatrixGroupIndex, 1);
    EXPECT_EQ(s.modelMatrixGroupChanged, 0);
    EXPECT_EQ(s.viewProjMatrixGroupChanged, 0);
    // The two record indices are treated differently: this one returns to 0, while the model
    // group's stays at 13, as checked at the end.
    EXPECT_EQ(s.viewProjMatrixGroupRecordIndex, 0u);
    EXPECT_EQ(s.viewAdjust, Prism::identityMatrix());
    EXPECT_EQ(s.projectionAdjust, Prism::identityMatrix());
    EXPECT_EQ(s.worldAdjust, Prism::identityMatrix());
    EXPECT_EQ(s.viewAdjustInverse, Prism::identityMatrix());
    EXPECT_EQ(s.projectionAdjustInverse, Prism::identityMatrix());
    EXPECT_EQ(s.worldAdjustInverse, Prism::identityMatrix());
    // The top three rows of an identity matrix, which must agree with the world adjustment that
    // was reset to identity.
    const Prism::float3x4 rows = {Prism::float4{1, 0, 0, 0}, Prism::float4{0, 1, 0, 0}, Prism::float4{0, 0, 1, 0}};
    EXPECT_EQ(s.worldAdjustRotation, rows);
    EXPECT_EQ(s.overrideBufferAddress, (std::array<uint32_t, 2>{}));
    EXPECT_EQ(s.overrideBaseAddress, (std::array<uint32_t, 2>{}));
    EXPECT_EQ(s.overrideEnabled, (std::array<uint8_t, 2>{}));
    EXPECT_EQ(s.forceBranch, 0);
    // What the task start leaves alone.
    EXPECT_EQ(s.noN, 1);
    EXPECT_EQ(s.cullBothMask, 0x111u);
    EXPECT_EQ(s.cullFrontMask, 0x222u);
    EXPECT_EQ(s.projectionFlag, 0x333u);
    EXPECT_EQ(s.loadFlag, 0x444u);
    EXPECT_EQ(s.pushFlag, 0x555u);
    EXPECT_EQ(s.shadingSmoothMask, 0x666u);
    EXPECT_EQ(s.pointLighting, 1);
    EXPECT_EQ(s.objectRenderMode, 0x777u);
    EXPECT_EQ(s.modelMatrixGroupRecordIndex, 13u);
}

}  // namespace
