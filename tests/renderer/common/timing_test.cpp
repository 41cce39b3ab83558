#include "prism/common/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "prism/common/elapsed_timer.h"

namespace {

constexpr int64_t kMs = 1'000'000;

// A steady clock that moves only when told: platform sleeps move it by their scripted
// lengths (else by what they asked), and once the script is used up every clock read moves
// it by `spinStep` (1 ns), so a spin ends.
class FakeTime final : public Prism::TimeSource {
public:
    int64_t now = 1'000 * kMs;
    int64_t spinStep = 1;
    std::vector<int64_t> script;  // nanoseconds slept by the platform sleeps, in order
    std::vector<int64_t> requests;  // milliseconds asked of the platform sleep

    int64_t steadyNanoseconds() override {
        const int64_t t = now;
        if (requests.size() >= script.size()) now += spinStep;
        return t;
    }
    void sleepMilliseconds(int64_t ms) override {
        const std::size_t i = requests.size();
        requests.push_back(ms);
        now += i < script.size() ? script[i] : ms * kMs;
    }
};

class TimingTest : public testing::Test {
protected:
    void SetUp() override {
        Prism::setTimeSource(&clock_);
        Prism::preciseWaitStatistics() = {};
    }
    void TearDown() override { Prism::setTimeSource(nullptr); }

    FakeTime clock_;
};

TEST_F(TimingTest, EndAddsWholeMicroseconds) {
    clock_.spinStep = 0;
    const struct {
        int64_t ns;
        int64_t micros;
        double ms;
    } rows[] = {{999, 0, 0.0}, {1'000, 1, 0.001}, {1'999, 1, 0.001}, {2'500'000, 2'500, 2.5}, {0, 0, 0.0}};
    for (const auto& row : rows) {
        Prism::ProfilingTimer timer(120);
        timer.start();
        EXPECT_EQ(timer.startTime, clock_.now);
        clock_.now += row.ns;
        EXPECT_EQ(timer.end(), row.micros) << row.ns;
        EXPECT_DOUBLE_EQ(timer.accumulated, row.ms) << row.ns;
        EXPECT_EQ(timer.startTime, 0);
    }

    // Ends add up until cleared; a log keeps the sum.
    Prism::ProfilingTimer timer(4);
    for (int i = 0; i < 3; ++i) {
        timer.start();
        clock_.now += 1'999;
        timer.end();
    }
    EXPECT_DOUBLE_EQ(timer.accumulated, 0.003);
    timer.log();
    EXPECT_DOUBLE_EQ(timer.history[0], 0.003);
    EXPECT_DOUBLE_EQ(timer.accumulated, 0.003);
    timer.clear();
    EXPECT_EQ(timer.accumulated, 0.0);
}

TEST_F(TimingTest, HistoryRingWraps) {
    Prism::ProfilingTimer timer(120);
    ASSERT_EQ(timer.size(), 120u);
    EXPECT_EQ(timer.index(), 0u);
    for (int i = 0; i < 120; ++i) timer.logValue(i + 1.0);
    EXPECT_EQ(timer.index(), 0u);
    EXPECT_DOUBLE_EQ(timer.average(), 60.5);
    timer.logValue(500.0);  // the 121st sample
    EXPECT_EQ(timer.data()[0], 500.0);
    EXPECT_EQ(timer.data()[1], 2.0);
    EXPECT_EQ(timer.index(), 1u);

    Prism::ProfilingTimer one(1);
    one.logValue(1.0);
    one.logValue(2.0);
    EXPECT_EQ(one.index(), 0u);
    EXPECT_EQ(one.history[0], 2.0);

    // A timer without history keeps no samples and does not fault.
    Prism::ProfilingTimer none(0);
    none.logValue(1.0);
    none.log();
    none.logAndRestart();
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.index(), 0u);
    EXPECT_TRUE(std::isnan(none.average()));
}

TEST_F(TimingTest, LogAndRestartRecordsTheTimeBetweenCalls) {
    clock_.spinStep = 0;
    Prism::ProfilingTimer timer(120);
    timer.accumulated = 5.0;  // dropped by the first call, which starts the timer
    timer.logAndRestart();
    EXPECT_EQ(timer.history[0], 0.0);
    EXPECT_EQ(timer.startTime, clock_.now);
    clock_.now += 16'700'999;
    timer.logAndRestart();
    EXPECT_DOUBLE_EQ(timer.history[1], 16.7);
    EXPECT_EQ(timer.index(), 2u);
    // Time accumulated between events is added once, then cleared.
    timer.accumulated = 1.5;
    clock_.now += 2 * kMs;
    timer.logAndRestart();
    EXPECT_DOUBLE_EQ(timer.history[2], 3.5);
    EXPECT_EQ(timer.accumulated, 0.0);
}

TEST_F(TimingTest, ElapsedTimerTruncatesToMicroseconds) {
    clock_.spinStep = 0;
    const struct {
        int64_t ns;
        int64_t micros;
    } rows[] = {{0, 0}, {999, 0}, {1'999, 1}, {2'500'000, 2'500}};
    for (const auto& row : rows) {
        Prism::ElapsedTimer timer;
        clock_.now += row.ns;
        EXPECT_EQ(timer.elapsedMicroseconds(), row.micros) << row.ns;
    }
}

TEST_F(TimingTest, StandardSleepAsksWholeMillisecondsUntilTheDeadline) {
    clock_.spinStep = 0;
    const struct {
        const char* name;
        int64_t start;
        int64_t request;
        std::vector<int64_t> slept;  // scripted platform sleeps (ns)
        std::vector<int64_t> asked;  // expected requests (ms)
    } rows[] = {
        {"100 us is one millisecond", 1'000 * kMs, 100'000, {}, {1}},
        {"1 ns is one millisecond", 1'000 * kMs, 1, {}, {1}},
        {"exact milliseconds", 1'000 * kMs, 2 * kMs, {}, {2}},
        {"nothing below 1 ns", 1'000 * kMs, 0, {}, {}},
        {"nothing for negative", 1'000 * kMs, -5, {}, {}},
        {"early wakes sleep the rest", 1'000 * kMs, kMs, {400'000, 400'000, 400'000}, {1, 1, 1}},
        {"a day at most per sleep", 1'000 * kMs, 100'000'000 * kMs, {}, {86'400'000, 13'600'000}},
        {"deadline saturates", std::numeric_limits<int64_t>::max() - 10 * kMs, 1'000 * kMs, {}, {10}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clock_.now = row.start;
        clock_.script = row.slept;
        clock_.requests.clear();
        Prism::standardSleep(row.request);
        EXPECT_EQ(clock_.requests, row.asked);
    }
}

// Welford's statistics started from their initial values equal the mean and the sample
// variance of the observations with one extra sample of 0.1 ms.
Prism::PreciseWaitStatistics model(const std::vector<double>& observedMs) {
    if (observedMs.empty()) return {};
    std::vector<double> samples = {0.0001};
    for (double ms : observedMs) samples.push_back(ms / 1000.0);
    double mean = 0.0;
    for (double s : samples) mean += s;
    mean /= static_cast<double>(samples.size());
    double squares = 0.0;
    for (double s : samples) squares += (s - mean) * (s - mean);
    Prism::PreciseWaitStatistics m;
    m.count = samples.size();
    m.mean = mean;
    m.m2 = squares;
    m.estimate = mean + 2.0 * std::sqrt(squares / static_cast<double>(samples.size() - 1));
    return m;
}

TEST_F(TimingTest, PreciseWaitLearnsTheSleepLength) {
    const struct {
        const char* name;
        int64_t ahead;                // deadline minus now (ns)
        std::vector<int64_t> sleeps;  // platform sleeps taken (ns)
        std::vector<double> learned;  // the observations that enter the statistics (ms)
    } rows[] = {
        // Remaining after each sleep: 3.0 ms (estimate 1.82), 1.9 (1.835), 0.95 (1.71): stop.
        {"three sleeps then spin", 4 * kMs, {1'000'000, 1'100'000, 950'000}, {1.0, 1.1, 0.95}},
        // A sleep of 2 ms or more shortens the wait but stays out of the statistics.
        {"oversleep of 2 ms", 5 * kMs, {1'000'000, 2'000'000, 1'000'000}, {1.0, 1.0}},
        {"oversleep of 3 ms", 6 * kMs, {1'000'000, 3'000'000, 1'000'000}, {1.0, 1.0}},
        // Each short sleep asks for 0.1 ms: one that lasts exactly that is one observation.
        {"sleeps of exactly 0.1 ms", 250'000, {100'000, 100'000}, {0.1, 0.1}},
        {"0.05 ms ahead only spins", 50'000, {}, {}},
        {"0.1 ms ahead, the first estimate, only spins", 100'000, {}, {}},
        {"deadline now only spins", 0, {}, {}},
        {"deadline past returns at once", -1, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Prism::preciseWaitStatistics() = {};
        clock_.script = row.sleeps;
        clock_.requests.clear();
        const int64_t deadline = clock_.now + row.ahead;
        Prism::preciseWaitUntil(deadline);
        EXPECT_EQ(clock_.requests, std::vector<int64_t>(row.sleeps.size(), 1));
        if (row.ahead >= 0) {
            EXPECT_GE(clock_.now, deadline);
        }
        const Prism::PreciseWaitStatistics expected = model(row.learned);
        const Prism::PreciseWaitStatistics& s = Prism::preciseWaitStatistics();
        EXPECT_EQ(s.count, expected.count);
        // The clock reads after the last sleep add a few nanoseconds to its observation.
        EXPECT_NEAR(s.mean, expected.mean, 1e-9);
        EXPECT_NEAR(s.m2, expected.m2, 1e-11);
        EXPECT_NEAR(s.estimate, expected.estimate, 1e-8);
    }
}

TEST_F(TimingTest, PreciseWaitStatisticsBelongToTheirThread) {
    Prism::preciseWaitStatistics().count = 42;
    uint64_t other = 0;
    std::thread t([&] { other = Prism::preciseWaitStatistics().count; });
    t.join();
    EXPECT_EQ(other, 1u);
    EXPECT_EQ(Prism::preciseWaitStatistics().count, 42u);
}

}  // namespace
