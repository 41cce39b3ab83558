// The fixed shader library on the software device: which entries each step creates and
// keeps across sample-count changes, the layouts they bind, and the shader-format fallback;
// on a recording device, the pipeline descriptions and the variants of each sample count.
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_blobs.h"
#include "testkit/fake_render_device.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace prism_test {
namespace {

using Prism::PipelineEntry;
using Prism::ShaderLibrary;
using GraphicsPipelineDesc = RenderGraphicsPipelineDesc;

// Entries of the sample-count step; the last three only with 2, 4 or 8 samples.
const std::set<std::string> kMultisamplingEntries = {
    "rtVisualization",  "framebufferChangesDrawColor",    "framebufferChangesDrawDepth",
    "postProcess",      "renderTargetCopyColorToDepth",   "renderTargetCopyDepthToColor",
    "rspVertexTestZ",   "rspVertexTestZMS",               "renderTargetCopyColorToDepthMS",
    "renderTargetCopyDepthToColorMS", "renderTargetResolve",
};
// These names are also in kMultisamplingEntries, so a test that branches on both sets has to ask
// this one first. Asked second, renderTargetResolve would be taken for an entry that is rebuilt at
// every sample count, and the 1, 4, 1 test would fail on it.
const std::set<std::string> kMultisampledOnly = {
    "renderTargetCopyColorToDepthMS", "renderTargetCopyDepthToColorMS", "renderTargetResolve"};

// Compute and graphics pipelines are separate wrapper types, each with its own handle, so the
// dynamic type decides which one is read. A null pipeline fails both casts and ends at the null
// handle, so callers may pass one.
VkPipeline pipelineHandle(const RenderPipeline* pipeline) {
    if (const auto* compute = dynamic_cast<const VulkanComputePipeline*>(pipeline)) {
        return compute->vk;
    }
    if (const auto* graphics = dynamic_cast<const VulkanGraphicsPipeline*>(pipeline)) {
        return graphics->vk;
    }
    return VK_NULL_HANDLE;
}

// The cast is unchecked: it holds only for entries built on a Vulkan device, not for the plain
// RenderPipelineLayout objects that PipelineRecordingDevice hands out. An entry without a layout
// yields null, so check the result or the entry before reading through it.
const VulkanPipelineLayout* vulkanLayout(const PipelineEntry& entry) {
    return static_cast<const VulkanPipelineLayout*>(entry.pipelineLayout.get());
}

using Snapshot = std::map<std::string, const RenderPipeline*>;

// Records addresses only and owns nothing. A later set-up step may replace a pipeline recorded
// here, so the pointers are for comparing, not for dereferencing. Absent entries are stored as
// null, which lets the tests call at() with any entry name.
Snapshot snapshot(const ShaderLibrary& library) {
    Snapshot pipelines;
    for (const auto& [name, member] : ShaderLibrary::entryNames()) {
        pipelines[name] = (library.*member).pipeline.get();
    }
    return pipelines;
}

// Adds to the base fixture a way to run the sample-count step by itself and a check of the whole
// entry table. Both work on a library the test owns, so one library can be taken through several
// sample counts.
class ShaderLibrarySetupTest : public ShaderLibraryTest {
protected:
    // Runs the multisampling step only. expectEntries also looks at the entries of the common
    // step, so setupCommonShaders has to have run on the same library before the two are combined.
    void setupSamples(ShaderLibrary& library, uint32_t count) {
        RenderMultisampling multisampling;
        multisampling.sampleCount = count;
        library.setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    }

    // Present entries have a live pipeline and layout; the rest are null.
    void expectEntries(const ShaderLibrary& library, bool multisampled) {
        // The flag means that a multisampled set-up has happened at some time, not that the
        // current count is above 1, because the multisampled-only entries outlive a return to one
        // sample.
        for (const auto& [name, member] : ShaderLibrary::entryNames()) {
            const PipelineEntry& entry = library.*member;
            // With multisampled false, renderTargetResolve is in kMultisampledOnly, so present is
            // false and both its pointers must be null; boxFilter is not in the set and must be
            // live either way.
            const bool present = multisampled || kMultisampledOnly.count(name) == 0;
            if (present) {
                // A failed ASSERT returns from this helper, not from the calling test: the
                // remaining entries are skipped and the test goes on. The layout check below has
                // to be an ASSERT because the line after it dereferences the layout.
                ASSERT_NE(entry.pipeline, nullptr) << name;
                EXPECT_NE(pipelineHandle(entry.pipeline.get()), VK_NULL_HANDLE) << name;
                ASSERT_NE(entry.pipelineLayout, nullptr) << name;
                EXPECT_NE(vulkanLayout(entry)->vk, VK_NULL_HANDLE) << name;
            } else {
                EXPECT_EQ(entry.pipeline, nullptr) << name;
                EXPECT_EQ(entry.pipelineLayout, nullptr) << name;
            }
        }
    }
};

// The order 1, 4, 1 matters. Starting at one sample shows the multisampled-only entries absent,
// four samples creates them, and the second pass at one sample shows which pipelines are replaced
// and which stay.
TEST_F(ShaderLibrarySetupTest, OneFourOneSamplesCreateEveryPresentEntryAndKeepTheMultisampledOnes) {
    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    // Both sampler families are checked over the full SamplerSet range before the pipelines, since
    // the common step gives up early when samplers are refused.
    for (uint32_t i = 0; i < Prism::SamplerSet::kCount; i++) {
        EXPECT_NE(library.linearSamplers.get(i), nullptr);
        EXPECT_NE(library.nearestSamplers.get(i), nullptr);
    }
    setupSamples(library, 1);
    expectEntries(library, false);
    const Snapshot atOne = snapshot(library);

    setupSamples(library, 4);
    expectEntries(library, true);
    const Snapshot atFour = snapshot(library);

    setupSamples(library, 1);
    // True although the count is 1 again: the entries made at four samples are still expected to
    // be live.
    expectEntries(library, true);
    const Snapshot backAtOne = snapshot(library);

    // Sorts every entry into one of three lifetimes by comparing addresses across the three
    // snapshots: kept once built, rebuilt on each run of the sample-count step, or untouched by
    // it.
    for (const auto& [name, member] : ShaderLibrary::entryNames()) {
        if (kMultisampledOnly.count(name) != 0) {
            // Built at 4 samples and kept at 1.
            EXPECT_EQ(backAtOne.at(name), atFour.at(name)) << name;
        } else if (kMultisamplingEntries.count(name) != 0) {
            EXPECT_NE(atFour.at(name), atOne.at(name)) << name << " is rebuilt";
            EXPECT_NE(backAtOne.at(name), atFour.at(name)) << name << " is rebuilt";
        } else {
            // Comparing the last snapshot with the first covers both later runs of the
            // multisampling step at once: neither may replace a pipeline made by
            // setupCommonShaders.
            EXPECT_EQ(backAtOne.at(name), atOne.at(name)) << name << " belongs to the common step";
        }
    }
}

// Four samples are needed for the table to be full, since at one sample the three
// multisampled-only entries of a new library stay null. Names are gathered before the check so
// that the loop covers the whole table.
TEST_F(ShaderLibrarySetupTest, EveryEntryIsCreatedWithHDRAndFourSamples) {
    auto library = makeLibrary(true, 4);
    std::set<std::string> nullEntries;
    for (const auto& [name, member] : ShaderLibrary::entryNames()) {
        if ((*library.*member).pipeline == nullptr) {
            nullEntries.insert(name);
        }
    }
    // The streamed operand is evaluated only when the expectation fails. The set then holds at
    // least one name, so begin() is dereferenced only when there is an element; the message gives
    // the alphabetically first one.
    EXPECT_TRUE(nullEntries.empty()) << *nullEntries.begin();
}

// The part of a Vulkan binding that the layout tests compare. Stage flags and immutable samplers
// are left out, so a change in those alone does not show up here. The defaulted equality is what
// lets whole vectors be compared in one EXPECT_EQ.
struct BindingSummary {
    uint32_t binding;
    VkDescriptorType type;
    uint32_t count;
    bool operator==(const BindingSummary&) const = default;
};

// Keeps the order in which the layout lists its bindings, so the comparisons below depend on
// order: the same bindings listed differently do not compare equal.
std::vector<BindingSummary> bindingsOf(const VulkanDescriptorSetLayout* setLayout) {
    std::vector<BindingSummary> bindings;
    for (const VkDescriptorSetLayoutBinding& binding : setLayout->setBindings) {
        bindings.push_back({binding.binding, binding.descriptorType, binding.descriptorCount});
    }
    return bindings;
}

// The library is made at four samples because renderTargetResolve, one of the layouts read below,
// has no layout in a library that has only seen one sample.
TEST_F(ShaderLibrarySetupTest, LayoutsFollowTheBindingConvention) {
    auto library = makeLibrary(false, 4);

    // Box filter: push constants at binding 0 of set 0, the set from binding 1.
    const VulkanPipelineLayout* boxFilter = vulkanLayout(library->boxFilter);
    // The size checks on ranges and sets are ASSERTs because the lines after them index element 0.
    ASSERT_EQ(boxFilter->pushConstantRanges.size(), 1u);
    EXPECT_EQ(boxFilter->pushConstantRanges[0].size, 24u);
    EXPECT_EQ(boxFilter->pushConstantRanges[0].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_COMPUTE_BIT));
    ASSERT_EQ(boxFilter->descriptorSetLayouts.size(), 1u);
    EXPECT_EQ(bindingsOf(boxFilter->descriptorSetLayouts[0]),
              (std::vector<BindingSummary>{{1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1},
                                           {2, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}}));

    // The idle pass: no sets, no push constants.
    const VulkanPipelineLayout* idle = vulkanLayout(library->idle);
    EXPECT_TRUE(idle->pushConstantRanges.empty());
    EXPECT_TRUE(idle->descriptorSetLayouts.empty());

    // The resolve: 16 bytes for the pixel stage.
    const VulkanPipelineLayout* resolve = vulkanLayout(library->renderTargetResolve);
    ASSERT_EQ(resolve->pushConstantRanges.size(), 1u);
    EXPECT_EQ(resolve->pushConstantRanges[0].size, 16u);
    EXPECT_EQ(resolve->pushConstantRanges[0].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT));

    // Ray-tracing visualisation: raster set (no binding 26 without ray tracing), the texture
    // array twice, constants and textures; no push constants.
    ASSERT_FALSE(device->getCapabilities().raytracing);
    // The expected raster bindings below hold only without ray tracing, which is why that
    // capability is asserted first instead of being used to choose between two lists.
    const VulkanPipelineLayout* visualization = vulkanLayout(library->rtVisualization);
    EXPECT_TRUE(visualization->pushConstantRanges.empty());
    // The four sets in order: 0 is the raster set, 1 and 2 are the texture array, 3 holds the
    // constants and textures. The indices used below rely on this order.
    ASSERT_EQ(visualization->descriptorSetLayouts.size(), 4u);
    std::vector<uint32_t> rasterBindings;
    for (const BindingSummary& binding : bindingsOf(visualization->descriptorSetLayouts[0])) {
        // Only the binding numbers of the raster set are compared here, not their types or counts.
        rasterBindings.push_back(binding.binding);
    }
    // Builds 1 to 25 and 27 to 67, which makes 66 numbers. The list starts at 1 because binding 0
    // of set 0 is kept for push constants, even in this layout, which has none.
    std::vector<uint32_t> expectedRaster;
    for (uint32_t b = 1; b <= 67; b++) {
        if (b != 26) {
            expectedRaster.push_back(b);
        }
    }
    EXPECT_EQ(rasterBindings, expectedRaster);
    // The texture arrays (upper range 0): 8192 with a variable count where the device has
    // descriptor indexing, else laid out at the one descriptor such a set gets.
    const uint32_t arraySize = device->getCapabilities().descriptorIndexing ? 8192 : 1;
    // With descriptor indexing each of the two sets must be the single binding {0, SAMPLED_IMAGE,
    // 8192}; without it, {0, SAMPLED_IMAGE, 1}. These sets start at binding 0, since the place
    // kept for push constants is in set 0 only.
    for (uint32_t set : {1u, 2u}) {
        EXPECT_EQ(bindingsOf(visualization->descriptorSetLayouts[set]),
                  (std::vector<BindingSummary>{{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, arraySize}}))
            << "set " << set;
    }
    EXPECT_EQ(bindingsOf(visualization->descriptorSetLayouts[3]),
              (std::vector<BindingSummary>{{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
                                           {1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1},
                                           {2, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1}}));
}

// Every layout of both steps: its push-constant block (size and stage, or none) and how many
// sets follow it.
TEST_F(ShaderLibrarySetupTest, LayoutsCarryTheirPushConstantsAndSets) {
    // The table includes renderTargetResolve, whose layout exists only after a multisampled
    // set-up, hence four samples.
    auto library = makeLibrary(false, 4);
    constexpr VkShaderStageFlags kPixel = VK_SHADER_STAGE_FRAGMENT_BIT;
    constexpr VkShaderStageFlags kCompute = VK_SHADER_STAGE_COMPUTE_BIT;
    // The framebuffer block: nine words (offset, resolution, fmt, siz, the dither pair, usesHDR),
    // then the scale and origin of a scaled image (four floats).
    constexpr uint32_t kFbCommon = 9 * 4 + 4 * 4;
    // Each row names an entry by pointer to member, so the table is independent of the library
    // instance it is applied to. The framebuffer block comes to 36 + 16 = 52 bytes. A push size of
    // 0 stands for no range at all, and the stages of such a row are not read.
    const struct {
        PipelineEntry ShaderLibrary::*entry;
        const char* name;
        uint32_t pushSize;  // 0: no push constants
        VkShaderStageFlags stages;
        // Counts descriptor set layouts, not bindings. For rtVisualization it is 4, because the
        // texture array is added twice and each use counts.
        std::size_t sets;
    } rows[] = {
        {&ShaderLibrary::bicubicScaling, "bicubicScaling", 16, kCompute, 1},
        {&ShaderLibrary::boxFilter, "boxFilter", 24, kCompute, 1},
        {&ShaderLibrary::compose, "compose", 0, 0, 1},
        {&ShaderLibrary::idle, "idle", 0, 0, 0},
        {&ShaderLibrary::framebufferClearCount, "framebufferClearCount", 0, 0, 1},
        {&ShaderLibrary::framebufferChangesCompare, "framebufferChangesCompare", kFbCommon, kCompute, 2},
        {&ShaderLibrary::framebufferChangesWrite, "framebufferChangesWrite", kFbCommon, kCompute, 2},
        {&ShaderLibrary::framebufferReinterpret, "framebufferReinterpret", 52, kCompute, 1},
        {&ShaderLibrary::framebufferReadColor, "framebufferReadColor", kFbCommon, kCompute, 2},
        {&ShaderLibrary::framebufferReadDepth, "framebufferReadDepth", kFbCommon, kCompute, 2},
        {&ShaderLibrary::framebufferReadDepthMS, "framebufferReadDepthMS", kFbCommon, kCompute, 2},
        {&ShaderLibrary::textureFilter, "textureFilter", 16, kCompute, 1},
        {&ShaderLibrary::histogramAverage, "histogramAverage", 20, kCompute, 1},
        {&ShaderLibrary::histogramClear, "histogramClear", 0, 0, 1},
        {&ShaderLibrary::histogramSet, "histogramSet", 4, kCompute, 1},
        {&ShaderLibrary::luminanceHistogram, "luminanceHistogram", 16, kCompute, 1},
        {&ShaderLibrary::rspModify, "rspModify", 4, kCompute, 1},
        {&ShaderLibrary::rspProcess, "rspProcess", 16, kCompute, 1},
        {&ShaderLibrary::rspSmoothNormal, "rspSmoothNormal", 8, kCompute, 1},
        {&ShaderLibrary::rspWorld, "rspWorld", 16, kCompute, 1},
        {&ShaderLibrary::textureCopy, "textureCopy", 16, kPixel, 1},
        {&ShaderLibrary::textureDecode, "textureDecode", 32, kCompute, 1},
        {&ShaderLibrary::videoInterfaceNearest, "videoInterfaceNearest", 20, kPixel, 1},
        {&ShaderLibrary::videoInterfaceLinear, "videoInterfaceLinear", 20, kPixel, 1},
        {&ShaderLibrary::videoInterfacePixelScaling, "videoInterfacePixelScaling", 20, kPixel, 1},
        {&ShaderLibrary::framebufferChangesDrawColor, "framebufferChangesDrawColor", 8, kPixel, 1},
        {&ShaderLibrary::framebufferChangesDrawDepth, "framebufferChangesDrawDepth", 8, kPixel, 1},
        {&ShaderLibrary::renderTargetCopyDepthToColor, "renderTargetCopyDepthToColor", 4, kPixel, 1},
        {&ShaderLibrary::renderTargetCopyColorToDepth, "renderTargetCopyColorToDepth", 4, kPixel, 1},
        {&ShaderLibrary::postProcess, "postProcess", 0, 0, 1},
        {&ShaderLibrary::rtVisualization, "rtVisualization", 0, 0, 4},
        {&ShaderLibrary::rspVertexTestZ, "rspVertexTestZ", 24, kCompute, 2},
        {&ShaderLibrary::rspVertexTestZMS, "rspVertexTestZMS", 24, kCompute, 2},
        {&ShaderLibrary::renderTargetResolve, "renderTargetResolve", 16, kPixel, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Unary * binds tighter than .*, so this reads as (*library).*(row.entry): the library is
        // dereferenced first, then the member is selected.
        const VulkanPipelineLayout* layout = vulkanLayout(*library.*row.entry);
        // A missing layout ends the test at this row, and the trace gives its name; without the
        // stop the next lines would read through null.
        ASSERT_NE(layout, nullptr);
        if (row.pushSize == 0) {
            EXPECT_TRUE(layout->pushConstantRanges.empty());
        } else {
            // Exactly one range is required, and the stage flags must match exactly: a block made
            // visible to a further stage fails just as a wrong stage does.
            ASSERT_EQ(layout->pushConstantRanges.size(), 1u);
            EXPECT_EQ(layout->pushConstantRanges[0].offset, 0u);
            EXPECT_EQ(layout->pushConstantRanges[0].size, row.pushSize);
            EXPECT_EQ(layout->pushConstantRanges[0].stageFlags, row.stages);
        }
        EXPECT_EQ(layout->descriptorSetLayouts.size(), row.sets);
    }
}

// Builds each kind of set directly on the device, then checks that a layout builder no longer
// needs the sets it was filled from. One sample is enough, as only the samplers are taken from the
// library.
TEST_F(ShaderLibrarySetupTest, FixedSetsAndLayoutsAreCreatedOnTheDevice) {
    auto library = makeLibrary(false, 1);
    Prism::RasterDescriptorSet raster;
    Prism::TextureArrayDescriptorSet textures;
    Prism::ConstantsTexturesDescriptorSet constants;
    Prism::VideoInterfaceDescriptorSet video;
    // The ray-tracing flag comes from the device, so that the set asks only for bindings the
    // device supports.
    Prism::makeRasterDescriptorSet(raster, library->linearSamplers, library->nearestSamplers,
                                   device->getCapabilities().raytracing, device.get());
    Prism::makeTextureArrayDescriptorSet(textures, 4, device.get());
    Prism::makeConstantsTexturesDescriptorSet(constants, device.get());
    Prism::makeVideoInterfaceDescriptorSet(video, library->linearSamplers.border(), device.get());
    // The element type is spelled out because the four addresses have different types; a bare
    // brace list would give the loop no common type to deduce.
    for (const Prism::DescriptorSetBuilder* set :
         std::initializer_list<const Prism::DescriptorSetBuilder*>{&raster, &textures, &constants, &video}) {
        // The set is tested for null first because the next line casts it without a check and
        // reads through it.
        ASSERT_NE(set->get(), nullptr);
        EXPECT_NE(static_cast<const VulkanDescriptorSet*>(set->get())->vk, VK_NULL_HANDLE);
    }
    // The last of the four textures the array set was made for can be written.
    auto texture = createTexture(4, 4, RenderFormat::R8G8B8A8_UNORM);
    // textures.textures is the index where the array begins, so adding 3 reaches the last slot of
    // the array of 4 made above. The texture is only written into the set; no draw uses it.
    textures.get()->setTexture(textures.textures + 3, texture.get(), RenderTextureLayout::SHADER_READ);

    // One ended layout builder, its sets gone, creates independent layouts.
    Prism::PipelineLayoutBuilder layout;
    {
        // The inner scope destroys this set before create() is called. The builder therefore has
        // to hold by itself, once end() has run, everything it takes from the set.
        Prism::TextureArrayDescriptorSet layoutTextures;
        // No device is passed here: this set serves only to describe a layout, unlike the one
        // above, which is also created on the device.
        Prism::makeTextureArrayDescriptorSet(layoutTextures, 4);
        // The range is fitted before the set is added, so that the layout is described with the
        // size this device can take.
        Prism::fitBoundlessRangeToDevice(layoutTextures, device.get());
        layout.begin();
        layout.addDescriptorSet(raster);
        // Adding the same set twice gives two set positions in the layout, the same arrangement
        // that the visualisation layout uses for its texture array.
        layout.addDescriptorSet(layoutTextures);
        layout.addDescriptorSet(layoutTextures);
        layout.end();
    }
    // Each create() call has to give a layout of its own. The checks below ask for two live
    // handles that differ, so handing out one shared layout twice would fail.
    auto first = layout.create(device.get());
    auto second = layout.create(device.get());
    EXPECT_NE(static_cast<const VulkanPipelineLayout*>(first.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(static_cast<const VulkanPipelineLayout*>(second.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(static_cast<const VulkanPipelineLayout*>(first.get())->vk,
              static_cast<const VulkanPipelineLayout*>(second.get())->vk);
}

// The idle layout has no sets and no push constants, so the dispatch needs nothing bound beyond
// the pipeline and its layout. The test has no expectation of its own; it is about the work being
// recorded, submitted and waited for.
TEST_F(ShaderLibrarySetupTest, TheIdleDispatchRuns) {
    auto library = makeLibrary(false, 1);
    commandList->begin();
    commandList->setPipeline(library->idle.pipeline.get());
    commandList->setComputePipelineLayout(library->idle.pipelineLayout.get());
    commandList->dispatch(1, 1, 1);
    submitAndWait();
}

// A device that makes stand-ins and keeps the description of every graphics pipeline, with
// the embedded shader its pixel shader came from; it can refuse pixel or vertex shaders,
// samplers, layouts, and the compute pipelines.
struct PipelineRecordingDevice : FakeRenderDevice {
    // Remembers the address of the shader code it was made from. That address is what later links
    // a recorded pipeline to a named blob.
    struct Shader : RenderShader {
        const void* data;
        explicit Shader(const void* d) : data(d) {}
    };
    struct Pipeline : RenderPipeline {
        void setName(const std::string&) override {}
        RenderPipelineProgram getProgram(const std::string&) const override { return {}; }
    };
    struct Sampler : RenderSampler {};
    // The refusal flags are read at each create call, so a test sets them before it runs a set-up
    // step. They are independent of each other and all start off.
    bool refusePixelShaders = false;
    bool refuseVertexShaders = false;
    bool refuseSamplers = false;
    bool refuseLayouts = false;
    bool refuseComputePipelines = false;
    // Each description is a copy, but the shader and layout pointers inside it belong to others
    // and may be gone after set-up; the tests only compare them with null. Growth of the vector
    // moves its elements, so a pointer from pipelineOf holds only until the next graphics pipeline
    // is made.
    std::vector<std::pair<const void*, GraphicsPipelineDesc>> graphics;

    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t, const char* entry,
                                               RenderShaderFormat) override {
        if ((refusePixelShaders && std::string(entry) == "PSMain") ||
            (refuseVertexShaders && std::string(entry) == "VSMain")) {
            return nullptr;
        }
        return std::make_unique<Shader>(data);
    }
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc&) override {
        return refuseSamplers ? nullptr : std::make_unique<Sampler>();
    }
    std::vector<rhi::RenderPushConstantRange> pushConstants;  // of every layout, in creation order

    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override {
        // Ranges are recorded before the refusal is decided, so a refused layout leaves its ranges
        // here too. They are joined into one flat list that does not say which layout each came
        // from.
        pushConstants.insert(pushConstants.end(), desc.pushConstantRanges,
                             desc.pushConstantRanges + desc.pushConstantRangesCount);
        return refuseLayouts ? nullptr : std::make_unique<RenderPipelineLayout>();
    }
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc&) override {
        return refuseComputePipelines ? nullptr : std::make_unique<Pipeline>();
    }
    // Graphics pipelines are not refused, so the length of the list is the number that were asked
    // for, and an empty list means the library asked for none.
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const GraphicsPipelineDesc& desc) override {
        // The cast relies on createShader above being the only source of shaders on this device. A
        // missing pixel shader is recorded with a null key.
        graphics.emplace_back(desc.pixelShader != nullptr ? static_cast<const Shader*>(desc.pixelShader)->data
                                                          : nullptr,
                              desc);
        return std::make_unique<Pipeline>();
    }
    // Looks the name up among the embedded blobs and returns the first recorded pipeline whose
    // pixel shader came from that blob's bytes. An unknown name and a shader that no pipeline used
    // both give null, so callers check before reading.
    const GraphicsPipelineDesc* pipelineOf(const char* pixelShader) const {
        const Prism::ShaderBlob* blob = Prism::findShaderBlob(pixelShader);
        for (const auto& [data, desc] : graphics) {
            // Matches by address, not by content, so it depends on the library handing the blob's
            // own data pointer to createShader without copying it.
            if (blob != nullptr && data == blob->data) {
                return &desc;
            }
        }
        return nullptr;
    }
};

// An interface that reports a shader format, over no device of its own.
struct FormatInterface : RenderInterface {
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> names;
    explicit FormatInterface(RenderShaderFormat format) { capabilities.shaderFormat = format; }
    std::unique_ptr<RenderDevice> createDevice(const std::string&) override { return nullptr; }
    const std::vector<std::string>& getDeviceNames() const override { return names; }
    const RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }
};

TEST(ShaderLibraryPipelines, MultisampledVariantsForTwoFourAndEightSamples) {
    FormatInterface spirv(RenderShaderFormat::SPIRV);
    for (const uint32_t count : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(count);
        // A new device and library for each count, so that nothing kept from a larger count can
        // make an entry look present at one sample.
        PipelineRecordingDevice device;
        ShaderLibrary library(false, false);
        RenderMultisampling multisampling;
        multisampling.sampleCount = count;
        // Run without the common step, which shows that this step does not depend on it. Entries
        // of the common step match neither set below and are left unchecked.
        library.setupMultisamplingShaders(&spirv, &device, multisampling);
        for (const auto& [name, member] : ShaderLibrary::entryNames()) {
            if (kMultisampledOnly.count(name) != 0) {
                // Comparing two booleans checks both directions: the entry must exist at 2, 4 and
                // 8 samples and must be absent at 1.
                EXPECT_EQ((library.*member).pipeline != nullptr, count != 1) << name;
            } else if (kMultisamplingEntries.count(name) != 0) {
                EXPECT_NE((library.*member).pipeline, nullptr) << name;
            }
        }
        const std::string suffix = std::to_string(count);
        // The resolve has a pixel shader for each count. At 4 samples the name is
        // renderTargetResolvePS4, and a pipeline built from any other variant would not be found;
        // at 1 sample none may be found.
        EXPECT_EQ(device.pipelineOf(("renderTargetResolvePS" + suffix).c_str()) != nullptr, count != 1);
    }
}

TEST(ShaderLibraryPipelines, ComposeBlendsOverItsFloatTarget) {
    FormatInterface spirv(RenderShaderFormat::SPIRV);
    PipelineRecordingDevice device;
    ShaderLibrary library(false, false);
    library.setupCommonShaders(&spirv, &device);
    const GraphicsPipelineDesc* compose = device.pipelineOf("composePS");
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->renderTargetCount, 1u);
    EXPECT_EQ(compose->renderTargetFormat[0], RenderFormat::R32G32B32A32_FLOAT);
    const rhi::RenderBlendDesc& blend = compose->renderTargetBlend[0];
    EXPECT_TRUE(blend.blendEnabled);
    // The colour result is source × a + target × (1 − a). With a = 0.25, source 0.8 and target 0.4
    // it is 0.2 + 0.3 = 0.5.
    EXPECT_EQ(blend.srcBlend, rhi::RenderBlend::SRC_ALPHA);
    EXPECT_EQ(blend.dstBlend, rhi::RenderBlend::INV_SRC_ALPHA);
    EXPECT_EQ(blend.blendOp, rhi::RenderBlendOperation::ADD);
    // Alpha uses ONE, not SRC_ALPHA, so that coverage is not scaled by itself. Source alpha 0.25
    // over target alpha 0.5 gives 0.25 + 0.5 × 0.75 = 0.625; with SRC_ALPHA it would be 0.4375.
    EXPECT_EQ(blend.srcBlendAlpha, rhi::RenderBlend::ONE);
    EXPECT_EQ(blend.dstBlendAlpha, rhi::RenderBlend::INV_SRC_ALPHA);
    EXPECT_EQ(blend.blendOpAlpha, rhi::RenderBlendOperation::ADD);
}

// The post-process and visualisation pipelines blend over their one colour target
// (colour by source alpha, alpha one over the inverse source alpha); the other pipelines of
// the step blend nothing, and no pipeline blends into a target past the first.
TEST(ShaderLibraryPipelines, MultisamplingStepBlendsOnlyThePostProcessAndVisualisationTargets) {
    FormatInterface spirv(RenderShaderFormat::SPIRV);
    PipelineRecordingDevice device;
    ShaderLibrary library(false, false);
    RenderMultisampling multisampling;
    multisampling.sampleCount = 4;
    library.setupMultisamplingShaders(&spirv, &device, multisampling);
    // Both pointers lead into device.graphics and stay valid because no pipeline is created after
    // this point.
    const GraphicsPipelineDesc* postProcess = device.pipelineOf("postProcessPS");
    const GraphicsPipelineDesc* visualisation = device.pipelineOf("rtVisualizationPS");
    ASSERT_NE(postProcess, nullptr);
    ASSERT_NE(visualisation, nullptr);
    // A lower bound on the list, so that the loop below cannot pass just because few or no
    // pipelines were recorded.
    ASSERT_GE(device.graphics.size(), 6u);
    for (const auto& [data, desc] : device.graphics) {
        // Identifies the two pipelines by address. This works only because the loop binds by
        // reference, making desc the recorded element itself; with a copy, neither address would
        // match and both would be expected not to blend.
        const bool blends = &desc == postProcess || &desc == visualisation;
        SCOPED_TRACE(blends ? "blending" : "not blending");
        const rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        EXPECT_EQ(blend.blendEnabled, blends);
        if (blends) {
            EXPECT_EQ(blend.srcBlend, rhi::RenderBlend::SRC_ALPHA);
            EXPECT_EQ(blend.dstBlend, rhi::RenderBlend::INV_SRC_ALPHA);
            EXPECT_EQ(blend.blendOp, rhi::RenderBlendOperation::ADD);
            EXPECT_EQ(blend.srcBlendAlpha, rhi::RenderBlend::ONE);
            EXPECT_EQ(blend.dstBlendAlpha, rhi::RenderBlend::INV_SRC_ALPHA);
            EXPECT_EQ(blend.blendOpAlpha, rhi::RenderBlendOperation::ADD);
            EXPECT_EQ(desc.multisampling.sampleCount, 4u);
        }
        // Slots 1 to 7 must stay off even though only one target is in use, so that adding a
        // target does not bring blending with it.
        for (uint32_t t = 1; t < 8; t++) {
            EXPECT_FALSE(desc.renderTargetBlend[t].blendEnabled) << t;
        }
    }
}

// Runs both set-up steps over the device, the multisampled one at four samples.
void setUpBothSteps(ShaderLibrary& library, FormatInterface& format, PipelineRecordingDevice& device) {
    // The common step runs first, and this order shows in library.refused: composePS and
    // bicubicScalingCS, the names expected below, belong to the common step and so are met before
    // anything in the second.
    library.setupCommonShaders(&format, &device);
    RenderMultisampling multisampling;
    // Four samples bring in the multisampled-only entries as well, so the checks over both steps
    // also cover the resolve and the multisampled copies.
    multisampling.sampleCount = 4;
    library.setupMultisamplingShaders(&format, &device, multisampling);
}

// Every push-constant block of both steps sits at binding 0 of set 0, at offset 0.
TEST(ShaderLibraryPipelines, PushConstantsSitAtBindingZeroOfSetZero) {
    FormatInterface spirv(RenderShaderFormat::SPIRV);
    PipelineRecordingDevice device;
    ShaderLibrary library(false, false);
    setUpBothSteps(library, spirv, device);
    // Without this check an empty list would let the loop below pass with nothing examined.
    ASSERT_FALSE(device.pushConstants.empty());
    for (const rhi::RenderPushConstantRange& range : device.pushConstants) {
        SCOPED_TRACE(&range - device.pushConstants.data());
        EXPECT_EQ(range.binding, 0u);
        EXPECT_EQ(range.set, 0u);
        EXPECT_EQ(range.offset, 0u);
        // A layout with no push constants must pass no range at all; an empty range would be
        // recorded and fail here.
        EXPECT_NE(range.size, 0u);
    }
}

// Every graphics pipeline of both steps shares the full-screen state; only depth (for the
// depth-writing entries), blending and the sample count vary, and those are checked above.
TEST(ShaderLibraryPipelines, EveryGraphicsPipelineSharesTheFullScreenState) {
    FormatInterface spirv(RenderShaderFormat::SPIRV);
    PipelineRecordingDevice device;
    ShaderLibrary library(false, false);
    setUpBothSteps(library, spirv, device);
    // A lower bound again, so that the loop cannot pass on an empty recording.
    ASSERT_GE(device.graphics.size(), 10u);
    // A default-constructed stencil description serves as the reference for the three operations.
    // The comparison function is checked against ALWAYS by itself, so it does not depend on that
    // default.
    const rhi::RenderStencilOpDesc keep;
    for (const auto& [data, desc] : device.graphics) {
        SCOPED_TRACE(&desc - &device.graphics.front().second);
        EXPECT_NE(desc.vertexShader, nullptr);
        EXPECT_EQ(desc.geometryShader, nullptr);
        EXPECT_NE(desc.pipelineLayout, nullptr);
        EXPECT_EQ(desc.primitiveTopology, rhi::RenderPrimitiveTopology::TRIANGLE_LIST);
        // With no culling, the winding of the full-screen geometry cannot make it disappear.
        EXPECT_EQ(desc.cullMode, rhi::RenderCullMode::NONE);
        EXPECT_EQ(desc.frontFace, rhi::RenderFrontFace::CLOCKWISE);
        EXPECT_FALSE(desc.depthClipEnabled);
        EXPECT_EQ(desc.depthBias, 0);
        EXPECT_EQ(desc.depthBiasClamp, 0.0f);
        EXPECT_EQ(desc.slopeScaledDepthBias, 0.0f);
        EXPECT_FALSE(desc.dynamicDepthBiasEnabled);
        // Depth only where a depth target is drawn.
        EXPECT_EQ(desc.depthEnabled, desc.depthTargetFormat != RenderFormat::UNKNOWN);
        // With depth off, the remaining depth fields must hold fixed values as well. With depth
        // on, the write flag and the comparison function are not checked here.
        if (!desc.depthEnabled) {
            EXPECT_FALSE(desc.depthWriteEnabled);
            EXPECT_EQ(desc.depthFunction, rhi::RenderComparisonFunction::NEVER);
            EXPECT_EQ(desc.depthTargetFormat, RenderFormat::UNKNOWN);
        }
        EXPECT_FALSE(desc.stencilEnabled);
        EXPECT_EQ(desc.stencilReadMask, 0xFFFFFFFFu);
        EXPECT_EQ(desc.stencilWriteMask, 0xFFFFFFFFu);
        EXPECT_EQ(desc.stencilReference, 0u);
        for (const rhi::RenderStencilOpDesc* face : {&desc.stencilFrontFace, &desc.stencilBackFace}) {
            EXPECT_EQ(face->passOp, keep.passOp);
            EXPECT_EQ(face->failOp, keep.failOp);
            EXPECT_EQ(face->depthFailOp, keep.depthFailOp);
            EXPECT_EQ(face->compareFunction, rhi::RenderComparisonFunction::ALWAYS);
        }
        // This covers the depth-writing pipelines too: they are also expected to have one colour
        // target with a known format.
        EXPECT_EQ(desc.renderTargetCount, 1u);
        EXPECT_NE(desc.renderTargetFormat[0], RenderFormat::UNKNOWN);
        // The write mask applies even when blending is off, so it is checked for every pipeline
        // and not just for the two or three that blend.
        EXPECT_EQ(desc.renderTargetBlend[0].renderTargetWriteMask, rhi::RenderColorWriteEnable::ALL);
        EXPECT_FALSE(desc.logicOpEnabled);
        EXPECT_FALSE(desc.alphaToCoverageEnabled);
        EXPECT_FALSE(desc.multisampling.sampleLocationsEnabled);
        // No vertex buffers and no input elements: the full-screen vertex shader has to work
        // without any vertex data being bound.
        EXPECT_EQ(desc.inputSlotsCount, 0u);
        EXPECT_EQ(desc.inputElementsCount, 0u);
        EXPECT_EQ(desc.specConstantsCount, 0u);
    }
}

TEST(ShaderLibraryPipelines, NoGraphicsPipelineWithoutItsPixelShader) {
    // Without the pixel shaders, or without the full-screen vertex shader.
    for (const bool pixel : {true, false}) {
        SCOPED_TRACE(pixel ? "no pixel shaders" : "no vertex shader");
        FormatInterface spirv(RenderShaderFormat::SPIRV);
        PipelineRecordingDevice device;
        // Exactly one kind of shader is refused in each pass, so each failure is seen with the
        // other kind available.
        device.refusePixelShaders = pixel;
        device.refuseVertexShaders = !pixel;
        ShaderLibrary library(false, false);
        setUpBothSteps(library, spirv, device);
        // The device does not refuse graphics pipelines itself, so an empty list shows that the
        // library did not ask for one when a shader was missing.
        EXPECT_TRUE(device.graphics.empty());
        // One entry of the common step and two of the sample-count step. Pipeline and layout must
        // both be null, so a failed entry is not left half filled.
        for (const auto& member :
             {&ShaderLibrary::compose, &ShaderLibrary::postProcess, &ShaderLibrary::renderTargetResolve}) {
            EXPECT_EQ((library.*member).pipeline, nullptr);
            EXPECT_EQ((library.*member).pipelineLayout, nullptr);
        }
        EXPECT_NE(library.idle.pipeline, nullptr);  // compute pipelines need neither
        // The first refusal is kept for the start-up to say.
        EXPECT_EQ(library.refused, pixel ? "the composePS shader" : "the fullScreenVS shader");
    }
}

// What the device refuses leaves its entry without a pipeline and is named, the first of
// them only: refused samplers stop the step before any set is built on them.
TEST(ShaderLibraryPipelines, TheFirstRefusalIsNamedAndItsEntryHasNoPipeline) {
    FormatInterface spirv(RenderShaderFormat::SPIRV);
    {
        PipelineRecordingDevice device;
        device.refuseSamplers = true;
        ShaderLibrary library(false, false);
        library.setupCommonShaders(&spirv, &device);
        // Both sampler families are refused here, and the nearest one is named because only the
        // first refusal is kept.
        EXPECT_EQ(library.refused, "the nearest samplers");
        EXPECT_TRUE(device.graphics.empty());
        // The idle pass uses no samplers, so its missing pipeline shows that the whole step was
        // given up, not just the entries that need samplers.
        EXPECT_EQ(library.idle.pipeline, nullptr);
    }
    {
        PipelineRecordingDevice device;
        device.refuseLayouts = true;
        ShaderLibrary library(false, false);
        setUpBothSteps(library, spirv, device);
        // A refused layout is reported under the name of the pipeline that needed it, the same
        // text as when the pipeline itself is refused below.
        EXPECT_EQ(library.refused, "the bicubicScalingCS pipeline");
        EXPECT_TRUE(device.graphics.empty());  // none asked for without its layout
        for (const auto& [name, member] : ShaderLibrary::entryNames()) {
            EXPECT_EQ((library.*member).pipeline, nullptr) << name;
        }
    }
    {
        PipelineRecordingDevice device;
        device.refuseComputePipelines = true;
        ShaderLibrary library(false, false);
        setUpBothSteps(library, spirv, device);
        EXPECT_EQ(library.refused, "the bicubicScalingCS pipeline");
        EXPECT_EQ(library.idle.pipeline, nullptr);
        // One refused pipeline does not end the step: compose is still built after the compute
        // pipelines fail, in contrast to refused samplers.
        EXPECT_NE(library.compose.pipeline, nullptr);
    }
    {
        PipelineRecordingDevice device;  // nothing refused
        ShaderLibrary library(false, false);
        setUpBothSteps(library, spirv, device);
        EXPECT_EQ(library.refused, "");
    }
}

// Uses the fixture's real device with an interface that reports DXIL, so the samplers can be
// created while the format rules the pipelines out.
TEST_F(ShaderLibrarySetupTest, AnotherShaderFormatGetsSamplersButNoPipelinesAndOneLinePerStep) {
    FormatInterface dxil(RenderShaderFormat::DXIL);
    ShaderLibrary library(false, false);
    RenderMultisampling multisampling;
    multisampling.sampleCount = 4;
    // Capturing starts before the first step and ends after the second, so that both lines are in
    // one string. The comparison is exact: a further line on stderr, or one line per entry, would
    // fail it.
    testing::internal::CaptureStderr();
    library.setupCommonShaders(&dxil, device.get());
    library.setupMultisamplingShaders(&dxil, device.get(), multisampling);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output,
              "The fixed shaders are carried as SPIR-V only: shader format 1 gets no common pipelines.\n"
              "The fixed shaders are carried as SPIR-V only: shader format 1 gets no multisampling pipelines.\n");
    for (const auto& [name, member] : ShaderLibrary::entryNames()) {
        EXPECT_EQ((library.*member).pipeline, nullptr) << name;
        EXPECT_EQ((library.*member).pipelineLayout, nullptr) << name;
    }
    // The samplers do not depend on the shader format, so the common step has to make them even
    // though it then builds no pipelines.
    EXPECT_NE(library.linearSamplers.border(), nullptr);
    EXPECT_NE(library.nearestSamplers.border(), nullptr);
}

}  // namespace
}  // namespace prism_test
