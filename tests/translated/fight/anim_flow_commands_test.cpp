// Animation-script commands that hold, loop, jump, wait and end, set speeds, facing, draw
// order and plain fields, pick the target of the commands after them and set fight values,
// each run through the real dispatch on built scripts.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "anim_fixture.h"
#include "translated/drawing/drawing_ram.h"

namespace fight_test {
namespace {

constexpr uint32_t kS = kScripts;

// The numbers the tests' command table gives the handlers.
enum : uint8_t {
    // This run counts up from 60 to 103, so a name added in the middle renumbers those behind it.
    // Scripts and table both go by the names and stay in step, but the run has to end below 120,
    // where the tests plant fake commands by number.
    kHoldToward = 60, kSetMotion, kLoopLanding, kHalve40, kDrawOrderCmd, kSet40, kExtByte, kFace, kFace2,
    kOpponentReset, kJumpC0, kJump80, kJump300, kJump70, kSpeedBaseIf, kSpeedBase, kSpeedSet, kSpeedAdjustIf,
    kSpeedAdjust, kBothIf, kBoth, kSet148, kClear148, kSet164, kShake, kSet82, kDrop, kJumpOwnByte, kNop,
    kWaitSelf, kWaitOpponent, kHealthCheck, kRisingOpponent, kRising40, kTargetSelf, kDefaultsSelf,
    kDefaultsOpponent, kDefaultsSelfOp, kDefaultsOpponentOp, kRequest, kMoveByte, kHealth, kMarker, kNop2,
    kSetFieldCmd = 1, kByteField = 18, kEnd = 20,
};

// Command number and routine address; the set-up writes the address into the command table at 4 x
// number. `kFace` enters 4 bytes ahead of `kFace2`, and that makes it the form with two operand
// bytes to pass over.
constexpr uint32_t kHandlers[][2] = {
    {kHoldToward, 0x801BD1C4u}, {kSetMotion, 0x801BD23Cu}, {kLoopLanding, 0x801BD2A4u}, {kHalve40, 0x801BD2DCu},
    {kDrawOrderCmd, 0x801BD2F0u}, {kSet40, 0x801BD32Cu}, {kExtByte, 0x801BD3DCu}, {kFace, 0x801BD3F0u},
    {kFace2, 0x801BD3F4u}, {kOpponentReset, 0x801BDC5Cu}, {kJumpC0, 0x801BDD50u}, {kJump80, 0x801BDD5Cu},
    {kJump300, 0x801BDD80u}, {kJump70, 0x801BDE9Cu}, {kSpeedBaseIf, 0x801BDEBCu}, {kSpeedBase, 0x801BDECCu},
    {kSpeedSet, 0x801BDEF0u}, {kSpeedAdjustIf, 0x801BDF34u}, {kSpeedAdjust, 0x801BDF44u}, {kBothIf, 0x801BDF68u},
    {kBoth, 0x801BDF78u}, {kSet148, 0x801BDFB8u}, {kClear148, 0x801BDFC4u}, {kSet164, 0x801BE0ACu},
    {kShake, 0x801BE0B8u}, {kSet82, 0x801BE0F4u}, {kDrop, 0x801BE7A0u}, {kJumpOwnByte, 0x801BE7C8u},
    {kNop, 0x801BE7F4u}, {kWaitSelf, 0x801BEAF8u}, {kWaitOpponent, 0x801BEB14u}, {kHealthCheck, 0x801BEF28u},
    {kRisingOpponent, 0x801BF124u}, {kRising40, 0x801BF154u}, {kTargetSelf, 0x801BEA84u},
    {kDefaultsSelf, 0x801BEA90u}, {kDefaultsOpponent, 0x801BEA9Cu}, {kDefaultsSelfOp, 0x801BEAB4u},
    {kDefaultsOpponentOp, 0x801BEAE4u}, {kRequest, 0x801BEB28u}, {kMoveByte, 0x801BEF50u}, {kHealth, 0x801BEF64u},
    {kMarker, 0x801BF04Cu}, {kNop2, 0x801BD2E8u}, {kSetFieldCmd, 0x801BCD20u}, {kByteField, 0x801BD3A4u},
    {kEnd, 0x801BD444u},
};

// The tests read a run's outcome from the slot: the frame byte tells which pair the script
// reached, the position where it goes on, and the timer how long it holds. The planted scripts
// therefore give their pairs different frame bytes.
class FlowCommandTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        for (const auto& [c, handler] : kHandlers) w32(kAnimCommandTable + 4 * c, handler);
        w16(slot(5) + kObjAnimSpeed, 256);
    }
    // A timer of 0 counts as run out, so the next run steps the script at once.
    void prepare(uint32_t n, uint32_t at) {
        w32(slot(n) + kObjScript, at);
        w32(slot(n) + kObjFrameTimer, 0);
    }
    // Moves the slot to `at` before running one frame. To see the frame after that, call
    // `run_anim` instead, which keeps the position and timer the last run left.
    void play(uint32_t n, uint32_t at) {
        prepare(n, at);
        run_anim(n);
    }
    uint32_t frame(uint32_t n) const { return r8(slot(n) + kObjFrame); }
    uint32_t position(uint32_t n) const { return r32(slot(n) + kObjScript); }
    int32_t timer(uint32_t n) const { return r32s(slot(n) + kObjFrameTimer); }
};

// --- Hold, loop and end -------------------------------------------------------------------

TEST_F(FlowCommandTest, HoldTowardTargetReplaysThePairBeforeWhilePushingTowardIt) {
    // Script: pair 0xA1, the command, pair 0xB1. The target is slot 4 (+94 = 5).
    testkit::AnimScript(kS).pair(1, 0xA1).command(kHoldToward).pair(1, 0xB1).plant(rdram_);
    struct Case {
        int32_t target_x;
        uint32_t held;
        bool holds;
    };
    // With the fighter at 0x8000, a target at 0x9000 asks for pad bit 0x100 and one at 0x7000 for
    // 0x200. Equal positions count like a target at the larger x, so 0x100 holds there too.
    const Case cases[] = {
        {0x9000, 0x100, true}, {0x9000, 0x200, false}, {0x7000, 0x200, true},
        {0x7000, 0x100, false}, {0x8000, 0x100, true}, {0x8000, 0x200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << std::hex << c.target_x << " held " << c.held);
        // +94 holds a slot number plus one, so 5 names slot 4 and 0 is left to mean no target.
        w8(slot(0) + 94, 5);
        w32(slot(0) + 104, 0x8000);
        w32(slot(4) + 104, static_cast<uint32_t>(c.target_x));
        w16(kPadBits, c.held);
        w8(slot(0) + 136, 9);
        play(0, kS + 2);  // stepping starts at the command
        // Holding: the pair before plays again and the command follows it once more.
        EXPECT_EQ(frame(0), c.holds ? 0xA1u : 0xB1u);
        // Both values lie behind the pair that was shown: pair 0xA1 ends at kS + 2, right at the
        // command, and pair 0xB1 ends at kS + 6 after 2 + 2 + 2 bytes.
        EXPECT_EQ(position(0), c.holds ? kS + 2 : kS + 6);
        EXPECT_EQ(r8(slot(0) + 136), 9u);
    }
    // No target, or a passive projectile (handler 18, kind 20) as the target: +136 cleared
    // and the next pair. A projectile of another kind, or kind 20 on an object of another
    // handler, is a target to hold toward.
    const struct {
        uint32_t ref, handler, kind;
        bool holds;
    } targets[] = {{0, 0, 0, false}, {5, 18, 20, false}, {5, 18, 21, true}, {5, 17, 20, true}};
    for (const auto& t : targets) {
        SCOPED_TRACE(testing::Message() << "target " << t.ref << " handler " << t.handler << " kind " << t.kind);
        w8(slot(0) + 94, t.ref);
        w8(slot(4), t.handler);
        w8(slot(4) + 97, t.kind);
        w32(slot(4) + 104, 0x9000);
        // Both direction bits at once, so the direction test passes wherever the target stands and
        // the outcome depends on the target alone.
        w16(kPadBits, 0x300);
        w8(slot(0) + 136, 9);
        play(0, kS + 2);
        EXPECT_EQ(frame(0), t.holds ? 0xA1u : 0xB1u);
        EXPECT_EQ(r8(slot(0) + 136), t.holds ? 9u : 0u);
    }
}

TEST_F(FlowCommandTest, LoopUntilLandingGoesBackUntilLowAndFalling) {
    // Pair 0xA1, pair 0xA2, then the loop 4 bytes back with height op2 = 2 (512).
    testkit::AnimScript(kS).pair(1, 0xA1).pair(1, 0xA2).command(kLoopLanding, {4, 2}).pair(1, 0xB1).plant(rdram_);
    struct Case {
        int32_t height, velocity;
        bool passes;
    };
    // The script goes on when the height is at most op2 x 256 = 512 and the velocity is below 0. A
    // height of 512 passes and 513 does not; a velocity of 0 is not falling, even at height 0.
    const Case cases[] = {{512, -1, true}, {513, -1, false}, {-5, -1, true}, {0, 0, false}, {100, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " velocity " << c.velocity);
        w32(slot(0) + 152, static_cast<uint32_t>(c.height));
        w32(slot(0) + kObjVerticalVelocity, static_cast<uint32_t>(c.velocity));
        // The command lies at kS + 4 and its first operand counts back from there. 4 bytes lead to
        // pair 0xA1, where 2 would lead to 0xA2.
        play(0, kS + 4);
        EXPECT_EQ(frame(0), c.passes ? 0xB1u : 0xA1u);
    }
    // op2 = 0: only a height of 0 or less passes.
    testkit::AnimScript(kS + 0x40).pair(1, 0xA1).command(kLoopLanding, {2, 0}).pair(1, 0xB1).plant(rdram_);
    w32(slot(0) + kObjVerticalVelocity, static_cast<uint32_t>(-1));
    w32(slot(0) + 152, 1);
    play(0, kS + 0x42);
    EXPECT_EQ(frame(0), 0xA1u);
    w32(slot(0) + 152, 0);
    play(0, kS + 0x42);
    EXPECT_EQ(frame(0), 0xB1u);
}

TEST_F(FlowCommandTest, ScriptEndClearsThePositionAndLeavesTimerAndFrame) {
    testkit::AnimScript(kS).pair(1, 0xA1).command(kEnd).pair(1, 0xB1).plant(rdram_);
    play(5, kS);  // a spawned object: frame 0xA1, then the end in the next frame
    EXPECT_EQ(frame(5), 0xA1u);
    // The pair's single frame was used up by the first run: 1 x 256 less that run's 256 leaves a
    // timer of 0. This run therefore steps onto the end command.
    run_anim(5);
    EXPECT_EQ(position(5), 0u);
    EXPECT_EQ(frame(5), 0xA1u);
    EXPECT_EQ(timer(5), 0);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
}

TEST_F(FlowCommandTest, TwoByteCommandsGoOnAtTheNextPair) {
    for (uint8_t c : {kNop2, kHalve40, kClear148, kDrop, kFace2}) {
        SCOPED_TRACE(static_cast<int>(c));
        testkit::AnimScript(kS).command(c).pair(1, 0xB2).plant(rdram_);
        play(0, kS);
        EXPECT_EQ(frame(0), 0xB2u);
        EXPECT_EQ(position(0), kS + 4);
    }
    // The 4-byte facing form and the 4-byte no-op.
    for (uint8_t c : {kFace, kNop}) {
        // The 0xEE operands must be passed over. A handler that went on after 2 bytes would take
        // them for the next pair, and 0xB3 would not show.
        testkit::AnimScript(kS).command(c, {0xEE, 0xEE}).pair(1, 0xB3).plant(rdram_);
        play(0, kS);
        EXPECT_EQ(frame(0), 0xB3u);
    }
}

// --- Jumps ----------------------------------------------------------------------------------

// A command of `head` bytes at kS + align with its word to a pair 0xA1, a pair 0xB1 behind
// the word; returns where the script goes on behind the word when not taken.
uint32_t plant_jump(uint8_t* rdram, uint32_t align, uint8_t command, std::initializer_list<uint8_t> ops) {
    // The target pair lies at kS + 0x80, away from the command, so frame 0xA1 means the jump was
    // taken and 0xB1 that it was not. The word sits at a multiple of four, with padding before it
    // where the command ends elsewhere.
    const uint32_t a = kS + align;
    testkit::AnimScript(kS + 0x80).pair(1, 0xA1).plant(rdram);
    testkit::AnimScript s(a);
    s.command(command, ops).word(kS + 0x80).pair(1, 0xB1);
    s.plant(rdram);
    // The builder now stands behind pair 0xB1; stepping back over its 2 bytes gives the address
    // just behind the word.
    return s.here() - 2;
}

TEST_F(FlowCommandTest, FlagJumpsReadTheirWordAtTheNextBoundary) {
    for (uint32_t align : {0u, 2u}) {
        // 2 bytes and a word: at a multiple of four two padding bytes come first.
        const uint32_t behind = plant_jump(rdram_, align, kJumpC0, {});
        EXPECT_EQ(behind, kS + 8);
        EXPECT_EQ(r32(kS + 4), kS + 0x80);
        struct Case {
            uint8_t command;
            uint32_t flags;
            bool taken;
        };
        // `kJumpC0` looks at bits 0x40 and 0x80 of +44 and jumps on either one, while 0x3F has
        // neither. `kJump80` looks at 0x80 alone, so 0x40 does not move it.
        const Case cases[] = {{kJumpC0, 0x40, true}, {kJumpC0, 0x80, true}, {kJumpC0, 0x3F, false},
                              {kJump80, 0x80, true}, {kJump80, 0x40, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "at +" << align << " command " << int(c.command) << " flags " << c.flags);
            // A command's number is its second byte. Changing it in place tries another command on
            // the same word and pairs without building the script again.
            w8(kS + align + 1, c.command);
            w8(slot(0) + 44, c.flags);
            play(0, kS + align);
            EXPECT_EQ(frame(0), c.taken ? 0xA1u : 0xB1u);
        }
    }
}

TEST_F(FlowCommandTest, SweepJumpsTakeThresholds300And70) {
    // The draw decides which reaction the jump picks; with a fixed 1 the byte at the opponent's
    // +214 comes out as 39.
    fake_random({1});
    struct Case {
        uint8_t command;
        uint32_t sweep;
        bool taken;
    };
    // The thresholds themselves jump and one less does not. 0xFFFF must jump as well, which shows
    // +146 is compared unsigned: read as signed it would be -1 and lie below 300.
    const Case cases[] = {{kJump300, 300, true}, {kJump300, 299, false}, {kJump300, 0xFFFF, true},
                          {kJump70, 70, true},   {kJump70, 69, false}};
    for (uint32_t align : {0u, 2u}) {
        plant_jump(rdram_, align, kJump300, {});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "at +" << align << " command " << int(c.command) << " +146 " << c.sweep);
            w8(kS + align + 1, c.command);
            w16(slot(0) + 146, c.sweep);
            // A marker that tells the two commands apart: `kJump300` clears this word, and
            // `kJump70` has to leave it as it is.
            w32(slot(0) + 56, 0x12345678u);
            w8(slot(1) + 214, 0);
            // Starts the count of draws again for this case, so that the check below sees whether
            // this very run asked for a random number.
            random_next_ = 0;
            play(0, kS + align);
            EXPECT_EQ(frame(0), c.taken ? 0xA1u : 0xB1u);
            if (c.command == kJump300) {
                EXPECT_EQ(r32(slot(0) + 56), 0u);  // cleared whether taken or not
                // The reaction pick runs only with the jump.
                EXPECT_EQ(r8(slot(1) + 214), c.taken ? 39u : 0u);
                EXPECT_EQ(random_next_, c.taken ? 1u : 0u);
            } else {
                EXPECT_EQ(r32(slot(0) + 56), 0x12345678u);
            }
        }
    }
}

TEST_F(FlowCommandTest, OwnByteJumpReadsItsWordBehindTheOperands) {
    for (uint32_t align : {0u, 2u}) {
        SCOPED_TRACE(align);
        const uint32_t behind = plant_jump(rdram_, align, kJumpOwnByte, {85, 7});
        // At a multiple of four: word at +4, behind it +8; two more: word at 4k + 8, +12.
        EXPECT_EQ(behind, align == 0 ? kS + 8 : kS + 12);
        if (align == 2) {
            w8(kS + 6, 0xEE);  // bytes 4k + 6 and 4k + 7 of the unaligned form are never read
            w8(kS + 7, 0xEE);
        }
        // The first operand is an offset into the slot and the second the value to match: the jump
        // is taken while the byte at +85 is 7, and 8 lets the script fall through.
        w8(slot(0) + 85, 7);
        play(0, kS + align);
        EXPECT_EQ(frame(0), 0xA1u);
        w8(slot(0) + 85, 8);
        play(0, kS + align);
        EXPECT_EQ(frame(0), 0xB1u);
        EXPECT_EQ(position(0), behind + 2);
    }
}

TEST_F(FlowCommandTest, HealthCheckFallsThroughOnlyOutOfHealthOnTheLastBar) {
    // At 4k + 2 the word lies at 4k + 4 and the script falls through to 4k + 8.
    const uint32_t behind = plant_jump(rdram_, 2, kHealthCheck, {});
    EXPECT_EQ(behind, kS + 8);
    struct Case {
        uint32_t health, last_bar;
        bool falls;
    };
    // Falling through takes both a health of 0 and 1 in +143. The first row has no health left but
    // 0 in +143, the last has 1 there but full health, and both jump.
    const Case cases[] = {{0, 0, false}, {1, 5, false}, {0, 1, true}, {0x7800, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "health " << c.health << " +143 " << c.last_bar);
        w16(slot(0) + kObjHealth, c.health);
        w8(slot(0) + 143, c.last_bar);
        play(0, kS + 2);
        EXPECT_EQ(frame(0), c.falls ? 0xB1u : 0xA1u);
    }
}

// --- Waits ----------------------------------------------------------------------------------

TEST_F(FlowCommandTest, WaitOnTheExtensionHalfwordHoldsAtTheLastPair) {
    testkit::AnimScript(kS).pair(1, 0xA1).command(kWaitSelf).pair(1, 0xB1).plant(rdram_);
    w16(ext(0) + 60, 3);
    play(0, kS);
    EXPECT_EQ(frame(0), 0xA1u);
    run_anim(0);  // the pair's frame is over: the wait runs and holds
    // The wait leaves the timer at 0 and the position on the command itself, so the condition is
    // tested again in the next run and the frame of the pair before stays on show.
    EXPECT_EQ(timer(0), 0);
    EXPECT_EQ(position(0), kS + 2);
    EXPECT_EQ(ctx_.s4, static_cast<int32_t>(slot(0)));
    run_anim(0);
    EXPECT_EQ(frame(0), 0xA1u);
    w16(ext(0) + 60, 0);
    run_anim(0);  // passes on in the same run
    EXPECT_EQ(frame(0), 0xB1u);
    EXPECT_EQ(position(0), kS + 6);

    // The opponent's form waits on the other fighter's halfword.
    testkit::AnimScript(kS).command(kWaitOpponent).pair(1, 0xB2).plant(rdram_);
    // The runner's own halfword is 0 here and the other fighter's is 1, so a hold can come from
    // the opponent alone. s4 is left on the fighter that was tested.
    w16(ext(0) + 60, 0);
    w16(ext(1) + 60, 1);
    play(0, kS);
    EXPECT_EQ(timer(0), 0);
    EXPECT_EQ(ctx_.s4, static_cast<int32_t>(slot(1)));
    w16(ext(1) + 60, 0);
    play(0, kS);
    EXPECT_EQ(frame(0), 0xB2u);
}

TEST_F(FlowCommandTest, RisingCloseWaitHoldsNearAGroundedOpponent) {
    // Player 2 with handler number 3 and margin byte 10.
    w8(kDistanceMarginTable + kFighterHandler, 10);
    testkit::AnimScript(kS).command(kRising40, {75, 0}).pair(1, 0xB1).plant(rdram_);
    struct Case {
        uint32_t op1, op2;
        int32_t height, velocity, opponent_height, distance;
        bool waits;
    };
    // A distance of 0x5000 is 80 x 256, and the margin of 10 leaves 70: op1 = 69 goes on, while 70
    // and 75 wait. The comparison is signed. In the last row -0x2000 gives -32 - 10 = -42, and 0
    // is not below that either.
    const Case cases[] = {
        {75, 0, 0, 100, 0, 0x5000, true},     // 75 is not below 80 - 10
        {69, 0, 0, 100, 0, 0x5000, false},
        {70, 0, 0, 100, 0, 0x5000, true},
        {75, 0, 1, 100, 0, 0x5000, false},    // above op2 x 256
        {75, 1, 256, 100, 0, 0x5000, true},
        {75, 0, 0, 0, 0, 0x5000, false},      // not rising
        {75, 0, 0, 100, 5, 0x5000, false},    // the opponent is in the air
        {0, 0, 0, 100, 0, -0x2000, true},     // a negative distance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op1 " << c.op1 << " height " << c.height << " velocity " << c.velocity
                                        << " opponent " << c.opponent_height << " distance " << c.distance);
        w8(kS + 2, c.op1);
        w8(kS + 3, c.op2);
        w16(slot(0) + 40, 0xFFFF);  // +40 negative: the wait is tested
        w32(slot(0) + 152, static_cast<uint32_t>(c.height));
        w32(slot(0) + kObjVerticalVelocity, static_cast<uint32_t>(c.velocity));
        w32(slot(1) + 152, static_cast<uint32_t>(c.opponent_height));
        w32(kPairDistance, static_cast<uint32_t>(c.distance));
        // Emptied so that a frame of 0 after the run proves no pair was reached; a 0xB1 left by
        // the row before would hide a wait.
        w8(slot(0) + kObjFrame, 0);
        play(0, kS);
        EXPECT_EQ(frame(0), c.waits ? 0u : 0xB1u);
        if (c.waits) { EXPECT_EQ(timer(0), 0); }
    }
    // +40 not negative, or the opponent's bit 0x10 clear in the other form: passed over.
    w8(kS + 2, 75);
    w8(kS + 3, 0);
    w32(slot(0) + 152, 0);
    w32(slot(0) + kObjVerticalVelocity, 100);
    w32(slot(1) + 152, 0);
    w32(kPairDistance, 0x5000);
    w16(slot(0) + 40, 0);
    play(0, kS);
    EXPECT_EQ(frame(0), 0xB1u);
    // The same script under the other command number. Its gate is bit 0x10 in the opponent's +44,
    // in place of a negative value in the runner's own +40.
    w8(kS + 1, kRisingOpponent);
    w8(slot(1) + 44, 0x00);
    play(0, kS);
    EXPECT_EQ(frame(0), 0xB1u);
    w8(slot(1) + 44, 0x10);
    w8(slot(0) + kObjFrame, 0);
    play(0, kS);
    EXPECT_EQ(frame(0), 0u);
}

TEST_F(FlowCommandTest, WaitTailsHoldOneFrameAnd48Frames) {
    // The fake commands do nothing and jump straight to a tail, so what is measured is the tail's
    // own hold. Their numbers 120 and 122 lie outside the run of the enum.
    for (const auto& [tail, frames, c] : {std::tuple{0x801BF1DCu, 1, 120u}, std::tuple{0x801BEC94u, 48, 122u}}) {
        SCOPED_TRACE(frames);
        plant_command(c, tail);
        testkit::AnimScript(kS).pair(1, 0xA1).command(static_cast<uint8_t>(c)).plant(rdram_);
        play(0, kS);
        int runs = 0;
        fakes_.clear_calls();
        // Waits for the command's second run. The bound of 100 lies well above the longest
        // expected 49 runs and turns a hold that never ends into a failed check.
        while (fakes_.count(command_handler(c)) < 2 && runs < 100) {
            run_anim(0);
            ++runs;
        }
        // The first run reaches the tail; the commands run again exactly `frames` later.
        EXPECT_EQ(runs, frames + 1);
    }
}

// --- Motion, facing, draw order, fields ------------------------------------------------------

TEST_F(FlowCommandTest, SetMotionAtBothAlignments) {
    struct Case {
        uint32_t h;
        int32_t facing;
        bool ext;
        uint32_t value;
    };
    // Bit 0x0200 with facing 2, or 0x0100 with facing -2, sets the lowest bit of the word stored
    // in the extension; the opposite pairings store it unchanged. With 0x0300 the 0x0200 rule
    // decides. Without either bit the halfword and word go to the slot's +96 and +100.
    const Case cases[] = {
        {0x0200, -2, true, 0x12345670u}, {0x0100, -2, true, 0x12345671u}, {0x0200, 2, true, 0x12345671u},
        {0x0100, 2, true, 0x12345670u},  {0x0300, 2, true, 0x12345671u},  {0x0080, -2, false, 0},
    };
    for (uint32_t align : {0u, 2u}) {
        const uint32_t a = kS + align;
        testkit::AnimScript s(a);
        s.command(kSetMotion, {0, 0}).word(0x12345670u).pair(1, 0xB1);
        s.plant(rdram_);
        // 8 bytes at a multiple of four, 10 at two more.
        EXPECT_EQ(s.here() - 2, align == 0 ? kS + 8 : kS + 12);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "at +" << align << " h " << std::hex << c.h << " facing " << std::dec
                                            << c.facing);
            w8(a + 2, c.h >> 8);
            w8(a + 3, c.h);
            w8(slot(0) + 36, static_cast<uint32_t>(c.facing));
            // Three different fill values, one for each possible destination, so that a write to
            // the wrong branch's field shows up beside the right one.
            w32(ext(0) + 48, 0xAAAAAAAAu);
            w16(slot(0) + 96, 0xBBBB);
            w32(slot(0) + 100, 0xCCCCCCCCu);
            play(0, a);
            EXPECT_EQ(frame(0), 0xB1u);
            if (c.ext) {
                EXPECT_EQ(r32(ext(0) + 48), c.value);
                EXPECT_EQ(r16(slot(0) + 96), 0xBBBBu);
            } else {
                EXPECT_EQ(r32(ext(0) + 48), 0xAAAAAAAAu);
                EXPECT_EQ(r16(slot(0) + 96), c.h);
                EXPECT_EQ(r32(slot(0) + 100), 0x12345670u);
            }
        }
    }
}

TEST_F(FlowCommandTest, HalveAndSetFortyWithThePairDirection) {
    testkit::AnimScript(kS).command(kHalve40).pair(1, 0xB1).plant(rdram_);
    // The halving rounds down as an arithmetic shift does: -3 becomes -2 and -1 stays -1, where a
    // division toward zero would give -1 and 0.
    for (const auto& [before, after] : {std::pair{-3, -2}, std::pair{7, 3}, std::pair{-1, -1}}) {
        w16(slot(0) + 40, static_cast<uint32_t>(before));
        play(0, kS);
        EXPECT_EQ(static_cast<int16_t>(r16(slot(0) + 40)), after);
    }
    // The direction pair is taken when it does not point against the one there.
    testkit::AnimScript(kS).command(kSet40, {0xFF, 0x38}).pair(1, 0xB1).plant(rdram_);
    w32(kPairDirection, 100);
    w32(kPairDirection + 4, static_cast<uint32_t>(-50));
    // The test is the sign of the dot product with (100, -50): (1, 2) gives 100 - 100 = 0 and is
    // replaced, (1, 3) gives 100 - 150 = -50 and stays. A zero direction also gives 0 and takes
    // the pair's.
    for (const auto& [x, y, takes] : {std::tuple{1, 2, true}, std::tuple{1, 3, false}, std::tuple{0, 0, true}}) {
        w32(slot(0) + 116, static_cast<uint32_t>(x));
        w32(slot(0) + 120, static_cast<uint32_t>(y));
        play(0, kS);
        // +40 is written in all three rows, whether or not the direction is taken over; 0xFF38 is
        // -200 as a halfword.
        EXPECT_EQ(r16(slot(0) + 40), 0xFF38u);
        EXPECT_EQ(r32s(slot(0) + 116), takes ? 100 : x);
        EXPECT_EQ(r32s(slot(0) + 120), takes ? -50 : y);
        EXPECT_EQ(frame(0), 0xB1u);
    }
}

TEST_F(FlowCommandTest, DrawOrderMovesTheOtherFighterForAFightersFarPosition) {
    testkit::AnimScript(kS).command(kDrawOrderCmd, {12, 0}).pair(1, 0xB1).plant(rdram_);
    // Slot 0 asks for position 12, but as a fighter it does not go there itself: the other fighter
    // moves to position 1 and slot 0 ends up right behind it.
    play(0, kS);
    EXPECT_EQ(r8(kDrawOrderList), 1u);  // fighter 1 at position 1
    EXPECT_EQ(r8(kDrawOrderList + 1), 0u);
    EXPECT_EQ(ctx_.gp, 0);
    EXPECT_EQ(frame(0), 0xB1u);
    play(5, kS);
    // Positions count from 1, so position 12 is the byte at +11. An object that is not a fighter
    // goes to the place it asked for.
    EXPECT_EQ(r8(kDrawOrderList + 11), 5u);  // slot 5 at position 12
    EXPECT_EQ(ctx_.gp, 5);
    // Position 0 moves nothing.
    const auto list = bytes(kDrawOrderList, 40);
    w8(kS + 2, 0);
    play(5, kS);
    EXPECT_EQ(bytes(kDrawOrderList, 40), list);
    EXPECT_EQ(frame(5), 0xB1u);
    // A fighter's position 9 is its own; from 10 on the other fighter goes in front.
    for (const auto& [p, moved] : {std::pair{9u, false}, std::pair{10u, true}}) {
        SCOPED_TRACE(p);
        // Puts slot 5 in front first. Neither fighter then leads the list, and the first byte
        // shows whether the next command moved fighter 1 there.
        w8(kS + 2, 1);
        play(5, kS);
        ASSERT_EQ(r8(kDrawOrderList), 5u);
        w8(kS + 2, p);
        play(0, kS);
        EXPECT_EQ(r8(kDrawOrderList), moved ? 1u : 5u);
        if (!moved) {
            EXPECT_EQ(r8(kDrawOrderList + 8), 0u);
        }
    }
}

TEST_F(FlowCommandTest, FaceFightersGivesBothTheSameFacing) {
    testkit::AnimScript(kS).command(kFace2).pair(1, 0xB1).plant(rdram_);
    w32(kPairDirection, 11);
    w32(kPairDirection + 4, 22);
    // A spawned object (slot 5) compares its own position with slot 0's.
    for (const auto& [x0, x1, x5, facing, spawned] :
         {std::tuple{0x1000, 0x2000, 0x0800, -2, 2}, std::tuple{0x2000, 0x1000, 0x3000, 2, -2}}) {
        // A fighter's facing is -2 while slot 0 has the smaller x and 2 otherwise, whichever of
        // the two runs the command. For slot 5 its own x takes slot 1's place: 0x1000 against
        // 0x0800 gives 2, and 0x2000 against 0x3000 gives -2.
        w32(slot(0) + 104, static_cast<uint32_t>(x0));
        w32(slot(1) + 104, static_cast<uint32_t>(x1));
        w32(slot(5) + 104, static_cast<uint32_t>(x5));
        for (uint32_t n : {0u, 1u, 5u}) {
            play(n, kS);
            EXPECT_EQ(r8s(slot(n) + 36), n == 5 ? spawned : facing) << n;
            EXPECT_EQ(r32(slot(n) + 116), 11u);
            EXPECT_EQ(r32(slot(n) + 120), 22u);
        }
    }
}

TEST_F(FlowCommandTest, ByteFieldsWithTheGateAt141AndTheHalfwordOffsets) {
    testkit::AnimScript(kS).command(kByteField, {141, 9}).pair(1, 0xB1).plant(rdram_);
    // At offset 141 the byte is replaced while it is below 3. From 3 up the command is passed
    // over, yet the script still goes on to the pair.
    for (uint32_t before : {0u, 1u, 2u, 3u, 4u, 200u}) {
        w8(slot(0) + 141, before);
        play(0, kS);
        EXPECT_EQ(r8(slot(0) + 141), before < 3 ? 9u : before);
        EXPECT_EQ(frame(0), 0xB1u);
    }
    w8(kS + 2, 46);
    w8(kS + 3, 200);
    // Offset 46 is written as a halfword, and so is 60 below. Starting from 0xFFFF shows it: a
    // byte write would leave half of those bits standing instead of 200.
    w16(slot(0) + 46, 0xFFFF);
    play(0, kS);
    EXPECT_EQ(r16(slot(0) + 46), 200u);
    w8(kS + 2, 60);
    play(0, kS);
    EXPECT_EQ(r16(slot(0) + 60), 200u);
    w8(kS + 2, 99);
    w16(slot(0) + 98, 0x1111);
    w16(slot(0) + 100, 0x2222);
    play(0, kS);
    // An odd offset such as 99 writes one byte. The neighbours at +98 and +100 were planted to
    // show that nothing spills over.
    EXPECT_EQ(r8(slot(0) + 99), 200u);
    EXPECT_EQ(r8(slot(0) + 98), 0x11u);
    EXPECT_EQ(r16(slot(0) + 100), 0x2222u);
    // The extension byte.
    testkit::AnimScript(kS).command(kExtByte, {77, 5}).pair(1, 0xB1).plant(rdram_);
    w16(ext(1) + 76, 0xFFFF);
    play(1, kS);
    EXPECT_EQ(r16(ext(1) + 76), 0xFF05u);
}

TEST_F(FlowCommandTest, SpeedsFromBaseAbsoluteAndAdjusted) {
    const uint32_t o = slot(0);
    auto run_speed = [&](uint8_t command, uint8_t op1, uint8_t op2) {
        // A long pair: at the speeds set here it still lasts beyond this frame.
        testkit::AnimScript(kS).command(command, {op1, op2}).pair(8, 0xB1).plant(rdram_);
        play(0, kS);
        EXPECT_EQ(frame(0), 0xB1u);
    };
    w16(o + 76, 10);
    w16(o + 78, 256);
    // Operands are signed and added to the bases at +76 and +78: 10 - 16 = -6, stored as 0xFFFA,
    // and 256 - 64 = 192. Since the base is not changed, repeating the command gives the same
    // speeds.
    run_speed(kSpeedBase, 0xF0, 0xC0);
    EXPECT_EQ(r16(o + 64), 0xFFFAu);
    EXPECT_EQ(r16(o + 66), 192u);
    run_speed(kSpeedBase, 0xF0, 0xC0);  // repeated: the same
    EXPECT_EQ(r16(o + 66), 192u);
    // Adjusting accumulates on the current values.
    w16(o + 64, 300);
    w16(o + 66, 256);
    // Each run adds -2 and 16 to the current values, so two runs give 300 - 4 = 296 and 256 + 32 =
    // 288.
    run_speed(kSpeedAdjust, 0xFE, 0x10);
    run_speed(kSpeedAdjust, 0xFE, 0x10);
    EXPECT_EQ(r16(o + 64), 296u);
    EXPECT_EQ(r16(o + 66), 288u);
    // Absolute: 0 takes the fight's defaults, into the field and its base.
    w32(kRoundSpeedWord, 0x01400180u);
    // An operand of 0 stands for the matching half of the round's speed word, so these speeds
    // cannot be set to 0 this way. With 0x20 and 0 the first half becomes 0x0020 and the second
    // stays at the default 0x0180.
    run_speed(kSpeedSet, 0, 0);
    EXPECT_EQ(r32(o + 64), 0x01400180u);
    EXPECT_EQ(r32(o + 76), 0x01400180u);
    run_speed(kSpeedSet, 0x20, 0);
    EXPECT_EQ(r32(o + 64), 0x00200180u);
    EXPECT_EQ(r32(o + 76), 0x00200180u);
    // The flag forms with bit 0x40 clear pass over 4 bytes and change nothing.
    w8(o + 44, 0xBF);
    // The frame check inside `run_speed` also proves the length: a command that is not carried out
    // must still pass over its two operands, or 0xB1 would not be reached.
    for (uint8_t c : {kSpeedBaseIf, kSpeedAdjustIf, kBothIf}) {
        w32(o + 64, 0x01000100u);
        w32(slot(1) + 64, 0x01000100u);
        run_speed(c, 5, 5);
        EXPECT_EQ(r32(o + 64), 0x01000100u);
        EXPECT_EQ(r32(slot(1) + 64), 0x01000100u);
    }
    w8(o + 44, 0x40);
    w32(o + 76, 0x00640064u);
    // From the base: 0x64 + 1 = 0x65 and 0x64 + 2 = 0x66. The adjusting form after it adds the
    // same operands to those results and reaches 0x66 and 0x68.
    run_speed(kSpeedBaseIf, 1, 2);
    EXPECT_EQ(r32(o + 64), 0x00650066u);
    run_speed(kSpeedAdjustIf, 1, 2);
    EXPECT_EQ(r32(o + 64), 0x00660068u);
}

TEST_F(FlowCommandTest, BothFightersSpeedsFromASpawnedObject) {
    w8(slot(5) + 44, 0x40);
    w16(slot(5) + kObjAnimSpeed, 256);
    for (uint32_t n : {0u, 1u, 2u, 5u}) {
        // The bases differ by the slot number, so the results show that each fighter is computed
        // from its own: 0x0100 - 16 = 0xF0 for slot 0 and 0x0101 - 16 = 0xF1 for slot 1. The bit
        // 0x40 that lets the command act is the spawned object's.
        w32(slot(n) + 76, 0x01000100u + n);
        w32(slot(n) + 64, 0x77770100u);
    }
    testkit::AnimScript(kS).command(kBothIf, {0x10, 0xF0}).pair(1, 0xB1).plant(rdram_);
    play(5, kS);
    EXPECT_EQ(r32(slot(0) + 64), 0x011000F0u);
    EXPECT_EQ(r32(slot(1) + 64), 0x011000F1u);
    // Only the two fighters: the first spawned slot and the spawner keep theirs.
    EXPECT_EQ(r32(slot(2) + 64), 0x77770100u);
    EXPECT_EQ(r32(slot(5) + 64), 0x77770100u);
}

TEST_F(FlowCommandTest, PlainFieldsAndTheFloorDrop) {
    const uint32_t o = slot(0);
    auto run4 = [&](uint8_t command, uint8_t op1, uint8_t op2) {
        testkit::AnimScript(kS).command(command, {op1, op2}).pair(1, 0xB1).plant(rdram_);
        play(0, kS);
        EXPECT_EQ(frame(0), 0xB1u);
    };
    // 0x99 fills the operand a command does not use; it must turn up in no field, and the script
    // must still pass over it.
    run4(kSet148, 0x21, 0x99);
    EXPECT_EQ(r8(o + 148), 0x21u);
    testkit::AnimScript(kS).command(kClear148).pair(1, 0xB1).plant(rdram_);
    play(0, kS);
    EXPECT_EQ(r8(o + 148), 0u);
    run4(kSet164, 0x33, 0x99);
    EXPECT_EQ(r8(o + 164), 0x33u);
    // A nonzero position from before, which the command has to reset to 0 along with storing the
    // new sequence number.
    w8(kCameraShakePosition, 9);
    run4(kShake, 4, 0x99);
    EXPECT_EQ(r8(kCameraShakeSequence), 4u);
    EXPECT_EQ(r8(kCameraShakePosition), 0u);
    run4(kSet82, 0x12, 0x34);
    EXPECT_EQ(r16(o + 82), 0x1234u);
    run4(kMoveByte, 0x44, 0x99);
    EXPECT_EQ(r8(0x801D9DF8u), 0x44u);
    // Here the second operand counts. 123 is stored as it is, while 122 and 0 are stored as 1, so
    // the flag is never left at 0 by these values.
    for (const auto& [value, stored] : {std::pair{122u, 1u}, std::pair{123u, 123u}, std::pair{0u, 1u}}) {
        run4(kMarker, 0x99, static_cast<uint8_t>(value));
        EXPECT_EQ(r8(kAttackPresetFlag), stored);
    }
    // The drop takes the value at +152 off the height and then clears it: 5000 - 1200 = 3800 and
    // 0. A second drop would therefore change nothing.
    w32(o + kObjHeight, 5000);
    w32(o + 152, 1200);
    testkit::AnimScript(kS).command(kDrop).pair(1, 0xB1).plant(rdram_);
    play(0, kS);
    EXPECT_EQ(r32(o + kObjHeight), 3800u);
    EXPECT_EQ(r32(o + 152), 0u);
}

// --- Targets, defaults and fight values -----------------------------------------------------

TEST_F(FlowCommandTest, SpeedDefaultsGoToTheChosenTarget) {
    w32(kRoundSpeedWord, 0x01200130u);
    struct Case {
        uint8_t command;
        uint32_t runner, target;
    };
    const Case cases[] = {{kDefaultsSelf, 0, 0},       {kDefaultsOpponent, 0, 1}, {kDefaultsOpponent, 1, 0},
                          {kDefaultsSelfOp, 1, 1},     {kDefaultsOpponentOp, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " run by " << c.runner);
        for (uint32_t n : {0u, 1u}) {
            w32(slot(n) + 64, 0x01000100u);
            w32(slot(n) + 76, 0x01000100u);
        }
        testkit::AnimScript(kS).command(c.command, {0, 0}).pair(8, 0xB1).plant(rdram_);
        play(c.runner, kS);
        // The command leaves its target in s4, where later commands of the same run find it. With
        // another fighter as target the runner's own speeds must stay as they were.
        EXPECT_EQ(ctx_.s4, static_cast<int32_t>(slot(c.target)));
        EXPECT_EQ(r32(slot(c.target) + 64), 0x01200130u);
        EXPECT_EQ(r32(slot(c.target) + 76), 0x01200130u);
        if (c.target != c.runner) { EXPECT_EQ(r32(slot(c.runner) + 64), 0x01000100u); }
        EXPECT_EQ(frame(c.runner), 0xB1u);
    }
    // The target lasts for the rest of the run: a command entered at the target's entry acts on it.
    plant_command(121, 0x801BEABCu);
    // Command 121 has no body and enters 8 bytes behind the start of `kDefaultsSelfOp`. Slot 1
    // gets the speeds because `kTargetSelf` has put it in s4 earlier in the run.
    testkit::AnimScript(kS).command(kTargetSelf, {0, 0}).command(121, {0, 0}).pair(8, 0xB1).plant(rdram_);
    w32(slot(1) + 64, 0);
    play(1, kS);
    EXPECT_EQ(r32(slot(1) + 64), 0x01200130u);
}

TEST_F(FlowCommandTest, HealthAddCapsAtFullAndWrapsBelowZero) {
    struct Case {
        uint32_t handler, cpu, health;
        uint8_t low, high;
        uint32_t after;
    };
    // The operands form a signed halfword, low byte first: 0x00, 0x04 adds 1024, and 31024 is cut
    // to 30720; 0x38, 0xFF is -200, so 100 becomes -100, kept as 0xFF9C. With handler 11 a loss is
    // ignored while +3 is 0 and taken while it is 1.
    const Case cases[] = {
        {3, 0, 30000, 0x00, 0x04, 30720}, {3, 0, 30000, 0x00, 0xFC, 28976}, {3, 0, 100, 0x38, 0xFF, 0xFF9C},
        {11, 0, 30000, 0x00, 0xFC, 30000}, {11, 1, 30000, 0x00, 0xFC, 28976}, {3, 0, 30720, 0x01, 0x00, 30720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handler " << c.handler << " cpu " << c.cpu << " health " << c.health);
        w8(slot(0), c.handler);
        w8(slot(0) + 3, c.cpu);
        w16(slot(0) + kObjHealth, c.health);
        testkit::AnimScript(kS).command(kHealth, {c.low, c.high}).pair(1, 0xB1).plant(rdram_);
        play(0, kS);
        EXPECT_EQ(r16(slot(0) + kObjHealth), c.after);
    }
}

TEST_F(FlowCommandTest, RequestPairAndFadeEntryInFourAndSixByteForms) {
    using bmk::translated::drawing_ram::kSceneBrightness;
    // Slot 1 with op1 = 7, op2 = 250: the pair 116 and 0; 4 bytes.
    testkit::AnimScript(kS).command(kRequest, {7, 250}).pair(1, 0xB1).plant(rdram_);
    // A marker: with 250 as the second operand the fade entry is left out, so the brightness must
    // still read 0x55 afterwards.
    w8(kSceneBrightness, 0x55);
    play(1, kS);
    EXPECT_EQ(r8(kCloseupViewTimer), 116u);
    EXPECT_EQ(r8(kCameraOverrideMode), 0u);
    EXPECT_EQ(r8(kSceneBrightness), 0x55u);
    EXPECT_EQ(frame(1), 0xB1u);
    // op1 = 99 keeps the pair; op2 = 5 with the halfword behind: 6 bytes.
    testkit::AnimScript(kS).command(kRequest, {99, 5, 0x12, 0x34}).pair(1, 0xB2).plant(rdram_);
    // Both parts are independent: this run enters the fade and leaves the pair from the run before
    // in place. Frame 0xB2 shows that the halfword was passed over with the rest.
    play(0, kS);
    EXPECT_EQ(r8(kCloseupViewTimer), 116u);
    EXPECT_EQ(r8(kCameraOverrideMode), 0u);
    EXPECT_EQ(r8(kSceneBrightness), 0u);
    EXPECT_EQ(r8(kSceneBrightnessTarget), 5u);
    EXPECT_EQ(r16(kFadeEntryHalf), 0x1234u);
    EXPECT_EQ(frame(0), 0xB2u);
    // Slot 0 with op1 = 5: 114 and player 1.
    testkit::AnimScript(kS).command(kRequest, {5, 250}).pair(1, 0xB1).plant(rdram_);
    play(0, kS);
    EXPECT_EQ(r8(kCloseupViewTimer), 114u);
    EXPECT_EQ(r8(kCameraOverrideMode), 1u);
}

TEST_F(FlowCommandTest, PositionCopyWithAndWithoutTheHandlerNumber) {
    w32(slot(7) + 4, 0x11);
    w32(slot(7) + 8, 0x22);
    w32(slot(7) + 12, 0x33);
    // a2 is the destination, s5 the source and a3 the number to store. The copy reuses a3 for the
    // words it moves, so afterwards it holds the last one, 0x33.
    ctx_.a2 = static_cast<int32_t>(slot(9));
    ctx_.s5 = static_cast<int32_t>(slot(7));
    ctx_.a3 = 16;
    run(0x801BD9C8u);
    EXPECT_EQ(r8(slot(9)), 16u);
    EXPECT_EQ(r32(slot(9) + 4), 0x11u);
    EXPECT_EQ(r32(slot(9) + 12), 0x33u);
    EXPECT_EQ(ctx_.a3, 0x33);
    w32(slot(7) + 8, 0x44);
    // The second entry lies 4 bytes further on, behind the store of the number. 99 must not reach
    // slot 9, which keeps 16, while the changed word 0x44 shows that the copy itself still ran.
    ctx_.a3 = 99;
    run(0x801BD9CCu);
    EXPECT_EQ(r8(slot(9)), 16u);
    EXPECT_EQ(r32(slot(9) + 8), 0x44u);
}

}  // namespace
}  // namespace fight_test
