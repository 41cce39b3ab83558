// The voice stages and the effects stage writing one chunk of 160 samples: 22 playing
// voices (ADPCM decode, resampler, envelope mixer each), and an effects stage of eight
// delay lines, two of them modulated and low-passed. The stages write commands only; the
// figures are the CPU cost of building a chunk's list.
#include <benchmark/benchmark.h>

#include <bit>

#include "dedara/kit.h"
#include "testkit/fakes.h"
#include "testkit/rdram_fixture.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/synth.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::audio_ram;

// The heap record's first two words both start at kHeapBase, and its third holds 0x100000. The
// init routines get the record's address, so it must be filled before the first of them runs.
constexpr uint32_t kHeapRecord = 0x80400F00u, kHeapBase = 0x80410000u;
// One voice takes 0x100 bytes: decoder at +0, resampler at +0x48, envelope mixer at +0x7C (0x48 +
// 0x34). Voice 3 has them at 0x80500300, 0x80500348 and 0x8050037C. Setup and BM_VoiceChunks both
// work these offsets out, so change them together.
constexpr uint32_t kVoices = 0x80500000u, kVoiceBytes = 0x100u, kVoiceCount = 22;
constexpr uint32_t kWave = 0x80400100u, kLoop = 0x80400140u, kBook = 0x80400180u, kUpdates = 0x80401000u;
constexpr uint32_t kList = 0x80600000u, kFx = 0x80402000u, kFxTable = 0x80402100u, kConfig = 0x80402400u;
constexpr uint32_t kSilentSource = 0x80402500u, kSilentPull = 0x80700000u;
constexpr uint32_t kDmaCtor = 0x8002B24Cu, kDmaCallback = 0x8002B0D0u;

// Sign-extends a 32-bit address to the 64-bit register form MIPS uses: 0x80300000 becomes
// 0xFFFFFFFF80300000.
int64_t R(uint32_t v) { return static_cast<int32_t>(v); }

// Calls a translated routine with the O32 convention: the first four arguments go to a0-a3 (gpr 4
// to 7), a fifth to sp + 0x10, a sixth to sp + 0x14. Each call gets a new context, so state
// carries over only through rdram.
void call(uint8_t* rdram, dedara::Func* fn, std::initializer_list<uint32_t> args) {
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.sp = R(0x80300000u);
    unsigned i = 0;
    for (uint32_t a : args) {
        if (i < 4) ctx.gpr[4 + i] = R(a);
        else dedara::sw(rdram, ctx.sp + 0x10 + 4 * (i - 4), a);
        ++i;
    }
    fn(rdram, &ctx);
}

struct Setup {
    uint8_t* rdram;
    testkit::Fakes fakes;
    explicit Setup() : rdram(testkit::rdram()) {
        // Makes routines findable by address as well, because stages reach each other through
        // addresses kept in emulated memory.
        for (const auto& f : dedara::registered_functions()) dedara::register_function_address(f.vram, f.func);
        auto sw = [&](uint32_t a, uint32_t v) { dedara::sw(rdram, R(a), v); };
        sw(kHeapRecord, kHeapBase);
        sw(kHeapRecord + 4, kHeapBase);
        sw(kHeapRecord + 8, 0x100000);
        // Stands in for the constructor of the sample loader: it fills the word at a0 and returns
        // the address of the callback, which is the next fake.
        fakes.add(kDmaCtor, [](uint8_t* r, DedaraContext* ctx) {
            dedara::sw(r, ctx->a0, 0x80068048u);
            ctx->v0 = R(kDmaCallback);
        });
        // Copies nothing and only answers with an address. The low 16 bits of the request are
        // kept, and so is its alignment: 0x00101234 gives 0x00201234.
        fakes.add(kDmaCallback, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = R(0x00200000u + (static_cast<uint32_t>(ctx->a0) & 0xFFFFu)); });
        fakes.add(kParamFree);
        // Returns its fifth argument, the command list position, unchanged. The source therefore
        // adds no commands of its own to the effects stage's list.
        fakes.add(kSilentPull, [](uint8_t* r, DedaraContext* ctx) { ctx->v0 = dedara::lw(r, ctx->sp + 0x10); });
        sw(kSilentSource + kStagePull, kSilentPull);
        for (uint32_t i = 0; i < 128; ++i) dedara::sh(rdram, R(kPanGainTable + 2 * i), 20000 + 50 * i);
        dedara::sdc1(rdram, R(kResampleClampLimit), 1.99996948);
        dedara::swc1(rdram, R(kResampleClampRatio), 1.99996948f);
        dedara::swc1(rdram, R(kFxRateDivisor), 1000.0f);
        dedara::sdc1(rdram, R(kFxDepthDivisor), 1000.0);
        // A looping ADPCM wave.
        sw(kWave + kWaveRom, 0x00100000u);
        sw(kWave + kWaveLength, 9000);
        sw(kWave + kWaveKind, 0);
        sw(kWave + kWaveLoop, kLoop);
        sw(kWave + kWaveCodebook, kBook);
        sw(kLoop + kLoopStart, 100);
        sw(kLoop + kLoopEnd, 900);
        // The count is -1 as a signed word, so the wave keeps looping however many chunks the
        // benchmark library decides to run.
        sw(kLoop + kLoopCount, 0xFFFFFFFFu);
        sw(kBook + kCodebookOrder, 2);
        sw(kBook + kCodebookPredictors, 1);
        for (uint32_t v = 0; v < kVoiceCount; ++v) {
            const uint32_t dec = kVoices + kVoiceBytes * v, res = dec + 0x48, env = res + 0x34;
            call(rdram, adpcm_load_init, {dec, kDmaCtor, kHeapRecord});
            call(rdram, resampler_init, {res, kHeapRecord});
            call(rdram, env_mixer_init, {env, kHeapRecord});
            // Selector 1 hands a stage the one before it: decoder to resampler, then resampler to
            // mixer. Both ends must have been initialised first. A pull on the mixer then works
            // back through the whole chain.
            call(rdram, resampler_param, {res, 1, dec});
            call(rdram, env_mixer_param, {env, 1, res});
            const uint32_t u = kUpdates + 0x20 * v;
            sw(u, 0);
            sw(u + kUpdateDelta, 0);
            sw(u + kUpdateType, static_cast<uint32_t>(kUpdateStartParams) << 16);
            // The float is stored as its bit pattern, from 0.75 for voice 0 to 1.17 for voice 21.
            sw(u + kUpdateData, std::bit_cast<uint32_t>(0.75f + 0.02f * static_cast<float>(v)));
            // Packs a halfword and two bytes into one word. The middle byte runs from 0 to 63
            // across the voices; voice 21 gives 0x60003F14.
            sw(u + kUpdateStartVolume, 0x6000u << 16 | (3 * v) << 8 | 20u);
            sw(u + kUpdateStartRamp, 0);
            sw(u + kUpdateStartWave, kWave);
            call(rdram, env_mixer_param, {env, 3, u});
        }
        // Eight delay lines over 4096 samples; lines 2 and 5 modulated and low-passed.
        sw(kFxTable, 8);
        sw(kFxTable + 4, 4096);
        for (uint32_t l = 0; l < 8; ++l) {
            const uint32_t at = kFxTable + 8 + 32 * l;
            const bool mod = l == 2 || l == 5;
            const uint32_t words[8] = {64 * l, 64 * l + 400, 0x1000, 0x0800, 0x2000, mod ? 10u : 0u, mod ? 2u : 0u,
                                       mod ? 0x3000u : 0u};
            for (uint32_t k = 0; k < 8; ++k) sw(at + 4 * k, words[k]);
        }
        // Emulated memory is big-endian, so the shift places the 6 in the first byte of the field.
        sw(kConfig + kConfigFxType, 6u << 24);
        sw(kConfig + kConfigFxParams, kFxTable);
        call(rdram, fx_init, {kFx, kConfig, kHeapRecord});
        call(rdram, fx_param, {kFx, 1, kSilentSource});
    }
};

void BM_VoiceChunks(benchmark::State& state) {
    // Must come before Setup, which registers the functions and fakes that the pulls depend on.
    testkit::reset_runtime_state();
    Setup s;
    uint32_t time = 0;
    for (auto _ : state) {
        // The list starts again at kList for every chunk, so it is overwritten and does not grow
        // with the iteration count.
        uint32_t cmd = kList;
        for (uint32_t v = 0; v < kVoiceCount; ++v) {
            DedaraContext ctx{};
            dedara::init_context(&ctx);
            ctx.sp = R(0x80300000u);
            ctx.a0 = R(kVoices + kVoiceBytes * v + 0x48 + 0x34);
            ctx.a2 = 160;
            ctx.a3 = R(time);
            // The list position is the fifth argument and so goes on the stack. It is written anew
            // for each voice because each pull returns the advanced position in v0.
            dedara::sw(s.rdram, ctx.sp + 0x10, cmd);
            env_mixer_pull(s.rdram, &ctx);
            cmd = static_cast<uint32_t>(ctx.v0);
        }
        // All 22 voices share one time per chunk; it moves on by the 160 samples just asked for.
        time += 160;
        benchmark::DoNotOptimize(cmd);
    }
    state.counters["voices"] = kVoiceCount;
    // An item is one voice's chunk, so each iteration counts 22.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVoiceCount);
    testkit::reset_runtime_state();
}
BENCHMARK(BM_VoiceChunks)->Unit(benchmark::kMicrosecond);

void BM_EffectsChunk(benchmark::State& state) {
    testkit::reset_runtime_state();
    // Setup builds the voices here too, but outside the timed loop. The stage's state carries on
    // from one iteration to the next.
    Setup s;
    for (auto _ : state) {
        DedaraContext ctx{};
        dedara::init_context(&ctx);
        ctx.sp = R(0x80300000u);
        ctx.a0 = R(kFx);
        ctx.a2 = 160;
        dedara::sw(s.rdram, ctx.sp + 0x10, kList);
        fx_pull(s.rdram, &ctx);
        benchmark::DoNotOptimize(ctx.v0);
    }
    testkit::reset_runtime_state();
}
BENCHMARK(BM_EffectsChunk)->Unit(benchmark::kMicrosecond);

}  // namespace
