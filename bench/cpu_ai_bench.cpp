// One fight frame's input step with both players driven by the computer opponent, each
// running a script of 68 commands (range set-ups, threat and handler tests over 20 live
// projectiles, turns, and a timed direction that ends the frame) from its selection on.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <utility>

#include "testkit/rdram_fixture.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/sections.h"

namespace {

namespace fr = bmk::translated::fight_ram;
namespace ar = bmk::translated::ai_ram;
using namespace bmk::translated;

// Times player_input_step on a fight planted by hand in emulated RAM. plant_frame loads the fight
// section, points the command tables at its handlers, has plant_script write the script and then
// fills in the fighters and projectiles. Planting happens once, before the timed loop, so whatever
// one step leaves in RAM carries into the next. Script, set table and set sit at fixed addresses
// and must not overlap.
constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kScript = 0x80250000u;
constexpr uint32_t kSetTable = 0x80260000u;
constexpr uint32_t kSet = 0x80260400u;
constexpr uint32_t kCommands = 68;
constexpr uint8_t kCmdRange = 1, kCmdThreat = 2, kCmdHandler = 3, kCmdFace = 4, kCmdTimed = 5;

void set_b(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void set_h(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void set_w(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
uint32_t slot(uint32_t n) { return fr::kFightObject + fr::kFightObjectStride * n; }

// Commands stay word-aligned: 4-byte set-ups, 8-byte tests whose target is the next
// command, two 2-byte turns; the 68th is a one-frame timed direction.
void plant_script(uint8_t* rd) {
    uint32_t at = kScript, n = 0;
    auto bytes = [&](std::initializer_list<uint32_t> bs) {
        for (uint32_t b : bs) set_b(rd, at++, b);
    };
    // Each round of four steps adds five commands, as the pair of turns counts as two. Thirteen
    // rounds give 65, one more range set-up and threat test bring n to 67, and the timed command
    // after the loop is the 68th.
    for (uint32_t i = 0; n < kCommands - 1; ++i) {
        switch (i % 4) {
            case 0: bytes({kCmdRange, 3, 7, 0}); n += 1; break;
            // The word holds the address just past itself: the first threat test starts at kScript
            // + 4, its word lies at kScript + 8 and holds kScript + 12. Taking the target or
            // falling through thus leads to the same command.
            case 1: bytes({kCmdThreat, 40, 0, 0}); set_w(rd, at, at + 4); at += 4; n += 1; break;
            case 2: bytes({kCmdHandler, 200, 0, 0}); set_w(rd, at, at + 4); at += 4; n += 1; break;
            default:
                if (n + 2 > kCommands - 1) {
                    bytes({kCmdRange, 1, 2, 0});
                    n += 1;
                } else {
                    bytes({kCmdFace, 0, kCmdFace, 0});
                    n += 2;
                }
                break;
        }
    }
    bytes({kCmdTimed, 2, 1, 0, 0});
}

void plant_frame(uint8_t* rd) {
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    const SectionSpan& fight = kSectionSpans[kSectionFight];
    dedara::overlay_load(fight.rom, fight.ram, fight.size);
    const std::pair<uint8_t, uint32_t> handlers[] = {{kCmdRange, 0x801C1554u},   {kCmdThreat, 0x801C1A44u},
                                                     {kCmdHandler, 0x801C1A7Cu}, {kCmdFace, 0x801C1544u},
                                                     {kCmdTimed, 0x801C1018u}};
    for (const auto& [cmd, handler] : handlers) set_w(rd, ar::kCpuAiCommandTable + 4u * cmd, handler);
    set_w(rd, ar::kCpuAiResumeTable + 4u * kCmdTimed, 0x801C1F2Cu);
    plant_script(rd);
    set_w(rd, ar::kCpuAiScriptSets, kSetTable);
    // All 64 entries lead to the same set, so whichever of them is picked, the script behind it is
    // kScript.
    for (uint32_t c = 0; c < 64; ++c) set_w(rd, kSetTable + 4 * c, kSet);
    set_h(rd, kSet, 1);
    set_w(rd, kSet + 4, kScript);
    set_b(rd, fr::kCpuLevel, 50);
    set_w(rd, fr::kPairDistance, 0x100000);
    for (uint32_t p = 0; p < 2; ++p) {
        set_b(rd, slot(p) + fr::kObjCpuFlag, 1);
        set_h(rd, slot(p) + fr::kObjHealth, 0x7800);
        set_b(rd, slot(p) + 36, p == 0 ? 2 : 0xFE);
        set_w(rd, slot(p) + fr::kObjX, p == 0 ? 0xFFFF0000u : 0x10000u);
    }
    // Ten projectiles of each player, spread out in front of their owners.
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t o = slot(2 + i);
        set_b(rd, o + fr::kObjHandler, 18);
        // For a projectile this byte alternates between 0 and 1, which splits the 20 into ten per
        // owner.
        set_b(rd, o + fr::kObjHealth, i & 1u);
        set_w(rd, o + fr::kObjX, 0x800u * i);
        set_w(rd, o + fr::kObjZ, 0x100u * i);
        set_b(rd, o + 36, (i & 1u) != 0 ? 2 : 0xFE);
    }
}

void BM_CpuOpponentsFrame(benchmark::State& state) {
    testkit::reset_runtime_state();
    uint8_t* rd = testkit::rdram();
    plant_frame(rd);
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    for (auto _ : state) {
        // Registers carry arguments in and are free for the routine to change, so they are set
        // again for each frame.
        ctx.sp = static_cast<int32_t>(kStack);
        ctx.a0 = 0;
        ctx.a1 = 0;
        player_input_step(rd, &ctx);
        benchmark::DoNotOptimize(ctx.v1);
    }
    // Read once after the loop, so the counter shows the byte the last frame left, not an average.
    state.counters["commands"] = static_cast<double>(dedara::lbu(rd, static_cast<int32_t>(ar::kCpuAiCommandCount)));
    testkit::reset_runtime_state();
}
BENCHMARK(BM_CpuOpponentsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
