// Ray-tracing layouts: program numbering, shader binding tables, instance records and the
// bottom-level build information on a device without ray tracing.
#include "testkit/vulkan_fixture.h"

#include "rhi/raytracing_layout.h"
#include "rhi_testing/shaders.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

// Planning is checked as a plain computation, with no device. Two numberings must be kept apart: a
// stage index is the symbol's place in the library, while a program number is the place of its
// group. Ray generation and miss symbols get their groups first, in symbol order, and the hit
// groups follow.
TEST(VulkanRaytracingPlanTest, GeneralGroupsThenHitGroups) {
    // The first number is the constant's id, the second its value.
    const RenderSpecConstant constants[] = {{5, 7}};
    const RenderRaytracingPipelineLibrarySymbol symbols[] = {
        {"P", RenderRaytracingPipelineLibrarySymbolType::RAYGEN, nullptr, constants, 1},
        {"Q", RenderRaytracingPipelineLibrarySymbolType::MISS},
        {"R", RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT},
        {"C", RenderRaytracingPipelineLibrarySymbolType::CALLABLE},
        {"Y", RenderRaytracingPipelineLibrarySymbolType::MISS, "X"},
        {"A", RenderRaytracingPipelineLibrarySymbolType::ANY_HIT},
    };
    // The library has no shader object: the plan is made from the symbols alone. Their order fixes
    // the stage indices: P 0, Q 1, R 2, C 3, Y 4, A 5.
    const RenderRaytracingPipelineLibrary library = {nullptr, symbols, 6};
    // After the group's own name come the closest-hit, any-hit and intersection symbols, given by
    // name. A null name leaves that slot unused.
    const RenderRaytracingPipelineHitGroup hitGroups[] = {
        {"H", "R", nullptr, nullptr},
        {"AnyOnly", nullptr, "A", nullptr},
    };
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.hitGroups = hitGroups;
    desc.hitGroupsCount = 2;

    const VulkanRaytracingPlan plan = planVulkanRaytracingPipeline(desc);
    // All six symbols become stages, including C, which gets no program. The ASSERT protects the
    // indexing below.
    ASSERT_EQ(plan.stages.size(), 6u);
    EXPECT_EQ(plan.stages[0].stage, VK_SHADER_STAGE_RAYGEN_BIT_KHR);
    EXPECT_EQ(plan.stages[0].specConstantsCount, 1u);
    EXPECT_EQ(plan.stages[2].stage, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR);
    EXPECT_STREQ(plan.stages[4].entryPoint, "Y");  // found as X, its code is Y

    // P, Q and X are the three general groups, 0 to 2, and the two hit groups go on at 3. Y is
    // filed under its export name X, so a lookup has to use that name.
    EXPECT_EQ(plan.programs.at("P"), 0u);
    EXPECT_EQ(plan.programs.at("Q"), 1u);
    EXPECT_EQ(plan.programs.at("X"), 2u);
    EXPECT_EQ(plan.programs.at("H"), 3u);
    EXPECT_EQ(plan.programs.at("AnyOnly"), 4u);
    // R can be reached through its hit group H but has no program under its own name. C, a
    // callable, gets no program here either.
    EXPECT_EQ(plan.programs.count("R"), 0u);
    EXPECT_EQ(plan.programs.count("C"), 0u);

    // Three general groups and two hit groups. A program number is an index into this list, so the
    // order of the groups can't change without changing the numbers.
    ASSERT_EQ(plan.groups.size(), 5u);
    // Program 2 points at stage 4, not 2: R and C take up stages 2 and 3 without adding a general
    // group in between.
    EXPECT_EQ(plan.groups[2].generalShader, 4u);
    EXPECT_EQ(plan.groups[3].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
    EXPECT_EQ(plan.groups[3].closestHitShader, 2u);
    // An empty slot must hold VK_SHADER_UNUSED_KHR. Zero would name stage 0, here the ray
    // generation shader P.
    EXPECT_EQ(plan.groups[3].anyHitShader, VK_SHADER_UNUSED_KHR);
    EXPECT_EQ(plan.groups[4].closestHitShader, VK_SHADER_UNUSED_KHR);
    EXPECT_EQ(plan.groups[4].anyHitShader, 5u);
    EXPECT_EQ(plan.groups[4].intersectionShader, VK_SHADER_UNUSED_KHR);
}

TEST(ShaderBindingTableTest, RegionsFollowEachOtherAndEmptyOnesAreZero) {
    // A record of 32 bytes grows to 64 to meet the largest alignment, and stays at 32 when it
    // already fits. A last argument of 0 imposes nothing and must not turn the stride into 0.
    EXPECT_EQ(vulkanShaderBindingStride(32, 32, 64), 64u);
    EXPECT_EQ(vulkanShaderBindingStride(32, 16, 0), 32u);

    const uint32_t rayGen[] = {0};
    // The programs are listed out of numeric order, so the records can be seen to follow the list:
    // program 2 lands at byte 64 and program 1 at byte 128.
    const uint32_t miss[] = {2, 1};
    const uint32_t hit[] = {3};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.miss = {miss, 2};
    groups.callable = {hit, 1};  // hit-group region left empty between two others

    RenderShaderBindingTableInfo table;
    // The table code picks the offsets and calls back once it has a place for a record, with the
    // program number and a pointer to the record's start. This callback marks 32 bytes with 0xA0
    // plus the program, half of the 64-byte stride, so both the handle part and the padding can be
    // checked.
    fillShaderBindingTable(groups, 64, table, [](uint32_t program, uint8_t* record) {
        std::memset(record, int(0xA0 + program), 32);
    });
    // The regions lie end to end: ray generation takes 0 to 64, the two miss records 64 to 192 and
    // the callable one 192 to 256.
    EXPECT_EQ(table.groups.rayGen.offset, 0u);
    EXPECT_EQ(table.groups.miss.offset, 64u);
    EXPECT_EQ(table.groups.miss.size, 128u);
    EXPECT_EQ(table.groups.miss.stride, 64u);
    // An empty region reports zeroes throughout, not the running offset of 192, and takes no room,
    // so the callable region starts right where the miss region ends.
    EXPECT_EQ(table.groups.hitGroup.offset, 0u);
    EXPECT_EQ(table.groups.hitGroup.size, 0u);
    EXPECT_EQ(table.groups.hitGroup.stride, 0u);
    EXPECT_EQ(table.groups.callable.offset, 192u);
    ASSERT_EQ(table.tableBufferData.size(), 256u);
    EXPECT_EQ(table.tableBufferData[0], 0xA0);
    EXPECT_EQ(table.tableBufferData[64], 0xA2);
    EXPECT_EQ(table.tableBufferData[128], 0xA1);
    EXPECT_EQ(table.tableBufferData[192], 0xA3);
    EXPECT_EQ(table.tableBufferData[40], 0);  // zeroes up to the stride

    // The same table filled again: regions empty now are zero whatever they held, and 192
    // bytes of records take a table of 256.
    RenderShaderBindingGroups again;
    // This time the middle and last regions are empty and the stride is 96, so neither the offsets
    // nor the sizes of the first fill can pass for right ones.
    again.rayGen = {rayGen, 1};
    again.hitGroup = {hit, 1};
    fillShaderBindingTable(again, 96, table, [](uint32_t program, uint8_t* record) {
        std::memset(record, int(0xB0 + program), 32);
    });
    // Ray generation takes one stride of 96, and the empty miss region in between adds nothing.
    EXPECT_EQ(table.groups.hitGroup.offset, 96u);
    EXPECT_EQ(table.groups.hitGroup.size, 96u);
    // Both of these regions were in use in the first fill, miss with offset 64 and size 128.
    // Values left standing would point at records that now belong to other regions.
    for (const RenderShaderBindingGroupInfo* empty : {&table.groups.miss, &table.groups.callable}) {
        EXPECT_EQ(empty->offset, 0u);
        EXPECT_EQ(empty->size, 0u);
        EXPECT_EQ(empty->stride, 0u);
    }
    ASSERT_EQ(table.tableBufferData.size(), 256u);
    EXPECT_EQ(table.tableBufferData[0], 0xB0);
    EXPECT_EQ(table.tableBufferData[96], 0xB3);
    // Byte 192 held 0xA3, the callable record of the first fill. It lies past the 192 bytes in use
    // now, so a zero here shows that old contents are cleared and not just overwritten.
    EXPECT_EQ(table.tableBufferData[192], 0);
}

// Every bit of the 24-bit fields is kept and nothing above them: the ids fill words 48 and
// 52 below the mask and the flags.
TEST(RaytracingInstanceTest, TheLowWordsKeepAll24BitsOfTheirIds) {
    // Row one by hand: the id 0xABFFFFFF keeps its low 24 bits, 0xFFFFFF, the mask 0x15A keeps its
    // low 8, 0x5A, and word 48 is 0x5A << 24 | 0xFFFFFF = 0x5AFFFFFF. In row two the contribution
    // 0xFF5A3C96 keeps 0x5A3C96, and the disabled culling sets bit 24, which makes word 52
    // 0x015A3C96.
    const struct {
        uint32_t id, mask, contribution;
        bool cullDisabled;
        uint32_t word48, word52;
    } rows[] = {
        {0xABFFFFFFu, 0x15A, 0x7FFFFFFu, false, 0x5AFFFFFFu, 0x00FFFFFFu},
        {0x00A5C381u, 0x01, 0xFF5A3C96u, true, 0x01A5C381u, 0x015A3C96u},
    };
    for (const auto& row : rows) {
        RenderTopLevelASInstance instance;
        instance.instanceID = row.id;
        instance.instanceMask = row.mask;
        instance.instanceContributionToHitGroupIndex = row.contribution;
        instance.cullDisabled = row.cullDisabled;
        uint8_t record[kRaytracingInstanceRecordSize];
        // The address is 0 and the transform stays at its default, as neither of them reaches the
        // two words compared here.
        writeRaytracingInstance(instance, 0, record);
        uint32_t word48, word52;
        // Copied out with memcpy because a byte array promises no alignment for a 32-bit read.
        std::memcpy(&word48, record + 48, 4);
        std::memcpy(&word52, record + 52, 4);
        EXPECT_EQ(word48, row.word48);
        EXPECT_EQ(word52, row.word52);
    }
}

// The record is the driver's 64-byte instance: the 3 x 4 row-major transform, then the id
// and mask, the hit-group offset and flags, and the bottom level's address, all little-endian;
// the bytes after it are left alone.
TEST(RaytracingInstanceTest, WritesTheWholeRecordAndNothingPastIt) {
    RenderTopLevelASInstance instance;
    // Each value is a sum of a few powers of two, so a float holds it exactly and its bit pattern
    // can be written down: 1.0 is 0x3F800000 and -2.0 is 0xC0000000.
    const float transform[3][4] = {
        {1.0f, 2.0f, -2.0f, 0.5f}, {3.0f, 4.0f, 1.5f, -1.0f}, {0.25f, 8.0f, 0.75f, -0.5f}};
    std::memcpy(instance.transform, transform, sizeof transform);
    instance.instanceID = 0x123456;
    instance.instanceMask = 0xA5;
    instance.instanceContributionToHitGroupIndex = 0xABCDEF;
    instance.cullDisabled = true;
    // Words 0 to 11 are the transform row by row. Word 12 is the mask 0xA5 above the id 0x123456,
    // word 13 the cull flag above the offset 0xABCDEF, and words 14 and 15 are the address, low
    // half first.
    const uint32_t words[16] = {0x3F800000u, 0x40000000u, 0xC0000000u, 0x3F000000u, 0x40400000u, 0x40800000u,
                                0x3FC00000u, 0xBF800000u, 0x3E800000u, 0x41000000u, 0x3F400000u, 0xBF000000u,
                                0xA5123456u, 0x01ABCDEFu, 0x89ABCDEFu, 0x01234567u};
    // Eight bytes longer than the record. The 0xCD fill marks what the writer leaves untouched.
    std::array<uint8_t, 72> record;
    record.fill(0xCD);
    writeRaytracingInstance(instance, 0x0123456789ABCDEFull, record.data());
    for (int w = 0; w < 16; w++) {
        for (int b = 0; b < 4; b++) {
            // Taking the bytes out with shifts fixes the expected order whatever the host's own
            // byte order is. Word 12, 0xA5123456, must read 56 34 12 A5 from byte 48 on.
            EXPECT_EQ(record[4 * w + b], static_cast<uint8_t>(words[w] >> (8 * b))) << "byte " << 4 * w + b;
        }
    }
    for (size_t i = 64; i < record.size(); i++) {
        EXPECT_EQ(record[i], 0xCD) << "byte " << i;
    }
}

TEST(RaytracingInstanceTest, PacksIdsMasksFlagsAndAddress) {
    RenderTopLevelASInstance instance;
    // One bit wider than the field: bit 24 drops out and 5 remains, so bytes 48 to 50 read 5, 0,
    // 0. The contribution below loses its bit 24 in the same way and leaves 2.
    instance.instanceID = (1u << 24) + 5;
    instance.instanceMask = 0xFF;
    instance.instanceContributionToHitGroupIndex = 0x1000002;
    instance.cullDisabled = true;
    instance.transform[0][0] = 1.0f;
    instance.transform[2][3] = -2.5f;
    uint8_t record[kRaytracingInstanceRecordSize];
    writeRaytracingInstance(instance, 0x1122334455667788ull, record);
    float value;
    std::memcpy(&value, record + 0, 4);
    EXPECT_EQ(value, 1.0f);
    // The last element of the transform, row 2 and column 3, is float 2 * 4 + 3 = 11, which starts
    // at byte 44. Together with element 0 it pins down both ends of the 48-byte matrix.
    std::memcpy(&value, record + 44, 4);
    EXPECT_EQ(value, -2.5f);
    EXPECT_EQ(record[48], 5);
    EXPECT_EQ(record[49], 0);
    EXPECT_EQ(record[50], 0);
    // The mask fills the top byte of the word the id is in, and the flags at byte 55 do the same
    // above the hit-group offset.
    EXPECT_EQ(record[51], 0xFF);
    EXPECT_EQ(record[52], 2);
    EXPECT_EQ(record[54], 0);
    EXPECT_EQ(record[55], 0x01);
    uint64_t address;
    std::memcpy(&address, record + 56, 8);
    EXPECT_EQ(address, 0x1122334455667788ull);
}

// Laying out build information needs buffers and their device addresses but not the ray tracing
// capability, so it must work on a device that reports none. The sizes are tested loosely here,
// since no driver answer is put in place for them.
TEST_F(VulkanDeviceTest, RaytracingIsReportedAbsentButBuildInfoIsLaidOut) {
    EXPECT_FALSE(device->getCapabilities().raytracing);
    auto vertices = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::VERTEX | RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT));
    auto indices = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::INDEX | RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT));

    RenderBottomLevelASMesh meshes[3];
    // Mesh 0 has no index buffer, so its triangles come from its vertices: 6 / 3 = 2.
    meshes[0].vertexBuffer = {vertices.get(), 0};
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].vertexCount = 6;
    meshes[0].vertexStride = 12;
    meshes[1] = meshes[0];
    // The offset of 16 has to show up in the device address handed over for the indices.
    meshes[1].indexBuffer = {indices.get(), 16};
    meshes[1].indexFormat = RenderFormat::R16_UINT;
    meshes[1].indexCount = 9;
    meshes[1].isOpaque = true;
    meshes[2] = meshes[1];
    // Ten indices make three whole triangles. The one left over is dropped, not rounded up to a
    // fourth.
    meshes[2].indexCount = 10;

    RenderBottomLevelASBuildInfo info;
    // The two flags at the end are the preferences for a fast build and for a fast trace, in that
    // order.
    device->setBottomLevelASBuildInfo(info, meshes, 3, true, false);
    EXPECT_EQ(info.meshCount, 3u);
    EXPECT_EQ(info.primitiveCount, 2u + 3 + 3);
    EXPECT_TRUE(info.preferFastBuild);
    EXPECT_EQ(info.scratchSize % 256, 0u);
    // The build data is a byte array holding one VkAccelerationStructureGeometryKHR per mesh. That
    // structure takes 96 bytes with 64-bit pointers.
    ASSERT_EQ(info.buildData.size(), 3 * 96u);
    const auto* geometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(info.buildData.data());
    // A mesh without an index buffer must say NONE, or the build would try to fetch indices from
    // an address that was not given.
    EXPECT_EQ(geometries[0].geometry.triangles.indexType, VK_INDEX_TYPE_NONE_KHR);
    // Mesh 0 isn't opaque, so it carries just the flag that limits the any-hit shader to one call
    // per primitive. The opaque bit is checked on mesh 1.
    EXPECT_EQ(geometries[0].flags, VkGeometryFlagsKHR(VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR));
    EXPECT_EQ(geometries[1].geometry.triangles.indexType, VK_INDEX_TYPE_UINT16);
    EXPECT_EQ(geometries[1].geometry.triangles.indexData.deviceAddress, indices->getDeviceAddress() + 16);
    // maxVertex is the highest vertex index, not a count: 6 vertices give 5.
    EXPECT_EQ(geometries[1].geometry.triangles.maxVertex, 5u);
    EXPECT_TRUE(geometries[1].flags & VK_GEOMETRY_OPAQUE_BIT_KHR);
    // A mesh without vertices has no last vertex to name: 0.
    RenderBottomLevelASMesh empty = meshes[0];
    // Here the subtraction of one would wrap around: 0 - 1 in 32 unsigned bits is 0xFFFFFFFF.
    empty.vertexCount = 0;
    RenderBottomLevelASBuildInfo emptyInfo;
    device->setBottomLevelASBuildInfo(emptyInfo, &empty, 1, false, false);
    // The empty mesh still takes its place as a geometry. It just adds no primitives, so
    // geometries and meshes stay in step.
    ASSERT_EQ(emptyInfo.buildData.size(), 96u);
    EXPECT_EQ(reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(emptyInfo.buildData.data())
                  ->geometry.triangles.maxVertex,
              0u);
    EXPECT_EQ(emptyInfo.primitiveCount, 0u);

    RenderTopLevelASInstance instances[3];
    RenderTopLevelASBuildInfo topInfo;
    device->setTopLevelASBuildInfo(topInfo, instances, 3, false, true);
    EXPECT_EQ(topInfo.instanceCount, 3u);
    // One 64-byte record per instance, 3 * 64. The instances keep their defaults and name no
    // bottom level.
    EXPECT_EQ(topInfo.instancesBufferData.size(), 192u);
}

// One question put to the size entry point, kept for comparison after the calls. The MAX_ENUM
// defaults are no real type or mode, so a field that was not filled in can't match an expected
// value by chance.
struct SizeQuery {
    VkAccelerationStructureTypeKHR type = VK_ACCELERATION_STRUCTURE_TYPE_MAX_ENUM_KHR;
    VkBuildAccelerationStructureFlagsKHR flags = 0;
    VkBuildAccelerationStructureModeKHR mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_MAX_ENUM_KHR;
    uint32_t geometryCount = 0;
    std::vector<uint32_t> primitiveCounts;
};
// Global because the replacement for a Vulkan entry point is a plain function with no room for a
// context pointer. It gathers the queries in call order, and a test has to clear it before use.
std::vector<SizeQuery> sizeQueries;

// Stands in for the driver's size query. It must have the exact signature and calling convention
// of the Vulkan entry point, since its address is stored in the device's function table.
void VKAPI_CALL answerBuildSizes(VkDevice, VkAccelerationStructureBuildTypeKHR buildType,
                                 const VkAccelerationStructureBuildGeometryInfoKHR* info, const uint32_t* counts,
                                 VkAccelerationStructureBuildSizesInfoKHR* sizes) {
    EXPECT_EQ(buildType, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR);
    SizeQuery q;
    q.type = info->type;
    q.flags = info->flags;
    q.mode = info->mode;
    q.geometryCount = info->geometryCount;
    // Vulkan passes one maximum primitive count per geometry. They are copied because the caller's
    // array need not outlive this call.
    q.primitiveCounts.assign(counts, counts + info->geometryCount);
    sizeQueries.push_back(q);
    // Neither answer is a multiple of 256, so the rounding done by the caller becomes visible.
    sizes->accelerationStructureSize = 1000;
    sizes->buildScratchSize = 300;
}

// Where the device can say how large a build is, it is asked with the structure's kind, each
// speed preference as its own flag, a fresh build and the primitives of each geometry (the
// instance count for a top level); both sizes it answers are rounded up to 256 bytes.
TEST_F(VulkanDeviceTest, BuildSizesAreAskedForWithTheBuildsPreferencesAndRoundedUp) {
    auto vertices = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::VERTEX | RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT));
    RenderBottomLevelASMesh meshes[2];
    // Six vertices make 2 triangles and the nine of the second mesh make 3, hence the counts {2,
    // 3} expected for both bottom-level builds.
    meshes[0].vertexBuffer = {vertices.get(), 0};
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].vertexCount = 6;
    meshes[0].vertexStride = 12;
    meshes[1] = meshes[0];
    meshes[1].vertexCount = 9;
    // The driver's own pointer is put back right after the four calls and before the first ASSERT,
    // so a failure further down can't leave the replacement in the table.
    const auto driverSizes = device->fn.vkGetAccelerationStructureBuildSizesKHR;
    device->fn.vkGetAccelerationStructureBuildSizesKHR = &answerBuildSizes;
    sizeQueries.clear();
    RenderBottomLevelASBuildInfo fastBuild, fastTrace;
    // The four calls come in the order of the expected rows below, since a query is recognised by
    // its position alone.
    device->setBottomLevelASBuildInfo(fastBuild, meshes, 2, true, false);
    device->setBottomLevelASBuildInfo(fastTrace, meshes, 2, false, true);
    RenderTopLevelASInstance instances[5];
    RenderTopLevelASBuildInfo top, topBoth;
    device->setTopLevelASBuildInfo(top, instances, 5, false, true);
    // With both preferences set, both flags must be passed on. Neither one wins over the other.
    device->setTopLevelASBuildInfo(topBoth, instances, 5, true, true);
    device->fn.vkGetAccelerationStructureBuildSizesKHR = driverSizes;

    const VkBuildAccelerationStructureFlagsKHR build = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    const VkBuildAccelerationStructureFlagsKHR trace = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    // The length of counts also checks the number of geometries, as the recorded list has one
    // entry for each. A top level is a single geometry whose primitives are its instances: {5}.
    const struct {
        VkAccelerationStructureTypeKHR type;
        VkBuildAccelerationStructureFlagsKHR flags;
        std::vector<uint32_t> counts;
    } rows[] = {
        {VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, build, {2, 3}},
        {VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, trace, {2, 3}},
        {VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, trace, {5}},
        {VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, build | trace, {5}},
    };
    ASSERT_EQ(sizeQueries.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizeQueries[i].type, rows[i].type);
        EXPECT_EQ(sizeQueries[i].flags, rows[i].flags);
        EXPECT_EQ(sizeQueries[i].mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
        EXPECT_EQ(sizeQueries[i].primitiveCounts, rows[i].counts);
    }
    // 300 bytes of scratch round up to 2 * 256.
    for (const auto* sized : {&fastBuild.scratchSize, &fastTrace.scratchSize, &top.scratchSize, &topBoth.scratchSize}) {
        EXPECT_EQ(*sized, 512u);
    }
    // 1000 bytes for the structure round up to 4 * 256.
    for (const auto* sized : {&fastBuild.accelerationStructureSize, &fastTrace.accelerationStructureSize,
                              &top.accelerationStructureSize, &topBoth.accelerationStructureSize}) {
        EXPECT_EQ(*sized, 1024u);
    }
}

// What a bottom-level build handed the driver, caught in place of the driver's build entry
// point (the software driver has no ray tracing to run it).
struct CaughtBuild {
    // Counted so that a build that never arrives, or arrives twice, is told apart from one with
    // wrong contents.
    uint32_t calls = 0;
    uint32_t infoCount = 0;
    // A shallow copy: pGeometries still points into the build information of the caller, so it may
    // be compared or followed only while that is alive.
    VkAccelerationStructureBuildGeometryInfoKHR info = {};
    std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
};
// Shared between the test and the replacement function, which has no other way to reach it. The
// test resets it ahead of each build.
CaughtBuild caughtBuild;

// Takes the place of the driver's command and records nothing in the command buffer. ranges holds
// one pointer per info, each to an array with one range per geometry. Contents are copied for the
// first info alone, and infoCount lets the test insist that there is just one.
void VKAPI_CALL catchBuild(VkCommandBuffer, uint32_t infoCount, const VkAccelerationStructureBuildGeometryInfoKHR* infos,
                           const VkAccelerationStructureBuildRangeInfoKHR* const* ranges) {
    caughtBuild.calls++;
    caughtBuild.infoCount = infoCount;
    caughtBuild.info = infos[0];
    // The driver reads one range per geometry of the info.
    caughtBuild.ranges.assign(ranges[0], ranges[0] + infos[0].geometryCount);
}

TEST_F(VulkanDeviceTest, ABottomLevelBuildHandsOneRangePerMesh) {
    auto vertices = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::VERTEX | RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT));
    auto indices = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::INDEX | RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT));
    auto scratch = device->createBuffer(RenderBufferDesc::DefaultBuffer(
        1024, RenderBufferFlag::STORAGE | RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH));
    auto storage = device->createBuffer(RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::ACCELERATION_STRUCTURE));
    // What creating the structure prints on this device is held back and dropped, to keep it out
    // of the test output. The capture has to be closed again by GetCapturedStderr before another
    // one may start.
    testing::internal::CaptureStderr();
    auto structure = device->createAccelerationStructure({RenderAccelerationStructureType::BOTTOM_LEVEL,
                                                          {storage.get(), 0}, 1024});
    testing::internal::GetCapturedStderr();

    // 6 vertices without indices: 2 triangles; 9 indices: 3; 16 indices: 5.
    RenderBottomLevelASMesh meshes[3];
    meshes[0].vertexBuffer = {vertices.get(), 0};
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].vertexCount = 6;
    meshes[0].vertexStride = 12;
    meshes[1] = meshes[0];
    meshes[1].indexBuffer = {indices.get(), 0};
    meshes[1].indexFormat = RenderFormat::R16_UINT;
    meshes[1].indexCount = 9;
    meshes[2] = meshes[1];
    meshes[2].indexCount = 16;

    const auto driverBuild = device->fn.vkCmdBuildAccelerationStructuresKHR;
    device->fn.vkCmdBuildAccelerationStructuresKHR = &catchBuild;
    // How many of the meshes to build, and the triangles expected for each of them.
    struct Cases {
        uint32_t meshCount;
        std::vector<uint32_t> primitiveCounts;
    };
    // The larger build comes first, so ranges left over from it would show up in the smaller ones
    // that follow. Each round starts with an empty catch.
    for (const Cases& c : {Cases{3, {2, 3, 5}}, Cases{1, {2}}, Cases{2, {2, 3}}}) {
        caughtBuild = {};
        RenderBottomLevelASBuildInfo info;
        device->setBottomLevelASBuildInfo(info, meshes, c.meshCount, true, false);
        commandList->begin();
        // The scratch buffer is used from byte 256 on, and that offset must be part of the scratch
        // address checked below.
        commandList->buildBottomLevelAS(structure.get(), {scratch.get(), 256}, info);
        commandList->end();
        EXPECT_EQ(caughtBuild.calls, 1u);
        EXPECT_EQ(caughtBuild.infoCount, 1u);
        EXPECT_EQ(caughtBuild.info.type, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
        EXPECT_EQ(caughtBuild.info.flags,
                  VkBuildAccelerationStructureFlagsKHR(VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR));
        EXPECT_EQ(caughtBuild.info.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
        EXPECT_EQ(caughtBuild.info.geometryCount, c.meshCount);
        // The build passes on a pointer to the very bytes in info instead of copying them, so info
        // has to stay alive and unmoved until the call is done.
        EXPECT_EQ(static_cast<const void*>(caughtBuild.info.pGeometries), info.buildData.data());
        EXPECT_EQ(caughtBuild.info.scratchData.deviceAddress, scratch->getDeviceAddress() + 256);
        ASSERT_EQ(caughtBuild.ranges.size(), c.primitiveCounts.size());
        for (size_t i = 0; i < c.primitiveCounts.size(); i++) {
            EXPECT_EQ(caughtBuild.ranges[i].primitiveCount, c.primitiveCounts[i]) << c.meshCount << " meshes, " << i;
            // The offsets stay 0 because the position inside a buffer already goes into the device
            // address of the geometry. An offset here as well would be applied on top of it.
            EXPECT_EQ(caughtBuild.ranges[i].primitiveOffset, 0u);
            EXPECT_EQ(caughtBuild.ranges[i].firstVertex, 0u);
            EXPECT_EQ(caughtBuild.ranges[i].transformOffset, 0u);
        }
    }
    // Puts the driver's command back, so that later builds on this device no longer land in the
    // catch.
    device->fn.vkCmdBuildAccelerationStructuresKHR = driverBuild;
}

// The instance records of a top-level build, byte for byte: the transform's twelve floats row
// by row, the 24-bit id under the 8-bit mask, the 24-bit hit-group offset under the flags (bit
// 0 turns culling off), then the bottom level's address, each little-endian. Ids, offsets and
// masks wider than their fields lose their high bits and never spill into the next field.
TEST_F(VulkanDeviceTest, TopLevelInstanceRecordsAreLaidOutWhole) {
    auto bottom = device->createBuffer(RenderBufferDesc::DefaultBuffer(4096, RenderBufferFlag::ACCELERATION_STRUCTURE));
    const uint64_t base = bottom->getDeviceAddress();
    // If the upper 32 bits were zero, a record that lost or swapped the halves of its address
    // could look right.
    ASSERT_NE(base >> 32, 0u) << "the high half of the address must tell the two words apart";

    RenderTopLevelASInstance instances[2];
    // The address expected in the record is that of the buffer plus this offset, base + 0x300.
    instances[0].bottomLevelAS = {bottom.get(), 0x300};
    // Too wide by design of the field: 0x5ABCDEF keeps 0xABCDEF, the mask 0x1F3 keeps 0xF3, and
    // the contribution 0x7123456 keeps 0x123456.
    instances[0].instanceID = 0x5ABCDEFu;
    instances[0].instanceMask = 0x1F3u;
    instances[0].instanceContributionToHitGroupIndex = 0x7123456u;
    instances[0].cullDisabled = true;
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 4; col++) {
            // Twelve different values, 1.5 to 12.5, so a swap of rows and columns can't go
            // unnoticed.
            instances[0].transform[row][col] = 1.5f + float(row * 4 + col);
        }
    }
    // The second instance names no bottom level, which must give an address of 0. Its fields all
    // fit, and its culling stays on, so the flag byte is 0.
    instances[1].instanceID = 0x000102u;
    instances[1].instanceMask = 0x80u;
    instances[1].instanceContributionToHitGroupIndex = 0x000009u;
    instances[1].cullDisabled = false;
    instances[1].transform[1][2] = -3.0f;

    RenderTopLevelASBuildInfo info;
    device->setTopLevelASBuildInfo(info, instances, 2, true, false);
    EXPECT_EQ(info.instanceCount, 2u);
    ASSERT_EQ(info.instancesBufferData.size(), 128u);

    // Spells out a number as bytes, lowest first, independent of the host: bytesOf(0x300, 8) is 00
    // 03 followed by six zeroes.
    auto bytesOf = [](uint64_t value, int count) {
        std::vector<uint8_t> out;
        for (int i = 0; i < count; i++) {
            out.push_back(uint8_t(value >> (8 * i)));
        }
        return out;
    };
    // Holds the transforms alone, 48 bytes per instance and 96 in all. The two halves are
    // completed into whole records further down.
    std::vector<uint8_t> expected;
    for (const RenderTopLevelASInstance& instance : instances) {
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 4; col++) {
                uint32_t bits;
                // Copies the bits of the float unchanged. A cast would convert its value instead,
                // turning 1.5 into 1.
                std::memcpy(&bits, &instance.transform[row][col], 4);
                const auto word = bytesOf(bits, 4);
                expected.insert(expected.end(), word.begin(), word.end());
            }
        }
    }
    // Words 12..15 of each record, by hand.
    const uint8_t tail0[16] = {0xEF, 0xCD, 0xAB, 0xF3, 0x56, 0x34, 0x12, 0x01};
    // Id 0x102 under mask 0x80, then offset 9 with no flag, then eight zero bytes of address.
    const uint8_t tail1[16] = {0x02, 0x01, 0x00, 0x80, 0x09, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> record0(expected.begin(), expected.begin() + 48);
    // Just the first 8 bytes come from the array written by hand. The address is known only at run
    // time, so it is added separately.
    record0.insert(record0.end(), tail0, tail0 + 8);
    const auto address = bytesOf(base + 0x300, 8);
    record0.insert(record0.end(), address.begin(), address.end());
    std::vector<uint8_t> record1(expected.begin() + 48, expected.end());
    record1.insert(record1.end(), tail1, tail1 + 16);

    // Cutting the buffer at byte 64 gives one comparison per record, so a failure shows which
    // instance is wrong.
    const std::vector<uint8_t> got0(info.instancesBufferData.begin(), info.instancesBufferData.begin() + 64);
    const std::vector<uint8_t> got1(info.instancesBufferData.begin() + 64, info.instancesBufferData.end());
    EXPECT_EQ(got0, record0);
    EXPECT_EQ(got1, record1);
}


// What the pipeline creation was given. The stage structures are copied as they are, so the
// pointers inside them lose their meaning once the call returns. Entry points and constants are
// therefore copied out separately, and of the stored pointers just pSpecializationInfo is looked
// at later, and then only for null.
struct CaughtRaytracingPipeline {
    int calls = 0;
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<std::string> entryPoints;
    // Per stage: its constants as (id, offset, size, value); none when it has no record.
    std::vector<std::vector<std::array<uint32_t, 4>>> constants;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    uint32_t maxRecursion = 0;
    VkPipelineLayout layout = VK_NULL_HANDLE;
};
CaughtRaytracingPipeline caughtRaytracing;
// A made-up handle that must not reach the driver. The destroy function below recognises it by its
// value.
const VkPipeline kFakeRaytracingPipeline = reinterpret_cast<VkPipeline>(uint64_t{0xBEEF});
// The driver's destroy function, to which the replacement passes real pipelines. It has to be set
// before that replacement is installed.
PFN_vkDestroyPipeline driverDestroyPipeline = nullptr;

// Copies all that the description points to while it is still valid, then reports success with the
// made-up handle, so the caller goes on as it would with a real pipeline.
VkResult VKAPI_CALL catchRaytracingPipeline(VkDevice, VkDeferredOperationKHR, VkPipelineCache, uint32_t count,
                                            const VkRayTracingPipelineCreateInfoKHR* infos,
                                            const VkAllocationCallbacks*, VkPipeline* pipelines) {
    caughtRaytracing.calls++;
    EXPECT_EQ(count, 1u);
    const VkRayTracingPipelineCreateInfoKHR& info = infos[0];
    for (uint32_t i = 0; i < info.stageCount; i++) {
        const VkPipelineShaderStageCreateInfo& stage = info.pStages[i];
        caughtRaytracing.stages.push_back(stage);
        caughtRaytracing.entryPoints.push_back(stage.pName);
        std::vector<std::array<uint32_t, 4>> constants;
        if (stage.pSpecializationInfo != nullptr) {
            const VkSpecializationInfo& spec = *stage.pSpecializationInfo;
            // The constants are 32-bit values packed without gaps, 4 bytes per map entry.
            EXPECT_EQ(spec.dataSize, spec.mapEntryCount * 4u);
            for (uint32_t k = 0; k < spec.mapEntryCount; k++) {
                const VkSpecializationMapEntry& entry = spec.pMapEntries[k];
                uint32_t value;
                // The offset counts from the start of this stage's own data, not from that of a
                // list shared by all stages.
                std::memcpy(&value, static_cast<const uint8_t*>(spec.pData) + entry.offset, 4);
                constants.push_back({entry.constantID, entry.offset, uint32_t(entry.size), value});
            }
        }
        // Added even when empty, so that constants[i] belongs to stages[i].
        caughtRaytracing.constants.push_back(constants);
    }
    caughtRaytracing.groups.assign(info.pGroups, info.pGroups + info.groupCount);
    caughtRaytracing.maxRecursion = info.maxPipelineRayRecursionDepth;
    caughtRaytracing.layout = info.layout;
    pipelines[0] = kFakeRaytracingPipeline;
    return VK_SUCCESS;
}

// Swallows the made-up handle, which the driver would take for one of its own objects, and passes
// everything else on.
void VKAPI_CALL catchDestroyPipeline(VkDevice device, VkPipeline pipeline, const VkAllocationCallbacks* callbacks) {
    if (pipeline != kFakeRaytracingPipeline) {
        driverDestroyPipeline(device, pipeline, callbacks);
    }
}

struct HandleQuery {
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The first group is expected to be 0, so the default is a different number and a field left
    // unset can't pass.
    uint32_t first = 99, count = 0;
    size_t dataSize = 0;
};
std::vector<HandleQuery> handleQueries;

// Group g's handle is 8 bytes of 0x10 * (g + 1) + byte index.
VkResult VKAPI_CALL answerGroupHandles(VkDevice, VkPipeline pipeline, uint32_t first, uint32_t count, size_t dataSize,
                                       void* data) {
    // The request itself is noted as well, since the test expects a single one that covers all
    // groups.
    handleQueries.push_back({pipeline, first, count, dataSize});
    auto* bytes = static_cast<uint8_t*>(data);
    for (uint32_t g = 0; g < count; g++) {
        for (uint32_t j = 0; j < 8; j++) {
            // The byte pattern names its group: group 0 gives 0x10 to 0x17 and group 2 gives 0x30
            // to 0x37. The buffer must have room for 8 * count bytes.
            bytes[g * 8 + j] = static_cast<uint8_t>(0x10 * (first + g + 1) + j);
        }
    }
    return VK_SUCCESS;
}

// The pipeline a ray-tracing description makes, answered here since the software device has
// no ray tracing: one stage per symbol in order with its own module, entry point and
// constants (each stage's record starts at its own first constant), the planned groups, the
// recursion depth and the layout; the programs are found by name afterwards.
TEST_F(VulkanDeviceTest, ARaytracingPipelineHandsOverEveryStageAndGroup) {
    // A compute shader is enough for both libraries, because pipeline creation is answered by the
    // replacement and no driver matches the entry points against the code. Two shader objects from
    // the same code still give two modules to tell apart.
    const auto code = rhi_testing::computeScaleShader();
    auto first = device->createShader(code.data, code.size, code.entryPoint, RenderShaderFormat::SPIRV);
    auto second = device->createShader(code.data, code.size, code.entryPoint, RenderShaderFormat::SPIRV);
    const RenderSpecConstant rayGenConstants[] = {{5, 7}};
    // The ids are not in ascending order, which shows that the constants are passed on in the
    // order given.
    const RenderSpecConstant missConstants[] = {{9, 0x1234}, {2, 0xFEDC}};
    const RenderRaytracingPipelineLibrarySymbol firstSymbols[] = {
        {"P", RenderRaytracingPipelineLibrarySymbolType::RAYGEN, nullptr, rayGenConstants, 1},
        {"Q", RenderRaytracingPipelineLibrarySymbolType::MISS, "QQ", missConstants, 2},
    };
    const RenderRaytracingPipelineLibrarySymbol secondSymbols[] = {
        {"R", RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT},
        {"I", RenderRaytracingPipelineLibrarySymbolType::INTERSECTION},
        {"A", RenderRaytracingPipelineLibrarySymbolType::ANY_HIT},
    };
    const RenderRaytracingPipelineLibrary libraries[] = {{first.get(), firstSymbols, 2},
                                                          {second.get(), secondSymbols, 3}};
    const RenderRaytracingPipelineHitGroup hitGroups[] = {{"H", "R", "A", "I"}};
    auto layout = device->createPipelineLayout(RenderPipelineLayoutDesc{});
    RenderRaytracingPipelineDesc desc;
    desc.libraries = libraries;
    desc.librariesCount = 2;
    desc.hitGroups = hitGroups;
    desc.hitGroupsCount = 1;
    desc.pipelineLayout = layout.get();
    desc.maxRecursionDepth = 3;

    caughtRaytracing = {};
    // Saved before the replacement goes in two steps below. The other way round, it would end up
    // calling itself for a real pipeline.
    driverDestroyPipeline = device->fn.vkDestroyPipeline;
    const auto driverCreate = device->fn.vkCreateRayTracingPipelinesKHR;
    device->fn.vkCreateRayTracingPipelinesKHR = &catchRaytracingPipeline;
    device->fn.vkDestroyPipeline = &catchDestroyPipeline;
    auto pipeline = device->createRaytracingPipeline(desc, nullptr);

    ASSERT_EQ(caughtRaytracing.calls, 1);
    // Expected modules by library: 0 for the first and 1 for the second. The stage rows below
    // refer to them by this index.
    const VkShaderModule modules[] = {static_cast<const VulkanShader*>(first.get())->vk,
                                      static_cast<const VulkanShader*>(second.get())->vk};
    const struct {
        VkShaderStageFlagBits stage;
        int module;
        const char* entryPoint;
    } stages[] = {
        {VK_SHADER_STAGE_RAYGEN_BIT_KHR, 0, "P"},       {VK_SHADER_STAGE_MISS_BIT_KHR, 0, "Q"},
        {VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, 1, "R"},  {VK_SHADER_STAGE_INTERSECTION_BIT_KHR, 1, "I"},
        {VK_SHADER_STAGE_ANY_HIT_BIT_KHR, 1, "A"},
    };
    ASSERT_EQ(caughtRaytracing.stages.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(caughtRaytracing.stages[i].sType, VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        EXPECT_EQ(caughtRaytracing.stages[i].stage, stages[i].stage);
        EXPECT_EQ(caughtRaytracing.stages[i].module, modules[stages[i].module]);
        EXPECT_EQ(caughtRaytracing.entryPoints[i], stages[i].entryPoint);
    }
    using Constant = std::array<uint32_t, 4>;
    // One constant, as id 5, offset 0, size 4 and value 7.
    EXPECT_EQ(caughtRaytracing.constants[0], (std::vector<Constant>{{5, 0, 4, 7}}));
    // The offsets run 0 and 4 although P's constant comes before these in the pipeline, so the
    // data of this stage starts at its own first value.
    EXPECT_EQ(caughtRaytracing.constants[1], (std::vector<Constant>{{9, 0, 4, 0x1234}, {2, 4, 4, 0xFEDC}}));
    for (size_t i = 2; i < 5; i++) {
        EXPECT_TRUE(caughtRaytracing.constants[i].empty()) << i;
        // A stage without constants must carry a null pointer, not a record with no entries.
        EXPECT_EQ(caughtRaytracing.stages[i].pSpecializationInfo, nullptr) << i;
    }

    // P and Q as general groups, then the hit group H, in the same order as the programs.
    ASSERT_EQ(caughtRaytracing.groups.size(), 3u);
    EXPECT_EQ(caughtRaytracing.groups[0].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
    EXPECT_EQ(caughtRaytracing.groups[0].generalShader, 0u);
    EXPECT_EQ(caughtRaytracing.groups[1].generalShader, 1u);
    EXPECT_EQ(caughtRaytracing.groups[1].closestHitShader, VK_SHADER_UNUSED_KHR);
    const VkRayTracingShaderGroupCreateInfoKHR& hit = caughtRaytracing.groups[2];
    EXPECT_EQ(hit.type, VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
    EXPECT_EQ(hit.generalShader, VK_SHADER_UNUSED_KHR);
    // The hit group lists its symbols as R, A, I, while the library declares them as R, I, A. The
    // indices follow the library: closest hit 2, intersection 3, any hit 4.
    EXPECT_EQ(hit.closestHitShader, 2u);
    EXPECT_EQ(hit.intersectionShader, 3u);
    EXPECT_EQ(hit.anyHitShader, 4u);
    EXPECT_EQ(caughtRaytracing.maxRecursion, 3u);
    EXPECT_EQ(caughtRaytracing.layout, static_cast<const VulkanPipelineLayout*>(layout.get())->vk);

    const auto* vkPipeline = static_cast<const VulkanRaytracingPipeline*>(pipeline.get());
    EXPECT_EQ(vkPipeline->vk, kFakeRaytracingPipeline);
    EXPECT_EQ(vkPipeline->groupCount, 3u);
    // A program is found by its export name where there is one, as with QQ, and its index is the
    // place of its group in the pipeline.
    EXPECT_EQ(pipeline->getProgram("P").programIndex, 0u);
    EXPECT_EQ(pipeline->getProgram("QQ").programIndex, 1u);
    EXPECT_EQ(pipeline->getProgram("H").programIndex, 2u);

    // Its shader binding table: every group's handle is asked for at once, and each record
    // starts with the handle of its own program (8-byte handles, records of 16 here).
    const VkPhysicalDeviceRayTracingPipelinePropertiesKHR properties = device->rtPipelineProperties;
    // The device's own properties were saved just above and are put back after the call. With a
    // handle of 8 bytes and a base alignment of 16, handle size and stride differ, which makes the
    // padding between records visible.
    device->rtPipelineProperties.shaderGroupHandleSize = 8;
    device->rtPipelineProperties.shaderGroupHandleAlignment = 8;
    device->rtPipelineProperties.shaderGroupBaseAlignment = 16;
    const auto driverHandles = device->fn.vkGetRayTracingShaderGroupHandlesKHR;
    device->fn.vkGetRayTracingShaderGroupHandlesKHR = &answerGroupHandles;
    handleQueries.clear();
    // Program 2 is the hit group, yet it is listed for ray generation: the table copies handles by
    // number and does not look at the kind of the group. The miss programs are listed in reverse,
    // so a copy in group order would be caught.
    const uint32_t rayGenPrograms[] = {2};
    const uint32_t missPrograms[] = {1, 0};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGenPrograms, 1};
    groups.miss = {missPrograms, 2};
    RenderShaderBindingTableInfo table;
    device->setShaderBindingTableInfo(table, groups, pipeline.get(), nullptr, 0);
    // Put back before the first ASSERT on the result, so a failed check doesn't leave this
    // replacement or the altered properties behind.
    device->fn.vkGetRayTracingShaderGroupHandlesKHR = driverHandles;
    device->rtPipelineProperties = properties;
    // A single request for all three groups, 3 * 8 = 24 bytes. The table code then picks the
    // handles it needs from that block.
    ASSERT_EQ(handleQueries.size(), 1u);
    EXPECT_EQ(handleQueries[0].pipeline, kFakeRaytracingPipeline);
    EXPECT_EQ(handleQueries[0].first, 0u);
    EXPECT_EQ(handleQueries[0].count, 3u);
    EXPECT_EQ(handleQueries[0].dataSize, 24u);
    auto handleAt = [&table](uint64_t offset) {
        return std::vector<uint8_t>(table.tableBufferData.begin() + offset, table.tableBufferData.begin() + offset + 8);
    };
    // Repeats the pattern of the replacement above, so the two must change together.
    auto handleOf = [](uint32_t program) {
        std::vector<uint8_t> bytes(8);
        for (uint32_t j = 0; j < 8; j++) bytes[j] = static_cast<uint8_t>(0x10 * (program + 1) + j);
        return bytes;
    };
    // Checked first because handleAt does no bounds check of its own, and reading past the end of
    // the vector would be undefined.
    ASSERT_GE(table.tableBufferData.size(), table.groups.miss.offset + 2 * table.groups.miss.stride);
    EXPECT_EQ(table.groups.rayGen.stride, 16u);
    EXPECT_EQ(handleAt(table.groups.rayGen.offset), handleOf(2));
    EXPECT_EQ(handleAt(table.groups.miss.offset), handleOf(1));
    // The second miss record lies one stride after the first and holds program 0, bytes 0x10 to
    // 0x17.
    EXPECT_EQ(handleAt(table.groups.miss.offset + table.groups.miss.stride), handleOf(0));

    // The pipeline has to go while the replacement destroy function is still in place. Restored
    // earlier, the driver would be handed the made-up handle.
    pipeline.reset();
    device->fn.vkCreateRayTracingPipelinesKHR = driverCreate;
    device->fn.vkDestroyPipeline = driverDestroyPipeline;
}
}  // namespace
}  // namespace rhi_test
