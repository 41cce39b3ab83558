// Ray-tracing layouts that both backends share: the top-level instance record and the
// region layout of shader binding tables.
#pragma once

#include "rhi/rhi.h"

#include <cstdint>
#include <functional>

namespace rhi {

constexpr uint32_t kRaytracingInstanceRecordSize = 64;

inline uint64_t alignTo(uint64_t value, uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// The program name of a library symbol: its export name when given, else its import name.
const char* raytracingProgramName(const RenderRaytracingPipelineLibrarySymbol& symbol);

// Writes one 64-byte instance record (transform, id and mask, hit-group contribution and
// flags, bottom-level address), little-endian.
void writeRaytracingInstance(const RenderTopLevelASInstance& instance, uint64_t bottomLevelAddress, uint8_t* dst);

// Lays out the four regions (ray generation, miss, hit group, callable) one after another
// with the given record stride; a region without programs is all zeros. Returns the total
// size of the regions.
uint64_t layoutShaderBindingRegions(const RenderShaderBindingGroups& groups, uint32_t stride,
                                    RenderShaderBindingGroupsInfo& info);

// Fills tableBufferData (zeroed, total rounded up to 256 bytes) with one record per listed
// program; writeRecord receives the program index and the record's first byte.
void fillShaderBindingTable(const RenderShaderBindingGroups& groups, uint32_t stride,
                            RenderShaderBindingTableInfo& tableInfo,
                            const std::function<void(uint32_t programIndex, uint8_t* record)>& writeRecord);

}  // namespace rhi
