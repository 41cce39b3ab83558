// The render hardware interface: the renderer's only way to the GPU.
//
// A set of abstract classes with a Vulkan implementation (and the backend-neutral
// logic of a Direct3D 12 one). Every type is a plain struct with public members;
// the abstract classes hold no data. A create operation returns an owning pointer;
// the new object keeps a plain pointer to its creator, which must outlive it.
//
// A failed native call is reported as one line on stderr ("<call> failed with error
// code 0x%X.\n") and leaves the object with a null native handle. Nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Declared but not defined, so that RenderWindow can be a pointer to it without pulling the SDL
// headers into each file that includes this one.
struct SDL_Window;

namespace rhi {

// ---------------------------------------------------------------------------------------
// Formats
// ---------------------------------------------------------------------------------------

enum class RenderFormat : uint32_t {
    // The numbers are private to this interface and are neither VkFormat nor DXGI values:
    // R8G8B8A8_UNORM is 20 here, 37 in Vulkan and 28 in DXGI. Pass a format through toVulkanFormat
    // or toDXGIFormat, never through a cast. UNKNOWN has to stay 0, because the zero-filled format
    // arrays in the pipeline description rely on it.
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS = 1,
    R32G32B32A32_FLOAT = 2,
    R32G32B32A32_UINT = 3,
    R32G32B32A32_SINT = 4,
    R32G32B32_TYPELESS = 5,
    R32G32B32_FLOAT = 6,
    R32G32B32_UINT = 7,
    R32G32B32_SINT = 8,
    R16G16B16A16_TYPELESS = 9,
    R16G16B16A16_FLOAT = 10,
    R16G16B16A16_UNORM = 11,
    R16G16B16A16_UINT = 12,
    R16G16B16A16_SNORM = 13,
    R16G16B16A16_SINT = 14,
    R32G32_TYPELESS = 15,
    R32G32_FLOAT = 16,
    R32G32_UINT = 17,
    R32G32_SINT = 18,
    R8G8B8A8_TYPELESS = 19,
    R8G8B8A8_UNORM = 20,
    R8G8B8A8_UINT = 21,
    R8G8B8A8_SNORM = 22,
    R8G8B8A8_SINT = 23,
    B8G8R8A8_UNORM = 24,
    R16G16_TYPELESS = 25,
    R16G16_FLOAT = 26,
    R16G16_UNORM = 27,
    R16G16_UINT = 28,
    R16G16_SNORM = 29,
    R16G16_SINT = 30,
    R32_TYPELESS = 31,
    D32_FLOAT = 32,
    D32_FLOAT_S8_UINT = 33,
    R32_FLOAT = 34,
    R32_UINT = 35,
    R32_SINT = 36,
    R8G8_TYPELESS = 37,
    R8G8_UNORM = 38,
    R8G8_UINT = 39,
    R8G8_SNORM = 40,
    R8G8_SINT = 41,
    R16_TYPELESS = 42,
    R16_FLOAT = 43,
    D16_UNORM = 44,
    R16_UNORM = 45,
    R16_UINT = 46,
    R16_SNORM = 47,
    R16_SINT = 48,
    R8_TYPELESS = 49,
    R8_UNORM = 50,
    R8_UINT = 51,
    R8_SNORM = 52,
    R8_SINT = 53,
    // The block-compressed formats form one unbroken run from 54 to 74. Their sizes are counted
    // per 4x4 block: BC1 and BC4 take 8 bytes a block and the others 16, so a 256x256 BC1 image is
    // 64 x 64 blocks, or 32768 bytes.
    BC1_TYPELESS = 54,
    BC1_UNORM = 55,
    BC1_UNORM_SRGB = 56,
    BC2_TYPELESS = 57,
    BC2_UNORM = 58,
    BC2_UNORM_SRGB = 59,
    BC3_TYPELESS = 60,
    BC3_UNORM = 61,
    BC3_UNORM_SRGB = 62,
    BC4_TYPELESS = 63,
    BC4_UNORM = 64,
    BC4_SNORM = 65,
    BC5_TYPELESS = 66,
    BC5_UNORM = 67,
    BC5_SNORM = 68,
    BC6H_TYPELESS = 69,
    BC6H_UF16 = 70,
    BC6H_SF16 = 71,
    BC7_TYPELESS = 72,
    BC7_UNORM = 73,
    BC7_UNORM_SRGB = 74,
};

// One more than the last enumerator (BC7_UNORM_SRGB = 74), so valid formats run from 0 to 74.
// Nothing ties it to the enum, so a format added at the end needs this count raised with it.
constexpr uint32_t kRenderFormatCount = 75;

// Vulkan format number (VkFormat) of a format; VK_FORMAT_UNDEFINED (0) for UNKNOWN and
// for values past the table.
uint32_t toVulkanFormat(RenderFormat format);
// DXGI format number; all ones (DXGI_FORMAT_FORCE_UINT) for values past the table.
// Only the tests call this: it serves Direct3D 12, which the program never uses.
uint32_t toDXGIFormat(RenderFormat format);
// Bytes per texel, or per 4x4 block for the block-compressed formats; 1 for UNKNOWN and
// for values past the table.
// Only the tests call this: it stays beside the other two format helpers.
uint32_t RenderFormatSize(RenderFormat format);
// True for the block-compressed formats (BC1 to BC7).
bool RenderFormatIsBlockCompressed(RenderFormat format);

// ---------------------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------------------

enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, DXIL = 1, SPIRV = 2 };

// The numbers agree with VkPhysicalDeviceType, where 0 stands for "other".
enum class RenderDeviceType : uint32_t { UNKNOWN = 0, INTEGRATED = 1, DISCRETE = 2, VIRTUAL = 3, CPU = 4 };

// The PCI vendor id; other ids are carried as they are.
namespace RenderDeviceVendor {
// An unscoped enum inside a namespace keeps the qualified name while converting freely to
// uint32_t, so a raw id from the driver can be compared with these constants without a cast. The
// flag sets below use the same form so that they combine with |.
enum : uint32_t { UNKNOWN = 0, AMD = 0x1002, NVIDIA = 0x10DE, INTEL = 0x8086 };
}

namespace RenderSampleCount {
// Each value is both the count itself and a single bit, so a set of supported counts fits in one
// mask: 0x7 means that 1, 2 and 4 samples are available. Test a count with &, not with ==.
enum : uint32_t {
    COUNT_1 = 0x1, COUNT_2 = 0x2, COUNT_4 = 0x4, COUNT_8 = 0x8,
    COUNT_16 = 0x10, COUNT_32 = 0x20, COUNT_64 = 0x40,
};
}
using RenderSampleCounts = uint32_t;

enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT = 1, COMPUTE = 2, COPY = 3 };

// RenderBufferDesc has helper functions for DEFAULT, UPLOAD and READBACK; a GPU_UPLOAD description
// has to be filled in field by field.
enum class RenderHeapType : uint32_t { UNKNOWN = 0, DEFAULT = 1, UPLOAD = 2, READBACK = 3, GPU_UPLOAD = 4 };

namespace RenderBufferFlag {
// One bit per use, combined with |. The three acceleration-structure bits cover different buffers:
// the storage of the finished structure, the geometry or instance data read by a build, and the
// working memory of a build. A vertex buffer that also feeds a build is 0x1 | 0x40 = 0x41.
enum : uint32_t {
    NONE = 0x0,
    VERTEX = 0x1,
    INDEX = 0x2,
    STORAGE = 0x4,
    CONSTANT = 0x8,
    FORMATTED = 0x10,
    ACCELERATION_STRUCTURE = 0x20,
    ACCELERATION_STRUCTURE_INPUT = 0x40,
    ACCELERATION_STRUCTURE_SCRATCH = 0x80,
    SHADER_BINDING_TABLE = 0x100,
    UNORDERED_ACCESS = 0x200,
};
}

enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3 };

enum class RenderTextureArrangement : uint32_t { UNKNOWN = 0, ROW_MAJOR = 1 };

namespace RenderTextureFlag {
// CUBE belongs to the texture as well as to the view, since Vulkan lets a cube view be made only
// over an image that was created cube-compatible. The flag doesn't add layers: a cube needs an
// arraySize of at least six.
enum : uint32_t {
    NONE = 0x0,
    RENDER_TARGET = 0x1,
    DEPTH_TARGET = 0x2,
    STORAGE = 0x4,
    UNORDERED_ACCESS = 0x8,
    CUBE = 0x10,
};
}

// TEXTURE_CUBE exists for views but not for textures: the texture under a cube view is a
// TEXTURE_2D with array layers and the CUBE flag.
enum class RenderTextureViewDimension : uint32_t {
    UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3, TEXTURE_CUBE = 4,
};

// IDENTITY leaves a channel where it is, so in the g slot it means G. The numbers agree with
// VkComponentSwizzle.
enum class RenderSwizzle : uint8_t { IDENTITY = 0, ZERO = 1, ONE = 2, R = 3, G = 4, B = 5, A = 6 };

// The state a texture is in between commands. A barrier names just the layout to move to, so the
// layout it comes from has to be known from earlier recording; commands recorded out of step with
// these moves act on a texture in the wrong layout.
enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0,
    GENERAL = 1,
    SHADER_READ = 2,
    COLOR_WRITE = 3,
    DEPTH_WRITE = 4,
    DEPTH_READ = 5,
    COPY_SOURCE = 6,
    COPY_DEST = 7,
    RESOLVE_SOURCE = 8,
    RESOLVE_DEST = 9,
    PRESENT = 10,
};

namespace RenderBarrierStage {
// A mask: barriers() takes one value for the whole call, so work that is used by both drawing and
// dispatching passes GRAPHICS | COMPUTE = 0x3.
enum : uint32_t { NONE = 0x0, GRAPHICS = 0x1, COMPUTE = 0x2, COPY = 0x4 };
}

namespace RenderBufferAccess {
enum : uint32_t { NONE = 0x0, READ = 0x1, WRITE = 0x2 };
}

// Unlike its neighbours this enum has no UNKNOWN entry, so a zeroed value means MIN.
enum class RenderResolveMode : uint32_t { MIN = 0, MAX = 1, AVERAGE = 2 };

enum class RenderTextureCopyType : uint32_t { UNKNOWN = 0, SUBRESOURCE = 1, PLACED_FOOTPRINT = 2 };

enum class RenderPipelineType : uint32_t { UNKNOWN = 0, COMPUTE = 1, GRAPHICS = 2, RAYTRACING = 3 };

// The read-only and READ_WRITE kinds are separate because the two APIs bind them differently, for
// example as a sampled image against a storage image in Vulkan. The type chosen in the range must
// fit what the shader declares at that binding.
enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    FORMATTED_BUFFER = 2,
    READ_WRITE_FORMATTED_BUFFER = 3,
    TEXTURE = 4,
    READ_WRITE_TEXTURE = 5,
    SAMPLER = 6,
    STRUCTURED_BUFFER = 7,
    READ_WRITE_STRUCTURED_BUFFER = 8,
    BYTE_ADDRESS_BUFFER = 9,
    READ_WRITE_BYTE_ADDRESS_BUFFER = 10,
    ACCELERATION_STRUCTURE = 11,
};

// Numbering starts at 1, so a zero-filled value matches no enumerator. The same holds for the
// sampler, depth, blend and input enums below; records that contain them depend on their member
// initialisers and must not be cleared with memset.
enum class RenderRootDescriptorType : uint32_t { CONSTANT_BUFFER = 1, SHADER_RESOURCE = 2, UNORDERED_ACCESS = 3 };

namespace RenderShaderStageFlag {
// The 0x100 bit has no name here and CALLABLE is 0x200, so use the constants and don't derive a
// bit from an entry's position.
enum : uint32_t {
    NONE = 0x0,
    VERTEX = 0x1,
    GEOMETRY = 0x2,
    PIXEL = 0x4,
    COMPUTE = 0x8,
    RAYGEN = 0x10,
    ANY_HIT = 0x20,
    CLOSEST_HIT = 0x40,
    MISS = 0x80,
    CALLABLE = 0x200,
};
}
using RenderShaderStageFlags = uint32_t;

enum class RenderFilter : uint32_t { NEAREST = 1, LINEAR = 2 };
enum class RenderMipmapMode : uint32_t { NEAREST = 1, LINEAR = 2 };
// The numbers follow Direct3D 12; the Vulkan counterparts are one lower (WRAP is 1 here,
// VK_SAMPLER_ADDRESS_MODE_REPEAT is 0). MIRROR_ONCE needs a device feature in Vulkan, which
// samplerMirrorClampToEdge in the capabilities reports.
enum class RenderTextureAddressMode : uint32_t { WRAP = 1, MIRROR = 2, CLAMP = 3, BORDER = 4, MIRROR_ONCE = 5 };
enum class RenderBorderColor : uint32_t { TRANSPARENT_BLACK = 1, OPAQUE_BLACK = 2, OPAQUE_WHITE = 3 };

// With 1 subtracted, the value is a set of accepted outcomes: 1 for less, 2 for equal, 4 for
// greater. GREATER_EQUAL is 7 - 1 = 6 = 4 + 2, and ALWAYS is 8 - 1 = 7. The reduced number is also
// the VkCompareOp.
enum class RenderComparisonFunction : uint32_t {
    NEVER = 1, LESS = 2, EQUAL = 3, LESS_EQUAL = 4, GREATER = 5, NOT_EQUAL = 6, GREATER_EQUAL = 7, ALWAYS = 8,
};

// The CLAMP forms stop at the ends of the stencil range and the WRAP forms run over: incrementing
// 255 in an 8-bit buffer gives 255 with the first and 0 with the second.
enum class RenderStencilOp : uint32_t {
    KEEP = 1, ZERO = 2, REPLACE = 3, INCREMENT_AND_CLAMP = 4, DECREMENT_AND_CLAMP = 5,
    INVERT = 6, INCREMENT_AND_WRAP = 7, DECREMENT_AND_WRAP = 8,
};

// The topology decides how many triangles a vertex count yields: six vertices are two triangles as
// a list but four as a strip or a fan.
enum class RenderPrimitiveTopology : uint32_t {
    POINT_LIST = 1, LINE_LIST = 2, LINE_STRIP = 3, TRIANGLE_LIST = 4, TRIANGLE_STRIP = 5, TRIANGLE_FAN = 6,
};

enum class RenderCullMode : uint32_t { NONE = 1, FRONT = 2, BACK = 3 };
enum class RenderFrontFace : uint32_t { CLOCKWISE = 1, COUNTER_CLOCKWISE = 2 };

// The order matches neither API throughout, so factors must be converted by name: SRC_ALPHA is 5
// here and 6 in Vulkan, BLEND_FACTOR is 12 here and 14 in Direct3D 12. INV_ means one minus the
// value, and SRC1_ reads the pixel shader's second output for dual-source blending.
enum class RenderBlend : uint32_t {
    ZERO = 1, ONE = 2, SRC_COLOR = 3, INV_SRC_COLOR = 4, SRC_ALPHA = 5, INV_SRC_ALPHA = 6,
    DEST_ALPHA = 7, INV_DEST_ALPHA = 8, DEST_COLOR = 9, INV_DEST_COLOR = 10, SRC_ALPHA_SAT = 11,
    BLEND_FACTOR = 12, INV_BLEND_FACTOR = 13, SRC1_COLOR = 14, INV_SRC1_COLOR = 15,
    SRC1_ALPHA = 16, INV_SRC1_ALPHA = 17,
};

// SUBTRACT is source minus destination and REV_SUBTRACT is destination minus source. MIN and MAX
// compare the raw values and ignore the blend factors.
enum class RenderBlendOperation : uint32_t { ADD = 1, SUBTRACT = 2, REV_SUBTRACT = 3, MIN = 4, MAX = 5 };

// Bitwise on the stored target values. REVERSE inverts the destination and INVERTED the source:
// AND_REVERSE is s & ~d, AND_INVERTED is ~s & d. NOOP keeps the destination.
enum class RenderLogicOperation : uint32_t {
    CLEAR = 1, SET = 2, COPY = 3, COPY_INVERTED = 4, NOOP = 5, INVERT = 6, AND = 7, NAND = 8,
    OR = 9, NOR = 10, XOR = 11, EQUIV = 12, AND_REVERSE = 13, AND_INVERTED = 14,
    OR_REVERSE = 15, OR_INVERTED = 16,
};

namespace RenderColorWriteEnable {
// ALL is 1 + 2 + 4 + 8; a mask of 7 writes colour and leaves the target's alpha untouched.
enum : uint8_t { RED = 1, GREEN = 2, BLUE = 4, ALPHA = 8, ALL = 15 };
}

enum class RenderInputSlotClassification : uint32_t { PER_VERTEX_DATA = 1, PER_INSTANCE_DATA = 2 };

enum class RenderAccelerationStructureType : uint32_t { TOP_LEVEL = 1, BOTTOM_LEVEL = 2 };

enum class RenderRaytracingPipelineLibrarySymbolType : uint32_t {
    RAYGEN = 1, MISS = 2, CLOSEST_HIT = 3, ANY_HIT = 4, INTERSECTION = 5, CALLABLE = 6,
};

// ---------------------------------------------------------------------------------------
// Forward declarations of the abstract classes
// ---------------------------------------------------------------------------------------

struct RenderInterface;
struct RenderDevice;
struct RenderCommandQueue;
struct RenderCommandList;
struct RenderCommandFence;
struct RenderCommandSemaphore;
struct RenderSwapChain;
struct RenderFramebuffer;
struct RenderBuffer;
struct RenderBufferFormattedView;
struct RenderTexture;
struct RenderTextureView;
struct RenderSampler;
struct RenderPool;
struct RenderShader;
struct RenderPipeline;
struct RenderPipelineLayout;
struct RenderDescriptorSet;
struct RenderQueryPool;
struct RenderAccelerationStructure;

// ---------------------------------------------------------------------------------------
// Capability and description records
// ---------------------------------------------------------------------------------------

struct RenderInterfaceCapabilities {
    // Tells the caller which compiled form of its shaders, DXIL or SPIR-V, to hand to
    // createShader.
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

// Everything starts out false, so a feature counts as missing until a backend reports it. Several
// entries have a matching request elsewhere that should be made after checking them here:
// raytracingStateUpdate for stateUpdateEnabled, sampleLocations for sampleLocationsEnabled,
// presentWait for presentWaitEnabled.
struct RenderDeviceCapabilities {
    bool geometryShader = false;
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    bool sampleLocations = false;
    bool resolveModes = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool bufferDeviceAddress = false;
    bool samplerMirrorClampToEdge = false;
    bool presentWait = false;
    bool displayTiming = false;
    bool preferHDR = false;
};

struct RenderDeviceDescription {
    std::string name = "Unknown";
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    uint32_t vendor = RenderDeviceVendor::UNKNOWN;
    // In Vulkan each vendor packs this number in its own way, so compare versions only between
    // drivers of the same vendor.
    uint64_t driverVersion = 0;
    uint64_t dedicatedVideoMemory = 0;
};

// ---------------------------------------------------------------------------------------
// Resource descriptions
// ---------------------------------------------------------------------------------------

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    uint32_t flags = RenderBufferFlag::NONE;
    bool committed = false;

    // The three helpers fill the record by position, so the order of the four fields above is part
    // of their meaning: moving a field means changing all three lists.
    static RenderBufferDesc DefaultBuffer(uint64_t size, uint32_t flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::DEFAULT, flags, false};
    }
    static RenderBufferDesc UploadBuffer(uint64_t size, uint32_t flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::UPLOAD, flags, false};
    }
    static RenderBufferDesc ReadbackBuffer(uint64_t size, uint32_t flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::READBACK, flags, false};
    }
};

struct RenderSampleLocation {
    int8_t x = 0;
    int8_t y = 0;
};

// There is room for 16 positions, which covers sample counts up to COUNT_16. The positions start
// at zero, so fill one for each sample before switching sampleLocationsEnabled on; otherwise the
// samples all share a single point.
struct RenderMultisampling {
    uint32_t sampleCount = 1;
    RenderSampleLocation sampleLocations[16] = {};
    bool sampleLocationsEnabled = false;
};

struct RenderClearValue {
    RenderFormat format = RenderFormat::UNKNOWN;
    // Colour and depth-stencil share the same bytes: depth lies over color[0] and stencil over the
    // first byte of color[1]. Nothing records which was written, so the format has to decide which
    // one is read, and setting both destroys the first.
    union {
        float color[4];
        struct {
            float depth;
            uint8_t stencil;
        } depthStencil;
    };

    // A union has no initial value by itself, so the constructor starts it as a zero colour. Those
    // bytes also read as depth 0 and stencil 0; a target cleared to the far plane at 1 needs its
    // depth set explicitly.
    RenderClearValue() : color{0.0f, 0.0f, 0.0f, 0.0f} {}
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::TEXTURE_2D;
    // Width is the one extent without a usable default. The others start at 1, so a plain texture
    // needs no more than its width, height and format.
    uint32_t width = 0;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipLevels = 1;
    uint32_t arraySize = 1;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureArrangement textureArrangement = RenderTextureArrangement::UNKNOWN;
    // Borrowed, not owned: the clear value must stay alive while the description is in use, so
    // don't point it at a temporary.
    const RenderClearValue* optimizedClearValue = nullptr;
    uint32_t flags = RenderTextureFlag::NONE;
    bool committed = false;

    // Depth, array size and sample count stay at 1, so arrays, cubes and multisampled targets
    // adjust the returned record. The mip count is taken as given and isn't derived from the size:
    // a full chain for 256x256 is 9 levels, from 256 down to 1.
    static RenderTextureDesc Texture2D(uint32_t width, uint32_t height, uint32_t mipLevels, RenderFormat format,
                                       uint32_t flags = RenderTextureFlag::NONE) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        desc.mipLevels = mipLevels;
        desc.format = format;
        desc.flags = flags;
        return desc;
    }
};

struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};

// Selects a window into the texture: mipSlice and arrayIndex are where it starts, mipLevels and
// arraySize how far it reaches. A start of 2 with 3 levels covers mips 2, 3 and 4. The defaults
// show the first level of the first layer, not the whole texture, and the format has to be filled
// in.
struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::TEXTURE_2D;
    uint32_t mipLevels = 1;
    uint32_t mipSlice = 0;
    uint32_t arraySize = 1;
    uint32_t arrayIndex = 0;
    RenderComponentMapping componentMapping;
};

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::LINEAR;
    RenderFilter magFilter = RenderFilter::LINEAR;
    RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
    float mipLODBias = 0.0f;
    // Has a value from the start, but anisotropyEnabled below is off, so the limit can stay in
    // place while filtering is plain. The comparison function and comparisonEnabled form the same
    // kind of pair.
    uint32_t maxAnisotropy = 16;
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    float minLOD = 0.0f;
    // Far above any real mip chain (a 16384-texel texture has 15 levels), so by default the
    // sampler doesn't cut off small mips.
    float maxLOD = 1000.0f;
    // 2 vertex, 3 geometry, 4 pixel, any other value all stages (static samplers of a
    // Direct3D 12 root signature only).
    uint32_t shaderVisibility = 0;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool useLinearAlgorithm = false;
    bool allowOnlyBuffers = false;
};

// The default range begins and ends at 0 and so spans nothing. That differs from the null pointer
// that map and unmap take by default, which says nothing about a range.
struct RenderRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// A position in a buffer, without ownership: the buffer must outlive every use of the reference,
// including recorded commands that haven't finished on the device.
struct RenderBufferReference {
    const RenderBuffer* ref = nullptr;
    uint64_t offset = 0;

    RenderBufferReference() = default;
    // Not marked explicit, so a plain buffer pointer can be passed wherever a reference is
    // expected and then means offset 0. The default constructor above is spelled out because
    // declaring this one removes the implicit one, and many records hold an empty reference.
    RenderBufferReference(const RenderBuffer* buffer, uint64_t offset = 0) : ref(buffer), offset(offset) {}
};

// The start is counted in elements, not bytes: with a stride of 32, firstElement 4 begins at byte
// 128.
struct RenderBufferStructuredView {
    uint32_t structureByteStride = 0;
    uint32_t firstElement = 0;
};

// ---------------------------------------------------------------------------------------
// Command records
// ---------------------------------------------------------------------------------------

struct RenderBufferBarrier {
    RenderBuffer* buffer = nullptr;
    uint32_t access = RenderBufferAccess::NONE;
};

// Carries the target layout and no previous one, and has no mip or layer fields, so a barrier
// addresses the texture as a whole.
struct RenderTextureBarrier {
    RenderTexture* texture = nullptr;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
    // The default reads four bytes per index. For 16-bit indices set R16_UINT: 36 indices then
    // take 72 bytes instead of 144, and a wrong format pairs them up into meaningless values.
    RenderFormat format = RenderFormat::R32_UINT;
};

struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
};

// Describes how one vertex buffer is stepped through. Input elements refer to it by index, and the
// same record goes both into the pipeline description and into setVertexBuffers, so the two must
// agree on the stride.
struct RenderInputSlot {
    uint32_t index = 0;
    uint32_t stride = 0;
    RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

struct RenderViewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

// Holds edges, not a size: the width is right - left, so 10 to 30 covers 20 pixels. The default is
// empty. Scissors, partial clears and the resolve source use this form, unlike RenderViewport,
// which takes a width and height.
struct RenderRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A box also needs depth: for a 2D copy set front to 0 and back to 1, because with the default
// back of 0 the box has no volume and nothing lies inside it.
struct RenderBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t front = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t back = 0;
};

// Defaults to opaque black, whereas RenderClearValue starts with an alpha of 0; a clear value
// meant to match this colour has to set its alpha too.
struct RenderColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// One end of a copy, with type as the tag: SUBRESOURCE goes with texture and the subresource
// member, PLACED_FOOTPRINT with buffer and the placedFootprint member. The two members share
// storage, so reading the one that type doesn't name gives garbage. Build the record through the
// two helpers, which keep pointer, tag and member in step.
struct RenderTextureCopyLocation {
    const RenderTexture* texture = nullptr;
    const RenderBuffer* buffer = nullptr;
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    union {
        struct {
            uint32_t index;
            uint32_t arrayIndex;
        } subresource;
        struct {
            RenderFormat format;
            uint32_t width;
            uint32_t height;
            uint32_t depth;
            uint32_t rowWidth;
            uint64_t offset;
        } placedFootprint;
    };

    // Initialises the larger of the two members so that the whole location starts at zero, since
    // an anonymous union gets no default of its own.
    RenderTextureCopyLocation() : placedFootprint{RenderFormat::UNKNOWN, 0, 0, 0, 0, 0} {}

    static RenderTextureCopyLocation Subresource(const RenderTexture* texture, uint32_t mipLevel = 0,
                                                 uint32_t arrayIndex = 0) {
        RenderTextureCopyLocation loc;
        loc.texture = texture;
        loc.type = RenderTextureCopyType::SUBRESOURCE;
        // A mip level, not Direct3D 12's flat subresource number. With 9 mips, level 2 of layer 1
        // is index 2 and arrayIndex 1 here, while the flat number would be 2 + 1 * 9 = 11.
        loc.subresource.index = mipLevel;
        loc.subresource.arrayIndex = arrayIndex;
        return loc;
    }

    // The buffer has no shape of its own, so the caller states how its bytes are to be read as an
    // image. rowWidth is separate from width because rows in the buffer may be longer than the
    // part that is copied; the two must be given even when they are equal.
    static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer* buffer, RenderFormat format, uint32_t width,
                                                     uint32_t height, uint32_t depth, uint32_t rowWidth,
                                                     uint64_t offset = 0) {
        RenderTextureCopyLocation loc;
        loc.buffer = buffer;
        loc.type = RenderTextureCopyType::PLACED_FOOTPRINT;
        loc.placedFootprint = {format, width, height, depth, rowWidth, offset};
        return loc;
    }
};

struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t startIndex = 0;
};

// Filled along with the table's bytes and later handed to traceRays. The offsets count within the
// table data, so the buffer reference passed to traceRays must point at where that data was
// placed.
struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

// ---------------------------------------------------------------------------------------
// Layout and pipeline descriptions
// ---------------------------------------------------------------------------------------

struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;
    // Points to an array of sampler pointers that the caller keeps alive. Vulkan bakes such
    // samplers into the set layout and expects one for each descriptor of the range.
    const RenderSampler* const* immutableSampler = nullptr;

    RenderDescriptorRange() = default;
    // The arguments run type, binding, count, while the members run type, count, binding. Both
    // numbers are uint32_t, so a swap compiles silently: (TEXTURE, 3, 1) is one texture at binding
    // 3, and (TEXTURE, 1, 3) is three textures from binding 1.
    RenderDescriptorRange(RenderDescriptorRangeType type, uint32_t binding, uint32_t count,
                          const RenderSampler* const* immutableSampler = nullptr)
        : type(type), count(count), binding(binding), immutableSampler(immutableSampler) {}
};

// The same record serves twice: in a pipeline layout it declares the shape of a set, and in
// createDescriptorSet it makes one. A set can be bound only where the two shapes are compatible.
struct RenderDescriptorSetDesc {
    const RenderDescriptorRange* descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    // Applies to the last range because an open-ended array must come after everything else;
    // Vulkan likewise allows a variable count just for the highest binding. boundlessRangeSize
    // then says how many descriptors a particular set holds.
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;
};

// Its position in the layout's array is the rangeIndex taken by the push constant commands. Vulkan
// wants offset and size in multiples of 4 and guarantees only 128 bytes of push constants, so
// larger data belongs in a buffer.
struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t stageFlags = RenderShaderStageFlag::NONE;
};

// Binds a buffer address directly, without a descriptor set. setGraphicsRootDescriptor picks one
// by its index, and its type must match how the shader declares the register.
struct RenderRootDescriptorDesc {
    uint32_t shaderRegister = 0;
    uint32_t registerSpace = 0;
    RenderRootDescriptorType type = RenderRootDescriptorType::CONSTANT_BUFFER;
};

// Three borrowed arrays, each a pointer with its count; the arrays, and the ranges the set
// descriptions point to in turn, must stay alive during the create call. Their order matters
// afterwards, as commands address sets and ranges by index.
struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange* pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
    const RenderRootDescriptorDesc* rootDescriptorDescs = nullptr;
    uint32_t rootDescriptorDescsCount = 0;
    // In Direct3D 12 a local root signature takes its arguments from shader binding table records
    // instead of from the command list, and allowInputLayout is what permits a pipeline to read
    // vertex input elements.
    bool isLocal = false;
    bool allowInputLayout = false;
};

// The value is a raw 32-bit pattern, so a float constant is passed by its bits: 1.0f is
// 0x3F800000, not 1.
struct RenderSpecConstant {
    uint32_t index = 0;
    uint32_t value = 0;
};

struct RenderComputePipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* computeShader = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

// The result is source * srcBlend blendOp destination * dstBlend, with separate settings for
// alpha. The defaults give source * 1 + destination * 0, so enabling blending alone changes
// nothing. With SRC_ALPHA and INV_SRC_ALPHA, a source of 0.8 at alpha 0.25 over 0.4 gives 0.2 +
// 0.3 = 0.5.
struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::ONE;
    RenderBlend dstBlend = RenderBlend::ZERO;
    RenderBlendOperation blendOp = RenderBlendOperation::ADD;
    RenderBlend srcBlendAlpha = RenderBlend::ONE;
    RenderBlend dstBlendAlpha = RenderBlend::ZERO;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
    uint8_t renderTargetWriteMask = RenderColorWriteEnable::ALL;
};

// The defaults pass each test and keep the stored value, so turning stencil on without changing
// them has no visible effect. depthFailOp is for samples that pass the stencil test but fail the
// depth test.
struct RenderStencilOpDesc {
    RenderStencilOp passOp = RenderStencilOp::KEEP;
    RenderStencilOp failOp = RenderStencilOp::KEEP;
    RenderStencilOp depthFailOp = RenderStencilOp::KEEP;
    RenderComparisonFunction compareFunction = RenderComparisonFunction::ALWAYS;
};

// Carries the names for both APIs: Direct3D 12 matches shader inputs by semantic name and index,
// Vulkan by location. slotIndex must equal the index of one of the input slots. Offsets count from
// the start of a vertex, so a normal after an R32G32B32_FLOAT position sits at 12.
struct RenderInputElement {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    uint32_t alignedByteOffset = 0;
};

// Sizes the format and blend arrays of the graphics pipeline description, so renderTargetCount
// must not exceed it. Direct3D 12 has the same limit on simultaneous targets.
constexpr uint32_t kMaxRenderTargets = 8;

// The state that is fixed when the pipeline is made. The target formats, their count and the
// sample count have to agree with the framebuffer the pipeline is later used with. Pointers are
// borrowed for the create call.
struct RenderGraphicsPipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    // May stay null. Using one depends on the geometryShader capability.
    const RenderShader* geometryShader = nullptr;
    const RenderShader* pixelShader = nullptr;
    RenderComparisonFunction depthFunction = RenderComparisonFunction::LESS;
    bool depthClipEnabled = true;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    // In Vulkan, a pipeline made with dynamic depth bias takes its bias from setDepthBias on the
    // command list instead of from the three values above.
    bool dynamicDepthBiasEnabled = false;
    bool depthEnabled = false;
    bool depthWriteEnabled = false;
    bool stencilEnabled = false;
    uint32_t stencilReadMask = 0xFF;
    uint32_t stencilWriteMask = 0xFF;
    uint32_t stencilReference = 0;
    RenderStencilOpDesc stencilFrontFace;
    RenderStencilOpDesc stencilBackFace;
    RenderMultisampling multisampling;
    bool alphaToCoverageEnabled = false;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    RenderFrontFace frontFace = RenderFrontFace::CLOCKWISE;
    // Zero-filling makes each entry UNKNOWN, because that enumerator is 0. Entries beyond
    // renderTargetCount can be left that way.
    RenderFormat renderTargetFormat[kMaxRenderTargets] = {};
    RenderBlendDesc renderTargetBlend[kMaxRenderTargets] = {};
    uint32_t renderTargetCount = 0;
    bool logicOpEnabled = false;
    RenderLogicOperation logicOp = RenderLogicOperation::NOOP;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
    const RenderInputSlot* inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement* inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

// exportName allows one entry point to appear more than once in a pipeline: import the same shader
// twice with different specialisation constants and give each copy its own export name, or their
// program names would be equal.
struct RenderRaytracingPipelineLibrarySymbol {
    const char* importName = nullptr;
    RenderRaytracingPipelineLibrarySymbolType type = RenderRaytracingPipelineLibrarySymbolType::RAYGEN;
    const char* exportName = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrary {
    const RenderShader* shader = nullptr;
    const RenderRaytracingPipelineLibrarySymbol* symbols = nullptr;
    uint32_t symbolsCount = 0;
};

// Bundles the shaders that run when a ray meets an instance's geometry. Built-in triangle geometry
// needs no intersection shader, so intersectionName stays null for it.
struct RenderRaytracingPipelineHitGroup {
    const char* hitGroupName = nullptr;
    const char* closestHitName = nullptr;
    const char* anyHitName = nullptr;
    const char* intersectionName = nullptr;
};

struct RenderRaytracingPipelineDesc {
    const RenderRaytracingPipelineLibrary* libraries = nullptr;
    uint32_t librariesCount = 0;
    const RenderRaytracingPipelineHitGroup* hitGroups = nullptr;
    uint32_t hitGroupsCount = 0;
    const RenderPipelineLayout* pipelineLayout = nullptr;
    uint32_t maxPayloadSize = 0;
    // Eight bytes, enough for the two barycentric coordinates that a hit on built-in triangles
    // delivers. Custom intersection shaders with larger attributes must raise it. The payload
    // limit above has no such default and must cover the largest payload the shaders use.
    uint32_t maxAttributeSize = 2 * sizeof(float);
    // A depth of 1 lets the ray generation shader trace rays, but a hit or miss shader may not
    // trace another.
    uint32_t maxRecursionDepth = 1;
    bool stateUpdateEnabled = false;
};

// Obtained from getProgram by name and then listed in the shader binding groups. The index has
// meaning only for the pipeline that returned it.
struct RenderPipelineProgram {
    uint32_t programIndex = 0;
};

// ---------------------------------------------------------------------------------------
// Ray-tracing build records (filled by the device, consumed by command lists)
// ---------------------------------------------------------------------------------------

struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::BOTTOM_LEVEL;
    RenderBufferReference buffer;
    uint64_t size = 0;
};

struct RenderBottomLevelASMesh {
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    // Opaque geometry skips any-hit shaders, so alpha-tested meshes must leave this false.
    bool isOpaque = false;
};

struct RenderTopLevelASInstance {
    // A place in a buffer instead of a RenderAccelerationStructure, because the instance record
    // stores the bottom-level structure's device address. That structure's storage must stay alive
    // as long as the top level that refers to it is traced.
    RenderBufferReference bottomLevelAS;
    uint32_t instanceID = 0;
    // A ray considers the instance only if this mask and the ray's own mask share a bit. The
    // default of 0 therefore hides the instance from all rays; 0xFF shows it to any ray with a
    // nonzero mask. The record has 8 bits for the mask and 24 for the instance id.
    uint32_t instanceMask = 0;
    uint32_t instanceContributionToHitGroupIndex = 0;
    bool cullDisabled = false;
    // Three rows of four with the translation in the last column. It starts as all zeros, not as
    // the identity, and would collapse the mesh to a point; an untransformed instance needs 1 at
    // [0][0], [1][1] and [2][2].
    float transform[3][4] = {};
};

// setBottomLevelASBuildInfo fills this before anything is allocated. The caller then makes a
// scratch buffer and a storage buffer of at least the two sizes, creates the structure over the
// storage, and passes this same record to buildBottomLevelAS. Keep it unchanged between those
// steps.
struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    // Backend-specific bytes that pass from the device to the command list; the caller has no
    // reason to read or alter them.
    std::vector<uint8_t> buildData;
    // Vulkan only: the primitive count of each mesh, in mesh order (a build range each).
    std::vector<uint32_t> meshPrimitiveCounts;
};

struct RenderTopLevelASBuildInfo {
    // The instance records as bytes. The caller copies them into the buffer it passes to
    // buildTopLevelAS as instancesBuffer; at 64 bytes a record, 10 instances need 640 bytes. Later
    // changes to an instance don't reach the device until the records are written and built again.
    std::vector<uint8_t> instancesBufferData;
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
};

// The order of the indices is the order of the records, so it decides which miss shader or hit
// group an index used in a shader selects. The same program may be listed more than once. The
// array is borrowed.
struct RenderShaderBindingGroup {
    const uint32_t* pipelineProgramIndices = nullptr;
    uint32_t count = 0;
};

struct RenderShaderBindingGroups {
    RenderShaderBindingGroup rayGen;
    RenderShaderBindingGroup miss;
    RenderShaderBindingGroup hitGroup;
    RenderShaderBindingGroup callable;
};

// tableBufferData is ordinary memory: copy it into a buffer with the SHADER_BINDING_TABLE flag,
// and give that buffer together with groups to traceRays. The two parts belong together, since the
// regions describe exactly these bytes.
struct RenderShaderBindingTableInfo {
    std::vector<uint8_t> tableBufferData;
    RenderShaderBindingGroupsInfo groups;
};

// ---------------------------------------------------------------------------------------
// Presentation records
// ---------------------------------------------------------------------------------------

// The native window: an SDL window (created with SDL_WINDOW_VULKAN for the Vulkan backend).
using RenderWindow = SDL_Window*;

struct RenderSwapChainDesc {
    RenderWindow window = nullptr;
    RenderFormat format = RenderFormat::B8G8R8A8_UNORM;
    uint32_t textureCount = 2;
    bool presentWaitEnabled = false;
    uint32_t maxFrameLatency = 1;
    // The window's client size (0 x 0 while it is minimised) as the thread that owns the
    // window last read it. When set, the swap chain asks it instead of the window system,
    // whose window queries belong to that thread; when empty, the swap chain queries the
    // window itself.
    std::function<void(uint32_t& width, uint32_t& height)> clientSize;
};

// One count serves both colour arrays, so textures and views are matched by index. The framebuffer
// doesn't own the attachments, which must outlive it.
struct RenderFramebufferDesc {
    const RenderTexture* const* colorAttachments = nullptr;
    const RenderTextureView* const* colorAttachmentViews = nullptr;
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture* depthAttachment = nullptr;
    const RenderTextureView* depthAttachmentView = nullptr;
    // Goes with the DEPTH_READ layout: depth can still be tested, but not written, which allows a
    // shader to read the same texture.
    bool depthAttachmentReadOnly = false;
};

// ---------------------------------------------------------------------------------------
// Abstract classes (virtual operations in slot order; slot 0 is the destructor)
// ---------------------------------------------------------------------------------------

struct RenderShader {
    // This and the other classes with nothing but a destructor are opaque handles: the caller
    // holds one and passes it back to the backend that made it. The destructor is virtual because
    // owners delete the object through a unique_ptr to this base type.
    virtual ~RenderShader() = default;
};

struct RenderSampler {
    virtual ~RenderSampler() = default;
};

struct RenderPipelineLayout {
    virtual ~RenderPipelineLayout() = default;
};

// Lets the CPU learn that submitted work is done: executeCommandLists signals it and
// waitForCommandFence waits for it. Semaphores, by contrast, order work on the device and can't be
// waited on from here.
struct RenderCommandFence {
    virtual ~RenderCommandFence() = default;
};

struct RenderCommandSemaphore {
    virtual ~RenderCommandSemaphore() = default;
};

struct RenderAccelerationStructure {
    virtual ~RenderAccelerationStructure() = default;
};

struct RenderBufferFormattedView {
    virtual ~RenderBufferFormattedView() = default;
};

struct RenderTextureView {
    virtual ~RenderTextureView() = default;
};

struct RenderBuffer {
    virtual ~RenderBuffer() = default;
    // Gives the CPU a pointer to the contents, which calls for a heap the CPU can reach, such as
    // UPLOAD or READBACK. Before reading results, wait for the fence of the work that wrote them.
    virtual void* map(uint32_t subresource = 0, const RenderRange* readRange = nullptr) = 0;
    virtual void unmap(uint32_t subresource = 0, const RenderRange* writtenRange = nullptr) = 0;
    virtual std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) = 0;
    virtual void setName(const std::string& name) = 0;
    // The raw device address used for acceleration structure data and shader binding tables. In
    // Vulkan it depends on the bufferDeviceAddress feature.
    virtual uint64_t getDeviceAddress() const = 0;
};

struct RenderTexture {
    virtual ~RenderTexture() = default;
    virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) = 0;
    virtual void setName(const std::string& name) = 0;
};

struct RenderPool {
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
};

// Holds references to the resources written into it, not the resources themselves, so they must
// outlive its use. In Vulkan, a set shouldn't be rewritten while submitted commands may still read
// it, unless its bindings were made for that.
struct RenderDescriptorSet {
    virtual ~RenderDescriptorSet() = default;
    virtual void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize = 0,
                           const RenderBufferStructuredView* bufferStructuredView = nullptr,
                           const RenderBufferFormattedView* bufferFormattedView = nullptr) = 0;
    // Says which layout the texture will be in when shaders read it; it doesn't move the texture
    // there. A barrier recorded before the draw or dispatch has to do that.
    virtual void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                            const RenderTextureView* textureView = nullptr) = 0;
    virtual void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) = 0;
    virtual void setAccelerationStructure(uint32_t descriptorIndex,
                                          const RenderAccelerationStructure* accelerationStructure) = 0;
};

struct RenderFramebuffer {
    virtual ~RenderFramebuffer() = default;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
};

// The order matters: reset the queries, write timestamps, submit, wait for the fence, then call
// queryResults and read getResults. The returned pointer belongs to the pool and covers getCount
// values.
struct RenderQueryPool {
    virtual ~RenderQueryPool() = default;
    virtual void queryResults() = 0;
    virtual const uint64_t* getResults() const = 0;
    virtual uint32_t getCount() const = 0;
};

struct RenderPipeline {
    virtual ~RenderPipeline() = default;
    virtual void setName(const std::string& name) = 0;
    virtual RenderPipelineProgram getProgram(const std::string& name) const = 0;
};

// One frame acquires a texture, records and submits work that waits on the acquire semaphore and
// signals a second one, then presents with the second semaphore as the wait. Skipping either
// semaphore lets rendering start before the image is free or lets the image be shown before it is
// finished.
struct RenderSwapChain {
    virtual ~RenderSwapChain() = default;
    virtual bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                         uint32_t waitSemaphoreCount) = 0;
    virtual void wait() = 0;
    // Recreating a Vulkan swap chain replaces its images, so texture pointers, views and
    // framebuffers taken from before must be dropped and made again. Finish work that still uses
    // them first.
    virtual bool resize() = 0;
    virtual bool needsResize() const = 0;
    virtual void setVsyncEnabled(bool vsyncEnabled) = 0;
    virtual bool isVsyncEnabled() const = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    virtual RenderTexture* getTexture(uint32_t textureIndex) = 0;
    virtual uint32_t getTextureCount() const = 0;
    // Writes the index of the texture to render into. Use that number and don't count frames,
    // since images needn't come back in order.
    virtual bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) = 0;
    virtual RenderWindow getWindow() const = 0;
    virtual bool isEmpty() const = 0;
    virtual uint32_t getRefreshRate() const = 0;
};

// Records commands for later: nothing runs between begin and end, and the work starts when the
// queue executes the list. State such as the pipeline, layouts, sets, viewports and framebuffer is
// set ahead of the draw or dispatch that uses it. The list doesn't own what it refers to, so those
// objects must survive until the fence has been signalled.
struct RenderCommandList {
    virtual ~RenderCommandList() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    // Begun and not yet ended: a recording left open by a refused create is ended and run by
    // its owner, so that what it recorded (and the layouts it moved) reaches the device.
    virtual bool isRecording() const { return false; }
    // Makes earlier writes visible to the stages in the mask and moves textures to new layouts.
    // Leaving one out between a write and a dependent read makes the result depend on timing.
    virtual void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                          const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) = 0;
    virtual void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) = 0;
    virtual void traceRays(uint32_t width, uint32_t height, uint32_t depth,
                           RenderBufferReference shaderBindingTable,
                           const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) = 0;
    virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                               uint32_t startInstanceLocation) = 0;
    virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startIndexLocation, int32_t baseVertexLocation,
                                      uint32_t startInstanceLocation) = 0;
    virtual void setPipeline(const RenderPipeline* pipeline) = 0;
    // Graphics, compute and ray tracing each have their own layout, push constant and descriptor
    // set calls, so setting one doesn't serve the others. Set the layout first, as the other calls
    // are interpreted through it.
    virtual void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                         uint32_t size = 0) = 0;
    virtual void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                          uint32_t size = 0) = 0;
    virtual void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) = 0;
    virtual void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset = 0,
                                            uint32_t size = 0) = 0;
    virtual void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setIndexBuffer(const RenderIndexBufferView* view) = 0;
    // views and inputSlots are parallel arrays of viewCount entries, the first one for startSlot.
    // The strides come from the slots, as the views carry none.
    virtual void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                  const RenderInputSlot* inputSlots) = 0;
    virtual void setViewports(const RenderViewport* viewports, uint32_t count) = 0;
    virtual void setScissors(const RenderRect* scissorRects, uint32_t count) = 0;
    virtual void setFramebuffer(const RenderFramebuffer* framebuffer) = 0;
    // Three floats in the order constant, clamp, slope; the compiler can't notice a swap of the
    // last two.
    virtual void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) = 0;
    virtual void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    virtual void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                            const RenderRect* clearRects = nullptr, uint32_t clearRectsCount = 0) = 0;
    // The destination comes first in every copy and resolve call. Both ends have the same type, so
    // exchanged arguments compile and copy the wrong way.
    virtual void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                  uint64_t size) = 0;
    virtual void copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                   const RenderTextureCopyLocation& srcLocation, uint32_t dstX = 0, uint32_t dstY = 0,
                                   uint32_t dstZ = 0, const RenderBox* srcBox = nullptr) = 0;
    virtual void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) = 0;
    virtual void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    // Reduces a multisampled source to a single-sampled destination. Use resolveTextureRegion to
    // choose a rectangle or a mode other than the usual averaging.
    virtual void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                      const RenderTexture* srcTexture, const RenderRect* srcRect,
                                      RenderResolveMode resolveMode) = 0;
    // The scratch buffer is working memory, free for reuse once the build has finished on the
    // device. A top-level build that uses this structure must come after it, with a barrier
    // between them.
    virtual void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                    RenderBufferReference scratchBuffer,
                                    const RenderBottomLevelASBuildInfo& buildInfo) = 0;
    virtual void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                 RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                 const RenderTopLevelASBuildInfo& buildInfo) = 0;
    // Gives up the current contents, so each pixel needs to be written or cleared before it is
    // read again.
    virtual void discardTexture(const RenderTexture* texture) = 0;
    virtual void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) = 0;
    virtual void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) = 0;
};

struct RenderCommandQueue {
    virtual ~RenderCommandQueue() = default;
    virtual std::unique_ptr<RenderCommandList> createCommandList() = 0;
    virtual std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) = 0;
    // The lists start after the wait semaphores are signalled; the signal semaphores and the fence
    // follow once the lists are done. The call doesn't wait for completion, so the lists and what
    // they use must be left alone until waitForCommandFence returns for that fence.
    virtual void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                     RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                     RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                                     RenderCommandFence* signalFence) = 0;
    virtual void waitForCommandFence(RenderCommandFence* fence) = 0;
};

// A resource the device refused to make (out of device or host memory, or past a limit of
// the driver). The creates of buffers, textures, their views, framebuffers, semaphores and
// descriptor sets throw it instead of handing out an object that holds no native handle,
// which a caller would bind or record as if it had been made. what() names the resource,
// as in "the graphics device refused a buffer of 4096 bytes".
struct RenderRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RenderDevice {
    virtual ~RenderDevice() = default;
    virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) = 0;
    // The format must be one the backend accepts, as told by the interface capabilities. For
    // SPIR-V the size in bytes is a multiple of 4, since the code is made of 32-bit words.
    virtual std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                       RenderShaderFormat format) = 0;
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) = 0;
    // previousPipeline lets an earlier pipeline be extended instead of built afresh, which goes
    // with stateUpdateEnabled and the raytracingStateUpdate capability.
    virtual std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                     const RenderPipeline* previousPipeline) = 0;
    virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) = 0;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
    virtual std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) = 0;
    virtual std::unique_ptr<RenderCommandFence> createCommandFence() = 0;
    virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() = 0;
    virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) = 0;
    // Computes sizes and build data but builds nothing; the build is recorded later on a command
    // list. The defaults favour quick building, which suits geometry rebuilt often; static meshes
    // gain more from preferFastTrace.
    virtual void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                           const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                           bool preferFastBuild = true, bool preferFastTrace = false) = 0;
    virtual void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                        const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                        bool preferFastBuild = true, bool preferFastTrace = false) = 0;
    // The groups must hold program indices taken from this same pipeline, because each record is
    // written for the program at that index.
    virtual void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                           const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                           RenderDescriptorSet** descriptorSets, uint32_t descriptorSetCount) = 0;
    virtual const RenderDeviceCapabilities& getCapabilities() const = 0;
    virtual const RenderDeviceDescription& getDescription() const = 0;
    // Returns a mask for the given format. Before creating a multisampled target, check the wanted
    // count with &: a result of 0x5 allows 1 and 4 samples but not 2.
    virtual RenderSampleCounts getSampleCountsSupported(RenderFormat format) const = 0;
};

// The starting point: an interface makes a device, the device makes queues and resources, and a
// queue makes command lists and swap chains. Release them in the opposite order.
struct RenderInterface {
    virtual ~RenderInterface() = default;
    // A name from getDeviceNames states which adapter is preferred; the empty default states no
    // preference.
    virtual std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName = "") = 0;
    virtual const std::vector<std::string>& getDeviceNames() const = 0;
    virtual const RenderInterfaceCapabilities& getCapabilities() const = 0;
};

// ---------------------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------------------

// A Vulkan interface, or null when the Vulkan loader cannot be loaded, a required instance
// extension is missing or the instance cannot be created.
std::unique_ptr<RenderInterface> createVulkanInterface();

// Whether a Vulkan instance or device this process asked for was refused for want of memory
// (VK_ERROR_OUT_OF_HOST_MEMORY or VK_ERROR_OUT_OF_DEVICE_MEMORY).
bool vulkanCreationRanOutOfMemory();

// A Direct3D 12 interface, or null when Direct3D 12 is unavailable (always on this platform).
std::unique_ptr<RenderInterface> createD3D12Interface();
// Whether this platform has Direct3D 12 at all (false here): a choice of it cannot work.
bool d3d12Available();

}  // namespace rhi
