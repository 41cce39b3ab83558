// A seeded run of RSP operations with the values a damaged display list could decode to:
// any address, slot, count, offset or index. Nothing may read or write outside RDRAM or the
// state's tables, and the workload's per-vertex lists stay in step.
#include "testkit/rsp_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using prism_test::RspFixture;

// Fuzzes the RSP state with seeded random operations and checks the workload's list lengths after
// each one. RDRAM is filled with noise first, so records read from a valid address hold arbitrary
// values too. One state and one workload carry over from step to step, so an operation meets
// whatever stacks, segments and modes the earlier ones left, and both are reset together at
// intervals. Peak sizes are kept to prove that the run really drew and loaded something.
class RspMutationTest : public ::testing::Test, public RspFixture {};

TEST_F(RspMutationTest, DamagedValuesStayInsideRDRAMAndTheTables) {
    // A fixed seed makes a failing step repeat when the same build is run again, so the step
    // number printed by the assertions is enough to return to it.
    std::mt19937 rng(20261217);
    auto any = [&] { return uint32_t(rng()); };
    auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
    // Addresses: mostly inside RDRAM, some at its end, some anywhere.
    auto address = [&]() -> uint32_t {
        // One draw in four can be any 32-bit value and one lies at the very end of RDRAM. That end
        // case runs from size - 63 to size itself, so a 64-byte matrix there never fits.
        switch (below(4)) {
        case 0: return any();
        case 1: return kRDRAMBytes - below(64);
        default: return below(kRDRAMBytes);
        }
    };
    for (uint32_t a = 0; a < kRDRAMBytes; a += 4) {
        setN64Word(a, any());  // noise for every record the operations read
    }
    useF3D(1);

    constexpr uint32_t kOperations = 40000;
    uint8_t* cursor = nullptr;
    std::array<uint8_t, 12> modes = {};
    size_t mostVertices = 0, mostFaces = 0, mostSets = 0;
    for (uint32_t step = 0; step < kOperations; step++) {
        if (step % 4000 == 3999) {
            // Both are reset in the same step because the RSP keeps indices into the workload's
            // lists, which would point past the emptied lists if only the workload were cleared.
            workload().reset(step);
            rsp().reset();
        }
        // Cases 0 to 28 are listed, so the default is reached for 29 alone.
        switch (below(30)) {
        case 0: rsp().setSegment(below(16), address()); break;
        case 1: state->setExtendedAddressing(below(2) == 0); break;
        case 2: rsp().matrix(address(), uint8_t(any())); break;
        case 3: rsp().matrixFloat(address(), uint8_t(any())); break;
        // Counts go up to 39, more than the 32 modelview levels.
        case 4: rsp().popMatrix(below(40)); break;
        case 5: below(2) ? rsp().pushProjectionMatrix() : rsp().popProjectionMatrix(); break;
        case 6: rsp().modifyMatrix(int16_t(any()), any()); break;
        case 7: rsp().forceMatrix(address()); break;
        case 8: below(2) ? rsp().loadFloatMatrixA(address()) : rsp().loadFloatMatrixB(address()); break;
        case 9: rsp().modifyGeometryMode(any(), any()); break;
        case 10: rsp().setOtherModeL(uint8_t(any()), uint8_t(any()), any()); break;
        case 11: below(2) ? rsp().pushGeometryMode() : rsp().popOtherMode(); break;
        case 12: rsp().setTexture(uint8_t(any()), uint8_t(any()), uint8_t(any()), uint16_t(any()), uint16_t(any())); break;
        // Slots go up to 299 while the used-slot bits cover 4 x 64 = 256, so some loads start
        // beyond the table and others run over its end.
        case 13: rsp().setVertex(address(), below(40), below(300)); break;
        case 14: rsp().setVertexColorIndexed(address(), below(40), below(300)); break;
        case 15: rsp().setVertexExtended(address(), below(40), below(300)); break;
        case 16: rsp().setVertexColorBase(address()); break;
        case 17: rsp().setExtendedPair(below(2) == 0, below(4), address(), address()); break;
        case 18: rsp().setLight(below(12), address()); break;
        case 19: rsp().setLightColor(below(12), any()); break;
        case 20: rsp().setLightCount(any()); break;
        case 21: rsp().setLookAt(below(3), address()); break;
        case 22: rsp().setViewportWithAlignment(address(), uint16_t(any()), int16_t(any()), int16_t(any())); break;
        case 23: below(2) ? rsp().setClipRatio(below(8), int16_t(any())) : rsp().popViewport(); break;
        case 24: rsp().modifyVertex(below(300), 0x10 + 4 * below(5), any()); break;
        case 25: rsp().branchZ(address(), below(300), any(), cursor); break;
        case 26: rsp().branchW(address(), below(300), any(), cursor); break;
        case 27:
            below(4) ? rsp().drawIndexedTri(below(260), below(260), below(260))
                     : rsp().drawTriangle(below(2000), below(2000), below(2000), true);
            break;
        case 28: below(2) ? rsp().beginVertexZTest(below(300)) : rsp().endVertexZTest(); break;
        default:
            rsp().matrixGroup(below(2) ? address() : any(), below(2) == 0, below(2) == 0, uint8_t(any()), modes,
                              uint8_t(below(4)));
            rsp().popMatrixGroup(uint8_t(below(3)), below(2) == 0);
            break;
        }
        // Refilled after each step, so the next group command sees new modes between 0 and 2.
        for (auto& mode : modes) {
            mode = uint8_t(below(3));
        }

        const Prism::Workload& w = workload();
        const size_t n = w.vertexCount();
        // The lists are flat arrays, so their sizes are multiples of the vertex count: 3 per
        // position, 2 per texture coordinate, 4 per colour. ASSERT stops at the first step that
        // breaks this, before later steps blur the cause.
        ASSERT_EQ(w.positions.size(), 3 * n) << step;
        ASSERT_EQ(w.velocities.size(), 3 * n) << step;
        ASSERT_EQ(w.texcoords.size(), 2 * n) << step;
        ASSERT_EQ(w.texcoordVelocities.size(), 2 * n) << step;
        ASSERT_EQ(w.colors.size(), 4 * n) << step;
        ASSERT_EQ(w.clipPositions.size(), n) << step;
        ASSERT_EQ(w.screenPositions.size(), n) << step;
        ASSERT_EQ(w.lookAtIndices.size(), n) << step;
        ASSERT_EQ(w.viewTransforms.size(), w.viewProjTransforms.size()) << step;
        ASSERT_EQ(w.viewports.size(), w.viewProjTransforms.size()) << step;
        ASSERT_EQ(w.worldMatrixGroupIndices.size(), w.worldTransforms.size()) << step;
        // The count command is given arbitrary 32-bit values, so this holds only if the state
        // limits what it stores.
        ASSERT_LE(rsp().lightCount, 7u) << step;
        if (!w.faceIndices.empty()) {
            ASSERT_LT(w.faceIndices.back(), n) << step;
        }
        // Peaks are needed because the resets empty the lists. The last reset falls on step 39999,
        // the final one, so sizes read after the loop would say little.
        mostVertices = std::max(mostVertices, n);
        mostFaces = std::max(mostFaces, w.faceIndices.size());
        mostSets = std::max(mostSets, w.viewProjTransforms.size());
    }
    // The run reached the paths that append.
    EXPECT_GT(mostVertices, 1000u);
    EXPECT_GT(mostFaces, 300u);
    EXPECT_GT(mostSets, 10u);
}

}  // namespace
