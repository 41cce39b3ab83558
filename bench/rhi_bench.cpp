// A frame of 10,000 small draws recorded, submitted and waited for on the Vulkan backend
// (Mesa's software driver when installed).
#include "rhi/vulkan.h"
#include "rhi_testing/shaders.h"
#include "rhi_testing/solid_color_pipeline.h"
#include "rhi_testing/vulkan_env.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace rhi;

// Builds the whole scene once in create(), then runs the same frame repeatedly through one command
// list, one fence and one 256 x 256 target. create() must return true before
// recordAndSubmitFrame() is called, because the latter dereferences the objects made there. Each
// frame ends by waiting on the fence, so the measured time covers recording, submission and
// execution, and no two frames overlap. The geometry is written to the vertex buffer up front and
// isn't touched again.
constexpr uint32_t kDrawCount = 10000;
constexpr uint32_t kTargetSize = 256;

// The stride is 24 bytes (six floats). The pipeline, the input slot and the buffer view all take
// it from sizeof(Vertex), so a changed field must also match the vertex shader's inputs.
struct Vertex {
    float x, y;
    float r, g, b, a;
};

struct DrawScene {
    // Members are destroyed in reverse order, so the vertex buffer goes first, and the device and
    // then the interface go last, after everything made from them. Keep new device objects below
    // these two.
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> commandList;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;
    std::unique_ptr<RenderPipeline> pipeline;
    std::unique_ptr<RenderBuffer> vertexBuffer;
    RenderInputSlot slot = {0, sizeof(Vertex), RenderInputSlotClassification::PER_VERTEX_DATA};

    // Returns false when no device opens or the buffer can't be mapped. Members not reached by
    // then stay null, which their destructors accept.
    bool create() {
        rhi_testing::SoftwareDevice software;
        if (!software.open()) {
            return false;
        }
        renderInterface = std::move(software.renderInterface);
        device = std::move(software.device);
        queue = device->createCommandQueue(RenderCommandListType::DIRECT);
        commandList = queue->createCommandList();
        fence = device->createCommandFence();
        target = device->createTexture(RenderTextureDesc::Texture2D(
            kTargetSize, kTargetSize, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
        // The description holds only a pointer to this array, so the array must stay in scope
        // until createFramebuffer returns.
        const RenderTexture* attachments[] = {target.get()};
        RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = attachments;
        framebufferDesc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(framebufferDesc);

        RenderPipelineLayoutDesc layoutDesc;
        layoutDesc.allowInputLayout = true;
        layout = device->createPipelineLayout(layoutDesc);
        rhi_testing::SolidColorPipeline solid =
            rhi_testing::createSolidColorPipeline(device.get(), layout.get(), sizeof(Vertex));
        vertexShader = std::move(solid.vertexShader);
        pixelShader = std::move(solid.pixelShader);
        pipeline = std::move(solid.pipeline);

        // One small triangle (a few pixels) per draw, spread over the target.
        std::vector<Vertex> vertices;
        vertices.reserve(kDrawCount * 3);
        for (uint32_t i = 0; i < kDrawCount; i++) {
            // The draws form a 100 x 100 grid in clip space: the remainder picks the column, the
            // quotient the row. Draw 250 gets column 50 and row 2, so x = 0 and y = -0.96.
            const float x = -1.0f + 2.0f * float(i % 100) / 100.0f;
            const float y = -1.0f + 2.0f * float(i / 100) / 100.0f;
            // Equals the grid step of 2 / 100, so a triangle fills half its cell without covering
            // its neighbours. On 256 pixels across 2 units the legs are about 2.6 pixels long.
            const float d = 0.02f;
            const float shade = float(i % 7) / 7.0f;
            vertices.push_back({x, y, shade, 0.5f, 1.0f - shade, 1.0f});
            vertices.push_back({x + d, y, shade, 0.5f, 1.0f - shade, 1.0f});
            vertices.push_back({x, y + d, shade, 0.5f, 1.0f - shade, 1.0f});
        }
        // Upload memory the GPU reads directly, as the renderer's per-frame vertex data is.
        const uint64_t size = vertices.size() * sizeof(Vertex);
        vertexBuffer = device->createBuffer(RenderBufferDesc::UploadBuffer(size, RenderBufferFlag::VERTEX));
        void* mapped = vertexBuffer->map();
        if (mapped == nullptr) {
            return false;
        }
        std::memcpy(mapped, vertices.data(), size);
        vertexBuffer->unmap();
        return true;
    }

    void recordAndSubmitFrame() {
        commandList->begin();
        // The frame leaves the target in SHADER_READ, so it has to return to COLOR_WRITE before
        // the clear and the draws.
        RenderTextureBarrier toDraw[] = {{target.get(), RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
        commandList->setFramebuffer(framebuffer.get());
        const RenderViewport viewport = {0.0f, 0.0f, float(kTargetSize), float(kTargetSize), 0.0f, 1.0f};
        const RenderRect scissor = {0, 0, int32_t(kTargetSize), int32_t(kTargetSize)};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
        commandList->setPipeline(pipeline.get());
        commandList->setGraphicsPipelineLayout(layout.get());
        // 30,000 vertices of 24 bytes make 720,000 bytes, the same size the buffer was created
        // with.
        const RenderVertexBufferView view = {{vertexBuffer.get(), 0}, uint32_t(kDrawCount * 3 * sizeof(Vertex))};
        commandList->setVertexBuffers(0, &view, 1, &slot);
        for (uint32_t i = 0; i < kDrawCount; i++) {
            // Each draw starts at its own three vertices, draw 2 at vertex 6. A separate call per
            // triangle is the point: one call for all of them would not measure the cost per draw.
            commandList->drawInstanced(3, 1, i * 3, 0);
        }
        RenderTextureBarrier toRead[] = {{target.get(), RenderTextureLayout::SHADER_READ}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toRead, 1);
        commandList->end();
        const RenderCommandList* lists[] = {commandList.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        // Waiting here lets the next call begin the same command list and signal the same fence
        // again.
        queue->waitForCommandFence(fence.get());
    }
};

void BM_RhiFrameOf10000Draws(benchmark::State& state) {
    DrawScene scene;
    if (!scene.create()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    scene.recordAndSubmitFrame();  // warm-up: first use of the pipeline
    for (auto _ : state) {
        scene.recordAndSubmitFrame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws_per_second"] =
        benchmark::Counter(double(state.iterations()) * kDrawCount, benchmark::Counter::kIsRate);
}
// Wall-clock time is used because this thread blocks on the fence, and its CPU time would leave
// that wait out. The rate counters are divided by the same clock.
BENCHMARK(BM_RhiFrameOf10000Draws)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
