// The two background draw callbacks of the arena scenes, once per drawn frame: the sky
// list of scene 11 (both bands) and the panorama list with its enlarged sky window.
#include <benchmark/benchmark.h>

#include <bit>

#include "testkit/rdram_fixture.h"
#include "translated/arenas/routines.h"
#include "translated/arenas/scene_ram.h"

namespace {

namespace sr = bmk::translated::scene_ram;
using namespace bmk::translated;

constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kTask = 0x8004A210u;

int64_t at(uint32_t a) { return static_cast<int32_t>(a); }

void plant_scene(uint8_t* rd, uint32_t scene) {
    dedara::sb(rd, at(sr::kSceneNumber), scene);
    for (uint32_t i = 0; i < 3; ++i) {
        dedara::sb(rd, at(sr::kHazeColour + i), 10 + i);
        dedara::sb(rd, at(sr::kTopSkyColour + i), 40 + 60 * i);
        dedara::sb(rd, at(sr::kHorizonSkyColour + i), 200 - 60 * i);
    }
    dedara::sb(rd, at(sr::kTopSkyAlpha), 255);
    dedara::sdc1(rd, at(sr::kSceneSkyHeadingScroll), 0.7);
    dedara::swc1(rd, at(sr::kCloudScrollS), 12.5f);
    dedara::sh(rd, at(0x801D87FCu), 1);  // tint on, so every colour is worked
    dedara::sb(rd, at(0x801D7E88u), 12);
}

// One call as the main loop makes it: the task record's two words, then the camera words.
void run(benchmark::State& state, dedara::Func* callback, float pitch, float heading) {
    uint8_t* rd = testkit::rdram();
    DedaraContext ctx;
    for (auto _ : state) {
        dedara::init_context(&ctx);
        ctx.sp = at(kStack);
        ctx.a0 = at(kTask);
        ctx.a1 = at(kTask + 4);
        dedara::sw(rd, ctx.sp + 0x14, std::bit_cast<uint32_t>(pitch));
        dedara::sw(rd, ctx.sp + 0x18, std::bit_cast<uint32_t>(heading));
        callback(rd, &ctx);
        benchmark::DoNotOptimize(dedara::lw(rd, at(kTask + 4)));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SkyListBuild(benchmark::State& state) {
    testkit::reset_runtime_state();
    plant_scene(testkit::rdram(), 11);
    run(state, scene_sky_list_build, 5.0f, 30.0f);
}
BENCHMARK(BM_SkyListBuild);

void BM_PanoramaListBuild(benchmark::State& state) {
    testkit::reset_runtime_state();
    plant_scene(testkit::rdram(), 1);
    run(state, scene_panorama_list_build, 3.0f, 200.0f);
}
BENCHMARK(BM_PanoramaListBuild);

}  // namespace
