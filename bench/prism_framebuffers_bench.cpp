// The framebuffer store: one frame's RDRAM change check plus write-back of a 320 x 240
// 16-bit image on the Vulkan backend (Mesa's software driver when installed), and the
// RDRAM-to-N64 byte order copy of that image against a plain memcpy.
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/framebuffers/n64_bytes.h"
#include "prism/gpu/command_worker.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/render_target.h"
#include "rhi/vulkan.h"
#include "rhi_testing/vulkan_env.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Measures a framebuffer's round trip between RDRAM and the GPU, and separately the CPU cost of
// its byte order copy. The round trip uploads random RDRAM once, then for each frame alters a row,
// records the change check and the write-back into one command list, waits for the GPU and copies
// the rows back to RDRAM. The two copy benchmarks read the same address and size from equal random
// data, so their byte rates can be compared directly.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kAddress = 0x100000;
// Two bytes per pixel: 320 x 240 x 2 = 153600, which from 0x100000 ends at 0x125800, inside the
// 0x200000 bytes that randomRDRAM makes.
constexpr uint32_t kBytes = kWidth * kHeight * 2;

// One scratch image reused for every request.
struct OneScratch : Prism::ScratchTextureSource {
    Prism::ScratchTexture scratch;

    explicit OneScratch(rhi::RenderDevice* device) {
        // The textures are bound as shader outputs below, which needs both storage and unordered
        // access usage at creation.
        const uint32_t flags = rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS;
        scratch.id = 1;
        scratch.width = kWidth;
        scratch.height = kHeight;
        scratch.texture = device->createTexture(
            rhi::RenderTextureDesc::Texture2D(kWidth, kHeight, 1, rhi::RenderFormat::R8G8B8A8_UNORM, flags));
        scratch.byteTexture = device->createTexture(
            rhi::RenderTextureDesc::Texture2D(kWidth, kHeight, 1, rhi::RenderFormat::R8_UINT, flags));
        // The set has to exist before textures can be bound to it. Colour and depth outputs share
        // one RGBA8 texture, while the boolean output gets its own single-byte integer texture.
        Prism::makeFramebufferChangesOutputDescriptorSet(scratch.writeSet, device);
        rhi::RenderDescriptorSet* set = scratch.writeSet.get();
        set->setTexture(scratch.writeSet.gOutputChangeColor, scratch.texture.get(), rhi::RenderTextureLayout::GENERAL);
        set->setTexture(scratch.writeSet.gOutputChangeDepth, scratch.texture.get(), rhi::RenderTextureLayout::GENERAL);
        set->setTexture(scratch.writeSet.gOutputChangeBoolean, scratch.byteTexture.get(),
                        rhi::RenderTextureLayout::GENERAL);
    }
    // Ignores the requested size and format, which holds only while requests fit 320 x 240. The
    // pointer is borrowed: the scratch stays owned by this object, and a second request returns
    // the same textures.
    Prism::ScratchTexture* get(Prism::CommandWorker*, bool, uint32_t, uint32_t, bool) override { return &scratch; }
};

std::vector<uint8_t> randomRDRAM() {
    std::vector<uint8_t> rdram(0x200000);
    // The fixed seed gives the same bytes on every call, so runs and benchmarks work on equal
    // data.
    std::mt19937 random(3);
    for (auto& byte : rdram) {
        byte = uint8_t(random());
    }
    return rdram;
}

void BM_FramebufferChangeCheckAndWriteBack(benchmark::State& state) {
    rhi_testing::SoftwareDevice software;
    if (!software.open()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    auto& renderInterface = software.renderInterface;
    auto& device = software.device;
    {
        // The enclosing block destroys the library, worker, textures and framebuffer before
        // `software`, whose device they were created from.
        Prism::ShaderLibrary library(false, false);
        library.setupCommonShaders(renderInterface.get(), device.get());
        Prism::CommandWorker worker(device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
        OneScratch pool(device.get());
        rhi::RenderMultisampling multisampling;
        Prism::RenderTarget target(kAddress, Prism::RenderTarget::kColorKind, multisampling, false);
        Prism::FramebufferStore store;
        Prism::Framebuffer& fb = store.acquire(kAddress, 2, kWidth, kHeight);
        fb.sizeBytes = kBytes;
        std::vector<uint8_t> rdram = randomRDRAM();
        worker.commandList->begin();
        target.resize(&worker, kWidth, kHeight);
        // Gives the framebuffer its starting contents from RDRAM, so the first timed check has
        // something to compare with. It is recorded here and runs at execute().
        fb.uploadRAM(&worker, &pool.scratch, rdram.data(), 0, kHeight, 0, true, &library);
        worker.commandList->end();
        worker.execute();
        worker.wait();

        std::vector<Prism::FramebufferOperation> operations;
        std::vector<uint32_t> discards;
        Prism::Framebuffer* list[] = {&fb};
        uint32_t counter = 0;
        for (auto _ : state) {
            // The CPU changes a row of the image each frame.
            rdram[kAddress + (counter % kHeight) * kWidth * 2] ^= 0xFF;
            // Reusing the pool is possible here because the previous pass, or the setup, has
            // already waited for its GPU work to finish.
            fb.uploader.resetPool();
            operations.clear();
            discards.clear();
            worker.commandList->begin();
            store.checkRAMChanges(&worker, list, 1, pool, rdram.data(), false, operations, discards, &library);
            // Besides being passed on, `counter` picks the row changed at the top of the loop:
            // pass 241 has counter 240 and returns to row 0.
            fb.writeBack(&worker, &target, kWidth, 0, kHeight, 0, counter++, &library);
            worker.commandList->end();
            worker.execute();
            worker.wait();
            // Has to follow the wait, since the rows written back by the GPU are not complete
            // before it.
            fb.copyRowsToRAM(rdram.data(), kWidth, 0, kHeight);
            // Cleared by hand so that a count from one pass does not carry over into the next.
            fb.changedBytes = 0;
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
}
BENCHMARK(BM_FramebufferChangeCheckAndWriteBack)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FramebufferByteSwap(benchmark::State& state) {
    const std::vector<uint8_t> rdram = randomRDRAM();
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state) {
        Prism::readN64Bytes(out.data(), rdram.data() + kAddress, kBytes);
        // Makes the buffer count as used, so the compiler cannot drop the copy.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_FramebufferByteSwap);

void BM_FramebufferMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> rdram = randomRDRAM();
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state) {
        // Keeps the bytes in RDRAM order, so the gap to BM_FramebufferByteSwap is the price of
        // reordering.
        std::memcpy(out.data(), rdram.data() + kAddress, kBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_FramebufferMemcpy);

}  // namespace
