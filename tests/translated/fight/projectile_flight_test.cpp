// The projectile's flight step: removal by the closing byte, steering at the opponent, the
// delay, the closing script, the mark, the count-down and the hand-over, with its
// neighbours faked.
#include <gtest/gtest.h>

#include "fight_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kFlightStep = 0x801B3170u;
constexpr uint32_t kRemoveWithAttacks = 0x801B2F1Cu;
constexpr uint32_t kPlanar = 0x801C251Cu;
constexpr uint32_t kTravel = 0x801B3408u;
constexpr uint32_t kHitBranch = 0x801B3B64u;
constexpr uint32_t kScriptRun = 0x801BCA80u;
constexpr uint32_t kDrawOrderMove = 0x801BC52Cu;
constexpr uint32_t kClearAttacks = 0x801B5AA8u;

class ProjectileFlightTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kRemoveWithAttacks, kTravel, kHitBranch, kScriptRun, kDrawOrderMove, kClearAttacks,
                           kObjectStateDone})
            fakes_.add(a);
        fakes_.add(kPlanar, [this](uint8_t*, DedaraContext* ctx) {
            dedara::fpr_w(ctx, 0) = distance_;
            dedara::fpr_w(ctx, 2) = static_cast<uint32_t>(dir_x_);
            dedara::fpr_w(ctx, 4) = static_cast<uint32_t>(dir_z_);
        });
        w16(slot(0) + 64, 256);
        w8(slot(0), 3);
        o_ = slot(2);
        w8(o_, 18);
        w8(o_ + 84, 0);
        w8(o_ + 85, 5);
    }
    void frame() {
        fakes_.clear_calls();
        ctx_.fp = static_cast<int32_t>(o_);
        ctx_.gp = 2;
        ctx_.sp = static_cast<int32_t>(kStack);
        run(kFlightStep);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.sp), kStack);
    }
    // The one routine the frame went on to.
    uint32_t ended() const {
        for (uint32_t a : {kRemoveWithAttacks, kTravel, kHitBranch, kObjectStateDone})
            if (fakes_.count(a) != 0) return a;
        return 0;
    }
    void velocity(int32_t x, int32_t z) {
        w16(o_ + 124, static_cast<uint32_t>(x));
        w16(o_ + 128, static_cast<uint32_t>(z));
    }
    int32_t vx() const { return static_cast<int16_t>(r16(o_ + 124)); }
    int32_t vz() const { return static_cast<int16_t>(r16(o_ + 128)); }

    uint32_t o_ = 0;
    uint32_t distance_ = 1000;
    int32_t dir_x_ = 250, dir_z_ = 40;
};

TEST_F(ProjectileFlightTest, ClosingByteRemovesBeforeSteering) {
    w32(kPairDistance, 20000);
    velocity(300, -20);
    w8(ext(1) + 144, 70);
    frame();
    EXPECT_EQ(ended(), kRemoveWithAttacks);
    EXPECT_EQ(fakes_.count(kPlanar), 0u);
    EXPECT_EQ(vx(), 300);
    w8(ext(1) + 144, 69);
    w8(kIntroCountdown, 0);
    w8(o_ + 85, 4);  // no mark for character 4
    frame();
    EXPECT_EQ(ended(), kTravel);
    EXPECT_EQ(vx(), 250);
}

TEST_F(ProjectileFlightTest, SteeringRows) {
    struct Row {
        int32_t distance, vx, vz, dx, dz;
        uint32_t f0;
        int32_t want_x, want_z;
    } rows[] = {
        {16383, 300, -20, 250, 40, 1000, 300, -20},     // fighters too close: no steering
        {16384, 300, -20, 250, 40, 1000, 250, 40},      // taken
        {16384, -300, -20, 250, 40, 1000, -300, -20},   // would turn back: refused
        {16384, 100, -100, -250, -40, 1000, 100, -100}, // a tie: x decides, and refuses
        {16384, 99, -100, -250, -40, 1000, -250, -40},  // z leads and agrees
        {16384, 0, 0, 250, 40, 1000, 250, 40},          // zero counts as positive
        {16384, 300, -20, 250, 40, 0, 300, -20},        // points too close: no direction
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.distance + r.vx + r.dx);
        w32(kPairDistance, static_cast<uint32_t>(r.distance));
        velocity(r.vx, r.vz);
        dir_x_ = r.dx;
        dir_z_ = r.dz;
        distance_ = r.f0;
        frame();
        EXPECT_EQ(vx(), r.want_x);
        EXPECT_EQ(vz(), r.want_z);
        EXPECT_EQ(ended(), kTravel);
        // The direction call sees its call site's return address (0x801B2F3E + 8); the
        // steer gives back the one it was called with (0x801B317A + 8).
        EXPECT_EQ(fakes_.count(kPlanar), r.distance >= 16384 ? 1u : 0u);
        if (fakes_.count(kPlanar) != 0) {
            EXPECT_EQ(fakes_.calls_to(kPlanar)[0].regs.ra, static_cast<int32_t>(0x801B2F46u));
        }
        EXPECT_EQ(fakes_.calls_to(kTravel)[0].regs.ra, static_cast<int32_t>(0x801B3182u));
    }
}

TEST_F(ProjectileFlightTest, SteeringWithTheRealDirection) {
    // Opponent (slot 1) 3000 along x and 4000 along z away: distance 5000, direction
    // 256 x (0.6, 0.8) rounded.
    fakes_.reset();
    for (uint32_t a : {kTravel, kObjectStateDone}) fakes_.add(a);
    wf(kMinimumDistance, 1.0f);
    wf(kDirectionScale, 256.0f);
    w32(o_ + 4, 1000);
    w32(o_ + 8, 2000);
    w32(slot(1) + 4, 4000);
    w32(slot(1) + 8, 6000);
    w32(kPairDistance, 16384);
    velocity(10, 500);
    frame();
    EXPECT_EQ(vx(), 154);
    EXPECT_EQ(vz(), 205);
    EXPECT_EQ(fakes_.count(kTravel), 1u);
}

TEST_F(ProjectileFlightTest, DelayByTheOwnersTimeScale) {
    w16(o_ + 74, 512);
    frame();
    EXPECT_EQ(r16(o_ + 74), 256u);
    EXPECT_EQ(ended(), kObjectStateDone);
    frame();
    EXPECT_EQ(r16(o_ + 74), 0u);
    EXPECT_EQ(ended(), kObjectStateDone);
    frame();
    EXPECT_EQ(ended(), kTravel);

    w16(o_ + 74, 100);  // no lower bound
    frame();
    EXPECT_EQ(r16(o_ + 74), 65380u);

    w8(slot(0) + 44, 0x10);  // the owner's flag ends the delay by removal
    frame();
    EXPECT_EQ(ended(), kRemoveWithAttacks);
    EXPECT_EQ(r16(o_ + 74), 65380u);
}

TEST_F(ProjectileFlightTest, ClosingPhaseByCharacter) {
    w8(o_ + 249, 102);
    for (uint32_t c : {3u, 4u, 10u, 7u, 5u}) {
        SCOPED_TRACE(c);
        w8(o_ + 85, c);
        frame();
        EXPECT_EQ(fakes_.count(kScriptRun), (c == 3 || c == 4 || c == 10) ? 1u : 0u);
        // The script run keeps its return address: the call site's (0x801B3182) + 8.
        if (fakes_.count(kScriptRun) != 0) {
            EXPECT_EQ(fakes_.calls_to(kScriptRun)[0].regs.ra, static_cast<int32_t>(0x801B318Au));
        }
        ASSERT_EQ(fakes_.calls_to(kDrawOrderMove).size(), 1u);
        EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.t8, 1);
        EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.gp, 2);
        EXPECT_EQ(ended(), kObjectStateDone);
    }
    // With the owner's flag F the phase also marks +252.
    w8(slot(0) + 44, 0x10);
    frame();
    EXPECT_EQ(r8(o_ + 252), 16u);
}

TEST_F(ProjectileFlightTest, MarkWhenTheFightCloses) {
    struct Row {
        uint32_t closing1, closing2, countdown, character, glide;
        bool marked;
    } rows[] = {
        {1, 0, 0, 5, 0, true},   {0, 1, 0, 5, 0, true},  {0, 0, 32, 5, 0, true}, {0, 0, 31, 5, 0, false},
        {1, 0, 0, 4, 9, false},  {1, 0, 0, 6, 0, false}, {1, 0, 0, 7, 1, true},  {0, 0, 0, 9, 9, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.character * 1000 + r.countdown + r.closing1 * 10 + r.closing2 * 100);
        w8(o_ + 44, 0);
        w8(o_ + 56, 0);
        w8(ext(0) + 144, r.closing1);
        w8(ext(1) + 144, r.closing2);
        w8(kIntroCountdown, r.countdown);
        w8(o_ + 85, r.character);
        w16(o_ + 132, r.glide);
        frame();
        EXPECT_EQ(r8(o_ + 44), r.marked ? 0xC0u : 0u);
        EXPECT_EQ(r8(o_ + 56), r.marked ? 1u : 0u);
        // +72 is 0: no count-down; the mark routes the frame to the hit branch.
        EXPECT_EQ(ended(), r.marked ? kHitBranch : kTravel);
    }
}

TEST_F(ProjectileFlightTest, BlinkingOwnerRemovesAnimation23) {
    w8(slot(0), 10);
    w16(o_ + 52, 23);
    frame();
    EXPECT_EQ(ended(), kTravel);  // no flag F
    w8(slot(0) + 44, 0x10);
    frame();
    EXPECT_EQ(ended(), kRemoveWithAttacks);
    w16(o_ + 52, 22);
    frame();
    EXPECT_EQ(ended(), kTravel);
}

TEST_F(ProjectileFlightTest, CountDownAndTheOwnersGiveUp) {
    w8(o_ + 72, 1);
    w8(o_ + 56, 1);
    w8(o_ + 151, 28);
    frame();
    EXPECT_EQ(r8(o_ + 151), 29u);
    EXPECT_EQ(ended(), kObjectStateDone);
    frame();
    EXPECT_EQ(r8(o_ + 151), 30u);
    EXPECT_EQ(ended(), kObjectStateDone);
    frame();
    EXPECT_EQ(r8(o_ + 151), 31u);
    EXPECT_EQ(ended(), kRemoveWithAttacks);

    // The owner's +45 bit: attack entries go, the glide halves, steps of 2.
    w8(o_ + 56, 0);
    w8(o_ + 151, 0);
    w16(o_ + 132, 301);
    frame();
    EXPECT_EQ(ended(), kTravel);  // without the bit: the hand-over
    w8(slot(0) + 45, 0x10);
    frame();
    EXPECT_EQ(fakes_.count(kClearAttacks), 1u);
    EXPECT_EQ(r16(o_ + 132), 150u);
    EXPECT_EQ(r8(o_ + 56), 2u);
    EXPECT_EQ(r8(o_ + 151), 2u);
    EXPECT_EQ(ended(), kObjectStateDone);
}

TEST_F(ProjectileFlightTest, HandOverByTheHitFlag) {
    w8(o_ + 99, 7);
    w8(o_ + 44, 0xBF);
    frame();
    EXPECT_EQ(ended(), kTravel);
    w8(o_ + 44, 0x40);
    frame();
    ASSERT_EQ(fakes_.calls_to(kHitBranch).size(), 1u);
    EXPECT_EQ(fakes_.calls_to(kHitBranch)[0].a2, 7);
    EXPECT_EQ(fakes_.calls_to(kHitBranch)[0].a0, 0x40);
}

}  // namespace
}  // namespace fight_test
