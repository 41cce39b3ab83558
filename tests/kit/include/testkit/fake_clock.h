#pragma once
// A steady clock that moves only when the test (or a sleep it allows) moves it, for
// pacing and timer tests without wall-clock assertions.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "n64os/timers.h"

namespace testkit {

class FakeClock final : public n64os::Clock {
public:
    explicit FakeClock(int64_t start_ns = 1'000'000'000);

    int64_t now_ns() override;
    // A sleep with a sleep allowance moves the clock to the sleep's end (plus the wake
    // delay) at once; without one it waits until the clock has been advanced past its end.
    void sleep_ms(int64_t ms) override;
    // Polls the semaphore in short real waits until it is signalled or the clock passes
    // the timeout.
    bool wait(moodycamel::LightweightSemaphore& sem, int64_t timeout_us) override;
    // Moves the clock by the yield step.
    void yield() override;

    void advance_ns(int64_t ns);
    void advance_us(int64_t us) { advance_ns(us * 1000); }
    void advance_ms(int64_t ms) { advance_ns(ms * 1'000'000); }

    // Lets the next `n` sleeps move the clock themselves; -1 lets every sleep do so.
    void allow_sleeps(int64_t n);
    // Extra nanoseconds a sleep oversleeps, by its index (0 = the first sleep).
    using WakeDelay = std::function<int64_t(uint64_t index)>;
    void set_wake_delay(WakeDelay delay);
    void set_yield_step_ns(int64_t ns) { yield_step_.store(ns); }
    // Sleeps taken so far.
    uint64_t sleeps() const;
    // The timeout (microseconds, -1 for none) of every wait begun so far, in order.
    std::vector<int64_t> wait_timeouts() const;
    // Returns once a thread waiting on this clock has found its semaphore empty twice
    // after the call: everything signalled before the call has been taken. False after
    // a generous limit.
    bool settle();
    // Every sleep and wait returns at once from now on (teardown).
    void release();

private:
    std::atomic<int64_t> now_;
    std::atomic<int64_t> yield_step_{0};
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int64_t allowance_ = 0;
    uint64_t sleeps_ = 0;
    std::vector<int64_t> wait_timeouts_;
    WakeDelay delay_;
    std::atomic<bool> released_{false};
    std::atomic<uint64_t> empty_polls_{0};
};

// Installs a fake clock as the OS layer's clock (time origin = its start) for a scope.
class ScopedClock {
public:
    explicit ScopedClock(n64os::Clock& clock) { n64os::set_clock(&clock); }
    ~ScopedClock() { n64os::set_clock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace testkit
