/*
 * Provides the renderer's clock, sleeps, precise waits and a profiling timer. Time is read through
 * one replaceable TimeSource, so the waits and the timer follow whichever source setTimeSource
 * installed. preciseWaitUntil sleeps in short steps through standardSleep while enough time is
 * left, then spins to the deadline, using per-thread statistics of how long such sleeps take.
 */
#include "prism/common/timing.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

namespace Prism {

namespace {

class SystemTimeSource final : public TimeSource {
public:
    int64_t steadyNanoseconds() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sleepMilliseconds(int64_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

SystemTimeSource g_systemTimeSource;
// The pointer is atomic so that the source can be swapped while other threads read it; the release
// store pairs with the acquire load in timeSource.
std::atomic<TimeSource*> g_timeSource{&g_systemTimeSource};

TimeSource& timeSource() { return *g_timeSource.load(std::memory_order_acquire); }

constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr int64_t kLongestPlatformSleepMs = 86'400'000;
constexpr int64_t kShortSleepNs = 100'000;
constexpr double kLongestObservedSleep = 0.002;

}  // namespace

// Null brings back the system source. The source is not owned, so it must outlive its use.
void setTimeSource(TimeSource* source) {
    g_timeSource.store(source ? source : &g_systemTimeSource, std::memory_order_release);
}

int64_t steadyClockNanoseconds() { return timeSource().steadyNanoseconds(); }

// Sleeps at least the given time, looping because one platform sleep may be capped or end early.
// Zero or less returns at once.
void standardSleep(int64_t nanoseconds) {
    TimeSource& clock = timeSource();
    const int64_t now = clock.steadyNanoseconds();
    int64_t deadline = now;
    if (nanoseconds >= 1) {
        // Compared by subtraction because now + nanoseconds could overflow; a too distant deadline
        // becomes the largest value.
        deadline = nanoseconds > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max()
                                                                            : now + nanoseconds;
    }
    for (;;) {
        const int64_t t = clock.steadyNanoseconds();
        if (t >= deadline) return;
        const int64_t left = deadline - t;
        // Rounds up to whole milliseconds: 1,500,000 ns gives 2 ms, and the 100,000 ns steps of
        // preciseWaitUntil give 1 ms.
        const int64_t ms = left / kNanosecondsPerMillisecond + (left % kNanosecondsPerMillisecond != 0 ? 1 : 0);
        clock.sleepMilliseconds(ms > kLongestPlatformSleepMs ? kLongestPlatformSleepMs : ms);
    }
}

ProfilingTimer::ProfilingTimer(uint32_t count) {
    if (count > 0) history.assign(count, 0.0);
}

void ProfilingTimer::start() { startTime = steadyClockNanoseconds(); }

int64_t ProfilingTimer::end() {
    // Whole microseconds only: 1,234,567 ns returns 1234 and adds 1.234 ms to accumulated.
    const int64_t micros = (steadyClockNanoseconds() - startTime) / 1000;
    accumulated += static_cast<double>(micros) / 1000.0;
    startTime = 0;
    return micros;
}

void ProfilingTimer::record(double milliseconds) {
    // A timer built without history keeps no samples.
    if (history.empty()) return;
    history[cursor] = milliseconds;
    // The history is a ring: with 4 samples, cursor 3 wraps to 0 and the oldest sample is
    // overwritten next.
    uint32_t next = cursor + 1;
    if (next >= history.size()) next %= static_cast<uint32_t>(history.size());
    cursor = next;
}

void ProfilingTimer::log() { record(accumulated); }

void ProfilingTimer::logValue(double milliseconds) { record(milliseconds); }

void ProfilingTimer::logAndRestart() {
    // A startTime of 0 means not running, so the first call only measures from here.
    if (startTime == 0) {
        accumulated = 0.0;
        startTime = steadyClockNanoseconds();
    }
    const int64_t now = steadyClockNanoseconds();
    const double sample = static_cast<double>((now - startTime) / 1000) / 1000.0 + accumulated;
    startTime = 0;
    record(sample);
    accumulated = 0.0;
    startTime = steadyClockNanoseconds();
}

double ProfilingTimer::average() const {
    const double sum = std::accumulate(history.begin(), history.end(), 0.0);
    return sum / static_cast<double>(history.size());
}

PreciseWaitStatistics& preciseWaitStatistics() {
    thread_local PreciseWaitStatistics statistics;
    return statistics;
}

void preciseWaitUntil(int64_t deadline) {
    TimeSource& clock = timeSource();
    const int64_t now = clock.steadyNanoseconds();
    if (deadline < now) return;
    PreciseWaitStatistics& s = preciseWaitStatistics();
    // The unsigned subtraction keeps a large gap from overflowing.
    double remaining = static_cast<double>(static_cast<uint64_t>(deadline) - static_cast<uint64_t>(now)) / 1e9;
    int64_t start = clock.steadyNanoseconds();
    while (remaining > s.estimate) {
        standardSleep(kShortSleepNs);
        const int64_t t = clock.steadyNanoseconds();
        const double observed = static_cast<double>(t - start) / 1e9;
        remaining -= observed;
        start = t;
        // Oversleeps of 2 ms or more stay out of the statistics.
        if (observed < kLongestObservedSleep) {
            ++s.count;
            const double delta = observed - s.mean;
            // Running mean and squared deviations, so no samples are stored; the estimate is the
            // mean plus two standard deviations.
            s.mean += delta / static_cast<double>(s.count);
            s.m2 += delta * (observed - s.mean);
            s.estimate = s.mean + 2.0 * std::sqrt(s.m2 / static_cast<double>(s.count - 1));
        }
    }
    // Spins through the last stretch, where another sleep could overshoot.
    while (clock.steadyNanoseconds() < deadline) {
    }
}

}  // namespace Prism
