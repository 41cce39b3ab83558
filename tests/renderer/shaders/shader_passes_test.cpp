// The fixed passes drawn and dispatched on the software device and read back: box filter,
// change masks, colour/depth copies at 1 and 4 samples, the multisample resolve, the video
// output, the ray-tracing composition, the post-process pass and the ray-tracing
// visualisation.
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_constants.h"
#include "rhi_testing/shaders.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

namespace prism_test {
namespace {

using namespace Prism;

// Channel 0 is the lowest byte, which is red in an R8G8B8A8 word, and channel 3 is alpha. For
// 0x80FF1020, channel 0 is 0x20 and channel 3 is 0x80. i has to stay in 0 to 3, as a shift by 32
// or more is undefined on a 32-bit value.
uint32_t channel(uint32_t texel, int i) {
    return (texel >> (8 * i)) & 0xFF;
}

// Channels equal within one step of 8-bit rounding.
::testing::AssertionResult nearTexel(uint32_t actual, uint32_t expected) {
    for (int i = 0; i < 4; i++) {
        // Both channels become int before the subtraction: as unsigned values 3 - 4 would wrap
        // round to a huge number instead of giving -1.
        if (std::abs(int(channel(actual, i)) - int(channel(expected, i))) > 1) {
            // The first channel that is too far off ends the comparison, but the message prints
            // both whole texels in hex, so the other channels can be read from it as well.
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " vs 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

// The inverse of channel(): packColor(0, 0, 255, 255) is 0xFFFF0000. Nothing is masked, so each
// argument has to be at most 255 already; a larger one would spill into the channel above it.
uint32_t packColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// The RGBA8 texel of a 16-bit RGBA5551 word: 5-bit channels as v / 31, alpha 0 or 1.
uint32_t texelOfWord(uint32_t word) {
    // Rounds to the nearest 8-bit step: 0 stays 0, 31 becomes 255, and 16 becomes 132 (131.6
    // rounded).
    auto unorm5 = [](uint32_t v) { return uint32_t(std::lround(v * 255.0 / 31.0)); };
    // Red sits in bits 11 to 15, green in 6 to 10, blue in 1 to 5 and alpha in bit 0. The word
    // 0xF801 therefore gives red 255 and alpha 255, the texel 0xFF0000FF.
    return packColor(unorm5((word >> 11) & 31), unorm5((word >> 6) & 31), unorm5((word >> 1) & 31),
                     (word & 1) ? 255 : 0);
}

// Runs the compute pass on a random picture and recomputes each output texel on the CPU as the
// mean of its factor x factor block, with the block's origin shifted by the misalignment and reads
// past the edge clamped.
TEST_F(ShaderLibraryTest, BoxFilterAveragesBlocksOfTheFactor) {
    auto library = makeLibrary(false, 1);
    // 6 divides evenly by both factors used below, giving outputs of 3 x 3 and 2 x 2.
    constexpr uint32_t kSize = 6;
    // A fixed seed gives the same picture in every run, so a failing texel can be reproduced.
    std::mt19937 random(1234);
    std::vector<uint32_t> input(kSize * kSize);
    for (uint32_t& texel : input) {
        texel = random();
    }
    auto inputTexture = uploadTexture(kSize, kSize, RenderFormat::R8G8B8A8_UNORM, input.data(), 4);

    struct Case {
        int factor;
        int misalignment;
    };
    // The third case is the one that reaches past the picture: with factor 2 and misalignment 1,
    // output column 2 covers input columns 5 and 6, and 6 has to be clamped to 5.
    for (const Case& c : {Case{2, 0}, Case{3, 0}, Case{2, 1}}) {
        SCOPED_TRACE(::testing::Message() << "factor " << c.factor << ", misalignment " << c.misalignment);
        const uint32_t outSize = kSize / c.factor;
        // The pass writes its output as a storage image, hence the STORAGE flag and the GENERAL
        // layout in the descriptor set and in the barrier.
        auto output = createTexture(outSize, outSize, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::STORAGE);
        BoxFilterDescriptorSet set;
        makeBoxFilterDescriptorSet(set, device.get());
        set.get()->setTexture(set.gInput, inputTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
        // The members are filled by position: the size of the output (not of the input), the
        // factor and the misalignment, each for both axes.
        const BoxFilterCB constants = {{int(outSize), int(outSize)}, {c.factor, c.factor}, {c.misalignment, c.misalignment}};

        commandList->begin();
        // The output has to be in the layout that the descriptor set names before the dispatch
        // writes to it.
        RenderTextureBarrier toWrite[] = {{output.get(), RenderTextureLayout::GENERAL}};
        commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, toWrite, 1);
        commandList->setPipeline(library->boxFilter.pipeline.get());
        commandList->setComputePipelineLayout(library->boxFilter.pipelineLayout.get());
        commandList->setComputePushConstants(0, &constants);
        commandList->setComputeDescriptorSet(set.get(), 0);
        // A single thread group has to cover the whole output, which is at most 3 x 3 texels here.
        // A larger kSize may need more groups, or the texels outside the first group would stay
        // unwritten.
        commandList->dispatch(1, 1, 1);
        // The wait has to come before the end of the iteration too: output and set are locals of
        // the loop body and must not be destroyed while the device still uses them.
        submitAndWait();

        const auto result = readTexture<uint32_t>(output.get(), outSize, outSize, RenderFormat::R8G8B8A8_UNORM);
        for (uint32_t y = 0; y < outSize; y++) {
            for (uint32_t x = 0; x < outSize; x++) {
                uint32_t sums[4] = {};
                for (int dy = 0; dy < c.factor; dy++) {
                    for (int dx = 0; dx < c.factor; dx++) {
                        // Mirrors the clamping to the last row and column, so an edge texel is
                        // counted more than once. With factor 2 and misalignment 1, the corner
                        // block at (2, 2) reads texel (5, 5) four times.
                        const int sx = std::min(int(x) * c.factor + c.misalignment + dx, int(kSize) - 1);
                        const int sy = std::min(int(y) * c.factor + c.misalignment + dy, int(kSize) - 1);
                        for (int i = 0; i < 4; i++) {
                            sums[i] += channel(input[sy * kSize + sx], i);
                        }
                    }
                }
                // A double, so that the divisions below keep their fraction until lround; integer
                // division would round every mean down.
                const double n = c.factor * c.factor;
                const uint32_t expected = packColor(std::lround(sums[0] / n), std::lround(sums[1] / n),
                                                    std::lround(sums[2] / n), std::lround(sums[3] / n));
                // One step of tolerance is allowed because the shader's float mean and its
                // conversion to 8 bits may round a value near a half the other way.
                EXPECT_TRUE(nearTexel(result[y * outSize + x], expected)) << x << ", " << y;
            }
        }
    }
}

// Fixture for the two change passes. It fills an 8 x 8 colour, depth and mask picture, uploads all
// three and binds them to one descriptor set, so a test only has to make its target, draw with set
// and constants, and compare each texel with the CPU copies.
class ChangeDrawTest : public ShaderLibraryTest {
protected:
    static constexpr uint32_t kSize = 8;

    void SetUp() override {
        ShaderLibraryTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the code below would go on with a device that may not exist. GoogleTest then skips the
        // test body but still runs TearDown.
        if (HasFatalFailure()) {
            return;
        }
        // One generator feeds all three pictures in turn, so adding or removing a random() call in
        // the loop changes every value after it.
        std::mt19937 random(99);
        colors.resize(kSize * kSize);
        depths.resize(kSize * kSize);
        mask.resize(kSize * kSize);
        for (uint32_t i = 0; i < kSize * kSize; i++) {
            // Alpha is forced to 255. The blue background of the colour test has alpha 255 too, so
            // drawn and cleared texels are told apart by their colour channels alone.
            colors[i] = random() | 0xFF000000u;
            // Each depth is k / 65535 for a whole k from 0 to 65535. DepthIsDrawnWhereTheMaskIsSet
            // relies on this to get the 16-bit word back by multiplying and rounding.
            depths[i] = float(random() % 65536) / 65535.0f;
            // About one texel in three is set, so both outcomes, drawn and left alone, occur in
            // the same picture.
            mask[i] = (random() % 3 == 0) ? 1 : 0;
        }
        colorTexture = uploadTexture(kSize, kSize, RenderFormat::R8G8B8A8_UNORM, colors.data(), 4);
        depthTexture = uploadTexture(kSize, kSize, RenderFormat::R32_FLOAT, depths.data(), 4);
        // The mask is an unsigned integer texture of one byte per texel; the last argument of
        // uploadTexture gives the bytes per texel, and has to match the element type of the
        // vector.
        maskTexture = uploadTexture(kSize, kSize, RenderFormat::R8_UINT, mask.data(), 1);
        makeFramebufferChangesDrawDescriptorSet(set, device.get());
        set.get()->setTexture(set.gColor, colorTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gDepth, depthTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gBoolean, maskTexture.get(), RenderTextureLayout::SHADER_READ);
    }

    // Members would otherwise be destroyed with the fixture object, which is after the base
    // TearDown has run. The descriptor set is released before the textures it refers to. After a
    // SetUp that returned early the pointers are null and the resets do nothing.
    void TearDown() override {
        // Before the device goes.
        set.descriptorSet.reset();
        colorTexture.reset();
        depthTexture.reset();
        maskTexture.reset();
        ShaderLibraryTest::TearDown();
    }

    // The CPU copies stay alive next to the textures because the tests take their expected values
    // from them. All are stored row after row, with texel (x, y) at y * kSize + x.
    std::vector<uint32_t> colors;
    std::vector<float> depths;
    std::vector<uint8_t> mask;
    std::unique_ptr<RenderTexture> colorTexture, depthTexture, maskTexture;
    FramebufferChangesDrawDescriptorSet set;
    // The picture size handed to the shader as push constants; the tests draw to targets of the
    // same size, so target pixel i corresponds to mask[i].
    const FbChangesDrawCommonCB constants = {{kSize, kSize}};
};

// A texel whose mask is 0 has to keep the clear colour, which shows that the pass skips it instead
// of writing some other value.
TEST_F(ChangeDrawTest, ColourIsDrawnWhereTheMaskIsSet) {
    auto library = makeLibrary(false, 1);
    auto target = createTexture(kSize, kSize, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = createFramebuffer(target.get());
    commandList->begin();
    RenderTextureBarrier toDraw[] = {{target.get(), RenderTextureLayout::COLOR_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
    commandList->setFramebuffer(framebuffer.get());
    // The components are 0 or 1, which 8-bit channels hold exactly, so the untouched texels can be
    // compared with EXPECT_EQ.
    commandList->clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f});
    drawFullScreen(library->framebufferChangesDrawColor, set.get(), kSize, kSize, &constants);
    submitAndWait();

    const auto result = readTexture<uint32_t>(target.get(), kSize, kSize, RenderFormat::R8G8B8A8_UNORM);
    const uint32_t blue = packColor(0, 0, 255, 255);
    for (uint32_t i = 0; i < kSize * kSize; i++) {
        // Exact equality is right here: an 8-bit channel read as a float and written to a target
        // of the same format comes back as the same byte.
        EXPECT_EQ(result[i], mask[i] ? colors[i] : blue) << "texel " << i;
    }
}

// This pass writes two things where the mask is set: the depth itself, and to the colour target
// the RGBA5551 colour that the depth stands for as a 16-bit word. Both are read back from one
// draw.
TEST_F(ChangeDrawTest, DepthIsDrawnWhereTheMaskIsSet) {
    auto library = makeLibrary(false, 1);
    auto colorTarget = createTexture(kSize, kSize, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto depthTarget = createTexture(kSize, kSize, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    auto framebuffer = createFramebuffer(colorTarget.get(), depthTarget.get());
    commandList->begin();
    // Both attachments need their own write layout before the framebuffer is set and cleared.
    RenderTextureBarrier toDraw[] = {{colorTarget.get(), RenderTextureLayout::COLOR_WRITE},
                                     {depthTarget.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 2);
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, {0.0f, 0.0f, 0.0f, 0.0f});
    // Depth 1.0 is the value the texels outside the mask must still have afterwards. D32_FLOAT has
    // no stencil part to clear.
    commandList->clearDepth(true, false, 1.0f, 0);
    drawFullScreen(library->framebufferChangesDrawDepth, set.get(), kSize, kSize, &constants);
    submitAndWait();

    const auto depth = readTexture<float>(depthTarget.get(), kSize, kSize, RenderFormat::D32_FLOAT);
    const auto color = readTexture<uint32_t>(colorTarget.get(), kSize, kSize, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t i = 0; i < kSize * kSize; i++) {
        // The depth goes from a 32-bit float texture to a 32-bit float depth target, so it must
        // arrive bit for bit and no tolerance is given.
        EXPECT_EQ(depth[i], mask[i] ? depths[i] : 1.0f) << "texel " << i;
        // Recovers the k that SetUp divided by 65535. A depth of 32768 / 65535 gives 0x8000, whose
        // red field is 16 and whose other fields are 0: the texel 0x00000084.
        const uint32_t word = uint32_t(std::lround(depths[i] * 65535.0));
        // Outside the mask the colour target keeps its clear value of zero in all four channels.
        EXPECT_TRUE(nearTexel(color[i], mask[i] ? texelOfWord(word) : 0u)) << "texel " << i;
    }
}

// Colour words of a test picture: random 16-bit RGBA5551 values.
std::vector<uint32_t> randomWords(uint32_t count, uint32_t seed) {
    // The words follow from the seed alone, so a caller gets the same picture in every run.
    std::mt19937 random(seed);
    std::vector<uint32_t> words(count);
    for (uint32_t& word : words) {
        // Only the low 16 bits are kept, as the tests divide a word by 65535 to get a depth within
        // 0 to 1.
        word = random() & 0xFFFF;
    }
    return words;
}

// Draws a picture of RGBA5551 colours into a depth target and from there back to colour. The depth
// in between has to be the 16-bit word over 65535, and the final colour the one started with.
// Starting from values that 5 bits can hold is what makes the round trip free of loss.
TEST_F(ShaderLibraryTest, ColourToDepthToColourAtOneSample) {
    constexpr uint32_t kSize = 8;
    const std::vector<uint32_t> words = randomWords(kSize * kSize, 7);
    // The library is made again for each format, because the format of its pipelines has to match
    // that of the targets.
    for (bool usesHDR : {false, true}) {
        SCOPED_TRACE(usesHDR ? "HDR" : "SDR");
        auto library = makeLibrary(usesHDR, 1);
        const RenderFormat format = library->colorFormat();
        // The picture in the target format: 8 or 16 bits per channel.
        std::vector<uint16_t> wide(kSize * kSize * 4);
        std::vector<uint32_t> narrow(kSize * kSize);
        for (uint32_t i = 0; i < words.size(); i++) {
            narrow[i] = texelOfWord(words[i]);
            const uint32_t w = words[i];
            // Alpha is one bit; times 31 it becomes a full 5-bit value, so the scaling below turns
            // it into 0 or 65535 like the other channels.
            const uint32_t channels[4] = {(w >> 11) & 31, (w >> 6) & 31, (w >> 1) & 31, (w & 1) * 31};
            for (int c = 0; c < 4; c++) {
                // The 16-bit counterpart of the scaling in texelOfWord: a channel of 16 becomes
                // 33825 (33824.5 rounded up), and 31 becomes 65535.
                wide[i * 4 + c] = uint16_t(std::lround(channels[c] * 65535.0 / 31.0));
            }
        }
        // An HDR texel is four 16-bit channels, 8 bytes; an SDR texel is one packed 4-byte word.
        auto source = usesHDR ? uploadTexture(kSize, kSize, format, wide.data(), 8)
                              : uploadTexture(kSize, kSize, format, narrow.data(), 4);
        // The first pass has a colour attachment beside the depth one. It is read back as well,
        // since the pass is expected to hand its input colour through unchanged.
        auto passColor = createTexture(kSize, kSize, format, RenderTextureFlag::RENDER_TARGET);
        auto depth = createTexture(kSize, kSize, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
        auto result = createTexture(kSize, kSize, format, RenderTextureFlag::RENDER_TARGET);
        auto toDepth = createFramebuffer(passColor.get(), depth.get());
        auto toColor = createFramebuffer(result.get());
        // Both draws are recorded before anything is submitted, so each needs a set of its own;
        // changing the input of a shared set would also change what the earlier draw reads.
        RenderTargetCopyDescriptorSet fromColor, fromDepth;
        makeRenderTargetCopyDescriptorSet(fromColor, device.get());
        makeRenderTargetCopyDescriptorSet(fromDepth, device.get());
        fromColor.get()->setTexture(fromColor.gInput, source.get(), RenderTextureLayout::SHADER_READ);
        fromDepth.get()->setTexture(fromDepth.gInput, depth.get(), RenderTextureLayout::SHADER_READ);
        // The flag has to agree with the usesHDR the library was made with, as it tells the shader
        // which colour format it is working with.
        const RenderTargetCopyCB constants = {usesHDR ? 1u : 0u};

        commandList->begin();
        // Neither target is cleared, so the checks also depend on the draw writing every texel,
        // whatever the new textures held.
        RenderTextureBarrier first[] = {{passColor.get(), RenderTextureLayout::COLOR_WRITE},
                                        {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, first, 2);
        commandList->setFramebuffer(toDepth.get());
        drawFullScreen(library->renderTargetCopyColorToDepth, fromColor.get(), kSize, kSize, &constants);
        // This barrier makes the second draw wait for the depths of the first and moves the depth
        // target to a layout that shaders can sample. Without it the second pass could read depths
        // not yet written.
        RenderTextureBarrier second[] = {{depth.get(), RenderTextureLayout::SHADER_READ},
                                         {result.get(), RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, second, 2);
        commandList->setFramebuffer(toColor.get());
        drawFullScreen(library->renderTargetCopyDepthToColor, fromDepth.get(), kSize, kSize, &constants);
        submitAndWait();

        const auto depthValues = readTexture<float>(depth.get(), kSize, kSize, RenderFormat::D32_FLOAT);
        for (uint32_t i = 0; i < words.size(); i++) {
            // The word 0x8000 should give about 0.5000076. EXPECT_FLOAT_EQ leaves a few units in
            // the last place for the shader's own division.
            EXPECT_FLOAT_EQ(depthValues[i], float(words[i]) / 65535.0f) << "texel " << i;
        }
        if (usesHDR) {
            // Each HDR texel is read as one 64-bit word with red in the lowest 16 bits, so channel
            // c starts at bit 16 * c.
            const auto back = readTexture<uint64_t>(result.get(), kSize, kSize, format);
            const auto passed = readTexture<uint64_t>(passColor.get(), kSize, kSize, format);
            for (uint32_t i = 0; i < words.size(); i++) {
                for (int c = 0; c < 4; c++) {
                    // The colour decoded from depth may differ by one step, as the shader does its
                    // own scaling from 5 bits.
                    EXPECT_NEAR(int((back[i] >> (16 * c)) & 0xFFFF), wide[i * 4 + c], 1) << "texel " << i;
                    // The colour handed through is neither decoded nor scaled, so it has to be
                    // exact.
                    EXPECT_EQ((passed[i] >> (16 * c)) & 0xFFFF, wide[i * 4 + c]) << "texel " << i;
                }
            }
        } else {
            const auto back = readTexture<uint32_t>(result.get(), kSize, kSize, format);
            const auto passed = readTexture<uint32_t>(passColor.get(), kSize, kSize, format);
            for (uint32_t i = 0; i < words.size(); i++) {
                // The same two checks as for HDR, on packed 8-bit texels: one step of tolerance
                // for the decoded colour, none for the one handed through.
                EXPECT_TRUE(nearTexel(back[i], narrow[i])) << "texel " << i;
                EXPECT_EQ(passed[i], narrow[i]) << "texel " << i;
            }
        }
    }
}

// Sends a picture through four passes in one submission: fill a multisampled colour target, copy
// it to multisampled depth, copy that back to multisampled colour, and resolve to one sample. Only
// the last image is read back, so a fault in any pass shows up there.
TEST_F(ShaderLibraryTest, ColourToDepthToColourAtFourSamplesThenResolved) {
    constexpr uint32_t kSize = 8;
    constexpr uint32_t kSamples = 4;
    // The sample count given to the library has to equal that of the textures below, as a pipeline
    // can only draw to targets with its own count.
    auto library = makeLibrary(false, kSamples);
    const RenderFormat format = library->colorFormat();
    const std::vector<uint32_t> words = randomWords(kSize * kSize, 11);
    std::vector<uint32_t> picture(words.size());
    // A mask of 1 everywhere turns the change pass into a plain copy of the picture.
    std::vector<uint8_t> everywhere(words.size(), 1);
    for (uint32_t i = 0; i < words.size(); i++) {
        picture[i] = texelOfWord(words[i]);
    }
    auto source = uploadTexture(kSize, kSize, format, picture.data(), 4);
    auto mask = uploadTexture(kSize, kSize, RenderFormat::R8_UINT, everywhere.data(), 1);
    const uint32_t targetFlags = RenderTextureFlag::RENDER_TARGET;
    // Multisampled textures cannot be filled by a buffer copy, so the picture has to get into this
    // one by a draw.
    auto colorMS = createTexture(kSize, kSize, format, targetFlags, kSamples);
    auto passMS = createTexture(kSize, kSize, format, targetFlags, kSamples);
    auto depthMS = createTexture(kSize, kSize, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET, kSamples);
    auto backMS = createTexture(kSize, kSize, format, targetFlags, kSamples);
    // Made without a sample count, so it has a single sample per pixel, like the targets of the
    // other tests that can be read back directly.
    auto resolved = createTexture(kSize, kSize, format, targetFlags);
    auto fillFramebuffer = createFramebuffer(colorMS.get());
    auto depthFramebuffer = createFramebuffer(passMS.get(), depthMS.get());
    auto backFramebuffer = createFramebuffer(backMS.get());
    auto resolveFramebuffer = createFramebuffer(resolved.get());

    // The multisampled picture, drawn by the change pass with a full mask.
    FramebufferChangesDrawDescriptorSet fill;
    makeFramebufferChangesDrawDescriptorSet(fill, device.get());
    fill.get()->setTexture(fill.gColor, source.get(), RenderTextureLayout::SHADER_READ);
    // The picture also fills the depth slot, so that no texture of the set is left unbound when
    // the colour pass runs.
    fill.get()->setTexture(fill.gDepth, source.get(), RenderTextureLayout::SHADER_READ);
    fill.get()->setTexture(fill.gBoolean, mask.get(), RenderTextureLayout::SHADER_READ);
    RenderTargetCopyDescriptorSet fromColor, fromDepth;
    makeRenderTargetCopyDescriptorSet(fromColor, device.get());
    makeRenderTargetCopyDescriptorSet(fromDepth, device.get());
    fromColor.get()->setTexture(fromColor.gInput, colorMS.get(), RenderTextureLayout::SHADER_READ);
    fromDepth.get()->setTexture(fromDepth.gInput, depthMS.get(), RenderTextureLayout::SHADER_READ);
    TextureDescriptorSet resolveSet;
    makeTextureDescriptorSet(resolveSet, device.get());
    resolveSet.get()->setTexture(resolveSet.gInput, backMS.get(), RenderTextureLayout::SHADER_READ);

    const FbChangesDrawCommonCB fillConstants = {{kSize, kSize}};
    // The 0 selects SDR, matching the false passed to makeLibrary above.
    const RenderTargetCopyCB copyConstants = {0};
    // With these two pairs each target pixel is expected to resolve the source pixel at its own
    // place.
    const TextureCopyCB resolveConstants = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    commandList->begin();
    // From here on each target follows the same path: COLOR_WRITE or DEPTH_WRITE while its pass
    // draws, then SHADER_READ before the next pass samples it. The order of barriers and draws is
    // the order of the data, so none of them can be swapped.
    RenderTextureBarrier toFill[] = {{colorMS.get(), RenderTextureLayout::COLOR_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toFill, 1);
    commandList->setFramebuffer(fillFramebuffer.get());
    drawFullScreen(library->framebufferChangesDrawColor, fill.get(), kSize, kSize, &fillConstants);
    RenderTextureBarrier toDepth[] = {{colorMS.get(), RenderTextureLayout::SHADER_READ},
                                      {passMS.get(), RenderTextureLayout::COLOR_WRITE},
                                      {depthMS.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDepth, 3);
    commandList->setFramebuffer(depthFramebuffer.get());
    // The MS variants read a multisampled input; the one-sample pipelines used in the previous
    // test could not bind these textures.
    drawFullScreen(library->renderTargetCopyColorToDepthMS, fromColor.get(), kSize, kSize, &copyConstants);
    RenderTextureBarrier toColor[] = {{depthMS.get(), RenderTextureLayout::SHADER_READ},
                                      {backMS.get(), RenderTextureLayout::COLOR_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toColor, 2);
    commandList->setFramebuffer(backFramebuffer.get());
    drawFullScreen(library->renderTargetCopyDepthToColorMS, fromDepth.get(), kSize, kSize, &copyConstants);
    RenderTextureBarrier toResolve[] = {{backMS.get(), RenderTextureLayout::SHADER_READ},
                                        {resolved.get(), RenderTextureLayout::COLOR_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toResolve, 2);
    commandList->setFramebuffer(resolveFramebuffer.get());
    drawFullScreen(library->renderTargetResolve, resolveSet.get(), kSize, kSize, &resolveConstants);
    submitAndWait();

    const auto back = readTexture<uint32_t>(resolved.get(), kSize, kSize, format);
    for (uint32_t i = 0; i < words.size(); i++) {
        // A full-screen draw covers whole pixels, so all four samples of a pixel are equal and
        // their mean is the colour itself. This test therefore cannot tell an average from a
        // single sample; the next one can.
        EXPECT_TRUE(nearTexel(back[i], picture[i])) << "texel " << i;
    }
}

// A half-covered target: the triangle's edge crosses pixels, whose samples then differ.
TEST_F(ShaderLibraryTest, FourSampleResolveMatchesTheDevicesResolve) {
    // Draws a red triangle over blue with four samples, then resolves the same image twice, once
    // with the library's pass and once with the device's resolve command, and compares the two
    // pixel by pixel.
    constexpr uint32_t kSize = 16;
    constexpr uint32_t kSamples = 4;
    auto library = makeLibrary(false, kSamples);
    const RenderFormat format = library->colorFormat();

    struct Vertex {
        float x, y, r, g, b, a;
    };
    // The corners cover half of the target in clip space. The long edge runs from (1, -1) to (-1,
    // 1) across the diagonal, so it cuts through pixels instead of running along their borders.
    const Vertex vertices[3] = {{-1.0f, -1.0f, 1, 0, 0, 1}, {1.0f, -1.0f, 1, 0, 0, 1}, {-1.0f, 1.0f, 1, 0, 0, 1}};
    auto vertexUpload = uploadBuffer(vertices, sizeof(vertices));
    // The vertex buffer lies in device memory, which is why the vertices go to an upload buffer
    // first and are copied over at the start of the command list.
    auto vertexBuffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(sizeof(vertices), RenderBufferFlag::VERTEX));
    RenderPipelineLayoutDesc solidLayoutDesc;
    solidLayoutDesc.allowInputLayout = true;
    auto solidLayout = device->createPipelineLayout(solidLayoutDesc);
    const rhi_testing::ShaderCode vs = rhi_testing::solidColorVertexShader();
    const rhi_testing::ShaderCode ps = rhi_testing::solidColorPixelShader();
    auto vertexShader = device->createShader(vs.data, vs.size, vs.entryPoint, RenderShaderFormat::SPIRV);
    auto pixelShader = device->createShader(ps.data, ps.size, ps.entryPoint, RenderShaderFormat::SPIRV);
    // The stride is the size of a whole Vertex, six floats or 24 bytes. The pipeline and
    // setVertexBuffers below both take this same slot.
    const RenderInputSlot slot = {0, sizeof(Vertex), RenderInputSlotClassification::PER_VERTEX_DATA};
    RenderInputElement elements[2];
    // The elements have to follow the layout of Vertex: two floats of position at offset 0, then
    // four floats of colour at offset 8. The vertex shader receives them at locations 0 and 1.
    elements[0] = {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
    elements[1] = {"COLOR", 0, 1, RenderFormat::R32G32B32A32_FLOAT, 0, 8};
    RenderGraphicsPipelineDesc solidDesc;
    solidDesc.pipelineLayout = solidLayout.get();
    solidDesc.vertexShader = vertexShader.get();
    solidDesc.pixelShader = pixelShader.get();
    // The format, the target count and the sample count below have to match the multisampled
    // target, or the pipeline could not draw to it.
    solidDesc.renderTargetFormat[0] = format;
    solidDesc.renderTargetCount = 1;
    solidDesc.inputSlots = &slot;
    solidDesc.inputSlotsCount = 1;
    solidDesc.inputElements = elements;
    solidDesc.inputElementsCount = 2;
    solidDesc.multisampling.sampleCount = kSamples;
    auto solid = device->createGraphicsPipeline(solidDesc);

    auto multisampled = createTexture(kSize, kSize, format, RenderTextureFlag::RENDER_TARGET, kSamples);
    auto byShader = createTexture(kSize, kSize, format, RenderTextureFlag::RENDER_TARGET);
    auto byDevice = createTexture(kSize, kSize, format, RenderTextureFlag::RENDER_TARGET);
    auto drawFramebuffer = createFramebuffer(multisampled.get());
    auto resolveFramebuffer = createFramebuffer(byShader.get());
    TextureDescriptorSet set;
    makeTextureDescriptorSet(set, device.get());
    set.get()->setTexture(set.gInput, multisampled.get(), RenderTextureLayout::SHADER_READ);
    const TextureCopyCB constants = {{0.0f, 0.0f}, {1.0f, 1.0f}};

    commandList->begin();
    // The copy has to finish before the draw reads the vertices: the buffer is opened for writing
    // at the copy stage here, and turned over to reading at the graphics stage after the copy.
    RenderBufferBarrier vertexToCopy[] = {{vertexBuffer.get(), RenderBufferAccess::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, vertexToCopy, 1, nullptr, 0);
    commandList->copyBuffer(vertexBuffer.get(), vertexUpload.get());
    RenderBufferBarrier vertexToDraw[] = {{vertexBuffer.get(), RenderBufferAccess::READ}};
    RenderTextureBarrier toDraw[] = {{multisampled.get(), RenderTextureLayout::COLOR_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, vertexToDraw, 1, toDraw, 1);
    commandList->setFramebuffer(drawFramebuffer.get());
    // This draw does not go through drawFullScreen, so viewport and scissor have to be set by hand
    // before it.
    const RenderViewport viewport = {0.0f, 0.0f, float(kSize), float(kSize), 0.0f, 1.0f};
    const RenderRect scissor = {0, 0, int32_t(kSize), int32_t(kSize)};
    commandList->setViewports(&viewport, 1);
    commandList->setScissors(&scissor, 1);
    // Blue shares no colour channel with the red triangle, so a pixel with samples of both is
    // neither pure red nor pure blue after the resolve.
    commandList->clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f});
    commandList->setPipeline(solid.get());
    commandList->setGraphicsPipelineLayout(solidLayout.get());
    // The view gives the size of the whole buffer, 72 bytes for three vertices; the stride comes
    // from the slot.
    const RenderVertexBufferView view = {{vertexBuffer.get(), 0}, sizeof(vertices)};
    commandList->setVertexBuffers(0, &view, 1, &slot);
    commandList->drawInstanced(3, 1, 0, 0);

    // The shader's resolve comes first, with the multisampled image in SHADER_READ. The same image
    // then moves to RESOLVE_SOURCE for the device's own resolve, so both start from identical
    // samples.
    RenderTextureBarrier toResolve[] = {{multisampled.get(), RenderTextureLayout::SHADER_READ},
                                        {byShader.get(), RenderTextureLayout::COLOR_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toResolve, 2);
    commandList->setFramebuffer(resolveFramebuffer.get());
    drawFullScreen(library->renderTargetResolve, set.get(), kSize, kSize, &constants);
    RenderTextureBarrier toDeviceResolve[] = {{multisampled.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                              {byDevice.get(), RenderTextureLayout::RESOLVE_DEST}};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, toDeviceResolve, 2);
    commandList->resolveTexture(byDevice.get(), multisampled.get());
    submitAndWait();

    const auto shaderResult = readTexture<uint32_t>(byShader.get(), kSize, kSize, format);
    const auto deviceResult = readTexture<uint32_t>(byDevice.get(), kSize, kSize, format);
    // The two colours a pixel can have when all its samples agree.
    const uint32_t red = packColor(255, 0, 0, 255);
    const uint32_t blue = packColor(0, 0, 255, 255);
    uint32_t mixed = 0;
    for (uint32_t i = 0; i < kSize * kSize; i++) {
        // The two means may round differently. With two red samples of four, red and blue are
        // 127.5, which can end up as 127 or 128.
        EXPECT_TRUE(nearTexel(shaderResult[i], deviceResult[i])) << "texel " << i;
        // The comparison counts as 0 or 1, so mixed ends up as the number of pixels that lie on
        // the edge.
        mixed += deviceResult[i] != red && deviceResult[i] != blue;
    }
    // Without mixed pixels the comparison above would pass even for a shader that reads one sample
    // and ignores the rest.
    EXPECT_GT(mixed, 0u) << "no pixel along the edge has samples of both colours";
}

namespace video_output {

// A 2 x 2 picture (RGBA8, row after row) and the colour of the samplers' border (opaque black).
const uint32_t kPicture[4] = {packColor(240, 16, 80, 255), packColor(32, 200, 120, 255),
                              packColor(96, 48, 224, 255), packColor(160, 128, 8, 255)};

// The picture read at (cx, cy) in texels (texel i's centre at i + 0.5), bilinearly, with the
// border outside it.
std::array<double, 3> readPicture(double cx, double cy) {
    // Texels outside the picture read as 0 in each colour channel, like the opaque black border.
    // Alpha is not read this way: readPicture only asks for channels 0 to 2.
    auto fetch = [](int x, int y, int c) -> double {
        if (x < 0 || y < 0 || x > 1 || y > 1) {
            return 0.0;
        }
        return double(channel(kPicture[y * 2 + x], c));
    };
    // Moves the origin to the centre of texel 0, so that a whole number means a texel's centre.
    // For cx = 0.5, tx is 0 and texel 0 is read alone; for cx = 1.0, tx is 0.5 and texels 0 and 1
    // count half each.
    const double tx = cx - 0.5, ty = cy - 0.5;
    // floor is needed and not a plain cast: cx = 0.25 gives -0.25, which lies between texels -1
    // and 0, while a cast would cut it to 0 and make the weight negative.
    const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
    const double wx = tx - x0, wy = ty - y0;
    std::array<double, 3> rgb{};
    for (int c = 0; c < 3; c++) {
        // Blends along x in both rows, then the rows along y. A neighbour of weight 0 drops out
        // even if it lies in the border: at cx = 1.5, x0 is 1 and the texel at 2 has no effect.
        rgb[c] = (1 - wy) * ((1 - wx) * fetch(x0, y0, c) + wx * fetch(x0 + 1, y0, c)) +
                 wy * ((1 - wx) * fetch(x0, y0 + 1, c) + wx * fetch(x0 + 1, y0 + 1, c));
    }
    return rgb;
}

// Picks both the pipeline of the library and the sampler that is put in its descriptor set.
enum class Entry { Nearest, Linear, PixelScaling };

// One draw of the picture to a square target. The table below fills the members by position, so a
// new member belongs at the end, with a default, as blends has.
struct Case {
    const char* name;
    Entry entry;
    uint32_t size;  // of the square target
    // Used for both axes: how many texels of the texture hold the picture. It may be smaller than
    // textureResolution, and then only the top-left part is shown.
    float videoResolution;
    float textureResolution;
    // The exponent applied to each colour channel as a fraction of 255; 1 leaves the colours
    // alone.
    float gamma;
    // Where each target pixel reads along either axis, in texels.
    std::vector<double> reads;
    // Allowed difference in 8-bit steps, on top of the half step that rounding takes.
    int tolerance;
    // Linear: the software device's sampler blurs more than a bilinear read (it filters
    // anisotropically), so only blending is checked: no pixel is its nearest texel, and the
    // inner pixels stay within the range of the texels.
    bool blends = false;
};

}  // namespace video_output

// Draws the picture with each of the three filtering entries and compares every pixel with a CPU
// read at the place listed in the case.
TEST_F(ShaderLibraryTest, VideoOutputEntriesDrawThePictureByTheirFiltering) {
    using namespace video_output;
    // reads needs one entry for each pixel along an axis, that is size of them, since it is
    // indexed by both x and y. In the 2.5x case the centre of pixel 2 is at 2.5 / 2.5 = 1.0
    // texels, the border between the two texels, while pixel 1 at 0.6 is drawn to the centre at
    // 0.5.
    const std::vector<Case> cases = {
        {"nearest, 2x", Entry::Nearest, 4, 2, 2, 1.0f, {0.5, 0.5, 1.5, 1.5}, 0},
        {"nearest, gamma", Entry::Nearest, 2, 2, 2, 1.0f / 2.2f, {0.5, 1.5}, 1},
        // The picture is the top-left texel of the texture.
        {"nearest, part of the texture", Entry::Nearest, 2, 1, 2, 1.0f, {0.5, 0.5}, 0},
        // The texture's own size when no size is given.
        {"nearest, texture size", Entry::Nearest, 4, 2, 0, 1.0f, {0.5, 0.5, 1.5, 1.5}, 0},
        {"linear, 2x", Entry::Linear, 4, 2, 2, 1.0f, {0.5, 0.5, 1.5, 1.5}, 0, true},
        {"pixel scaling, 2x", Entry::PixelScaling, 4, 2, 2, 1.0f, {0.5, 0.5, 1.5, 1.5}, 0},
        {"pixel scaling, 3x", Entry::PixelScaling, 6, 2, 2, 1.0f, {0.5, 0.5, 0.5, 1.5, 1.5, 1.5}, 0},
        // 2.5 pixels a texel: the pixel on the texel edge reads halfway, the rest whole texels.
        {"pixel scaling, 2.5x", Entry::PixelScaling, 5, 2, 2, 1.0f, {0.5, 0.5, 1.0, 1.5, 1.5}, 1},
    };
    auto library = makeLibrary(false, 1);
    auto picture = uploadTexture(2, 2, RenderFormat::R8G8B8A8_UNORM, kPicture, 4);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const PipelineEntry& entry = test.entry == Entry::Nearest   ? library->videoInterfaceNearest
                                     : test.entry == Entry::Linear ? library->videoInterfaceLinear
                                                                   : library->videoInterfacePixelScaling;
        // Pixel scaling takes the linear sampler as well: it depends on blending for the pixels
        // that straddle two texels.
        const RenderSampler* sampler =
            test.entry == Entry::Nearest ? library->nearestSamplers.border() : library->linearSamplers.border();
        ASSERT_NE(entry.pipeline, nullptr);
        VideoInterfaceDescriptorSet set;
        // The sampler is handed over when the set is made, so each case makes a new set instead of
        // changing one.
        makeVideoInterfaceDescriptorSet(set, sampler, device.get());
        set.get()->setTexture(set.gInput, picture.get(), RenderTextureLayout::SHADER_READ);
        const VideoInterfaceCB constants = {{test.videoResolution, test.videoResolution},
                                            {test.textureResolution, test.textureResolution},
                                            test.gamma};
        // The target holds blue in the lowest byte, unlike the RGBA textures of the other tests,
        // which is why the channels are swapped on reading.
        auto target = createTexture(test.size, test.size, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = createFramebuffer(target.get());
        commandList->begin();
        RenderTextureBarrier toDraw[] = {{target.get(), RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
        commandList->setFramebuffer(framebuffer.get());
        drawFullScreen(entry, set.get(), test.size, test.size, &constants);
        submitAndWait();

        const auto result = readTexture<uint32_t>(target.get(), test.size, test.size, RenderFormat::B8G8R8A8_UNORM);
        for (uint32_t y = 0; y < test.size; y++) {
            for (uint32_t x = 0; x < test.size; x++) {
                // For the linear case the listed places are texel centres, so this gives the
                // nearest texel, the colour the pixel must not be equal to.
                const std::array<double, 3> rgb = readPicture(test.reads[x], test.reads[y]);
                const uint32_t pixel = result[y * test.size + x];
                // B8G8R8A8: blue in the low byte.
                const int got[4] = {int(channel(pixel, 2)), int(channel(pixel, 1)), int(channel(pixel, 0)),
                                    int(channel(pixel, 3))};
                if (test.blends) {
                    int furthest = 0;
                    for (int c = 0; c < 3; c++) {
                        // Keeps the largest difference over the three channels. One channel that
                        // moved is enough to show blending, since two texels may be close in
                        // another.
                        furthest = std::max(furthest, std::abs(got[c] - int(rgb[c])));
                        // Pixels on the rim may blend with the black border and fall below the
                        // darkest texel, so only the inner ones, 1 and 2 of 4 on each axis, are
                        // held to the range.
                        if (x > 0 && y > 0 && x + 1 < test.size && y + 1 < test.size) {
                            // The range is taken for each channel on its own; for red the texels
                            // span 32 to 240.
                            int low = 255, high = 0;
                            for (uint32_t texel : kPicture) {
                                low = std::min(low, int(channel(texel, c)));
                                high = std::max(high, int(channel(texel, c)));
                            }
                            EXPECT_GE(got[c], low) << x << ", " << y << " channel " << c;
                            EXPECT_LE(got[c], high) << x << ", " << y << " channel " << c;
                        }
                    }
                    EXPECT_GT(furthest, 4) << x << ", " << y << " reads its nearest texel";
                } else {
                    for (int c = 0; c < 3; c++) {
                        // The gamma applies to the colour as a fraction of 1. At 1 / 2.2 a channel
                        // of 16 is expected at about 72.4.
                        const double expected = 255.0 * std::pow(rgb[c] / 255.0, double(test.gamma));
                        // The added 0.5 covers the rounding to whole steps, as expected is not
                        // rounded. With tolerance 0 only the nearest step passes.
                        EXPECT_NEAR(got[c], expected, test.tolerance + 0.5) << x << ", " << y << " channel " << c;
                    }
                }
                // The picture is opaque throughout, and the output has to be opaque too, for every
                // entry.
                EXPECT_EQ(got[3], 255) << x << ", " << y;
            }
        }
    }
}


using Rgba = std::array<float, 4>;

// The ray-tracing images composed: diffuse times the sum of both lights, then refraction,
// reflection and transparency laid over it in turn by their alpha; the result is blended
// over the target by the diffuse alpha. Each image is one texel of its value.
TEST_F(ShaderLibraryTest, ComposeLaysTheImagesOverTheLitDiffuseInTurn) {
    // The members are filled by position, and refraction comes before reflection, which is also
    // the order in which the two are laid over the image.
    struct Case {
        const char* name;
        Rgba diffuse, direct, indirect, refraction, reflection, transparent;
        Rgba target;  // before the draw
        Rgba expected;
    };
    const Case cases[] = {
        // Lit: (0.5, 0.25, 1) x ((0.5, 1, 0.25) + (0.25, 0.5, 0.25)) = (0.375, 0.375, 0.5); the
        // overlays of alpha 0 leave it; diffuse alpha 1 replaces the target.
        {"lit diffuse alone",
         {0.5f, 0.25f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.25f, 0.0f}, {0.25f, 0.5f, 0.25f, 0.0f},
         {1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f},
         {1.0f, 0.0f, 0.5f, 0.5f}, {0.375f, 0.375f, 0.5f, 1.0f}},
        // Refraction (1, 0, 0) at 1/2: (0.6875, 0.1875, 0.25); reflection (0, 1, 0) at 1/4:
        // (0.515625, 0.390625, 0.1875); transparency (0, 0, 1) at 1/2: (0.2578125, 0.1953125,
        // 0.59375). Blended at 3/4 over (1, 0, 0.5, 0.5): (0.443359375, 0.146484375,
        // 0.5703125), alpha 3/4 + 1/2 x 1/4.
        {"every overlay",
         {0.5f, 0.25f, 1.0f, 0.75f}, {0.5f, 1.0f, 0.25f, 0.0f}, {0.25f, 0.5f, 0.25f, 0.0f},
         {1.0f, 0.0f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f, 0.25f}, {0.0f, 0.0f, 1.0f, 0.5f},
         {1.0f, 0.0f, 0.5f, 0.5f}, {0.443359375f, 0.146484375f, 0.5703125f, 0.875f}},
    };
    auto library = makeLibrary(false, 1);
    // The target is larger than the one-texel images, yet all 16 pixels are expected to be the
    // same, because the images hold one value each.
    constexpr uint32_t kSize = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderFormat format = RenderFormat::R32G32B32A32_FLOAT;
        auto diffuse = uploadTexture(1, 1, format, c.diffuse.data(), 16);
        auto direct = uploadTexture(1, 1, format, c.direct.data(), 16);
        auto indirect = uploadTexture(1, 1, format, c.indirect.data(), 16);
        auto refraction = uploadTexture(1, 1, format, c.refraction.data(), 16);
        auto reflection = uploadTexture(1, 1, format, c.reflection.data(), 16);
        auto transparent = uploadTexture(1, 1, format, c.transparent.data(), 16);
        ComposeDescriptorSet set;
        makeComposeDescriptorSet(set, library->linearSamplers, device.get());
        const RenderTextureLayout read = RenderTextureLayout::SHADER_READ;
        // The diffuse image is bound a second time as texture1, so the set has an image in that
        // slot too.
        set.get()->setTexture(set.texture1, diffuse.get(), read);
        set.get()->setTexture(set.gDiffuse, diffuse.get(), read);
        set.get()->setTexture(set.gDirectLight, direct.get(), read);
        set.get()->setTexture(set.gIndirectLight, indirect.get(), read);
        set.get()->setTexture(set.gReflection, reflection.get(), read);
        set.get()->setTexture(set.gRefraction, refraction.get(), read);
        set.get()->setTexture(set.gTransparent, transparent.get(), read);
        auto target = createTexture(kSize, kSize, ShaderLibrary::kComposeFormat, RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = createFramebuffer(target.get());
        commandList->begin();
        RenderTextureBarrier toDraw[] = {{target.get(), RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
        commandList->setFramebuffer(framebuffer.get());
        // The clear puts the target's earlier colour in place, which the blend of the draw then
        // mixes with. It has to be recorded before the draw, in the same framebuffer.
        commandList->clearColor(0, {c.target[0], c.target[1], c.target[2], c.target[3]});
        drawFullScreen(library->compose, set.get(), kSize, kSize);
        submitAndWait();
        // Reading texels as Rgba needs kComposeFormat to have four 32-bit floats, 16 bytes a
        // texel.
        const auto result = readTexture<Rgba>(target.get(), kSize, kSize, ShaderLibrary::kComposeFormat);
        for (uint32_t i = 0; i < kSize * kSize; i++) {
            for (int k = 0; k < 4; k++) {
                // The inputs are sums of a few powers of two, so floats hold them and the expected
                // results exactly; the few units of tolerance are for the device's own arithmetic.
                EXPECT_FLOAT_EQ(result[i][k], c.expected[k]) << "texel " << i << " channel " << k;
            }
        }
    }
}

namespace post_process {

// The fields of the ray-tracing parameter block the pass reads, at their byte offsets.
std::vector<uint8_t> parameterBlock(float width, float height, float blurStrength, uint32_t blurSamples,
                                    float exposure, float white, float black) {
    // The block starts as zeros, so each field that is not set below reads as 0. It has to be long
    // enough for the highest offset written plus 4 bytes.
    std::vector<uint8_t> block(640, 0);
    // Copies exactly 4 bytes, which fits both the float and the uint32_t fields. A value of
    // another size must not be passed.
    const auto put = [&](size_t offset, const void* value) { std::memcpy(&block[offset], value, 4); };
    put(448, &width);  // resolution.x
    put(452, &height);
    put(556, &blurStrength);
    put(560, &exposure);
    put(564, &white);
    put(568, &black);
    put(596, &blurSamples);
    return block;
}

}  // namespace post_process

// Motion blur and tone mapping on a 32 x 2 picture whose left half is black and right half
// coloured, moved 8 pixels to the right by its flow: at strength 2 and 3 samples each pixel
// averages the picture 8 pixels either side of it and itself (clamped at the edges). Only
// pixels whose reads all lie 4 texels or more from the halves' edge are checked: the
// software device's linear sampler blurs a little around each read. Tone mapping: the
// colour times the exposure over the average luminance, e (1 + e / w^2) / (1 + e) for white
// w, then the black level b taken off as (m - b) / (1 - b).
TEST_F(ShaderLibraryTest, PostProcessBlursAlongTheFlowThenMapsTheTones) {
    using post_process::parameterBlock;
    constexpr uint32_t kWidth = 32, kHeight = 2;
    // Pixel 4 reads -4 (clamped to 0), 4 and 12, all black. Pixel 12 reads 4, 12 and 20, one of
    // three coloured. Pixel 20 reads 12, 20 and 28, two of three, and pixel 28 reads 20, 28 and 36
    // (clamped to 31), all coloured.
    const uint32_t checked[4] = {4, 12, 20, 28};
    struct Case {
        const char* name;
        float blurStrength;
        uint32_t blurSamples;
        float exposure, luminance, white, black;
        Rgba color;                        // of the right half (the left is black)
        std::array<double, 4> red, green;  // expected at the checked pixels
    };
    // Blurred, the checked pixels read 0, 1/3, 2/3 and 1 of the colour. Tone mapping at white
    // 2 (luminance equal to the exposure): 1/3 -> 13/48, 2/3 -> 7/15, 1 -> 5/8. At exposure 1
    // over luminance 1/2, black 1/5: 0.5 -> e 1 -> 5/8 -> 17/32; 0.25 -> e 1/2 -> 3/8 -> 7/32.
    const double a = 13.0 / 48.0, b = 7.0 / 15.0, w = 5.0 / 8.0;
    // The second and third cases turn the blur off in different ways, by one sample and by
    // strength 0. Both then expect a hard edge, with pixel 12 black and pixel 20 in full colour.
    const Case cases[] = {
        {"blurred", 2.0f, 3, 1.0f, 1.0f, 2.0f, 0.0f, {1, 1, 0, 1}, {0, a, b, w}, {0, a, b, w}},
        {"one sample: no blur", 2.0f, 1, 1.0f, 1.0f, 2.0f, 0.0f, {1, 1, 0, 1}, {0, 0, w, w}, {0, 0, w, w}},
        {"strength 0: no blur", 0.0f, 3, 1.0f, 1.0f, 2.0f, 0.0f, {1, 1, 0, 1}, {0, 0, w, w}, {0, 0, w, w}},
        {"exposure over luminance, black level", 0.0f, 3, 1.0f, 0.5f, 2.0f, 0.2f, {0.5f, 0.25f, 0.0f, 1.0f},
         {0, 0, 17.0 / 32, 17.0 / 32}, {0, 0, 7.0 / 32, 7.0 / 32}},
    };
    auto library = makeLibrary(true, 1);
    const RenderFormat targetFormat = library->colorFormat();
    // The readback below takes each texel as four 16-bit channels, so the test stops here if the
    // library has another format.
    ASSERT_EQ(targetFormat, RenderFormat::R16G16B16A16_UNORM);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The left half is black but opaque, so alpha is 1 over the whole picture and blurring
        // cannot change it.
        std::vector<Rgba> picture(kWidth * kHeight, Rgba{0, 0, 0, 1});
        for (uint32_t y = 0; y < kHeight; y++) {
            for (uint32_t x = kWidth / 2; x < kWidth; x++) {
                picture[y * kWidth + x] = c.color;
            }
        }
        auto input = uploadTexture(kWidth, kHeight, RenderFormat::R32G32B32A32_FLOAT, picture.data(), 16);
        // One texel of flow serves the whole picture: every pixel moves by 8 pixels in x and none
        // in y.
        const Rgba flow{8.0f, 0.0f, 0.0f, 0.0f};
        auto flowTexture = uploadTexture(1, 1, RenderFormat::R32G32B32A32_FLOAT, flow.data(), 16);
        // The average luminance is a 1 x 1 texture, read straight from the member of the case.
        auto luminance = uploadTexture(1, 1, RenderFormat::R32_FLOAT, &c.luminance, 4);
        const std::vector<uint8_t> block = parameterBlock(float(kWidth), float(kHeight), c.blurStrength,
                                                          c.blurSamples, c.exposure, c.white, c.black);
        auto parameters = device->createBuffer(RenderBufferDesc::UploadBuffer(block.size(), RenderBufferFlag::CONSTANT));
        void* mapped = parameters->map();
        ASSERT_NE(mapped, nullptr);
        // The block goes in through the mapping before the submit, so the draw reads the finished
        // values.
        std::memcpy(mapped, block.data(), block.size());
        parameters->unmap();

        PostProcessDescriptorSet set;
        makePostProcessDescriptorSet(set, library->linearSamplers, device.get());
        set.get()->setBuffer(set.RtParams, parameters.get(), block.size());
        set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gFlow, flowTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gLumaAvg, luminance.get(), RenderTextureLayout::SHADER_READ);
        auto target = createTexture(kWidth, kHeight, targetFormat, RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = createFramebuffer(target.get());
        commandList->begin();
        RenderTextureBarrier toDraw[] = {{target.get(), RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
        commandList->setFramebuffer(framebuffer.get());
        // The clear has blue 1 and alpha 0, the opposite of what each checked pixel should hold,
        // so a pixel that the draw missed fails on both.
        commandList->clearColor(0, {0.0f, 0.0f, 1.0f, 0.0f});
        drawFullScreen(library->postProcess, set.get(), kWidth, kHeight);
        submitAndWait();
        const auto result = readTexture<uint64_t>(target.get(), kWidth, kHeight, targetFormat);
        for (uint32_t y = 0; y < kHeight; y++) {
            for (int i = 0; i < 4; i++) {
                const uint32_t x = checked[i];
                const uint64_t texel = result[y * kWidth + x];
                // The parameter hides the file's 8-bit channel() function inside the lambda; here
                // a channel is 16 bits wide and becomes a fraction from 0 to 1.
                const auto unorm = [&](int channel) { return double((texel >> (16 * channel)) & 0xFFFF) / 65535.0; };
                // One step of the 16-bit target is allowed, far finer than the differences between
                // the expected 0, 13/48, 7/15 and 5/8.
                EXPECT_NEAR(unorm(0), c.red[i], 1.0 / 65535) << x << ", " << y;
                EXPECT_NEAR(unorm(1), c.green[i], 1.0 / 65535) << x << ", " << y;
                EXPECT_NEAR(unorm(2), 0.0, 1.0 / 65535) << x << ", " << y << " (blue: cleared 1, drawn over)";
                EXPECT_NEAR(unorm(3), 1.0, 1.0 / 65535) << x << ", " << y;
            }
        }
    }
}


// The ray-tracing visualisation: each mode shows one image of the raster set, read at the
// pixel's place in the images' resolution (here 2 x 2 images over a 4 x 4 target: a texel
// for each 2 x 2 block). Every image holds one value, but the diffuse one a value per texel.
TEST_F(ShaderLibraryTest, RayTracingVisualisationShowsTheImageOfEachMode) {
    // The 16-bit target makes it possible to tell apart values that 8 bits would round together.
    auto library = makeLibrary(true, 1);
    const RenderFormat targetFormat = library->colorFormat();
    constexpr uint32_t kImage = 2, kTarget = 4;
    RasterDescriptorSet set;
    makeRasterDescriptorSet(set, library->linearSamplers, library->nearestSamplers, false, device.get());
    // Owns the images for the whole test, since one descriptor set is used for all modes. The
    // vector may move its pointers when it grows, but the textures stay where they are, so the
    // bindings remain valid.
    std::vector<std::unique_ptr<RenderTexture>> images;
    const uint32_t storage = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
    // Uploads a 2 x 2 image, moves it to GENERAL in a submission of its own and puts it in the
    // given slot. texels must point to four elements of texelSize bytes.
    const auto bind = [&](uint32_t descriptor, RenderFormat format, const void* texels, uint32_t texelSize) {
        images.push_back(uploadTexture(kImage, kImage, format, texels, texelSize, storage));
        commandList->begin();
        // The set names GENERAL for these images, so they have to be moved to it before the first
        // draw.
        RenderTextureBarrier toGeneral[] = {{images.back().get(), RenderTextureLayout::GENERAL}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toGeneral, 1);
        submitAndWait();
        set.get()->setTexture(descriptor, images.back().get(), RenderTextureLayout::GENERAL);
    };
    const auto float4s = [&](uint32_t descriptor, Rgba value) {
        const Rgba texels[4] = {value, value, value, value};
        bind(descriptor, RenderFormat::R32G32B32A32_FLOAT, texels, 16);
    };
    const auto floats = [&](uint32_t descriptor, float value) {
        const float texels[4] = {value, value, value, value};
        bind(descriptor, RenderFormat::R32_FLOAT, texels, 4);
    };
    // Ids and lock masks are read as integers, so they need an integer format; the same bits in
    // R32_FLOAT would be read as another number.
    const auto uints = [&](uint32_t descriptor, uint32_t value) {
        const uint32_t texels[4] = {value, value, value, value};
        bind(descriptor, RenderFormat::R32_UINT, texels, 4);
    };
    // The four colours differ, so mode 0 also shows which texel each target pixel looks up; the
    // uniform images cannot show that.
    const Rgba diffuse[4] = {{0.25f, 0, 0, 1}, {0, 0.25f, 0, 1}, {0, 0, 0.25f, 1}, {0.5f, 0.5f, 0.5f, 1}};
    bind(set.gDiffuse, RenderFormat::R32G32B32A32_FLOAT, diffuse, 16);
    // The negative z tests how the fraction is taken: -0.3 less its floor, -1, is 0.7, while
    // cutting towards zero would leave a negative value.
    float4s(set.gShadingPosition, {150.0f, 225.5f, -30.0f, 0});
    // Takes in the low end of the mapping, as -1 becomes 0, along with 0, which becomes 1/2, and
    // 0.5, which becomes 3/4.
    float4s(set.gShadingNormal, {0.0f, -1.0f, 0.5f, 0});
    float4s(set.gShadingSpecular, {0.125f, 0.25f, 0.375f, 0});
    uints(set.gInstanceId, 3);
    float4s(set.gDirectLightAccum, {0.5f, 0.25f, 0.125f, 0});
    float4s(set.gIndirectLightAccum, {0.75f, 0.5f, 0.25f, 0});
    float4s(set.gReflection, {0.0625f, 0.125f, 0.1875f, 0});
    float4s(set.gRefraction, {0.875f, 0.75f, 0.625f, 0});
    float4s(set.gTransparent, {0.3125f, 0.4375f, 0.5625f, 0});
    // The negative x shows that the magnitude is used, 5 / 10 = 0.5. The two 9s must not appear in
    // the result, where blue is expected to be 0.
    float4s(set.gFlow, {-5.0f, 2.5f, 9.0f, 9.0f});
    floats(set.gReactiveMask, 0.375f);
    // Any value but 0 should show as white; 7 makes sure that the mask is not shown as a number.
    uints(set.gLockMask, 7);
    floats(set.gDepth, 0.625f);
    float4s(set.gFilteredDirectLight, {0.1875f, 0.3125f, 0.4375f, 0});
    float4s(set.gFilteredIndirectLight, {0.9375f, 0.8125f, 0.6875f, 0});

    using Rgb = std::array<double, 3>;
    struct Mode {
        int32_t mode;
        Rgb shown;
    };
    // The colours differ from image to image, so a mode that reads the wrong slot fails its
    // comparison.
    const Mode modes[] = {
        {1, {0.5, 0.255, 0.7}},  // frac of a hundredth: 1.5, 2.255, -0.3
        {2, {0.5, 0.0, 0.75}},   // normal x 1/2 + 1/2
        {3, {0.125, 0.25, 0.375}},
        // Id 3 hashed: 3 x 2654435761 mod 2^32 = 0xDAA66D__, its bytes above the lowest.
        {4, {0x6D / 255.0, 0xA6 / 255.0, 0xDA / 255.0}},
        {5, {0.5, 0.25, 0.125}},
        {6, {0.75, 0.5, 0.25}},
        {7, {0.0625, 0.125, 0.1875}},
        {8, {0.875, 0.75, 0.625}},
        {9, {0.3125, 0.4375, 0.5625}},
        {10, {0.5, 0.25, 0.0}},  // |flow| / 10, no blue
        {11, {0.375, 0.375, 0.375}},
        {12, {1.0, 1.0, 1.0}},   // a lock mask that is not 0
        {13, {0.625, 0.625, 0.625}},
        {14, {0.1875, 0.3125, 0.4375}},
        {15, {0.9375, 0.8125, 0.6875}},
        {16, {0.0, 0.0, 0.0}},   // past the last mode
        {-1, {0.0, 0.0, 0.0}},
    };
    std::vector<Mode> all(std::begin(modes), std::end(modes));
    // The empty colour is never compared: for mode 0 the loop below takes its expected value from
    // the diffuse array instead.
    all.push_back({0, {}});  // the diffuse image: its own texel for each block
    for (const Mode& m : all) {
        SCOPED_TRACE(m.mode);
        std::vector<uint8_t> block(640, 0);
        // The resolution is that of the images, 2 x 2, and not of the target. It lies at the same
        // offset, 448, as in the post-process block, and the mode at 608.
        const float resolution[2] = {float(kImage), float(kImage)};
        std::memcpy(&block[448], resolution, sizeof(resolution));
        std::memcpy(&block[608], &m.mode, 4);
        auto parameters = device->createBuffer(RenderBufferDesc::UploadBuffer(block.size(), RenderBufferFlag::CONSTANT));
        void* mapped = parameters->map();
        ASSERT_NE(mapped, nullptr);
        std::memcpy(mapped, block.data(), block.size());
        parameters->unmap();
        // The shared set is pointed at a new parameter buffer for each mode. This can be done here
        // because submitAndWait has let the draw of the previous mode finish.
        set.get()->setBuffer(set.RtParams, parameters.get(), block.size());

        auto target = createTexture(kTarget, kTarget, targetFormat, RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = createFramebuffer(target.get());
        commandList->begin();
        RenderTextureBarrier toDraw[] = {{target.get(), RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
        commandList->setFramebuffer(framebuffer.get());
        // Grey with alpha 0: the modes outside the known range expect opaque black, so the pass
        // has to draw for them as well and not leave the target alone.
        commandList->clearColor(0, {0.5f, 0.5f, 0.5f, 0.0f});
        drawFullScreen(library->rtVisualization, set.get(), kTarget, kTarget);
        submitAndWait();
        const auto result = readTexture<uint64_t>(target.get(), kTarget, kTarget, targetFormat);
        for (uint32_t y = 0; y < kTarget; y++) {
            for (uint32_t x = 0; x < kTarget; x++) {
                // Each 2 x 2 block of the target shares one image texel: pixel (3, 0) lies in
                // block (1, 0) and takes diffuse[1], the green one.
                const Rgba& texel = diffuse[(y / 2) * kImage + x / 2];
                const Rgb expected = m.mode == 0 ? Rgb{texel[0], texel[1], texel[2]} : m.shown;
                const uint64_t pixel = result[y * kTarget + x];
                for (int c = 0; c < 4; c++) {
                    const double got = double((pixel >> (16 * c)) & 0xFFFF) / 65535.0;
                    // Alpha has to be 1 in every mode, although most of the images bound above
                    // hold 0 there. The tolerance is one 16-bit step: 0.25 is stored as 16384 /
                    // 65535, a quarter of a step off.
                    EXPECT_NEAR(got, c < 3 ? expected[c] : 1.0, 1.0 / 65535) << x << ", " << y << " channel " << c;
                }
            }
        }
    }
}

}  // namespace
}  // namespace prism_test
