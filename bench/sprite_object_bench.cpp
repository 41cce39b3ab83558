// The sprite-object draw pass over a planted fight frame: two fighters and 38 objects of
// every drawing kind through the real pass, colours, placement, frame search, blitter,
// model drawing and quads (the fighter draw, the frame lookup and the scene's callback
// stood in for by fakes). One iteration is one frame's pass.
#include <benchmark/benchmark.h>

#include "dedara/kit.h"
#include "testkit/context_builder.h"
#include "testkit/fakes.h"
#include "testkit/rdram_fixture.h"
#include "testkit/sprite_object_scene.h"
#include "translated/sprites/sprite_object_draw.h"

namespace {

void BM_SpriteObjectDrawFightFrame(benchmark::State& state) {
    uint8_t* rd = testkit::rdram();
    testkit::reset_runtime_state();
    testkit::plant_sprite_object_scene(rd);
    testkit::Fakes fakes;
    testkit::add_sprite_object_scene_fakes(fakes);
    uint32_t commands = 0;
    for (auto _ : state) {
        testkit::start_sprite_object_frame(rd);
        testkit::ContextBuilder ctx(rd, testkit::kSceneStack);
        ctx.arg(0, testkit::kSceneDisplayListPointer);
        bmk::translated::sprite_object_draw(rd, ctx);
        commands = (dedara::lwu(rd, static_cast<int32_t>(testkit::kSceneDisplayListPointer)) - testkit::kSceneListBuffer) / 8;
        fakes.clear_calls();
    }
    state.counters["commands"] = commands;
    state.SetItemsProcessed(state.iterations());  // frames
    fakes.reset();
    testkit::reset_runtime_state();
}
BENCHMARK(BM_SpriteObjectDrawFightFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
