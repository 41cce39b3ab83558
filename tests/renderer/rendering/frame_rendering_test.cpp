// Frames end to end on Mesa's software Vulkan driver (validation on): a kit display list
// decoded by the real driver, closed by the full sync into a workload, rendered by the
// workload thread into its colour target (read back), and with "Render to RAM" rendered on
// the game side and written back into RDRAM.
#include "../gbi/gbi_fixture.h"

#include "testkit/frame_rendering_rig.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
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

    void SetUp() override {
        ShaderLibraryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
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

    DisplayListBuilder kitList() {
        DisplayListBuilder list(GbiFamily::F3D);
        drawKit(list, kColorImage, 320, 240, 0xF801)
            .pipeSync()
            .otherModes(0x000000, 0)  // 1-cycle, no depth
            .combine(kDecalW0, kDecalW1)
            .textureImage(0, 2, 8, kTexture)
            .tile(7, 0, 2, 2, 0)
            .loadTile(7, 0, 0, 7 << 2, 7 << 2)
            .tile(0, 0, 2, 2, 0)
            .tileSize(0, 0, 0, 7 << 2, 7 << 2)
            .texRect(40 << 2, 40 << 2, 48 << 2, 48 << 2, 0, 0, 0, 1024, 1024)
            .fullSync()
            .end();
        return list;
    }
};

TEST_F(FrameRenderingTest, WorkloadThreadRendersTheKitListIntoItsTarget) {
    gbi->emulator.renderToRAM = false;
    rig.build(renderInterface.get(), device.get(), *gbi->state, gbi->driver, true);
    gbi->run(kitList());
    ASSERT_EQ(gbi->state->workloadIdCounter, 1u);
    rig.queue->waitForWorkloadId(1);
    rig.queue->syncWithThread();
    EXPECT_EQ(rig.frameRenderer.framesRendered.load(), 1u);
    EXPECT_EQ(rig.frameRenderer.passesRecorded.load(), 1u);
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
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            EXPECT_TRUE(closeColor(at(40 + x, 40 + y), expand5551(texel(x, y)), 1))
                << x << "," << y << ": " << std::hex << at(40 + x, 40 + y) << " vs " << expand5551(texel(x, y));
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
    // Nothing past the image's rows was written.
    EXPECT_EQ(ramPixel(kColorImage, 320, 0, 240), 0u);
}

}  // namespace
