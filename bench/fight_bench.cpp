// One object pass of a full fight: 40 live slots whose state handlers continue the pass at
// once, 200 live effects, the fighters' phases and the neighbours as returning stand-ins.
#include <benchmark/benchmark.h>

#include "testkit/rdram_fixture.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/sections.h"

namespace {

namespace fr = bmk::translated::fight_ram;
namespace fc = bmk::translated::fight_callee;
using namespace bmk::translated;

// Times object_manager on its own by replacing the work it hands out with functions that do
// nothing. plant_pass loads the fight section, registers the replacements by address, points the
// handler tables at them and then marks the object slots and effects as live. The loop runs the
// pass on that RAM without planting it again. What remains in the measurement is mainly the walk
// over the slots and effects and the dispatch to their handlers.
constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kStateHandler = 0x801B3000u;
constexpr uint32_t kEffectHandler = 0x801B5C00u;

void returns(uint8_t*, DedaraContext*) {}
// A state handler does not simply return to the pass: it passes control on through
// object_state_done, with the same registers. effect_handler does likewise with
// effect_handler_done.
void state_handler(uint8_t* rdram, DedaraContext* ctx) { object_state_done(rdram, ctx); }
void effect_handler(uint8_t* rdram, DedaraContext* ctx) { effect_handler_done(rdram, ctx); }

void set_b(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void set_w(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

void plant_pass(uint8_t* rd) {
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    const SectionSpan& fight = kSectionSpans[kSectionFight];
    dedara::overlay_load(fight.rom, fight.ram, fight.size);
    for (uint32_t a : {fc::kFighterStagePhase, fc::kFighterDistanceAdjust, fc::kObjectInteractOthers,
                       fc::kFighterAutoFacePhase, fc::kFunc801B12C4, fc::kRoundEndCheck, fc::kFightVoiceRequest,
                       fc::kEmptyReturn801BAC70, fc::kEmptyReturn801BB918}) {
        // Registered after the overlay load, so that the load cannot put the section's own
        // routines back at these addresses.
        dedara::register_function_address(a, &returns);
    }
    dedara::register_function_address(kStateHandler, &state_handler);
    dedara::register_function_address(kEffectHandler, &effect_handler);
    // Entry 1 of a table of 4-byte addresses. It is the one entry needed, as each slot below gets
    // 1 in its first byte.
    set_w(rd, fr::kObjectTypeHandlers + 4, kStateHandler);
    for (uint32_t kind = 1; kind < fr::kEffectKinds; ++kind) set_w(rd, fr::kEffectHandlerTable + 4 * kind, kEffectHandler);
    for (uint32_t n = 0; n < fr::kFightObjectCount; ++n) set_b(rd, fr::kFightObject + fr::kFightObjectStride * n, 1);
    // Kinds run from 1 to 16 and start over: effect 15 gets 16 and effect 16 gets 1. Kind 0 is not
    // used, matching the handler table, which is filled from 1.
    for (uint32_t i = 0; i < 200; ++i) set_b(rd, fr::kEffectList + fr::kEffectEntrySize * i, 1 + i % 16);
    set_w(rd, fr::kFightClock, 0x60090000u);
    set_b(rd, fr::kIntroCountdown, 0);
    for (uint32_t p = 0; p < 2; ++p) {
        set_w(rd, fr::kFightObject + fr::kFightObjectStride * p + fr::kObjX, p == 0 ? 0xFFFF0000u : 0x10000u);
        set_w(rd, fr::kFightObject + fr::kFightObjectStride * p + fr::kObjDepth, 1000u + 500u * p);
    }
}

void BM_ObjectPassFull(benchmark::State& state) {
    testkit::reset_runtime_state();
    uint8_t* rd = testkit::rdram();
    plant_pass(rd);
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    for (auto _ : state) {
        ctx.sp = static_cast<int32_t>(kStack);
        object_manager(rd, &ctx);
        benchmark::DoNotOptimize(ctx.fp);
    }
    testkit::reset_runtime_state();
}
BENCHMARK(BM_ObjectPassFull)->Unit(benchmark::kMicrosecond);

}  // namespace
