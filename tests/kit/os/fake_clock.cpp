/*
 * Gives tests a clock whose time moves only through advance_ns, permitted sleeps and yield steps.
 * Sleepers block on cv_ until time, an allowance or release() lets them go, while semaphore waits
 * poll in real time and compare deadlines with the fake time.
 */
#include "testkit/fake_clock.h"

#include <chrono>
#include <thread>

namespace testkit {

FakeClock::FakeClock(int64_t start_ns) : now_(start_ns) {}

int64_t FakeClock::now_ns() { return now_.load(); }

void FakeClock::advance_ns(int64_t ns) {
    {
        // Changing the time under the lock keeps a sleeper from missing the notification between
        // its check and its wait.
        std::lock_guard lock(mutex_);
        now_.fetch_add(ns);
    }
    cv_.notify_all();
}

void FakeClock::sleep_ms(int64_t ms) {
    std::unique_lock lock(mutex_);
    const uint64_t index = sleeps_++;
    const int64_t end = now_.load() + ms * 1'000'000;
    cv_.wait(lock, [&] { return released_.load() || allowance_ != 0 || now_.load() >= end; });
    if (released_.load() || now_.load() >= end) return;
    // A negative allowance is never used up, so it permits any number of sleeps. A permitted sleep
    // moves time itself: 5 ms from 0 with an extra 1'000'000 ns ends at 6'000'000.
    if (allowance_ > 0) --allowance_;
    const int64_t extra = delay_ ? delay_(index) : 0;
    if (now_.load() < end + extra) now_.store(end + extra);
    lock.unlock();
    cv_.notify_all();
}

bool FakeClock::wait(moodycamel::LightweightSemaphore& sem, int64_t timeout_us) {
    {
        std::lock_guard lock(mutex_);
        wait_timeouts_.push_back(timeout_us);
    }
    const int64_t deadline = timeout_us < 0 ? 0 : now_.load() + timeout_us * 1000;
    for (;;) {
        if (sem.wait(200)) return true;
        empty_polls_.fetch_add(1);
        // A negative timeout ends only by a signal or release(). The last tryWait catches a signal
        // that came after the poll.
        if (released_.load() || (timeout_us >= 0 && now_.load() >= deadline)) return sem.tryWait();
    }
}

void FakeClock::yield() {
    if (const int64_t step = yield_step_.load()) advance_ns(step);
    std::this_thread::yield();
}

void FakeClock::allow_sleeps(int64_t n) {
    {
        std::lock_guard lock(mutex_);
        allowance_ = n;
    }
    cv_.notify_all();
}

void FakeClock::set_wake_delay(WakeDelay delay) {
    std::lock_guard lock(mutex_);
    delay_ = std::move(delay);
}

uint64_t FakeClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

std::vector<int64_t> FakeClock::wait_timeouts() const {
    std::lock_guard lock(mutex_);
    return wait_timeouts_;
}

bool FakeClock::settle() {
    const uint64_t start = empty_polls_.load();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The first poll counted may have begun before this call, so two are required.
    while (empty_polls_.load() < start + 2) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

void FakeClock::release() {
    {
        std::lock_guard lock(mutex_);
        released_.store(true);
    }
    cv_.notify_all();
}

}  // namespace testkit
