// Descriptor-set and pipeline layouts on a device, and the device's failure paths.
#include "testkit/vulkan_fixture.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace rhi_test {
namespace {

using namespace rhi;

// A flat index counts descriptors, not bindings: the ranges hold 1 + 3 + 1 + 1 = 6, so flat 0 is
// binding 0, flat 1 to 3 are binding 1, flat 4 is binding 4 and flat 5 is binding 5. Two tables
// indexed by the flat number undo this: descriptorBindingIndices gives the entry in setBindings,
// descriptorIndexBases the flat index at which that binding starts.
TEST_F(VulkanDeviceTest, FlatDescriptorIndicesRunThroughTheRanges) {
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 1},
        {RenderDescriptorRangeType::TEXTURE, 1, 3},
        {RenderDescriptorRangeType::SAMPLER, 4, 1},
        {RenderDescriptorRangeType::TEXTURE, 5, 1},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 4;
    auto set = device->createDescriptorSet(desc);
    const VulkanDescriptorSetLayout* layout = static_cast<VulkanDescriptorSet*>(set.get())->setLayout;
    // Fatal, because the checks below index the table up to 5.
    ASSERT_EQ(layout->descriptorBindingIndices.size(), 6u);
    // Flat index 2 is binding 1, array element 1.
    EXPECT_EQ(layout->setBindings[layout->descriptorBindingIndices[2]].binding, 1u);
    // Binding 1 starts at flat index 1, so flat 2 minus that base is array element 1.
    EXPECT_EQ(2 - layout->descriptorIndexBases[2], 1u);
    EXPECT_EQ(layout->setBindings[layout->descriptorBindingIndices[4]].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLER);
    EXPECT_EQ(layout->setBindings[layout->descriptorBindingIndices[5]].binding, 5u);

    // Writes through every kind of slot; the validation layer checks them.
    auto constants = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::CONSTANT));
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    auto sampler = device->createSampler(RenderSamplerDesc{});
    set->setBuffer(0, constants.get());
    // Covers the whole three-element range, so elements 0, 1 and 2 of binding 1 are each written.
    for (uint32_t i = 1; i <= 3; i++) {
        set->setTexture(i, texture.get(), RenderTextureLayout::SHADER_READ);
    }
    set->setSampler(4, sampler.get());
    set->setTexture(5, texture.get(), RenderTextureLayout::GENERAL);
    set->setTexture(5, nullptr, RenderTextureLayout::GENERAL);  // nothing happens
}

// A write at an index past the set's last descriptor would land past its binding's count:
// it is refused with one line, and the set's descriptors stay as they were.
TEST_F(VulkanDeviceTest, WritesPastTheLastDescriptorAreRefused) {
    // 1 + 2 descriptors, so flat indices 0 to 2 are valid and 3 is the first one refused.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 1},
        {RenderDescriptorRangeType::TEXTURE, 1, 2},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 2;
    auto set = device->createDescriptorSet(desc);
    auto constants = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::CONSTANT));
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    auto sampler = device->createSampler(RenderSamplerDesc{});
    // One entry for each kind of write, so that every setter is held to the same bound. The
    // lambdas capture by reference, so they must not outlive the set and the resources above.
    const struct {
        const char* what;
        std::function<void(uint32_t)> write;
    } writers[] = {
        {"texture", [&](uint32_t i) { set->setTexture(i, texture.get(), RenderTextureLayout::SHADER_READ); }},
        {"buffer", [&](uint32_t i) { set->setBuffer(i, constants.get()); }},
        {"sampler", [&](uint32_t i) { set->setSampler(i, sampler.get()); }},
    };
    for (const auto& writer : writers) {
        // The first index past the end, the one after it, and the largest 32-bit value. The last
        // one would get through a check that adds to the index first: 0xFFFFFFFF + 1 wraps to 0,
        // which is below 3.
        for (const uint32_t index : {3u, 4u, 0xFFFFFFFFu}) {
            testing::internal::CaptureStderr();
            writer.write(index);
            const std::string err = testing::internal::GetCapturedStderr();
            // The whole captured text is compared, so a second line on stderr, from the device or
            // from a validation message printed there, fails the test as well.
            EXPECT_EQ(err, "Descriptor index " + std::to_string(index) +
                               " is past the 3 descriptors of its set; nothing was written.\n")
                << writer.what;
        }
    }
    // The last descriptor itself is written without a word.
    testing::internal::CaptureStderr();
    // Flat index 2 is binding 1, array element 1, the end of the set.
    set->setTexture(2, texture.get(), RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A variable-count last binding holds only the descriptors its set was allocated with, not
// the layout's count: writes past them are refused like any write past the set's end.
TEST_F(VulkanDeviceTest, AVariableCountBindingTakesWritesUpToItsAllocatedCount) {
    if (!device->getCapabilities().descriptorIndexing) {
        GTEST_SKIP() << "the device has no variable-count bindings";
    }
    // The range declares 64 textures, but boundlessRangeSize below allocates 5 for this set. The
    // bound is then 1 + 5 = 6 descriptors, where the layout alone would give 65.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 1},
        {RenderDescriptorRangeType::TEXTURE, 1, 64},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 2;
    desc.lastRangeIsBoundless = true;
    desc.boundlessRangeSize = 5;
    auto set = device->createDescriptorSet(desc);
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    // Index 1 is the first texture, 5 the last one allocated and 6 the first past them. Index 64
    // would be the last one valid by the layout's count, so it shows which of the two counts is
    // used. Only the first element names std::pair; the others are converted to its type.
    for (const auto& [index, refused] : {std::pair{1u, false}, {5u, false}, {6u, true}, {64u, true}}) {
        testing::internal::CaptureStderr();
        set->setTexture(index, texture.get(), RenderTextureLayout::SHADER_READ);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, refused ? "Descriptor index " + std::to_string(index) +
                                     " is past the 6 descriptors of its set; nothing was written.\n"
                               : std::string())
            << index;
    }
}

// Two ranges with different stages go in and must come out in the same order, each with its own
// stages. The second one combines two bits, so translating stages has to handle a mask and not
// just a single value.
TEST_F(VulkanDeviceTest, PushConstantRangesKeepTheirStages) {
    RenderPushConstantRange ranges[2];
    ranges[0].size = 16;
    ranges[0].stageFlags = RenderShaderStageFlag::COMPUTE;
    ranges[1].offset = 16;
    ranges[1].size = 16;
    ranges[1].stageFlags = RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL;
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = ranges;
    desc.pushConstantRangesCount = 2;
    auto layout = device->createPipelineLayout(desc);
    const auto* vkLayout = static_cast<VulkanPipelineLayout*>(layout.get());
    ASSERT_NE(vkLayout->vk, VK_NULL_HANDLE);
    ASSERT_EQ(vkLayout->pushConstantRanges.size(), 2u);
    // The conversion gives both sides of the comparison the same unsigned flags type instead of
    // comparing flags with an enumerator.
    EXPECT_EQ(vkLayout->pushConstantRanges[0].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_COMPUTE_BIT));
    EXPECT_EQ(vkLayout->pushConstantRanges[1].stageFlags,
              VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
    EXPECT_EQ(vkLayout->pushConstantRanges[1].offset, 16u);
}

// Stands in for the driver: it ignores the create info, hands back a non-null handle that names no
// real object and reports success, so the device carries on as if the layout had been made.
VkResult VKAPI_CALL fakeCreatePipelineLayout(VkDevice, const VkPipelineLayoutCreateInfo*, const VkAllocationCallbacks*,
                                             VkPipelineLayout* layout) {
    *layout = reinterpret_cast<VkPipelineLayout>(uintptr_t{0x1234});
    return VK_SUCCESS;
}
// Does nothing, because the handle from fakeCreatePipelineLayout must not reach the driver.
void VKAPI_CALL fakeDestroyPipelineLayout(VkDevice, VkPipelineLayout, const VkAllocationCallbacks*) {}

// Each shader stage alone becomes its own Vulkan stage (the ray-tracing ones too, which the
// software driver has not: the layout is made by a stand-in for it).
TEST_F(VulkanDeviceTest, EachShaderStageBecomesItsVulkanStage) {
    // Each row becomes one push constant range at the same position, so row i is checked against
    // range i. The last two rows expect an empty Vulkan mask: an unknown bit is dropped, not
    // passed through.
    const struct {
        uint32_t stage;
        VkShaderStageFlags vk;
    } rows[] = {
        {RenderShaderStageFlag::VERTEX, VK_SHADER_STAGE_VERTEX_BIT},
        {RenderShaderStageFlag::GEOMETRY, VK_SHADER_STAGE_GEOMETRY_BIT},
        {RenderShaderStageFlag::PIXEL, VK_SHADER_STAGE_FRAGMENT_BIT},
        {RenderShaderStageFlag::COMPUTE, VK_SHADER_STAGE_COMPUTE_BIT},
        {RenderShaderStageFlag::RAYGEN, VK_SHADER_STAGE_RAYGEN_BIT_KHR},
        {RenderShaderStageFlag::ANY_HIT, VK_SHADER_STAGE_ANY_HIT_BIT_KHR},
        {RenderShaderStageFlag::CLOSEST_HIT, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR},
        {RenderShaderStageFlag::MISS, VK_SHADER_STAGE_MISS_BIT_KHR},
        {RenderShaderStageFlag::CALLABLE, VK_SHADER_STAGE_CALLABLE_BIT_KHR},
        {0x100, 0},  // no stage has this bit
        {RenderShaderStageFlag::NONE, 0},
    };
    std::vector<RenderPushConstantRange> ranges(std::size(rows));
    for (size_t i = 0; i < ranges.size(); i++) {
        // Four bytes a range, laid end to end: the eleven rows start at 0, 4 and so on up to 40,
        // and no two overlap.
        ranges[i].offset = static_cast<uint32_t>(4 * i);
        ranges[i].size = 4;
        ranges[i].stageFlags = rows[i].stage;
    }
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = ranges.data();
    desc.pushConstantRangesCount = static_cast<uint32_t>(ranges.size());
    // The table is copied whole before two of its entries are replaced, so that one assignment at
    // the end puts both back.
    const VulkanDeviceFunctions saved = device->fn;
    device->fn.vkCreatePipelineLayout = &fakeCreatePipelineLayout;
    device->fn.vkDestroyPipelineLayout = &fakeDestroyPipelineLayout;
    auto layout = device->createPipelineLayout(desc);
    const auto* vkLayout = static_cast<VulkanPipelineLayout*>(layout.get());
    ASSERT_EQ(vkLayout->pushConstantRanges.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); i++) {
        EXPECT_EQ(vkLayout->pushConstantRanges[i].stageFlags, rows[i].vk) << std::hex << rows[i].stage;
    }
    layout.reset();
    device->fn = saved;
}

// The view asks for more than the texture has. Of 3 mip levels, starting at 1 leaves 2 where 8 are
// asked for; of 2 layers, starting at 1 leaves 1 where 4 are asked for. Vulkan does not allow a
// view to reach past its image, so the counts have to be cut before the view is made.
TEST_F(VulkanDeviceTest, TextureViewsAreClampedToWhatRemains) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(16, 16, 3, RenderFormat::R8G8B8A8_UNORM);
    desc.arraySize = 2;
    auto texture = device->createTexture(desc);
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc.mipSlice = 1;
    viewDesc.mipLevels = 8;
    viewDesc.arrayIndex = 1;
    viewDesc.arraySize = 4;
    auto view = texture->createTextureView(viewDesc);
    EXPECT_NE(static_cast<VulkanTextureView*>(view.get())->vk, VK_NULL_HANDLE);
}

// Uses no device fixture, since the point is that creation fails before there is a device.
TEST(VulkanInterfaceTest, WithoutADriverTheInterfaceIsNotCreated) {
    // No driver: the loader offers no surface extension, so the instance is not made.
    setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
    // The loader knows this setting under an older and a newer variable name. Both are pointed at
    // a missing file, so that the result does not depend on which one the installed loader reads.
    setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
    testing::internal::CaptureStderr();
    auto renderInterface = createVulkanInterface();
    const std::string output = testing::internal::GetCapturedStderr();
    // The variables set above belong to the whole process and would outlast this test, so the
    // driver is chosen again before the results are checked.
    rhi_testing::useSoftwareVulkanDriver();
    EXPECT_EQ(renderInterface, nullptr);
    // Searched for rather than compared whole, because the loader may print lines of its own
    // around these two. The two lines must still follow each other directly.
    EXPECT_NE(output.find("Missing required extension: VK_KHR_surface.\n"
                          "Unable to create instance. Required extensions are missing.\n"),
              std::string::npos)
        << output;
}

}  // namespace
}  // namespace rhi_test
