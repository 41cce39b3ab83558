// The raster ubershader's start: from construction (layout, dither-noise pipelines and the
// eight pipelines on worker threads) to waitForPipelines, on the Vulkan backend (Mesa's
// software driver when installed), with one worker and with the application's count for
// this machine.
#include "prism/raster/raster_ubershader.h"
#include "prism/shaders/shader_library.h"
#include "rhi_testing/vulkan_env.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace {

void BM_RasterUbershaderReady(benchmark::State& state) {
    rhi_testing::SoftwareDevice gpu;
    if (!gpu.open()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Prism::ShaderLibrary library(false, false);
    library.setupCommonShaders(gpu.renderInterface.get(), gpu.device.get());
    const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const uint32_t workers = state.range(0) > 0 ? uint32_t(state.range(0)) : (hardware >= 4 ? hardware - 2 : 1);
    for (auto _ : state) {
        Prism::RasterUbershader ubershader(gpu.device.get(), rhi::RenderShaderFormat::SPIRV, Prism::Multisampling(),
                                          library, workers);
        ubershader.waitForPipelines();
        benchmark::DoNotOptimize(ubershader.getPipeline(false, false, false));
    }
    state.counters["workers"] = double(workers);
}
BENCHMARK(BM_RasterUbershaderReady)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
