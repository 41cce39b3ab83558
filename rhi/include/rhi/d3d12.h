// The backend-neutral logic of the Direct3D 12 backend: everything that turns the
// interface's descriptions into Direct3D 12 records and decisions without calling the
// Direct3D 12 runtime. The records are the platform's own (the DirectX headers); the calls
// that create native objects exist only on Windows and are not part of this build.
// Only the tests call what this header declares: the program never uses Direct3D 12.
#pragma once

#include "rhi/rhi.h"

#ifdef _WIN32
#include <d3d12.h>
#else
#include <wsl/winadapter.h>
#include <directx/d3d12.h>
#endif

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace rhi {

constexpr uint32_t kD3D12AllocationFailed = 0xFFFFFFFFu;
constexpr uint32_t kD3D12ViewHeapSize = 65536;
constexpr uint32_t kD3D12SamplerHeapSize = 1024;
constexpr uint32_t kD3D12TargetHeapSize = 16384;

// ---------------------------------------------------------------------------------------
// Descriptor heaps
// ---------------------------------------------------------------------------------------

// Hands out contiguous ranges of one descriptor heap: best fit over the free blocks, with
// touching blocks merged on release. Thread-safe.
struct D3D12DescriptorHeapAllocator {
    struct FreeBlock;
    using OffsetMap = std::map<uint32_t, FreeBlock>;
    using SizeMap = std::multimap<uint32_t, OffsetMap::iterator>;
    struct FreeBlock {
        uint32_t count = 0;
        SizeMap::iterator sizeEntry;
    };

    ID3D12DescriptorHeap* heap = nullptr;
    uint32_t heapSize = 0;
    uint32_t freeSize = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE cpuDescriptorHandle = {};
    D3D12_GPU_DESCRIPTOR_HANDLE gpuDescriptorHandle = {};
    uint32_t descriptorHandleIncrement = 0;
    OffsetMap freeBlocksByOffset;
    SizeMap freeBlocksBySize;
    mutable std::mutex mutex;

    // An allocator over a heap of `size` descriptors whose handles start at the given
    // addresses (the device fills them in from the heap it creates).
    D3D12DescriptorHeapAllocator(uint32_t size, uint32_t handleIncrement, D3D12_CPU_DESCRIPTOR_HANDLE cpuStart = {},
                                 D3D12_GPU_DESCRIPTOR_HANDLE gpuStart = {});
    D3D12DescriptorHeapAllocator(const D3D12DescriptorHeapAllocator&) = delete;
    D3D12DescriptorHeapAllocator& operator=(const D3D12DescriptorHeapAllocator&) = delete;

    // Offset of a block of `count` slots, or kD3D12AllocationFailed.
    uint32_t allocate(uint32_t count);
    void free(uint32_t offset, uint32_t count);
    D3D12_CPU_DESCRIPTOR_HANDLE getCPUHandleAt(uint32_t index) const;
    D3D12_GPU_DESCRIPTOR_HANDLE getGPUHandleAt(uint32_t index) const;
    size_t freeBlockCount() const;

private:
    void addFreeBlock(uint32_t offset, uint32_t count);
};

// Where each descriptor of a set lives: samplers of ranges without immutable samplers in
// the sampler heap, everything else in the view heap, in flat-index order.
struct D3D12DescriptorSetLayout {
    std::vector<RenderDescriptorRangeType> descriptorTypes;
    std::vector<uint32_t> descriptorHeapIndices;
    // 1 where the descriptor lives in the sampler heap.
    std::vector<uint8_t> descriptorSamplerHeap;
    uint32_t viewCount = 0;
    uint32_t samplerCount = 0;
    uint32_t descriptorTypeMaxIndex = 0;

    explicit D3D12DescriptorSetLayout(const RenderDescriptorSetDesc& desc);

    struct Slot {
        RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
        bool samplerHeap = false;
        // Relative to the set's first slot in that heap.
        uint32_t index = 0;
    };
    // Indices past the last entry run on through the last (boundless) range.
    Slot resolve(uint32_t descriptorIndex) const;
};

bool isD3D12SamplerHeapRange(const RenderDescriptorRange& range);

// The heap ranges a descriptor set holds; released by the destructor.
struct D3D12DescriptorSetAllocation {
    D3D12DescriptorHeapAllocator* viewAllocator = nullptr;
    D3D12DescriptorHeapAllocator* samplerAllocator = nullptr;
    uint32_t viewOffset = kD3D12AllocationFailed;
    uint32_t viewCount = 0;
    uint32_t samplerOffset = kD3D12AllocationFailed;
    uint32_t samplerCount = 0;

    // Takes the ranges for the layout; prints "Allocator was unable to find free space for
    // the set." when a heap is full (the sampler range is then not tried).
    D3D12DescriptorSetAllocation(const D3D12DescriptorSetLayout& layout, D3D12DescriptorHeapAllocator* viewAllocator,
                                 D3D12DescriptorHeapAllocator* samplerAllocator);
    ~D3D12DescriptorSetAllocation();
    D3D12DescriptorSetAllocation(const D3D12DescriptorSetAllocation&) = delete;
    D3D12DescriptorSetAllocation& operator=(const D3D12DescriptorSetAllocation&) = delete;

    // Heap slot of a descriptor, or kD3D12AllocationFailed when its heap range is missing
    // (writes to such a set must not reach the heap: the slots belong to other sets).
    uint32_t heapSlot(const D3D12DescriptorSetLayout::Slot& slot) const;
};

// ---------------------------------------------------------------------------------------
// Resources, views and samplers
// ---------------------------------------------------------------------------------------

D3D12_RESOURCE_DESC d3d12BufferResourceDesc(const RenderBufferDesc& desc);
D3D12_RESOURCE_STATES d3d12BufferInitialState(const RenderBufferDesc& desc);
D3D12_HEAP_TYPE d3d12HeapType(RenderHeapType heapType);
D3D12_RESOURCE_DESC d3d12TextureResourceDesc(const RenderTextureDesc& desc);
D3D12_CLEAR_VALUE d3d12ClearValue(const RenderClearValue& clearValue);

// The view record of a texture view (no native object: descriptor writes read it).
struct D3D12TextureViewRecord {
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    uint32_t mipLevels = 0;
    uint32_t mipSlice = 0;
    uint32_t arraySize = 0;
    uint32_t arrayIndex = 0;
    uint32_t shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
};

D3D12TextureViewRecord d3d12TextureView(const RenderTextureDesc& texture, const RenderTextureViewDesc& view);
uint32_t d3d12ComponentMapping(const RenderComponentMapping& mapping);
D3D12_SHADER_RESOURCE_VIEW_DESC d3d12TextureShaderResourceView(const RenderTextureDesc& texture,
                                                              const D3D12TextureViewRecord& view);
D3D12_UNORDERED_ACCESS_VIEW_DESC d3d12TextureUnorderedAccessView(const RenderTextureDesc& texture,
                                                                const D3D12TextureViewRecord& view);
// The view a texture slot without a texture gets, so it reads zeros.
D3D12_SHADER_RESOURCE_VIEW_DESC d3d12NullTextureView();

// The descriptor a buffer slot of a given range type gets.
struct D3D12BufferDescriptor {
    enum class Kind { NONE, CONSTANT_BUFFER, SHADER_RESOURCE, UNORDERED_ACCESS };
    Kind kind = Kind::NONE;
    D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {};
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
};

D3D12BufferDescriptor d3d12BufferDescriptor(RenderDescriptorRangeType type, uint64_t gpuAddress, uint64_t size,
                                            const RenderBufferStructuredView* structuredView,
                                            RenderFormat formattedViewFormat);

// A sampler is a stored description on this backend.
struct D3D12Sampler : RenderSampler {
    D3D12_SAMPLER_DESC samplerDesc = {};
    RenderBorderColor borderColor = RenderBorderColor::TRANSPARENT_BLACK;
    uint32_t shaderVisibility = 0;

    explicit D3D12Sampler(const RenderSamplerDesc& desc);
};

D3D12_STATIC_SAMPLER_DESC d3d12StaticSampler(const D3D12Sampler& sampler, uint32_t shaderRegister,
                                             uint32_t registerSpace);

// A shader is a copy of its code on this backend.
struct D3D12Shader : RenderShader {
    std::vector<uint8_t> d3d12ByteCode;
    std::string entryPointName;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;

    D3D12Shader(const void* data, uint64_t size, const char* entryPointName, RenderShaderFormat format);
};

// ---------------------------------------------------------------------------------------
// Root signatures
// ---------------------------------------------------------------------------------------

// The root signature of a pipeline layout and the root-parameter numbers command lists
// bind with: push constants first, then each set's view and sampler tables, then the root
// descriptors.
struct D3D12RootSignatureLayout {
    std::vector<D3D12_ROOT_PARAMETER> parameters;
    std::vector<std::vector<D3D12_DESCRIPTOR_RANGE>> tableRanges;
    std::vector<D3D12_STATIC_SAMPLER_DESC> staticSamplers;
    D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    std::vector<RenderPushConstantRange> pushConstantRanges;
    std::vector<uint32_t> setViewRootIndices;
    std::vector<uint32_t> setSamplerRootIndices;
    std::vector<std::pair<uint32_t, RenderRootDescriptorType>> rootDescriptorRootIndicesAndTypes;
    uint32_t setCount = 0;
    uint32_t rootCount = 0;

    explicit D3D12RootSignatureLayout(const RenderPipelineLayoutDesc& desc);
    // The table parameters point into `tableRanges`: a copy would point into the original's
    // ranges, so there is none. A move takes the ranges' storage along, pointers and all.
    D3D12RootSignatureLayout(const D3D12RootSignatureLayout&) = delete;
    D3D12RootSignatureLayout& operator=(const D3D12RootSignatureLayout&) = delete;
    D3D12RootSignatureLayout(D3D12RootSignatureLayout&&) noexcept = default;
    D3D12RootSignatureLayout& operator=(D3D12RootSignatureLayout&&) noexcept = default;
    D3D12_ROOT_SIGNATURE_DESC rootSignatureDesc() const;
};

// ---------------------------------------------------------------------------------------
// Barriers and command-list arithmetic
// ---------------------------------------------------------------------------------------

D3D12_RESOURCE_STATES d3d12BufferBarrierState(uint32_t stages, uint32_t access, uint32_t bufferFlags);
D3D12_RESOURCE_STATES d3d12TextureBarrierState(RenderTextureLayout layout, uint32_t stages, uint32_t textureFlags);

struct D3D12BufferTracking {
    ID3D12Resource* resource = nullptr;
    uint32_t flags = 0;
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
};

struct D3D12TextureTracking {
    ID3D12Resource* resource = nullptr;
    uint32_t flags = 0;
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

// Moves a resource to its coming use: appends a transition (state change), a UAV barrier
// (same state, unordered-access resource) or nothing, and records the new state. A copy
// queue only records.
void d3d12BufferBarrier(RenderCommandListType queueType, uint32_t stages, uint32_t access,
                        D3D12BufferTracking& buffer, std::vector<D3D12_RESOURCE_BARRIER>& barriers);
void d3d12TextureBarrier(RenderCommandListType queueType, uint32_t stages, RenderTextureLayout layout,
                         D3D12TextureTracking& texture, std::vector<D3D12_RESOURCE_BARRIER>& barriers);

uint32_t d3d12SubresourceIndex(uint32_t mipLevel, uint32_t arrayIndex, uint32_t mipLevels);
D3D12_PLACED_SUBRESOURCE_FOOTPRINT d3d12PlacedFootprint(const RenderTextureCopyLocation& location);
D3D12_RESOLVE_MODE d3d12ResolveMode(RenderResolveMode mode);
// Stride of vertex view i: the first of the first viewCount input slots whose index is
// startSlot + i; 0 when there is none.
uint32_t d3d12VertexStride(uint32_t startSlot, uint32_t viewIndex, const RenderInputSlot* inputSlots,
                           uint32_t viewCount);
// Root constants of a push: value count and destination offset in 32-bit values.
uint32_t d3d12PushConstantValueCount(uint32_t size, uint32_t rangeSize);
uint32_t d3d12PushConstantDestOffset(uint32_t offset);
D3D12_DISPATCH_RAYS_DESC d3d12DispatchRaysDesc(uint64_t tableAddress, const RenderShaderBindingGroupsInfo& groups,
                                               uint32_t width, uint32_t height, uint32_t depth);

// Swap-chain presents: sync interval and flags.
uint32_t d3d12PresentSyncInterval(bool vsyncEnabled, bool presentWaitEnabled);
uint32_t d3d12PresentFlags(bool vsyncEnabled, bool tearingAllowed);

uint64_t d3d12TimestampToNanoseconds(uint64_t ticks, uint64_t frequency);

// ---------------------------------------------------------------------------------------
// Pipelines
// ---------------------------------------------------------------------------------------

D3D12_BLEND d3d12Blend(RenderBlend blend);
D3D12_PRIMITIVE_TOPOLOGY_TYPE d3d12TopologyType(RenderPrimitiveTopology topology);
D3D_PRIMITIVE_TOPOLOGY d3d12Topology(RenderPrimitiveTopology topology);

// The pipeline-state record of a graphics description; input elements are kept in
// `inputElements` (the record points at them). Root signature and shaders are the
// caller's.
D3D12_GRAPHICS_PIPELINE_STATE_DESC d3d12GraphicsPipelineStateDesc(const RenderGraphicsPipelineDesc& desc,
                                                                  std::vector<D3D12_INPUT_ELEMENT_DESC>& inputElements);

// ---------------------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------------------

struct D3D12AdapterCandidate {
    std::string name;
    uint64_t dedicatedVideoMemory = 0;
    bool remoteOrSoftware = false;
    // The device could be created at feature level 11_0 and answered the shader-model query.
    bool usable = true;
};

// Index of the adapter to take, or -1: the first usable hardware adapter, replaced by one
// with strictly more dedicated memory, and the preferred name ending the search.
int chooseD3D12Adapter(const std::vector<D3D12AdapterCandidate>& candidates, const std::string& preferredName);

// ---------------------------------------------------------------------------------------
// Ray tracing
// ---------------------------------------------------------------------------------------

// The program names of a pipeline: every symbol, then each hit group added and its shaders
// removed; in a stable order, each name once.
std::vector<std::string> d3d12RaytracingProgramNames(const RenderRaytracingPipelineDesc& desc);

void d3d12RaytracingGeometry(const RenderBottomLevelASMesh& mesh, uint64_t indexAddress, uint64_t vertexAddress,
                             D3D12_RAYTRACING_GEOMETRY_DESC& geometry);
uint32_t d3d12ShaderBindingStride(uint32_t rootParameterCount);
// The local root arguments of a shader binding table: for each set present, the GPU handle
// of its view range at its view-table root index and of its sampler range at its
// sampler-table root index; zero elsewhere.
std::vector<uint64_t> d3d12LocalRootArguments(const D3D12RootSignatureLayout& layout,
                                              const D3D12DescriptorSetAllocation* const* sets, uint32_t setCount);
uint64_t d3d12InstancesBufferSize(uint32_t instanceCount);

}  // namespace rhi
