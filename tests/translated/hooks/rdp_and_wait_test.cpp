// The RDP-buffer hand-off and the busy-wait hook of `music_change`.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "hooks_fixture.h"

namespace {

namespace hooks = bmk::translated::hooks;
using hooks_test::recorded;

constexpr uint32_t kList = 0x80200000u;

class RdpBufferTest : public hooks_test::HooksTest {
protected:
    // Submits lists 0 .. count - 1 (each `size` bytes) and returns the log.
    std::string submit(uint32_t count, uint32_t size = 0x40) {
        testing::internal::CaptureStderr();
        for (uint32_t i = 0; i < count; ++i) {
            testkit::ContextBuilder ctx(rdram_);
            ctx.arg(0, kList).arg(2, 0).arg(3, size);
            ctx->v0 = -1;
            hooks::submit_rdp_buffer(rdram_, ctx);
            EXPECT_EQ(ctx->v0, 0);
        }
        return testing::internal::GetCapturedStderr();
    }
    static std::vector<std::string> lines(const std::string& log) {
        std::vector<std::string> out;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

TEST_F(RdpBufferTest, ListsGoToTheGfxThreadAndTheFirstEightAreLogged) {
    const std::string log = submit(200);
    const auto printed = lines(log);
    ASSERT_EQ(printed.size(), 8u);
    EXPECT_EQ(printed[0], "[bmk] osDpSetNextBuffer(80200000, 40)");
    ASSERT_EQ(recorded().rdp_lists.size(), 200u);
    EXPECT_EQ(recorded().rdp_lists[0], std::make_pair(0x00200000u, 0x00200040u));
}

// The list's address goes to the Gfx Thread as a physical one: the top three bits go, every
// other bit stays (the size and the logged address are left as given).
TEST_F(RdpBufferTest, TheListAddressLosesOnlyItsSegmentBits) {
    testing::internal::CaptureStderr();
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, 0xFFFFFFFFu).arg(3, 0x10);
    hooks::submit_rdp_buffer(rdram_, ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] osDpSetNextBuffer(FFFFFFFF, 10)\n");
    ASSERT_EQ(recorded().rdp_lists.size(), 1u);
    EXPECT_EQ(recorded().rdp_lists[0], std::make_pair(0x1FFFFFFFu, 0x2000000Fu));
}

TEST_F(RdpBufferTest, DumpEverySixtiethList) {
    recorded().switches["BMK_RDP_DUMP"] = "1";
    dedara::sw(rdram_, static_cast<int32_t>(kList), 0xE7000000u);
    dedara::sw(rdram_, static_cast<int32_t>(kList + 4), 0x00000001u);
    const auto printed = lines(submit(181, 8));
    ASSERT_EQ(printed.size(), 11u);  // lists 0-7, 60, 120, 180
    EXPECT_EQ(printed[0], "[bmk] osDpSetNextBuffer(80200000, 8): E7000000 00000001");
}

TEST_F(RdpBufferTest, DumpAWindowFromAChosenList) {
    recorded().switches["BMK_RDP_DUMP"] = "";
    recorded().switches["BMK_RDP_DUMP_FROM"] = "300";
    EXPECT_EQ(lines(submit(400, 4)).size(), 8u + 12u);  // lists 0-7 and 300-311
}

TEST_F(RdpBufferTest, ALongListShowsItsFirst1024Words) {
    recorded().switches["BMK_RDP_DUMP"] = "1";
    const auto printed = lines(submit(1, 0x2000));
    ASSERT_EQ(printed.size(), 1u);
    const std::string head = "[bmk] osDpSetNextBuffer(80200000, 2000):";
    ASSERT_EQ(printed[0].substr(0, head.size()), head);
    EXPECT_EQ(printed[0].size(), head.size() + 1024 * 9);
}

// Between tests the hooks go back to their start: the list count (so the first eight are
// logged again) and the collected FPU flags.
TEST_F(RdpBufferTest, ResetForTestsStartsTheCountsAndFlagsAgain) {
    EXPECT_EQ(lines(submit(10)).size(), 8u);
    hooks::fpu_sticky_flags.store(0x3Fu);
    hooks::reset_game_hooks_for_tests();
    EXPECT_EQ(hooks::fpu_sticky_flags.load(), 0u);
    EXPECT_EQ(lines(submit(10)).size(), 8u);
}

// The program never resets the list count: its first list is list 0, so with the dump on the
// list logged after the first eight is list 60. The test runs in a process of its own, in
// which no list was counted before.
class RdpBufferStartTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        hooks_test::install_fake_services();
    }
    void TearDown() override {
        hooks::reset_hook_services();
        hooks::reset_game_hooks_for_tests();
        RdramTest::TearDown();
    }
};

TEST_F(RdpBufferStartTest, TheProcessCountsListsFromZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    recorded().switches["BMK_RDP_DUMP"] = "1";
    EXPECT_EXIT(
        {
            testing::internal::CaptureStderr();
            for (uint32_t k = 0; k <= 60; ++k) {
                testkit::ContextBuilder ctx(rdram_);
                ctx.arg(0, kList + 0x100 * k).arg(3, 0);
                hooks::submit_rdp_buffer(rdram_, ctx);
            }
            std::istringstream log(testing::internal::GetCapturedStderr());
            std::string line;
            for (int n = 0; n < 9 && std::getline(log, line); ++n) {
            }
            std::fprintf(stderr, "ninth line: %s\n", line.c_str());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "ninth line: \\[bmk\\] osDpSetNextBuffer\\(80203C00, 0\\):\n");
}

TEST_F(RdpBufferTest, DeviceBusyCheckAnswersNotBusy) {
    testkit::ContextBuilder ctx(rdram_);
    ctx->v0 = 1;
    hooks::clear_v0(rdram_, ctx);
    EXPECT_EQ(ctx->v0, 0);
}

class IdleLoopHookTest : public hooks_test::HooksTest {};

TEST_F(IdleLoopHookTest, DeliversAMessageAndLetsOthersRun) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr((saved & ~0x3Fu) | 0x4);  // only divide-by-zero seen on this thread
    hooks::fpu_sticky_flags.store(0);
    testkit::ContextBuilder ctx(rdram_);
    hooks::idle_loop_hook(rdram_, ctx);
    _mm_setcsr(saved);
    EXPECT_EQ(recorded().host_message_waits, std::vector<uint32_t>{1});
    EXPECT_EQ(recorded().preemption_checks, 1);
    // Just that flag: none of the other five, nor the control bits above them.
    EXPECT_EQ(hooks::fpu_sticky_flags.load(), 0x4u);
}

TEST_F(IdleLoopHookTest, CollectsEachOfTheSixExceptionFlags) {
    const unsigned saved = _mm_getcsr();
    for (unsigned bit = 0; bit < 6; ++bit) {
        _mm_setcsr((saved & ~0x3Fu) | (1u << bit));
        hooks::fpu_sticky_flags.store(0);
        testkit::ContextBuilder ctx(rdram_);
        hooks::idle_loop_hook(rdram_, ctx);
        const unsigned got = hooks::fpu_sticky_flags.load();
        _mm_setcsr(saved);
        EXPECT_EQ(got, 1u << bit) << "flag " << bit;
    }
    // The flags add up: all six, and what was collected before stays.
    _mm_setcsr(saved | 0x3Fu);
    hooks::fpu_sticky_flags.store(0x100u);
    testkit::ContextBuilder ctx(rdram_);
    hooks::idle_loop_hook(rdram_, ctx);
    const unsigned got = hooks::fpu_sticky_flags.load();
    _mm_setcsr(saved);
    EXPECT_EQ(got, 0x13Fu);
}

TEST_F(IdleLoopHookTest, NeverReturnsOnceTheRuntimeExits) {
    recorded().exit = true;
    testkit::ContextBuilder ctx(rdram_);
    EXPECT_THROW(hooks::idle_loop_hook(rdram_, ctx), hooks_test::Parked);
    EXPECT_EQ(recorded().preemption_checks, 0);
}

}  // namespace
