// Per-frame steps of timed commands: what reaches the pad, the frame count, and which exit
// each step takes (press, finish in this frame or at its end, switch, stop, no button).
#include "ai_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>


namespace ai_test {
namespace {

constexpr uint32_t kReload = 0x801C0B54u;
constexpr uint32_t kEndFrameKeepRa = 0x801C0BD8u;
constexpr uint32_t kSwitchCategory = 0x801C1C44u;
constexpr uint32_t kThreatInReach = 0x801C1AACu;
constexpr uint32_t kOpponentLow = 0x801C1C58u;
constexpr uint32_t kInReach = 0x801C1C88u;
constexpr uint32_t kApproach = 0x801C1CB8u;
constexpr uint32_t kPress = 0x801C1F2Cu;
constexpr uint32_t kPressWord = 0x801C1F30u;
constexpr uint32_t kHoldAttack = 0x801C1F50u;
constexpr uint32_t kHoldAirborne = 0x801C1FECu;
constexpr uint32_t kHoldListed = 0x801C2000u;
constexpr uint32_t kHoldUntilEndsLoad = 0x801C2024u;
constexpr uint32_t kHoldUntilEnds = 0x801C2028u;
constexpr uint32_t kFinish = 0x801C2048u;
constexpr uint32_t kFinishFrame = 0x801C2050u;
constexpr uint32_t kDirectionOrPress = 0x801C2058u;
constexpr uint32_t kMove = 0x801C207Cu;
constexpr uint32_t kMoveMode = 0x801C20ACu;
constexpr uint32_t kDirection = 0x801C2118u;
constexpr uint32_t kKeepDistance = 0x801C2174u;
constexpr uint32_t kRangeTable = 0x801C1D14u;
constexpr uint32_t kKeepTable = 0x801C229Au;
constexpr uint32_t kKeepBias = 0x801C4FA9u;
constexpr uint32_t kSwitchFlag = 0x801D9188u;
constexpr uint32_t kNone = 0x10000000u;
constexpr uint32_t kWord = 0x0021010Cu;  // presses 0x21, holds 0x10C

enum class Exit { Press, Finish, FinishFrame, NoButton, NoButtonKeepRa, Switch, Stop };

class StepTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        real_routines();  // the real exits and threat scan
        for (uint32_t a : {kEndFrame, kReload, kEndFrameKeepRa, kSwitchCategory}) fakes_.add(a);
        fakes_.add(kRandomStub, [this](uint8_t*, DedaraContext* ctx) {
            ctx->a2 = randoms_.empty() ? 0 : randoms_.front();
            if (!randoms_.empty()) randoms_.pop_front();
            ctx->a3 = 0x5A5A;
            ctx->t0 = 0x6B6B;
        });
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.gp = static_cast<int32_t>(slot(1));
        ctx_.k1 = static_cast<int32_t>(record(0));
        ctx_.a0 = static_cast<int32_t>(kPadBits);
        ctx_.v1 = 0;
        w32(rec(8), kWord);
        w8(slot(0) + 36, 2);
        w32(kPairDistance, 0x100000);
    }
    uint32_t rec(uint32_t off) const { return record(0) + off; }

    // Runs a step with frame count `count`; returns the exit taken.
    Exit step(uint32_t entry, uint32_t count = 10) {
        w8(rec(5), count);
        w32(rec(0), kScriptArea + 0x10);
        w32(kPadBits, 0xDEADBEEFu);
        w16(kPadBits + 8, 0xFFFF);
        fakes_.clear_calls();
        ctx_.sp = static_cast<int32_t>(kStack);
        // Only the press of a given word takes s4 in: elsewhere a press loads its own word.
        if (entry != kPressWord) ctx_.s4 = 0x5A5A5A5A;
        run(entry);
        const bool pressed = r32(kPadBits) != 0xDEADBEEFu;
        if (pressed) {
            EXPECT_EQ(r16(kPadBits + 8), 0u);
            if (entry != kPressWord) {
                EXPECT_NE(r32(kPadBits), 0x5A5A5A5Au) << "pressed a word it never loaded";
            }
        }
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        std::size_t exits = 0;
        for (uint32_t e : {kEndFrame, kReload, kEndFrameKeepRa, kSwitchCategory}) exits += fakes_.count(e);
        EXPECT_EQ(exits, 1u);
        if (fakes_.count(kSwitchCategory) != 0) return Exit::Switch;
        if (fakes_.count(kReload) != 0) return Exit::Finish;
        if (fakes_.count(kEndFrameKeepRa) != 0) return Exit::NoButtonKeepRa;
        if (pressed) return Exit::Press;
        if (r32(rec(0)) == 0) return Exit::Stop;
        return r8(rec(5)) == 0 ? Exit::FinishFrame : Exit::NoButton;
    }
    // The pad after a press: held halfword, then newly pressed halfword.
    uint32_t held() const { return r16(kPadBits); }
    uint32_t pressed() const { return r16(kPadBits + 2); }
    // A spawned threat of the opponent in slot `s`, (dx, dz) x 256 away.
    void threat(uint32_t s, int32_t dx, int32_t dz) {
        w8(slot(s) + kObjHandler, 18);
        w8(slot(s) + 84, 1);
        w32(slot(s) + 4, static_cast<uint32_t>(dx * 256));
        w32(slot(s) + 8, static_cast<uint32_t>(dz * 256));
    }
};

TEST_F(StepTest, PressAndFinishExits) {
    // The record word: its high half is pressed, its low half held; the count drops by one.
    EXPECT_EQ(step(kPress, 1), Exit::Press);
    EXPECT_EQ(held(), 0x10Cu);
    EXPECT_EQ(pressed(), 0x21u);
    EXPECT_EQ(r8(rec(5)), 0u);
    EXPECT_EQ(step(kPress, 0), Exit::Press);  // a count of 0 runs on for 256 frames
    EXPECT_EQ(r8(rec(5)), 255u);
    ctx_.s4 = 0x00400200;
    EXPECT_EQ(step(kPressWord, 4), Exit::Press);
    EXPECT_EQ(held(), 0x200u);
    EXPECT_EQ(pressed(), 0x40u);
    // Finish lets the next command run in this frame, finish-frame on the next.
    EXPECT_EQ(step(kFinish), Exit::Finish);
    EXPECT_EQ(step(kFinishFrame), Exit::FinishFrame);
    EXPECT_EQ(r32(kPadBits), 0xDEADBEEFu);
}

TEST_F(StepTest, PressUntilThreatInReach) {
    w8(kCpuAiReach, 2);
    w8(rec(14), 3);  // radius 5, squared 25
    // No threat: the players' distance counts, and the frames without a threat go up.
    w8(rec(20), 6);
    w32(kPairDistance, 5 * 256 + 255);
    EXPECT_EQ(step(kThreatInReach), Exit::Press);
    EXPECT_EQ(r8(rec(20)), 7u);
    w32(kPairDistance, 4 * 256 + 255);
    EXPECT_EQ(step(kThreatInReach), Exit::Finish);
    EXPECT_EQ(r8(rec(20)), 8u);
    // A threat at squared distance 25 is not nearer than 25; at 16 it is.
    w32(kPairDistance, 0);
    threat(7, 3, 4);
    EXPECT_EQ(step(kThreatInReach), Exit::Press);
    EXPECT_EQ(r8(rec(20)), 0u);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.t3), 25u);
    threat(7, 0, 4);
    EXPECT_EQ(step(kThreatInReach), Exit::Finish);
}

TEST_F(StepTest, PressUntilOpponentLowAndInReach) {
    w8(rec(14), 2);  // 512
    struct Row { int32_t height, vspeed; Exit exit; };
    const Row rows[] = {{513, -600, Exit::Press}, {512, -512, Exit::Finish}, {512, -511, Exit::Press},
                        {0, -512, Exit::Finish},  {0, 0, Exit::Press}};
    for (const Row& r : rows) {
        w32(slot(1) + 152, static_cast<uint32_t>(r.height));
        w32(slot(1) + 16, static_cast<uint32_t>(r.vspeed));
        EXPECT_EQ(step(kOpponentLow), r.exit) << r.height << " " << r.vspeed;
    }
    EXPECT_EQ(held(), 0x10Cu);

    w8(kCpuAiReach, 3);  // (2 + 3) << 8
    w32(kPairDistance, 5 * 256 - 1);
    EXPECT_EQ(step(kInReach), Exit::Finish);
    w32(kPairDistance, 5 * 256);
    EXPECT_EQ(step(kInReach), Exit::Press);
    w32(kPairDistance, 0xFFFFFF00u);  // signed: behind counts as in reach
    EXPECT_EQ(step(kInReach), Exit::Finish);
}

class ApproachTest : public StepTest {
protected:
    void SetUp() override {
        StepTest::SetUp();
        fakes_.add(kSwitchCategory, [this](uint8_t*, DedaraContext* ctx) {
            category_ = static_cast<uint32_t>(ctx->t3);
            flag_ = static_cast<uint32_t>(ctx->t1);
        });
        w8(kCpuLevel, 31);
        w8(kCpuAiReach, 4);
    }
    uint32_t category_ = 0, flag_ = 0;
};

TEST_F(ApproachTest, CategoryZeroNeverTestsTheRange) {
    w8(rec(13), 0);
    w32(kPairDistance, 0);
    w8(kCpuLevel, 10);
    EXPECT_EQ(step(kApproach), Exit::Press);
    EXPECT_EQ(fakes_.count(kRandomStub), 0u);
}

TEST_F(ApproachTest, RangeTestSwitchesTheScript) {
    w8(rec(13), 9);
    w8(rec(12), 6);  // T = (6 + 4) << 8
    w32(kPairDistance, 10 * 256 - 1);
    EXPECT_EQ(step(kApproach), Exit::Switch);
    EXPECT_EQ(category_, 9u);
    EXPECT_EQ(flag_, 1u);
    w32(kPairDistance, 10 * 256);
    EXPECT_EQ(step(kApproach), Exit::Press);
    // In the air the range grows by 32.
    w32(slot(0) + 152, 100);
    w32(kPairDistance, 42 * 256 - 1);
    EXPECT_EQ(step(kApproach), Exit::Switch);
    w32(kPairDistance, 42 * 256);
    EXPECT_EQ(step(kApproach), Exit::Press);
    // The distance word is compared signed: -1 lies inside any range.
    w32(kPairDistance, 0xFFFFFFFFu);
    EXPECT_EQ(step(kApproach), Exit::Switch);
    w32(kPairDistance, 0);
    // A switch already made this frame, or a lesson, presses the record word instead.
    w8(kSwitchFlag, 1);
    EXPECT_EQ(step(kApproach), Exit::Press);
    w8(kSwitchFlag, 0);
    w8(kLessonKind, 2);
    EXPECT_EQ(step(kApproach), Exit::Press);
    EXPECT_EQ(held(), 0x10Cu);
}

TEST_F(ApproachTest, LevelsBelow31TestOnSomeFramesOnly) {
    w8(rec(13), 9);
    w32(kPairDistance, 0);  // always in range
    struct Row { uint32_t level; int64_t draw; bool tested; };
    const Row rows[] = {{31, 0, true},   {50, 0, true},  {30, 4, true},   {30, 1, false}, {24, 0x7C, true},
                        {24, 2, false},  {23, 8, true},  {23, 4, false},  {17, 0x10, true}, {17, 8, false}};
    for (const Row& r : rows) {
        w8(kCpuLevel, r.level);
        randoms_ = {r.draw};
        ctx_.a2 = 0x1111;
        ctx_.a3 = 0x2222;
        ctx_.t0 = 0x3333;
        ctx_.ra = static_cast<int32_t>(0x801C0200u);
        EXPECT_EQ(step(kApproach), r.tested ? Exit::Switch : Exit::Press) << r.level << " " << r.draw;
        EXPECT_EQ(fakes_.count(kRandomStub), r.level < 31 ? 1u : 0u);
        EXPECT_EQ(ctx_.a3, 0x2222);
        EXPECT_EQ(ctx_.t0, 0x3333);
        if (r.tested) {
            EXPECT_EQ(ctx_.a2, 0x1111);
            EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), 0x801C0200u);
        }
    }
}

TEST_F(ApproachTest, CategoryFiveChoosesAgainstAnOpponentInTheAir) {
    w8(rec(13), 5);
    w8(rec(12), 1);
    // Range entries of own handler 0: rising, level, falling opponent.
    w8(kRangeTable + 0, 100);
    w8(kRangeTable + 1, 110);
    w8(kRangeTable + 2, 120);
    w32(slot(1) + 152, 20000);
    w32(slot(0) + 104, 0);
    struct Row { int32_t h, facing, apart, v, height, d; uint32_t c; };
    const Row rows[] = {
        {-1, 2, 100, 0, 20000, 0, 27},         // falling
        {1, 2, 100, 0, 20000, 100, 12},        // faces away from the fighter
        {1, 2, 0, 0, 20000, 100, 12},          // zero apart counts as positive
        {1, -2, 0, 0, 20000, 100, 21},
        {0, -2, 100, 1281, 20000, 0, 26},      // level and rising fast
        {0, -2, 100, 1280, 20000, 0, 21},
        {1, -2, 100, 0, 14336, 88, 26},        // near and low
        {1, -2, 100, 0, 14337, 88, 21},
        {1, -2, 100, 0, 14336, 89, 21},
        {1, -2, 100, -1, 14336, 88, 21},       // sinking: (H >> 8) - 64 < D
        {1, -2, 100, -1, 20000, 15, 21},
        {1, -2, 100, -1, 20000, 14, 12},
        {1, -2, 100, 0, 20000, 68, 21},
        {1, -2, 100, 0, 20000, 67, 12},
    };
    for (const Row& r : rows) {
        w16(slot(1) + 40, static_cast<uint32_t>(r.h));
        w8(slot(1) + 36, static_cast<uint32_t>(r.facing));
        w32(slot(1) + 104, static_cast<uint32_t>(r.apart));
        w32(slot(1) + 16, static_cast<uint32_t>(r.v));
        w32(slot(1) + 152, static_cast<uint32_t>(r.height));
        w32(kPairDistance, static_cast<uint32_t>(r.d * 256));
        category_ = 0;
        EXPECT_EQ(step(kApproach), Exit::Switch) << r.h << " " << r.v << " " << r.d;
        EXPECT_EQ(category_, r.c) << r.h << " " << r.v << " " << r.height << " " << r.d;
    }
    // The range comes from the entry's column: (120 + 4) << 8 for a falling opponent.
    w16(slot(1) + 40, 0xFFFF);
    w32(kPairDistance, 124 * 256 - 1);
    EXPECT_EQ(step(kApproach), Exit::Switch);
    w32(kPairDistance, 124 * 256);
    EXPECT_EQ(step(kApproach), Exit::Press);
    w16(slot(1) + 40, 0);
    w32(slot(1) + 16, 0);
    w32(kPairDistance, 114 * 256 - 1);
    EXPECT_EQ(step(kApproach), Exit::Switch);
    w32(kPairDistance, 114 * 256);
    EXPECT_EQ(step(kApproach), Exit::Press);
}

TEST_F(ApproachTest, CategoryFiveKeepsItsOwnRangeOtherwise) {
    w8(rec(13), 5);
    w8(rec(12), 1);  // T = 5 << 8
    w32(kPairDistance, 5 * 256 - 1);
    // Own fighter in the air, or rising: the record's category and range.
    w32(slot(0) + 152, 1);
    w32(kPairDistance, 37 * 256 - 1);
    EXPECT_EQ(step(kApproach), Exit::Switch);
    EXPECT_EQ(category_, 5u);
    w32(slot(0) + 152, 0);
    w32(slot(0) + 16, 1);
    w32(kPairDistance, 5 * 256 - 1);
    EXPECT_EQ(step(kApproach), Exit::Switch);
    EXPECT_EQ(category_, 5u);
    w32(slot(0) + 16, 0);
    // On the ground: an opponent with status bit 0x01 is pressed against, one on the ground
    // is tested with category 5, one in the air with bit 0x10 pressed against.
    w8(slot(1) + 44, 0x01);
    EXPECT_EQ(step(kApproach), Exit::Press);
    w8(slot(1) + 44, 0);
    category_ = 0;
    EXPECT_EQ(step(kApproach), Exit::Switch);
    EXPECT_EQ(category_, 5u);
    w32(slot(1) + 152, 300);
    w8(slot(1) + 44, 0x10);
    EXPECT_EQ(step(kApproach), Exit::Press);
}

TEST_F(StepTest, HoldAttack) {
    w32(slot(0) + 96, 5);
    // Nothing newly pressed among the attack buttons: keeps pressing.
    w32(rec(8), 0x0100010C);
    EXPECT_EQ(step(kHoldAttack), Exit::Press);
    w32(rec(8), kWord);
    w32(slot(1) + 152, 1);
    EXPECT_EQ(step(kHoldAttack), Exit::Press);
    w32(slot(1) + 152, 0);
    // The counter: 34 (stored 35) presses once more, 35 (stored 36) goes on.
    w8(rec(21), 34);
    EXPECT_EQ(step(kHoldAttack), Exit::Press);
    EXPECT_EQ(r8(rec(21)), 35u);
    EXPECT_EQ(step(kHoldAttack), Exit::FinishFrame);
    EXPECT_EQ(r8(rec(21)), 36u);
    EXPECT_EQ(r32(slot(0) + 96), 0u);
    // Status bits 0x40/0x80 restart the counter.
    w8(rec(21), 50);
    w8(slot(0) + 44, 0x80);
    EXPECT_EQ(step(kHoldAttack), Exit::Press);
    EXPECT_EQ(r8(rec(21)), 1u);
    w8(slot(0) + 44, 0);
    // A beaten opponent goes straight to the word +96 test; a negative word keeps pressing.
    w16(slot(1) + 84, 0);
    w8(rec(21), 0);
    w32(slot(0) + 96, 0x80000000u);
    EXPECT_EQ(step(kHoldAttack), Exit::Press);
    EXPECT_EQ(r8(rec(21)), 0u);
    w32(slot(0) + 96, 7);
    EXPECT_EQ(step(kHoldAttack), Exit::FinishFrame);
    EXPECT_EQ(r32(slot(0) + 96), 0u);
    w8(slot(1) + 228, 1);  // not beaten while its byte +228 is set
    EXPECT_EQ(step(kHoldAttack), Exit::Press);
}

TEST_F(StepTest, HoldsWhileAirborneListedOrAttacking) {
    // Holding while the attack runs: attack bits or a clear status bit 0x04 finish.
    // A press is of the record word: its high half pressed, its low half held.
    auto pressed_word = [&] {
        EXPECT_EQ(held(), 0x10Cu);
        EXPECT_EQ(pressed(), 0x21u);
    };
    struct Row { uint32_t bits, status; Exit exit; };
    for (const Row& r : {Row{0, 0x04, Exit::Press}, Row{1, 0x04, Exit::Finish}, Row{0, 0, Exit::Finish},
                         Row{0x20, 0x04, Exit::Finish}, Row{0xFFC0, 0x04, Exit::Press}}) {
        SCOPED_TRACE(r.bits);
        w16(slot(0) + 80, r.bits);
        w8(slot(0) + 44, r.status);
        for (uint32_t e : {kHoldUntilEnds, kHoldUntilEndsLoad, kHoldAirborne}) {
            EXPECT_EQ(step(e), r.exit) << std::hex << e;
            if (r.exit == Exit::Press) pressed_word();
        }
    }
    w16(slot(0) + 80, 0x40);  // only the low six bits are attack bits
    w8(slot(0) + 44, 0x04);
    EXPECT_EQ(step(kHoldUntilEnds), Exit::Press);
    pressed_word();
    w32(slot(0) + 152, 1);  // airborne: keeps pressing
    w8(slot(0) + 44, 0);
    EXPECT_EQ(step(kHoldAirborne), Exit::Press);
    w32(slot(0) + 152, 0);
    // Listed move-link codes keep pressing; others, and 0, go to the attack test.
    w8(rec(22), 7);
    w8(rec(23), 9);
    for (uint32_t s : {7u, 9u}) {
        w8(slot(0) + 168, s);
        EXPECT_EQ(step(kHoldListed), Exit::Press) << s;
        pressed_word();
    }
    for (uint32_t s : {0u, 8u}) {
        w8(slot(0) + 168, s);
        EXPECT_EQ(step(kHoldListed), Exit::Finish) << s;
    }
}

TEST_F(StepTest, DirectionFollowsLevel) {
    // t3 sign and the opponent's status bit 0x01 give 0x80; the side comes from the own
    // facing below level 30 and from the positions from 30 on.
    w32(slot(0) + 104, 1000);
    w32(slot(1) + 104, 0);  // the opponent lies on the negative side
    struct Row { uint32_t level; int64_t t3; uint32_t status; int32_t facing; uint32_t word; };
    const Row rows[] = {{29, -1, 0, 2, 0x180}, {29, 0, 1, 2, 0x180}, {29, 0, 0, -2, 0x200},
                        {29, 1, 1, 2, 0x100},  {30, 1, 0, 2, 0x200}, {30, -5, 0, -2, 0x280}};
    for (const Row& r : rows) {
        w8(kCpuLevel, r.level);
        w8(slot(1) + 44, r.status);
        w8(slot(0) + 36, static_cast<uint32_t>(r.facing));
        ctx_.t3 = r.t3;
        EXPECT_EQ(step(kDirection), Exit::Press);
        EXPECT_EQ(held(), r.word) << r.level << " " << r.t3;
        EXPECT_EQ(pressed(), 0u);
    }
    w32(slot(1) + 104, 1000);  // equal positions count as the positive side
    EXPECT_EQ(step(kDirection), Exit::Press);
    EXPECT_EQ(held(), 0x180u);

    // Direction-or-press: bit 0x40 finishes, own byte +95 clear presses the record word,
    // else the opponent's player_ext byte +96 gives the sign.
    w8(kCpuLevel, 29);
    w8(slot(0) + 36, 2);
    w8(slot(1) + 44, 0x40);
    EXPECT_EQ(step(kDirectionOrPress), Exit::Finish);
    w8(slot(1) + 44, 0);
    EXPECT_EQ(step(kDirectionOrPress), Exit::Press);
    EXPECT_EQ(held(), 0x10Cu);
    w8(slot(0) + 95, 1);
    w8(slot(1) - 416, 0xFF);
    EXPECT_EQ(step(kDirectionOrPress), Exit::Press);
    EXPECT_EQ(held(), 0x180u);
}

TEST_F(StepTest, MoveStep) {
    // Status bits 0xC0 = 0x40 with a count of 10: cut to 3, then pressed to 2.
    w8(slot(1) + 44, 0x40);
    w32(slot(1) + 152, 600);
    w8(rec(14), 2);
    EXPECT_EQ(step(kMove, 10), Exit::Press);
    EXPECT_EQ(r8(rec(5)), 2u);
    EXPECT_EQ(held(), 0x10Cu);
    EXPECT_EQ(pressed(), 0u);  // held buttons only
    EXPECT_EQ(step(kMove, 2), Exit::Press);
    EXPECT_EQ(r8(rec(5)), 1u);
    // Mode 1 (bits 0x40): an opponent falling fast finishes.
    w32(slot(1) + 152, 512);
    w32(slot(1) + 16, static_cast<uint32_t>(-512));
    EXPECT_EQ(step(kMove, 5), Exit::Finish);
    // Mode 0: the own fighter on the ground stops the script; in the air it presses.
    w8(slot(1) + 44, 0xC0);
    w32(rec(4), 0x11223344);
    EXPECT_EQ(step(kMove, 5), Exit::Stop);
    EXPECT_EQ(r32(rec(4)), 0u);
    w32(slot(0) + 152, 1);
    EXPECT_EQ(step(kMove, 5), Exit::Press);
    w32(slot(1) + 16, static_cast<uint32_t>(-511));
    EXPECT_EQ(step(kMove, 5), Exit::Press);
    w32(slot(1) + 152, 0);
    EXPECT_EQ(step(kMove, 5), Exit::Finish);
    EXPECT_EQ(step(kMoveMode, 5), Exit::Finish);
    // The main entry sets mode 1 itself: an opponent falling fast finishes whatever t3 held;
    // the entry 0x801C20B4 keeps t3 and s5 (0 here), so the own fighter on the ground stops.
    w32(slot(1) + 152, 512);
    w32(slot(1) + 16, static_cast<uint32_t>(-512));
    w32(slot(0) + 152, 0);
    ctx_.t3 = 0;
    EXPECT_EQ(step(kMoveMode, 5), Exit::Finish);
    ctx_.t3 = 0;
    ctx_.s5 = 0;
    EXPECT_EQ(step(0x801C20B4u, 5), Exit::Stop);
    w32(slot(1) + 152, 0);
    // Own byte +95 set: the direction step with the opponent's sign.
    w8(slot(0) + 95, 1);
    w8(slot(1) - 416, 1);
    EXPECT_EQ(step(kMove, 5), Exit::Press);
    EXPECT_EQ(held(), 0x100u);
}

TEST_F(StepTest, KeepDistance) {
    w8(slot(0) + kObjHandler, 2);
    w8(slot(1) + kObjHandler, 3);
    w8(kKeepTable + 4, 0x2A);    // animation of own handler 2
    w8(kKeepTable + 5, 40);      // its distance
    w8(kKeepBias + 3, 10);       // less the opponent's: e = 30
    w8(slot(1) + 145, 1);
    w8(slot(1) + 228, 1);
    w16(slot(1) + 146, 80);
    w16(slot(0) + 80, 1);
    struct Row { int32_t g; uint32_t b222; Exit exit; uint32_t word; };
    const Row rows[] = {{0, 0, Exit::Press, kWord},           {-9, 0, Exit::Press, kWord ^ 0x03000000u},
                        {-9, 1, Exit::Finish, 0},             {-8, 0, Exit::FinishFrame, 0},
                        {-1, 1, Exit::FinishFrame, 0},        {5, 1, Exit::Press, kWord}};
    for (const Row& r : rows) {
        w8(slot(0) + 222, r.b222);
        w8(slot(0) + 191, 0);
        w8(slot(0) + 71, 0);
        w32(kPairDistance, static_cast<uint32_t>((30 + r.g) * 256 + 128));
        EXPECT_EQ(step(kKeepDistance), r.exit) << r.g;
        if (r.exit == Exit::Press) {
            EXPECT_EQ((pressed() << 16) | held(), r.word) << r.g;
        }
        EXPECT_EQ(r8(slot(0) + 191), r.exit == Exit::FinishFrame ? 0x2Au : 0u);
        EXPECT_EQ(r8(slot(0) + 71), r.exit == Exit::FinishFrame ? 150u : 0u);
    }
    // In the band while something holds play: no button, ra from the interpreter's frame.
    w32(kPairDistance, 26 * 256);
    w32(kStack, 0x801AF25Cu);
    struct Hold { uint32_t address, value; bool half; };
    const Hold holds[] = {{slot(0) + 152, 1, false}, {slot(1) + 152, 1, false}, {slot(0) + 16, 257, false},
                          {slot(0) + 80, 0x40, true}, {0x801D8805, 1, false},   {0x801D8807, 1, false},
                          {0x801D9792, 1, true},      {0x801D9790, 1, true}};
    for (const Hold& h : holds) {
        const uint32_t before = h.half ? r16(h.address) : r32(h.address & ~3u);
        if (h.half) {
            w16(h.address, h.value);
        } else if ((h.address & 3u) == 0) {
            w32(h.address, h.value);
        } else {
            w8(h.address, h.value);
        }
        ctx_.ra = 0;
        EXPECT_EQ(step(kKeepDistance), Exit::NoButtonKeepRa) << std::hex << h.address;
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), 0x801AF25Cu);
        if (h.half) {
            w16(h.address, before);
        } else {
            w32(h.address & ~3u, before);
        }
    }
    w32(slot(0) + 16, 256);
    EXPECT_EQ(step(kKeepDistance), Exit::FinishFrame);
    // An opponent not open to it finishes.
    for (uint32_t off : {145u, 228u}) {
        w8(slot(1) + off, 0);
        EXPECT_EQ(step(kKeepDistance), Exit::Finish) << off;
        w8(slot(1) + off, 1);
    }
    w16(slot(1) + 146, 79);
    EXPECT_EQ(step(kKeepDistance), Exit::Finish);
}

// Through the real interpreter: a timed command whose step presses every frame presses on
// N frames, and the frame after its last press runs the next command.
TEST_F(AiTest, TimedCommandPressesForItsCountThenMovesOn) {
    constexpr uint8_t kCmdButtons = 10;
    w32(kCpuAiCommandTable + 4 * kCmdButtons, 0x801C1028u);   // timed buttons
    w32(kCpuAiResumeTable + 4 * kCmdButtons, 0x801C1C88u);    // press until in reach
    w32(kPairDistance, 0x100000);
    for (uint32_t n : {1u, 3u, 0u}) {
        SCOPED_TRACE(n);
        ScriptAsm s(kScriptArea);
        s.byte(kCmdButtons);
        s.byte(0x08);  // flags: 0x80
        s.byte(static_cast<uint8_t>(n));
        s.byte(0);
        s.byte(kCmdStop);
        s.write(rdram_);
        w32(record(0), 0);
        fakes_.clear_calls();
        const uint32_t frames = n == 0 ? 256u : n;
        for (uint32_t f = 0; f < frames; ++f) {
            run_ai(0);
            ASSERT_EQ(r16(kPadBits), 0x80u) << f;
            ASSERT_EQ(fakes_.count(kStopHandler), 0u) << f;
        }
        run_ai(0);
        EXPECT_EQ(r16(kPadBits), 0u);
        EXPECT_EQ(fakes_.count(kStopHandler), 1u);
    }
}

// The move step's three entries share one body: each re-entered inside each of its four calls
// calls that routine again (its fake ends the run with a mark).
class MoveModeResumeDeathTest : public AiTest {};

TEST_F(MoveModeResumeDeathTest, EveryEntryResumesInsideEachCall) {
    const std::pair<uint32_t, uint32_t> callee_of[] = {
        {0x801C20AEu, 0x801C2118u}, {0x801C20B6u, 0x801C0BD4u}, {0x801C20BEu, 0x801C2048u}, {0x801C20C6u, 0x801C1F30u}};
    for (const auto& [site, callee] : callee_of) fake_ends_run_naming(callee, site);
    for (uint32_t entry : {0x801C20ACu, 0x801C20B0u, 0x801C20B4u}) {
        for (const auto& [site, callee] : callee_of) expect_resume_reaches(entry, site);
    }
}

}  // namespace
}  // namespace ai_test
