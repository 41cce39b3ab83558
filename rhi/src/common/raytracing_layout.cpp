#include "rhi/raytracing_layout.h"

#include <cstring>

namespace rhi {

const char* raytracingProgramName(const RenderRaytracingPipelineLibrarySymbol& symbol) {
    return symbol.exportName != nullptr ? symbol.exportName : symbol.importName;
}

void writeRaytracingInstance(const RenderTopLevelASInstance& instance, uint64_t bottomLevelAddress, uint8_t* dst) {
    auto put32 = [dst](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; i++) {
            dst[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 4; col++) {
            uint32_t bits;
            std::memcpy(&bits, &instance.transform[row][col], sizeof(bits));
            put32((row * 4 + col) * 4, bits);
        }
    }
    put32(48, (instance.instanceID & 0xFFFFFFu) | ((instance.instanceMask & 0xFFu) << 24));
    const uint32_t flags = instance.cullDisabled ? 1u : 0u;
    put32(52, (instance.instanceContributionToHitGroupIndex & 0xFFFFFFu) | (flags << 24));
    put32(56, static_cast<uint32_t>(bottomLevelAddress));
    put32(60, static_cast<uint32_t>(bottomLevelAddress >> 32));
}

uint64_t layoutShaderBindingRegions(const RenderShaderBindingGroups& groups, uint32_t stride,
                                    RenderShaderBindingGroupsInfo& info) {
    uint64_t total = 0;
    auto layout = [&](const RenderShaderBindingGroup& group, RenderShaderBindingGroupInfo& region) {
        region = {};
        if (group.count == 0) {
            return;
        }
        region.offset = total;
        region.stride = stride;
        region.size = uint64_t(stride) * group.count;
        region.startIndex = 0;
        total += region.size;
    };
    layout(groups.rayGen, info.rayGen);
    layout(groups.miss, info.miss);
    layout(groups.hitGroup, info.hitGroup);
    layout(groups.callable, info.callable);
    return total;
}

void fillShaderBindingTable(const RenderShaderBindingGroups& groups, uint32_t stride,
                            RenderShaderBindingTableInfo& tableInfo,
                            const std::function<void(uint32_t programIndex, uint8_t* record)>& writeRecord) {
    const uint64_t total = layoutShaderBindingRegions(groups, stride, tableInfo.groups);
    tableInfo.tableBufferData.clear();
    tableInfo.tableBufferData.resize(alignTo(total, 256), 0);
    auto fill = [&](const RenderShaderBindingGroup& group, const RenderShaderBindingGroupInfo& region) {
        for (uint32_t i = 0; i < group.count; i++) {
            writeRecord(group.pipelineProgramIndices[i],
                        tableInfo.tableBufferData.data() + region.offset + uint64_t(stride) * i);
        }
    };
    fill(groups.rayGen, tableInfo.groups.rayGen);
    fill(groups.miss, tableInfo.groups.miss);
    fill(groups.hitGroup, tableInfo.groups.hitGroup);
    fill(groups.callable, tableInfo.groups.callable);
}

}  // namespace rhi
