// The structures a command list hands the driver for clears and copies, caught at the device's
// function table: every field of each region and clear, worked out by hand.
#include "testkit/guarded_array.h"
#include "testkit/vulkan_fixture.h"

#include "rhi_testing/shaders.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

// Owned copies of what one clear call was given. The arrays behind the pointers of a Vulkan
// command need to live only as long as the call, so they are copied into vectors before it returns
// and the checks can run after recording has ended.
struct CaughtClear {
    std::vector<VkClearAttachment> attachments;
    std::vector<VkClearRect> rects;
};
// A Vulkan function pointer carries no user data, so the catcher can reach its results only
// through a variable at namespace scope. Entries are appended in call order, which lets a test
// match an index to the call it made; a test clears the list before it records, or entries of an
// earlier one would shift those indexes.
std::vector<CaughtClear> caughtClears;

// Takes the place of vkCmdClearAttachments in the device's function table, so its signature and
// VKAPI_CALL must match that type exactly. It does not forward to the driver: nothing is really
// cleared, and the command buffer never sees the command. A count of zero becomes an empty vector.
void VKAPI_CALL catchClear(VkCommandBuffer, uint32_t attachmentCount, const VkClearAttachment* attachments,
                           uint32_t rectCount, const VkClearRect* rects) {
    caughtClears.push_back({{attachments, attachments + attachmentCount}, {rects, rects + rectCount}});
}

// One record serves three kinds of copy, told apart by what is filled in. Image to image sets both
// images and imageRegions; buffer to image sets buffer, dstImage and bufferRegions; image to
// buffer sets srcImage, buffer and bufferRegions. The members a copy does not use stay null or
// empty.
struct CaughtCopy {
    VkImage srcImage = VK_NULL_HANDLE;
    VkImage dstImage = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    std::vector<VkImageCopy> imageRegions;
    std::vector<VkBufferImageCopy> bufferRegions;
};
// Shared by the three copy catchers below, so that the order across different kinds of copy is
// kept too. In the footprint test the image copy sits at index 5, between the buffer copies at 4
// and 6.
std::vector<CaughtCopy> caughtCopies;

// The two layout parameters are left unnamed and are not kept, so tests that use this catcher can
// copy textures without first moving them into a copy layout: the command ends here and no driver
// looks at it.
void VKAPI_CALL catchCopyImage(VkCommandBuffer, VkImage src, VkImageLayout, VkImage dst, VkImageLayout,
                               uint32_t count, const VkImageCopy* regions) {
    CaughtCopy copy;
    copy.srcImage = src;
    copy.dstImage = dst;
    copy.imageRegions.assign(regions, regions + count);
    caughtCopies.push_back(copy);
}

// An upload: the buffer is the source, so it goes into the buffer member and srcImage stays null.
void VKAPI_CALL catchBufferToImage(VkCommandBuffer, VkBuffer src, VkImage dst, VkImageLayout, uint32_t count,
                                   const VkBufferImageCopy* regions) {
    CaughtCopy copy;
    copy.buffer = src;
    copy.dstImage = dst;
    copy.bufferRegions.assign(regions, regions + count);
    caughtCopies.push_back(copy);
}

// A read-back, the mirror of the function above: the image is the source and the buffer the
// destination. The same buffer member is used for both directions, which lets one loop compare
// uploads and read-backs alike.
void VKAPI_CALL catchImageToBuffer(VkCommandBuffer, VkImage src, VkImageLayout, VkBuffer dst, uint32_t count,
                                   const VkBufferImageCopy* regions) {
    CaughtCopy copy;
    copy.srcImage = src;
    copy.buffer = dst;
    copy.bufferRegions.assign(regions, regions + count);
    caughtCopies.push_back(copy);
}

// Compares with an offset and an extent, while RenderRect holds edges, so callers pass the
// differences: the rectangle {1, 2, 7, 5} is checked as x 1, y 2, width 6, height 3. It also
// insists on layer 0 and exactly one layer, which holds for each clear these tests make.
bool sameRect(const VkClearRect& rect, int32_t x, int32_t y, uint32_t width, uint32_t height) {
    return rect.rect.offset.x == x && rect.rect.offset.y == y && rect.rect.extent.width == width &&
           rect.rect.extent.height == height && rect.baseArrayLayer == 0 && rect.layerCount == 1;
}

// Clears of a 24x10 target: each colour channel lands in its own place, rectangles turn into
// offsets and extents, no rectangle means the whole target, and a depth clear names exactly
// the aspects asked for (none asked: nothing is recorded).
TEST_F(VulkanDeviceTest, ClearsHandTheDriverTheirValuesAspectsAndRectangles) {
    // Width and height differ, so swapping them would show in the whole-target rectangles. The
    // depth format also has stencil bits, which lets depth and stencil be asked for separately and
    // together.
    auto color = device->createTexture(
        RenderTextureDesc::Texture2D(24, 10, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(24, 10, 1, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET));
    // The framebuffer description holds a pointer to this local array rather than the textures
    // themselves, so the array has to be alive when createFramebuffer reads it.
    const RenderTexture* attachments[] = {color.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    framebufferDesc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(framebufferDesc);

    // The driver's own entry is kept here and put back before the first ASSERT. A failed ASSERT
    // leaves the test body at once, and the catcher would then stay in the device's table.
    const auto driverClear = device->fn.vkCmdClearAttachments;
    device->fn.vkCmdClearAttachments = &catchClear;
    caughtClears.clear();
    commandList->begin();
    commandList->setFramebuffer(framebuffer.get());
    // Left, top, right and bottom edges. The driver is to get (1, 2) with 7 - 1 = 6 by 5 - 2 = 3
    // for the first, and (10, 0) with 24 - 10 = 14 by 9 - 0 = 9 for the second.
    const RenderRect rects[] = {{1, 2, 7, 5}, {10, 0, 24, 9}};
    // The four channels differ, so a swapped pair would be noticed. They are also sums of powers
    // of two, which a float holds exactly, so the checks below can compare with plain equality.
    commandList->clearColor(0, RenderColor(0.125f, 0.25f, 0.5f, 0.75f), rects, 2);
    commandList->clearColor(0, RenderColor(1.0f, 0.0f, 0.0f, 1.0f));
    // The first flag asks for depth, the second for stencil. Passing rects + 1 with a count of 1
    // hands over the second rectangle alone, so its width of 14 tells this clear from the ones
    // that cover the whole 24 texels.
    commandList->clearDepth(true, false, 0.375f, 0x5A, rects + 1, 1);
    commandList->clearDepth(false, true, 0.5f, 0xC3);
    commandList->clearDepth(true, true, 0.625f, 0x11);
    // Neither aspect is asked for, so this call must leave no entry. Its depth and stencil values
    // appear nowhere else, and a record of it would push the count below from five to six.
    commandList->clearDepth(false, false, 0.875f, 0x22);
    // Ends the render pass that the first clear began, before the list itself is ended.
    commandList->setFramebuffer(nullptr);
    commandList->end();
    device->fn.vkCmdClearAttachments = driverClear;

    // Six clears were asked for and five may arrive. These are ASSERTs because the code below
    // indexes the vectors directly and would run past their end if the counts were wrong.
    ASSERT_EQ(caughtClears.size(), 5u);
    for (const CaughtClear& clear : caughtClears) {
        ASSERT_EQ(clear.attachments.size(), 1u);
    }
    const VkClearAttachment& first = caughtClears[0].attachments[0];
    EXPECT_EQ(first.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
    EXPECT_EQ(first.colorAttachment, 0u);
    EXPECT_EQ(first.clearValue.color.float32[0], 0.125f);
    EXPECT_EQ(first.clearValue.color.float32[1], 0.25f);
    EXPECT_EQ(first.clearValue.color.float32[2], 0.5f);
    EXPECT_EQ(first.clearValue.color.float32[3], 0.75f);
    ASSERT_EQ(caughtClears[0].rects.size(), 2u);
    EXPECT_TRUE(sameRect(caughtClears[0].rects[0], 1, 2, 6, 3));
    EXPECT_TRUE(sameRect(caughtClears[0].rects[1], 10, 0, 14, 9));

    ASSERT_EQ(caughtClears[1].rects.size(), 1u);
    EXPECT_TRUE(sameRect(caughtClears[1].rects[0], 0, 0, 24, 10));

    // Expected values of the three depth clears in the order they were recorded. rectWidth doubles
    // as the choice of rectangle further down: 14 stands for rects[1], 24 for the whole target.
    const struct {
        VkImageAspectFlags aspects;
        float depth;
        uint32_t stencil;
        uint32_t rectWidth;
    } depthRows[] = {
        {VK_IMAGE_ASPECT_DEPTH_BIT, 0.375f, 0x5A, 14},
        {VK_IMAGE_ASPECT_STENCIL_BIT, 0.5f, 0xC3, 24},
        {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0.625f, 0x11, 24},
    };
    // The first two entries are the colour clears, so row i belongs to entry 2 + i.
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const CaughtClear& clear = caughtClears[2 + i];
        EXPECT_EQ(clear.attachments[0].aspectMask, depthRows[i].aspects);
        EXPECT_EQ(clear.attachments[0].clearValue.depthStencil.depth, depthRows[i].depth);
        EXPECT_EQ(clear.attachments[0].clearValue.depthStencil.stencil, depthRows[i].stencil);
        ASSERT_EQ(clear.rects.size(), 1u);
        if (depthRows[i].rectWidth == 14) {
            EXPECT_TRUE(sameRect(clear.rects[0], 10, 0, 14, 9));
        } else {
            EXPECT_TRUE(sameRect(clear.rects[0], 0, 0, 24, 10));
        }
    }
}

// A whole-texture copy names every mip level, each halved down to one texel and no further on
// each axis alone (a 32x4 texture: 32x4, 16x2, 8x1, 4x1, 2x1, 1x1).
TEST_F(VulkanDeviceTest, AWholeTextureCopyNamesEveryMipWithItsOwnExtent) {
    // Six levels are the full chain of a 32-wide texture. The 4-high side reaches one texel at mip
    // 2 while the width is still 8, so from mip 3 on a plain shift would give a height of 0 (4 >>
    // 3): the test proves that each axis stops at 1 by itself.
    auto src = device->createTexture(RenderTextureDesc::Texture2D(32, 4, 6, RenderFormat::R8G8B8A8_UNORM));
    auto dst = device->createTexture(RenderTextureDesc::Texture2D(32, 4, 6, RenderFormat::R8G8B8A8_UNORM));
    // A second pair with a depth format shows that the aspect follows the texture's format and is
    // not fixed to colour.
    auto depthSrc = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
    auto depthDst = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));

    const auto driverCopy = device->fn.vkCmdCopyImage;
    // The real function is replaced just for the recording. These textures never get a barrier;
    // that does not matter here, since the copies go no further than the catcher.
    device->fn.vkCmdCopyImage = &catchCopyImage;
    caughtCopies.clear();
    commandList->begin();
    commandList->copyTexture(dst.get(), src.get());
    commandList->copyTexture(depthDst.get(), depthSrc.get());
    commandList->end();
    device->fn.vkCmdCopyImage = driverCopy;

    ASSERT_EQ(caughtCopies.size(), 2u);
    // copyTexture takes the destination first, vkCmdCopyImage the source first. Comparing both
    // native handles makes sure the two were not exchanged on the way. The casts are needed
    // because createTexture hands back the backend-neutral interface, which does not show the
    // Vulkan handle.
    EXPECT_EQ(caughtCopies[0].srcImage, static_cast<const VulkanTexture*>(src.get())->vk);
    EXPECT_EQ(caughtCopies[0].dstImage, static_cast<const VulkanTexture*>(dst.get())->vk);
    const uint32_t extents[6][2] = {{32, 4}, {16, 2}, {8, 1}, {4, 1}, {2, 1}, {1, 1}};
    // One command with six regions, rather than six commands with one each. The ASSERT guards the
    // indexing by mip in the loop.
    ASSERT_EQ(caughtCopies[0].imageRegions.size(), 6u);
    for (uint32_t mip = 0; mip < 6; mip++) {
        SCOPED_TRACE(mip);
        const VkImageCopy& region = caughtCopies[0].imageRegions[mip];
        // The braces copy both subresources into a temporary list, so source and destination go
        // through the same checks: each level is copied to the level of the same number.
        for (const VkImageSubresourceLayers& layers : {region.srcSubresource, region.dstSubresource}) {
            EXPECT_EQ(layers.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
            EXPECT_EQ(layers.mipLevel, mip);
            EXPECT_EQ(layers.baseArrayLayer, 0u);
            EXPECT_EQ(layers.layerCount, 1u);
        }
        EXPECT_EQ(region.srcOffset.x, 0);
        EXPECT_EQ(region.dstOffset.y, 0);
        EXPECT_EQ(region.extent.width, extents[mip][0]);
        EXPECT_EQ(region.extent.height, extents[mip][1]);
        EXPECT_EQ(region.extent.depth, 1u);
    }
    // The depth texture has one level and therefore one region, whose two sides must both name the
    // depth aspect.
    ASSERT_EQ(caughtCopies[1].imageRegions.size(), 1u);
    EXPECT_EQ(caughtCopies[1].imageRegions[0].srcSubresource.aspectMask,
              VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(caughtCopies[1].imageRegions[0].dstSubresource.aspectMask,
              VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(caughtCopies[1].imageRegions[0].extent.width, 8u);
    EXPECT_EQ(caughtCopies[1].imageRegions[0].extent.height, 8u);
}

// Copies between a buffer footprint and a texture: the buffer's row length and image height are
// the footprint's, rounded up to whole 4x4 blocks for a block-compressed texture only; the
// subresource, offset and extent are the copy's own. Region copies between textures take the
// source box.
TEST_F(VulkanDeviceTest, FootprintAndRegionCopiesHandTheirGeometry) {
    // One buffer backs all footprints. Nothing is written to it or read from it, as the copies
    // stop at the catchers; just its handle and the offsets matter.
    auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(1 << 16));
    auto plain = device->createTexture(RenderTextureDesc::Texture2D(64, 32, 3, RenderFormat::R8G8B8A8_UNORM));
    auto other = device->createTexture(RenderTextureDesc::Texture2D(64, 32, 3, RenderFormat::R8G8B8A8_UNORM));
    // BC1 stores texels in blocks of 4x4, which is what makes the row length and image height of
    // its footprints round up.
    auto blocks = device->createTexture(RenderTextureDesc::Texture2D(64, 32, 1, RenderFormat::BC1_UNORM));
    const VkBuffer vkBuffer = static_cast<const VulkanBuffer*>(buffer.get())->vk;

    // The test mixes uploads, read-backs and image copies in one recording, so three entries are
    // replaced together. Each of them appends to caughtCopies, and the seven calls below can be
    // checked by their position.
    const auto driverToImage = device->fn.vkCmdCopyBufferToImage;
    const auto driverToBuffer = device->fn.vkCmdCopyImageToBuffer;
    const auto driverCopy = device->fn.vkCmdCopyImage;
    device->fn.vkCmdCopyBufferToImage = &catchBufferToImage;
    device->fn.vkCmdCopyImageToBuffer = &catchImageToBuffer;
    device->fn.vkCmdCopyImage = &catchCopyImage;
    caughtCopies.clear();
    commandList->begin();
    // Upload into mip 1 at (3, 5, 0): 13 wide, 6 high, rows of 17 texels, from offset 512.
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::Subresource(plain.get(), 1, 0),
        RenderTextureCopyLocation::PlacedFootprint(buffer.get(), RenderFormat::R8G8B8A8_UNORM, 13, 6, 1, 17, 512), 3,
        5, 0);
    // A block-compressed upload of 13x6 with rows of 17: rows of 20, images of 8.
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::Subresource(blocks.get(), 0, 0),
        RenderTextureCopyLocation::PlacedFootprint(buffer.get(), RenderFormat::BC1_UNORM, 13, 6, 1, 17, 1024), 0, 0,
        0);
    // Exactly whole blocks stay as they are.
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::Subresource(blocks.get(), 0, 0),
        RenderTextureCopyLocation::PlacedFootprint(buffer.get(), RenderFormat::BC1_UNORM, 16, 8, 1, 16, 0), 0, 0, 0);
    // Read-back of mip 2 into a footprint, whole and through a box.
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(buffer.get(), RenderFormat::R8G8B8A8_UNORM, 16, 8, 1, 21, 256),
        RenderTextureCopyLocation::Subresource(plain.get(), 2, 0), 0, 0, 0);
    // Left, top, front, then right, bottom, back: the offset is (2, 1, 0) and the extent 9 - 2 = 7
    // by 7 - 1 = 6 by 1 - 0 = 1. It fits both levels it is used on: mip 2 of the 64x32 texture is
    // 16x8, mip 1 is 32x16.
    const RenderBox box = {2, 1, 0, 9, 7, 1};
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(buffer.get(), RenderFormat::R8G8B8A8_UNORM, 16, 8, 1, 21, 0),
        RenderTextureCopyLocation::Subresource(plain.get(), 2, 0), 0, 0, 0, &box);
    // Texture to texture: mip 1 of one into mip 2 of the other at (4, 6, 0), through the box.
    commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(other.get(), 2, 0),
                                   RenderTextureCopyLocation::Subresource(plain.get(), 1, 0), 4, 6, 0, &box);
    // A block-compressed read-back of 13x6 with rows of 17: rows of 20, images of 8.
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(buffer.get(), RenderFormat::BC1_UNORM, 13, 6, 1, 17, 2048),
        RenderTextureCopyLocation::Subresource(blocks.get(), 0, 0), 0, 0, 0);
    commandList->end();
    // All three entries go back before any ASSERT can leave the test early.
    device->fn.vkCmdCopyBufferToImage = driverToImage;
    device->fn.vkCmdCopyImageToBuffer = driverToBuffer;
    device->fn.vkCmdCopyImage = driverCopy;

    // The last read-back is checked on its own, because the table below covers entries 0 to 4 and
    // entry 5 is the image copy.
    ASSERT_EQ(caughtCopies.size(), 7u);
    ASSERT_EQ(caughtCopies[6].bufferRegions.size(), 1u);
    EXPECT_EQ(caughtCopies[6].bufferRegions[0].bufferOffset, 2048u);
    // 17 texels need five blocks of 4, hence 20; a height of 6 needs two, hence 8. An upload with
    // the same numbers is the second row of the table, so both directions must round alike.
    EXPECT_EQ(caughtCopies[6].bufferRegions[0].bufferRowLength, 20u);
    EXPECT_EQ(caughtCopies[6].bufferRegions[0].bufferImageHeight, 8u);
    // Expected buffer copy, one row a call. The members from x on describe the image side, the
    // first three the buffer side; the two are worked out separately.
    struct BufferRow {
        VkDeviceSize offset;
        uint32_t rowLength, imageHeight, mip;
        int32_t x, y;
        uint32_t width, height;
    };
    // Row 0 keeps its row length of 17, as the format has no blocks. Row 1 has the block format
    // and rounds 17 to 20 and 6 to 8, while its extent stays at the 13x6 asked for. Row 2 is
    // already in whole blocks, 16 and 8. Row 3 takes the footprint's 16x8, the full size of mip 2.
    // Row 4 takes its offset (2, 1) and extent 7x6 from the box, but its row length and image
    // height still come from the footprint.
    const BufferRow rows[5] = {
        {512, 17, 6, 1, 3, 5, 13, 6}, {1024, 20, 8, 0, 0, 0, 13, 6}, {0, 16, 8, 0, 0, 0, 16, 8},
        {256, 21, 8, 2, 0, 0, 16, 8}, {0, 21, 8, 2, 2, 1, 7, 6},
    };
    // The first three entries are uploads, the next two read-backs. They can share the checks
    // because both catchers store the buffer in the same member and the region type is the same in
    // both directions.
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(caughtCopies[i].buffer, vkBuffer);
        ASSERT_EQ(caughtCopies[i].bufferRegions.size(), 1u);
        const VkBufferImageCopy& region = caughtCopies[i].bufferRegions[0];
        EXPECT_EQ(region.bufferOffset, rows[i].offset);
        EXPECT_EQ(region.bufferRowLength, rows[i].rowLength);
        EXPECT_EQ(region.bufferImageHeight, rows[i].imageHeight);
        EXPECT_EQ(region.imageSubresource.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
        EXPECT_EQ(region.imageSubresource.mipLevel, rows[i].mip);
        EXPECT_EQ(region.imageSubresource.baseArrayLayer, 0u);
        EXPECT_EQ(region.imageSubresource.layerCount, 1u);
        EXPECT_EQ(region.imageOffset.x, rows[i].x);
        EXPECT_EQ(region.imageOffset.y, rows[i].y);
        EXPECT_EQ(region.imageOffset.z, 0);
        EXPECT_EQ(region.imageExtent.width, rows[i].width);
        EXPECT_EQ(region.imageExtent.height, rows[i].height);
        EXPECT_EQ(region.imageExtent.depth, 1u);
    }

    ASSERT_EQ(caughtCopies[5].imageRegions.size(), 1u);
    // The image copy: the box gives the source offset and the extent, while the destination offset
    // is the (4, 6, 0) passed to the call. The levels differ, 1 and 2, so an exchange of source
    // and destination would show here as well as in the handles.
    const VkImageCopy& region = caughtCopies[5].imageRegions[0];
    EXPECT_EQ(caughtCopies[5].srcImage, static_cast<const VulkanTexture*>(plain.get())->vk);
    EXPECT_EQ(caughtCopies[5].dstImage, static_cast<const VulkanTexture*>(other.get())->vk);
    EXPECT_EQ(region.srcSubresource.mipLevel, 1u);
    EXPECT_EQ(region.dstSubresource.mipLevel, 2u);
    EXPECT_EQ(region.srcOffset.x, 2);
    EXPECT_EQ(region.srcOffset.y, 1);
    EXPECT_EQ(region.srcOffset.z, 0);
    EXPECT_EQ(region.dstOffset.x, 4);
    EXPECT_EQ(region.dstOffset.y, 6);
    EXPECT_EQ(region.dstOffset.z, 0);
    EXPECT_EQ(region.extent.width, 7u);
    EXPECT_EQ(region.extent.height, 6u);
    EXPECT_EQ(region.extent.depth, 1u);

    // A read-back of a volume through a box that starts past its first slice: slices 2 to 6.
    RenderTextureDesc volumeDesc = RenderTextureDesc::Texture2D(16, 8, 1, RenderFormat::R8G8B8A8_UNORM);
    // The description starts as a 2D one and is turned into a volume by its dimension and depth,
    // giving 16x8x8 texels.
    volumeDesc.dimension = RenderTextureDimension::TEXTURE_3D;
    volumeDesc.depth = 8;
    auto volume = device->createTexture(volumeDesc);
    // Front 2 and back 7 with the back excluded: 7 - 2 = 5 slices. The other axes give 5 - 1 = 4
    // wide and 7 - 2 = 5 high. The front edge is not 0, so the depth offset and the slice count
    // have to be taken from the box and not from the volume.
    const RenderBox slices = {1, 2, 2, 5, 7, 7};
    // The driver's function was put back after the first recording, so it has to be replaced once
    // more. The list is emptied as well, which makes this copy entry 0.
    device->fn.vkCmdCopyImageToBuffer = &catchImageToBuffer;
    caughtCopies.clear();
    commandList->begin();
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(buffer.get(), RenderFormat::R8G8B8A8_UNORM, 16, 8, 8, 16, 0),
        RenderTextureCopyLocation::Subresource(volume.get(), 0, 0), 0, 0, 0, &slices);
    commandList->end();
    device->fn.vkCmdCopyImageToBuffer = driverToBuffer;
    ASSERT_EQ(caughtCopies.size(), 1u);
    ASSERT_EQ(caughtCopies[0].bufferRegions.size(), 1u);
    const VkBufferImageCopy& sliced = caughtCopies[0].bufferRegions[0];
    EXPECT_EQ(sliced.imageOffset.x, 1);
    EXPECT_EQ(sliced.imageOffset.y, 2);
    EXPECT_EQ(sliced.imageOffset.z, 2);
    EXPECT_EQ(sliced.imageExtent.width, 4u);
    EXPECT_EQ(sliced.imageExtent.height, 5u);
    EXPECT_EQ(sliced.imageExtent.depth, 5u);
}


// The layouts start at the enum's maximum, which is no real layout. VK_IMAGE_LAYOUT_UNDEFINED
// would not do as a start value, because the test below expects exactly that layout for one of its
// textures.
struct CaughtResolve {
    VkImage src = VK_NULL_HANDLE, dst = VK_NULL_HANDLE;
    VkImageLayout srcLayout = VK_IMAGE_LAYOUT_MAX_ENUM, dstLayout = VK_IMAGE_LAYOUT_MAX_ENUM;
    std::vector<VkImageResolve> regions;
};
std::vector<CaughtResolve> caughtResolves;

void VKAPI_CALL catchResolve(VkCommandBuffer, VkImage src, VkImageLayout srcLayout, VkImage dst,
                             VkImageLayout dstLayout, uint32_t count, const VkImageResolve* regions) {
    // The record is filled by position: both images first, then both layouts. That is the order of
    // the members and not of the parameters, where each layout follows its image.
    caughtResolves.push_back({src, dst, srcLayout, dstLayout, {regions, regions + count}});
}

// A resolve takes one region per mip of the destination, each over the destination's whole
// size from (0, 0); a resolve of a region goes from the rectangle's corner to (x, y) over the
// rectangle's size. Both name the two textures in their current layouts.
TEST_F(VulkanDeviceTest, ResolvesHandOneRegionPerDestinationMip) {
    // The source has one level and the first destination two, so two regions can only come from
    // the destination's mip count.
    auto source = device->createTexture(RenderTextureDesc::Texture2D(24, 12, 1, RenderFormat::R8G8B8A8_UNORM));
    auto mips = device->createTexture(RenderTextureDesc::Texture2D(24, 12, 2, RenderFormat::R8G8B8A8_UNORM));
    auto single = device->createTexture(RenderTextureDesc::Texture2D(24, 12, 1, RenderFormat::R8G8B8A8_UNORM));
    const auto driverResolve = device->fn.vkCmdResolveImage;
    device->fn.vkCmdResolveImage = &catchResolve;
    caughtResolves.clear();
    commandList->begin();
    // Just the source and the mipped destination get a barrier. The third texture is left out on
    // purpose of the checks: its layout must still be reported as undefined in the second resolve.
    RenderTextureBarrier layouts[] = {{source.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                      {mips.get(), RenderTextureLayout::RESOLVE_DEST}};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, layouts, 2);
    commandList->resolveTexture(mips.get(), source.get());
    // Edges again: the corner (2, 1) becomes the source offset and 9 - 2 = 7 by 7 - 1 = 6 the
    // extent. The 3 and 5 passed to the call are the destination offset.
    const RenderRect rect = {2, 1, 9, 7};
    commandList->resolveTextureRegion(single.get(), 3, 5, source.get(), &rect, RenderResolveMode::MIN);
    commandList->end();
    device->fn.vkCmdResolveImage = driverResolve;

    ASSERT_EQ(caughtResolves.size(), 2u);
    const VkImage sourceImage = static_cast<const VulkanTexture*>(source.get())->vk;
    EXPECT_EQ(caughtResolves[0].src, sourceImage);
    EXPECT_EQ(caughtResolves[0].dst, static_cast<const VulkanTexture*>(mips.get())->vk);
    // The layouts come from what the barrier above left on the textures: RESOLVE_SOURCE maps to
    // TRANSFER_SRC_OPTIMAL and RESOLVE_DEST to TRANSFER_DST_OPTIMAL.
    EXPECT_EQ(caughtResolves[0].srcLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(caughtResolves[0].dstLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(caughtResolves[1].src, sourceImage);
    EXPECT_EQ(caughtResolves[1].dst, static_cast<const VulkanTexture*>(single.get())->vk);
    // This texture never had a barrier, so it is named in the layout it was created with. The
    // command hands over the tracked layout and does not assume the one a resolve would want.
    EXPECT_EQ(caughtResolves[1].dstLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    struct Row {
        size_t call;
        uint32_t mip;
        int32_t srcX, srcY, dstX, dstY;
        uint32_t width, height;
    };
    // The last row is the region resolve: source (2, 1), destination (3, 5), size 7x6.
    const Row rows[] = {{0, 0, 0, 0, 0, 0, 24, 12}, {0, 1, 0, 0, 0, 0, 24, 12}, {1, 0, 2, 1, 3, 5, 7, 6}};
    ASSERT_EQ(caughtResolves[0].regions.size(), 2u);
    ASSERT_EQ(caughtResolves[1].regions.size(), 1u);
    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        // The mip number also serves as the index of the region, so the regions must be in
        // ascending order of level.
        const VkImageResolve& region = caughtResolves[row.call].regions[row.mip];
        for (const VkImageSubresourceLayers& sub : {region.srcSubresource, region.dstSubresource}) {
            EXPECT_EQ(sub.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
            EXPECT_EQ(sub.mipLevel, row.mip);
            EXPECT_EQ(sub.baseArrayLayer, 0u);
            EXPECT_EQ(sub.layerCount, 1u);
        }
        EXPECT_EQ(region.srcOffset.x, row.srcX);
        EXPECT_EQ(region.srcOffset.y, row.srcY);
        EXPECT_EQ(region.srcOffset.z, 0);
        EXPECT_EQ(region.dstOffset.x, row.dstX);
        EXPECT_EQ(region.dstOffset.y, row.dstY);
        EXPECT_EQ(region.dstOffset.z, 0);
        EXPECT_EQ(region.extent.width, row.width);
        EXPECT_EQ(region.extent.height, row.height);
        EXPECT_EQ(region.extent.depth, 1u);
    }
}

// One pipeline barrier: its two stage masks and copies of its buffer and image barriers. There is
// no member for global memory barriers, because catchBarrier expects their count to be zero.
struct CaughtBarrier {
    VkPipelineStageFlags src = 0, dst = 0;
    std::vector<VkBufferMemoryBarrier> buffers;
    std::vector<VkImageMemoryBarrier> images;
};
std::vector<CaughtBarrier> caughtBarriers;

void VKAPI_CALL catchBarrier(VkCommandBuffer, VkPipelineStageFlags src, VkPipelineStageFlags dst, VkDependencyFlags,
                             uint32_t memoryCount, const VkMemoryBarrier*, uint32_t bufferCount,
                             const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
                             const VkImageMemoryBarrier* images) {
    // Checked in the catcher itself, so a global memory barrier fails the running test at the call
    // that records it. EXPECT does not leave the function, so the record is still stored and the
    // indexes of later calls stay right.
    EXPECT_EQ(memoryCount, 0u);
    caughtBarriers.push_back({src, dst, {buffers, buffers + bufferCount}, {images, images + imageCount}});
}

// Barriers wait for the stages each resource was last used in (from the top of the pipe) and
// hold back the stages named (up to the bottom of the pipe); every buffer is covered whole and
// every texture in all its mips and layers with its own aspects, from the layout it is in to
// the one asked for, which it then keeps. No resources: nothing is recorded.
TEST_F(VulkanDeviceTest, BarriersNameTheStagesLayoutsAndRangesOfEachResource) {
    // Three new resources with no use behind them. Their first barrier can therefore wait for
    // nothing but the top of the pipe, and the textures start from the undefined layout.
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(4096, RenderBufferFlag::STORAGE));
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(8, 8, 3, RenderFormat::R8G8B8A8_UNORM));
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET));
    // The stages the COPY barrier stage is expected to stand for. It includes the host stage
    // besides transfer.
    const VkPipelineStageFlags copyStages = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    VkPipelineStageFlags graphicsStages = VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                                          VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                                          VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                          VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                          VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // Vulkan allows the geometry shader stage in a barrier only where that feature is enabled, so
    // the expected mask follows the device's capability instead of being fixed.
    if (device->getCapabilities().geometryShader) {
        graphicsStages |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    }
    // The masks expected below contain no ray tracing stages, so they are meant for a device
    // without that capability. On another device the test stops here with a clear failure instead
    // of failing in each mask.
    ASSERT_FALSE(device->getCapabilities().raytracing);

    const auto driverBarrier = device->fn.vkCmdPipelineBarrier;
    device->fn.vkCmdPipelineBarrier = &catchBarrier;
    caughtBarriers.clear();
    commandList->begin();
    // This one buffer barrier is used in three of the calls. The barrier does not change, but the
    // stages it waits for do: the top of the pipe first, then copy, then graphics with compute,
    // each being what the call before it named.
    RenderBufferBarrier bufferBarrier = {buffer.get(), RenderBufferAccess::WRITE};
    RenderTextureBarrier toCopy[] = {{texture.get(), RenderTextureLayout::COPY_DEST},
                                     {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, &bufferBarrier, 1, toCopy, 2);
    RenderTextureBarrier toRead[] = {{texture.get(), RenderTextureLayout::SHADER_READ}};
    commandList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, &bufferBarrier, 1, toRead, 1);
    // No buffers and no textures: five calls are made and four may be caught.
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
    RenderTextureBarrier depthRead[] = {{depth.get(), RenderTextureLayout::DEPTH_READ}};
    // The depth texture was last named in the first call, with COPY, and the second call did not
    // touch it. It must wait for the copy stages even though the buffer and the colour texture
    // have since moved on, which shows that stages are tracked for each resource and not for the
    // list. NONE leaves just the bottom of the pipe to be held back.
    commandList->barriers(RenderBarrierStage::NONE, nullptr, 0, depthRead, 1);
    commandList->barriers(RenderBarrierStage::COMPUTE, &bufferBarrier, 1, nullptr, 0);
    commandList->end();
    device->fn.vkCmdPipelineBarrier = driverBarrier;

    ASSERT_EQ(caughtBarriers.size(), 4u);
    // Expected masks and buffer counts by call. A source mask is the top of the pipe plus the last
    // stages of the resources in the call; a destination mask is the stages asked for plus the
    // bottom of the pipe.
    const struct {
        VkPipelineStageFlags src, dst;
        size_t buffers;
    } calls[] = {
        {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, copyStages | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 1},
        {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | copyStages,
         graphicsStages | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 1},
        {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | copyStages, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0},
        {VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | graphicsStages | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 1},
    };
    // The same full memory read and write mask is expected on both sides of each barrier, whatever
    // access or layout was asked for.
    const VkAccessFlags access = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    for (size_t c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(caughtBarriers[c].src, calls[c].src);
        EXPECT_EQ(caughtBarriers[c].dst, calls[c].dst);
        ASSERT_EQ(caughtBarriers[c].buffers.size(), calls[c].buffers);
        for (const VkBufferMemoryBarrier& b : caughtBarriers[c].buffers) {
            EXPECT_EQ(b.sType, VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
            EXPECT_EQ(b.srcAccessMask, access);
            EXPECT_EQ(b.dstAccessMask, access);
            // VK_QUEUE_FAMILY_IGNORED on both sides means that the barrier does not move the
            // buffer from one queue family to another.
            EXPECT_EQ(b.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
            EXPECT_EQ(b.dstQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
            EXPECT_EQ(b.buffer, static_cast<const VulkanBuffer*>(buffer.get())->vk);
            EXPECT_EQ(b.offset, 0u);
            // The size is spelled out as the buffer's 4096 bytes, not as VK_WHOLE_SIZE.
            EXPECT_EQ(b.size, 4096u);
        }
    }

    // Expected image barriers, found by call and by position within the call. For one texture each
    // old layout is the new layout of the row before: the colour texture goes undefined, copy
    // destination, shader read; the depth texture goes undefined, depth write, depth read. A
    // layout that was not remembered would break the chain in the second step.
    const struct {
        size_t call, index;
        const RenderTexture* texture;
        VkImageLayout from, to;
        VkImageAspectFlags aspects;
    } images[] = {
        {0, 0, texture.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
         VK_IMAGE_ASPECT_COLOR_BIT},
        {0, 1, depth.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
         VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
        {1, 0, texture.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
         VK_IMAGE_ASPECT_COLOR_BIT},
        {2, 0, depth.get(), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
         VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
    };
    EXPECT_EQ(caughtBarriers[0].images.size(), 2u);
    EXPECT_EQ(caughtBarriers[1].images.size(), 1u);
    EXPECT_EQ(caughtBarriers[2].images.size(), 1u);
    EXPECT_TRUE(caughtBarriers[3].images.empty());
    for (const auto& row : images) {
        SCOPED_TRACE(row.call);
        // The counts above are EXPECTs and let the test go on, so the index is checked again
        // before it is used.
        ASSERT_LT(row.index, caughtBarriers[row.call].images.size());
        const VkImageMemoryBarrier& b = caughtBarriers[row.call].images[row.index];
        EXPECT_EQ(b.sType, VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        EXPECT_EQ(b.srcAccessMask, access);
        EXPECT_EQ(b.dstAccessMask, access);
        EXPECT_EQ(b.oldLayout, row.from);
        EXPECT_EQ(b.newLayout, row.to);
        EXPECT_EQ(b.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
        EXPECT_EQ(b.dstQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
        EXPECT_EQ(b.image, static_cast<const VulkanTexture*>(row.texture)->vk);
        EXPECT_EQ(b.subresourceRange.aspectMask, row.aspects);
        EXPECT_EQ(b.subresourceRange.baseMipLevel, 0u);
        // The mip and layer counts use the constants for "all that remain" instead of the
        // texture's own numbers, so the same range fits the texture with three mips and the one
        // with one.
        EXPECT_EQ(b.subresourceRange.levelCount, VK_REMAINING_MIP_LEVELS);
        EXPECT_EQ(b.subresourceRange.baseArrayLayer, 0u);
        EXPECT_EQ(b.subresourceRange.layerCount, VK_REMAINING_ARRAY_LAYERS);
    }
    // The layout is tracked on the texture object while the list is recorded, not when the GPU
    // runs it: here no barrier reached the driver at all, and the textures still report their last
    // layout.
    EXPECT_EQ(static_cast<const VulkanTexture*>(texture.get())->textureLayout, RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(static_cast<const VulkanTexture*>(depth.get())->textureLayout, RenderTextureLayout::DEPTH_READ);
}

// Every call below goes into one log, a line a call, so that a test compares the whole
// sequence with its arguments.
std::vector<std::string> commandLog;

// Sixteen digits are the longest a 64-bit value can need, so 24 characters are enough. The cast
// makes the argument match %llx on platforms where uint64_t is a plain unsigned long.
std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}
// Vulkan handles are pointers on some platforms and 64-bit integers on others, and the cast
// accepts both. A null handle becomes "0".
template <typename Handle>
std::string handle(Handle h) {
    return hex(reinterpret_cast<uint64_t>(h));
}

// The log functions from here on write their arguments in the order the driver gets them and
// forward nothing. With %g a round value prints without trailing zeros, so 300.0f reads "300" and
// 0.25f reads "0.25" in the expected lines.
void VKAPI_CALL logViewport(VkCommandBuffer, uint32_t first, uint32_t count, const VkViewport* v) {
    std::string line = "viewport " + std::to_string(first);
    for (uint32_t i = 0; i < count; i++) {
        char text[96];
        std::snprintf(text, sizeof text, " (%g %g %g %g %g %g)", v[i].x, v[i].y, v[i].width, v[i].height,
                      v[i].minDepth, v[i].maxDepth);
        line += text;
    }
    commandLog.push_back(line);
}
// Prints offset and extent, so the expected lines show the rectangle after its edges were turned
// into a size: {3, 4, 10, 20} reads "(3 4 7 16)".
void VKAPI_CALL logScissor(VkCommandBuffer, uint32_t first, uint32_t count, const VkRect2D* r) {
    std::string line = "scissor " + std::to_string(first);
    for (uint32_t i = 0; i < count; i++) {
        line += " (" + std::to_string(r[i].offset.x) + " " + std::to_string(r[i].offset.y) + " " +
                std::to_string(r[i].extent.width) + " " + std::to_string(r[i].extent.height) + ")";
    }
    commandLog.push_back(line);
}
// Of the data just the first byte is read and printed. That is enough to recognise the pointer,
// and it allows a test to name sizes larger than the small array it passes. The stages are printed
// in hex, the offset and size in decimal.
void VKAPI_CALL logPush(VkCommandBuffer, VkPipelineLayout layout, VkShaderStageFlags stages, uint32_t offset,
                        uint32_t size, const void* data) {
    commandLog.push_back("push " + handle(layout) + " stages " + hex(stages) + " at " + std::to_string(offset) +
                         " size " + std::to_string(size) + " first " +
                         std::to_string(*static_cast<const uint8_t*>(data)));
}
// The number after the word is the first binding; one pair of buffer and offset follows for each
// view, so the count shows in the number of pairs.
void VKAPI_CALL logVertexBuffers(VkCommandBuffer, uint32_t first, uint32_t count, const VkBuffer* buffers,
                                 const VkDeviceSize* offsets) {
    std::string line = "vertex " + std::to_string(first);
    for (uint32_t i = 0; i < count; i++) {
        line += " (" + handle(buffers[i]) + " " + std::to_string(offsets[i]) + ")";
    }
    commandLog.push_back(line);
}
// The type is printed as its number: 0 is VK_INDEX_TYPE_UINT16 and 1 is VK_INDEX_TYPE_UINT32.
void VKAPI_CALL logIndexBuffer(VkCommandBuffer, VkBuffer buffer, VkDeviceSize offset, VkIndexType type) {
    commandLog.push_back("index " + handle(buffer) + " " + std::to_string(offset) + " type " +
                         std::to_string(int(type)));
}
void VKAPI_CALL logDraw(VkCommandBuffer, uint32_t vertices, uint32_t instances, uint32_t firstVertex,
                        uint32_t firstInstance) {
    commandLog.push_back("draw " + std::to_string(vertices) + " " + std::to_string(instances) + " " +
                         std::to_string(firstVertex) + " " + std::to_string(firstInstance));
}
// The vertex offset is the one signed argument, which is why the test gives it a negative value.
void VKAPI_CALL logDrawIndexed(VkCommandBuffer, uint32_t indices, uint32_t instances, uint32_t firstIndex,
                               int32_t vertexOffset, uint32_t firstInstance) {
    commandLog.push_back("indexed " + std::to_string(indices) + " " + std::to_string(instances) + " " +
                         std::to_string(firstIndex) + " " + std::to_string(vertexOffset) + " " +
                         std::to_string(firstInstance));
}
void VKAPI_CALL logDispatch(VkCommandBuffer, uint32_t x, uint32_t y, uint32_t z) {
    commandLog.push_back("dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
}
void VKAPI_CALL logDepthBias(VkCommandBuffer, float constant, float clamp, float slope) {
    char text[64];
    std::snprintf(text, sizeof text, "bias %g %g %g", constant, clamp, slope);
    commandLog.push_back(text);
}
// Reads sets[0] without looking at the count, so it relies on at least one set being bound. The
// dynamic offsets show by their count alone.
void VKAPI_CALL logBindSets(VkCommandBuffer, VkPipelineBindPoint point, VkPipelineLayout layout, uint32_t first,
                            uint32_t count, const VkDescriptorSet* sets, uint32_t dynamicCount, const uint32_t*) {
    commandLog.push_back("sets " + std::to_string(int(point)) + " " + handle(layout) + " " + std::to_string(first) +
                         " " + std::to_string(count) + " " + handle(sets[0]) + " " + std::to_string(dynamicCount));
}
// The four regions are printed in the driver's order of ray generation, miss, hit and callable,
// each as address, stride and size. Stride comes before size, as in the Vulkan structure.
void VKAPI_CALL logTraceRays(VkCommandBuffer, const VkStridedDeviceAddressRegionKHR* rayGen,
                             const VkStridedDeviceAddressRegionKHR* miss, const VkStridedDeviceAddressRegionKHR* hit,
                             const VkStridedDeviceAddressRegionKHR* callable, uint32_t width, uint32_t height,
                             uint32_t depth) {
    std::string line = "rays";
    for (const auto* r : {rayGen, miss, hit, callable}) {
        line += " (" + hex(r->deviceAddress) + " " + std::to_string(r->stride) + " " + std::to_string(r->size) + ")";
    }
    commandLog.push_back(line + " " + std::to_string(width) + " " + std::to_string(height) + " " +
                         std::to_string(depth));
}

// Viewports, scissors, push constants (each range's stages as far as the bind point has
// them, at the range's offset plus the one asked for, the range's size unless one is
// given), vertex and index buffers (a missing vertex buffer is the device's null buffer),
// draws, dispatches, descriptor sets and ray dispatches hand the driver exactly their
// arguments.
TEST_F(VulkanDeviceTest, StateAndDrawCommandsHandTheirArguments) {
    // Each range mixes stages of different bind points, so the filtering shows. Graphics commands
    // through range 1 must keep vertex (0x1) and pixel (0x10), giving 0x11, and drop the miss
    // stage; compute through range 0 keeps 0x20 and drops geometry; ray tracing through range 1
    // keeps the miss stage alone, 0x800.
    RenderPushConstantRange ranges[2];
    ranges[0].stageFlags = RenderShaderStageFlag::COMPUTE | RenderShaderStageFlag::GEOMETRY;
    ranges[0].offset = 0;
    ranges[0].size = 16;
    ranges[1].stageFlags = RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL | RenderShaderStageFlag::MISS;
    ranges[1].offset = 16;
    ranges[1].size = 32;
    const RenderDescriptorRange setRanges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 0, 1}};
    RenderDescriptorSetDesc setDesc;
    setDesc.descriptorRanges = setRanges;
    setDesc.descriptorRangesCount = 1;
    // The layout has push constant ranges but no descriptor sets. The binds below are logged and
    // go no further, so it does not have to match the set that is bound with it.
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = ranges;
    layoutDesc.pushConstantRangesCount = 2;
    auto layout = device->createPipelineLayout(layoutDesc);
    auto set = device->createDescriptorSet(setDesc);
    auto vertices = device->createBuffer(RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::VERTEX));
    auto indices = device->createBuffer(RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::INDEX));
    auto table = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(4096, RenderBufferFlag::SHADER_BINDING_TABLE | RenderBufferFlag::ACCELERATION_STRUCTURE));
    // The handles are turned into text now, so that the expected lines further down can be put
    // together from plain strings.
    const std::string layoutHandle = handle(static_cast<const VulkanPipelineLayout*>(layout.get())->vk);
    const std::string vertexHandle = handle(static_cast<const VulkanBuffer*>(vertices.get())->vk);
    const std::string indexHandle = handle(static_cast<const VulkanBuffer*>(indices.get())->vk);
    // The device's stand-in for a missing vertex buffer, where it has one.
    const std::string nullHandle =
        device->nullBuffer != nullptr ? handle(static_cast<const VulkanBuffer*>(device->nullBuffer.get())->vk) : "0";
    const uint64_t tableAddress = table->getDeviceAddress();

    // Eleven entries are replaced, so the whole table is copied and later restored with one
    // assignment instead of entry by entry.
    const VulkanDeviceFunctions saved = device->fn;
    device->fn.vkCmdSetViewport = &logViewport;
    device->fn.vkCmdSetScissor = &logScissor;
    device->fn.vkCmdPushConstants = &logPush;
    device->fn.vkCmdBindVertexBuffers = &logVertexBuffers;
    device->fn.vkCmdBindIndexBuffer = &logIndexBuffer;
    device->fn.vkCmdDraw = &logDraw;
    device->fn.vkCmdDrawIndexed = &logDrawIndexed;
    device->fn.vkCmdDispatch = &logDispatch;
    device->fn.vkCmdBindDescriptorSets = &logBindSets;
    device->fn.vkCmdSetDepthBias = &logDepthBias;
    device->fn.vkCmdTraceRaysKHR = &logTraceRays;
    commandLog.clear();

    commandList->begin();
    const RenderViewport one = {1.0f, 2.0f, 300.0f, 200.0f, 0.25f, 0.75f};
    // The arrays end at a page that cannot be read: nothing past their counts is touched.
    const testkit::GuardedArray<RenderViewport> two = {{0.0f, 0.5f, 64.0f, 32.0f, 0.0f, 1.0f},
                                                       {8.0f, 4.0f, 16.0f, 12.0f, 0.5f, 0.5f}};
    commandList->setViewports(&one, 1);
    commandList->setViewports(two.data(), 2);
    const RenderRect rect = {3, 4, 10, 20};
    const testkit::GuardedArray<RenderRect> rects = {{0, 0, 1, 1}, {-2, 5, 6, 9}, {7, 8, 107, 58}};
    commandList->setScissors(&rect, 1);
    commandList->setScissors(rects.data(), 3);
    // The first byte, 0x5A, is the 90 in the expected push lines.
    const uint8_t data[4] = {0x5A, 1, 2, 3};
    commandList->setGraphicsPipelineLayout(layout.get());
    commandList->setComputePipelineLayout(layout.get());
    commandList->setRaytracingPipelineLayout(layout.get());
    // The arguments are range index, data, offset within the range and size. Range 1 starts at 16,
    // so offset 4 lands at 20; a size of 0 takes the range's 32 bytes. The next call gives both,
    // offset 8 landing at 24 with 12 bytes.
    commandList->setGraphicsPushConstants(1, data, 4, 0);
    commandList->setGraphicsPushConstants(1, data, 8, 12);
    commandList->setComputePushConstants(0, data, 0, 0);
    commandList->setRaytracingPushConstants(1, data, 0, 4);
    // Each view is a buffer with an offset, followed by a size. The size does not reach the
    // driver, as vkCmdBindVertexBuffers has no parameter for it; the offset of 8 must be handed
    // over even though the second view has no buffer.
    const testkit::GuardedArray<RenderVertexBufferView> views = {{{vertices.get(), 64}, 128}, {{nullptr, 8}, 16}};
    commandList->setVertexBuffers(2, views.data(), 2, nullptr);
    commandList->setVertexBuffers(0, views.data(), 0, nullptr);  // nothing
    commandList->setVertexBuffers(1, nullptr, 2, nullptr);       // nothing
    // Two formats have an index type of their own. The third one has none, so setting it must
    // record nothing instead of falling back to some type.
    const RenderIndexBufferView index16 = {{indices.get(), 32}, 64, RenderFormat::R16_UINT};
    const RenderIndexBufferView index32 = {{indices.get(), 128}, 64, RenderFormat::R32_UINT};
    const RenderIndexBufferView indexOther = {{indices.get(), 0}, 64, RenderFormat::R32_FLOAT};
    commandList->setIndexBuffer(&index16);
    commandList->setIndexBuffer(&index32);
    commandList->setIndexBuffer(&indexOther);  // nothing
    commandList->setIndexBuffer(nullptr);      // nothing
    // All four numbers differ, here and in the next two calls, so that arguments in the wrong
    // order would change the logged line.
    commandList->drawInstanced(3, 2, 1, 5);
    commandList->drawIndexedInstanced(6, 1, 2, -4, 7);
    commandList->dispatch(4, 5, 6);
    // The three binds use one set but different bind points and set indexes. The log begins with
    // the bind point's number: 1 for compute, 0 for graphics, 1000165000 for ray tracing.
    commandList->setComputeDescriptorSet(set.get(), 2);
    commandList->setGraphicsDescriptorSet(set.get(), 1);
    commandList->setRaytracingDescriptorSet(set.get(), 0);
    commandList->setDepthBias(1.5f, 0.25f, -2.0f);
    // Each group is offset, size, stride and start index, and the start index moves the address by
    // whole strides: miss begins at 128 + 2 * 32 = 192. For ray generation the region covers a
    // single record, so its size is the stride of 32 and not the 64 of the group. The hit group is
    // left at its defaults and must reach the driver as a region of zeros.
    RenderShaderBindingGroupsInfo groups;
    groups.rayGen = {0, 64, 32, 1};
    groups.miss = {128, 96, 32, 2};
    groups.callable = {256, 32, 32, 0};
    commandList->traceRays(40, 30, 2, {table.get(), 512}, groups);
    commandList->end();
    // Puts the driver's functions back before the comparison, and before the test's objects are
    // destroyed.
    device->fn = saved;

    const std::string setHandle = handle(static_cast<const VulkanDescriptorSet*>(set.get())->vk);
    // Groups are placed relative to the 512 bytes into the table named in traceRays, so the
    // expected addresses start from here.
    const uint64_t base = tableAddress + 512;
    // Comparing the whole log at once also proves that the calls marked "nothing" left no line,
    // and that no command was recorded twice or out of order.
    EXPECT_EQ(commandLog, (std::vector<std::string>{
                              "viewport 0 (1 2 300 200 0.25 0.75)",
                              "viewport 0 (0 0.5 64 32 0 1) (8 4 16 12 0.5 0.5)",
                              "scissor 0 (3 4 7 16)",
                              "scissor 0 (0 0 1 1) (-2 5 8 4) (7 8 100 50)",
                              "push " + layoutHandle + " stages 11 at 20 size 32 first 90",
                              "push " + layoutHandle + " stages 11 at 24 size 12 first 90",
                              "push " + layoutHandle + " stages 20 at 0 size 16 first 90",
                              "push " + layoutHandle + " stages 800 at 16 size 4 first 90",
                              "vertex 2 (" + vertexHandle + " 64) (" + nullHandle + " 8)",
                              "index " + indexHandle + " 32 type 0",
                              "index " + indexHandle + " 128 type 1",
                              "draw 3 2 1 5",
                              "indexed 6 1 2 -4 7",
                              "dispatch 4 5 6",
                              "sets 1 " + layoutHandle + " 2 1 " + setHandle + " 0",
                              "sets 0 " + layoutHandle + " 1 1 " + setHandle + " 0",
                              "sets 1000165000 " + layoutHandle + " 0 1 " + setHandle + " 0",
                              "bias 1.5 0.25 -2",
                              "rays (" + hex(base + 32) + " 32 32) (" + hex(base + 128 + 64) + " 32 96) (0 0 0) (" +
                                  hex(base + 256) + " 32 32) 40 30 2",
                          }));
}

// A driver said to lack null descriptors: its feature answer with robustness 2's null
// descriptors taken away, and the buffers the device then creates caught on their way.
struct BareDriver {
    // The driver's real functions, to which the replacements below forward. The first two are
    // copied by the test before it installs anything; createBuffer is filled in by bareProcAddr
    // when the new device looks that function up.
    PFN_vkGetPhysicalDeviceFeatures2 features = nullptr;
    PFN_vkGetDeviceProcAddr deviceProcAddr = nullptr;
    PFN_vkCreateBuffer createBuffer = nullptr;
    // Shallow copies: pointers inside a create info may be dead once the call is over, so only its
    // plain members should be read afterwards.
    std::vector<VkBufferCreateInfo> buffers;
};
// At namespace scope for the same reason as the lists above: the replacement functions have no
// other way to reach their state.
BareDriver bareDriver;

// The real driver answers first and one field is then overwritten; the other way round the driver
// would undo the change. Everything else in the answer stays true, so the rest of device creation
// behaves as usual.
void VKAPI_CALL reportNoNullDescriptors(VkPhysicalDevice physicalDevice, VkPhysicalDeviceFeatures2* features) {
    bareDriver.features(physicalDevice, features);
    // Structures chained through pNext all begin with sType and pNext, so the chain can be walked
    // through VkBaseOutStructure and a node cast to its real type once sType has named it. A chain
    // without the robustness structure is left as it was.
    for (auto* next = static_cast<VkBaseOutStructure*>(features->pNext); next != nullptr; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT) {
            reinterpret_cast<VkPhysicalDeviceRobustness2FeaturesEXT*>(next)->nullDescriptor = VK_FALSE;
        }
    }
}

// Notes the request and passes it on, so the device gets a real buffer that can be used and
// destroyed normally.
VkResult VKAPI_CALL catchDeviceBuffer(VkDevice device, const VkBufferCreateInfo* info,
                                      const VkAllocationCallbacks* allocator, VkBuffer* buffer) {
    bareDriver.buffers.push_back(*info);
    return bareDriver.createBuffer(device, info, allocator, buffer);
}

// Function lookups for the new device come through here. One name is answered with the
// replacement, after the real pointer has been stored for it to call; the rest goes straight to
// the driver.
PFN_vkVoidFunction VKAPI_CALL bareProcAddr(VkDevice device, const char* name) {
    if (std::strcmp(name, "vkCreateBuffer") == 0) {
        bareDriver.createBuffer = reinterpret_cast<PFN_vkCreateBuffer>(bareDriver.deviceProcAddr(device, name));
        return reinterpret_cast<PFN_vkVoidFunction>(&catchDeviceBuffer);
    }
    return bareDriver.deviceProcAddr(device, name);
}

// A device without null descriptors makes one buffer of its own while it is made: 16 bytes
// of vertex data in the default heap, not committed. Its command lists bind that buffer for
// a vertex-buffer view that has none; a device with null descriptors has no such buffer.
TEST_F(VulkanDeviceTest, WithoutNullDescriptorsAMissingVertexBufferIsTheDevicesSixteenBytes) {
    // On the fixture's own device the two facts must be opposites, whichever way the driver
    // answers, so this line holds with and without null descriptor support.
    EXPECT_EQ(device->nullBuffer == nullptr, device->nullDescriptorSupported);

    VulkanInstanceFunctions& ifn = renderInterface->fn;
    // Forgets buffers and function pointers of an earlier run, then stores the real functions
    // before replacing them. Storing them afterwards would make the replacements forward to
    // themselves without end.
    bareDriver = {};
    bareDriver.features = ifn.vkGetPhysicalDeviceFeatures2;
    bareDriver.deviceProcAddr = ifn.vkGetDeviceProcAddr;
    ifn.vkGetPhysicalDeviceFeatures2 = &reportNoNullDescriptors;
    ifn.vkGetDeviceProcAddr = &bareProcAddr;
    auto created = renderInterface->createDevice("");
    // The instance's functions are needed in their changed form during createDevice only. They go
    // back before the ASSERT, so a device that could not be made leaves the interface as it was.
    // The new device may still hold catchDeviceBuffer, because it looked its functions up in the
    // meantime.
    ifn.vkGetPhysicalDeviceFeatures2 = bareDriver.features;
    ifn.vkGetDeviceProcAddr = bareDriver.deviceProcAddr;
    ASSERT_NE(created, nullptr);
    auto* bare = static_cast<VulkanDevice*>(created.get());
    EXPECT_FALSE(bare->nullDescriptorSupported);
    ASSERT_NE(bare->nullBuffer, nullptr);
    const auto* fallback = static_cast<const VulkanBuffer*>(bare->nullBuffer.get());
    EXPECT_NE(fallback->vk, VK_NULL_HANDLE);
    EXPECT_EQ(fallback->desc.size, 16u);
    EXPECT_EQ(fallback->desc.heapType, RenderHeapType::DEFAULT);
    EXPECT_EQ(fallback->desc.flags, uint32_t(RenderBufferFlag::VERTEX));
    EXPECT_FALSE(fallback->desc.committed);
    // Counted before the test creates a buffer of its own on this device, so a single entry means
    // that creating the device made this one buffer and no other.
    ASSERT_EQ(bareDriver.buffers.size(), 1u);
    const VkBufferCreateInfo& info = bareDriver.buffers[0];
    EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.size, 16u);
    // Only vertex use was asked for in the description; the two transfer bits are added when the
    // buffer is created.
    EXPECT_EQ(info.usage, VkBufferUsageFlags(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                             VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    EXPECT_EQ(info.sharingMode, VK_SHARING_MODE_EXCLUSIVE);

    // The queue and the list have to come from the new device, since its function table and its
    // null buffer are what is tested; the fixture's list belongs to the other device.
    auto bareQueue = bare->createCommandQueue(RenderCommandListType::DIRECT);
    auto bareList = bareQueue->createCommandList();
    auto vertices = bare->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::VERTEX));
    const std::string vertexHandle = handle(static_cast<const VulkanBuffer*>(vertices.get())->vk);
    const VulkanDeviceFunctions saved = bare->fn;
    bare->fn.vkCmdBindVertexBuffers = &logVertexBuffers;
    commandLog.clear();
    bareList->begin();
    // Views without a buffer stand on both sides of a real one, so the replacement has to happen
    // view by view. The offsets 4 and 0 must come through unchanged with the null buffer's handle.
    const testkit::GuardedArray<RenderVertexBufferView> views = {
        {{nullptr, 4}, 16}, {{vertices.get(), 32}, 64}, {{nullptr, 0}, 0}};
    bareList->setVertexBuffers(1, views.data(), 3, nullptr);
    bareList->end();
    bare->fn = saved;
    const std::string nullHandle = handle(fallback->vk);
    EXPECT_EQ(commandLog, (std::vector<std::string>{"vertex 1 (" + nullHandle + " 4) (" + vertexHandle + " 32) (" +
                                                    nullHandle + " 0)"}));
}

// Prints the render area and, last, the number of clear values. The fixture's lines end in "clears
// 0": the pass begins with no clear values, as clears are recorded as separate commands.
void VKAPI_CALL logBeginPass(VkCommandBuffer, const VkRenderPassBeginInfo* info, VkSubpassContents contents) {
    commandLog.push_back("begin " + handle(info->renderPass) + " " + handle(info->framebuffer) + " " +
                         std::to_string(info->renderArea.offset.x) + " " + std::to_string(info->renderArea.offset.y) +
                         " " + std::to_string(info->renderArea.extent.width) + " " +
                         std::to_string(info->renderArea.extent.height) + " " + std::to_string(int(contents)) +
                         " clears " + std::to_string(info->clearValueCount));
}
// This and the three functions below log a bare word. The render pass test is about the order of
// commands; their arguments are covered by other tests.
void VKAPI_CALL logEndPass(VkCommandBuffer) { commandLog.push_back("end"); }
void VKAPI_CALL logClearOnly(VkCommandBuffer, uint32_t, const VkClearAttachment*, uint32_t, const VkClearRect*) {
    commandLog.push_back("clear");
}
void VKAPI_CALL logBarrierOnly(VkCommandBuffer, VkPipelineStageFlags, VkPipelineStageFlags, VkDependencyFlags, uint32_t,
                               const VkMemoryBarrier*, uint32_t, const VkBufferMemoryBarrier*, uint32_t,
                               const VkImageMemoryBarrier*) {
    commandLog.push_back("barrier");
}
void VKAPI_CALL logCopyOnly(VkCommandBuffer, VkBuffer, VkBuffer, uint32_t, const VkBufferCopy*) {
    commandLog.push_back("copy");
}
// The driver's refusal to end a list. VK_ERROR_OUT_OF_DEVICE_MEMORY is -2, which the report shows
// as 0xFFFFFFFE.
VkResult VKAPI_CALL refuseEnd(VkCommandBuffer) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; }

// A render pass begins at the first draw or clear after a framebuffer is set, over the whole
// framebuffer, and runs until a barrier, a copy, another framebuffer or the end of the list
// ends it; without a framebuffer nothing begins, and a pass ends only once. The end of the list
// forgets the framebuffer and the three pipeline layouts, unless the driver refuses it.
TEST_F(VulkanDeviceTest, ARenderPassRunsFromTheFirstDrawToTheNextBarrierCopyOrFramebuffer) {
    auto color = device->createTexture(
        RenderTextureDesc::Texture2D(24, 10, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    const RenderTexture* attachments[] = {color.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::NONE));
    auto other = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::NONE));
    const auto* vkFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer.get());
    // The line each start of the pass must produce: the framebuffer's own render pass and handle,
    // the area (0, 0) to 24x10, inline contents (0) and no clear values.
    const std::string pass = "begin " + handle(vkFramebuffer->renderPass) + " " + handle(vkFramebuffer->vk) +
                             " 0 0 24 10 0 clears 0";

    // Saved as a whole, because vkEndCommandBuffer is replaced later on as well and has to be put
    // back separately in between.
    const VulkanDeviceFunctions saved = device->fn;
    device->fn.vkCmdBeginRenderPass = &logBeginPass;
    device->fn.vkCmdEndRenderPass = &logEndPass;
    device->fn.vkCmdDraw = &logDraw;
    device->fn.vkCmdDrawIndexed = &logDrawIndexed;
    device->fn.vkCmdClearAttachments = &logClearOnly;
    device->fn.vkCmdPipelineBarrier = &logBarrierOnly;
    device->fn.vkCmdCopyBuffer = &logCopyOnly;
    commandLog.clear();
    commandList->begin();
    commandList->drawInstanced(1, 1, 0, 0);  // no framebuffer: no pass
    // Setting the framebuffer logs nothing by itself; the pass begins with the draw on the next
    // line. The indexed draw and the clear that follow share that pass, so the log has one "begin"
    // for the three of them.
    commandList->setFramebuffer(framebuffer.get());
    commandList->drawInstanced(3, 1, 0, 0);
    commandList->drawIndexedInstanced(6, 1, 0, 0, 0);
    commandList->clearColor(0, RenderColor(0.0f, 0.0f, 0.0f, 1.0f));
    const RenderTextureBarrier toRead[] = {{color.get(), RenderTextureLayout::SHADER_READ}};
    // The pass has to end before the barrier, so "end" comes first in the log. The framebuffer
    // stays set: the clear after it opens a new pass without another setFramebuffer.
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toRead, 1);
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);  // nothing
    commandList->clearColor(0, RenderColor(0.0f, 0.0f, 0.0f, 1.0f));
    // The first copy ends the open pass. The second finds none open, so two "copy" lines follow
    // each other with a single "end" before them.
    commandList->copyBuffer(buffer.get(), other.get());
    commandList->copyBuffer(other.get(), buffer.get());
    commandList->drawIndexedInstanced(3, 1, 0, 0, 0);
    // Setting the framebuffer that is already set still ends the open pass, and the next draw
    // begins another. The log shows this as "end" followed by a second begin line with the same
    // handles.
    commandList->setFramebuffer(framebuffer.get());
    commandList->drawInstanced(4, 1, 0, 0);
    // Without a framebuffer the pass ends, and the draw that follows is logged outside of any
    // pass, like the very first one.
    commandList->setFramebuffer(nullptr);
    commandList->drawInstanced(5, 1, 0, 0);
    commandList->setFramebuffer(framebuffer.get());
    commandList->drawInstanced(6, 1, 0, 0);
    // One layout is set at all three bind points, so the test can see afterwards which of them
    // were kept and which were cleared.
    auto layout = device->createPipelineLayout(RenderPipelineLayoutDesc{});
    commandList->setGraphicsPipelineLayout(layout.get());
    commandList->setComputePipelineLayout(layout.get());
    commandList->setRaytracingPipelineLayout(layout.get());
    auto* list = static_cast<VulkanCommandList*>(commandList.get());
    // The first end() is refused. It has already closed the render pass by then, but the list's
    // state must be untouched, as the four comparisons below show.
    device->fn.vkEndCommandBuffer = &refuseEnd;
    testing::internal::CaptureStderr();
    // Standard error is captured around this one call, so the text compared below is what the
    // refusal alone produced.
    commandList->end();
    const std::string refused = testing::internal::GetCapturedStderr();
    const auto* kept = static_cast<const VulkanPipelineLayout*>(layout.get());
    EXPECT_EQ(refused, "vkEndCommandBuffer failed with error code 0xFFFFFFFE.\n");
    EXPECT_EQ(list->targetFramebuffer, vkFramebuffer);
    EXPECT_EQ(list->activeComputePipelineLayout, kept);
    EXPECT_EQ(list->activeGraphicsPipelineLayout, kept);
    EXPECT_EQ(list->activeRaytracingPipelineLayout, kept);
    // Just this entry goes back; the logging functions stay in place. If the second end() closed
    // the pass again, an extra "end" would appear in the log, which instead finishes with a single
    // one.
    device->fn.vkEndCommandBuffer = saved.vkEndCommandBuffer;
    commandList->end();
    device->fn = saved;
    EXPECT_EQ(list->targetFramebuffer, nullptr);
    EXPECT_EQ(list->activeComputePipelineLayout, nullptr);
    EXPECT_EQ(list->activeGraphicsPipelineLayout, nullptr);
    EXPECT_EQ(list->activeRaytracingPipelineLayout, nullptr);

    // The pass variable takes part five times, once for each time a draw or a clear found a
    // framebuffer set and no pass open. Each of those five has exactly one "end".
    EXPECT_EQ(commandLog, (std::vector<std::string>{
                              "draw 1 1 0 0",
                              pass, "draw 3 1 0 0", "indexed 6 1 0 0 0", "clear", "end", "barrier",
                              pass, "clear", "end", "copy", "copy",
                              pass, "indexed 3 1 0 0 0", "end",
                              pass, "draw 4 1 0 0", "end",
                              "draw 5 1 0 0",
                              pass, "draw 6 1 0 0", "end",
                          }));
}

// One vkQueueSubmit call with its arrays copied, since they belong to the caller and are free to
// go when the call returns.
struct CaughtSubmit {
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t count = 0;
    std::vector<VkSemaphore> waits;
    std::vector<VkPipelineStageFlags> stages;
    // Whether either wait pointer was set, even with a count of zero. The vectors are empty in
    // both cases, so this flag is the one thing that tells a submission that names no arrays from
    // one that names empty ones.
    bool waitArrays = false;
    std::vector<VkCommandBuffer> buffers;
    std::vector<VkSemaphore> signals;
    VkFence fence = VK_NULL_HANDLE;
};
std::vector<CaughtSubmit> caughtSubmits;

// Answers success without submitting: no command runs, no semaphore is signalled and the fence
// stays as it was, so a test must not wait for it afterwards. Just the first VkSubmitInfo is read;
// count is kept so that a test can check that there was no second one.
VkResult VKAPI_CALL catchSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* infos, VkFence fence) {
    CaughtSubmit c;
    c.queue = queue;
    c.count = count;
    const VkSubmitInfo& info = infos[0];
    c.waitArrays = info.pWaitSemaphores != nullptr || info.pWaitDstStageMask != nullptr;
    // The wait arrays are read only when there is something to wait for, because their pointers
    // may be null otherwise. There is one stage mask for each semaphore, so both use the same
    // count.
    if (info.waitSemaphoreCount > 0) {
        c.waits.assign(info.pWaitSemaphores, info.pWaitSemaphores + info.waitSemaphoreCount);
        c.stages.assign(info.pWaitDstStageMask, info.pWaitDstStageMask + info.waitSemaphoreCount);
    }
    c.buffers.assign(info.pCommandBuffers, info.pCommandBuffers + info.commandBufferCount);
    c.signals.assign(info.pSignalSemaphores, info.pSignalSemaphores + info.signalSemaphoreCount);
    c.fence = fence;
    caughtSubmits.push_back(c);
    return VK_SUCCESS;
}

VkResult VKAPI_CALL refuseSubmit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence) { return VK_ERROR_DEVICE_LOST; }

// A submission the driver refuses is reported with the driver's code; one it takes is not.
TEST_F(VulkanDeviceTest, ARefusedSubmissionIsReported) {
    const auto driverSubmit = device->fn.vkQueueSubmit;
    // The list was never recorded. That is enough here, because both functions put in place of
    // vkQueueSubmit return without looking at its contents.
    const RenderCommandList* lists[] = {commandList.get()};
    device->fn.vkQueueSubmit = &refuseSubmit;
    testing::internal::CaptureStderr();
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, nullptr);
    const std::string refused = testing::internal::GetCapturedStderr();
    // The second half is the counterpart: the same call with an accepting function must print
    // nothing, so the message depends on the result and not on the call itself.
    device->fn.vkQueueSubmit = &catchSubmit;
    caughtSubmits.clear();
    testing::internal::CaptureStderr();
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, nullptr);
    const std::string taken = testing::internal::GetCapturedStderr();
    device->fn.vkQueueSubmit = driverSubmit;
    // VK_ERROR_DEVICE_LOST is -4; printed as an unsigned 32-bit number in hex it is 0xFFFFFFFC.
    EXPECT_EQ(refused, "vkQueueSubmit failed with error code 0xFFFFFFFC.\n");
    EXPECT_EQ(taken, "");
    EXPECT_EQ(caughtSubmits.size(), 1u);
}

// Command queues go to the hardware queue of their family that the fewest use; one that
// is destroyed no longer counts. (The software driver has one queue a family: two more
// records stand for others.)
TEST_F(VulkanDeviceTest, CommandQueuesSpreadOverTheHardwareQueuesInUse) {
    // The fixture's queue already counts as a user of a hardware queue and would shift the indexes
    // below, so it goes first, its list before it. It also holds a pointer to its hardware queue's
    // record, and adding records may move them, so no command queue should be alive during the
    // loop.
    commandList.reset();
    queue.reset();
    for (VulkanQueueFamily& family : device->queueFamilies) {
        family.queues.emplace_back();
        family.queues.emplace_back();
    }
    auto indexOf = [](const std::unique_ptr<RenderCommandQueue>& q) {
        return static_cast<const VulkanCommandQueue*>(q.get())->queueIndex;
    };
    // Users of the three hardware queues, step by step: 0 0 0, so the first gets index 0; 1 0 0
    // gives 1; 1 1 0 gives 2. After the reset they are 0 1 1 and the third gets 0. Then all have
    // one user, and on a tie the lowest index wins, so the fourth gets 0 as well.
    auto first = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto second = device->createCommandQueue(RenderCommandListType::DIRECT);
    EXPECT_EQ(indexOf(first), 0u);
    EXPECT_EQ(indexOf(second), 1u);
    auto last = device->createCommandQueue(RenderCommandListType::DIRECT);
    EXPECT_EQ(indexOf(last), 2u);
    first.reset();
    auto third = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto fourth = device->createCommandQueue(RenderCommandListType::DIRECT);
    EXPECT_EQ(indexOf(third), 0u);
    EXPECT_EQ(indexOf(fourth), 0u);
    const auto* record = static_cast<const VulkanCommandQueue*>(third.get());
    // The command queue points at the record inside the device rather than at a copy, and that
    // record lists its users: the third and the fourth, and no longer the destroyed first.
    EXPECT_EQ(record->queue, &device->queueFamilies[record->familyIndex].queues[0]);
    EXPECT_EQ(record->queue->virtualQueues.size(), 2u);
}

// A submission hands over every list, the semaphores to wait for (at colour output on the
// direct queue, at every stage on the others) and to signal, and the fence; without
// semaphores to wait for it names none, without a fence it signals none.
TEST_F(VulkanDeviceTest, SubmissionsNameTheirListsSemaphoresStagesAndFence) {
    auto computeQueue = device->createCommandQueue(RenderCommandListType::COMPUTE);
    auto second = queue->createCommandList();
    auto computeList = computeQueue->createCommandList();
    auto a = device->createCommandSemaphore();
    auto b = device->createCommandSemaphore();
    auto c = device->createCommandSemaphore();
    // Both helpers go through the backend's own types to the native handles, as the catcher saw
    // nothing but those.
    auto vkOf = [](const std::unique_ptr<RenderCommandSemaphore>& s) {
        return static_cast<const VulkanCommandSemaphore*>(s.get())->vk;
    };
    auto listOf = [](const std::unique_ptr<RenderCommandList>& l) {
        return static_cast<const VulkanCommandList*>(l.get())->vk;
    };

    const auto driverSubmit = device->fn.vkQueueSubmit;
    device->fn.vkQueueSubmit = &catchSubmit;
    caughtSubmits.clear();
    const RenderCommandList* lists[] = {commandList.get(), second.get()};
    RenderCommandSemaphore* waits[] = {a.get(), b.get()};
    RenderCommandSemaphore* signals[] = {c.get()};
    // The first submission waits for two semaphores and signals one; the second does the opposite
    // with the same three. On a real queue each would be waiting for the other, but here neither
    // is run, and the different counts would reveal waits and signals that were exchanged.
    queue->executeCommandLists(lists, 2, waits, 2, signals, 1, fence.get());
    const RenderCommandList* computeLists[] = {computeList.get()};
    computeQueue->executeCommandLists(computeLists, 1, signals, 1, waits, 2, nullptr);
    // The third submission has no semaphores and no fence, which is the case where nothing may be
    // named.
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, nullptr);
    device->fn.vkQueueSubmit = driverSubmit;

    ASSERT_EQ(caughtSubmits.size(), 3u);
    const CaughtSubmit& direct = caughtSubmits[0];
    EXPECT_EQ(direct.queue, static_cast<const VulkanCommandQueue*>(queue.get())->queue->vk);
    EXPECT_EQ(direct.count, 1u);
    EXPECT_EQ(direct.waits, (std::vector<VkSemaphore>{vkOf(a), vkOf(b)}));
    // One stage mask for each of the two semaphores, hence a vector of two equal elements; Vulkan
    // reads as many masks as there are semaphores to wait for.
    EXPECT_EQ(direct.stages, (std::vector<VkPipelineStageFlags>(2, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT)));
    EXPECT_EQ(direct.buffers, (std::vector<VkCommandBuffer>{listOf(commandList), listOf(second)}));
    EXPECT_EQ(direct.signals, (std::vector<VkSemaphore>{vkOf(c)}));
    EXPECT_EQ(direct.fence, static_cast<const VulkanCommandFence*>(fence.get())->vk);

    const CaughtSubmit& compute = caughtSubmits[1];
    EXPECT_EQ(compute.queue, static_cast<const VulkanCommandQueue*>(computeQueue.get())->queue->vk);
    EXPECT_EQ(compute.waits, (std::vector<VkSemaphore>{vkOf(c)}));
    EXPECT_EQ(compute.stages, (std::vector<VkPipelineStageFlags>{VK_PIPELINE_STAGE_ALL_COMMANDS_BIT}));
    EXPECT_EQ(compute.buffers, (std::vector<VkCommandBuffer>{listOf(computeList)}));
    EXPECT_EQ(compute.signals, (std::vector<VkSemaphore>{vkOf(a), vkOf(b)}));
    EXPECT_EQ(compute.fence, VK_NULL_HANDLE);

    const CaughtSubmit& bare = caughtSubmits[2];
    // Both wait pointers were null, and not merely a count of zero.
    EXPECT_FALSE(bare.waitArrays);
    EXPECT_TRUE(bare.waits.empty());
    EXPECT_EQ(bare.buffers, (std::vector<VkCommandBuffer>{listOf(commandList)}));
    EXPECT_TRUE(bare.signals.empty());
    EXPECT_EQ(bare.fence, VK_NULL_HANDLE);
}

// Stand-ins that refuse, leaving a handle of their own behind as a driver may.
VkResult VKAPI_CALL refuseFence(VkDevice, const VkFenceCreateInfo*, const VkAllocationCallbacks*, VkFence* fence) {
    *fence = reinterpret_cast<VkFence>(uint64_t(0xBAD0));
    // The output is written before the refusal, so the backend cannot take a handle that is not
    // null as a sign of success; it has to go by the result. The invented value must never reach
    // the driver. This code is -1 and is reported as 0xFFFFFFFF.
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}
VkResult VKAPI_CALL refuseSemaphore(VkDevice, const VkSemaphoreCreateInfo*, const VkAllocationCallbacks*,
                                    VkSemaphore* semaphore) {
    *semaphore = reinterpret_cast<VkSemaphore>(uint64_t(0xBAD1));
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}
VkResult VKAPI_CALL refuseQueryPool(VkDevice, const VkQueryPoolCreateInfo*, const VkAllocationCallbacks*,
                                    VkQueryPool* pool) {
    *pool = reinterpret_cast<VkQueryPool>(uint64_t(0xBAD2));
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}
// Answers at once, which also lets the test wait for a fence that was never submitted without
// blocking.
VkResult VKAPI_CALL refuseWait(VkDevice, uint32_t, const VkFence*, VkBool32, uint64_t) { return VK_ERROR_DEVICE_LOST; }
// Counts across both waits of the test below, so the value after the refused wait is read off
// before the second one starts.
int fenceResets = 0;
// Counts the request but leaves the fence alone, which is why the test resets it through the
// driver at its end.
VkResult VKAPI_CALL countReset(VkDevice, uint32_t, const VkFence*) {
    fenceResets++;
    return VK_SUCCESS;
}

// A fence, semaphore or query pool the driver refuses says so with the driver's code; the
// refused fence and query pool reach the caller as none, the semaphore as the refusal. A
// wait the driver refuses says so and does not reset the fence; one it answers does.
TEST_F(VulkanDeviceTest, RefusedFencesSemaphoresAndQueryPoolsSaySoAndHoldNoHandle) {
    // The copy serves twice: the whole table is put back from it after the three refusals and
    // again at the end, and vkWaitForFences alone in between.
    const VulkanDeviceFunctions saved = device->fn;
    device->fn.vkCreateFence = &refuseFence;
    device->fn.vkCreateSemaphore = &refuseSemaphore;
    device->fn.vkCreateQueryPool = &refuseQueryPool;
    testing::internal::CaptureStderr();
    auto refusedFence = device->createCommandFence();
    const std::string fenceSaid = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    std::string semaphoreRefusal;
    // A refused semaphore is thrown, unlike the fence and the pool, which come back as null. The
    // exception is caught inside the capture, so the captured text is still collected; if nothing
    // were thrown, semaphoreRefusal would stay empty and the comparison below would fail.
    try {
        device->createCommandSemaphore();
    } catch (const RenderRefused& e) {
        semaphoreRefusal = e.what();
    }
    const std::string semaphoreSaid = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    auto refusedPool = device->createQueryPool(3);
    const std::string poolSaid = testing::internal::GetCapturedStderr();
    // The driver's functions return before the checks. The refused objects are expected to be
    // null, so none of the invented handles is left for the real destroy functions.
    device->fn = saved;

    EXPECT_EQ(fenceSaid, "vkCreateFence failed with error code 0xFFFFFFFF.\n");
    EXPECT_EQ(semaphoreSaid, "vkCreateSemaphore failed with error code 0xFFFFFFFE.\n");
    EXPECT_EQ(poolSaid, "vkCreateQueryPool failed with error code 0xFFFFFFFF.\n");
    EXPECT_EQ(refusedFence, nullptr);
    EXPECT_EQ(semaphoreRefusal, "the graphics device refused a semaphore");
    EXPECT_EQ(refusedPool, nullptr);

    // Made by the driver: nothing said, a handle, and one result a query.
    testing::internal::CaptureStderr();
    auto pool = device->createQueryPool(3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(static_cast<const VulkanQueryPool*>(pool.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(pool->getCount(), 3u);

    // The refused wait must not be followed by a reset: the fence may still be in use, and nothing
    // has shown that it was signalled.
    device->fn.vkWaitForFences = &refuseWait;
    device->fn.vkResetFences = &countReset;
    fenceResets = 0;
    testing::internal::CaptureStderr();
    queue->waitForCommandFence(fence.get());
    const std::string waitSaid = testing::internal::GetCapturedStderr();
    const int resetsAfterRefusal = fenceResets;
    // Waiting is real again while the reset is still counted. The list is recorded and submitted
    // for real, as the wait would otherwise have nothing to signal the fence.
    device->fn.vkWaitForFences = saved.vkWaitForFences;
    const RenderCommandList* lists[] = {commandList.get()};
    commandList->begin();
    commandList->end();
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    testing::internal::CaptureStderr();
    queue->waitForCommandFence(fence.get());
    const std::string answeredSaid = testing::internal::GetCapturedStderr();
    device->fn = saved;
    EXPECT_EQ(waitSaid, "vkWaitForFences failed with error code 0xFFFFFFFC.\n");
    EXPECT_EQ(resetsAfterRefusal, 0);
    EXPECT_EQ(answeredSaid, "");
    // One reset in total, made after the wait that succeeded.
    EXPECT_EQ(fenceResets, 1);
    // The stand-in reset nothing: the driver's own reset leaves the fence ready for reuse.
    const VkFence vkFence = static_cast<const VulkanCommandFence*>(fence.get())->vk;
    device->fn.vkResetFences(device->vk, 1, &vkFence);
}

VkResult VKAPI_CALL refusePool(VkDevice, const VkCommandPoolCreateInfo*, const VkAllocationCallbacks*,
                               VkCommandPool* pool) {
    *pool = reinterpret_cast<VkCommandPool>(uint64_t(0xBAD3));
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}
VkResult VKAPI_CALL refuseCommandBuffer(VkDevice, const VkCommandBufferAllocateInfo*, VkCommandBuffer* buffers) {
    buffers[0] = reinterpret_cast<VkCommandBuffer>(uint64_t(0xBAD4));
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}
// Reports a failure without starting the recording, so for the driver the command buffer is still
// in its initial state and can be begun later.
VkResult VKAPI_CALL refuseBegin(VkCommandBuffer, const VkCommandBufferBeginInfo*) {
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}
VkResult VKAPI_CALL refuseShaderModule(VkDevice, const VkShaderModuleCreateInfo*, const VkAllocationCallbacks*,
                                       VkShaderModule* module) {
    *module = reinterpret_cast<VkShaderModule>(uint64_t(0xBAD5));
    // This code lies far below the others: -1000012000, which as an unsigned 32-bit number is
    // 0xC4650720 in the expected message. It shows that the whole value is printed.
    return VK_ERROR_INVALID_SHADER_NV;
}
VkResult VKAPI_CALL refuseComputePipeline(VkDevice, VkPipelineCache, uint32_t, const VkComputePipelineCreateInfo*,
                                          const VkAllocationCallbacks*, VkPipeline* pipelines) {
    pipelines[0] = reinterpret_cast<VkPipeline>(uint64_t(0xBAD6));
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}
// Writes one value before it says that the results are not ready. A backend that let the driver
// write straight into its stored results would show 12345 afterwards, so the test can tell whether
// the old ones were kept.
VkResult VKAPI_CALL refuseResults(VkDevice, VkQueryPool, uint32_t, uint32_t, size_t, void* data, VkDeviceSize,
                                  VkQueryResultFlags) {
    static_cast<uint64_t*>(data)[0] = 12345;  // a partial answer
    return VK_NOT_READY;
}

// A command pool, command buffer, begun recording, shader module, compute pipeline or query
// read-back the driver refuses is said so with the driver's code; a refused list, shader or
// pipeline reaches the caller as none, and a refused read-back keeps the results there were.
TEST_F(VulkanDeviceTest, RefusedPoolsBuffersRecordingsShadersAndReadBacksSaySo) {
    // The table is restored after each step, so one refusal is active at a time and a message can
    // only come from the function named in it.
    const VulkanDeviceFunctions saved = device->fn;
    device->fn.vkCreateCommandPool = &refusePool;
    testing::internal::CaptureStderr();
    auto withoutPool = queue->createCommandList();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateCommandPool failed with error code 0xFFFFFFFF.\n");
    EXPECT_EQ(withoutPool, nullptr);
    device->fn = saved;

    // The pool is made by the real driver this time and the refusal comes one step later, so there
    // is already something to give back when creating the list fails.
    device->fn.vkAllocateCommandBuffers = &refuseCommandBuffer;
    testing::internal::CaptureStderr();
    auto withoutBuffer = queue->createCommandList();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkAllocateCommandBuffers failed with error code 0xFFFFFFFE.\n");
    EXPECT_EQ(withoutBuffer, nullptr);  // its pool went with it
    device->fn = saved;

    device->fn.vkBeginCommandBuffer = &refuseBegin;
    testing::internal::CaptureStderr();
    commandList->begin();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkBeginCommandBuffer failed with error code 0xFFFFFFFF.\n");
    device->fn = saved;
    testing::internal::CaptureStderr();
    // The same list is begun again with the driver's own function and ended without a message: a
    // refused begin does not spoil it for later use.
    commandList->begin();
    commandList->end();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    device->fn.vkCreateShaderModule = &refuseShaderModule;
    // The words do not have to form a working shader, because the replacement refuses the module
    // without reading them.
    const uint32_t code[] = {0x07230203, 0, 0, 0, 0};
    testing::internal::CaptureStderr();
    auto shader = device->createShader(code, sizeof(code), "main", RenderShaderFormat::SPIRV);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateShaderModule failed with error code 0xC4650720.\n");
    EXPECT_EQ(shader, nullptr);
    device->fn = saved;

    // Here the shader and the layout are real, so that creating the pipeline is the one step that
    // can be refused. The description holds plain pointers to both, and they must outlive the call
    // that uses it.
    const rhi_testing::ShaderCode computeCode = rhi_testing::computeScaleShader();
    auto computeShader =
        device->createShader(computeCode.data, computeCode.size, computeCode.entryPoint, RenderShaderFormat::SPIRV);
    auto computeLayout = device->createPipelineLayout(RenderPipelineLayoutDesc{});
    RenderComputePipelineDesc computeDesc;
    computeDesc.computeShader = computeShader.get();
    computeDesc.pipelineLayout = computeLayout.get();
    device->fn.vkCreateComputePipelines = &refuseComputePipeline;
    testing::internal::CaptureStderr();
    auto computePipeline = device->createComputePipeline(computeDesc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateComputePipelines failed with error code 0xFFFFFFFF.\n");
    EXPECT_EQ(computePipeline, nullptr);
    device->fn = saved;

    auto pool = device->createQueryPool(2);
    device->fn.vkGetQueryPoolResults = &refuseResults;
    testing::internal::CaptureStderr();
    pool->queryResults();
    // VK_NOT_READY is 1, a positive status and not one of the negative error codes. It is reported
    // all the same, so the read-back treats anything but the expected success as a refusal.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkGetQueryPoolResults failed with error code 0x1.\n");
    device->fn = saved;
    ASSERT_EQ(pool->getCount(), 2u);
    // Both results are still the zeros the new pool started with; the 12345 written by the refused
    // read-back did not get through.
    EXPECT_EQ(pool->getResults()[0], 0u);
    EXPECT_EQ(pool->getResults()[1], 0u);
}
}  // namespace
}  // namespace rhi_test
