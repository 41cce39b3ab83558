// Resource records, samplers, barriers, command-list arithmetic, pipeline-state records,
// adapter choice and ray-tracing records of the Direct3D 12 backend.
#include "rhi/d3d12.h"

#include "rhi/raytracing_layout.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace rhi {

// ---------------------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------------------

D3D12_RESOURCE_DESC d3d12BufferResourceDesc(const RenderBufferDesc& desc) {
    // D3D12 accepts only one shape for a buffer: a one-row, single-mip, single-sample resource
    // with unknown format and row-major layout, whose byte size goes in Width. Only Width and
    // Flags depend on desc; the other values are fixed and CreateCommittedResource fails if they
    // change.
    D3D12_RESOURCE_DESC resource = {};
    resource.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    resource.Alignment = 0;
    // Constant buffer views must cover a multiple of 256 bytes, so the resource is padded to let a
    // view span the whole buffer: a size of 100 becomes 256 and 300 becomes 512. Other buffers
    // keep their exact size.
    resource.Width = (desc.flags & RenderBufferFlag::CONSTANT) ? alignTo(desc.size, 256) : desc.size;
    resource.Height = 1;
    resource.DepthOrArraySize = 1;
    resource.MipLevels = 1;
    resource.Format = DXGI_FORMAT_UNKNOWN;
    resource.SampleDesc = {1, 0};
    resource.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // Acceleration structures and their scratch memory are written by the GPU through unordered
    // access, so D3D12 needs this flag on them even when the caller did not ask for
    // UNORDERED_ACCESS.
    const uint32_t unordered = RenderBufferFlag::ACCELERATION_STRUCTURE |
                               RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH | RenderBufferFlag::UNORDERED_ACCESS;
    resource.Flags = (desc.flags & unordered) ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : D3D12_RESOURCE_FLAG_NONE;
    return resource;
}

// The creation state is dictated partly by the heap: D3D12 requires GENERIC_READ for upload heaps
// and COPY_DEST for readback heaps. An acceleration structure must be created in its own state,
// because no later barrier can move a resource into it.
D3D12_RESOURCE_STATES d3d12BufferInitialState(const RenderBufferDesc& desc) {
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    if (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE) {
        state |= D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE;
    }
    if (desc.heapType == RenderHeapType::UPLOAD) {
        state |= D3D12_RESOURCE_STATE_GENERIC_READ;
    } else if (desc.heapType == RenderHeapType::READBACK) {
        state |= D3D12_RESOURCE_STATE_COPY_DEST;
    }
    return state;
}

D3D12_HEAP_TYPE d3d12HeapType(RenderHeapType heapType) {
    switch (heapType) {
        case RenderHeapType::UPLOAD: return D3D12_HEAP_TYPE_UPLOAD;
        case RenderHeapType::READBACK: return D3D12_HEAP_TYPE_READBACK;
        // GPU upload heaps (5) are newer than these headers.
        case RenderHeapType::GPU_UPLOAD: return static_cast<D3D12_HEAP_TYPE>(5);
        default: return D3D12_HEAP_TYPE_DEFAULT;
    }
}

D3D12_RESOURCE_DESC d3d12TextureResourceDesc(const RenderTextureDesc& desc) {
    D3D12_RESOURCE_DESC resource = {};
    switch (desc.dimension) {
        case RenderTextureDimension::TEXTURE_1D: resource.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE1D; break;
        case RenderTextureDimension::TEXTURE_2D: resource.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D; break;
        case RenderTextureDimension::TEXTURE_3D: resource.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D; break;
        // An unrecognised dimension is passed on as UNKNOWN, which leaves it to resource creation
        // to reject the description.
        default: resource.Dimension = D3D12_RESOURCE_DIMENSION_UNKNOWN; break;
    }
    resource.Alignment = 0;
    resource.Width = desc.width;
    resource.Height = desc.height;
    // D3D12 uses one 16-bit field for two meanings: depth slices for a 3D texture, array layers
    // for the rest. The arraySize of a 3D texture is therefore ignored, as is the depth of a 1D or
    // 2D one.
    resource.DepthOrArraySize =
        static_cast<UINT16>(desc.dimension == RenderTextureDimension::TEXTURE_3D ? desc.depth : desc.arraySize);
    resource.MipLevels = static_cast<UINT16>(desc.mipLevels);
    resource.Format = static_cast<DXGI_FORMAT>(toDXGIFormat(desc.format));
    resource.SampleDesc = {desc.multisampling.sampleCount, 0};
    // With UNKNOWN the driver is free to pick its own tiling; ROW_MAJOR forces linear rows and is
    // chosen only when the caller asks for it.
    resource.Layout = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR
                                                                                    : D3D12_TEXTURE_LAYOUT_UNKNOWN;
    resource.Flags = D3D12_RESOURCE_FLAG_NONE;
    // The flags are translated independently and combined. D3D12 does not allow depth-stencil
    // together with render-target or unordered access, so the caller has to keep DEPTH_TARGET
    // apart from the other two.
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) {
        resource.Flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    }
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) {
        resource.Flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    }
    if (desc.flags & RenderTextureFlag::UNORDERED_ACCESS) {
        resource.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    }
    return resource;
}

D3D12_CLEAR_VALUE d3d12ClearValue(const RenderClearValue& clearValue) {
    D3D12_CLEAR_VALUE value = {};
    value.Format = static_cast<DXGI_FORMAT>(toDXGIFormat(clearValue.format));
    // The copy below takes its length from the D3D12 side, so a difference in size between the two
    // color arrays would read or write out of bounds. The assertion turns that into a build error.
    static_assert(sizeof(value.Color) == sizeof(clearValue.color));
    std::memcpy(value.Color, clearValue.color, sizeof(value.Color));
    return value;
}

// ---------------------------------------------------------------------------------------
// Samplers and shaders
// ---------------------------------------------------------------------------------------

D3D12Sampler::D3D12Sampler(const RenderSamplerDesc& desc)
    : borderColor(desc.borderColor), shaderVisibility(desc.shaderVisibility) {
    uint32_t filter;
    // Anisotropic filtering replaces the three separate filters, so minFilter, magFilter and
    // mipmapMode are not read in this case.
    if (desc.anisotropyEnabled) {
        filter = D3D12_FILTER_ANISOTROPIC;
    } else {
        // A D3D12 filter is a bit field with one linear bit each for minification (0x10),
        // magnification (0x04) and mip selection (0x01). Linear min and mag with point mips gives
        // 0x14; all three linear give 0x15.
        filter = 0;
        filter |= desc.minFilter == RenderFilter::LINEAR ? 0x10u : 0u;
        filter |= desc.magFilter == RenderFilter::LINEAR ? 0x04u : 0u;
        filter |= desc.mipmapMode == RenderMipmapMode::LINEAR ? 0x01u : 0u;
    }
    // The comparison bit is added to whichever filter was chosen above: trilinear 0x15 becomes
    // 0x95, and anisotropic 0x55 becomes 0xD5.
    if (desc.comparisonEnabled) {
        filter |= 0x80u;
    }
    samplerDesc.Filter = static_cast<D3D12_FILTER>(filter);
    // Modes 2 to 5 are cast straight through, so the numbering of RenderTextureAddressMode must
    // stay equal to D3D12's in that range. Everything else, including an unset value, becomes 1,
    // which is WRAP.
    auto address = [](RenderTextureAddressMode mode) {
        const uint32_t value = static_cast<uint32_t>(mode);
        return static_cast<D3D12_TEXTURE_ADDRESS_MODE>(value >= 2 && value <= 5 ? value : 1);
    };
    samplerDesc.AddressU = address(desc.addressU);
    samplerDesc.AddressV = address(desc.addressV);
    samplerDesc.AddressW = address(desc.addressW);
    samplerDesc.MipLODBias = desc.mipLODBias;
    samplerDesc.MaxAnisotropy = desc.anisotropyEnabled ? desc.maxAnisotropy : 1;
    const uint32_t comparison = static_cast<uint32_t>(desc.comparisonFunc);
    // The function is used only when comparison is enabled and its value lies in 2 to 8. Otherwise
    // it is NEVER, which has no effect on a filter without the comparison bit.
    samplerDesc.ComparisonFunc = (desc.comparisonEnabled && comparison >= 2 && comparison <= 8)
                                     ? static_cast<D3D12_COMPARISON_FUNC>(comparison)
                                     : D3D12_COMPARISON_FUNC_NEVER;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float opaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Transparent black is the fallback, so a border color that is neither of the two opaque ones
    // ends up here.
    const float* border = black;
    if (desc.borderColor == RenderBorderColor::OPAQUE_BLACK) {
        border = opaqueBlack;
    } else if (desc.borderColor == RenderBorderColor::OPAQUE_WHITE) {
        border = white;
    }
    std::memcpy(samplerDesc.BorderColor, border, sizeof(samplerDesc.BorderColor));
    samplerDesc.MinLOD = desc.minLOD;
    samplerDesc.MaxLOD = desc.maxLOD;
}

// Turns an already translated sampler into one that can be baked into a root signature at the
// given register and space. The filter, addressing, comparison and LOD values are reused, so
// static and heap samplers built from the same RenderSamplerDesc behave alike.
D3D12_STATIC_SAMPLER_DESC d3d12StaticSampler(const D3D12Sampler& sampler, uint32_t shaderRegister,
                                             uint32_t registerSpace) {
    const D3D12_SAMPLER_DESC& desc = sampler.samplerDesc;
    D3D12_STATIC_SAMPLER_DESC result = {};
    result.Filter = desc.Filter;
    result.AddressU = desc.AddressU;
    result.AddressV = desc.AddressV;
    result.AddressW = desc.AddressW;
    result.MipLODBias = desc.MipLODBias;
    result.MaxAnisotropy = desc.MaxAnisotropy;
    result.ComparisonFunc = desc.ComparisonFunc;
    // A static sampler names its border color by an enum instead of four floats. That is why
    // D3D12Sampler keeps the original borderColor beside samplerDesc; it could not be read back
    // from the floats without comparing them.
    switch (sampler.borderColor) {
        case RenderBorderColor::OPAQUE_WHITE: result.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE; break;
        case RenderBorderColor::OPAQUE_BLACK: result.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK; break;
        default: result.BorderColor = D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK; break;
    }
    result.MinLOD = desc.MinLOD;
    result.MaxLOD = desc.MaxLOD;
    result.ShaderRegister = shaderRegister;
    result.RegisterSpace = registerSpace;
    // These visibility numbers do not follow D3D12's, so they cannot be cast: 2 means the vertex
    // stage here but the hull stage in D3D12_SHADER_VISIBILITY. A number without its own case
    // makes the sampler visible to all stages.
    switch (sampler.shaderVisibility) {
        case 2: result.ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX; break;
        case 3: result.ShaderVisibility = D3D12_SHADER_VISIBILITY_GEOMETRY; break;
        case 4: result.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL; break;
        default: result.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL; break;
    }
    return result;
}

// The code is taken as the range from data to data + size, so size counts bytes and data must be
// readable for that whole length. A null entry point name is replaced by an empty one.
D3D12Shader::D3D12Shader(const void* data, uint64_t size, const char* entryPointName, RenderShaderFormat format)
    : d3d12ByteCode(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
      entryPointName(entryPointName != nullptr ? entryPointName : ""),
      format(format) {}

// ---------------------------------------------------------------------------------------
// Barriers
// ---------------------------------------------------------------------------------------

D3D12_RESOURCE_STATES d3d12BufferBarrierState(uint32_t stages, uint32_t access, uint32_t bufferFlags) {
    // This test comes first because D3D12 keeps an acceleration structure in this one state for
    // its whole life. Stages and access are ignored for such buffers, and d3d12BufferBarrier then
    // sees equal states and emits a UAV barrier instead of a transition.
    if (bufferFlags & RenderBufferFlag::ACCELERATION_STRUCTURE) {
        return D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE;
    }
    // Both stages and access are compared for equality, not tested as bits. COPY combined with
    // another stage, or a copy that both reads and writes, falls through to the tests below.
    if (stages == RenderBarrierStage::COPY) {
        if (access == RenderBufferAccess::WRITE) {
            return D3D12_RESOURCE_STATE_COPY_DEST;
        }
        if (access == RenderBufferAccess::READ) {
            return D3D12_RESOURCE_STATE_COPY_SOURCE;
        }
    }
    // Here access is tested as a bit, so READ together with WRITE also counts. The stage no longer
    // matters: a write to an unordered-access buffer outside the pure copy cases gives this state.
    if ((bufferFlags & RenderBufferFlag::UNORDERED_ACCESS) && (access & RenderBufferAccess::WRITE)) {
        return D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
    }
    // A buffer read by both graphics and compute needs the two shader-resource states together,
    // since NON_PIXEL covers the compute and vertex stages and PIXEL covers only the pixel stage.
    if (stages == (RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE) &&
        access == RenderBufferAccess::READ) {
        return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    }
    if (stages == RenderBarrierStage::GRAPHICS && access == RenderBufferAccess::READ) {
        if (bufferFlags & (RenderBufferFlag::VERTEX | RenderBufferFlag::CONSTANT)) {
            return D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER;
        }
        if (bufferFlags & RenderBufferFlag::INDEX) {
            return D3D12_RESOURCE_STATE_INDEX_BUFFER;
        }
        return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    }
    // Combinations not matched above end in COMMON, for example a read by COMPUTE alone. D3D12
    // promotes a buffer implicitly from COMMON to the state of its first use in a command list.
    return D3D12_RESOURCE_STATE_COMMON;
}

D3D12_RESOURCE_STATES d3d12TextureBarrierState(RenderTextureLayout layout, uint32_t stages, uint32_t textureFlags) {
    switch (layout) {
        case RenderTextureLayout::GENERAL:
            // GENERAL maps to unordered access only for a texture created with that flag, since
            // D3D12 refuses the state for a resource that lacks it.
            return (textureFlags & RenderTextureFlag::UNORDERED_ACCESS) ? D3D12_RESOURCE_STATE_UNORDERED_ACCESS
                                                                        : D3D12_RESOURCE_STATE_COMMON;
        case RenderTextureLayout::SHADER_READ:
            if (stages == RenderBarrierStage::GRAPHICS) {
                return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
            }
            if (stages == RenderBarrierStage::COMPUTE) {
                return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
            }
            // Reached when stages is neither exactly GRAPHICS nor exactly COMPUTE, for instance
            // both at once; the texture is then readable from every shader stage.
            return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
        case RenderTextureLayout::COLOR_WRITE: return D3D12_RESOURCE_STATE_RENDER_TARGET;
        case RenderTextureLayout::DEPTH_WRITE: return D3D12_RESOURCE_STATE_DEPTH_WRITE;
        case RenderTextureLayout::DEPTH_READ:
            // Read-only states may be combined, so the texture can serve as a read-only depth
            // buffer and be sampled by shaders at the same time without another barrier.
            return D3D12_RESOURCE_STATE_DEPTH_READ | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                   D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        case RenderTextureLayout::COPY_SOURCE: return D3D12_RESOURCE_STATE_COPY_SOURCE;
        case RenderTextureLayout::COPY_DEST: return D3D12_RESOURCE_STATE_COPY_DEST;
        case RenderTextureLayout::RESOLVE_SOURCE: return D3D12_RESOURCE_STATE_RESOLVE_SOURCE;
        case RenderTextureLayout::RESOLVE_DEST: return D3D12_RESOURCE_STATE_RESOLVE_DEST;
        default: return D3D12_RESOURCE_STATE_COMMON;
    }
}

namespace {

// Appends at most one barrier. Differing states give a transition. Equal states give a UAV barrier
// if the resource allows unordered access, and nothing otherwise, because D3D12 rejects a
// transition whose before and after states match.
void appendBarrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                   bool unorderedAccess, std::vector<D3D12_RESOURCE_BARRIER>& barriers) {
    D3D12_RESOURCE_BARRIER barrier = {};
    if (before == after) {
        if (!unorderedAccess) {
            return;
        }
        // Staying in the same state does not order one dispatch's writes before the next one's
        // reads. The UAV barrier does, which is also how an acceleration structure build is
        // finished before it is traced or used by another build.
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        barrier.UAV.pResource = resource;
    } else {
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = resource;
        // The transition covers every mip and layer, which matches the tracking structures: they
        // hold a single state for the whole resource, not one per subresource.
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barrier.Transition.StateBefore = before;
        barrier.Transition.StateAfter = after;
    }
    barriers.push_back(barrier);
}

}  // namespace

// Works out the new state, appends the barrier from the tracked state to it, and then records it
// as the tracked state. Calls must follow the order in which the commands are recorded, because
// each call's StateBefore is what the previous call stored.
void d3d12BufferBarrier(RenderCommandListType queueType, uint32_t stages, uint32_t access,
                        D3D12BufferTracking& buffer, std::vector<D3D12_RESOURCE_BARRIER>& barriers) {
    const D3D12_RESOURCE_STATES state = d3d12BufferBarrierState(stages, access, buffer.flags);
    // On a COPY list no barrier is appended, yet the tracked state is still updated below, so the
    // next call on another queue type starts from the state stored here.
    if (queueType != RenderCommandListType::COPY) {
        const bool unordered =
            (buffer.flags & (RenderBufferFlag::ACCELERATION_STRUCTURE | RenderBufferFlag::UNORDERED_ACCESS)) != 0;
        appendBarrier(buffer.resource, buffer.state, state, unordered, barriers);
    }
    buffer.state = state;
}

// Follows the same steps as d3d12BufferBarrier, with the state derived from the layout. The layout
// is stored too, because the state alone cannot tell it apart: GENERAL without unordered access
// and an unlisted layout both give COMMON.
void d3d12TextureBarrier(RenderCommandListType queueType, uint32_t stages, RenderTextureLayout layout,
                         D3D12TextureTracking& texture, std::vector<D3D12_RESOURCE_BARRIER>& barriers) {
    const D3D12_RESOURCE_STATES state = d3d12TextureBarrierState(layout, stages, texture.flags);
    if (queueType != RenderCommandListType::COPY) {
        const bool unordered = (texture.flags & RenderTextureFlag::UNORDERED_ACCESS) != 0;
        appendBarrier(texture.resource, texture.state, state, unordered, barriers);
    }
    texture.state = state;
    texture.layout = layout;
}

// ---------------------------------------------------------------------------------------
// Command-list arithmetic
// ---------------------------------------------------------------------------------------

uint32_t d3d12SubresourceIndex(uint32_t mipLevel, uint32_t arrayIndex, uint32_t mipLevels) {
    // D3D12 numbers all mips of layer 0 first, then those of layer 1, and so on. In a texture with
    // 10 mips, mip 2 of layer 3 is 2 + 3 * 10 = 32. mipLevels must be the count of the whole
    // texture, not of a view.
    return mipLevel + arrayIndex * mipLevels;
}

D3D12_PLACED_SUBRESOURCE_FOOTPRINT d3d12PlacedFootprint(const RenderTextureCopyLocation& location) {
    const auto& footprint = location.placedFootprint;
    const bool blockCompressed = RenderFormatIsBlockCompressed(footprint.format);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT result = {};
    result.Offset = footprint.offset;
    result.Footprint.Format = static_cast<DXGI_FORMAT>(toDXGIFormat(footprint.format));
    // Block-compressed data exists only in whole 4x4 blocks, so the extent is rounded up to a
    // multiple of 4: a width of 5 becomes 8, and a 1x1 mip becomes 4x4.
    result.Footprint.Width = blockCompressed ? (footprint.width + 3) / 4 * 4 : footprint.width;
    result.Footprint.Height = blockCompressed ? (footprint.height + 3) / 4 * 4 : footprint.height;
    result.Footprint.Depth = footprint.depth;
    const uint32_t size = RenderFormatSize(footprint.format);
    // For compressed formats the size is used per block, for others per texel. With 8-byte blocks,
    // a rowWidth of 256 gives 64 blocks and a pitch of 512 bytes. D3D12 wants the pitch to be a
    // multiple of 256; nothing is rounded to that here, so rowWidth has to be chosen accordingly.
    result.Footprint.RowPitch = blockCompressed ? size * ((footprint.rowWidth + 3) / 4) : size * footprint.rowWidth;
    return result;
}

D3D12_RESOLVE_MODE d3d12ResolveMode(RenderResolveMode mode) {
    switch (mode) {
        case RenderResolveMode::MIN: return D3D12_RESOLVE_MODE_MIN;
        case RenderResolveMode::MAX: return D3D12_RESOLVE_MODE_MAX;
        default: return D3D12_RESOLVE_MODE_AVERAGE;
    }
}

// Finds the stride for one vertex buffer view by slot number, not by array position: with
// startSlot 2 and viewIndex 1 it looks for the entry whose index is 3. viewCount is also the
// number of inputSlots entries searched, so the array must hold at least that many. Without a
// match the stride is 0.
uint32_t d3d12VertexStride(uint32_t startSlot, uint32_t viewIndex, const RenderInputSlot* inputSlots,
                           uint32_t viewCount) {
    for (uint32_t j = 0; j < viewCount; j++) {
        if (inputSlots[j].index == startSlot + viewIndex) {
            return inputSlots[j].stride;
        }
    }
    return 0;
}

// Root constants are counted in 32-bit values, so bytes are rounded up: 16 bytes give 4 values and
// 10 give 3. A size of 0 stands for the whole range and uses rangeSize.
uint32_t d3d12PushConstantValueCount(uint32_t size, uint32_t rangeSize) {
    return ((size != 0 ? size : rangeSize) + 3) / 4;
}

// Converts a byte offset into the 32-bit units that root constant calls expect; an offset of 8
// gives 2.
uint32_t d3d12PushConstantDestOffset(uint32_t offset) {
    return (offset + 3) / 4;
}

D3D12_DISPATCH_RAYS_DESC d3d12DispatchRaysDesc(uint64_t tableAddress, const RenderShaderBindingGroupsInfo& groups,
                                               uint32_t width, uint32_t height, uint32_t depth) {
    // An empty group gets address 0, which D3D12 reads as no table. Otherwise the start is table +
    // offset + startIndex * stride: a table at 0x10000 with offset 128, startIndex 2 and stride 64
    // starts at 0x10100. The multiplication is widened to 64 bits first so that it cannot wrap.
    auto start = [tableAddress](const RenderShaderBindingGroupInfo& group) -> uint64_t {
        return group.size == 0 ? 0 : tableAddress + group.offset + uint64_t(group.startIndex) * group.stride;
    };
    D3D12_DISPATCH_RAYS_DESC desc = {};
    // A dispatch runs exactly one ray generation record, so this range has a size but no stride;
    // startIndex selects which record that is.
    desc.RayGenerationShaderRecord = {start(groups.rayGen), groups.rayGen.size};
    desc.MissShaderTable = {start(groups.miss), groups.miss.size, groups.miss.stride};
    desc.HitGroupTable = {start(groups.hitGroup), groups.hitGroup.size, groups.hitGroup.stride};
    desc.CallableShaderTable = {start(groups.callable), groups.callable.size, groups.callable.stride};
    desc.Width = width;
    desc.Height = height;
    desc.Depth = depth;
    return desc;
}

// The interval is 1 only when vsync is on and present wait is off; in the three other combinations
// Present is told not to wait for a vertical blank.
uint32_t d3d12PresentSyncInterval(bool vsyncEnabled, bool presentWaitEnabled) {
    return (vsyncEnabled && !presentWaitEnabled) ? 1 : 0;
}

// DXGI accepts the tearing flag only with a sync interval of 0. Requiring vsync to be off
// guarantees this, since d3d12PresentSyncInterval returns 0 in that case.
uint32_t d3d12PresentFlags(bool vsyncEnabled, bool tearingAllowed) {
    // DXGI_PRESENT_ALLOW_TEARING
    return (!vsyncEnabled && tearingAllowed) ? 0x200u : 0u;
}

// Dividing in floating point first avoids the overflow that ticks * 1000000000 would hit in 64
// bits above about 18 billion ticks. For example, 1000000 ticks at 2000000 per second are 0.5 s,
// or 500000000 ns. The result is truncated, and frequency must not be zero.
uint64_t d3d12TimestampToNanoseconds(uint64_t ticks, uint64_t frequency) {
    return static_cast<uint64_t>(double(ticks) / double(frequency) * 1000000000.0);
}

// ---------------------------------------------------------------------------------------
// Pipelines
// ---------------------------------------------------------------------------------------

D3D12_BLEND d3d12Blend(RenderBlend blend) {
    switch (blend) {
        case RenderBlend::ONE: return D3D12_BLEND_ONE;
        case RenderBlend::SRC_COLOR: return D3D12_BLEND_SRC_COLOR;
        case RenderBlend::INV_SRC_COLOR: return D3D12_BLEND_INV_SRC_COLOR;
        case RenderBlend::SRC_ALPHA: return D3D12_BLEND_SRC_ALPHA;
        case RenderBlend::INV_SRC_ALPHA: return D3D12_BLEND_INV_SRC_ALPHA;
        case RenderBlend::DEST_ALPHA: return D3D12_BLEND_DEST_ALPHA;
        case RenderBlend::INV_DEST_ALPHA: return D3D12_BLEND_INV_DEST_ALPHA;
        case RenderBlend::DEST_COLOR: return D3D12_BLEND_DEST_COLOR;
        case RenderBlend::INV_DEST_COLOR: return D3D12_BLEND_INV_DEST_COLOR;
        case RenderBlend::SRC_ALPHA_SAT: return D3D12_BLEND_SRC_ALPHA_SAT;
        case RenderBlend::BLEND_FACTOR: return D3D12_BLEND_BLEND_FACTOR;
        case RenderBlend::INV_BLEND_FACTOR: return D3D12_BLEND_INV_BLEND_FACTOR;
        case RenderBlend::SRC1_COLOR: return D3D12_BLEND_SRC1_COLOR;
        case RenderBlend::INV_SRC1_COLOR: return D3D12_BLEND_INV_SRC1_COLOR;
        case RenderBlend::SRC1_ALPHA: return D3D12_BLEND_SRC1_ALPHA;
        case RenderBlend::INV_SRC1_ALPHA: return D3D12_BLEND_INV_SRC1_ALPHA;
        // ZERO has no case of its own: it arrives here along with any value not listed above.
        default: return D3D12_BLEND_ZERO;
    }
}

// The pipeline state stores only this broad class, while the exact topology from d3d12Topology is
// set on the command list. The two must agree when drawing, so strips and lists of the same
// primitive share a class here.
D3D12_PRIMITIVE_TOPOLOGY_TYPE d3d12TopologyType(RenderPrimitiveTopology topology) {
    switch (topology) {
        case RenderPrimitiveTopology::POINT_LIST: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
        case RenderPrimitiveTopology::LINE_LIST:
        case RenderPrimitiveTopology::LINE_STRIP: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
        case RenderPrimitiveTopology::TRIANGLE_LIST:
        case RenderPrimitiveTopology::TRIANGLE_STRIP:
        case RenderPrimitiveTopology::TRIANGLE_FAN: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        default: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
    }
}

D3D_PRIMITIVE_TOPOLOGY d3d12Topology(RenderPrimitiveTopology topology) {
    const uint32_t value = static_cast<uint32_t>(topology);
    // Values 1 to 5 share D3D's numbering, from point list to triangle strip, and are cast
    // directly. Anything outside that range becomes UNDEFINED.
    return (value >= 1 && value <= 5) ? static_cast<D3D_PRIMITIVE_TOPOLOGY>(value) : D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
}

// Fills the fixed-function part of the pipeline; the root signature and shader bytecode stay
// zeroed. The result points into inputElements, and its elements point at the semantic names of
// desc, so both must stay alive and unchanged until the pipeline has been created.
D3D12_GRAPHICS_PIPELINE_STATE_DESC d3d12GraphicsPipelineStateDesc(const RenderGraphicsPipelineDesc& desc,
                                                                  std::vector<D3D12_INPUT_ELEMENT_DESC>& inputElements) {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pso = {};
    pso.BlendState.AlphaToCoverageEnable = desc.alphaToCoverageEnabled;
    // Without this D3D12 would apply the blend settings of target 0 to every target and ignore the
    // other entries filled in below.
    pso.BlendState.IndependentBlendEnable = TRUE;
    // The clamp keeps the loop inside the fixed-size target arrays. The clamped count is also what
    // NumRenderTargets receives, so the pipeline never announces a target whose format was not
    // filled in.
    const uint32_t targetCount = std::min(desc.renderTargetCount, kMaxRenderTargets);
    for (uint32_t i = 0; i < targetCount; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        D3D12_RENDER_TARGET_BLEND_DESC& target = pso.BlendState.RenderTarget[i];
        target.BlendEnable = blend.blendEnabled;
        target.LogicOpEnable = desc.logicOpEnabled;
        target.SrcBlend = d3d12Blend(blend.srcBlend);
        target.DestBlend = d3d12Blend(blend.dstBlend);
        target.SrcBlendAlpha = d3d12Blend(blend.srcBlendAlpha);
        target.DestBlendAlpha = d3d12Blend(blend.dstBlendAlpha);
        auto op = [](RenderBlendOperation operation) {
            const uint32_t value = static_cast<uint32_t>(operation);
            // Operations 2 to 5 match D3D12's numbers, SUBTRACT to MAX; all others become 1, which
            // is ADD.
            return static_cast<D3D12_BLEND_OP>(value >= 2 && value <= 5 ? value : 1);
        };
        target.BlendOp = op(blend.blendOp);
        target.BlendOpAlpha = op(blend.blendOpAlpha);
        const uint32_t logic = static_cast<uint32_t>(desc.logicOp);
        // D3D12 numbers its logic operations from 0 and this enum from 1, hence the subtraction: 2
        // becomes 1 (SET) and 16 becomes 15 (OR_INVERTED). A value of 1 or one out of range gives
        // 0, which is CLEAR.
        target.LogicOp = static_cast<D3D12_LOGIC_OP>(logic >= 2 && logic <= 16 ? logic - 1 : 0);
        target.RenderTargetWriteMask = blend.renderTargetWriteMask;
        pso.RTVFormats[i] = static_cast<DXGI_FORMAT>(toDXGIFormat(desc.renderTargetFormat[i]));
    }
    // The zero left by the initialisation would mask out every sample and nothing would be drawn.
    pso.SampleMask = 0xFFFFFFFFu;

    pso.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // Unlike the enums around it, the cull mode is cast without a range check, so the values of
    // desc.cullMode have to equal those of D3D12_CULL_MODE.
    pso.RasterizerState.CullMode = static_cast<D3D12_CULL_MODE>(desc.cullMode);
    pso.RasterizerState.FrontCounterClockwise = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE;
    pso.RasterizerState.DepthBias = desc.depthBias;
    pso.RasterizerState.DepthBiasClamp = desc.depthBiasClamp;
    pso.RasterizerState.SlopeScaledDepthBias = desc.slopeScaledDepthBias;
    pso.RasterizerState.DepthClipEnable = desc.depthClipEnabled;

    auto comparison = [](RenderComparisonFunction function) {
        const uint32_t value = static_cast<uint32_t>(function);
        // An unset or out-of-range function becomes 1, NEVER, because 0 is not valid in
        // D3D12_COMPARISON_FUNC. A depth test enabled without a function therefore rejects every
        // pixel.
        return static_cast<D3D12_COMPARISON_FUNC>(value >= 2 && value <= 8 ? value : 1);
    };
    auto stencilOp = [](RenderStencilOp op) {
        const uint32_t value = static_cast<uint32_t>(op);
        // The same scheme as for comparisons, with 1, KEEP, as the fallback, so an unset operation
        // leaves the stencil value unchanged.
        return static_cast<D3D12_STENCIL_OP>(value >= 2 && value <= 8 ? value : 1);
    };
    auto face = [&](const RenderStencilOpDesc& stencil) {
        D3D12_DEPTH_STENCILOP_DESC result = {};
        result.StencilFailOp = stencilOp(stencil.failOp);
        result.StencilDepthFailOp = stencilOp(stencil.depthFailOp);
        result.StencilPassOp = stencilOp(stencil.passOp);
        result.StencilFunc = comparison(stencil.compareFunction);
        return result;
    };
    pso.DepthStencilState.DepthEnable = desc.depthEnabled;
    pso.DepthStencilState.DepthWriteMask =
        desc.depthWriteEnabled ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    pso.DepthStencilState.DepthFunc = comparison(desc.depthFunction);
    pso.DepthStencilState.StencilEnable = desc.stencilEnabled;
    pso.DepthStencilState.StencilReadMask = static_cast<UINT8>(desc.stencilReadMask);
    pso.DepthStencilState.StencilWriteMask = static_cast<UINT8>(desc.stencilWriteMask);
    pso.DepthStencilState.FrontFace = face(desc.stencilFrontFace);
    pso.DepthStencilState.BackFace = face(desc.stencilBackFace);

    // The vector may come from an earlier call; stale elements would otherwise become part of this
    // input layout.
    inputElements.clear();
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        // The step rate is declared on the slot, not on the element, so each element looks up its
        // slot by number. An element whose slot is not listed counts as per-vertex.
        bool perInstance = false;
        for (uint32_t s = 0; s < desc.inputSlotsCount; s++) {
            if (desc.inputSlots[s].index == element.slotIndex) {
                perInstance = desc.inputSlots[s].classification == RenderInputSlotClassification::PER_INSTANCE_DATA;
                break;
            }
        }
        D3D12_INPUT_ELEMENT_DESC d3dElement = {};
        d3dElement.SemanticName = element.semanticName;
        d3dElement.SemanticIndex = element.semanticIndex;
        d3dElement.Format = static_cast<DXGI_FORMAT>(toDXGIFormat(element.format));
        d3dElement.InputSlot = element.slotIndex;
        d3dElement.AlignedByteOffset = element.alignedByteOffset;
        d3dElement.InputSlotClass =
            perInstance ? D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA : D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        // D3D12 requires a rate of 0 for per-vertex data; 1 moves to the next record after every
        // instance.
        d3dElement.InstanceDataStepRate = perInstance ? 1 : 0;
        inputElements.push_back(d3dElement);
    }
    pso.InputLayout.NumElements = static_cast<UINT>(inputElements.size());
    // The pointer is taken only after the loop, because push_back may move the vector's storage
    // while it grows.
    pso.InputLayout.pInputElementDescs = inputElements.data();

    pso.PrimitiveTopologyType = d3d12TopologyType(desc.primitiveTopology);
    const bool strip = desc.primitiveTopology == RenderPrimitiveTopology::LINE_STRIP ||
                       desc.primitiveTopology == RenderPrimitiveTopology::TRIANGLE_STRIP;
    // The cut value restarts a strip when an index equals 0xFFFF. For lists it is disabled, so
    // that index is an ordinary vertex number.
    pso.IBStripCutValue =
        strip ? D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF : D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;

    pso.NumRenderTargets = targetCount;
    DXGI_FORMAT depthFormat = static_cast<DXGI_FORMAT>(toDXGIFormat(desc.depthTargetFormat));
    // A depth-stencil view cannot have a typeless format. A texture that is typeless so it can
    // also be sampled is therefore given the matching typed depth format here.
    if (depthFormat == DXGI_FORMAT_R32G8X24_TYPELESS) {
        depthFormat = DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
    }
    pso.DSVFormat = depthFormat;
    pso.SampleDesc = {desc.multisampling.sampleCount, 0};
    pso.NodeMask = 0;
    return pso;
}

// ---------------------------------------------------------------------------------------
// Adapters
// ---------------------------------------------------------------------------------------

int chooseD3D12Adapter(const std::vector<D3D12AdapterCandidate>& candidates, const std::string& preferredName) {
    // A result of -1 means that no adapter qualified, which includes an empty list. Otherwise the
    // result is an index into candidates.
    int taken = -1;
    for (size_t i = 0; i < candidates.size(); i++) {
        const D3D12AdapterCandidate& candidate = candidates[i];
        // Tested before the name, so a preferred adapter that is remote, software or unusable is
        // passed over and the choice falls back to video memory.
        if (candidate.remoteOrSoftware || !candidate.usable) {
            continue;
        }
        const bool preferred = candidate.name == preferredName;
        // Checking taken first keeps candidates[-1] from being read. The comparison is strict, so
        // on equal memory the earlier adapter wins. With 4, 8 and 2 GB listed, index 1 is chosen;
        // if the third one is preferred, index 2 is.
        if (taken < 0 || candidate.dedicatedVideoMemory > candidates[taken].dedicatedVideoMemory || preferred) {
            taken = static_cast<int>(i);
        }
        // The adapter the user named stays taken: going on would hand it to any larger
        // adapter listed after it, and the choice would be lost.
        if (preferred) {
            break;
        }
    }
    return taken;
}

// ---------------------------------------------------------------------------------------
// Ray tracing
// ---------------------------------------------------------------------------------------

std::vector<std::string> d3d12RaytracingProgramNames(const RenderRaytracingPipelineDesc& desc) {
    // The set removes duplicates and returns the names in sorted order. Library symbols go in
    // before the hit groups are handled, so that the erasing below can find them.
    std::set<std::string> names;
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            names.insert(raytracingProgramName(library.symbols[s]));
        }
    }
    for (uint32_t h = 0; h < desc.hitGroupsCount; h++) {
        const RenderRaytracingPipelineHitGroup& hitGroup = desc.hitGroups[h];
        // Shaders inside a hit group have no table record of their own; only the group does. Its
        // name goes in and its members come out: symbols Gen, Hit and Miss with a group HG using
        // Hit give Gen, HG, Miss. Null members are shaders the group does not have.
        names.insert(hitGroup.hitGroupName);
        for (const char* member : {hitGroup.closestHitName, hitGroup.anyHitName, hitGroup.intersectionName}) {
            if (member != nullptr) {
                names.erase(member);
            }
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

void d3d12RaytracingGeometry(const RenderBottomLevelASMesh& mesh, uint64_t indexAddress, uint64_t vertexAddress,
                             D3D12_RAYTRACING_GEOMETRY_DESC& geometry) {
    geometry = {};
    geometry.Type = D3D12_RAYTRACING_GEOMETRY_TYPE_TRIANGLES;
    // Without this flag the hardware may call the any-hit shader more than once for the same
    // triangle, which would break shaders that count or blend hits.
    geometry.Flags = D3D12_RAYTRACING_GEOMETRY_FLAG_NO_DUPLICATE_ANYHIT_INVOCATION;
    if (mesh.isOpaque) {
        // Marks the geometry as opaque, so by default traversal skips the any-hit shader for it.
        geometry.Flags |= D3D12_RAYTRACING_GEOMETRY_FLAG_OPAQUE;
    }
    // A null transform address means that the vertices are used as they are.
    geometry.Triangles.Transform3x4 = 0;
    geometry.Triangles.IndexFormat = static_cast<DXGI_FORMAT>(toDXGIFormat(mesh.indexFormat));
    geometry.Triangles.VertexFormat = static_cast<DXGI_FORMAT>(toDXGIFormat(mesh.vertexFormat));
    geometry.Triangles.IndexCount = mesh.indexCount;
    geometry.Triangles.VertexCount = mesh.vertexCount;
    // The caller's address is used only when the mesh really has the buffer, so indexAddress may
    // hold anything for a mesh without indices. D3D12 then also expects an index count of 0 and an
    // unknown index format.
    geometry.Triangles.IndexBuffer = mesh.indexBuffer.ref != nullptr ? indexAddress : 0;
    geometry.Triangles.VertexBuffer.StartAddress = mesh.vertexBuffer.ref != nullptr ? vertexAddress : 0;
    geometry.Triangles.VertexBuffer.StrideInBytes = mesh.vertexStride;
}

uint32_t d3d12ShaderBindingStride(uint32_t rootParameterCount) {
    // A record is the 32-byte shader identifier followed by one 8-byte descriptor table handle per
    // root parameter. Three parameters need 56 bytes and give 64; five need 72 and give 128.
    // Shader tables must start on a 64-byte boundary, and with this stride any record can be the
    // start of a table.
    return static_cast<uint32_t>(alignTo(D3D12_SHADER_IDENTIFIER_SIZE_IN_BYTES + 8ull * rootParameterCount, 64));
}

// Builds the handles that follow the shader identifier in a record, one per root parameter and in
// root order, which is the layout d3d12ShaderBindingStride reserves room for. Parameters that no
// set fills stay 0.
std::vector<uint64_t> d3d12LocalRootArguments(const D3D12RootSignatureLayout& layout,
                                              const D3D12DescriptorSetAllocation* const* sets, uint32_t setCount) {
    std::vector<uint64_t> handles(layout.rootCount, 0);
    // Stops at the shorter of the two counts, so passing fewer sets than the layout declares
    // leaves the remaining handles at 0.
    for (uint32_t i = 0; i < layout.setCount && i < setCount; i++) {
        const D3D12DescriptorSetAllocation* set = sets[i];
        if (set == nullptr) {
            continue;
        }
        // A set can own a view table, a sampler table or both, each with its own root index. Empty
        // ranges are skipped, and the bounds check keeps an index outside the root parameters from
        // writing past the vector.
        if (set->viewCount > 0 && layout.setViewRootIndices[i] < handles.size()) {
            handles[layout.setViewRootIndices[i]] = set->viewAllocator->getGPUHandleAt(set->viewOffset).ptr;
        }
        if (set->samplerCount > 0 && layout.setSamplerRootIndices[i] < handles.size()) {
            handles[layout.setSamplerRootIndices[i]] = set->samplerAllocator->getGPUHandleAt(set->samplerOffset).ptr;
        }
    }
    return handles;
}

uint64_t d3d12InstancesBufferSize(uint32_t instanceCount) {
    // The product is formed in 64 bits so that large instance counts cannot wrap. It is then
    // rounded up to 256: with 64-byte records, 5 instances take 320 bytes and reserve 512.
    return alignTo(uint64_t(kRaytracingInstanceRecordSize) * instanceCount, 256);
}

}  // namespace rhi
