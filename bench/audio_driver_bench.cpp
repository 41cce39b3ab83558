// One whole audio frame of the game's driver over the kit's audio cartridge: a chord of 22
// notes on a looped ADPCM wave keeps every physical voice busy while `audio_frame` runs the
// sample cache's frame start, the synthesizer's frame (players, voices, effect) and sends
// the task, which the task runner executes on the translated audio microcode. The
// real-time factor is seconds of sound per second of running.
#include <benchmark/benchmark.h>

#include "dedara/kit.h"
#include "n64os/rsp.h"
#include "rsp/audio_microcode.h"
#include "testkit/audio_cartridge.h"
#include "testkit/fakes.h"
#include "testkit/rdram_fixture.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::audio_ram;

constexpr double kOutputRate = 22050.0;
constexpr uint32_t kChordVoices = 22;

int64_t R(uint32_t v) { return static_cast<int32_t>(v); }

n64os::RspMicrocodeFn audio_lookup(const n64os::OSTask&) { return &bmk::rsp::aspMain; }

uint32_t call(uint8_t* rdram, dedara::Func* fn, std::initializer_list<uint32_t> args) {
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.sp = R(0x80300000u);
    unsigned i = 0;
    for (uint32_t a : args) ctx.gpr[4 + i++] = R(a);
    fn(rdram, &ctx);
    return static_cast<uint32_t>(ctx.v0);
}

struct Driver {
    uint8_t* rdram;
    testkit::Fakes fakes;
    std::vector<uint8_t> rom;
    uint32_t previous = 0;
    bool task_failed = false;

    Driver() : rdram(testkit::rdram()) {
        testkit::reset_runtime_state();
        n64os::reset_rsp_for_tests();
        n64os::set_rsp_microcode_lookup(&audio_lookup);
        for (const auto& f : dedara::registered_functions()) dedara::register_function_address(f.vram, f.func);
        testkit::CseqTrack t;
        t.delta(0);
        for (uint32_t k = 0; k < kChordVoices; ++k) {
            t.note(0, static_cast<uint8_t>(48 + k), 100, 1000000);
            if (k + 1 < kChordVoices) t.delta(0);
        }
        t.delta(1000000).end();
        rom = testkit::AudioCartridge::build({t}, 96, true).rom;
        testkit::AudioCartridge::plant_resident_data(rdram);
        // Cartridge reads copy at once; the OS calls of the start-up do nothing.
        auto copy = [this](uint8_t* r, uint32_t from, uint32_t to, uint32_t n) {
            for (uint32_t i = 0; i < n; ++i) dedara::sb(r, R(to + i), from + i < rom.size() ? rom[from + i] : 0);
        };
        fakes.add(0x80000740u, [copy](uint8_t* r, DedaraContext* ctx) {
            copy(r, static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2));
        });
        fakes.add(0x80002F00u, [copy](uint8_t* r, DedaraContext* ctx) {
            copy(r, static_cast<uint32_t>(ctx->a3) & 0x0FFFFFFFu, dedara::lwu(r, ctx->sp + 0x10), dedara::lwu(r, ctx->sp + 0x14));
            ctx->v0 = 0;
        });
        fakes.add(0x80003010u, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = -1; });
        for (uint32_t f : {0x80002ED0u, 0x800027C0u, 0x80002910u, kSoundPlayerInit, kAiSetNextBuffer}) fakes.add(f);
        fakes.add(kAiSetFrequency, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = ctx->a0; });
        fakes.add(kAiGetLength, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 384; });  // 96 samples queued
        // The scheduler's audio queue: the task runs at once on the task runner.
        fakes.add(0x80003910u, [this](uint8_t* r, DedaraContext* ctx) {
            n64os::OSTask task{};
            uint32_t* words = reinterpret_cast<uint32_t*>(&task);
            for (uint32_t i = 0; i < 16; ++i) words[i] = dedara::lwu(r, ctx->a1 + 0x18 + 4 * i);
            task_failed |= !n64os::rspRunTask(r, task);
            ctx->v0 = 0;
        });
        call(rdram, audio_init, {});
        call(rdram, music_play, {});
        for (int i = 0; i < 8; ++i) frame();  // the chord sounds
    }
    ~Driver() {
        n64os::reset_rsp_for_tests();
        testkit::reset_runtime_state();
    }
    void frame() {
        const uint32_t record = dedara::lwu(rdram, R(kOutputRecords + 4 * (dedara::lwu(rdram, R(kAudioFrameCounter)) % 3)));
        if (call(rdram, audio_frame, {record, previous}) != 0) previous = record;
    }
    uint32_t voices_in_use() const {
        uint32_t n = 0;
        for (uint32_t v = dedara::lwu(rdram, R(kGameSynthDriver + kDriverAllocatedVoices)); v != 0 && n < 64;
             v = dedara::lwu(rdram, R(v)))
            ++n;
        return n;
    }
};

void BM_AudioDriverFrame(benchmark::State& state) {
    Driver d;
    const uint32_t voices = d.voices_in_use();
    for (auto _ : state) {
        d.frame();
        benchmark::ClobberMemory();
    }
    if (d.task_failed) state.SkipWithError("an audio task failed");
    const double seconds = 368.0 / kOutputRate;
    state.counters["realtime_x"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["voices"] = voices;
}
BENCHMARK(BM_AudioDriverFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
