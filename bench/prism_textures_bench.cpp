// The texture cache: uploads per second in batches of 64 decoded TMEM textures on the Vulkan
// backend (Mesa's software driver when installed), and the current TMEM hash of a 4096-byte
// texture against a raw XXH3-64 of the same bytes.
#include "prism/gpu/command_worker.h"
#include "prism/shaders/shader_library.h"
#include "prism/textures/texture_cache.h"
#include "prism/textures/tmem_hasher.h"
#include "rhi/vulkan.h"
#include "rhi_testing/vulkan_env.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <random>
#include <vector>

namespace {

// Times texture uploads through the cache and the hashing of texture memory, with the same 4096
// pseudo-random bytes from a fixed seed in each benchmark. The upload benchmark queues a batch
// under new hashes, waits for it and then evicts with the timer paused. The hash benchmarks run
// TMEMHasher on two tile layouts and XXH3-64 on the plain bytes; all three count 4096 bytes per
// iteration, so their throughputs compare directly.
std::vector<uint8_t> randomTMEM() {
    std::mt19937 random(5);
    std::vector<uint8_t> tmem(4096);
    for (auto& byte : tmem) {
        byte = uint8_t(random());
    }
    return tmem;
}

void BM_TextureCacheDecodedBatch(benchmark::State& state) {
    rhi_testing::SoftwareDevice software;
    if (!software.open()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    auto& renderInterface = software.renderInterface;
    auto& device = software.device;
    Prism::ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    Prism::CommandWorker direct(device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT);
    Prism::CommandWorker copy(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    // Pointers to the workers and the library go into the cache, so those objects are declared
    // before it and destroyed after it.
    Prism::TextureCache cache(&direct, &copy, 1, &library);
    const auto tmem = randomTMEM();
    Prism::RDPTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    tile.line = 8;
    const uint32_t side = uint32_t(state.range(0));
    constexpr uint64_t kBatch = 64;
    uint64_t hash = 1;
    uint64_t frame = 0;
    std::vector<uint64_t> evicted;
    for (auto _ : state) {
        for (uint64_t i = 0; i < kBatch; i++) {
            // The hash rises with every upload and never repeats: the first batch uses 1 to 64,
            // the second 65 to 128. A repeated hash could meet a texture the cache already has.
            cache.queueGPUUploadTMEM(hash++, frame, tmem.data(), 4096, side, side, 0, tile, true);
        }
        // Inside the timing, so that the figure covers finished uploads and not just the queueing.
        cache.waitForGPUUploads();
        state.PauseTiming();
        // Makes the batch 200 frames old before eviction, so that finished batches need not pile
        // up. The next batch is queued under this new frame number.
        frame += 200;
        cache.incrementLock();
        cache.evictTextures(frame, evicted);
        cache.decrementLock();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kBatch));
}
BENCHMARK(BM_TextureCacheDecodedBatch)->Arg(32)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 64 x 32 RGBA16 texture: its 4096 bytes in one span.
void BM_TMEMHashCurrentVersion(benchmark::State& state) {
    const auto tmem = randomTMEM();
    Prism::RDPTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    // Lines are counted in 8-byte words: 16 of them are 128 bytes, or 64 texels of 16 bits, and 32
    // rows make 4096 bytes.
    tile.line = 16;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prism::TMEMHasher::hash(tmem.data(), tile, 64, 32, 0,
                                                         Prism::TMEMHasher::CurrentHashVersion));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_TMEMHashCurrentVersion);

// A 4-bit palette texture of 128 x 64 (4096 bytes) marking its used palette entries.
void BM_TMEMHashCurrentVersionPalette(benchmark::State& state) {
    const auto tmem = randomTMEM();
    Prism::RDPTile tile;
    tile.fmt = 2;
    tile.siz = 0;
    // 8 words are 64 bytes, or 128 texels of 4 bits, and 64 rows again make 4096 bytes. The size
    // thus matches the RGBA16 case, and the two differ in format and palette work.
    tile.line = 8;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prism::TMEMHasher::hash(tmem.data(), tile, 128, 64, 0x8000,
                                                         Prism::TMEMHasher::CurrentHashVersion));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_TMEMHashCurrentVersionPalette);

void BM_XXH3Raw4096(benchmark::State& state) {
    const auto tmem = randomTMEM();
    for (auto _ : state) {
        // Hashes the buffer with no tile to interpret, a baseline for what TMEMHasher adds.
        benchmark::DoNotOptimize(XXH3_64bits(tmem.data(), tmem.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_XXH3Raw4096);

}  // namespace
