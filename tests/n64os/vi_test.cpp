// The VI state, its save-state block and the VI Thread's pacing, registers and messages,
// on a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/rsp.h"
#include "n64os/threads.h"
#include "n64os/timers.h"
#include "n64os/vi.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

using n64os::kMesgBlock;
using testkit::Journal;

int64_t sx(uint32_t a) { return static_cast<int32_t>(a); }

uint32_t le32(const n64os::EventsBlock& b, std::size_t offset) {
    return static_cast<uint32_t>(b[offset]) | (static_cast<uint32_t>(b[offset + 1]) << 8) |
           (static_cast<uint32_t>(b[offset + 2]) << 16) | (static_cast<uint32_t>(b[offset + 3]) << 24);
}
void put_le32(n64os::EventsBlock& b, std::size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// What the per-VI callback saw: the time and the count at each call.
struct ViLog {
    std::mutex mutex;
    std::vector<int64_t> times;
    std::vector<uint64_t> counts;
    std::atomic<std::size_t> calls{0};
};
ViLog* g_vi_log = nullptr;
// A clock the callback sets back by `g_set_back_ns` at its call number `g_set_back_at`.
testkit::FakeClock* g_set_back_clock = nullptr;
std::size_t g_set_back_at = 0;
int64_t g_set_back_ns = 0;
void record_vi() {
    {
        std::lock_guard lock(g_vi_log->mutex);
        g_vi_log->times.push_back(n64os::time_since_start());
        g_vi_log->counts.push_back(n64os::get_cpu_count());
    }
    const std::size_t n = g_vi_log->calls.load() + 1;
    if (g_set_back_clock && n == g_set_back_at) g_set_back_clock->advance_ns(-g_set_back_ns);
    g_vi_log->calls.fetch_add(1);
}

class ViTest : public testkit::EventThreadTest {
protected:
    void SetUp() override {
        EventThreadTest::SetUp();
        g_vi_log = &vi_log_;
        g_set_back_clock = nullptr;
        n64os::set_events_callbacks(&record_vi, nullptr);
    }
    // The 7 words of VI state record r in the events block.
    std::vector<uint32_t> record_words(int r) {
        n64os::EventsBlock b;
        n64os::get_events_state(rdram_, b);
        std::vector<uint32_t> out;
        for (int i = 0; i < 7; ++i) out.push_back(le32(b, 0x28 + 0x1C * r + 4 * i));
        return out;
    }
    uint32_t next_control() { return record_words(1)[5]; }  // the current index is 0 until a retrace
    // A VI mode record in RDRAM.
    uint32_t mode(uint32_t control, uint32_t h_start) {
        const uint32_t address = threads().alloc(sizeof(n64os::ViModeRecord));
        auto* m = reinterpret_cast<n64os::ViModeRecord*>(dedara::rdram_ptr(rdram_, sx(address)));
        *m = n64os::kDefaultViMode;
        m->control = control;
        m->h_start = h_start;
        m->width = 0x280;
        m->field[0].origin = 0x500;
        m->field[0].v_start = 0x00230203;
        m->field[1].origin = 0xA00;
        return address;
    }
    bool wait_vi_calls(std::size_t n) {
        return testkit::eventually([&] { return vi_log_.calls.load() >= n; });
    }
    std::vector<int64_t> vi_times() {
        std::lock_guard lock(vi_log_.mutex);
        return vi_log_.times;
    }
    std::vector<uint64_t> vi_counts() {
        std::lock_guard lock(vi_log_.mutex);
        return vi_log_.counts;
    }
    // The game started at speed 2 on a clock that steps `yield_step_ns` a yield, its one
    // thread parked on a message that never comes, so that the game is idle.
    testkit::FakeClock& start_idle_game(int64_t yield_step_ns) {
        n64os::set_speed_multiplier(2);
        testkit::TestRuntime::set_game_started(true);
        testkit::FakeClock& clock = fake_clock();
        clock.set_yield_step_ns(yield_step_ns);
        clock.allow_sleeps(-1);
        const uint32_t q = threads().create_queue(1);
        const uint32_t t = threads().create(2, 10, [=](uint8_t* rdram, DedaraContext*) {
            n64os::mesg_recv(rdram, q, 0, kMesgBlock);
        });
        threads().boot({t});
        EXPECT_TRUE(testkit::eventually([] { return n64os::is_game_idle(); }));
        return clock;
    }
    ViLog vi_log_;
};

TEST_F(ViTest, ReplacementsChangeTheNextRecord) {
    const uint32_t m = mode(0x3216, 0x11112222);
    n64os::vi_set_event(rdram_, 0x80123450u, 77, 3);
    n64os::vi_swap_buffer(rdram_, 0x80380000u);
    n64os::vi_black(1);
    EXPECT_EQ(record_words(1), (std::vector<uint32_t>{0, 0x80380000u, 0x80123450u, 77, 0x20, 0, 3}));
    EXPECT_EQ(n64os::vi_get_next_framebuffer(), 0x80380000u);
    EXPECT_EQ(n64os::vi_get_current_framebuffer(), 0u);
    n64os::vi_set_mode(rdram_, m);  // takes the mode's control word and clears black
    EXPECT_EQ(record_words(1), (std::vector<uint32_t>{m, 0x80380000u, 0x80123450u, 77, 0, 0x3216, 3}));
    n64os::vi_black(0);
    EXPECT_EQ(record_words(1)[4], 0u);
    EXPECT_EQ(record_words(0), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 1}));  // the current record is untouched
}

// Setting a mode clears the black feature (0x20) and 0x40 of the next record, no other.
TEST_F(ViTest, SettingAModeClearsOnlyTwoFeatureBits) {
    n64os::EventsBlock block{};
    put_le32(block, 0x28 + 0x1C + 0x10, 0xFFFFFFFFu);  // record 1, the next one: every feature
    n64os::set_events_state(rdram_, block);
    n64os::vi_set_mode(rdram_, mode(0x3216, 0));
    EXPECT_EQ(record_words(1)[4], 0xFFFFFF9Fu);
}

struct FeatureCase {
    uint32_t mode_control;
    uint32_t flags;
    uint32_t control_after;
};

class SpecialFeaturesTest : public ViTest, public testing::WithParamInterface<FeatureCase> {};

TEST_P(SpecialFeaturesTest, FlagsChangeTheControlWord) {
    n64os::vi_set_mode(rdram_, mode(GetParam().mode_control, 0));
    n64os::vi_set_special_features(GetParam().flags);
    EXPECT_EQ(next_control(), GetParam().control_after);
}

// 0x3216 has 0x4 and 0x10 set and 0x8 clear; 0x3209 the other way round, with bit 0 set
// besides: each flag is met on a word where it changes something and on one where it
// leaves it be.
INSTANTIATE_TEST_SUITE_P(Flags, SpecialFeaturesTest,
                         testing::Values(FeatureCase{0x3216, 0x01, 0x321E}, FeatureCase{0x3216, 0x02, 0x3216},
                                         FeatureCase{0x3216, 0x04, 0x3216}, FeatureCase{0x3216, 0x08, 0x3212},
                                         FeatureCase{0x3216, 0x10, 0x3216}, FeatureCase{0x3216, 0x20, 0x3206},
                                         FeatureCase{0x3216, 0x40, 0x13016}, FeatureCase{0x3216, 0x80, 0x3216},
                                         FeatureCase{0x3216, 0x09, 0x321A}, FeatureCase{0x3209, 0x00, 0x3209},
                                         FeatureCase{0x3209, 0x01, 0x3209}, FeatureCase{0x3209, 0x02, 0x3201},
                                         FeatureCase{0x3209, 0x04, 0x320D}, FeatureCase{0x3209, 0x08, 0x3209},
                                         FeatureCase{0x3209, 0x10, 0x3219}, FeatureCase{0x3209, 0x20, 0x3209},
                                         FeatureCase{0x3209, 0x40, 0x13009}),
                         [](const testing::TestParamInfo<FeatureCase>& info) {
                             char name[24];
                             std::snprintf(name, sizeof name, "mode%04Xflags%02X", info.param.mode_control,
                                           info.param.flags);
                             return std::string(name);
                         });

TEST_F(ViTest, AntiAliasBitsComeBackFromTheMode) {
    n64os::vi_set_mode(rdram_, mode(0x3316, 0));
    n64os::vi_set_special_features(0x40);
    EXPECT_EQ(next_control(), 0x13016u);
    n64os::vi_set_special_features(0x80);
    EXPECT_EQ(next_control(), 0x3316u);
}

TEST_F(ViTest, EventsBlockRoundTrips) {
    n64os::set_event_mesg(rdram_, n64os::kEventSp, 0x80100010u, 1);
    n64os::set_event_mesg(rdram_, n64os::kEventSi, 0x80100020u, 2);
    n64os::set_event_mesg(rdram_, n64os::kEventAi, 0x80100030u, 3);
    n64os::set_event_mesg(rdram_, n64os::kEventDp, 0x80100040u, 4);
    n64os::set_event_mesg(rdram_, 7, 0x80100050u, 5);  // not an event kind: ignored
    const uint32_t m = mode(0x3216, 0);
    n64os::vi_set_mode(rdram_, m);
    n64os::vi_set_event(rdram_, 0x80100060u, 6, 2);

    n64os::EventsBlock saved;
    n64os::get_events_state(rdram_, saved);
    EXPECT_EQ(le32(saved, 0x00), 0x80100010u);  // SP, DP, AI, SI
    EXPECT_EQ(le32(saved, 0x04), 0x80100040u);
    EXPECT_EQ(le32(saved, 0x08), 0x80100030u);
    EXPECT_EQ(le32(saved, 0x0C), 0x80100020u);
    EXPECT_EQ(le32(saved, 0x10), 1u);
    EXPECT_EQ(le32(saved, 0x1C), 2u);
    EXPECT_EQ(le32(saved, 0x28), 0u);  // record 0 has no mode
    EXPECT_EQ(le32(saved, 0x44), m);

    n64os::reset_messages_for_tests();
    n64os::reset_vi_for_tests();
    n64os::set_events_state(rdram_, saved);
    n64os::EventsBlock again;
    n64os::get_events_state(rdram_, again);
    EXPECT_EQ(again, saved);

    put_le32(saved, 0x20, 3);  // only the low bit of the current index counts
    put_le32(saved, 0x28, 1);  // the default mode
    n64os::set_events_state(rdram_, saved);
    n64os::get_events_state(rdram_, again);
    EXPECT_EQ(le32(again, 0x20), 1u);
    EXPECT_EQ(le32(again, 0x28), 1u);
    EXPECT_EQ(n64os::vi_get_current_framebuffer(), le32(saved, 0x44 + 4));

    // Every word of the block comes back where it was: the pairs, the index, the field and
    // each field of both records (modes the default one and none).
    n64os::EventsBlock every{};
    for (std::size_t at = 0; at < 0x60; at += 4) put_le32(every, at, 0x11110000u + static_cast<uint32_t>(at));
    put_le32(every, 0x20, 1);
    put_le32(every, 0x28, 1);
    put_le32(every, 0x44, 0);
    n64os::reset_messages_for_tests();
    n64os::reset_vi_for_tests();
    n64os::set_events_state(rdram_, every);
    n64os::get_events_state(rdram_, again);
    EXPECT_EQ(again, every);
}

// A state file is outside input: a mode address whose record does not lie in the console's
// RAM is taken as no mode (the default mode is used at the next retrace).
TEST_F(ViTest, EventsBlockModeOutsideRamIsNoMode) {
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0x80000000u, 0x80000000u},  // the first byte of RAM
        {0x807FFFB0u, 0x807FFFB0u},  // the last record that fits
        {0x807FFFD0u, 0},            // would run past the end of RAM
        {0x80800000u, 0},
        {0x7FFFFFF0u, 0},
        {0xFFFFFFF0u, 0},
        {0x80001002u, 0},  // not word aligned
    };
    for (const auto& [stored, expected] : cases) {
        n64os::EventsBlock block{};
        put_le32(block, 0x28, stored);
        n64os::set_events_state(rdram_, block);
        n64os::EventsBlock out;
        n64os::get_events_state(rdram_, out);
        EXPECT_EQ(le32(out, 0x28), expected) << std::hex << stored;
    }
}

// Before the game starts the VI Thread shows two dummy framebuffers in turn, in the
// default mode, and posts no message.
TEST_F(ViTest, DummyFramesAlternateBeforeTheGameStarts) {
    testkit::FakeClock& clock = fake_clock();
    n64os::set_event_mesg(rdram_, n64os::kEventAi, threads().create_queue(4), 1);
    ASSERT_EQ(start_events(), "");
    // One retrace at a time, each drawn before the next.
    for (std::size_t n = 1; n <= 4; ++n) {
        ASSERT_TRUE(renderer().wait_for("update_screen", n));
        if (n < 4) clock.allow_sleeps(1);
    }
    ASSERT_TRUE(wait_vi_calls(4));
    std::vector<uint32_t> dummies, origins;
    for (const auto& c : renderer().calls()) {
        if (c.op == "dummy_workload") dummies.push_back(c.a);
        if (c.op == "update_screen") {
            origins.push_back(c.vi.origin);
            EXPECT_EQ(c.vi.status, 0x311Eu);
            EXPECT_EQ(c.vi.width, 0x140u);
            EXPECT_EQ(c.vi.h_start, 0x006C02ECu);
            EXPECT_EQ(c.vi.v_start, 0x002501FFu);
            EXPECT_EQ(c.vi.y_scale, 0x400u);
            EXPECT_EQ(c.vi.v_current, 0u);
        }
    }
    EXPECT_EQ(dummies, (std::vector<uint32_t>{0x80700000u, 0x80725800u, 0x80700000u, 0x80725800u}));
    EXPECT_EQ(origins, (std::vector<uint32_t>{0x700280u, 0x725A80u, 0x700280u, 0x725A80u}));
    EXPECT_TRUE(n64os::no_host_messages_pending());
}

// At speed 1 retrace n is released at floor(n x 1,000,000 / 60) microseconds, slept in
// whole milliseconds: retrace 60 comes exactly one second after the time origin.
TEST_F(ViTest, RealTimeRetracesFollowTheTimetable) {
    testkit::FakeClock& clock = fake_clock();
    clock.allow_sleeps(60);
    ASSERT_EQ(start_events(), "");
    ASSERT_TRUE(wait_vi_calls(61));
    const std::vector<int64_t> t = vi_times();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[60], 1'000'000'000);
    for (std::size_t n = 1; n <= 60; ++n) {
        EXPECT_EQ(t[n], (static_cast<int64_t>(n) * 1'000'000 / 60 + 999) / 1000 * 1'000'000) << n;
    }
}

// A retrace whose time lies 2 s or more ahead of the clock (a clock set back) is released
// at once. The third retrace comes at 34 ms; the clock is then set back so that the
// fourth, due at 50 ms, lies exactly 2 s ahead.
TEST_F(ViTest, ARetraceTwoSecondsAheadOfTheClockComesAtOnce) {
    testkit::FakeClock& clock = fake_clock();
    g_set_back_clock = &clock;
    g_set_back_at = 3;
    g_set_back_ns = 1'984'000'000;
    clock.allow_sleeps(-1);
    ASSERT_EQ(start_events(), "");
    ASSERT_TRUE(wait_vi_calls(5));
    clock.allow_sleeps(0);
    const std::vector<int64_t> t = vi_times();
    EXPECT_EQ(t[2], 34'000'000);
    EXPECT_EQ(t[3], 34'000'000 - 1'984'000'000);
    // The count starts again from the clock: the next retrace is less than 2 s ahead and
    // is waited for, in whole milliseconds.
    EXPECT_EQ(t[4], 17'000'000);
}

// A thread that wakes 100 ms late releases one retrace at once and goes on with the count
// the clock gives; the missed retraces are skipped, not released in a burst.
TEST_F(ViTest, ALateWakeSkipsTheMissedRetraces) {
    testkit::FakeClock& clock = fake_clock();
    clock.set_wake_delay([](uint64_t index) -> int64_t { return index == 3 ? 100'000'000 : 0; });
    clock.allow_sleeps(6);
    ASSERT_EQ(start_events(), "");
    ASSERT_TRUE(wait_vi_calls(7));
    const std::vector<int64_t> t = vi_times();
    // 0, 17, 34, 50 ms; the fourth sleep ends at 67 + 100 ms; then on the timetable again.
    EXPECT_EQ(t, (std::vector<int64_t>{0, 17'000'000, 34'000'000, 50'000'000, 167'000'000, 184'000'000,
                                        200'000'000}));
}

// In lockstep (S = 2) each retrace comes one period after the previous one and the count
// advances by exactly one retrace's worth.
TEST_F(ViTest, LockstepRetracesAnchorTheCount) {
    n64os::set_speed_multiplier(2);
    testkit::FakeClock& clock = fake_clock();
    clock.allow_sleeps(-1);
    ASSERT_EQ(start_events(), "");
    ASSERT_TRUE(wait_vi_calls(120));
    clock.allow_sleeps(0);
    const std::vector<int64_t> t = vi_times();
    const std::vector<uint64_t> counts = vi_counts();
    for (std::size_t n = 0; n < 120; ++n) {
        EXPECT_EQ(counts[n], (n + 1) * n64os::kCountsPerVi) << n;
        const int64_t due = static_cast<int64_t>(n) * 8333 * 1000;
        EXPECT_GE(t[n], due) << n;
        EXPECT_LT(t[n], due + 1'000'000) << n;  // slept in whole milliseconds
    }
}

// With the game started, a lockstep retrace waits for the game to be idle; a game that
// never goes idle gets its retrace after 2 s with a message.
TEST_F(ViTest, LockstepWaitsForAnIdleGame) {
    testkit::FakeClock& clock = start_idle_game(50'000);
    ASSERT_FALSE(HasFailure());
    testing::internal::CaptureStderr();
    ASSERT_EQ(start_events(), "");
    ASSERT_TRUE(wait_vi_calls(3));
    clock.allow_sleeps(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Each retrace waited until the game had been idle for more than 200 microseconds.
    const std::vector<int64_t> times = vi_times();
    EXPECT_GT(times[0], 200'000);
}

TEST_F(ViTest, LockstepGivesUpOnABusyGameAfterTwoSeconds) {
    n64os::set_speed_multiplier(2);
    testkit::TestRuntime::set_game_started(true);  // but no idle loop ever waits
    testkit::FakeClock& clock = fake_clock();
    clock.set_yield_step_ns(100'000);
    clock.allow_sleeps(-1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(start_events(), "");
    ASSERT_TRUE(wait_vi_calls(2));
    testkit::TestRuntime::set_exit(true);
    testkit::TestRuntime::release_renderer();
    n64os::join_event_threads();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1),
              "[n64os] lockstep: VI 0 sent after 2 s without the game going idle (gfx 0, sp 0, idle 0)\n");
    EXPECT_GT(vi_times()[0], 2'000'000'000);
}

// An idle game with an audio task still on the RSP is not idle enough: the retrace waits
// for the task (here past the 2 s limit).
TEST_F(ViTest, LockstepWaitsForTheRspTaskOfAnIdleGame) {
    static std::atomic<bool> release;
    release = false;
    n64os::set_rsp_callbacks({&n64os::rspInitTables, &n64os::rspRunTask});
    n64os::set_rsp_microcode_lookup([](const n64os::OSTask&) -> n64os::RspMicrocodeFn {
        return [](uint8_t*, uint32_t) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return n64os::kRspExitNormal;
        };
    });
    start_idle_game(100'000);
    ASSERT_FALSE(HasFailure());
    const uint32_t task = threads().alloc(sizeof(n64os::OSTask));
    reinterpret_cast<n64os::OSTask*>(dedara::rdram_ptr(rdram_, sx(task)))->type = 2;  // audio
    n64os::submit_sp_task(rdram_, task);  // taken by the SP Task Thread once it starts

    testing::internal::CaptureStderr();
    ASSERT_EQ(start_events(), "");
    ASSERT_TRUE(wait_vi_calls(1));
    release = true;
    testkit::TestRuntime::set_exit(true);
    testkit::TestRuntime::release_renderer();
    n64os::join_event_threads();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1),
              "[n64os] lockstep: VI 0 sent after 2 s without the game going idle (gfx 0, sp 1, idle 1)\n");
    EXPECT_GT(vi_times()[0], 2'000'000'000);
}

// From the game's start every retrace posts the AI message and every retrace-count-th one
// the VI message; a paused game gets screen updates only.
TEST_F(ViTest, ViAndAiMessagesFollowTheRetraceCount) {
    testkit::TestRuntime::set_game_started(true);
    testkit::FakeClock& clock = fake_clock();
    Journal& log = journal();
    const uint32_t q = threads().create_queue(8);
    const uint32_t out = threads().alloc(4);
    n64os::vi_set_event(rdram_, q, 'V', 2);
    n64os::set_event_mesg(rdram_, n64os::kEventAi, q, 'A');
    const uint32_t game = threads().create(2, 10, [=, &log](uint8_t* rdram, DedaraContext*) {
        for (;;) {
            n64os::mesg_recv(rdram, q, out, kMesgBlock);
            log.add(std::string(1, static_cast<char>(dedara::lwu(rdram, sx(out)))));
        }
    });
    threads().boot({game});
    ASSERT_EQ(start_events(), "");  // retrace 1 at once: the counter starts at 1
    // One retrace at a time, each drawn before the next.
    std::size_t screens = 1;
    auto retrace = [&](std::size_t vi_calls, std::size_t messages) {
        ASSERT_TRUE(renderer().wait_for("update_screen", screens));
        clock.allow_sleeps(1);
        ++screens;
        ASSERT_TRUE(wait_vi_calls(vi_calls));
        ASSERT_TRUE(log.wait_for_size(messages));
    };
    ASSERT_TRUE(log.wait_for_size(2));
    retrace(2, 3);
    retrace(3, 5);

    ASSERT_TRUE(renderer().wait_for("update_screen", 3));
    n64os::set_game_paused(true);
    clock.allow_sleeps(1);
    ++screens;
    ASSERT_TRUE(renderer().wait_for("update_screen", 4));
    // The paused pass is over once the thread sleeps towards the next retrace.
    ASSERT_TRUE(testkit::eventually([&] { return clock.sleeps() >= 4; }));
    n64os::set_game_paused(false);
    retrace(4, 6);  // the counter did not move while paused

    n64os::vi_set_event(rdram_, q, 'V', 1);  // the count of the record current when it runs out
    retrace(5, 8);
    retrace(6, 10);
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"V", "A", "A", "V", "A", "A", "V", "A", "V", "A"}));
    EXPECT_EQ(vi_log_.calls.load(), 6u);
}

// The VI message is sent, not jammed: it goes behind a message already waiting in its queue.
TEST_F(ViTest, TheViMessageGoesBehindTheMessagesAlreadyWaiting) {
    testkit::TestRuntime::set_game_started(true);
    fake_clock();  // held still: only the first retrace comes
    Journal& log = journal();
    const uint32_t q = threads().create_queue(8);
    const uint32_t go = threads().create_queue(1);
    const uint32_t out = threads().alloc(4);
    n64os::vi_set_event(rdram_, q, 'V', 1);
    const uint32_t game = threads().create(2, 10, [=, &log](uint8_t* rdram, DedaraContext*) {
        n64os::mesg_send(rdram, q, 'X', kMesgBlock);
        log.add("sent");
        n64os::mesg_recv(rdram, go, 0, kMesgBlock);
        for (;;) {
            n64os::mesg_recv(rdram, q, out, kMesgBlock);
            log.add(std::string(1, static_cast<char>(dedara::lwu(rdram, sx(out)))));
        }
    });
    threads().boot({game});
    ASSERT_TRUE(log.wait_for_size(1));
    const n64os::HostMessageCounts before = n64os::host_message_counts();
    ASSERT_EQ(start_events(), "");  // retrace 1 at once: its VI message
    // Stored once handled: the game, waiting on the other queue, has not taken anything.
    ASSERT_TRUE(testkit::eventually([&] {
        const n64os::HostMessageCounts now = n64os::host_message_counts();
        return now.handled > before.handled && now.handled == now.posted;
    }));
    n64os::post_host_message(go, 0, false, n64os::MessageSource::SI);
    ASSERT_TRUE(log.wait_for_size(3));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"sent", "X", "V"}));
}

// The registers of a retrace come from the game's mode, framebuffer and features.
TEST_F(ViTest, RegistersFollowTheGamesSettings) {
    testkit::TestRuntime::set_game_started(true);
    testkit::FakeClock& clock = fake_clock();
    const uint32_t m = mode(0x3216, 0x11112222);
    n64os::vi_set_mode(rdram_, m);
    n64os::vi_swap_buffer(rdram_, 0xA0380000u);
    n64os::vi_black(1);
    ASSERT_EQ(start_events(), "");
    ASSERT_TRUE(renderer().wait_for("update_screen", 1));
    n64os::ViRegisters r{};
    for (const auto& c : renderer().calls()) {
        if (c.op == "update_screen") r = c.vi;
    }
    EXPECT_EQ(r.status, 0x3216u);
    EXPECT_EQ(r.origin, 0x380000u + 0x500u);  // physical framebuffer plus the field's origin
    EXPECT_EQ(r.width, 0x280u);
    EXPECT_EQ(r.h_start, 0u);  // black
    EXPECT_EQ(r.v_start, 0x00230203u);
    EXPECT_EQ(n64os::vi_get_current_framebuffer(), 0xA0380000u);
    EXPECT_EQ(renderer().count("dummy_workload"), 0u);

    n64os::vi_set_mode(rdram_, m);  // a mode clears black
    n64os::vi_swap_buffer(rdram_, 0x00123000u);  // not a KSEG address: taken as it is
    clock.allow_sleeps(1);
    ASSERT_TRUE(renderer().wait_for("update_screen", 2));
    for (const auto& c : renderer().calls()) {
        if (c.op == "update_screen") r = c.vi;
    }
    EXPECT_EQ(r.h_start, 0x11112222u);
    EXPECT_EQ(r.origin, 0x123000u + 0x500u);

    // 0x80000000-0xBFFFFFFF lose their top three bits; the addresses either side of that
    // range are taken as they are.
    const struct {
        uint32_t framebuffer, origin;
    } rows[] = {{0x7FFFFFF0u, 0x7FFFFFF0u + 0x500u},
                {0x80000000u, 0x500u},
                {0xBFFFFFFFu, 0x1FFFFFFFu + 0x500u},
                {0xC0000000u, 0xC0000500u}};
    std::size_t screens = 2;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.framebuffer);
        n64os::vi_swap_buffer(rdram_, row.framebuffer);
        clock.allow_sleeps(1);
        ASSERT_TRUE(renderer().wait_for("update_screen", ++screens));
        for (const auto& c : renderer().calls()) {
            if (c.op == "update_screen") r = c.vi;
        }
        EXPECT_EQ(r.origin, row.origin);
    }
    // After each screen update the Gfx Thread asks the renderer for its display refresh
    // rate, then its resolution scale.
    ASSERT_TRUE(testkit::eventually([&] { return renderer().count("resolution_scale") == screens; }));
    const std::vector<std::string> ops = renderer().ops(true);
    std::vector<std::string> after;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] != "update_screen") continue;
        after.push_back(i + 2 < ops.size() ? ops[i + 1] + ", " + ops[i + 2] : "the end");
    }
    EXPECT_EQ(after, std::vector<std::string>(screens, "display_refresh_rate, resolution_scale"));
}

// A renderer slower than the retraces: while the Gfx Thread is held in a screen update, the
// retraces go on, but only one screen update and one dummy workload wait for it, carrying
// the newest retrace's values; the backlog does not grow ahead of the game's lists.
TEST_F(ViTest, ASlowRendererSkipsRetracesInsteadOfQueueingThem) {
    testkit::FakeClock& clock = fake_clock();
    renderer().hold_screen_updates();
    ASSERT_EQ(start_events(), "");
    clock.allow_sleeps(30);
    ASSERT_TRUE(wait_vi_calls(31));
    // The game starts and shows its framebuffer at the next retrace.
    testkit::TestRuntime::set_game_started(true);
    n64os::vi_swap_buffer(rdram_, 0x80200000u);
    clock.allow_sleeps(1);
    ASSERT_TRUE(wait_vi_calls(32));
    renderer().release_screen_updates();

    const auto shows_game = [](const testkit::RendererCall& c) {
        return c.op == "update_screen" && (c.vi.origin >> 20) == 2u;
    };
    ASSERT_TRUE(testkit::eventually([&] {
        const auto calls = renderer().calls();
        return std::any_of(calls.begin(), calls.end(), shows_game);
    }));
    std::size_t screens = 0;
    std::size_t dummies = 0;
    bool game_seen = false;
    for (const auto& c : renderer().calls()) {
        if (c.op == "dummy_workload") ++dummies;
        if (c.op != "update_screen") continue;
        ++screens;
        EXPECT_FALSE(game_seen) << "a screen update after the newest retrace's";
        game_seen = shows_game(c);
    }
    // A few, not one per retrace.
    EXPECT_LE(screens, 3u);
    EXPECT_LE(dummies, 2u);
    EXPECT_GE(dummies, 1u);
}

}  // namespace
