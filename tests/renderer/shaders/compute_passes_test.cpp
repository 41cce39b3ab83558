// The compute passes with results that have a model: the luminance histogram and its
// average, bicubic resampling, the fixed-weight filter and smoothed normals.
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_constants.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace prism_test {
namespace {

using namespace Prism;

// Gives each test its own shader library on top of the base fixture's device and command list.
// Tests upload inputs, create storage textures, record dispatches into the shared commandList,
// submit and wait, then read the results back on the CPU to compare them with a model computed in
// the test. Helpers that open commandList themselves have to run before the test's own begin.
class ComputePassTest : public ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the library would be built on a half-prepared fixture.
        if (!HasFatalFailure()) {
            library = makeLibrary(false, 1);
        }
    }
    void TearDown() override {
        // The library goes first, while what the base fixture provides still exists.
        library.reset();
        ShaderLibraryTest::TearDown();
    }

    // A storage texture in the GENERAL layout, for compute writes.
    std::unique_ptr<RenderTexture> storageTexture(uint32_t width, uint32_t height, RenderFormat format) {
        // The layout change is recorded, submitted and waited for here, so the caller gets a
        // texture already in GENERAL. Since this begins commandList, it must not be called in the
        // middle of a recording.
        auto texture = createTexture(width, height, format, RenderTextureFlag::STORAGE);
        commandList->begin();
        RenderTextureBarrier toGeneral[] = {{texture.get(), RenderTextureLayout::GENERAL}};
        commandList->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, toGeneral, 1);
        submitAndWait();
        return texture;
    }

    // Orders compute work on a resource against later compute work on it. Either argument may be
    // null: its array entry is still built, but a count of 0 keeps it out of the barrier call. The
    // command list must be recording.
    void computeBarrier(RenderBuffer* buffer, RenderTexture* texture) {
        RenderBufferBarrier buffers[] = {{buffer, RenderBufferAccess::READ | RenderBufferAccess::WRITE}};
        RenderTextureBarrier textures[] = {{texture, RenderTextureLayout::GENERAL}};
        commandList->barriers(RenderBarrierStage::COMPUTE, buffers, buffer ? 1 : 0, textures, texture ? 1 : 0);
    }

    std::unique_ptr<ShaderLibrary> library;
};

// A 16 x 16 picture of luminance 0.5 with its left half black: the black bin is left out of
// the average, which lands within one bin (a factor 2^(16/62)) of 0.5. The stored value
// first set to 1 moves to the average at full adaption and stays put at none.
TEST_F(ComputePassTest, HistogramAverageFindsTheLuminanceOfTheLitPixels) {
    constexpr uint32_t kSize = 16;
    std::vector<float> picture(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; y++) {
        for (uint32_t x = 0; x < kSize; x++) {
            // Columns 0 to 7 are black and 8 to 15 are lit, which gives 128 pixels of each kind.
            const float value = x < kSize / 2 ? 0.0f : 0.5f;
            float* texel = &picture[(y * kSize + x) * 4];
            texel[0] = texel[1] = texel[2] = value;
            texel[3] = 1.0f;
        }
    }
    auto hdr = uploadTexture(kSize, kSize, RenderFormat::R32G32B32A32_FLOAT, picture.data(), 16);
    // The bins start out filled with nonzero values, so a clear pass that missed one would throw
    // off the total checked below.
    const std::vector<uint32_t> garbage(64, 0xDEAD);
    auto histogram = storageBuffer(garbage.data(), garbage.size() * 4);
    auto average = storageTexture(1, 1, RenderFormat::R32_FLOAT);

    HistogramClearDescriptorSet clearSet;
    LuminanceHistogramDescriptorSet buildSet;
    HistogramAverageDescriptorSet averageSet;
    HistogramSetDescriptorSet setSet;
    makeHistogramClearDescriptorSet(clearSet, device.get());
    makeLuminanceHistogramDescriptorSet(buildSet, device.get());
    makeHistogramAverageDescriptorSet(averageSet, device.get());
    makeHistogramSetDescriptorSet(setSet, device.get());
    clearSet.get()->setBuffer(clearSet.LuminanceHistogram, histogram.get());
    buildSet.get()->setTexture(buildSet.HDRTexture, hdr.get(), RenderTextureLayout::SHADER_READ);
    buildSet.get()->setBuffer(buildSet.LuminanceHistogram, histogram.get());
    averageSet.get()->setBuffer(averageSet.LuminanceHistogram, histogram.get());
    averageSet.get()->setTexture(averageSet.LuminanceOutput, average.get(), RenderTextureLayout::GENERAL);
    setSet.get()->setTexture(setSet.LuminanceOutput, average.get(), RenderTextureLayout::GENERAL);

    const float minLuminance = -8.0f;
    const float range = 16.0f;
    // The build pass takes the reciprocal of the range while the average pass takes the range
    // itself. On the log2 scale 0.5 is -1, which is 7 of the 16 units above the minimum of -8.
    const LuminanceHistogramCB buildConstants = {kSize, kSize, minLuminance, 1.0f / range};
    for (float adaption : {100.0f, 0.0f}) {
        SCOPED_TRACE(adaption);
        // Writing 1 again in both rounds keeps the average left by the first round out of the
        // second.
        const HistogramSetCB setConstants = {1.0f};
        const HistogramAverageCB averageConstants = {kSize * kSize, minLuminance, range, adaption, 1.0f};
        commandList->begin();
        computeBarrier(nullptr, average.get());
        dispatch(library->histogramSet, setSet.get(), &setConstants, 1);
        dispatch(library->histogramClear, clearSet.get(), nullptr, 1);
        // The clear and set passes write different resources and need no barrier between them.
        // Their results do have to be finished here: the build pass adds to the cleared bins, and
        // the average pass starts from the stored 1.
        computeBarrier(histogram.get(), average.get());
        dispatch(library->luminanceHistogram, buildSet.get(), &buildConstants, kSize / 8, kSize / 8);
        // The bin counts must be complete before they are averaged. The build pass does not touch
        // the average texture, hence the null.
        computeBarrier(histogram.get(), nullptr);
        dispatch(library->histogramAverage, averageSet.get(), &averageConstants, 1);
        submitAndWait();

        const auto bins = readBuffer<uint32_t>(histogram.get(), 64);
        uint32_t total = 0;
        for (uint32_t count : bins) {
            total += count;
        }
        // Every pixel lands in exactly one bin, so the counts add up to 256, of which 128 are in
        // bin 0.
        EXPECT_EQ(total, kSize * kSize);
        EXPECT_EQ(bins[0], kSize * kSize / 2) << "the black half";
        const float result = readTexture<float>(average.get(), 1, 1, RenderFormat::R32_FLOAT)[0];
        if (adaption > 0.0f) {
            // 2^(16/62) is about 1.196, so the accepted results lie between about 0.418 and 0.598.
            // Counting the black half in would pull the average far below that.
            const float binFactor = std::exp2(range / 62.0f);
            EXPECT_GT(result, 0.5f / binFactor);
            EXPECT_LT(result, 0.5f * binFactor);
        } else {
            EXPECT_EQ(result, 1.0f);
        }
    }
}

// At equal size the filter must return its input bit for bit, which noise shows best. At 19 x 19
// the sample points fall between texels, and a flat input shows whether the weights still sum to
// one.
TEST_F(ComputePassTest, BicubicKeepsTexelsAtTheSameSizeAndAFlatPictureFlat) {
    constexpr uint32_t kSize = 8;
    // The fixed seed gives the same picture on each run; one 32-bit draw fills the four channels
    // of a texel.
    std::mt19937 random(5);
    std::vector<uint32_t> noisy(kSize * kSize);
    for (uint32_t& texel : noisy) {
        texel = random();
    }
    const std::vector<uint32_t> flat(kSize * kSize, 0xFF336699u);
    struct Case {
        const std::vector<uint32_t>* input;
        uint32_t outputSize;
    };
    for (const Case& c : {Case{&noisy, kSize}, Case{&flat, kSize * 2 + 3}}) {
        SCOPED_TRACE(c.outputSize);
        auto input = uploadTexture(kSize, kSize, RenderFormat::R8G8B8A8_UNORM, c.input->data(), 4);
        auto output = storageTexture(c.outputSize, c.outputSize, RenderFormat::R8G8B8A8_UNORM);
        BicubicScalingDescriptorSet set;
        makeBicubicScalingDescriptorSet(set, library->nearestSamplers, device.get());
        set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
        const BicubicCB constants = {{kSize, kSize}, {c.outputSize, c.outputSize}};
        commandList->begin();
        // The group count is rounded up so that the last partial group is run too: 8 texels need 1
        // group per axis, and 19 need (19 + 7) / 8 = 3.
        dispatch(library->bicubicScaling, set.get(), &constants, (c.outputSize + 7) / 8, (c.outputSize + 7) / 8);
        submitAndWait();
        const auto result = readTexture<uint32_t>(output.get(), c.outputSize, c.outputSize, RenderFormat::R8G8B8A8_UNORM);
        for (uint32_t i = 0; i < result.size(); i++) {
            // noisy has 64 entries, so it may be indexed by an output texel only when the sizes
            // match; the larger output is compared with the single flat colour.
            const uint32_t expected = c.outputSize == kSize ? noisy[i] : flat[0];
            EXPECT_EQ(result[i], expected) << "texel " << i;
        }
    }
}

// One white texel in the middle of an opaque black picture makes the output a direct image of the
// filter's kernel.
TEST_F(ComputePassTest, TextureFilterSpreadsAnImpulseWithItsWeights) {
    constexpr uint32_t kSize = 5;
    std::vector<uint32_t> impulse(kSize * kSize, 0xFF000000u);
    impulse[2 * kSize + 2] = 0xFFFFFFFFu;
    auto input = uploadTexture(kSize, kSize, RenderFormat::R8G8B8A8_UNORM, impulse.data(), 4);
    auto output = storageTexture(kSize, kSize, RenderFormat::R8G8B8A8_UNORM);
    TextureFilterDescriptorSet set;
    makeTextureFilterDescriptorSet(set, library->nearestSamplers, device.get());
    set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
    const TextureCB constants = {{kSize, kSize}, {1.0f / kSize, 1.0f / kSize}};
    commandList->begin();
    dispatch(library->textureFilter, set.get(), &constants, 1);
    submitAndWait();
    const auto result = readTexture<uint32_t>(output.get(), kSize, kSize, RenderFormat::R8G8B8A8_UNORM);
    for (int y = 0; y < int(kSize); y++) {
        for (int x = 0; x < int(kSize); x++) {
            const int dx = std::abs(x - 2), dy = std::abs(y - 2);
            // The kernel is 1-2-1 along each axis, divided by 16. The centre gets 4/16 of 255,
            // rounded to 64, its direct neighbours 2/16 or 32, the diagonal ones 1/16 or 16, and
            // the outer ring 0.
            const int weight = (dx <= 1 && dy <= 1) ? (2 - dx) * (2 - dy) : 0;
            const int expected = int(std::lround(255.0 * weight / 16.0));
            // A difference of 1 allows for rounding in the 8-bit format. Alpha is 255 throughout
            // the input, so weights that sum to one must leave it exactly there.
            EXPECT_NEAR(int(result[y * kSize + x] & 0xFF), expected, 1) << x << ", " << y;
            EXPECT_EQ(result[y * kSize + x] >> 24, 0xFFu) << x << ", " << y;
        }
    }
}

// Two unit right triangles meeting along an edge at a right angle (one vertex position
// given twice), and a degenerate triangle that falls back to its vertex's own normal.
TEST_F(ComputePassTest, SmoothNormalsSumTheFacesAtEachPosition) {
    const float positions[][4] = {
        {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1}, {5, 5, 5, 1},
    };
    const uint32_t colors[6] = {0, 0, 0, 0, 0, 0x00007F00u};  // last: normal (0, 1, 0) in its bytes
    // The first face lies in the z = 0 plane and has normal (0, 0, 1); the second lies in x = 0
    // and has (1, 0, 0). Vertices 0 and 3 share a position, so matching by index alone would not
    // join them. The last face has no area.
    const uint32_t indices[] = {0, 1, 2, 3, 2, 4, 5, 5, 5};
    auto positionBuffer = storageBuffer(positions, sizeof(positions));
    auto colorBuffer = storageBuffer(colors, sizeof(colors));
    auto indexBuffer = storageBuffer(indices, sizeof(indices));
    // The output holds four floats for each of the nine indices, not for each of the six vertices.
    auto normalBuffer = storageBuffer(nullptr, 9 * 16);
    RSPSmoothNormalDescriptorSet set;
    makeRSPSmoothNormalDescriptorSet(set, device.get());
    set.get()->setBuffer(set.srcWorldPos, positionBuffer.get());
    set.get()->setBuffer(set.srcCol, colorBuffer.get());
    set.get()->setBuffer(set.srcFaceIndices, indexBuffer.get());
    set.get()->setBuffer(set.dstWorldNorm, normalBuffer.get());
    const RSPSmoothNormalCB constants = {0, 9};
    commandList->begin();
    dispatch(library->rspSmoothNormal, set.get(), &constants, 1);
    submitAndWait();

    // Where both faces meet, the sum (1, 0, 1) normalises to (0.7071, 0, 0.7071). Slots 1 and 5
    // belong to corners used by one face and keep that face's normal.
    const float h = std::sqrt(0.5f);
    const float expected[9][3] = {{h, 0, h}, {0, 0, 1}, {h, 0, h}, {h, 0, h}, {h, 0, h},
                                  {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    const auto normals = readBuffer<float>(normalBuffer.get(), 9 * 4);
    for (int slot = 0; slot < 9; slot++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(normals[slot * 4 + c], expected[slot][c], 1e-5f) << "slot " << slot;
        }
        EXPECT_EQ(normals[slot * 4 + 3], 0.0f);
    }
}

}  // namespace
}  // namespace prism_test
