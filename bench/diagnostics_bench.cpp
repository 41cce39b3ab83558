// Diagnostics on the graphics events: what a display list costs the bridge with every
// switch off (against an empty call of the same shape), and a sampled statistics walk
// of a 10,000-command list.
#include <benchmark/benchmark.h>

#include "common/environment.h"
#include "diagnostics/dl_stats.h"
#include "diagnostics/frame_road.h"
#include "testkit/dl_builder.h"
#include "testkit/rdram_fixture.h"

namespace {

[[gnu::noinline]] bool empty_entry(uint8_t* rdram, uint32_t display_list, uint32_t a, uint32_t b) {
    benchmark::DoNotOptimize(rdram);
    benchmark::DoNotOptimize(display_list);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    return true;
}

void BM_DisplayListEntryEmptyCall(benchmark::State& state) {
    uint8_t* rdram = testkit::rdram();
    for (auto _ : state) benchmark::DoNotOptimize(empty_entry(rdram, 0x00100000, 0, 0));
}
BENCHMARK(BM_DisplayListEntryEmptyCall);

void BM_DisplayListEntrySwitchesOff(benchmark::State& state) {
    bmk::ScopedEnvironment env({});
    bmk::diagnostics::reset_frame_road_for_tests();
    uint8_t* rdram = testkit::rdram();
    for (auto _ : state) benchmark::DoNotOptimize(bmk::diagnostics::on_display_list(rdram, 0x00100000, 0, 0));
    bmk::diagnostics::reset_frame_road_for_tests();
}
BENCHMARK(BM_DisplayListEntrySwitchesOff);

// A model-like list: per group a colour image or texture image, a vertex load and
// triangles, with a call into a shared sub list every 100 commands.
void plant_ten_thousand_commands(uint8_t* rdram) {
    testkit::DisplayListBuilder sub;
    sub.vertex(0x80210000, 8, 0).triangle(0, 1, 2).triangle(2, 3, 4).end();
    sub.plant(rdram, 0x200000);
    testkit::DisplayListBuilder dl;
    dl.segment(6, 0x00200000);
    for (uint32_t i = 0; dl.commandCount() < 10000 - 1; ++i) {
        if (i % 100 == 0)
            dl.colorImage(0, 2, 320, 0x00300000 + (i / 100 % 4) * 0x40000);
        else if (i % 25 == 0)
            dl.displayList(0x06000000);
        else if (i % 10 == 0)
            dl.textureImage(0, 2, 32, 0x00400000 + (i % 700) * 0x100);
        else if (i % 10 == 1)
            dl.vertex(0x80210000, 16, 0);
        else if (i % 10 == 9)
            dl.fillRect(0, 0, 4, 4);
        else
            dl.triangle(0, 1, 2);
    }
    dl.end();
    dl.plant(rdram, 0x100000);
}

void BM_DlStatsTenThousandCommands(benchmark::State& state) {
    uint8_t* rdram = testkit::rdram();
    plant_ten_thousand_commands(rdram);
    int commands = 0;
    for (auto _ : state) {
        const bmk::diagnostics::DlStats stats = bmk::diagnostics::collect_dl_stats(rdram, 0x00100000);
        commands = stats.commands;
        benchmark::DoNotOptimize(bmk::diagnostics::format_dl_stats_line(0, 0x00100000, stats));
    }
    state.counters["commands"] = commands;
    state.SetItemsProcessed(state.iterations() * commands);
}
BENCHMARK(BM_DlStatsTenThousandCommands);

}  // namespace
