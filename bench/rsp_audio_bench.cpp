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

}  // namespace
