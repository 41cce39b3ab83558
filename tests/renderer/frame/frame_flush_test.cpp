// The frame flush: a kit display list ending in a full sync becomes a stamped workload with
// render flags, shader descriptors, material defaults and replayed loads; the render-flag
// table, the tile checks, the blender message, reinterpretation reuse within a frame, and
// the per-frame state put back for the next frame.
#include "../gbi/gbi_fixture.h"

#include "prism/frame/frame_flush.h"
#include "prism/framebuffers/framebuffer_operations.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <array>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

namespace {

using Prism::FrameFlushHooks;
using Prism::ProjectionDrawCall;
using Prism::RenderFlag::kRect;
using prism_test::GbiFixture;
using testkit::DisplayListBuilder;
using testkit::GbiFamily;

// A decal combiner: (0 - 0) x 0 + TEXEL0 in colour and alpha, and the same with every input
// zero.
constexpr uint32_t kDecalW0 = 0xFFFFFF;
constexpr uint32_t kDecalW1 = 0xFFFCF279;
constexpr uint32_t kZeroW1 = 0xFFFFFFFF;

class FrameFlushTest : public ::testing::Test, public GbiFixture {
protected:
    // The records the "queue" hands over in turn.
    std::array<Prism::Workload, 2> records;
    uint32_t handedOver = 0;
    Prism::Workload* pushed = nullptr;
    std::vector<ProjectionDrawCall::ShaderDescription> shaderRequests;
    FrameFlushHooks hooks;
    uint32_t extendedClears = 0;

    void SetUp() override {
        useFamily(Prism::kGbiF3D);
        user.threePointFiltering = true;
        user.upscale2D = Prism::RenderUserConfig::Upscale2D::ScaledOnly;
        hooks.prepareShader = [this](const ProjectionDrawCall::ShaderDescription& d) { shaderRequests.push_back(d); };
        hooks.pushWorkload = [this](Prism::Workload& w) {
            pushed = &w;
            return &records[handedOver++ % 2];
        };
        hooks.clearExtendedOpcode = [this] { extendedClears++; };
        driver.frameFlush = [this](Prism::RendererState& rs) { Prism::frameFlush(rs, hooks); };
        // An 8 x 8 RGBA16 texture of distinct texels.
        for (uint32_t i = 0; i < 128; i++) {
            setN64Byte(0x400000 + i, uint8_t(i * 7 + 1));
        }
    }

    // A fill rectangle, then a one-to-one textured rectangle in decal z mode, then the sync.
    DisplayListBuilder kitList() {
        DisplayListBuilder list(GbiFamily::F3D);
        list.colorImage(0, 2, 320, 0x300000)
            .depthImage(0x340000)
            .combine(kDecalW0, kZeroW1)
            .otherModes(0x300000, 0x8)  // fill; antialiasing on, but neither depth bit
            .fillColor(0xF801F801)
            .fillRect(0, 0, 319, 239)
            .otherModes(0x000000, 0xC10)  // 1-cycle, z decal, depth compare
            .combine(kDecalW0, kDecalW1);
        texturedRect(list).fullSync().end();
        return list;
    }

    // The 8 x 8 texture loaded into tile 0 and drawn one to one at (40, 40).
    static DisplayListBuilder& texturedRect(DisplayListBuilder& list) {
        return list.textureImage(0, 2, 8, 0x400000)
            .tile(7, 0, 2, 2, 0)
            .loadTile(7, 0, 0, 7 << 2, 7 << 2)
            .tile(0, 0, 2, 2, 0)
            .tileSize(0, 0, 0, 7 << 2, 7 << 2)
            .texRect(40 << 2, 40 << 2, 48 << 2, 48 << 2, 0, 0, 0, 1024, 1024);
    }
};

// A load from an image an earlier frame drew reads nothing drawn in this frame (the frame
// flush restarts the image's rows); once this frame has drawn rows of it, the same load does.
// Tile loads and palette loads alike.
TEST_F(FrameFlushTest, LoadsReadDrawnRowsOnlyFromThisFramesDrawing) {
    emulator.copyWithGPU = true;
    emulator.renderToRAM = false;
    auto loadTile = [](DisplayListBuilder& list) -> DisplayListBuilder& {
        return list.textureImage(0, 2, 320, 0x300000).tile(7, 0, 2, 2, 0).loadTile(7, 0, 0, 7 << 2, 7 << 2);
    };
    auto loadPalette = [](DisplayListBuilder& list) -> DisplayListBuilder& {
        return list.textureImage(0, 2, 1, 0x300000).tile(7, 0, 0, 0, 256).rdp(0x30, 0, 7u << 24 | (15u << 2) << 12);
    };
    run(kitList());
    ASSERT_EQ(state->workloadIdCounter, 1u);

    for (const bool drawnFirst : {false, true}) {
        using Load = std::function<DisplayListBuilder&(DisplayListBuilder&)>;
        for (const Load& load : {Load(loadTile), Load(loadPalette)}) {
            SCOPED_TRACE(drawnFirst ? "after this frame's drawing" : "before any drawing in this frame");
            DisplayListBuilder list(GbiFamily::F3D);
            if (drawnFirst) {
                list.colorImage(0, 2, 320, 0x300000)
                    .combine(kDecalW0, kZeroW1)
                    .otherModes(0x300000, 0)
                    .fillColor(0x07C107C1)
                    .fillRect(0, 0, 319 << 2, 9 << 2)
                    .pipeSync();
            }
            load(list).end();
            run(list);
            ASSERT_FALSE(state->framebufferStore.tmemLoads.empty());
            EXPECT_EQ(state->framebufferStore.tmemLoads.back().region.address, 0x300000u);
            EXPECT_EQ(state->framebufferStore.tmemLoads.back().drawnThisFrame, drawnFirst);
        }
    }
}

// The key and convert commands reach the draw's constants as the raster shaders read them:
// centre and scale over 255, the 12-bit widths over 256, the convert factors two to a word.
TEST_F(FrameFlushTest, KeyAndConvertCommandsReachTheDrawConstants) {
    DisplayListBuilder list(GbiFamily::F3D);
    list.colorImage(0, 2, 320, 0x300000)
        .otherModes(0x000100, 0)  // 1-cycle, chroma key
        .combine(kDecalW0, kDecalW1)
        .rdp(0x2B, 0, (0xABCu << 16) | (0x80u << 8) | 0x40u)  // key R
        .rdp(0x2A, (0x123u << 12) | 0xFFFu, (0x11u << 24) | (0x22u << 16) | (0x33u << 8) | 0x44u)  // key GB
        // k0 1, k1 2, k2 3, k3 4, k4 5, k5 0x1F0 (9-bit fields as received)
        .rdp(0x2C, (1u << 13) | (2u << 4), (3u << 27) | (4u << 18) | (5u << 9) | 0x1F0u)
        .rdp(0x3A, (5u << 8) | 0x60u, 0x11223344u)  // primitive: minimum level 5, fraction 0x60
        .rdp(0x2E, 0, (0x4000u << 16) | 0x0123u);    // primitive depth 0x4000, delta 0x123
    texturedRect(list).fullSync().end();
    run(list);

    ASSERT_NE(pushed, nullptr);
    ASSERT_EQ(pushed->drawConstants.size(), 1u);
    const Prism::interop::RDPParams& p = pushed->drawConstants[0];
    EXPECT_EQ(p.keyCenter[0], 0x80 / 255.0f);
    EXPECT_EQ(p.keyScale[0], 0x40 / 255.0f);
    EXPECT_EQ(p.keyWidth[0], 0xABC / 256.0f);
    EXPECT_EQ(p.keyCenter[1], 0x11 / 255.0f);
    EXPECT_EQ(p.keyScale[1], 0x22 / 255.0f);
    EXPECT_EQ(p.keyWidth[1], 0x123 / 256.0f);
    EXPECT_EQ(p.keyCenter[2], 0x33 / 255.0f);
    EXPECT_EQ(p.keyScale[2], 0x44 / 255.0f);
    EXPECT_EQ(p.keyWidth[2], 0xFFF / 256.0f);
    EXPECT_EQ(p.convertK[0], 0x00020001u);
    EXPECT_EQ(p.convertK[1], 0x00040003u);
    EXPECT_EQ(p.convertK[2], 0x01F00005u);
    EXPECT_EQ(p.primLOD[0], 0x60 / 256.0f);
    EXPECT_EQ(p.primLOD[1], 5 / 32.0f);
    EXPECT_EQ(p.primColor[0], 0x11 / 255.0f);
    EXPECT_EQ(p.primColor[3], 0x44 / 255.0f);
    EXPECT_EQ(p.primDepth[0], float(0x4000) * (1.0f / 32767.0f));
    EXPECT_EQ(p.primDepth[1], float(0x123) * (1.0f / 65535.0f));
}

TEST_F(FrameFlushTest, KitListBecomesAStampedWorkload) {
    state->lastPresentId = 7;
    run(kitList());

    ASSERT_NE(pushed, nullptr);
    Prism::Workload& w = *pushed;
    EXPECT_EQ(w.workloadId, 1u);
    EXPECT_EQ(w.presentId, 7u);
    EXPECT_NE(miRegister & 0x20, 0u);  // the DP interrupt follows the flush
    ASSERT_EQ(w.pairCount, 1u);
    const Prism::FramebufferPair& pair = w.framebufferPairs[0];
    ASSERT_EQ(pair.projectionCount, 1u);
    const Prism::Projection& rects = pair.projections[0];
    ASSERT_EQ(rects.type, 3u);
    ASSERT_EQ(rects.drawCount, 2u);
    ASSERT_EQ(w.drawConstants.size(), 2u);
    ASSERT_EQ(w.shaderDescriptions.size(), 2u);
    ASSERT_EQ(w.materials.size(), 2u);

    // Fill rectangle: rect, noN and smooth (not world vertices), scaled 2D (not one-to-one).
    const ProjectionDrawCall& fill = rects.drawCalls[0];
    EXPECT_EQ(fill.shaderDesc.renderFlags, 0x0800000Bu);
    EXPECT_EQ(w.shaderDescriptions[0].renderFlags, 0x0800000Bu);
    EXPECT_EQ(fill.rawVertexStart, 0u);
    EXPECT_EQ(fill.interpolationEnabled, 1);
    // Neither depth compare nor update: lit by itself, in no light group.
    EXPECT_EQ(w.materials[0].selfLight[0], 1.0f);
    EXPECT_EQ(w.materials[0].lightGroupMaskBits, 0u);
    EXPECT_EQ(w.materials[0].specularExponent, 5.0f);
    // The whole record: the defaults, then self-lit in no light group.
    Prism::MaterialAttributes defaults;
    defaults.uvDetailScale = 1.0f;
    defaults.reflectionFresnelFactor = 1.0f;
    defaults.specularColor[0] = defaults.specularColor[1] = defaults.specularColor[2] = 0.5f;
    defaults.specularExponent = 5.0f;
    defaults.solidAlphaMultiplier = 1.0f;
    defaults.shadowAlphaMultiplier = 1.0f;
    defaults.shadowRayBias = 1.0f;
    defaults.selfLight[0] = defaults.selfLight[1] = defaults.selfLight[2] = 1.0f;
    defaults.lightGroupMaskBits = 0;
    EXPECT_EQ(std::memcmp(&w.materials[0], &defaults, sizeof(defaults)), 0);

    // Texture rectangle: one texel per pixel under "Scaled Only" is not upscaled; it samples
    // texture 0; its tile clamps on both axes (no masks).
    const ProjectionDrawCall& tex = rects.drawCalls[1];
    const uint32_t flags = tex.shaderDesc.renderFlags;
    EXPECT_EQ(flags & 0xF, 0xBu);
    EXPECT_EQ(flags & Prism::RenderFlag::kUpscale2D, 0u);
    EXPECT_NE(flags & Prism::RenderFlag::kUsesTexture0, 0u);
    EXPECT_EQ(flags & Prism::RenderFlag::kUsesTexture1, 0u);
    EXPECT_EQ((flags >> 9) & 0xF, 0xAu);
    EXPECT_EQ(tex.rawVertexStart, 6u);  // after the fill rectangle's two triangles
    EXPECT_EQ(tex.shaderDesc.combine1, kDecalW1);
    EXPECT_EQ(tex.shaderDesc.otherModeL, 0xC10u);
    EXPECT_FLOAT_EQ(w.materials[1].depthOrderBias, 0.02f);
    EXPECT_FLOAT_EQ(w.materials[1].depthDecalBias, 0.02f);
    EXPECT_EQ(w.materials[1].lightGroupMaskBits, 0xFFFFFFFFu);
    EXPECT_EQ(w.materials[1].selfLight[0], 0.0f);

    // Only the non-fill draw asks for a specialised shader.
    ASSERT_EQ(shaderRequests.size(), 1u);
    EXPECT_EQ(shaderRequests[0].renderFlags, flags);

    // The load was replayed into TMEM (rows of 16 bytes, odd rows with their 32-bit words
    // swapped) and the sampled tile has a texture id.
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 16; x++) {
            const uint32_t tmemByte = y * 16 + (x ^ ((y & 1) != 0 ? 4u : 0u));
            ASSERT_EQ(rdp().tmem[tmemByte], uint8_t((y * 16 + x) * 7 + 1)) << y << "," << x;
        }
    }
    ASSERT_GE(tex.drawCall.tileCount, 1u);
    EXPECT_NE(w.drawCallTiles[tex.drawCall.tileStart].textureId, 0u);
    EXPECT_EQ(w.gpuTiles.size(), w.drawCallTiles.size());

    // The next frame starts on the record the queue handed over.
    EXPECT_EQ(&workload(), &records[0]);
    EXPECT_EQ(records[0].pairCount, 0u);
    EXPECT_EQ(state->frameCounter, 1u);
    EXPECT_EQ(extendedClears, 1u);
}

TEST_F(FrameFlushTest, TheSameTextureGivesTheSameTileHashNextFrame) {
    run(kitList());
    const Prism::Projection& first = pushed->framebufferPairs[0].projections[0];
    const uint64_t id = pushed->drawCallTiles[first.drawCalls[1].drawCall.tileStart].textureId;
    rdp().tmem.fill(0);
    run(kitList());
    ASSERT_EQ(pushed, &records[0]);
    EXPECT_EQ(records[0].workloadId, 2u);
    const Prism::Projection& second = records[0].framebufferPairs[0].projections[0];
    EXPECT_EQ(records[0].drawCallTiles[second.drawCalls[1].drawCall.tileStart].textureId, id);
}

// The flush replays each draw's palette load into TMEM before it resolves the draw's
// texture: of two draws of one 8-bit colour-index picture under their own palettes, the first
// takes the texture a frame drawing it under its palette alone takes, and the second another.
TEST_F(FrameFlushTest, EachDrawResolvesUnderItsOwnReplayedPalette) {
    constexpr uint32_t kPaletteA = 0x410000;
    constexpr uint32_t kPaletteB = 0x410100;
    for (uint32_t i = 0; i < 32; i++) {
        setN64Byte(kPaletteA + i, uint8_t(i * 3 + 2));
        setN64Byte(kPaletteB + i, uint8_t(i * 5 + 9));
    }
    auto drawUnder = [](DisplayListBuilder& list, uint32_t palette) -> DisplayListBuilder& {
        return list.pipeSync()
            .textureImage(0, 2, 1, palette)
            .tile(7, 0, 0, 0, 256)
            .rdp(0x30, 0, 7u << 24 | (15u << 2) << 12)  // 16 entries
            .pipeSync()
            .textureImage(2, 1, 8, 0x400000)
            .tile(7, 2, 1, 1, 0)
            .loadTile(7, 0, 0, 7 << 2, 7 << 2)
            .tile(0, 2, 1, 1, 0)
            .tileSize(0, 0, 0, 7 << 2, 7 << 2)
            .texRect(40 << 2, 40 << 2, 48 << 2, 48 << 2, 0, 0, 0, 1024, 1024);
    };
    auto frame = [&](std::initializer_list<uint32_t> palettes) {
        DisplayListBuilder list(GbiFamily::F3D);
        list.colorImage(0, 2, 320, 0x300000).otherModes(2u << 14, 0).combine(kDecalW0, kDecalW1);
        for (uint32_t palette : palettes) {
            drawUnder(list, palette);
        }
        list.fullSync().end();
        rdp().tmem.fill(0);
        run(list);
        std::vector<uint64_t> ids;
        const Prism::Projection& projection = pushed->framebufferPairs[0].projections[0];
        for (uint32_t d = 0; d < projection.drawCount; d++) {
            const Prism::DrawCall& call = projection.drawCalls[d].drawCall;
            if (call.tileCount != 0) {
                ids.push_back(pushed->drawCallTiles[call.tileStart].textureId);
            }
        }
        return ids;
    };
    const std::vector<uint64_t> alone = frame({kPaletteA});
    ASSERT_EQ(alone.size(), 1u);
    const std::vector<uint64_t> both = frame({kPaletteA, kPaletteB});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], alone[0]);
    EXPECT_NE(both[1], both[0]);
}

// Pending discards alone, or pending operations alone, give an empty frame its pair.
TEST_F(FrameFlushTest, EitherPendingListAloneGetsAPair) {
    rdp().setColorImage(0, 2, 320, 0x300000);
    for (const bool discard : {true, false}) {
        SCOPED_TRACE(discard);
        if (discard) {
            state->pendingDiscards.push_back(0x280000);
        } else {
            state->pendingFramebufferOperations.push_back(Prism::makeWriteChangesOperation(0x300000, 5));
        }
        Prism::frameFlush(*state, hooks);
        ASSERT_NE(pushed, nullptr);
        ASSERT_EQ(pushed->pairCount, 1u);
        const Prism::FramebufferPair& pair = pushed->framebufferPairs[0];
        EXPECT_EQ(pair.colorAddress, 0x300000u);
        EXPECT_EQ(pair.discards, discard ? std::vector<uint32_t>{0x280000} : std::vector<uint32_t>{});
        EXPECT_EQ(pair.beforeOperations.size(), discard ? 0u : 1u);
    }
}

TEST_F(FrameFlushTest, AnEmptyFrameStillGetsIdsAndPendingOperationsGetAPair) {
    rdp().setColorImage(0, 2, 320, 0x300000);
    rdp().setDepthImage(0x340000);
    state->pendingDiscards.push_back(0x280000);
    state->pendingFramebufferOperations.push_back(Prism::makeWriteChangesOperation(0x300000, 5));
    state->setGameRateOverride(20);
    state->setExtendedScale(2.0f);
    state->setRenderToRamOverride(0);
    state->setExtendedAddressing(true);
    state->lastPresentId = 3;
    state->texcoordInterpolationParams[0] = 2.0f;
    state->texcoordInterpolationParams[1] = -1.0f;
    state->vertexTestZActive = 1;
    // A matrix group set at level 1 of each stack, without a push.
    const std::array<uint8_t, Prism::MatrixGroup::kModeCount> modes = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    rsp().matrixGroup(0x1234, false, false, 0, modes, 0);
    rsp().matrixGroup(0x5678, false, true, 0, modes, 0);
    Prism::frameFlush(*state, hooks);

    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->workloadId, 1u);
    EXPECT_EQ(pushed->presentId, 3u);
    EXPECT_EQ(pushed->gameRate, 20u);
    EXPECT_EQ(pushed->extendedScale, 2.0f);
    ASSERT_EQ(pushed->pairCount, 1u);
    const Prism::FramebufferPair& pair = pushed->framebufferPairs[0];
    EXPECT_EQ(pair.colorAddress, 0x300000u);
    EXPECT_EQ(pair.colorWidth, 320);
    EXPECT_EQ(pair.depthAddress, 0x340000u);
    EXPECT_EQ(pair.discards, std::vector<uint32_t>{0x280000});
    ASSERT_EQ(pair.beforeOperations.size(), 1u);
    EXPECT_TRUE(state->pendingDiscards.empty());
    EXPECT_TRUE(state->pendingFramebufferOperations.empty());

    // The extended overrides last one frame.
    EXPECT_EQ(state->gameRateOverride, 0xFFFF);
    EXPECT_EQ(state->renderToRamOverride, 0xFF);
    EXPECT_EQ(state->extendedScale, 1.0f);
    EXPECT_EQ(state->extendedAddressing, 0);
    EXPECT_EQ(state->texcoordInterpolationParams[0], 8092.0f);
    EXPECT_EQ(state->texcoordInterpolationParams[1], 8092.0f);
    EXPECT_EQ(state->vertexTestZActive, 0);
    EXPECT_EQ(state->framebufferChangesPending, 1);
    // So does a matrix group at level 1: the next frame starts from the default group.
    EXPECT_EQ(rsp().modelMatrixGroupStack[0], Prism::MatrixGroup{});
    EXPECT_EQ(rsp().viewProjMatrixGroupStack[0], Prism::MatrixGroup{});

    // Without an override the rate comes from the VI history.
    for (int i = 0; i < 3; i++) {
        state->viHistory.pushRateSample(2);
    }
    Prism::frameFlush(*state, hooks);
    EXPECT_EQ(pushed->workloadId, 2u);
    EXPECT_EQ(pushed->gameRate, 30u);
}

TEST(RenderFlags, TableOfDrawsAndSettings) {
    struct Case {
        const char* name;
        uint32_t projectionType;
        uint32_t upscale2D;
        int16_t dsdx;
        uint32_t extendedFlags;
        uint32_t otherModeH;
        uint8_t noN;
        uint32_t geometryMode;
        bool threePoint;
        uint32_t sampleShift;
        uint32_t expected;
    };
    // Masks of the world draws: cull both 0x3000, smooth 0x200.
    const Case cases[] = {
        {"world, culled and smooth, noN", 1, 1, 0, 0, 0, 1, 0x3200, true, 0, 0x0800000E},
        {"world, flat, no culling", 2, 1, 0, 0, 0, 0, 0, true, 0, 0x08000000},
        {"rect one-to-one, Scaled Only", 3, 1, 1024, 0, 0, 0, 0, true, 0, 0x0000000B},
        {"rect one-to-one, All", 3, 2, 1024, 0, 0, 0, 0, true, 0, 0x0800000B},
        {"rect one-to-one, Original, extended upscale", 3, 0, 1024, 1, 0, 0, 0, true, 0, 0x0800000B},
        {"rect scaled, Original", 3, 0, 512, 0, 0, 0, 0, true, 0, 0x0000000B},
        {"RDP triangle, no three-point filtering", 4, 1, 0, 0, 0, 0, 0, false, 0, 0x0800001A},
        {"extended filter 1 with bilerp", 4, 1, 0, 2, 0x2000, 0, 0, true, 0, 0x0800001A},
        {"extended filter 1 with point", 4, 1, 0, 2, 0, 0, 0, true, 0, 0x0800000A},
        {"extended filter 2", 4, 1, 0, 4, 0, 0, 0, true, 0, 0x0800001A},
        {"LOD with extended scale bit", 4, 1, 0, 8, 0x10000, 0, 0, true, 3, 0xD800000A},
        {"LOD without scaling", 4, 1, 0, 0, 0x10000, 0, 0, true, 0, 0x0800000A},
    };
    for (const Case& c : cases) {
        Prism::DrawCall d;
        d.combine0 = kDecalW0;
        d.combine1 = kZeroW1;
        d.otherModeH = c.otherModeH;
        d.dsdx = c.dsdx;
        d.dtdy = c.dsdx;
        d.extendedFlags = c.extendedFlags;
        d.noN = c.noN;
        d.geometryMode = c.geometryMode;
        d.cullBothMask = 0x3000;
        d.shadingSmoothMask = 0x200;
        Prism::RenderFlagInputs in;
        in.projectionType = c.projectionType;
        in.upscale2D = c.upscale2D;
        in.threePointFiltering = c.threePoint;
        in.msaaSampleShift = c.sampleShift;
        EXPECT_EQ(Prism::drawRenderFlags(d, in), c.expected) << c.name;
    }
}

// A 2-cycle combiner that reads one texel sets that texture's bit and nothing else: its
// first cycle reads TEXEL0's alpha as colour c, or TEXEL1 as alpha c.
TEST(RenderFlags, TextureUseBitsFollowTheCombiner) {
    const auto flagsOf = [](uint32_t combine0) {
        Prism::DrawCall d;
        d.combine0 = combine0;
        d.combine1 = kZeroW1;
        d.otherModeH = 1u << 20;
        Prism::RenderFlagInputs in;
        in.projectionType = 1;
        return Prism::drawRenderFlags(d, in);
    };
    const uint32_t none = flagsOf(kDecalW0);
    EXPECT_EQ(none & (Prism::RenderFlag::kUsesTexture0 | Prism::RenderFlag::kUsesTexture1), 0u);
    EXPECT_EQ(flagsOf(0xF47FFF), none | Prism::RenderFlag::kUsesTexture0);
    EXPECT_EQ(flagsOf(0xFFF5FF), none | Prism::RenderFlag::kUsesTexture1);
}

TEST(RenderFlags, BlenderApproximationBits) {
    // 2-cycle with FORCE_BL; both cycles CLR_IN x A_IN + CLR_MEM x (1 - A): approximation 1.
    Prism::DrawCall d;
    d.combine0 = kDecalW0;
    d.combine1 = kZeroW1;
    d.otherModeH = 1u << 20;
    d.otherModeL = 0x00504000;
    Prism::RenderFlagInputs in;
    in.projectionType = 1;
    EXPECT_EQ((Prism::drawRenderFlags(d, in) >> 5) & 3, 1u);
}

TEST(RenderFlags, TileFieldsAndDynamicTiles) {
    // Address modes (cms, cmt), format, size and native sampler of a tile.
    auto tile = [](int32_t cms, int32_t cmt, int32_t fmt, int32_t siz, uint32_t sampler) {
        Prism::interop::RDPTile t;
        t.cms = cms;
        t.cmt = cmt;
        t.fmt = fmt;
        t.siz = siz;
        t.nativeSampler = sampler;
        return t;
    };
    const Prism::interop::RDPTile clampMirror = tile(2, 1, 0, 2, 5);
    const Prism::interop::RDPTile wrapClamp = tile(0, 2, 0, 2, 3);
    Prism::interop::RDPTile otherSiz = clampMirror;
    otherSiz.siz = 1;
    Prism::interop::RDPTile otherFmt = clampMirror;
    otherFmt.fmt = 4;
    // cms0, cmt0, cms1, cmt1, sampler 0, sampler 1, generic tiles, past TMEM.
    auto fields = [](uint32_t flags) {
        return std::array<uint32_t, 8>{(flags >> 9) & 3,   (flags >> 11) & 3, (flags >> 13) & 3, (flags >> 15) & 3,
                                       (flags >> 19) & 15, (flags >> 23) & 15, (flags >> 7) & 1,  (flags >> 8) & 1};
    };
    constexpr uint32_t kLod = 1u << 16;
    struct Case {
        const char* name;
        std::vector<Prism::interop::RDPTile> tiles;
        std::vector<uint8_t> pastTmem;
        uint32_t otherModeH;
        std::array<uint32_t, 8> expected;
    };
    const Case cases[] = {
        {"no tiles", {}, {}, kLod, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"two tiles without LOD", {clampMirror, wrapClamp}, {0, 1}, 0, {2, 1, 0, 2, 5, 3, 0, 1}},
        {"one tile stands for both", {clampMirror}, {0}, 0, {2, 1, 2, 1, 5, 5, 0, 0}},
        {"LOD, equal tiles: tile 1 repeats tile 0", {clampMirror, clampMirror, clampMirror}, {0, 0, 0}, kLod,
         {2, 1, 2, 1, 5, 5, 0, 0}},
        {"LOD, a later tile of another size", {clampMirror, clampMirror, otherSiz}, {0, 0, 0}, kLod,
         {0, 0, 0, 0, 0, 0, 1, 0}},
        {"LOD, a later tile of another format", {clampMirror, otherFmt}, {1, 0}, kLod, {0, 0, 0, 0, 0, 0, 1, 1}},
        {"LOD, another address mode", {clampMirror, wrapClamp}, {0, 0}, kLod, {0, 0, 0, 0, 0, 0, 1, 0}},
        {"LOD with one tile", {wrapClamp}, {0}, kLod, {0, 2, 0, 2, 3, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Prism::DrawCallTile> drawTiles(c.tiles.size());
        for (size_t i = 0; i < drawTiles.size(); i++) {
            drawTiles[i].exceedsTmem = c.pastTmem[i];
        }
        const uint32_t flags =
            Prism::tileRenderFlags(drawTiles.data(), c.tiles.data(), uint32_t(c.tiles.size()), c.otherModeH);
        EXPECT_EQ(fields(flags), c.expected) << c.name;
        EXPECT_EQ(flags & ~0x07FFFF80u, 0u) << c.name;
    }
}

class FrameFlushChecks : public ::testing::Test, public GbiFixture {
protected:
    FrameFlushHooks hooks;
    std::array<Prism::Workload, 2> records;
    uint32_t handedOver = 0;
    Prism::Workload* pushed = nullptr;
    void SetUp() override {
        hooks.pushWorkload = [this](Prism::Workload& w) {
            pushed = &w;
            return &records[handedOver++ % 2];
        };
    }

    // A closed draw with the given other mode and one tile record.
    Prism::DrawCallTile& plantDraw(uint32_t otherModeH, uint32_t otherModeL, const Prism::DrawCallTile& tile) {
        Prism::Workload& w = workload();
        w.addFramebufferPair(0x300000, 0, 2, 320, 0);
        Prism::FramebufferPair& p = w.currentFramebufferPair();
        p.addProjection(0, 3);
        ProjectionDrawCall entry;
        entry.drawCall.otherModeH = otherModeH;
        entry.drawCall.otherModeL = otherModeL;
        entry.drawCall.triangleCount = 2;
        entry.drawCall.tileStart = uint32_t(w.drawCallTiles.size());
        entry.drawCall.tileCount = 1;
        p.projections[0].addDrawCall(entry);
        p.drawCount++;
        w.drawCallTiles.push_back(tile);
        w.rdpTiles.emplace_back();
        return w.drawCallTiles.back();
    }
};

// The inspector is given the state once a flush in developer mode, never outside it.
TEST_F(FrameFlushChecks, ClampMessagesAndTheInspectorOnlyInDeveloperMode) {
    uint32_t inspected = 0;
    hooks.inspect = [&](Prism::RendererState& rs) {
        EXPECT_EQ(&rs, state.get());
        inspected++;
    };
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer mode" : "player mode");
        inspected = 0;
        user.developerMode = developer;
        workload().reset(0);
        Prism::DrawCallTile tile;
        tile.valid = 1;
        tile.tile.cms = 2;
        tile.tile.uls = 40;
        tile.tile.lrs = 20;
        tile.tile.maskt = 4;  // T wraps: no vertical message
        tile.tile.ult = 40;
        tile.tile.lrt = 20;
        plantDraw(0, 0, tile);
        Prism::frameFlush(*state, hooks);
        EXPECT_EQ(inspected, developer ? 1u : 0u);
        if (!developer) {
            EXPECT_TRUE(pushed->messages.empty());
            continue;
        }
        ASSERT_EQ(pushed->messages.size(), 1u);
        EXPECT_EQ(pushed->messages[0].kind, Prism::WorkloadMessage::kTextureTile);
        EXPECT_EQ(pushed->messages[0].text,
                  "Texture tile #0: The tile uses horizontal clamp, but the left coordinate is a higher value than "
                  "the right coordinate. Only one column of pixels can be used.");
    }
}

// Each axis clamps by its clamp bit or by a zero mask; only a start past the end warns,
// an equal one does not.
TEST_F(FrameFlushChecks, ClampMessagesNeedAClampingAxisWhoseStartPassesItsEnd) {
    user.developerMode = true;
    const std::string horizontal =
        "Texture tile #0: The tile uses horizontal clamp, but the left coordinate is a higher value than the right "
        "coordinate. Only one column of pixels can be used.";
    const std::string vertical =
        "Texture tile #0: The tile uses vertical clamp, but the top coordinate is a higher value than the bottom "
        "coordinate. Only one row of pixels can be used.";
    struct Row {
        const char* what;
        uint8_t cms, masks, cmt, maskt;
        uint16_t uls, lrs, ult, lrt;
        std::vector<std::string> messages;
    };
    const Row rows[] = {
        {"S clamps by its bit, start one past the end", 2, 4, 0, 4, 21, 20, 40, 20, {horizontal}},
        {"S clamps by its bit, start at the end", 2, 4, 0, 4, 20, 20, 40, 20, {}},
        {"S clamps by its zero mask", 0, 0, 0, 4, 21, 20, 40, 20, {horizontal}},
        {"T clamps by its bit, start one past the end", 0, 4, 2, 4, 40, 20, 21, 20, {vertical}},
        {"T clamps by its bit, start at the end", 0, 4, 2, 4, 40, 20, 20, 20, {}},
        {"T clamps by its zero mask", 0, 4, 0, 0, 40, 20, 21, 20, {vertical}},
        {"both axes", 2, 4, 2, 4, 21, 20, 21, 20, {horizontal, vertical}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        workload().reset(0);
        Prism::DrawCallTile tile;
        tile.valid = 1;
        tile.tile.cms = row.cms;
        tile.tile.masks = row.masks;
        tile.tile.cmt = row.cmt;
        tile.tile.maskt = row.maskt;
        tile.tile.uls = row.uls;
        tile.tile.lrs = row.lrs;
        tile.tile.ult = row.ult;
        tile.tile.lrt = row.lrt;
        plantDraw(0, 0, tile);
        Prism::frameFlush(*state, hooks);
        std::vector<std::string> texts;
        for (const auto& m : pushed->messages) {
            texts.push_back(m.text);
        }
        EXPECT_EQ(texts, row.messages);
    }
}

TEST_F(FrameFlushChecks, NonStandardBlenderWarnsWithItsPlace) {
    user.developerMode = true;
    struct Case {
        uint32_t otherModeL;
        bool warns;
    };
    // 1-cycle with FORCE_BL: CLR_IN x A_IN + CLR_MEM x 1 overflows and reads memory: warns;
    // so does CLR_MEM x A_IN + CLR_BL x 1. CLR_IN x A_IN + CLR_BL x 1 overflows without reading
    // memory: no warning. 2-cycle approximation 1 does not warn either.
    for (const Case& c : {Case{0x00484000, true}, Case{0x40884000, true}, Case{0x00884000, false}}) {
        workload().reset(0);
        plantDraw(0, c.otherModeL, Prism::DrawCallTile());
        Prism::frameFlush(*state, hooks);
        ASSERT_EQ(pushed->messages.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(pushed->messages[0].kind, Prism::WorkloadMessage::kDrawCall);
            EXPECT_EQ(pushed->messages[0].text, Prism::kBlenderText);
        }
    }
    workload().reset(0);
    plantDraw(1u << 20, 0x00504000, Prism::DrawCallTile());
    Prism::frameFlush(*state, hooks);
    EXPECT_TRUE(pushed->messages.empty());
}

// The copy is dropped when the addressed span passes its size on either axis: 16 texels
// (0 to 15) along S and 8 (0 to 7) along T, each compared at the copy's size and one under.
TEST_F(FrameFlushChecks, TileCopyTooSmallForTheAddressedTexelsIsDropped) {
    struct Case {
        uint16_t copyWidth, copyHeight;
        bool kept;
    };
    const Case cases[] = {
        {8, 32, false}, {32, 32, true}, {15, 7, true}, {14, 7, false}, {15, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.copyWidth << " x " << c.copyHeight);
        workload().reset(0);
        Prism::DrawCallTile tile;
        tile.valid = 1;
        tile.usesTileCopy = 1;
        tile.exceedsTmem = 1;
        tile.tileCopyWidth = c.copyWidth;
        tile.tileCopyHeight = c.copyHeight;
        tile.tile.masks = 0;  // clamps: span limited to (lrs - uls + 3) >> 2
        tile.tile.lrs = 15 << 2;
        tile.tile.lrt = 7 << 2;
        tile.minTexcoordS = 0;
        tile.maxTexcoordS = 15;
        tile.maxTexcoordT = 7;
        tile.textureId = 99;
        plantDraw(0, 0, tile);
        Prism::frameFlush(*state, hooks);
        const Prism::DrawCallTile& r = pushed->drawCallTiles[0];
        EXPECT_EQ(r.usesTileCopy, c.kept ? 1 : 0);
        // A kept copy holds what the draw addresses: TMEM no longer bounds it.
        EXPECT_EQ(r.exceedsTmem, c.kept ? 0 : 1);
    }
}

// A tile whose mask lets it address more than TMEM holds is measured again over the texels
// the draw addresses, by the set-up's rule: 2048 bytes for 32-bit RGBA (format 0) or a TLUT,
// else 4096, and rows of at most 16 bits per texel counted as 32-bit texels' half.
TEST_F(FrameFlushChecks, AnOverflowingTileIsMeasuredAgainOverTheTexelsItAddresses) {
    struct Case {
        const char* what;
        uint8_t fmt;
        uint8_t siz;
        uint32_t tlutType;
        int32_t lastTexel;
        uint8_t exceeds;  // bytes = ((texels << min(siz, 2)) >> 1) over one row, against the capacity
    };
    const Case cases[] = {
        {"32-bit I, 1200 of 4096 bytes", 4, 3, 0, 600, 0},
        {"32-bit I, 4200 of 4096 bytes", 4, 3, 0, 2100, 1},
        {"32-bit RGBA, 1200 of 2048 bytes", 0, 3, 0, 600, 0},
        {"32-bit RGBA, 2200 of 2048 bytes", 0, 3, 0, 1100, 1},
        {"8-bit CI, 3000 of 4096 bytes", 2, 1, 0, 3000, 0},
        {"8-bit CI with a TLUT, 3000 of 2048 bytes", 2, 1, 0x8000, 3000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        workload().reset(0);
        Prism::DrawCallTile tile;
        tile.valid = 1;
        tile.exceedsTmem = 1;
        tile.tlutType = c.tlutType;
        tile.tile.fmt = c.fmt;
        tile.tile.siz = c.siz;
        tile.tile.line = 8;
        tile.tile.masks = 13;  // wraps over 8192 texels
        tile.sampleWidth = 8192;
        tile.sampleHeight = 1;
        tile.minTexcoordS = 0;
        tile.maxTexcoordS = c.lastTexel;
        tile.tile.lrt = 4;  // T clamps to one row
        tile.minTexcoordT = 0;
        tile.maxTexcoordT = 1;
        // Developer mode: a tile still too large after the new measure is reported, once.
        user.developerMode = true;
        plantDraw(0, 0, tile);
        Prism::frameFlush(*state, hooks);
        const Prism::DrawCallTile& r = pushed->drawCallTiles[0];
        EXPECT_EQ(r.sampleWidth, uint16_t(c.lastTexel));
        EXPECT_EQ(r.sampleHeight, 1u);
        EXPECT_EQ(r.exceedsTmem, c.exceeds);
        EXPECT_EQ(pushed->messages.size(), size_t(c.exceeds));
        // Outside developer mode nothing is reported.
        user.developerMode = false;
        workload().reset(0);
        plantDraw(0, 0, tile);
        Prism::frameFlush(*state, hooks);
        EXPECT_EQ(pushed->drawCallTiles[0].exceedsTmem, c.exceeds);
        EXPECT_TRUE(pushed->messages.empty());
    }
    // The same along T alone: a tile taller than 4096 rows is measured again too.
    workload().reset(0);
    Prism::DrawCallTile tall;
    tall.valid = 1;
    tall.exceedsTmem = 1;
    tall.tile.fmt = 4;
    tall.tile.siz = 3;
    tall.tile.line = 8;
    tall.tile.maskt = 13;
    tall.sampleWidth = 1;
    tall.sampleHeight = 8192;
    tall.tile.lrs = 4;  // S clamps to one column
    tall.minTexcoordS = 0;
    tall.maxTexcoordS = 1;
    tall.minTexcoordT = 0;
    tall.maxTexcoordT = 600;
    plantDraw(0, 0, tall);
    Prism::frameFlush(*state, hooks);
    EXPECT_EQ(pushed->drawCallTiles[0].sampleWidth, 1u);
    EXPECT_EQ(pushed->drawCallTiles[0].sampleHeight, 600u);
    // Only a sample size past 4096 on either axis is measured again; 4096 itself stays.
    for (const auto& [width, height, measured] :
         {std::tuple{4096, 1, false}, std::tuple{4097, 1, true}, std::tuple{1, 4096, false}, std::tuple{1, 4097, true}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        workload().reset(0);
        Prism::DrawCallTile tile = tall;
        tile.tile.masks = 13;
        tile.tile.lrs = 0;
        tile.sampleWidth = uint16_t(width);
        tile.sampleHeight = uint16_t(height);
        tile.maxTexcoordS = 300;
        plantDraw(0, 0, tile);
        Prism::frameFlush(*state, hooks);
        EXPECT_EQ(pushed->drawCallTiles[0].sampleWidth, measured ? 300u : uint32_t(width));
        EXPECT_EQ(pushed->drawCallTiles[0].sampleHeight, measured ? 600u : uint32_t(height));
    }
    // The span is counted from the tile's start: with uls at texel 1 a draw from texel 0
    // starts left of the tile, so the mask's whole 8192 texels are addressed; from texel 1 it
    // starts at the tile's first texel and ends at 600 - 1.
    for (const auto& [minS, width] : {std::pair{0, 8192u}, std::pair{1, 599u}}) {
        SCOPED_TRACE(minS);
        workload().reset(0);
        Prism::DrawCallTile tile;
        tile.valid = 1;
        tile.exceedsTmem = 1;
        tile.tile.fmt = 4;
        tile.tile.siz = 3;
        tile.tile.line = 8;
        tile.tile.masks = 13;
        tile.tile.uls = 1 << 2;
        tile.sampleWidth = 8192;
        tile.sampleHeight = 1;
        tile.minTexcoordS = minS;
        tile.maxTexcoordS = 600;
        tile.tile.lrt = 4;
        tile.maxTexcoordT = 1;
        plantDraw(0, 0, tile);
        Prism::frameFlush(*state, hooks);
        EXPECT_EQ(pushed->drawCallTiles[0].sampleWidth, width);
        EXPECT_EQ(pushed->drawCallTiles[0].sampleHeight, 1u);
    }
}

// Without "Render to RAM" the frame leaves nothing for the CPU-change check of the next
// frame to look at; with it, the framebuffers it wrote are checked.
TEST_F(FrameFlushChecks, FramebufferChangesArePendingOnlyAfterRenderingToRam) {
    for (const bool renderToRam : {false, true}) {
        SCOPED_TRACE(renderToRam);
        workload().reset(0);
        state->framebufferChangesPending = 0;
        emulator.renderToRAM = renderToRam;
        hooks.renderFrame = [](Prism::RendererState& rs, bool toRam) {
            if (toRam) rs.framebufferChangesPending = 1;
        };
        plantDraw(0, 0, Prism::DrawCallTile());
        Prism::frameFlush(*state, hooks);
        EXPECT_EQ(state->framebufferChangesPending, renderToRam ? 1 : 0);
    }
}

// Without a texture cache the ids are worked out for the draws of every projection.
TEST_F(FrameFlushChecks, TextureIdsReachTheDrawsOfEveryProjection) {
    Prism::DrawCallTile tile;
    tile.valid = 1;
    tile.tile.siz = 2;
    tile.tile.line = 4;
    tile.tile.lrs = 7 << 2;
    tile.tile.lrt = 7 << 2;
    tile.sampleWidth = 8;
    tile.sampleHeight = 8;
    plantDraw(0, 0, tile);
    Prism::Workload& w = workload();
    Prism::FramebufferPair& p = w.currentFramebufferPair();
    p.addProjection(0, 3);
    ASSERT_EQ(p.projectionCount, 2u);
    ProjectionDrawCall entry;
    entry.drawCall.triangleCount = 2;
    entry.drawCall.tileStart = uint32_t(w.drawCallTiles.size());
    entry.drawCall.tileCount = 1;
    p.projections[1].addDrawCall(entry);
    p.drawCount++;
    w.drawCallTiles.push_back(tile);
    w.rdpTiles.emplace_back();
    for (uint32_t i = 0; i < Prism::kTMEMSize; i++) {
        rdp().tmem[i] = uint8_t(i * 5 + 1);
    }
    Prism::frameFlush(*state, hooks);
    ASSERT_NE(pushed, nullptr);
    ASSERT_EQ(pushed->drawCallTiles.size(), 2u);
    EXPECT_NE(pushed->drawCallTiles[0].textureId, 0u);
    EXPECT_EQ(pushed->drawCallTiles[1].textureId, pushed->drawCallTiles[0].textureId);
}

TEST_F(FrameFlushChecks, ReinterpretationIsReusedWithinAFrameOnly) {
    auto plantReinterpreted = [&](uint8_t palette) {
        Prism::DrawCallTile tile;
        tile.valid = 1;
        tile.usesTileCopy = 1;
        tile.reinterpret = 1;
        tile.reinterpretSiz = 2;
        tile.reinterpretFmt = 0;
        tile.tileCopyWidth = 64;
        tile.tileCopyHeight = 64;
        tile.textureId = 77;
        tile.tlutType = Prism::kTlutRGBA16;
        tile.tile.siz = 0;
        tile.tile.fmt = 2;
        tile.tile.palette = palette;
        tile.tile.lrs = 15 << 2;
        tile.tile.lrt = 15 << 2;
        tile.maxTexcoordS = 15;
        tile.maxTexcoordT = 15;
        return tile;
    };
    // Two draws of the same reinterpretation (palette 15 reads the last 128 bytes of TMEM),
    // a third with another palette.
    for (uint8_t palette : {uint8_t(15), uint8_t(15), uint8_t(3)}) {
        Prism::Workload& w = workload();
        if (w.pairCount == 0) {
            plantDraw(0, 0, plantReinterpreted(palette));
            continue;
        }
        Prism::FramebufferPair& p = w.currentFramebufferPair();
        ProjectionDrawCall entry;
        entry.drawCall.tileStart = uint32_t(w.drawCallTiles.size());
        entry.drawCall.tileCount = 1;
        p.projections[0].addDrawCall(entry);
        p.drawCount++;
        w.drawCallTiles.push_back(plantReinterpreted(palette));
        w.rdpTiles.emplace_back();
    }
    for (uint32_t i = 0; i < Prism::kTMEMSize; i++) {
        rdp().tmem[i] = uint8_t(i * 7 + i / 251);
    }
    rdp().tmem[Prism::kTMEMSize - 1] = 0x5A;
    // The palettes' hashes: 256 bytes from 2048 + 128 x palette, cut at TMEM's end.
    const uint64_t palette15 = XXH3_64bits(rdp().tmem.data() + 2048 + 128 * 15, 128);
    const uint64_t palette3 = XXH3_64bits(rdp().tmem.data() + 2048 + 128 * 3, 256);
    Prism::frameFlush(*state, hooks);
    const std::vector<Prism::DrawCallTile>& tiles = pushed->drawCallTiles;
    EXPECT_EQ(tiles[0].textureId, tiles[1].textureId);
    EXPECT_NE(tiles[0].textureId, tiles[2].textureId);
    const Prism::FramebufferPair& pair = pushed->framebufferPairs[0];
    ASSERT_EQ(pair.beforeOperations.size(), 2u);
    EXPECT_EQ(pair.beforeOperations[0].type, Prism::FramebufferOperation::kReinterpretTile);
    EXPECT_EQ(pair.beforeOperations[0].srcTileId, 77u);
    EXPECT_EQ(pair.beforeOperations[0].tlutHash, palette15);
    EXPECT_EQ(pair.beforeOperations[1].tlutHash, palette3);
    const uint64_t firstId = tiles[0].textureId;

    // The next frame makes a new copy for the same key.
    plantDraw(0, 0, plantReinterpreted(15));
    Prism::frameFlush(*state, hooks);
    ASSERT_EQ(pushed->framebufferPairs[0].beforeOperations.size(), 1u);
    EXPECT_NE(pushed->drawCallTiles[0].textureId, firstId);

    // An 8-bit copy read as 16-bit at two texels a pixel from column 1: S is shifted by one
    // texel under the mask of two, T keeps no shift and the full mask.
    Prism::DrawCallTile wide = plantReinterpreted(0);
    wide.reinterpretSiz = 1;
    wide.tlutType = 0;
    wide.tile.siz = 2;
    wide.tile.fmt = 0;
    wide.tile.uls = 1 << 2;
    plantDraw(0, 0, wide);
    workload().currentFramebufferPair().projections[0].drawCalls[0].drawCall.dsdx = 2 << 10;
    Prism::frameFlush(*state, hooks);
    ASSERT_EQ(pushed->framebufferPairs[0].beforeOperations.size(), 1u);
    const Prism::FramebufferOperation& shifted = pushed->framebufferPairs[0].beforeOperations[0];
    EXPECT_EQ(shifted.texelShift[0], 1u);
    EXPECT_EQ(shifted.texelShift[1], 0u);
    EXPECT_EQ(shifted.texelMask[0], 0xFFFFFFFEu);
    EXPECT_EQ(shifted.texelMask[1], 0xFFFFFFFFu);
}

}  // namespace
