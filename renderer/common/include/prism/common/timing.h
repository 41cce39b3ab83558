#pragma once
// The steady clock all renderer timing uses, the profiling timer with its history ring and
// the precise wait that sleeps in short steps and spins for the rest.
#include <cstdint>
#include <vector>

namespace Prism {

// Where the steady clock and the platform sleep come from. The system's by default; tests
// install their own.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual int64_t steadyNanoseconds() = 0;
    virtual void sleepMilliseconds(int64_t milliseconds) = 0;
};

// Installs a time source for the whole process; null restores the system's.
// Only the tests call this: with a time source they drive themselves.
void setTimeSource(TimeSource* source);

// The steady (monotonic) clock in nanoseconds.
int64_t steadyClockNanoseconds();

// Sleeps at least `nanoseconds` by the steady clock, in whole platform milliseconds rounded
// up (at most a day per platform sleep). Nothing for values below 1.
void standardSleep(int64_t nanoseconds);

// A millisecond timer with a fixed-size history ring for the inspector's plots. Written by
// one thread; not synchronised.
class ProfilingTimer {
public:
    explicit ProfilingTimer(uint32_t count = 0);

    void clear() { accumulated = 0.0; }
    void start();
    // Adds the time since `start`, cut to whole microseconds, to `accumulated`; returns
    // those microseconds.
    int64_t end();
    // Records `accumulated` as the next sample.
    void log();
    void logValue(double milliseconds);
    // Records the time since the previous call (plus anything accumulated) and restarts.
    void logAndRestart();

    uint32_t index() const { return cursor; }
    uint32_t size() const { return static_cast<uint32_t>(history.size()); }
    const double* data() const { return history.data(); }
    double average() const;

    std::vector<double> history;
    uint32_t cursor = 0;
    double accumulated = 0.0;
    int64_t startTime = 0;

private:
    void record(double milliseconds);
};

// The learned length of a short sleep, one set per thread (seconds; Welford's running mean
// and squared deviations).
struct PreciseWaitStatistics {
    double estimate = 0.0001;
    double mean = 0.0001;
    double m2 = 0.0;
    uint64_t count = 1;
};

// This thread's statistics.
PreciseWaitStatistics& preciseWaitStatistics();

// Returns when the steady clock has reached `deadline` (nanoseconds): sleeps while the time
// left exceeds the learned sleep length and spins for the rest.
void preciseWaitUntil(int64_t deadline);

}  // namespace Prism
