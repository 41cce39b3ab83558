// The projectile's travel step: the off-screen exit, draw order and script, the pull, the
// capture sequence (homing, the catch, the carry), the scattered effects, and the hit
// branch's tracking, rebound and explosion strengths.
#include <gtest/gtest.h>

#include <deque>

#include "fight_fixture.h"

namespace fight_test {
namespace {

// The tests enter at kTravel, kScatter and kHitBranch. The routines these lead to are mostly
// faked, and the fake that was called shows where control went.
constexpr uint32_t kTravel = 0x801B3408u;
constexpr uint32_t kScatter = 0x801B335Cu;
constexpr uint32_t kHitBranch = 0x801B3B64u;
constexpr uint32_t kRemoveWithAttacks = 0x801B2F1Cu;
constexpr uint32_t kHeightStep = 0x801B3714u;
constexpr uint32_t kImpact = 0x801B3998u;
constexpr uint32_t kScriptRun = 0x801BCA80u;
constexpr uint32_t kDrawOrderMove = 0x801BC52Cu;
constexpr uint32_t kGameRandom = 0x801B6578u;
constexpr uint32_t kSpawnWalk = 0x801BA21Cu;
constexpr uint32_t kHitListEnd = 0x801D88BCu;  // `hit_list_end`, the spawn's return word
constexpr uint32_t kCaptureOwner = 0x801D9F44u;
constexpr uint32_t kViewTimer = 0x801D886Cu;

// The projectile sits in slot 2 and belongs to slot 0, which makes slot 1 the opponent. The fakes
// stand at the exits of the travel step, so a frame stops at the hand-over and the values left in
// memory are the step's own work.
class ProjectileTravelTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kRemoveWithAttacks, kHeightStep, kImpact, kDrawOrderMove, kObjectStateDone})
            fakes_.add(a);
        // Zeroing +32 is how a finished script shows itself to the travel step, which then removes
        // the projectile.
        fakes_.add(kScriptRun, [this](uint8_t*, DedaraContext*) {
            if (script_ends_) w32(o_ + 32, 0);
        });
        // Hands out the queued values in order through a2. Once the queue is empty it gives a
        // fixed value whose low byte is 0, so an unplanned draw does not fail.
        fakes_.add(kGameRandom, [this](uint8_t*, DedaraContext* ctx) {
            uint32_t v = 0x12345600u;
            if (!randoms_.empty()) {
                v = randoms_.front();
                randoms_.pop_front();
            }
            ctx->a2 = static_cast<int32_t>(v);
        });
        fakes_.add(kSpawnWalk, [this](uint8_t*, DedaraContext* ctx) {
            // The spawn walk returns through this memory word and not through ra. The fake has to
            // load ra from it, or control would not come back into the travel step.
            spawn_word_ = r32(kHitListEnd);
            ctx->ra = static_cast<int32_t>(r32(kHitListEnd));
            ctx->gp = 0x77;  // the spawn is free to use gp; the travel step's frame keeps it
        });
        o_ = slot(2);
        w8(o_, 18);
        w32(o_ + 32, 0x80400000u);
        w8(o_ + 84, 0);
        w8(o_ + 36, 2);
        // 160 lies inside the screen bounds at either tested depth, so a test that does not set a
        // position is not ended by the off-screen exit.
        w16(o_ + 104, 160);
        w16(slot(0) + 64, 256);
        w16(o_ + 64, 256);
    }
    // One turn of slot 2 from the given entry. The checks after the run hold for each test that
    // uses it: the stack pointer must be balanced, and gp must still be the slot number even
    // though the faked spawn overwrites it.
    void frame(uint32_t entry = kTravel) {
        fakes_.clear_calls();
        ctx_.fp = static_cast<int32_t>(o_);
        ctx_.gp = 2;
        ctx_.sp = static_cast<int32_t>(kStack);
        run(entry);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.sp), kStack);
        EXPECT_EQ(ctx_.gp, 2);
    }
    // Returns the first address in this list that was called, not the last one reached in time, so
    // the removal wins over the others. kTravel can be found here just in the hit branch tests,
    // which fake it.
    uint32_t ended() const {
        for (uint32_t a : {kRemoveWithAttacks, kHeightStep, kImpact, kObjectStateDone, kTravel})
            if (fakes_.count(a) != 0) return a;
        return 0;
    }
    // A homing projectile at height 10000 and screen position 100, the opponent on the
    // floor at height `opp_height` and screen position `opp_x`.
    void homing(int32_t opp_height, int32_t opp_x) {
        // Phase 121 is the homing phase, from which a catch leads on to 122.
        w8(o_ + 249, 121);
        // 150 is where the capture counter stops, so no effects are scattered and no random values
        // are drawn.
        w8(o_ + 251, 150);  // no counting
        w32(o_ + 12, 10000);
        w16(o_ + 104, 100);
        w32(slot(1) + 12, static_cast<uint32_t>(opp_height));
        w32(slot(1) + 152, 0);
        w16(slot(1) + 104, static_cast<uint32_t>(opp_x));
        w16(o_ + 126, 0);
    }

    uint32_t o_ = 0;
    bool script_ends_ = false;
    std::deque<uint32_t> randoms_;
    uint32_t spawn_word_ = 0;
};

// The allowed range widens with depth and includes both ends: 0 to 320 at depth 0, and -48 to 368
// at depth 4096. A removed projectile leaves before its draw order is touched.
TEST_F(ProjectileTravelTest, OffScreenBoundsByDepth) {
    struct Row {
        uint32_t depth;
        int32_t x;
        bool removed;
    } rows[] = {
        {4096, -49, true}, {4096, -48, false}, {4096, 368, false}, {4096, 369, true},
        {0, -1, true},     {0, 0, false},      {0, 320, false},    {0, 321, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.depth + r.x);
        w32(o_ + 112, r.depth);
        w16(o_ + 104, static_cast<uint32_t>(r.x));
        frame();
        EXPECT_EQ(ended(), r.removed ? kRemoveWithAttacks : kHeightStep);
        EXPECT_EQ(fakes_.count(kDrawOrderMove), r.removed ? 0u : 1u);
    }
    // While a hold is in force the test is skipped.
    w32(kHoldOwner, 1);
    w16(o_ + 104, static_cast<uint32_t>(-1000));
    frame();
    EXPECT_EQ(ended(), kHeightStep);
}

// Each frame raises +166 of the owner's slot, here from 7 to 8. The draw order move gets 1 in t8
// normally and 30 in phase 120. In phase 103 the script still runs but the height step is skipped,
// so the projectile stays where it is.
TEST_F(ProjectileTravelTest, DrawPositionScriptAndFrozenPhase) {
    w8(slot(0) + 166, 7);
    frame();
    EXPECT_EQ(r8(slot(0) + 166), 8u);
    ASSERT_EQ(fakes_.calls_to(kDrawOrderMove).size(), 1u);
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.t8, 1);
    EXPECT_EQ(fakes_.count(kScriptRun), 1u);

    w8(o_ + 249, 120);
    frame();
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.t8, 30);
    EXPECT_EQ(ended(), kHeightStep);

    w8(o_ + 249, 103);
    frame();
    EXPECT_EQ(ended(), kObjectStateDone);
    EXPECT_EQ(fakes_.count(kHeightStep), 0u);
    EXPECT_EQ(fakes_.count(kScriptRun), 1u);

    // The phase is still 103, so this shows that the end of the script removes even a frozen
    // projectile.
    script_ends_ = true;
    frame();
    EXPECT_EQ(ended(), kRemoveWithAttacks);
}

// The pull needs both +250 on the projectile and a hold in force. The opponent is then put exactly
// at the projectile's position, and its rise and the word at +60 are cleared.
TEST_F(ProjectileTravelTest, PullWhileAHoldIsInForce) {
    w32(o_ + 4, 111);
    w32(o_ + 8, 222);
    w32(o_ + 12, 3333);
    w32(slot(1) + 16, 99);
    // All bits are set so that a clear of just one half of the word would be noticed.
    w32(slot(1) + 60, 0xFFFFFFFFu);
    w8(o_ + 250, 1);
    frame();  // no hold: no pull
    EXPECT_EQ(r32(slot(1) + 4), 0u);
    w32(kHoldOwner, slot(0));
    frame();
    EXPECT_EQ(r32(slot(1) + 4), 111u);
    EXPECT_EQ(r32(slot(1) + 8), 222u);
    EXPECT_EQ(r32(slot(1) + 12), 3333u);
    EXPECT_EQ(r32(slot(1) + 152), 3333u);
    EXPECT_EQ(r32(slot(1) + 16), 0u);
    EXPECT_EQ(r32(slot(1) + 60), 0u);
    EXPECT_EQ(r8(kViewTimer), 240u);
    EXPECT_EQ(ended(), kHeightStep);
}

// The projectile moves 256 down when the opponent is 300 below it, but 512 up when the opponent is
// 200 below, so the turning point lies under the projectile and not at equal heights. The opponent
// is 200 away on the screen, which keeps the catch out of this test.
TEST_F(ProjectileTravelTest, HomingUpAndDown) {
    homing(10000 - 300, 300);
    frame();
    EXPECT_EQ(r32(o_ + 12), 10000u - 256u);
    homing(10000 - 200, 300);
    frame();
    EXPECT_EQ(r32(o_ + 12), 10000u + 512u);
    EXPECT_EQ(r8(o_ + 249), 121u);
    EXPECT_EQ(ended(), kHeightStep);
}

// With the projectile at 100, opponents at 98 to 101 are close enough while 97 and 102 are not, so
// the window is uneven: two to one side, one to the other. The opponent must also be less than 512
// above its floor and the capture must have no holder yet.
TEST_F(ProjectileTravelTest, CaptureTestRows) {
    struct Row {
        int32_t opp_x;
        uint32_t above_floor, holder;
        int32_t facing;
        bool caught;
        // The steer is 256 or -256 (0xFF00) and depends on the facing too: the same opponent at
        // 102 gives 256 with facing 2 and -256 with facing -2.
        uint32_t steer;
    } rows[] = {
        {101, 0, 0, 2, true, 0},         {102, 0, 0, 2, false, 256},  {102, 0, 0, -2, false, 0xFF00},
        {98, 0, 0, 2, true, 0},          {97, 0, 0, 2, false, 0xFF00}, {100, 511, 0, 2, true, 0},
        {100, 512, 0, 2, false, 256},    {100, 0, 5, 2, false, 256},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.opp_x * 1000 + r.above_floor + r.holder);
        homing(10000, r.opp_x);
        w32(slot(1) + 152, r.above_floor);
        w8(kCaptureOwner, r.holder);
        w8(o_ + 36, static_cast<uint32_t>(r.facing));
        w8(o_ + 249, 121);
        frame();
        EXPECT_EQ(r8(o_ + 249), r.caught ? 122u : 121u);
        // A catch records slot number 2 as the holder; a holder of 5 must be left in place.
        EXPECT_EQ(r8(kCaptureOwner), r.caught ? 2u : r.holder);
        if (!r.caught) {
            EXPECT_EQ(r16(o_ + 126), r.steer);
        }
        EXPECT_EQ(ended(), kHeightStep);
    }
}

// The homing move, the catch and the first carry step all happen within one frame, so the expected
// values add up the effects of all three.
TEST_F(ProjectileTravelTest, CatchAndCarryInTheSameFrame) {
    homing(10000, 101);
    w32(o_ + 4, 5000);
    w32(o_ + 8, 6000);
    w16(o_ + 124, 300);
    w16(o_ + 128, static_cast<uint32_t>(-20));
    w32(o_ + 16, 77);
    w32(o_ + 60, 0xFFFFFFFFu);
    w16(o_ + 132, 100);
    w16(kControlTimer, 9);
    w8(slot(1) + 149, 0x80);
    frame();
    EXPECT_EQ(r8(kCaptureOwner), 2u);
    EXPECT_EQ(r16(kControlTimer), 0u);
    EXPECT_EQ(r8(kViewTimer), 255u);
    EXPECT_EQ(r16(slot(1) + 248), 0xB400u);
    // Bit 1 is added and the 0x80 that was there survives.
    EXPECT_EQ(r8(slot(1) + 149), 0x82u);
    EXPECT_EQ(r32(o_ + 60), 0u);
    EXPECT_EQ(static_cast<int16_t>(r16(o_ + 124)), -300);
    EXPECT_EQ(static_cast<int16_t>(r16(o_ + 128)), 20);
    // The carry: the opponent hangs 1024 below, the projectile climbs and glides on.
    EXPECT_EQ(r32(slot(1) + 4), 5000u);
    EXPECT_EQ(r32(slot(1) + 8), 6000u);
    // The homing move has raised the projectile from 10000 to 10512 before the opponent is hung
    // 1024 below it, at 9488.
    EXPECT_EQ(r32(slot(1) + 12), 10512u - 1024u);
    EXPECT_EQ(r32(slot(1) + 16), 0u);
    // The old rise of 77 is dropped at the catch, and the first carry step then adds 6.
    EXPECT_EQ(r32(o_ + 16), 6u);
    EXPECT_EQ(r16(o_ + 134), 16u);
    EXPECT_EQ(r16(o_ + 132), 108u);
}

// The rise grows by 6 a frame while it is below 768, so 767 becomes 773 and 768 stays. The glide
// grows by 8 up to a height of 20480 and not at 20481. On reaching 0x16000 in phase 122 the
// projectile jumps to 0x58000 and enters phase 123.
TEST_F(ProjectileTravelTest, CarryToTheTop) {
    struct Row {
        uint32_t height;
        int32_t rise;
        uint32_t phase;
        uint32_t want_height, want_phase;
        int32_t want_rise;
        uint32_t want_glide;
    } rows[] = {
        {0x16000 - 1, 0, 122, 0x16000 - 1, 122, 6, 50},
        {0x16000, 767, 122, 0x58000, 123, 773, 50},
        {0x58000, 768, 123, 0x58000, 123, 768, 50},
        {20480, 0, 122, 20480, 122, 6, 58},
        {20481, 0, 122, 20481, 122, 6, 50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.height);
        w8(o_ + 249, r.phase);
        w8(o_ + 251, 150);
        w32(o_ + 12, r.height);
        w32(o_ + 16, static_cast<uint32_t>(r.rise));
        w16(o_ + 132, 50);
        frame();
        EXPECT_EQ(r32(o_ + 12), r.want_height);
        EXPECT_EQ(r8(o_ + 249), r.want_phase);
        EXPECT_EQ(r32s(o_ + 16), r.want_rise);
        EXPECT_EQ(r16(o_ + 132), r.want_glide);
        // The opponent is placed from the height before the jump: in the 0x16000 row it hangs at
        // 0x15C00 although the projectile is already at 0x58000.
        EXPECT_EQ(r32(slot(1) + 12), r.height - 1024u);
    }
}

TEST_F(ProjectileTravelTest, CaptureCounterAndScatter) {
    w8(o_ + 249, 122);
    // One short of 20, the count at which the close-up timer and the camera override are set.
    w8(o_ + 251, 19);
    w32(o_ + 4, 0x100000);
    w32(o_ + 8, 0x200000);
    w32(o_ + 12, 0x30000);
    // Just the low byte of each draw counts, as (byte - 128) * 512: 0x00 gives -65536, 0x80 gives
    // 0 and 0xFF gives 65024. The other bits are filled in to show that they are ignored.
    randoms_ = {0xABCD0000u, 0x11111180u, 0x222222FFu};
    frame();
    // The 8-byte frame around the scatter gives ra and gp back: the height step sees the
    // return address of the script run (0x801B341A + 8), not the scatter's.
    ASSERT_EQ(fakes_.count(kHeightStep), 1u);
    EXPECT_EQ(fakes_.calls_to(kHeightStep)[0].regs.ra, static_cast<int32_t>(0x801B341Au + 8u));
    EXPECT_EQ(fakes_.calls_to(kHeightStep)[0].regs.gp, 2);
    EXPECT_EQ(r8(o_ + 251), 20u);
    EXPECT_EQ(r8(kCloseupViewTimer), 160u);
    EXPECT_EQ(r8(kCameraOverrideMode), 1u);
    ASSERT_EQ(fakes_.calls_to(kSpawnWalk).size(), 1u);
    const DedaraContext s = fakes_.calls_to(kSpawnWalk)[0].regs;
    EXPECT_EQ(static_cast<uint32_t>(s.t2), 0x100000u - 65536u);
    EXPECT_EQ(static_cast<uint32_t>(s.t3), 0x200000u);
    EXPECT_EQ(static_cast<uint32_t>(s.t4), 0x30000u + 65024u);
    EXPECT_EQ(static_cast<uint32_t>(s.a0), kEffectList);
    EXPECT_EQ(static_cast<uint32_t>(s.s5), kEffectListEnd);
    EXPECT_EQ(s.s4, 1);
    EXPECT_EQ(s.k1, 16);
    EXPECT_EQ(static_cast<uint32_t>(s.t6), 0x2000000u);
    EXPECT_EQ(s.t7, -2);
    EXPECT_EQ(s.s2, 0);
    for (int64_t v : {s.t1, s.t5, s.s6, s.s7, s.t8, s.t9, s.k0}) EXPECT_EQ(v, 0);
    // The spawn returns through the word, into the travel step.
    EXPECT_EQ(spawn_word_, 0x801B343Au + 8u);

    w8(o_ + 84, 1);
    frame();
    EXPECT_EQ(r8(o_ + 251), 21u);
    EXPECT_EQ(r8(kCameraOverrideMode), 1u);  // only at the 20th
    // The step from 149 to 150 scatters one last time. After that the counter stays at 150 and
    // nothing more is spawned.
    w8(o_ + 251, 149);
    frame();
    EXPECT_EQ(r8(o_ + 251), 150u);
    EXPECT_EQ(fakes_.count(kSpawnWalk), 1u);
    frame();
    EXPECT_EQ(r8(o_ + 251), 150u);
    EXPECT_EQ(fakes_.count(kSpawnWalk), 0u);
}

// The capture counter runs in phases 121 to 185 only.
TEST_F(ProjectileTravelTest, CaptureCounterRunsInItsPhasesOnly) {
    for (auto [phase, counted] : {std::pair{120u, false}, {121u, true}, {185u, true}, {186u, false}}) {
        SCOPED_TRACE(phase);
        w8(o_ + 249, phase);
        // 30 is clear of both the 20th count and the stop at 150, so the phase alone decides
        // whether it moves.
        w8(o_ + 251, 30);
        randoms_ = {0xABCD0000u, 0x11111180u, 0x222222FFu};
        frame();
        EXPECT_EQ(r8(o_ + 251), counted ? 31u : 30u);
    }
}

// Runs the scatter directly and checks the entry it leaves in the effect list, where the test
// above checks the registers it hands over.
TEST_F(ProjectileTravelTest, ScatterFillsAnEffectEntry) {
    // The real spawn walk with the scripted random values.
    fakes_.reset();
    // The reset has dropped the random fake together with the spawn fake. It is needed again,
    // while the spawn walk must stay real.
    fakes_.add(kGameRandom, [this](uint8_t*, DedaraContext* ctx) {
        uint32_t v = 0;
        if (!randoms_.empty()) {
            v = randoms_.front();
            randoms_.pop_front();
        }
        ctx->a2 = static_cast<int32_t>(v);
    });
    // An occupied first entry makes the walk go on to entry 1. Entry 2 staying zero shows that one
    // call fills one entry.
    w8(effect(0), 3);  // in use
    w32(o_ + 4, 0x100000);
    w32(o_ + 8, 0x200000);
    w32(o_ + 12, 0x30000);
    w8(o_ + 84, 1);
    randoms_ = {0x00u, 0x80u, 0xFFu, 0x01u, 0x80u, 0x80u};
    ctx_.fp = static_cast<int32_t>(o_);
    // Entered without a caller, so a return address is supplied here. The scatter has to give it
    // back, although the spawn inside it returns through the memory word.
    ctx_.ra = 0x801B3442;
    run(kScatter);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), 0x801B3442u);
    EXPECT_EQ(r8(effect(1)), 16u);
    EXPECT_EQ(r8(effect(1) + 1), 1u);
    EXPECT_EQ(r32(effect(1) + 4), 0x100000u - 65536u);
    EXPECT_EQ(r32(effect(1) + 8), 0x200000u);
    EXPECT_EQ(r32(effect(1) + 12), 0x30000u + 65024u);
    EXPECT_EQ(r8(effect(1) + 27), 2u);
    EXPECT_EQ(r8(effect(2)), 0u);
}

// Enters at the hit branch, with the travel step faked as well, because tracking and rebounding
// lead back into it. A velocity of 100 and -50 from position zero lets the distance moved be read
// straight from the coordinates.
class ProjectileHitBranchTest : public ProjectileTravelTest {
protected:
    void SetUp() override {
        ProjectileTravelTest::SetUp();
        fakes_.add(kTravel);
        w16(o_ + 124, 100);
        w16(o_ + 128, static_cast<uint32_t>(-50));
        w32(o_ + 4, 0);
        w32(o_ + 8, 0);
    }
    // The reaction is passed in a2: 2 tracks the opponent, 1 rebounds, and 0 and 5 explode.
    void hit(uint32_t reaction) {
        ctx_.a2 = static_cast<int32_t>(reaction);
        frame(kHitBranch);
    }
    // Registers at the moment the impact is entered: the strength in s6 and the motion for the
    // burst in t9 and k0.
    DedaraContext at_impact() const { return fakes_.calls_to(kImpact).at(0).regs; }
};

TEST_F(ProjectileHitBranchTest, TrackAndRebound) {
    w16(slot(1) + 104, 150);
    // One word write fills two halves, 7 at +200 and 9 at +202. With a negative facing the
    // opponent's screen position goes to +202 and +200 is cleared; with a positive one it goes to
    // +200 and the 9 stays.
    w32(o_ + 200, 0x00070009u);
    w8(o_ + 36, 0xFF);
    hit(2);
    EXPECT_EQ(r16(o_ + 200), 0u);
    EXPECT_EQ(r16(o_ + 202), 150u);
    EXPECT_EQ(ended(), kTravel);
    w32(o_ + 200, 0x00070009u);
    w8(o_ + 36, 1);
    hit(2);
    EXPECT_EQ(r16(o_ + 200), 150u);
    EXPECT_EQ(r16(o_ + 202), 9u);

    // A rebound clears both top flag bits, sets rise and glide to 512 each and turns the velocity
    // round.
    w8(o_ + 44, 0xC0);
    hit(1);
    EXPECT_EQ(r32(o_ + 16), 512u);
    EXPECT_EQ(r16(o_ + 132), 512u);
    EXPECT_EQ(r8(o_ + 44), 0u);
    EXPECT_EQ(static_cast<int16_t>(r16(o_ + 124)), -100);
    EXPECT_EQ(static_cast<int16_t>(r16(o_ + 128)), 50);
    EXPECT_EQ(ended(), kTravel);
}

TEST_F(ProjectileHitBranchTest, ExplosionWithoutThePushFlag) {
    w8(o_ + 44, 0x40);
    w16(o_ + 132, 300);
    hit(0);
    // The strength is the glide plus 1664, here 300 + 1664. With +249 set, the same glide gives
    // 2688 further down.
    EXPECT_EQ(at_impact().s6, 1964);
    EXPECT_EQ(at_impact().t9, 0);
    EXPECT_EQ(at_impact().k0, 0);
    EXPECT_EQ(r32(o_ + 4), 0u);  // no move
    w8(o_ + 249, 1);
    hit(5);
    EXPECT_EQ(at_impact().s6, 2688);
}

// Pins down which part of the motion reaches the burst: t9 and k0 hold the last move alone, 117
// and -59, without the 2400 and -1200 of the push. The move is velocity * glide / 256 rounded
// down, so -50 * 300 / 256 = -58.6 becomes -59.
TEST_F(ProjectileHitBranchTest, PushThenMove) {
    // 24 whole velocity steps, then the glide's move: 2400 + 117 along x, -1200 - 59 along z.
    w8(o_ + 44, 0xC0);
    w16(o_ + 132, 300);
    w16(o_ + 134, 0);
    hit(0);
    EXPECT_EQ(r32s(o_ + 4), 2517);
    EXPECT_EQ(r32s(o_ + 8), -1259);
    EXPECT_EQ(at_impact().t9, 117);
    EXPECT_EQ(at_impact().k0, -59);
    EXPECT_EQ(at_impact().s6, 1964);

    // A burst strength doubles the motion and gives s6 = 16 x +98.
    w32(o_ + 4, 0);
    w32(o_ + 8, 0);
    w8(o_ + 44, 0xC0);
    w8(o_ + 98, 3);
    hit(0);
    EXPECT_EQ(at_impact().t9, 234);
    EXPECT_EQ(at_impact().k0, -118);
    EXPECT_EQ(at_impact().s6, 48);

    // A glide below 256: no push, only the move.
    w32(o_ + 4, 0);
    // The strength has to come from the glide again, so the burst strength of the previous case is
    // taken back.
    w8(o_ + 98, 0);
    w16(o_ + 132, 255);
    hit(0);
    // 100 * 255 / 256 is 99.6 and rounds down to 99; with a push the result would be above 2400.
    EXPECT_EQ(r32s(o_ + 4), 99);
    EXPECT_EQ(at_impact().s6, 255 + 1664);

    // The push starts at a glide of exactly 256: 2400 + 100 along x, -1200 - 50 along z.
    struct Glide {
        uint32_t glide;
        int32_t x, z, t9, k0;
    };
    for (const Glide g : {Glide{255, 99, -50, 99, -50}, Glide{256, 2500, -1250, 100, -50}}) {
        SCOPED_TRACE(g.glide);
        w32(o_ + 4, 0);
        w32(o_ + 8, 0);
        w8(o_ + 44, 0xC0);
        w16(o_ + 132, g.glide);
        hit(0);
        EXPECT_EQ(r32s(o_ + 4), g.x);
        EXPECT_EQ(r32s(o_ + 8), g.z);
        EXPECT_EQ(at_impact().t9, g.t9);
        EXPECT_EQ(at_impact().k0, g.k0);
        EXPECT_EQ(at_impact().s6, static_cast<int32_t>(g.glide) + 1664);
    }
}

// Two ways to skip the push at a glide that would allow it: bit 5 of +44, or character 4 in a
// nonzero phase. The projectile still moves the full 117, but the burst gets half of that, 58, and
// -59 halves downwards to -30.
TEST_F(ProjectileHitBranchTest, PlainMoveHalvesTheMotion) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        w32(o_ + 4, 0);
        w32(o_ + 8, 0);
        w16(o_ + 132, 300);
        if (variant == 0) {
            w8(o_ + 44, 0xA0);
        } else {
            w8(o_ + 44, 0x80);
            w8(o_ + 249, 7);
            w8(o_ + 85, 4);
        }
        hit(0);
        EXPECT_EQ(r32s(o_ + 4), 117);
        EXPECT_EQ(at_impact().t9, 58);
        EXPECT_EQ(at_impact().k0, -30);
        // The nonzero phase of the second variant gives 2688, while the first keeps 300 + 1664.
        EXPECT_EQ(at_impact().s6, variant == 0 ? 1964 : 2688);
    }
}

}  // namespace
}  // namespace fight_test
