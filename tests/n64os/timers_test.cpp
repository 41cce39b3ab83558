// The count register, the speed multiplier and the Timer Thread, on a fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "n64os/messages.h"
#include "n64os/threads.h"
#include "n64os/timers.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

using n64os::kCountsPerMs;
using n64os::kCountsPerVi;
using n64os::kMesgBlock;
using testkit::GameThreadTest;
using testkit::Journal;

class TimeTest : public GameThreadTest {};

TEST_F(TimeTest, RealTimeCountFollowsTheClock) {
    testkit::FakeClock& clock = fake_clock();
    EXPECT_EQ(n64os::get_cpu_count(), 0u);
    clock.advance_ms(1);
    EXPECT_EQ(n64os::get_cpu_count(), 46875u);
    clock.advance_ns(999'000'000);
    EXPECT_EQ(n64os::get_cpu_time(), 46'875'000u);
    clock.advance_ns(999);  // below a microsecond: no change
    EXPECT_EQ(n64os::get_cpu_count(), 46'875'000u);
    EXPECT_EQ(n64os::time_since_start(), 1'000'000'999);
    EXPECT_EQ(n64os::get_time_origin(), 1'000'000'000);
}

TEST_F(TimeTest, SpeedMultiplierScalesTheCountAndZeroMeansOne) {
    testkit::FakeClock& clock = fake_clock();
    n64os::set_speed_multiplier(0);
    EXPECT_EQ(n64os::get_speed_multiplier(), 1u);
    clock.advance_ms(2);
    EXPECT_EQ(n64os::get_cpu_count(), 2 * kCountsPerMs);
    n64os::set_speed_multiplier(3);  // lockstep: S times faster, capped below the next retrace
    EXPECT_EQ(n64os::get_cpu_count(), 6 * kCountsPerMs);
    clock.advance_ms(10);
    EXPECT_EQ(n64os::get_cpu_count(), kCountsPerVi - 1);
}

// With S = 2 the count stands at a multiple of 781250 at each retrace and never reaches the
// next one before the next retrace.
TEST_F(TimeTest, LockstepCountAdvancesOneRetraceAtATime) {
    testkit::FakeClock& clock = fake_clock();
    n64os::set_speed_multiplier(2);
    EXPECT_EQ(n64os::get_cpu_count(), 0u);
    clock.advance_ms(1);
    EXPECT_EQ(n64os::get_cpu_count(), 2 * kCountsPerMs);
    for (int vi = 1; vi <= 10; ++vi) {
        clock.advance_us(8333);
        n64os::record_vi_time();
    }
    EXPECT_EQ(n64os::get_cpu_count(), 7'812'500u);
    clock.advance_us(1);
    EXPECT_EQ(n64os::get_cpu_count(), 7'812'500u + 93u);  // 2 x 1000 ns x 46875 / 1e6
    clock.advance_ms(500);  // the game is slow: the count waits for the 11th retrace
    EXPECT_EQ(n64os::get_cpu_count(), 8'593'749u);
    n64os::record_vi_time();
    EXPECT_EQ(n64os::get_cpu_count(), 8'593'750u);
}

TEST_F(TimeTest, SleepUntilRoundsUpToWholeMilliseconds) {
    testkit::FakeClock& clock = fake_clock();
    clock.allow_sleeps(-1);
    n64os::sleep_until(n64os::get_time_origin() + 1'500'000);
    EXPECT_EQ(n64os::time_since_start(), 2'000'000);
    n64os::sleep_until(n64os::get_time_origin());  // in the past: no sleep
    EXPECT_EQ(clock.sleeps(), 1u);
    n64os::sleep_ms(3);
    EXPECT_EQ(n64os::time_since_start(), 5'000'000);
}

// Timers fired by the Timer Thread reach a receiving game thread, which notes each
// message with the count at which it got it (the clock stands still meanwhile).
class TimerTest : public GameThreadTest {
protected:
    void SetUp() override {
        GameThreadTest::SetUp();
        clock_ = &fake_clock();
        testkit::GameThreads& gt = threads();
        mq_ = gt.create_queue(8);
        out_ = gt.alloc(4);
        const uint32_t receiver = gt.create(2, 10, [this](uint8_t* rdram, DedaraContext*) {
            for (;;) {
                n64os::mesg_recv(rdram, mq_, out_, kMesgBlock);
                log_.add(std::to_string(dedara::lwu(rdram, static_cast<int32_t>(out_))) + "@" +
                         std::to_string(n64os::get_cpu_count()));
            }
        });
        gt.boot({receiver});
        n64os::start_timer_thread(rdram_);
    }
    uint32_t timer() { return threads().alloc(sizeof(n64os::N64Timer)); }
    // The Timer Thread's wait runs for a time measured from the clock it read before
    // waiting: the clock moves on only once the thread is in its wait, so the time it
    // waits for is the one it computed.
    void advance_ms(int64_t ms) {
        ASSERT_TRUE(clock_->settle());
        clock_->advance_ms(ms);
    }
    // Sets a timer and lets the Timer Thread take it in before the clock moves on.
    void set(uint32_t t, uint64_t countdown, uint64_t interval, uint32_t msg) {
        n64os::set_timer(rdram_, t, countdown, interval, mq_, msg);
        ASSERT_TRUE(clock_->settle());
    }
    // The Timer Thread re-arms a periodic timer's value while the test reads it.
    uint64_t value_of(uint32_t t) {
        return std::atomic_ref<uint64_t>(n64os::timer_record(rdram_, t)->value).load();
    }
    static std::string at(uint32_t msg, uint64_t count) { return std::to_string(msg) + "@" + std::to_string(count); }
    std::vector<std::string> wait_for(std::size_t n) {
        EXPECT_TRUE(log_.wait_for_size(n));
        return log_.entries();
    }
    // A periodic timer is re-armed after its message is posted: wait for it before the
    // clock moves on.
    bool rearmed(uint32_t t, uint64_t value) {
        return testkit::eventually([&] { return value_of(t) == value; });
    }

    testkit::FakeClock* clock_ = nullptr;
    uint32_t mq_ = 0;
    uint32_t out_ = 0;
    Journal log_;
};

TEST_F(TimerTest, SetTimerWritesTheRecord) {
    // Both values lie a millisecond or more ahead of the still clock: the Timer Thread
    // fires a timer due sooner at once and would re-arm it while the test reads it.
    advance_ms(3);
    const uint32_t t = timer();
    EXPECT_EQ(n64os::set_timer(rdram_, t, 0, 5 * kCountsPerMs + 500, mq_, 9), 0);
    const n64os::N64Timer* rec = n64os::timer_record(rdram_, t);
    EXPECT_EQ(value_of(t), 8 * kCountsPerMs + 500);
    EXPECT_EQ(rec->interval, 5 * kCountsPerMs + 500);
    EXPECT_EQ(rec->mq, mq_);
    EXPECT_EQ(rec->msg, 9u);
    n64os::set_timer(rdram_, t, 2 * kCountsPerMs + 100, 5 * kCountsPerMs + 500, mq_, 9);
    EXPECT_EQ(value_of(t), 5 * kCountsPerMs + 100);
}

TEST_F(TimerTest, OneShotFiresOnceAndPeriodicEveryInterval) {
    const uint32_t once = timer(), every = timer();
    set(once, 7 * kCountsPerMs, 0, 1);
    set(every, 0, 5 * kCountsPerMs, 2);  // countdown 0: first expiry one interval away
    advance_ms(5);
    EXPECT_EQ(wait_for(1), (std::vector<std::string>{at(2, 5 * kCountsPerMs)}));
    ASSERT_TRUE(rearmed(every, 10 * kCountsPerMs));  // from the count at which it fired
    advance_ms(2);
    EXPECT_EQ(wait_for(2).back(), at(1, 7 * kCountsPerMs));
    advance_ms(3);
    EXPECT_EQ(wait_for(3).back(), at(2, 10 * kCountsPerMs));
    ASSERT_TRUE(rearmed(every, 15 * kCountsPerMs));
    advance_ms(5);
    EXPECT_EQ(wait_for(4).back(), at(2, 15 * kCountsPerMs));
    ASSERT_TRUE(rearmed(every, 20 * kCountsPerMs));
    advance_ms(20);  // long past: one firing, then re-armed from now
    EXPECT_EQ(wait_for(5).back(), at(2, 35 * kCountsPerMs));
    ASSERT_TRUE(rearmed(every, 40 * kCountsPerMs));
    EXPECT_EQ(log_.size(), 5u);  // the one-shot timer never came again
}

// With nothing active the Timer Thread waits for an action without a timeout. A timer
// due in less than a millisecond is fired without a wait; one due in a millisecond or
// more waits its whole milliseconds, rounded down.
TEST_F(TimerTest, WaitsBlockWhileIdleAndLastTheExpirysWholeMilliseconds) {
    const uint32_t soon = timer(), later = timer();
    ASSERT_TRUE(clock_->settle());
    for (int64_t timeout : clock_->wait_timeouts()) EXPECT_EQ(timeout, -1);
    const std::size_t idle = clock_->wait_timeouts().size();
    ASSERT_GE(idle, 1u);

    set(soon, kCountsPerMs - 1, 0, 1);  // 999 us ahead of the still clock
    EXPECT_EQ(wait_for(1), (std::vector<std::string>{at(1, 0)}));
    ASSERT_TRUE(clock_->settle());
    set(later, 2 * kCountsPerMs + kCountsPerMs - 1, 0, 2);  // 2.999 ms ahead
    const std::vector<int64_t> timeouts = clock_->wait_timeouts();
    ASSERT_GT(timeouts.size(), idle);
    for (std::size_t i = idle; i + 1 < timeouts.size(); ++i) EXPECT_EQ(timeouts[i], -1) << i;
    EXPECT_EQ(timeouts.back(), 2000);
    advance_ms(2);
    EXPECT_EQ(wait_for(2).back(), at(2, 2 * kCountsPerMs));
}

TEST_F(TimerTest, EqualValuesFireInAddressOrderAndEarlierTimersFirst) {
    const uint32_t low = timer(), high = timer(), later = timer(), earlier = timer();
    set(high, 4 * kCountsPerMs, 0, 20);
    set(low, 4 * kCountsPerMs, 0, 10);
    set(later, 9 * kCountsPerMs, 0, 30);
    advance_ms(1);
    set(earlier, 5 * kCountsPerMs, 0, 40);  // expires at 6 ms, before `later`
    advance_ms(3);
    wait_for(2);
    advance_ms(2);
    wait_for(3);
    advance_ms(3);
    EXPECT_EQ(wait_for(4), (std::vector<std::string>{at(10, 4 * kCountsPerMs), at(20, 4 * kCountsPerMs),
                                                      at(40, 6 * kCountsPerMs), at(30, 9 * kCountsPerMs)}));
}

// Setting a timer again while it is active moves it: it fires at its new value only.
TEST_F(TimerTest, ReArmingAnActiveTimerMovesIt) {
    const uint32_t moved_in = timer(), moved_out = timer(), marker = timer();
    set(moved_in, 20 * kCountsPerMs, 0, 1);
    set(moved_out, 10 * kCountsPerMs, 0, 2);
    set(marker, 15 * kCountsPerMs, 0, 3);
    advance_ms(1);
    set(moved_in, 4 * kCountsPerMs, 0, 1);    // now due at 5 ms instead of 20 ms
    set(moved_out, 24 * kCountsPerMs, 0, 2);  // now due at 25 ms instead of 10 ms
    advance_ms(4);
    wait_for(1);
    advance_ms(10);
    wait_for(2);
    advance_ms(10);
    EXPECT_EQ(wait_for(3), (std::vector<std::string>{at(1, 5 * kCountsPerMs), at(3, 15 * kCountsPerMs),
                                                      at(2, 25 * kCountsPerMs)}));
    const uint32_t end_marker = timer();
    set(end_marker, kCountsPerMs, 0, 4);
    advance_ms(1);
    EXPECT_EQ(wait_for(4).back(), at(4, 26 * kCountsPerMs));  // nothing fired at 10 or 20 ms
}

// In lockstep the count moves by whole retraces; timers follow it.
TEST_F(TimerTest, LockstepTimersFollowTheRetraces) {
    n64os::set_speed_multiplier(2);
    auto retrace = [&] {
        clock_->advance_us(8333);  // one period at S = 2
        n64os::record_vi_time();
    };
    const uint32_t once = timer(), every = timer();
    set(once, 2 * kCountsPerVi, 0, 1);
    set(every, 0, kCountsPerVi, 2);
    retrace();
    EXPECT_EQ(wait_for(1), (std::vector<std::string>{at(2, kCountsPerVi)}));
    ASSERT_TRUE(rearmed(every, 2 * kCountsPerVi));
    retrace();
    wait_for(3);
    ASSERT_TRUE(rearmed(every, 3 * kCountsPerVi));
    retrace();
    EXPECT_EQ(wait_for(4), (std::vector<std::string>{at(2, kCountsPerVi), at(1, 2 * kCountsPerVi),
                                                      at(2, 2 * kCountsPerVi), at(2, 3 * kCountsPerVi)}));
}

// A slow game's retraces come later than the clock alone would put them: a timer fires
// when the count reaches its value, not when the clock passes the time that value would
// have at S counts per real count. Inside a retrace the count moves with the clock from
// that retrace on.
TEST_F(TimerTest, LockstepTimersWaitForTheCountNotTheClock) {
    n64os::set_speed_multiplier(2);
    const uint32_t every = timer(), half = timer();
    set(every, 0, kCountsPerVi, 2);
    advance_ms(20);  // more than two periods, and no retrace yet
    ASSERT_TRUE(clock_->settle());
    EXPECT_EQ(value_of(every), kCountsPerVi);  // not fired: the count stands below it
    EXPECT_EQ(log_.size(), 0u);
    n64os::record_vi_time();  // the retrace at 20 ms
    EXPECT_EQ(wait_for(1), (std::vector<std::string>{at(2, kCountsPerVi)}));
    ASSERT_TRUE(rearmed(every, 2 * kCountsPerVi));

    // Half a retrace on: 4.17 ms after the retrace at S = 2, 24.17 ms on the clock.
    set(half, kCountsPerVi / 2, 4 * kCountsPerVi, 1);
    advance_ms(3);
    ASSERT_TRUE(clock_->settle());
    EXPECT_EQ(value_of(half), kCountsPerVi + kCountsPerVi / 2);
    advance_ms(2);  // 5 ms after the retrace: 2 x 5 x 46875 counts into it
    const uint64_t fired = kCountsPerVi + 468'750;
    EXPECT_EQ(wait_for(2).back(), at(1, fired));
    ASSERT_TRUE(rearmed(half, fired + 4 * kCountsPerVi));
    ASSERT_TRUE(clock_->settle());
    EXPECT_EQ(value_of(every), 2 * kCountsPerVi);  // still waiting for the next retrace
    n64os::record_vi_time();
    EXPECT_EQ(wait_for(3), (std::vector<std::string>{at(2, kCountsPerVi), at(1, fired), at(2, 2 * kCountsPerVi)}));
}

}  // namespace
