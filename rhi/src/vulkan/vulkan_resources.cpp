// Buffers, textures, views, samplers, memory pools and acceleration structures.
#include "vulkan_common.h"

#include <algorithm>

namespace rhi {

namespace {

// Creates and destroys the Vulkan objects behind buffers, textures, views, samplers, pools and
// acceleration structures. Constructors fill a create structure from a description and call the
// driver or the device's allocator; they do not return a result, so a failure is reported and
// shows up as a null handle. Creation helpers then test that handle and hand the object on with
// the verdict, while destructors skip null handles. Objects keep plain pointers to their device,
// and views to their buffer or texture, so views must be destroyed before their resource, and
// resources before their pool and device.
VulkanAllocationCreateInfo bufferAllocationRequest(RenderHeapType heapType, VkBufferUsageFlags& usage) {
    VulkanAllocationCreateInfo request;
    request.usage = VulkanMemoryUsage::AUTO;
    switch (heapType) {
        case RenderHeapType::DEFAULT:
            // The usage bits go straight into the caller's variable, on top of those chosen from
            // the buffer's flags. A default buffer can be both source and target of copies.
            usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            // Only a preference, so allocation can still succeed in other memory when device-local
            // memory is not available.
            request.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
        case RenderHeapType::UPLOAD:
            usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
            // Promises that the CPU only writes, and in order. Such memory may be uncached, so
            // reading through the mapping can be very slow.
            request.flags = VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
            break;
        case RenderHeapType::READBACK:
            usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            // Asks for memory suited to CPU reads in any order, as needed to fetch results copied
            // back from the GPU.
            request.flags = VulkanAllocationFlag::HOST_ACCESS_RANDOM;
            break;
        case RenderHeapType::GPU_UPLOAD:
            usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            request.flags = VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
            // Required, not preferred: creation fails where no memory type is both device local
            // and visible to the CPU.
            request.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            break;
        default:
            break;
    }
    return request;
}

// Picks the view type from the shape and the number of layers actually viewed, which the caller
// has already limited to what the texture has.
VkImageViewType textureViewType(RenderTextureViewDimension dimension, uint32_t layerCount) {
    switch (dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            return layerCount < 2 ? VK_IMAGE_VIEW_TYPE_1D : VK_IMAGE_VIEW_TYPE_1D_ARRAY;
        case RenderTextureViewDimension::TEXTURE_2D:
            return layerCount < 2 ? VK_IMAGE_VIEW_TYPE_2D : VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        case RenderTextureViewDimension::TEXTURE_3D:
            return VK_IMAGE_VIEW_TYPE_3D;
        case RenderTextureViewDimension::TEXTURE_CUBE:
            // A cube uses six layers, so up to 6 layers make a plain cube view and more make a
            // cube array: 12 layers are two cubes.
            return layerCount < 7 ? VK_IMAGE_VIEW_TYPE_CUBE : VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
        default:
            // The sentinel is not a real view type; it marks a dimension that has no mapping.
            return VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    }
}

// Relies on values 1 to 6 having the same numbers as Vulkan's zero, one, red, green, blue and
// alpha. Everything else, including 0, leaves the channel as it is. Renumbering either side would
// swap channels without a compile error.
VkComponentSwizzle toVulkanSwizzle(RenderSwizzle swizzle) {
    const uint32_t value = static_cast<uint32_t>(swizzle);
    return (value >= 1 && value <= 6) ? static_cast<VkComponentSwizzle>(value) : VK_COMPONENT_SWIZZLE_IDENTITY;
}

VkFilter toVulkanFilter(RenderFilter filter) {
    switch (filter) {
        case RenderFilter::NEAREST: return VK_FILTER_NEAREST;
        case RenderFilter::LINEAR: return VK_FILTER_LINEAR;
        default: return VK_FILTER_MAX_ENUM;
    }
}

// Chooses how two mip levels are combined: take the nearer one or blend both. This is separate
// from the filter used within a level.
VkSamplerMipmapMode toVulkanMipmapMode(RenderMipmapMode mode) {
    switch (mode) {
        case RenderMipmapMode::NEAREST: return VK_SAMPLER_MIPMAP_MODE_NEAREST;
        case RenderMipmapMode::LINEAR: return VK_SAMPLER_MIPMAP_MODE_LINEAR;
        default: return VK_SAMPLER_MIPMAP_MODE_MAX_ENUM;
    }
}

VkSamplerAddressMode toVulkanAddressMode(RenderTextureAddressMode mode) {
    switch (mode) {
        case RenderTextureAddressMode::WRAP: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case RenderTextureAddressMode::MIRROR: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case RenderTextureAddressMode::CLAMP: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case RenderTextureAddressMode::BORDER: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        // This mode needs the mirror-clamp-to-edge feature or extension to be present on the
        // device.
        case RenderTextureAddressMode::MIRROR_ONCE: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
        default: return VK_SAMPLER_ADDRESS_MODE_MAX_ENUM;
    }
}

// Maps to the floating-point border colours. Vulkan reads the colour only when an address mode
// clamps to the border.
VkBorderColor toVulkanBorderColor(RenderBorderColor color) {
    switch (color) {
        case RenderBorderColor::TRANSPARENT_BLACK: return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        case RenderBorderColor::OPAQUE_BLACK: return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
        case RenderBorderColor::OPAQUE_WHITE: return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
        default: return VK_BORDER_COLOR_MAX_ENUM;
    }
}

}  // namespace

// Vulkan numbers its comparisons from 0 and this enum from 1, so the value is shifted down: 1
// becomes 0 (never) and 8 becomes 7 (always). A value outside 1 to 8 gives the sentinel.
VkCompareOp toVulkanCompareOp(RenderComparisonFunction function) {
    const uint32_t value = static_cast<uint32_t>(function);
    if (value >= 1 && value <= 8) {
        return static_cast<VkCompareOp>(value - 1);
    }
    return VK_COMPARE_OP_MAX_ENUM;
}

// Names all aspects the texture's format holds, so a combined depth and stencil texture yields
// both bits. The views made below use depth alone by default, so the two results differ for that
// format.
VkImageAspectFlags vulkanTextureAspect(const VulkanTexture* texture) {
    if (texture->desc.flags & RenderTextureFlag::DEPTH_TARGET) {
        VkImageAspectFlags aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
        if (texture->desc.format == RenderFormat::D32_FLOAT_S8_UINT) {
            aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
        }
        return aspect;
    }
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

// ---------------------------------------------------------------------------------------
// Buffer
// ---------------------------------------------------------------------------------------

VulkanBuffer::VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    // Vulkan fixes a buffer's uses at creation, so each use the flags announce must be gathered
    // before the create call.
    VkBufferUsageFlags usage = 0;
    usage |= (desc.flags & RenderBufferFlag::VERTEX) ? VK_BUFFER_USAGE_VERTEX_BUFFER_BIT : 0;
    usage |= (desc.flags & RenderBufferFlag::INDEX) ? VK_BUFFER_USAGE_INDEX_BUFFER_BIT : 0;
    if (desc.flags & RenderBufferFlag::STORAGE) {
        usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        // A storage buffer with a format can also be written through a typed view, which needs its
        // own usage bit.
        if (desc.flags & RenderBufferFlag::FORMATTED) {
            usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
        }
    }
    usage |= (desc.flags & RenderBufferFlag::CONSTANT) ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT : 0;
    // Applies with or without the storage flag, so any formatted buffer can be read through a
    // typed view.
    usage |= (desc.flags & RenderBufferFlag::FORMATTED) ? VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT : 0;
    // The ray-tracing uses exist only where the ray-tracing extensions were enabled.
    if (device->capabilities.raytracing) {
        usage |= (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE)
                     ? VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR
                     : 0;
        usage |= (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT)
                     ? VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR
                     : 0;
        usage |= (desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) ? VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR
                                                                        : 0;
    }
    // Scratch space is ordinary storage memory to Vulkan, so it needs no ray-tracing bit and sits
    // outside the check above.
    usage |= (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH) ? VK_BUFFER_USAGE_STORAGE_BUFFER_BIT : 0;

    // Lists the uses that may need the buffer's raw GPU address. Calling getDeviceAddress on a
    // buffer with none of these flags is not valid, because the address usage bit would be
    // missing.
    const uint32_t addressFlags = RenderBufferFlag::CONSTANT | RenderBufferFlag::ACCELERATION_STRUCTURE |
                                  RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT |
                                  RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                                  RenderBufferFlag::SHADER_BINDING_TABLE;
    if (device->bufferDeviceAddressEnabled && (desc.flags & addressFlags)) {
        usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    }

    // Must run before the create structure is filled, since it adds the copy bits to usage as well
    // as choosing the memory.
    VulkanAllocationCreateInfo request = bufferAllocationRequest(desc.heapType, usage);
    // Committed resources get a memory block of their own instead of a share of a larger one.
    if (desc.committed) {
        request.flags |= VulkanAllocationFlag::DEDICATED_MEMORY;
    }
    if (pool != nullptr) {
        // With a pool, the memory comes from the type the pool settled on when it was made.
        request.pool = pool->vk;
    }

    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = desc.size;
    bufferInfo.usage = usage;
    // One queue family owns the buffer at a time; use on another family needs an ownership
    // transfer.
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;

    // Vulkan wants shader table addresses to be multiples of this value, so a table buffer must
    // itself start on one. With a base alignment of 64, the allocator is asked for a 64-byte
    // boundary. A value of 0 means the property was not filled in, and then no extra alignment is
    // requested.
    const VkDeviceSize groupBaseAlignment = device->rtPipelineProperties.shaderGroupBaseAlignment;
    const bool aligned = (desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) && groupBaseAlignment > 0;
    const VkResult res = device->allocator->createBuffer(bufferInfo, request, aligned ? groupBaseAlignment : 0, &vk,
                                                         &allocation, &allocationInfo);
    if (res != VK_SUCCESS) {
        reportVulkanError(aligned ? "vmaCreateBufferWithAlignment" : "vmaCreateBuffer", res);
        // Both handles are cleared so that the destructor and the check after construction see a
        // buffer that was not made.
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
    }
}

// The handle and size are read before the buffer is moved, because the pointer may already be
// empty once the call's arguments are being set up. The text describes the buffer for a refusal
// message.
std::unique_ptr<RenderBuffer> madeVulkanBuffer(std::unique_ptr<VulkanBuffer> buffer) {
    const bool made = buffer->vk != VK_NULL_HANDLE;
    const std::string what = "a buffer of " + std::to_string(buffer->desc.size) + " bytes";
    return madeOrRefused<RenderBuffer>(std::move(buffer), made, what);
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE || allocation != nullptr) {
        device->allocator->destroyBuffer(vk, allocation);
    }
}

// Maps the allocation as a whole: the subresource and range arguments have no effect, and the
// pointer is to the buffer's first byte. Callers must check for null, which is returned when
// mapping fails.
void* VulkanBuffer::map(uint32_t, const RenderRange*) {
    void* data = nullptr;
    const VkResult res = device->allocator->mapMemory(allocation, &data);
    if (res != VK_SUCCESS) {
        reportVulkanError("vmaMapMemory", res);
        return nullptr;
    }
    return data;
}

// Must be paired with a map that succeeded.
void VulkanBuffer::unmap(uint32_t, const RenderRange*) {
    device->allocator->unmapMemory(allocation);
}

// The view keeps a pointer to this buffer and uses it again on destruction, so the buffer has to
// outlive it.
std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    auto view = std::make_unique<VulkanBufferFormattedView>(this, format);
    const bool made = view->vk != VK_NULL_HANDLE;
    return madeOrRefused<RenderBufferFormattedView>(std::move(view), made,
                                                    "a formatted view of a buffer of " + std::to_string(desc.size) +
                                                        " bytes");
}

void VulkanBuffer::setName(const std::string&) {}

// Asks the driver on each call; nothing is cached. The buffer must have been created with the
// address usage bit, which depends on its flags and on the device feature.
uint64_t VulkanBuffer::getDeviceAddress() const {
    VkBufferDeviceAddressInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = vk;
    return device->fn.vkGetBufferDeviceAddress(device->vk, &info);
}

VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format) : buffer(buffer) {
    VkBufferViewCreateInfo viewInfo = {};
    viewInfo.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    viewInfo.buffer = buffer->vk;
    viewInfo.format = static_cast<VkFormat>(toVulkanFormat(format));
    viewInfo.offset = 0;
    // The view always spans the whole buffer from offset 0.
    viewInfo.range = buffer->desc.size;
    const VkResult res = buffer->device->fn.vkCreateBufferView(buffer->device->vk, &viewInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateBufferView", res);
        vk = VK_NULL_HANDLE;
    }
}

// Reaches the device through the buffer, which must still be alive here.
VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    if (vk != VK_NULL_HANDLE) {
        buffer->device->fn.vkDestroyBufferView(buffer->device->vk, vk, nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// Texture
// ---------------------------------------------------------------------------------------

VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), ownership(true), desc(desc) {
    VkImageCreateInfo imageInfo = {};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    switch (desc.dimension) {
        case RenderTextureDimension::TEXTURE_1D: imageInfo.imageType = VK_IMAGE_TYPE_1D; break;
        case RenderTextureDimension::TEXTURE_2D: imageInfo.imageType = VK_IMAGE_TYPE_2D; break;
        case RenderTextureDimension::TEXTURE_3D: imageInfo.imageType = VK_IMAGE_TYPE_3D; break;
        default: imageInfo.imageType = VK_IMAGE_TYPE_MAX_ENUM; break;
    }
    imageInfo.format = static_cast<VkFormat>(toVulkanFormat(desc.format));
    imageInfo.extent = {desc.width, desc.height, desc.depth};
    imageInfo.mipLevels = desc.mipLevels;
    imageInfo.arrayLayers = desc.arraySize;
    // Vulkan's sample-count bits have the same value as the count, so 4 samples become the
    // 4-sample bit directly. The count must be a power of two.
    imageInfo.samples = static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount);
    // Row-major textures get a linear layout, whose rows can be addressed directly; others get the
    // driver's own layout.
    imageInfo.tiling = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR ? VK_IMAGE_TILING_LINEAR
                                                                                      : VK_IMAGE_TILING_OPTIMAL;
    // Every texture can be copied from, copied to and sampled without a flag asking for it.
    // Attachment and storage use must be requested.
    imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    imageInfo.usage |= (desc.flags & RenderTextureFlag::RENDER_TARGET) ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT : 0;
    imageInfo.usage |= (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : 0;
    imageInfo.usage |= (desc.flags & RenderTextureFlag::STORAGE) ? VK_IMAGE_USAGE_STORAGE_BIT : 0;
    // Without this bit Vulkan does not allow cube views of the image's layers.
    imageInfo.flags |= (desc.flags & RenderTextureFlag::CUBE) ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
    // Depth images drawn with custom sample positions must announce it at creation, since the
    // driver may depend on those positions when it handles depth data later.
    if ((desc.flags & RenderTextureFlag::DEPTH_TARGET) && desc.multisampling.sampleLocationsEnabled) {
        imageInfo.flags |= VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    }
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The image starts with undefined contents, so it must be moved to a usable layout before its
    // first use.
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    VulkanAllocationCreateInfo request;
    request.usage = VulkanMemoryUsage::UNKNOWN;
    request.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    if (desc.committed) {
        request.flags |= VulkanAllocationFlag::DEDICATED_MEMORY;
    }
    if (pool != nullptr) {
        request.pool = pool->vk;
    }

    // Remembered on the object, as the format is needed after this create structure is gone.
    imageFormat = imageInfo.format;
    const VkResult res = device->allocator->createImage(imageInfo, request, &vk, &allocation, &allocationInfo);
    if (res != VK_SUCCESS) {
        reportVulkanError("vmaCreateImage", res);
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
        // Leaves before the view is created, because there is no image for it to refer to.
        return;
    }
    // Every texture made here gets a default view over all its mips and layers.
    createImageView(imageInfo.format);
}

std::unique_ptr<RenderTexture> madeVulkanTexture(std::unique_ptr<VulkanTexture> texture) {
    // A texture is sampled and attached through its default view: without one it is not made.
    const bool made = texture->vk != VK_NULL_HANDLE && texture->imageView != VK_NULL_HANDLE;
    const std::string what = "a " + std::to_string(texture->desc.width) + "x" + std::to_string(texture->desc.height) +
                             " texture";
    return madeOrRefused<RenderTexture>(std::move(texture), made, what);
}

// Wraps an image that belongs to someone else: nothing is allocated, and the destructor leaves the
// image alone. No view is made here; createImageView can add one, and it reads the shape, mip
// count and layer count from desc, so those must be set first.
VulkanTexture::VulkanTexture(VulkanDevice* device, VkImage image) : vk(image), device(device), ownership(false) {}

VulkanTexture::~VulkanTexture() {
    // The view refers to the image, so it goes first. This happens for wrapped images too, because
    // the view is this object's own even when the image is not.
    releaseImageView();
    // Either handle alone is enough reason to release through the allocator.
    if (ownership && (vk != VK_NULL_HANDLE || allocation != nullptr)) {
        device->allocator->destroyImage(vk, allocation);
    }
}

// Builds the default view and stores it in imageView. An existing handle is overwritten, so
// releaseImageView has to come first when a view is being replaced.
void VulkanTexture::createImageView(VkFormat format) {
    VkImageViewCreateInfo viewInfo = {};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = vk;
    // Cube textures have no case of their own: a 2D texture with 6 layers gets a 2D array view
    // here, and cube access goes through createTextureView.
    switch (desc.dimension) {
        case RenderTextureDimension::TEXTURE_1D:
            viewInfo.viewType = desc.arraySize >= 2 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
            break;
        case RenderTextureDimension::TEXTURE_2D:
            viewInfo.viewType = desc.arraySize >= 2 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
            break;
        case RenderTextureDimension::TEXTURE_3D:
            viewInfo.viewType = VK_IMAGE_VIEW_TYPE_3D;
            break;
        default:
            viewInfo.viewType = VK_IMAGE_VIEW_TYPE_MAX_ENUM;
            break;
    }
    viewInfo.format = format;
    viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                           VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    // The range is kept as a member as well as passed to the view. Depth textures expose only
    // depth, since a view that shaders sample may not select depth and stencil together.
    imageSubresourceRange.aspectMask =
        (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    imageSubresourceRange.baseMipLevel = 0;
    imageSubresourceRange.levelCount = desc.mipLevels;
    imageSubresourceRange.baseArrayLayer = 0;
    imageSubresourceRange.layerCount = desc.arraySize;
    viewInfo.subresourceRange = imageSubresourceRange;

    const VkResult res = device->fn.vkCreateImageView(device->vk, &viewInfo, nullptr, &imageView);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateImageView", res);
        imageView = VK_NULL_HANDLE;
    }
}

void VulkanTexture::releaseImageView() {
    if (imageView != VK_NULL_HANDLE) {
        device->fn.vkDestroyImageView(device->vk, imageView, nullptr);
        // Clearing the handle makes a second call harmless, and lets a new view be created
        // afterwards.
        imageView = VK_NULL_HANDLE;
    }
}

// Makes an additional view, owned by the caller and independent of the default one. It points back
// to this texture, which must outlive it.
std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    auto view = std::make_unique<VulkanTextureView>(this, viewDesc);
    const bool made = view->vk != VK_NULL_HANDLE;
    return madeOrRefused<RenderTextureView>(std::move(view), made,
                                            "a view of a " + std::to_string(desc.width) + "x" +
                                                std::to_string(desc.height) + " texture");
}

void VulkanTexture::setName(const std::string&) {}

VulkanTextureView::VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc,
                                     VkImageAspectFlags aspectMask)
    : texture(texture), desc(desc) {
    const RenderTextureDesc& textureDesc = texture->desc;
    // Limits the request to the levels that exist from mipSlice on. With 10 levels, a slice of 8
    // and 5 requested, the result is 2. The inner minimum keeps the subtraction from wrapping
    // below zero: a slice of 12 gives 0 levels, not a huge number.
    const uint32_t levelCount =
        std::min(textureDesc.mipLevels - std::min(desc.mipSlice, textureDesc.mipLevels), desc.mipLevels);
    // Same limit for layers. With 6 layers, a start at 4 and 6 requested, 2 remain, and the view
    // type below is chosen from that 2.
    const uint32_t layerCount =
        std::min(textureDesc.arraySize - std::min(desc.arrayIndex, textureDesc.arraySize), desc.arraySize);

    VkImageViewCreateInfo viewInfo = {};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = texture->vk;
    viewInfo.viewType = textureViewType(desc.dimension, layerCount);
    // The format comes from the view description, so it can differ from the texture's own.
    viewInfo.format = static_cast<VkFormat>(toVulkanFormat(desc.format));
    viewInfo.components.r = toVulkanSwizzle(desc.componentMapping.r);
    viewInfo.components.g = toVulkanSwizzle(desc.componentMapping.g);
    viewInfo.components.b = toVulkanSwizzle(desc.componentMapping.b);
    viewInfo.components.a = toVulkanSwizzle(desc.componentMapping.a);
    viewInfo.subresourceRange.aspectMask =
        (textureDesc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    // A nonzero argument replaces the default aspect, which is how a caller can reach stencil.
    // Zero keeps depth or colour according to the texture's flags.
    if (aspectMask != 0) {
        viewInfo.subresourceRange.aspectMask = aspectMask;
    }
    viewInfo.subresourceRange.baseMipLevel = desc.mipSlice;
    viewInfo.subresourceRange.levelCount = levelCount;
    viewInfo.subresourceRange.baseArrayLayer = desc.arrayIndex;
    viewInfo.subresourceRange.layerCount = layerCount;

    const VkResult res = texture->device->fn.vkCreateImageView(texture->device->vk, &viewInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateImageView", res);
        vk = VK_NULL_HANDLE;
    }
}

// Uses the texture to find the device, so the texture must not be gone yet.
VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) {
        texture->device->fn.vkDestroyImageView(texture->device->vk, vk, nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// Sampler
// ---------------------------------------------------------------------------------------

VulkanSampler::VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc) : device(device) {
    VkSamplerCreateInfo samplerInfo = {};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.magFilter = toVulkanFilter(desc.magFilter);
    samplerInfo.minFilter = toVulkanFilter(desc.minFilter);
    samplerInfo.mipmapMode = toVulkanMipmapMode(desc.mipmapMode);
    samplerInfo.addressModeU = toVulkanAddressMode(desc.addressU);
    samplerInfo.addressModeV = toVulkanAddressMode(desc.addressV);
    samplerInfo.addressModeW = toVulkanAddressMode(desc.addressW);
    samplerInfo.mipLodBias = desc.mipLODBias;
    samplerInfo.anisotropyEnable = desc.anisotropyEnabled;
    // Vulkan ignores this value while anisotropy is disabled.
    samplerInfo.maxAnisotropy = static_cast<float>(desc.maxAnisotropy);
    samplerInfo.compareEnable = desc.comparisonEnabled;
    // Converted even when comparison is off; Vulkan then does not use the operator.
    samplerInfo.compareOp = toVulkanCompareOp(desc.comparisonFunc);
    samplerInfo.minLod = desc.minLOD;
    samplerInfo.maxLod = desc.maxLOD;
    samplerInfo.borderColor = toVulkanBorderColor(desc.borderColor);
    // Coordinates run from 0 to 1 across the texture, whatever its size.
    samplerInfo.unnormalizedCoordinates = VK_FALSE;

    const VkResult res = device->fn.vkCreateSampler(device->vk, &samplerInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateSampler", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroySampler(device->vk, vk, nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// Pool
// ---------------------------------------------------------------------------------------

VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc) : device(device) {
    VulkanAllocationCreateInfo request;
    // No usage hint is given, so the memory type is chosen from the flags set in the switch below.
    request.usage = VulkanMemoryUsage::UNKNOWN;
    switch (desc.heapType) {
        case RenderHeapType::UPLOAD:
            request.flags = VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
            break;
        case RenderHeapType::READBACK:
            request.flags = VulkanAllocationFlag::HOST_ACCESS_RANDOM;
            break;
        case RenderHeapType::DEFAULT:
            // A preference again: a pool can still be made where no device-local type matches.
            request.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
        default:
            break;
    }

    uint32_t memoryType = 0;
    // A pool is tied to a single memory type, so one is chosen before any resource exists. The
    // mask has all bits set and so rules out no type; the choice rests on the request alone.
    VkResult res = device->allocator->findMemoryTypeIndex(0xFFFFFFFFu, request, 0, &memoryType);
    if (res != VK_SUCCESS) {
        reportVulkanError("vmaFindMemoryTypeIndex", res);
        // Without a memory type there is nothing to build a pool from, so createPool is not
        // reached.
        return;
    }

    VulkanPoolCreateInfo poolInfo;
    poolInfo.memoryTypeIndex = memoryType;
    poolInfo.linearAlgorithm = desc.useLinearAlgorithm;
    // Zero leaves the block size to the allocator, while the description sets how few and how many
    // blocks there may be.
    poolInfo.blockSize = 0;
    poolInfo.minBlockCount = desc.minBlockCount;
    poolInfo.maxBlockCount = desc.maxBlockCount;
    res = device->allocator->createPool(poolInfo, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vmaCreatePool", res);
        // Keeps the destructor from releasing a pool that was never made.
        vk = nullptr;
    }
}

// Buffers and textures taken from the pool must already be destroyed, as their memory lives in its
// blocks.
VulkanPool::~VulkanPool() {
    if (vk != nullptr) {
        device->allocator->destroyPool(vk);
    }
}

// Passes this pool to the buffer, which draws its memory from it. The result goes through the same
// check as any other buffer, so a full pool is handled like any failed creation.
std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
    return madeVulkanBuffer(std::make_unique<VulkanBuffer>(device, this, desc));
}

// The default view is part of the check, so a texture whose image succeeded but whose view failed
// counts as not made.
std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& desc) {
    return madeVulkanTexture(std::make_unique<VulkanTexture>(device, this, desc));
}

// ---------------------------------------------------------------------------------------
// Acceleration structure
// ---------------------------------------------------------------------------------------

VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanDevice* device,
                                                         const RenderAccelerationStructureDesc& desc)
    : device(device), type(desc.type) {
    // The entry point is null when the extension is not enabled, and calling it would crash.
    if (device->fn.vkCreateAccelerationStructureKHR == nullptr) {
        reportVulkanError("vkCreateAccelerationStructureKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        return;
    }
    // The structure lives inside a buffer that the caller supplies and keeps; only the handle is
    // created here. That buffer needs the acceleration-structure flag and must outlive this
    // object.
    const auto* buffer = static_cast<const VulkanBuffer*>(desc.buffer.ref);
    VkAccelerationStructureCreateInfoKHR createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR;
    createInfo.buffer = buffer != nullptr ? buffer->vk : VK_NULL_HANDLE;
    // Vulkan requires this offset to be a multiple of 256. Sizes rounded to 256, as the build-info
    // methods return them, keep structures placed one after another on valid offsets.
    createInfo.offset = desc.buffer.offset;
    createInfo.size = desc.size;
    // Anything other than top level is created as bottom level.
    createInfo.type = desc.type == RenderAccelerationStructureType::TOP_LEVEL
                          ? VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR
                          : VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    // This only reserves the structure; its contents are undefined until a build command has run
    // on the GPU.
    const VkResult res = device->fn.vkCreateAccelerationStructureKHR(device->vk, &createInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateAccelerationStructureKHR", res);
        vk = VK_NULL_HANDLE;
    }
}

// Releases the handle and leaves the backing buffer to its owner. A non-null handle implies the
// extension was loaded, so the destroy call needs no test of its own.
VulkanAccelerationStructure::~VulkanAccelerationStructure() {
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyAccelerationStructureKHR(device->vk, vk, nullptr);
    }
}

}  // namespace rhi
