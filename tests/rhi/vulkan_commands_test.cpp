// The structures a command list hands the driver for clears and copies, caught at the device's
// function table: every field of each region and clear, worked out by hand.
#include "testkit/vulkan_fixture.h"

#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

struct CaughtClear {
    std::vector<VkClearAttachment> attachments;
    std::vector<VkClearRect> rects;
};
std::vector<CaughtClear> caughtClears;

void VKAPI_CALL catchClear(VkCommandBuffer, uint32_t attachmentCount, const VkClearAttachment* attachments,
                           uint32_t rectCount, const VkClearRect* rects) {
    caughtClears.push_back({{attachments, attachments + attachmentCount}, {rects, rects + rectCount}});
}

struct CaughtCopy {
    VkImage srcImage = VK_NULL_HANDLE;
    VkImage dstImage = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    std::vector<VkImageCopy> imageRegions;
    std::vector<VkBufferImageCopy> bufferRegions;
};
std::vector<CaughtCopy> caughtCopies;

void VKAPI_CALL catchCopyImage(VkCommandBuffer, VkImage src, VkImageLayout, VkImage dst, VkImageLayout,
                               uint32_t count, const VkImageCopy* regions) {
    CaughtCopy copy;
    copy.srcImage = src;
    copy.dstImage = dst;
    copy.imageRegions.assign(regions, regions + count);
    caughtCopies.push_back(copy);
}

void VKAPI_CALL catchBufferToImage(VkCommandBuffer, VkBuffer src, VkImage dst, VkImageLayout, uint32_t count,
                                   const VkBufferImageCopy* regions) {
    CaughtCopy copy;
    copy.buffer = src;
    copy.dstImage = dst;
    copy.bufferRegions.assign(regions, regions + count);
    caughtCopies.push_back(copy);
}

void VKAPI_CALL catchImageToBuffer(VkCommandBuffer, VkImage src, VkImageLayout, VkBuffer dst, uint32_t count,
                                   const VkBufferImageCopy* regions) {
    CaughtCopy copy;
    copy.srcImage = src;
    copy.buffer = dst;
    copy.bufferRegions.assign(regions, regions + count);
    caughtCopies.push_back(copy);
}

bool sameRect(const VkClearRect& rect, int32_t x, int32_t y, uint32_t width, uint32_t height) {
    return rect.rect.offset.x == x && rect.rect.offset.y == y && rect.rect.extent.width == width &&
           rect.rect.extent.height == height && rect.baseArrayLayer == 0 && rect.layerCount == 1;
}

// Clears of a 24x10 target: each colour channel lands in its own place, rectangles turn into
// offsets and extents, no rectangle means the whole target, and a depth clear names exactly
// the aspects asked for (none asked: nothing is recorded).
TEST_F(VulkanDeviceTest, ClearsHandTheDriverTheirValuesAspectsAndRectangles) {
    auto color = device->createTexture(
        RenderTextureDesc::Texture2D(24, 10, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(24, 10, 1, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET));
    const RenderTexture* attachments[] = {color.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    framebufferDesc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(framebufferDesc);

    const auto driverClear = device->fn.vkCmdClearAttachments;
    device->fn.vkCmdClearAttachments = &catchClear;
    caughtClears.clear();
    commandList->begin();
    commandList->setFramebuffer(framebuffer.get());
    const RenderRect rects[] = {{1, 2, 7, 5}, {10, 0, 24, 9}};
    commandList->clearColor(0, RenderColor(0.125f, 0.25f, 0.5f, 0.75f), rects, 2);
    commandList->clearColor(0, RenderColor(1.0f, 0.0f, 0.0f, 1.0f));
    commandList->clearDepth(true, false, 0.375f, 0x5A, rects + 1, 1);
    commandList->clearDepth(false, true, 0.5f, 0xC3);
    commandList->clearDepth(true, true, 0.625f, 0x11);
    commandList->clearDepth(false, false, 0.875f, 0x22);
    commandList->setFramebuffer(nullptr);
    commandList->end();
    device->fn.vkCmdClearAttachments = driverClear;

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
    auto src = device->createTexture(RenderTextureDesc::Texture2D(32, 4, 6, RenderFormat::R8G8B8A8_UNORM));
    auto dst = device->createTexture(RenderTextureDesc::Texture2D(32, 4, 6, RenderFormat::R8G8B8A8_UNORM));
    auto depthSrc = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
    auto depthDst = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));

    const auto driverCopy = device->fn.vkCmdCopyImage;
    device->fn.vkCmdCopyImage = &catchCopyImage;
    caughtCopies.clear();
    commandList->begin();
    commandList->copyTexture(dst.get(), src.get());
    commandList->copyTexture(depthDst.get(), depthSrc.get());
    commandList->end();
    device->fn.vkCmdCopyImage = driverCopy;

    ASSERT_EQ(caughtCopies.size(), 2u);
    EXPECT_EQ(caughtCopies[0].srcImage, static_cast<const VulkanTexture*>(src.get())->vk);
    EXPECT_EQ(caughtCopies[0].dstImage, static_cast<const VulkanTexture*>(dst.get())->vk);
    const uint32_t extents[6][2] = {{32, 4}, {16, 2}, {8, 1}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(caughtCopies[0].imageRegions.size(), 6u);
    for (uint32_t mip = 0; mip < 6; mip++) {
        SCOPED_TRACE(mip);
        const VkImageCopy& region = caughtCopies[0].imageRegions[mip];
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
    auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(1 << 16));
    auto plain = device->createTexture(RenderTextureDesc::Texture2D(64, 32, 3, RenderFormat::R8G8B8A8_UNORM));
    auto other = device->createTexture(RenderTextureDesc::Texture2D(64, 32, 3, RenderFormat::R8G8B8A8_UNORM));
    auto blocks = device->createTexture(RenderTextureDesc::Texture2D(64, 32, 1, RenderFormat::BC1_UNORM));
    const VkBuffer vkBuffer = static_cast<const VulkanBuffer*>(buffer.get())->vk;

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
    const RenderBox box = {2, 1, 0, 9, 7, 1};
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(buffer.get(), RenderFormat::R8G8B8A8_UNORM, 16, 8, 1, 21, 0),
        RenderTextureCopyLocation::Subresource(plain.get(), 2, 0), 0, 0, 0, &box);
    // Texture to texture: mip 1 of one into mip 2 of the other at (4, 6, 0), through the box.
    commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(other.get(), 2, 0),
                                   RenderTextureCopyLocation::Subresource(plain.get(), 1, 0), 4, 6, 0, &box);
    commandList->end();
    device->fn.vkCmdCopyBufferToImage = driverToImage;
    device->fn.vkCmdCopyImageToBuffer = driverToBuffer;
    device->fn.vkCmdCopyImage = driverCopy;

    ASSERT_EQ(caughtCopies.size(), 6u);
    struct BufferRow {
        VkDeviceSize offset;
        uint32_t rowLength, imageHeight, mip;
        int32_t x, y;
        uint32_t width, height;
    };
    const BufferRow rows[5] = {
        {512, 17, 6, 1, 3, 5, 13, 6}, {1024, 20, 8, 0, 0, 0, 13, 6}, {0, 16, 8, 0, 0, 0, 16, 8},
        {256, 21, 8, 2, 0, 0, 16, 8}, {0, 21, 8, 2, 2, 1, 7, 6},
    };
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
}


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
    EXPECT_EQ(memoryCount, 0u);
    caughtBarriers.push_back({src, dst, {buffers, buffers + bufferCount}, {images, images + imageCount}});
}

// Barriers wait for the stages each resource was last used in (from the top of the pipe) and
// hold back the stages named (up to the bottom of the pipe); every buffer is covered whole and
// every texture in all its mips and layers with its own aspects, from the layout it is in to
// the one asked for, which it then keeps. No resources: nothing is recorded.
TEST_F(VulkanDeviceTest, BarriersNameTheStagesLayoutsAndRangesOfEachResource) {
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(4096, RenderBufferFlag::STORAGE));
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(8, 8, 3, RenderFormat::R8G8B8A8_UNORM));
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET));
    const VkPipelineStageFlags copyStages = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    VkPipelineStageFlags graphicsStages = VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                                          VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                                          VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                          VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                          VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    if (device->getCapabilities().geometryShader) {
        graphicsStages |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    }
    ASSERT_FALSE(device->getCapabilities().raytracing);

    const auto driverBarrier = device->fn.vkCmdPipelineBarrier;
    device->fn.vkCmdPipelineBarrier = &catchBarrier;
    caughtBarriers.clear();
    commandList->begin();
    RenderBufferBarrier bufferBarrier = {buffer.get(), RenderBufferAccess::WRITE};
    RenderTextureBarrier toCopy[] = {{texture.get(), RenderTextureLayout::COPY_DEST},
                                     {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, &bufferBarrier, 1, toCopy, 2);
    RenderTextureBarrier toRead[] = {{texture.get(), RenderTextureLayout::SHADER_READ}};
    commandList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, &bufferBarrier, 1, toRead, 1);
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
    RenderTextureBarrier depthRead[] = {{depth.get(), RenderTextureLayout::DEPTH_READ}};
    commandList->barriers(RenderBarrierStage::NONE, nullptr, 0, depthRead, 1);
    commandList->barriers(RenderBarrierStage::COMPUTE, &bufferBarrier, 1, nullptr, 0);
    commandList->end();
    device->fn.vkCmdPipelineBarrier = driverBarrier;

    ASSERT_EQ(caughtBarriers.size(), 4u);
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
            EXPECT_EQ(b.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
            EXPECT_EQ(b.dstQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
            EXPECT_EQ(b.buffer, static_cast<const VulkanBuffer*>(buffer.get())->vk);
            EXPECT_EQ(b.offset, 0u);
            EXPECT_EQ(b.size, 4096u);
        }
    }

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
        EXPECT_EQ(b.subresourceRange.levelCount, VK_REMAINING_MIP_LEVELS);
        EXPECT_EQ(b.subresourceRange.baseArrayLayer, 0u);
        EXPECT_EQ(b.subresourceRange.layerCount, VK_REMAINING_ARRAY_LAYERS);
    }
    EXPECT_EQ(static_cast<const VulkanTexture*>(texture.get())->textureLayout, RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(static_cast<const VulkanTexture*>(depth.get())->textureLayout, RenderTextureLayout::DEPTH_READ);
}
}  // namespace
}  // namespace rhi_test
