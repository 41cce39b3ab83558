// Vertical motion of a fight object: the gravity step at several time scales, the limited
// step, the rebound, the floor line of arena 15 between two chain points (against a
// single-precision model of the chain's heights) and the landing test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "fight_fixture.h"
#include "testkit/thread_snapshot.h"
#include "translated/fight/effects.h"

namespace fight_test {
namespace {

constexpr uint32_t kGravity = 0x801B65F0u, kGravityClamped = 0x801B6638u, kBounce = 0x801B66C4u;
constexpr uint32_t kFloor = 0x801B6770u, kLand = 0x801B686Cu, kLandStore = 0x801B6888u;
constexpr uint32_t kScale = 0x801B6868u;  // `stage_floor_scale`

// The fixture hands the routines their object in fp; a0, a2, a3 and t1 carry plain values in and
// out. Within the object the tests use x at 4, height at 12, velocity at 16, gravity at 60, time
// scale at 64 and height above the floor at 152.
class VerticalMotionTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        ctx_.fp = static_cast<int32_t>(o_);
    }
    void object(int32_t v, int32_t h, int32_t g, int32_t s) {
        w32(o_ + 16, static_cast<uint32_t>(v));
        w32(o_ + 12, static_cast<uint32_t>(h));
        w16(o_ + 60, static_cast<uint32_t>(g));
        w16(o_ + 64, static_cast<uint32_t>(s));
    }
    const uint32_t o_ = slot(6);
};

TEST_F(VerticalMotionTest, GravityStepFollowsTheTimeScale) {
    struct Row {
        int32_t s, v, h, ev, eh;
    };
    // A scale of 256 is normal speed. Velocity changes first and the new velocity then moves the
    // height, both scaled: at 128, 1000 - 64/2 = 968 and 5000 + 968/2 = 5484. At 0 neither
    // changes.
    for (const Row& r : {Row{256, 1000, 5000, 936, 5936}, Row{128, 1000, 5000, 968, 5484}, Row{0, 1000, 5000, 1000, 5000},
                         Row{512, -100, 0, -228, -456}}) {
        SCOPED_TRACE(r.s);
        object(r.v, r.h, 64, r.s);
        run(kGravity);
        EXPECT_EQ(r32s(o_ + 16), r.ev);
        EXPECT_EQ(r32s(o_ + 12), r.eh);
        EXPECT_EQ(ctx_.a0, r.eh);
        EXPECT_EQ(ctx_.a3, r.ev);
        EXPECT_EQ(ctx_.a2, r.s);
    }
}

TEST_F(VerticalMotionTest, TheLimitActsOnTheVelocityCarriedOn) {
    object(-700, 10000, 64, 256);
    ctx_.t1 = 640;
    run(kGravityClamped);
    // The height moves by the unlimited velocity: -700 - 64 = -764 is added to 10000, and the
    // stored velocity is then held at -640.
    EXPECT_EQ(r32s(o_ + 16), -640);
    EXPECT_EQ(r32s(o_ + 12), 10000 - 764);
    EXPECT_EQ(ctx_.a3, -640);
    EXPECT_EQ(ctx_.t1, -640);
    object(700, 0, -64, 256);
    // t1 must be loaded again before each run, because a limit reached on the negative side leaves
    // it negated.
    ctx_.t1 = 640;
    run(kGravityClamped);
    EXPECT_EQ(r32s(o_ + 16), 640);
    EXPECT_EQ(r32s(o_ + 12), 764);
    object(100, 0, 64, 256);
    ctx_.t1 = 640;
    run(kGravityClamped);
    EXPECT_EQ(r32s(o_ + 16), 36);
}

TEST_F(VerticalMotionTest, BounceHalvesTheLandingSpeedOrTurnsItDown) {
    struct Row {
        int32_t v, expected;
    };
    // A rebound of -v/2 is kept when it reaches 256, as -512 does exactly. -500 would give 250, so
    // it becomes -256, as does an object still moving up at 100. The height comes from a0, not
    // from the object.
    for (const Row& r : {Row{-600, 300}, Row{-512, 256}, Row{-500, -256}, Row{100, -256}}) {
        SCOPED_TRACE(r.v);
        object(r.v, 7, 0, 256);
        ctx_.a0 = 1234;
        run(kBounce);
        EXPECT_EQ(r32s(o_ + 16), r.expected);
        EXPECT_EQ(r32s(o_ + 12), 1234);
    }
}

TEST_F(VerticalMotionTest, Arena15FloorIsALineBetweenChainPoints) {
    const float scale = 1234.5f;
    wf(kScale, scale);
    for (uint32_t q = 0; q < 50; ++q) wf(kFloorChainPoint + 48 * q + 4, 3.0f + 0.37f * static_cast<float>(q % 7) - 1.1f);
    // The height is the point's offset from 3.0, scaled and rounded to the nearest integer. The
    // point is read back from RAM so that the model starts from the same stored float.
    auto height = [&](uint32_t q) {
        const float d = rf(kFloorChainPoint + 48 * q + 4) - 3.0f;
        return static_cast<int32_t>(std::nearbyint(d * scale));
    };
    struct Row {
        int32_t x;
        bool on;
    };
    w8(kStageByte, 15);
    // The first four rows sit on both sides of the line's ends. With t = x + 361129, -326314 gives
    // 34815 = 3 * 11605, the start of segment 3, and 195910 gives 557039, the last step of segment
    // 47.
    for (const Row& r : {Row{-326314, true}, Row{-326315, false}, Row{195911, false}, Row{195910, true}, Row{0, true},
                         Row{-100000, true}, Row{123456, true}}) {
        SCOPED_TRACE(r.x);
        w32(o_ + 4, static_cast<uint32_t>(r.x));
        ctx_.a0 = 77;
        run(kFloor);
        EXPECT_EQ(ctx_.a0, 77);
        if (!r.on) {
            EXPECT_EQ(ctx_.a2, 0);
            continue;
        }
        const int32_t t = r.x + 361129;
        const int32_t q = t / 11605, rem = t % 11605;
        const int32_t ai = height(static_cast<uint32_t>(q)), bi = height(static_cast<uint32_t>(q) + 1);
        // Multiplying before dividing keeps the slope, since (bi - ai) / 11605 alone would
        // truncate to 0. Falling segments truncate toward zero as well.
        EXPECT_EQ(ctx_.a2, ai + (bi - ai) * rem / 11605);
    }
    w32(o_ + 4, static_cast<uint32_t>(-326314));
    run(kFloor);
    EXPECT_EQ(ctx_.a2, height(3));
    // Other arenas and special rounds have a flat floor.
    w32(o_ + 4, 0);
    // At x = 0 the chain would give about 66, so a result of 0 shows that it was passed over
    // although the arena is still 15.
    w8(kLessonKind, 1);
    run(kFloor);
    EXPECT_EQ(ctx_.a2, 0);
    w8(kLessonKind, 0);
    w8(kStageByte, 14);
    run(kFloor);
    EXPECT_EQ(ctx_.a2, 0);
}

TEST_F(VerticalMotionTest, LandingPutsTheObjectOnItsFloor) {
    struct Row {
        int32_t a0, a2, height, above, velocity;
    };
    // a0 is the new height and a2 the floor. At or below the floor the object is put on it with
    // velocity -1536; one unit above, at -15 over -16, it keeps its 555.
    for (const Row& r : {Row{100, 0, 100, 100, 555}, Row{0, 0, 0, 0, -1536}, Row{-20, -16, -16, 0, -1536},
                         Row{-15, -16, -15, 1, 555}}) {
        SCOPED_TRACE(r.a0);
        object(555, 9, 0, 256);
        ctx_.a0 = r.a0;
        ctx_.a2 = r.a2;
        run(kLand);
        EXPECT_EQ(r32s(o_ + 12), r.height);
        EXPECT_EQ(r32s(o_ + 152), r.above);
        EXPECT_EQ(r32s(o_ + 16), r.velocity);
        EXPECT_EQ(ctx_.a3, r.above);
    }
    ctx_.a0 = 40;
    ctx_.a3 = 12;
    // Entered here, the routine stores a0 and a3 as given, without comparing against a floor.
    run(kLandStore);
    EXPECT_EQ(r32s(o_ + 12), 40);
    EXPECT_EQ(r32s(o_ + 152), 12);
}

// None of these routines makes a call, so a saved chain can never stop inside one: re-entered
// along one, each fails and names itself.
using VerticalMotionResumeDeathTest = FightTest;

TEST_F(VerticalMotionResumeDeathTest, EachRoutineNamesItselfWhenAChainEntersIt) {
    namespace bt = bmk::translated;
    struct Row {
        dedara::Func* entry;
        uint32_t address;
    };
    const Row rows[] = {
        {bt::object_apply_gravity, kGravity},   {bt::object_apply_gravity_clamped, kGravityClamped},
        {bt::object_bounce, kBounce},           {bt::stage_object_effect, kFloor},
        {bt::object_clamp_to_floor, kLand},     {bt::object_clamp_to_floor_store, kLandStore},
    };
    // Not a multiple of 4, so no MIPS instruction can stand at this address and no real call site
    // can match it.
    constexpr uint32_t kSite = 0x801B65F2u;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        char want[128];
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                      r.address, kSite);
        EXPECT_EXIT(testkit::resume_at_site(rdram_, r.entry, kSite), testing::ExitedWithCode(3), want);
    }
}

}  // namespace
}  // namespace fight_test
