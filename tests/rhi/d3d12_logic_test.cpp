// The Direct3D 12 backend's logic that runs without the Direct3D 12 runtime.
#include "rhi/d3d12.h"
#include "rhi/raytracing_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

// Holds for builds on a platform without Direct3D 12: the availability query answers false, and
// creating the interface gives a null pointer plus one line on stderr instead of a crash or an
// exception. Callers therefore have to test the returned pointer.
TEST(D3D12InterfaceTest, ReportsThatDirect3D12IsUnavailable) {
    EXPECT_FALSE(d3d12Available());  // the settings offer Vulkan alone
    // Capturing has to start before the call, since text written earlier goes to the real stderr.
    // The captured text is compared whole, newline included, so another message from the creation
    // path would fail the test too.
    testing::internal::CaptureStderr();
    EXPECT_EQ(createD3D12Interface(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Direct3D 12 is not available on this platform.\n");
}

// Traces one small heap through best fit and splitting. After two allocations of 4 and the release
// of the first, the free blocks are 4 slots at 0 and 8 slots at 8; the request for 2 then splits
// the smaller one and leaves 2 slots at 2.
TEST(D3D12DescriptorHeapTest, BestFitAndMerging) {
    // 16 slots, 32 bytes from one handle to the next, then the CPU and GPU start addresses. The
    // two starts differ so that a handle computed from the wrong base shows up at once.
    D3D12DescriptorHeapAllocator allocator(16, 32, {1000}, {2000});
    EXPECT_EQ(allocator.allocate(4), 0u);
    EXPECT_EQ(allocator.allocate(4), 4u);
    allocator.free(0, 4);
    // The 4-slot hole fits better than the 8-slot tail.
    EXPECT_EQ(allocator.allocate(2), 0u);
    // 2 slots remain from the split hole and 8 from the tail: 2 + 8 = 10.
    EXPECT_EQ(allocator.freeSize, 10u);
    // A handle is the start address plus slot times increment: 1000 + 3 * 32 = 1096 for the CPU
    // and 2096 for the GPU. The slot does not have to be allocated for this arithmetic.
    EXPECT_EQ(allocator.getCPUHandleAt(3).ptr, 1000u + 3 * 32);
    EXPECT_EQ(allocator.getGPUHandleAt(3).ptr, 2000u + 3 * 32);
    // 11 is more than the 10 slots free in total, so no choice of block could serve it. Failure
    // comes back as a marker value and not as an offset, which callers must compare against before
    // they use the result.
    EXPECT_EQ(allocator.allocate(11), kD3D12AllocationFailed);
}

// Runs through the six orders in which three neighbouring blocks can be freed, so that a block
// meets free space after it, before it, on both sides or on neither. In the order 0, 2, 1 the last
// release has to join two separate blocks into one.
TEST(D3D12DescriptorHeapTest, ThreeAdjacentBlocksMergeInAnyOrder) {
    const uint32_t orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        D3D12DescriptorHeapAllocator allocator(12, 1);
        // A braced list is evaluated from left to right, so the offsets are 0, 4 and 8 in this
        // order; as function arguments the three calls would have no fixed order.
        const uint32_t offsets[3] = {allocator.allocate(4), allocator.allocate(4), allocator.allocate(4)};
        // With the heap used up there must be no free block left, not even one of count 0, because
        // an empty leftover would spoil the count of blocks further down.
        EXPECT_EQ(allocator.freeBlockCount(), 0u);
        for (uint32_t i : order) {
            allocator.free(offsets[i], 4);
        }
        EXPECT_EQ(allocator.freeBlockCount(), 1u);
        // One free block is not enough as proof, since its size or start could be off. Getting 12
        // slots at offset 0 shows that the merged block covers the whole heap.
        EXPECT_EQ(allocator.allocate(12), 0u);
    }
}

// Works at the upper edge of 16-bit slot numbers. The three results together fix the heap at 65536
// slots: after 65535 are taken, a request for 2 fails and a request for 1 gets the last slot,
// 0xFFFF.
TEST(D3D12DescriptorHeapTest, AlmostTheWholeViewHeap) {
    D3D12DescriptorHeapAllocator allocator(kD3D12ViewHeapSize, 1);
    EXPECT_EQ(allocator.allocate(0xFFFF), 0u);
    // A failed request must leave the free block as it was, or the single slot asked for next
    // would be gone.
    EXPECT_EQ(allocator.allocate(2), kD3D12AllocationFailed);
    EXPECT_EQ(allocator.allocate(1), 0xFFFFu);
}

// A boundless last range takes one entry that starts its heap's run of the size asked for:
// in the view heap for textures, in the sampler heap for samplers.
TEST(D3D12DescriptorSetTest, ABoundlessLastRangeStartsARunInItsHeap) {
    // The entries give type, binding and count. The sampler before the boundless textures shows
    // that each heap counts its indices from its own zero.
    const RenderDescriptorRange textures[] = {
        {RenderDescriptorRangeType::SAMPLER, 0, 1},
        {RenderDescriptorRangeType::TEXTURE, 1, 8},
    };
    const RenderDescriptorRange samplers[] = {
        {RenderDescriptorRangeType::TEXTURE, 0, 2},
        {RenderDescriptorRangeType::SAMPLER, 1, 8},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRangesCount = 2;
    desc.lastRangeIsBoundless = true;
    // This size sets the length of the run; the count of 8 written in the last range does not
    // appear in the results.
    desc.boundlessRangeSize = 5;
    desc.descriptorRanges = textures;
    const D3D12DescriptorSetLayout viewRun(desc);
    // One byte per layout entry, 1 for the sampler heap and 0 for the view heap. The boundless
    // range adds a single entry here, so there are two entries although the set takes 5 view slots
    // and 1 sampler slot.
    EXPECT_EQ(viewRun.descriptorSamplerHeap, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(viewRun.descriptorHeapIndices, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(viewRun.viewCount, 5u);
    EXPECT_EQ(viewRun.samplerCount, 1u);
    desc.descriptorRanges = samplers;
    const D3D12DescriptorSetLayout samplerRun(desc);
    EXPECT_EQ(samplerRun.descriptorSamplerHeap, (std::vector<uint8_t>{0, 0, 1}));
    // The two textures have entries of their own with view indices 0 and 1. The sampler run then
    // starts at index 0, because it is counted in the other heap.
    EXPECT_EQ(samplerRun.descriptorHeapIndices, (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_EQ(samplerRun.viewCount, 2u);
    EXPECT_EQ(samplerRun.samplerCount, 5u);
}

// Each border colour has its own values: transparent black, opaque black, opaque white.
TEST(D3D12SamplerTest, BorderColoursAreTheirOwnValues) {
    const struct {
        RenderBorderColor color;
        float rgba[4];
    } rows[] = {
        {RenderBorderColor::TRANSPARENT_BLACK, {0, 0, 0, 0}},
        {RenderBorderColor::OPAQUE_BLACK, {0, 0, 0, 1}},
        {RenderBorderColor::OPAQUE_WHITE, {1, 1, 1, 1}},
    };
    for (const auto& row : rows) {
        RenderSamplerDesc desc;
        desc.borderColor = row.color;
        // The sampler is a temporary that is gone after this statement, so its description is
        // copied by value and not bound by a reference to the member.
        const D3D12_SAMPLER_DESC sampler = D3D12Sampler(desc).samplerDesc;
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(sampler.BorderColor[c], row.rgba[c]) << int(row.color) << " " << c;
        }
    }
}

// Follows one set from its layout to real heap slots. The layout gives indices relative to the
// set, the allocation adds the offset that the heap gave the set, and the end of the inner block
// returns the slots.
TEST(D3D12DescriptorSetTest, PlacesViewsAndSamplersInTheirHeaps) {
    // Immutable samplers are passed as an array of pointers, so the sampler and the array have to
    // stay alive while a layout is built from the ranges.
    D3D12Sampler immutable{RenderSamplerDesc{}};
    const RenderSampler* immutableSamplers[] = {&immutable};
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 1},
        {RenderDescriptorRangeType::TEXTURE, 1, 2},
        {RenderDescriptorRangeType::SAMPLER, 2, 1},
        {RenderDescriptorRangeType::SAMPLER, 3, 1, immutableSamplers},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 4;
    const D3D12DescriptorSetLayout layout(desc);
    // The texture range with count 2 is spread over two entries, which makes five entries from
    // four ranges. The ordinary sampler starts again at 0 in its own heap, while the entry of the
    // immutable sampler carries index 3 in the view numbering.
    EXPECT_EQ(layout.descriptorHeapIndices, (std::vector<uint32_t>{0, 1, 2, 0, 3}));
    EXPECT_EQ(layout.descriptorSamplerHeap, (std::vector<uint8_t>{0, 0, 0, 1, 0}));
    // One constant buffer, two textures and the immutable sampler's entry make 4. The immutable
    // sampler is not counted among the samplers, so a set that has nothing but such samplers asks
    // for no sampler slots.
    EXPECT_EQ(layout.viewCount, 4u);
    EXPECT_EQ(layout.samplerCount, 1u);

    D3D12DescriptorHeapAllocator views(16, 1);
    D3D12DescriptorHeapAllocator samplers(4, 1);
    // Five slots are taken first so that the set starts at 5. With an empty heap the set's offset
    // would be 0, and a slot computed without the offset would still pass.
    views.allocate(5);
    {
        // Lives in its own block because the destructor gives the slots back; the checks after the
        // block depend on it having run.
        D3D12DescriptorSetAllocation allocation(layout, &views, &samplers);
        // Entry 2 has view index 2 and the set starts at 5, which gives slot 7. Entry 3 is the
        // sampler, the first one in an empty sampler heap, hence slot 0.
        EXPECT_EQ(allocation.heapSlot(layout.resolve(2)), 5u + 2);
        EXPECT_EQ(allocation.heapSlot(layout.resolve(3)), 0u);
        EXPECT_EQ(views.freeSize, 16u - 5 - 4);
    }
    // 16 slots less the 5 that the test itself still holds.
    EXPECT_EQ(views.freeSize, 11u);
    EXPECT_EQ(samplers.freeSize, 4u);
}

// Resolves an index beyond the entries of the layout. For a boundless range the entries do not go
// on, so the layout has to count on from its last entry.
TEST(D3D12DescriptorSetTest, BoundlessRangeRunsOnPastTheLastEntry) {
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 1},
        {RenderDescriptorRangeType::TEXTURE, 1, 4096},
    };
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 2;
    desc.lastRangeIsBoundless = true;
    desc.boundlessRangeSize = 1000;
    const D3D12DescriptorSetLayout layout(desc);
    // 1 constant buffer plus a run of 1000; the 4096 in the range itself is not what is reserved.
    EXPECT_EQ(layout.viewCount, 1001u);
    EXPECT_EQ(layout.descriptorTypeMaxIndex, 1u);
    // The last entry is 1, so this asks for 11. The result takes its type from the last entry and
    // adds the distance to that entry's heap index: 1 + 10 = 11. Stopping at the last entry would
    // make the elements of the run share one slot.
    const auto slot = layout.resolve(layout.descriptorTypeMaxIndex + 10);
    EXPECT_EQ(slot.type, RenderDescriptorRangeType::TEXTURE);
    EXPECT_EQ(slot.index, layout.descriptorHeapIndices[1] + 10);
}

// Eight textures cannot fit into a view heap of 4 slots. The set can still be constructed and
// destroyed, but holds nothing, and a lookup answers with the failure marker instead of an offset.
TEST(D3D12DescriptorSetTest, AFullHeapLeavesTheSetWithoutSlots) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 0, 8},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 1}};
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 2;
    const D3D12DescriptorSetLayout layout(desc);
    D3D12DescriptorHeapAllocator views(4, 1);
    D3D12DescriptorHeapAllocator samplers(4, 1);
    testing::internal::CaptureStderr();
    {
        D3D12DescriptorSetAllocation allocation(layout, &views, &samplers);
        // The counts say what the set really holds, not what its layout wanted. They have to be 0
        // after a failure, because the destructor goes by what is held.
        EXPECT_EQ(allocation.viewCount, 0u);
        EXPECT_EQ(allocation.samplerCount, 0u);
        EXPECT_EQ(allocation.heapSlot(layout.resolve(0)), kD3D12AllocationFailed);
    }
    // Exactly one message with no newline at its end, although the set has a sampler range as
    // well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Allocator was unable to find free space for the set.");
    // If the destructor gave back the 8 slots of the layout, the free size would go above the
    // heap's own 4.
    EXPECT_EQ(views.freeSize, 4u);
    EXPECT_EQ(samplers.freeSize, 4u);
}

// The free blocks of an allocator as {offset, count}, checked against the map by size.
std::vector<std::pair<uint32_t, uint32_t>> freeBlocksOf(const D3D12DescriptorHeapAllocator& allocator) {
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    // The allocator keeps its free blocks twice, by offset for merging and by size for best fit. A
    // block found by offset refers to its entry in the size map, and the key of that entry must be
    // the block's count, or best fit would hand out blocks of the wrong size.
    for (const auto& [offset, block] : allocator.freeBlocksByOffset) {
        blocks.emplace_back(offset, block.count);
        EXPECT_EQ(block.sizeEntry->first, block.count) << offset;
    }
    // Equal sizes rule out an entry in the size map whose block has been merged or taken already;
    // the loop above would not meet it. EXPECT is used in this helper because ASSERT needs a
    // function that returns void.
    EXPECT_EQ(allocator.freeBlocksBySize.size(), blocks.size());
    return blocks;
}

// A set holds exactly the ranges it got, and its destructor gives back those and nothing
// else: a heap it holds nothing of (count 0 by layout or by a failed allocation) is left as
// it was, with no empty block added.
TEST(D3D12DescriptorSetTest, TheDestructorReturnsOnlyTheRangesTheSetHolds) {
    constexpr uint32_t F = kD3D12AllocationFailed;
    const char* const kFull = "Allocator was unable to find free space for the set.";
    // The first two fields are the request, the rest is what the set must hold afterwards. A heap
    // from which nothing is held has the failure marker as its offset and 0 as its count, whether
    // nothing was wanted or the request did not fit.
    struct Row {
        uint32_t textures, samplers;
        uint32_t viewOffset, viewCount, samplerOffset, samplerCount;
        const char* message;
    };
    // Both heaps hold 8 slots with slot 0 taken before, so 7 are free from offset 1.
    const Row rows[] = {
        {3, 2, 1, 3, 1, 2, ""},
        {3, 0, 1, 3, F, 0, ""},
        {0, 2, F, 0, 1, 2, ""},
        {7, 7, 1, 7, 1, 7, ""},
        {8, 2, F, 0, F, 0, kFull},  // the sampler range is not tried
        {3, 8, 1, 3, F, 0, kFull},
    };
    // In the last row the views fit and the samplers do not, so the set keeps its 3 views while it
    // lives and returns them at the end. In the row before it the views fail first, and the
    // samplers stay untouched although 2 would have fitted.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.textures << " textures, " << row.samplers << " samplers");
        std::vector<RenderDescriptorRange> ranges;
        // A count of 0 leaves the range out, so those rows test a layout that has no range of that
        // kind at all, and no message is expected for them.
        if (row.textures > 0) ranges.emplace_back(RenderDescriptorRangeType::TEXTURE, 0, row.textures);
        if (row.samplers > 0) ranges.emplace_back(RenderDescriptorRangeType::SAMPLER, 1, row.samplers);
        RenderDescriptorSetDesc desc;
        // The pointer is taken after the last emplace_back, since a growing vector may move its
        // elements and leave an earlier pointer dangling.
        desc.descriptorRanges = ranges.data();
        desc.descriptorRangesCount = uint32_t(ranges.size());
        const D3D12DescriptorSetLayout layout(desc);
        D3D12DescriptorHeapAllocator views(8, 1);
        D3D12DescriptorHeapAllocator samplers(8, 1);
        // Slot 0 stays taken for the whole row. The offsets in the table start at 1 for this
        // reason, and an offset of 0 left over from initialisation cannot pass for a real one.
        // ASSERT stops here because the later numbers build on it.
        ASSERT_EQ(views.allocate(1), 0u);
        ASSERT_EQ(samplers.allocate(1), 0u);
        testing::internal::CaptureStderr();
        {
            D3D12DescriptorSetAllocation allocation(layout, &views, &samplers);
            // Both allocator pointers are kept even when nothing was taken from a heap, so a
            // pointer that is set does not show that slots are held; the counts do.
            EXPECT_EQ(allocation.viewAllocator, &views);
            EXPECT_EQ(allocation.samplerAllocator, &samplers);
            EXPECT_EQ(allocation.viewOffset, row.viewOffset);
            EXPECT_EQ(allocation.viewCount, row.viewCount);
            EXPECT_EQ(allocation.samplerOffset, row.samplerOffset);
            EXPECT_EQ(allocation.samplerCount, row.samplerCount);
            // For the row with 3 textures and 2 samplers this is 7 - 3 = 4 free views and 7 - 2 =
            // 5 free samplers.
            EXPECT_EQ(views.freeSize, 7u - row.viewCount);
            EXPECT_EQ(samplers.freeSize, 7u - row.samplerCount);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message);
        // One block of 7 slots from offset 1, exactly as before the set existed. Three returned
        // views at 1 must have merged with the 4 free slots at 4, and a block of count 0 would
        // appear as a second element.
        const std::vector<std::pair<uint32_t, uint32_t>> untouched = {{1, 7}};
        EXPECT_EQ(freeBlocksOf(views), untouched);
        EXPECT_EQ(freeBlocksOf(samplers), untouched);
        EXPECT_EQ(views.freeSize, 7u);
        EXPECT_EQ(samplers.freeSize, 7u);
    }
}

// Builds a layout with each kind of root parameter and follows the order: push constants first,
// then for each set its view table and its sampler table, then the root descriptors. The indices
// stored for the sets and root descriptors depend on this order.
TEST(D3D12RootSignatureTest, OrdersConstantsTablesAndRootDescriptors) {
    RenderPushConstantRange pushRanges[2];
    pushRanges[0].size = 16;
    // 6 bytes are not a whole number of 32-bit values, so the count has to be rounded up to 2;
    // rounding down would cut off the last 2 bytes.
    pushRanges[1].size = 6;
    pushRanges[1].binding = 1;
    const RenderDescriptorRange set0[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 1},
                                          {RenderDescriptorRangeType::TEXTURE, 1, 8}};
    const RenderDescriptorRange set1[] = {{RenderDescriptorRangeType::SAMPLER, 0, 2}};
    RenderDescriptorSetDesc sets[2];
    sets[0].descriptorRanges = set0;
    sets[0].descriptorRangesCount = 2;
    sets[1].descriptorRanges = set1;
    sets[1].descriptorRangesCount = 1;
    RenderRootDescriptorDesc rootDescriptor;
    rootDescriptor.shaderRegister = 5;
    rootDescriptor.type = RenderRootDescriptorType::UNORDERED_ACCESS;
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = pushRanges;
    desc.pushConstantRangesCount = 2;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 2;
    desc.rootDescriptorDescs = &rootDescriptor;
    desc.rootDescriptorDescsCount = 1;
    desc.allowInputLayout = true;

    const D3D12RootSignatureLayout layout(desc);
    // Two constants, the view table of set 0, the sampler table of set 1 and one root descriptor
    // make 5. ASSERT ends the test here if the count is wrong, since the lines below index into
    // the parameters.
    ASSERT_EQ(layout.rootCount, 5u);
    EXPECT_EQ(layout.parameters[0].ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    EXPECT_EQ(layout.parameters[0].Constants.Num32BitValues, 4u);
    EXPECT_EQ(layout.parameters[1].Constants.Num32BitValues, 2u);  // 6 bytes
    EXPECT_EQ(layout.parameters[1].Constants.ShaderRegister, 1u);
    const D3D12_ROOT_PARAMETER& viewTable = layout.parameters[2];
    ASSERT_EQ(viewTable.ParameterType, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
    ASSERT_EQ(viewTable.DescriptorTable.NumDescriptorRanges, 2u);
    EXPECT_EQ(viewTable.DescriptorTable.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_CBV);
    EXPECT_EQ(viewTable.DescriptorTable.pDescriptorRanges[0].OffsetInDescriptorsFromTableStart, 0u);
    EXPECT_EQ(viewTable.DescriptorTable.pDescriptorRanges[1].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    // The constant buffer takes the first descriptor of the table, so the textures start at 1.
    // These offsets have to agree with the heap indices of the set layout, or shaders would read
    // other descriptors than the ones written.
    EXPECT_EQ(viewTable.DescriptorTable.pDescriptorRanges[1].OffsetInDescriptorsFromTableStart, 1u);
    EXPECT_EQ(layout.parameters[3].DescriptorTable.pDescriptorRanges[0].RangeType,
              D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER);
    // The register space is the number of the set, here 1, which lets two sets use the same
    // registers without a clash.
    EXPECT_EQ(layout.parameters[3].DescriptorTable.pDescriptorRanges[0].RegisterSpace, 1u);
    // An index is stored for a set even where it has no table of that kind. Set 0 has no samplers,
    // yet its sampler index is 3, the place its table would have had, which is now the table of
    // set 1. The index alone therefore does not tell whether a set has such a table.
    EXPECT_EQ(layout.setViewRootIndices, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(layout.setSamplerRootIndices, (std::vector<uint32_t>{3, 3}));
    EXPECT_EQ(layout.parameters[4].ParameterType, D3D12_ROOT_PARAMETER_TYPE_UAV);
    EXPECT_EQ(layout.parameters[4].Descriptor.ShaderRegister, 5u);
    // The root descriptor comes after 2 constants and 2 tables, so its parameter index is 4.
    EXPECT_EQ(layout.rootDescriptorRootIndicesAndTypes[0].first, 4u);
    EXPECT_EQ(layout.flags, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    EXPECT_EQ(layout.rootSignatureDesc().NumParameters, 5u);
}

// A layout that moves keeps its tables pointing into its own ranges, with the same ranges;
// one cannot be copied, since a copy's tables would point into the original's.
static_assert(!std::is_copy_constructible_v<D3D12RootSignatureLayout>);
static_assert(!std::is_copy_assignable_v<D3D12RootSignatureLayout>);
TEST(D3D12RootSignatureTest, AMovedLayoutsTablesPointIntoItsOwnRanges) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 3, 1},
                                            {RenderDescriptorRangeType::SAMPLER, 4, 2}};
    RenderDescriptorSetDesc set;
    set.descriptorRanges = ranges;
    set.descriptorRangesCount = 2;
    RenderPipelineLayoutDesc desc;
    desc.descriptorSetDescs = &set;
    desc.descriptorSetDescsCount = 1;
    // The ASSERT lines in this lambda return from the lambda alone, so the test goes on after a
    // failed one.
    auto expectOwnTables = [](const D3D12RootSignatureLayout& layout) {
        ASSERT_EQ(layout.parameters.size(), 2u);
        ASSERT_EQ(layout.tableRanges.size(), 2u);
        for (size_t t = 0; t < 2; t++) {
            const D3D12_ROOT_DESCRIPTOR_TABLE& table = layout.parameters[t].DescriptorTable;
            // Compares the addresses. Comparing contents would not do, since a table that still
            // pointed into the layout moved from could show the right values by chance.
            EXPECT_EQ(table.pDescriptorRanges, layout.tableRanges[t].data()) << t;
            ASSERT_EQ(table.NumDescriptorRanges, 1u);
            // The constant buffer at register 3 is in table 0 and the sampler at register 4 in
            // table 1, so the register also shows that the ranges have not changed places.
            EXPECT_EQ(table.pDescriptorRanges[0].BaseShaderRegister, 3u + t) << t;
        }
    };
    D3D12RootSignatureLayout first(desc);
    D3D12RootSignatureLayout moved(std::move(first));
    expectOwnTables(moved);
    const RenderDescriptorRange other[] = {{RenderDescriptorRangeType::TEXTURE, 9, 1}};
    // The description holds a pointer to this set, so changing the set changes what the next
    // layout is built from.
    set.descriptorRanges = other;
    set.descriptorRangesCount = 1;
    // Starts with one table of a different range. After the move assignment there must be two
    // tables with registers 3 and 4, so anything left from the old contents would show.
    D3D12RootSignatureLayout assigned(desc);
    assigned = std::move(moved);
    expectOwnTables(assigned);
}

// Only the last range of a boundless set is unbounded in its table; the ranges before it,
// and every range of a set that is not boundless, keep their counts, and each range of a
// table starts where the ranges of its kind before it end.
TEST(D3D12RootSignatureTest, OnlyTheLastRangeOfABoundlessSetIsUnbounded) {
    // The sampler range stands between the view ranges on purpose: it goes into a table of its own
    // and must not shift the offsets of the textures after it.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 2},
        {RenderDescriptorRangeType::SAMPLER, 2, 3},
        {RenderDescriptorRangeType::TEXTURE, 5, 4},
        {RenderDescriptorRangeType::TEXTURE, 9, 64},
    };
    for (const bool boundless : {true, false}) {
        SCOPED_TRACE(boundless);
        RenderDescriptorSetDesc set;
        set.descriptorRanges = ranges;
        set.descriptorRangesCount = 4;
        set.lastRangeIsBoundless = boundless;
        // The size of the run matters to the heap, not to the root signature: neither pass finds
        // 10 in the table. The last range is unbounded in one pass and has its own 64 in the
        // other.
        set.boundlessRangeSize = 10;
        RenderPipelineLayoutDesc desc;
        desc.descriptorSetDescs = &set;
        desc.descriptorSetDescsCount = 1;
        const D3D12RootSignatureLayout layout(desc);
        ASSERT_EQ(layout.rootCount, 2u);
        const D3D12_ROOT_DESCRIPTOR_TABLE& views = layout.parameters[0].DescriptorTable;
        ASSERT_EQ(views.NumDescriptorRanges, 3u);
        // UINT(-1) is how Direct3D 12 writes an unbounded range. Such a range has no end that
        // another could start after, so it has to be the last in its table.
        const UINT counts[] = {2, 4, boundless ? UINT(-1) : 64u};
        const UINT registers[] = {0, 5, 9};
        // Each offset is the sum of the view counts before it: 0, then 2, then 2 + 4 = 6. The 3
        // samplers are not part of it; counting them would give 5 and 9.
        const UINT offsets[] = {0, 2, 6};
        const D3D12_DESCRIPTOR_RANGE_TYPE types[] = {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, D3D12_DESCRIPTOR_RANGE_TYPE_SRV,
                                                     D3D12_DESCRIPTOR_RANGE_TYPE_SRV};
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(views.pDescriptorRanges[i].RangeType, types[i]);
            EXPECT_EQ(views.pDescriptorRanges[i].NumDescriptors, counts[i]);
            EXPECT_EQ(views.pDescriptorRanges[i].BaseShaderRegister, registers[i]);
            EXPECT_EQ(views.pDescriptorRanges[i].RegisterSpace, 0u);
            EXPECT_EQ(views.pDescriptorRanges[i].OffsetInDescriptorsFromTableStart, offsets[i]);
        }
        const D3D12_ROOT_DESCRIPTOR_TABLE& samplers = layout.parameters[1].DescriptorTable;
        ASSERT_EQ(samplers.NumDescriptorRanges, 1u);
        EXPECT_EQ(samplers.pDescriptorRanges[0].NumDescriptors, 3u);
        EXPECT_EQ(samplers.pDescriptorRanges[0].BaseShaderRegister, 2u);
        EXPECT_EQ(samplers.pDescriptorRanges[0].OffsetInDescriptorsFromTableStart, 0u);
    }
}

// Root descriptors follow the tables, one parameter each in order, of their own type, register
// and space; a layout without anything else starts them at 0 and sets no flags.
TEST(D3D12RootSignatureTest, EveryRootDescriptorInOrder) {
    // The fields are register, space and type. The registers do not rise and the spaces differ, so
    // sorted output or a space taken from the position would fail.
    const RenderRootDescriptorDesc descriptors[3] = {{7, 2, RenderRootDescriptorType::CONSTANT_BUFFER},
                                                     {3, 0, RenderRootDescriptorType::SHADER_RESOURCE},
                                                     {9, 5, RenderRootDescriptorType::UNORDERED_ACCESS}};
    RenderPipelineLayoutDesc desc;
    desc.rootDescriptorDescs = descriptors;
    desc.rootDescriptorDescsCount = 3;
    const D3D12RootSignatureLayout layout(desc);
    ASSERT_EQ(layout.rootCount, 3u);
    const D3D12_ROOT_PARAMETER_TYPE types[3] = {D3D12_ROOT_PARAMETER_TYPE_CBV, D3D12_ROOT_PARAMETER_TYPE_SRV,
                                                D3D12_ROOT_PARAMETER_TYPE_UAV};
    // The loop reads this vector by index, so its size is checked with ASSERT first.
    ASSERT_EQ(layout.rootDescriptorRootIndicesAndTypes.size(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.parameters[i].ParameterType, types[i]);
        EXPECT_EQ(layout.parameters[i].Descriptor.ShaderRegister, descriptors[i].shaderRegister);
        EXPECT_EQ(layout.parameters[i].Descriptor.RegisterSpace, descriptors[i].registerSpace);
        EXPECT_EQ(layout.parameters[i].ShaderVisibility, D3D12_SHADER_VISIBILITY_ALL);
        EXPECT_EQ(layout.rootDescriptorRootIndicesAndTypes[i].first, i);
        EXPECT_EQ(layout.rootDescriptorRootIndicesAndTypes[i].second, descriptors[i].type);
    }
    EXPECT_EQ(layout.flags, D3D12_ROOT_SIGNATURE_FLAG_NONE);
}

// Sampler ranges with immutable samplers leave the descriptor tables and go into the root
// signature as static samplers. They then need no heap slot and no binding by the command list.
TEST(D3D12RootSignatureTest, ImmutableSamplersBecomeStaticSamplers) {
    RenderSamplerDesc samplerDesc;
    samplerDesc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    samplerDesc.shaderVisibility = 4;
    // The range refers to the samplers by pointer, so both must still exist when the layout is
    // built below.
    D3D12Sampler first(samplerDesc);
    D3D12Sampler second(RenderSamplerDesc{});
    const RenderSampler* samplers[] = {&first, &second};
    const RenderDescriptorRange set0[] = {{RenderDescriptorRangeType::TEXTURE, 0, 1}};
    const RenderDescriptorRange set1[] = {{RenderDescriptorRangeType::SAMPLER, 3, 2, samplers}};
    RenderDescriptorSetDesc sets[2];
    sets[0].descriptorRanges = set0;
    sets[0].descriptorRangesCount = 1;
    sets[0].lastRangeIsBoundless = true;
    sets[1].descriptorRanges = set1;
    sets[1].descriptorRangesCount = 1;
    RenderPipelineLayoutDesc desc;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 2;
    desc.isLocal = true;

    const D3D12RootSignatureLayout layout(desc);
    ASSERT_EQ(layout.rootCount, 1u);  // set 1 has no table at all
    // No boundless size is set for this set, and the range is unbounded all the same: the flag is
    // enough for the root signature.
    EXPECT_EQ(layout.parameters[0].DescriptorTable.pDescriptorRanges[0].NumDescriptors, UINT(-1));
    ASSERT_EQ(layout.staticSamplers.size(), 2u);
    EXPECT_EQ(layout.staticSamplers[0].ShaderRegister, 3u);
    EXPECT_EQ(layout.staticSamplers[1].ShaderRegister, 3u);
    // As with tables, the register space is the number of the set. Set 1 keeps its number although
    // it adds no root parameter.
    EXPECT_EQ(layout.staticSamplers[0].RegisterSpace, 1u);
    // Static samplers have an enumeration for the border in place of four floats, so the colour
    // goes through a conversion of its own, apart from the one for ordinary samplers.
    EXPECT_EQ(layout.staticSamplers[0].BorderColor, D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE);
    EXPECT_EQ(layout.staticSamplers[0].ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
    // The second sampler comes from an untouched description, which makes it visible to all
    // stages. With the first at PIXEL this shows that visibility is taken from each sampler and
    // not once for the range.
    EXPECT_EQ(layout.staticSamplers[1].ShaderVisibility, D3D12_SHADER_VISIBILITY_ALL);
    EXPECT_EQ(layout.flags, D3D12_ROOT_SIGNATURE_FLAG_LOCAL_ROOT_SIGNATURE);
}

// The order in which the conditions win matters here, because a buffer can match several of them
// through its flags, its access and the stage. The checks below pin down which one decides.
TEST(D3D12BarrierTest, BufferAndTextureStates) {
    using namespace RenderBufferFlag;
    EXPECT_EQ(d3d12BufferBarrierState(RenderBarrierStage::COMPUTE, RenderBufferAccess::READ, STORAGE),
              D3D12_RESOURCE_STATE_COMMON);
    EXPECT_EQ(d3d12BufferBarrierState(RenderBarrierStage::COPY, RenderBufferAccess::WRITE, 0),
              D3D12_RESOURCE_STATE_COPY_DEST);
    // The flag decides before the stage: an acceleration structure stays in its own state even for
    // a copy read. Direct3D 12 does not let such a buffer leave that state.
    EXPECT_EQ(d3d12BufferBarrierState(RenderBarrierStage::COPY, RenderBufferAccess::READ, ACCELERATION_STRUCTURE),
              D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    EXPECT_EQ(d3d12BufferBarrierState(RenderBarrierStage::GRAPHICS, RenderBufferAccess::READ, INDEX),
              D3D12_RESOURCE_STATE_INDEX_BUFFER);
    // With both flags set the vertex state is returned, not a union of the vertex and index
    // states.
    EXPECT_EQ(d3d12BufferBarrierState(RenderBarrierStage::GRAPHICS, RenderBufferAccess::READ, VERTEX | INDEX),
              D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    // Two stages give the union of their read states. The compute stage alone stands for the
    // non-pixel part, as the texture check with SHADER_READ below shows.
    EXPECT_EQ(d3d12BufferBarrierState(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE,
                                      RenderBufferAccess::READ, 0),
              D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    EXPECT_EQ(d3d12BufferBarrierState(RenderBarrierStage::COMPUTE, RenderBufferAccess::WRITE, UNORDERED_ACCESS),
              D3D12_RESOURCE_STATE_UNORDERED_ACCESS);

    EXPECT_EQ(d3d12TextureBarrierState(RenderTextureLayout::SHADER_READ, RenderBarrierStage::COMPUTE, 0),
              D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    EXPECT_EQ(d3d12TextureBarrierState(RenderTextureLayout::GENERAL, RenderBarrierStage::COMPUTE,
                                       RenderTextureFlag::UNORDERED_ACCESS),
              D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    EXPECT_EQ(d3d12TextureBarrierState(RenderTextureLayout::PRESENT, RenderBarrierStage::GRAPHICS, 0),
              D3D12_RESOURCE_STATE_PRESENT);
    // A depth target in this layout can be tested against and sampled at the same time, so the
    // state joins depth read with both shader read states.
    EXPECT_EQ(d3d12TextureBarrierState(RenderTextureLayout::DEPTH_READ, RenderBarrierStage::GRAPHICS, 0),
              D3D12_RESOURCE_STATE_DEPTH_READ | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                  D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}

TEST(D3D12BarrierTest, TransitionsThenUnorderedAccessBarriers) {
    // A made-up address that nothing behind it backs. It serves as an identity to compare in the
    // recorded barriers and must not be dereferenced.
    auto* resource = reinterpret_cast<ID3D12Resource*>(0x1234);
    D3D12TextureTracking texture{resource, RenderTextureFlag::UNORDERED_ACCESS};
    std::vector<D3D12_RESOURCE_BARRIER> barriers;
    d3d12TextureBarrier(RenderCommandListType::DIRECT, RenderBarrierStage::COMPUTE, RenderTextureLayout::GENERAL,
                        texture, barriers);
    // The same call a second time. The texture is already in the wanted state, so no transition is
    // due, but two passes that write it still have to be ordered, hence the unordered access
    // barrier.
    d3d12TextureBarrier(RenderCommandListType::DIRECT, RenderBarrierStage::COMPUTE, RenderTextureLayout::GENERAL,
                        texture, barriers);
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[0].Type, D3D12_RESOURCE_BARRIER_TYPE_TRANSITION);
    // The tracking was created without a state, so it starts from COMMON.
    EXPECT_EQ(barriers[0].Transition.StateBefore, D3D12_RESOURCE_STATE_COMMON);
    EXPECT_EQ(barriers[0].Transition.StateAfter, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    EXPECT_EQ(barriers[0].Transition.Subresource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    EXPECT_EQ(barriers[1].Type, D3D12_RESOURCE_BARRIER_TYPE_UAV);
    EXPECT_EQ(barriers[1].UAV.pResource, resource);

    // A buffer moving from copy destination to copy source on a direct queue: one transition
    // of the whole resource, and the buffer now tracks the new state.
    auto* other = reinterpret_cast<ID3D12Resource*>(0x5678);
    D3D12BufferTracking moved{other, RenderBufferFlag::VERTEX, D3D12_RESOURCE_STATE_COPY_DEST};
    // The barrier functions append to the vector, so it is emptied before each new case; otherwise
    // the sizes checked below would count old barriers too.
    barriers.clear();
    d3d12BufferBarrier(RenderCommandListType::DIRECT, RenderBarrierStage::COPY, RenderBufferAccess::READ, moved,
                       barriers);
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].Type, D3D12_RESOURCE_BARRIER_TYPE_TRANSITION);
    EXPECT_EQ(barriers[0].Transition.pResource, other);
    EXPECT_EQ(barriers[0].Transition.Subresource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
    EXPECT_EQ(barriers[0].Transition.StateBefore, D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(barriers[0].Transition.StateAfter, D3D12_RESOURCE_STATE_COPY_SOURCE);
    // The tracked state has to follow the barrier, since it becomes the StateBefore of the next
    // one. A stale value would describe a transition from a state the resource is not in.
    EXPECT_EQ(moved.state, D3D12_RESOURCE_STATE_COPY_SOURCE);
    // Staying in the same state: an unordered-access buffer still gets its UAV barrier (on a
    // compute queue too), so does an acceleration structure; either flag alone is enough.
    D3D12BufferTracking storage{other, RenderBufferFlag::UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_SOURCE};
    // The flag makes the wanted state the acceleration structure state whatever the stage, so the
    // copy read below changes nothing for this buffer.
    D3D12BufferTracking structure{resource, RenderBufferFlag::ACCELERATION_STRUCTURE,
                                  D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE};
    barriers.clear();
    d3d12BufferBarrier(RenderCommandListType::COMPUTE, RenderBarrierStage::COPY, RenderBufferAccess::READ, storage,
                       barriers);
    d3d12BufferBarrier(RenderCommandListType::DIRECT, RenderBarrierStage::COPY, RenderBufferAccess::READ, structure,
                       barriers);
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[0].Type, D3D12_RESOURCE_BARRIER_TYPE_UAV);
    // The two buffers carry different addresses, which shows that each barrier names its own
    // resource.
    EXPECT_EQ(barriers[0].UAV.pResource, other);
    EXPECT_EQ(barriers[1].Type, D3D12_RESOURCE_BARRIER_TYPE_UAV);
    EXPECT_EQ(barriers[1].UAV.pResource, resource);

    // Same state without unordered access: nothing. A copy queue records only.
    D3D12BufferTracking buffer{resource, RenderBufferFlag::VERTEX, D3D12_RESOURCE_STATE_COPY_DEST};
    barriers.clear();
    // A copy write asks for COPY_DEST, which the buffer is in already. It has neither of the two
    // flags that call for a barrier without a change of state, so the vector stays empty.
    d3d12BufferBarrier(RenderCommandListType::DIRECT, RenderBarrierStage::COPY, RenderBufferAccess::WRITE, buffer,
                       barriers);
    EXPECT_TRUE(barriers.empty());
    // Here the state does change, from COPY_DEST to COPY_SOURCE, and still no barrier is recorded
    // on the copy list. The tracking is updated all the same, so that later barriers on other
    // lists start from the right state.
    d3d12BufferBarrier(RenderCommandListType::COPY, RenderBarrierStage::COPY, RenderBufferAccess::READ, buffer,
                       barriers);
    EXPECT_TRUE(barriers.empty());
    EXPECT_EQ(buffer.state, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12TextureTracking copied{resource, 0};
    d3d12TextureBarrier(RenderCommandListType::COPY, RenderBarrierStage::COPY, RenderTextureLayout::COPY_DEST, copied,
                        barriers);
    EXPECT_TRUE(barriers.empty());
    // Textures track both the layout and the state, and both must move on even when the copy list
    // records nothing.
    EXPECT_EQ(copied.layout, RenderTextureLayout::COPY_DEST);
    EXPECT_EQ(copied.state, D3D12_RESOURCE_STATE_COPY_DEST);
}

TEST(D3D12ResourceTest, BufferAndTextureRecords) {
    // Constant buffer views come in multiples of 256 bytes, so 100 is rounded up to 256 to let a
    // view of the whole buffer stay inside it. The vertex buffer on the next line keeps its 100
    // bytes.
    EXPECT_EQ(d3d12BufferResourceDesc(RenderBufferDesc::DefaultBuffer(100, RenderBufferFlag::CONSTANT)).Width, 256u);
    EXPECT_EQ(d3d12BufferResourceDesc(RenderBufferDesc::DefaultBuffer(100, RenderBufferFlag::VERTEX)).Width, 100u);
    // STORAGE alone does not set the resource flag; UNORDERED_ACCESS does.
    EXPECT_EQ(d3d12BufferResourceDesc(RenderBufferDesc::DefaultBuffer(100, RenderBufferFlag::STORAGE)).Flags,
              D3D12_RESOURCE_FLAG_NONE);
    EXPECT_EQ(d3d12BufferResourceDesc(RenderBufferDesc::DefaultBuffer(100, RenderBufferFlag::UNORDERED_ACCESS)).Flags,
              D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    // Direct3D 12 fixes the state of buffers in upload and readback heaps, so these two values are
    // requirements of the runtime and not a choice.
    EXPECT_EQ(d3d12BufferInitialState(RenderBufferDesc::UploadBuffer(4)), D3D12_RESOURCE_STATE_GENERIC_READ);
    EXPECT_EQ(d3d12BufferInitialState(RenderBufferDesc::ReadbackBuffer(4)), D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(d3d12BufferInitialState(RenderBufferDesc::DefaultBuffer(4, RenderBufferFlag::ACCELERATION_STRUCTURE)),
              D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    EXPECT_EQ(d3d12BufferInitialState({4, RenderHeapType::GPU_UPLOAD, 0, false}), D3D12_RESOURCE_STATE_COMMON);

    RenderTextureDesc texture = RenderTextureDesc::Texture2D(64, 32, 5, RenderFormat::R8G8B8A8_UNORM, 13);
    texture.arraySize = 3;
    const D3D12_RESOURCE_DESC resource = d3d12TextureResourceDesc(texture);
    // Direct3D 12 has one field for depth and array size. For a 2D texture the 3 array layers go
    // into it.
    EXPECT_EQ(resource.DepthOrArraySize, 3u);
    EXPECT_EQ(resource.MipLevels, 5u);
    EXPECT_EQ(resource.Flags, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    // Mip level plus array layer times mip count: 2 + 1 * 5 = 7.
    EXPECT_EQ(d3d12SubresourceIndex(2, 1, 5), 7u);
}

// Covers how a view differs from its texture: depth formats become formats a shader can read, mip
// counts are cut to the levels that exist, and swizzles and cube shapes are encoded the way
// Direct3D 12 expects.
TEST(D3D12ViewTest, FormatsClampsAndComponentMappings) {
    RenderTextureDesc depth = RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::D32_FLOAT,
                                                           RenderTextureFlag::DEPTH_TARGET);
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::D32_FLOAT;
    EXPECT_EQ(d3d12TextureView(depth, viewDesc).format, DXGI_FORMAT_R32_FLOAT);
    // The format of the view decides here, not that of the texture, which has no stencil part.
    // With stencil in the view format the result is the variant that exposes the 32-bit depth and
    // leaves the rest typeless.
    viewDesc.format = RenderFormat::D32_FLOAT_S8_UINT;
    EXPECT_EQ(d3d12TextureView(depth, viewDesc).format, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS);
    // The identity mapping packs the sources 0, 1, 2, 3 into three bits each and sets bit 12 as a
    // marker: 0 + 8 + 128 + 1536 + 4096 = 5768.
    EXPECT_EQ(d3d12TextureView(depth, viewDesc).shader4ComponentMapping, 5768u);

    RenderComponentMapping mapping = {RenderSwizzle::ZERO, RenderSwizzle::ONE, RenderSwizzle::R, RenderSwizzle::A};
    // The constant zero is source 4 and the constant one is source 5, red is 0 and alpha 3: 4 + 5
    // * 8 + 0 * 64 + 3 * 512 + 4096 = 5676.
    EXPECT_EQ(d3d12ComponentMapping(mapping), 5676u);

    RenderTextureDesc cube = RenderTextureDesc::Texture2D(8, 8, 4, RenderFormat::R8G8B8A8_UNORM);
    cube.arraySize = 12;
    RenderTextureViewDesc cubeView;
    cubeView.format = RenderFormat::R8G8B8A8_UNORM;
    cubeView.dimension = RenderTextureViewDimension::TEXTURE_CUBE;
    cubeView.mipSlice = 2;
    // More levels than there are: the texture has 4 and the view starts at 2, so 2 remain.
    // Direct3D 12 would reject a view that reaches past the last level.
    cubeView.mipLevels = 10;
    cubeView.arraySize = 12;
    const D3D12TextureViewRecord record = d3d12TextureView(cube, cubeView);
    EXPECT_EQ(record.mipLevels, 2u);  // clamped to what remains
    const D3D12_SHADER_RESOURCE_VIEW_DESC srv = d3d12TextureShaderResourceView(cube, record);
    EXPECT_EQ(srv.ViewDimension, D3D12_SRV_DIMENSION_TEXTURECUBEARRAY);
    // A cube takes 6 layers, so 12 layers are 2 cubes. With 6 layers, set next, the view turns
    // into a plain cube instead of an array of one.
    EXPECT_EQ(srv.TextureCubeArray.NumCubes, 2u);
    cubeView.arraySize = 6;
    EXPECT_EQ(d3d12TextureShaderResourceView(cube, d3d12TextureView(cube, cubeView)).ViewDimension,
              D3D12_SRV_DIMENSION_TEXTURECUBE);

    // A null descriptor has no resource to take its format and dimension from, so both have to be
    // filled in explicitly.
    const D3D12_SHADER_RESOURCE_VIEW_DESC nullView = d3d12NullTextureView();
    EXPECT_EQ(nullView.Format, DXGI_FORMAT_R32_FLOAT);
    EXPECT_EQ(nullView.ViewDimension, D3D12_SRV_DIMENSION_TEXTURE2D);
}

// Checks that the range type chooses the kind of descriptor and how the byte size is turned into
// elements: by structure stride, by the size of the format, or by 4-byte words for raw buffers.
TEST(D3D12ViewTest, BufferDescriptorsByRangeType) {
    const auto cbv = d3d12BufferDescriptor(RenderDescriptorRangeType::CONSTANT_BUFFER, 0x10000, 100, nullptr,
                                           RenderFormat::UNKNOWN);
    EXPECT_EQ(cbv.kind, D3D12BufferDescriptor::Kind::CONSTANT_BUFFER);
    // The size of a constant buffer view has to be a multiple of 256, so 100 becomes 256.
    EXPECT_EQ(cbv.cbv.SizeInBytes, 256u);
    const RenderBufferStructuredView structured = {16, 4};
    const auto srv = d3d12BufferDescriptor(RenderDescriptorRangeType::STRUCTURED_BUFFER, 0, 160, &structured,
                                           RenderFormat::UNKNOWN);
    EXPECT_EQ(srv.srv.Buffer.FirstElement, 4u);
    // The size is divided by the structure stride: 160 / 16 = 10.
    EXPECT_EQ(srv.srv.Buffer.NumElements, 10u);
    EXPECT_EQ(srv.srv.Buffer.StructureByteStride, 16u);
    const auto formatted = d3d12BufferDescriptor(RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, 0, 64,
                                                 nullptr, RenderFormat::R16G16B16A16_FLOAT);
    EXPECT_EQ(formatted.kind, D3D12BufferDescriptor::Kind::UNORDERED_ACCESS);
    EXPECT_EQ(formatted.uav.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // One texel of this format is 8 bytes, so 64 bytes hold 8 elements.
    EXPECT_EQ(formatted.uav.Buffer.NumElements, 8u);
    const auto raw = d3d12BufferDescriptor(RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER, 0, 64, nullptr,
                                           RenderFormat::UNKNOWN);
    // A raw view has to use this typeless format together with the raw flag. It is counted in
    // 4-byte words: 64 / 4 = 16.
    EXPECT_EQ(raw.srv.Format, DXGI_FORMAT_R32_TYPELESS);
    EXPECT_EQ(raw.srv.Buffer.Flags, D3D12_BUFFER_SRV_FLAG_RAW);
    EXPECT_EQ(raw.srv.Buffer.NumElements, 16u);
    // A texture range cannot be written from a buffer; the NONE kind tells the caller that there
    // is no descriptor to create.
    EXPECT_EQ(d3d12BufferDescriptor(RenderDescriptorRangeType::TEXTURE, 0, 64, nullptr, RenderFormat::UNKNOWN).kind,
              D3D12BufferDescriptor::Kind::NONE);
    // A structured range given no structured view has no stride and so no elements.
    const auto bare = d3d12BufferDescriptor(RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 0, 160, nullptr,
                                            RenderFormat::UNKNOWN);
    EXPECT_EQ(bare.kind, D3D12BufferDescriptor::Kind::UNORDERED_ACCESS);
    EXPECT_EQ(bare.uav.Buffer.FirstElement, 0u);
    EXPECT_EQ(bare.uav.Buffer.NumElements, 0u);
    EXPECT_EQ(bare.uav.Buffer.StructureByteStride, 0u);
}

// Without anisotropy the filter holds one bit per linear stage: minification 0x10,
// magnification 0x04, mipmaps 0x01.
TEST(D3D12SamplerTest, EachLinearStageSetsItsOwnFilterBit) {
    for (int bits = 0; bits < 8; bits++) {
        SCOPED_TRACE(bits);
        RenderSamplerDesc desc;
        // Switched off explicitly, because anisotropic filtering replaces the three separate bits
        // by a fixed pattern.
        desc.anisotropyEnabled = false;
        desc.minFilter = bits & 4 ? RenderFilter::LINEAR : RenderFilter::NEAREST;
        desc.magFilter = bits & 2 ? RenderFilter::LINEAR : RenderFilter::NEAREST;
        desc.mipmapMode = bits & 1 ? RenderMipmapMode::LINEAR : RenderMipmapMode::NEAREST;
        // For bits = 5 minification and mipmaps are linear: 0x10 | 0x01 = 0x11.
        const uint32_t expected = (bits & 4 ? 0x10u : 0u) | (bits & 2 ? 0x04u : 0u) | (bits & 1 ? 0x01u : 0u);
        EXPECT_EQ(uint32_t(D3D12Sampler(desc).samplerDesc.Filter), expected);
    }
}

TEST(D3D12SamplerTest, FilterAddressAndComparisonEncodings) {
    RenderSamplerDesc desc;
    desc.anisotropyEnabled = true;
    desc.comparisonEnabled = true;
    desc.comparisonFunc = RenderComparisonFunction::GREATER;
    // 0x55 is the anisotropic filter, which includes the three linear bits, and 0x80 marks the
    // comparison variant: 0x55 | 0x80 = 0xD5.
    EXPECT_EQ(D3D12Sampler(desc).samplerDesc.Filter, D3D12_FILTER(0xD5));
    EXPECT_EQ(D3D12Sampler(desc).samplerDesc.ComparisonFunc, D3D12_COMPARISON_FUNC_GREATER);
    EXPECT_EQ(D3D12Sampler(desc).samplerDesc.MaxAnisotropy, 16u);

    // The description is used again with both features off, while its comparison function is still
    // GREATER. The values that remain must not leak into the result, as the expected NEVER and the
    // anisotropy of 1 show.
    desc.anisotropyEnabled = false;
    desc.comparisonEnabled = false;
    desc.minFilter = RenderFilter::LINEAR;
    desc.magFilter = RenderFilter::NEAREST;
    desc.mipmapMode = RenderMipmapMode::LINEAR;
    desc.addressU = RenderTextureAddressMode::MIRROR_ONCE;
    // A value outside the enumeration falls back to WRAP, so the sampler still gets a valid
    // address mode.
    desc.addressV = RenderTextureAddressMode(9);
    desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    const D3D12_SAMPLER_DESC sampler = D3D12Sampler(desc).samplerDesc;
    // Linear minification 0x10 and linear mipmaps 0x01, with nearest magnification adding nothing.
    EXPECT_EQ(sampler.Filter, D3D12_FILTER(0x11));
    EXPECT_EQ(sampler.ComparisonFunc, D3D12_COMPARISON_FUNC_NEVER);
    EXPECT_EQ(sampler.MaxAnisotropy, 1u);
    EXPECT_EQ(sampler.AddressU, D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE);
    EXPECT_EQ(sampler.AddressV, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    EXPECT_EQ(sampler.BorderColor[3], 1.0f);
    EXPECT_EQ(sampler.BorderColor[0], 0.0f);
}

TEST(D3D12CommandListTest, CopyResolveVertexAndPushArithmetic) {
    // A BC1 image is stored in blocks of 4 x 4 texels with 8 bytes each. The 10 x 10 texels are
    // rounded up to 12 x 12, and a row of 10 texels needs 3 blocks, so the pitch is 3 * 8 = 24
    // bytes.
    const auto footprint = d3d12PlacedFootprint(
        RenderTextureCopyLocation::PlacedFootprint(nullptr, RenderFormat::BC1_UNORM, 10, 10, 1, 10, 512));
    EXPECT_EQ(footprint.Offset, 512u);
    EXPECT_EQ(footprint.Footprint.Width, 12u);
    EXPECT_EQ(footprint.Footprint.Height, 12u);
    EXPECT_EQ(footprint.Footprint.RowPitch, 8u * 3);
    const auto plain = d3d12PlacedFootprint(
        RenderTextureCopyLocation::PlacedFootprint(nullptr, RenderFormat::R8G8B8A8_UNORM, 10, 10, 1, 16));
    // The pitch comes from the row width of 16 texels and not from the 10 copied ones: 16 * 4
    // bytes = 64.
    EXPECT_EQ(plain.Footprint.RowPitch, 64u);

    EXPECT_EQ(d3d12ResolveMode(RenderResolveMode::MIN), D3D12_RESOLVE_MODE_MIN);
    // A value without a matching mode is resolved as AVERAGE.
    EXPECT_EQ(d3d12ResolveMode(RenderResolveMode(5)), D3D12_RESOLVE_MODE_AVERAGE);

    // The fields are slot number, stride and classification. Slot 3 is listed before slot 2 so
    // that a lookup by position gives a different answer from a lookup by number.
    const RenderInputSlot slots[] = {{3, 32, RenderInputSlotClassification::PER_VERTEX_DATA},
                                     {2, 12, RenderInputSlotClassification::PER_VERTEX_DATA}};
    // The first buffer is bound to slot 2 and the second to slot 2 + 1 = 3, so the strides are 12
    // and 32, the reverse of the order in the array.
    EXPECT_EQ(d3d12VertexStride(2, 0, slots, 2), 12u);
    EXPECT_EQ(d3d12VertexStride(2, 1, slots, 2), 32u);

    // Root constants count 32-bit values, rounded up: the size given, or the range's size
    // when the size is 0; the destination offset likewise.
    const struct {
        uint32_t size, rangeSize, values;
    } counts[] = {{0, 6, 2}, {8, 64, 2}, {0, 64, 16}, {1, 64, 1}, {4, 64, 1}, {5, 64, 2}, {12, 64, 3}, {0, 0, 0}};
    for (const auto& row : counts) {
        EXPECT_EQ(d3d12PushConstantValueCount(row.size, row.rangeSize), row.values) << row.size << " " << row.rangeSize;
    }
    const struct {
        uint32_t offset, values;
    } offsets[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}, {12, 3}, {64, 16}};
    for (const auto& row : offsets) {
        EXPECT_EQ(d3d12PushConstantDestOffset(row.offset), row.values) << row.offset;
    }

    // With the first argument true, the second one alone switches the interval between 0 and 1.
    EXPECT_EQ(d3d12PresentSyncInterval(true, true), 0u);
    EXPECT_EQ(d3d12PresentSyncInterval(true, false), 1u);
    EXPECT_EQ(d3d12PresentFlags(true, true), 0u);
    EXPECT_EQ(d3d12PresentFlags(false, true), 0x200u);
    // At 10,000,000 ticks per second one tick lasts 100 ns, so 25 ticks are 2500 ns.
    EXPECT_EQ(d3d12TimestampToNanoseconds(25, 10000000), 2500u);
}

TEST(D3D12PipelineTest, GraphicsStateRecord) {
    // Describes slot 1 alone. The element that reads from slot 0 has no description to go by,
    // which tests the fallback.
    const RenderInputSlot slot = {1, 16, RenderInputSlotClassification::PER_INSTANCE_DATA};
    RenderInputElement elements[2];
    elements[0] = {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
    elements[1] = {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 1, 0};
    RenderGraphicsPipelineDesc desc;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
    desc.frontFace = RenderFrontFace::COUNTER_CLOCKWISE;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT_S8_UINT;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetBlend[0].blendEnabled = true;
    desc.renderTargetBlend[0].srcBlend = RenderBlend::SRC_ALPHA;
    desc.renderTargetBlend[0].dstBlend = RenderBlend::INV_SRC_ALPHA;
    // The operation is set while logicOpEnabled is left alone; the record carries the operation
    // whether or not the test switches it on.
    desc.logicOp = RenderLogicOperation::XOR;
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 2;
    // The caller owns the input elements: the record only points to them, so this vector has to
    // outlive the record and must not grow while the record is in use.
    std::vector<D3D12_INPUT_ELEMENT_DESC> inputElements;
    const auto pso = d3d12GraphicsPipelineStateDesc(desc, inputElements);
    // Strips get the cut value, which lets an index of 0xFFFF start a new strip.
    EXPECT_EQ(pso.IBStripCutValue, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF);
    EXPECT_EQ(pso.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    EXPECT_TRUE(pso.RasterizerState.FrontCounterClockwise);
    // The depth target keeps a real depth format, unlike a texture view of the same format, which
    // is changed to one a shader can read.
    EXPECT_EQ(pso.DSVFormat, DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
    EXPECT_EQ(pso.RTVFormats[0], DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(pso.BlendState.RenderTarget[0].SrcBlend, D3D12_BLEND_SRC_ALPHA);
    EXPECT_EQ(pso.BlendState.RenderTarget[0].DestBlend, D3D12_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(pso.BlendState.RenderTarget[0].LogicOp, D3D12_LOGIC_OP_XOR);
    ASSERT_EQ(pso.InputLayout.NumElements, 2u);
    // Element 0's slot 0 has no input slot: per vertex.
    EXPECT_EQ(inputElements[0].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA);
    EXPECT_EQ(inputElements[1].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA);
    // Instance data moves on by one element per instance. Direct3D 12 requires 0 for data per
    // vertex.
    EXPECT_EQ(inputElements[1].InstanceDataStepRate, 1u);

    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_FAN;
    // Direct3D 12 has no triangle fans. The pipeline still gets the triangle class, but the
    // topology for drawing is UNDEFINED, so the two functions do not agree on whether a fan can be
    // used.
    EXPECT_EQ(d3d12GraphicsPipelineStateDesc(desc, inputElements).PrimitiveTopologyType,
              D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    EXPECT_EQ(d3d12Topology(RenderPrimitiveTopology::TRIANGLE_FAN), D3D_PRIMITIVE_TOPOLOGY_UNDEFINED);
    EXPECT_EQ(d3d12Topology(RenderPrimitiveTopology::TRIANGLE_STRIP), D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
}

// Every field of the pipeline state record from a description whose values all differ from
// the defaults: blending per target, the logic operation, stencil faces, depth, rasterizer
// terms, the input layout, topology, formats and samples; untouched targets stay zero.
TEST(D3D12PipelineTest, EveryFieldOfTheGraphicsStateRecord) {
    const RenderInputSlot slots[] = {{0, 24, RenderInputSlotClassification::PER_VERTEX_DATA},
                                     {3, 40, RenderInputSlotClassification::PER_INSTANCE_DATA}};
    RenderInputElement elements[2];
    // The fields are semantic name, semantic index, location, format, slot and byte offset. The
    // index 2 and the offset 8 do not equal the location or the slot, so mixed-up fields show.
    elements[0] = {"TEXCOORD", 2, 0, RenderFormat::R32G32_FLOAT, 0, 8};
    elements[1] = {"COLOR", 1, 1, RenderFormat::R32G32B32A32_FLOAT, 3, 12};
    RenderGraphicsPipelineDesc desc;
    desc.inputSlots = slots;
    desc.inputSlotsCount = 2;
    desc.inputElements = elements;
    desc.inputElementsCount = 2;
    desc.primitiveTopology = RenderPrimitiveTopology::LINE_STRIP;
    desc.cullMode = RenderCullMode::BACK;
    desc.frontFace = RenderFrontFace::CLOCKWISE;
    desc.depthClipEnabled = false;
    desc.depthBias = -3;
    desc.depthBiasClamp = 0.25f;
    desc.slopeScaledDepthBias = 1.5f;
    desc.alphaToCoverageEnabled = true;
    desc.depthEnabled = true;
    desc.depthWriteEnabled = true;
    desc.depthFunction = RenderComparisonFunction::ALWAYS;
    desc.stencilEnabled = true;
    desc.stencilReadMask = 0x13C;  // the masks are 8 bits wide
    desc.stencilWriteMask = 0xA5;
    // The order is pass, fail, depth fail, comparison, as the expectations further down show. The
    // three operations of a face differ, so exchanging two of them is caught.
    desc.stencilFrontFace = {RenderStencilOp::REPLACE, RenderStencilOp::ZERO, RenderStencilOp::DECREMENT_AND_WRAP,
                             RenderComparisonFunction::NEVER};
    desc.stencilBackFace = {RenderStencilOp::INCREMENT_AND_CLAMP, RenderStencilOp::INVERT, RenderStencilOp::KEEP,
                            RenderComparisonFunction::GREATER_EQUAL};
    desc.renderTargetCount = 2;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetFormat[1] = RenderFormat::R16G16B16A16_FLOAT;
    // Enable flag, then source, destination and operation for colour, the same three for alpha,
    // and the write mask last.
    desc.renderTargetBlend[0] = {true,
                                 RenderBlend::SRC_ALPHA,
                                 RenderBlend::INV_SRC_ALPHA,
                                 RenderBlendOperation::MAX,
                                 RenderBlend::ONE,
                                 RenderBlend::INV_DEST_ALPHA,
                                 RenderBlendOperation::ADD,
                                 RenderColorWriteEnable::RED | RenderColorWriteEnable::ALPHA};
    // Blending is off for this target, but its factors and operations are distinct and are
    // expected in the record unchanged.
    desc.renderTargetBlend[1] = {false,
                                 RenderBlend::DEST_COLOR,
                                 RenderBlend::BLEND_FACTOR,
                                 RenderBlendOperation::REV_SUBTRACT,
                                 RenderBlend::SRC1_ALPHA,
                                 RenderBlend::ZERO,
                                 RenderBlendOperation::SUBTRACT,
                                 RenderColorWriteEnable::GREEN};
    desc.logicOpEnabled = true;
    desc.logicOp = RenderLogicOperation::OR_INVERTED;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    desc.multisampling.sampleCount = 4;

    std::vector<D3D12_INPUT_ELEMENT_DESC> inputElements;
    const D3D12_GRAPHICS_PIPELINE_STATE_DESC pso = d3d12GraphicsPipelineStateDesc(desc, inputElements);
    EXPECT_TRUE(pso.BlendState.AlphaToCoverageEnable);
    // Without this flag Direct3D 12 uses the blend record of target 0 for all targets and ignores
    // the one of target 1.
    EXPECT_TRUE(pso.BlendState.IndependentBlendEnable);
    const D3D12_RENDER_TARGET_BLEND_DESC& t0 = pso.BlendState.RenderTarget[0];
    EXPECT_TRUE(t0.BlendEnable);
    EXPECT_TRUE(t0.LogicOpEnable);
    EXPECT_EQ(t0.SrcBlend, D3D12_BLEND_SRC_ALPHA);
    EXPECT_EQ(t0.DestBlend, D3D12_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(t0.BlendOp, D3D12_BLEND_OP_MAX);
    EXPECT_EQ(t0.SrcBlendAlpha, D3D12_BLEND_ONE);
    EXPECT_EQ(t0.DestBlendAlpha, D3D12_BLEND_INV_DEST_ALPHA);
    EXPECT_EQ(t0.BlendOpAlpha, D3D12_BLEND_OP_ADD);
    EXPECT_EQ(t0.LogicOp, D3D12_LOGIC_OP_OR_INVERTED);
    EXPECT_EQ(t0.RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_RED | D3D12_COLOR_WRITE_ENABLE_ALPHA);
    const D3D12_RENDER_TARGET_BLEND_DESC& t1 = pso.BlendState.RenderTarget[1];
    EXPECT_FALSE(t1.BlendEnable);
    EXPECT_EQ(t1.SrcBlend, D3D12_BLEND_DEST_COLOR);
    EXPECT_EQ(t1.DestBlend, D3D12_BLEND_BLEND_FACTOR);
    EXPECT_EQ(t1.BlendOp, D3D12_BLEND_OP_REV_SUBTRACT);
    EXPECT_EQ(t1.SrcBlendAlpha, D3D12_BLEND_SRC1_ALPHA);
    EXPECT_EQ(t1.DestBlendAlpha, D3D12_BLEND_ZERO);
    EXPECT_EQ(t1.BlendOpAlpha, D3D12_BLEND_OP_SUBTRACT);
    EXPECT_EQ(t1.RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_GREEN);
    const D3D12_RENDER_TARGET_BLEND_DESC unused = {};
    // Two targets are in use, so index 2 is the first one past the count. Comparing bytes takes in
    // the padding after the one-byte write mask, so the record has to be zeroed as a whole and not
    // field by field.
    EXPECT_EQ(std::memcmp(&pso.BlendState.RenderTarget[2], &unused, sizeof unused), 0);
    // All bits set, so no sample is masked out; 0 would discard everything drawn.
    EXPECT_EQ(pso.SampleMask, 0xFFFFFFFFu);

    EXPECT_EQ(pso.RasterizerState.FillMode, D3D12_FILL_MODE_SOLID);
    EXPECT_EQ(pso.RasterizerState.CullMode, D3D12_CULL_MODE_BACK);
    EXPECT_FALSE(pso.RasterizerState.FrontCounterClockwise);
    EXPECT_EQ(pso.RasterizerState.DepthBias, -3);
    EXPECT_EQ(pso.RasterizerState.DepthBiasClamp, 0.25f);
    EXPECT_EQ(pso.RasterizerState.SlopeScaledDepthBias, 1.5f);
    EXPECT_FALSE(pso.RasterizerState.DepthClipEnable);

    EXPECT_TRUE(pso.DepthStencilState.DepthEnable);
    EXPECT_EQ(pso.DepthStencilState.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ALL);
    EXPECT_EQ(pso.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_ALWAYS);
    EXPECT_TRUE(pso.DepthStencilState.StencilEnable);
    // The low 8 bits of 0x13C are kept: 0x13C - 0x100 = 0x3C.
    EXPECT_EQ(pso.DepthStencilState.StencilReadMask, 0x3Cu);
    EXPECT_EQ(pso.DepthStencilState.StencilWriteMask, 0xA5u);
    const D3D12_DEPTH_STENCILOP_DESC& front = pso.DepthStencilState.FrontFace;
    EXPECT_EQ(front.StencilPassOp, D3D12_STENCIL_OP_REPLACE);
    EXPECT_EQ(front.StencilFailOp, D3D12_STENCIL_OP_ZERO);
    // The interface says AND_WRAP where Direct3D 12 has the plain name DECR; the clamping variants
    // are the ones with SAT, as on the back face.
    EXPECT_EQ(front.StencilDepthFailOp, D3D12_STENCIL_OP_DECR);
    EXPECT_EQ(front.StencilFunc, D3D12_COMPARISON_FUNC_NEVER);
    const D3D12_DEPTH_STENCILOP_DESC& back = pso.DepthStencilState.BackFace;
    EXPECT_EQ(back.StencilPassOp, D3D12_STENCIL_OP_INCR_SAT);
    EXPECT_EQ(back.StencilFailOp, D3D12_STENCIL_OP_INVERT);
    EXPECT_EQ(back.StencilDepthFailOp, D3D12_STENCIL_OP_KEEP);
    EXPECT_EQ(back.StencilFunc, D3D12_COMPARISON_FUNC_GREATER_EQUAL);

    ASSERT_EQ(pso.InputLayout.NumElements, 2u);
    // The record points straight into the vector given by the caller, which is why the vector must
    // stay alive and unchanged until the pipeline is created.
    EXPECT_EQ(pso.InputLayout.pInputElementDescs, inputElements.data());
    EXPECT_STREQ(inputElements[0].SemanticName, "TEXCOORD");
    EXPECT_EQ(inputElements[0].SemanticIndex, 2u);
    EXPECT_EQ(inputElements[0].Format, DXGI_FORMAT_R32G32_FLOAT);
    EXPECT_EQ(inputElements[0].InputSlot, 0u);
    EXPECT_EQ(inputElements[0].AlignedByteOffset, 8u);
    EXPECT_EQ(inputElements[0].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA);
    EXPECT_EQ(inputElements[0].InstanceDataStepRate, 0u);
    EXPECT_STREQ(inputElements[1].SemanticName, "COLOR");
    EXPECT_EQ(inputElements[1].SemanticIndex, 1u);
    EXPECT_EQ(inputElements[1].Format, DXGI_FORMAT_R32G32B32A32_FLOAT);
    EXPECT_EQ(inputElements[1].InputSlot, 3u);
    EXPECT_EQ(inputElements[1].AlignedByteOffset, 12u);
    EXPECT_EQ(inputElements[1].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA);
    EXPECT_EQ(inputElements[1].InstanceDataStepRate, 1u);

    EXPECT_EQ(pso.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE);
    // Line strips get the cut value too, so the choice depends on the topology being a strip and
    // not on triangles.
    EXPECT_EQ(pso.IBStripCutValue, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF);
    EXPECT_EQ(pso.NumRenderTargets, 2u);
    EXPECT_EQ(pso.RTVFormats[0], DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(pso.RTVFormats[1], DXGI_FORMAT_R16G16B16A16_FLOAT);
    // Formats past the target count must be UNKNOWN, as Direct3D 12 asks for.
    EXPECT_EQ(pso.RTVFormats[2], DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(pso.DSVFormat, DXGI_FORMAT_D32_FLOAT);
    EXPECT_EQ(pso.SampleDesc.Count, 4u);
    EXPECT_EQ(pso.SampleDesc.Quality, 0u);
    EXPECT_EQ(pso.NodeMask, 0u);

    // Point lists and triangle lists do not cut strips.
    desc.primitiveTopology = RenderPrimitiveTopology::POINT_LIST;
    const auto points = d3d12GraphicsPipelineStateDesc(desc, inputElements);
    EXPECT_EQ(points.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT);
    EXPECT_EQ(points.IBStripCutValue, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED);
}

// Each logic operation reaches every target's blend record as its Direct3D 12 value, and a
// value outside the interface's (0, or 17 just past the last) as CLEAR; the rest of each
// target's record is its own blend description, and the targets past the count stay zero.
TEST(D3D12PipelineTest, EveryLogicOperationInEachTargetsBlendRecord) {
    // The operation is stored as a plain number so that the rows for 0 and 17, which are no
    // members of the enumeration, can stand in the same table.
    const struct {
        uint32_t logicOp;
        D3D12_LOGIC_OP expected;
    } rows[] = {
        {0, D3D12_LOGIC_OP_CLEAR},
        {uint32_t(RenderLogicOperation::CLEAR), D3D12_LOGIC_OP_CLEAR},
        {uint32_t(RenderLogicOperation::SET), D3D12_LOGIC_OP_SET},
        {uint32_t(RenderLogicOperation::COPY), D3D12_LOGIC_OP_COPY},
        {uint32_t(RenderLogicOperation::COPY_INVERTED), D3D12_LOGIC_OP_COPY_INVERTED},
        {uint32_t(RenderLogicOperation::NOOP), D3D12_LOGIC_OP_NOOP},
        {uint32_t(RenderLogicOperation::INVERT), D3D12_LOGIC_OP_INVERT},
        {uint32_t(RenderLogicOperation::AND), D3D12_LOGIC_OP_AND},
        {uint32_t(RenderLogicOperation::NAND), D3D12_LOGIC_OP_NAND},
        {uint32_t(RenderLogicOperation::OR), D3D12_LOGIC_OP_OR},
        {uint32_t(RenderLogicOperation::NOR), D3D12_LOGIC_OP_NOR},
        {uint32_t(RenderLogicOperation::XOR), D3D12_LOGIC_OP_XOR},
        {uint32_t(RenderLogicOperation::EQUIV), D3D12_LOGIC_OP_EQUIV},
        {uint32_t(RenderLogicOperation::AND_REVERSE), D3D12_LOGIC_OP_AND_REVERSE},
        {uint32_t(RenderLogicOperation::AND_INVERTED), D3D12_LOGIC_OP_AND_INVERTED},
        {uint32_t(RenderLogicOperation::OR_REVERSE), D3D12_LOGIC_OP_OR_REVERSE},
        {uint32_t(RenderLogicOperation::OR_INVERTED), D3D12_LOGIC_OP_OR_INVERTED},
        {17, D3D12_LOGIC_OP_CLEAR},
    };
    RenderGraphicsPipelineDesc desc;
    desc.renderTargetCount = 2;
    desc.logicOpEnabled = true;
    // The two targets differ in each field of their description, so a record built from the wrong
    // target cannot match.
    desc.renderTargetBlend[0] = {true,
                                 RenderBlend::INV_SRC_COLOR,
                                 RenderBlend::DEST_ALPHA,
                                 RenderBlendOperation::SUBTRACT,
                                 RenderBlend::SRC_ALPHA_SAT,
                                 RenderBlend::INV_BLEND_FACTOR,
                                 RenderBlendOperation::MIN,
                                 RenderColorWriteEnable::BLUE};
    desc.renderTargetBlend[1] = {false,
                                 RenderBlend::SRC1_COLOR,
                                 RenderBlend::INV_SRC1_ALPHA,
                                 RenderBlendOperation::REV_SUBTRACT,
                                 RenderBlend::INV_DEST_COLOR,
                                 RenderBlend::SRC_COLOR,
                                 RenderBlendOperation::MAX,
                                 RenderColorWriteEnable::RED | RenderColorWriteEnable::GREEN};
    std::vector<D3D12_INPUT_ELEMENT_DESC> inputElements;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.logicOp);
        desc.logicOp = RenderLogicOperation(row.logicOp);
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC pso = d3d12GraphicsPipelineStateDesc(desc, inputElements);
        // Starts as zero and is filled for the two targets in use. The third stays as it is and
        // stands for a target past the count.
        D3D12_RENDER_TARGET_BLEND_DESC expected[3] = {};
        expected[0].BlendEnable = TRUE;
        expected[0].LogicOpEnable = TRUE;
        expected[0].SrcBlend = D3D12_BLEND_INV_SRC_COLOR;
        expected[0].DestBlend = D3D12_BLEND_DEST_ALPHA;
        expected[0].BlendOp = D3D12_BLEND_OP_SUBTRACT;
        expected[0].SrcBlendAlpha = D3D12_BLEND_SRC_ALPHA_SAT;
        expected[0].DestBlendAlpha = D3D12_BLEND_INV_BLEND_FACTOR;
        expected[0].BlendOpAlpha = D3D12_BLEND_OP_MIN;
        expected[0].LogicOp = row.expected;
        expected[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_BLUE;
        expected[1].BlendEnable = FALSE;
        // The logic operation and its switch belong to the whole pipeline description, so they
        // appear in both records, even in the one whose blending is off.
        expected[1].LogicOpEnable = TRUE;
        expected[1].SrcBlend = D3D12_BLEND_SRC1_COLOR;
        expected[1].DestBlend = D3D12_BLEND_INV_SRC1_ALPHA;
        expected[1].BlendOp = D3D12_BLEND_OP_REV_SUBTRACT;
        expected[1].SrcBlendAlpha = D3D12_BLEND_INV_DEST_COLOR;
        expected[1].DestBlendAlpha = D3D12_BLEND_SRC_COLOR;
        expected[1].BlendOpAlpha = D3D12_BLEND_OP_MAX;
        expected[1].LogicOp = row.expected;
        expected[1].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_RED | D3D12_COLOR_WRITE_ENABLE_GREEN;
        for (int t = 0; t < 3; ++t) {
            // Compared by itself before the bytes, because a failed memcmp does not say which
            // field is wrong.
            EXPECT_EQ(pso.BlendState.RenderTarget[t].LogicOp, expected[t].LogicOp) << "target " << t;
            EXPECT_EQ(std::memcmp(&pso.BlendState.RenderTarget[t], &expected[t], sizeof expected[t]), 0)
                << "target " << t;
        }
    }
}

// Each comparison function and stencil operation reaches the record as its own value: the
// depth test and both stencil faces take every one of them.
TEST(D3D12PipelineTest, EveryComparisonAndStencilOperation) {
    const struct {
        RenderComparisonFunction function;
        D3D12_COMPARISON_FUNC expected;
    } comparisons[] = {
        {RenderComparisonFunction::NEVER, D3D12_COMPARISON_FUNC_NEVER},
        {RenderComparisonFunction::LESS, D3D12_COMPARISON_FUNC_LESS},
        {RenderComparisonFunction::EQUAL, D3D12_COMPARISON_FUNC_EQUAL},
        {RenderComparisonFunction::LESS_EQUAL, D3D12_COMPARISON_FUNC_LESS_EQUAL},
        {RenderComparisonFunction::GREATER, D3D12_COMPARISON_FUNC_GREATER},
        {RenderComparisonFunction::NOT_EQUAL, D3D12_COMPARISON_FUNC_NOT_EQUAL},
        {RenderComparisonFunction::GREATER_EQUAL, D3D12_COMPARISON_FUNC_GREATER_EQUAL},
        {RenderComparisonFunction::ALWAYS, D3D12_COMPARISON_FUNC_ALWAYS},
    };
    const struct {
        RenderStencilOp op;
        D3D12_STENCIL_OP expected;
    } stencilOps[] = {
        {RenderStencilOp::KEEP, D3D12_STENCIL_OP_KEEP},
        {RenderStencilOp::ZERO, D3D12_STENCIL_OP_ZERO},
        {RenderStencilOp::REPLACE, D3D12_STENCIL_OP_REPLACE},
        {RenderStencilOp::INCREMENT_AND_CLAMP, D3D12_STENCIL_OP_INCR_SAT},
        {RenderStencilOp::DECREMENT_AND_CLAMP, D3D12_STENCIL_OP_DECR_SAT},
        {RenderStencilOp::INVERT, D3D12_STENCIL_OP_INVERT},
        {RenderStencilOp::INCREMENT_AND_WRAP, D3D12_STENCIL_OP_INCR},
        {RenderStencilOp::DECREMENT_AND_WRAP, D3D12_STENCIL_OP_DECR},
    };
    // One description serves both loops. Neither of them sets the depth or stencil enable flags,
    // so the functions and operations are expected in the record without the test switching those
    // tests on.
    RenderGraphicsPipelineDesc desc;
    std::vector<D3D12_INPUT_ELEMENT_DESC> inputElements;
    for (const auto& c : comparisons) {
        SCOPED_TRACE(static_cast<int>(c.function));
        desc.depthFunction = c.function;
        // The depth test and both faces get the same value at once, so each conversion is checked
        // in its three places with a single record.
        desc.stencilFrontFace.compareFunction = c.function;
        desc.stencilBackFace.compareFunction = c.function;
        const auto pso = d3d12GraphicsPipelineStateDesc(desc, inputElements);
        EXPECT_EQ(pso.DepthStencilState.DepthFunc, c.expected);
        EXPECT_EQ(pso.DepthStencilState.FrontFace.StencilFunc, c.expected);
        EXPECT_EQ(pso.DepthStencilState.BackFace.StencilFunc, c.expected);
    }
    for (const auto& o : stencilOps) {
        SCOPED_TRACE(static_cast<int>(o.op));
        // Loops over pointers so that the writes reach the description itself; a list of the faces
        // by value would change copies.
        for (RenderStencilOpDesc* face : {&desc.stencilFrontFace, &desc.stencilBackFace}) {
            face->failOp = o.op;
            face->depthFailOp = o.op;
            face->passOp = o.op;
        }
        const auto pso = d3d12GraphicsPipelineStateDesc(desc, inputElements);
        for (const D3D12_DEPTH_STENCILOP_DESC& face : {pso.DepthStencilState.FrontFace, pso.DepthStencilState.BackFace}) {
            EXPECT_EQ(face.StencilFailOp, o.expected);
            EXPECT_EQ(face.StencilDepthFailOp, o.expected);
            EXPECT_EQ(face.StencilPassOp, o.expected);
        }
    }
}

// The choice returns an index into the list, or -1 when no adapter can be used. A match by name is
// stronger than memory, and without one the adapter with the most memory wins.
TEST(D3D12AdapterTest, ChoosesByMemoryAndPreferredName) {
    const uint64_t GiB = 1024ull * 1024 * 1024;
    std::vector<D3D12AdapterCandidate> adapters = {{"Small", 2 * GiB}, {"Large", 8 * GiB}};
    EXPECT_EQ(chooseD3D12Adapter(adapters, ""), 1);
    EXPECT_EQ(chooseD3D12Adapter(adapters, "Small"), 0);
    // The same two adapters in the other order: the result follows the larger memory and not the
    // position.
    std::swap(adapters[0], adapters[1]);
    EXPECT_EQ(chooseD3D12Adapter(adapters, ""), 0);
    // With equal memory the first one stays, so a later adapter needs strictly more to replace it.
    EXPECT_EQ(chooseD3D12Adapter({{"A", GiB}, {"B", GiB}}, ""), 0);
    // The preferred adapter is taken wherever it stands, and kept over a larger one after it;
    // an empty preferred name matches only an adapter without a name.
    EXPECT_EQ(chooseD3D12Adapter({{"Large", 8 * GiB}, {"Small", 2 * GiB}}, "Small"), 1);
    EXPECT_EQ(chooseD3D12Adapter({{"A", GiB}, {"B", GiB}}, "B"), 1);
    EXPECT_EQ(chooseD3D12Adapter({{"Small", 2 * GiB}, {"Large", 8 * GiB}, {"Larger", 9 * GiB}}, "Small"), 0);
    EXPECT_EQ(chooseD3D12Adapter({{"A", 2 * GiB}, {"", GiB}, {"C", 8 * GiB}}, ""), 1);
    // The second adapter has memory and would win on that alone, so its last flag must be what
    // rules it out. With nobody left the result is -1, which must not be used as an index.
    EXPECT_EQ(chooseD3D12Adapter({{"Basic Render Driver", 0, true}, {"Broken", GiB, false, false}}, ""), -1);
}

TEST(D3D12RaytracingTest, ProgramNamesAndTableLayouts) {
    // The fields are the name in the library, the type and an optional export name, which the last
    // symbol alone has.
    const RenderRaytracingPipelineLibrarySymbol symbols[] = {
        {"P", RenderRaytracingPipelineLibrarySymbolType::RAYGEN},
        {"Q", RenderRaytracingPipelineLibrarySymbolType::MISS},
        {"R", RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT},
        {"C", RenderRaytracingPipelineLibrarySymbolType::CALLABLE},
        {"Y", RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT, "X"},
    };
    const RenderRaytracingPipelineLibrary library = {nullptr, symbols, 5};
    const RenderRaytracingPipelineHitGroup hitGroup = {"H", "R", nullptr, nullptr};
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.hitGroups = &hitGroup;
    desc.hitGroupsCount = 1;
    // The names come sorted. R is left out: it is a closest hit shader without an export name and
    // is reached through the hit group H, which is listed itself. Y appears under its export name
    // X.
    EXPECT_EQ(d3d12RaytracingProgramNames(desc), (std::vector<std::string>{"C", "H", "P", "Q", "X"}));

    // A record holds a 32-byte shader identifier and 8 bytes for each root parameter, rounded up
    // to 64. Two parameters need 32 + 16 = 48, so 64; five need 32 + 40 = 72, so 128.
    EXPECT_EQ(d3d12ShaderBindingStride(2), 64u);
    EXPECT_EQ(d3d12ShaderBindingStride(5), 128u);
    // An instance record is 64 bytes, so 3 take 192, which is rounded up to 256.
    EXPECT_EQ(d3d12InstancesBufferSize(3), 256u);

    RenderBottomLevelASMesh mesh;
    // Not a real buffer, just a pointer that is not null. The addresses used in the geometry are
    // passed separately below, so it must not be dereferenced.
    mesh.vertexBuffer = {reinterpret_cast<const RenderBuffer*>(1), 0};
    mesh.vertexFormat = RenderFormat::R32G32B32_FLOAT;
    mesh.vertexCount = 6;
    mesh.vertexStride = 12;
    mesh.isOpaque = true;
    D3D12_RAYTRACING_GEOMETRY_DESC geometry;
    d3d12RaytracingGeometry(mesh, 0x1000, 0x2000, geometry);
    EXPECT_EQ(geometry.Flags, D3D12_RAYTRACING_GEOMETRY_FLAG_OPAQUE |
                                  D3D12_RAYTRACING_GEOMETRY_FLAG_NO_DUPLICATE_ANYHIT_INVOCATION);
    // An index address of 0x1000 was passed, but the mesh names no index buffer, so the geometry
    // must have 0; Direct3D 12 reads that as triangles without indices.
    EXPECT_EQ(geometry.Triangles.IndexBuffer, 0u);
    EXPECT_EQ(geometry.Triangles.VertexBuffer.StartAddress, 0x2000u);
    EXPECT_EQ(geometry.Triangles.VertexFormat, DXGI_FORMAT_R32G32B32_FLOAT);
    // 4 bytes each for type and flags and 48 for the triangles. Arrays of this struct are read by
    // the runtime, so its layout has to be exact.
    static_assert(sizeof(D3D12_RAYTRACING_GEOMETRY_DESC) == 56);

    RenderShaderBindingGroupsInfo groups;
    const D3D12_DISPATCH_RAYS_DESC dispatch = d3d12DispatchRaysDesc(0x10000, groups, 4, 4, 1);
    // An empty group gives a null address and not the start of the table, so that Direct3D 12 sees
    // no miss shaders at all.
    EXPECT_EQ(dispatch.MissShaderTable.StartAddress, 0u);
    groups.miss = {64, 128, 64, 1};
    // The table address, plus 64 for the offset of the group, plus 1 * 64 to skip to its start
    // index: 0x10080.
    EXPECT_EQ(d3d12DispatchRaysDesc(0x10000, groups, 4, 4, 1).MissShaderTable.StartAddress, 0x10000u + 64 + 64);
}

}  // namespace
}  // namespace rhi_test

namespace rhi_test {
namespace {

using namespace rhi;

// Checks the argument block written after a shader identifier: one 64-bit value for each root
// parameter, in the order of the root signature, with table addresses taken from the slots that
// the sets hold.
TEST(D3D12RaytracingTest, LocalRootArgumentsPointAtEachSetsRanges) {
    const RenderDescriptorRange set0[] = {{RenderDescriptorRangeType::TEXTURE, 0, 2},
                                          {RenderDescriptorRangeType::SAMPLER, 0, 1}};
    const RenderDescriptorRange set1[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 1}};
    RenderDescriptorSetDesc sets[2];
    sets[0].descriptorRanges = set0;
    sets[0].descriptorRangesCount = 2;
    sets[1].descriptorRanges = set1;
    sets[1].descriptorRangesCount = 1;
    RenderPushConstantRange push;
    push.size = 4;
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = &push;
    desc.pushConstantRangesCount = 1;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 2;
    desc.isLocal = true;
    const D3D12RootSignatureLayout layout(desc);
    // One push constant, the view and sampler tables of set 0 and the view table of set 1. With 32
    // bytes of identifier, 4 * 8 bytes of arguments fill a 64-byte record exactly.
    ASSERT_EQ(layout.rootCount, 4u);
    EXPECT_EQ(d3d12ShaderBindingStride(layout.rootCount), 64u);

    // The GPU starts and the increments differ between the heaps, so an address worked out with
    // the other heap's values cannot match.
    D3D12DescriptorHeapAllocator views(64, 32, {}, {0x100000});
    D3D12DescriptorHeapAllocator samplers(16, 16, {}, {0x200000});
    // Moves the set to slot 3, so that its offset has to appear in the address.
    views.allocate(3);
    const D3D12DescriptorSetLayout layout0(sets[0]);
    const D3D12DescriptorSetAllocation allocation0(layout0, &views, &samplers);
    const D3D12DescriptorSetAllocation* present[] = {&allocation0, nullptr};
    const std::vector<uint64_t> handles = d3d12LocalRootArguments(layout, present, 2);
    // Argument 0 belongs to the push constant and stays 0. The views of set 0 start at slot 3,
    // 0x100000 + 96, and its samplers at slot 0. The null set leaves its argument at 0 and does
    // not shift the others.
    EXPECT_EQ(handles, (std::vector<uint64_t>{0, 0x100000 + 3 * 32, 0x200000, 0}));

    // An allocation with samplers in the place of the last set, whose layout has no sampler
    // table: its views land in that set's table and its samplers nowhere (past the last
    // argument).
    const D3D12DescriptorSetAllocation allocation1(layout0, &views, &samplers);
    const D3D12DescriptorSetAllocation* both[] = {&allocation0, &allocation1};
    // The first allocation holds view slots 3 and 4, so the second starts at 5: 0x100000 + 5 * 32.
    // The result still has four values; its samplers would have belonged at index 4, which does
    // not exist.
    EXPECT_EQ(d3d12LocalRootArguments(layout, both, 2),
              (std::vector<uint64_t>{0, 0x100000 + 3 * 32, 0x200000, 0x100000 + 5 * 32}));
}

}  // namespace
}  // namespace rhi_test
