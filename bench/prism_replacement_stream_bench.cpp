// Streamed texture replacements on the Vulkan backend (Mesa's software driver when installed):
// the time from queueing 64 textures whose pack images stream to the moment all 64 images
// are attached, for 64 x 64 PNG and DDS (RGBA8) images read from a folder pack.
#include "prism/gpu/command_worker.h"
#include "prism/shaders/shader_library.h"
#include "prism/textures/texture_cache.h"
#include "rhi/vulkan.h"
#include "rhi_testing/vulkan_env.h"
#include "testkit/pack_images.h"
#include "testkit/pack_zip.h"
#include "testkit/temp_dir.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Generates a folder pack of small images, then repeatedly evicts the cache's textures, reloads
// the pack, queues one upload per image and polls until each has its replacement. Hashes tie the
// steps together: the pack's JSON, the queueing loop and the polling loop all use 0x1000 + i, so
// they must change together. Eviction and pack loading happen with the timer paused.
constexpr uint32_t kImages = 64;
constexpr uint32_t kSide = 64;

void BM_StreamedReplacementLatency(benchmark::State& state) {
    rhi_testing::SoftwareDevice software;
    if (!software.open()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const bool dds = state.range(0) != 0;
    // Declared before the cache, so it is destroyed after it: the cache reads the images from this
    // folder.
    testkit::TempDir pack;
    nlohmann::json textures = nlohmann::json::array();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (uint32_t i = 0; i < kImages; i++) {
        for (size_t p = 0; p < pixels.size(); p++) {
            // The sum wraps at 256. Image 0 starts 0, 31, 62 and image 1 starts 7, 38, 69; no two
            // of the 64 images start with the same byte.
            pixels[p] = uint8_t(p * 31 + i * 7);
        }
        const std::string name = "img" + std::to_string(i) + (dds ? ".dds" : ".png");
        testkit::write_file(pack / name, dds ? testkit::dds_dx10_file(28, kSide, kSide, 1, pixels)
                                             : testkit::png_file(kSide, kSide, 4, pixels));
        textures.push_back({{"path", name},
                            {"hashes", {{"prism", Prism::ReplacementDatabase::hashToString(0x1000 + i)}, {"rice", ""}}},
                            {"operation", "stream"}});
    }
    testkit::write_file(pack / "prism.json", nlohmann::json{{"textures", textures}}.dump());

    Prism::ShaderLibrary library(false, false);
    library.setupCommonShaders(software.renderInterface.get(), software.device.get());
    Prism::CommandWorker direct(software.device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT);
    Prism::CommandWorker copy(software.device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    // The cache is handed pointers to both workers and the library, which are declared first and
    // so outlive it.
    Prism::TextureCache cache(&direct, &copy, Prism::streamThreadCountFor(std::thread::hardware_concurrency()),
                              &library);
    cache.setPoolLimit(512ull << 20);
    uint64_t frame = 0;
    std::vector<uint64_t> evicted;
    for (auto _ : state) {
        state.PauseTiming();
        // Nothing resident: the images are streamed again.
        frame += 1000;
        cache.evictTextures(frame, evicted);
        if (!cache.loadReplacementDirectory({pack.path(), ""})) {
            state.SkipWithError("pack did not load");
            return;
        }
        state.ResumeTiming();
        for (uint32_t i = 0; i < kImages; i++) {
            // A null pointer and 0 bytes: no TMEM contents are supplied, and the texture is
            // identified by its hash.
            cache.queueGPUUploadTMEM(0x1000 + i, frame, nullptr, 0, kSide, kSide, 0, Prism::RDPTile(), false);
        }
        uint32_t attached = 0;
        // Waiting for the uploads is not taken as proof that the images are attached, so the maps
        // are checked after each wait. With 200 microseconds of sleep between attempts, the loop
        // gives up after 20 seconds at the earliest. The sleep also limits the resolution: an
        // image attached just after a check is noticed one sleep later.
        for (int attempt = 0; attempt < 100000 && attached < kImages; attempt++) {
            cache.waitForGPUUploads();
            cache.inspect([&](const Prism::TextureMap& map, const Prism::ReplacementMap&) {
                // Counted afresh on each attempt, or images attached earlier would be added again
                // and the loop would end too soon.
                attached = 0;
                for (uint32_t i = 0; i < kImages; i++) {
                    const auto it = map.hashMap.find(0x1000 + i);
                    // The && matters: it->second is a valid index only when the hash was found.
                    attached += (it != map.hashMap.end()) && (map.replacementTextures[it->second] != nullptr);
                }
            });
            if (attached < kImages) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        if (attached < kImages) {
            state.SkipWithError("images did not attach");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kImages));
    state.SetLabel(dds ? "64 DDS" : "64 PNG");
}
BENCHMARK(BM_StreamedReplacementLatency)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
