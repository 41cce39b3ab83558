// The fight frame: its phases in order, the values it computes itself, the closing
// countdown, and early exits from any depth that leave the caller, the call-site stack and
// the landing-pad stacks as a normal end does.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "fight_fixture.h"
#include "testkit/ram_model.h"

namespace fight_test {
namespace {

using bmk::translated::mainloop::kFightRunState;
constexpr uint32_t kObjectManager = 0x801AFC94u;
constexpr uint32_t kPlayerInputStep = 0x801AF240u;
constexpr uint32_t kPairGeometryUpdate = 0x801AF148u;
constexpr uint32_t kFallingParticlesUpdate = 0x801C22B0u;

// The phases of an ordinary frame, in order.
const std::vector<uint32_t> kOrdinaryPhases = {
    kPlayerInputStep,           callee::kLessonFlow,    kObjectManager,         callee::kInputRingRecord,
    kPairGeometryUpdate,        callee::kStageEffectUpdate, callee::kCameraShakeStep, callee::kHitPauseStep,
    callee::kCollisionUpdate,   kFallingParticlesUpdate, callee::kEndOfFrameStep, callee::kScreenMessages,
};
const std::vector<uint32_t> kAllPhases = {
    kPlayerInputStep,        callee::kLessonFlow,      kObjectManager,          callee::kInputRingRecord,
    callee::kInputRingDraw,  kPairGeometryUpdate,      callee::kStageEffectUpdate, callee::kCameraShakeStep,
    callee::kHitPauseStep,   callee::kRoundEndPhase,   callee::kCollisionUpdate, kFallingParticlesUpdate,
    callee::kEndOfFrameStep, callee::kScreenMessages,  callee::kFightFrameAbort,
};

// The game's routines that end a frame early, as the animation-script code does it.
void round_end_wait_model(uint8_t* rdram, DedaraContext* ctx) {
    dedara::sb(rdram, static_cast<int32_t>(0x801D91B3u), static_cast<uint64_t>(ctx->a0));
    dedara::sw(rdram, static_cast<int32_t>(kRoundEndMarker), 0x39720000u);
    dedara::sb(rdram, static_cast<int32_t>(kRoundEndCountdown), 250);
    dedara::get_function(kFightFrameEarlyExit)(rdram, ctx);
}
void round_end_check_model(uint8_t* rdram, DedaraContext* ctx) {
    dedara::sb(rdram, static_cast<int32_t>(kCpuLevelBias), 6);
    dedara::sb(rdram, static_cast<int32_t>(kFightEndCountdown), 90);
    dedara::get_function(kFightFrameEarlyExit)(rdram, ctx);
}
void fight_frame_abort_model(uint8_t* rdram, DedaraContext* ctx) {
    dedara::sb(rdram, static_cast<int32_t>(kFightRunState), 0);
    dedara::get_function(kFightFrameEarlyExit)(rdram, ctx);
}

class FightFrameTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fake_neighbours();
        for (uint32_t a : {kPlayerInputStep, kObjectManager, kPairGeometryUpdate, kFallingParticlesUpdate}) fakes_.add(a);
        fakes_.add(callee::kFightFrameAbort, &fight_frame_abort_model);
        w8(kCpuLevelBias, static_cast<uint8_t>(-3));
        for (int r = 1; r < 32; ++r) ctx_.gpr[r] = static_cast<int32_t>(0x80200000u + 0x10u * r);
        for (int f = 0; f < 32; f += 2) ctx_.fpr[f].u64 = 0x4000000000000000ull + f;
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.status = 0x1;
    }

    // One frame as run_fight_mode calls it: the registers it hands back.
    DedaraContext frame(uint32_t p1 = 0x0041, uint32_t p2 = 0x0200) {
        DedaraContext c = ctx_;
        c.a0 = p1;
        c.a1 = p2;
        dedara::get_function(0x801AE460u)(rdram_, &c);
        return c;
    }

    // Every register as the caller had it, v0 the bias.
    void expect_caller_state(const DedaraContext& after, uint32_t p1 = 0x0041, uint32_t p2 = 0x0200) {
        for (int r = 1; r < 32; ++r) {
            int64_t want = ctx_.gpr[r];
            if (r == 2) want = r8s(kCpuLevelBias);
            if (r == 4) want = p1;
            if (r == 5) want = p2;
            EXPECT_EQ(after.gpr[r], want) << "register " << r;
        }
        for (int f = 0; f < 32; f += 2) EXPECT_EQ(after.fpr[f].u64, ctx_.fpr[f].u64) << "f" << f;
        EXPECT_EQ(after.status & 1u, 1u);
        EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
        EXPECT_EQ(dedara::game_thread_locals.fight_frame_pads.count, 0u);
        EXPECT_EQ(dedara::game_thread_locals.dispatch_pads.count, 0u);
    }
};

TEST_F(FightFrameTest, OrdinaryFrameRunsItsPhasesInOrder) {
    // Phases that change registers do not leak into the caller's.
    uint32_t collision_site = 0;
    fakes_.add(callee::kCollisionUpdate, [&collision_site](uint8_t*, DedaraContext* ctx) {
        const dedara::ResumeRecord& chain = dedara::game_thread_locals.resume;
        collision_site = chain.entries[chain.depth - 1].call_site;
        ctx->s0 = 1;
        ctx->fp = 2;
        // Every saved float pair changed, the first and the last among them.
        for (int f = 0; f < 32; f += 2) ctx->fpr[f].u64 = 3u + static_cast<uint64_t>(f);
    });
    const DedaraContext after = frame();
    // The collision pass is reached by the jump-and-link at 0x801AE694: that call site,
    // and its return address in ra for the pass to keep.
    EXPECT_EQ(collision_site, 0x801AE694u);
    const auto collision = fakes_.calls_to(callee::kCollisionUpdate);
    ASSERT_EQ(collision.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(collision[0].ra), 0x801AE69Cu);
    EXPECT_EQ(call_order(kAllPhases), kOrdinaryPhases);
    expect_caller_state(after);
    EXPECT_EQ(after.v0, -3);
    // The input step sees the buttons as received, the frame without interrupts.
    const auto input = fakes_.calls_to(kPlayerInputStep);
    ASSERT_EQ(input.size(), 1u);
    EXPECT_EQ(input[0].a0, 0x41);
    EXPECT_EQ(input[0].a1, 0x200);
    EXPECT_EQ(input[0].regs.status & 1u, 0u);
    const auto ring = fakes_.calls_to(callee::kInputRingRecord);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].regs.fp, static_cast<int32_t>(slot(0)));
    EXPECT_EQ(ring[0].a0, static_cast<int32_t>(kInputRing));
    EXPECT_EQ(ring[0].a1, static_cast<int32_t>(kPadBits));
    EXPECT_EQ(r32(kFightFrameSp), kStack - 128 - 136);
}

TEST_F(FightFrameTest, RecordsOnTheGameStackHoldTheCallersRegistersAndNothingElse) {
    // The float record lowest (16 even registers, then 8 bytes left alone), the general
    // record above it: ra, at..gp, the Status word, sp and fp. Bytes around them stay.
    constexpr uint32_t kFrom = kStack - 128 - 136 - 16;
    testkit::scribble(rdram_, kFrom, 128 + 136 + 16 + 32);
    testkit::RamModel m = testkit::ram_model(rdram_, kFrom, 128 + 136 + 16 + 32);
    const uint32_t floats = kStack - 128 - 136, general = kStack - 128;
    for (uint32_t i = 0; i < 16; ++i) {
        m.set32(floats + 8 * i, 0x40000000u);
        m.set32(floats + 8 * i + 4, 2 * i);
    }
    m.set32(general, 0x802001F0u);
    for (uint32_t r = 1; r <= 28; ++r) m.set32(general + 4 * r, 0x80200000u + 0x10u * r);
    m.set32(general + 16, 0x41);  // a0, a1: the buttons the frame is called with
    m.set32(general + 20, 0x200);
    m.set32(general + 116, 0x1);
    m.set32(general + 120, general);
    m.set32(general + 124, 0x802001E0u);
    std::string during = "not reached";
    fakes_.add(kPlayerInputStep, [&](uint8_t* rdram, DedaraContext*) { during = testkit::ram_differences(rdram, m); });
    frame();
    EXPECT_EQ(during, "");
}

TEST_F(FightFrameTest, ValuesTheFrameComputes) {
    w32(slot(0) + kObjX, static_cast<uint32_t>(-3));
    w32(slot(1) + kObjX, 0);
    w32(slot(0) + kObjZ, 0x7FFFFFFFu);  // the sum wraps at 32 bits
    w32(slot(1) + kObjZ, 1);
    w32(slot(0) + kObjHeight, 100);
    w32(slot(1) + kObjHeight, 51);
    w32(kPairDirection, 0xFFFFFF9Cu);
    w8(ext(0) + kExtInputEvents, 0x81);
    w16(ext(0) + kExtHeldButtons, 0x0240);
    w8(kInputRing, 0);
    w8(kInputRing + 1, 127);
    frame();
    EXPECT_EQ(r32s(kPairMidpoint), -2);
    EXPECT_EQ(r32s(kPairMidpoint + 8), static_cast<int32_t>(0xC0000000u));
    EXPECT_EQ(r32s(kPairMidpoint + 4), 75);
    EXPECT_EQ(r32(kPairDirectionCopy), 0xFFFFFF9Cu);
    EXPECT_EQ(r8(ext(0) + kExtInputEvents), 0u);
    EXPECT_EQ(r16(ext(0) + kExtHeldButtons), 0u);
    EXPECT_EQ(r8(kInputRing + 1), 63u);

    w8(kInputRing, 9);
    w8(kInputRing + 1, 126);
    frame();
    EXPECT_EQ(r8(kInputRing + 1), 126u);
}

TEST_F(FightFrameTest, InputRowDisplayOnlyInMoveListAndLessonTypes) {
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 17u}) {
        fakes_.clear_calls();
        w8(kFightState, type);
        frame();
        EXPECT_EQ(fakes_.count(callee::kInputRingDraw), type == 3 || type == 4 ? 1u : 0u) << type;
    }
}

TEST_F(FightFrameTest, RoundEndMarkerReplacesCollision) {
    for (uint32_t marker : {0x3972u, 0x3971u, 0u}) {
        fakes_.clear_calls();
        w16(kRoundEndMarker, marker);
        frame();
        EXPECT_EQ(fakes_.count(callee::kRoundEndPhase), marker == 0x3972u ? 1u : 0u) << marker;
        EXPECT_EQ(fakes_.count(callee::kCollisionUpdate), marker == 0x3972u ? 0u : 1u) << marker;
    }
}

TEST_F(FightFrameTest, ClosingCountdown) {
    w8(kFightEndCountdown, 2);
    expect_caller_state(frame());
    EXPECT_EQ(r8(kFightEndCountdown), 1u);
    EXPECT_EQ(call_order(kAllPhases),
              (std::vector<uint32_t>{kFallingParticlesUpdate, callee::kEndOfFrameStep, callee::kScreenMessages}));

    fakes_.clear_calls();
    w8(kFightRunState, 1);
    const DedaraContext after = frame();
    expect_caller_state(after);
    EXPECT_EQ(after.v0, -3);
    EXPECT_EQ(r8(kFightEndCountdown), 0u);
    EXPECT_EQ(r8(kFightRunState), 0u);
    EXPECT_EQ(call_order(kAllPhases), (std::vector<uint32_t>{callee::kFightFrameAbort}));
}

TEST_F(FightFrameTest, InterruptBitComesBackAsItWasWhenTheFrameBegan) {
    struct Row {
        uint32_t entry, set, clear;  // Status at entry; bits a phase sets and clears
        uint32_t countdown;          // 1: the frame ends early through the abort
        uint32_t after;
    };
    const Row rows[] = {
        {0x00000001u, 0, 0, 0, 0x00000001u},
        {0x00000000u, 0, 0, 0, 0x00000000u},
        {0x00000000u, 0x00000001u, 0, 0, 0x00000000u},            // a phase's bit 0 is not kept
        {0x00000001u, 0x20000000u, 0, 0, 0x20000001u},            // other bits stay as the phase left them
        {0x00000000u, 0x20000000u, 0, 0, 0x20000000u},
        {0x20000001u, 0, 0x20000000u, 0, 0x00000001u},
        {0x00000000u, 0x20000001u, 0, 1, 0x20000000u},            // the early end puts it back the same way
        {0x00000001u, 0x20000000u, 0, 1, 0x20000001u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.entry << " +" << r.set << " -" << r.clear << " " << r.countdown);
        uint32_t seen = 0xFFFFFFFFu;
        auto change = [&r, &seen](DedaraContext* ctx) {
            seen = static_cast<uint32_t>(dedara::cop0_status_read(ctx));
            dedara::cop0_status_write(ctx, (seen | r.set) & ~r.clear);
        };
        fakes_.add(kPlayerInputStep, [change](uint8_t*, DedaraContext* ctx) { change(ctx); });
        fakes_.add(callee::kFightFrameAbort, [change](uint8_t* rdram, DedaraContext* ctx) {
            change(ctx);
            fight_frame_abort_model(rdram, ctx);
        });
        w8(kFightEndCountdown, r.countdown);
        w8(kFightRunState, 1);
        ctx_.status = r.entry;
        const DedaraContext after = frame();
        EXPECT_EQ(seen, r.entry & ~1u);  // the frame runs with bit 0 off
        EXPECT_EQ(after.status, r.after);
        EXPECT_EQ(after.v0, -3);
        EXPECT_EQ(r8(kFightRunState), r.countdown == 1 ? 0u : 1u);
    }
}

// The real object pass, a fighter whose handler ends the round from inside it.
class EarlyExitTest : public FightFrameTest {
protected:
    void SetUp() override {
        FightFrameTest::SetUp();
        fakes_.reset();
        fake_neighbours();
        for (uint32_t a : {kPlayerInputStep, kPairGeometryUpdate, kFallingParticlesUpdate}) fakes_.add(a);
        fakes_.add(kDrawOrderSort);
        fakes_.add(callee::kFightFrameAbort, &fight_frame_abort_model);
        fakes_.add(callee::kRoundEndWait, &round_end_wait_model);
        fakes_.add(callee::kRoundEndCheck, &round_end_check_model);
        plant_effect_handlers();
        w8(kIntroCountdown, 200);
        w32(kFightClock, 0x60090000u);
        for (uint32_t n = 0; n < 6; ++n) w8(slot(n), 1);
        // Slot 3's handler, three calls deep, waits for the round's end once.
        plant_state_handler(1, kObjectStateDone, [](uint8_t* rdram, DedaraContext* ctx) {
            if (ctx->gp != 3 || dedara::lhu(rdram, static_cast<int32_t>(kRoundEndMarker)) == 0x3972u) return;
            for (uint32_t k = 0; k < 3; ++k) dedara::call_push(0x801B3008u + 8 * k, 0);
            ctx->a0 = 130;
            dedara::get_function(callee::kRoundEndWait)(rdram, ctx);
        });
    }
};

TEST_F(EarlyExitTest, RoundEndWaitFromInsideTheObjectPass) {
    const DedaraContext after = frame();
    expect_caller_state(after);
    EXPECT_EQ(after.v0, -3);
    // The frame ended inside slot 3's handler: the later slots and phases did not run.
    EXPECT_EQ(call_order(kAllPhases), (std::vector<uint32_t>{kPlayerInputStep, callee::kLessonFlow}));
    EXPECT_EQ(fakes_.count(state_handler_address(1)), 4u);
    EXPECT_EQ(r16(kRoundEndMarker), 0x3972u);
    EXPECT_EQ(r8(0x801D91B3u), 130u);

    // The next frame is ordinary, with the round-end phase in place of collision.
    fakes_.clear_calls();
    expect_caller_state(frame());
    EXPECT_EQ(fakes_.count(state_handler_address(1)), 6u);
    EXPECT_EQ(fakes_.count(callee::kRoundEndPhase), 1u);
    EXPECT_EQ(fakes_.count(callee::kCollisionUpdate), 0u);
}

TEST_F(EarlyExitTest, RoundEndCheckStartsTheClosingCountdown) {
    w16(kRoundEndMarker, 0x3972u);  // slot 3 does not wait again
    w8(kRoundEndByte, 8);
    w8(kRoundEndCountdown, 61);
    const DedaraContext after = frame();
    expect_caller_state(after);
    EXPECT_EQ(after.v0, 6);  // the bias as round_end_check left it
    EXPECT_EQ(fakes_.count(callee::kRoundEndCheck), 1u);
    EXPECT_EQ(fakes_.count(callee::kRoundEndPhase), 0u);

    fakes_.clear_calls();
    expect_caller_state(frame());
    EXPECT_EQ(r8(kFightEndCountdown), 89u);
    EXPECT_EQ(fakes_.count(state_handler_address(1)), 0u);
}

TEST_F(EarlyExitTest, HundredFramesWithEarlyExitsKeepTheStacksAsTheyBegan) {
    for (uint32_t f = 0; f < 100; ++f) {
        SCOPED_TRACE(f);
        // Every third frame ends inside the pass; the rest normally.
        w16(kRoundEndMarker, f % 3 == 0 ? 0u : 0x3972u);
        w8(kFightEndCountdown, 0);
        const DedaraContext after = frame();
        expect_caller_state(after);
        if (testing::Test::HasFailure()) break;
    }
}


// Damaged fight state and overlay tables: a seeded run of fights whose RAM and tables are
// random (effect kinds kept to the table, every handler word a routine) starts and runs
// frames without leaving the call-site or landing-pad stacks unbalanced.
TEST_F(EarlyExitTest, SeededRunOfDamagedFights) {
    for (uint32_t n = 0; n < 256; ++n) w32(kObjectTypeHandlers + 4 * n, state_handler_address(1));
    std::mt19937 rng(20261217);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        for (uint32_t a = 0x801C4060u; a < 0x801C4060u + 96; ++a) w8(a, rng() & 0xFF);
        for (uint32_t a = kStageTuneTable; a < kStageTuneTable + 1024; ++a) w8(a, rng() & 0xFF);
        for (uint32_t a = kStageFactorTable; a < kStageFactorTable + 256; ++a) w8(a, rng() & 0xFF);
        const float floats[] = {0.0f, 1.0f, -1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity()};
        wf(kMinimumDistance, floats[rng() % 6]);
        wf(kDirectionScale, floats[rng() % 6]);
        for (uint32_t a = 0x80127B30u; a < 0x80127B60u; ++a) w8(a, rng() & 0xFF);
        w8(bmk::translated::mainloop::kControlMode, rng() & 0xFF);
        w8(0x8004AB7Cu, rng() & 0xFF);
        w8(bmk::translated::mainloop::kFightMusicTrack, rng() & 0xFF);
        ctx_.a0 = rng() & 0xFF;
        ctx_.a1 = rng() & 0xFF;
        dedara::get_function(0x801AD900u)(rdram_, &ctx_);
        for (uint32_t a = kPlayerExt; a < kPlayerExt + kFightRamAreaBytes; a += 4) w32(a, rng());
        for (uint32_t i = 0; i < 200; ++i) w8(effect(i), rng() % 17);
        w8(kFightEndCountdown, rng() % 4);
        w8(kMoveListFullView, rng() % 4 == 0);
        for (int f = 0; f < 3; ++f) {
            const DedaraContext after = frame(rng() & 0xFFFF, rng() & 0xFFFF);
            EXPECT_EQ(after.sp, static_cast<int32_t>(kStack));
            EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
            EXPECT_EQ(dedara::game_thread_locals.fight_frame_pads.count, 0u);
            EXPECT_EQ(dedara::game_thread_locals.dispatch_pads.count, 0u);
        }
        if (testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace fight_test
