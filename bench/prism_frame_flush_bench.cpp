// Decode plus frame flush of a fight-sized F3D frame (100 model parts of 32 vertices and 30
// triangles, each with its texture load) ending in the full sync: the game-side CPU time of
// one frame with "Render to RAM" off and no GPU behind the flush, and the same with the
// flush's GPU work on the software Vulkan driver, "Render to RAM" off (uploads only) and on
// (the frame's pairs rendered and written back into RDRAM).
#include "prism/frame/frame_flush.h"
#include "prism/frame/renderer_state.h"
#include "prism/gbi/gbi.h"
#include "prism/rdp/rdp.h"
#include "prism/rsp/rsp_state.h"
#include "rhi_testing/vulkan_env.h"
#include "testkit/dl_builder.h"
#include "testkit/frame_rendering_rig.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "model_frame_records.h"

namespace {

constexpr uint32_t kParts = 100;
constexpr uint32_t kList = 0x100000;

struct FlushFrame {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000, 0);
    uint32_t mi = 0;
    Prism::EmulatorConfiguration emulator;
    std::unique_ptr<Prism::RendererState> state =
        std::make_unique<Prism::RendererState>(rdram.data(), &mi, nullptr, rdram.size());
    Prism::DisplayListDriver driver;
    std::array<Prism::Workload, 2> records;
    uint32_t handedOver = 0;
    Prism::FrameFlushHooks hooks;

    FlushFrame() {
        emulator.renderToRAM = false;
        state->services.emulatorConfig = &emulator;
        driver.setRendererState(state.get());
        driver.setFallbackFamily(Prism::kGbiF3D);
        driver.selectMicrocode(0x7F0000, 0x7F8000, true);
        bench_records::plant_model_frame(rdram, kParts, 32);
        testkit::DisplayListBuilder b(testkit::GbiFamily::F3D);
        b.colorImage(0, 2, 320, 0x300000).depthImage(0x340000).scissor(0, 0, 0, 1280, 960).viewport(0x30000);
        b.matrix(0x10000, true, true, false);
        for (uint32_t p = 0; p < kParts; p++) {
            b.pipeSync()
                .combine(0x127E24, 0xFFFFF3F9)
                .otherMode(false, 3, 29, 0x00552078)
                .texture(0x8000, 0x8000, 0, 0, true)
                .textureImage(0, 2, 1, 0x40000 + 0x800 * (p % 8))
                .tile(7, 0, 2, 0, 0)
                .raw(0xF3000000, 0x073FF100)
                .tile(0, 0, 2, 8, 0)
                .tileSize(0, 0, 0, 124, 124)
                .matrix(0x10000 + 64 * (p + 1), false, true, true)
                .vertex(0x20000, 16, 0)
                .vertex(0x20000 + 256, 16, 16);
            for (uint32_t t = 0; t < 30; t++) {
                b.triangle(t % 14, t % 14 + 1, t % 14 + 2);
            }
            b.popMatrix();
        }
        b.fullSync().end();
        b.plant(rdram.data(), kList);
        hooks.pushWorkload = [this](Prism::Workload&) { return &records[handedOver++ % 2]; };
        driver.frameFlush = [this](Prism::RendererState& rs) { Prism::frameFlush(rs, hooks); };
    }

    void run() {
        state->rsp->reset();
        driver.runDisplayList(kList);
    }
};

void BM_FrameDecodeAndFlush(benchmark::State& s) {
    FlushFrame frame;
    frame.run();  // the lists reach their steady capacity
    for (auto _ : s) {
        frame.run();
        benchmark::DoNotOptimize(frame.state->workloadIdCounter);
    }
    s.SetItemsProcessed(int64_t(s.iterations()));
}
BENCHMARK(BM_FrameDecodeAndFlush)->Unit(benchmark::kMicrosecond);

// Argument: 1 with "Render to RAM".
void BM_FrameDecodeAndFlushGPU(benchmark::State& s) {
    rhi_testing::SoftwareDevice gpu;
    if (!gpu.open()) {
        s.SkipWithError("no Vulkan device");
        return;
    }
    {
        FlushFrame frame;
        frame.emulator.renderToRAM = s.range(0) != 0;
        prism_test::FrameRenderingRig rig;
        rig.build(gpu.renderInterface.get(), gpu.device.get(), *frame.state, frame.driver, false);
        frame.run();
        for (auto _ : s) {
            frame.run();
            benchmark::DoNotOptimize(frame.state->workloadIdCounter);
        }
        s.SetItemsProcessed(int64_t(s.iterations()));
        rig.teardown();
        frame.state.reset();
    }
}
BENCHMARK(BM_FrameDecodeAndFlushGPU)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
