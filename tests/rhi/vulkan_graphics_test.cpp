// Textures and the graphics path: a texture upload read by a compute shader through a view
// and a sampler, and a triangle drawn into an offscreen target and read back.
#include "testkit/vulkan_fixture.h"

#include "rhi_testing/shaders.h"
#include "rhi_testing/solid_color_pipeline.h"

#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

// Red lands in the lowest byte, so on a little-endian host the bytes in memory read r, g, b, a,
// the order of R8G8B8A8_UNORM. For example packColor(255, 0, 0, 255) is 0xFF0000FF. The tests
// compare whole 32-bit texels against this value.
uint32_t packColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// Runs two command list recordings over one texture. The first uploads it and reads it through its
// default view, the second reads the same contents through a swizzled view. Each one copies both
// shader outputs into host-readable memory and checks them before the next overwrites them.
TEST_F(VulkanDeviceTest, UploadsATextureAndReadsItInAShader) {
    constexpr uint32_t kWidth = 8;
    constexpr uint32_t kHeight = 4;
    std::vector<uint32_t> texels(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            // The largest values are 7 * 30 = 210, 3 * 60 = 180 and 7 + 3 = 10, so no channel
            // wraps. Red equals blue only at x = 0, y = 0, so a swap of the two shows in each
            // other texel.
            texels[y * kWidth + x] = packColor(uint8_t(x * 30), uint8_t(y * 60), uint8_t(x + y), 255);
        }
    }
    // Rows of the upload are 16 texels wide: the footprint's row width is honoured.
    constexpr uint32_t kRowWidth = 16;
    // The padding holds a filler value that no texel has. If the copy took rows as tightly packed,
    // row 1 would start at staged[8], which is filler, instead of staged[16], and the comparison
    // would fail.
    std::vector<uint32_t> staged(kRowWidth * kHeight, 0xDEADBEEF);
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            staged[y * kRowWidth + x] = texels[y * kWidth + x];
        }
    }
    // The size covers the padding too: 16 * 4 texels of 4 bytes are 256 bytes, twice what the
    // texture itself needs.
    auto upload = uploadBuffer(staged.data(), staged.size() * sizeof(uint32_t));

    auto texture = device->createTexture(
        RenderTextureDesc::Texture2D(kWidth, kHeight, 1, RenderFormat::R8G8B8A8_UNORM));
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    // Each entry names the source of one output channel: red comes from blue, blue from red, green
    // stays, and alpha is the constant one. The expected value of the second pass is built from
    // this mapping.
    viewDesc.componentMapping = {RenderSwizzle::B, RenderSwizzle::G, RenderSwizzle::R, RenderSwizzle::ONE};
    auto swizzledView = texture->createTextureView(viewDesc);

    RenderSamplerDesc samplerDesc;
    // Nearest filtering returns stored texels without blending neighbours, which lets the sampled
    // results be compared for exact equality.
    samplerDesc.minFilter = RenderFilter::NEAREST;
    samplerDesc.magFilter = RenderFilter::NEAREST;
    samplerDesc.mipmapMode = RenderMipmapMode::NEAREST;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = RenderTextureAddressMode::CLAMP;
    auto sampler = device->createSampler(samplerDesc);

    // One output is 8 * 4 * 4 = 128 bytes. The readback buffer is twice that: the loaded texels
    // fill bytes 0 to 127 and the sampled ones bytes 128 to 255.
    const uint64_t outputSize = kWidth * kHeight * sizeof(uint32_t);
    const uint32_t storageFlags = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    auto loaded = device->createBuffer(RenderBufferDesc::DefaultBuffer(outputSize, storageFlags));
    auto sampled = device->createBuffer(RenderBufferDesc::DefaultBuffer(outputSize, storageFlags));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(outputSize * 2));

    // The set description points at this array and is used again for both descriptor sets, so the
    // array has to stay alive until they are created. The middle number is the binding that the
    // setTexture, setSampler and setBuffer calls below use.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::TEXTURE, 0, 1},
        {RenderDescriptorRangeType::SAMPLER, 1, 1},
        {RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 2, 1},
        {RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 3, 1},
    };
    RenderDescriptorSetDesc setDesc;
    setDesc.descriptorRanges = ranges;
    setDesc.descriptorRangesCount = 4;
    RenderPushConstantRange pushRange;
    // Eight bytes hold the two 32-bit constants, width and height, that are pushed before the
    // dispatch.
    pushRange.size = 8;
    pushRange.stageFlags = RenderShaderStageFlag::COMPUTE;
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &pushRange;
    layoutDesc.pushConstantRangesCount = 1;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);

    const rhi_testing::ShaderCode code = rhi_testing::textureReadShader();
    auto shader = device->createShader(code.data, code.size, code.entryPoint, RenderShaderFormat::SPIRV);
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = shader.get();
    auto pipeline = device->createComputePipeline(pipelineDesc);

    // Two sets: one reading the texture as it is, one through the swizzled view.
    auto plainSet = device->createDescriptorSet(setDesc);
    auto swizzledSet = device->createDescriptorSet(setDesc);
    // Both sets share the sampler and the two output buffers and differ just in binding 0. The
    // second pass therefore overwrites the results of the first, which is why the readback is
    // checked inside the pass loop.
    for (RenderDescriptorSet* set : {plainSet.get(), swizzledSet.get()}) {
        set->setSampler(1, sampler.get());
        set->setBuffer(2, loaded.get());
        set->setBuffer(3, sampled.get());
    }
    plainSet->setTexture(0, texture.get(), RenderTextureLayout::SHADER_READ);
    swizzledSet->setTexture(0, texture.get(), RenderTextureLayout::SHADER_READ, swizzledView.get());

    const uint32_t constants[2] = {kWidth, kHeight};
    // The concrete type is needed to look at the layout the backend tracks for the texture.
    auto* vkTexture = static_cast<VulkanTexture*>(texture.get());
    for (int pass = 0; pass < 2; pass++) {
        commandList->begin();
        // The upload happens once. The second pass relies on the texture keeping its contents and
        // its SHADER_READ layout from the first submission.
        if (pass == 0) {
            // An image has to be in a transfer layout before a copy writes to it, so this barrier
            // comes ahead of the copy.
            RenderTextureBarrier toCopy[] = {{texture.get(), RenderTextureLayout::COPY_DEST}};
            commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, toCopy, 1);
            commandList->copyTextureRegion(
                RenderTextureCopyLocation::Subresource(texture.get()),
                RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, kWidth,
                                                           kHeight, 1, kRowWidth));
        }
        RenderTextureBarrier toRead[] = {{texture.get(), RenderTextureLayout::SHADER_READ}};
        RenderBufferBarrier toWrite[] = {{loaded.get(), RenderBufferAccess::WRITE},
                                         {sampled.get(), RenderBufferAccess::WRITE}};
        // In the first pass this makes the copied texels visible to the compute stage and moves
        // the texture out of COPY_DEST. It also readies both output buffers for shader writes.
        commandList->barriers(RenderBarrierStage::COMPUTE, toWrite, 2, toRead, 1);
        // The tracked layout is expected to change when the barrier is recorded, before anything
        // is submitted.
        EXPECT_EQ(vkTexture->textureLayout, RenderTextureLayout::SHADER_READ);
        commandList->setPipeline(pipeline.get());
        commandList->setComputePipelineLayout(layout.get());
        commandList->setComputePushConstants(0, constants);
        commandList->setComputeDescriptorSet(pass == 0 ? plainSet.get() : swizzledSet.get(), 0);
        // A single workgroup has to fill all 32 entries of both buffers, since the check below
        // reads each of them.
        commandList->dispatch(1, 1, 1);
        RenderBufferBarrier toCopySource[] = {{loaded.get(), RenderBufferAccess::READ},
                                              {sampled.get(), RenderBufferAccess::READ},
                                              {readback.get(), RenderBufferAccess::WRITE}};
        // The copies must wait for the shader's writes, so the outputs turn from written to read
        // here, and the readback buffer becomes the destination.
        commandList->barriers(RenderBarrierStage::COPY, toCopySource, 3, nullptr, 0);
        commandList->copyBufferRegion({readback.get(), 0}, {loaded.get(), 0}, outputSize);
        // The destination offset of 128 bytes puts the sampled texels straight after the loaded
        // ones.
        commandList->copyBufferRegion({readback.get(), outputSize}, {sampled.get(), 0}, outputSize);
        RenderBufferBarrier toHost[] = {{readback.get(), RenderBufferAccess::READ}};
        // Makes the copied bytes available for reading by the host. The buffer is mapped after
        // submitAndWait returns, when the copies have finished.
        commandList->barriers(RenderBarrierStage::COPY, toHost, 1, nullptr, 0);
        submitAndWait();

        const auto* mapped = static_cast<const uint32_t*>(readback->map());
        ASSERT_NE(mapped, nullptr);
        for (uint32_t i = 0; i < kWidth * kHeight; i++) {
            const uint32_t t = texels[i];
            // Undoes nothing in pass 0. In pass 1 it applies the view's mapping by hand: the texel
            // at x = 1, y = 2 is (30, 120, 3, 255) and is expected back as (3, 120, 30, 255).
            const uint32_t expected =
                pass == 0 ? t : packColor(uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), 255);
            ASSERT_EQ(mapped[i], expected) << "loaded texel " << i << " pass " << pass;
            // The sampled half starts 32 entries in, matching the byte offset of the second copy.
            ASSERT_EQ(mapped[kWidth * kHeight + i], expected) << "sampled texel " << i << " pass " << pass;
        }
        readback->unmap();
    }
}

// Six floats without padding, 24 bytes. sizeof(Vertex) serves as the stride both of the input slot
// and of the pipeline, so a changed field has to be matched by the pipeline's vertex input.
struct Vertex {
    float x, y;
    float r, g, b, a;
};

// Clears the target to blue, clears a corner to green, draws a red triangle over it and compares
// each pixel. Along the way it checks when the backend's render pass is open: after a clear,
// across an empty barrier, and closed again by a barrier that has work to do.
TEST_F(VulkanDeviceTest, DrawsATriangleIntoAnOffscreenTarget) {
    constexpr uint32_t kSize = 64;
    auto target = device->createTexture(RenderTextureDesc::Texture2D(
        kSize, kSize, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    const RenderTexture* attachments[] = {target.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    EXPECT_EQ(framebuffer->getWidth(), kSize);
    EXPECT_EQ(framebuffer->getHeight(), kSize);

    // The upper-left half of the target (Vulkan's y points down).
    const Vertex vertices[3] = {
        {-1.0f, -1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {1.0f, -1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {-1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
    };
    auto vertexUpload = uploadBuffer(vertices, sizeof(vertices));
    // The vertices are staged: the host fills the upload buffer, and the command list copies it
    // into this one before the draw.
    auto vertexBuffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(sizeof(vertices), RenderBufferFlag::VERTEX));

    RenderPipelineLayoutDesc layoutDesc;
    // The pipeline reads vertex attributes, so its layout must allow an input layout. It has no
    // descriptor sets or push constants.
    layoutDesc.allowInputLayout = true;
    auto layout = device->createPipelineLayout(layoutDesc);

    const RenderInputSlot slot = {0, sizeof(Vertex), RenderInputSlotClassification::PER_VERTEX_DATA};
    // The returned struct owns the pipeline, and the name below is a reference into it, so the
    // struct has to outlive the submission.
    rhi_testing::SolidColorPipeline solid = rhi_testing::createSolidColorPipeline(device.get(), layout.get(), sizeof(Vertex));
    auto& pipeline = solid.pipeline;
    ASSERT_NE(static_cast<VulkanGraphicsPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);

    // Four bytes for each of 64 * 64 pixels, 16384 in all, with rows packed without padding.
    const uint64_t readbackSize = kSize * kSize * 4;
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(readbackSize));
    auto* vkList = static_cast<VulkanCommandList*>(commandList.get());

    commandList->begin();
    // The buffer goes through two states: written by the copy, then read by the draw. Without the
    // second barrier the vertex fetch could run ahead of the copy.
    RenderBufferBarrier vertexToCopy[] = {{vertexBuffer.get(), RenderBufferAccess::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, vertexToCopy, 1, nullptr, 0);
    commandList->copyBuffer(vertexBuffer.get(), vertexUpload.get());
    RenderBufferBarrier vertexToDraw[] = {{vertexBuffer.get(), RenderBufferAccess::READ}};
    // The target has to be in a colour attachment layout before the render pass that clears and
    // draws into it begins.
    RenderTextureBarrier targetToDraw[] = {{target.get(), RenderTextureLayout::COLOR_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, vertexToDraw, 1, targetToDraw, 1);
    commandList->setFramebuffer(framebuffer.get());
    const RenderViewport viewport = {0.0f, 0.0f, float(kSize), float(kSize), 0.0f, 1.0f};
    const RenderRect scissor = {0, 0, int32_t(kSize), int32_t(kSize)};
    commandList->setViewports(&viewport, 1);
    commandList->setScissors(&scissor, 1);
    // Without a rectangle the clear covers the whole target. It also opens the render pass, as the
    // next line checks, although nothing has been drawn yet.
    commandList->clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_NE(vkList->activeRenderPass, VK_NULL_HANDLE);
    // A clear of a corner through a rectangle, drawn over by the triangle below.
    const RenderRect corner = {0, 0, 4, 4};
    // The corner covers x and y from 0 to 3, where x + y is at most 6, well inside the triangle.
    // Any green left over would fail the red check below.
    commandList->clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f}, &corner, 1);
    commandList->setPipeline(pipeline.get());
    commandList->setGraphicsPipelineLayout(layout.get());
    // The view covers the whole buffer, 3 * 24 = 72 bytes. The stride comes from the slot passed
    // with it.
    const RenderVertexBufferView view = {{vertexBuffer.get(), 0}, sizeof(vertices)};
    commandList->setVertexBuffers(0, &view, 1, &slot);
    commandList->drawInstanced(3, 1, 0, 0);
    // A barrier with nothing in it leaves the pass open.
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
    EXPECT_NE(vkList->activeRenderPass, VK_NULL_HANDLE);
    RenderTextureBarrier targetToCopy[] = {{target.get(), RenderTextureLayout::COPY_SOURCE}};
    RenderBufferBarrier readbackToCopy[] = {{readback.get(), RenderBufferAccess::WRITE}};
    // Vulkan does not allow an image copy inside a render pass, so a barrier with something in it
    // must end the open pass first. The check below confirms that it did.
    commandList->barriers(RenderBarrierStage::COPY, readbackToCopy, 1, targetToCopy, 1);
    EXPECT_EQ(vkList->activeRenderPass, VK_NULL_HANDLE);
    // The destination comes first and the source second, so this is the upload of the texture test
    // turned round. The row width of 64 makes pixel x, y land at index y * 64 + x.
    commandList->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, kSize, kSize, 1,
                                                   kSize),
        RenderTextureCopyLocation::Subresource(target.get()));
    RenderBufferBarrier toHost[] = {{readback.get(), RenderBufferAccess::READ}};
    commandList->barriers(RenderBarrierStage::COPY, toHost, 1, nullptr, 0);
    submitAndWait();

    const auto* pixels = static_cast<const uint32_t*>(readback->map());
    ASSERT_NE(pixels, nullptr);
    const uint32_t red = packColor(255, 0, 0, 255);
    const uint32_t blue = packColor(0, 0, 255, 255);
    uint32_t redCount = 0;
    for (uint32_t y = 0; y < kSize; y++) {
        for (uint32_t x = 0; x < kSize; x++) {
            // The slanted edge runs from the top right corner to the bottom left one, along x + y
            // = 64 in target coordinates. Pixel centres lie half a unit in on both axes, so the
            // centres on the edge are those with x + y = 63.
            const uint32_t pixel = pixels[y * kSize + x];
            // Pixel centres strictly inside or outside the edge x + y = 63.
            if (x + y < kSize - 1) {
                ASSERT_EQ(pixel, red) << x << ", " << y;
            } else if (x + y > kSize - 1) {
                // Outside the triangle the first, full clear must have survived.
                ASSERT_EQ(pixel, blue) << x << ", " << y;
            } else {
                // These centres lie exactly on the edge, where the rasterizer's tie rule decides
                // coverage, so both colours are accepted.
                ASSERT_TRUE(pixel == red || pixel == blue) << x << ", " << y;
            }
            redCount += pixel == red;
        }
    }
    // The rows hold 63, 62, down to 0 pixels strictly inside, which is 64 * 63 / 2 = 2016. Pixels
    // on the edge can add up to 64 more, hence a lower bound and not an exact count.
    EXPECT_GE(redCount, (kSize * (kSize - 1)) / 2);
    readback->unmap();
}

// A depth-stencil target given without a view is attached through a view of both its
// aspects, and both are cleared in its render pass (the validation layer checks the view
// against the attachment's format).
TEST_F(VulkanDeviceTest, ADepthStencilTargetIsAttachedWithBothAspects) {
    constexpr uint32_t kSize = 16;
    auto color = device->createTexture(RenderTextureDesc::Texture2D(
        kSize, kSize, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    // The format carries both depth and stencil, so a view of one aspect alone would not cover the
    // attachment.
    auto depth = device->createTexture(RenderTextureDesc::Texture2D(
        kSize, kSize, 1, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET));
    const RenderTexture* attachments[] = {color.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    framebufferDesc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    const auto* vkFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer.get());
    // The description gave no depth view, so the framebuffer must have made one of its own.
    ASSERT_NE(vkFramebuffer->depthStencilView, nullptr);
    EXPECT_NE(vkFramebuffer->depthStencilView->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vkFramebuffer->depthAttachment, depth.get());

    commandList->begin();
    RenderTextureBarrier toDraw[] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                     {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 2);
    commandList->setFramebuffer(framebuffer.get());
    const RenderViewport viewport = {0.0f, 0.0f, float(kSize), float(kSize), 0.0f, 1.0f};
    const RenderRect scissor = {0, 0, int32_t(kSize), int32_t(kSize)};
    commandList->setViewports(&viewport, 1);
    commandList->setScissors(&scissor, 1);
    // The first two flags select depth and stencil, and the two values after them are what each is
    // cleared to. Nothing is read back afterwards.
    commandList->clearDepth(true, true, 0.25f, 0x5A);
    commandList->setFramebuffer(nullptr);
    submitAndWait();
}

// A framebuffer has its first colour target's size; one of depth alone has the depth's.
TEST_F(VulkanDeviceTest, AFramebufferHasTheSizeOfItsColourOrElseItsDepth) {
    // The colour target is smaller than the depth target in both directions. That makes the two
    // sizes tell apart which one was used, and it keeps the shared framebuffer valid, as Vulkan
    // needs attachments at least as large as the framebuffer.
    auto color = device->createTexture(
        RenderTextureDesc::Texture2D(16, 8, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(24, 12, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
    const RenderTexture* attachments[] = {color.get()};
    RenderFramebufferDesc both;
    both.colorAttachments = attachments;
    both.colorAttachmentsCount = 1;
    both.depthAttachment = depth.get();
    // The colour fields stay at their defaults, which leaves the depth target as the sole source
    // of a size.
    RenderFramebufferDesc depthOnly;
    depthOnly.depthAttachment = depth.get();
    auto withColour = device->createFramebuffer(both);
    auto withoutColour = device->createFramebuffer(depthOnly);
    EXPECT_EQ(withColour->getWidth(), 16u);
    EXPECT_EQ(withColour->getHeight(), 8u);
    EXPECT_EQ(withoutColour->getWidth(), 24u);
    EXPECT_EQ(withoutColour->getHeight(), 12u);
}


// A framebuffer's render pass and framebuffer as the driver is asked for them.
struct CaughtPass {
    // The create info and its arrays belong to the caller and need not outlive the call, so their
    // contents are copied here for checking later.
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colorReferences;
    // Tells whether the reference below was filled in. When it is false the reference is just
    // zeros, which would otherwise look like a use of attachment 0.
    bool hasDepthReference = false;
    VkAttachmentReference depthReference = {};
    uint32_t subpassCount = 0;
    // Starts at a value that is no real bind point, so one that was not recorded cannot pass for
    // graphics.
    VkPipelineBindPoint bindPoint = VK_PIPELINE_BIND_POINT_MAX_ENUM;
};
// State shared between the test and the two functions that stand in for the driver's. Those are
// plain function pointers with no room for a context argument, so it lives in a global that the
// test resets before use.
struct PassCalls {
    PFN_vkCreateRenderPass driverPass = nullptr;
    PFN_vkCreateFramebuffer driverFramebuffer = nullptr;
    bool refuse = false;
    bool refuseFramebuffer = false;
    // One entry for each render pass asked for, refused ones included. The three lists below grow
    // together, once for each framebuffer asked for, so their indices agree with each other but
    // not with this list once a render pass has been refused.
    std::vector<CaughtPass> passes;
    std::vector<std::vector<VkImageView>> views;
    std::vector<VkExtent3D> extents;  // width, height, layers
    std::vector<VkRenderPass> framebufferPasses;
};
PassCalls passCalls;

// Stands in for vkCreateRenderPass: it records the request, then either refuses it or hands it on
// unchanged. Recording comes first so that refused requests can be checked as well.
VkResult VKAPI_CALL catchFramebufferPass(VkDevice device, const VkRenderPassCreateInfo* info,
                                         const VkAllocationCallbacks* allocator, VkRenderPass* pass) {
    CaughtPass c;
    c.attachments.assign(info->pAttachments, info->pAttachments + info->attachmentCount);
    c.subpassCount = info->subpassCount;
    // Just the first subpass is copied. The recorded count, expected to be 1, shows that there was
    // no other to miss.
    const VkSubpassDescription& subpass = info->pSubpasses[0];
    c.bindPoint = subpass.pipelineBindPoint;
    c.colorReferences.assign(subpass.pColorAttachments, subpass.pColorAttachments + subpass.colorAttachmentCount);
    c.hasDepthReference = subpass.pDepthStencilAttachment != nullptr;
    // The pointer is null for a pass without depth, so it is followed after the test for null.
    if (c.hasDepthReference) {
        c.depthReference = *subpass.pDepthStencilAttachment;
    }
    passCalls.passes.push_back(c);
    if (passCalls.refuse) {
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return passCalls.driverPass(device, info, allocator, pass);
}

// Stands in for vkCreateFramebuffer in the same way, with a refusal flag of its own so that the
// render pass can succeed while the framebuffer fails.
VkResult VKAPI_CALL catchFramebuffer(VkDevice device, const VkFramebufferCreateInfo* info,
                                     const VkAllocationCallbacks* allocator, VkFramebuffer* framebuffer) {
    passCalls.views.emplace_back(info->pAttachments, info->pAttachments + info->attachmentCount);
    passCalls.extents.push_back({info->width, info->height, info->layers});
    passCalls.framebufferPasses.push_back(info->renderPass);
    if (passCalls.refuseFramebuffer) {
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return passCalls.driverFramebuffer(device, info, allocator, framebuffer);
}

// The initial and final layouts are both compared with one value: the render pass is expected to
// make no layout change, which leaves transitions to barriers. No flags and a single sample are
// expected too.
bool sameAttachment(const VkAttachmentDescription& a, VkFormat format, VkAttachmentLoadOp load,
                    VkAttachmentStoreOp store, VkAttachmentLoadOp stencilLoad, VkAttachmentStoreOp stencilStore,
                    VkImageLayout layout) {
    return a.flags == 0 && a.format == format && a.samples == VK_SAMPLE_COUNT_1_BIT && a.loadOp == load &&
           a.storeOp == store && a.stencilLoadOp == stencilLoad && a.stencilStoreOp == stencilStore &&
           a.initialLayout == layout && a.finalLayout == layout;
}

// Two colour targets of their own formats and a depth target: each is one attachment of the
// render pass in order, the colours loaded and stored with their stencil left alone, the depth
// after them with its stencil loaded and stored as the depth is; the framebuffer takes their
// views in the same order and the first colour's size. A depth target only read keeps its
// contents without loading or storing them where the device can say so (loads and stores
// of none), and is still loaded and stored where it cannot; one that is written always is.
TEST_F(VulkanDeviceTest, AFramebufferNamesEachAttachmentInItsRenderPassInOrder) {
    // The three sizes differ and the first is the smallest, so a 16x8 framebuffer fits all the
    // attachments and any other size would show that the wrong one was taken.
    auto first = device->createTexture(
        RenderTextureDesc::Texture2D(16, 8, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto second = device->createTexture(
        RenderTextureDesc::Texture2D(32, 16, 1, RenderFormat::R16G16B16A16_FLOAT, RenderTextureFlag::RENDER_TARGET));
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(40, 20, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
    const RenderTexture* colours[] = {first.get(), second.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colours;
    desc.colorAttachmentsCount = 2;
    desc.depthAttachment = depth.get();

    // A copy of the whole function table. It supplies the real entry points for forwarding and
    // puts the device back afterwards.
    const VulkanDeviceFunctions saved = device->fn;
    const bool noneSupported = device->loadStoreOpNoneSupported;
    passCalls = {};
    passCalls.driverPass = saved.vkCreateRenderPass;
    passCalls.driverFramebuffer = saved.vkCreateFramebuffer;
    device->fn.vkCreateRenderPass = &catchFramebufferPass;
    device->fn.vkCreateFramebuffer = &catchFramebuffer;
    auto framebuffer = device->createFramebuffer(desc);

    // Made of views: the views' own handles, the colour's size, and a depth given only as a view.
    RenderTextureViewDesc colourViewDesc;
    colourViewDesc.format = RenderFormat::R16G16B16A16_FLOAT;
    RenderTextureViewDesc depthViewDesc;
    depthViewDesc.format = RenderFormat::D32_FLOAT;
    auto colourView = second->createTextureView(colourViewDesc);
    auto depthView = depth->createTextureView(depthViewDesc);
    const RenderTextureView* colourViews[] = {colourView.get()};
    RenderFramebufferDesc viewsDesc;
    // Skips the first target, so this framebuffer has one colour, the 32x16 one, and its depth
    // sits at attachment 1 instead of 2.
    viewsDesc.colorAttachments = colours + 1;
    viewsDesc.colorAttachmentViews = colourViews;
    viewsDesc.colorAttachmentsCount = 1;
    // The texture field is left unset. The framebuffer must still report the depth texture behind
    // the view, as checked further down.
    viewsDesc.depthAttachmentView = depthView.get();
    auto ofViews = device->createFramebuffer(viewsDesc);

    // The read-only rows are only looked at: the driver is not asked for loads and stores of
    // none it may not have.
    passCalls.refuse = true;
    // The last column is the expected outcome, true just when the depth is read-only and the
    // device supports it. The third row shows that support alone is not enough: a depth that is
    // written keeps its load and store.
    const struct {
        bool readOnly, noneSupported, noneOps;
    } depthRows[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& row : depthRows) {
        desc.depthAttachmentReadOnly = row.readOnly;
        device->loadStoreOpNoneSupported = row.noneSupported;
        testing::internal::CaptureStderr();
        std::string what;
        try {
            // The call is expected to throw. If it does not, the text stays empty and the
            // comparison below fails.
            device->createFramebuffer(desc);
        } catch (const RenderRefused& e) {
            what = e.what();
        }
        // VK_ERROR_OUT_OF_HOST_MEMORY is -1, which prints as 0xFFFFFFFF when taken as an unsigned
        // 32-bit number.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateRenderPass failed with error code 0xFFFFFFFF.\n");
        EXPECT_EQ(what, "the graphics device refused a 16x8 framebuffer");
    }
    // The rows above changed this device-wide setting, so it goes back to what the device reported
    // before the next framebuffer is asked for.
    device->loadStoreOpNoneSupported = noneSupported;
    // A framebuffer the driver refuses is said so and reaches the caller as the refusal,
    // naming its size.
    desc.depthAttachmentReadOnly = false;
    // Now the render pass is really created and the failure comes one step later. The caller must
    // see the same refusal text, while the line on stderr names the other call.
    passCalls.refuse = false;
    passCalls.refuseFramebuffer = true;
    testing::internal::CaptureStderr();
    std::string what;
    try {
        device->createFramebuffer(desc);
    } catch (const RenderRefused& e) {
        what = e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateFramebuffer failed with error code 0xFFFFFFFF.\n");
    EXPECT_EQ(what, "the graphics device refused a 16x8 framebuffer");
    device->fn = saved;

    // One from the targets, one from the views, three from the depth rows and one from the refused
    // framebuffer make six, in that order.
    ASSERT_EQ(passCalls.passes.size(), 6u);
    const CaughtPass& pass = passCalls.passes[0];
    ASSERT_EQ(pass.attachments.size(), 3u);
    const VkImageLayout colour = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    const VkImageLayout depthWrite = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    const VkImageLayout depthRead = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    EXPECT_TRUE(sameAttachment(pass.attachments[0], VK_FORMAT_R8G8B8A8_UNORM, VK_ATTACHMENT_LOAD_OP_LOAD,
                               VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                               VK_ATTACHMENT_STORE_OP_DONT_CARE, colour));
    EXPECT_TRUE(sameAttachment(pass.attachments[1], VK_FORMAT_R16G16B16A16_SFLOAT, VK_ATTACHMENT_LOAD_OP_LOAD,
                               VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                               VK_ATTACHMENT_STORE_OP_DONT_CARE, colour));
    EXPECT_TRUE(sameAttachment(pass.attachments[2], VK_FORMAT_D32_SFLOAT, VK_ATTACHMENT_LOAD_OP_LOAD,
                               VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                               depthWrite));
    ASSERT_EQ(pass.colorReferences.size(), 2u);
    EXPECT_EQ(pass.colorReferences[0].attachment, 0u);
    EXPECT_EQ(pass.colorReferences[0].layout, colour);
    EXPECT_EQ(pass.colorReferences[1].attachment, 1u);
    EXPECT_EQ(pass.colorReferences[1].layout, colour);
    EXPECT_TRUE(pass.hasDepthReference);
    EXPECT_EQ(pass.depthReference.attachment, 2u);
    EXPECT_EQ(pass.depthReference.layout, depthWrite);
    EXPECT_EQ(pass.subpassCount, 1u);
    EXPECT_EQ(pass.bindPoint, VK_PIPELINE_BIND_POINT_GRAPHICS);

    const auto* made = static_cast<const VulkanFramebuffer*>(framebuffer.get());
    // The two framebuffers that were made and the one refused at the end. The three depth rows
    // stopped at their render pass and did not get this far.
    ASSERT_EQ(passCalls.views.size(), 3u);
    // Targets given without views are attached through the textures' own image views, in the order
    // of the attachments.
    EXPECT_EQ(passCalls.views[0], (std::vector<VkImageView>{static_cast<const VulkanTexture*>(first.get())->imageView,
                                                            static_cast<const VulkanTexture*>(second.get())->imageView,
                                                            static_cast<const VulkanTexture*>(depth.get())->imageView}));
    EXPECT_EQ(passCalls.extents[0].width, 16u);
    EXPECT_EQ(passCalls.extents[0].height, 8u);
    // The depth field of the extent holds the layer count here.
    EXPECT_EQ(passCalls.extents[0].depth, 1u);
    // The framebuffer must have been created against the same render pass that the object keeps.
    EXPECT_EQ(passCalls.framebufferPasses[0], made->renderPass);
    EXPECT_NE(made->vk, VK_NULL_HANDLE);
    EXPECT_EQ(made->colorAttachments.size(), 2u);

    const CaughtPass& viewsPass = passCalls.passes[1];
    ASSERT_EQ(viewsPass.attachments.size(), 2u);
    EXPECT_TRUE(sameAttachment(viewsPass.attachments[0], VK_FORMAT_R16G16B16A16_SFLOAT, VK_ATTACHMENT_LOAD_OP_LOAD,
                               VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                               VK_ATTACHMENT_STORE_OP_DONT_CARE, colour));
    EXPECT_TRUE(sameAttachment(viewsPass.attachments[1], VK_FORMAT_D32_SFLOAT, VK_ATTACHMENT_LOAD_OP_LOAD,
                               VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                               depthWrite));
    EXPECT_TRUE(viewsPass.hasDepthReference);
    EXPECT_EQ(viewsPass.depthReference.attachment, 1u);
    // Views the caller supplied must be passed on as they are, not replaced by the textures' own.
    EXPECT_EQ(passCalls.views[1], (std::vector<VkImageView>{static_cast<const VulkanTextureView*>(colourView.get())->vk,
                                                            static_cast<const VulkanTextureView*>(depthView.get())->vk}));
    // With the 32x16 target as the first colour the size follows it, not the 40x20 depth.
    EXPECT_EQ(passCalls.extents[1].width, 32u);
    EXPECT_EQ(passCalls.extents[1].height, 16u);
    EXPECT_EQ(static_cast<const VulkanFramebuffer*>(ofViews.get())->depthAttachment, depth.get());

    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // The depth rows follow the two framebuffers made first, so row i is pass 2 + i.
        const CaughtPass& refusedPass = passCalls.passes[2 + i];
        ASSERT_EQ(refusedPass.attachments.size(), 3u);
        // The layout depends on read-only alone. In the second row it is the read-only layout
        // although the contents are still loaded and stored.
        const VkImageLayout layout = depthRows[i].readOnly ? depthRead : depthWrite;
        const VkAttachmentLoadOp load = depthRows[i].noneOps ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
        const VkAttachmentStoreOp store =
            depthRows[i].noneOps ? VK_ATTACHMENT_STORE_OP_NONE_EXT : VK_ATTACHMENT_STORE_OP_STORE;
        // The same pair of operations is expected for depth and stencil, even though this format
        // has no stencil.
        EXPECT_TRUE(sameAttachment(refusedPass.attachments[2], VK_FORMAT_D32_SFLOAT, load, store, load, store, layout));
        EXPECT_EQ(refusedPass.depthReference.attachment, 2u);
        EXPECT_EQ(refusedPass.depthReference.layout, layout);
    }
}
}  // namespace
}  // namespace rhi_test
