// Descriptor heap ranges, descriptor-set placement, views and the root-signature layout.
#include "rhi/d3d12.h"

#include <algorithm>
#include <cstdio>

namespace rhi {

// ---------------------------------------------------------------------------------------
// Heap allocator
// ---------------------------------------------------------------------------------------

D3D12DescriptorHeapAllocator::D3D12DescriptorHeapAllocator(uint32_t size, uint32_t handleIncrement,
                                                           D3D12_CPU_DESCRIPTOR_HANDLE cpuStart,
                                                           D3D12_GPU_DESCRIPTOR_HANDLE gpuStart)
    : heapSize(size),
      freeSize(size),
      cpuDescriptorHandle(cpuStart),
      gpuDescriptorHandle(gpuStart),
      descriptorHandleIncrement(handleIncrement) {
    if (size > 0) {
        addFreeBlock(0, size);
    }
}

void D3D12DescriptorHeapAllocator::addFreeBlock(uint32_t offset, uint32_t count) {
    auto [offsetEntry, inserted] = freeBlocksByOffset.emplace(offset, FreeBlock{});
    if (!inserted) {
        return;
    }
    offsetEntry->second.count = count;
    // A multimap inserts after the entries of equal count, so equal sizes go first-added.
    offsetEntry->second.sizeEntry = freeBlocksBySize.emplace(count, offsetEntry);
}

uint32_t D3D12DescriptorHeapAllocator::allocate(uint32_t count) {
    std::lock_guard lock(mutex);
    if (freeSize < count) {
        return kD3D12AllocationFailed;
    }
    auto sizeEntry = freeBlocksBySize.lower_bound(count);
    if (sizeEntry == freeBlocksBySize.end()) {
        return kD3D12AllocationFailed;
    }
    const OffsetMap::iterator offsetEntry = sizeEntry->second;
    const uint32_t offset = offsetEntry->first;
    const uint32_t blockCount = offsetEntry->second.count;
    freeBlocksBySize.erase(sizeEntry);
    freeBlocksByOffset.erase(offsetEntry);
    if (blockCount > count) {
        addFreeBlock(offset + count, blockCount - count);
    }
    freeSize -= count;
    return offset;
}

void D3D12DescriptorHeapAllocator::free(uint32_t offset, uint32_t count) {
    std::lock_guard lock(mutex);
    freeSize += count;
    auto next = freeBlocksByOffset.upper_bound(offset);
    if (next != freeBlocksByOffset.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second.count == offset) {
            offset = previous->first;
            count += previous->second.count;
            freeBlocksBySize.erase(previous->second.sizeEntry);
            freeBlocksByOffset.erase(previous);
        }
    }
    if (next != freeBlocksByOffset.end() && next->first == offset + count) {
        count += next->second.count;
        freeBlocksBySize.erase(next->second.sizeEntry);
        freeBlocksByOffset.erase(next);
    }
    addFreeBlock(offset, count);
}

D3D12_CPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::getCPUHandleAt(uint32_t index) const {
    D3D12_CPU_DESCRIPTOR_HANDLE handle = cpuDescriptorHandle;
    handle.ptr += size_t(index) * descriptorHandleIncrement;
    return handle;
}

D3D12_GPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::getGPUHandleAt(uint32_t index) const {
    D3D12_GPU_DESCRIPTOR_HANDLE handle = gpuDescriptorHandle;
    handle.ptr += uint64_t(index) * descriptorHandleIncrement;
    return handle;
}

size_t D3D12DescriptorHeapAllocator::freeBlockCount() const {
    std::lock_guard lock(mutex);
    return freeBlocksByOffset.size();
}

// ---------------------------------------------------------------------------------------
// Descriptor sets
// ---------------------------------------------------------------------------------------

bool isD3D12SamplerHeapRange(const RenderDescriptorRange& range) {
    return range.type == RenderDescriptorRangeType::SAMPLER && range.immutableSampler == nullptr;
}

D3D12DescriptorSetLayout::D3D12DescriptorSetLayout(const RenderDescriptorSetDesc& desc) {
    const bool boundless = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0;
    const uint32_t regularRanges = boundless ? desc.descriptorRangesCount - 1 : desc.descriptorRangesCount;
    for (uint32_t i = 0; i < regularRanges; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        const bool sampler = isD3D12SamplerHeapRange(range);
        for (uint32_t j = 0; j < range.count; j++) {
            descriptorTypes.push_back(range.type);
            descriptorSamplerHeap.push_back(sampler ? 1 : 0);
            descriptorHeapIndices.push_back(sampler ? samplerCount++ : viewCount++);
        }
    }
    if (boundless) {
        const RenderDescriptorRange& range = desc.descriptorRanges[desc.descriptorRangesCount - 1];
        const bool sampler = isD3D12SamplerHeapRange(range);
        uint32_t& counter = sampler ? samplerCount : viewCount;
        descriptorTypes.push_back(range.type);
        descriptorSamplerHeap.push_back(sampler ? 1 : 0);
        descriptorHeapIndices.push_back(counter);
        counter += desc.boundlessRangeSize;
    }
    descriptorTypeMaxIndex = descriptorTypes.empty() ? 0 : static_cast<uint32_t>(descriptorTypes.size()) - 1;
}

D3D12DescriptorSetLayout::Slot D3D12DescriptorSetLayout::resolve(uint32_t descriptorIndex) const {
    Slot slot;
    if (descriptorTypes.empty()) {
        return slot;
    }
    const uint32_t k = std::min(descriptorIndex, descriptorTypeMaxIndex);
    slot.type = descriptorTypes[k];
    slot.samplerHeap = descriptorSamplerHeap[k] != 0;
    slot.index = descriptorHeapIndices[k] + (descriptorIndex - k);
    return slot;
}

D3D12DescriptorSetAllocation::D3D12DescriptorSetAllocation(const D3D12DescriptorSetLayout& layout,
                                                           D3D12DescriptorHeapAllocator* viewAllocator,
                                                           D3D12DescriptorHeapAllocator* samplerAllocator)
    : viewAllocator(viewAllocator), samplerAllocator(samplerAllocator) {
    if (layout.viewCount > 0) {
        viewOffset = viewAllocator->allocate(layout.viewCount);
        if (viewOffset == kD3D12AllocationFailed) {
            fprintf(stderr, "Allocator was unable to find free space for the set.");
            return;
        }
        viewCount = layout.viewCount;
    }
    if (layout.samplerCount > 0) {
        samplerOffset = samplerAllocator->allocate(layout.samplerCount);
        if (samplerOffset == kD3D12AllocationFailed) {
            fprintf(stderr, "Allocator was unable to find free space for the set.");
            return;
        }
        samplerCount = layout.samplerCount;
    }
}

D3D12DescriptorSetAllocation::~D3D12DescriptorSetAllocation() {
    if (viewCount > 0) {
        viewAllocator->free(viewOffset, viewCount);
    }
    if (samplerCount > 0) {
        samplerAllocator->free(samplerOffset, samplerCount);
    }
}

uint32_t D3D12DescriptorSetAllocation::heapSlot(const D3D12DescriptorSetLayout::Slot& slot) const {
    if (slot.samplerHeap) {
        return samplerCount > 0 ? samplerOffset + slot.index : kD3D12AllocationFailed;
    }
    return viewCount > 0 ? viewOffset + slot.index : kD3D12AllocationFailed;
}

// ---------------------------------------------------------------------------------------
// Views
// ---------------------------------------------------------------------------------------

uint32_t d3d12ComponentMapping(const RenderComponentMapping& mapping) {
    auto code = [](RenderSwizzle swizzle, uint32_t own) -> uint32_t {
        switch (swizzle) {
            case RenderSwizzle::ZERO: return D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_0;
            case RenderSwizzle::ONE: return D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_1;
            case RenderSwizzle::R: return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_0;
            case RenderSwizzle::G: return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_1;
            case RenderSwizzle::B: return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_2;
            case RenderSwizzle::A: return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_3;
            default: return own;
        }
    };
    return D3D12_ENCODE_SHADER_4_COMPONENT_MAPPING(code(mapping.r, 0), code(mapping.g, 1), code(mapping.b, 2),
                                                   code(mapping.a, 3));
}

D3D12TextureViewRecord d3d12TextureView(const RenderTextureDesc& texture, const RenderTextureViewDesc& view) {
    D3D12TextureViewRecord record;
    DXGI_FORMAT format = static_cast<DXGI_FORMAT>(toDXGIFormat(view.format));
    // Depth formats read by shaders.
    if (format == DXGI_FORMAT_D32_FLOAT) {
        format = DXGI_FORMAT_R32_FLOAT;
    } else if (format == DXGI_FORMAT_R32G8X24_TYPELESS) {
        format = DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
    }
    record.format = format;
    record.dimension = view.dimension;
    record.mipSlice = view.mipSlice;
    record.mipLevels = std::min(texture.mipLevels - std::min(view.mipSlice, texture.mipLevels), view.mipLevels);
    record.arrayIndex = view.arrayIndex;
    record.arraySize = std::min(texture.arraySize - std::min(view.arrayIndex, texture.arraySize), view.arraySize);
    record.shader4ComponentMapping = d3d12ComponentMapping(view.componentMapping);
    return record;
}

D3D12_SHADER_RESOURCE_VIEW_DESC d3d12TextureShaderResourceView(const RenderTextureDesc& texture,
                                                              const D3D12TextureViewRecord& view) {
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = view.format;
    srv.Shader4ComponentMapping = view.shader4ComponentMapping;
    const bool multisampled = texture.multisampling.sampleCount > 1;
    switch (view.dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            if (view.arraySize < 2) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
                srv.Texture1D.MostDetailedMip = view.mipSlice;
                srv.Texture1D.MipLevels = view.mipLevels;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1DARRAY;
                srv.Texture1DArray.MostDetailedMip = view.mipSlice;
                srv.Texture1DArray.MipLevels = view.mipLevels;
                srv.Texture1DArray.FirstArraySlice = view.arrayIndex;
                srv.Texture1DArray.ArraySize = view.arraySize;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_2D:
            if (!multisampled && view.arraySize < 2) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
                srv.Texture2D.MostDetailedMip = view.mipSlice;
                srv.Texture2D.MipLevels = view.mipLevels;
            } else if (!multisampled) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
                srv.Texture2DArray.MostDetailedMip = view.mipSlice;
                srv.Texture2DArray.MipLevels = view.mipLevels;
                srv.Texture2DArray.FirstArraySlice = view.arrayIndex;
                srv.Texture2DArray.ArraySize = view.arraySize;
            } else if (view.arraySize < 2) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
                srv.Texture2DMSArray.FirstArraySlice = view.arrayIndex;
                srv.Texture2DMSArray.ArraySize = view.arraySize;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_3D:
            srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
            srv.Texture3D.MostDetailedMip = view.mipSlice;
            srv.Texture3D.MipLevels = view.mipLevels;
            break;
        case RenderTextureViewDimension::TEXTURE_CUBE:
            if (view.arraySize < 7) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
                srv.TextureCube.MostDetailedMip = view.mipSlice;
                srv.TextureCube.MipLevels = view.mipLevels;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
                srv.TextureCubeArray.MostDetailedMip = view.mipSlice;
                srv.TextureCubeArray.MipLevels = view.mipLevels;
                srv.TextureCubeArray.First2DArrayFace = view.arrayIndex;
                srv.TextureCubeArray.NumCubes = view.arraySize / 6;
            }
            break;
        default:
            srv.ViewDimension = D3D12_SRV_DIMENSION_UNKNOWN;
            break;
    }
    return srv;
}

D3D12_UNORDERED_ACCESS_VIEW_DESC d3d12TextureUnorderedAccessView(const RenderTextureDesc&,
                                                                const D3D12TextureViewRecord& view) {
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
    uav.Format = view.format;
    switch (view.dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            if (view.arraySize < 2) {
                uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1D;
                uav.Texture1D.MipSlice = view.mipSlice;
            } else {
                uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1DARRAY;
                uav.Texture1DArray.MipSlice = view.mipSlice;
                uav.Texture1DArray.FirstArraySlice = view.arrayIndex;
                uav.Texture1DArray.ArraySize = view.arraySize;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_2D:
            if (view.arraySize < 2) {
                uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
                uav.Texture2D.MipSlice = view.mipSlice;
            } else {
                uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
                uav.Texture2DArray.MipSlice = view.mipSlice;
                uav.Texture2DArray.FirstArraySlice = view.arrayIndex;
                uav.Texture2DArray.ArraySize = view.arraySize;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_3D:
            uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
            uav.Texture3D.MipSlice = view.mipSlice;
            uav.Texture3D.FirstWSlice = 0;
            uav.Texture3D.WSize = UINT(-1);
            break;
        default:
            uav.ViewDimension = D3D12_UAV_DIMENSION_UNKNOWN;
            break;
    }
    return uav;
}

D3D12_SHADER_RESOURCE_VIEW_DESC d3d12NullTextureView() {
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = DXGI_FORMAT_R32_FLOAT;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    return srv;
}

D3D12BufferDescriptor d3d12BufferDescriptor(RenderDescriptorRangeType type, uint64_t gpuAddress, uint64_t size,
                                            const RenderBufferStructuredView* structuredView,
                                            RenderFormat formattedViewFormat) {
    D3D12BufferDescriptor result;
    D3D12_SHADER_RESOURCE_VIEW_DESC& srv = result.srv;
    D3D12_UNORDERED_ACCESS_VIEW_DESC& uav = result.uav;
    srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    const DXGI_FORMAT formatted = static_cast<DXGI_FORMAT>(toDXGIFormat(formattedViewFormat));
    const UINT formattedElements = static_cast<UINT>(size / RenderFormatSize(formattedViewFormat));
    const UINT stride = structuredView != nullptr ? structuredView->structureByteStride : 0;
    const UINT64 firstElement = structuredView != nullptr ? structuredView->firstElement : 0;
    const UINT structuredElements = stride != 0 ? static_cast<UINT>(size / stride) : 0;

    switch (type) {
        case RenderDescriptorRangeType::CONSTANT_BUFFER:
            result.kind = D3D12BufferDescriptor::Kind::CONSTANT_BUFFER;
            result.cbv.BufferLocation = gpuAddress;
            result.cbv.SizeInBytes = static_cast<UINT>((size + 255) / 256 * 256);
            break;
        case RenderDescriptorRangeType::FORMATTED_BUFFER:
            result.kind = D3D12BufferDescriptor::Kind::SHADER_RESOURCE;
            srv.Format = formatted;
            srv.Buffer.FirstElement = 0;
            srv.Buffer.NumElements = formattedElements;
            break;
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
            result.kind = D3D12BufferDescriptor::Kind::UNORDERED_ACCESS;
            uav.Format = formatted;
            uav.Buffer.FirstElement = 0;
            uav.Buffer.NumElements = formattedElements;
            break;
        case RenderDescriptorRangeType::STRUCTURED_BUFFER:
            result.kind = D3D12BufferDescriptor::Kind::SHADER_RESOURCE;
            srv.Format = DXGI_FORMAT_UNKNOWN;
            srv.Buffer.FirstElement = firstElement;
            srv.Buffer.NumElements = structuredElements;
            srv.Buffer.StructureByteStride = stride;
            break;
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
            result.kind = D3D12BufferDescriptor::Kind::UNORDERED_ACCESS;
            uav.Format = DXGI_FORMAT_UNKNOWN;
            uav.Buffer.FirstElement = firstElement;
            uav.Buffer.NumElements = structuredElements;
            uav.Buffer.StructureByteStride = stride;
            break;
        case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
            result.kind = D3D12BufferDescriptor::Kind::SHADER_RESOURCE;
            srv.Format = DXGI_FORMAT_R32_TYPELESS;
            srv.Buffer.NumElements = static_cast<UINT>(size / 4);
            srv.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
            break;
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
            result.kind = D3D12BufferDescriptor::Kind::UNORDERED_ACCESS;
            uav.Format = DXGI_FORMAT_R32_TYPELESS;
            uav.Buffer.NumElements = static_cast<UINT>(size / 4);
            uav.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
            break;
        default:
            result.kind = D3D12BufferDescriptor::Kind::NONE;
            break;
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Root signature
// ---------------------------------------------------------------------------------------

namespace {

D3D12_DESCRIPTOR_RANGE_TYPE viewRangeType(RenderDescriptorRangeType type) {
    switch (type) {
        case RenderDescriptorRangeType::CONSTANT_BUFFER:
            return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
            return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
        default:
            return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    }
}

}  // namespace

D3D12RootSignatureLayout::D3D12RootSignatureLayout(const RenderPipelineLayoutDesc& desc) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        D3D12_ROOT_PARAMETER parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        parameter.Constants.ShaderRegister = range.binding;
        parameter.Constants.RegisterSpace = range.set;
        parameter.Constants.Num32BitValues = (range.size + 3) / 4;
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        parameters.push_back(parameter);
        pushConstantRanges.push_back(range);
    }

    // Two tables at most per set; their range storage must not move once referenced.
    tableRanges.reserve(size_t(desc.descriptorSetDescsCount) * 2);
    for (uint32_t g = 0; g < desc.descriptorSetDescsCount; g++) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[g];
        std::vector<D3D12_DESCRIPTOR_RANGE> viewRanges;
        std::vector<D3D12_DESCRIPTOR_RANGE> samplerRanges;
        uint32_t viewOffset = 0;
        uint32_t samplerOffset = 0;
        for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
            const RenderDescriptorRange& range = set.descriptorRanges[r];
            const bool unbounded = set.lastRangeIsBoundless && r + 1 == set.descriptorRangesCount;
            if (range.immutableSampler != nullptr) {
                for (uint32_t s = 0; s < range.count; s++) {
                    const auto* sampler = static_cast<const D3D12Sampler*>(range.immutableSampler[s]);
                    staticSamplers.push_back(d3d12StaticSampler(*sampler, range.binding, g));
                }
                continue;
            }
            D3D12_DESCRIPTOR_RANGE d3dRange = {};
            d3dRange.NumDescriptors = unbounded ? UINT(-1) : range.count;
            d3dRange.BaseShaderRegister = range.binding;
            d3dRange.RegisterSpace = g;
            if (range.type == RenderDescriptorRangeType::SAMPLER) {
                d3dRange.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
                d3dRange.OffsetInDescriptorsFromTableStart = samplerOffset;
                samplerOffset += range.count;
                samplerRanges.push_back(d3dRange);
            } else {
                d3dRange.RangeType = viewRangeType(range.type);
                d3dRange.OffsetInDescriptorsFromTableStart = viewOffset;
                viewOffset += range.count;
                viewRanges.push_back(d3dRange);
            }
        }

        auto addTable = [this](std::vector<D3D12_DESCRIPTOR_RANGE>&& ranges) {
            tableRanges.push_back(std::move(ranges));
            const std::vector<D3D12_DESCRIPTOR_RANGE>& stored = tableRanges.back();
            D3D12_ROOT_PARAMETER parameter = {};
            parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            parameter.DescriptorTable.NumDescriptorRanges = static_cast<UINT>(stored.size());
            parameter.DescriptorTable.pDescriptorRanges = stored.data();
            parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
            parameters.push_back(parameter);
        };
        setViewRootIndices.push_back(static_cast<uint32_t>(parameters.size()));
        if (!viewRanges.empty()) {
            addTable(std::move(viewRanges));
        }
        setSamplerRootIndices.push_back(static_cast<uint32_t>(parameters.size()));
        if (!samplerRanges.empty()) {
            addTable(std::move(samplerRanges));
        }
    }

    for (uint32_t i = 0; i < desc.rootDescriptorDescsCount; i++) {
        const RenderRootDescriptorDesc& rootDescriptor = desc.rootDescriptorDescs[i];
        rootDescriptorRootIndicesAndTypes.emplace_back(static_cast<uint32_t>(parameters.size()), rootDescriptor.type);
        D3D12_ROOT_PARAMETER parameter = {};
        switch (rootDescriptor.type) {
            case RenderRootDescriptorType::CONSTANT_BUFFER:
                parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
                break;
            case RenderRootDescriptorType::SHADER_RESOURCE:
                parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_SRV;
                break;
            case RenderRootDescriptorType::UNORDERED_ACCESS:
                parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_UAV;
                break;
        }
        parameter.Descriptor.ShaderRegister = rootDescriptor.shaderRegister;
        parameter.Descriptor.RegisterSpace = rootDescriptor.registerSpace;
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        parameters.push_back(parameter);
    }

    if (desc.isLocal) {
        flags |= D3D12_ROOT_SIGNATURE_FLAG_LOCAL_ROOT_SIGNATURE;
    }
    if (desc.allowInputLayout) {
        flags |= D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    }
    setCount = desc.descriptorSetDescsCount;
    rootCount = static_cast<uint32_t>(parameters.size());
}

D3D12_ROOT_SIGNATURE_DESC D3D12RootSignatureLayout::rootSignatureDesc() const {
    D3D12_ROOT_SIGNATURE_DESC desc = {};
    desc.NumParameters = static_cast<UINT>(parameters.size());
    desc.pParameters = parameters.data();
    desc.NumStaticSamplers = static_cast<UINT>(staticSamplers.size());
    desc.pStaticSamplers = staticSamplers.data();
    desc.Flags = flags;
    return desc;
}

}  // namespace rhi
