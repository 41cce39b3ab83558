// The projectile's height step and floor contact: the steered frame, the second move, the
// arena rectangle, the type-1 life with its last hop, button steering, hovering, gravity and
// the floor cases (settle, pass through, bounce, impact), on the real motion and gravity.
#include <gtest/gtest.h>

#include "fight_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kHeightStep = 0x801B3714u;
constexpr uint32_t kPairEffectsDone = 0x801B3B50u;
constexpr uint32_t kTrail = 0x801B3AE0u;
constexpr uint32_t kFloorImpact = 0x801B3970u;
constexpr uint32_t kRemoveWithAttacks = 0x801B2F1Cu;
constexpr uint32_t kSpawnBetween = 0x801B9F10u;
constexpr uint32_t kStageObjectEffect = 0x801B6770u;
constexpr uint32_t kArenaRectangles = 0x801C4310u;

class ProjectileHeightTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kPairEffectsDone, kTrail, kFloorImpact, kRemoveWithAttacks, kSpawnBetween})
            fakes_.add(a);
        fakes_.add(kStageObjectEffect, [this](uint8_t*, DedaraContext* ctx) { ctx->a2 = floor_; });
        o_ = slot(2);
        w8(o_, 18);
        w8(o_ + 84, 1);
        w16(o_ + 64, 256);
        w32(o_ + 12, 5000);
    }
    void frame() {
        fakes_.clear_calls();
        ctx_.fp = static_cast<int32_t>(o_);
        ctx_.gp = 2;
        run(kHeightStep);
    }
    uint32_t ended() const {
        for (uint32_t a : {kPairEffectsDone, kTrail, kFloorImpact, kRemoveWithAttacks})
            if (fakes_.count(a) != 0) return a;
        return 0;
    }
    uint32_t o_ = 0;
    int32_t floor_ = 0;
};

TEST_F(ProjectileHeightTest, SteeredFrameEndsAfterTheMove) {
    w16(o_ + 124, 100);
    w16(o_ + 126, 256);
    w32(o_ + 16, 40);
    w16(o_ + 60, 8);
    frame();
    EXPECT_EQ(r32(o_ + 4), 100u);
    EXPECT_EQ(r16(o_ + 126), 0u);
    EXPECT_EQ(r32(o_ + 16), 40u);  // no gravity
    EXPECT_EQ(r32(o_ + 12), 5000u);
    EXPECT_EQ(ended(), kPairEffectsDone);
    EXPECT_EQ(fakes_.count(kStageObjectEffect), 0u);

    // A steer backwards (0xFF00) moves against the velocity.
    w16(o_ + 126, 0xFF00);
    frame();
    EXPECT_EQ(r32(o_ + 4), 0u);

    // Unsteered with a second move step: two glides a frame, then the vertical motion (a
    // plain projectile's acceleration is cleared: it keeps its rise) and the floor.
    w16(o_ + 132, 256);
    w8(o_ + 212, 1);
    frame();
    EXPECT_EQ(r32(o_ + 4), 200u);
    EXPECT_EQ(r16(o_ + 60), 0u);
    EXPECT_EQ(r32(o_ + 16), 40u);
    EXPECT_EQ(r32(o_ + 12), 5040u);
    EXPECT_EQ(r32(o_ + 152), 5040u);
    EXPECT_EQ(ended(), kTrail);
}

TEST_F(ProjectileHeightTest, ArenaRectangleEdges) {
    w8(kStageByte, 3);
    const int32_t rectangle[] = {-1000, 1000, -500, 500};
    for (uint32_t i = 0; i < 4; ++i) w32(kArenaRectangles + 48 + 4 * i, static_cast<uint32_t>(rectangle[i]));
    struct Row {
        uint32_t variant, phase, glide;
        int32_t x, z;
        bool flagged;
    } rows[] = {
        {6, 0, 9, 1000, 0, false},  {6, 0, 9, -1000, -500, false}, {6, 0, 9, 1001, 0, true},
        {6, 0, 9, -1001, 0, true},  {6, 0, 9, 0, 500, true},        {6, 0, 9, 0, -501, true},
        {6, 0, 0, 1001, 0, false},  {5, 0, 9, 1001, 0, false},      {6, 1, 9, 1001, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x * 10000 + r.z + static_cast<int32_t>(r.variant + r.phase + r.glide));
        w8(kArenaVariant, r.variant);
        w8(o_ + 249, r.phase);
        w16(o_ + 132, r.glide);
        w32(o_ + 4, static_cast<uint32_t>(r.x));
        w32(o_ + 8, static_cast<uint32_t>(r.z));
        w8(o_ + 44, 0x01);
        frame();
        EXPECT_EQ(r8(o_ + 44), r.flagged ? 0x41u : 0x01u);
    }
}

TEST_F(ProjectileHeightTest, TypeOneLifeAndLastHop) {
    w8(o_ + 99, 1);
    w8(o_ + 96, 1);
    w16(kPadBits + 4, 0x40);  // steering is not read for type 1
    w16(o_ + 60, 33);
    w8(o_ + 56, 5);
    frame();
    EXPECT_EQ(r8(o_ + 56), 4u);
    EXPECT_EQ(r16(o_ + 60), 33u);
    EXPECT_EQ(ended(), kTrail);

    w8(o_ + 56, 0);
    frame();
    EXPECT_EQ(r8(o_ + 56), 255u);
    EXPECT_EQ(fakes_.count(kSpawnBetween), 0u);

    w8(o_ + 56, 1);
    w32(o_ + 12, 5000);
    ctx_.s1 = 0x1111;
    ctx_.s2 = 0x2222;
    frame();
    EXPECT_EQ(r8(o_ + 56), 0u);
    EXPECT_EQ(r16(o_ + 132), 1664u);
    EXPECT_EQ(r32(o_ + 12), 6024u);
    ASSERT_EQ(fakes_.calls_to(kSpawnBetween).size(), 1u);
    const DedaraContext b = fakes_.calls_to(kSpawnBetween)[0].regs;
    EXPECT_EQ(static_cast<uint32_t>(b.v1), o_);
    EXPECT_EQ(b.s1, 0x1111);
    EXPECT_EQ(b.s2, 0x2222);
    EXPECT_EQ(static_cast<uint32_t>(b.ra), 0x801B3756u + 8u);
    EXPECT_EQ(ended(), kRemoveWithAttacks);
}

TEST_F(ProjectileHeightTest, ButtonSteering) {
    struct Row {
        uint32_t steered, held, want;
    } rows[] = {{1, 0xC0, 0xFFE8}, {1, 0x40, 0xFFE8}, {1, 0x80, 24}, {1, 0x3F, 0}, {0, 0x40, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.held + r.steered * 1000);
        w8(o_ + 96, r.steered);
        w16(kPadBits + 4, r.held);  // player 2 owns it
        w16(kPadBits, 0x40);
        w16(o_ + 60, 77);
        w32(o_ + 16, 0);
        frame();
        EXPECT_EQ(r16(o_ + 60), r.want);
        EXPECT_EQ(r32s(o_ + 16), -static_cast<int16_t>(r.want));
    }
}

TEST_F(ProjectileHeightTest, HoverBand) {
    struct Row {
        int32_t above, rise;
        uint32_t gravity;
        int32_t want_rise;
    } rows[] = {
        {3328, 100, 0, 0},         // d = 768: held still
        {3329, 0, 192, -192},      // d = 769: pushed down
        {3329, -700, 192, -640},   // the fall is limited
        {1791, 0, 0xFF40, 192},    // d = -769: pushed up
        {1792, 55, 0, 0},          // d = -768: held still
    };
    w8(o_ + 97, 22);
    w8(o_ + 196, 10);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.above);
        w32(o_ + 152, static_cast<uint32_t>(r.above));
        w32(o_ + 16, static_cast<uint32_t>(r.rise));
        w32(o_ + 12, 5000);
        frame();
        EXPECT_EQ(r16(o_ + 60), r.gravity);
        EXPECT_EQ(r32s(o_ + 16), r.want_rise);
        EXPECT_EQ(ended(), kTrail);
    }
    // Below the floor a hovering projectile only stands on it.
    w32(o_ + 12, 100);
    w32(o_ + 16, 0);
    w32(o_ + 152, 2560);
    floor_ = 300;
    frame();
    EXPECT_EQ(r32(o_ + 152), 0u);
    EXPECT_EQ(r32(o_ + 12), 100u);
    EXPECT_EQ(ended(), kTrail);
}

TEST_F(ProjectileHeightTest, FloorCases) {
    floor_ = 300;
    // On the floor exactly: not below it.
    w32(o_ + 12, 300);
    frame();
    EXPECT_EQ(r32(o_ + 152), 0u);
    EXPECT_EQ(ended(), kTrail);

    // Landing phase: settles on the floor and closes.
    w8(o_ + 249, 101);
    w32(o_ + 12, 100);
    w32(o_ + 132, 0x01000010u);
    frame();
    EXPECT_EQ(r32(o_ + 12), 300u);
    EXPECT_EQ(r8(o_ + 249), 102u);
    EXPECT_EQ(r32(o_ + 152), 0u);
    EXPECT_EQ(r32(o_ + 132), 0u);
    EXPECT_EQ(r16(kCameraShakeSequence), 1024u);
    EXPECT_EQ(ended(), kTrail);

    // +248 set: only +152 is cleared.
    w8(o_ + 249, 0);
    w8(o_ + 248, 1);
    w32(o_ + 12, 100);
    frame();
    EXPECT_EQ(r32(o_ + 152), 0u);
    EXPECT_EQ(r32(o_ + 12), 100u);
    EXPECT_EQ(ended(), kTrail);

    // Type 1 bounces with half its rise and half its glide.
    w8(o_ + 248, 0);
    w8(o_ + 99, 1);
    w8(o_ + 56, 9);
    w32(o_ + 12, 100);
    w32(o_ + 16, static_cast<uint32_t>(-1000));
    w16(o_ + 132, 301);
    frame();
    EXPECT_EQ(r32(o_ + 12), 300u);
    EXPECT_EQ(r32s(o_ + 16), 500);
    EXPECT_EQ(r16(o_ + 132), 150u);
    EXPECT_EQ(ended(), kTrail);

    // Any other reaction explodes on the floor.
    w8(o_ + 99, 0);
    w32(o_ + 12, 100);
    w32(o_ + 16, 0);
    frame();
    EXPECT_EQ(r32s(o_ + 152), -200);
    EXPECT_EQ(ended(), kFloorImpact);
}

TEST_F(ProjectileHeightTest, CharacterFourMeetsTheFloorOnlyWithItsMark) {
    floor_ = 300;
    w8(o_ + 85, 4);
    w32(o_ + 12, 100);
    w32(o_ + 152, 777);
    frame();  // passes through: +152 untouched
    EXPECT_EQ(r32(o_ + 152), 777u);
    EXPECT_EQ(ended(), kTrail);
    EXPECT_EQ(fakes_.count(kStageObjectEffect), 0u);

    w8(o_ + 248, 18);
    frame();
    EXPECT_EQ(r32(o_ + 152), 0u);
    EXPECT_EQ(fakes_.count(kStageObjectEffect), 1u);

    // From phase 100 on the floor test always runs.
    w8(o_ + 248, 0);
    w8(o_ + 249, 100);
    w32(o_ + 152, 777);
    frame();
    EXPECT_EQ(fakes_.count(kStageObjectEffect), 1u);
    EXPECT_EQ(ended(), kFloorImpact);
}

}  // namespace
}  // namespace fight_test
