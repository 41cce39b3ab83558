/*
 * Draws into, copies, resolves and downsamples render targets, and checks the outcome in two ways.
 * Some tests record on the fixture's worker between begin() and run(), then read the textures back
 * and compare pixels. Others give a local worker a logging command list and inspect the recorded
 * calls, with nothing submitted. The fixture owns the targets, the scratch image and the shader
 * libraries, and releases them before the device goes away. Clears leave opaque black or a depth
 * of 1.0, which is how untouched pixels are recognised.
 */
#include "testkit/call_log_command_list.h"
#include "prism/targets/render_target.h"
#include "prism/targets/render_target_store.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using Prism::CommandWorker;
using Prism::RenderTarget;
using rhi::RenderFormat;
namespace RenderTextureFlag = rhi::RenderTextureFlag;
using Rgba = std::array<uint8_t, 4>;

rhi::RenderMultisampling samples(uint32_t count) {
    rhi::RenderMultisampling multisampling;
    multisampling.sampleCount = count;
    return multisampling;
}

// An RGBA8 pixel that a 16-bit RGBA5551 word stands for exactly.
Rgba pixelOfWord(uint16_t word) {
    // Widens five bits to eight with rounding: 0 stays 0, 8 becomes 66 (65.8 rounded), 16 becomes
    // 132 and 31 becomes 255.
    auto channel = [](uint32_t q) { return uint8_t(std::lround(q * 255.0 / 31.0)); };
    // Red sits in bits 11 to 15, green in 6 to 10, blue in 1 to 5 and alpha in bit 0. The word 17
    // thus gives red 0, green 0, blue 66 and alpha 255.
    return {channel((word >> 11) & 31), channel((word >> 6) & 31), channel((word >> 1) & 31),
            uint8_t((word & 1) ? 255 : 0)};
}

void expectPixel(const Rgba& actual, const Rgba& expected, const std::string& where) {
    // Each channel may be off by one step, which leaves room for rounding on the way through the
    // GPU.
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(actual[i], expected[i], 1) << where << " channel " << i;
    }
}

// Holds what the tests share: a worker, a library for one sample, and lists that keep targets and
// the scratch image alive until the GPU has finished with them.
class RenderTargetTest : public prism_test::ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        worker = std::make_unique<CommandWorker>(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
        // Only the one-sample library is made for each test. The pointer multi stays null until a
        // test that needs multisample pipelines fills it.
        single = makeLibrary(false, 1);
    }
    void TearDown() override {
        // Scratch image and targets go before the libraries and the worker, and all of them before
        // the base teardown, because their resources come from its device.
        scratch.reset();
        targets.clear();
        single.reset();
        multi.reset();
        worker.reset();
        ShaderLibraryTest::TearDown();
    }

    RenderTarget* target(uint32_t kind, uint32_t width, uint32_t height, uint32_t sampleCount = 1) {
        // The address grows by one with each target, so no two targets of a test share one. The
        // vector holds owning pointers, so a target returned earlier stays valid when the vector
        // reallocates.
        targets.push_back(std::make_unique<RenderTarget>(0x80100000u + uint32_t(targets.size()), kind,
                                                         samples(sampleCount), false));
        RenderTarget* t = targets.back().get();
        t->resize(worker.get(), width, height);
        return t;
    }

    // Opens the worker's list for recording. Each begin() needs a matching run(), which closes the
    // list, submits it and waits, so textures may be read back or replaced right after run().
    void begin() { worker->commandList->begin(); }
    void run() {
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }

    // A scratch image of the given pixels (colour, or depth when `depth` is set) with a
    // change mask.
    void makeScratch(uint32_t width, uint32_t height, const void* texels, bool depth, const std::vector<uint8_t>& mask) {
        // Assigning here destroys the former scratch image, so commands that read it must have
        // completed. Tests that call this twice have a run() in between.
        scratch = std::make_unique<Prism::ScratchTexture>();
        scratch->id = 1;
        scratch->kind = depth ? 1 : 0;
        scratch->width = width;
        scratch->height = height;
        const uint32_t flags = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
        // Both formats take four bytes per texel, so one texel size serves colour and depth. The
        // mask takes one byte per pixel.
        scratch->texture = uploadTexture(width, height, depth ? RenderFormat::R32_FLOAT : RenderFormat::R8G8B8A8_UNORM,
                                         texels, 4, flags);
        scratch->byteTexture = uploadTexture(width, height, RenderFormat::R8_UINT, mask.data(), 1, flags);
        Prism::makeFramebufferChangesDrawDescriptorSet(scratch->readSet, device.get());
        rhi::RenderDescriptorSet* set = scratch->readSet.get();
        // The same texture goes into the colour and the depth slot whatever its kind, so neither
        // slot of the set is left unwritten.
        set->setTexture(scratch->readSet.gColor, scratch->texture.get(), rhi::RenderTextureLayout::SHADER_READ);
        set->setTexture(scratch->readSet.gDepth, scratch->texture.get(), rhi::RenderTextureLayout::SHADER_READ);
        set->setTexture(scratch->readSet.gBoolean, scratch->byteTexture.get(), rhi::RenderTextureLayout::SHADER_READ);
    }

    std::vector<Rgba> readColor(rhi::RenderTexture* texture, uint32_t width, uint32_t height) {
        return readTexture<Rgba>(texture, width, height, RenderFormat::R8G8B8A8_UNORM);
    }

    // A colour target holding `pixels` (written straight into its texture).
    void fill(RenderTarget* t, const std::vector<Rgba>& pixels) {
        // The buffer has to outlive the GPU copy. It is a local of this method, and
        // submitAndWait() returns before it is destroyed. The commands go on the fixture's own
        // list, not the worker's.
        auto upload = uploadBuffer(pixels.data(), pixels.size() * 4);
        commandList->begin();
        // The texture must be in the copy-destination layout before the copy writes to it.
        rhi::RenderTextureBarrier toCopy[] = {{t->texture.get(), rhi::RenderTextureLayout::COPY_DEST}};
        commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, toCopy, 1);
        // The rows are tightly packed at the target's current width, so `pixels` must hold width
        // times height entries.
        commandList->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(t->texture.get()),
                                       rhi::RenderTextureCopyLocation::PlacedFootprint(
                                           upload.get(), RenderFormat::R8G8B8A8_UNORM, t->width, t->height, 1, t->width));
        submitAndWait();
    }

    std::unique_ptr<CommandWorker> worker;
    std::unique_ptr<Prism::ShaderLibrary> single;
    std::unique_ptr<Prism::ShaderLibrary> multi;
    std::vector<std::unique_ptr<RenderTarget>> targets;
    std::unique_ptr<Prism::ScratchTexture> scratch;
};

TEST_F(RenderTargetTest, GrowsOnlyWhenAskedForMore) {
    RenderTarget t(0x80200000, RenderTarget::kColorKind, samples(1), false);
    EXPECT_TRUE(t.isEmpty());
    struct Step {
        uint32_t width, height;
        bool grows;
        uint32_t resultWidth, resultHeight;
        uint64_t generation;
    };
    // Each axis grows on its own and never shrinks. From 16 x 16, asking for 10 x 20 gives 16 x
    // 20, and asking for 17 x 1 then gives 17 x 20. The generation rises only on steps that grow,
    // so it ends at 3.
    const Step steps[] = {
        {16, 16, true, 16, 16, 1}, {10, 20, true, 16, 20, 2}, {16, 16, false, 16, 20, 2},
        {16, 20, false, 16, 20, 2}, {17, 1, true, 17, 20, 3},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(t.resize(worker.get(), s.width, s.height), s.grows) << s.width << " x " << s.height;
        EXPECT_EQ(t.width, s.resultWidth);
        EXPECT_EQ(t.height, s.resultHeight);
        EXPECT_EQ(t.generation, s.generation);
    }
    EXPECT_FALSE(t.isEmpty());
    EXPECT_EQ(t.format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(RenderTarget::colorBufferFormat(true), RenderFormat::R16G16B16A16_UNORM);

    // One sample: no resolved texture, and resolving leaves the target modified.
    EXPECT_EQ(t.resolvedTexture, nullptr);
    // With no resolved texture, the getters fall back to the target's own texture and view, so
    // callers need not ask about the sample count.
    EXPECT_EQ(t.getResolvedTexture(), t.texture.get());
    EXPECT_EQ(t.getResolvedTextureView(), t.textureView.get());
    t.markModified();
    begin();
    t.resolve(worker.get(), single.get());
    run();
    EXPECT_TRUE(t.modified);

    // Four samples do not give a depth target a resolved texture. A colour target with four
    // samples does get one, as the resolve test checks.
    RenderTarget depth(0x80200000, RenderTarget::kDepthKind, samples(4), false);
    depth.resize(worker.get(), 8, 8);
    EXPECT_EQ(depth.format, RenderFormat::D32_FLOAT);
    EXPECT_EQ(depth.resolvedTexture, nullptr);
}

TEST_F(RenderTargetTest, ClearsColourAndDepth) {
    RenderTarget* color = target(RenderTarget::kColorKind, 4, 4);
    RenderTarget* depth = target(RenderTarget::kDepthKind, 4, 4);
    begin();
    color->clearColor(worker.get());
    depth->clearDepth(worker.get());
    run();
    // The flag is kept on the CPU and set by the clear itself, for colour and depth alike.
    EXPECT_TRUE(color->modified);
    EXPECT_TRUE(depth->modified);
    for (const Rgba& pixel : readColor(color->texture.get(), 4, 4)) {
        EXPECT_EQ(pixel, (Rgba{0, 0, 0, 255}));
    }
    for (float value : readTexture<float>(depth->texture.get(), 4, 4, RenderFormat::D32_FLOAT)) {
        EXPECT_EQ(value, 1.0f);
    }
}

TEST_F(RenderTargetTest, CopiesColourIntoDepthAndBackOverARectangle) {
    constexpr uint32_t kSize = 8;
    RenderTarget* source = target(RenderTarget::kColorKind, kSize, kSize);
    RenderTarget* depth = target(RenderTarget::kDepthKind, kSize, kSize);
    RenderTarget* back = target(RenderTarget::kColorKind, kSize, kSize);
    std::vector<uint16_t> words(kSize * kSize);
    std::vector<Rgba> pixels(kSize * kSize);
    for (uint32_t i = 0; i < kSize * kSize; i++) {
        // Gives 64 different words, from 17 at i = 0 to 64970 at i = 63. None passes 65535, so
        // nothing wraps, and the alpha bit alternates from pixel to pixel.
        words[i] = uint16_t(i * 1031 + 17);
        pixels[i] = pixelOfWord(words[i]);
    }
    fill(source, pixels);

    begin();
    depth->clearDepth(worker.get());
    // This copy has to be recorded before the one into `back`, which reads the depth written here
    // within the same submission.
    depth->copyFromTarget(worker.get(), source, 0, 0, kSize, kSize, single.get());
    back->clearColor(worker.get());
    // The rectangle starts at (2, 3) and is 4 wide and 2 high, so it covers columns 2 to 5 and
    // rows 3 and 4.
    back->copyFromTarget(worker.get(), depth, 2, 3, 4, 2, single.get());
    run();

    const auto depths = readTexture<float>(depth->texture.get(), kSize, kSize, RenderFormat::D32_FLOAT);
    for (uint32_t i = 0; i < kSize * kSize; i++) {
        // Depth holds the 16-bit word as a fraction of 65535: the word 1048 at i = 1 becomes about
        // 0.01599. Neighbouring words lie about 0.000015 apart, so the tolerance still tells them
        // apart.
        EXPECT_NEAR(depths[i], words[i] / 65535.0f, 1e-6f) << i;
    }
    const auto copied = readColor(back->texture.get(), kSize, kSize);
    for (uint32_t y = 0; y < kSize; y++) {
        for (uint32_t x = 0; x < kSize; x++) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            // Outside the rectangle the cleared black must remain, so a copy that ignored its
            // bounds would fail here.
            expectPixel(copied[y * kSize + x], inside ? pixels[y * kSize + x] : Rgba{0, 0, 0, 255},
                        std::to_string(x) + "," + std::to_string(y));
        }
    }

    // A source of the same kind is not copied, colour or depth.
    RenderTarget* otherDepth = target(RenderTarget::kDepthKind, kSize, kSize);
    begin();
    // Pixel 0 of `source` is (0, 0, 66, 255), while `back` is still black there because the
    // earlier rectangle left it out. A copy that did take place would therefore show in blue.
    back->copyFromTarget(worker.get(), source, 0, 0, kSize, kSize, single.get());
    otherDepth->clearDepth(worker.get());
    otherDepth->copyFromTarget(worker.get(), depth, 0, 0, kSize, kSize, single.get());
    run();
    expectPixel(readColor(back->texture.get(), kSize, kSize)[0], {0, 0, 0, 255}, "same kind");
    const auto cleared = readTexture<float>(otherDepth->texture.get(), kSize, kSize, RenderFormat::D32_FLOAT);
    // All pixels being equal shows that nothing was drawn over the clear.
    EXPECT_EQ(cleared, std::vector<float>(kSize * kSize, cleared[0]));
    // The last pixel of the other depth target holds 64970 / 65535, about 0.9914, so a copied
    // value would differ from the clear value.
    EXPECT_NE(cleared[kSize * kSize - 1], depths[kSize * kSize - 1]);
}

// What one copy between kinds records, call by call: the pipeline follows the direction and
// the source's sample count (the multisample variant from 2 samples on), a depth target draws
// with its dummy colour attachment, and the rectangle is given in scaled pixels as it is.
TEST_F(RenderTargetTest, CopyBetweenKindsRecordsOneTriangleWithThePipelineOfTheSourceSamples) {
    multi = makeLibrary(false, 4);
    using Layout = rhi::RenderTextureLayout;
    struct Case {
        uint32_t kind;  // of the target copied into; the source is of the other kind
        uint32_t samples;
        const Prism::PipelineEntry* entry;
    };
    // The entries point into the library held by `multi`, so it must not be remade while the cases
    // run.
    const Case cases[] = {
        {RenderTarget::kColorKind, 1, &multi->renderTargetCopyDepthToColor},
        {RenderTarget::kColorKind, 2, &multi->renderTargetCopyDepthToColorMS},
        {RenderTarget::kColorKind, 4, &multi->renderTargetCopyDepthToColorMS},
        {RenderTarget::kDepthKind, 1, &multi->renderTargetCopyColorToDepth},
        {RenderTarget::kDepthKind, 2, &multi->renderTargetCopyColorToDepthMS},
        {RenderTarget::kDepthKind, 4, &multi->renderTargetCopyColorToDepthMS},
    };
    // Both pipelines must exist, otherwise the comparison with the recorded pipeline could succeed
    // with null on both sides.
    ASSERT_NE(multi->renderTargetCopyDepthToColorMS.pipeline, nullptr);
    ASSERT_NE(multi->renderTargetCopyColorToDepthMS.pipeline, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " from " + std::to_string(c.samples) + " samples");
        auto log = std::make_unique<prism_test::CallLogCommandList>();
        // The raw pointer is taken before ownership moves to the worker, and is valid for as long
        // as `logged` lives, to the end of this round.
        prism_test::CallLogCommandList* calls = log.get();
        CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
        // From here on, commands for this worker are only written to the log. Textures,
        // framebuffers and descriptor sets still come from the real device.
        logged.commandList = std::move(log);
        const uint32_t otherKind = c.kind == RenderTarget::kColorKind ? RenderTarget::kDepthKind : RenderTarget::kColorKind;
        // The device here makes no 2-sample images: such a source is made with 4 and then
        // reports 2, the count the copy goes by.
        const uint32_t made = c.samples == 2 ? 4 : c.samples;
        RenderTarget into(0x80300000, c.kind, samples(made), false);
        RenderTarget source(0x80310000, otherKind, samples(made), false);
        into.resize(&logged, 16, 12);
        source.resize(&logged, 16, 12);
        // Set after resize(), so the texture keeps the count it was made with and only the
        // reported count changes.
        source.multisampling.sampleCount = c.samples;

        into.copyFromTarget(&logged, &source, 2, 3, 4, 5, multi.get());

        // The whole sequence is compared, so the two resizes above, done on the same worker, must
        // have recorded nothing.
        const std::vector<std::string> expectedCalls = {
            "barriers",          "setFramebuffer",        "setViewports",     "setScissors",
            "setPipeline",       "setGraphicsPipelineLayout", "setGraphicsPushConstants",
            "setGraphicsDescriptorSet", "setVertexBuffers", "drawInstanced"};
        EXPECT_EQ(calls->calls, expectedCalls);
        EXPECT_TRUE(into.modified);
        ASSERT_EQ(calls->pipelines.size(), 1u);
        EXPECT_EQ(calls->pipelines[0], c.entry->pipeline.get());
        ASSERT_EQ(calls->graphicsLayouts.size(), 1u);
        EXPECT_EQ(calls->graphicsLayouts[0], c.entry->pipelineLayout.get());

        const bool intoDepth = c.kind == RenderTarget::kDepthKind;
        ASSERT_EQ(calls->barrierStages, std::vector<uint32_t>{rhi::RenderBarrierStage::GRAPHICS});
        // One barriers call covers every texture: the target and the source, plus the dummy colour
        // texture when copying into depth.
        ASSERT_EQ(calls->textureBarrierCounts, std::vector<uint32_t>{intoDepth ? 3u : 2u});
        EXPECT_EQ(calls->textureBarriers[0].texture, into.texture.get());
        EXPECT_EQ(calls->textureBarriers[0].layout, intoDepth ? Layout::DEPTH_WRITE : Layout::COLOR_WRITE);
        EXPECT_EQ(calls->textureBarriers[1].texture, source.texture.get());
        EXPECT_EQ(calls->textureBarriers[1].layout, Layout::SHADER_READ);
        if (intoDepth) {
            ASSERT_NE(into.dummyTexture, nullptr);
            EXPECT_EQ(calls->textureBarriers[2].texture, into.dummyTexture.get());
            EXPECT_EQ(calls->textureBarriers[2].layout, Layout::COLOR_WRITE);
        } else {
            EXPECT_EQ(into.dummyTexture, nullptr);
        }

        // The copy makes the framebuffer when it needs it. After resize() alone there is none, as
        // the same-kind cases below show.
        ASSERT_NE(into.framebuffer, nullptr);
        EXPECT_EQ(calls->framebuffers, std::vector<const rhi::RenderFramebuffer*>{into.framebuffer.get()});
        ASSERT_EQ(calls->viewports.size(), 1u);
        const rhi::RenderViewport& v = calls->viewports[0];
        EXPECT_EQ((std::array<float, 6>{v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth}),
                  (std::array<float, 6>{2, 3, 4, 5, 0, 1}));
        ASSERT_EQ(calls->scissors.size(), 1u);
        const rhi::RenderRect& r = calls->scissors[0];
        // The scissor holds edges where the viewport holds a size: x 2 plus width 4 gives right 6,
        // and y 3 plus height 5 gives bottom 8.
        EXPECT_EQ((std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}), (std::array<int32_t, 4>{2, 3, 6, 8}));
        ASSERT_NE(source.copySourceSet, nullptr);
        ASSERT_EQ(calls->graphicsSets.size(), 1u);
        // The descriptor set belongs to the source, which is the texture being read, and not to
        // the target drawn into.
        EXPECT_EQ(calls->graphicsSets[0].set, source.copySourceSet->get());
        EXPECT_EQ(calls->graphicsSets[0].index, 0u);
        ASSERT_EQ(calls->graphicsPushes.size(), 1u);
        EXPECT_EQ(calls->graphicsPushes[0].rangeIndex, 0u);
        ASSERT_EQ(calls->draws.size(), 1u);
        const auto& d = calls->draws[0];
        // Three vertices in one instance, with the viewport and scissor above limiting the
        // triangle to the rectangle.
        EXPECT_EQ((std::array<uint32_t, 4>{d.vertexCount, d.instanceCount, d.firstVertex, d.firstInstance}),
                  (std::array<uint32_t, 4>{3, 1, 0, 0}));
    }

    // A source of the same kind records nothing and leaves the target as it was.
    for (uint32_t kind : {RenderTarget::kColorKind, RenderTarget::kDepthKind}) {
        SCOPED_TRACE(kind);
        auto log = std::make_unique<prism_test::CallLogCommandList>();
        prism_test::CallLogCommandList* calls = log.get();
        CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
        logged.commandList = std::move(log);
        RenderTarget into(0x80300000, kind, samples(1), false);
        RenderTarget source(0x80310000, kind, samples(1), false);
        into.resize(&logged, 16, 12);
        source.resize(&logged, 16, 12);
        into.copyFromTarget(&logged, &source, 2, 3, 4, 5, multi.get());
        // Besides the empty log, the objects a copy makes on demand are still null, so the call
        // returned before preparing anything.
        EXPECT_TRUE(calls->calls.empty());
        EXPECT_FALSE(into.modified);
        EXPECT_EQ(source.copySourceSet, nullptr);
        EXPECT_EQ(into.framebuffer, nullptr);
        EXPECT_EQ(into.dummyTexture, nullptr);
    }
}

TEST_F(RenderTargetTest, DrawsOnlyTheChangedPixels) {
    constexpr uint32_t kSize = 8;
    std::vector<Rgba> image(kSize * kSize);
    std::vector<float> depths(kSize * kSize);
    std::vector<uint8_t> mask(kSize * kSize);
    for (uint32_t i = 0; i < kSize * kSize; i++) {
        // An alpha of 200 differs from the cleared 255, so the check also covers alpha. The third
        // channel wraps from i = 52 on, where 260 becomes 4.
        image[i] = {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 5), 200};
        // The values run from 0 to 0.63, all below the cleared 1.0, so a drawn pixel cannot be
        // taken for an untouched one.
        depths[i] = float(i) / 100.0f;
        // Marks pixels 0, 3, 6 and so on as changed. With rows of 8 the pattern shifts from row to
        // row, so swapped axes would show.
        mask[i] = (i % 3 == 0) ? 1 : 0;
    }

    RenderTarget* color = target(RenderTarget::kColorKind, kSize, kSize);
    makeScratch(kSize, kSize, image.data(), false, mask);
    begin();
    color->clearColor(worker.get());
    // The clear has just set the flag. Resetting it makes the check after run() speak for the copy
    // alone.
    color->modified = false;
    color->copyFromTexture(worker.get(), scratch.get(), kSize, kSize, 0, single.get());
    run();
    EXPECT_TRUE(color->modified);
    const auto drawn = readColor(color->texture.get(), kSize, kSize);
    for (uint32_t i = 0; i < kSize * kSize; i++) {
        const Rgba expected = mask[i] ? image[i] : Rgba{0, 0, 0, 255};
        EXPECT_EQ(drawn[i], expected) << i;
    }

    RenderTarget* depth = target(RenderTarget::kDepthKind, kSize, kSize);
    // Replaces the colour scratch image, which the run() above has finished reading.
    makeScratch(kSize, kSize, depths.data(), true, mask);
    begin();
    depth->clearDepth(worker.get());
    depth->copyFromTexture(worker.get(), scratch.get(), kSize, kSize, 0, single.get());
    run();
    const auto written = readTexture<float>(depth->texture.get(), kSize, kSize, RenderFormat::D32_FLOAT);
    for (uint32_t i = 0; i < kSize * kSize; i++) {
        // Where the mask is 0, the depth from the clear stays.
        EXPECT_FLOAT_EQ(written[i], mask[i] ? depths[i] : 1.0f) << i;
    }
}

TEST_F(RenderTargetTest, ChangedPixelsKeepTheirProportionsUnderUnevenScales) {
    struct Case {
        float sx, sy;
        uint32_t width, rows, firstRow;
        rhi::RenderViewport viewport;
        rhi::RenderRect scissor;
    };
    // Both axes use the smaller scale, and the picture is centred in the space left over. Under
    // scales 2 and 1, a width of 320 spans 640 but is drawn 320 wide, so x is (640 - 320) / 2 =
    // 160. Under 1 and 2 from row 10, y is 20 + (480 - 240) / 2 = 140. In the last case the top
    // edge 1.5 is rounded down to 1 for the scissor.
    const Case cases[] = {
        {2.0f, 1.0f, 320, 240, 0, {160, 0, 320, 240, 0, 1}, {160, 0, 480, 240}},
        {1.0f, 2.0f, 320, 240, 10, {0, 140, 320, 240, 0, 1}, {0, 140, 320, 380}},
        {1.5f, 1.5f, 10, 3, 1, {0, 1.5f, 15, 4.5f, 0, 1}, {0, 1, 15, 6}},
    };
    std::vector<Rgba> image(4, Rgba{1, 2, 3, 4});
    // Only 2 x 2 pixels, although the cases ask for up to 320 x 240: the viewport follows the
    // arguments of the copy, not the size of the scratch image.
    makeScratch(2, 2, image.data(), false, std::vector<uint8_t>(4, 1));
    for (const Case& c : cases) {
        auto log = std::make_unique<prism_test::CallLogCommandList>();
        prism_test::CallLogCommandList* calls = log.get();
        CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
        logged.commandList = std::move(log);
        RenderTarget t(0x80300000, RenderTarget::kColorKind, samples(1), false);
        t.resize(&logged, 960, 720);
        // The scales are set directly and do not change the 960 x 720 texture, which is large
        // enough for each expected rectangle.
        t.resolutionScale[0] = c.sx;
        t.resolutionScale[1] = c.sy;
        t.copyFromTexture(&logged, scratch.get(), c.width, c.rows, c.firstRow, single.get());
        ASSERT_EQ(calls->viewports.size(), 1u);
        const rhi::RenderViewport& v = calls->viewports[0];
        EXPECT_FLOAT_EQ(v.x, c.viewport.x) << c.sx << " " << c.sy;
        EXPECT_FLOAT_EQ(v.y, c.viewport.y) << c.sx << " " << c.sy;
        EXPECT_FLOAT_EQ(v.width, c.viewport.width) << c.sx << " " << c.sy;
        EXPECT_FLOAT_EQ(v.height, c.viewport.height) << c.sx << " " << c.sy;
        ASSERT_EQ(calls->scissors.size(), 1u);
        const rhi::RenderRect& s = calls->scissors[0];
        const std::array<int32_t, 4> actual = {s.left, s.top, s.right, s.bottom};
        const std::array<int32_t, 4> expected = {c.scissor.left, c.scissor.top, c.scissor.right, c.scissor.bottom};
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(RenderTargetTest, ResolvesMultisampledTargetsByHardwareAndByShader) {
    constexpr uint32_t kSize = 8;
    // Made for four samples, the same count as the multisampled targets below.
    multi = makeLibrary(false, 4);
    std::vector<Rgba> image(kSize * kSize);
    for (uint32_t i = 0; i < kSize * kSize; i++) {
        // No channel wraps: at i = 63 the values are 252, 126 and 66.
        image[i] = {uint8_t(i * 4), uint8_t(i * 2), uint8_t(255 - i * 3), 255};
    }
    makeScratch(kSize, kSize, image.data(), false, std::vector<uint8_t>(kSize * kSize, 1));

    for (bool hardware : {true, false}) {
        SCOPED_TRACE(hardware ? "hardware resolve" : "shader resolve");
        // The flag on the shared library chooses the path. Both rounds must produce the same
        // image, so the pixel checks below are common to both.
        multi->usesHardwareResolve = hardware;
        RenderTarget* ms = target(RenderTarget::kColorKind, kSize, kSize, 4);
        ASSERT_NE(ms->resolvedTexture, nullptr);
        begin();
        ms->clearColor(worker.get());
        // The mask is 1 everywhere, so the whole image is drawn, and resolving it is expected to
        // give back the same pixels.
        ms->copyFromTexture(worker.get(), scratch.get(), kSize, kSize, 0, multi.get());
        ms->resolve(worker.get(), multi.get());
        run();
        // Settings the workload thread gave the target, which resolving into another carries over.
        ms->resolutionScale[0] = 2.0f;
        ms->resolutionScale[1] = 3.0f;
        ms->downsampleMultiplier = 2;
        ms->horizontalMisalignment = 1;
        ms->downsampleMisalignment = 2;
        // Resolving clears the flag that the clear and the copy had set, unlike on a one-sample
        // target, where it stays set.
        EXPECT_FALSE(ms->modified);
        EXPECT_EQ(ms->getResolvedTexture(), ms->resolvedTexture.get());
        const auto resolved = readColor(ms->resolvedTexture.get(), kSize, kSize);
        for (uint32_t i = 0; i < kSize * kSize; i++) {
            expectPixel(resolved[i], image[i], "resolved " + std::to_string(i));
        }

        // Into a single-sample target of the same kind, wider and less tall: the region is the
        // smaller extent on each axis, the source's width and the target's height.
        constexpr uint32_t kPlainWidth = kSize + 4, kPlainHeight = kSize - 3;
        // The target is 12 x 5 and the source 8 x 8, so the region is 8 x 5 and columns 8 to 11
        // keep the clear colour.
        RenderTarget* plain = target(RenderTarget::kColorKind, kPlainWidth, kPlainHeight);
        begin();
        plain->clearColor(worker.get());
        plain->resolveFromTarget(worker.get(), ms, multi.get());
        run();
        const auto copied = readColor(plain->texture.get(), kPlainWidth, kPlainHeight);
        for (uint32_t y = 0; y < kPlainHeight; y++) {
            for (uint32_t x = 0; x < kPlainWidth; x++) {
                // The two images have different row lengths: 12 pixels in the target and 8 in the
                // source image.
                expectPixel(copied[y * kPlainWidth + x], x < kSize ? image[y * kSize + x] : Rgba{0, 0, 0, 255},
                            "copied " + std::to_string(x) + "," + std::to_string(y));
            }
        }
        if (!hardware) {
            // The shader resolve: the source to reads and the target to colour writes in one
            // graphics-stage barrier, then a draw scissored to the region.
            auto log = std::make_unique<prism_test::CallLogCommandList>();
            prism_test::CallLogCommandList* calls = log.get();
            CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
            logged.commandList = std::move(log);
            // Repeats the resolve only to log its calls. Nothing is submitted, and the pixels were
            // already read back above.
            plain->resolveFromTarget(&logged, ms, multi.get());
            ASSERT_EQ(calls->barrierStages, std::vector<uint32_t>{rhi::RenderBarrierStage::GRAPHICS});
            ASSERT_EQ(calls->textureBarriers.size(), 2u);
            EXPECT_EQ(calls->textureBarriers[0].texture, ms->texture.get());
            EXPECT_EQ(calls->textureBarriers[0].layout, rhi::RenderTextureLayout::SHADER_READ);
            EXPECT_EQ(calls->textureBarriers[1].texture, plain->texture.get());
            EXPECT_EQ(calls->textureBarriers[1].layout, rhi::RenderTextureLayout::COLOR_WRITE);
            ASSERT_EQ(calls->scissors.size(), 1u);
            EXPECT_EQ(calls->scissors[0].left, 0);
            EXPECT_EQ(calls->scissors[0].top, 0);
            // The edges are the region's extent, 8 across and 5 down.
            EXPECT_EQ(calls->scissors[0].right, int32_t(kSize));
            EXPECT_EQ(calls->scissors[0].bottom, int32_t(kPlainHeight));
        }
        // Checked in both rounds, so the settings must carry over whichever way the pixels are
        // resolved.
        EXPECT_EQ(plain->resolutionScale[0], 2.0f);
        EXPECT_EQ(plain->resolutionScale[1], 3.0f);
        EXPECT_EQ(plain->downsampleMultiplier, 2u);
        EXPECT_EQ(plain->horizontalMisalignment, 1);
        EXPECT_EQ(plain->downsampleMisalignment, 2);
    }
}

TEST_F(RenderTargetTest, DownsamplesByBoxFilter) {
    constexpr uint32_t kWidth = 1280, kHeight = 720;
    RenderTarget* t = target(RenderTarget::kColorKind, kWidth, kHeight);
    std::vector<Rgba> pixels(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            // Values wrap at 256 and change from one pixel to the next, so reading a block one
            // pixel off would alter the averages.
            pixels[size_t(y) * kWidth + x] = {uint8_t(x * 7 + y), uint8_t(x ^ y), uint8_t(y * 3), 255};
        }
    }
    fill(t, pixels);
    t->downsampleMultiplier = 3;
    // Moves each block one source pixel to the right: output column 0 averages source columns 1 to
    // 3 instead of 0 to 2. Rows are not moved.
    t->downsampleMisalignment = 1;
    begin();
    t->downsample(worker.get(), single.get());
    run();
    ASSERT_NE(t->downsampledTexture, nullptr);
    EXPECT_EQ(t->downsampledMultiplier, 3u);
    // Sizes are divided and rounded down: 1280 / 3 gives 426 and 720 / 3 gives 240.
    constexpr uint32_t kOutWidth = 426, kOutHeight = 240;
    const auto out = readColor(t->downsampledTexture.get(), kOutWidth, kOutHeight);
    // Checks every seventh row and every fifth column, which still includes the last column, 425.
    for (uint32_t y = 0; y < kOutHeight; y += 7) {
        for (uint32_t x = 0; x < kOutWidth; x += 5) {
            double sum[4] = {};
            for (uint32_t dy = 0; dy < 3; dy++) {
                for (uint32_t dx = 0; dx < 3; dx++) {
                    // The minimum keeps the index inside the image. With these sizes it changes
                    // nothing: output column 425 reads source columns 1276 to 1278, and the last
                    // column is 1279.
                    const uint32_t sx = std::min(x * 3 + dx + 1, kWidth - 1);
                    const uint32_t sy = std::min(y * 3 + dy, kHeight - 1);
                    for (int c = 0; c < 4; c++) sum[c] += pixels[size_t(sy) * kWidth + sx][c];
                }
            }
            // The plain mean of nine pixels, rounded to nearest. expectPixel() then allows one
            // step of difference.
            const Rgba expected = {uint8_t(std::lround(sum[0] / 9)), uint8_t(std::lround(sum[1] / 9)),
                                   uint8_t(std::lround(sum[2] / 9)), uint8_t(std::lround(sum[3] / 9))};
            expectPixel(out[size_t(y) * kOutWidth + x], expected, std::to_string(x) + "," + std::to_string(y));
        }
    }

    // Another multiplier remakes the texture at its size.
    t->downsampleMultiplier = 2;
    // Back to zero, so the blocks start at even source columns again.
    t->downsampleMisalignment = 0;
    begin();
    t->downsample(worker.get(), single.get());
    run();
    EXPECT_EQ(t->downsampledMultiplier, 2u);
    // At a multiplier of 2 the output is 640 x 360, so this read would not match a texture left at
    // 426 x 240.
    const auto half = readColor(t->downsampledTexture.get(), kWidth / 2, kHeight / 2);
    const size_t last = half.size() - 1;
    double sum[4] = {};
    for (uint32_t dy = 0; dy < 2; dy++) {
        for (uint32_t dx = 0; dx < 2; dx++) {
            // The last output pixel covers source columns 1278 and 1279 of rows 718 and 719.
            // Without a shift the block ends exactly at the image's corner.
            for (int c = 0; c < 4; c++) sum[c] += pixels[size_t(kHeight - 2 + dy) * kWidth + kWidth - 2 + dx][c];
        }
    }
    expectPixel(half[last], {uint8_t(std::lround(sum[0] / 4)), uint8_t(std::lround(sum[1] / 4)),
                             uint8_t(std::lround(sum[2] / 4)), uint8_t(std::lround(sum[3] / 4))}, "last");
}

TEST_F(RenderTargetTest, DownsampleDispatchCounts) {
    struct Case {
        uint32_t width, height, multiplier;
        uint32_t groupsX, groupsY;
    };
    // The counts fit groups of 8 x 8 output pixels, rounded up. 1280 / 3 is 426, which needs 54
    // groups, and 34 / 2 is 17, which needs 3. For 2 x 2 at a multiplier of 3 the division gives
    // 0, yet one group is still dispatched. A multiplier of 1 dispatches too, with 640 / 8 = 80
    // groups across.
    const Case cases[] = {{1280, 720, 3, 54, 30}, {2, 2, 3, 1, 1}, {640, 480, 1, 80, 60}, {34, 20, 2, 3, 2}};
    for (const Case& c : cases) {
        auto log = std::make_unique<prism_test::CallLogCommandList>();
        prism_test::CallLogCommandList* calls = log.get();
        CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
        logged.commandList = std::move(log);
        RenderTarget t(0x80400000, RenderTarget::kColorKind, samples(1), false);
        t.resize(&logged, c.width, c.height);
        t.downsampleMultiplier = c.multiplier;
        t.downsample(&logged, single.get());
        ASSERT_EQ(calls->dispatches.size(), 1u);
        EXPECT_EQ(calls->dispatches[0].x, c.groupsX) << c.width;
        EXPECT_EQ(calls->dispatches[0].y, c.groupsY) << c.height;
        // One barriers call, for the compute stage, is all that downsampling records.
        EXPECT_EQ(calls->barrierStages, (std::vector<uint32_t>{rhi::RenderBarrierStage::COMPUTE}));
    }
}

}  // namespace
