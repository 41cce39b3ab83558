// Frames end to end on Mesa's software Vulkan driver (validation on): a kit display list
// decoded by the real driver, closed by the full sync into a workload, rendered by the
// workload thread into its colour target (read back), and with "Render to RAM" rendered on
// the game side and written back into RDRAM; and the arenas' raw sky list, its perspective
// band drawn over every column with the wrapped cloud image.
#include "../gbi/gbi_fixture.h"

#include "prism/fbrender/framebuffer_renderer.h"
#include "rhi/vulkan.h"
#include "testkit/frame_rendering_rig.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <initializer_list>
#include <vector>

namespace {

using testkit::DisplayListBuilder;
using testkit::GbiFamily;

// A decal combiner: (0 - 0) x 0 + TEXEL0 in colour and alpha, and the same with every input
// zero.
constexpr uint32_t kDecalW0 = 0xFFFFFF;
constexpr uint32_t kDecalW1 = 0xFFFCF279;
constexpr uint32_t kZeroW1 = 0xFFFFFFFF;
constexpr uint32_t kTexture = 0x400000;
constexpr uint32_t kColorImage = 0x300000;
constexpr uint32_t kCamera = 0x200000;

// RGBA5551 to the 8-bit channels of the RGBA8 targets (R in the low byte).
uint32_t expand5551(uint16_t texel) {
    const auto channel = [](uint32_t v) { return (v << 3) | (v >> 2); };
    const uint32_t r = channel((texel >> 11) & 31);
    const uint32_t g = channel((texel >> 6) & 31);
    const uint32_t b = channel((texel >> 1) & 31);
    const uint32_t a = (texel & 1) != 0 ? 255 : 0;
    return r | g << 8 | b << 16 | a << 24;
}

// Two RGBA5551 pixels whose colour channels differ by at most one step.
bool close5551(uint16_t a, uint16_t b) {
    for (int shift = 1; shift < 16; shift += 5) {
        if (std::abs(int((a >> shift) & 31) - int((b >> shift) & 31)) > 1) {
            return false;
        }
    }
    return true;
}

bool closeColor(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) {
            return false;
        }
    }
    return true;
}

class FrameRenderingTest : public prism_test::ShaderLibraryTest {
protected:
    std::unique_ptr<prism_test::GbiFixture> gbi;
    prism_test::FrameRenderingRig rig;

    // The kit's list run through the workload thread at three times the resolution, widened to
    // a 1920 x 1080 window.
    void runWidenedAtThreeTimes() {
        gbi->emulator.renderToRAM = false;
        rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
        Prism::RenderUserConfig config = gbi->user;
        config.resolution = Prism::RenderUserConfig::Resolution::Manual;
        config.resolutionMultiplier = 3.0;
        config.aspectRatio = Prism::RenderUserConfig::AspectRatio::Expand;
        rig.shared.updateUserConfig(config, false);
        rig.shared.storeSwapChainSize(1920, 1080);
        gbi->run(kitList());
        rig.queue->waitForWorkloadId(1);
        rig.queue->syncWithThread();
    }

    // The kit's list run through the workload thread without drawing to RAM: the current
    // matching holds its one workload.
    struct MatchedWorkload {
        Prism::WorkloadMatchState* current = nullptr;
        Prism::WorkloadMatchState* previous = nullptr;
        uint32_t index = 0;
    };
    void runMatchedWorkload(MatchedWorkload& out) {
        gbi->emulator.renderToRAM = false;
        rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
        gbi->run(kitList());
        rig.queue->waitForWorkloadId(1);
        rig.queue->syncWithThread();
        Prism::WorkloadQueue& queue = *rig.queue;
        out.current = &queue.matchStates[queue.currentMatching];
        out.previous = &queue.matchStates[queue.previousMatching];
        ASSERT_EQ(out.current->workloadIndices.size(), 1u);
        out.index = out.current->workloadIndices[0];
    }

    void SetUp() override {
        ShaderLibraryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        makeGbi();
    }

    // The driver and its RDRAM: the F3D family, and the kit's texture at kTexture.
    void makeGbi() {
        gbi = std::make_unique<prism_test::GbiFixture>();
        gbi->useFamily(Prism::kGbiF3D);
        gbi->user.threePointFiltering = true;
        // An 8 x 8 RGBA16 texture of opaque texels, distinct along each row and the same in
        // every row (the checks stay clear of where a row's edge falls between pixels).
        for (uint32_t i = 0; i < 64; i++) {
            const uint16_t texel = uint16_t((((i % 8) * 2654435761u) >> 8) | 1);
            gbi->setN64Byte(kTexture + 2 * i, uint8_t(texel >> 8));
            gbi->setN64Byte(kTexture + 2 * i + 1, uint8_t(texel));
        }
    }

    void TearDown() override {
        rig.teardown();
        gbi.reset();
        rig.library.reset();
        ShaderLibraryTest::TearDown();
    }

    uint16_t texel(uint32_t x, uint32_t y) const {
        const uint32_t a = kTexture + 2 * (y * 8 + x);
        return uint16_t(gbi->n64Byte(a) << 8 | gbi->n64Byte(a + 1));
    }

    uint16_t ramPixel(uint32_t address, uint32_t width, uint32_t x, uint32_t y) const {
        const uint32_t a = address + 2 * (y * width + x);
        return uint16_t(gbi->n64Byte(a) << 8 | gbi->n64Byte(a + 1));
    }

    // The drawn colour image's shared target as RGBA8 pixels, row by row (none when the
    // target is empty).
    struct TargetPixels {
        uint32_t width = 0;
        std::vector<uint32_t> pixels;
        uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
    };
    TargetPixels sharedTargetPixels() {
        Prism::RenderTarget* target = rig.sharedColorTarget(kColorImage, 320, 2);
        if (target == nullptr || target->isEmpty()) {
            return {};
        }
        return {target->width, readTexture<uint32_t>(target->texture.get(), target->width, target->height,
                                                     rhi::RenderFormat::R8G8B8A8_UNORM)};
    }

    // A fill over the image, then a one-to-one textured rectangle at (40, 40).
    DisplayListBuilder& drawKit(DisplayListBuilder& list, uint32_t image, uint32_t width, uint32_t height,
                                uint32_t fillColor) {
        list.colorImage(0, 2, width, image)
            .depthImage(0x340000)
            .scissor(0, 0, 0, width << 2, height << 2)
            .combine(kDecalW0, kZeroW1)
            .otherModes(0x300000, 0)
            .fillColor(fillColor << 16 | fillColor)
            .fillRect(0, 0, (width - 1) << 2, (height - 1) << 2);
        return list;
    }

    // The planted triangle in its shade colour, one cycle without depth or texture, closing
    // the frame.
    static DisplayListBuilder& shadedTriangle(DisplayListBuilder& list) {
        return list.pipeSync()
            .otherModes(0x000000, 0)
            .combine(0xFFFFFF, 0xFFFE793C)  // shade colour and alpha: nothing sampled
            .clearGeometryMode(0xFFFFFFFF)
            .texture(0xFFFF, 0xFFFF, 0, 0, false)
            .viewport(kCamera + 128)
            .matrix(kCamera, true, true, false)
            .matrix(kCamera + 64, false, true, false)
            .vertex(kCamera + 144, 3, 0)
            .triangle(0, 1, 2)
            .fullSync()
            .end();
    }

    // The 8 x 8 texture at `texture` loaded and drawn one to one by a rectangle at (x, y), in
    // one cycle without depth.
    DisplayListBuilder& kitRectangle(DisplayListBuilder& list, uint32_t x, uint32_t y, uint32_t texture = kTexture) {
        return list.pipeSync()
            .otherModes(0x000000, 0)
            .combine(kDecalW0, kDecalW1)
            .textureImage(0, 2, 8, texture)
            .tile(7, 0, 2, 2, 0)
            .loadTile(7, 0, 0, 7 << 2, 7 << 2)
            .tile(0, 0, 2, 2, 0)
            .tileSize(0, 0, 0, 7 << 2, 7 << 2)
            .texRect(x << 2, y << 2, (x + 8) << 2, (y + 8) << 2, 0, 0, 0, 1024, 1024);
    }

    // The camera of the textured triangle: vertices in pixels around the picture's centre
    // (a projection of 1/160 and 1/120), an identity model view and a 320 x 240 viewport.
    void plantTriangle() {
        Prism::float4x4 projection = Prism::identityMatrix();
        projection[0][0] = 1.0f / 160.0f;
        projection[1][1] = 1.0f / 120.0f;
        projection[2][2] = 1.0f / 256.0f;
        gbi->plantFixedMatrix(kCamera, projection);
        gbi->plantFixedMatrix(kCamera + 64, Prism::identityMatrix());
        gbi->plantViewport(kCamera + 128, 160 << 2, 120 << 2, 511, 160 << 2, 120 << 2, 511);
        gbi->plantVertex(kCamera + 144, -30, -30, 0, 0, 0);
        gbi->plantVertex(kCamera + 160, 30, -30, 0, 7 << 5, 0);
        gbi->plantVertex(kCamera + 176, 0, 30, 0, 0, 7 << 5);
    }

    // A fill over the whole picture, an 8 x 8 texture loaded, a one-to-one textured
    // rectangle at (40, 40), a textured triangle around the centre, the full sync.
    DisplayListBuilder kitList() {
        plantTriangle();
        DisplayListBuilder list(GbiFamily::F3D);
        drawKit(list, kColorImage, 320, 240, 0xF801);
        kitRectangle(list, 40, 40)
            .clearGeometryMode(0xFFFFFFFF)
            .texture(0xFFFF, 0xFFFF, 0, 0, true)
            .viewport(kCamera + 128)
            .matrix(kCamera, true, true, false)
            .matrix(kCamera + 64, false, true, false)
            .vertex(kCamera + 144, 3, 0)
            .triangle(0, 1, 2)
            .fullSync()
            .end();
        return list;
    }

    // The textures the cache holds now.
    size_t cachedTextureCount() {
        size_t count = 0;
        rig.textureCache->inspect([&](const Prism::TextureMap& map, const Prism::ReplacementMap&) {
            for (const auto& texture : map.textures) {
                count += texture != nullptr ? 1 : 0;
            }
        });
        return count;
    }

    // Whether `pixel` is the expansion of one of the texture's colours.
    bool isTextureColor(uint32_t pixel) const {
        for (uint32_t x = 0; x < 8; x++) {
            if (closeColor(pixel, expand5551(texel(x, 0)), 1)) {
                return true;
            }
        }
        return false;
    }
};

// A warm-up step needs the workload worker, the shader library, the shader cache and the
// shared resources: without any one of them there is no step (and nothing kept of the others),
// and with all four one is drawn.
TEST_F(FrameRenderingTest, AWarmUpStepNeedsEachOfItsFourResources) {
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    Prism::WorkloadQueue::Resources full;
    full.worker = rig.workloadWorker.get();
    full.shaderLibrary = rig.library.get();
    full.shaderCache = rig.shaderCache.get();
    full.sharedResources = &rig.shared;
    struct Row {
        const char* missing;
        void (*clear)(Prism::WorkloadQueue::Resources&);
    };
    const Row rows[] = {
        {"worker", [](Prism::WorkloadQueue::Resources& r) { r.worker = nullptr; }},
        {"shader library", [](Prism::WorkloadQueue::Resources& r) { r.shaderLibrary = nullptr; }},
        {"shader cache", [](Prism::WorkloadQueue::Resources& r) { r.shaderCache = nullptr; }},
        {"shared resources", [](Prism::WorkloadQueue::Resources& r) { r.sharedResources = nullptr; }},
    };
    Prism::WorkloadQueue queue;
    for (const Row& row : rows) {
        queue.resources = full;
        row.clear(queue.resources);
        Prism::GpuFrameRenderer renderer;
        EXPECT_FALSE(renderer.warmUp(queue)) << row.missing;
        EXPECT_EQ(renderer.warmUpSteps.load(), 0u) << row.missing;
        // The refused call kept nothing of the partial resources: with all four the same
        // renderer draws its first step.
        queue.resources = full;
        EXPECT_TRUE(renderer.warmUp(queue)) << row.missing;
        EXPECT_EQ(renderer.warmUpSteps.load(), 1u) << row.missing;
        renderer.endWarmUp(queue);
    }
    queue.resources = full;
    Prism::GpuFrameRenderer renderer;
    EXPECT_TRUE(renderer.warmUp(queue));
    EXPECT_EQ(renderer.warmUpSteps.load(), 1u);
    renderer.endWarmUp(queue);
    queue.resources = Prism::WorkloadQueue::Resources();
}

TEST_F(FrameRenderingTest, WorkloadThreadRendersTheKitListIntoItsTarget) {
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    gbi->run(kitList());
    ASSERT_EQ(gbi->state->workloadIdCounter, 1u);
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();
    EXPECT_EQ(rig.frameRenderer.framesRendered.load(), 1u);
    EXPECT_EQ(rig.frameRenderer.passesRecorded.load(), 1u);
    {
        // Two rectangles and the triangle's draw in the one pair.
        Prism::Workload& w = *rig.queue->workloads[0];
        ASSERT_EQ(w.pairCount, 1u);
        EXPECT_EQ(w.framebufferPairs[0].drawCount, 3u);
    }
    // The game side rendered nothing and RDRAM keeps its bytes.
    EXPECT_EQ(rig.game->pairSubmissions, 0u);
    EXPECT_EQ(ramPixel(kColorImage, 320, 0, 0), 0u);

    Prism::RenderTarget* target = rig.sharedColorTarget(kColorImage, 320, 2);
    ASSERT_FALSE(target->isEmpty());
    ASSERT_GE(target->width, 320u);
    ASSERT_GE(target->height, 240u);
    const std::vector<uint32_t> pixels =
        readTexture<uint32_t>(target->texture.get(), target->width, target->height, rhi::RenderFormat::R8G8B8A8_UNORM);
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[size_t(y) * target->width + x]; };
    const uint32_t red = expand5551(0xF801);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {319u, 239u}, {39u, 44u}, {48u, 44u}, {100u, 200u}}) {
        EXPECT_TRUE(closeColor(at(x, y), red, 1)) << x << "," << y << ": " << std::hex << at(x, y);
    }
    // The triangle covers the centre with texture colours; its bounding box's corners stay red.
    EXPECT_TRUE(isTextureColor(at(160, 120))) << std::hex << at(160, 120);
    EXPECT_TRUE(closeColor(at(131, 91), red, 1)) << std::hex << at(131, 91);
    EXPECT_TRUE(closeColor(at(188, 91), red, 1)) << std::hex << at(188, 91);
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            EXPECT_TRUE(closeColor(at(40 + x, 40 + y), expand5551(texel(x, y)), 1))
                << x << "," << y << ": " << std::hex << at(40 + x, 40 + y) << " vs " << expand5551(texel(x, y));
        }
    }
}

// A frame whose draws sample no texture has no GPU tiles: the raster pipelines still find
// every binding of their set written (the validation layer fails the test otherwise).
TEST_F(FrameRenderingTest, AFrameWithoutTexturesDrawsWithEveryBindingWritten) {
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    plantTriangle();
    DisplayListBuilder list(GbiFamily::F3D);
    shadedTriangle(drawKit(list, kColorImage, 320, 240, 0xF801));
    gbi->run(list);
    ASSERT_EQ(gbi->state->workloadIdCounter, 1u);
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();
    EXPECT_TRUE(rig.queue->workloads[0]->gpuTiles.empty());
    EXPECT_EQ(rig.frameRenderer.passesRecorded.load(), 1u);
}

// A 320 x 240 picture at three times the resolution, widened to a 16:9 window: the drawn
// target is 1280 wide against 960 scaled vertically, a correction of 160 / 2 mod 3 = 2 that
// its pass receives.
TEST_F(FrameRenderingTest, TheDrawnTargetsMisalignmentReachesItsPass) {
    runWidenedAtThreeTimes();
    Prism::FramebufferRenderer& renderer = *rig.queue->framebufferRenderer;
    ASSERT_EQ(renderer.passCount, 1u);
    Prism::RenderTarget* target = rig.sharedColorTarget(kColorImage, 320, 2);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->horizontalMisalignment, 2);
    rhi::RenderBuffer* buffer = renderer.passes[0].framebufferParamsBuffer.get();
    ASSERT_NE(buffer, nullptr);
    Prism::interop::FramebufferParams params;
    const void* mapped = buffer->map();
    ASSERT_NE(mapped, nullptr);
    std::memcpy(&params, mapped, sizeof(params));
    buffer->unmap();
    EXPECT_FLOAT_EQ(params.resolutionScale[1], 3.0f);
    EXPECT_FLOAT_EQ(params.horizontalMisalignment, 2.0f);
}

// Widened to a 16:9 window at three times the resolution, the target is 1280 x 720 (scale 4
// by 3): the triangle of the full-width picture keeps its shape, its 60-pixel base drawn 180
// pixels wide around the centre (x 3, not the target's x 4, which would make it 240).
TEST_F(FrameRenderingTest, AWidenedPictureKeepsTheShapeOfItsWorld) {
    runWidenedAtThreeTimes();
    const TargetPixels drawn = sharedTargetPixels();
    ASSERT_EQ(drawn.width, 1280u);
    ASSERT_EQ(drawn.pixels.size(), size_t(1280 * 720));
    // The widest row of the triangle around the centre: pixels other than the fill's red.
    const uint32_t fill = drawn.at(639, 10);
    ASSERT_TRUE(closeColor(fill, expand5551(0xF801), 1)) << std::hex << fill;
    uint32_t widest = 0;
    for (uint32_t y = 250; y < 470; y++) {
        uint32_t count = 0;
        for (uint32_t x = 400; x < 880; x++) {
            count += drawn.at(x, y) != fill ? 1 : 0;
        }
        widest = std::max(widest, count);
    }
    EXPECT_GE(widest, 174u);
    EXPECT_LE(widest, 182u);
}

// At twice the resolution a picture at least 1.5 times as tall as the VI shows (360 rows
// without a VI picture) is drawn at half the scale and half the downsampling, never below 1;
// a 240-row picture beside it keeps both.
TEST_F(FrameRenderingTest, AHighResolutionPictureIsDrawnAtHalfTheScale) {
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    constexpr uint32_t kTall = 0x500000;
    DisplayListBuilder list(GbiFamily::F3D);
    drawKit(list, kColorImage, 320, 240, 0xF801).pipeSync();
    drawKit(list, kTall, 320, 480, 0x07C1).fullSync().end();
    const struct {
        uint32_t downsample;
        uint32_t tallDownsample;  // halved, rounded down, at least 1
    } frames[] = {{1, 1}, {4, 2}, {3, 1}};
    uint64_t workload = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.downsample);
        Prism::RenderUserConfig config = gbi->user;
        config.resolution = Prism::RenderUserConfig::Resolution::Manual;
        config.resolutionMultiplier = 2.0;
        config.downsampleMultiplier = f.downsample;
        rig.shared.updateUserConfig(config, false);
        gbi->run(list);
        rig.queue->waitForWorkloadId(++workload);
        rig.queue->syncWithThread();
        const struct {
            uint32_t image;
            float scale;
            uint32_t downsample;
        } cases[] = {{kColorImage, 2.0f, f.downsample}, {kTall, 1.0f, f.tallDownsample}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.scale);
            Prism::RenderTarget* target = rig.sharedColorTarget(c.image, 320, 2);
            ASSERT_NE(target, nullptr);
            EXPECT_FLOAT_EQ(target->resolutionScale[0], c.scale);
            EXPECT_FLOAT_EQ(target->resolutionScale[1], c.scale);
            EXPECT_EQ(target->downsampleMultiplier, c.downsample);
        }
    }
}

TEST_F(FrameRenderingTest, RenderToRamWritesTheDrawnColoursIntoRDRAM) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    gbi->run(kitList());
    EXPECT_EQ(rig.game->framesRenderedToRAM, 1u);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {319u, 239u}, {39u, 44u}, {48u, 47u}}) {
        EXPECT_EQ(ramPixel(kColorImage, 320, x, y) & 0xFFFE, 0xF800) << x << "," << y;
    }
    // The write-back dithers the 8-bit target down to 5 bits a channel.
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            EXPECT_TRUE(close5551(ramPixel(kColorImage, 320, 40 + x, 40 + y), texel(x, y)))
                << x << "," << y << ": " << std::hex << ramPixel(kColorImage, 320, 40 + x, 40 + y) << " vs "
                << texel(x, y);
        }
    }
    bool centreTextured = false;
    for (uint32_t x = 0; x < 8; x++) {
        centreTextured = centreTextured || close5551(ramPixel(kColorImage, 320, 160, 120), texel(x, 0));
    }
    EXPECT_TRUE(centreTextured) << std::hex << ramPixel(kColorImage, 320, 160, 120);
    // Nothing past the image's rows was written.
    EXPECT_EQ(ramPixel(kColorImage, 320, 0, 240), 0u);
}

// An image whose first row already runs past the end of RDRAM (256 of its 640 bytes inside)
// has no row to upload or write back: the frame renders and the RDRAM tail stays as it was,
// also when the CPU rewrote it and the frame's RAM snapshot holds those bytes (no scratch
// texture of zero rows is made for them, which the driver's validation would refuse).
TEST_F(FrameRenderingTest, RenderToRamOfAnImagePastTheEndOfRDRAMTouchesNothing) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    const uint32_t image = uint32_t(gbi->rdram.size()) - 256;
    for (uint32_t i = 0; i < 256; i++) {
        gbi->rdram[image + i] = uint8_t(i * 7 + 3);
    }
    const std::vector<uint8_t> tail(gbi->rdram.begin() + image, gbi->rdram.end());
    DisplayListBuilder list(GbiFamily::F3D);
    drawKit(list, image, 320, 16, 0xF801).fullSync().end();
    gbi->run(list);
    EXPECT_EQ(rig.game->framesRenderedToRAM, 1u);
    EXPECT_EQ(std::vector<uint8_t>(gbi->rdram.begin() + image, gbi->rdram.end()), tail);
    // The CPU writes the tail and the image is drawn again.
    for (uint32_t i = 0; i < 256; i++) {
        gbi->rdram[image + i] = uint8_t(i * 11 + 5);
    }
    const std::vector<uint8_t> written(gbi->rdram.begin() + image, gbi->rdram.end());
    gbi->run(list);
    EXPECT_EQ(rig.game->framesRenderedToRAM, 2u);
    EXPECT_EQ(std::vector<uint8_t>(gbi->rdram.begin() + image, gbi->rdram.end()), written);
    for (const auto& [id, scratch] : gbi->state->scratchTexturePool.entries) {
        EXPECT_GT(scratch->height, 0u) << id;
    }
}

// An image with one whole row inside RDRAM (and 256 bytes of the next): that row is written
// back, the bytes after it stay.
TEST_F(FrameRenderingTest, RenderToRamWritesTheOneRowInsideRDRAM) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    const uint32_t image = uint32_t(gbi->rdram.size()) - 640 - 256;
    for (uint32_t i = 0; i < 640 + 256; i++) {
        gbi->rdram[image + i] = uint8_t(i * 7 + 3);
    }
    const std::vector<uint8_t> tail(gbi->rdram.end() - 256, gbi->rdram.end());
    DisplayListBuilder list(GbiFamily::F3D);
    drawKit(list, image, 320, 16, 0xF801).fullSync().end();
    gbi->run(list);
    EXPECT_EQ(rig.game->framesRenderedToRAM, 1u);
    for (const uint32_t x : {0u, 319u}) {
        EXPECT_EQ(ramPixel(image, 320, x, 0) & 0xFFFE, 0xF800) << x;
    }
    EXPECT_EQ(std::vector<uint8_t>(gbi->rdram.end() - 256, gbi->rdram.end()), tail);
}

// A game side connected without a shader cache still renders its frame to RAM (with no
// raster pipeline to wait for or to draw with).
// Render to RAM needs each of the game side's three upload threads: without any one of them
// the frame is flushed without rendering and RDRAM keeps its bytes.
TEST_F(FrameRenderingTest, RenderToRamNeedsEachUploadThread) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    using Services = Prism::RendererState::Services;
    const Services full = gbi->state->services;
    for (auto drop : {&Services::drawDataUploadThread, &Services::transformUploadThread,
                      &Services::pairParamsUploadThread}) {
        gbi->state->services = full;
        gbi->state->services.*drop = nullptr;
        gbi->run(kitList());
        EXPECT_EQ(rig.game->framesRenderedToRAM, 0u);
        EXPECT_EQ(ramPixel(kColorImage, 320, 0, 0), 0u);
    }
    gbi->state->services = full;
}

TEST_F(FrameRenderingTest, RenderToRamWithoutAShaderCacheStillRendersTheFrame) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    rig.game->connect(gbi->driver, Prism::FrameFlushServices());
    gbi->run(kitList());
    EXPECT_EQ(rig.game->framesRenderedToRAM, 1u);
    EXPECT_EQ(gbi->state->workloadIdCounter, 1u);
    EXPECT_EQ(ramPixel(kColorImage, 320, 0, 240), 0u);
}

// Two images drawn alike in one frame, mostly by copy-mode rectangles with the noise RGB
// dither (so their write-backs use the noise dither), the measured texels by a one-cycle
// rectangle without dither bits: every write-back has
// its own seed, so the noise, and with it some of the written pixels, differs between the
// two, while each stays within one step of the texture.
TEST_F(FrameRenderingTest, EveryWriteBackOfAFrameHasItsOwnDitherNoise) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    constexpr uint32_t kFirst = 0x300000;
    constexpr uint32_t kSecond = 0x380000;
    DisplayListBuilder list(GbiFamily::F3D);
    for (uint32_t image : {kFirst, kSecond}) {
        list.colorImage(0, 2, 320, image).scissor(0, 0, 0, 320 << 2, 240 << 2);
        kitRectangle(list, 40, 40);
        for (uint32_t copy = 0; copy < 3; copy++) {
            const uint32_t x = 100 + 20 * copy;
            list.pipeSync()
                .otherModes(0x200080, 0)  // copy, noise dither
                .combine(kDecalW0, kDecalW1)
                .textureImage(0, 2, 8, kTexture)
                .tile(7, 0, 2, 2, 0)
                .loadTile(7, 0, 0, 7 << 2, 7 << 2)
                .tile(0, 0, 2, 2, 0)
                .tileSize(0, 0, 0, 7 << 2, 7 << 2)
                .texRect(x << 2, 100 << 2, (x + 7) << 2, 107 << 2, 0, 0, 0, 4096, 1024);
        }
    }
    list.fullSync().end();
    gbi->run(list);
    ASSERT_EQ(rig.game->framesRenderedToRAM, 1u);
    uint32_t differing = 0;
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            const uint16_t first = ramPixel(kFirst, 320, 40 + x, 40 + y);
            const uint16_t second = ramPixel(kSecond, 320, 40 + x, 40 + y);
            EXPECT_TRUE(close5551(first, texel(x, y))) << x << "," << y << std::hex << ": " << first;
            EXPECT_TRUE(close5551(second, texel(x, y))) << x << "," << y << std::hex << ": " << second;
            differing += first != second ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 0u);
}

// Without GPU copies a pair that loads a texture from an image an earlier pair drew reads it
// from RDRAM: every earlier pair is rendered and written back before its loads replay.
TEST_F(FrameRenderingTest, WithoutGPUCopiesEarlierPairsReachRDRAMFirst) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.copyWithGPU = false;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    constexpr uint32_t kFirst = 0x300000;
    constexpr uint32_t kSecond = 0x310000;
    DisplayListBuilder list(GbiFamily::F3D);
    drawKit(list, kFirst, 32, 8, 0x07C1);  // green
    list.pipeSync();
    drawKit(list, kSecond, 32, 8, 0x003F)  // blue
        .pipeSync()
        .otherModes(0x000000, 0)
        .combine(kDecalW0, kDecalW1)
        .textureImage(0, 2, 32, kFirst)
        .tile(7, 0, 2, 2, 0)
        .loadTile(7, 0, 0, 7 << 2, 7 << 2)
        .tile(0, 0, 2, 2, 0)
        .tileSize(0, 0, 0, 7 << 2, 7 << 2)
        .texRect(0, 0, 8 << 2, 8 << 2, 0, 0, 0, 1024, 1024)
        .fullSync()
        .end();
    gbi->run(list);

    EXPECT_EQ(rig.game->pairSubmissions, 2u);
    for (uint32_t y = 0; y < 8; y++) {
        EXPECT_EQ(ramPixel(kFirst, 32, 31, y) & 0xFFFE, 0x07C0) << y;
        EXPECT_EQ(ramPixel(kSecond, 32, 31, y) & 0xFFFE, 0x003E) << y;
    }
    // The rectangle drew the first image's green from RDRAM into the second.
    for (const auto& [x, y] : {std::pair{1u, 1u}, {4u, 4u}, {6u, 2u}}) {
        EXPECT_TRUE(close5551(ramPixel(kSecond, 32, x, y), 0x07C1))
            << x << "," << y << ": " << std::hex << ramPixel(kSecond, 32, x, y);
    }
}

// Render to RAM on the game side while the workload thread renders the published frames:
// the two sides share only the texture cache, the shader cache and the device (the
// ThreadSanitizer run of this area checks it).
TEST_F(FrameRenderingTest, RenderToRamBesideTheWorkloadThread) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    constexpr uint64_t kFrames = 4;
    for (uint64_t frame = 0; frame < kFrames; frame++) {
        gbi->run(kitList());
    }
    EXPECT_EQ(gbi->state->workloadIdCounter, kFrames);
    EXPECT_EQ(rig.game->framesRenderedToRAM, kFrames);
    rig.queue->waitForWorkloadId(kFrames);
    rig.queue->syncWithThread();
    EXPECT_EQ(rig.queue->lastProcessedId(), kFrames);
    EXPECT_GE(rig.frameRenderer.framesRendered.load(), 1u);
    EXPECT_EQ(ramPixel(kColorImage, 320, 0, 0) & 0xFFFE, 0xF800);
    Prism::RenderTarget* target = rig.sharedColorTarget(kColorImage, 320, 2);
    ASSERT_FALSE(target->isEmpty());
    const std::vector<uint32_t> pixels =
        readTexture<uint32_t>(target->texture.get(), target->width, target->height, rhi::RenderFormat::R8G8B8A8_UNORM);
    EXPECT_TRUE(closeColor(pixels[0], expand5551(0xF801), 1)) << std::hex << pixels[0];
    EXPECT_TRUE(isTextureColor(pixels[size_t(120) * target->width + 160]));
}

// The CPU overwrites a drawn framebuffer between two frames, and the next frame draws into it
// again: the workload thread drops its record of the old picture before it takes the pair's
// framebuffer, so the frame starts from the RAM the CPU wrote (and no pair holds a record
// that is gone: AddressSanitizer reports a use after free otherwise).
TEST_F(FrameRenderingTest, AFramebufferTheCPUOverwroteIsDrawnFromItsNewRAM) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    gbi->run(kitList());
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();
    // The picture was shown, as the present step marks it: the next frame has it as the key of
    // its interpolation, yet without interpolation it draws into the image's own target.
    Prism::Framebuffer* shown = rig.shared.framebufferStore.find(kColorImage);
    ASSERT_NE(shown, nullptr);
    shown->presented = true;
    constexpr uint16_t kGreen = 0x07C1;
    for (uint32_t i = 0; i < 320 * 240; i++) {
        gbi->setN64Byte(kColorImage + 2 * i, uint8_t(kGreen >> 8));
        gbi->setN64Byte(kColorImage + 2 * i + 1, uint8_t(kGreen));
    }
    DisplayListBuilder list(GbiFamily::F3D);
    list.colorImage(0, 2, 320, kColorImage).depthImage(0x340000).scissor(0, 0, 0, 320 << 2, 240 << 2);
    kitRectangle(list, 40, 40).fullSync().end();
    gbi->run(list);
    ASSERT_EQ(gbi->state->workloadIdCounter, 2u);
    rig.queue->waitForWorkloadId(2);
    rig.queue->syncWithThread();
    const TargetPixels drawn = sharedTargetPixels();
    ASSERT_FALSE(drawn.pixels.empty());
    // The frame's rows reach the rectangle's last one.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {319u, 10u}, {100u, 47u}, {39u, 44u}}) {
        EXPECT_TRUE(closeColor(drawn.at(x, y), expand5551(kGreen), 1)) << x << "," << y << ": " << std::hex
                                                                         << drawn.at(x, y);
    }
    EXPECT_TRUE(closeColor(drawn.at(43, 43), expand5551(texel(3, 3)), 1)) << std::hex << drawn.at(43, 43);

    // A few pixels the CPU changes in the rows the last frame drew reach its target as a
    // change written over it, beside what the frames drew.
    constexpr uint16_t kBlue = 0x003F;
    for (uint32_t x = 200; x < 204; x++) {
        const uint32_t a = kColorImage + 2 * (20 * 320 + x);
        gbi->setN64Byte(a, uint8_t(kBlue >> 8));
        gbi->setN64Byte(a + 1, uint8_t(kBlue));
    }
    gbi->run(list);
    ASSERT_EQ(gbi->state->workloadIdCounter, 3u);
    rig.queue->waitForWorkloadId(3);
    rig.queue->syncWithThread();
    const TargetPixels changed = sharedTargetPixels();
    ASSERT_FALSE(changed.pixels.empty());
    EXPECT_TRUE(closeColor(changed.at(201, 20), expand5551(kBlue), 1)) << std::hex << changed.at(201, 20);
    EXPECT_TRUE(closeColor(changed.at(201, 21), expand5551(kGreen), 1)) << std::hex << changed.at(201, 21);
    EXPECT_TRUE(closeColor(changed.at(43, 43), expand5551(texel(3, 3)), 1)) << std::hex << changed.at(43, 43);
    // The game side's picture took the change too: what it wrote back keeps it.
    EXPECT_EQ(ramPixel(kColorImage, 320, 201, 20) & 0xFFFE, kBlue & 0xFFFE);
    EXPECT_EQ(ramPixel(kColorImage, 320, 201, 21) & 0xFFFE, kGreen & 0xFFFE);
}

// The debugger's last pair to render: a frame of three pairs shown again with the limit set
// records the passes of the pairs up to that one; -1 and limits past the last pair draw all.
TEST_F(FrameRenderingTest, TheDebuggersPairLimitEndsTheFrameAfterThatPair) {
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    DisplayListBuilder list(GbiFamily::F3D);
    for (uint32_t image : {0x300000u, 0x310000u, 0x320000u}) {
        list.pipeSync()
            .colorImage(0, 2, 32, image)
            .scissor(0, 0, 0, 32 << 2, 8 << 2)
            .combine(kDecalW0, kZeroW1)
            .otherModes(0x300000, 0)
            .fillColor(0x07C107C1)
            .fillRect(0, 0, 31 << 2, 7 << 2);
    }
    list.fullSync().end();
    gbi->run(list);
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();
    ASSERT_EQ(rig.frameRenderer.passesRecorded.load(), 3u);
    Prism::Workload& newest = *rig.queue->workloads[rig.queue->newestIndex()];
    ASSERT_EQ(newest.pairCount, 3u);

    const struct {
        uint32_t limit;
        uint64_t passes;
    } rows[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {0xFFFFFFFEu, 3}, {0xFFFFFFFFu, 3}};
    uint64_t id = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit);
        // As the paused debugger shows the newest frame again.
        const uint64_t before = rig.frameRenderer.passesRecorded.load();
        newest.workloadId = ++id;
        newest.debuggerPairLimit = row.limit;
        newest.repeat = 1;
        rig.queue->repeatNewestWorkload();
        rig.queue->waitForWorkloadId(id);
        rig.queue->syncWithThread();
        EXPECT_EQ(rig.frameRenderer.passesRecorded.load() - before, row.passes);
    }
}

// The debugger's last draw call to render counts the draws of the frame across its pairs: two
// pairs of two fills each, shown again with the limit set (from targets rebuilt from the
// frame's RAM, all zero), draw the fills up to that one and leave the rest of the pixels at 0.
TEST_F(FrameRenderingTest, TheDebuggersDrawCallLimitCountsTheDrawsOfEarlierPairs) {
    constexpr uint32_t kImages[2] = {0x300000, 0x310000};
    constexpr uint16_t kGreen = 0x07C1;
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    DisplayListBuilder list(GbiFamily::F3D);
    for (uint32_t image : kImages) {
        list.pipeSync()
            .colorImage(0, 2, 32, image)
            .scissor(0, 0, 0, 32 << 2, 8 << 2)
            .otherModes(0x300000, 0)
            .fillColor(uint32_t(kGreen) << 16 | kGreen)
            .fillRect(0, 0, 7 << 2, 7 << 2)   // columns 0-7
            .fillRect(16 << 2, 0, 23 << 2, 7 << 2);  // columns 16-23
    }
    list.fullSync().end();
    gbi->run(list);
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();
    Prism::Workload& newest = *rig.queue->workloads[rig.queue->newestIndex()];
    ASSERT_EQ(newest.pairCount, 2u);
    ASSERT_EQ(newest.framebufferPairs[0].drawCount, 2u);
    ASSERT_EQ(newest.framebufferPairs[1].drawCount, 2u);

    // The fills drawn: the first image's two, then the second's.
    const struct {
        uint32_t limit;
        bool drawn[4];
    } rows[] = {{0, {true, false, false, false}},  {1, {true, true, false, false}},
                {2, {true, true, true, false}},    {3, {true, true, true, true}},
                {4, {true, true, true, true}},     {0xFFFFFFFEu, {true, true, true, true}},
                {0xFFFFFFFFu, {true, true, true, true}}};
    uint64_t id = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit);
        {
            std::lock_guard lock(rig.shared.mutex);
            rig.shared.rebuildRenderTargets = true;
        }
        newest.workloadId = ++id;
        newest.debuggerDrawCallLimit = row.limit;
        newest.repeat = 1;
        rig.queue->repeatNewestWorkload();
        rig.queue->waitForWorkloadId(id);
        rig.queue->syncWithThread();
        for (uint32_t i = 0; i < 2; i++) {
            Prism::RenderTarget* target = rig.sharedColorTarget(kImages[i], 32, 2);
            ASSERT_NE(target, nullptr);
            ASSERT_FALSE(target->isEmpty());
            const std::vector<uint32_t> pixels = readTexture<uint32_t>(
                target->texture.get(), target->width, target->height, rhi::RenderFormat::R8G8B8A8_UNORM);
            for (uint32_t fill = 0; fill < 2; fill++) {
                const uint32_t at = pixels[size_t(4) * target->width + 4 + 16 * fill];
                const uint32_t expected = row.drawn[2 * i + fill] ? expand5551(kGreen) : 0u;
                EXPECT_TRUE(closeColor(at, expected, 1)) << "image " << i << ", fill " << fill << ": " << std::hex << at;
            }
        }
    }
}

// Three pairs in one submission, the first and last on one image: the first draws rows 0-3
// (as the frame before did, in another colour), the last rows 6-7, which the CPU's picture
// held. The image's targets grow, so the first pair brings rows 0-3 from RDRAM and the last
// only the rows below them: RDRAM and the workload thread's target keep what both drew.
TEST_F(FrameRenderingTest, ALaterPairOnAnImageKeepsTheRowsAnEarlierPairDrew) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    constexpr uint32_t kImage = 0x300000;
    constexpr uint32_t kOther = 0x310000;
    constexpr uint16_t kBlue = 0x003F;
    constexpr uint16_t kGreen = 0x07C1;
    constexpr uint16_t kRed = 0xF801;
    constexpr uint16_t kWhite = 0xFFFF;
    for (uint32_t i = 0; i < 32 * 8; i++) {
        gbi->setN64Byte(kImage + 2 * i, uint8_t(kBlue >> 8));
        gbi->setN64Byte(kImage + 2 * i + 1, uint8_t(kBlue));
    }
    struct Fill {
        uint32_t image;
        uint16_t color;
        uint32_t top, bottom;
    };
    auto frame = [&](std::initializer_list<Fill> fills) {
        DisplayListBuilder list(GbiFamily::F3D);
        for (const Fill& fill : fills) {
            list.pipeSync()
                .colorImage(0, 2, 32, fill.image)
                .scissor(0, 0, 0, 32 << 2, 8 << 2)
                .combine(kDecalW0, kZeroW1)
                .otherModes(0x300000, 0)
                .fillColor(uint32_t(fill.color) << 16 | fill.color)
                .fillRect(0, fill.top << 2, 31 << 2, fill.bottom << 2);
        }
        list.fullSync().end();
        gbi->run(list);
    };
    auto expectBoth = [&] {
        Prism::RenderTarget* target = rig.sharedColorTarget(kImage, 32, 2);
        ASSERT_FALSE(target->isEmpty());
        const std::vector<uint32_t> pixels = readTexture<uint32_t>(target->texture.get(), target->width,
                                                                   target->height, rhi::RenderFormat::R8G8B8A8_UNORM);
        for (uint32_t y = 0; y < 8; y++) {
            const uint16_t expected = y < 4 ? kWhite : (y < 6 ? kBlue : kRed);
            for (uint32_t x : {0u, 31u}) {
                EXPECT_EQ(ramPixel(kImage, 32, x, y) & 0xFFFE, expected & 0xFFFE) << x << "," << y;
                const uint32_t drawn = pixels[size_t(y) * target->width + x];
                EXPECT_TRUE(closeColor(drawn, expand5551(expected), 1))
                    << x << "," << y << ": " << std::hex << drawn;
            }
        }
    };
    const std::initializer_list<Fill> second = {{kImage, kWhite, 0, 3}, {kOther, kRed, 0, 7}, {kImage, kRed, 6, 7}};
    frame({{kImage, kGreen, 0, 3}, {kOther, kRed, 0, 7}});
    rig.queue->waitForWorkloadId(1);
    const uint32_t submissions = rig.game->pairSubmissions;
    frame(second);
    EXPECT_EQ(rig.game->pairSubmissions, submissions + 1);
    rig.queue->waitForWorkloadId(2);
    rig.queue->syncWithThread();
    {
        SCOPED_TRACE("second frame");
        expectBoth();
    }

    // The same frame after the workload thread dropped its targets: the game side has all
    // rows already and takes none from RDRAM, so the workload thread's rows below the first
    // pair's come from the image's snapshot taken at the start of the frame.
    {
        std::lock_guard lock(rig.shared.mutex);
        rig.shared.rebuildRenderTargets = true;
    }
    frame(second);
    rig.queue->waitForWorkloadId(3);
    rig.queue->syncWithThread();
    SCOPED_TRACE("after the targets were dropped");
    expectBoth();
}

// The same tile copy frame after frame takes the same id again: neither store's records nor
// the workload thread's textures grow with the frames.
TEST_F(FrameRenderingTest, TheSameTileCopyEveryFrameKeepsTheStoresBounded) {
    constexpr uint32_t kSource = 0x300000;
    constexpr uint32_t kDest = 0x310000;
    gbi->emulator.renderToRAM = false;
    gbi->emulator.copyWithGPU = true;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    constexpr uint32_t kFrames = 10;
    for (uint32_t frame = 1; frame <= kFrames; frame++) {
        DisplayListBuilder list(GbiFamily::F3D);
        drawKit(list, kSource, 40, 40, 0x07C1).pipeSync();
        drawKit(list, kDest, 64, 48, 0xF801)
            .pipeSync()
            .otherModes(0x000000, 0)
            .combine(kDecalW0, kDecalW1)
            .textureImage(0, 2, 40, kSource)
            .tile(7, 0, 2, 10, 0)
            .loadTile(7, 0, 0, 39 << 2, 39 << 2)
            .tile(0, 0, 2, 10, 0)
            .tileSize(0, 0, 0, 39 << 2, 39 << 2)
            .texRect(0, 0, 40 << 2, 40 << 2, 0, 0, 0, 1024, 1024)
            .fullSync()
            .end();
        gbi->run(list);
        rig.queue->waitForWorkloadId(frame);
        rig.queue->syncWithThread();
    }
    EXPECT_EQ(gbi->state->framebufferStore.getFrameIndex(), uint64_t(kFrames));
    EXPECT_EQ(gbi->state->framebufferStore.tileCopies.size(), 1u);
    std::lock_guard lock(rig.shared.renderTargetMutex);
    size_t textures = 0;
    for (const auto& [id, copy] : rig.shared.framebufferStore.tileCopies) {
        textures += copy.texture != nullptr ? 1 : 0;
    }
    EXPECT_EQ(rig.shared.framebufferStore.tileCopies.size(), 1u);
    EXPECT_EQ(textures, 1u);
}

// After the workload thread drops its targets between two frames (as a new window size
// does), the second frame's target starts from the RDRAM that the first frame's write-back
// left, taken at the start of the display list: where the second frame does not draw, it
// shows the first frame's picture.
TEST_F(FrameRenderingTest, RebuiltTargetsStartFromTheFramesRAMSnapshot) {
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    gbi->run(kitList());
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();
    {
        std::lock_guard lock(rig.shared.mutex);
        rig.shared.rebuildRenderTargets = true;
    }
    DisplayListBuilder list(GbiFamily::F3D);
    list.colorImage(0, 2, 320, kColorImage).depthImage(0x340000).scissor(0, 0, 0, 320 << 2, 240 << 2);
    kitRectangle(list, 40, 40).fullSync().end();
    gbi->run(list);
    rig.queue->waitForWorkloadId(2);
    rig.queue->syncWithThread();
    const TargetPixels drawn = sharedTargetPixels();
    ASSERT_FALSE(drawn.pixels.empty());
    for (const auto& [x, y] : {std::pair{0u, 0u}, {319u, 10u}, {100u, 47u}, {39u, 44u}}) {
        EXPECT_TRUE(closeColor(drawn.at(x, y), expand5551(0xF801), 1)) << x << "," << y << ": " << std::hex
                                                                         << drawn.at(x, y);
    }
    EXPECT_TRUE(closeColor(drawn.at(43, 43), expand5551(texel(3, 3)), 1)) << std::hex << drawn.at(43, 43);
}

// New multisampling settings drop the game side's targets and framebuffer objects and set
// the sample shift for 1, 2, 4 and 8 samples; another count keeps the shift. The next frame
// makes its targets again.
TEST_F(FrameRenderingTest, MultisamplingUpdateDropsTheGameSideTargets) {
    gbi->emulator.renderToRAM = true;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    gbi->run(kitList());
    Prism::RendererState& state = *gbi->state;
    ASSERT_FALSE(state.renderTargetStore.targets.empty());
    ASSERT_NE(state.sharedDepthTarget, nullptr);
    ASSERT_FALSE(state.framebufferObjectCache->entries.empty());

    const struct {
        uint32_t samples;
        uint32_t shift;
    } cases[] = {{4, 2}, {3, 2}, {8, 3}, {2, 1}, {1, 0}};
    for (const auto& c : cases) {
        rhi::RenderMultisampling multisampling;
        multisampling.sampleCount = c.samples;
        rig.game->updateMultisampling(multisampling);
        EXPECT_EQ(state.msaaSampleShift, c.shift) << c.samples;
        EXPECT_EQ(state.renderTargetStore.multisampling.sampleCount, c.samples);
        EXPECT_TRUE(state.renderTargetStore.targets.empty());
        EXPECT_EQ(state.sharedDepthTarget, nullptr);
        EXPECT_TRUE(state.framebufferObjectCache->entries.empty());
    }
    gbi->run(kitList());
    EXPECT_EQ(rig.game->framesRenderedToRAM, 2u);
    EXPECT_FALSE(state.renderTargetStore.targets.empty());
}

// An additive triangle (force blend: colour in x fog alpha + memory colour x 1) over a grey
// fill shows the sum of the two, on the workload thread's target and, rendered on the game
// side, in RDRAM. The expected colour is the RDP's blender sum with its 5-bit weights.
TEST_F(FrameRenderingTest, AdditiveTriangleOverAFillShowsTheSum) {
    constexpr uint16_t kGrey = (8 << 11) | (8 << 6) | (8 << 1) | 1;
    constexpr uint32_t kPrim = 0x408020FF;
    constexpr uint32_t kFogAlpha = 0x80;
    // One cycle, RGB dither off; force blend with P = colour in, A = fog alpha, M = memory
    // colour, B = 1 in both blender cycles.
    constexpr uint32_t kHigh = 3u << 6;
    constexpr uint32_t kLow = (0u << 30) | (1u << 26) | (1u << 22) | (2u << 18) | (0u << 28) | (1u << 24) |
                              (1u << 20) | (2u << 16) | (1u << 14);
    // G_CC_PRIMITIVE in both cycles.
    constexpr uint32_t kPrimitiveW0 = 0xFCFFFFFF;
    constexpr uint32_t kPrimitiveW1 = 0xFFFDF6FB;
    const auto additiveList = [&] {
        plantTriangle();
        DisplayListBuilder list(GbiFamily::F3D);
        drawKit(list, kColorImage, 320, 240, kGrey)
            .pipeSync()
            .otherModes(kHigh, kLow)
            .combine(kPrimitiveW0, kPrimitiveW1)
            .primColor(0, 0, kPrim)
            .rdp(0x38, 0, kFogAlpha)  // fog colour: black, alpha 128
            .clearGeometryMode(0xFFFFFFFF)
            .viewport(kCamera + 128)
            .matrix(kCamera, true, true, false)
            .matrix(kCamera + 64, false, true, false)
            .vertex(kCamera + 144, 3, 0)
            .triangle(0, 1, 2);
        // The kit's textured rectangle, away from the pixels looked at.
        kitRectangle(list, 40, 40).fullSync().end();
        return list;
    };
    // The blender per 8-bit channel: (P x (A >> 3) + M x ((B >> 3) + 1)) >> 5.
    const uint32_t memory = expand5551(kGrey);
    uint32_t sum = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t p = (kPrim >> (24 - shift)) & 0xFF;
        const uint32_t m = (memory >> shift) & 0xFF;
        sum |= std::min((p * (kFogAlpha >> 3) + m * ((0xFF >> 3) + 1)) >> 5, 255u) << shift;
    }
    const auto to5551 = [](uint32_t rgba8) {
        return uint16_t(((rgba8 & 0xFF) >> 3) << 11 | ((rgba8 >> 8 & 0xFF) >> 3) << 6 | ((rgba8 >> 16 & 0xFF) >> 3) << 1 | 1);
    };

    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    gbi->run(additiveList());
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();
    const TargetPixels drawn = sharedTargetPixels();
    ASSERT_FALSE(drawn.pixels.empty());
    const auto at = [&](uint32_t x, uint32_t y) { return drawn.at(x, y); };
    EXPECT_TRUE(closeColor(at(160, 120), sum, 1)) << std::hex << at(160, 120) << " vs " << sum;
    EXPECT_TRUE(closeColor(at(10, 10), memory, 1)) << std::hex << at(10, 10);

    rig.teardown();
    gbi = std::make_unique<prism_test::GbiFixture>();
    gbi->useFamily(Prism::kGbiF3D);
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    gbi->run(additiveList());
    EXPECT_EQ(rig.game->framesRenderedToRAM, 1u);
    EXPECT_TRUE(close5551(ramPixel(kColorImage, 320, 160, 120), to5551(sum)))
        << std::hex << ramPixel(kColorImage, 320, 160, 120) << " vs " << to5551(sum);
    EXPECT_TRUE(close5551(ramPixel(kColorImage, 320, 10, 10), kGrey)) << std::hex << ramPixel(kColorImage, 320, 10, 10);
}

// Render to RAM renders each pair once, in the call whose range it falls in: two images new
// in the frame each want their own submission, so the first call ends at pair 0 and renders
// nothing, the next renders pair 0 and the last pair 1. Pair 0 blends a triangle over the
// CPU's picture, so a second render of it would add the triangle twice.
TEST_F(FrameRenderingTest, RenderToRamRendersEachPairOnceOverItsCalls) {
    constexpr uint16_t kGrey = (8 << 11) | (8 << 6) | (8 << 1) | 1;
    constexpr uint32_t kPrim = 0x408020FF;
    constexpr uint32_t kFogAlpha = 0x80;
    constexpr uint32_t kOther = 0x380000;
    // One cycle, RGB dither off; force blend with P = colour in, A = fog alpha, M = memory
    // colour, B = 1 in both blender cycles; G_CC_PRIMITIVE in both cycles.
    constexpr uint32_t kHigh = 3u << 6;
    constexpr uint32_t kLow = (0u << 30) | (1u << 26) | (1u << 22) | (2u << 18) | (0u << 28) | (1u << 24) |
                              (1u << 20) | (2u << 16) | (1u << 14);
    gbi->emulator.renderToRAM = true;
    gbi->emulator.copyWithGPU = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    for (uint32_t i = 0; i < 320 * 240; i++) {
        gbi->setN64Byte(kColorImage + 2 * i, uint8_t(kGrey >> 8));
        gbi->setN64Byte(kColorImage + 2 * i + 1, uint8_t(kGrey));
    }
    plantTriangle();
    DisplayListBuilder list(GbiFamily::F3D);
    list.colorImage(0, 2, 320, kColorImage)
        .scissor(0, 0, 0, 320 << 2, 240 << 2)
        .otherModes(kHigh, kLow)
        .combine(0xFCFFFFFF, 0xFFFDF6FB)
        .primColor(0, 0, kPrim)
        .rdp(0x38, 0, kFogAlpha)  // fog colour: black, alpha 128
        .clearGeometryMode(0xFFFFFFFF)
        .viewport(kCamera + 128)
        .matrix(kCamera, true, true, false)
        .matrix(kCamera + 64, false, true, false)
        .vertex(kCamera + 144, 3, 0)
        .triangle(0, 1, 2)
        .pipeSync();
    drawKit(list, kOther, 160, 120, 0xF801).fullSync().end();
    gbi->run(list);
    ASSERT_EQ(gbi->state->workloadIdCounter, 1u);
    EXPECT_EQ(rig.game->pairSubmissions, 3u);
    // Neither image has depth: both draw with the one depth target, grown to 320 x 240 by the
    // first; the smaller image's colour target keeps its own size.
    ASSERT_NE(gbi->state->sharedDepthTarget, nullptr);
    EXPECT_EQ(gbi->state->sharedDepthTarget->width, 320u);
    // Its rows are the larger image's drawn rows, as its colour target's are.
    const Prism::RenderTarget* first = gbi->state->renderTargetStore.get(
        Prism::RenderTargetKey(kColorImage, 320, 2, Prism::RenderTarget::kColorKind));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 320u);
    EXPECT_EQ(gbi->state->sharedDepthTarget->height, first->height);
    const Prism::RenderTarget* other = gbi->state->renderTargetStore.get(
        Prism::RenderTargetKey(kOther, 160, 2, Prism::RenderTarget::kColorKind));
    EXPECT_EQ(other->width, 160u);
    EXPECT_EQ(other->height, 120u);

    // The blender per 8-bit channel: (P x (A >> 3) + M x ((B >> 3) + 1)) >> 5, once.
    const uint32_t memory = expand5551(kGrey);
    uint16_t once = 1;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t p = (kPrim >> (24 - shift)) & 0xFF;
        const uint32_t m = (memory >> shift) & 0xFF;
        const uint32_t sum = std::min((p * (kFogAlpha >> 3) + m * ((0xFF >> 3) + 1)) >> 5, 255u);
        once |= uint16_t((sum >> 3) << (11 - 5 * (shift / 8)));
    }
    EXPECT_TRUE(close5551(ramPixel(kColorImage, 320, 160, 120), once))
        << std::hex << ramPixel(kColorImage, 320, 160, 120) << " vs " << once;
    EXPECT_EQ(ramPixel(kColorImage, 320, 10, 10) & 0xFFFE, kGrey & 0xFFFE);
    EXPECT_EQ(ramPixel(kOther, 160, 10, 10) & 0xFFFE, 0xF800);
}

// Two images drawing against one depth image of the same width: the second, 16 rows high,
// finds the depth target already 240 rows high from the first, and its colour target is made
// as large as that target, not only as its own rows.
TEST_F(FrameRenderingTest, RenderToRamSizesAPairsTargetsByItsDepthTargetToo) {
    constexpr uint32_t kOther = 0x380000;
    constexpr uint32_t kPrimitiveW0 = 0xFCFFFFFF;  // G_CC_PRIMITIVE
    constexpr uint32_t kPrimitiveW1 = 0xFFFDF6FB;
    gbi->emulator.renderToRAM = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    DisplayListBuilder list(GbiFamily::F3D);
    // Each image: a fill, then a rectangle over its rows that tests and writes depth.
    auto depthDrawn = [&](uint32_t image, uint32_t rows) {
        drawKit(list, image, 320, rows, 0x0001)
            .pipeSync()
            .otherModes(3u << 6, (1u << 2) | (1u << 4) | (1u << 5))  // z source primitive, compare, update
            .combine(kPrimitiveW0, kPrimitiveW1)
            .rdp(0x2E, 0, 0x4000u << 16)
            .primColor(0, 0, 0xFF0000FF)
            .texRect(0, 0, 32 << 2, rows << 2, 0, 0, 0, 1024, 1024)
            .pipeSync();
    };
    depthDrawn(kColorImage, 240);
    depthDrawn(kOther, 16);
    list.fullSync().end();
    gbi->run(list);
    ASSERT_EQ(rig.game->framesRenderedToRAM, 1u);
    Prism::RenderTargetStore& targets = gbi->state->renderTargetStore;
    const Prism::RenderTarget* depth =
        targets.get(Prism::RenderTargetKey(0x340000, 320, 2, Prism::RenderTarget::kDepthKind));
    EXPECT_EQ(depth->width, 320u);
    EXPECT_EQ(depth->height, 240u);
    const Prism::RenderTarget* first =
        targets.get(Prism::RenderTargetKey(kColorImage, 320, 2, Prism::RenderTarget::kColorKind));
    EXPECT_EQ(first->width, 320u);
    EXPECT_EQ(first->height, 240u);
    const Prism::RenderTarget* other =
        targets.get(Prism::RenderTargetKey(kOther, 320, 2, Prism::RenderTarget::kColorKind));
    EXPECT_EQ(other->width, 320u);
    EXPECT_EQ(other->height, 240u);
}

// A target resized a second time within the frame, by a tile copy, takes its pair's depth
// target with it: the depth image Z, 240 rows drawn, is then cleared as a colour image of 16
// rows over a depth image of its own, and a later pair loads a texture from Z. The copy
// grows Z's colour target to Z's 240 rows, and the depth target under it grows to match
// (a framebuffer's attachments are one size).
TEST_F(FrameRenderingTest, RenderToRamGrowsADepthTargetWithItsColourTargetAgain) {
    constexpr uint32_t kPrimitiveW0 = 0xFCFFFFFF;  // G_CC_PRIMITIVE
    constexpr uint32_t kPrimitiveW1 = 0xFFFDF6FB;
    constexpr uint32_t kZ = 0x340000;
    constexpr uint32_t kClearDepth = 0x3C0000;
    constexpr uint32_t kDepthModes = (1u << 2) | (1u << 4) | (1u << 5);  // z source primitive, compare, update
    gbi->emulator.renderToRAM = true;
    gbi->emulator.copyWithGPU = true;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    DisplayListBuilder list(GbiFamily::F3D);
    const auto depthDrawn = [&](DisplayListBuilder& l, uint32_t rows) -> DisplayListBuilder& {
        return l.pipeSync()
            .otherModes(3u << 6, kDepthModes)
            .combine(kPrimitiveW0, kPrimitiveW1)
            .rdp(0x2E, 0, 0x4000u << 16)
            .primColor(0, 0, 0xFF0000FF)
            .texRect(0, 0, 32 << 2, rows << 2, 0, 0, 0, 1024, 1024)
            .pipeSync();
    };
    // Drawn with Z as its depth image: 240 rows.
    depthDrawn(drawKit(list, kColorImage, 320, 240, 0x0001), 240);
    // Z as the colour image, 16 rows, over a depth image of its own.
    depthDrawn(drawKit(list, kZ, 320, 16, 0xFFFC).depthImage(kClearDepth), 16);
    // A texture from Z's first rows, into the first image.
    list.colorImage(0, 2, 320, kColorImage)
        .depthImage(kZ)
        .pipeSync()
        .otherModes(0x000000, 0)
        .combine(kDecalW0, kDecalW1)
        .textureImage(0, 2, 320, kZ)
        .tile(7, 0, 2, 10, 0)
        .loadTile(7, 0, 0, 39 << 2, 7 << 2)
        .tile(0, 0, 2, 10, 0)
        .tileSize(0, 0, 0, 39 << 2, 7 << 2)
        .texRect(0, 0, 40 << 2, 8 << 2, 0, 0, 0, 1024, 1024)
        .fullSync()
        .end();
    gbi->run(list);
    ASSERT_EQ(rig.game->framesRenderedToRAM, 1u);
    Prism::RenderTargetStore& targets = gbi->state->renderTargetStore;
    const Prism::RenderTarget* zColor = targets.get(Prism::RenderTargetKey(kZ, 320, 2, Prism::RenderTarget::kColorKind));
    const Prism::RenderTarget* clearDepth =
        targets.get(Prism::RenderTargetKey(kClearDepth, 320, 2, Prism::RenderTarget::kDepthKind));
    ASSERT_NE(zColor, nullptr);
    ASSERT_NE(clearDepth, nullptr);
    EXPECT_EQ(zColor->height, 240u);
    EXPECT_EQ(clearDepth->width, zColor->width);
    EXPECT_EQ(clearDepth->height, zColor->height);
}

// A pair gets a depth target when it compares depth alone or writes it alone; a pair that
// does neither gets none.
TEST_F(FrameRenderingTest, APairThatComparesOrWritesDepthAloneGetsADepthTarget) {
    constexpr uint32_t kPrimitiveW0 = 0xFCFFFFFF;  // G_CC_PRIMITIVE
    constexpr uint32_t kPrimitiveW1 = 0xFFFDF6FB;
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    struct Row {
        uint32_t image, depth;
        uint32_t modeL;  // z source primitive, then compare (bit 4) and update (bit 5)
        bool depthTarget;
    };
    const Row rows[] = {{kColorImage, 0x340000, (1u << 2) | (1u << 4), true},
                        {0x380000, 0x390000, (1u << 2) | (1u << 5), true},
                        {0x3A0000, 0x3B0000, 1u << 2, false}};
    DisplayListBuilder list(GbiFamily::F3D);
    for (const Row& row : rows) {
        drawKit(list, row.image, 320, 16, 0x0001)
            .depthImage(row.depth)
            .pipeSync()
            .otherModes(3u << 6, row.modeL)
            .combine(kPrimitiveW0, kPrimitiveW1)
            .rdp(0x2E, 0, 0x4000u << 16)
            .primColor(0, 0, 0xFF0000FF)
            .texRect(0, 0, 32 << 2, 16 << 2, 0, 0, 0, 1024, 1024)
            .pipeSync();
    }
    list.fullSync().end();
    gbi->run(list);
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();
    ASSERT_EQ(rig.frameRenderer.framesRendered.load(), 1u);
    const Prism::RenderTargetStore& targets = rig.shared.renderTargetStore;
    for (const Row& row : rows) {
        const Prism::RenderTargetKey key(row.depth, 320, 2, Prism::RenderTarget::kDepthKind);
        EXPECT_EQ(targets.targets.count(key.hash()), row.depthTarget ? 1u : 0u) << std::hex << row.depth;
    }
}

// A texture loaded from an image drawn earlier in the frame is served by a tile copy: a
// 40 x 40 16-bit image (one colour, its last column another) sampled one to one by a
// rectangle 48 texels wide with S clamped reads every texel from the copy, the last one at
// texel 39 and again where the clamp holds it, never the copy texture's padding.
TEST_F(FrameRenderingTest, TileCopySampledTexelForTexel) {
    constexpr uint32_t kSource = 0x300000;
    constexpr uint32_t kDest = 0x310000;
    constexpr uint16_t kGreen = 0x07C1;
    constexpr uint16_t kBlue = 0x003F;
    constexpr uint16_t kRed = 0xF801;
    gbi->emulator.renderToRAM = false;
    gbi->emulator.copyWithGPU = true;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    DisplayListBuilder list(GbiFamily::F3D);
    drawKit(list, kSource, 40, 40, kGreen)
        .pipeSync()
        .fillColor(uint32_t(kBlue) << 16 | kBlue)
        .fillRect(39 << 2, 0, 39 << 2, 39 << 2)
        .pipeSync();
    drawKit(list, kDest, 64, 48, kRed)
        .pipeSync()
        .otherModes(3u << 6, 0)  // one cycle, RGB dither off
        .combine(kDecalW0, kDecalW1)
        .textureImage(0, 2, 40, kSource)
        .tile(7, 0, 2, 10, 0)
        .loadTile(7, 0, 0, 39 << 2, 39 << 2)
        .tile(0, 0, 2, 10, 0, 2)  // S clamped
        .tileSize(0, 0, 0, 39 << 2, 39 << 2)
        .texRect(0, 0, 48 << 2, 40 << 2, 0, 0, 0, 1024, 1024)
        .fullSync()
        .end();
    gbi->run(list);
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();

    Prism::RenderTarget* target = rig.sharedColorTarget(kDest, 64, 2);
    ASSERT_FALSE(target->isEmpty());
    const std::vector<uint32_t> pixels =
        readTexture<uint32_t>(target->texture.get(), target->width, target->height, rhi::RenderFormat::R8G8B8A8_UNORM);
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[size_t(y) * target->width + x]; };
    for (uint32_t y : {0u, 20u, 39u}) {
        for (uint32_t x = 0; x < 48; x++) {
            const uint32_t expected = expand5551(x < 39 ? kGreen : kBlue);
            EXPECT_TRUE(closeColor(at(x, y), expected, 1))
                << x << "," << y << ": " << std::hex << at(x, y) << " vs " << expected;
        }
        EXPECT_TRUE(closeColor(at(50, y), expand5551(kRed), 1)) << y << ": " << std::hex << at(50, y);
    }
}

// A frame that draws nothing and only loads a texture from the picture the frame before it
// drew: its one pair holds only that tile copy, which the workload thread still makes, from
// that picture.
TEST_F(FrameRenderingTest, ATileCopyInAPairThatDrawsNothingIsMade) {
    constexpr uint32_t kSource = 0x300000;
    constexpr uint32_t kDest = 0x310000;
    constexpr uint16_t kGreen = 0x07C1;
    gbi->emulator.renderToRAM = false;
    gbi->emulator.copyWithGPU = true;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    DisplayListBuilder first(GbiFamily::F3D);
    drawKit(first, kSource, 40, 40, kGreen).fullSync().end();
    gbi->run(first);
    DisplayListBuilder second(GbiFamily::F3D);
    second.colorImage(0, 2, 64, kDest)
        .otherModes(0x000000, 0)
        .combine(kDecalW0, kDecalW1)
        .textureImage(0, 2, 40, kSource)
        .tile(7, 0, 2, 10, 0)
        .loadTile(7, 0, 0, 39 << 2, 39 << 2)
        .fullSync()
        .end();
    gbi->run(second, 0x180000);
    rig.queue->waitForWorkloadId(2);
    rig.queue->syncWithThread();

    Prism::WorkloadQueue& queue = *rig.queue;
    const Prism::Workload& w = *queue.ring.workloads[queue.matchStates[queue.currentMatching].workloadIndices[0]];
    ASSERT_EQ(w.workloadId, 2u);
    ASSERT_EQ(w.pairCount, 1u);
    ASSERT_TRUE(w.framebufferPairs[0].drawColorArea.isEmpty());
    ASSERT_EQ(w.framebufferPairs[0].beforeOperations.size(), 1u);
    const uint64_t tileId = w.framebufferPairs[0].beforeOperations[0].tileId;

    std::lock_guard lock(rig.shared.renderTargetMutex);
    const auto found = rig.shared.framebufferStore.tileCopies.find(tileId);
    ASSERT_NE(found, rig.shared.framebufferStore.tileCopies.end());
    const Prism::TileCopy& copy = found->second;
    ASSERT_NE(copy.texture, nullptr);
    EXPECT_EQ(copy.address, kSource);
    EXPECT_EQ(copy.width, 40u);
    EXPECT_EQ(copy.height, 40u);
    const std::vector<uint32_t> texels = readTexture<uint32_t>(copy.texture.get(), copy.textureWidth,
                                                               copy.textureHeight, rhi::RenderFormat::R8G8B8A8_UNORM);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {39u, 39u}, {20u, 10u}}) {
        const uint32_t texel = texels[size_t(y) * copy.textureWidth + x];
        EXPECT_TRUE(closeColor(texel, expand5551(kGreen), 1)) << x << "," << y << ": " << std::hex << texel;
    }
}

// The title's pattern: textures come and go from frame to frame. A texture drawn in the
// first frame only is evicted from the cache and deleted while the workload thread keeps
// drawing another one: the texture arrays the draws bind never hold the deleted texture (the
// validation layer fails the test otherwise), and the texture still in use keeps its texels.
TEST_F(FrameRenderingTest, AnEvictedTextureLeavesTheDrawnArrays) {
    constexpr uint32_t kSecondTexture = 0x410000;
    constexpr uint16_t kSecondTexel = 0x07C1;  // opaque green
    for (uint32_t i = 0; i < 64; i++) {
        gbi->setN64Byte(kSecondTexture + 2 * i, uint8_t(kSecondTexel >> 8));
        gbi->setN64Byte(kSecondTexture + 2 * i + 1, uint8_t(kSecondTexel));
    }
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    const auto frame = [&](bool withFirst) {
        DisplayListBuilder list(GbiFamily::F3D);
        drawKit(list, kColorImage, 320, 240, 0xF801);
        if (withFirst) {
            kitRectangle(list, 40, 40);
        }
        kitRectangle(list, 60, 40, kSecondTexture).fullSync().end();
        gbi->run(list);
        rig.queue->waitForWorkloadId(gbi->state->workloadIdCounter);
        rig.queue->syncWithThread();
    };
    frame(true);
    ASSERT_EQ(cachedTextureCount(), 2u);
    for (uint32_t i = 0; i < 16 && cachedTextureCount() == 2u; i++) {
        frame(false);
    }
    ASSERT_EQ(cachedTextureCount(), 1u) << "the first texture was never evicted";
    // Frames after the deletion draw with the arrays again.
    frame(false);
    frame(false);

    const TargetPixels drawn = sharedTargetPixels();
    ASSERT_FALSE(drawn.pixels.empty());
    const auto at = [&](uint32_t x, uint32_t y) { return drawn.at(x, y); };
    EXPECT_TRUE(closeColor(at(63, 43), expand5551(kSecondTexel), 1)) << std::hex << at(63, 43);
    EXPECT_TRUE(closeColor(at(43, 43), expand5551(0xF801), 1)) << std::hex << at(43, 43);
}

// More textures than the texture arrays of a device without descriptor indexing hold (8):
// a first frame caches 32 textures, so the second frame's 40, each a solid colour of its
// own on a rectangle of its own, sit in cache slots 32 to 71 and need more than one array.
// Every rectangle shows its own texture's colour, drawn on the workload thread and rendered
// to RAM on the game side.
TEST_F(FrameRenderingTest, EveryDrawSamplesItsOwnTextureWhateverTheArraySize) {
    constexpr uint32_t kEarlier = 32;
    constexpr uint32_t kDrawn = 40;
    constexpr uint32_t kTextures = 0x500000;
    constexpr uint16_t kBlack = 0x0001;
    // Colours that differ by four steps in red or green (and in blue past 64).
    const auto colourOf = [](uint32_t i) {
        const uint32_t r = 4 * (i % 8) + 2, g = 4 * (i / 8 % 8) + 2, b = 4 * (i / 64) + 2;
        return uint16_t(r << 11 | g << 6 | b << 1 | 1);
    };
    const auto textureAt = [&](uint32_t i) { return kTextures + 0x100 * i; };
    const auto rectangleAt = [](uint32_t k) { return std::pair{16 + 24 * (k % 10), 16 + 24 * (k / 10)}; };
    const auto texturedList = [&](uint32_t first, uint32_t count) {
        DisplayListBuilder list(GbiFamily::F3D);
        drawKit(list, kColorImage, 320, 240, kBlack);
        for (uint32_t k = 0; k < count; k++) {
            const auto [x, y] = rectangleAt(k);
            kitRectangle(list, x, y, textureAt(first + k));
        }
        list.fullSync().end();
        return list;
    };
    const auto plantTextures = [&] {
        for (uint32_t i = 0; i < kEarlier + kDrawn; i++) {
            for (uint32_t t = 0; t < 64; t++) {
                gbi->setN64Byte(textureAt(i) + 2 * t, uint8_t(colourOf(i) >> 8));
                gbi->setN64Byte(textureAt(i) + 2 * t + 1, uint8_t(colourOf(i)));
            }
        }
    };

    for (const bool toRam : {false, true}) {
        SCOPED_TRACE(toRam ? "rendered to RAM" : "workload thread");
        if (toRam) {
            rig.teardown();
            gbi = std::make_unique<prism_test::GbiFixture>();
            gbi->useFamily(Prism::kGbiF3D);
        }
        plantTextures();
        gbi->emulator.renderToRAM = toRam;
        gbi->emulator.postBlendNoise = false;
        rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, !toRam);
        gbi->run(texturedList(0, kEarlier));
        gbi->run(texturedList(kEarlier, kDrawn), 0x180000);
        if (!toRam) {
            rig.queue->waitForWorkloadId(gbi->state->workloadIdCounter);
            rig.queue->syncWithThread();
        }
        ASSERT_EQ(cachedTextureCount(), size_t(kEarlier + kDrawn));

        const TargetPixels drawn = toRam ? TargetPixels{} : sharedTargetPixels();
        ASSERT_TRUE(toRam || !drawn.pixels.empty());
        for (uint32_t k = 0; k < kDrawn; k++) {
            const auto [x, y] = rectangleAt(k);
            const uint16_t expected = colourOf(kEarlier + k);
            for (const auto& [dx, dy] : {std::pair{1u, 1u}, {4u, 4u}, {6u, 6u}}) {
                if (toRam) {
                    const uint16_t pixel = ramPixel(kColorImage, 320, x + dx, y + dy);
                    EXPECT_TRUE(close5551(pixel, expected)) << "rectangle " << k << ": " << std::hex << pixel
                                                            << " vs " << expected;
                } else {
                    const uint32_t pixel = drawn.at(x + dx, y + dy);
                    EXPECT_TRUE(closeColor(pixel, expand5551(expected), 1))
                        << "rectangle " << k << ": " << std::hex << pixel << " vs " << expand5551(expected);
                }
            }
        }
    }
}

// Rendered to RAM without GPU copies, each pair is its own submission: a rectangle drawn
// into a second image without changing any tile state samples the tiles of the first
// image's last rectangle, which the first submission bound in a texture group of its own.
// It still shows that texture's colour.
TEST_F(FrameRenderingTest, APairSharingTheTilesOfAnEarlierPairPastTheArraysSamplesTheirTexture) {
    constexpr uint32_t kTextures = 0x500000;
    constexpr uint32_t kSecondImage = 0x380000;
    constexpr uint32_t kCount = 72;  // 32 cached by the first frame, 40 drawn by the second
    const auto colourOf = [](uint32_t i) {
        return uint16_t((4 * (i % 8) + 2) << 11 | (4 * (i / 8 % 8) + 2) << 6 | (4 * (i / 64) + 2) << 1 | 1);
    };
    for (uint32_t i = 0; i < kCount; i++) {
        for (uint32_t t = 0; t < 64; t++) {
            gbi->setN64Byte(kTextures + 0x100 * i + 2 * t, uint8_t(colourOf(i) >> 8));
            gbi->setN64Byte(kTextures + 0x100 * i + 2 * t + 1, uint8_t(colourOf(i)));
        }
    }
    gbi->emulator.renderToRAM = true;
    gbi->emulator.copyWithGPU = false;
    gbi->emulator.postBlendNoise = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, false);
    const auto rectangles = [&](DisplayListBuilder& list, uint32_t first, uint32_t last) {
        drawKit(list, kColorImage, 320, 240, 0x0001);
        for (uint32_t i = first; i < last; i++) {
            kitRectangle(list, 8 * (i - first) % 320, 16 * ((8 * (i - first)) / 320), kTextures + 0x100 * i);
        }
    };
    DisplayListBuilder earlier(GbiFamily::F3D);
    rectangles(earlier, 0, 32);
    gbi->run(earlier.fullSync().end());
    DisplayListBuilder list(GbiFamily::F3D);
    rectangles(list, 32, kCount);
    list.pipeSync()
        .colorImage(0, 2, 32, kSecondImage)
        .scissor(0, 0, 0, 32 << 2, 16 << 2)
        .texRect(4 << 2, 4 << 2, 12 << 2, 12 << 2, 0, 0, 0, 1024, 1024)
        .fullSync()
        .end();
    gbi->run(list, 0x180000);
    EXPECT_EQ(rig.game->pairSubmissions, 3u);
    for (const auto& [x, y] : {std::pair{5u, 5u}, {8u, 8u}, {11u, 11u}}) {
        const uint16_t pixel = ramPixel(kSecondImage, 32, x, y);
        EXPECT_TRUE(close5551(pixel, colourOf(kCount - 1))) << x << "," << y << ": " << std::hex << pixel << " vs "
                                                            << colourOf(kCount - 1);
    }
}

// A tile copy sampled in one frame, then every render target and tile copy dropped (as a
// window resize does): the next frame, which samples nothing, binds arrays that no longer
// hold the dropped copy's texture.
TEST_F(FrameRenderingTest, ADroppedTileCopyLeavesTheDrawnArrays) {
    constexpr uint32_t kSource = 0x300000;
    constexpr uint32_t kDest = 0x310000;
    gbi->emulator.renderToRAM = false;
    gbi->emulator.copyWithGPU = true;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    DisplayListBuilder copying(GbiFamily::F3D);
    drawKit(copying, kSource, 40, 40, 0x07C1).pipeSync();
    drawKit(copying, kDest, 64, 48, 0xF801)
        .pipeSync()
        .otherModes(3u << 6, 0)
        .combine(kDecalW0, kDecalW1)
        .textureImage(0, 2, 40, kSource)
        .tile(7, 0, 2, 10, 0)
        .loadTile(7, 0, 0, 39 << 2, 39 << 2)
        .tile(0, 0, 2, 10, 0)
        .tileSize(0, 0, 0, 39 << 2, 39 << 2)
        .texRect(0, 0, 40 << 2, 40 << 2, 0, 0, 0, 1024, 1024)
        .fullSync()
        .end();
    gbi->run(copying);
    rig.queue->waitForWorkloadId(gbi->state->workloadIdCounter);
    rig.queue->syncWithThread();
    ASSERT_FALSE(rig.shared.framebufferStore.tileCopies.empty());
    {
        std::lock_guard lock(rig.shared.mutex);
        rig.shared.rebuildRenderTargets = true;
    }

    plantTriangle();
    DisplayListBuilder shaded(GbiFamily::F3D);
    shadedTriangle(drawKit(shaded, kColorImage, 320, 240, 0xF801));
    gbi->run(shaded);
    rig.queue->waitForWorkloadId(gbi->state->workloadIdCounter);
    rig.queue->syncWithThread();
    EXPECT_TRUE(rig.shared.framebufferStore.tileCopies.empty());
    EXPECT_EQ(rig.frameRenderer.passesRecorded.load(), 3u);
}

// Rectangles drawn with the primitive as the depth source (G_ZS_PRIM, depth compare and
// update) over a depth image cleared to the far plane: each takes the primitive depth set
// before it, so a nearer one covers a farther one whatever their order.
TEST_F(FrameRenderingTest, RectanglesTakeThePrimitiveDepth) {
    constexpr uint32_t kDepthImage = 0x340000;  // the depth image drawKit sets
    constexpr uint16_t kGrey = (8 << 11) | (8 << 6) | (8 << 1) | 1;
    constexpr uint32_t kPrimitiveW0 = 0xFCFFFFFF;  // G_CC_PRIMITIVE
    constexpr uint32_t kPrimitiveW1 = 0xFFFDF6FB;
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    DisplayListBuilder list(GbiFamily::F3D);
    list.colorImage(0, 2, 64, kDepthImage)
        .scissor(0, 0, 0, 64 << 2, 32 << 2)
        .otherModes(0x300000, 0)
        .fillColor(0xFFFCFFFC)
        .fillRect(0, 0, 63 << 2, 31 << 2)
        .pipeSync();
    drawKit(list, kColorImage, 64, 32, kGrey)
        .pipeSync()
        .otherModes(3u << 6, (1u << 2) | (1u << 4) | (1u << 5))  // z source primitive, compare, update
        .combine(kPrimitiveW0, kPrimitiveW1);
    struct Rect {
        uint32_t left, right;
        uint16_t depth;  // 15-bit primitive depth
        uint32_t rgba;
    };
    const Rect rects[] = {{0, 32, 0x4000, 0xFF0000FF}, {16, 48, 0x5999, 0x00FF00FF}, {24, 40, 0x2666, 0x0000FFFF}};
    for (const Rect& r : rects) {
        list.pipeSync()
            .rdp(0x2E, 0, uint32_t(r.depth) << 16)  // set primitive depth, delta 0
            .primColor(0, 0, r.rgba)
            .texRect(r.left << 2, 0, r.right << 2, 32 << 2, 0, 0, 0, 1024, 1024);
    }
    // The kit's textured rectangle, away from the pixels looked at; then a fill into a corner
    // of the depth image, drawn as colour again.
    kitRectangle(list, 50, 20)
        .pipeSync()
        .colorImage(0, 2, 64, kDepthImage)
        .otherModes(0x300000, 0)
        .fillColor(0x07C107C1)
        .fillRect(60 << 2, 30 << 2, 63 << 2, 31 << 2)
        .fullSync()
        .end();
    gbi->run(list);
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();

    Prism::RenderTarget* target = rig.sharedColorTarget(kColorImage, 64, 2);
    ASSERT_FALSE(target->isEmpty());
    const std::vector<uint32_t> pixels =
        readTexture<uint32_t>(target->texture.get(), target->width, target->height, rhi::RenderFormat::R8G8B8A8_UNORM);
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[size_t(y) * target->width + x]; };
    // Red alone, red over the farther green, blue nearest of all, green alone, the fill.
    const struct {
        uint32_t x;
        uint32_t expected;
    } columns[] = {{8, 0xFF0000FFu}, {20, 0xFF0000FFu}, {28, 0xFFFF0000u}, {36, 0xFFFF0000u},
                   {44, 0xFF00FF00u}, {56, expand5551(kGrey)}};
    for (const auto& c : columns) {
        for (uint32_t y : {2u, 16u, 29u}) {
            EXPECT_TRUE(closeColor(at(c.x, y), c.expected, 1))
                << c.x << "," << y << ": " << std::hex << at(c.x, y) << " vs " << c.expected;
        }
    }

    // Drawn as colour after the rectangles' depth, the depth image starts from the depth they
    // left as 16-bit words: nearer is smaller, the far plane beyond them is 0xFFFF; the fill
    // draws over it.
    Prism::RenderTarget* depthAsColor = rig.sharedColorTarget(kDepthImage, 64, 2);
    ASSERT_FALSE(depthAsColor->isEmpty());
    const std::vector<uint32_t> depthPixels = readTexture<uint32_t>(
        depthAsColor->texture.get(), depthAsColor->width, depthAsColor->height, rhi::RenderFormat::R8G8B8A8_UNORM);
    const auto wordAt = [&](uint32_t x, uint32_t y) {
        const uint32_t p = depthPixels[size_t(y) * depthAsColor->width + x];
        return uint32_t(((p & 0xFF) >> 3) << 11 | ((p >> 8 & 0xFF) >> 3) << 6 | ((p >> 16 & 0xFF) >> 3) << 1 | p >> 31);
    };
    EXPECT_LT(wordAt(28, 16), wordAt(8, 16));  // blue's depth 0x2666, then red's 0x4000
    EXPECT_LT(wordAt(8, 16), wordAt(44, 16));  // green's 0x5999
    EXPECT_LT(wordAt(44, 16), 0xFFFFu);
    EXPECT_EQ(wordAt(56, 16), 0xFFFFu);
    EXPECT_EQ(wordAt(62, 31) & 0xFFFE, 0x07C0u);
}

// A depth image drawn as colour again takes the depth over the pixels its last pair touched.
// A rectangle with quarter-pixel edges (1.25, 1.25) - (4.75, 2.75) draws columns 2-4 of row
// 2 into the depth; the copy rounds the touched area's right and bottom edges up (and its left
// and top down), so column 4 and row 2 come back whole, and the pixels right of and below the
// area keep the colour the image had before it was used as depth.
TEST_F(FrameRenderingTest, ADepthImageDrawnAsColourTakesTheDepthOverTheWholePixelsTouched) {
    constexpr uint32_t kDepthImage = 0x350000;
    constexpr uint32_t kOther = 0x360000;
    constexpr uint32_t kPrimitiveW0 = 0xFCFFFFFF;  // G_CC_PRIMITIVE
    constexpr uint32_t kPrimitiveW1 = 0xFFFDF6FB;
    constexpr uint16_t kBackground = 0xFFFC;  // far, read as depth
    constexpr uint16_t kGreen = 0x07C1;
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    DisplayListBuilder list(GbiFamily::F3D);
    list.colorImage(0, 2, 16, kDepthImage)
        .scissor(0, 0, 0, 16 << 2, 8 << 2)
        .otherModes(0, 0)
        .combine(kPrimitiveW0, kPrimitiveW1)
        .primColor(0, 0, 0xFFFFF000)
        .texRect(0, 0, 16 << 2, 8 << 2, 0, 0, 0, 1024, 1024)
        .pipeSync()
        .colorImage(0, 2, 16, kOther)
        .depthImage(kDepthImage)
        .otherModes(3u << 6, (1u << 2) | (1u << 4) | (1u << 5))  // z source primitive, compare, update
        .combine(kPrimitiveW0, kPrimitiveW1)
        .rdp(0x2E, 0, 0x4000u << 16)
        .primColor(0, 0, 0xFF0000FF)
        .texRect(5, 5, 19, 11, 0, 0, 0, 1024, 1024)
        .pipeSync()
        .colorImage(0, 2, 16, kDepthImage)
        .otherModes(0x300000, 0)
        .fillColor(uint32_t(kGreen) << 16 | kGreen)
        .fillRect(14 << 2, 6 << 2, 15 << 2, 7 << 2)
        .fullSync()
        .end();
    gbi->run(list);
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();

    Prism::RenderTarget* target = rig.sharedColorTarget(kDepthImage, 16, 2);
    ASSERT_NE(target, nullptr);
    ASSERT_FALSE(target->isEmpty());
    const std::vector<uint32_t> pixels =
        readTexture<uint32_t>(target->texture.get(), target->width, target->height, rhi::RenderFormat::R8G8B8A8_UNORM);
    const auto wordAt = [&](uint32_t x, uint32_t y) {
        const uint32_t p = pixels[size_t(y) * target->width + x];
        return uint32_t(((p & 0xFF) >> 3) << 11 | ((p >> 8 & 0xFF) >> 3) << 6 | ((p >> 16 & 0xFF) >> 3) << 1 | p >> 31);
    };
    // The colour the first pair drew, 0xFFFC (the primitive colour's blue 0xF0 is 30 of 31),
    // and the rectangle's depth, nearer.
    const uint32_t background = wordAt(10, 5) & 0xFFFE;
    EXPECT_EQ(background, uint32_t(kBackground & 0xFFFE));
    const uint32_t depth = wordAt(2, 2);
    EXPECT_LT(depth, background);
    for (uint32_t x = 2; x <= 4; x++) {
        EXPECT_EQ(wordAt(x, 2), depth) << x;
    }
    for (uint32_t i = 0; i <= 5; i++) {
        EXPECT_EQ(wordAt(5, i) & 0xFFFE, background) << "column 5, row " << i;
        EXPECT_EQ(wordAt(i, 3) & 0xFFFE, background) << "row 3, column " << i;
        EXPECT_EQ(wordAt(i, 0) & 0xFFFE, background) << "row 0, column " << i;
        EXPECT_EQ(wordAt(0, i) & 0xFFFE, background) << "column 0, row " << i;
    }
    EXPECT_EQ(wordAt(15, 7) & 0xFFFE, uint32_t(kGreen & 0xFFFE));
}

// A depth target that grows for a taller frame starts again from a depth clear: the frame
// before's nearer rectangle is gone, and a farther one draws over all of the new frame's rows.
TEST_F(FrameRenderingTest, AGrownDepthTargetStartsFromAClear) {
    constexpr uint32_t kPrimitiveW0 = 0xFCFFFFFF;  // G_CC_PRIMITIVE
    constexpr uint32_t kPrimitiveW1 = 0xFFFDF6FB;
    constexpr uint16_t kGrey = (8 << 11) | (8 << 6) | (8 << 1) | 1;
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    auto frame = [&](uint32_t height, uint16_t depth, uint32_t rgba) {
        DisplayListBuilder list(GbiFamily::F3D);
        drawKit(list, kColorImage, 64, height, kGrey)
            .pipeSync()
            .otherModes(3u << 6, (1u << 2) | (1u << 4) | (1u << 5))  // z source primitive, compare, update
            .combine(kPrimitiveW0, kPrimitiveW1)
            .rdp(0x2E, 0, uint32_t(depth) << 16)
            .primColor(0, 0, rgba)
            .texRect(0, 0, 32 << 2, height << 2, 0, 0, 0, 1024, 1024)
            .fullSync()
            .end();
        gbi->run(list);
        rig.queue->waitForWorkloadId(gbi->state->workloadIdCounter);
        rig.queue->syncWithThread();
    };
    frame(16, 0x2000, 0xFF0000FF);
    frame(32, 0x6000, 0x00FF00FF);
    Prism::RenderTarget* target = rig.sharedColorTarget(kColorImage, 64, 2);
    ASSERT_GE(target->height, 32u);
    const std::vector<uint32_t> pixels =
        readTexture<uint32_t>(target->texture.get(), target->width, target->height, rhi::RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t y : {2u, 14u, 20u, 30u}) {
        const uint32_t at = pixels[size_t(y) * target->width + 16];
        EXPECT_TRUE(closeColor(at, 0xFF00FF00u, 1)) << y << ": " << std::hex << at;
    }
    // The depth image drawKit sets is a framebuffer of 16-bit words, 64 wide and 32 high.
    const Prism::Framebuffer* depthImage = rig.shared.framebufferStore.find(0x340000);
    ASSERT_NE(depthImage, nullptr);
    EXPECT_EQ(depthImage->siz, 2);
    EXPECT_TRUE(depthImage->usedAsDepth);
    EXPECT_EQ(depthImage->width, 64u);
    EXPECT_EQ(depthImage->addressEnd, 0x340000u + 64u * 2u * 32u);
}

// The selection screen's pair of lists, frame after frame: a list drawing two pictures from
// one palette, then a raw list whose first draw is a fill (the pictures' textured combiner
// still set) before it loads its own palette and a 64 x 48 colour-index texture larger than
// TMEM holds beside a palette. Each texture is taken from TMEM as it stands at its own draw:
// the fire keeps its palette in every frame, and the fill resolves no texture.
TEST_F(FrameRenderingTest, EachFrameResolvesTexturesFromItsOwnLoads) {
    constexpr uint32_t kFirePalette = 0x420000;
    constexpr uint32_t kFireTexture = 0x421000;
    constexpr uint32_t kPicturePalette = 0x430000;
    constexpr uint32_t kPictureTexture = 0x431000;
    constexpr uint16_t kRed = 0xF801;
    constexpr uint16_t kBlue = 0x003F;
    constexpr uint8_t kIndex = 200;  // past the palette entries the fire's block load overwrites
    for (uint32_t i = 0; i < 256; i++) {
        gbi->setN64Byte(kFirePalette + 2 * i, uint8_t(kRed >> 8));
        gbi->setN64Byte(kFirePalette + 2 * i + 1, uint8_t(kRed));
        gbi->setN64Byte(kPicturePalette + 2 * i, uint8_t(kBlue >> 8));
        gbi->setN64Byte(kPicturePalette + 2 * i + 1, uint8_t(kBlue));
    }
    for (uint32_t i = 0; i < 64 * 48; i++) {
        gbi->setN64Byte(kFireTexture + i, kIndex);
    }
    for (uint32_t i = 0; i < 64; i++) {
        gbi->setN64Byte(kPictureTexture + i, kIndex);
    }
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    // One cycle, RGB dither off, an RGBA16 palette.
    constexpr uint32_t kPaletteModes = 0x80C0;
    const auto loadPalette = [](DisplayListBuilder& list, uint32_t address) -> DisplayListBuilder& {
        return list.pipeSync()
            .textureImage(0, 2, 1, address)
            .tile(7, 0, 0, 0, 0x100)
            .rdp(0x30, 0, 7u << 24 | (255u << 2) << 12)  // 256 entries
            .pipeSync();
    };
    DisplayListBuilder fire(GbiFamily::Rdp);
    fire.pipeSync()
        .colorImage(0, 2, 320, kColorImage)
        .scissor(0, 0, 0, 320 << 2, 240 << 2)
        .otherModes(0x300000, 0)
        .fillColor(0x00010001)
        .fillRect(0, 0, 319 << 2, 239 << 2);
    loadPalette(fire, kFirePalette)
        .textureImage(2, 2, 1, kFireTexture)
        .rdp(0x35, 2u << 21 | 2u << 19, 7u << 24 | 6u << 14 | 6u << 4)  // 16-bit load tile
        .rdp(0x33, 0, 7u << 24 | 1535u << 12 | 0x100)                    // 3072 bytes
        .pipeSync()
        .rdp(0x35, 2u << 21 | 1u << 19 | 8u << 9, 6u << 14 | 6u << 4)  // CI8, 64 bytes a row
        .tileSize(0, 0, 0, 63 << 2, 47 << 2)
        .otherModes(kPaletteModes, 0)
        .combine(kDecalW0, kDecalW1)
        .texRect(0, 100 << 2, 64 << 2, 148 << 2, 0, 0, 0, 1024, 1024)
        .fullSync();
    DisplayListBuilder pictures(GbiFamily::F3D);
    loadPalette(pictures, kPicturePalette).otherModes(kPaletteModes, 0).combine(kDecalW0, kDecalW1);
    for (uint32_t x : {200u, 220u}) {
        pictures.pipeSync()
            .textureImage(2, 1, 8, kPictureTexture)
            .tile(7, 2, 1, 1, 0)
            .loadTile(7, 0, 0, 7 << 2, 7 << 2)
            .pipeSync()
            .tile(0, 2, 1, 1, 0)
            .tileSize(0, 0, 0, 7 << 2, 7 << 2)
            .texRect(x << 2, 100 << 2, (x + 8) << 2, 108 << 2, 0, 0, 0, 1024, 1024);
    }
    pictures.fullSync().end();

    for (int frame = 0; frame < 2; frame++) {
        gbi->runRaw(fire);
        rig.queue->waitForWorkloadId(gbi->state->workloadIdCounter);
        rig.queue->syncWithThread();
        {
            // The fill's draw has no texture of its own.
            Prism::Workload& w = *rig.queue->workloads[(gbi->state->workloadIdCounter - 1) % rig.queue->workloads.size()];
            ASSERT_EQ(w.framebufferPairs[0].projectionCount, 1u);
            const Prism::Projection& projection = w.framebufferPairs[0].projections[0];
            ASSERT_EQ(projection.drawCount, 2u);
            EXPECT_EQ(projection.drawCalls[0].drawCall.tileCount, 0u) << frame;
            EXPECT_EQ(w.drawCallTiles.size(), 1u) << frame;
        }
        Prism::RenderTarget* target = rig.sharedColorTarget(kColorImage, 320, 2);
        ASSERT_FALSE(target->isEmpty());
        std::vector<uint32_t> pixels = readTexture<uint32_t>(target->texture.get(), target->width, target->height,
                                                             rhi::RenderFormat::R8G8B8A8_UNORM);
        for (const auto& [x, y] : {std::pair{2u, 102u}, {40u, 120u}, {63u, 147u}}) {
            const uint32_t pixel = pixels[size_t(y) * target->width + x];
            EXPECT_TRUE(closeColor(pixel, expand5551(kRed), 1)) << frame << " " << x << "," << y << ": " << std::hex << pixel;
        }
        gbi->run(pictures, 0x180000);
        rig.queue->waitForWorkloadId(gbi->state->workloadIdCounter);
        rig.queue->syncWithThread();
        pixels = readTexture<uint32_t>(target->texture.get(), target->width, target->height,
                                       rhi::RenderFormat::R8G8B8A8_UNORM);
        for (uint32_t x : {204u, 224u}) {
            const uint32_t pixel = pixels[size_t(104) * target->width + x];
            EXPECT_TRUE(closeColor(pixel, expand5551(kBlue), 1)) << frame << " " << x << ": " << std::hex << pixel;
        }
    }
}

// A frame whose first draw changes no state samples what the previous frame left in TMEM
// with the previous frame's tile; the frame's later loads reach only the draws after them.
// The first interpolated picture: the matching paired a tile of the workload with one of the
// workload before it, whose own match state was never matched (rendered without a refresh
// target). The tile family still blends it, and the tile buffer the draws read holds the
// blended coordinates: the previous ones plus a quarter of the way to the current ones.
TEST_F(FrameRenderingTest, AFirstInterpolatedPictureBlendsTheTilesTheMatchingPaired) {
    MatchedWorkload run;
    ASSERT_NO_FATAL_FAILURE(runMatchedWorkload(run));
    Prism::WorkloadQueue& queue = *rig.queue;
    Prism::WorkloadMatchState& current = *run.current;
    Prism::WorkloadMatchState& previous = *run.previous;
    const uint32_t index = run.index;
    Prism::Workload& w = *queue.ring.workloads[index];
    ASSERT_FALSE(w.rdpTiles.empty());
    ASSERT_NE(w.buffers[Prism::Workload::kRDPTiles].gpuBuffer, nullptr);
    ASSERT_EQ(previous.matched, 0);

    // What the matching records for a tile that moved 8 texels right and 4 down.
    const Prism::interop::RDPTile plain = w.rdpTiles[0];
    current.matched = 1;
    Prism::WorkloadInterpolation& slot = current.slots[index];
    slot.valid = 1;
    slot.previousWorkloadIndex = index;
    slot.tiles.assign(w.rdpTiles.size(), Prism::TileInterpolation());
    slot.tiles[0].matched = 1;
    const float back[4] = {plain.uls - 8.0f, plain.ult - 4.0f, plain.lrs - 8.0f, plain.lrt - 4.0f};
    std::copy(std::begin(back), std::end(back), slot.tiles[0].back);

    Prism::WorkloadParams params;
    Prism::WorkloadFrame frame;
    frame.matchState = &current;
    frame.previousMatchState = &previous;
    frame.params = &params;
    frame.workload = &w;
    frame.workloadIndex = index;
    frame.frameWeight = 0.25f;
    frame.priorWeight = 0.0f;
    frame.tileUploadsNeeded = true;
    rig.frameRenderer.renderWorkloadFrame(queue, frame);

    const float expected[4] = {plain.uls - 6.0f, plain.ult - 3.0f, plain.lrs - 6.0f, plain.lrt - 3.0f};
    const std::vector<Prism::interop::RDPTile> uploaded = readBuffer<Prism::interop::RDPTile>(
        w.buffers[Prism::Workload::kRDPTiles].gpuBuffer.get(), w.rdpTiles.size());
    EXPECT_FLOAT_EQ(uploaded[0].uls, expected[0]);
    ASSERT_EQ(w.interpolatedRDPTiles.size(), w.rdpTiles.size());
    const Prism::interop::RDPTile* blended[] = {&uploaded[0], &w.interpolatedRDPTiles[0]};
    for (const Prism::interop::RDPTile* tile : blended) {
        EXPECT_FLOAT_EQ(tile->uls, expected[0]);
        EXPECT_FLOAT_EQ(tile->ult, expected[1]);
        EXPECT_FLOAT_EQ(tile->lrs, expected[2]);
        EXPECT_FLOAT_EQ(tile->lrt, expected[3]);
        EXPECT_EQ(tile->masks, plain.masks);
        EXPECT_EQ(tile->address, plain.address);
    }
}

// The second upload thread carries what the frame matching queued: a picture the matching
// flagged records its copies; one it did not flag leaves them queued.
TEST_F(FrameRenderingTest, TheMatchingsUploadsAreCopiedWhenItFlaggedThem) {
    MatchedWorkload run;
    ASSERT_NO_FATAL_FAILURE(runMatchedWorkload(run));
    Prism::WorkloadQueue& queue = *rig.queue;
    Prism::WorkloadMatchState& current = *run.current;
    Prism::WorkloadMatchState& previous = *run.previous;
    const uint32_t index = run.index;
    Prism::Workload& w = *queue.ring.workloads[index];

    const std::vector<uint32_t> words = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    Prism::BufferPair matched;
    std::vector<Prism::BufferUploadThread::Upload> jobs(1);
    jobs[0].data = words.data();
    jobs[0].end = words.size();
    jobs[0].stride = sizeof(uint32_t);
    jobs[0].bufferFlags = rhi::RenderBufferFlag::STORAGE;
    jobs[0].pair = &matched;
    rig.workloadThreads[1]->submit(rig.workloadWorker.get(), jobs);
    rig.workloadThreads[1]->waitForCompletion();
    ASSERT_NE(matched.gpuBuffer, nullptr);

    Prism::WorkloadParams params;
    Prism::WorkloadFrame frame;
    frame.matchState = &current;
    frame.previousMatchState = &previous;
    frame.params = &params;
    frame.workload = &w;
    frame.workloadIndex = index;
    frame.frameWeight = 1.0f;
    rig.frameRenderer.renderWorkloadFrame(queue, frame);
    EXPECT_NE(readBuffer<uint32_t>(matched.gpuBuffer.get(), words.size()), words) << "not flagged";
    frame.matchingUploadsPending = true;
    rig.frameRenderer.renderWorkloadFrame(queue, frame);
    EXPECT_EQ(readBuffer<uint32_t>(matched.gpuBuffer.get(), words.size()), words) << "flagged";
}

// The same workload drawn again after an interpolated picture (the queue draws a workload
// once for each picture shown between two game frames): each picture runs both vertex passes
// over all of its vertices at its own weights, and the workload's output counts hold what they
// wrote.
TEST_F(FrameRenderingTest, EachInterpolatedPictureRunsBothVertexPassesOverEveryVertex) {
    MatchedWorkload run;
    ASSERT_NO_FATAL_FAILURE(runMatchedWorkload(run));
    Prism::WorkloadQueue& queue = *rig.queue;
    Prism::WorkloadMatchState& current = *run.current;
    Prism::WorkloadMatchState& previous = *run.previous;
    const uint32_t index = run.index;
    Prism::Workload& w = *queue.ring.workloads[index];
    const uint32_t vertices = w.vertexCount();
    ASSERT_GT(vertices, 0u);
    previous.matched = 1;

    Prism::WorkloadParams params;
    Prism::WorkloadFrame frame;
    frame.matchState = &current;
    frame.previousMatchState = &previous;
    frame.params = &params;
    frame.workload = &w;
    frame.workloadIndex = index;
    for (const float weight : {0.25f, 0.75f}) {
        SCOPED_TRACE(weight);
        frame.frameWeight = weight;
        frame.priorWeight = 1.0f - weight;
        rig.frameRenderer.renderWorkloadFrame(queue, frame);
        const auto expectAllVertices = [&](const auto& constants, const char* pass) {
            EXPECT_EQ(constants.vertexStart, 0u) << pass;
            EXPECT_EQ(constants.vertexCount, vertices) << pass;
            EXPECT_FLOAT_EQ(constants.curFrameWeight, weight) << pass;
            EXPECT_FLOAT_EQ(constants.prevFrameWeight, 1.0f - weight) << pass;
        };
        expectAllVertices(queue.rspProcessStage->processConstants, "screen");
        expectAllVertices(queue.workloadComputeStage->worldConstants, "world");
        for (const uint32_t output : {Prism::Workload::kScreenPositions, Prism::Workload::kScreenColors,
                                      Prism::Workload::kWorldPositions, Prism::Workload::kWorldNormals,
                                      Prism::Workload::kWorldMotion}) {
            EXPECT_EQ(w.outputBuffers[output].used, uint64_t(vertices) * 16) << output;
        }
        EXPECT_EQ(w.outputBuffers[Prism::Workload::kScreenTexcoords].used, uint64_t(vertices) * 8);
    }
}

TEST_F(FrameRenderingTest, AFrameOpeningWithoutStateChangesDrawsWithItsOwnTiles) {
    constexpr uint32_t kGreenTexture = 0x410000;
    constexpr uint32_t kBlueTexture = 0x411000;
    constexpr uint16_t kGreen = 0x07C1;
    constexpr uint16_t kBlue = 0x003F;
    for (uint32_t i = 0; i < 64; i++) {
        gbi->setN64Byte(kGreenTexture + 2 * i, uint8_t(kGreen >> 8));
        gbi->setN64Byte(kGreenTexture + 2 * i + 1, uint8_t(kGreen));
        gbi->setN64Byte(kBlueTexture + 2 * i, uint8_t(kBlue >> 8));
        gbi->setN64Byte(kBlueTexture + 2 * i + 1, uint8_t(kBlue));
    }
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    DisplayListBuilder first(GbiFamily::F3D);
    drawKit(first, kColorImage, 320, 240, 0xF801);
    kitRectangle(first, 40, 40);
    kitRectangle(first, 60, 40, kGreenTexture).fullSync().end();
    gbi->run(first);
    // The same tile, combiner and modes: the green texture is still in TMEM.
    DisplayListBuilder second(GbiFamily::F3D);
    second.pipeSync().texRect(80 << 2, 40 << 2, 88 << 2, 48 << 2, 0, 0, 0, 1024, 1024);
    kitRectangle(second, 100, 40, kBlueTexture).fullSync().end();
    gbi->run(second, 0x180000);
    rig.queue->waitForWorkloadId(gbi->state->workloadIdCounter);
    rig.queue->syncWithThread();

    const TargetPixels drawn = sharedTargetPixels();
    ASSERT_FALSE(drawn.pixels.empty());
    const auto at = [&](uint32_t x, uint32_t y) { return drawn.at(x, y); };
    EXPECT_TRUE(closeColor(at(63, 43), expand5551(kGreen), 1)) << std::hex << at(63, 43);
    EXPECT_TRUE(closeColor(at(83, 43), expand5551(kGreen), 1)) << std::hex << at(83, 43);
    EXPECT_TRUE(closeColor(at(103, 43), expand5551(kBlue), 1)) << std::hex << at(103, 43);
}

// The arenas' sky list as a raw RDP list (header, upper band, haze fill, full sync) for a
// pitch and a cloud scroll (si, ti), word for word as the list builder writes it, with the
// colours of the sky test below: haze (10, 20, 30), primitive (0, 0, 255), top sky
// (255, 0, 0, 255), horizon sky (255, 255, 0, 255), the cloud image at 0x803A4200.
struct SkyBand {
    std::vector<uint32_t> words;
    int32_t rows = 0;
    int32_t wTop = 0;
    int32_t wStep = 0;
};
SkyBand skyList(float pitch, uint32_t si, uint32_t ti) {
    SkyBand band;
    int32_t tc, hz;
    if (pitch > 270.0f) {
        const float u = 360.0f - pitch;
        tc = int32_t(u * -7.0f);
        band.wTop = int32_t(379.0f * u + 9900.0f);
        band.wStep = int32_t((6.0f * u) / 10.0f + -67.0f);
        hz = int32_t(-(72.0f * u) / 10.0f) + 2;
    } else {
        tc = int32_t(pitch * 7.0f);
        band.wTop = int32_t(9900.0f - 454.0f * pitch);
        band.wStep = int32_t(-67.0f - (6.0f * pitch) / 10.0f);
        hz = int32_t((72.0f * pitch) / 10.0f) + 2;
    }
    band.rows = hz < 147 ? 147 - hz : 0;
    const int32_t top[4] = {255, 0, 0, 255};
    const int32_t horizon[4] = {255, 255, 0, 255};
    int32_t step[4];
    for (int i = 0; i < 4; i++) {
        step[i] = band.rows > 0 ? ((horizon[i] - top[i]) * 0x10000) / band.rows : 0;
    }
    const auto pair16 = [](int32_t hi, int32_t lo) { return uint32_t(hi) << 16 | (uint32_t(lo) & 0xFFFF); };
    const uint32_t horizonRow = uint32_t(4 * band.rows);
    band.words = {0xE7000000, 0, 0xED000000, 0x005003C0, 0x3B000000, 0x0A141E00, 0x3A000000, 0x0000FF00,
                  0xFF10013F, kColorImage, 0xFC40FE0B, 0x35FDF978, 0x2F182C80, 0x0F0A4000, 0xFD900000, 0x803A4200,
                  0xF5900000, 0x06018060, 0xF3000000, 0x067FF100, 0xF5881000, 0x07018060,
                  0xF2000000 | ((si + 2) & 0xFFF) << 12 | ((ti + 2) & 0xFFF), 0x070FE0FE};
    if (band.rows > 0) {
        const uint32_t triangle[40] = {
            0x0E870000 | (horizonRow & 0x1FFC), (horizonRow & 0x1FFF) << 16, 0, 0, 0, 0, 0x013F0000, 0,
            pair16(top[0], top[1]), pair16(top[2], top[3]), 0, 0, 0, 0, 0, 0,
            pair16(step[0] >> 16, step[1] >> 16), pair16(step[2] >> 16, step[3] >> 16), 0, 0,
            pair16(step[0], step[1]), pair16(step[2], step[3]), 0, 0,
            0xFF600000 | (uint32_t(tc) & 0xFFFF), (uint32_t(band.wTop) & 0xFFFF) << 16, 0x00010000, 0, 0, 0, 0, 0,
            1, (uint32_t(band.wStep) & 0xFFFF) << 16, 0, 0, 0, 0, 0, 0};
        band.words.insert(band.words.end(), std::begin(triangle), std::end(triangle));
        band.words.insert(band.words.end(), {0xE7000000, 0});
    }
    band.words.insert(band.words.end(), {0x2F302C80, 0, 0xF7000000, 0x08860886, 0xF64FC3BC,
                                         (uint32_t(band.rows) & 0x3FF) << 2, 0xE9000000, 0});
    return band;
}

// The sky band of the arenas' sky list: one shaded, textured perspective triangle from x 0
// to 319 whose S starts at -160 and steps 1 a column, over a 64 x 64 intensity image that
// wraps at mask 6 from ULS = the scroll + 2 (past a scroll of 252 ULS lies beyond LRS). In
// every frame of both pitch branches and of scrolls across [0, 256), every column of every
// band row (0 to 318: the band's right edge lies on x = 319) is drawn, and shows the cloud
// column that S / W and the wrap pick: the image is 255 in its columns 0 to 31 and 0 in 32
// to 63, so the combiner gives the gradient's red (255, g, 0) or the primitive blue
// (0, 0, 255). Attributes are sampled at the pixel's whole coordinates; pixels within 1.5
// texels of a change of column value are left out (the bilinear filter blends them).
TEST_F(FrameRenderingTest, TheSkyBandDrawsEveryColumnWithTheWrappedClouds) {
    constexpr uint32_t kClouds = 0x3A4200;
    for (uint32_t i = 0; i < 4096; i++) {
        gbi->setN64Byte(kClouds + i, (i % 64) < 32 ? 255 : 0);
    }
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    struct Case {
        float pitch;
        uint32_t scroll;
        int32_t rows;  // band rows, by hand
    };
    const Case cases[] = {
        {0.0f, 0, 145},    {0.0f, 253, 145},  {10.0f, 127, 73}, {20.0f, 255, 1},   {20.0f, 1, 1},
        {350.0f, 128, 217}, {350.0f, 254, 217}, {340.0f, 252, 289}, {300.0f, 64, 577},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " scroll " << c.scroll);
        const SkyBand sky = skyList(c.pitch, c.scroll, 0);
        ASSERT_EQ(sky.rows, c.rows);
        // The frame starts black, so a column the band leaves out shows.
        DisplayListBuilder list(GbiFamily::Rdp);
        list.raw(0xFF10013F, kColorImage)
            .raw(0xED000000, 0x005003C0)
            .raw(0x2F302C80, 0)
            .raw(0xF7000000, 0)
            .raw(0xF64FC3BC, 0)
            .raw(0xE7000000, 0);
        for (size_t i = 0; i < sky.words.size(); i += 2) {
            list.raw(sky.words[i], sky.words[i + 1]);
        }
        gbi->runRaw(list);
        rig.queue->waitForWorkloadId(gbi->state->workloadIdCounter);
        rig.queue->syncWithThread();
        const TargetPixels drawn = sharedTargetPixels();
        ASSERT_FALSE(drawn.pixels.empty());
        const double uls = double(c.scroll + 2) / 4.0;
        uint32_t missing = 0, wrong = 0, judged = 0;
        for (int32_t y = 0; y < std::min(c.rows, 240); y++) {
            const double w = double(sky.wTop + sky.wStep * y);
            for (int32_t x = 0; x < 319; x++) {
                const uint32_t pixel = drawn.at(x, y);
                const int red = int(pixel & 0xFF), blue = int(pixel >> 16 & 0xFF);
                if (red + blue < 160) {
                    if (missing++ < 5) ADD_FAILURE() << "column " << x << " row " << y << " not drawn: " << std::hex << pixel;
                    continue;
                }
                const double s = 1024.0 * double(x - 160) / w - uls;
                const double inHalf = s - 32.0 * std::floor(s / 32.0);
                if (inHalf < 1.5 || inHalf > 30.5) {
                    continue;
                }
                judged++;
                const bool bright = s - 64.0 * std::floor(s / 64.0) < 32.0;
                const bool shownBright = red > 128 && blue < 128;
                const bool shownDark = blue > 128 && red < 128;
                if (bright ? !shownBright : !shownDark) {
                    if (wrong++ < 5) ADD_FAILURE() << "column " << x << " row " << y << " at S " << s << ": " << std::hex << pixel;
                }
            }
        }
        EXPECT_EQ(missing, 0u);
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(judged, uint32_t(std::min(c.rows, 240)) * 200u);
    }
}

// The device's functions for what a frame makes, each refusing while `gRefusing` is set (as
// a device out of memory does) and reaching the driver otherwise.
std::atomic<bool> gRefusing{false};
std::atomic<int> gRefusals{0};
rhi::VulkanDeviceFunctions gDriver;
VkResult VKAPI_CALL refuseImage(VkDevice d, const VkImageCreateInfo* i, const VkAllocationCallbacks* a, VkImage* o) {
    if (gRefusing.load()) {
        gRefusals++;
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return gDriver.vkCreateImage(d, i, a, o);
}
VkResult VKAPI_CALL refuseImageView(VkDevice d, const VkImageViewCreateInfo* i, const VkAllocationCallbacks* a,
                                    VkImageView* o) {
    if (gRefusing.load()) {
        gRefusals++;
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return gDriver.vkCreateImageView(d, i, a, o);
}
VkResult VKAPI_CALL refuseBuffer(VkDevice d, const VkBufferCreateInfo* i, const VkAllocationCallbacks* a,
                                 VkBuffer* o) {
    if (gRefusing.load()) {
        gRefusals++;
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return gDriver.vkCreateBuffer(d, i, a, o);
}
VkResult VKAPI_CALL refuseSets(VkDevice d, const VkDescriptorSetAllocateInfo* i, VkDescriptorSet* o) {
    if (gRefusing.load()) {
        gRefusals++;
        return VK_ERROR_OUT_OF_POOL_MEMORY;
    }
    return gDriver.vkAllocateDescriptorSets(d, i, o);
}
VkResult VKAPI_CALL refuseFramebuffer(VkDevice d, const VkFramebufferCreateInfo* i, const VkAllocationCallbacks* a,
                                      VkFramebuffer* o) {
    if (gRefusing.load()) {
        gRefusals++;
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return gDriver.vkCreateFramebuffer(d, i, a, o);
}

// A frame whose images, views, buffers, descriptor sets or framebuffers the device
// refuses ends its drawing there: one line says the frame was dropped and what was refused,
// after the driver's own line, nothing is drawn into the colour image, and no frame counts
// as rendered; nothing unmade is bound or recorded (the validation layer fails the test
// otherwise). Once the device answers again, the next frame is drawn whole.
TEST_F(FrameRenderingTest, AFrameWhoseResourcesTheDeviceRefusesIsDroppedAndTheNextIsDrawn) {
    struct Case {
        const char* what;
        void (*install)(rhi::VulkanDeviceFunctions&);
        const char* driverSaid;
    };
    const Case cases[] = {
        {"images", [](rhi::VulkanDeviceFunctions& fn) { fn.vkCreateImage = &refuseImage; },
         "vmaCreateImage failed with error code 0xFFFFFFFE."},
        {"image views", [](rhi::VulkanDeviceFunctions& fn) { fn.vkCreateImageView = &refuseImageView; },
         "vkCreateImageView failed with error code 0xFFFFFFFF."},
        {"buffers", [](rhi::VulkanDeviceFunctions& fn) { fn.vkCreateBuffer = &refuseBuffer; },
         "vmaCreateBuffer failed with error code 0xFFFFFFFE."},
        {"descriptor sets", [](rhi::VulkanDeviceFunctions& fn) { fn.vkAllocateDescriptorSets = &refuseSets; },
         "vkAllocateDescriptorSets failed with error code 0xC4642878."},
        {"framebuffers", [](rhi::VulkanDeviceFunctions& fn) { fn.vkCreateFramebuffer = &refuseFramebuffer; },
         "vkCreateFramebuffer failed with error code 0xFFFFFFFF."},
    };
    auto* vulkan = static_cast<rhi::VulkanDevice*>(device.get());
    gDriver = vulkan->fn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gbi->emulator.renderToRAM = false;
        // Put in place while no thread of the rig runs; it refuses only while gRefusing is set.
        c.install(vulkan->fn);
        rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
        rig.queue->syncWithThread();  // no warm-up: only the frame asks the device
        const uint64_t rendered = rig.frameRenderer.framesRendered.load();  // by the rows before
        gRefusals = 0;
        gRefusing = true;
        testing::internal::CaptureStderr();
        gbi->run(kitList());
        const uint64_t first = gbi->state->workloadIdCounter;
        rig.queue->waitForWorkloadId(first);
        rig.queue->syncWithThread();
        gRefusing = false;
        rig.textureCache->waitForGPUUploads();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_GT(gRefusals.load(), 0);
        EXPECT_NE(said.find(c.driverSaid), std::string::npos) << said;
        EXPECT_NE(said.find("A frame was dropped: the graphics device refused "), std::string::npos) << said;
        EXPECT_EQ(rig.queue->droppedFrameCount.load(), 1u);
        EXPECT_EQ(rig.frameRenderer.framesRendered.load(), rendered) << said;

        // The device answers again: the next frame is drawn, the fill in the image's corners.
        testing::internal::CaptureStderr();
        gbi->run(kitList());
        rig.queue->waitForWorkloadId(first + 1);
        rig.queue->syncWithThread();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(rig.queue->droppedFrameCount.load(), 1u);
        EXPECT_EQ(rig.frameRenderer.framesRendered.load(), rendered + 1);
        const TargetPixels drawn = sharedTargetPixels();
        ASSERT_FALSE(drawn.pixels.empty());
        const uint32_t red = expand5551(0xF801);
        for (const auto& [x, y] : {std::pair{0u, 0u}, {319u, 239u}, {100u, 200u}}) {
            EXPECT_TRUE(closeColor(drawn.at(x, y), red, 1)) << x << "," << y << ": " << std::hex << drawn.at(x, y);
        }
        rig.teardown();
        vulkan->fn = gDriver;
        makeGbi();
    }
}

}  // namespace
