// Lateness of the renderer's precise wait for deadlines 4 ms ahead on the real clock: how far
// past the deadline it returns (median and 99th percentile, microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "prism/common/timing.h"

namespace {

void BM_PreciseWaitLateness4ms(benchmark::State& state) {
    constexpr int64_t kAhead = 4'000'000;
    std::vector<int64_t> lateness;
    lateness.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const int64_t deadline = Prism::steadyClockNanoseconds() + kAhead;
        Prism::preciseWaitUntil(deadline);
        lateness.push_back(Prism::steadyClockNanoseconds() - deadline);
    }
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double q) {
        return static_cast<double>(lateness[static_cast<std::size_t>(q * static_cast<double>(lateness.size() - 1))]);
    };
    state.counters["late_median_us"] = at(0.5) / 1000.0;
    state.counters["late_p99_us"] = at(0.99) / 1000.0;
    state.counters["late_max_us"] = static_cast<double>(lateness.back()) / 1000.0;
    state.counters["sleep_estimate_us"] = Prism::preciseWaitStatistics().estimate * 1e6;
}
BENCHMARK(BM_PreciseWaitLateness4ms)->Iterations(500)->Unit(benchmark::kMillisecond);

}  // namespace
