// The action step: landing with the sinking finish and the floor ripple, the double tap of
// a direction within 28 frames of the input history, the jump towards, away or straight up,
// and the hold conditions (pending script, buttons with the stance, height, distance); the
// script starts behind it.
#include <gtest/gtest.h>

#include <vector>

#include "fight_fixture.h"
#include "translated/fight/fighter_control.h"

namespace fight_test {
namespace {

constexpr uint32_t kAction = 0x801B15FCu;
constexpr uint32_t kResumeScript = 0x801B1A04u;
constexpr uint32_t kStartScript = 0x801B1A08u;
constexpr uint32_t kLinkStep = 0x801B1A24u;
constexpr uint32_t kStep = 0x801B2144u;
constexpr uint32_t kFloorRipple = 0x801B2874u;
constexpr uint32_t kSetStateEntry = 0x801BC61Cu;

constexpr uint32_t kDashRefs = 0x801C4C40u;
constexpr uint32_t kWidthTable = 0x801C4FB4u;
constexpr uint32_t kFightFlags = 0x801D8808u;
constexpr uint32_t kLockCountdown = 0x801D91B0u;
constexpr uint32_t kJumpMark = 0x801D9F79u;

constexpr uint32_t kHandler = 4u;
constexpr uint32_t kDashTable = 0x80250200u;
constexpr uint32_t kParams = 0x80250100u;
constexpr uint32_t kRingIndex = 400u;  // the current frame's entry is at 396

constexpr uint32_t kUp = 0x40u;
constexpr uint32_t kDown = 0x80u;
constexpr uint32_t kLeft = 0x100u;
constexpr uint32_t kRight = 0x200u;

class ActionStepTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kResumeScript, kStartScript, kLinkStep, kFighterStateRestart, kFloorRipple, kSetStateEntry,
                           kStep}) {
            fakes_.add(a);
        }
        for (uint32_t n = 0; n < 2; ++n) {
            w8(slot(n), kHandler);
            w8(slot(n) + 36, n == 0 ? 2u : 0xFEu);
            w16(slot(n) + 84, kFullHealth);
            w32(slot(n) + 104, n * 0x4000u);
        }
        w32(kDashRefs + 4 * kHandler, kDashTable);
        for (uint32_t c = 1; c < 16; ++c) w8(kDashTable + c, 100 + c);
        w32(kInputHistoryIndex, kRingIndex);
        // Jump records: neutral, towards, away (speed, velocity, gravity, state).
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t r = kParams + 8 + 8 * i;
            w16(r, 10 + i);
            w16(r + 2, 2000 + i);
            w16(r + 4, 96 + i);
            w8(r + 6, 40 + i);
        }
        w32(kPairDirection, 0x123);
        w32(kPairDirection + 4, 0x456);
    }

    // A press of `bits` `back` frames before the current one, for player `p`.
    void press_back(uint32_t back, uint32_t bits, uint32_t p = 0) {
        const uint32_t j = (kRingIndex - 4 - 4 * back) & 0x3FCu;
        w16(kInputHistory + kInputHistoryRingBytes * p + j + 2, bits);
    }
    void pad(uint32_t held, uint32_t pressed, uint32_t p = 0) {
        w16(kPadBits + 4 * p, held);
        w16(kPadBits + 4 * p + 2, pressed);
    }
    // Runs the step for player `p` at `height` above a floor at 0; tells where it went.
    uint32_t run_action(int32_t height = 0, uint32_t p = 0) {
        fakes_.clear_calls();
        ctx_.fp = static_cast<int32_t>(slot(p));
        ctx_.gp = static_cast<int32_t>(p);
        ctx_.k1 = static_cast<int32_t>(kPadBits + 4 * p);
        ctx_.k0 = static_cast<int32_t>(kParams);
        ctx_.a0 = height;
        ctx_.a2 = 0;
        run(kAction);
        const std::vector<uint32_t> ends =
            call_order({kResumeScript, kStartScript, kLinkStep, kFighterStateRestart});
        EXPECT_EQ(ends.size(), 1u);
        return ends.empty() ? 0u : ends.back();
    }
    testkit::RecordedCall last(uint32_t vram) const { return fakes_.calls_to(vram).back(); }
};

TEST_F(ActionStepTest, DoubleTapWithin28Frames) {
    struct Row {
        uint32_t back;
        uint32_t earlier;
        uint32_t now;
        uint32_t between_back;  // 0: nothing between
        uint32_t between;
        bool dash;
    };
    const Row rows[] = {
        {28, kRight, kRight, 0, 0, true},
        {29, kRight, kRight, 0, 0, false},
        {1, kLeft, kLeft, 0, 0, true},
        {5, kUp | kRight, kUp | kRight, 0, 0, true},
        {5, kRight, kUp | kRight, 0, 0, false},
        {20, kRight, kRight, 10, kDown, false},  // another direction between cancels
        {20, kRight, kRight, 10, 0x01, true},    // an attack button does not
        {3, kLeft, kRight, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.back << " " << r.earlier << " " << r.between);
        for (uint32_t b = 1; b < 40; ++b) press_back(b, 0);
        press_back(r.back, r.earlier);
        if (r.between_back != 0) press_back(r.between_back, r.between);
        pad(0, r.now);
        const uint32_t end = run_action();
        EXPECT_EQ(end == kFighterStateRestart, r.dash);
        if (r.dash) {
            EXPECT_EQ(last(kFighterStateRestart).a2, static_cast<int32_t>(100 + (r.now >> 6)));
        }
    }
}

TEST_F(ActionStepTest, DoubleTapDirectionCodeFollowsTheFacing) {
    // Facing left: 0x100 is forward and looks up code 8; 0x200 code 4; up keeps code 1.
    w8(slot(0) + 36, 0xFE);
    for (const auto& [bits, code] : {std::pair{kLeft, 8u}, std::pair{kRight, 4u}, std::pair{kUp | kLeft, 9u}}) {
        SCOPED_TRACE(bits);
        press_back(2, bits);
        pad(0, bits);
        ASSERT_EQ(run_action(), kFighterStateRestart);
        EXPECT_EQ(last(kFighterStateRestart).a2, static_cast<int32_t>(100 + code));
    }
    // Player 2 reads its own ring; a zero state in the table means no dash.
    press_back(2, kRight, 1);
    pad(0, kRight, 1);
    w8(kDashTable + 4, 0);  // player 2 faces left: 0x200 is code 4
    EXPECT_EQ(run_action(0, 1), kLinkStep);
    w8(kDashTable + 4, 77);
    EXPECT_EQ(run_action(0, 1), kFighterStateRestart);
    EXPECT_EQ(last(kFighterStateRestart).a2, 77);
}

TEST_F(ActionStepTest, DashPermission) {
    press_back(3, kRight);
    pad(0, kRight);
    struct Row {
        uint32_t flags44, half46, handler, ext11;
        bool dash;
    };
    const Row rows[] = {
        {0x01, 0, kHandler, 0, false}, {0x01, 0, kHandler, 1, true}, {0x08, 0, kHandler, 0, true},
        {0x09, 0, 2, 0, true},         {0x09, 2, 2, 0, false},       {0x01, 0, 2, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.flags44 << " " << r.half46 << " " << r.handler);
        w8(slot(0), r.handler);
        w32(kDashRefs + 4 * r.handler, kDashTable);
        w8(slot(0) + 44, r.flags44);
        w16(slot(0) + 46, r.half46);
        w8(ext(0) + 11, r.ext11);
        EXPECT_EQ(run_action() == kFighterStateRestart, r.dash);
    }
}

TEST_F(ActionStepTest, JumpTowardsAwayOrUp) {
    w32(slot(2) + 104, 0x7000);  // the first spawned slot, far to the right, is nobody's opponent
    struct Row {
        uint32_t held;
        int32_t own_x, other_x;
        uint32_t record;  // 0 neutral, 1 towards, 2 away
    };
    const Row rows[] = {
        {kUp, 0, 0x4000, 0},
        {kUp | kRight, 0, 0x4000, 1},
        {kUp | kLeft, 0, 0x4000, 2},
        {kUp | kLeft | kRight, 0, 0x4000, 1},  // both: towards the opponent
        {kUp | kLeft | kRight, 0x5000, 0x4000, 1},
        {kUp | kLeft, 0x5000, 0x4000, 1},  // the opponent on the left: 0x100 is towards
        {kUp | kRight, 0x4000, 0x4000, 1},  // same place counts as ahead
    };
    // Either player jumps relative to the other.
    for (uint32_t p : {0u, 1u}) {
        const uint32_t me = slot(p), other = slot(1 - p);
        w16(me + 80, 0x40);
        w32(me + 124, 5);
        w32(me + 132, 6);
        w16(me + 42, 7);
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "player " << p << " " << r.held << " " << r.own_x);
            w32(me + 104, static_cast<uint32_t>(r.own_x));
            w32(other + 104, static_cast<uint32_t>(r.other_x));
            pad(r.held, 0, p);
            EXPECT_EQ(run_action(0, p), kLinkStep);
            ASSERT_EQ(fakes_.count(kSetStateEntry), 1u);
            EXPECT_EQ(last(kSetStateEntry).a2, static_cast<int32_t>(40 + r.record));
            EXPECT_EQ(r32s(me + 16), static_cast<int32_t>(2000 + r.record));
            EXPECT_EQ(r16(me + 60), 96 + r.record);
            EXPECT_EQ(r16(me + 40), 10 + r.record);
            for (uint32_t off : {124u, 132u}) EXPECT_EQ(r32(me + off), 0u);
            EXPECT_EQ(r16(me + 42), 0u);
            EXPECT_EQ(r16(me + 80), 63u);
            EXPECT_EQ(r16(me + 82), 63u);
            EXPECT_EQ(r32(me + 116), 0x123u);
            EXPECT_EQ(r32(me + 120), 0x456u);
            EXPECT_EQ(r8(ext(p) + 152), 200u);
            EXPECT_EQ(r8(kJumpMark), 127u);
            w16(me + 80, 0x40);
        }
        pad(0, 0, p);
    }
}

TEST_F(ActionStepTest, PositionsHalfTheRangeApartCompareAsTheConsoleDoes) {
    // The difference of the two positions wraps to 32 bits before its sign is taken: an
    // opponent 2^31 to the right is behind, one 2^31 + 1 to the left is ahead.
    struct Row {
        int32_t own_x, other_x;
        bool ahead;
    };
    const Row rows[] = {
        {-0x40000000, 0x40000000, false},
        {0x40000000, -0x40000001, true},
        {INT32_MIN, 0, false},
        {0x7FFFFFFF, -1, false},
        {0x7FFFFFFF, INT32_MIN, true},
        {0, 2, true},  // a difference equal to the facing (+2) still reads as ahead
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.own_x << " " << r.other_x);
        w32(slot(0) + 104, static_cast<uint32_t>(r.own_x));
        w32(slot(1) + 104, static_cast<uint32_t>(r.other_x));
        // The jump: right (0x200) is towards an opponent ahead, away from one behind.
        w16(slot(0) + 80, 0x40);
        w32(slot(0) + 100, 0);
        w16(slot(0) + 96, 0);
        pad(kUp | kRight, 0);
        EXPECT_EQ(run_action(), kLinkStep);
        ASSERT_EQ(fakes_.count(kSetStateEntry), 1u);
        EXPECT_EQ(last(kSetStateEntry).a2, r.ahead ? 41 : 42);
        // The distance condition unmet: facing right, an opponent behind resumes the script.
        pad(0, 0);
        w32(slot(0) + 100, 0x80280000u);
        w8(kWidthTable + kHandler, 3);
        w16(slot(0) + 96, 0x8000u | 10u);
        w32(kPairDistance, 13 * 256);
        EXPECT_EQ(run_action(1000), r.ahead ? kLinkStep : kResumeScript);
    }
}

TEST_F(ActionStepTest, JumpBlockedAndMarkOnlyOutsideLessons) {
    pad(kUp, 0);
    w16(slot(0) + 80, 0x40);
    struct Block {
        uint32_t addr;
        uint32_t value;
        bool half;
    };
    const Block blocks[] = {{slot(0) + 80, 0x3F, true}, {slot(0) + 70, 1, false}, {ext(0) + 14, 1, true},
                            {slot(0) + 84, 0, true},    {kLockCountdown, 33, false}};
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.addr);
        const uint32_t keep = b.half ? r16(b.addr) : r8(b.addr);
        b.half ? w16(b.addr, b.value) : w8(b.addr, b.value);
        run_action();
        EXPECT_EQ(fakes_.count(kSetStateEntry), 0u);
        b.half ? w16(b.addr, keep) : w8(b.addr, keep);
    }
    w8(kLockCountdown, 32);
    run_action();
    EXPECT_EQ(fakes_.count(kSetStateEntry), 1u);
    // In the air: no jump.
    run_action(1);
    EXPECT_EQ(fakes_.count(kSetStateEntry), 0u);
    // A lesson (fight flags) without a lesson number leaves the mark alone; player 0 with
    // flag 0x08 skips the ground actions, player 1 does not.
    w8(kJumpMark, 0);
    w8(kFightFlags, 0x01);
    w16(slot(0) + 80, 0x40);
    run_action();
    EXPECT_EQ(fakes_.count(kSetStateEntry), 1u);
    EXPECT_EQ(r8(kJumpMark), 0u);
    w8(kLessonNumber, 1);
    w16(slot(0) + 80, 0x40);
    run_action();
    EXPECT_EQ(r8(kJumpMark), 127u);
    w8(kFightFlags, 0x08);
    w16(slot(0) + 80, 0x40);
    w16(slot(0) + 158, 0);
    run_action();
    EXPECT_EQ(fakes_.count(kSetStateEntry), 0u);
    EXPECT_EQ(r16(slot(0) + 158), 0u) << "no grounded count either";
    w16(slot(1) + 158, 0);
    run_action(0, 1);
    EXPECT_EQ(r16(slot(1) + 158), 20u) << "player 1 lands";
    EXPECT_EQ(fakes_.count(kFloorRipple), 1u);
}

TEST_F(ActionStepTest, LandingSinksOnArena15AndRipples) {
    w8(kStageByte, 15);
    w8(kFinishFlag, 1);
    w8(kFinishSlot, 0);
    run_action();
    EXPECT_EQ(fakes_.count(kFloorRipple), 1u);
    EXPECT_EQ(r8(kSinkCountdown), 120u);
    EXPECT_EQ(r16(slot(0) + 60), 144u);
    EXPECT_EQ(r32(slot(0) + 16), 0x900u);
    EXPECT_EQ(r16(slot(0) + 158), 20u);
    // Grounded already (counter nonzero): no landing actions.
    w8(kSinkCountdown, 0);
    run_action();
    EXPECT_EQ(fakes_.count(kFloorRipple), 0u);
    EXPECT_EQ(r8(kSinkCountdown), 0u);
    // Landing again, the other fighter's finish: only the ripple.
    w16(slot(0) + 158, 0);
    w8(kFinishSlot, 1);
    run_action();
    EXPECT_EQ(fakes_.count(kFloorRipple), 1u);
    EXPECT_EQ(r8(kSinkCountdown), 0u);
    // The real clamp: the height above the floor, 0 on it.
    run_action(700);
    EXPECT_EQ(r32(slot(0) + 152), 700u);
    EXPECT_EQ(fakes_.count(kFloorRipple), 0u);
}

// The sinking finish starts only with every one of its four conditions: arena 15, the
// finish on, for this slot, its count not running yet.
TEST_F(ActionStepTest, SinkingStartsOnlyWithAllFourConditions) {
    struct Case {
        const char* name;
        uint32_t player, stage, flag, finish_slot, countdown;
        bool sinks;
    };
    const Case cases[] = {
        {"all four", 0, 15, 1, 0, 0, true},          {"player 1, its slot", 1, 15, 0x80, 1, 0, true},
        {"arena 14", 0, 14, 1, 0, 0, false},         {"arena 16", 0, 16, 1, 0, 0, false},
        {"finish off", 0, 15, 0, 0, 0, false},       {"the other slot", 0, 15, 1, 1, 0, false},
        {"player 1, slot 0", 1, 15, 1, 0, 0, false}, {"count running", 0, 15, 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t o = slot(c.player);
        w8(kStageByte, c.stage);
        w8(kFinishFlag, c.flag);
        w8(kFinishSlot, c.finish_slot);
        w8(kSinkCountdown, c.countdown);
        w16(o + 60, 0x1234);
        w32(o + 16, 0x56789ABC);
        w16(o + 158, 0);
        run_action(0, c.player);
        EXPECT_EQ(fakes_.count(kFloorRipple), 1u);
        EXPECT_EQ(r8(kSinkCountdown), c.sinks ? 120u : c.countdown);
        EXPECT_EQ(r16(o + 60), c.sinks ? 144u : 0x1234u);
        EXPECT_EQ(r32s(o + 16), c.sinks ? 0x900 : -1536) << "the landing speed of the floor clamp, else the sink's";
        EXPECT_EQ(r16(o + 158), 20u);
        EXPECT_EQ(r8(kFinishFlag), c.flag);
        EXPECT_EQ(r8(kFinishSlot), c.finish_slot);
    }
}

TEST_F(ActionStepTest, PendingScriptAndButtonCondition) {
    w32(ext(0) + 64, 0x80270000u);
    // Pending script with bit 0 = 1 waits for 0x200 in the accumulator.
    w32(ext(0) + 48, 0x80260001u);
    w16(slot(0) + 98, kLeft);
    EXPECT_EQ(run_action(1000), kLinkStep);
    EXPECT_EQ(last(kLinkStep).regs.t0, static_cast<int32_t>(0x80270000u));
    w16(slot(0) + 98, kRight);
    EXPECT_EQ(run_action(1000), kStartScript);
    EXPECT_EQ(last(kStartScript).regs.t0, static_cast<int32_t>(0x80260000u));
    EXPECT_EQ(r32(ext(0) + 48), 0u);
    // Button condition: a button of the mask in the accumulator, the stance matching down
    // and up not held.
    w16(slot(0) + 96, 0x0003);
    struct Row {
        uint32_t pressed98, held, stance;
        uint32_t end;
    };
    const Row rows[] = {
        {0x04, 0, 0, kLinkStep},           {0x02, 0, 0, kResumeScript},      {0x02, kDown, 0, kLinkStep},
        {0x02, kDown, 1, kResumeScript},   {0x02, 0, 1, kLinkStep},          {0x02, kUp, 0, kLinkStep},
        {0x01, kRight, 0, kResumeScript},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pressed98 << " " << r.held << " " << r.stance);
        w16(slot(0) + 98, r.pressed98);
        w8(slot(0) + 44, r.stance);
        pad(r.held, 0x0F);
        EXPECT_EQ(run_action(1000), r.end);
        EXPECT_EQ(last(r.end).regs.v0, static_cast<int32_t>((0x0Fu << 16) | r.held));
    }
}

TEST_F(ActionStepTest, HeightAndDistanceConditions) {
    w32(slot(0) + 100, 0x80280000u);
    // Height: bit 14 with the limit in units of 256.
    w16(slot(0) + 96, 0xC000u | 4u);
    EXPECT_EQ(run_action(1023), kResumeScript);
    EXPECT_EQ(run_action(1024), kLinkStep);
    // Only the low byte is the limit: 0xC1FF means 255 x 256.
    w16(slot(0) + 96, 0xC1FFu);
    EXPECT_EQ(run_action(65279), kResumeScript);
    EXPECT_EQ(run_action(65280), kLinkStep);
    // Distance: met when (distance >> 8) < T + width.
    w8(kWidthTable + kHandler, 3);
    w16(slot(0) + 96, 0x8000u | 10u);
    w32(kPairDistance, 12 * 256 + 255);
    EXPECT_EQ(run_action(1000), kStartScript);
    EXPECT_EQ(last(kStartScript).regs.t0, static_cast<int32_t>(0x80280000u));
    w32(kPairDistance, 13 * 256);
    EXPECT_EQ(run_action(1000), kLinkStep);
    // Every bit of T below the height bit counts, the sign bit none: T 11 and T 0x3FFF at their edges.
    struct Row {
        uint32_t condition, distance, end;
    } rows[] = {{0x8000u | 11u, 13 * 256 + 255, kStartScript},
                {0x8000u | 11u, 14 * 256, kLinkStep},
                {0xBFFFu, (0x3FFF + 2) * 256 + 255, kStartScript},
                {0xBFFFu, (0x3FFF + 3) * 256, kLinkStep}};
    for (const Row& r : rows) {
        w16(slot(0) + 96, r.condition);
        w32(kPairDistance, r.distance);
        EXPECT_EQ(run_action(1000), r.end) << std::hex << r.condition << " " << r.distance;
    }
    w16(slot(0) + 96, 0x8000u | 10u);
    w32(kPairDistance, 13 * 256);
    // Not met with the opponent behind: the condition script resumes.
    w32(slot(1) + 104, static_cast<uint32_t>(-0x100));
    EXPECT_EQ(run_action(1000), kResumeScript);
    w32(slot(1) + 104, 0x4000);
    // T = 0 and width 0 are never met; the lock countdown makes T 256.
    w8(kWidthTable + kHandler, 0);
    w16(slot(0) + 96, 0x8000u);
    w32(kPairDistance, 0);
    EXPECT_EQ(run_action(1000), kLinkStep);
    w8(kLockCountdown, 33);
    w32(kPairDistance, 255 * 256);
    EXPECT_EQ(run_action(1000), kStartScript);
}

class ScriptStartTest : public FightTest {};

TEST_F(ScriptStartTest, ScriptStartsFallIntoTheFighterStep) {
    fakes_.add(kStep);
    const uint32_t fp = slot(0);
    w32(fp + 100, 0x80290000u);
    w32(fp + 96, 0xFFFFFFFFu);
    w32(fp + 24, 99);
    w32(fp + 176, 0x802A0000u);
    w32(ext(0) + 64, 0x802B0000u);
    ctx_.fp = static_cast<int32_t>(fp);
    run(kResumeScript);
    EXPECT_EQ(fakes_.count(kStep), 1u);
    EXPECT_EQ(r32(fp + 32), 0x80290000u);
    for (uint32_t a : {fp + 96, fp + 24, fp + 176, ext(0) + 64}) EXPECT_EQ(r32(a), 0u);
    // The set entry keeps the hold condition and the timer.
    w32(fp + 96, 5);
    w32(fp + 24, 6);
    ctx_.t0 = static_cast<int32_t>(0x802C0000u);
    run(0x801B1A10u);
    EXPECT_EQ(r32(fp + 32), 0x802C0000u);
    EXPECT_EQ(r32(fp + 96), 5u);
    EXPECT_EQ(r32(fp + 24), 6u);
}

}  // namespace
}  // namespace fight_test
