// VI pacing on this machine: the real VI Thread at speed 1 on the steady clock, 600
// retraces, and how late each one comes after its place on the timetable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "n64os/events.h"
#include "n64os/timers.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

constexpr std::size_t kRetraces = 600;

std::mutex g_mutex;
std::vector<int64_t> g_release_ns;  // since the time origin
std::atomic<std::size_t> g_releases{0};

void on_vi() {
    const int64_t t = n64os::time_since_start();
    {
        std::lock_guard lock(g_mutex);
        g_release_ns.push_back(t);
    }
    g_releases.fetch_add(1);
}

void BM_ViJitter(benchmark::State& state) {
    std::vector<double> deviations_us;
    std::size_t skipped = 0;
    for (auto _ : state) {
        testkit::reset_runtime_state();
        testkit::reset_os_layer();
        testkit::TestRuntime::install();
        testkit::FakeRenderer renderer;
        {
            std::lock_guard lock(g_mutex);
            g_release_ns.clear();
            g_release_ns.reserve(kRetraces + 16);
        }
        g_releases.store(0);
        n64os::set_clock(nullptr);  // the time origin is now
        n64os::set_events_callbacks(&on_vi, nullptr);
        n64os::events_startup(testkit::rdram(), n64os::WindowHandle{nullptr, 0xFFFFFFFFu});
        while (g_releases.load() < kRetraces + 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        testkit::TestRuntime::set_exit(true);
        testkit::TestRuntime::release_renderer();
        n64os::join_event_threads();

        std::lock_guard lock(g_mutex);
        // Retrace n belongs at floor(n x 1,000,000 / 60) microseconds; each release is
        // measured against the latest timetable slot it could stand for.
        int64_t last_slot = 0;
        for (std::size_t i = 1; i <= kRetraces; ++i) {
            const int64_t t = g_release_ns[i];
            const int64_t slot = t * 60 / 1'000'000'000;
            const int64_t due_ns = slot * 1'000'000 / 60 * 1000;
            deviations_us.push_back(static_cast<double>(t - due_ns) / 1000.0);
            if (slot > last_slot + 1) skipped += static_cast<std::size_t>(slot - last_slot - 1);
            last_slot = slot;
        }
        testkit::reset_os_layer();
    }
    std::sort(deviations_us.begin(), deviations_us.end());
    const double p99 = deviations_us[static_cast<std::size_t>(0.99 * static_cast<double>(deviations_us.size() - 1))];
    double mean = 0;
    for (double d : deviations_us) mean += d;
    mean /= static_cast<double>(deviations_us.size());
    state.counters["max_dev_us"] = deviations_us.back();
    state.counters["p99_dev_us"] = p99;
    state.counters["mean_dev_us"] = mean;
    state.counters["skipped_retraces"] = static_cast<double>(skipped);
}
BENCHMARK(BM_ViJitter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
