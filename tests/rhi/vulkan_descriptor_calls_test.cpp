// Descriptor sets as the driver sees them: the layout, pool and allocation a set asks for and
// every write it makes, caught at the device's function table. The software device has no
// variable-count bindings, so the descriptor calls are answered here instead of by the driver
// (the buffers, textures and samplers written are real).
#include "testkit/vulkan_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

// One layout creation as fakeCreateLayout saw it. The vectors are filled in pBindings order, so
// index i in bindings, immutable and samplers is the same binding. Everything the tests read is
// copied out, because the create info and its arrays belong to the caller and need not outlive the
// call.
struct CaughtLayout {
    VkDescriptorSetLayoutCreateFlags flags = 0;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // Kept apart from samplers so that a binding given no sampler array can be told from its
    // descriptor count alone; the pImmutableSamplers pointer inside the copied binding is not read
    // after the call.
    std::vector<bool> immutable;  // a binding's samplers were handed over
    std::vector<std::vector<VkSampler>> samplers;  // and which, one per descriptor
    // False when no binding flags structure was chained to the create info, which differs from a
    // chained one whose flags are all 0.
    bool hasBindingFlags = false;
    std::vector<VkDescriptorBindingFlags> bindingFlags;
};

struct CaughtPool {
    VkDescriptorPoolCreateFlags flags = 0;
    uint32_t maxSets = 0;
    // Descriptors per type, summed over the pool's size entries, so a comparison holds however the
    // entries are split or ordered. A type listed with a count of 0 would still add a key and make
    // the maps differ.
    std::map<VkDescriptorType, uint32_t> sizes;
};

struct CaughtAllocation {
    bool hasVariableCount = false;
    uint32_t variableCount = 0;
};

// Everything the fakes record, plus the results they are told to answer with. A test sets a result
// before it creates a set and puts VK_SUCCESS back before it expects a later creation to work.
struct DescriptorCalls {
    std::vector<CaughtLayout> layouts;
    std::vector<CaughtPool> pools;
    std::vector<CaughtAllocation> allocations;
    // This and the next three vectors grow together in fakeUpdate: entry i of each belongs to
    // write i. The pointers inside a copied write are only good for a null check, since what they
    // pointed at may be gone.
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> bufferInfos;
    std::vector<VkDescriptorImageInfo> imageInfos;
    std::vector<VkBufferView> texelViews;
    VkResult allocateResult = VK_SUCCESS;
    VkResult layoutResult = VK_SUCCESS;
    VkResult poolResult = VK_SUCCESS;
    // One counter serves layouts, pools, sets and pipeline layouts, so no two objects made by the
    // fakes in a test share a value and a mix-up between them shows in a comparison.
    uint64_t nextHandle = 0x1000;
};
// Global because Vulkan entry points carry no user pointer through which a fake could find its
// test. SetUp resets it, so nothing leaks from one test into the next.
DescriptorCalls calls;

VkResult VKAPI_CALL fakeCreateLayout(VkDevice, const VkDescriptorSetLayoutCreateInfo* info,
                                     const VkAllocationCallbacks*, VkDescriptorSetLayout* layout) {
    CaughtLayout caught;
    caught.flags = info->flags;
    for (uint32_t i = 0; i < info->bindingCount; i++) {
        caught.bindings.push_back(info->pBindings[i]);
        caught.immutable.push_back(info->pBindings[i].pImmutableSamplers != nullptr);
        const VkSampler* given = info->pBindings[i].pImmutableSamplers;
        // With no samplers both ends of the range are null and the entry stays empty. Adding the
        // count regardless would be arithmetic on a null pointer: a texture binding of 3
        // descriptors has a count but no sampler array.
        caught.samplers.emplace_back(given, given == nullptr ? given : given + info->pBindings[i].descriptorCount);
    }
    // Extension structures hang off pNext in no set order, so the whole chain is walked and each
    // one is identified by its sType before it is cast. Other structures are passed over.
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next != nullptr; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO) {
            const auto* flags = reinterpret_cast<const VkDescriptorSetLayoutBindingFlagsCreateInfo*>(next);
            caught.hasBindingFlags = true;
            caught.bindingFlags.assign(flags->pBindingFlags, flags->pBindingFlags + flags->bindingCount);
        }
    }
    // Recorded before the result is answered, so a refused layout is counted too. The handle is
    // also filled in on refusal, which means the caller has to go by the returned result and not
    // by a null handle.
    calls.layouts.push_back(caught);
    *layout = reinterpret_cast<VkDescriptorSetLayout>(calls.nextHandle++);
    return calls.layoutResult;
}

// Nothing to release: the handle was a number from the counter. The function must still be
// replaced, or that number would reach the driver as if it were one of its own layouts.
void VKAPI_CALL fakeDestroyLayout(VkDevice, VkDescriptorSetLayout, const VkAllocationCallbacks*) {}

VkResult VKAPI_CALL fakeCreatePool(VkDevice, const VkDescriptorPoolCreateInfo* info, const VkAllocationCallbacks*,
                                   VkDescriptorPool* pool) {
    CaughtPool caught;
    caught.flags = info->flags;
    caught.maxSets = info->maxSets;
    for (uint32_t i = 0; i < info->poolSizeCount; i++) {
        // Adds instead of assigning, so two entries of one type, say 2 and 1 samplers, come out as
        // 3.
        caught.sizes[info->pPoolSizes[i].type] += info->pPoolSizes[i].descriptorCount;
    }
    calls.pools.push_back(caught);
    *pool = reinterpret_cast<VkDescriptorPool>(calls.nextHandle++);
    return calls.poolResult;
}

void VKAPI_CALL fakeDestroyPool(VkDevice, VkDescriptorPool, const VkAllocationCallbacks*) {}

// Answers one set per call. The attempt is recorded first, so a refused allocation still appears
// in calls.allocations; on refusal sets[0] is left as the caller had it.
VkResult VKAPI_CALL fakeAllocate(VkDevice, const VkDescriptorSetAllocateInfo* info, VkDescriptorSet* sets) {
    CaughtAllocation caught;
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next != nullptr; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO) {
            const auto* count = reinterpret_cast<const VkDescriptorSetVariableDescriptorCountAllocateInfo*>(next);
            caught.hasVariableCount = true;
            EXPECT_EQ(count->descriptorSetCount, 1u);
            // Read only for the first set, which the check above ties to a single count.
            caught.variableCount = count->pDescriptorCounts[0];
        }
    }
    EXPECT_EQ(info->descriptorSetCount, 1u);
    calls.allocations.push_back(caught);
    if (calls.allocateResult != VK_SUCCESS) {
        return calls.allocateResult;
    }
    sets[0] = reinterpret_cast<VkDescriptorSet>(calls.nextHandle++);
    return VK_SUCCESS;
}

// Copies each write together with the first info structure behind each of its pointers, which is
// enough for writes of one descriptor. Copies between sets are not recorded.
void VKAPI_CALL fakeUpdate(VkDevice, uint32_t writeCount, const VkWriteDescriptorSet* writes, uint32_t,
                           const VkCopyDescriptorSet*) {
    for (uint32_t i = 0; i < writeCount; i++) {
        calls.writes.push_back(writes[i]);
        // A missing pointer still adds an empty entry, which keeps the vectors aligned. In the
        // plain set test the third write is a texture, so bufferInfos[2] is a blank and
        // imageInfos[2] holds the view.
        calls.bufferInfos.push_back(writes[i].pBufferInfo != nullptr ? *writes[i].pBufferInfo
                                                                     : VkDescriptorBufferInfo{});
        calls.imageInfos.push_back(writes[i].pImageInfo != nullptr ? *writes[i].pImageInfo : VkDescriptorImageInfo{});
        calls.texelViews.push_back(writes[i].pTexelBufferView != nullptr ? *writes[i].pTexelBufferView
                                                                         : VK_NULL_HANDLE);
    }
}

// Swaps the descriptor functions in the device's table for the fakes around each test. Sets are
// locals of a test body and are destroyed before TearDown, while the fake destroy functions are
// still in place; a set kept longer would hand its made-up handles to the driver.
class VulkanDescriptorCallsTest : public VulkanDeviceTest {
protected:
    void SetUp() override {
        VulkanDeviceTest::SetUp();
        calls = {};
        // The whole table is copied before the first replacement, so TearDown also undoes
        // functions that a single test replaces for itself, such as vkCreatePipelineLayout.
        saved = device->fn;
        device->fn.vkCreateDescriptorSetLayout = &fakeCreateLayout;
        device->fn.vkDestroyDescriptorSetLayout = &fakeDestroyLayout;
        device->fn.vkCreateDescriptorPool = &fakeCreatePool;
        device->fn.vkDestroyDescriptorPool = &fakeDestroyPool;
        device->fn.vkAllocateDescriptorSets = &fakeAllocate;
        device->fn.vkUpdateDescriptorSets = &fakeUpdate;
    }
    void TearDown() override {
        if (device) {
            // Put back before the base class tears down, so that whatever it still does with the
            // device goes through the driver's functions.
            device->fn = saved;
        }
        VulkanDeviceTest::TearDown();
    }

    VulkanDeviceFunctions saved;
};

// Each range with immutable samplers hands its own samplers to its binding, in order, also
// after a range with none and after another range with several.
TEST_F(VulkanDescriptorCallsTest, ImmutableSamplersGoToTheirOwnBindings) {
    std::unique_ptr<RenderSampler> samplers[4];
    for (auto& sampler : samplers) sampler = device->createSampler(RenderSamplerDesc{});
    const RenderSampler* first[] = {samplers[0].get(), samplers[1].get()};
    const RenderSampler* second[] = {samplers[2].get()};
    const RenderSampler* third[] = {samplers[3].get()};
    // The texture range has descriptors but no samplers. Sampler 2 must therefore land on binding
    // 2 and sampler 3 on binding 3, which fails if the ranges share one start pointer or if the
    // texture range's 3 descriptors are counted as samplers.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::SAMPLER, 0, 2, first},
        {RenderDescriptorRangeType::TEXTURE, 1, 3},
        {RenderDescriptorRangeType::SAMPLER, 2, 1, second},
        {RenderDescriptorRangeType::SAMPLER, 3, 1, third},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 4;
    auto set = device->createDescriptorSet(desc);
    auto vkOf = [&](int i) { return static_cast<const VulkanSampler*>(samplers[i].get())->vk; };
    ASSERT_EQ(calls.layouts.size(), 1u);
    const CaughtLayout& layout = calls.layouts[0];
    ASSERT_EQ(layout.samplers.size(), 4u);
    EXPECT_EQ(layout.samplers[0], (std::vector<VkSampler>{vkOf(0), vkOf(1)}));
    EXPECT_TRUE(layout.samplers[1].empty());
    EXPECT_EQ(layout.samplers[2], (std::vector<VkSampler>{vkOf(2)}));
    EXPECT_EQ(layout.samplers[3], (std::vector<VkSampler>{vkOf(3)}));
}

// Vulkan allows the variable count only on the binding with the highest number in a layout.
// Update-after-bind also needs matching flags on the layout and on the pool, which the test checks
// separately; partially bound permits descriptors that are never written as long as shaders don't
// use them.
const VkDescriptorBindingFlags kVariableFlags = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT |
                                                VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT |
                                                VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;

// A set whose last range is boundless: that binding alone is variable-count and bound after
// binding, the pool and the allocation hold the count asked for (at least one), and the set
// takes writes up to that count (the layout's count when more is asked for).
TEST_F(VulkanDescriptorCallsTest, ABoundlessLastRangeIsVariableCountUpToTheAllocation) {
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 2},
        {RenderDescriptorRangeType::SAMPLER, 2, 1},
        {RenderDescriptorRangeType::TEXTURE, 3, 64},
    };
    // The two fixed ranges hold 2 + 1 = 3 descriptors, and the boundless one adds what was asked
    // for, kept between 1 and the 64 its range declares. Asking for 5 gives 3 + 5 = 8, asking for
    // 0 gives 3 + 1 = 4, and both 64 and 65 give 3 + 64 = 67.
    const struct {
        uint32_t asked, allocated, descriptors;
    } rows[] = {{5, 5, 8}, {0, 1, 4}, {1, 1, 4}, {64, 64, 67}, {65, 65, 67}};
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        // Each row expects exactly one layout, pool, allocation and write of its own. The info
        // vectors are not cleared, so from here on their indices no longer match those of
        // calls.writes; this test reads only the writes.
        calls.layouts.clear();
        calls.pools.clear();
        calls.allocations.clear();
        calls.writes.clear();
        RenderDescriptorSetDesc desc;
        desc.descriptorRanges = ranges;
        desc.descriptorRangesCount = 3;
        desc.lastRangeIsBoundless = true;
        desc.boundlessRangeSize = row.asked;
        auto set = device->createDescriptorSet(desc);
        auto* vkSet = static_cast<VulkanDescriptorSet*>(set.get());
        EXPECT_EQ(vkSet->descriptorCount, row.descriptors);

        ASSERT_EQ(calls.layouts.size(), 1u);
        const CaughtLayout& layout = calls.layouts[0];
        EXPECT_EQ(layout.flags,
                  VkDescriptorSetLayoutCreateFlags(VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT));
        ASSERT_EQ(layout.bindings.size(), 3u);
        const VkDescriptorType types[] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLER,
                                          VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE};
        // The layout declares the range's full 64 in every row; the count asked for shows up only
        // in the pool and the allocation.
        const uint32_t counts[] = {2, 1, 64};
        for (uint32_t b = 0; b < 3; b++) {
            EXPECT_EQ(layout.bindings[b].binding, ranges[b].binding);
            EXPECT_EQ(layout.bindings[b].descriptorType, types[b]);
            EXPECT_EQ(layout.bindings[b].descriptorCount, counts[b]);
            EXPECT_EQ(layout.bindings[b].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_ALL));
            EXPECT_FALSE(layout.immutable[b]);
        }
        ASSERT_TRUE(layout.hasBindingFlags);
        // One entry per binding, in binding order: the fixed ranges must get 0, not inherit the
        // flags of the boundless one.
        EXPECT_EQ(layout.bindingFlags, (std::vector<VkDescriptorBindingFlags>{0, 0, kVariableFlags}));

        ASSERT_EQ(calls.pools.size(), 1u);
        EXPECT_EQ(calls.pools[0].flags, VkDescriptorPoolCreateFlags(VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT));
        EXPECT_EQ(calls.pools[0].maxSets, 1u);
        EXPECT_EQ(calls.pools[0].sizes, (std::map<VkDescriptorType, uint32_t>{
                                            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2},
                                            {VK_DESCRIPTOR_TYPE_SAMPLER, 1},
                                            {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, row.allocated}}));
        ASSERT_EQ(calls.allocations.size(), 1u);
        EXPECT_TRUE(calls.allocations[0].hasVariableCount);
        EXPECT_EQ(calls.allocations[0].variableCount, row.allocated);

        // The last descriptor is written, the one past it refused.
        const uint32_t last = row.descriptors - 1;
        // GoogleTest allows one stderr capture at a time, so each capture is read back before the
        // next one starts.
        testing::internal::CaptureStderr();
        set->setTexture(last, texture.get(), RenderTextureLayout::SHADER_READ);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        testing::internal::CaptureStderr();
        set->setTexture(row.descriptors, texture.get(), RenderTextureLayout::SHADER_READ);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Descriptor index " + std::to_string(row.descriptors) + " is past the " +
                      std::to_string(row.descriptors) + " descriptors of its set; nothing was written.\n");
        // Two calls were made but one write arrived, so the refused index never got as far as the
        // driver.
        ASSERT_EQ(calls.writes.size(), 1u);
        EXPECT_EQ(calls.writes[0].dstBinding, 3u);
        // Indices run through the set's descriptors, not its bindings, and 3 descriptors come
        // before the textures. When 5 were asked for, the last index is 7 and lands on element 7 -
        // 3 = 4.
        EXPECT_EQ(calls.writes[0].dstArrayElement, last - 3);
    }
}

// A set without a boundless range asks for no binding flags, a plain pool and a plain
// allocation. Each write names the set, its binding and array element, one descriptor of the
// binding's type and exactly the information of its kind.
TEST_F(VulkanDescriptorCallsTest, PlainSetsAndEveryFieldOfTheirWrites) {
    // Binding numbers have gaps on purpose for the lookup: 1 + 3 + 2 + 1 = 7 descriptors, where
    // index 0 is binding 4, indices 1 to 3 are binding 6, 4 and 5 are binding 9, and 6 is binding
    // 12. An index mistaken for a binding number would show at once.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 4, 1},
        {RenderDescriptorRangeType::STRUCTURED_BUFFER, 6, 3},
        {RenderDescriptorRangeType::TEXTURE, 9, 2},
        {RenderDescriptorRangeType::SAMPLER, 12, 1},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 4;
    desc.boundlessRangeSize = 40;  // not boundless: ignored
    auto set = device->createDescriptorSet(desc);
    auto* vkSet = static_cast<VulkanDescriptorSet*>(set.get());
    EXPECT_EQ(vkSet->descriptorCount, 7u);
    ASSERT_EQ(calls.layouts.size(), 1u);
    EXPECT_EQ(calls.layouts[0].flags, 0u);
    EXPECT_FALSE(calls.layouts[0].hasBindingFlags);
    ASSERT_EQ(calls.pools.size(), 1u);
    EXPECT_EQ(calls.pools[0].flags, 0u);
    EXPECT_EQ(calls.pools[0].sizes, (std::map<VkDescriptorType, uint32_t>{{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
                                                                           {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 3},
                                                                           {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 2},
                                                                           {VK_DESCRIPTOR_TYPE_SAMPLER, 1}}));
    ASSERT_EQ(calls.allocations.size(), 1u);
    EXPECT_FALSE(calls.allocations[0].hasVariableCount);

    auto constants = device->createBuffer(RenderBufferDesc::DefaultBuffer(512, RenderBufferFlag::CONSTANT));
    auto storage = device->createBuffer(RenderBufferDesc::DefaultBuffer(4096, RenderBufferFlag::STORAGE));
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    auto sampler = device->createSampler(RenderSamplerDesc{});
    // Stride 48 times first element 5 gives the 240 bytes.
    const RenderBufferStructuredView structured{48, 5};  // 5 elements in: offset 240

    // A size of 0 stands for the whole buffer, so the range expected below is 512, the size the
    // buffer was created with.
    set->setBuffer(0, constants.get(), 0, nullptr, nullptr);
    // Index 3 is the third descriptor of binding 6, after the one of binding 4, hence element 2.
    set->setBuffer(3, storage.get(), 96, &structured, nullptr);
    set->setTexture(5, texture.get(), RenderTextureLayout::SHADER_READ, nullptr);
    set->setSampler(6, sampler.get());
    set->setSampler(6, nullptr);  // nothing written
    // A null buffer is dropped just like the null sampler, so six calls leave four writes.
    set->setBuffer(1, nullptr, 0, nullptr, nullptr);

    ASSERT_EQ(calls.writes.size(), 4u);
    // Rows follow the order of the four calls that wrote. The two booleans say which info pointer
    // must be set; the other one has to be null, not merely ignored.
    const struct {
        uint32_t binding, element;
        VkDescriptorType type;
        bool buffer, image;
    } rows[] = {
        {4, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, true, false},
        {6, 2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, true, false},
        {9, 1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, false, true},
        {12, 0, VK_DESCRIPTOR_TYPE_SAMPLER, false, true},
    };
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const VkWriteDescriptorSet& write = calls.writes[i];
        EXPECT_EQ(write.sType, VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        EXPECT_EQ(write.pNext, nullptr);
        EXPECT_EQ(write.dstSet, vkSet->vk);
        EXPECT_EQ(write.dstBinding, rows[i].binding);
        EXPECT_EQ(write.dstArrayElement, rows[i].element);
        EXPECT_EQ(write.descriptorCount, 1u);
        EXPECT_EQ(write.descriptorType, rows[i].type);
        EXPECT_EQ(write.pBufferInfo != nullptr, rows[i].buffer);
        EXPECT_EQ(write.pImageInfo != nullptr, rows[i].image);
        EXPECT_EQ(write.pTexelBufferView, nullptr);
    }
    EXPECT_EQ(calls.bufferInfos[0].buffer, static_cast<const VulkanBuffer*>(constants.get())->vk);
    EXPECT_EQ(calls.bufferInfos[0].offset, 0u);
    // The actual byte size is expected here, not VK_WHOLE_SIZE.
    EXPECT_EQ(calls.bufferInfos[0].range, 512u);
    EXPECT_EQ(calls.bufferInfos[1].buffer, static_cast<const VulkanBuffer*>(storage.get())->vk);
    EXPECT_EQ(calls.bufferInfos[1].offset, 240u);
    EXPECT_EQ(calls.bufferInfos[1].range, 96u);
    EXPECT_EQ(calls.imageInfos[2].imageView, static_cast<const VulkanTexture*>(texture.get())->imageView);
    EXPECT_EQ(calls.imageInfos[2].imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // A texture's info carries no sampler and a sampler's info no view, so the unused members must
    // be null and not left over from an earlier write.
    EXPECT_EQ(calls.imageInfos[2].sampler, VK_NULL_HANDLE);
    EXPECT_EQ(calls.imageInfos[3].sampler, static_cast<const VulkanSampler*>(sampler.get())->vk);
    EXPECT_EQ(calls.imageInfos[3].imageView, VK_NULL_HANDLE);
}

// A structured view moves the buffer's start by its stride times its first element only
// when no formatted view comes with it: a formatted view's writes start at 0 and carry the
// view, with the size given or else the whole buffer.
TEST_F(VulkanDescriptorCallsTest, AFormattedViewStartsAtTheBuffersStartWhateverTheStructuredOne) {
    // All three writes go to binding 2 and take their type from this range, so the third one is
    // still a texel buffer write although it is given no formatted view.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::FORMATTED_BUFFER, 2, 3}};
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 1;
    auto set = device->createDescriptorSet(desc);
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::FORMATTED));
    auto view = buffer->createBufferFormattedView(RenderFormat::R32_UINT);
    const VkBufferView texel = static_cast<const VulkanBufferFormattedView*>(view.get())->vk;
    const RenderBufferStructuredView structured{16, 3};  // offset 48 when it counts

    // Both views are given: the formatted one wins, so the offset is 0 and not 3 * 16 = 48, and
    // size 0 becomes the full 1024 bytes.
    set->setBuffer(0, buffer.get(), 0, &structured, view.get());
    set->setBuffer(1, buffer.get(), 64, nullptr, view.get());
    // Without a formatted view the structured one counts: the offset is 48, the range is the 32
    // given and the texel view is null.
    set->setBuffer(2, buffer.get(), 32, &structured, nullptr);

    ASSERT_EQ(calls.writes.size(), 3u);
    const struct {
        uint32_t element;
        VkDeviceSize offset, range;
        VkBufferView texel;
    } rows[] = {{0, 0, 1024, texel}, {1, 0, 64, texel}, {2, 48, 32, VK_NULL_HANDLE}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls.writes[i].dstBinding, 2u);
        EXPECT_EQ(calls.writes[i].dstArrayElement, rows[i].element);
        EXPECT_EQ(calls.writes[i].descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER);
        EXPECT_EQ(calls.bufferInfos[i].buffer, static_cast<const VulkanBuffer*>(buffer.get())->vk);
        EXPECT_EQ(calls.bufferInfos[i].offset, rows[i].offset);
        EXPECT_EQ(calls.bufferInfos[i].range, rows[i].range);
        EXPECT_EQ(calls.texelViews[i], rows[i].texel);
    }
}

// What a create that the device refused threw, or "" when it made its object.
template <typename Create>
std::string refusal(Create create) {
    try {
        create();
    } catch (const RenderRefused& e) {
        return e.what();
    }
    return "";
}

// A set the driver could not allocate reaches the caller as the refusal; a set with no
// descriptors at all takes writes silently and hands none to the driver. A set with no
// ranges is not boundless, whatever its description says: no binding flags, no
// update-after-bind pool and no variable count.
TEST_F(VulkanDescriptorCallsTest, SetsWithoutAllocationOrDescriptorsWriteNothing) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 2}};
    auto constants = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::CONSTANT));

    calls.allocateResult = VK_ERROR_OUT_OF_POOL_MEMORY;
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(refusal([&] { device->createDescriptorSet(desc); }), "the graphics device refused a descriptor set");
    // The code is the VkResult printed as 32 unsigned bits: VK_ERROR_OUT_OF_POOL_MEMORY is
    // -1000069000, which reads 0xC4642878.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkAllocateDescriptorSets failed with error code 0xC4642878.\n");
    calls.allocateResult = VK_SUCCESS;

    RenderDescriptorSetDesc boundlessEmpty;
    boundlessEmpty.lastRangeIsBoundless = true;
    boundlessEmpty.boundlessRangeSize = 8;
    // The refused set has already left a layout, a pool and an allocation attempt behind; without
    // clearing them the counts of one below would fail.
    calls.layouts.clear();
    calls.pools.clear();
    calls.allocations.clear();
    auto empty = device->createDescriptorSet(boundlessEmpty);
    // Having no descriptors doesn't skip creation: an empty layout, a pool and a set are still
    // made, and the set has a handle.
    EXPECT_NE(static_cast<VulkanDescriptorSet*>(empty.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(static_cast<VulkanDescriptorSet*>(empty.get())->descriptorCount, 0u);
    ASSERT_EQ(calls.layouts.size(), 1u);
    EXPECT_EQ(calls.layouts[0].flags, 0u);
    EXPECT_FALSE(calls.layouts[0].hasBindingFlags);
    EXPECT_TRUE(calls.layouts[0].bindings.empty());
    ASSERT_EQ(calls.pools.size(), 1u);
    EXPECT_EQ(calls.pools[0].flags, 0u);
    ASSERT_EQ(calls.allocations.size(), 1u);
    EXPECT_FALSE(calls.allocations[0].hasVariableCount);

    testing::internal::CaptureStderr();
    empty->setBuffer(0, constants.get(), 0, nullptr, nullptr);
    // Index 0 is past the end of a set of 0 descriptors, yet no message is printed, unlike the
    // out-of-range index in the boundless test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Nothing has cleared the writes in this test, so this covers the refused set as well as the
    // empty one.
    EXPECT_TRUE(calls.writes.empty());
}

// Records nothing and leaves the handle untouched. VK_ERROR_OUT_OF_HOST_MEMORY is -1, which the
// message prints as 0xFFFFFFFF.
VkResult VKAPI_CALL refusePipelineLayout(VkDevice, const VkPipelineLayoutCreateInfo*, const VkAllocationCallbacks*,
                                         VkPipelineLayout*) {
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}

// A set layout or descriptor pool the driver refuses says so; the set allocates nothing
// and reaches the caller as the refusal.
TEST_F(VulkanDescriptorCallsTest, RefusedSetLayoutsAndPoolsSaySo) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 1}};
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 1;
    calls.layoutResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    calls.pools.clear();
    calls.allocations.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(refusal([&] { device->createDescriptorSet(desc); }), "the graphics device refused a descriptor set");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkCreateDescriptorSetLayout failed with error code 0xFFFFFFFF.\n");
    // Creation runs layout, then pool, then allocation, and stops at the first refusal, so a
    // refused layout leaves the later steps without a call.
    EXPECT_TRUE(calls.pools.empty());
    EXPECT_TRUE(calls.allocations.empty());
    // Has to succeed again before the pool can be tested, since a refused layout would end
    // creation before any pool is asked for.
    calls.layoutResult = VK_SUCCESS;

    calls.allocations.clear();
    calls.poolResult = VK_ERROR_FRAGMENTATION;
    testing::internal::CaptureStderr();
    EXPECT_EQ(refusal([&] { device->createDescriptorSet(desc); }), "the graphics device refused a descriptor set");
    // VK_ERROR_FRAGMENTATION is -1000161000, or 0xC462C118 as 32 unsigned bits.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateDescriptorPool failed with error code 0xC462C118.\n");
    EXPECT_TRUE(calls.allocations.empty());
    calls.poolResult = VK_SUCCESS;
}

// A pipeline layout the driver refuses says so and reaches the caller as no layout.
TEST_F(VulkanDescriptorCallsTest, APipelineLayoutTheDriverRefusesSaysSo) {
    device->fn.vkCreatePipelineLayout = &refusePipelineLayout;
    testing::internal::CaptureStderr();
    // Unlike a descriptor set, a refused pipeline layout is returned as null and not thrown, so
    // the call needs no refusal() around it.
    auto layout = device->createPipelineLayout(RenderPipelineLayoutDesc{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreatePipelineLayout failed with error code 0xFFFFFFFF.\n");
    EXPECT_EQ(layout, nullptr);
}


struct CaughtPipelineLayout {
    std::vector<VkDescriptorSetLayout> setLayouts;
    std::vector<VkPushConstantRange> pushRanges;
    VkPipelineLayoutCreateFlags flags = 0;
};
// Lives outside calls, so SetUp does not reset it; a test that reads it has to clear it first.
std::vector<CaughtPipelineLayout> caughtPipelineLayouts;

// Copies the handle and range arrays while the caller's create info is still valid, and takes its
// own handle from the same counter as the other fakes.
VkResult VKAPI_CALL catchPipelineLayout(VkDevice, const VkPipelineLayoutCreateInfo* info, const VkAllocationCallbacks*,
                                        VkPipelineLayout* layout) {
    CaughtPipelineLayout c;
    c.setLayouts.assign(info->pSetLayouts, info->pSetLayouts + info->setLayoutCount);
    c.pushRanges.assign(info->pPushConstantRanges, info->pPushConstantRanges + info->pushConstantRangeCount);
    c.flags = info->flags;
    caughtPipelineLayouts.push_back(c);
    *layout = reinterpret_cast<VkPipelineLayout>(calls.nextHandle++);
    return VK_SUCCESS;
}
void VKAPI_CALL dropPipelineLayout(VkDevice, VkPipelineLayout, const VkAllocationCallbacks*) {}

// A pipeline layout names one set layout per set description, each made from its own ranges,
// and its push constant ranges, all in order.
TEST_F(VulkanDescriptorCallsTest, APipelineLayoutNamesItsSetLayoutsAndPushRangesInOrder) {
    device->fn.vkCreatePipelineLayout = &catchPipelineLayout;
    // Replaced along with the create function, because the handle that catchPipelineLayout gives
    // out means nothing to the driver.
    device->fn.vkDestroyPipelineLayout = &dropPipelineLayout;
    caughtPipelineLayouts.clear();
    const RenderDescriptorRange first[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 1}};
    // Two ranges here against one in its neighbours, so a range count or pointer taken from the
    // wrong set changes the binding numbers found below.
    const RenderDescriptorRange second[] = {{RenderDescriptorRangeType::TEXTURE, 3, 2},
                                            {RenderDescriptorRangeType::SAMPLER, 5, 1}};
    const RenderDescriptorRange third[] = {{RenderDescriptorRangeType::STRUCTURED_BUFFER, 7, 4}};
    RenderDescriptorSetDesc sets[3];
    sets[0].descriptorRanges = first;
    sets[0].descriptorRangesCount = 1;
    sets[1].descriptorRanges = second;
    sets[1].descriptorRangesCount = 2;
    sets[2].descriptorRanges = third;
    sets[2].descriptorRangesCount = 1;
    RenderPushConstantRange pushRanges[2];
    pushRanges[0].stageFlags = RenderShaderStageFlag::VERTEX;
    pushRanges[0].offset = 0;
    pushRanges[0].size = 12;
    pushRanges[1].stageFlags = RenderShaderStageFlag::PIXEL | RenderShaderStageFlag::COMPUTE;
    // Starts at 16 although the first range ends at 12, so an offset worked out from the sizes
    // before it would not match.
    pushRanges[1].offset = 16;
    pushRanges[1].size = 8;
    RenderPipelineLayoutDesc desc;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 3;
    desc.pushConstantRanges = pushRanges;
    desc.pushConstantRangesCount = 2;
    auto layout = device->createPipelineLayout(desc);
    const auto* vkLayout = static_cast<const VulkanPipelineLayout*>(layout.get());

    // The set layouts of a pipeline layout go through fakeCreateLayout too, one call per set
    // description and in their order; no pool or set is involved.
    ASSERT_EQ(calls.layouts.size(), 3u);
    const std::vector<uint32_t> bindings[] = {{1}, {3, 5}, {7}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        std::vector<uint32_t> made;
        for (const VkDescriptorSetLayoutBinding& binding : calls.layouts[i].bindings) {
            made.push_back(binding.binding);
        }
        EXPECT_EQ(made, bindings[i]);
    }
    ASSERT_EQ(caughtPipelineLayouts.size(), 1u);
    const CaughtPipelineLayout& caught = caughtPipelineLayouts[0];
    ASSERT_EQ(vkLayout->descriptorSetLayouts.size(), 3u);
    EXPECT_EQ(caught.setLayouts, (std::vector<VkDescriptorSetLayout>{vkLayout->descriptorSetLayouts[0]->vk,
                                                                     vkLayout->descriptorSetLayouts[1]->vk,
                                                                     vkLayout->descriptorSetLayouts[2]->vk}));
    // Distinct handles give the order check above its meaning: if the layouts were equal, swapped
    // ones would pass it.
    EXPECT_NE(caught.setLayouts[0], caught.setLayouts[1]);
    EXPECT_NE(caught.setLayouts[1], caught.setLayouts[2]);
    ASSERT_EQ(caught.pushRanges.size(), 2u);
    EXPECT_EQ(caught.pushRanges[0].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT));
    EXPECT_EQ(caught.pushRanges[0].offset, 0u);
    EXPECT_EQ(caught.pushRanges[0].size, 12u);
    // The pixel stage is Vulkan's fragment stage, and a range with two stages keeps both bits.
    EXPECT_EQ(caught.pushRanges[1].stageFlags,
              VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT));
    EXPECT_EQ(caught.pushRanges[1].offset, 16u);
    EXPECT_EQ(caught.pushRanges[1].size, 8u);
    EXPECT_EQ(caught.flags, 0u);
    // Destroyed here, while dropPipelineLayout and the fake layout destroy function are still in
    // the table.
    layout.reset();
}
}  // namespace
}  // namespace rhi_test
