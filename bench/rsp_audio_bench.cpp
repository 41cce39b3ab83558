// The audio microcode on a fight-like frame (368 samples at 22050 Hz, 16 voices, buses,
// a four-line effect with a pole filter), run through the task runner; the real-time
// factor is seconds of sound per second of running.
#include <benchmark/benchmark.h>

#include "n64os/rsp.h"
#include "rsp/audio_microcode.h"
#include "testkit/audio_frame.h"
#include "testkit/rdram_fixture.h"

namespace {

constexpr double kOutputRate = 22050.0;

n64os::RspMicrocodeFn audio_lookup(const n64os::OSTask&) { return &bmk::rsp::aspMain; }

void BM_AudioFrame(benchmark::State& state) {
    testkit::reset_runtime_state();
    n64os::reset_rsp_for_tests();
    n64os::set_rsp_microcode_lookup(&audio_lookup);
    uint8_t* rdram = testkit::rdram();
    const n64os::OSTask task = testkit::plant_fight_audio_frame(rdram);
    for (auto _ : state) {
        if (!n64os::rspRunTask(rdram, task)) {
            state.SkipWithError("the audio task failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    const double seconds = testkit::AudioFrameLayout::kSamplesPerFrame / kOutputRate;
    state.counters["realtime_x"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["list_bytes"] = task.data_size;
    n64os::reset_rsp_for_tests();
    testkit::reset_runtime_state();
}
BENCHMARK(BM_AudioFrame)->Unit(benchmark::kMicrosecond);

// The same frame with one kind of voice command kept (ADPCM decode 1, envelope mix 3,
// resample 5) and the other two turned into no-ops; 0 keeps none of them. Shows where the
// frame's time goes.
void BM_AudioFrameOneVoiceCommand(benchmark::State& state) {
    testkit::reset_runtime_state();
    n64os::reset_rsp_for_tests();
    n64os::set_rsp_microcode_lookup(&audio_lookup);
    uint8_t* rdram = testkit::rdram();
    const n64os::OSTask task = testkit::plant_fight_audio_frame(rdram);
    const auto kept = static_cast<uint32_t>(state.range(0));
    for (uint32_t at = 0; at < task.data_size; at += 8) {
        const auto address = static_cast<int32_t>(0x80000000u + testkit::AudioFrameLayout::kList + at);
        const uint32_t op = dedara::lbu(rdram, address);
        if ((op == 1 || op == 3 || op == 5) && op != kept) dedara::sb(rdram, address, 0);
    }
    for (auto _ : state) {
        if (!n64os::rspRunTask(rdram, task)) {
            state.SkipWithError("the audio task failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    n64os::reset_rsp_for_tests();
    testkit::reset_runtime_state();
}
BENCHMARK(BM_AudioFrameOneVoiceCommand)->ArgName("opcode")->Arg(0)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace
