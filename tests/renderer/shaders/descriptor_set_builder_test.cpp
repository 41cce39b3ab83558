// Set and layout builders without a real device: descriptor indices as running counts, the
// immutable-sampler copies, the two sampler sets, and the fixed raster, texture-array and
// video-interface sets.
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/sampler_set.h"
#include "testkit/fake_render_device.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace prism_test {
namespace {

using namespace Prism;
using Type = rhi::RenderDescriptorRangeType;

// Distinct sampler addresses that are never dereferenced without a device.
const rhi::RenderSampler* fakeSampler(uintptr_t n) {
    // The addresses lie 0x10 apart, so different n give different pointers: 1 gives 0x1010 and 2
    // gives 0x1020. They may be compared and copied but not followed.
    return reinterpret_cast<const rhi::RenderSampler*>(0x1000 + 0x10 * n);
}

// The part of a descriptor range that the tests compare as a whole. Immutable samplers are left
// out, so tests that care about them look at the pointers separately.
struct Range {
    uint32_t binding;
    Type type;
    uint32_t count;
    bool operator==(const Range&) const = default;
};

// Lets a failed comparison print readable ranges. It has to stay in the namespace of Range for the
// test framework to find it.
std::ostream& operator<<(std::ostream& out, const Range& r) {
    return out << "{binding " << r.binding << ", type " << uint32_t(r.type) << ", count " << r.count << "}";
}

// Copies the ranges into plain values that can be compared with a literal list. With a count of
// zero the range pointer is not read, which matters because it may be null.
std::vector<Range> rangesOf(const rhi::RenderDescriptorSetDesc& desc) {
    std::vector<Range> ranges;
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        ranges.push_back({desc.descriptorRanges[i].binding, desc.descriptorRanges[i].type, desc.descriptorRanges[i].count});
    }
    return ranges;
}

// A range's index is the number of descriptors added before it, not its position in the list or
// its binding. The sampler arrays are passed by pointer, so the builder has to copy them to
// addresses that stay put.
TEST(DescriptorSetBuilder, IndicesAreRunningCountsAndSamplerArraysAreOwnCopies) {
    DescriptorSetBuilder builder;
    EXPECT_FALSE(builder.open);
    builder.begin();
    EXPECT_TRUE(builder.open);
    const rhi::RenderSampler* samplers[3] = {fakeSampler(1), fakeSampler(2), fakeSampler(3)};
    // The argument orders differ: addRange takes type, count, binding, while addImmutableSampler
    // takes binding, array, count. The four textures take indices 0 to 3 and the three samplers 4
    // to 6, so the next range starts at 7.
    EXPECT_EQ(builder.addRange(Type::TEXTURE, 4, 7), 0u);
    EXPECT_EQ(builder.addImmutableSampler(2, samplers, 3), 4u);
    samplers[0] = fakeSampler(9);  // the builder kept its own copy
    // Enough further ranges to move the range vector; the copy must not move.
    for (uint32_t i = 0; i < 64; i++) {
        EXPECT_EQ(builder.addRange(Type::STRUCTURED_BUFFER, 1, 10 + i), 7u + i);
    }
    builder.end();
    EXPECT_FALSE(builder.open);
    const rhi::RenderDescriptorSetDesc& desc = builder.descriptorSetDesc;
    // This one is fatal on failure because the lines below index into the ranges: one of textures,
    // one of samplers and 64 of buffers.
    ASSERT_EQ(desc.descriptorRangesCount, 66u);
    EXPECT_FALSE(desc.lastRangeIsBoundless);
    const rhi::RenderDescriptorRange& samplerRange = desc.descriptorRanges[1];
    EXPECT_EQ(samplerRange.type, Type::SAMPLER);
    EXPECT_EQ(samplerRange.binding, 2u);
    ASSERT_NE(samplerRange.immutableSampler, nullptr);
    // A different address shows the array was copied, and the entries below show it was copied
    // before samplers[0] was overwritten.
    EXPECT_NE(samplerRange.immutableSampler, samplers);
    EXPECT_EQ(samplerRange.immutableSampler[0], fakeSampler(1));
    EXPECT_EQ(samplerRange.immutableSampler[2], fakeSampler(3));
    // 4 textures, 3 samplers and 64 buffers make 71 descriptors in 66 ranges.
    EXPECT_EQ(builder.setCount, 71u);

    // begin starts over.
    builder.begin();
    builder.end();
    EXPECT_EQ(builder.descriptorSetDesc.descriptorRangesCount, 0u);
    // The running count has to restart together with the ranges; otherwise the first index of the
    // next set would be 71.
    EXPECT_EQ(builder.setCount, 0u);
}

// A layout may hold the same set more than once and may outlive the builders it was made from, so
// each addition needs storage of its own for the ranges and for the sampler arrays they point to.
TEST(PipelineLayoutBuilder, ASetAddedTwiceGetsTwoIndependentCopies) {
    PipelineLayoutBuilder layout;
    {
        VideoInterfaceDescriptorSet first;
        TextureArrayDescriptorSet textures;
        makeVideoInterfaceDescriptorSet(first, fakeSampler(5));
        makeTextureArrayDescriptorSet(textures, 16);
        layout.begin();
        // The arguments are binding, set, size and stages. No offset is passed, and the finished
        // range is expected to have offset 0.
        layout.addPushConstant(0, 0, 20, rhi::RenderShaderStageFlag::PIXEL);
        // The returned number is the set's place in the layout. Adding the same builder again
        // yields a new number rather than the earlier one.
        EXPECT_EQ(layout.addDescriptorSet(first), 0u);
        EXPECT_EQ(layout.addDescriptorSet(textures), 1u);
        EXPECT_EQ(layout.addDescriptorSet(textures), 2u);
        EXPECT_EQ(layout.addDescriptorSet(first), 3u);
        layout.end();
        // The sets go here: the layout keeps its own ranges and sampler arrays.
    }
    // From here on both set builders are destroyed, so whatever is read through desc must belong
    // to the layout.
    const rhi::RenderPipelineLayoutDesc& desc = layout.layoutDesc;
    ASSERT_EQ(desc.pushConstantRangesCount, 1u);
    EXPECT_EQ(desc.pushConstantRanges[0].size, 20u);
    EXPECT_EQ(desc.pushConstantRanges[0].offset, 0u);
    ASSERT_EQ(desc.descriptorSetDescsCount, 4u);
    const rhi::RenderDescriptorSetDesc* sets = desc.descriptorSetDescs;
    EXPECT_EQ(rangesOf(sets[1]), rangesOf(sets[2]));
    // Equal contents at different addresses: the second copy does not share the first one's
    // ranges.
    EXPECT_NE(sets[1].descriptorRanges, sets[2].descriptorRanges);
    // The boundless flag and its size of 16 are not part of the ranges and have to be carried over
    // separately.
    EXPECT_TRUE(sets[1].lastRangeIsBoundless);
    EXPECT_EQ(sets[2].boundlessRangeSize, 16u);
    EXPECT_EQ(rangesOf(sets[0]), (std::vector<Range>{{1, Type::TEXTURE, 1}, {2, Type::SAMPLER, 1}}));
    EXPECT_EQ(rangesOf(sets[3]), rangesOf(sets[0]));
    // The two arrays are separate, yet both hold the same sampler address, since the samplers
    // themselves are referred to and not duplicated.
    EXPECT_NE(sets[0].descriptorRanges[1].immutableSampler, sets[3].descriptorRanges[1].immutableSampler);
    EXPECT_EQ(sets[0].descriptorRanges[1].immutableSampler[0], fakeSampler(5));
    EXPECT_EQ(sets[3].descriptorRanges[1].immutableSampler[0], fakeSampler(5));
}

// Covers the empty cases, where counts must be zero and pointers null, and then reuses the same
// layout builder with an empty set placed between two filled ones.
TEST(PipelineLayoutBuilder, AnEmptyLayoutHasNoSetsAndNoPushConstants) {
    DescriptorSetBuilder empty;
    empty.begin();
    empty.end();
    EXPECT_EQ(empty.descriptorSetDesc.descriptorRangesCount, 0u);
    PipelineLayoutBuilder layout;
    EXPECT_FALSE(layout.open);
    layout.begin();
    EXPECT_TRUE(layout.open);
    // end fills the whole description: what was written into it while open does not stay.
    layout.layoutDesc.isLocal = true;
    layout.layoutDesc.allowInputLayout = true;
    layout.layoutDesc.rootDescriptorDescsCount = 3;
    layout.end();
    // After end the builder is closed, and fields set by hand while it was open are back at false
    // or zero.
    EXPECT_FALSE(layout.open);
    EXPECT_FALSE(layout.layoutDesc.isLocal);
    EXPECT_FALSE(layout.layoutDesc.allowInputLayout);
    EXPECT_EQ(layout.layoutDesc.rootDescriptorDescsCount, 0u);
    EXPECT_EQ(layout.layoutDesc.descriptorSetDescsCount, 0u);
    EXPECT_EQ(layout.layoutDesc.pushConstantRangesCount, 0u);
    // With nothing added, the pointers must be null rather than the address of an empty container.
    EXPECT_EQ(layout.layoutDesc.descriptorSetDescs, nullptr);
    EXPECT_EQ(layout.layoutDesc.pushConstantRanges, nullptr);

    // An empty set between two others points at no ranges; a push constant keeps its own
    // binding, set, size and stages.
    VideoInterfaceDescriptorSet video;
    makeVideoInterfaceDescriptorSet(video, fakeSampler(3));
    layout.begin();
    // Binding, set and size are three different numbers, so a mix-up between the fields would show
    // in the checks below.
    layout.addPushConstant(1, 2, 12, rhi::RenderShaderStageFlag::COMPUTE);
    layout.addDescriptorSet(video);
    // An empty set still takes a place, so the second video set is number 2 and not 1.
    layout.addDescriptorSet(empty);
    layout.addDescriptorSet(video);
    layout.end();
    ASSERT_EQ(layout.layoutDesc.descriptorSetDescsCount, 3u);
    EXPECT_EQ(layout.layoutDesc.descriptorSetDescs[1].descriptorRanges, nullptr);
    // The set after the empty one must still find its own ranges, which fails if the empty set
    // shifts where the later ones are looked up.
    EXPECT_EQ(rangesOf(layout.layoutDesc.descriptorSetDescs[2]), rangesOf(video.descriptorSetDesc));
    ASSERT_EQ(layout.layoutDesc.pushConstantRangesCount, 1u);
    const rhi::RenderPushConstantRange& push = layout.layoutDesc.pushConstantRanges[0];
    EXPECT_EQ(push.binding, 1u);
    EXPECT_EQ(push.set, 2u);
    EXPECT_EQ(push.offset, 0u);
    EXPECT_EQ(push.size, 12u);
    EXPECT_EQ(push.stageFlags, uint32_t(rhi::RenderShaderStageFlag::COMPUTE));
}

// The sampler sets' stand-ins: set s, index i.
struct FakeSamplerSets {
    // Both sets hold made-up addresses in owning pointers, so nothing may use or delete the
    // samplers. They serve only to tell which sampler ended up in which range.
    SamplerSet linear;
    SamplerSet nearest;
    FakeSamplerSets() {
        // Linear samplers start at 0x1000 and nearest ones at 0x2000, so an address tells both the
        // set and the index: 0x2080 is nearest sampler 8.
        for (uint32_t i = 0; i < SamplerSet::kCount; i++) {
            linear.samplers[i].reset(reinterpret_cast<rhi::RenderSampler*>(0x1000 + 0x10 * i));
            nearest.samplers[i].reset(reinterpret_cast<rhi::RenderSampler*>(0x2000 + 0x10 * i));
        }
    }
    // The owning pointers must let go of the addresses before they are destroyed, or they would
    // try to delete objects that do not exist.
    ~FakeSamplerSets() {
        for (uint32_t i = 0; i < SamplerSet::kCount; i++) {
            (void)linear.samplers[i].release();
            (void)nearest.samplers[i].release();
        }
    }
};

// Ranges of the raster set, from its table: bindings 1 to 67 in order.
std::vector<Range> expectedRasterRanges(bool withAccelerationStructure) {
    // Without the acceleration structure binding 26 is simply missing and the later bindings keep
    // their numbers, so the list has 66 entries instead of 67.
    std::vector<Range> ranges = {{1, Type::CONSTANT_BUFFER, 1}};
    for (uint32_t b = 2; b <= 6; b++) ranges.push_back({b, Type::STRUCTURED_BUFFER, 1});
    for (uint32_t b = 7; b <= 24; b++) ranges.push_back({b, Type::SAMPLER, 1});
    ranges.push_back({25, Type::CONSTANT_BUFFER, 1});
    if (withAccelerationStructure) ranges.push_back({26, Type::ACCELERATION_STRUCTURE, 1});
    for (uint32_t b = 27; b <= 35; b++) ranges.push_back({b, Type::BYTE_ADDRESS_BUFFER, 1});
    for (uint32_t b = 36; b <= 40; b++) ranges.push_back({b, Type::STRUCTURED_BUFFER, 1});
    for (uint32_t b = 41; b <= 44; b++) ranges.push_back({b, Type::READ_WRITE_FORMATTED_BUFFER, 1});
    for (uint32_t b = 45; b <= 66; b++) ranges.push_back({b, Type::READ_WRITE_TEXTURE, 1});
    ranges.push_back({67, Type::TEXTURE, 1});
    return ranges;
}

// Leaving out the acceleration structure changes the indices behind it but not the bindings, so
// code must go through the set's members and not compute an index from a binding.
TEST(FixedDescriptorSets, RasterSetWithAndWithoutAccelerationStructure) {
    FakeSamplerSets samplers;
    for (bool withAS : {false, true}) {
        SCOPED_TRACE(withAS ? "with acceleration structure" : "without acceleration structure");
        RasterDescriptorSet set;
        makeRasterDescriptorSet(set, samplers.linear, samplers.nearest, withAS);
        EXPECT_EQ(rangesOf(set.descriptorSetDesc), expectedRasterRanges(withAS));
        // Indices: binding b sits at index b - 1 up to 25; binding 27 follows 25 directly
        // without the structure.
        EXPECT_EQ(set.FrParams, 0u);
        // Bindings 7 and 24 are the first and last sampler, at indices 6 and 23. They come before
        // the optional range, so they are the same in both variants.
        EXPECT_EQ(set.gLinearWrapWrapSampler, 6u);
        EXPECT_EQ(set.gNearestClampClampSampler, 23u);
        EXPECT_EQ(set.RtParams, 24u);
        // Without the structure the member is 0, which is also the index of FrParams, so its value
        // alone does not tell whether the range exists.
        EXPECT_EQ(set.accelerationStructure, withAS ? 25u : 0u);
        EXPECT_EQ(set.byteAddressBuffers[0], withAS ? 26u : 25u);
        // Binding 46 is at index 45 with the structure and at 44 without it; the same shift by one
        // holds for the members below.
        EXPECT_EQ(set.gShadingPosition, withAS ? 45u : 44u);  // binding 46
        EXPECT_EQ(set.gDepth, withAS ? 59u : 58u);            // binding 60
        EXPECT_EQ(set.gFilteredIndirectLight, withAS ? 65u : 64u);  // binding 66
        EXPECT_EQ(set.texture67, withAS ? 66u : 65u);
        // Immutable samplers: linear members 0-8 at 7-15, nearest 0-8 at 16-24, no border.
        const rhi::RenderDescriptorRange* ranges = set.descriptorSetDesc.descriptorRanges;
        for (uint32_t i = 0; i < 9; i++) {
            ASSERT_NE(ranges[6 + i].immutableSampler, nullptr);
            // Range 6 + i is binding 7 + i, and range 15 + i is binding 16 + i. For i = 8 these
            // are bindings 15 and 24, the clamp-clamp samplers. The tenth sampler of a set has no
            // range here.
            EXPECT_EQ(ranges[6 + i].immutableSampler[0], samplers.linear.get(i));
            EXPECT_EQ(ranges[15 + i].immutableSampler[0], samplers.nearest.get(i));
        }
    }
}

// A device that keeps the description of every sampler asked of it.
struct SamplerRecordingDevice : FakeRenderDevice {
    // Kept in the order of the calls, so entry i describes the sampler created i-th.
    std::vector<rhi::RenderSamplerDesc> samplers;
    std::unique_ptr<rhi::RenderSampler> createSampler(const rhi::RenderSamplerDesc& desc) override {
        samplers.push_back(desc);
        // A null sampler is enough because the test reads the recorded descriptions and not the
        // sampler objects; it also leaves nothing to delete.
        return nullptr;
    }
};

// Every other fixed set, from its table: the ranges (binding, type, one descriptor each) in
// order, each member holding its range's index, and the sampler each immutable range names.
TEST(FixedDescriptorSets, EachSetHasTheRangesOfItsTable) {
    FakeSamplerSets samplers;
    const rhi::RenderSampler* linearClamp = samplers.linear.samplers[SamplerSet::ClampClamp].get();
    const rhi::RenderSampler* nearestClamp = samplers.nearest.samplers[SamplerSet::ClampClamp].get();
    // Compares a built set with its table. The members are listed in range order and must hold 0,
    // 1, 2 and so on, so two swapped members fail even when the ranges are right. A member added
    // to a set needs adding to its list here as well.
    auto check = [](const DescriptorSetBuilder& set, const std::vector<Range>& ranges,
                    const std::vector<uint32_t>& members, const char* name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rangesOf(set.descriptorSetDesc), ranges);
        EXPECT_FALSE(set.descriptorSetDesc.lastRangeIsBoundless);
        std::vector<uint32_t> indices(members.size());
        for (uint32_t i = 0; i < indices.size(); i++) indices[i] = i;
        EXPECT_EQ(members, indices);
        // The descriptor count equals the number of ranges because these ranges hold one
        // descriptor each.
        EXPECT_EQ(set.setCount, uint32_t(ranges.size()));
    };
    // Each set is made over a builder already holding a range of its own: making a set
    // starts it over.
    auto dirty = [](DescriptorSetBuilder& set) {
        set.begin();
        // Five descriptors at binding 9 are easy to notice: if a make function did not start over,
        // the first member would be 5 instead of 0 and the list would have an extra range.
        set.addRange(Type::CONSTANT_BUFFER, 5, 9);
        set.end();
    };
    // Takes the index of the range, not its binding, and the range must have an immutable sampler.
    // For the bicubic set, range 2 is binding 3.
    auto sampler = [](const DescriptorSetBuilder& set, uint32_t range) {
        return set.descriptorSetDesc.descriptorRanges[range].immutableSampler[0];
    };
    const Type T = Type::TEXTURE, RWT = Type::READ_WRITE_TEXTURE, S = Type::SAMPLER, CB = Type::CONSTANT_BUFFER,
               FB = Type::FORMATTED_BUFFER, RWFB = Type::READ_WRITE_FORMATTED_BUFFER, SB = Type::STRUCTURED_BUFFER,
               RWSB = Type::READ_WRITE_STRUCTURED_BUFFER, BAB = Type::BYTE_ADDRESS_BUFFER,
               RWBAB = Type::READ_WRITE_BYTE_ADDRESS_BUFFER;

    BicubicScalingDescriptorSet bicubic;
    dirty(bicubic);
    // No device is passed here or for the sets below, so what gets checked is the description
    // alone.
    makeBicubicScalingDescriptorSet(bicubic, samplers.nearest);
    check(bicubic, {{1, T, 1}, {2, RWT, 1}, {3, S, 1}}, {bicubic.gInput, bicubic.gOutput, bicubic.gSampler}, "bicubic");
    EXPECT_EQ(sampler(bicubic, 2), nearestClamp);
    BoxFilterDescriptorSet box;
    dirty(box);
    makeBoxFilterDescriptorSet(box);
    check(box, {{1, T, 1}, {2, RWT, 1}}, {box.gInput, box.gOutput}, "box filter");
    ComposeDescriptorSet compose;
    dirty(compose);
    makeComposeDescriptorSet(compose, samplers.linear);
    // The sampler is at binding 0 and comes first, so in this set binding and index agree. Sets
    // that start at binding 1 have indices one lower than their bindings.
    check(compose, {{0, S, 1}, {1, T, 1}, {2, T, 1}, {3, T, 1}, {4, T, 1}, {5, T, 1}, {6, T, 1}, {7, T, 1}},
          {compose.gSampler, compose.texture1, compose.gDiffuse, compose.gDirectLight, compose.gIndirectLight,
           compose.gReflection, compose.gRefraction, compose.gTransparent},
          "compose");
    EXPECT_EQ(sampler(compose, 0), linearClamp);
    FramebufferClearCountDescriptorSet clearCount;
    dirty(clearCount);
    makeFramebufferClearCountDescriptorSet(clearCount);
    check(clearCount, {{0, RWSB, 1}}, {clearCount.gOutputCount}, "clear count");
    FramebufferChangesDescriptorSet changes;
    dirty(changes);
    makeFramebufferChangesDescriptorSet(changes);
    check(changes, {{1, FB, 1}, {2, FB, 1}, {3, RWSB, 1}}, {changes.gNewInput, changes.gCurInput, changes.gOutputCount},
          "changes");
    FramebufferChangesOutputDescriptorSet changesOutput;
    dirty(changesOutput);
    makeFramebufferChangesOutputDescriptorSet(changesOutput);
    check(changesOutput, {{0, RWT, 1}, {1, RWT, 1}, {2, RWT, 1}},
          {changesOutput.gOutputChangeColor, changesOutput.gOutputChangeDepth, changesOutput.gOutputChangeBoolean},
          "changes output");
    FramebufferReinterpretDescriptorSet reinterpret;
    dirty(reinterpret);
    makeFramebufferReinterpretDescriptorSet(reinterpret);
    check(reinterpret, {{1, T, 1}, {2, T, 1}, {3, RWT, 1}},
          {reinterpret.gInputColor, reinterpret.gInputTLUT, reinterpret.gOutput}, "reinterpret");
    FramebufferReadOutputDescriptorSet readOutput;
    dirty(readOutput);
    makeFramebufferReadOutputDescriptorSet(readOutput);
    // The output is at binding 1 and the input of the next set at binding 0, yet both members are
    // index 0 because each is the first range of its set.
    check(readOutput, {{1, RWFB, 1}}, {readOutput.gOutput}, "read output");
    FramebufferReadInputDescriptorSet readInput;
    dirty(readInput);
    makeFramebufferReadInputDescriptorSet(readInput);
    check(readInput, {{0, T, 1}}, {readInput.gInput}, "read input");
    TextureFilterDescriptorSet filter;
    dirty(filter);
    makeTextureFilterDescriptorSet(filter, samplers.nearest);
    check(filter, {{1, T, 1}, {2, RWT, 1}, {3, S, 1}}, {filter.gInput, filter.gOutput, filter.gSampler}, "filter");
    EXPECT_EQ(sampler(filter, 2), nearestClamp);
    HistogramAverageDescriptorSet average;
    dirty(average);
    makeHistogramAverageDescriptorSet(average);
    // The average pass reads the histogram through a read-only buffer type, while the clear and
    // build sets below bind it as read-write.
    check(average, {{1, BAB, 1}, {2, RWT, 1}}, {average.LuminanceHistogram, average.LuminanceOutput}, "average");
    HistogramClearDescriptorSet clear;
    dirty(clear);
    makeHistogramClearDescriptorSet(clear);
    check(clear, {{0, RWBAB, 1}}, {clear.LuminanceHistogram}, "histogram clear");
    HistogramSetDescriptorSet histogramSet;
    dirty(histogramSet);
    makeHistogramSetDescriptorSet(histogramSet);
    // LuminanceOutput is at binding 1 and index 0 here but at binding 2 and index 1 in the average
    // set, so the members of the two sets are not interchangeable.
    check(histogramSet, {{1, RWT, 1}}, {histogramSet.LuminanceOutput}, "histogram set");
    LuminanceHistogramDescriptorSet luminance;
    dirty(luminance);
    makeLuminanceHistogramDescriptorSet(luminance);
    check(luminance, {{1, T, 1}, {2, RWBAB, 1}}, {luminance.HDRTexture, luminance.LuminanceHistogram}, "luminance");
    RSPModifyDescriptorSet modify;
    dirty(modify);
    makeRSPModifyDescriptorSet(modify);
    check(modify, {{1, FB, 1}, {2, RWSB, 1}}, {modify.srcModifyPos, modify.screenPos}, "RSP modify");
    RSPProcessDescriptorSet process;
    dirty(process);
    makeRSPProcessDescriptorSet(process);
    std::vector<Range> processRanges;
    // Twelve formatted inputs, six structured inputs and three read-write outputs make 21 ranges,
    // matched by the 21 members listed below in the same order.
    for (uint32_t b = 1; b <= 12; b++) processRanges.push_back({b, FB, 1});
    for (uint32_t b = 13; b <= 18; b++) processRanges.push_back({b, SB, 1});
    for (uint32_t b = 19; b <= 21; b++) processRanges.push_back({b, RWSB, 1});
    check(process, processRanges,
          {process.srcPos, process.srcVel, process.srcTc, process.srcTcVel, process.srcCol, process.srcNorm,
           process.srcViewProjIndices, process.srcWorldIndices, process.srcFogIndices, process.srcLightIndices,
           process.srcLightCounts, process.srcLookAtIndices, process.rspViewportVector, process.rspFogVector,
           process.rspLightVector, process.rspLookAtVector, process.viewProjTransforms, process.worldTransforms,
           process.dstPos, process.dstTc, process.dstCol},
          "RSP process");
    RSPSmoothNormalDescriptorSet smooth;
    dirty(smooth);
    makeRSPSmoothNormalDescriptorSet(smooth);
    // The three inputs, face indices included, are structured buffers; the result alone is
    // read-write.
    check(smooth, {{1, SB, 1}, {2, SB, 1}, {3, SB, 1}, {4, RWSB, 1}},
          {smooth.srcWorldPos, smooth.srcCol, smooth.srcFaceIndices, smooth.dstWorldNorm}, "RSP smooth normals");
    RSPWorldDescriptorSet world;
    dirty(world);
    makeRSPWorldDescriptorSet(world);
    // The per-vertex inputs are formatted buffers, the matrices structured ones, and the three
    // outputs read-write: ten ranges at bindings 1 to 10, so indices 0 to 9.
    check(world,
          {{1, FB, 1}, {2, FB, 1}, {3, FB, 1}, {4, FB, 1}, {5, SB, 1}, {6, SB, 1}, {7, SB, 1}, {8, RWSB, 1},
           {9, RWSB, 1}, {10, RWSB, 1}},
          {world.srcPos, world.srcVel, world.srcNorm, world.srcIndices, world.worldMats, world.invTWorldMats,
           world.prevWorldMats, world.dstPos, world.dstNorm, world.dstVel},
          "RSP world");
    TextureDescriptorSet texture;
    dirty(texture);
    makeTextureDescriptorSet(texture);
    check(texture, {{1, T, 1}}, {texture.gInput}, "texture");
    TextureDecodeDescriptorSet decode;
    dirty(decode);
    makeTextureDecodeDescriptorSet(decode);
    check(decode, {{1, T, 1}, {2, RWT, 1}}, {decode.TMEM, decode.RGBA32}, "texture decode");
    FramebufferChangesDrawDescriptorSet changesDraw;
    dirty(changesDraw);
    makeFramebufferChangesDrawDescriptorSet(changesDraw);
    check(changesDraw, {{1, T, 1}, {2, T, 1}, {3, T, 1}}, {changesDraw.gColor, changesDraw.gDepth, changesDraw.gBoolean},
          "changes draw");
    RenderTargetCopyDescriptorSet copy;
    dirty(copy);
    makeRenderTargetCopyDescriptorSet(copy);
    check(copy, {{1, T, 1}}, {copy.gInput}, "render target copy");
    PostProcessDescriptorSet post;
    dirty(post);
    makePostProcessDescriptorSet(post, samplers.linear);
    // The constant buffer leads at binding 0 and the sampler comes last, which makes range 4 the
    // one whose sampler is checked below.
    check(post, {{0, CB, 1}, {1, T, 1}, {2, T, 1}, {3, T, 1}, {4, S, 1}},
          {post.RtParams, post.gInput, post.gFlow, post.gLumaAvg, post.gSampler}, "post process");
    EXPECT_EQ(sampler(post, 4), linearClamp);
    ConstantsTexturesDescriptorSet constants;
    dirty(constants);
    makeConstantsTexturesDescriptorSet(constants);
    check(constants, {{0, CB, 1}, {1, T, 1}, {2, T, 1}}, {constants.FbParams, constants.texture1, constants.gBackgroundDepth},
          "constants and textures");
    RSPVertexTestZDescriptorSet testZ;
    dirty(testZ);
    makeRSPVertexTestZDescriptorSet(testZ);
    // The face indices appear twice, as a read-only source and as a read-write destination, each
    // with its own range.
    check(testZ, {{1, SB, 1}, {2, SB, 1}, {3, RWSB, 1}}, {testZ.screenPos, testZ.srcFaceIndices, testZ.dstFaceIndices},
          "vertex test z");
}

// Samplers are picked by position in the set, so both the settings and the order of creation are
// fixed here.
TEST(FixedDescriptorSets, SamplerSetsDescribeTheirTenSamplers) {
    using Mode = rhi::RenderTextureAddressMode;
    using rhi::RenderFilter;
    // U changes slowest and V fastest over wrap, mirror, clamp, so the position is 3 * U + V:
    // mirror with clamp is 3 * 1 + 2 = 5, and clamp with clamp is 8. The border sampler follows at
    // 9.
    const std::pair<Mode, Mode> addresses[SamplerSet::kCount] = {
        {Mode::WRAP, Mode::WRAP},     {Mode::WRAP, Mode::MIRROR},     {Mode::WRAP, Mode::CLAMP},
        {Mode::MIRROR, Mode::WRAP},   {Mode::MIRROR, Mode::MIRROR},   {Mode::MIRROR, Mode::CLAMP},
        {Mode::CLAMP, Mode::WRAP},    {Mode::CLAMP, Mode::MIRROR},    {Mode::CLAMP, Mode::CLAMP},
        {Mode::BORDER, Mode::BORDER},
    };
    for (const RenderFilter filter : {RenderFilter::LINEAR, RenderFilter::NEAREST}) {
        SCOPED_TRACE(filter == RenderFilter::LINEAR ? "linear" : "nearest");
        // A new device for each filter keeps the recorded list free of the previous round's
        // samplers.
        SamplerRecordingDevice device;
        SamplerSet set;
        set.setup(&device, filter);
        ASSERT_EQ(device.samplers.size(), SamplerSet::kCount);
        for (uint32_t i = 0; i < SamplerSet::kCount; i++) {
            SCOPED_TRACE(i);
            const rhi::RenderSamplerDesc& d = device.samplers[i];
            EXPECT_EQ(d.minFilter, filter);
            EXPECT_EQ(d.magFilter, filter);
            // Mip levels are blended linearly even in the nearest set; the filter choice affects
            // minification and magnification.
            EXPECT_EQ(d.mipmapMode, rhi::RenderMipmapMode::LINEAR);
            EXPECT_EQ(d.addressU, addresses[i].first);
            EXPECT_EQ(d.addressV, addresses[i].second);
            // W is clamped for all ten samplers, the border one included.
            EXPECT_EQ(d.addressW, Mode::CLAMP);
            EXPECT_EQ(d.mipLODBias, -0.25f);
            EXPECT_EQ(d.maxAnisotropy, 16u);
            // The maximum of 16 is written for both filters, but anisotropy is switched on for the
            // linear one alone.
            EXPECT_EQ(d.anisotropyEnabled, filter == RenderFilter::LINEAR);
            EXPECT_FALSE(d.comparisonEnabled);
            EXPECT_EQ(d.comparisonFunc, rhi::RenderComparisonFunction::NEVER);
            EXPECT_EQ(d.borderColor, rhi::RenderBorderColor::OPAQUE_BLACK);
            EXPECT_EQ(d.minLOD, 0.0f);
            // This is the largest finite float, so the sampler sets no practical upper limit on
            // the mip level.
            EXPECT_EQ(d.maxLOD, 3.4028235e38f);
            EXPECT_EQ(d.shaderVisibility, 0u);
        }
    }
}

// The layout declares a fixed count of 8192 descriptors, while the size asked for travels
// separately as the boundless size. The two must not be confused: 300 textures still give a range
// of 8192.
TEST(FixedDescriptorSets, TextureArraySetIsOneBoundlessRange) {
    TextureArrayDescriptorSet set;
    makeTextureArrayDescriptorSet(set, 300);
    EXPECT_EQ(rangesOf(set.descriptorSetDesc), (std::vector<Range>{{0, Type::TEXTURE, 8192}}));
    EXPECT_TRUE(set.descriptorSetDesc.lastRangeIsBoundless);
    EXPECT_EQ(set.descriptorSetDesc.boundlessRangeSize, 300u);
    EXPECT_EQ(set.upperRange, 300u);
    EXPECT_EQ(set.textures, 0u);
    EXPECT_EQ(set.setCount, 8192u);  // the next range would get index 8192

    // Made on a device: boundless only where the device has descriptor indexing, else a
    // fixed range of the requested size.
    for (const bool indexing : {true, false}) {
        SCOPED_TRACE(indexing);
        FakeRenderDevice device;
        // Set before the make call, which chooses the kind of range from this capability.
        device.capabilities.descriptorIndexing = indexing;
        TextureArrayDescriptorSet made;
        makeTextureArrayDescriptorSet(made, 300, &device);
        EXPECT_EQ(rangesOf(made.descriptorSetDesc),
                  (std::vector<Range>{{0, Type::TEXTURE, indexing ? 8192u : 300u}}));
        EXPECT_EQ(made.descriptorSetDesc.lastRangeIsBoundless, indexing);
        // Once the range is fixed, its own count carries the 300 and the boundless size goes back
        // to 0.
        EXPECT_EQ(made.descriptorSetDesc.boundlessRangeSize, indexing ? 300u : 0u);
    }
}

// Only a set whose last range is boundless, on a device without descriptor indexing, has
// that range cut to its size (at least 1); every other set is left as it was.
TEST(FixedDescriptorSets, BoundlessRangesFitOnlyDevicesWithoutIndexing) {
    struct Case {
        const char* name;
        // When ranges is false no range is added at all; boundless goes to the builder and
        // indexing to the fake device.
        bool ranges, boundless, indexing;
        uint32_t size;
        std::vector<Range> expected;
        bool stillBoundless;
        uint32_t sizeAfter;
    };
    // The first range stays at 3 in all cases that have ranges, as the cut applies to the last
    // range alone. Size 5 turns 100 into 5, and size 0 turns it into 1. With no ranges there is
    // nothing to cut, so the flag and the size stay as given.
    const Case cases[] = {
        {"boundless, no indexing", true, true, false, 5, {{0, Type::TEXTURE, 3}, {1, Type::TEXTURE, 5}}, false, 0},
        {"boundless of size 0, no indexing", true, true, false, 0, {{0, Type::TEXTURE, 3}, {1, Type::TEXTURE, 1}}, false,
         0},
        {"boundless, indexing", true, true, true, 5, {{0, Type::TEXTURE, 3}, {1, Type::TEXTURE, 100}}, true, 5},
        {"fixed, no indexing", true, false, false, 5, {{0, Type::TEXTURE, 3}, {1, Type::TEXTURE, 100}}, false, 5},
        {"fixed, indexing", true, false, true, 5, {{0, Type::TEXTURE, 3}, {1, Type::TEXTURE, 100}}, false, 5},
        {"boundless without ranges, no indexing", false, true, false, 5, {}, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRenderDevice device;
        device.capabilities.descriptorIndexing = c.indexing;
        DescriptorSetBuilder set;
        set.begin();
        if (c.ranges) {
            set.addRange(Type::TEXTURE, 3, 0);
            set.addRange(Type::TEXTURE, 100, 1);
        }
        // The size is stored even when the set is not boundless, which is why the fixed cases
        // expect to find 5 afterwards.
        set.end(c.boundless, c.size);
        // Works on a finished description, so it has to come after end, which writes the flag and
        // size it looks at.
        fitBoundlessRangeToDevice(set, &device);
        EXPECT_EQ(rangesOf(set.descriptorSetDesc), c.expected);
        EXPECT_EQ(set.descriptorSetDesc.lastRangeIsBoundless, c.stillBoundless);
        EXPECT_EQ(set.descriptorSetDesc.boundlessRangeSize, c.sizeAfter);
    }
}

// This set takes a single sampler chosen by the caller instead of one from the sampler sets, and
// it can be made again with another one.
TEST(FixedDescriptorSets, VideoInterfaceSetKeepsTheCallersSampler) {
    VideoInterfaceDescriptorSet set;
    makeVideoInterfaceDescriptorSet(set, fakeSampler(7));
    EXPECT_EQ(rangesOf(set.descriptorSetDesc), (std::vector<Range>{{1, Type::TEXTURE, 1}, {2, Type::SAMPLER, 1}}));
    // The members hold indices, one lower than bindings 1 and 2.
    EXPECT_EQ(set.gInput, 0u);
    EXPECT_EQ(set.gSampler, 1u);
    EXPECT_EQ(set.descriptorSetDesc.descriptorRanges[1].immutableSampler[0], fakeSampler(7));
    // Building it again replaces the earlier layout.
    makeVideoInterfaceDescriptorSet(set, fakeSampler(8));
    // Appending to the earlier layout would give 4 ranges, and the old sampler would still be
    // found in range 1.
    EXPECT_EQ(set.descriptorSetDesc.descriptorRangesCount, 2u);
    EXPECT_EQ(set.descriptorSetDesc.descriptorRanges[1].immutableSampler[0], fakeSampler(8));
}

}  // namespace
}  // namespace prism_test
