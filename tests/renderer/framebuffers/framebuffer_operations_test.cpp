// Framebuffer operations on the software Vulkan driver with the validation layer on: tile
// copies of render targets filled from the RDRAM snapshot, reinterpretations under other
// pixel sizes and through palettes, and RDRAM changes drawn into render targets.
#include "prism/common/rdram_access.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/targets/render_target_store.h"
#include "prism/textures/texture_cache.h"
#include "rhi/vulkan.h"
#include "testkit/call_log_command_list.h"
#include "testkit/scratch_pool.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace {

using Prism::CommandWorker;
using Prism::Framebuffer;
using Prism::FramebufferOperation;
using Prism::RenderTarget;
using Prism::TileCopy;
using Prism::TileRegion;
using rhi::RenderFormat;

constexpr uint32_t kAddress = 0x100000;
constexpr uint8_t kRGBA = 0;
constexpr uint8_t kCI = 2;
constexpr uint8_t kI = 4;
constexpr uint32_t kNoDither = 3;

// A 16-bit RGBA5551 pixel with alpha set, varying in all three channels.
uint16_t pixelAt(uint32_t x, uint32_t y) {
    return uint16_t((((x * 7 + y * 3) & 31) << 11) | (((x + y * 5) & 31) << 6) | (((x * 3 + y) & 31) << 1) | 1);
}

// RGBA8 texel (red in the low byte) of an RGBA5551 value.
std::array<uint8_t, 4> rgba5551(uint16_t value) {
    auto widen = [](uint32_t v) { return uint8_t(std::lround(double(v) * 255.0 / 31.0)); };
    return {widen((value >> 11) & 31), widen((value >> 6) & 31), widen((value >> 1) & 31),
            uint8_t((value & 1) != 0 ? 255 : 0)};
}

std::array<uint8_t, 4> bytesOf(uint32_t texel) {
    return {uint8_t(texel), uint8_t(texel >> 8), uint8_t(texel >> 16), uint8_t(texel >> 24)};
}

::testing::AssertionResult near(uint32_t texel, const std::array<uint8_t, 4>& expected) {
    const std::array<uint8_t, 4> actual = bytesOf(texel);
    for (int i = 0; i < 4; i++) {
        if (std::abs(int(actual[i]) - int(expected[i])) > 1) {
            return ::testing::AssertionFailure()
                   << "texel (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
                   << int(actual[3]) << ") expected (" << int(expected[0]) << ", " << int(expected[1]) << ", "
                   << int(expected[2]) << ", " << int(expected[3]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TileRegion regionOf(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    TileRegion region;
    region.address = kAddress;
    region.siz = 2;
    region.fmt = kRGBA;
    region.left = left;
    region.top = top;
    region.right = right;
    region.bottom = bottom;
    region.lineWidth = right - left;
    region.ditherPattern = kNoDither;
    return region;
}

FramebufferOperation reinterpretOf(uint64_t source, uint64_t destination, uint8_t dstSiz, uint8_t dstFmt,
                                   uint64_t tlutHash = 0, uint32_t tlutType = 0) {
    const uint32_t shift[2] = {0, 0};
    const uint32_t mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    return Prism::makeReinterpretOperation(source, 2, kRGBA, destination, dstSiz, dstFmt, 1, 1, shift, mask,
                                           tlutHash, tlutType);
}

class FramebufferOperationsTest : public prism_test::ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        worker = std::make_unique<CommandWorker>(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
        library = makeLibrary(false, 1);
        pool.device = device.get();
        store = std::make_unique<Prism::FramebufferStore>();
        targets = std::make_unique<Prism::RenderTargetStore>();
    }
    void TearDown() override {
        store.reset();
        targets.reset();
        pool.entries.clear();
        library.reset();
        worker.reset();
        ShaderLibraryTest::TearDown();
    }

    // A 16-bit image of pixelAt pixels, drawn by a pair and snapshotted under pair 0.
    Framebuffer& addImage(uint32_t width, uint32_t height) {
        Framebuffer& framebuffer = store->acquire(kAddress, 2, width, height);
        framebuffer.fmt = kRGBA;
        framebuffer.sizeBytes = Prism::imageByteCount(width, height, 2);
        std::vector<uint8_t> host(framebuffer.sizeBytes);
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                const uint32_t offset = (y * width + x) * 2;
                host[offset ^ 3] = uint8_t(pixelAt(x, y) >> 8);
                host[(offset + 1) ^ 3] = uint8_t(pixelAt(x, y));
            }
        }
        snapshot.append(0, kAddress, host.data(), uint32_t(host.size()));
        return framebuffer;
    }

    void run(const std::vector<FramebufferOperation>& operations, float scale,
             Prism::TextureCache* textureCache = nullptr) {
        resized.clear();
        Prism::CommandWorkerScope scope(worker.get());
        store->prepareAndPerformOperations(worker.get(), pool, snapshot, library.get(), textureCache, operations,
                                           *targets, {scale, scale, 1.0f, 1.0f}, 0, 1, resized);
    }

    std::vector<uint32_t> readCopy(uint64_t id) {
        TileCopy* copy = store->findTileCopy(id);
        EXPECT_NE(copy, nullptr);
        if (copy == nullptr || copy->texture == nullptr) {
            return {};
        }
        return readTexture<uint32_t>(copy->texture.get(), copy->textureWidth, copy->textureHeight,
                                     RenderFormat::R8G8B8A8_UNORM);
    }

    std::unique_ptr<CommandWorker> worker;
    std::unique_ptr<Prism::ShaderLibrary> library;
    prism_test::TestScratchPool pool;
    std::unique_ptr<Prism::FramebufferStore> store;
    std::unique_ptr<Prism::RenderTargetStore> targets;
    Prism::RDRAMSnapshot snapshot;
    std::unordered_set<RenderTarget*> resized;
};

// The copy's extents are rounded to 32; the image under it to a power of two, so that the
// images bound for draws never differ in that from one draw to the next. Each axis takes its
// own scale (a widened picture scales x apart from y), and the preparation writes every field
// of the plain copy over what the record held before (here: junk), leaving the frame stamp
// and the sample scale alone. The source's colour target grows to the image at the scale
// and keeps that scale only when it grows.
TEST_F(FramebufferOperationsTest, PreparedCopiesAreScaledAndTexturesRoundedTo32) {
    struct Case {
        const char* name;
        TileRegion region;
        float scaleX, scaleY;
        uint32_t width, height, textureWidth, textureHeight, left, top, imageWidth, imageHeight;
        bool targetGrows;
        uint32_t targetWidth, targetHeight;  // the colour target after the row
    };
    const Case cases[] = {
        {"whole image at scale 2", regionOf(0, 0, 320, 240), 2.0f, 2.0f, 640, 480, 640, 480, 0, 0, 1024, 512, true,
         640, 480},
        {"whole image at scale 2.5", regionOf(0, 0, 320, 240), 2.5f, 2.5f, 800, 600, 800, 608, 0, 0, 1024, 1024, true,
         800, 600},
        {"equal left and right copy one pixel", regionOf(10, 10, 10, 30), 1.0f, 1.0f, 1, 20, 32, 32, 10, 10, 32, 32,
         false, 800, 600},
        {"origin scaled and rounded", regionOf(3, 5, 35, 6), 1.5f, 1.5f, 48, 2, 64, 32, 5, 8, 64, 32, false, 800, 600},
        // 100 x 40 pixels at (10, 20); the target grows in one extent only each time.
        {"x scaled more than y", regionOf(10, 20, 110, 60), 3.0f, 2.5f, 300, 100, 320, 128, 30, 50, 512, 128, true,
         960, 600},
        {"y scaled more than x", regionOf(10, 20, 110, 60), 2.0f, 3.0f, 200, 120, 224, 128, 20, 60, 256, 128, true,
         960, 720},
        {"largest size and origin", regionOf(16384, 0, 32768, 1), 1.0f, 1.0f, 16384, 1, 16384, 32, 16384, 0, 16384,
         32, false, 960, 720},
        {"one past the largest", regionOf(16385, 0, 32770, 1), 1.0f, 1.0f, 16384, 1, 16384, 32, 16384, 0, 16384, 32,
         false, 960, 720},
    };
    Framebuffer& image = addImage(320, 240);
    const RenderTarget* colorTarget = targets->get(Prism::RenderTargetKey(kAddress, 320, 2, RenderTarget::kColorKind));
    uint64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileRegion region = c.region;
        region.ditherPattern = uint32_t(id % 4);
        TileCopy& stale = store->tileCopies[id];
        stale.id = 0;
        stale.address = 0xDEAD0;
        stale.left = stale.top = stale.width = stale.height = 7777;
        stale.lastUsedFrame = 77;
        stale.ulScaleS = stale.ulScaleT = 0;
        stale.texelShift[0] = 4;
        stale.texelShift[1] = 5;
        stale.texelMask[0] = 6;
        stale.texelMask[1] = 7;
        stale.ditherOffset[0] = stale.ditherOffset[1] = 9999;
        stale.ditherPattern = 9;
        stale.sampleScale = 0.25f;
        stale.colorTargetNew = stale.depthTargetNew = stale.invalid = true;
        resized.clear();
        store->prepareOperations(worker.get(), {Prism::makeTileCopyOperation(id, region)},
                                 {c.scaleX, c.scaleY, 1, 1}, *targets, resized);
        const TileCopy* copy = store->findTileCopy(id);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->id, id);
        EXPECT_EQ(copy->address, kAddress);
        EXPECT_FALSE(copy->invalid);
        EXPECT_EQ(copy->width, c.width);
        EXPECT_EQ(copy->height, c.height);
        EXPECT_EQ(copy->textureWidth, c.textureWidth);
        EXPECT_EQ(copy->textureHeight, c.textureHeight);
        EXPECT_EQ(copy->left, c.left);
        EXPECT_EQ(copy->top, c.top);
        EXPECT_EQ(copy->ditherOffset[0], c.left);
        EXPECT_EQ(copy->ditherOffset[1], c.top);
        EXPECT_EQ(copy->ditherPattern, id % 4);
        EXPECT_EQ(copy->ulScaleS, 1);
        EXPECT_EQ(copy->ulScaleT, 1);
        EXPECT_EQ(copy->texelShift[0], 0u);
        EXPECT_EQ(copy->texelShift[1], 0u);
        EXPECT_EQ(copy->texelMask[0], 0xFFFFFFFFu);
        EXPECT_EQ(copy->texelMask[1], 0xFFFFFFFFu);
        EXPECT_EQ(copy->lastUsedFrame, 77u);
        EXPECT_EQ(copy->sampleScale, 0.25f);
        EXPECT_TRUE(copy->textureCreated);
        ASSERT_NE(copy->texture, nullptr);
        EXPECT_NE(copy->framebuffer, nullptr);
        const auto* image = static_cast<const rhi::VulkanTexture*>(copy->texture.get());
        EXPECT_EQ(image->desc.width, c.imageWidth);
        EXPECT_EQ(image->desc.height, c.imageHeight);
        // The source: its colour target only (the image is not used as depth).
        EXPECT_EQ(copy->colorTargetNew, c.targetGrows);
        EXPECT_FALSE(copy->depthTargetNew);
        EXPECT_EQ(targets->targets.size(), 1u);
        EXPECT_EQ(resized, c.targetGrows ? std::unordered_set<RenderTarget*>{const_cast<RenderTarget*>(colorTarget)}
                                         : std::unordered_set<RenderTarget*>{});
        EXPECT_EQ(colorTarget->width, c.targetWidth);
        EXPECT_EQ(colorTarget->height, c.targetHeight);
        id++;
    }
    // The scale of the last growth, each axis its own.
    EXPECT_EQ(colorTarget->resolutionScale[0], 2.0f);
    EXPECT_EQ(colorTarget->resolutionScale[1], 3.0f);

    // An image also used as depth grows its depth target the same way, and flags it.
    image.usedAsDepth = true;
    constexpr uint64_t kDepthCopy = 50;
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows);
        resized.clear();
        store->prepareOperations(worker.get(), {Prism::makeTileCopyOperation(kDepthCopy, regionOf(0, 0, 20, 20))},
                                 {3.5f, 3.0f, 1, 1}, *targets, resized);
        const RenderTarget* depthTarget =
            targets->get(Prism::RenderTargetKey(kAddress, 320, 2, RenderTarget::kDepthKind));
        const TileCopy* copy = store->findTileCopy(kDepthCopy);
        EXPECT_EQ(copy->colorTargetNew, grows);
        EXPECT_EQ(copy->depthTargetNew, grows);
        EXPECT_EQ(resized.size(), grows ? 2u : 0u);
        EXPECT_EQ(resized.count(const_cast<RenderTarget*>(depthTarget)), grows ? 1u : 0u);
        EXPECT_EQ(colorTarget->width, 1120u);
        EXPECT_EQ(colorTarget->height, 720u);
        EXPECT_EQ(depthTarget->width, 1120u);
        EXPECT_EQ(depthTarget->height, 720u);
        EXPECT_EQ(depthTarget->resolutionScale[0], 3.5f);
        EXPECT_EQ(depthTarget->resolutionScale[1], 3.0f);
        EXPECT_EQ(colorTarget->resolutionScale[0], 3.5f);
    }

    // Next frame a copy asked for by size takes the record whose texture is that size
    // rounded up to 32: 33 x 20 the 64 x 32 one (4), 1 x 32 the 32 x 32 one (3).
    store->advanceFrame();
    EXPECT_EQ(store->findOrCreateTileCopy(33, 20), 4u);
    EXPECT_EQ(store->findOrCreateTileCopy(1, 32), 3u);
    // A copy of an image the store does not know is invalid and records nothing.
    const TileRegion elsewhere = [] {
        TileRegion region = regionOf(0, 0, 8, 8);
        region.address = kAddress + 0x10000;
        return region;
    }();
    run({Prism::makeTileCopyOperation(9, elsewhere)}, 1.0f);
    ASSERT_NE(store->findTileCopy(9), nullptr);
    EXPECT_TRUE(store->findTileCopy(9)->invalid);
    EXPECT_EQ(store->findTileCopy(9)->texture, nullptr);
}

TEST_F(FramebufferOperationsTest, CopiesHoldTheImageAtTheScale) {
    for (const float scale : {2.0f, 2.5f}) {
        SCOPED_TRACE(scale);
        store = std::make_unique<Prism::FramebufferStore>();
        targets = std::make_unique<Prism::RenderTargetStore>();
        snapshot.clear();
        addImage(320, 240);
        run({Prism::makeTileCopyOperation(1, regionOf(0, 0, 320, 240))}, scale);
        const TileCopy* copy = store->findTileCopy(1);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(resized.size(), 1u) << "the source target was created";
        const std::vector<uint32_t> texels = readCopy(1);
        ASSERT_EQ(texels.size(), size_t(copy->textureWidth) * copy->textureHeight);
        // The centre of every N64 pixel holds that pixel.
        uint32_t mismatches = 0;
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < 320; x++) {
                const uint32_t sx = uint32_t((float(x) + 0.5f) * scale);
                const uint32_t sy = uint32_t((float(y) + 0.5f) * scale);
                if (!near(texels[size_t(sy) * copy->textureWidth + sx], rgba5551(pixelAt(x, y))) && mismatches++ < 3) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": "
                                  << near(texels[size_t(sy) * copy->textureWidth + sx], rgba5551(pixelAt(x, y)))
                                         .message();
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
        // The same copy prepared again fits the texture it has (at scale 2 exactly): the texture
        // and what it holds are kept.
        store->prepareOperations(worker.get(), {Prism::makeTileCopyOperation(1, regionOf(0, 0, 320, 240))},
                                 {scale, scale, 1, 1}, *targets, resized);
        EXPECT_FALSE(store->findTileCopy(1)->textureCreated);
        EXPECT_EQ(readCopy(1), texels);
    }
}

TEST_F(FramebufferOperationsTest, AnImageLastDrawnAsDepthIsCopiedFromItsDepthTarget) {
    constexpr uint32_t kWidth = 16;
    constexpr uint32_t kHeight = 4;
    Framebuffer& framebuffer = addImage(kWidth, kHeight);
    framebuffer.usedAsDepth = true;
    framebuffer.modifierKind = Framebuffer::kModifiedByDepth;
    // Its left half was drawn as depth, all at the far plane.
    framebuffer.modifiedArea = Prism::FixedPointRect(0, 0, (kWidth / 2) * 4, kHeight * 4);
    RenderTarget* depth = targets->get(Prism::RenderTargetKey(kAddress, kWidth, 2, RenderTarget::kDepthKind));
    {
        Prism::CommandWorkerScope scope(worker.get());
        depth->resize(worker.get(), kWidth, kHeight);
        depth->clearDepth(worker.get());
    }
    run({Prism::makeTileCopyOperation(1, regionOf(0, 0, kWidth, kHeight))}, 1.0f);
    EXPECT_EQ(framebuffer.modifierKind, 0u) << "the modified area was taken over by the colour target";
    EXPECT_TRUE(framebuffer.modifiedArea.isNull());
    const std::vector<uint32_t> texels = readCopy(1);
    const uint32_t textureWidth = store->findTileCopy(1)->textureWidth;
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            // Depth 1.0 is the word 0xFFFF, which reads as white with alpha.
            const std::array<uint8_t, 4> expected =
                x < kWidth / 2 ? std::array<uint8_t, 4>{255, 255, 255, 255} : rgba5551(pixelAt(x, y));
            EXPECT_TRUE(near(texels[y * textureWidth + x], expected));
        }
    }
}

// A depth-drawn area off the pixel grid, (3.25, 1.5) to (8.5, 3.5): the depth comes over the
// whole pixels it touches, columns 3-8 of rows 1-3, and nothing around them. An area with no
// width or no height on the pixel grid brings nothing over (and records no copy of no pixels).
TEST_F(FramebufferOperationsTest, TheDepthDrawnAreaCoversEveryPixelItTouches) {
    constexpr uint32_t kWidth = 16;
    constexpr uint32_t kHeight = 8;
    struct Case {
        Prism::FixedPointRect area;  // quarter pixels
        uint32_t left, top, right, bottom;  // the pixels taken from depth
    } cases[] = {
        {Prism::FixedPointRect(13, 6, 34, 14), 3, 1, 9, 4},
        {Prism::FixedPointRect(12, 8, 36, 8), 0, 0, 0, 0},   // no height
        {Prism::FixedPointRect(12, 4, 12, 16), 0, 0, 0, 0},  // no width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area.left(false));
        store = std::make_unique<Prism::FramebufferStore>();
        targets = std::make_unique<Prism::RenderTargetStore>();
        snapshot = Prism::RDRAMSnapshot();
        Framebuffer& framebuffer = addImage(kWidth, kHeight);
        framebuffer.usedAsDepth = true;
        framebuffer.modifierKind = Framebuffer::kModifiedByDepth;
        framebuffer.modifiedArea = c.area;
        RenderTarget* depth = targets->get(Prism::RenderTargetKey(kAddress, kWidth, 2, RenderTarget::kDepthKind));
        {
            Prism::CommandWorkerScope scope(worker.get());
            depth->resize(worker.get(), kWidth, kHeight);
            depth->clearDepth(worker.get());
        }
        run({Prism::makeTileCopyOperation(1, regionOf(0, 0, kWidth, kHeight))}, 1.0f);
        const std::vector<uint32_t> texels = readCopy(1);
        const uint32_t textureWidth = store->findTileCopy(1)->textureWidth;
        for (uint32_t y = 0; y < kHeight; y++) {
            for (uint32_t x = 0; x < kWidth; x++) {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                const bool fromDepth = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const std::array<uint8_t, 4> expected =
                    fromDepth ? std::array<uint8_t, 4>{255, 255, 255, 255} : rgba5551(pixelAt(x, y));
                ASSERT_TRUE(near(texels[y * textureWidth + x], expected));
            }
        }
    }
}

// A copy made before, asked for again of an image the store does not know: it turns invalid
// and keeps its texels; nothing is drawn into it from the image it held before.
TEST_F(FramebufferOperationsTest, ACopyTurnedInvalidKeepsItsTexels) {
    addImage(320, 4);
    run({Prism::makeTileCopyOperation(1, regionOf(0, 0, 40, 1))}, 1.0f);
    const std::vector<uint32_t> texels = readCopy(1);
    ASSERT_GE(texels.size(), 40u);
    ASSERT_TRUE(near(texels[5], rgba5551(pixelAt(5, 0))));
    snapshot = Prism::RDRAMSnapshot();  // a redrawn target would now come out cleared
    TileRegion elsewhere = regionOf(0, 0, 40, 1);
    elsewhere.address = kAddress + 0x10000;
    run({Prism::makeTileCopyOperation(1, elsewhere)}, 1.0f);
    EXPECT_TRUE(store->findTileCopy(1)->invalid);
    EXPECT_EQ(readCopy(1), texels);
}

TEST_F(FramebufferOperationsTest, ACopyPastTheTargetsEdgeStopsThere) {
    addImage(320, 4);
    run({Prism::makeTileCopyOperation(1, regionOf(0, 0, 40, 1))}, 1.0f);
    // The same copy again, now of a rectangle running 20 pixels past the target's right edge.
    run({Prism::makeTileCopyOperation(1, regionOf(300, 0, 340, 1))}, 1.0f);
    const std::vector<uint32_t> texels = readCopy(1);
    ASSERT_GE(texels.size(), 40u);
    for (uint32_t x = 0; x < 40; x++) {
        SCOPED_TRACE(x);
        // Left of the edge the new rectangle; beyond it what the first copy left there.
        const uint16_t expected = x < 20 ? pixelAt(300 + x, 0) : pixelAt(x, 0);
        EXPECT_TRUE(near(texels[x], rgba5551(expected)));
    }
    // Rectangles wholly past the right edge or wholly below the bottom copy nothing.
    for (const TileRegion& outside : {regionOf(330, 0, 370, 1), regionOf(0, 6, 40, 7)}) {
        SCOPED_TRACE(outside.left);
        run({Prism::makeTileCopyOperation(1, outside)}, 1.0f);
        EXPECT_EQ(readCopy(1), texels);
    }
}

// A copy that outgrows its texture in either extent alone gets a new one, grown in steps of
// 32 in that extent and kept in the other; each copy samples its texels plainly again.
TEST_F(FramebufferOperationsTest, ACopyOutgrowingItsTextureInOneExtentGetsANewOne) {
    addImage(320, 240);
    struct Step {
        TileRegion region;
        uint32_t textureWidth, textureHeight;
    };
    const Step steps[] = {
        {regionOf(0, 0, 32, 32), 32, 32},
        {regionOf(0, 0, 32, 33), 32, 64},  // taller only
        {regionOf(0, 0, 33, 64), 64, 64},  // wider only
        {regionOf(0, 0, 16, 16), 64, 64},  // smaller: kept
    };
    for (const Step& step : steps) {
        TileCopy* before = store->findTileCopy(1);
        const rhi::RenderTexture* oldTexture = before != nullptr ? before->texture.get() : nullptr;
        if (before != nullptr) {
            // What a reinterpretation left in the record: a copy puts the plain sampling back.
            before->ulScaleS = 2;
            before->ulScaleT = 3;
            before->texelShift[0] = 4;
            before->texelShift[1] = 5;
            before->texelMask[0] = 6;
            before->texelMask[1] = 7;
        }
        store->prepareOperations(worker.get(), {Prism::makeTileCopyOperation(1, step.region)}, {1, 1, 1, 1}, *targets,
                                 resized);
        const TileCopy* copy = store->findTileCopy(1);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->textureWidth, step.textureWidth) << step.region.right << " x " << step.region.bottom;
        EXPECT_EQ(copy->textureHeight, step.textureHeight) << step.region.right << " x " << step.region.bottom;
        EXPECT_EQ(copy->ulScaleS, 1);
        EXPECT_EQ(copy->ulScaleT, 1);
        EXPECT_EQ(copy->texelShift[0], 0u);
        EXPECT_EQ(copy->texelShift[1], 0u);
        EXPECT_EQ(copy->texelMask[0], 0xFFFFFFFFu);
        EXPECT_EQ(copy->texelMask[1], 0xFFFFFFFFu);
        ASSERT_NE(copy->texture, nullptr);
        const auto* image = static_cast<const rhi::VulkanTexture*>(copy->texture.get());
        EXPECT_GE(image->desc.height, step.textureHeight);
        EXPECT_GE(image->desc.width, step.textureWidth);
        if (step.region.right == 16) {
            EXPECT_EQ(copy->texture.get(), oldTexture);
        }
    }
}

// Reinterpreting a copy that holds no texture marks the source invalid and draws nothing.
TEST_F(FramebufferOperationsTest, ReinterpretingACopyWithoutATextureMarksItInvalid) {
    addImage(32, 1);
    run({reinterpretOf(7, 2, 1, kI)}, 1.0f);
    const TileCopy* source = store->findTileCopy(7);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->invalid);
}

TEST_F(FramebufferOperationsTest, ReinterpretingUnderOtherPixelSizes) {
    addImage(100, 1);
    run({Prism::makeTileCopyOperation(1, regionOf(0, 0, 100, 1)), reinterpretOf(1, 2, 1, kI),
         reinterpretOf(1, 3, 3, kRGBA)},
        1.0f);

    const TileCopy* eightBit = store->findTileCopy(2);
    const TileCopy* thirtyTwoBit = store->findTileCopy(3);
    ASSERT_NE(eightBit, nullptr);
    ASSERT_NE(thirtyTwoBit, nullptr);
    EXPECT_EQ(eightBit->width, 200u);
    EXPECT_EQ(eightBit->height, 1u);
    EXPECT_FLOAT_EQ(eightBit->sampleScale, 0.5f);
    EXPECT_EQ(thirtyTwoBit->width, 50u);
    EXPECT_FLOAT_EQ(thirtyTwoBit->sampleScale, 2.0f);
    EXPECT_EQ(eightBit->ditherPattern, kNoDither);

    // 8-bit intensity: each 16-bit pixel gives its high byte, then its low byte.
    const std::vector<uint32_t> bytes = readCopy(2);
    ASSERT_GE(bytes.size(), 200u);
    for (uint32_t x = 0; x < 200; x++) {
        SCOPED_TRACE(x);
        const uint16_t pixel = pixelAt(x / 2, 0);
        const uint8_t i = uint8_t((x % 2) == 0 ? pixel >> 8 : pixel);
        EXPECT_TRUE(near(bytes[x], {i, i, i, i}));
    }
    // 32-bit RGBA: two 16-bit pixels make the four channels.
    const std::vector<uint32_t> words = readCopy(3);
    ASSERT_GE(words.size(), 50u);
    for (uint32_t x = 0; x < 50; x++) {
        SCOPED_TRACE(x);
        const uint16_t first = pixelAt(2 * x, 0);
        const uint16_t second = pixelAt(2 * x + 1, 0);
        EXPECT_TRUE(near(words[x], {uint8_t(first >> 8), uint8_t(first), uint8_t(second >> 8), uint8_t(second)}));
    }
}

// A list of a copy and a reinterpretation of it records four barriers: the copy's texture to
// colour writes and the target to reads for the copy draw; the copy's texture to reads after
// it; the destination to the general layout and the source to reads (its copy is drawn in the
// same list) for the dispatch; the destination to reads after it.
TEST_F(FramebufferOperationsTest, ACopyAndItsReinterpretationBarrierEachStep) {
    addImage(16, 1);
    run({Prism::makeTileCopyOperation(1, regionOf(0, 0, 16, 1)), reinterpretOf(1, 2, 2, kRGBA)}, 1.0f);
    const rhi::RenderTexture* source = store->findTileCopy(1)->texture.get();
    const rhi::RenderTexture* destination = store->findTileCopy(2)->texture.get();
    const rhi::RenderTexture* target =
        targets->get(Prism::RenderTargetKey(kAddress, 16, 2, RenderTarget::kColorKind))->getResolvedTexture();
    ASSERT_TRUE(source != nullptr && destination != nullptr && target != nullptr);
    auto log = std::make_unique<prism_test::CallLogCommandList>();
    prism_test::CallLogCommandList* calls = log.get();
    CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
    logged.commandList = std::move(log);
    store->prepareAndPerformOperations(&logged, pool, snapshot, library.get(), nullptr,
                                       {Prism::makeTileCopyOperation(1, regionOf(0, 0, 16, 1)),
                                        reinterpretOf(1, 2, 2, kRGBA)},
                                       *targets, {1.0f, 1.0f, 1.0f, 1.0f}, 0, 1, resized);
    EXPECT_EQ(calls->draws.size(), 1u);
    EXPECT_EQ(calls->dispatches.size(), 1u);
    namespace Stage = rhi::RenderBarrierStage;
    using Layout = rhi::RenderTextureLayout;
    using Barriers = std::vector<std::pair<const rhi::RenderTexture*, Layout>>;
    const std::vector<std::pair<uint32_t, Barriers>> expected = {
        {Stage::GRAPHICS, {{source, Layout::COLOR_WRITE}, {target, Layout::SHADER_READ}}},
        {Stage::GRAPHICS | Stage::COMPUTE, {{source, Layout::SHADER_READ}}},
        {Stage::COMPUTE, {{destination, Layout::GENERAL}, {source, Layout::SHADER_READ}}},
        {Stage::GRAPHICS | Stage::COMPUTE, {{destination, Layout::SHADER_READ}}},
    };
    std::vector<std::pair<uint32_t, Barriers>> recorded;
    size_t next = 0;
    for (size_t call = 0; call < calls->barrierStages.size(); call++) {
        Barriers textures;
        for (size_t i = 0; i < calls->textureBarrierCounts[call]; i++, next++) {
            textures.emplace_back(calls->textureBarriers[next].texture, calls->textureBarriers[next].layout);
        }
        recorded.emplace_back(calls->barrierStages[call], textures);
    }
    EXPECT_EQ(recorded, expected);
}

// Two copies from one image draw with the image's one descriptor set, bound once; a
// reinterpretation whose source a later copy in the list turns invalid is not dispatched.
TEST_F(FramebufferOperationsTest, CopiesFromOneImageBindItsSetOnceAndInvalidSourcesAreNotRead) {
    addImage(320, 4);
    run({Prism::makeTileCopyOperation(1, regionOf(0, 0, 40, 1)), reinterpretOf(1, 2, 2, kRGBA)}, 1.0f);
    TileRegion elsewhere = regionOf(0, 0, 40, 1);
    elsewhere.address = kAddress + 0x10000;
    // The barrier calls, by their texture counts: two new copy textures to colour writes, the
    // two copies and the image to draw, the two copies to reads; none for an empty batch.
    struct Case {
        const char* name;
        std::vector<FramebufferOperation> operations;
        size_t draws, sets, dispatches;
        std::vector<uint32_t> barrierTextures;
        size_t discards;
    };
    const Case cases[] = {
        {"two copies of one image",
         {Prism::makeTileCopyOperation(3, regionOf(0, 0, 40, 1)),
          Prism::makeTileCopyOperation(4, regionOf(0, 1, 40, 2))},
         2, 1, 0, {2, 3, 2}, 2},
        {"source turned invalid", {reinterpretOf(1, 2, 2, kRGBA), Prism::makeTileCopyOperation(1, elsewhere)}, 0, 0,
         0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_unique<prism_test::CallLogCommandList>();
        prism_test::CallLogCommandList* calls = log.get();
        CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
        logged.commandList = std::move(log);
        store->prepareAndPerformOperations(&logged, pool, snapshot, library.get(), nullptr, c.operations, *targets,
                                           {1.0f, 1.0f, 1.0f, 1.0f}, 0, 1, resized);
        EXPECT_EQ(calls->draws.size(), c.draws);
        EXPECT_EQ(calls->graphicsSets.size(), c.sets);
        EXPECT_EQ(calls->dispatches.size(), c.dispatches);
        EXPECT_EQ(calls->textureBarrierCounts, c.barrierTextures);
        EXPECT_EQ(size_t(std::count(calls->calls.begin(), calls->calls.end(), "discardTexture")), c.discards);
    }
    EXPECT_TRUE(store->findTileCopy(1)->invalid);
}

// A source read as 16-bit IA gives each pixel's intensity (its red) in the high byte and its
// alpha in the low byte; as 8-bit intensity those are the two texels of the pixel.
TEST_F(FramebufferOperationsTest, ReinterpretingReadsTheSourceInTheOperationsFormat) {
    constexpr uint8_t kIA = 3;
    addImage(16, 1);
    const uint32_t shift[2] = {0, 0};
    const uint32_t mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    run({Prism::makeTileCopyOperation(1, regionOf(0, 0, 16, 1)),
         Prism::makeReinterpretOperation(1, 2, kIA, 2, 1, kI, 1, 1, shift, mask, 0, 0),
         Prism::makeReinterpretOperation(1, 2, kRGBA, 3, 2, kIA, 1, 1, shift, mask, 0, 0)},
        1.0f);
    const std::vector<uint32_t> bytes = readCopy(2);
    ASSERT_GE(bytes.size(), 32u);
    for (uint32_t x = 0; x < 32; x++) {
        SCOPED_TRACE(x);
        const uint8_t i = (x % 2) == 0 ? rgba5551(pixelAt(x / 2, 0))[0] : 255;
        EXPECT_TRUE(near(bytes[x], {i, i, i, i}));
    }
    // Written as 16-bit IA: the pixel's high byte is the intensity, its low byte the alpha.
    const std::vector<uint32_t> ia = readCopy(3);
    ASSERT_GE(ia.size(), 16u);
    for (uint32_t x = 0; x < 16; x++) {
        SCOPED_TRACE(x);
        const uint16_t pixel = pixelAt(x, 0);
        const uint8_t i = uint8_t(pixel >> 8);
        EXPECT_TRUE(near(ia[x], {i, i, i, uint8_t(pixel)}));
    }
}

// A reinterpreted copy takes the operation's placement fields and its source's dither
// offset and pattern, each from its own field.
TEST_F(FramebufferOperationsTest, AReinterpretedCopyTakesItsFieldsFromTheOperationAndTheSource) {
    addImage(64, 8);
    TileRegion region = regionOf(3, 5, 35, 6);
    region.ditherPattern = 1;
    const uint32_t shift[2] = {1, 2};
    const uint32_t mask[2] = {0x1F, 0x3F};
    run({Prism::makeTileCopyOperation(1, region),
         Prism::makeReinterpretOperation(1, 2, kRGBA, 2, 2, kRGBA, 2, 3, shift, mask, 0, 0)},
        1.0f);
    const TileCopy* source = store->findTileCopy(1);
    const TileCopy* copy = store->findTileCopy(2);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(source->ditherOffset[0], 3u);
    EXPECT_EQ(source->ditherOffset[1], 5u);
    EXPECT_EQ(copy->id, 2u);
    EXPECT_FALSE(copy->invalid);
    EXPECT_EQ(copy->ulScaleS, 2);
    EXPECT_EQ(copy->ulScaleT, 3);
    EXPECT_EQ(copy->texelShift[0], 1u);
    EXPECT_EQ(copy->texelShift[1], 2u);
    EXPECT_EQ(copy->texelMask[0], 0x1Fu);
    EXPECT_EQ(copy->texelMask[1], 0x3Fu);
    EXPECT_EQ(copy->width, 32u);
    EXPECT_EQ(copy->height, 1u);
    EXPECT_FLOAT_EQ(copy->sampleScale, 1.0f);
    EXPECT_EQ(copy->ditherOffset[0], 3u);
    EXPECT_EQ(copy->ditherOffset[1], 5u);
    EXPECT_EQ(copy->ditherPattern, 1u);
    EXPECT_NE(copy->texture, nullptr);
}

TEST_F(FramebufferOperationsTest, ReinterpretingThroughAPalette) {
    auto directWorker =
        std::make_unique<CommandWorker>(device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT);
    auto copyWorker = std::make_unique<CommandWorker>(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    auto cache = std::make_unique<Prism::TextureCache>(directWorker.get(), copyWorker.get(), 1, library.get());
    // A TMEM image whose palette (256 entries of 8 bytes from 0x800) maps index i to an
    // RGBA5551 colour of its own.
    auto paletteEntry = [](uint32_t i) { return uint16_t(((i & 31) << 11) | (((i >> 3) & 31) << 6) | (31 - (i & 31)) << 1 | (i & 1)); };
    std::vector<uint8_t> tmem(4096, 0);
    for (uint32_t i = 0; i < 256; i++) {
        tmem[0x800 + i * 8] = uint8_t(paletteEntry(i) >> 8);
        tmem[0x800 + i * 8 + 1] = uint8_t(paletteEntry(i));
    }
    constexpr uint64_t kPaletteHash = 0x1234;
    cache->queueGPUUploadTMEM(kPaletteHash, 0, tmem.data(), 4096, 0, 0, 0, Prism::RDPTile(), false);
    cache->waitForGPUUploads();
    cache->incrementLock();

    addImage(32, 1);
    run({Prism::makeTileCopyOperation(1, regionOf(0, 0, 32, 1)), reinterpretOf(1, 2, 1, kCI, kPaletteHash, 0x8000),
         reinterpretOf(1, 3, 1, kCI, 0x9999, 0x8000)},
        1.0f, cache.get());

    const std::vector<uint32_t> indexed = readCopy(2);
    const std::vector<uint32_t> unknown = readCopy(3);
    ASSERT_GE(indexed.size(), 64u);
    ASSERT_GE(unknown.size(), 64u);
    for (uint32_t x = 0; x < 64; x++) {
        SCOPED_TRACE(x);
        const uint16_t pixel = pixelAt(x / 2, 0);
        const uint8_t index = uint8_t((x % 2) == 0 ? pixel >> 8 : pixel);
        EXPECT_TRUE(near(indexed[x], rgba5551(paletteEntry(index))));
        // A palette the cache does not hold yet reads the dummy palette: no colour at all.
        EXPECT_TRUE(near(unknown[x], {0, 0, 0, 0}));
    }
    cache->decrementLock();
    store.reset();
    cache.reset();
}

// Without a texture cache (a store that renders with none) a palette hash finds no palette:
// the reinterpretation reads the dummy palette, no colour at all.
TEST_F(FramebufferOperationsTest, APaletteWithoutATextureCacheReadsTheDummy) {
    addImage(32, 1);
    run({Prism::makeTileCopyOperation(1, regionOf(0, 0, 32, 1)), reinterpretOf(1, 2, 1, kCI, 0x1234, 0x8000)}, 1.0f);
    const std::vector<uint32_t> indexed = readCopy(2);
    ASSERT_GE(indexed.size(), 64u);
    for (uint32_t x = 0; x < 64; x++) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(near(indexed[x], {0, 0, 0, 0}));
    }
}

TEST_F(FramebufferOperationsTest, WriteChangesDrawOnlyIntoImagesTheGPUDrew) {
    constexpr uint32_t kSide = 8;
    std::vector<uint8_t> rdram(Prism::kRDRAMSize, 0);
    for (uint32_t y = 0; y < kSide; y++) {
        for (uint32_t x = 0; x < kSide; x++) {
            const uint32_t address = kAddress + (y * kSide + x) * 2;
            rdram[address ^ 3] = uint8_t(pixelAt(x, y) >> 8);
            rdram[(address + 1) ^ 3] = uint8_t(pixelAt(x, y));
        }
    }
    // Drawn by the GPU or not, and the change image found in the pool or gone from it.
    for (const auto& [modifierKind, scratchKept] : {std::pair{0u, true}, std::pair{1u, true}, std::pair{1u, false}}) {
        SCOPED_TRACE(testing::Message() << modifierKind << " " << scratchKept);
        store = std::make_unique<Prism::FramebufferStore>();
        targets = std::make_unique<Prism::RenderTargetStore>();
        Framebuffer& framebuffer = store->acquire(kAddress, 2, kSide, kSide);
        framebuffer.sizeBytes = Prism::imageByteCount(kSide, kSide, 2);
        framebuffer.modifierKind = modifierKind;
        RenderTarget* target = targets->get(Prism::RenderTargetKey(kAddress, kSide, 2, RenderTarget::kColorKind));
        std::vector<FramebufferOperation> operations;
        std::vector<uint32_t> discards;
        {
            Prism::CommandWorkerScope scope(worker.get());
            target->resize(worker.get(), kSide, kSide);
            target->clearColor(worker.get());
            Framebuffer* list[] = {&framebuffer};
            store->checkRAMChanges(worker.get(), list, 1, pool, rdram.data(), false, operations, discards,
                                   library.get());
        }
        ASSERT_EQ(operations.size(), 1u);
        ASSERT_EQ(operations[0].type, FramebufferOperation::kWriteChanges);
        if (!scratchKept) {
            operations[0].tileId += 1000;
            ASSERT_EQ(pool.find(operations[0].tileId), nullptr);
        }
        run(operations, 1.0f);
        const std::vector<uint32_t> texels =
            readTexture<uint32_t>(target->texture.get(), kSide, kSide, RenderFormat::R8G8B8A8_UNORM);
        for (uint32_t i = 0; i < kSide * kSide; i++) {
            SCOPED_TRACE(i);
            const std::array<uint8_t, 4> expected =
                modifierKind == 0 || !scratchKept ? std::array<uint8_t, 4>{0, 0, 0, 255}
                                                  : rgba5551(pixelAt(i % kSide, i / kSide));
            EXPECT_TRUE(near(texels[i], expected));
        }
    }
}

}  // namespace
