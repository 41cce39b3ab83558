// Costs of the OS layer's queues: send/receive round trips between two game threads, a
// send and a receive that find room and a message (no hand-over), and the latency from a
// host message to a game thread running while the game is idle.
#include <benchmark/benchmark.h>

#include <chrono>

#include "n64os/messages.h"
#include "n64os/threads.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

constexpr uint32_t kBlock = n64os::kMesgBlock;
constexpr int kRoundTripsPerBatch = 1000;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A fresh RDRAM and OS layer for one benchmark run, ended with its game threads.
struct OsSession {
    OsSession() {
        testkit::reset_runtime_state();
        testkit::reset_os_layer();
        testkit::TestRuntime::install();
        threads = std::make_unique<testkit::GameThreads>(testkit::rdram());
    }
    ~OsSession() {
        threads->end_all();
        threads.reset();
        testkit::reset_os_layer();
        testkit::reset_runtime_state();
    }
    std::unique_ptr<testkit::GameThreads> threads;
};

// Thread A sends to B and waits for B's answer: two hand-overs per round trip.
void BM_SendReceiveRoundTrip(benchmark::State& state) {
    OsSession session;
    testkit::GameThreads& gt = *session.threads;
    const uint32_t start = gt.create_queue(1);
    const uint32_t to_a = gt.create_queue(1);
    const uint32_t to_b = gt.create_queue(1);
    moodycamel::LightweightSemaphore batch_done;
    const uint32_t b = gt.create(3, 10, [=](uint8_t* rdram, DedaraContext*) {
        for (;;) {
            n64os::mesg_recv(rdram, to_b, 0, kBlock);
            n64os::mesg_send(rdram, to_a, 0, kBlock);
        }
    });
    const uint32_t a = gt.create(2, 10, [=, &batch_done](uint8_t* rdram, DedaraContext*) {
        n64os::thread_start(rdram, b);
        for (;;) {
            n64os::mesg_recv(rdram, start, 0, kBlock);
            for (int i = 0; i < kRoundTripsPerBatch; ++i) {
                n64os::mesg_send(rdram, to_b, static_cast<uint32_t>(i), kBlock);
                n64os::mesg_recv(rdram, to_a, 0, kBlock);
            }
            batch_done.signal();
        }
    });
    gt.boot({a});
    for (auto _ : state) {
        n64os::mesg_send(gt.rdram(), start, 0, kBlock);  // a host message: the idle loop wakes A
        batch_done.wait();
    }
    state.SetItemsProcessed(state.iterations() * kRoundTripsPerBatch);
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRoundTripsPerBatch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendReceiveRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// A send to a queue with room and the receive that takes the message back, each after the
// drain of host messages that every queue operation starts with: the queue operations' own
// cost, without a hand-over or a wake-up.
void BM_SendReceiveWithoutHandOver(benchmark::State& state) {
    OsSession session;
    testkit::GameThreads& gt = *session.threads;
    uint8_t* rdram = gt.rdram();
    const uint32_t q = gt.create_queue(8);
    const uint32_t out = gt.alloc(4);
    uint32_t msg = 0;
    for (auto _ : state) {
        n64os::drain_host_messages(rdram);
        n64os::mesg_send_core(rdram, q, ++msg, false, false);
        n64os::drain_host_messages(rdram);
        benchmark::DoNotOptimize(n64os::mesg_recv_core(rdram, q, out, false));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendReceiveWithoutHandOver);

// The game is idle (the idle loop sleeps); a host message makes a waiting thread run. The
// time from the post to the thread running is the iteration time.
void BM_IdleToRunLatency(benchmark::State& state) {
    OsSession session;
    testkit::GameThreads& gt = *session.threads;
    const uint32_t q = gt.create_queue(1);
    std::atomic<int64_t> ran_at{0};
    moodycamel::LightweightSemaphore ran;
    const uint32_t r = gt.create(2, 10, [=, &ran_at, &ran](uint8_t* rdram, DedaraContext*) {
        for (;;) {
            n64os::mesg_recv(rdram, q, 0, kBlock);
            ran_at.store(now_ns());
            ran.signal();
        }
    });
    gt.boot({r});
    for (auto _ : state) {
        while (!n64os::is_game_idle()) {
        }
        const int64_t posted = now_ns();
        n64os::post_host_message(q, 1, false, n64os::MessageSource::VI);
        ran.wait();
        state.SetIterationTime(static_cast<double>(ran_at.load() - posted) * 1e-9);
    }
}
BENCHMARK(BM_IdleToRunLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
