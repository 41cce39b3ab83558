// The renderer state: closing draw calls, applying dirty state (state pieces and the derived
// tiles), framebuffer pairs opened by image changes and closed by the state, draw-call
// groups, the display-list call stack and the interrupts.
#include "testkit/fake_render_device.h"
#include "testkit/frame_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using Prism::DrawCallTile;
using Prism::FixedPointRect;
using prism_test::FrameFixture;

class RendererStateTest : public ::testing::Test, public FrameFixture {
protected:
    // Opens a pair on a 320-wide 16-bit colour image and leaves the state clean.
    void openPair(uint32_t colorAddress = 0x100000, uint32_t depthAddress = 0x200000) {
        rdp().setColorImage(0, 2, 320, colorAddress);
        rdp().setDepthImage(depthAddress);
        rdp().applyPendingFramebufferChange();
        state->applyDirtyState();
    }
};

TEST_F(RendererStateTest, TheFirstApplicationCopiesEveryPiece) {
    EXPECT_EQ(state->dirtyMask, 0x0FFFFFFFu);
    state->dirtyMask = 0;  // only the values below, still under the constructor's mask
    rdp().setCombine(0x11111111'22222222ull);
    rdp().setOtherMode(0x00100000, 0x30);
    rdp().setPrimColor(128, 4, 0xFF000000);
    rdp().setPrimDepth(0x7FFF, 0);
    rdp().setEnvColor(0x00FF0000);
    rdp().setFogColor(0x0000FF00);
    rdp().setFillColor(0xDEADBEEF);
    rdp().setBlendColor(0x000000FF);
    rdp().setConvert(1, 2, 3, 4, 5, 6);
    rdp().setKeyR(255, 0, 0);
    rdp().setScissor(2, 4, 8, 12, 16);
    rdp().setExtendedFlagC(true);
    state->rsp->geometryModeStack[0] = 0x1234;
    state->rsp->objectRenderMode = 7;
    state->rsp->vertexTestZMode = 1;
    state->rsp->vertexTestZIndex = 99;
    state->rsp->lightCount = 2;
    state->dirtyMask = 0x0FFFFFFF;
    state->applyDirtyState();

    const Prism::DrawCall& d = state->drawCall;
    EXPECT_EQ(state->dirtyMask, 0u);
    EXPECT_EQ(d.combine0, 0x22222222u);
    EXPECT_EQ(d.combine1, 0x11111111u);
    EXPECT_EQ(d.otherModeH, 0x00100000u);
    EXPECT_EQ(d.otherModeL, 0x30u);
    EXPECT_EQ(d.geometryMode, 0x1234u);
    EXPECT_EQ(d.primColor[0], 1.0f);
    EXPECT_EQ(d.primLodFrac, 0.5f);
    EXPECT_EQ(d.primLodMin, 4 / 32.0f);
    EXPECT_FLOAT_EQ(d.primDepthZ, 1.0f);
    EXPECT_EQ(d.envColor[1], 1.0f);
    EXPECT_EQ(d.fogColor[2], 1.0f);
    EXPECT_EQ(d.fillColor, 0xDEADBEEFu);
    EXPECT_EQ(d.blendColor[3], 1.0f);
    EXPECT_EQ(d.convertK[5], 6);
    EXPECT_EQ(d.keyCenter[0], 1.0f);
    EXPECT_EQ(d.scissor, FixedPointRect(4, 8, 12, 16));
    EXPECT_EQ(d.scissorMode, 2);
    EXPECT_EQ(d.scissorLeftOrigin, 2048);
    EXPECT_EQ(d.objectRenderMode, 7u);
    EXPECT_EQ(d.vertexTestZMode, 1);
    EXPECT_EQ(d.vertexTestZIndex, 99u);
    EXPECT_EQ(d.extendedFlags, 8u);
    EXPECT_EQ(state->lightingActive, 1);

    // Afterwards only raised pieces are taken.
    rdp().envColorStack.top() = Prism::float4{0.5f, 0.5f, 0.5f, 0.5f};  // no bit raised
    rdp().scissorStack.top() = {FixedPointRect(1, 2, 3, 4), 1, 7, 9};  // none either
    rdp().fillColorStack.top() = 0x12345678;
    rdp().combineStack.top().word0 = 0x33333333;
    rdp().setFogColor(0xFFFFFFFF);
    state->applyDirtyState();
    EXPECT_EQ(d.envColor[0], 0.0f);
    EXPECT_EQ(d.scissor, FixedPointRect(4, 8, 12, 16));
    EXPECT_EQ(d.scissorMode, 2);
    EXPECT_EQ(d.scissorLeftOrigin, 2048);
    EXPECT_EQ(d.scissorRightOrigin, 2048);
    EXPECT_EQ(d.fillColor, 0xDEADBEEFu);
    EXPECT_EQ(d.combine0, 0x22222222u);
    EXPECT_EQ(d.fogColor[0], 1.0f);
}

// Each piece of state is taken by its own dirty bit and by no other: with every source
// changed behind the setters' backs, raising one bit after another brings in exactly the
// pieces raised so far.
TEST_F(RendererStateTest, EachPieceIsTakenByItsOwnBitAlone) {
    rdp().setCombine(0x11111111'22222222ull);
    rdp().setOtherMode(0x00100000, 0x30);
    rdp().setPrimColor(128, 4, 0xFF000000);
    rdp().setPrimDepth(0x7FFF, 0);
    rdp().setScissor(2, 4, 8, 12, 16);
    state->rsp->geometryModeStack[0] = 0x1234;
    state->rsp->lightCount = 2;
    state->dirtyMask = 0x0FFFFFFF;
    state->applyDirtyState();

    rdp().combineStack.top().word0 = 0x33333333;
    rdp().otherMode.L = 0x44;
    state->rsp->geometryModeStack[0] = 0x5678;
    rdp().primColorStack.top() = Prism::float4{0.25f, 0.25f, 0.25f, 0.25f};
    rdp().primDepthStack.top().x = 0.5f;
    rdp().envColorStack.top() = Prism::float4{0.5f, 0.5f, 0.5f, 0.5f};
    rdp().fogColorStack.top() = Prism::float4{0.75f, 0.75f, 0.75f, 0.75f};
    rdp().fillColorStack.top() = 0x12345678;
    rdp().blendColorStack.top() = Prism::float4{0.125f, 0.125f, 0.125f, 0.125f};
    rdp().convert[0] = 77;
    rdp().keyCenter.x = 0.5f;
    rdp().scissorStack.top() = {FixedPointRect(1, 2, 3, 4), 1, 7, 9};
    state->rsp->lightCount = 0;
    state->rsp->objectRenderMode = 9;
    state->rsp->vertexTestZIndex = 55;
    rdp().extendedFlags = 6;

    const Prism::DrawCall& d = state->drawCall;
    struct Row {
        uint32_t bit;
        std::function<bool()> taken;
    };
    const Row rows[] = {
        {7, [&] { return d.combine0 == 0x33333333u; }},
        {9, [&] { return d.otherModeL == 0x44u; }},
        {11, [&] { return d.geometryMode == 0x5678u; }},
        {12, [&] { return d.primColor[0] == 0.25f; }},
        {22, [&] { return d.primDepthZ == 0.5f; }},
        {13, [&] { return d.envColor[0] == 0.5f; }},
        {14, [&] { return d.fogColor[0] == 0.75f; }},
        {15, [&] { return d.fillColor == 0x12345678u; }},
        {16, [&] { return d.blendColor[0] == 0.125f; }},
        {23, [&] { return d.convertK[0] == 77; }},
        {24, [&] { return d.keyCenter[0] == 0.5f; }},
        {5, [&] { return d.scissor == FixedPointRect(1, 2, 3, 4) && d.scissorMode == 1 && d.scissorLeftOrigin == 7 &&
                         d.scissorRightOrigin == 9; }},
        {18, [&] { return state->lightingActive == 0; }},
        {25, [&] { return d.objectRenderMode == 9u; }},
        {26, [&] { return d.vertexTestZIndex == 55u; }},
        {27, [&] { return d.extendedFlags == 6u; }},
    };
    for (size_t k = 0; k < std::size(rows); k++) {
        state->dirtyMask = 1u << rows[k].bit;
        state->applyDirtyState();
        EXPECT_EQ(state->dirtyMask, 0u);
        for (size_t j = 0; j < std::size(rows); j++) {
            EXPECT_EQ(rows[j].taken(), j <= k) << "after bit " << rows[k].bit << ", the piece of bit " << rows[j].bit;
        }
    }
}

TEST_F(RendererStateTest, FlushRecordsOnlyCallsWithTriangles) {
    openPair();
    const uint32_t mask = state->dirtyMask = 1u << 13;
    state->flush();
    EXPECT_EQ(state->dirtyMask, mask);
    EXPECT_EQ(workload().drawCallCount, 0u);
    EXPECT_EQ(pair().drawCount, 0u);

    state->drawCall.triangleCount = 2;
    state->drawCall.fillColor = 0x1234;
    state->drawCall.loadOpCount = 3;
    state->rsp->noN = 1;
    state->rsp->cullBothMask = 0x3000;
    state->flush();
    EXPECT_EQ(workload().drawCallCount, 1u);
    ASSERT_EQ(pair().drawCount, 1u);
    const Prism::DrawCall& recorded = pair().projections[0].drawCalls[0].drawCall;
    EXPECT_EQ(recorded.triangleCount, 2u);
    EXPECT_EQ(recorded.dirtyFlags, mask);
    EXPECT_EQ(recorded.noN, 1);
    EXPECT_EQ(recorded.cullBothMask, 0x3000u);
    EXPECT_EQ(recorded.callIndex, 0u);
    // The next call starts empty but inherits the state.
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    EXPECT_EQ(state->drawCall.loadOpCount, 0u);
    EXPECT_EQ(state->drawCall.minWorldIndex, 0xFFFF);
    EXPECT_EQ(state->drawCall.fillColor, 0x1234u);
    EXPECT_EQ(state->dirtyMask, mask);
    EXPECT_TRUE(state->flushIfDirty());
    state->dirtyMask = 0;
    EXPECT_FALSE(state->flushIfDirty());
}

TEST_F(RendererStateTest, VertexTestSpansCountTheirTriangles) {
    openPair();
    // Only the draws between the span's start and its end count, each its own triangles.
    const uint8_t modes[] = {0, 1, 0, 0, 2, 0};
    const uint32_t triangles[] = {1, 2, 3, 5, 7, 11};
    for (size_t i = 0; i < 6; i++) {
        state->drawCall.vertexTestZMode = modes[i];
        state->drawCall.triangleCount = triangles[i];
        state->flush();
    }
    EXPECT_EQ(workload().vertexTestZVertexCount, 3u * (3 + 5));
    EXPECT_EQ(state->vertexTestZActive, 0);
}

TEST_F(RendererStateTest, DrawCallGroups) {
    openPair();
    int keyA = 0;
    int keyB = 0;
    state->beginDrawCallGroup(&keyA);
    state->drawCall.triangleCount = 2;
    state->beginDrawCallGroup(&keyA);  // same key: no flush
    EXPECT_EQ(workload().drawCallCount, 0u);
    state->beginDrawCallGroup(&keyB);  // new key: the call goes first
    EXPECT_EQ(workload().drawCallCount, 1u);
    state->drawCall.triangleCount = 2;
    state->flush();
    state->drawCall.triangleCount = 2;
    state->endDrawCallGroup();
    ASSERT_EQ(workload().drawCallGroups.size(), 1u);
    const Prism::DrawCallGroup& group = workload().drawCallGroups[0];
    EXPECT_EQ(group.count, 2u);
    EXPECT_EQ(group.pairIndex, 0u);
    EXPECT_EQ(group.projectionIndex, 0u);
    EXPECT_EQ(group.drawCallIndex, 1u);
    EXPECT_EQ(group.key, &keyB);
    EXPECT_EQ(state->drawCallGroup.key, nullptr);

    // A group whose calls had no triangles is not kept; ending without a group does nothing.
    state->beginDrawCallGroup(&keyA);
    state->endDrawCallGroup();
    state->endDrawCallGroup();
    EXPECT_EQ(workload().drawCallGroups.size(), 1u);
}

TEST_F(RendererStateTest, TheCallStackHasNoDepthLimitAndPopsInOrder) {
    EXPECT_EQ(state->popReturnAddress(), 0u);
    state->beginWalk();
    ::testing::internal::CaptureStderr();
    constexpr uint64_t kDepth = 5000;
    for (uint64_t i = 1; i <= kDepth; i++) {
        state->pushReturnAddress(i * 8);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    for (uint64_t i = kDepth; i >= 1; i--) {
        ASSERT_EQ(state->popReturnAddress(), i * 8);
    }
    EXPECT_EQ(state->popReturnAddress(), 0u);
}

// A range ending at RDRAM's end is given; one a byte longer is refused, counted every time
// and reported once a walk.
TEST_F(RendererStateTest, RDRAMRangesPastTheEndAreCountedAndReportedOnceAWalk) {
    const uint64_t size = rdram.size();
    EXPECT_EQ(state->rdramRange(size - 8, 8), rdram.data() + size - 8);
    EXPECT_EQ(state->refusedRangeCount(), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(state->rdramRange(size - 8, 9), nullptr);
    EXPECT_EQ(state->rdramRange(size + 8, 0), nullptr);
    EXPECT_EQ(state->refusedRangeCount(), 2u);
    state->beginWalk();
    EXPECT_EQ(state->rdramRange(0x7FFFFFF0, 16), nullptr);
    EXPECT_EQ(state->refusedRangeCount(), 3u);
    char first[128];
    std::snprintf(first, sizeof(first),
                  "[prism] RDRAM range 0x%08llX + 9 bytes lies outside RDRAM; command skipped\n",
                  static_cast<unsigned long long>(size - 8));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(first) + "[prism] RDRAM range 0x7FFFFFF0 + 16 bytes lies outside RDRAM; command skipped\n");
}

TEST_F(RendererStateTest, InterruptsAndExtendedSetters) {
    miRegister = 0x0C;
    state->raiseDPInterrupt();
    EXPECT_EQ(miRegister, 0x2Cu);
    state->raiseSPInterrupt();
    EXPECT_EQ(miRegister, 0x2Du);
    EXPECT_EQ(interruptChecks, 2u);

    EXPECT_EQ(state->texcoordInterpolationParams[0], 8092.0f);
    state->setTexcoordInterpolationParams(-4, 8);
    EXPECT_EQ(state->texcoordInterpolationParams[0], -1.0f);
    EXPECT_EQ(state->texcoordInterpolationParams[1], 2.0f);
}

// A tile descriptor for the derivation cases.
struct TileSetup {
    uint8_t fmt = 0, siz = 2;
    uint16_t line = 8, tmem = 0;
    uint8_t cms = 0, cmt = 0, masks = 0, maskt = 0, shifts = 0, shiftt = 0;
    uint16_t uls = 0, ult = 0, lrs = 31 << 2, lrt = 31 << 2;
};

class TileDerivationTest : public RendererStateTest {
protected:
    void SetUp() override {
        openPair();
        // 1-cycle, TEXEL0 in the cycle-2 colour a field.
        rdp().setCombine((uint64_t(0xFFFFFFFF) << 32) | 0xFC000000u | (1u << 5) | 31u);
        rdp().setOtherMode(0, 0);
        state->drawCall.textureOn = 1;
        state->applyDirtyState();
    }
    const DrawCallTile& derive(const TileSetup& t, uint32_t otherModeH = 0) {
        rdp().setTile(0, t.fmt, t.siz, t.line, t.tmem, 0, t.cmt, t.cms, t.maskt, t.masks, t.shiftt, t.shifts);
        rdp().setTileSize(0, t.uls, t.ult, t.lrs, t.lrt);
        rdp().setOtherMode(otherModeH, 0);
        state->applyDirtyState();
        return workload().drawCallTiles[state->drawCall.tileStart];
    }
    const Prism::interop::RDPTile& gpuTile() { return workload().rdpTiles[state->drawCall.tileStart]; }
};

TEST_F(TileDerivationTest, SampleSizesClampsAndNativeSamplers) {
    struct Case {
        const char* name;
        TileSetup tile;
        uint16_t width, height;
        uint32_t cms, cmt, nativeSampler;
    };
    TileSetup wrapNoMask;
    TileSetup clampExact;
    clampExact.masks = 5;
    clampExact.cms = 2;
    TileSetup clampWide = clampExact;
    clampWide.lrs = 40 << 2;
    TileSetup wrapMirror;
    wrapMirror.masks = 4;
    wrapMirror.maskt = 3;
    wrapMirror.cmt = 1;
    TileSetup mirrorClamp;
    mirrorClamp.masks = 5;
    mirrorClamp.cms = 3;
    mirrorClamp.maskt = 2;
    mirrorClamp.cmt = 2;
    mirrorClamp.ult = 2 << 2;
    mirrorClamp.lrt = (2 << 2) + 13;  // 3.25 texels + 1: 4
    TileSetup tiny;
    tiny.lrs = 0;
    tiny.lrt = 2;
    const Case cases[] = {
        // No mask: the GPU clamps even a wrapping axis; the clamp box spans the tile.
        {"wrap without mask", wrapNoMask, 32, 32, 2, 2, 1 + 3 * 2 + 2},
        {"clamp box equal to the mask", clampExact, 32, 32, 2, 2, 9},
        {"clamp box wider than the mask", clampWide, 32, 32, 2, 2, 0},
        {"wrap and mirror under masks", wrapMirror, 16, 8, 0, 1, 1 + 0 + 1},
        {"mirror-clamp and clamp", mirrorClamp, 32, 4, 3, 2, 1 + 3 * 2 + 2},
        {"less than two texels", tiny, 1, 1, 2, 2, 9},
    };
    for (const Case& c : cases) {
        const DrawCallTile& r = derive(c.tile);
        EXPECT_EQ(r.valid, 1) << c.name;
        EXPECT_EQ(r.sampleWidth, c.width) << c.name;
        EXPECT_EQ(r.sampleHeight, c.height) << c.name;
        EXPECT_EQ(gpuTile().cms, c.cms) << c.name;
        EXPECT_EQ(gpuTile().cmt, c.cmt) << c.name;
        EXPECT_EQ(gpuTile().nativeSampler, c.nativeSampler) << c.name;
    }
    derive(mirrorClamp);
    EXPECT_EQ(gpuTile().masks, 32u);
    EXPECT_EQ(gpuTile().maskt, 4u);
}

TEST_F(TileDerivationTest, TmemOverflowDependsOnTheFormat) {
    struct Case {
        uint8_t siz;
        uint32_t rows;
        uint32_t otherModeH;
        bool exceeds;
    };
    // 32 texels of 8 words per row: 64 bytes in the first row, 64 for each further row.
    const Case cases[] = {
        {3, 32, 0, false}, {3, 33, 0, true},     {2, 33, 0, false}, {2, 64, 0, false},
        {2, 65, 0, true},  {2, 33, 0x8000, true}, {1, 64, 0, false},
    };
    for (const Case& c : cases) {
        TileSetup t;
        t.siz = c.siz;
        t.lrt = uint16_t((c.rows - 1) << 2);
        EXPECT_EQ(derive(t, c.otherModeH).exceedsTmem, c.exceeds ? 1 : 0) << int(c.siz) << " x " << c.rows;
    }
}

TEST_F(TileDerivationTest, TileRecordsOfTheGPU) {
    TileSetup t;
    t.fmt = 2;
    t.siz = 1;
    t.line = 4;
    t.tmem = 256;
    t.shifts = 3;
    t.shiftt = 12;
    t.uls = 6;
    t.lrs = 130;
    const DrawCallTile& r = derive(t, 0xC000);
    EXPECT_EQ(r.lineWidth, 4u << 3);
    EXPECT_EQ(r.tlutType, 0xC000u);
    EXPECT_EQ(r.minTexcoordS, INT32_MAX);
    EXPECT_EQ(r.maxTexcoordT, INT32_MIN);
    const Prism::interop::RDPTile& g = gpuTile();
    EXPECT_EQ(g.fmt, 2u);
    EXPECT_EQ(g.siz, 1u);
    EXPECT_EQ(g.stride, 32u);
    EXPECT_EQ(g.address, 2048u);
    EXPECT_EQ(g.shifts, 0.125f);
    EXPECT_EQ(g.shiftt, 16.0f);
    EXPECT_EQ(g.uls, 6.0f);
    EXPECT_EQ(g.lrs, 130.0f);

    // With the texture off the region collapses to its upper-left corner, clamped.
    state->drawCall.textureOn = 0;
    derive(t);
    EXPECT_EQ(gpuTile().lrs, 6.0f);
    EXPECT_EQ(gpuTile().lrt, 0.0f);
    EXPECT_EQ(gpuTile().cms & 2, 2u);
    EXPECT_EQ(gpuTile().cmt & 2, 2u);
    // A wrapping tile with masks gains the clamp bit alone on each axis.
    t.masks = 3;
    t.maskt = 4;
    derive(t);
    EXPECT_EQ(gpuTile().cms, 2u);
    EXPECT_EQ(gpuTile().cmt, 2u);

    // Line 0: the record is invalid.
    t.line = 0;
    EXPECT_EQ(derive(t).valid, 0);
}

TEST_F(TileDerivationTest, TileCountsAndLoadOperationRanges) {
    // LOD on: one tile per texture level, from the texture tile on, wrapping at 8.
    state->drawCall.textureTile = 6;
    state->drawCall.textureLevels = 3;
    for (uint8_t i = 0; i < 8; i++) {
        rdp().setTile(i, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    rdp().setTile(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const size_t before = workload().drawCallTiles.size();
    rdp().setOtherMode(1u << 16, 0);
    state->applyDirtyState();
    EXPECT_EQ(state->drawCall.tileCount, 3u);
    EXPECT_EQ(state->drawCall.tileStart, before);
    EXPECT_EQ(workload().drawCallTiles.size(), before + 3);
    EXPECT_EQ(workload().rdpTiles.size(), before + 3);
    EXPECT_EQ(workload().drawCallTiles[before].valid, 1);      // tile 6
    EXPECT_EQ(workload().drawCallTiles[before + 1].valid, 1);  // tile 7
    EXPECT_EQ(workload().drawCallTiles[before + 2].valid, 0);  // tile 0 has line 0

    // No texture read: no tiles, the lists untouched.
    rdp().setOtherMode(0, 0);
    rdp().setCombine(0xFFFFFFFF'FCFFFFFFull);
    state->applyDirtyState();
    EXPECT_EQ(state->drawCall.tileCount, 0u);
    EXPECT_EQ(workload().drawCallTiles.size(), before + 3);

    // Load operations since the last application belong to the next call.
    rdp().setTextureImage(0, 2, 32, 0x1000);
    rdp().loadTile(1, 0, 0, 28, 0);
    rdp().loadTile(1, 0, 0, 28, 0);
    state->applyDirtyState();
    EXPECT_EQ(state->drawCall.loadOpStart, 0u);
    EXPECT_EQ(state->drawCall.loadOpCount, 2u);
    state->drawCall.triangleCount = 1;
    state->flush();
    rdp().loadBlock(1, 0, 0, 15, 0);
    state->applyDirtyState();
    EXPECT_EQ(state->drawCall.loadOpStart, 2u);
    EXPECT_EQ(state->drawCall.loadOpCount, 1u);
}

// A tile whose TMEM words overlap a load of this frame's drawn pixels that no tile copy
// serves needs a sync, and its pair a resolve; a tile clear of such loads asks for neither.
// The default 16-bit tile reads words [tmem, tmem + 256): 64 bytes in each of its 32 rows.
TEST_F(TileDerivationTest, TilesOverDrawnLoadsAskTheirPairForAResolve) {
    state->framebufferStore.recordTmemLoad(0x300000, 0, 16, 511, false, true, nullptr);
    state->framebufferStore.recordTmemLoad(0x300000, 300, 16, 511, false, true, nullptr);
    // Words the GPU did not draw this frame never need a sync.
    state->framebufferStore.recordTmemLoad(0x300000, 16, 16, 511, false, false, nullptr);
    struct Case {
        uint16_t tmem;
        bool sync;
    };
    const Case cases[] = {
        {15, true},   // the last word of the first load
        {16, false},  // just past it, [16, 272), over the undrawn load only
        {44, false},  // ends at 300, where the second load starts
        {45, true},
    };
    for (const bool copyWithGPU : {false, true}) {
        emulator.copyWithGPU = copyWithGPU;
        for (const Case& c : cases) {
            pair().needsResolve = 0;
            TileSetup t;
            t.tmem = c.tmem;
            const DrawCallTile& r = derive(t);
            EXPECT_EQ(r.syncRequired, c.sync ? 1 : 0) << c.tmem << " copy " << copyWithGPU;
            EXPECT_EQ(r.usesTileCopy, 0) << c.tmem;
            EXPECT_EQ(pair().needsResolve, c.sync ? 1 : 0) << c.tmem << " copy " << copyWithGPU;
        }
    }
}

TEST_F(RendererStateTest, ImageChangesOpenPairsWithTheirReasons) {
    openPair(0x100000, 0x200000);
    EXPECT_EQ(workload().pairCount, 1u);
    EXPECT_EQ(state->dirtyMask, 0u);
    state->drawCall.triangleCount = 2;

    rdp().setDepthImage(0x300000);
    state->dirtyMask = 0;
    rdp().applyPendingFramebufferChange();
    ASSERT_EQ(workload().pairCount, 2u);
    EXPECT_EQ(workload().framebufferPairs[0].flushReason, 4u);
    EXPECT_EQ(workload().framebufferPairs[0].drawCount, 1u);  // flushed before the close
    EXPECT_EQ(pair().depthAddress, 0x300000u);
    EXPECT_EQ(pair().colorAddress, 0x100000u);
    EXPECT_EQ(pair().colorWidth, 320);
    EXPECT_EQ(state->dirtyMask, 1u << 21);
    EXPECT_EQ(rdp().colorImage.changed, 0);
    EXPECT_EQ(rdp().depthImage.changed, 0);

    // No change: nothing happens; a colour change closes with reason 3.
    rdp().applyPendingFramebufferChange();
    EXPECT_EQ(workload().pairCount, 2u);
    state->drawCall.triangleCount = 1;
    rdp().setColorImage(0, 2, 320, 0x400000);
    rdp().applyPendingFramebufferChange();
    EXPECT_EQ(workload().framebufferPairs[1].flushReason, 3u);
    EXPECT_EQ(workload().pairCount, 3u);
    EXPECT_EQ(workload().closedPairCount, 2u);
}

TEST_F(RendererStateTest, ClosingAPair) {
    openPair(0x100000, 0x200000);
    state->currentDisplayListAddress = 0x80123450;
    state->displayListCounter = 77;
    state->pendingFramebufferOperations.push_back(Prism::makeWriteChangesOperation(0x500000, 3));
    state->pendingDiscards.push_back(0x600000);

    // An empty pair is closed without the framebuffer store, but is stamped.
    state->closeFramebufferPair(5);
    EXPECT_EQ(pair().flushReason, 5u);
    EXPECT_EQ(pair().displayListAddress, 0x80123450u);
    EXPECT_EQ(pair().displayListCounter, 77u);
    EXPECT_EQ(pair().beforeOperations.size(), 1u);
    EXPECT_EQ(pair().discards, (std::vector<uint32_t>{0x600000}));
    EXPECT_TRUE(state->pendingFramebufferOperations.empty());
    EXPECT_TRUE(state->pendingDiscards.empty());
    EXPECT_TRUE(state->framebufferStore.framebuffers.empty());
    EXPECT_EQ(rdp().colorImage.changed, 1);
    EXPECT_EQ(rdp().depthImage.changed, 1);
    EXPECT_EQ(workload().closedPairCount, 1u);

    // A second close finds no open pair.
    state->currentDisplayListAddress = 0;
    state->closeFramebufferPair(2);
    EXPECT_EQ(pair().flushReason, 5u);
    EXPECT_EQ(pair().displayListAddress, 0x80123450u);
    EXPECT_EQ(workload().closedPairCount, 1u);
}

TEST_F(RendererStateTest, ClosingADrawnPairRegistersItsImages) {
    // A fill-only pair into a 16-bit image, then a pair that uses that image as depth.
    openPair(0x200000, 0x300000);
    state->drawCall.otherModeH = 3u << 20;
    state->drawCall.triangleCount = 2;
    pair().addProjection(0, 3);
    state->flush();
    markColorDrawn(0, 240, 320);
    // A load that read rows drawn earlier in this frame.
    state->framebufferStore.recordTmemLoad(0x200000, 0, 16, 511, false, true, nullptr);
    rdp().setColorImage(0, 2, 320, 0x100000);
    rdp().setDepthImage(0x200000);
    rdp().applyPendingFramebufferChange();
    state->applyDirtyState();
    Prism::Framebuffer* color = state->framebufferStore.find(0x200000);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->height, 240u);
    EXPECT_EQ(color->sizeBytes, 640u * 240);
    EXPECT_EQ(workload().framebufferPairs[0].colorNeedsSync, 1);  // a new image: its width changed
    // The changed image drops what the loads knew of this frame's drawing.
    ASSERT_EQ(state->framebufferStore.tmemLoads.size(), 1u);
    EXPECT_FALSE(state->framebufferStore.tmemLoads.front().drawnThisFrame);

    state->drawCall.otherModeL = 0x30;  // depth compare and update
    state->drawCall.otherModeH = 0;
    state->drawCall.triangleCount = 1;
    state->flush();
    markColorDrawn(0, 100, 320);
    pair().drawDepthArea.merge(FixedPointRect(0, 0, 1280, 400));
    state->closeFramebufferPair(5);
    EXPECT_EQ(workload().framebufferPairs[0].clearsNextDepth & 1, 1);
    Prism::Framebuffer* depth = state->framebufferStore.find(0x200000);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->fmt, Prism::Framebuffer::kDepthFormat);
    EXPECT_NE(state->framebufferStore.find(0x100000), nullptr);
    EXPECT_EQ(pair().needsResolve, 1);
}

// A closed pair's images need syncing when the store's record of either changed width or
// pixel size, or another image was drawn over it, since the last close: each reason alone,
// and once handled none until the next.
TEST_F(RendererStateTest, ClosingAPairSyncsImagesThatChangedOrWereDrawnOver) {
    constexpr uint32_t A = 0x100000, D = 0x300000;
    struct Step {
        const char* what;
        uint32_t siz, width, color, depth;  // depth 0: the pair reads no depth
        int colorSync, depthSync;
    };
    const Step steps[] = {
        {"a new colour image", 2, 320, A, 0, 1, 0},
        {"the same again", 2, 320, A, 0, 0, 0},
        {"another width", 2, 640, A, 0, 1, 0},
        {"another pixel size alone", 3, 640, A, 0, 1, 0},
        {"the same again", 3, 640, A, 0, 0, 0},
        {"an image drawn over its rows", 3, 640, A + 0x1000, 0, 1, 0},
        {"drawn over, same width and size", 3, 640, A, 0, 1, 0},
        {"the same again", 3, 640, A, 0, 0, 0},
        {"a new depth image", 2, 320, A + 0x80000, D, 1, 1},
        {"the same depth again", 2, 320, A + 0x80000, D, 0, 0},
        {"colour drawn over the depth rows", 2, 320, D + 0x1000, 0, 1, 0},
        {"depth drawn over, same width", 2, 320, A + 0x80000, D, 0, 1},
        {"a 32-bit colour image of the depth width", 3, 320, D, 0, 1, 0},
        {"depth of another pixel size alone", 2, 320, A + 0x80000, D, 0, 1},
        {"the same depth again", 2, 320, A + 0x80000, D, 0, 0},
        {"depth of another width", 2, 640, A + 0x80000, D, 1, 1},
        {"the same depth again", 2, 640, A + 0x80000, D, 0, 0},
    };
    for (const Step& step : steps) {
        rdp().setColorImage(0, uint8_t(step.siz), uint16_t(step.width), step.color);
        rdp().setDepthImage(step.depth != 0 ? step.depth : 0x700000);
        rdp().applyPendingFramebufferChange();
        state->applyDirtyState();
        // One triangle, comparing depth when the pair has a depth image.
        state->drawCall.otherModeL = step.depth != 0 ? 0x10 : 0;
        state->drawCall.otherModeH = 0;
        state->drawCall.triangleCount = 1;
        pair().addProjection(0, 3);
        state->flush();
        markColorDrawn(0, 240, int32_t(step.width));
        ASSERT_EQ(pair().depthRead, step.depth != 0 ? 1 : 0) << step.what;
        ASSERT_EQ(pair().depthWrite, 0) << step.what;
        state->closeFramebufferPair(5);
        ASSERT_EQ(workload().closedPairCount, workload().pairCount) << step.what;
        EXPECT_EQ(pair().colorNeedsSync, step.colorSync) << step.what;
        EXPECT_EQ(pair().depthNeedsSync, step.depthSync) << step.what;
        EXPECT_EQ(pair().needsResolve, (step.colorSync | step.depthSync) != 0 ? 1 : 0) << step.what;
    }
}

// A pair that drew one row counts only the drawn part of it; its colour and depth images
// take one modifier id.
TEST_F(RendererStateTest, AOneRowPairCountsTheDrawnWidth) {
    openPair(0x100000, 0x200000);
    state->drawCall.otherModeL = 0x30;  // depth compare and update
    state->drawCall.otherModeH = 1u << 6;  // 1-cycle, Bayer dither
    state->drawCall.triangleCount = 1;
    state->flush();
    // Both areas end a quarter and a half pixel into their last pixel, which counts.
    pair().drawColorArea.merge(FixedPointRect(0, 0, 39 * 4 + 1, 4));
    pair().drawDepthArea.merge(FixedPointRect(0, 0, 23 * 4 + 2, 4));
    state->closeFramebufferPair(5);
    Prism::Framebuffer* color = state->framebufferStore.find(0x100000);
    Prism::Framebuffer* depth = state->framebufferStore.find(0x200000);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(color->sizeBytes, 40u * 2);  // 40 16-bit pixels of one row, not 320
    EXPECT_EQ(color->ditherCounts, (std::array<uint32_t, 4>{0, 1, 0, 0}));  // one draw with dither mode 1
    EXPECT_EQ(color->mostUsedDitherPattern(), 1u);
    EXPECT_EQ(depth->sizeBytes, 24u * 2);
    EXPECT_EQ(color->writeSequence, depth->writeSequence);
    EXPECT_NE(color->writeSequence, 0u);
}

// A pair that writes depth but drew no depth area leaves its depth image undrawn.
TEST_F(RendererStateTest, APairWithoutADepthAreaLeavesItsDepthImageUndrawn) {
    openPair(0x100000, 0x200000);
    state->drawCall.otherModeL = 0x30;  // depth compare and update
    state->drawCall.triangleCount = 1;
    state->flush();
    markColorDrawn(0, 4, 40);
    pair().drawDepthArea = FixedPointRect();
    state->closeFramebufferPair(5);
    Prism::Framebuffer* color = state->framebufferStore.find(0x100000);
    Prism::Framebuffer* depth = state->framebufferStore.find(0x200000);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_NE(color->writeSequence, 0u);
    EXPECT_EQ(depth->writeSequence, 0u);
}

// On a device that programs sample positions the game side's targets take the requested
// count, and the draws the matching sample shift.
TEST_F(RendererStateTest, SetupGivesEachSampleCountItsShift) {
    using AA = Prism::RenderUserConfig::Antialiasing;
    prism_test::FakeRenderDevice device;
    device.capabilities.sampleLocations = true;
    Prism::RendererState::Services services = state->services;
    services.device = &device;
    const struct {
        AA antialiasing;
        uint32_t samples;
        uint32_t shift;
    } cases[] = {{AA::MSAA8X, 8, 3}, {AA::MSAA2X, 2, 1}, {AA::MSAA4X, 4, 2}, {AA::None, 1, 0}};
    for (const auto& c : cases) {
        user.antialiasing = c.antialiasing;
        state->setup(services);
        EXPECT_EQ(state->renderTargetStore.multisampling.sampleCount, c.samples) << c.samples;
        EXPECT_EQ(state->msaaSampleShift, c.shift) << c.samples;
    }
    state->rspProcessStage.reset();
    state->framebufferObjectCache.reset();
}

TEST_F(RendererStateTest, FramebufferChangesAreCheckedOncePerFrame) {
    state->framebufferStore.acquire(0x100000, 2, 16, 4).sizeBytes = 128;
    state->flushFramebufferChanges();
    EXPECT_EQ(state->framebufferChangesPending, 0);
    EXPECT_EQ(state->changedFramebuffers.size(), 1u);  // its hash was never taken
    setN64Byte(0x100000, 1);
    state->flushFramebufferChanges();
    EXPECT_EQ(state->changedFramebuffers.size(), 1u);  // not looked at again
    state->framebufferChangesPending = 1;
    state->flushFramebufferChanges();
    EXPECT_EQ(state->changedFramebuffers.size(), 1u);
    state->framebufferChangesPending = 1;
    state->flushFramebufferChanges();
    EXPECT_TRUE(state->changedFramebuffers.empty());
}

}  // namespace
