// Draw keys and the raster pipeline state they give, without a device.
#include "prism/raster/raster_input_layout.h"
#include "prism/raster/render_params.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace Prism;
using rhi::RenderBlend;

// Other-mode low word with the blender inputs of both cycles (cycle 1 in bits 30-31,
// 26-27, 22-23, 18-19; cycle 2 two bits lower).
uint32_t blender(uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1, uint32_t p2 = 0, uint32_t a2 = 0,
                 uint32_t m2 = 0, uint32_t b2 = 0) {
    // Each input is a two-bit value and nothing masks it, so an argument above 3 would spill into
    // the neighbouring field. For example, blender(1, 3, 0, 0) gives 0x40000000 | 0x0C000000 =
    // 0x4C000000, with the fields of cycle 2 left at 0.
    return (p1 << 30) | (a1 << 26) | (m1 << 22) | (b1 << 18) | (p2 << 28) | (a2 << 24) | (m2 << 20) | (b2 << 16);
}

// This bit belongs to the low word, so it is or-ed with the result of blender(). The four modes
// that follow are values of bits 20-21 of the high word and are passed separately.
constexpr uint32_t kForceBlend = 1u << 14;
// The 1-cycle mode is the value 0, so a key whose high word is empty counts as a 1-cycle key.
constexpr uint32_t kOneCycle = 0u << 20;
constexpr uint32_t kTwoCycle = 1u << 20;
constexpr uint32_t kCopy = 2u << 20;
constexpr uint32_t kFill = 3u << 20;

// The five words are spelled out again as a plain array, so padding in the hashed bytes, a skipped
// field, another order or another seed makes the two sides differ. All five values are distinct,
// which lets a swap of two words show.
TEST(RenderParamsTest, HashIsXXH3OfTheTwentyBytesInFieldOrder) {
    const RenderParams key = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u, 0x0F0F0F0Fu};
    const uint32_t words[5] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u, 0x0F0F0F0Fu};
    EXPECT_EQ(RenderParams::hash(key), XXH3_64bits_withSeed(words, sizeof(words), 0));

    // Keys one flags bit apart are different shaders.
    RenderParams other = key;
    // Bit 29 is clear in 0x0F0F0F0F, so the flags become 0x2F0F0F0F while the other four words
    // stay equal. A hash that left out the flags, or masked off their high bits, would fail here.
    other.flags ^= 1u << 29;
    EXPECT_NE(RenderParams::hash(other), RenderParams::hash(key));
}

// In these inputs 1 in P or M selects memory, and 3 in A or B stands for zero. A 1-cycle key
// without force blend depends on P alone, whatever A holds. With force blend, P on memory does not
// count when A is zero, and M on memory does not count when B is zero. A 2-cycle key reads memory
// if either cycle does.
TEST(RenderParamsTest, BlendReadsMemory) {
    struct Case {
        const char* name;
        uint32_t omL;
        uint32_t omH;
        bool expected;
    };
    // The rows come in near pairs that differ in one condition, so a failure points at the rule
    // that broke. The first two share P = 1 and A = 3: force blend, with B = 3, turns true into
    // false. The next two differ in B alone, 0 against 3. In the 2-cycle row that expects false,
    // the inputs 2 and 3 show that other nonzero selections do not count as memory.
    const Case cases[] = {
        {"1-cycle, P memory, A zero, no force blend", blender(1, 3, 0, 0), kOneCycle, true},
        {"1-cycle, P memory, A zero, force blend", blender(1, 3, 0, 3) | kForceBlend, kOneCycle, false},
        {"1-cycle, force blend, M memory, B not zero", blender(0, 0, 1, 0) | kForceBlend, kOneCycle, true},
        {"1-cycle, force blend, M memory, B zero", blender(0, 0, 1, 3) | kForceBlend, kOneCycle, false},
        {"1-cycle, no force blend, M memory only", blender(0, 0, 1, 0), kOneCycle, false},
        {"2-cycle, no force blend, P2 memory", blender(0, 0, 0, 0, 1, 3, 0, 3), kTwoCycle, true},
        {"2-cycle, cycle 2 reads nothing, cycle 1 passes memTest", blender(0, 0, 1, 0, 0, 0, 0, 0) | kForceBlend,
         kTwoCycle, true},
        {"2-cycle, force blend, M2 memory", blender(0, 0, 0, 0, 0, 0, 1, 2) | kForceBlend, kTwoCycle, true},
        {"2-cycle, nothing reads memory", blender(2, 0, 3, 0, 0, 0, 2, 0) | kForceBlend, kTwoCycle, false},
        {"copy, cycle 1 passes memTest", blender(1, 0, 0, 0), kCopy, true},
        // Without force blend only the 1-cycle mode reads P alone: copy takes memTest.
        {"copy, no force blend, M memory only", blender(0, 0, 1, 0), kCopy, true},
        {"fill never blends", blender(1, 0, 1, 0) | kForceBlend, kFill, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blendReadsMemory(c.omL, c.omH), c.expected) << c.name;
    }
}

// Follows the bits of a draw key into the switches of the pipeline description. The third and
// fourth words of each key are the other-mode low and high words, and the fifth holds the flags.
// Copy mode clears the depth, culling and blending switches but leaves noDepthClip, coverageWrap
// and usesHDR as the key asks.
TEST(RenderParamsTest, SwitchesOfAKey) {
    // These are bits of the other-mode low word. The depth mode is a field of two bits, 10 and 11,
    // and decal is its value 3, so both bits have to be set.
    constexpr uint32_t kDepthCompare = 1u << 4, kDepthUpdate = 1u << 5, kDecal = 3u << 10, kCvgWrap = 1u << 8;
    struct Case {
        const char* name;
        RenderParams key;
        uint8_t dualSource, cullFront, noDepthClip, depthTest, depthWrite, coverageWrap, usesHDR;
    };
    const uint32_t flags = RenderFlags::culling | RenderFlags::noDepthClip | RenderFlags::usesHDR;
    // One description through every case: each key sets every switch, also back to 0.
    const Case cases[] = {
        {"1-cycle with everything",
         {0, 0, kDepthCompare | kDepthUpdate | kCvgWrap | blender(1, 0, 0, 0), kOneCycle, flags},
         1, 1, 1, 1, 1, 1, 1},
        {"copy mode drops depth, culling and blending",
         {0, 0, kDepthCompare | kDepthUpdate | kCvgWrap | blender(1, 0, 1, 0) | kForceBlend, kCopy, flags},
         0, 0, 1, 0, 0, 1, 1},
        {"decal depth mode does not test", {0, 0, kDepthCompare | kDepthUpdate | kDecal, kOneCycle, 0},
         0, 0, 0, 0, 1, 0, 0},
        {"nothing", {0, 0, 0, kTwoCycle, 0}, 0, 0, 0, 0, 0, 0, 0},
    };
    RasterPipelineDesc desc;
    for (const Case& c : cases) {
        // The order of the rows matters for stale state: cullFront has to fall from 1 to 0 at the
        // second row, and noDepthClip and usesHDR at the third. A setSwitches that only raised
        // switches would pass the first row and fail after it.
        desc.setSwitches(c.key);
        EXPECT_EQ(desc.dualSourceBlend, c.dualSource) << c.name;
        EXPECT_EQ(desc.cullFront, c.cullFront) << c.name;
        EXPECT_EQ(desc.noDepthClip, c.noDepthClip) << c.name;
        EXPECT_EQ(desc.depthTest, c.depthTest) << c.name;
        EXPECT_EQ(desc.depthWrite, c.depthWrite) << c.name;
        EXPECT_EQ(desc.coverageWrap, c.coverageWrap) << c.name;
        EXPECT_EQ(desc.usesHDR, c.usesHDR) << c.name;
    }
}

// Graphics APIs write depth only while the depth stage is enabled, so a key that writes without
// testing still needs depthEnabled. The comparison becomes ALWAYS, which lets every fragment
// through to the write.
TEST(RenderParamsTest, DecalKeyWithDepthUpdateWritesWithoutTesting) {
    RasterPipelineDesc desc;
    desc.setSwitches({0, 0, (1u << 4) | (1u << 5) | (3u << 10), kOneCycle, 0});
    const rhi::RenderGraphicsPipelineDesc out = desc.describe();
    EXPECT_TRUE(out.depthEnabled);
    EXPECT_TRUE(out.depthWriteEnabled);
    EXPECT_EQ(out.depthFunction, rhi::RenderComparisonFunction::ALWAYS);
}

// The switches are set by hand here, so this checks describe() apart from setSwitches().
// depthWrite is left at its default of 0, which is why depth is enabled below while writing is
// not.
TEST(RenderParamsTest, PipelineDescriptionOfTheSwitches) {
    RasterPipelineDesc desc;
    desc.dualSourceBlend = 1;
    desc.coverageWrap = 1;
    desc.cullFront = 1;
    desc.depthTest = 1;
    desc.noDepthClip = 1;
    desc.usesHDR = 1;
    const rhi::RenderGraphicsPipelineDesc out = desc.describe();
    EXPECT_EQ(out.primitiveTopology, rhi::RenderPrimitiveTopology::TRIANGLE_LIST);
    EXPECT_EQ(out.cullMode, rhi::RenderCullMode::FRONT);
    EXPECT_EQ(out.frontFace, rhi::RenderFrontFace::CLOCKWISE);
    EXPECT_TRUE(out.depthEnabled);
    EXPECT_FALSE(out.depthWriteEnabled);
    EXPECT_EQ(out.depthFunction, rhi::RenderComparisonFunction::LESS);
    // The switch is negated on its way out: noDepthClip = 1 gives depthClipEnabled = false, and
    // the plain description further down gives true.
    EXPECT_FALSE(out.depthClipEnabled);
    EXPECT_EQ(out.depthBias, 0);
    EXPECT_EQ(out.depthBiasClamp, 0.0f);
    EXPECT_EQ(out.slopeScaledDepthBias, 0.0f);
    EXPECT_FALSE(out.stencilEnabled);
    EXPECT_EQ(out.stencilReadMask, 0xFFu);
    EXPECT_EQ(out.stencilWriteMask, 0xFFu);
    EXPECT_FALSE(out.alphaToCoverageEnabled);
    EXPECT_FALSE(out.logicOpEnabled);
    // Every target writes all four channels; only the first blends.
    for (uint32_t t = 0; t < rhi::kMaxRenderTargets; t++) {
        EXPECT_EQ(out.renderTargetBlend[t].renderTargetWriteMask, uint8_t(rhi::RenderColorWriteEnable::ALL)) << t;
        EXPECT_EQ(out.renderTargetBlend[t].blendEnabled, t == 0) << t;
    }
    EXPECT_EQ(out.renderTargetCount, 1u);
    // usesHDR picks the 16-bit format. The description without switches ends up with
    // R8G8B8A8_UNORM instead.
    EXPECT_EQ(out.renderTargetFormat[0], rhi::RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(out.depthTargetFormat, rhi::RenderFormat::D32_FLOAT);
    const rhi::RenderBlendDesc& blend = out.renderTargetBlend[0];
    EXPECT_TRUE(blend.blendEnabled);
    EXPECT_EQ(blend.srcBlend, RenderBlend::ONE);
    // Dual-source blending scales the target by one minus the alpha of the shader's second output,
    // and adds the first output unscaled. With a second alpha of 0.25 and a target of 0.8, the
    // target contributes 0.6.
    EXPECT_EQ(blend.dstBlend, RenderBlend::INV_SRC1_ALPHA);
    EXPECT_EQ(blend.blendOp, rhi::RenderBlendOperation::ADD);
    EXPECT_EQ(blend.srcBlendAlpha, RenderBlend::ONE);
    EXPECT_EQ(blend.dstBlendAlpha, RenderBlend::ONE);
    // This compares addresses, not contents: the description has to point at the shared tables.
    // Their contents are checked in the loop below.
    EXPECT_EQ(out.inputSlots, rasterInputSlots);
    EXPECT_EQ(out.inputSlotsCount, 3u);
    EXPECT_EQ(out.inputElements, rasterInputElements);
    EXPECT_EQ(out.inputElementsCount, 3u);
    // Four floats of position from slot 0, two of texture coordinate from slot 1 and four of
    // colour from slot 2, each slot per vertex and each element at the start of its slot.
    const uint32_t strides[3] = {16, 8, 16};
    const char* const semantics[3] = {"POSITION", "TEXCOORD", "COLOR"};
    const rhi::RenderFormat formats[3] = {rhi::RenderFormat::R32G32B32A32_FLOAT, rhi::RenderFormat::R32G32_FLOAT,
                                          rhi::RenderFormat::R32G32B32A32_FLOAT};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out.inputSlots[i].index, i);
        EXPECT_EQ(out.inputSlots[i].stride, strides[i]);
        EXPECT_EQ(out.inputSlots[i].classification, rhi::RenderInputSlotClassification::PER_VERTEX_DATA);
        EXPECT_STREQ(out.inputElements[i].semanticName, semantics[i]);
        EXPECT_EQ(out.inputElements[i].semanticIndex, 0u);
        EXPECT_EQ(out.inputElements[i].location, i);
        EXPECT_EQ(out.inputElements[i].format, formats[i]);
        EXPECT_EQ(out.inputElements[i].slotIndex, i);
        EXPECT_EQ(out.inputElements[i].alignedByteOffset, 0u);
    }
    EXPECT_EQ(out.specConstantsCount, 0u);

    // With no switch set, the factors still describe a plain replace, ONE and ZERO, even though
    // blending is disabled.
    RasterPipelineDesc plain;
    const rhi::RenderGraphicsPipelineDesc off = plain.describe();
    EXPECT_FALSE(off.renderTargetBlend[0].blendEnabled);
    EXPECT_EQ(off.renderTargetBlend[0].srcBlend, RenderBlend::ONE);
    EXPECT_EQ(off.renderTargetBlend[0].dstBlend, RenderBlend::ZERO);
    EXPECT_EQ(off.renderTargetFormat[0], rhi::RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(off.cullMode, rhi::RenderCullMode::NONE);
    EXPECT_FALSE(off.depthEnabled);
    EXPECT_TRUE(off.depthClipEnabled);
}

TEST(RenderParamsTest, SamplePositions) {
    struct Case {
        uint32_t requested;
        bool supported;
        uint32_t sampleCount;
        uint8_t custom;
        // Positions are x, y pairs, so n samples take 2 * n bytes and the 32 bytes compared below
        // have room for 16 samples.
        std::basic_string<uint8_t> positions;
    };
    // An unsupported request falls back to one sample without custom positions, while a request of
    // 0 stays 0. Custom positions begin at two samples.
    const Case cases[] = {
        {8, false, 1, 0, {}},
        {0, true, 0, 0, {}},
        {1, true, 1, 0, {}},
        {2, true, 2, 1, {2, 2, 6, 6}},
        {4, true, 4, 1, {3, 1, 7, 3, 1, 5, 5, 7}},
        {8, true, 8, 1, {4, 2, 3, 5, 6, 4, 2, 1, 1, 6, 0, 3, 5, 7, 7, 0}},
        {16, true, 16, 1, {}},
    };
    for (const Case& c : cases) {
        const Multisampling ms(c.requested, c.supported);
        EXPECT_EQ(ms.sampleCount, c.sampleCount) << c.requested;
        EXPECT_EQ(ms.customPositions, c.custom) << c.requested;
        // The buffer starts as zeros and all 32 bytes are compared, so the tail has to be zero
        // too. For four samples that means 8 bytes of positions and 24 of zeros.
        uint8_t expected[32] = {};
        std::memcpy(expected, c.positions.data(), c.positions.size());
        EXPECT_EQ(std::memcmp(ms.samplePositions, expected, 32), 0) << c.requested;
    }

    // The render interface takes sixteenths from the pixel centre.
    const rhi::RenderMultisampling four = Multisampling(4, true).toRender();
    EXPECT_TRUE(four.sampleLocationsEnabled);
    EXPECT_EQ(four.sampleCount, 4u);
    EXPECT_EQ(four.sampleLocations[0].x, -2);
    EXPECT_EQ(four.sampleLocations[0].y, -6);
    EXPECT_EQ(four.sampleLocations[1].x, 6);
    EXPECT_EQ(four.sampleLocations[3].y, 6);
    EXPECT_FALSE(Multisampling(1, true).toRender().sampleLocationsEnabled);
}

// Checks the tables directly, without a pipeline description. The strides follow from the formats:
// four floats take 16 bytes and two take 8, so a changed format needs its stride changed with it.
TEST(RenderParamsTest, RasterInputLayout) {
    const uint32_t strides[3] = {16, 8, 16};
    const char* semantics[3] = {"POSITION", "TEXCOORD", "COLOR"};
    const rhi::RenderFormat formats[3] = {rhi::RenderFormat::R32G32B32A32_FLOAT, rhi::RenderFormat::R32G32_FLOAT,
                                          rhi::RenderFormat::R32G32B32A32_FLOAT};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(rasterInputSlots[i].index, i);
        EXPECT_EQ(rasterInputSlots[i].stride, strides[i]);
        EXPECT_EQ(rasterInputSlots[i].classification, rhi::RenderInputSlotClassification::PER_VERTEX_DATA);
        EXPECT_STREQ(rasterInputElements[i].semanticName, semantics[i]);
        EXPECT_EQ(rasterInputElements[i].semanticIndex, 0u);
        EXPECT_EQ(rasterInputElements[i].location, i);
        EXPECT_EQ(rasterInputElements[i].format, formats[i]);
        EXPECT_EQ(rasterInputElements[i].slotIndex, i);
        EXPECT_EQ(rasterInputElements[i].alignedByteOffset, 0u);
    }
}

}  // namespace
