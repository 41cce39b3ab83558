// The landing pads of fighter-state restarts and fight-frame early exits. The routines
// that the hooks call (and that jump out through them) are plain host functions put into
// the function table, since a jump must not cross the recording fakes of the kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hooks_fixture.h"

namespace {

namespace hooks = bmk::translated::hooks;
using hooks_test::recorded;

constexpr uint32_t kHandler = 0x801B3000u;
constexpr uint32_t kOuterHandler = 0x801B3100u;
constexpr uint32_t kExitHandler = 0x801B3200u;
constexpr uint32_t kSlotRecord = 0x801D36C0u;  // slot 2
constexpr uint32_t kEarlyExitByte = 0x801D8876u;

std::vector<std::string> g_journal;
// Restarts that the fake restart still makes by itself. They come on top of the handler's own one,
// so a value of 3 gives four restart entries in the journal.
int g_restarts_to_make = 0;

void note(const std::string& s) { g_journal.push_back(s); }

// Call site on top of the resume stack, or 0 when the stack is empty. Comparing it with
// kNativeFrameSite shows whether the dispatch pushed its marker directly below the handler.
uint32_t top_site() {
    const dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
    return r.depth ? r.entries[r.depth - 1].call_site : 0;
}

// fighter_state_restart: records the registers of the restart point.
void fake_fighter_state_restart(uint8_t*, DedaraContext* ctx) {
    // Noted before anything else, because with a pad in place the restart below does not come back
    // to this function.
    note("restart s0=" + std::to_string(ctx->s0) + " depth=" + std::to_string(dedara::game_thread_locals.resume.depth));
    if (g_restarts_to_make > 0) {
        // Counted down before the jump; done after it, the count would never fall and the restarts
        // would go on without end.
        --g_restarts_to_make;
        // A changed s0 shows that the next pass gets the registers as they were at the jump: the
        // journal reads s0=7, then s0=8.
        ctx->s0 += 1;
        hooks::restart_fighter_state(nullptr, ctx);
    }
}

// A handler two calls deep in game code when it restarts.
void handler(uint8_t* rdram, DedaraContext* ctx) {
    note(std::string("handler marker=") + (top_site() == dedara::kNativeFrameSite ? "yes" : "no"));
    // Raises the depth from 2 to 3 and is never popped here. The restart must still see depth 2,
    // which proves that the landing pad cuts the resume stack back.
    dedara::call_push(0x801B3010u, 0);  // a call made by the handler, abandoned by the jump
    ctx->s0 = 7;
    hooks::restart_fighter_state(rdram, ctx);
    // Reached only if the restart returns, so no expected journal holds this entry.
    note("after restart");
}

// Dispatches the inner handler, then goes on.
void outer_handler(uint8_t* rdram, DedaraContext* ctx) {
    note("outer");
    // The dispatch takes the handler's address from a2.
    ctx->a2 = kHandler;
    hooks::dispatch_fighter_state(rdram, ctx);
    // One pad left means that the inner dispatch dropped its own and kept the one this handler
    // runs under.
    note("outer continues pads=" + std::to_string(dedara::game_thread_locals.dispatch_pads.count));
}

// fight_frame: asks the hook first, then runs its body, which dispatches a handler that
// leaves the frame early.
void fake_fight_frame(uint8_t* rdram, DedaraContext* ctx) {
    // The hook is entered twice per frame. The test's call gets here through the function table,
    // this second call answers 0 so that the body runs, and the test's call then answers 1 to say
    // that the frame is done.
    const int result = hooks::run_fight_frame(rdram, ctx);
    note("fight_frame hook=" + std::to_string(result));
    if (result == 1) return;
    ctx->a2 = kExitHandler;
    hooks::dispatch_fighter_state(rdram, ctx);
    note("fight_frame body ends");
}

void exit_handler(uint8_t* rdram, DedaraContext* ctx) {
    note("exit handler pads=" + std::to_string(dedara::game_thread_locals.dispatch_pads.count));
    // A known value for v0 ahead of the exit, so that a test can tell whether the exit replaced
    // it.
    ctx->v0 = static_cast<int32_t>(0x801E0000u);
    hooks::exit_fight_frame(rdram, ctx);
    note("after exit");
}

class LandingPadsTest : public hooks_test::HooksTest {
protected:
    void SetUp() override {
        HooksTest::SetUp();
        g_journal.clear();
        g_restarts_to_make = 0;
        // Registered anew for each test, since some tests put a lambda of their own at kHandler or
        // kExitHandler.
        dedara::register_function_address(hooks::kFighterStateRestart, &fake_fighter_state_restart);
        dedara::register_function_address(hooks::kFightFrame, &fake_fight_frame);
        dedara::register_function_address(kHandler, &handler);
        dedara::register_function_address(kOuterHandler, &outer_handler);
        dedara::register_function_address(kExitHandler, &exit_handler);
        dedara::sb(rdram_, static_cast<int32_t>(kSlotRecord), 3);  // the slot's type byte
        // Leaves the resume depth at 1, the value that the tests expect to find again after each
        // dispatch or frame.
        dedara::call_push(0x80020000u, 0);  // the game code that reached the hook
    }
    const dedara::GameThreadLocals& locals() { return dedara::game_thread_locals; }
};

TEST_F(LandingPadsTest, DispatchRunsTheHandlerUnderTheNativeFrameMarker) {
    // The unary plus turns the captureless lambda into a plain function pointer.
    dedara::register_function_address(kHandler, +[](uint8_t*, DedaraContext* ctx) {
        note(std::string("plain handler marker=") + (top_site() == dedara::kNativeFrameSite ? "yes" : "no") +
             " pads=" + std::to_string(dedara::game_thread_locals.dispatch_pads.count));
        ctx->v0 = 42;
    });
    testkit::ContextBuilder ctx(rdram_);
    // Argument 2 is a2, the handler to run; register 30 is fp, which carries the slot's record.
    ctx.arg(2, kHandler).reg(30, static_cast<int32_t>(kSlotRecord));
    hooks::dispatch_fighter_state(rdram_, ctx);
    EXPECT_EQ(g_journal, std::vector<std::string>{"plain handler marker=yes pads=1"});
    EXPECT_EQ(ctx->v0, 42);
    // Back to SetUp's single entry: the dispatch has popped its marker.
    EXPECT_EQ(locals().resume.depth, 1u);
    EXPECT_TRUE(locals().dispatch_pads.empty());
}

TEST_F(LandingPadsTest, RestartReturnsToTheDispatchPadWithTheRestartRegisters) {
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(2, kHandler).reg(30, static_cast<int32_t>(kSlotRecord));
    g_restarts_to_make = 1;  // the restarted state restarts once more
    testing::internal::CaptureStderr();
    hooks::dispatch_fighter_state(rdram_, ctx);
    testing::internal::GetCapturedStderr();
    // Depth 2 in the restart: the outer game frame and the dispatch's marker.
    EXPECT_EQ(g_journal, (std::vector<std::string>{"handler marker=yes", "restart s0=7 depth=2", "restart s0=8 depth=2"}));
    EXPECT_EQ(locals().resume.depth, 1u);
    EXPECT_TRUE(locals().dispatch_pads.empty());
}

TEST_F(LandingPadsTest, RestartWithoutAPadCallsTheRestartDirectly) {
    testkit::ContextBuilder ctx(rdram_);
    // Register 16 is s0, the value that the fake restart writes to the journal.
    ctx.reg(16, 3);
    // No dispatch is active, so there is nowhere to jump to: the registered restart runs as an
    // ordinary call at depth 1 and control comes back to the next line.
    hooks::restart_fighter_state(rdram_, ctx);
    note("returned");
    EXPECT_EQ(g_journal, (std::vector<std::string>{"restart s0=3 depth=1", "returned"}));
}

TEST_F(LandingPadsTest, NestedDispatchesRestartTheInnermost) {
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(2, kOuterHandler).reg(30, static_cast<int32_t>(kSlotRecord));
    testing::internal::CaptureStderr();
    hooks::dispatch_fighter_state(rdram_, ctx);
    testing::internal::GetCapturedStderr();
    // Depth 3 is SetUp's entry plus one marker for each of the two dispatches. Had the jump gone
    // to the outer pad, the restart would show depth 2 and the outer handler would not continue.
    EXPECT_EQ(g_journal, (std::vector<std::string>{"outer", "handler marker=yes", "restart s0=7 depth=3",
                                                   "outer continues pads=1"}));
    EXPECT_EQ(locals().resume.depth, 1u);
    EXPECT_TRUE(locals().dispatch_pads.empty());
}

TEST_F(LandingPadsTest, OnlyTheFirstThreeRestartsAreLogged) {
    recorded().time = 2.0;
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(2, kHandler).reg(30, static_cast<int32_t>(kSlotRecord));
    // With the handler's own restart this makes four, one more than the log may show.
    g_restarts_to_make = 3;
    testing::internal::CaptureStderr();
    hooks::dispatch_fighter_state(rdram_, ctx);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[bmk] fighter state restart at t=2.00 (fp=801D36C0)\n"
              "[bmk] fighter state restart at t=2.00 (fp=801D36C0)\n"
              "[bmk] fighter state restart at t=2.00 (fp=801D36C0)\n");
    EXPECT_EQ(g_journal.size(), 5u);  // handler, then four restarts
}

TEST_F(LandingPadsTest, FightFrameRunsItsBodyInsideThePad) {
    // Takes the place of exit_handler, so this frame reaches the end of its body.
    dedara::register_function_address(kExitHandler, +[](uint8_t*, DedaraContext*) { note("handler"); });
    testkit::ContextBuilder ctx(rdram_);
    EXPECT_EQ(hooks::run_fight_frame(rdram_, ctx), 1);
    EXPECT_EQ(g_journal, (std::vector<std::string>{"fight_frame hook=0", "handler", "fight_frame body ends"}));
    // Applied once for the frame, although run_fight_frame is entered twice.
    EXPECT_EQ(recorded().health_cheats, 1);
    EXPECT_EQ(locals().fight_frame_flag, 0);
    EXPECT_EQ(locals().resume.depth, 1u);
    EXPECT_TRUE(locals().fight_frame_pads.empty());
}

TEST_F(LandingPadsTest, EarlyExitLeavesTheFrameAndDropsItsDispatchPads) {
    // As a signed byte 0xF0 is -16, the value expected in v0 after the exit.
    dedara::sb(rdram_, static_cast<int32_t>(kEarlyExitByte), 0xF0);
    recorded().time = 1.5;
    testkit::ContextBuilder ctx(rdram_);
    testing::internal::CaptureStderr();
    EXPECT_EQ(hooks::run_fight_frame(rdram_, ctx), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] fight frame early exit at t=1.50\n");
    // Neither "after exit" nor "fight_frame body ends" appears, as the jump skips both. The
    // dispatch's pad was still in place at that moment, so the exit has to drop it too; left
    // behind, it would point into a host frame that is gone.
    EXPECT_EQ(g_journal, (std::vector<std::string>{"fight_frame hook=0", "exit handler pads=1"}));
    EXPECT_EQ(ctx->v0, -16);
    EXPECT_TRUE(locals().dispatch_pads.empty());
    EXPECT_TRUE(locals().fight_frame_pads.empty());
    EXPECT_EQ(locals().resume.depth, 1u);

    // The next frame runs as usual.
    g_journal.clear();
    dedara::register_function_address(kExitHandler, +[](uint8_t*, DedaraContext*) { note("handler"); });
    EXPECT_EQ(hooks::run_fight_frame(rdram_, ctx), 1);
    EXPECT_EQ(g_journal, (std::vector<std::string>{"fight_frame hook=0", "handler", "fight_frame body ends"}));
}

TEST_F(LandingPadsTest, EarlyExitWithoutAPadReturns) {
    testkit::ContextBuilder ctx(rdram_);
    ctx->v0 = static_cast<int32_t>(0x801E0000u);
    hooks::exit_fight_frame(rdram_, ctx);
    // With no frame to leave, v0 keeps its value, unlike in the early exit above.
    EXPECT_EQ(ctx->v0, static_cast<int32_t>(0x801E0000u));
}

TEST_F(LandingPadsTest, TracedDispatchesAreLogged) {
    recorded().trace = true;
    recorded().time = 3.25;
    // Moves fp on by 0x100. The return line must still name slot 2, so the slot has to be worked
    // out before the handler runs, while the fp printed there is the new one.
    dedara::register_function_address(kHandler, +[](uint8_t*, DedaraContext* ctx) { ctx->fp = 0x801D37C0; });
    testkit::ContextBuilder ctx(rdram_);
    // Register 28 is gp, printed as 5 in both lines; type 3 is the byte that SetUp stored at the
    // slot's record.
    ctx.arg(2, kHandler).reg(30, static_cast<int32_t>(kSlotRecord)).reg(28, 5);
    testing::internal::CaptureStderr();
    hooks::dispatch_fighter_state(rdram_, ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] dispatch t=3.250 slot 2 type 3 -> 801B3000 depth 0 gp 5\n"
              "[bmk] dispatch return slot 2 (fp now 801D37C0 gp 5)\n");
}

}  // namespace
