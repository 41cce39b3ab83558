// Ray-tracing pipelines, acceleration-structure build information and shader binding
// tables.
#include "vulkan_common.h"

#include "rhi/raytracing_layout.h"

#include <cstring>

namespace rhi {

namespace {

// Translates ray-tracing pipeline, acceleration-structure and shader-table descriptions into
// Vulkan structures. A pipeline is first planned as plain data, a list of stages and a list of
// shader groups, and the constructor then turns that plan into one driver call. A program's index
// is its position in the group list, and this same index later selects its handle when a shader
// binding table is filled, so group order must stay the same from plan to table. The build-info
// methods query sizes and record no commands; missing entry points are tested before use, since
// the device may lack the ray-tracing extensions.
VkShaderStageFlagBits symbolStage(RenderRaytracingPipelineLibrarySymbolType type) {
    switch (type) {
        case RenderRaytracingPipelineLibrarySymbolType::RAYGEN: return VK_SHADER_STAGE_RAYGEN_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::MISS: return VK_SHADER_STAGE_MISS_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT: return VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::ANY_HIT: return VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::INTERSECTION: return VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::CALLABLE: return VK_SHADER_STAGE_CALLABLE_BIT_KHR;
        // An unlisted type yields zero, which names no stage; the plan stores that value
        // unchecked.
        default: return VkShaderStageFlagBits(0);
    }
}

// Resolves a buffer reference to the GPU address of its first byte. A reference without a buffer
// gives 0, the null device address, and its offset is ignored. A buffer at 0x10000 with offset
// 0x200 gives 0x10200.
VkDeviceAddress referenceAddress(const RenderBufferReference& reference) {
    if (reference.ref == nullptr) {
        return 0;
    }
    return reference.ref->getDeviceAddress() + reference.offset;
}

}  // namespace

// Makes no Vulkan calls, so the layout of stages and groups can be worked out without a device.
// The plan borrows shader, entry-point and constant pointers from the description, which must
// therefore outlive it.
VulkanRaytracingPlan planVulkanRaytracingPipeline(const RenderRaytracingPipelineDesc& desc) {
    VulkanRaytracingPlan plan;
    // Maps program names to stage positions, which hit groups need. This is separate from
    // plan.programs, which maps names to group positions. With symbols raygen, closest hit, miss
    // and then one hit group, the stages are 0, 1, 2, while the groups are raygen 0, miss 1 and
    // hit group 2.
    std::unordered_map<std::string, uint32_t> stageIndices;
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            const std::string programName = raytracingProgramName(symbol);
            // Taken before the push below, so it is the position this symbol's stage is about to
            // get.
            const uint32_t stageIndex = static_cast<uint32_t>(plan.stages.size());
            // Raygen and miss programs each stand alone in a general group, so their group is
            // created here. Hit shaders only get a stage now and are gathered into groups once all
            // stages are known.
            if (symbol.type == RenderRaytracingPipelineLibrarySymbolType::RAYGEN ||
                symbol.type == RenderRaytracingPipelineLibrarySymbolType::MISS) {
                VkRayTracingShaderGroupCreateInfoKHR group = {};
                group.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
                group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
                group.generalShader = stageIndex;
                // Unused slots need this marker explicitly: a zero left by the initializer would
                // point at stage 0.
                group.closestHitShader = VK_SHADER_UNUSED_KHR;
                group.anyHitShader = VK_SHADER_UNUSED_KHR;
                group.intersectionShader = VK_SHADER_UNUSED_KHR;
                // The size before the push is the new group's index. If a name occurs twice, the
                // later group takes over the name and the earlier one stays in the list.
                plan.programs[programName] = static_cast<uint32_t>(plan.groups.size());
                plan.groups.push_back(group);
            }

            VulkanRaytracingStagePlan stage;
            stage.stage = symbolStage(symbol.type);
            stage.shader = library.shader;
            stage.entryPoint = symbol.importName;
            stage.specConstants = symbol.specConstants;
            stage.specConstantsCount = symbol.specConstantsCount;
            plan.stages.push_back(stage);
            // A repeated program name makes hit groups resolve to the last stage registered under
            // it.
            stageIndices[programName] = stageIndex;
        }
    }

    // Turns a hit group's shader name into a stage index. A null name means the group has no such
    // shader; a name that matches no symbol gives the same unused marker, with no error reported.
    auto stageOf = [&stageIndices](const char* name) {
        if (name == nullptr) {
            return VK_SHADER_UNUSED_KHR;
        }
        const auto it = stageIndices.find(name);
        return it != stageIndices.end() ? it->second : VK_SHADER_UNUSED_KHR;
    };
    // This runs after the library loop because a hit group may name shaders from any library,
    // whatever their order in the description.
    for (uint32_t h = 0; h < desc.hitGroupsCount; h++) {
        const RenderRaytracingPipelineHitGroup& hitGroup = desc.hitGroups[h];
        VkRayTracingShaderGroupCreateInfoKHR group = {};
        group.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
        group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR;
        group.generalShader = VK_SHADER_UNUSED_KHR;
        group.closestHitShader = stageOf(hitGroup.closestHitName);
        group.anyHitShader = stageOf(hitGroup.anyHitName);
        group.intersectionShader = stageOf(hitGroup.intersectionName);
        // Hit groups share one name table with raygen and miss programs, so a hit group with the
        // same name as one of them replaces its entry.
        plan.programs[hitGroup.hitGroupName] = static_cast<uint32_t>(plan.groups.size());
        plan.groups.push_back(group);
    }
    return plan;
}

// Gives the distance between records in a shader binding table. Rounding to the base alignment
// lets any record serve as the start of a table region, not just the first. A 32-byte handle with
// handle alignment 32 and base alignment 64 gives a stride of 64.
uint32_t vulkanShaderBindingStride(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment) {
    return static_cast<uint32_t>(alignTo(alignTo(handleSize, handleAlignment), baseAlignment));
}

// ---------------------------------------------------------------------------------------
// Pipeline
// ---------------------------------------------------------------------------------------

VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc,
                                                   const RenderPipeline*)
    : VulkanPipeline(device, RenderPipelineType::RAYTRACING) {
    VulkanRaytracingPlan plan = planVulkanRaytracingPipeline(desc);
    // The names are entered before any driver call, so lookups by name give an index even when
    // pipeline creation fails below.
    for (const auto& [name, index] : plan.programs) {
        nameProgramMap[name] = RenderPipelineProgram{index};
    }

    if (device->fn.vkCreateRayTracingPipelinesKHR == nullptr) {
        reportVulkanError("vkCreateRayTracingPipelinesKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        return;
    }

    // Counts the constants of all stages first, so that both shared arrays can be reserved at
    // their final size.
    size_t constantCount = 0;
    for (const VulkanRaytracingStagePlan& stage : plan.stages) {
        constantCount += stage.specConstantsCount;
    }
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    // Sized once up front, because each stage keeps a pointer to its own element.
    std::vector<VkSpecializationInfo> specInfos(plan.stages.size());
    // These reservations are needed for correctness, not only speed. Stages hold pointers into
    // both arrays, and a reallocation during a later stage's push would leave the earlier pointers
    // dangling.
    entries.reserve(constantCount);
    data.reserve(constantCount);

    std::vector<VkPipelineShaderStageCreateInfo> stages;
    for (size_t i = 0; i < plan.stages.size(); i++) {
        const VulkanRaytracingStagePlan& stagePlan = plan.stages[i];
        VkPipelineShaderStageCreateInfo stage = {};
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stage.stage = stagePlan.stage;
        stage.module = static_cast<const VulkanShader*>(stagePlan.shader)->vk;
        stage.pName = stagePlan.entryPoint;
        if (stagePlan.specConstantsCount > 0) {
            // Marks where this stage's slice of the shared arrays starts. If the first stage has 2
            // constants and the second has 3, the second starts at element 2 and has a data size
            // of 12 bytes.
            const size_t first = entries.size();
            for (uint32_t k = 0; k < stagePlan.specConstantsCount; k++) {
                // The offset counts from this stage's own pData, not from the start of the shared
                // array, so it restarts at 0 for each stage: 0, 4, 8. Each constant is one 32-bit
                // value.
                entries.push_back({stagePlan.specConstants[k].index, k * 4u, 4u});
                data.push_back(stagePlan.specConstants[k].value);
            }
            specInfos[i].mapEntryCount = stagePlan.specConstantsCount;
            specInfos[i].pMapEntries = entries.data() + first;
            specInfos[i].dataSize = stagePlan.specConstantsCount * 4u;
            specInfos[i].pData = data.data() + first;
            stage.pSpecializationInfo = &specInfos[i];
        }
        stages.push_back(stage);
    }

    VkRayTracingPipelineCreateInfoKHR pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR;
    pipelineInfo.stageCount = static_cast<uint32_t>(stages.size());
    pipelineInfo.pStages = stages.data();
    // Group order here must match the plan, since it fixes the order of the handles returned
    // later.
    pipelineInfo.groupCount = static_cast<uint32_t>(plan.groups.size());
    pipelineInfo.pGroups = plan.groups.data();
    pipelineInfo.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    pipelineInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;

    // Both null handles are optional: no deferred operation and no pipeline cache, so compilation
    // takes place within this call.
    const VkResult res = device->fn.vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, VK_NULL_HANDLE, 1,
                                                                   &pipelineInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateRayTracingPipelinesKHR", res);
        // A null handle tells the destructor that there is nothing to destroy.
        vk = VK_NULL_HANDLE;
        return;
    }
    // Set only after success; the table code uses it to size its handle buffer.
    groupCount = pipelineInfo.groupCount;
}

// Nothing is destroyed when creation failed or the extension entry point was absent.
VulkanRaytracingPipeline::~VulkanRaytracingPipeline() {
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

void VulkanRaytracingPipeline::setName(const std::string&) {}

// Returns the group index stored under the name, or a default-constructed program when the name is
// unknown; no error is reported.
RenderPipelineProgram VulkanRaytracingPipeline::getProgram(const std::string& name) const {
    const auto it = nameProgramMap.find(name);
    return it != nameProgramMap.end() ? it->second : RenderPipelineProgram{};
}

// ---------------------------------------------------------------------------------------
// Build information and shader binding tables
// ---------------------------------------------------------------------------------------

void VulkanDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                             const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                             bool preferFastBuild, bool preferFastTrace) {
    // The geometry array is kept as raw bytes in buildData and viewed as this struct, so the
    // element size is part of that buffer's layout. A change in size stops the build here.
    static_assert(sizeof(VkAccelerationStructureGeometryKHR) == 96);
    // Kept in the info: the build hands the driver one range per mesh with its own count.
    std::vector<uint32_t>& primitiveCounts = buildInfo.meshPrimitiveCounts;
    // The info may be reused, and the counts are appended below, so old ones must go first.
    primitiveCounts.clear();

    // Zero fill leaves every pNext pointer null and the transform address at 0, meaning no
    // transform, so only the fields that differ are set in the loop.
    buildInfo.buildData.assign(sizeof(VkAccelerationStructureGeometryKHR) * meshCount, 0);
    auto* geometries = reinterpret_cast<VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    uint32_t primitiveTotal = 0;
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        VkAccelerationStructureGeometryKHR& geometry = geometries[i];
        geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
        geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        // Limits the any-hit shader to one call per triangle and ray, which matters to shaders
        // that accumulate or count hits.
        geometry.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
        if (mesh.isOpaque) {
            geometry.flags |= VK_GEOMETRY_OPAQUE_BIT_KHR;
        }
        VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
        triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        triangles.vertexFormat = static_cast<VkFormat>(toVulkanFormat(mesh.vertexFormat));
        triangles.vertexData.deviceAddress = referenceAddress(mesh.vertexBuffer);
        triangles.vertexStride = mesh.vertexStride;
        // This is the highest vertex index, not a count: 24 vertices give 23. The test keeps an
        // empty mesh from wrapping around to the largest unsigned value.
        triangles.maxVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
        uint32_t primitiveCount;
        if (mesh.indexBuffer.ref != nullptr) {
            switch (mesh.indexFormat) {
                case RenderFormat::R32_UINT: triangles.indexType = VK_INDEX_TYPE_UINT32; break;
                case RenderFormat::R16_UINT: triangles.indexType = VK_INDEX_TYPE_UINT16; break;
                case RenderFormat::R8_UINT: triangles.indexType = VK_INDEX_TYPE_UINT8_EXT; break;
                default: triangles.indexType = VK_INDEX_TYPE_MAX_ENUM; break;
            }
            triangles.indexData.deviceAddress = referenceAddress(mesh.indexBuffer);
            // Three indices make a triangle, so 36 indices give 12. The division drops an
            // incomplete last triangle.
            primitiveCount = mesh.indexCount / 3;
        } else {
            // Without an index buffer, vertices are consumed in order, three per triangle.
            triangles.indexType = VK_INDEX_TYPE_NONE_KHR;
            primitiveCount = mesh.vertexCount / 3;
        }
        primitiveCounts.push_back(primitiveCount);
        primitiveTotal += primitiveCount;
    }

    // Stays zeroed when the entry point is absent, so the sizes stored below carry no driver
    // figures in that case.
    VkAccelerationStructureBuildSizesInfoKHR sizes = {};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    if (fn.vkGetAccelerationStructureBuildSizesKHR != nullptr) {
        VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {};
        geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
        geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
        geometryInfo.flags |= preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0;
        geometryInfo.flags |= preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0;
        geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
        geometryInfo.geometryCount = meshCount;
        geometryInfo.pGeometries = geometries;
        // Takes one maximum primitive count per geometry, in the same order as the geometry array.
        fn.vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                                   primitiveCounts.data(), &sizes);
    }

    buildInfo.meshCount = meshCount;
    buildInfo.primitiveCount = primitiveTotal;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = alignTo(sizes.buildScratchSize, 256);
    // Vulkan requires an acceleration structure to start at a multiple of 256 bytes in its buffer,
    // so a rounded size lets another one follow directly. A size of 1000 becomes 1024.
    buildInfo.accelerationStructureSize = alignTo(sizes.accelerationStructureSize, 256);
}

void VulkanDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                          const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                          bool preferFastBuild, bool preferFastTrace) {
    // The multiplication is done in 64 bits, so a large instance count cannot overflow 32 bits.
    buildInfo.instancesBufferData.assign(uint64_t(kRaytracingInstanceRecordSize) * instanceCount, 0);
    for (uint32_t i = 0; i < instanceCount; i++) {
        // Each record is written at its index times the record size. The bottom level is located
        // through its buffer reference, so an instance without one passes address 0.
        writeRaytracingInstance(instances[i], referenceAddress(instances[i].bottomLevelAS),
                                buildInfo.instancesBufferData.data() + uint64_t(kRaytracingInstanceRecordSize) * i);
    }

    VkAccelerationStructureBuildSizesInfoKHR sizes = {};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    if (fn.vkGetAccelerationStructureBuildSizesKHR != nullptr) {
        VkAccelerationStructureGeometryKHR geometry = {};
        geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
        geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
        geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
        // The instances form one packed array of records, not an array of pointers to them. No
        // address is set here because the size query does not need the data itself.
        geometry.geometry.instances.arrayOfPointers = VK_FALSE;

        VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {};
        geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
        geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
        geometryInfo.flags |= preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0;
        geometryInfo.flags |= preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0;
        geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
        // A top level has a single geometry holding all the instances, so its one primitive count
        // is the instance count.
        geometryInfo.geometryCount = 1;
        geometryInfo.pGeometries = &geometry;
        fn.vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                                   &instanceCount, &sizes);
    }

    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = alignTo(sizes.buildScratchSize, 256);
    buildInfo.accelerationStructureSize = alignTo(sizes.accelerationStructureSize, 256);
}

void VulkanDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                             const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                             RenderDescriptorSet**, uint32_t) {
    // The cast is unchecked: the caller must pass a ray-tracing pipeline, and one that was created
    // successfully.
    const auto* raytracingPipeline = static_cast<const VulkanRaytracingPipeline*>(pipeline);
    const uint32_t handleSize = rtPipelineProperties.shaderGroupHandleSize;
    // Kept per thread, so repeated calls reuse the allocation and concurrent calls do not share
    // bytes. Its size is reset for every pipeline.
    thread_local std::vector<uint8_t> groupHandles;
    groupHandles.resize(uint64_t(handleSize) * raytracingPipeline->groupCount);
    if (fn.vkGetRayTracingShaderGroupHandlesKHR == nullptr) {
        reportVulkanError("vkGetRayTracingShaderGroupHandlesKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        // Both early returns leave tableInfo as the caller passed it.
        return;
    }
    // Fetches the handles of all groups from group 0 on, tightly packed at handleSize and without
    // the table's stride.
    const VkResult res = fn.vkGetRayTracingShaderGroupHandlesKHR(
        vk, raytracingPipeline->vk, 0, raytracingPipeline->groupCount, groupHandles.size(), groupHandles.data());
    if (res != VK_SUCCESS) {
        reportVulkanError("vkGetRayTracingShaderGroupHandlesKHR", res);
        return;
    }

    const uint32_t stride = vulkanShaderBindingStride(handleSize, rtPipelineProperties.shaderGroupHandleAlignment,
                                                      rtPipelineProperties.shaderGroupBaseAlignment);
    // The callback copies one handle into a record. The source position uses the packed handle
    // size while records are a stride apart: with 32-byte handles, program 3 is read from byte 96.
    // Bytes of a record beyond the handle are not touched by the callback.
    fillShaderBindingTable(groups, stride, tableInfo, [&](uint32_t programIndex, uint8_t* record) {
        std::memcpy(record, groupHandles.data() + uint64_t(handleSize) * programIndex, handleSize);
    });
}

}  // namespace rhi
