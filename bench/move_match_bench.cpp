// Command-move recognition at its worst: a move list of 30 records of 4 sequences, every
// record firing on the frame's press, every sequence passing two conditions and then
// looking back the whole 255-frame window for a press that never came. One call walks it
// all and finds no move.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "testkit/rdram_fixture.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/move_match.h"
#include "translated/sections.h"

namespace {

using namespace bmk::translated;
namespace fr = bmk::translated::fight_ram;
namespace mr = bmk::translated::move_ram;

constexpr uint32_t kType = 5;
constexpr uint32_t kList = 0x80200000u;
constexpr uint32_t kSequence = 0x80204000u;
constexpr uint32_t kRecords = 30;
constexpr uint32_t kSequencesPerRecord = 4;

void wb(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void ww(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

void plant(uint8_t* rd) {
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    const SectionSpan& fight = kSectionSpans[kSectionFight];
    dedara::overlay_load(fight.rom, fight.ram, fight.size);
    // [press A within 255 frames] [224: gap below 255] [246: b1 0], then M 40.
    const uint8_t seq[] = {0x81, 255, 255, 224, 255, 0, 246, 0, 0, 254, 40, 0};
    for (uint32_t i = 0; i < sizeof seq; ++i) wb(rd, kSequence + i, seq[i]);
    uint32_t at = kList;
    for (uint32_t r = 0; r < kRecords; ++r) {
        wb(rd, at, 0x02);
        wb(rd, at + 1, kSequencesPerRecord);
        wb(rd, at + 2, 0);
        wb(rd, at + 3, 0);
        at += 4;
        for (uint32_t s = 0; s < kSequencesPerRecord; ++s, at += 4) ww(rd, at, kSequence);
    }
    ww(rd, at, 0);
    ww(rd, mr::kMoveListTable + 16 * kType, kList);
    const uint32_t fp = fr::kFightObject;
    wb(rd, fp, kType);
    wb(rd, fp + 36, 2);
    wb(rd, fr::kFightObject + fr::kFightObjectStride, 6);
    // The history: B held and pressed in the current frame only.
    ww(rd, fr::kInputHistoryIndex, 4);
    ww(rd, fr::kInputHistory, 0x00020002u);
}

void BM_MoveMatchWorstCase(benchmark::State& state) {
    testkit::reset_runtime_state();
    uint8_t* rd = testkit::rdram();
    plant(rd);
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    for (auto _ : state) {
        ctx.a0 = 0;
        ctx.v1 = 0x02;
        ctx.t9 = 0;
        ctx.fp = static_cast<int32_t>(fr::kFightObject);
        ctx.gp = 0;
        move_command_match(rd, &ctx);
        benchmark::DoNotOptimize(ctx.a2);
    }
    if (ctx.a2 != -1) state.SkipWithError("the worst case found a move");
    testkit::reset_runtime_state();
}
BENCHMARK(BM_MoveMatchWorstCase)->Unit(benchmark::kMicrosecond);

}  // namespace
