// The ubershader's pipelines, workers and dither-noise pipelines on the software driver.
#include "prism/raster/raster_ubershader.h"

#include "prism/raster/raster_input_layout.h"
#include "prism/raster/raster_shader.h"
#include "prism/raster/raster_shader_blobs.h"
#include "prism/raster/shader_specializer.h"

#include "prism/shaders/shader_library.h"
#include "testkit/fake_render_device.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace Prism;
using rhi::RenderShaderFormat;

class RasterUbershaderTest : public prism_test::ShaderLibraryTest {
protected:
    static std::vector<std::vector<uint32_t>> jobIndices(const RasterUbershader& ubershader) {
        std::vector<std::vector<uint32_t>> lists;
        for (const auto& list : ubershader.jobLists) {
            lists.emplace_back();
            for (const RasterPipelineDesc& job : list) {
                lists.back().push_back(
                    RasterUbershader::pipelineIndex(job.depthTest != 0, job.depthWrite != 0, job.coverageWrap != 0));
            }
        }
        return lists;
    }
};

TEST_F(RasterUbershaderTest, JobsAreDealtToTheWorkersInTurn) {
    auto library = makeLibrary(false, 1);
    using Lists = std::vector<std::vector<uint32_t>>;
    struct Case {
        uint32_t workers;
        Lists lists;
    };
    const Case cases[] = {
        {1, {{0, 1, 2, 3, 4, 5, 6, 7}}},
        {3, {{0, 3, 6}, {1, 4, 7}, {2, 5}}},
        {0, {{0, 1, 2, 3, 4, 5, 6, 7}}},
        {20, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
    };
    for (const Case& c : cases) {
        RasterUbershader ubershader(device.get(), RenderShaderFormat::SPIRV, Multisampling(), *library, c.workers);
        EXPECT_EQ(jobIndices(ubershader), c.lists) << c.workers << " workers";
        EXPECT_EQ(ubershader.workers.size(), c.lists.size());
        // Every job carries the ubershader's fixed switches.
        for (const auto& list : ubershader.jobLists) {
            for (const RasterPipelineDesc& job : list) {
                EXPECT_EQ(job.dualSourceBlend, 1);
                EXPECT_EQ(job.cullFront, 0);
                EXPECT_EQ(job.noDepthClip, 1);
                EXPECT_EQ(job.usesHDR, 0);
                EXPECT_TRUE(job.specConstants.empty());
            }
        }
        ubershader.waitForPipelines();
        for (uint32_t i = 0; i < RasterUbershader::kPipelineCount; i++) {
            EXPECT_NE(ubershader.pipelines[i], nullptr) << "pipeline " << i << " with " << c.workers << " workers";
        }
    }
}

TEST_F(RasterUbershaderTest, PipelinesByIndexAndASecondWait) {
    auto library = makeLibrary(true, 1);
    RasterUbershader ubershader(device.get(), RenderShaderFormat::SPIRV, Multisampling(), *library, 3);
    EXPECT_NE(ubershader.pipelineLayout, nullptr);
    EXPECT_NE(ubershader.ditherNoiseAddPipeline, nullptr);
    EXPECT_NE(ubershader.ditherNoiseSubPipeline, nullptr);
    EXPECT_NE(ubershader.ditherNoiseSubOnlyPipeline, nullptr);
    EXPECT_EQ(ubershader.jobLists[0].front().usesHDR, 1);
    ubershader.waitForPipelines();
    EXPECT_EQ(ubershader.pipelinesReady, 1);
    EXPECT_EQ(ubershader.vertexShader, nullptr);
    EXPECT_EQ(ubershader.pixelShader, nullptr);
    EXPECT_TRUE(ubershader.workers.empty());
    EXPECT_EQ(ubershader.getPipeline(false, true, true), ubershader.pipelines[6].get());
    EXPECT_EQ(ubershader.getPipeline(true, false, false), ubershader.pipelines[1].get());
    EXPECT_EQ(ubershader.getPipeline(true, true, true), ubershader.pipelines[7].get());

    const rhi::RenderPipeline* before[RasterUbershader::kPipelineCount];
    for (uint32_t i = 0; i < RasterUbershader::kPipelineCount; i++) {
        before[i] = ubershader.pipelines[i].get();
    }
    ubershader.waitForPipelines();
    for (uint32_t i = 0; i < RasterUbershader::kPipelineCount; i++) {
        EXPECT_EQ(ubershader.pipelines[i].get(), before[i]);
    }
}

// Another thread waits for the pipelines to be made while the owner joins the workers:
// both see every pipeline; a shader format without pipelines returns at once.
TEST_F(RasterUbershaderTest, CreationWaitFromAnotherThread) {
    auto library = makeLibrary(false, 1);
    RasterUbershader ubershader(device.get(), RenderShaderFormat::SPIRV, Multisampling(), *library, 2);
    std::array<const rhi::RenderPipeline*, RasterUbershader::kPipelineCount> seen = {};
    std::thread other([&] {
        ubershader.waitForCreation();
        std::lock_guard lock(ubershader.pipelinesMutex);
        for (uint32_t i = 0; i < RasterUbershader::kPipelineCount; i++) {
            seen[i] = ubershader.pipelines[i].get();
        }
    });
    ubershader.waitForPipelines();
    other.join();
    for (uint32_t i = 0; i < RasterUbershader::kPipelineCount; i++) {
        EXPECT_NE(seen[i], nullptr) << i;
        EXPECT_EQ(seen[i], ubershader.pipelines[i].get()) << i;
    }
    RasterUbershader empty(device.get(), RenderShaderFormat::DXIL, Multisampling(), *library, 2);
    empty.waitForCreation();
    EXPECT_EQ(empty.pipelines[0], nullptr);
}

TEST_F(RasterUbershaderTest, DestroyedRightAfterConstructionWaitsForItsWorkers) {
    auto library = makeLibrary(false, 1);
    for (uint32_t workers : {1u, 4u}) {
        auto ubershader = std::make_unique<RasterUbershader>(device.get(), RenderShaderFormat::SPIRV, Multisampling(),
                                                             *library, workers);
        ubershader.reset();
    }
}

// A device that makes a placeholder pipeline layout and nothing else: the ubershader builds
// nothing without its layout.
struct LayoutMakingDevice : prism_test::FakeRenderDevice {
    struct Layout : rhi::RenderPipelineLayout {};
    bool refuseLayout = false;
    std::unique_ptr<rhi::RenderPipelineLayout> createPipelineLayout(const rhi::RenderPipelineLayoutDesc&) override {
        return refuseLayout ? nullptr : std::make_unique<Layout>();
    }
};

// A device whose pipelines on the constructing thread fail by throwing (the dither-noise
// ones), while its workers' pipelines take a while: counts the workers' calls and how many
// are still inside the device.
struct ThrowingDevice : LayoutMakingDevice {
    struct Shader : rhi::RenderShader {};
    std::thread::id constructing = std::this_thread::get_id();
    std::atomic<int> workerPipelines{0};
    std::atomic<int> inside{0};

    std::unique_ptr<rhi::RenderShader> createShader(const void*, uint64_t, const char*,
                                                    rhi::RenderShaderFormat) override {
        return std::make_unique<Shader>();
    }
    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc&) override {
        if (std::this_thread::get_id() == constructing) throw std::runtime_error("vkCreateGraphicsPipelines failed");
        inside++;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        workerPipelines++;
        inside--;
        return nullptr;
    }
};

// A constructor that fails once its workers run joins them before the failure leaves it:
// the failure reaches the caller (the renderer's set-up, which reports it), no worker is
// left inside the device, and the process is not ended by a joinable thread.
TEST(RasterUbershaderFailure, AFailureAfterTheWorkersStartedJoinsThem) {
    for (uint32_t workers : {1u, 3u}) {
        ThrowingDevice device;
        ShaderLibrary library(false, false);  // samplers unset: the fake device makes no set
        try {
            RasterUbershader ubershader(&device, RenderShaderFormat::SPIRV, Multisampling(), library, workers);
            ADD_FAILURE() << "the constructor did not fail with " << workers << " workers";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "vkCreateGraphicsPipelines failed");
        }
        EXPECT_EQ(device.inside.load(), 0) << workers << " workers";
        EXPECT_EQ(device.workerPipelines.load(), 8) << workers << " workers";
    }
}

// A device that refuses one stage's shader (by its entry point) and counts the pipelines
// asked of it.
struct RefusingDevice : LayoutMakingDevice {
    struct Shader : rhi::RenderShader {};
    std::string refused;
    int pipelines = 0;

    std::unique_ptr<rhi::RenderShader> createShader(const void*, uint64_t, const char* entry,
                                                    rhi::RenderShaderFormat) override {
        return refused == entry ? nullptr : std::make_unique<Shader>();
    }
    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc&) override {
        pipelines++;
        return nullptr;
    }
};

// Without either stage's shader, or without the layout, nothing is built, and the ubershader
// is ready, empty and says that its first pipeline is missing.
TEST(RasterUbershaderFailure, ARefusedShaderOfEitherStageBuildsNothing) {
    for (const char* entry : {"VSMain", "PSMain", "layout"}) {
        RefusingDevice device;
        device.refused = entry;
        device.refuseLayout = std::string(entry) == "layout";
        ShaderLibrary library(false, false);
        RasterUbershader ubershader(&device, RenderShaderFormat::SPIRV, Multisampling(), library, 2);
        ubershader.waitForPipelines();
        EXPECT_EQ(ubershader.vertexShader, nullptr) << entry;
        EXPECT_EQ(ubershader.pixelShader, nullptr) << entry;
        EXPECT_EQ(ubershader.pipelineLayout, nullptr) << entry;
        EXPECT_TRUE(ubershader.workers.empty()) << entry;
        EXPECT_EQ(device.pipelines, 0) << entry;
        ASSERT_NE(ubershader.missingPipeline(), nullptr) << entry;
        EXPECT_STREQ(ubershader.missingPipeline(), "the raster pipeline 0") << entry;
    }
    // A format the program carries no shaders for misses nothing.
    RefusingDevice device;
    ShaderLibrary library(false, false);
    RasterUbershader empty(&device, RenderShaderFormat::DXIL, Multisampling(), library, 2);
    empty.waitForPipelines();
    EXPECT_EQ(empty.missingPipeline(), nullptr);
}

TEST_F(RasterUbershaderTest, MultisampledPipelines) {
    // Four samples at the device's own positions (programmable ones only where supported).
    Multisampling multisampling(4, device->getCapabilities().sampleLocations);
    multisampling.sampleCount = 4;
    auto library = makeLibrary(false, 4);
    RasterUbershader ubershader(device.get(), RenderShaderFormat::SPIRV, multisampling, *library, 2);
    ubershader.waitForPipelines();
    for (uint32_t i = 0; i < RasterUbershader::kPipelineCount; i++) {
        EXPECT_NE(ubershader.pipelines[i], nullptr) << i;
    }
    EXPECT_NE(ubershader.ditherNoiseSubOnlyPipeline, nullptr);
}

// A device that creates placeholder shaders and records which module each one came from.
struct ShaderRecordingDevice : LayoutMakingDevice {
    struct Shader : rhi::RenderShader {};
    std::mutex mutex;
    std::vector<std::pair<const void*, std::string>> shaders;

    std::unique_ptr<rhi::RenderShader> createShader(const void* data, uint64_t, const char* entry,
                                                    rhi::RenderShaderFormat) override {
        std::lock_guard lock(mutex);
        shaders.emplace_back(data, entry);
        return std::make_unique<Shader>();
    }
};

// The pixel module follows the sample count (two or more take the multisampled one) and the
// device's descriptor indexing (without it the compact texture arrays).
TEST(RasterUbershaderModules, ThePixelModuleFollowsTheSamplesAndTheTextureArrays) {
    const RasterShaderBlobs& blobs = rasterShaderBlobs();
    struct Case {
        uint32_t samples;
        bool descriptorIndexing;
        const RasterShaderBlob* pixel;
    };
    const Case cases[] = {
        {1, true, &blobs.ubershaderPixel},          {2, true, &blobs.ubershaderPixelMS},
        {4, true, &blobs.ubershaderPixelMS},        {1, false, &blobs.ubershaderPixelCompact},
        {2, false, &blobs.ubershaderPixelMSCompact}, {8, false, &blobs.ubershaderPixelMSCompact},
    };
    for (const Case& c : cases) {
        ShaderRecordingDevice device;
        device.capabilities.descriptorIndexing = c.descriptorIndexing;
        ShaderLibrary library(false, false);  // samplers unset: the fake device makes no set
        Multisampling multisampling;
        multisampling.sampleCount = c.samples;
        {
            RasterUbershader ubershader(&device, RenderShaderFormat::SPIRV, multisampling, library, 1);
            ubershader.waitForPipelines();
        }
        ASSERT_GE(device.shaders.size(), 2u) << c.samples;
        EXPECT_EQ(device.shaders[0], (std::pair<const void*, std::string>(blobs.ubershaderVertex.data, "VSMain")))
            << c.samples << " " << c.descriptorIndexing;
        EXPECT_EQ(device.shaders[1], (std::pair<const void*, std::string>(c.pixel->data, "PSMain")))
            << c.samples << " " << c.descriptorIndexing;
    }
}

// A device whose pipelines and pipeline layouts write down when they are released.
struct ReleaseLoggingDevice : ShaderRecordingDevice {
    struct Logged {
        ReleaseLoggingDevice* device;
        void released(const void* object) {
            std::lock_guard lock(device->mutex);
            device->released.push_back(object);
        }
    };
    struct Pipeline : rhi::RenderPipeline, Logged {
        explicit Pipeline(ReleaseLoggingDevice* d) : Logged{d} {}
        ~Pipeline() override { released(static_cast<const rhi::RenderPipeline*>(this)); }
        void setName(const std::string&) override {}
        rhi::RenderPipelineProgram getProgram(const std::string&) const override { return {}; }
    };
    struct Layout : rhi::RenderPipelineLayout, Logged {
        explicit Layout(ReleaseLoggingDevice* d) : Logged{d} {}
        ~Layout() override { released(static_cast<const rhi::RenderPipelineLayout*>(this)); }
    };
    std::vector<const void*> released;

    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc&) override {
        return std::make_unique<Pipeline>(this);
    }
    std::unique_ptr<rhi::RenderPipelineLayout> createPipelineLayout(const rhi::RenderPipelineLayoutDesc&) override {
        return std::make_unique<Layout>(this);
    }
};

// The ubershader goes in a fixed order: its pipeline layout, the three dither-noise pipelines
// (subtract only, subtract, add), then its eight pipelines from 7 down to 0.
TEST(RasterUbershaderModules, ReleasesTheLayoutThenTheDitherNoiseThenThePipelinesFromTheLast) {
    ReleaseLoggingDevice device;
    ShaderLibrary library(false, false);
    Multisampling multisampling;
    std::vector<const void*> expected;
    {
        RasterUbershader ubershader(&device, RenderShaderFormat::SPIRV, multisampling, library, 3);
        ubershader.waitForPipelines();
        expected = {static_cast<const rhi::RenderPipelineLayout*>(ubershader.pipelineLayout.get()),
                    static_cast<const rhi::RenderPipeline*>(ubershader.ditherNoiseSubOnlyPipeline.get()),
                    static_cast<const rhi::RenderPipeline*>(ubershader.ditherNoiseSubPipeline.get()),
                    static_cast<const rhi::RenderPipeline*>(ubershader.ditherNoiseAddPipeline.get())};
        for (uint32_t k = 8; k-- > 0;) {
            expected.push_back(static_cast<const rhi::RenderPipeline*>(
                ubershader.getPipeline((k & 1) != 0, (k & 2) != 0, (k & 4) != 0)));
        }
        for (const void* object : expected) {
            ASSERT_NE(object, nullptr);
        }
        std::lock_guard lock(device.mutex);
        ASSERT_TRUE(device.released.empty());
    }
    EXPECT_EQ(device.released, expected);
}

// A device that keeps a copy of each module's words with its entry point.
struct ModuleCopyingDevice : prism_test::FakeRenderDevice {
    struct Shader : rhi::RenderShader {};
    std::vector<std::pair<std::vector<uint32_t>, std::string>> shaders;

    std::unique_ptr<rhi::RenderShader> createShader(const void* data, uint64_t size, const char* entry,
                                                    rhi::RenderShaderFormat) override {
        const auto* words = static_cast<const uint32_t*>(data);
        shaders.emplace_back(std::vector<uint32_t>(words, words + size / 4), entry);
        return std::make_unique<Shader>();
    }
};

// How many OpSource (3), OpName (5) and OpMemberName (6) instructions a module holds.
uint32_t debugInstructions(const uint32_t* words, size_t count) {
    uint32_t found = 0;
    for (size_t i = 5; i < count;) {
        const uint32_t wordCount = words[i] >> 16;
        const uint32_t op = words[i] & 0xFFFFu;
        if (op == 3 || op == 5 || op == 6) {
            found++;
        }
        i += wordCount > 0 ? wordCount : 1;
    }
    return found;
}

// A specialised shader's vertex and pixel modules both go to the device optimised: the
// debug names and sources of the slot's module are gone from each.
TEST(RasterShaderModules, BothSpecialisedModulesAreOptimised) {
    const RasterShaderBlobs& blobs = rasterShaderBlobs();
    ShaderSpecializer modules[kSpecializerSlotCount];
    for (uint32_t slot : {0u, 2u}) {
        ASSERT_TRUE(modules[slot].parse(blobs.specializationModules[slot].data, blobs.specializationModules[slot].size));
        ASSERT_GT(debugInstructions(blobs.specializationModules[slot].data, blobs.specializationModules[slot].size / 4),
                  0u)
            << slot;
    }
    ModuleCopyingDevice device;
    RenderParams key;
    key.flags = RenderFlags::smoothShading;  // vertex slot 0, pixel slot 2 at one sample
    RasterShader shader(&device, key, nullptr, RenderShaderFormat::SPIRV, Multisampling(), nullptr, modules);
    ASSERT_EQ(device.shaders.size(), 2u);
    EXPECT_EQ(device.shaders[0].second, "VSMain");
    EXPECT_EQ(device.shaders[1].second, "PSMain");
    for (const auto& [words, entry] : device.shaders) {
        ASSERT_GT(words.size(), 5u) << entry;
        EXPECT_EQ(words[0], 0x07230203u) << entry;
        EXPECT_EQ(debugInstructions(words.data(), words.size()), 0u) << entry;
    }
}

// A specialised shader asks for its pipeline only when both stages' shaders were made.
TEST(RasterShaderModules, ARefusedShaderOfEitherStageAsksForNoPipeline) {
    const RasterShaderBlobs& blobs = rasterShaderBlobs();
    ShaderSpecializer modules[kSpecializerSlotCount];
    for (uint32_t slot : {0u, 2u}) {
        ASSERT_TRUE(modules[slot].parse(blobs.specializationModules[slot].data, blobs.specializationModules[slot].size));
    }
    RenderParams key;
    key.flags = RenderFlags::smoothShading;
    for (const auto& [entry, pipelines] : {std::pair<const char*, int>{"VSMain", 0}, {"PSMain", 0}, {"", 1}}) {
        RefusingDevice device;
        device.refused = entry;
        RasterShader shader(&device, key, nullptr, RenderShaderFormat::SPIRV, Multisampling(), nullptr, modules);
        EXPECT_EQ(device.pipelines, pipelines) << entry;
        EXPECT_EQ(shader.pipeline, nullptr) << entry;
    }
}

// A device that keeps each pipeline description made on the constructing thread (the
// dither-noise ones) with the pipeline it returned.
struct PipelineRecordingDevice : LayoutMakingDevice {
    struct Shader : rhi::RenderShader {};
    struct Pipeline : rhi::RenderPipeline {
        void setName(const std::string&) override {}
        rhi::RenderPipelineProgram getProgram(const std::string&) const override { return {}; }
    };
    std::thread::id constructing = std::this_thread::get_id();
    std::vector<std::pair<rhi::RenderGraphicsPipelineDesc, const rhi::RenderPipeline*>> made;

    std::unique_ptr<rhi::RenderShader> createShader(const void*, uint64_t, const char*,
                                                    rhi::RenderShaderFormat) override {
        return std::make_unique<Shader>();
    }
    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc& desc) override {
        if (std::this_thread::get_id() != constructing) {
            return nullptr;
        }
        auto pipeline = std::make_unique<Pipeline>();
        made.emplace_back(desc, pipeline.get());
        return pipeline;
    }
};

// The three dither-noise pipelines, every field of their descriptions: the ubershader's
// vertex shader, no depth at all, one target of the library's colour format blending
// ONE/ONE in colour (add, or destination minus source) and keeping the destination alpha.
TEST(RasterUbershaderDitherNoise, ThePipelineDescriptionsWhole) {
    using namespace rhi;
    for (const bool usesHDR : {false, true}) {
        SCOPED_TRACE(usesHDR);
        PipelineRecordingDevice device;
        ShaderLibrary library(usesHDR, false);
        Multisampling multisampling;
        multisampling.sampleCount = 2;
        multisampling.customPositions = 1;
        const uint8_t positions[4] = {2, 6, 7, 0};  // eighths from the top-left corner
        std::copy(std::begin(positions), std::end(positions), multisampling.samplePositions);
        RasterUbershader ubershader(&device, RenderShaderFormat::SPIRV, multisampling, library, 1);
        ubershader.waitForPipelines();
        ASSERT_EQ(device.made.size(), 3u);
        EXPECT_EQ(ubershader.ditherNoiseAddPipeline.get(), device.made[0].second);
        EXPECT_EQ(ubershader.ditherNoiseSubPipeline.get(), device.made[1].second);
        EXPECT_EQ(ubershader.ditherNoiseSubOnlyPipeline.get(), device.made[2].second);
        const RenderBlendOperation operations[3] = {RenderBlendOperation::ADD, RenderBlendOperation::REV_SUBTRACT,
                                                    RenderBlendOperation::REV_SUBTRACT};
        for (size_t i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            const RenderGraphicsPipelineDesc& d = device.made[i].first;
            EXPECT_EQ(d.pipelineLayout, ubershader.pipelineLayout.get());
            EXPECT_NE(d.vertexShader, nullptr);
            EXPECT_EQ(d.vertexShader, device.made[0].first.vertexShader);
            EXPECT_EQ(d.geometryShader, nullptr);
            EXPECT_NE(d.pixelShader, nullptr);
            EXPECT_NE(d.pixelShader, d.vertexShader);
            for (size_t j = 0; j < i; j++) {
                EXPECT_NE(d.pixelShader, device.made[j].first.pixelShader) << j;
            }
            EXPECT_EQ(d.primitiveTopology, RenderPrimitiveTopology::TRIANGLE_LIST);
            EXPECT_EQ(d.cullMode, RenderCullMode::NONE);
            EXPECT_EQ(d.frontFace, RenderFrontFace::CLOCKWISE);
            EXPECT_FALSE(d.depthEnabled);
            EXPECT_FALSE(d.depthWriteEnabled);
            EXPECT_EQ(d.depthFunction, RenderComparisonFunction::NEVER);
            EXPECT_FALSE(d.depthClipEnabled);
            EXPECT_EQ(d.depthBias, 0);
            EXPECT_EQ(d.depthBiasClamp, 0.0f);
            EXPECT_EQ(d.slopeScaledDepthBias, 0.0f);
            EXPECT_FALSE(d.dynamicDepthBiasEnabled);
            EXPECT_FALSE(d.stencilEnabled);
            EXPECT_FALSE(d.alphaToCoverageEnabled);
            EXPECT_FALSE(d.logicOpEnabled);
            EXPECT_EQ(d.multisampling.sampleCount, 2u);
            EXPECT_TRUE(d.multisampling.sampleLocationsEnabled);
            // Sixteenths from the pixel's centre: 2 x eighths - 8.
            EXPECT_EQ(d.multisampling.sampleLocations[0].x, -4);
            EXPECT_EQ(d.multisampling.sampleLocations[0].y, 4);
            EXPECT_EQ(d.multisampling.sampleLocations[1].x, 6);
            EXPECT_EQ(d.multisampling.sampleLocations[1].y, -8);
            EXPECT_EQ(d.renderTargetCount, 1u);
            EXPECT_EQ(d.renderTargetFormat[0], usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM);
            EXPECT_EQ(d.depthTargetFormat, RenderFormat::D32_FLOAT);
            const RenderBlendDesc& blend = d.renderTargetBlend[0];
            EXPECT_TRUE(blend.blendEnabled);
            EXPECT_EQ(blend.srcBlend, RenderBlend::ONE);
            EXPECT_EQ(blend.dstBlend, RenderBlend::ONE);
            EXPECT_EQ(blend.blendOp, operations[i]);
            EXPECT_EQ(blend.srcBlendAlpha, RenderBlend::ZERO);
            EXPECT_EQ(blend.dstBlendAlpha, RenderBlend::ONE);
            EXPECT_EQ(blend.blendOpAlpha, RenderBlendOperation::ADD);
            EXPECT_EQ(blend.renderTargetWriteMask, RenderColorWriteEnable::ALL);
            EXPECT_EQ(d.inputSlots, rasterInputSlots);
            EXPECT_EQ(d.inputSlotsCount, 3u);
            EXPECT_EQ(d.inputElements, rasterInputElements);
            EXPECT_EQ(d.inputElementsCount, 3u);
            EXPECT_EQ(d.specConstantsCount, 0u);
        }
    }
}

TEST_F(RasterUbershaderTest, FormatsWithoutShadersLeaveItEmpty) {
    auto library = makeLibrary(false, 1);
    for (RenderShaderFormat format : {RenderShaderFormat::DXIL, RenderShaderFormat::UNKNOWN}) {
        RasterUbershader ubershader(device.get(), format, Multisampling(), *library, 3);
        EXPECT_EQ(ubershader.pipelineLayout, nullptr);
        EXPECT_TRUE(ubershader.workers.empty());
        EXPECT_EQ(ubershader.ditherNoiseAddPipeline, nullptr);
        ubershader.waitForPipelines();
        EXPECT_EQ(ubershader.getPipeline(false, false, false), nullptr);
    }
}

// A software driver builds each texture fetch of a shader once for every slot of the array
// it indexes, so the ubershader's pixel modules read each kind of texel at one place: the
// replacement image, the tile copy, and the six TMEM bytes of a texel and its palette entry.
TEST(RasterUbershaderModules, PixelModulesFetchEachKindOfTexelOnce) {
    const RasterShaderBlobs& blobs = rasterShaderBlobs();
    const RasterShaderBlob* modules[] = {&blobs.ubershaderPixel, &blobs.ubershaderPixelMS,
                                         &blobs.ubershaderPixelCompact, &blobs.ubershaderPixelMSCompact};
    for (const RasterShaderBlob* module : modules) {
        ASSERT_GT(module->size, 20u);
        const size_t words = module->size / 4;
        uint32_t fetches = 0;
        for (size_t i = 5; i < words;) {
            const uint32_t wordCount = module->data[i] >> 16;
            ASSERT_GT(wordCount, 0u);
            if ((module->data[i] & 0xFFFFu) == 95u) {  // OpImageFetch
                fetches++;
            }
            i += wordCount;
        }
        EXPECT_GT(fetches, 0u);
        EXPECT_LE(fetches, 8u);
    }
}

}  // namespace
