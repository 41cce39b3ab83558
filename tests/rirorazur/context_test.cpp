// Register record, Status, results and the fatal paths of translated code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dedara/game.h"
#include "dedara/resume.h"
#include "dedara/sections.h"
#include "testkit/testkit.h"

namespace {

using testkit::RdramTest;

class ContextTest : public RdramTest {};

TEST_F(ContextTest, FreshRecordPointsOddFloatsAtHighHalfOfF0) {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx.odd_float_base) - reinterpret_cast<uint8_t*>(&ctx), 260);
    EXPECT_EQ(ctx.status, 0u);
    EXPECT_EQ(ctx.fr_mode, 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(ctx.gpr[i], 0);
}

TEST_F(ContextTest, StatusWriteMovesOddFloatsAndReportsOtherBitsOnce) {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    auto base_pos = [&] { return reinterpret_cast<uint8_t*>(ctx.odd_float_base) - reinterpret_cast<uint8_t*>(&ctx); };

    testing::internal::CaptureStdout();
    dedara::cop0_status_write(&ctx, 0x04000000u);  // FR only: silent
    EXPECT_EQ(base_pos(), 264);
    EXPECT_EQ(ctx.fr_mode, 1);
    dedara::cop0_status_write(&ctx, 0);
    EXPECT_EQ(base_pos(), 260);
    EXPECT_EQ(ctx.fr_mode, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    dedara::cop0_status_write(&ctx, 0x04000001u);  // FR and bit 0
    dedara::cop0_status_write(&ctx, 0x04000F01u);  // later changes say nothing
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ignoring status register bits changed: 0x00000001\n");
    EXPECT_EQ(ctx.status, 0x04000F01u);
    EXPECT_EQ(base_pos(), 264);
}

TEST_F(ContextTest, OnlyBit26MovesTheOddFloats) {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    auto base_pos = [&] { return reinterpret_cast<uint8_t*>(ctx.odd_float_base) - reinterpret_cast<uint8_t*>(&ctx); };
    testing::internal::CaptureStdout();  // the note on other bits, if this run has not printed it yet
    for (int bit = 0; bit < 32; ++bit) {
        if (bit == 26) continue;
        const uint32_t other = 1u << bit;
        dedara::cop0_status_write(&ctx, other);
        EXPECT_EQ(ctx.fr_mode, 0) << bit;
        EXPECT_EQ(base_pos(), 260) << bit;
        dedara::cop0_status_write(&ctx, other | 0x04000000u);
        EXPECT_EQ(ctx.fr_mode, 1) << bit;
        EXPECT_EQ(base_pos(), 264) << bit;
        // FR off with the other bit kept: back to the high half of the even slot.
        dedara::cop0_status_write(&ctx, other);
        EXPECT_EQ(ctx.fr_mode, 0) << bit;
        EXPECT_EQ(base_pos(), 260) << bit;
        EXPECT_EQ(ctx.status, other) << bit;
        dedara::cop0_status_write(&ctx, 0);
    }
    testing::internal::GetCapturedStdout();
}

// A write that leaves FR as it was stores the Status word and touches no other byte of the
// record, whatever the odd-float pointer and the mode byte hold.
TEST_F(ContextTest, AWriteThatKeepsFrStoresOnlyTheStatusWord) {
    struct Case {
        uint32_t before, after;
    };
    const Case cases[] = {{0, 0}, {0, 0x00000001u}, {0x04000000u, 0x04000000u}, {0x04000000u, 0x24000001u}};
    testing::internal::CaptureStdout();  // the note on other bits, if this run has not printed it yet
    for (const Case& c : cases) {
        DedaraContext ctx;
        std::memset(static_cast<void*>(&ctx), 0xA5, sizeof ctx);
        ctx.status = c.before;
        unsigned char expected[sizeof ctx];
        std::memcpy(expected, &ctx, sizeof ctx);
        std::memcpy(expected + 536, &c.after, 4);  // the Status word's place in the record
        dedara::cop0_status_write(&ctx, c.after);
        EXPECT_EQ(std::memcmp(&ctx, expected, sizeof ctx), 0) << std::hex << c.before << " -> " << c.after;
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(ContextTest, StatusReadSignExtends) {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    ctx.status = 0x80000000u;
    EXPECT_EQ(static_cast<uint64_t>(dedara::cop0_status_read(&ctx)), 0xFFFFFFFF80000000ull);
}

TEST_F(ContextTest, OddSinglesFollowTheFrMode) {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    dedara::fpr_s(&ctx, 1) = 1.5f;  // FR = 0: high half of the f0 slot
    EXPECT_EQ(ctx.fpr[0].u64 >> 32, 0x3FC00000u);
    dedara::cop0_status_write(&ctx, 0x04000000u);
    dedara::fpr_s(&ctx, 3) = 2.0f;  // FR = 1: own slot
    EXPECT_EQ(ctx.fpr[3].u32, 0x40000000u);
}

TEST_F(ContextTest, SixtyFourBitResultSplitsOverV0V1) {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    dedara::set_result64(&ctx, 0x0000000180000000ull);
    EXPECT_EQ(ctx.r2, 1);
    EXPECT_EQ(static_cast<uint64_t>(ctx.r3), 0xFFFFFFFF80000000ull);
    EXPECT_EQ(dedara::get_result64(&ctx), 0x0000000180000000ull);
}

struct ThreadEntrySeen {
    DedaraContext ctx;
    int hook_calls = 0;
};
ThreadEntrySeen g_seen;

void thread_hook(uint8_t*, DedaraContext* ctx) {
    ++g_seen.hook_calls;
    EXPECT_EQ(ctx->r4, static_cast<int32_t>(0x80123456u));
}

TEST_F(ContextTest, ThreadEntryGetsArgumentAndStackOnly) {
    g_seen = {};
    dedara::GameRecord game;
    game.display_name = "Test";
    game.game_id = "test.game";
    game.thread_start_hook = thread_hook;
    dedara::register_game(game);
    dedara::set_current_game_id("test.game");

    testkit::Fakes fakes;
    fakes.add(0x80001000u, [](uint8_t*, DedaraContext* ctx) { g_seen.ctx = *ctx; });
    dedara::run_thread_entry(rdram_, 0x80001000u, 0x80200000u, 0x80123456u);

    EXPECT_EQ(g_seen.hook_calls, 1);
    ASSERT_EQ(fakes.count(0x80001000u), 1u);
    EXPECT_EQ(static_cast<uint64_t>(g_seen.ctx.r4), 0xFFFFFFFF80123456ull);
    EXPECT_EQ(static_cast<uint64_t>(g_seen.ctx.r29), 0xFFFFFFFF80200000ull);
    for (int i = 0; i < 32; ++i) {
        if (i != 4 && i != 29) {
            EXPECT_EQ(g_seen.ctx.gpr[i], 0) << "r" << i;
        }
    }
}

TEST_F(ContextTest, ErrorMessageGoesToStderrAndCallback) {
    static std::string seen;
    dedara::set_error_callback([](const char* text) { seen = text; });
    testing::internal::CaptureStderr();
    dedara::show_error_message("Something broke");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Something broke\n");
    EXPECT_EQ(seen, "Something broke");
    dedara::set_error_callback(nullptr);
}

// Messages of the translated-code traps go to stdout; the death tests move stdout onto
// stderr so the expectation can read them.
TEST(ContextDeathTest, TrapsExitWithStatusOne) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            dedara::switch_error("func_80001000", 0x80001234u, 0x80040000u);
        },
        testing::ExitedWithCode(1), "Switch-case out of bounds in func_80001000 at 0x80001234 for jump table at 0x80040000");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            dedara::do_break(0x80005678u);
        },
        testing::ExitedWithCode(1), "Encountered break at original vram 0x80005678");
}

// Every fatal path of translated code drains the log and then ends at once: an exit
// handler (which stands for the static destructors that a normal exit would run beside
// the game's other threads) never runs, so the status stays 1.
TEST(ContextDeathTest, FatalPathsDrainTheLogAndRunNoExitHandler) {
    struct Case {
        const char* label;
        void (*fatal)();
        const char* line;
    };
    const Case cases[] = {
        {"switch error", [] { dedara::switch_error("func_80001000", 0x80001234u, 0x80040000u); },
         "Switch-case out of bounds in func_80001000 at 0x80001234 for jump table at 0x80040000\n"},
        {"break", [] { dedara::do_break(0x80005678u); }, "Encountered break at original vram 0x80005678\n"},
        {"no function", [] { dedara::get_function(0x80FFFFF0u); }, "Failed to find function at 0x80FFFFF0\n"},
        {"fatal error", [] { dedara::fatal_error("f", 3, "reason"); }, "reason\nExiting with exit status '1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(
            {
                dup2(2, 1);
                std::atexit([] { std::_Exit(9); });
                dedara::set_drain_logs([] { std::fputs("[drained]\n", stderr); });
                c.fatal();
            },
            testing::ExitedWithCode(1), std::string(c.line) + "(.|\n)*\\[drained\\]\n$");
    }
}

TEST(ContextDeathTest, FatalExitReportsStatusFunctionAndFile) {
    EXPECT_EXIT(dedara::fatal_exit("lib/R64OverudEreduvo/rirorazur/src/dedara/execution.cpp", 42, "do_thing", 7),
                testing::ExitedWithCode(7),
                "Exiting with exit status '7'. Function do_thing, at file lib/R64OverudEreduvo/rirorazur/src/dedara/execution.cpp:42");
    // A source named from a build folder inside the tree is named from the tree.
    EXPECT_EXIT(dedara::fatal_exit("../../lib/R64OverudEreduvo/n64os/src/events.cpp", 7, "task", 1),
                testing::ExitedWithCode(1), "at file lib/R64OverudEreduvo/n64os/src/events.cpp:7\n");
    EXPECT_EXIT(dedara::fatal_error("register_game", 10, "Game display name was not set."), testing::ExitedWithCode(1),
                "Game display name was not set.\nExiting with exit status '1'. Function register_game, at file "
                "tests/rirorazur/context_test.cpp:10\n");
}

// The note about ignored status bits is flushed as it is printed: it is still there when the
// program ends at once afterwards. In a process of its own, where no note was printed yet;
// stdout is made fully buffered so that only the flush can put the line out.
TEST(ContextDeathTest, TheIgnoredStatusBitsNoteIsFlushedAtOnce) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            static char buffer[4096];
            std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
            DedaraContext ctx;
            dedara::init_context(&ctx);
            dedara::cop0_status_write(&ctx, 0x00000002u);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "Ignoring status register bits changed: 0x00000002\n");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ContextDeathTest, GameWithoutDisplayNameIsFatal) {
    dedara::GameRecord game;
    game.game_id = "x";
    EXPECT_EXIT(dedara::register_game(game), testing::ExitedWithCode(1), "Game display name was not set.");
}

}  // namespace
