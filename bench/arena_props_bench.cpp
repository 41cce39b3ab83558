// A busy arena: 38 spawned slots of props, debris, swinging props, animated decorations and
// the particle emitter run through the object pass for 1,000 frames, with the two fighters
// standing among them. Every animation plays a planted script of one-frame pairs and the
// fighters' phases are returning stand-ins; the script runs, reach tests, sounds, debris,
// effect spawns, draw order and random numbers are the real routines. Each iteration plants
// the arena afresh.
#include <benchmark/benchmark.h>

#include "testkit/rdram_fixture.h"
#include "translated/fight/arena_props.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/sections.h"

namespace {

namespace fr = bmk::translated::fight_ram;
namespace fc = bmk::translated::fight_callee;
using namespace bmk::translated;

constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kStandIn = 0x801B3000u;       // fighters and the objects these kinds spawn
constexpr uint32_t kEffectStandIn = 0x801B5C00u;
constexpr int kFrames = 1000;
constexpr uint32_t kScript = 0x80400000u;
constexpr uint32_t kAnimTable = 0x801D1D90u;

void returns(uint8_t*, DedaraContext*) {}
void stand_in(uint8_t* rdram, DedaraContext* ctx) { object_state_done(rdram, ctx); }
// Effects live one pass: the stand-in frees the record.
void effect_stand_in(uint8_t* rdram, DedaraContext* ctx) {
    dedara::sb(rdram, static_cast<int32_t>(ctx->fp), 0);
    effect_handler_done(rdram, ctx);
}

void set_b(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void set_h(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void set_w(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
uint32_t slot(uint32_t n) { return fr::kFightObject + fr::kFightObjectStride * n; }

struct Kind {
    uint32_t handler, routine, count;
};
// Handler numbers the routines test or write keep their numbers (36, 39, 41, 47, 53).
const Kind kKinds[] = {
    {60, 0x801B4428u, 4},  // breakable props
    {61, 0x801B43BCu, 2},  // props that let loose small objects
    {62, 0x801B4810u, 2},  // scripted props
    {63, 0x801B4928u, 2},  // counting props
    {64, 0x801B49A4u, 2},  // signalling props
    {65, 0x801B49E0u, 3},  // bouncing objects
    {66, 0x801B4C70u, 2},  // direction props
    {67, 0x801B4CD4u, 2},  // animation-level props
    {68, 0x801B4FCCu, 2},  // cracking props
    {69, 0x801B5760u, 2},  // explosive props
    {41, 0x801B5078u, 4},  // debris
    {53, 0x801B5414u, 2},  // swinging props
    {70, 0x801B5814u, 2},  // hanging props
    {71, 0x801B5330u, 2},  // bobbing props
    {72, 0x801B5644u, 1},  // follower
    {73, 0x801B5600u, 1},  // fading overlay
    {47, 0x801B55A0u, 1},  // swelling object
    {74, 0x801B59BCu, 1},  // particle emitter
    {75, 0x801B52ACu, 1},  // frame-counting prop
};

void plant_code(uint8_t* rd) {
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    const SectionSpan& fight = kSectionSpans[kSectionFight];
    dedara::overlay_load(fight.rom, fight.ram, fight.size);
    for (uint32_t a : {fc::kFighterStagePhase, fc::kFighterDistanceAdjust, fc::kObjectInteractOthers,
                       fc::kFighterAutoFacePhase, fc::kFunc801B12C4, fc::kRoundEndCheck, fc::kFightVoiceRequest,
                       fc::kEmptyReturn801BAC70, fc::kEmptyReturn801BB918}) {
        dedara::register_function_address(a, &returns);
    }
    dedara::register_function_address(kStandIn, &stand_in);
    dedara::register_function_address(kEffectStandIn, &effect_stand_in);
    (void)rd;
}

void plant_arena(uint8_t* rd) {
    for (uint32_t i = 0; i < fr::kFightRamAreaBytes; ++i) set_b(rd, fr::kPlayerExt + i, 0);
    for (uint32_t n = 0; n < 256; ++n) set_w(rd, fr::kObjectTypeHandlers + 4 * n, kStandIn);
    for (const Kind& k : kKinds) set_w(rd, fr::kObjectTypeHandlers + 4 * k.handler, k.routine);
    for (uint32_t kind = 1; kind < fr::kEffectKinds; ++kind) set_w(rd, fr::kEffectHandlerTable + 4 * kind, kEffectStandIn);
    // One script of one-frame pairs for every animation.
    for (uint32_t a = kScript; a < kScript + 4096; a += 2) set_h(rd, a, 0x0100u);
    for (uint32_t n = 0; n < 256; ++n) {
        set_w(rd, kAnimTable + 8 * n, kScript);
        set_b(rd, kAnimTable + 8 * n + 4, n);
    }
    // Debris tables: lifetimes of 10, rising pieces.
    for (uint32_t a = 0x801B4D3Cu; a < 0x801B4E14u; a += 4) set_w(rd, a, 0x0A0C0810u);
    set_w(rd, fr::kIntroCountdown, 0);
    set_w(rd, 0x801D9F34u, 0x01000100u);
    set_b(rd, fr::kStageByte, 10);
    set_b(rd, 0x801D7E87u, 1);
    for (uint32_t p = 0; p < 2; ++p) {
        set_b(rd, slot(p), 1);
        set_w(rd, slot(p) + fr::kObjX, p == 0 ? 0u : 0x6000u);
        set_w(rd, slot(p) + fr::kObjDepth, 1000u + 500u * p);
    }
    uint32_t s = 2;
    for (const Kind& k : kKinds) {
        for (uint32_t i = 0; i < k.count; ++i, ++s) {
            const uint32_t o = slot(s);
            set_b(rd, o, k.handler);
            set_w(rd, o + fr::kObjX, 0x1000u * (s % 8));
            set_w(rd, o + fr::kObjZ, 0x800u * (s % 3));
            set_w(rd, o + fr::kObjHeight, 0x400u);
            set_w(rd, o + 32, kScript);
            set_w(rd, o + 64, 0x01000100u);
            set_h(rd, o + 60, 48);
            set_b(rd, o + 84, 1 + s % 30);       // draw position, hits left, reference slot
            set_b(rd, o + 86, 10 + s % 5);
            set_b(rd, o + 224, s % 2 == 0 ? 0x81u : 9u);
            set_w(rd, o + 88, 0x0A000A00u);
            set_w(rd, o + 56, 0x00000100u);
            set_w(rd, o + 212, 0x10000080u);
            set_w(rd, o + 112, 100u * s);
            set_b(rd, o + 99, s % 3);
            set_h(rd, o + 218, 2048);
        }
    }
    for (uint32_t i = 0; i < fr::kFightObjectCount; ++i) set_b(rd, fr::kDrawOrderList + i, i);
}

void BM_ArenaPropsBusyFrames(benchmark::State& state) {
    testkit::reset_runtime_state();
    uint8_t* rd = testkit::rdram();
    plant_code(rd);
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    for (auto _ : state) {
        state.PauseTiming();
        plant_arena(rd);
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f) {
            ctx.sp = static_cast<int32_t>(kStack);
            object_manager(rd, &ctx);
        }
        benchmark::DoNotOptimize(ctx.fp);
    }
    state.counters["frame_us"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    testkit::reset_runtime_state();
}
BENCHMARK(BM_ArenaPropsBusyFrames)->Unit(benchmark::kMillisecond);

}  // namespace
