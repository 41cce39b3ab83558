// Textures and samplers as the driver sees them: every field of the image, view and sampler
// they ask for, caught at the device's function table on the way to the driver.
#include "testkit/vulkan_fixture.h"

#include "rhi/vulkan_memory.h"

#include <string>
#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

// The table's entries are plain C function pointers with no room for user data, so what the hooks
// see has to live at namespace scope. The create infos are copied by value: their scalar fields
// can be read after the call, but a pointer inside one may no longer lead anywhere by then.
struct ResourceCalls {
    std::vector<VkImageCreateInfo> images;
    std::vector<VkImageViewCreateInfo> views;
    std::vector<VkSamplerCreateInfo> samplers;
    // Read by catchImage and catchSampler. catchView takes no notice of it, so a view asked for
    // while it is set still reaches the driver and shows up in views.
    bool refuse = false;  // answer the next creations with an error instead of the driver
    PFN_vkCreateImage driverImage = nullptr;
    PFN_vkCreateImageView driverView = nullptr;
    PFN_vkCreateSampler driverSampler = nullptr;
};
// One instance serves every test of the fixture; SetUp empties it, so no test sees the calls of
// the one before.
ResourceCalls resourceCalls;

// Destructions of handles that were never made: an object the driver refused must not ask
// for any. The others reach the driver.
struct NullDestroys {
    // Counted from the last watchNullDestroys, not from the last check: a test that expects 0 at
    // its end covers everything destroyed since then.
    int count = 0;
    PFN_vkDestroySampler driverSampler = nullptr;
    PFN_vkDestroyImageView driverImageView = nullptr;
    PFN_vkDestroyBufferView driverBufferView = nullptr;
};
NullDestroys nullDestroys;

// Vulkan lets a null handle be destroyed as a no-op, so returning early changes nothing for the
// caller. The count is the only trace such a call leaves.
void VKAPI_CALL countDestroySampler(VkDevice device, VkSampler sampler, const VkAllocationCallbacks* callbacks) {
    if (sampler == VK_NULL_HANDLE) {
        nullDestroys.count++;
        return;
    }
    nullDestroys.driverSampler(device, sampler, callbacks);
}
void VKAPI_CALL countDestroyImageView(VkDevice device, VkImageView view, const VkAllocationCallbacks* callbacks) {
    if (view == VK_NULL_HANDLE) {
        nullDestroys.count++;
        return;
    }
    nullDestroys.driverImageView(device, view, callbacks);
}
void VKAPI_CALL countDestroyBufferView(VkDevice device, VkBufferView view, const VkAllocationCallbacks* callbacks) {
    if (view == VK_NULL_HANDLE) {
        nullDestroys.count++;
        return;
    }
    nullDestroys.driverBufferView(device, view, callbacks);
}

// The order matters: the record is emptied, then the table's present entries are saved, then
// replaced. Calling it again before stopWatchingNullDestroys would save the counting functions as
// the driver's own, and the first real destruction would then call itself without end.
void watchNullDestroys(VulkanDeviceFunctions& fn) {
    nullDestroys = {};
    nullDestroys.driverSampler = fn.vkDestroySampler;
    nullDestroys.driverImageView = fn.vkDestroyImageView;
    nullDestroys.driverBufferView = fn.vkDestroyBufferView;
    fn.vkDestroySampler = &countDestroySampler;
    fn.vkDestroyImageView = &countDestroyImageView;
    fn.vkDestroyBufferView = &countDestroyBufferView;
}
// Needs a watchNullDestroys before it on the same table, since it writes back whatever was saved;
// without one it would install null pointers. It leaves the count as it is, so the count can still
// be read afterwards.
void stopWatchingNullDestroys(VulkanDeviceFunctions& fn) {
    fn.vkDestroySampler = nullDestroys.driverSampler;
    fn.vkDestroyImageView = nullDestroys.driverImageView;
    fn.vkDestroyBufferView = nullDestroys.driverBufferView;
}

// The request is recorded before the refusal is considered, so a refused image can be inspected
// like any other. On refusal the output handle is left untouched, and
// VK_ERROR_FORMAT_NOT_SUPPORTED is -11, which the log prints as 0xFFFFFFF5.
VkResult VKAPI_CALL catchImage(VkDevice device, const VkImageCreateInfo* info, const VkAllocationCallbacks* callbacks,
                               VkImage* image) {
    resourceCalls.images.push_back(*info);
    if (resourceCalls.refuse) {
        return VK_ERROR_FORMAT_NOT_SUPPORTED;
    }
    return resourceCalls.driverImage(device, info, callbacks, image);
}

// Always forwards, so the views recorded here are ones the driver was really asked to make.
VkResult VKAPI_CALL catchView(VkDevice device, const VkImageViewCreateInfo* info,
                              const VkAllocationCallbacks* callbacks, VkImageView* view) {
    resourceCalls.views.push_back(*info);
    return resourceCalls.driverView(device, info, callbacks, view);
}

// Records first, then refuses or forwards, as catchImage does. The refusal is
// VK_ERROR_OUT_OF_HOST_MEMORY, -1, a different code from the image's, so each expected log line
// belongs to one hook.
VkResult VKAPI_CALL catchSampler(VkDevice device, const VkSamplerCreateInfo* info,
                                 const VkAllocationCallbacks* callbacks, VkSampler* sampler) {
    resourceCalls.samplers.push_back(*info);
    if (resourceCalls.refuse) {
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return resourceCalls.driverSampler(device, info, callbacks, sampler);
}

// Puts the recording hooks and the null-destroy counters between the device and the driver for the
// whole of a test. The tests further down that use VulkanDeviceTest directly start with an
// unhooked table and must install and remove their own hooks.
class VulkanResourceCallsTest : public VulkanDeviceTest {
protected:
    void SetUp() override {
        // The base comes first because it provides the device whose table is changed below.
        VulkanDeviceTest::SetUp();
        // Emptied before the driver's pointers are saved; the other way round would wipe them, and
        // the first forwarded call would jump to null.
        resourceCalls = {};
        resourceCalls.driverImage = device->fn.vkCreateImage;
        resourceCalls.driverView = device->fn.vkCreateImageView;
        resourceCalls.driverSampler = device->fn.vkCreateSampler;
        device->fn.vkCreateImage = &catchImage;
        device->fn.vkCreateImageView = &catchView;
        device->fn.vkCreateSampler = &catchSampler;
        watchNullDestroys(device->fn);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so there may be no device
        // here.
        if (device) {
            device->fn.vkCreateImage = resourceCalls.driverImage;
            device->fn.vkCreateImageView = resourceCalls.driverView;
            device->fn.vkCreateSampler = resourceCalls.driverSampler;
            stopWatchingNullDestroys(device->fn);
        }
        // Comes last, so that the base takes the device down with the driver's own functions back
        // in the table.
        VulkanDeviceTest::TearDown();
    }
};

// Each field of the texture description lands in its own field of the image: dimension,
// format, size, mips, layers, samples, tiling, usage by flag and the cube flag, and its whole
// view covers every mip and layer with the aspect of its kind.
TEST_F(VulkanResourceCallsTest, TexturesAskForTheImageAndViewTheyDescribe) {
    // These three uses are expected of every texture whatever its flags; the rows add to them only
    // what a flag brings.
    const VkImageUsageFlags base =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

    // Two flags at once show that uses add up: the colour attachment and storage bits are both
    // expected on top of the base. Three mips of 24x10 are 24x10, 12x5 and 6x2.
    RenderTextureDesc target = RenderTextureDesc::Texture2D(
        24, 10, 3, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE);
    RenderTextureDesc cube = RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::B8G8R8A8_UNORM,
                                                          RenderTextureFlag::CUBE);
    // Vulkan wants a cube-compatible image to be square with at least six layers, hence 16x16 and
    // 6. The texture's own view is nevertheless expected to be a 2D array; cube views are made
    // only when asked for, as in ViewTypesFollowTheDimensionAndTheLayersKept.
    cube.arraySize = 6;
    RenderTextureDesc depth = RenderTextureDesc::Texture2D(8, 4, 1, RenderFormat::D32_FLOAT,
                                                           RenderTextureFlag::DEPTH_TARGET);
    // The count 4 must become VK_SAMPLE_COUNT_4_BIT. Vulkan allows a multisampled image only one
    // mip level, so this description keeps to one.
    depth.multisampling.sampleCount = 4;
    // Fields not set here keep the description's defaults, and the loop compares the image with
    // those too: a 1D image must have a height and depth of 1 in Vulkan.
    RenderTextureDesc line;
    line.dimension = RenderTextureDimension::TEXTURE_1D;
    line.width = 32;
    line.format = RenderFormat::R16_FLOAT;
    // The one row whose tiling is linear; the others leave the arrangement alone and expect
    // optimal tiling.
    line.textureArrangement = RenderTextureArrangement::ROW_MAJOR;
    // Two layers are an array already, of either dimension.
    RenderTextureDesc lines;
    lines.dimension = RenderTextureDimension::TEXTURE_1D;
    lines.width = 20;
    // Set against the single-layer line above, this puts the boundary between
    // VK_IMAGE_VIEW_TYPE_1D and its array type at exactly two layers.
    lines.arraySize = 2;
    lines.format = RenderFormat::R16_FLOAT;
    RenderTextureDesc layers = RenderTextureDesc::Texture2D(12, 6, 1, RenderFormat::R8G8B8A8_UNORM);
    // The same boundary in 2D, with no cube flag, so the array type here can come only from the
    // layer count.
    layers.arraySize = 2;
    RenderTextureDesc volume;
    // Depth is not layers: the five slices belong in extent.depth, while arrayLayers stays at the
    // description's default and the view type is 3D, not an array.
    volume.dimension = RenderTextureDimension::TEXTURE_3D;
    volume.width = 8;
    volume.height = 6;
    volume.depth = 5;
    volume.mipLevels = 2;
    volume.format = RenderFormat::R32_FLOAT;

    // Holds only what has to be translated into Vulkan's terms. Sizes, mips and layers are plain
    // numbers and are compared with the description itself. The rows keep pointers, so the
    // descriptions above must live as long as the table.
    const struct {
        const RenderTextureDesc* desc;
        VkImageType type;
        VkFormat format;
        VkSampleCountFlagBits samples;
        VkImageTiling tiling;
        VkImageUsageFlags usage;
        VkImageCreateFlags flags;
        VkImageViewType viewType;
        VkImageAspectFlags aspect;
    } rows[] = {
        {&target, VK_IMAGE_TYPE_2D, VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_OPTIMAL,
         base | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT, 0, VK_IMAGE_VIEW_TYPE_2D,
         VK_IMAGE_ASPECT_COLOR_BIT},
        {&cube, VK_IMAGE_TYPE_2D, VK_FORMAT_B8G8R8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_OPTIMAL, base,
         VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT, VK_IMAGE_VIEW_TYPE_2D_ARRAY, VK_IMAGE_ASPECT_COLOR_BIT},
        {&depth, VK_IMAGE_TYPE_2D, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_4_BIT, VK_IMAGE_TILING_OPTIMAL,
         base | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, 0, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_DEPTH_BIT},
        {&line, VK_IMAGE_TYPE_1D, VK_FORMAT_R16_SFLOAT, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_LINEAR, base, 0,
         VK_IMAGE_VIEW_TYPE_1D, VK_IMAGE_ASPECT_COLOR_BIT},
        {&volume, VK_IMAGE_TYPE_3D, VK_FORMAT_R32_SFLOAT, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_OPTIMAL, base, 0,
         VK_IMAGE_VIEW_TYPE_3D, VK_IMAGE_ASPECT_COLOR_BIT},
        {&lines, VK_IMAGE_TYPE_1D, VK_FORMAT_R16_SFLOAT, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_OPTIMAL, base, 0,
         VK_IMAGE_VIEW_TYPE_1D_ARRAY, VK_IMAGE_ASPECT_COLOR_BIT},
        {&layers, VK_IMAGE_TYPE_2D, VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_OPTIMAL, base, 0,
         VK_IMAGE_VIEW_TYPE_2D_ARRAY, VK_IMAGE_ASPECT_COLOR_BIT},
    };
    for (const auto& row : rows) {
        // A failure message names the row by its width. The depth target and the volume are both 8
        // wide; their image types tell them apart.
        SCOPED_TRACE(row.desc->width);
        // Each row starts from empty lists, so that index 0 is this row's call and a second,
        // unexpected call would show in the size.
        resourceCalls.images.clear();
        resourceCalls.views.clear();
        // The texture is kept alive to the end of the pass because its image handle is compared
        // with the one the view was asked for. One createTexture is expected to make one image and
        // one view.
        auto texture = device->createTexture(*row.desc);
        // Fatal rather than a mere expectation, since the next line would read past the end of an
        // empty list.
        ASSERT_EQ(resourceCalls.images.size(), 1u);
        const VkImageCreateInfo& image = resourceCalls.images[0];
        EXPECT_EQ(image.flags, row.flags);
        EXPECT_EQ(image.imageType, row.type);
        EXPECT_EQ(image.format, row.format);
        EXPECT_EQ(image.extent.width, row.desc->width);
        EXPECT_EQ(image.extent.height, row.desc->height);
        EXPECT_EQ(image.extent.depth, row.desc->depth);
        EXPECT_EQ(image.mipLevels, row.desc->mipLevels);
        EXPECT_EQ(image.arrayLayers, row.desc->arraySize);
        EXPECT_EQ(image.samples, row.samples);
        EXPECT_EQ(image.tiling, row.tiling);
        EXPECT_EQ(image.usage, row.usage);
        // Exclusive sharing needs no list of queue families, and Vulkan accepts only the undefined
        // or preinitialized layout as an image's first one.
        EXPECT_EQ(image.sharingMode, VK_SHARING_MODE_EXCLUSIVE);
        EXPECT_EQ(image.initialLayout, VK_IMAGE_LAYOUT_UNDEFINED);

        ASSERT_EQ(resourceCalls.views.size(), 1u);
        const VkImageViewCreateInfo& view = resourceCalls.views[0];
        // The image handle exists only once the driver has answered, so equality here also shows
        // that the view was asked for after the image and from the driver's result.
        EXPECT_EQ(view.image, static_cast<const VulkanTexture*>(texture.get())->vk);
        EXPECT_EQ(view.viewType, row.viewType);
        EXPECT_EQ(view.format, row.format);
        EXPECT_EQ(view.components.r, VK_COMPONENT_SWIZZLE_IDENTITY);
        EXPECT_EQ(view.components.g, VK_COMPONENT_SWIZZLE_IDENTITY);
        EXPECT_EQ(view.components.b, VK_COMPONENT_SWIZZLE_IDENTITY);
        EXPECT_EQ(view.components.a, VK_COMPONENT_SWIZZLE_IDENTITY);
        // A depth format must be viewed through the depth aspect; D32 has no stencil, so the
        // stencil bit would be wrong as well.
        EXPECT_EQ(view.subresourceRange.aspectMask, row.aspect);
        EXPECT_EQ(view.subresourceRange.baseMipLevel, 0u);
        // The counts are the real numbers, not VK_REMAINING_MIP_LEVELS or
        // VK_REMAINING_ARRAY_LAYERS: 3 levels for the first row, 6 layers for the cube.
        EXPECT_EQ(view.subresourceRange.levelCount, row.desc->mipLevels);
        EXPECT_EQ(view.subresourceRange.baseArrayLayer, 0u);
        EXPECT_EQ(view.subresourceRange.layerCount, row.desc->arraySize);
    }

    // An image the driver refuses is said once and reaches the caller as the refusal, naming
    // the texture; no view is asked for and nothing unmade is destroyed.
    resourceCalls.images.clear();
    resourceCalls.views.clear();
    // From here catchImage answers for the driver. The rows above have already shown that the same
    // description succeeds when it is let through.
    resourceCalls.refuse = true;
    testing::internal::CaptureStderr();
    // Stays empty if nothing is thrown, so the comparison below also fails when the refusal never
    // reaches the caller.
    std::string what;
    try {
        device->createTexture(target);
    } catch (const RenderRefused& e) {
        what = e.what();
    }
    // -11 as an unsigned 32-bit number is 0xFFFFFFF5. Comparing the whole captured text, not
    // searching it, is what proves the line is printed once and that nothing follows it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vmaCreateImage failed with error code 0xFFFFFFF5.\n");
    resourceCalls.refuse = false;
    EXPECT_EQ(what, "the graphics device refused a 24x10 texture");
    EXPECT_TRUE(resourceCalls.views.empty());
    // Not reset since SetUp, so it speaks for the textures of the loop too, all of them destroyed
    // by now.
    EXPECT_EQ(nullDestroys.count, 0);
}

// A view's component mapping reaches the driver channel by channel; a value past the six
// swizzles is the identity.
TEST_F(VulkanResourceCallsTest, ViewSwizzlesReachTheDriverChannelByChannel) {
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    // Between them the two rows use all six swizzles, the identity and one value out of range. The
    // first row has four different values, so two channels exchanged on the way would show.
    const struct {
        RenderSwizzle r, g, b, a;
        VkComponentSwizzle vr, vg, vb, va;
    } rows[] = {
        {RenderSwizzle::ZERO, RenderSwizzle::ONE, RenderSwizzle::R, RenderSwizzle::A, VK_COMPONENT_SWIZZLE_ZERO,
         VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_A},
        {RenderSwizzle::B, RenderSwizzle::G, RenderSwizzle(7), RenderSwizzle::IDENTITY, VK_COMPONENT_SWIZZLE_B,
         VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY},
    };
    for (const auto& row : rows) {
        // Creating the texture recorded a view of its own, which has to go before the first row
        // can expect exactly one.
        resourceCalls.views.clear();
        RenderTextureViewDesc desc;
        desc.format = RenderFormat::R8G8B8A8_UNORM;
        desc.componentMapping.r = row.r;
        desc.componentMapping.g = row.g;
        desc.componentMapping.b = row.b;
        desc.componentMapping.a = row.a;
        // Destroyed at the end of the pass through countDestroyImageView, which hands the real
        // handle on to the driver.
        auto view = texture->createTextureView(desc);
        ASSERT_EQ(resourceCalls.views.size(), 1u);
        EXPECT_EQ(resourceCalls.views[0].components.r, row.vr);
        EXPECT_EQ(resourceCalls.views[0].components.g, row.vg);
        EXPECT_EQ(resourceCalls.views[0].components.b, row.vb);
        EXPECT_EQ(resourceCalls.views[0].components.a, row.va);
    }
}


// The handle 0x5678 belongs to no driver object. It only has to be non-null, so that the result
// counts as a view that was made; it must be paired with destroyNoView, or the driver would be
// told to destroy it.
VkResult VKAPI_CALL recordViewOnly(VkDevice, const VkImageViewCreateInfo* info, const VkAllocationCallbacks*,
                                   VkImageView* view) {
    resourceCalls.views.push_back(*info);
    *view = reinterpret_cast<VkImageView>(uintptr_t{0x5678});
    return VK_SUCCESS;
}
// Swallows the handles given out by recordViewOnly.
void VKAPI_CALL destroyNoView(VkDevice, VkImageView, const VkAllocationCallbacks*) {}

// A view's type follows its dimension and the layers it keeps: one layer (six for a cube) is
// a plain view, more an array. (The views are only recorded: a cube of seven layers is no
// view a driver makes.)
TEST_F(VulkanResourceCallsTest, ViewTypesFollowTheDimensionAndTheLayersKept) {
    RenderTextureDesc layered = RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM,
                                                             RenderTextureFlag::CUBE);
    // Twelve layers are two whole cubes, enough for the largest row. The texture is made before
    // the hooks are exchanged, so its own view is a real one that the driver must destroy.
    layered.arraySize = 12;
    auto texture = device->createTexture(layered);
    // The rows sit on both sides of each limit: 1 and 2 layers for the flat dimensions, 6 and 7
    // for the cube. A rule of more than one layer would get the cube of six wrong, and a rule of
    // whole cubes only would get seven wrong.
    const struct {
        RenderTextureViewDimension dimension;
        uint32_t layers;
        VkImageViewType type;
    } rows[] = {
        {RenderTextureViewDimension::TEXTURE_1D, 1, VK_IMAGE_VIEW_TYPE_1D},
        {RenderTextureViewDimension::TEXTURE_1D, 2, VK_IMAGE_VIEW_TYPE_1D_ARRAY},
        {RenderTextureViewDimension::TEXTURE_2D, 1, VK_IMAGE_VIEW_TYPE_2D},
        {RenderTextureViewDimension::TEXTURE_2D, 2, VK_IMAGE_VIEW_TYPE_2D_ARRAY},
        {RenderTextureViewDimension::TEXTURE_3D, 1, VK_IMAGE_VIEW_TYPE_3D},
        {RenderTextureViewDimension::TEXTURE_CUBE, 6, VK_IMAGE_VIEW_TYPE_CUBE},
        {RenderTextureViewDimension::TEXTURE_CUBE, 7, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY},
        {RenderTextureViewDimension::TEXTURE_CUBE, 12, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY},
    };
    device->fn.vkCreateImageView = &recordViewOnly;
    // What is saved is countDestroyImageView, which SetUp put in the table, not the driver's
    // function itself; putting it back keeps the null-destroy watch going.
    const auto driverDestroy = device->fn.vkDestroyImageView;
    device->fn.vkDestroyImageView = &destroyNoView;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.layers);
        resourceCalls.views.clear();
        RenderTextureViewDesc desc;
        desc.format = RenderFormat::R8G8B8A8_UNORM;
        desc.dimension = row.dimension;
        // The layer count is set on the view's description; the texture keeps its twelve
        // throughout, so the expected type cannot come from the texture.
        desc.arraySize = row.layers;
        // The view dies at the end of each pass, while destroyNoView is still installed, so the
        // 0x5678 handle stays away from the driver.
        auto view = texture->createTextureView(desc);
        ASSERT_EQ(resourceCalls.views.size(), 1u);
        EXPECT_EQ(resourceCalls.views[0].viewType, row.type);
        EXPECT_EQ(resourceCalls.views[0].subresourceRange.layerCount, row.layers);
    }
    // Must happen before the texture goes out of scope at the end of the test: its real view would
    // otherwise be swallowed by destroyNoView and never destroyed.
    device->fn.vkDestroyImageView = driverDestroy;
    device->fn.vkCreateImageView = &catchView;
}

// Every field of a sampler description lands in its own field, and each comparison function
// in its own operation (NEVER = 1 ... ALWAYS = 8 become Vulkan's 0 ... 7; values outside that
// have none).
TEST_F(VulkanResourceCallsTest, SamplersAskForEveryFieldOfTheirDescription) {
    // The two samplers disagree in most fields, and within each one the filters and the three
    // address modes differ. A field copied into its neighbour, such as min into mag or U into V,
    // therefore gives a wrong value in at least one of them.
    RenderSamplerDesc first;
    first.minFilter = RenderFilter::NEAREST;
    first.magFilter = RenderFilter::LINEAR;
    first.mipmapMode = RenderMipmapMode::NEAREST;
    first.addressU = RenderTextureAddressMode::WRAP;
    first.addressV = RenderTextureAddressMode::MIRROR;
    first.addressW = RenderTextureAddressMode::CLAMP;
    first.mipLODBias = 0.5f;
    // A whole number in the description, a float in Vulkan: 4 is expected as 4.0f.
    first.maxAnisotropy = 4;
    first.anisotropyEnabled = true;
    first.comparisonFunc = RenderComparisonFunction::GREATER;
    first.comparisonEnabled = true;
    first.borderColor = RenderBorderColor::TRANSPARENT_BLACK;
    first.minLOD = 1.0f;
    first.maxLOD = 7.0f;
    // Leaves the bias, both enable flags and the comparison function unset, so the checks on s1
    // also pin down the defaults of those it reads.
    RenderSamplerDesc second;
    second.minFilter = RenderFilter::LINEAR;
    second.magFilter = RenderFilter::NEAREST;
    second.mipmapMode = RenderMipmapMode::LINEAR;
    second.addressU = RenderTextureAddressMode::BORDER;
    second.addressV = RenderTextureAddressMode::MIRROR_ONCE;
    second.addressW = RenderTextureAddressMode::WRAP;
    second.maxAnisotropy = 1;
    second.borderColor = RenderBorderColor::OPAQUE_WHITE;
    second.minLOD = 0.25f;
    second.maxLOD = 2.5f;

    // Both go on to the driver, since refuse is still false, and are recorded in this order: index
    // 0 is the first description, index 1 the second.
    auto a = device->createSampler(first);
    auto b = device->createSampler(second);
    ASSERT_EQ(resourceCalls.samplers.size(), 2u);
    // A reference into the recorder's list, as s1 is below. Both stop being valid at the next
    // clear or creation, so every check on them has to come before the comparison loop.
    const VkSamplerCreateInfo& s0 = resourceCalls.samplers[0];
    EXPECT_EQ(s0.minFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(s0.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(s0.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(s0.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(s0.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    EXPECT_EQ(s0.addressModeW, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    // The numbers used here, 0.5, 0.25 and 2.5 among them, have exact binary forms, so comparing
    // floats for equality is sound.
    EXPECT_EQ(s0.mipLodBias, 0.5f);
    EXPECT_EQ(s0.anisotropyEnable, VK_TRUE);
    EXPECT_EQ(s0.maxAnisotropy, 4.0f);
    EXPECT_EQ(s0.compareEnable, VK_TRUE);
    EXPECT_EQ(s0.compareOp, VK_COMPARE_OP_GREATER);
    EXPECT_EQ(s0.minLod, 1.0f);
    EXPECT_EQ(s0.maxLod, 7.0f);
    EXPECT_EQ(s0.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
    EXPECT_EQ(s0.unnormalizedCoordinates, VK_FALSE);
    const VkSamplerCreateInfo& s1 = resourceCalls.samplers[1];
    EXPECT_EQ(s1.minFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(s1.magFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(s1.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
    EXPECT_EQ(s1.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
    EXPECT_EQ(s1.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    EXPECT_EQ(s1.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(s1.anisotropyEnable, VK_FALSE);
    EXPECT_EQ(s1.compareEnable, VK_FALSE);
    // Never set on the second description, so this is the default. The operation is filled in even
    // though comparing is off.
    EXPECT_EQ(s1.compareOp, VK_COMPARE_OP_LESS_OR_EQUAL);
    EXPECT_EQ(s1.minLod, 0.25f);
    EXPECT_EQ(s1.maxLod, 2.5f);
    EXPECT_EQ(s1.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);

    // The comparison functions, through samplers the driver is not asked to make.
    resourceCalls.refuse = true;
    // Indexed by the value of the comparison function: entry 5 is GREATER, which is Vulkan's 4.
    // The entries at both ends, 0 and 9, are the nearest values outside the range;
    // VK_COMPARE_OP_MAX_ENUM is no operation a driver can be given, which is why these samplers
    // are refused at the hook.
    const VkCompareOp ops[] = {VK_COMPARE_OP_MAX_ENUM, VK_COMPARE_OP_NEVER,         VK_COMPARE_OP_LESS,
                               VK_COMPARE_OP_EQUAL,    VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER,
                               VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_ALWAYS,
                               VK_COMPARE_OP_MAX_ENUM};
    for (uint32_t value = 0; value <= 9; value++) {
        resourceCalls.samplers.clear();
        RenderSamplerDesc desc;
        desc.comparisonFunc = RenderComparisonFunction(value);
        desc.comparisonEnabled = true;
        // Begun and ended within each pass, because every refused sampler prints its own line and
        // each must be matched alone.
        testing::internal::CaptureStderr();
        auto sampler = device->createSampler(desc);
        // -1 as an unsigned 32-bit number, the answer of catchSampler.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateSampler failed with error code 0xFFFFFFFF.\n");
        ASSERT_EQ(resourceCalls.samplers.size(), 1u);
        EXPECT_EQ(resourceCalls.samplers[0].compareOp, ops[value]) << value;
        // A refused sampler comes back as a null pointer, where a refused texture or buffer throws
        // RenderRefused; callers have to handle the two differently.
        EXPECT_EQ(sampler, nullptr);  // refused: no sampler to bind
        EXPECT_EQ(nullDestroys.count, 0);
    }
    resourceCalls.refuse = false;
}


// The counterpart of ResourceCalls for buffers and their formatted views. No fixture manages it:
// each test that uses it empties it, saves the driver's functions and puts them back itself.
struct BufferCalls {
    std::vector<VkBufferCreateInfo> buffers;
    std::vector<VkBufferViewCreateInfo> views;
    PFN_vkCreateBuffer driverBuffer = nullptr;
    PFN_vkCreateBufferView driverView = nullptr;
    // Unlike the flag in ResourceCalls, this one stops both kinds of creation, so a test that
    // wants only the view refused must make its buffer first.
    bool refuse = false;  // answer the creations with an error instead of the driver
};
BufferCalls bufferCalls;

// VK_ERROR_OUT_OF_DEVICE_MEMORY is -2, logged as 0xFFFFFFFE. The request is recorded even when it
// is refused, which lets the ray-tracing test check usages that no driver ever sees.
VkResult VKAPI_CALL catchBuffer(VkDevice device, const VkBufferCreateInfo* info, const VkAllocationCallbacks* callbacks,
                                VkBuffer* buffer) {
    bufferCalls.buffers.push_back(*info);
    if (bufferCalls.refuse) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return bufferCalls.driverBuffer(device, info, callbacks, buffer);
}

// Shares both the flag and the error code with catchBuffer; the name of the function in the log
// line tells which of the two was refused.
VkResult VKAPI_CALL catchBufferView(VkDevice device, const VkBufferViewCreateInfo* info,
                                    const VkAllocationCallbacks* callbacks, VkBufferView* view) {
    bufferCalls.views.push_back(*info);
    if (bufferCalls.refuse) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return bufferCalls.driverView(device, info, callbacks, view);
}

// Each buffer flag adds its own use, each heap its transfer direction (storage texel use only
// for a formatted storage buffer, scratch space is storage, the ray-tracing uses only on a
// device with ray tracing, device addresses for constants and ray-tracing data where the
// device has them); a formatted view covers the whole buffer in its format.
TEST_F(VulkanDeviceTest, BuffersAskForTheUsesOfTheirFlagsAndHeap) {
    // The last row expects the ray-tracing flags to add no use of their own, which holds only on a
    // device without ray tracing.
    ASSERT_FALSE(device->getCapabilities().raytracing);
    // Taken from the device under test, so the same table holds whether or not it has device
    // addresses: the bit is either expected or absent from the rows that name it.
    const VkBufferUsageFlags address = device->bufferDeviceAddressEnabled ? VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT : 0;
    // The default heap can be copied from and to. An upload buffer is only ever a source and a
    // readback buffer only a destination, so their rows name a single bit.
    const VkBufferUsageFlags both = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    // The sizes are all different, 256 apart, so the size alone names a row in a failure message.
    // FORMATTED appears with and without STORAGE, which shows that the storage texel use needs
    // both flags while the uniform texel use needs only the first.
    const struct {
        RenderBufferDesc desc;
        VkBufferUsageFlags usage;
    } rows[] = {
        {RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::VERTEX | RenderBufferFlag::INDEX),
         both | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
        {RenderBufferDesc::DefaultBuffer(512, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED),
         both | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT |
             VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT},
        {RenderBufferDesc::DefaultBuffer(768, RenderBufferFlag::FORMATTED),
         both | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT},
        {RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::STORAGE), both | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
        {RenderBufferDesc::UploadBuffer(1280, RenderBufferFlag::CONSTANT),
         VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | address},
        {RenderBufferDesc::ReadbackBuffer(1536), VK_BUFFER_USAGE_TRANSFER_DST_BIT},
        {RenderBufferDesc::DefaultBuffer(1792, RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH),
         both | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | address},
        {RenderBufferDesc::DefaultBuffer(2048, RenderBufferFlag::ACCELERATION_STRUCTURE |
                                                   RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT |
                                                   RenderBufferFlag::SHADER_BINDING_TABLE),
         both | address},
    };
    // Emptied first and filled after, since the assignment also clears the two driver pointers and
    // the flag.
    bufferCalls = {};
    bufferCalls.driverBuffer = device->fn.vkCreateBuffer;
    bufferCalls.driverView = device->fn.vkCreateBufferView;
    device->fn.vkCreateBuffer = &catchBuffer;
    device->fn.vkCreateBufferView = &catchBufferView;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.desc.size);
        bufferCalls.buffers.clear();
        auto buffer = device->createBuffer(row.desc);
        ASSERT_EQ(bufferCalls.buffers.size(), 1u);
        EXPECT_EQ(bufferCalls.buffers[0].size, row.desc.size);
        EXPECT_EQ(bufferCalls.buffers[0].usage, row.usage);
        EXPECT_EQ(bufferCalls.buffers[0].flags, 0u);
        EXPECT_EQ(bufferCalls.buffers[0].sharingMode, VK_SHARING_MODE_EXCLUSIVE);
        // Vulkan allows a buffer view only on a buffer with a texel use, so only the rows of 512
        // and 768 bytes make one.
        if (row.desc.flags & RenderBufferFlag::FORMATTED) {
            auto view = buffer->createBufferFormattedView(RenderFormat::R32_UINT);
            ASSERT_EQ(bufferCalls.views.size(), 1u);
            EXPECT_EQ(bufferCalls.views[0].buffer, static_cast<const VulkanBuffer*>(buffer.get())->vk);
            EXPECT_EQ(bufferCalls.views[0].format, VK_FORMAT_R32_UINT);
            EXPECT_EQ(bufferCalls.views[0].offset, 0u);
            // The range is the size in bytes, not VK_WHOLE_SIZE: the 512-byte buffer gives 512,
            // which is 128 elements of R32_UINT.
            EXPECT_EQ(bufferCalls.views[0].range, row.desc.size);
            // Cleared here and not at the top of the loop, because only formatted rows add to this
            // list.
            bufferCalls.views.clear();
        }
    }
    // A view the driver refuses says so and reaches the caller as the refusal; nothing unmade
    // is destroyed.
    auto formatted = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::FORMATTED));
    // Set after the buffer has been made, since the flag would refuse the buffer as well.
    bufferCalls.refuse = true;
    // This fixture does not watch null destructions itself, so the watch covers just the refused
    // view and is ended below.
    watchNullDestroys(device->fn);
    testing::internal::CaptureStderr();
    std::string what;
    try {
        formatted->createBufferFormattedView(RenderFormat::R32_UINT);
    } catch (const RenderRefused& e) {
        what = e.what();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    bufferCalls.refuse = false;
    // -2 as an unsigned 32-bit number. The exact match also shows that the failure is logged a
    // single time.
    EXPECT_EQ(said, "vkCreateBufferView failed with error code 0xFFFFFFFE.\n");
    EXPECT_EQ(what, "the graphics device refused a formatted view of a buffer of 256 bytes");
    EXPECT_EQ(nullDestroys.count, 0);
    // The buffer is still alive here and is destroyed at the end of the test, after the table has
    // its own functions back.
    stopWatchingNullDestroys(device->fn);
    device->fn.vkCreateBuffer = bufferCalls.driverBuffer;
    device->fn.vkCreateBufferView = bufferCalls.driverView;
}
// On a device with ray tracing each ray-tracing flag adds its own use and a buffer without
// them gets none of them; a shader binding table is made with the device's shader-group
// base alignment when it has one. The software driver has no ray tracing: the device is
// told it has, and the stand-in refuses every creation so that no ray-tracing use reaches
// a driver without it.
TEST_F(VulkanDeviceTest, BuffersOnARaytracingDeviceAskForTheRaytracingUses) {
    ASSERT_FALSE(device->getCapabilities().raytracing);
    // Only the device's record of itself changes; no extension is enabled by it. The assertion
    // above has shown the true value to be false, so writing false at the end restores it.
    device->capabilities.raytracing = true;
    const VkBufferUsageFlags address = device->bufferDeviceAddressEnabled ? VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT : 0;
    const VkBufferUsageFlags both = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    // The create info of a buffer has no field for an alignment, so the log line is how the rows
    // see which way was taken: vmaCreateBufferWithAlignment when one was asked for,
    // vmaCreateBuffer otherwise. Rows three and four differ in size and alignment, and only the
    // alignment changes the call named.
    const struct {
        RenderBufferDesc desc;
        VkDeviceSize groupBaseAlignment;
        VkBufferUsageFlags usage;
        const char* said;
    } rows[] = {
        {RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::ACCELERATION_STRUCTURE), 0,
         both | VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | address,
         "vmaCreateBuffer failed with error code 0xFFFFFFFE.\n"},
        {RenderBufferDesc::UploadBuffer(512, RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT), 0,
         VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR |
             address,
         "vmaCreateBuffer failed with error code 0xFFFFFFFE.\n"},
        {RenderBufferDesc::UploadBuffer(768, RenderBufferFlag::SHADER_BINDING_TABLE), 0,
         VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | address,
         "vmaCreateBuffer failed with error code 0xFFFFFFFE.\n"},
        {RenderBufferDesc::UploadBuffer(1024, RenderBufferFlag::SHADER_BINDING_TABLE), 64,
         VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | address,
         "vmaCreateBufferWithAlignment failed with error code 0xFFFFFFFE.\n"},
        // Any alignment at all, 1 too, is asked for.
        {RenderBufferDesc::UploadBuffer(1024, RenderBufferFlag::SHADER_BINDING_TABLE), 1,
         VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | address,
         "vmaCreateBufferWithAlignment failed with error code 0xFFFFFFFE.\n"},
        // The alignment is only for shader binding tables.
        {RenderBufferDesc::ReadbackBuffer(1280), 64, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
         "vmaCreateBuffer failed with error code 0xFFFFFFFE.\n"},
        {RenderBufferDesc::ReadbackBuffer(1536, RenderBufferFlag::VERTEX), 0,
         VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
         "vmaCreateBuffer failed with error code 0xFFFFFFFE.\n"},
    };
    // The device's true value, kept because every pass overwrites it.
    const VkDeviceSize alignment = device->rtPipelineProperties.shaderGroupBaseAlignment;
    bufferCalls = {};
    bufferCalls.driverBuffer = device->fn.vkCreateBuffer;
    // Stays set for the whole loop. The driver's function is saved only so that it can be put
    // back, never called through the hook.
    bufferCalls.refuse = true;
    device->fn.vkCreateBuffer = &catchBuffer;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.desc.size);
        bufferCalls.buffers.clear();
        // Set before the buffer is asked for, since createBuffer picks its path by it; a row with
        // 0 stands for a device that names no alignment.
        device->rtPipelineProperties.shaderGroupBaseAlignment = row.groupBaseAlignment;
        testing::internal::CaptureStderr();
        std::string what;
        try {
            device->createBuffer(row.desc);
        } catch (const RenderRefused& e) {
            what = e.what();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        // One request for each buffer: a refusal is not followed by a second try with other uses.
        ASSERT_EQ(bufferCalls.buffers.size(), 1u);
        EXPECT_EQ(bufferCalls.buffers[0].size, row.desc.size);
        EXPECT_EQ(bufferCalls.buffers[0].usage, row.usage);
        EXPECT_EQ(bufferCalls.buffers[0].flags, 0u);
        EXPECT_EQ(bufferCalls.buffers[0].sharingMode, VK_SHARING_MODE_EXCLUSIVE);
        EXPECT_EQ(said, row.said);
        // The caller learns the size from the message, as in "a buffer of 256 bytes" for the first
        // row; the driver's code appears only in the log.
        EXPECT_EQ(what, "the graphics device refused a buffer of " + std::to_string(row.desc.size) + " bytes");
    }
    device->fn.vkCreateBuffer = bufferCalls.driverBuffer;
    device->rtPipelineProperties.shaderGroupBaseAlignment = alignment;
    device->capabilities.raytracing = false;
}

// VK_ERROR_MEMORY_MAP_FAILED is -5, logged as 0xFFFFFFFB. The output pointer is left unwritten, so
// a null result has to come from the caller of this function.
VkResult VKAPI_CALL refuseMap(VkDevice, VkDeviceMemory, VkDeviceSize, VkDeviceSize, VkMemoryMapFlags, void**) {
    return VK_ERROR_MEMORY_MAP_FAILED;
}

// A mapping the driver refuses is reported with the driver's answer and gives no pointer;
// the buffer maps once the driver allows it again.
TEST_F(VulkanDeviceTest, AMappingTheDriverRefusesIsReportedAndGivesNoPointer) {
    // Made with the driver's own map function in place. The test depends on the memory being
    // mapped when map is called and not already at creation, for otherwise the refusal would never
    // be met.
    auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(256));
    ASSERT_NE(static_cast<const VulkanBuffer*>(buffer.get())->vk, VkBuffer(VK_NULL_HANDLE));
    const PFN_vkMapMemory driverMap = device->fn.vkMapMemory;
    device->fn.vkMapMemory = &refuseMap;
    testing::internal::CaptureStderr();
    void* refused = buffer->map();
    const std::string said = testing::internal::GetCapturedStderr();
    // Put back before any check and before the second map, which has to reach the driver.
    device->fn.vkMapMemory = driverMap;
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(said, "vmaMapMemory failed with error code 0xFFFFFFFB.\n");

    void* mapped = buffer->map();
    ASSERT_NE(mapped, nullptr);
    // Writes the last of the 256 bytes, so the mapping must reach the full size of the buffer and
    // be writable. The single unmap below answers this map; the refused one needs none.
    static_cast<uint8_t*>(mapped)[255] = 7;
    buffer->unmap();
}
// The messenger the interface sets up hands the validation layer's errors to the test's
// recorder: a buffer asked for with no use at all is one.
TEST_F(VulkanDeviceTest, ValidationErrorsReachTheRecorder) {
    // Nothing may be on record yet, or the front entry read below could come from the setup and
    // not from this call.
    ASSERT_TRUE(validation.errors().empty());
    // Calls the table directly, past createBuffer, so that the usage reaches Vulkan exactly as
    // written here.
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 64;
    info.usage = 0;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    // Keeps the expected complaint out of the test's output. The captured text is dropped; what
    // counts is the recorder.
    testing::internal::CaptureStderr();
    const VkResult res = device->fn.vkCreateBuffer(device->vk, &info, nullptr, &buffer);
    testing::internal::GetCapturedStderr();
    // The layer reports the error but may still pass the call on, so a buffer can exist after all
    // and would be left undestroyed without this.
    if (res == VK_SUCCESS && buffer != VK_NULL_HANDLE) {
        device->fn.vkDestroyBuffer(device->vk, buffer, nullptr);
    }
    // A copy, so the entries stay readable whatever is later done to the recorder.
    const auto errors = validation.errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("VUID-VkBufferCreateInfo-usage-requiredbitmask"), std::string::npos)
        << errors.front();
    // Leaves the recorder as empty as it was found, so this deliberate error is not taken for one
    // of the fixture's own.
    validation.clear();
}

std::vector<uint32_t> poolBlockTypes;  // the memory type of each block asked for
// The type is noted before the handle is formed, so the first block is 0x7001, the second 0x7002:
// never null, and different for as long as the list is not cleared.
VkResult VKAPI_CALL notePoolBlock(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                  VkDeviceMemory* memory) {
    poolBlockTypes.push_back(info->memoryTypeIndex);
    *memory = reinterpret_cast<VkDeviceMemory>(uint64_t(0x7000 + poolBlockTypes.size()));
    return VK_SUCCESS;
}
// The handles of notePoolBlock name no memory, so freeing them must not reach the driver.
void VKAPI_CALL dropPoolBlock(VkDevice, VkDeviceMemory, const VkAllocationCallbacks*) {}

// An upload pool may take any of the device's memory types, up to the 32nd: on a device whose
// only mappable type is type k, the pool's block is of type k, for every k. (The device's
// allocator is replaced for the while by one over such memory types, whose blocks a stand-in
// hands out.)
TEST_F(VulkanDeviceTest, APoolMayTakeAnyOfTheDevicesMemoryTypes) {
    // A copy, so the device's own table is never touched and needs no restoring. It is declared
    // outside the loop and so outlives each allocator that is given its address.
    VulkanDeviceFunctions functions = device->fn;
    functions.vkAllocateMemory = &notePoolBlock;
    functions.vkFreeMemory = &dropPoolBlock;
    // VK_MAX_MEMORY_TYPES is 32, so k runs from 0 to 31. The last pass needs bit 31 of a 32-bit
    // mask of types, which a narrower mask or a signed limit would lose.
    for (uint32_t k = 0; k < VK_MAX_MEMORY_TYPES; k++) {
        SCOPED_TRACE(k);
        VulkanAllocatorCreateInfo info;
        info.device = device->vk;
        info.functions = &functions;
        info.memoryProperties.memoryHeapCount = 1;
        info.memoryProperties.memoryHeaps[0] = {1ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        info.memoryProperties.memoryTypeCount = VK_MAX_MEMORY_TYPES;
        for (uint32_t i = 0; i < VK_MAX_MEMORY_TYPES; i++) {
            // Only type k can be mapped and all the rest are device-local, so an upload pool has a
            // single right answer and any other index is a mistake.
            info.memoryProperties.memoryTypes[i] = {
                i == k ? VkMemoryPropertyFlags(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
                       : VkMemoryPropertyFlags(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT),
                0};
        }
        auto fake = std::make_unique<VulkanAllocator>(info);
        // After the exchange the device works with the new allocator, and the variable named fake
        // holds the device's own until the second exchange.
        std::swap(device->allocator, fake);
        poolBlockTypes.clear();
        RenderPoolDesc desc;
        desc.heapType = RenderHeapType::UPLOAD;
        // One block from the start makes the pool ask for memory as it is created, so the type
        // shows without any buffer.
        desc.minBlockCount = 1;
        testing::internal::CaptureStderr();
        auto pool = device->createPool(desc);
        const std::string said = testing::internal::GetCapturedStderr();
        // The pool must go while the allocator it came from is still the device's; that allocator
        // is destroyed at the end of the pass, after the swap back.
        pool.reset();
        std::swap(device->allocator, fake);
        EXPECT_EQ(said, "");
        // Compares the whole list, so a second block, or a first try with another type, would fail
        // too.
        EXPECT_EQ(poolBlockTypes, std::vector<uint32_t>{k});
    }
}

// Every buffer gets the same handle, 0x9000. The other functions installed with it never look at
// the handle, so nothing needs to tell the buffers apart.
VkResult VKAPI_CALL standInBuffer(VkDevice, const VkBufferCreateInfo*, const VkAllocationCallbacks*, VkBuffer* buffer) {
    *buffer = reinterpret_cast<VkBuffer>(uint64_t(0x9000));
    return VK_SUCCESS;
}
void VKAPI_CALL dropStandInBuffer(VkDevice, VkBuffer, const VkAllocationCallbacks*) {}
// The same answer for every buffer: 409600 bytes, aligned to 256, in any memory type. 409600 is a
// multiple of 256, so no padding comes between neighbours.
void VKAPI_CALL requireFourHundredKiB(VkDevice, const VkBufferMemoryRequirementsInfo2*, VkMemoryRequirements2* reqs) {
    reqs->memoryRequirements = {400 * 1024, 256, ~0u};
}
// Neither the buffer nor the memory exists for the driver, so the binding is only reported as
// done.
VkResult VKAPI_CALL bindStandIn(VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) { return VK_SUCCESS; }

// A pool holds at most the blocks its description allows: with one block of 1 MiB, two
// buffers of 400 KiB fit and the third is refused, where a pool without a limit takes a
// second block for it. (The device's allocator is replaced for the while by one whose
// buffers and blocks stand-ins hand out.)
TEST_F(VulkanDeviceTest, APoolTakesNoMoreBlocksThanItsDescriptionAllows) {
    VulkanDeviceFunctions functions = device->fn;
    functions.vkAllocateMemory = &notePoolBlock;
    functions.vkFreeMemory = &dropPoolBlock;
    functions.vkCreateBuffer = &standInBuffer;
    functions.vkDestroyBuffer = &dropStandInBuffer;
    functions.vkGetBufferMemoryRequirements2 = &requireFourHundredKiB;
    functions.vkBindBufferMemory = &bindStandIn;
    VulkanAllocatorCreateInfo info;
    info.device = device->vk;
    info.functions = &functions;
    // The size behind the counts: two buffers take 819200 of the 1048576 bytes, and a third would
    // need 1228800, so it fits only in another block.
    info.preferredBlockSize = 1024 * 1024;
    info.memoryProperties.memoryHeapCount = 1;
    info.memoryProperties.memoryHeaps[0] = {1ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    info.memoryProperties.memoryTypeCount = 1;
    info.memoryProperties.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    auto fake = std::make_unique<VulkanAllocator>(info);
    std::swap(device->allocator, fake);
    // The number of blocks is the total asked for, including the one made with the pool. A limit
    // of 0 stands for no limit.
    struct Case {
        uint32_t maxBlockCount;
        bool thirdFits;
        size_t blocks;
    };
    // A limit of 1 leaves the third buffer nowhere to go, a limit of 2 lets it have a second
    // block, and 0 must behave like 2 here and not like a pool that may hold nothing.
    for (const Case& c : {Case{1, false, 1}, Case{2, true, 2}, Case{0, true, 2}}) {
        SCOPED_TRACE(c.maxBlockCount);
        poolBlockTypes.clear();
        RenderPoolDesc desc;
        desc.heapType = RenderHeapType::DEFAULT;
        // The first block is asked for when the pool is created, so the first two buffers add
        // nothing to the list.
        desc.minBlockCount = 1;
        desc.maxBlockCount = c.maxBlockCount;
        auto pool = device->createPool(desc);
        std::vector<std::unique_ptr<RenderBuffer>> buffers;
        testing::internal::CaptureStderr();
        std::string refused;
        // The exception is caught inside the loop, so a refusal ends only its own attempt. Were an
        // earlier buffer refused as well, the count checked below would come out too low.
        for (int i = 0; i < 3; i++) {
            try {
                buffers.push_back(pool->createBuffer(RenderBufferDesc::DefaultBuffer(400 * 1024)));
            } catch (const RenderRefused& e) {
                refused = e.what();
            }
        }
        const std::string said = testing::internal::GetCapturedStderr();
        // Fatal, because a wrong count makes the checks that follow meaningless.
        ASSERT_EQ(buffers.size(), c.thirdFits ? 3u : 2u);
        for (const auto& buffer : buffers) {
            EXPECT_NE(static_cast<VulkanBuffer*>(buffer.get())->allocation, nullptr);
        }
        EXPECT_EQ(refused, c.thirdFits ? "" : "the graphics device refused a buffer of 409600 bytes");
        // The message itself is not compared, only that there is one exactly when a buffer was
        // refused.
        EXPECT_EQ(said.empty(), c.thirdFits) << said;
        EXPECT_EQ(poolBlockTypes.size(), c.blocks);
        // Buffers before their pool, and the pool before the allocator is exchanged: each gives
        // its memory back to the one that follows.
        buffers.clear();
        pool.reset();
    }
    // Gives the device its own allocator back. The other one is destroyed at the end of the test,
    // before the table of functions it was given, which was declared earlier.
    std::swap(device->allocator, fake);
}

std::vector<uint32_t> askedMemoryTypes;
// Refuses every time, so an allocator that has somewhere else to turn goes on asking, and each
// type it is willing to try ends up in the list.
VkResult VKAPI_CALL refuseMemoryNotingType(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                           VkDeviceMemory*) {
    askedMemoryTypes.push_back(info->memoryTypeIndex);
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}
// Bits 0 and 1 allow both memory types, so the choice between them is left wholly to the
// properties the heap type asks for.
void VKAPI_CALL requireEitherType(VkDevice, const VkBufferMemoryRequirementsInfo2*, VkMemoryRequirements2* reqs) {
    reqs->memoryRequirements = {4096, 256, 0x3};
}

// Memory the GPU uploads through must be both device-local and mappable: of a mappable type
// and a device-local mappable one, only the second is asked for, though a staging buffer
// would rather not have device-local memory. (The device's allocator is replaced for the
// while by one over those two types; the stand-in refuses every memory request.)
TEST_F(VulkanDeviceTest, GpuUploadBuffersTakeMemoryBothDeviceLocalAndMappable) {
    // Creating and destroying the buffer is left to the driver; only its memory requirements and
    // the allocation are replaced.
    VulkanDeviceFunctions functions = device->fn;
    functions.vkAllocateMemory = &refuseMemoryNotingType;
    functions.vkGetBufferMemoryRequirements2 = &requireEitherType;
    VulkanAllocatorCreateInfo info;
    info.device = device->vk;
    info.functions = &functions;
    info.memoryProperties.memoryHeapCount = 1;
    info.memoryProperties.memoryHeaps[0] = {1ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    info.memoryProperties.memoryTypeCount = 2;
    // Type 0 can be mapped but is not device-local, and it comes first, so an allocator content
    // with any mappable memory would take it or fall back on it.
    info.memoryProperties.memoryTypes[0] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
    info.memoryProperties.memoryTypes[1] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                            0};
    auto fake = std::make_unique<VulkanAllocator>(info);
    std::swap(device->allocator, fake);
    askedMemoryTypes.clear();
    RenderBufferDesc desc = RenderBufferDesc::DefaultBuffer(4096);
    // Starts from a default-heap description and changes only the heap; this is the heap type the
    // test is about.
    desc.heapType = RenderHeapType::GPU_UPLOAD;
    testing::internal::CaptureStderr();
    std::string refused;
    try {
        device->createBuffer(desc);
    } catch (const RenderRefused& e) {
        refused = e.what();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // The exchange back comes before the checks, because the fatal one among them would leave the
    // test with the device still on the wrong allocator.
    std::swap(device->allocator, fake);
    EXPECT_EQ(said, "vmaCreateBuffer failed with error code 0xFFFFFFFE.\n");
    EXPECT_EQ(refused, "the graphics device refused a buffer of 4096 bytes");
    // The comparison below holds for an empty list as well, so this is what proves that memory was
    // asked for at all.
    ASSERT_FALSE(askedMemoryTypes.empty());
    // The list is compared with one of its own length filled with 1: how often the allocator tries
    // is its own affair, but no try may name type 0.
    EXPECT_EQ(askedMemoryTypes, std::vector<uint32_t>(askedMemoryTypes.size(), 1u));
}
}  // namespace
}  // namespace rhi_test
