// One fight frame of a busy fight with every fight routine real: both fighters' control
// cascades from the root to the fighter step, each with command-move recognition at its
// worst (a move list whose every record fires on the frame's button change and walks its
// sequences back through the whole window), 38 spawned objects and 200 live effects.
// Argument 0 plants one ordinary command move instead, for the cost of recognition itself.
#include <benchmark/benchmark.h>

#include <pthread.h>

#include "dedara/kit.h"
#include "testkit/busy_fight.h"
#include "testkit/rdram_fixture.h"
#include "translated/fight/routines.h"
#include "translated/sections.h"

namespace {

namespace bf = testkit::busy_fight;
using namespace bmk::translated;

constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kFightClock = 0x801D5DE0u;

struct Run {
    benchmark::State* state;
    uint8_t* rd;
};

// The frames run on a thread with a game thread's stack: the cascades nest deeply.
void* run_frames(void* p) {
    Run& run = *static_cast<Run*>(p);
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    uint32_t frame = 0;
    for (auto _ : *run.state) {
        // The round never ends: the clock is put back before each frame.
        dedara::sw(run.rd, static_cast<int32_t>(kFightClock), 0x60090000u);
        DedaraContext c = ctx;
        c.sp = static_cast<int32_t>(kStack);
        // B pressed on one frame and released on the next: every frame changes a button.
        c.a0 = (frame & 1u) == 0 ? bf::kButtonB : 0u;
        c.a1 = c.a0;
        fight_frame(run.rd, &c);
        benchmark::DoNotOptimize(c.v0);
        ++frame;
    }
    return nullptr;
}

void BM_FightFrameBusyFight(benchmark::State& state) {
    testkit::reset_runtime_state();
    uint8_t* rd = testkit::rdram();
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    const SectionSpan& fight = kSectionSpans[kSectionFight];
    dedara::overlay_load(fight.rom, fight.ram, fight.size);
    bf::plant(rd, state.range(0) != 0);
    Run run{&state, rd};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 16u << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attr, &run_frames, &run) != 0) {
        state.SkipWithError("no game thread");
    } else {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
    testkit::reset_runtime_state();
}
BENCHMARK(BM_FightFrameBusyFight)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
