// Scripted, counting and signalling props and the bouncing object: the script speed, the
// counted hits with their debris heights, the signal that is never cleared, the launch,
// the kick, the landings on arena 10 and the bounds.
#include <gtest/gtest.h>

#include "props_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kShakeSequence = 0x801D7454u;
constexpr uint32_t kSignalWord = 0x8004ABE4u;
constexpr uint32_t kLaunchByte = 0x8004AB7Du;
constexpr uint32_t kKickByte = 0x801D7E87u;
// Each arena has eight bytes in both bounds tables, a signed minimum followed by a signed maximum.
// Arena 10 therefore has its x pair at kBoundsX + 80 and kBoundsX + 84.
constexpr uint32_t kBoundsX = 0x801C4270u;
constexpr uint32_t kBoundsZ = 0x801C42D8u;

// The tests place bytes in the object record at o(), run a handler by its address, then read back
// the record and the registers captured by the fakes. What a handler hands to a helper is checked
// through those registers, since the helper itself is replaced.
class ScriptedPropsTest : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        // With these helpers faked, gravity and movement change nothing by themselves. The bounds
        // test relies on this: the position it writes is the one that gets clamped.
        for (uint32_t a : {kPropScriptRun, kPropDrawOrderMove, kPropDrawOrderByDepth, kPropObjectVoice, kPropDebrisThree,
                           kPropAnimStart, kPropGravity, kPropMoveStep})
            fakes_.add(a);
        fake_reach(&reached_);
        // 21 is a marker. It should turn up again in s0 at the animation start and in the halfword
        // at +52.
        w8(o() + 86, 21);
    }
    // at_object() comes first on each frame, so registers set beforehand may not survive. Tests
    // that need their own a0, a2, k0 or ra call at_object() themselves, set the registers and then
    // use run().
    void frame(uint32_t entry) {
        at_object();
        run(entry);
    }
    bool reached_ = false;
};

// Three frames on one object: no event, an event with speed 4, then an event whose speed byte is
// 0. The first clears the speed word and skips the script, while the other two run it.
TEST_F(ScriptedPropsTest, ScriptRunsOnlyWithASpeed) {
    w8(o() + 84, 17);
    w8(o() + 149, 5);
    w8(kPropOption, 60);
    w32(o() + 56, 0x03000000u);
    w32(o() + 32, 0);
    frame(0x801B4810u);
    EXPECT_EQ(r8(o() + 149), 0u);
    ASSERT_EQ(fakes_.count(kPropAnimStart), 1u);
    EXPECT_EQ(fakes_.calls_to(kPropAnimStart)[0].regs.s0, 21);
    EXPECT_EQ(r32(o() + 56), 0u);
    EXPECT_EQ(fakes_.count(kPropScriptRun), 0u);
    EXPECT_EQ(fakes_.calls_to(kPropDrawOrderMove)[0].regs.t8, 17);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
    // The arena event's speed byte is taken and kept.
    w32(o() + 32, 0x80400000u);
    w8(kShakeSequence, 4);
    frame(0x801B4810u);
    EXPECT_EQ(r8(o() + 56), 4u);
    EXPECT_EQ(fakes_.count(kPropScriptRun), 1u);
    // The run keeps its return address in game RAM: the one behind the call, 0x801B481A + 8.
    EXPECT_EQ(fakes_.calls_to(kPropScriptRun)[0].regs.ra, static_cast<int32_t>(0x801B4822u));
    // A zero speed byte must not overwrite the speed already taken, so +56 stays 4 and the script
    // runs a second time.
    w8(kShakeSequence, 0);
    frame(0x801B4810u);
    EXPECT_EQ(r8(o() + 56), 4u);
    EXPECT_EQ(fakes_.count(kPropScriptRun), 2u);
}

// +84 holds the hits left and +87 the hits taken. The debris height in s3 is (6 - hits taken) *
// 4096, so hit 1 gives 5 * 4096, hit 4 gives 2 * 4096 and hit 7 gives -4096.
TEST_F(ScriptedPropsTest, CounterLosesAHitPerReachAndThrowsLowerDebris) {
    w8(o() + 84, 2);
    reached_ = true;
    frame(0x801B4928u);
    EXPECT_EQ(fakes_.count(kPropDrawOrderByDepth), 1u);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropReachTest)[0].regs.t2), 0x0C080060u);
    EXPECT_EQ(r8(o() + 84), 1u);
    EXPECT_EQ(r8(o() + 87), 1u);
    auto debris = fakes_.calls_to(kPropDebrisThree);
    ASSERT_EQ(debris.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(debris[0].regs.k0), 0x801B4D9Cu);
    EXPECT_EQ(debris[0].regs.s3, 5 * 4096);
    EXPECT_EQ(r16(o() + 52), 21u);
    EXPECT_EQ(r8(o() + 20), 1u);
    // The first of these two frames uses up the last hit. The second is still in reach but finds
    // +84 at 0, so the debris and voice counts stay at 2.
    frame(0x801B4928u);
    frame(0x801B4928u);  // at 0: no longer hit
    EXPECT_EQ(r8(o() + 84), 0u);
    EXPECT_EQ(r8(o() + 20), 0u);
    EXPECT_EQ(fakes_.count(kPropDebrisThree), 2u);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 2u);
    // From the seventh hit the height offset is negative.
    w8(o() + 84, 5);
    w8(o() + 87, 6);
    frame(0x801B4928u);
    EXPECT_EQ(fakes_.calls_to(kPropDebrisThree).back().regs.s3, -4096);
    EXPECT_EQ(r8(o() + 87), 7u);
    // Nobody in reach: the count and frame are only shown.
    reached_ = false;
    frame(0x801B4928u);
    EXPECT_EQ(r8(o() + 84), 4u);
    EXPECT_EQ(r8(o() + 20), 4u);
    EXPECT_EQ(fakes_.count(kPropDebrisThree), 3u);
    // The count entry from another handler: a0 and k0 of that handler, +84 untouched.
    at_object();
    // This entry takes the previous hit count from a0 instead of +87: 3 becomes 4 and is stored,
    // replacing the 7 left by the frames above.
    ctx_.a0 = 3;
    ctx_.k0 = 0x801B4DCC;
    run(0x801B4974u);
    EXPECT_EQ(r8(o() + 87), 4u);
    EXPECT_EQ(r8(o() + 84), 4u);
    EXPECT_EQ(fakes_.calls_to(kPropDebrisThree).back().regs.s3, 2 * 4096);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropDebrisThree).back().regs.k0), 0x801B4DCCu);
}

TEST_F(ScriptedPropsTest, ReachSignalIsSetAndNeverCleared) {
    w8(o() + 84, 3);
    frame(0x801B49A4u);
    EXPECT_EQ(r32(kSignalWord), 0u);
    EXPECT_EQ(fakes_.calls_to(kPropReachTestFlags)[0].regs.s6, 0x100);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropReachTestFlags)[0].regs.t2), 0x201000FFu);
    reached_ = true;
    frame(0x801B49A4u);
    EXPECT_EQ(r32(kSignalWord), 1u);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 1u);
    reached_ = false;
    // Leaving reach does not reset the word, so whatever reads it sees that someone was in reach
    // at least once, not that someone is there now.
    frame(0x801B49A4u);
    EXPECT_EQ(r32(kSignalWord), 1u);
    EXPECT_EQ(r16(o() + 52), 21u);
    EXPECT_EQ(r8(o() + 20), 3u);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 3u);
}

TEST_F(ScriptedPropsTest, BouncingObjectLaunchAndKick) {
    // The bounds for index 0 are opened to the full signed 32-bit range, so no clamp can turn the
    // directions checked below.
    w32(kBoundsX + 8 * 0, 0x80000000u);
    w32(kBoundsX + 8 * 0 + 4, 0x7FFFFFFFu);
    w32(kBoundsZ + 8 * 0, 0x80000000u);
    w32(kBoundsZ + 8 * 0 + 4, 0x7FFFFFFFu);
    w8(kLaunchByte, 1);
    // The launch uses the low byte of each draw, in this order: rise speed, the two directions,
    // then +132. The differing high digits show that they are masked off, as 0x1FF gives 255 * 4 +
    // 2816 = 3836.
    randoms_ = {0x1FFu, 0x2AAu, 0x3BBu, 0x4CCu};
    frame(0x801B49E0u);
    EXPECT_EQ(r16(o() + 60), 64u);
    EXPECT_EQ(r32(o() + 16), 0xFFu * 4u + 2816u);
    EXPECT_EQ(r32(o() + 64), 0x01000100u);
    EXPECT_EQ(r16(o() + 124), 0xAAu);
    EXPECT_EQ(r16(o() + 128), 0xBBu);
    EXPECT_EQ(r16(o() + 132), 0xCCu * 4u);
    EXPECT_EQ(r16(o() + 134), 0u);
    EXPECT_EQ(fakes_.count(kPropReachTest), 0u);  // no kick while 0x801D7E87 is 0
    EXPECT_EQ(fakes_.count(kPropGravity), 1u);
    EXPECT_EQ(fakes_.count(kPropMoveStep), 1u);
    // Kicks: at distance 0 the direction stays; otherwise it takes the direction words.
    w8(kLaunchByte, 0);
    w8(kKickByte, 1);
    reached_ = true;
    w32(slot(0) + 4, 111);
    w32(slot(0) + 8, 222);
    w32(o() + 4, 333);
    w32(o() + 8, 444);
    uint32_t distance = 0;
    // The fake captures distance by reference, so assigning 900 later changes its answer without
    // registering it again.
    fakes_.add(kPropPlanarDistance, [&distance](uint8_t*, DedaraContext* ctx) {
        dedara::fpr_w(ctx, 0) = distance;
        // At distance 0 the fake still returns direction words. Were the handler to use them,
        // 0x1111 and 0x2222 would replace the launch values 0xAA and 0xBB.
        dedara::fpr_w(ctx, 2) = distance == 0 ? 0x1111u : static_cast<uint32_t>(-300);
        dedara::fpr_w(ctx, 4) = distance == 0 ? 0x2222u : 400u;
    });
    randoms_ = {0x1F3u};
    frame(0x801B49E0u);
    const auto planar = fakes_.calls_to(kPropPlanarDistance);
    ASSERT_EQ(planar.size(), 1u);
    EXPECT_EQ(planar[0].regs.v0, 111);
    EXPECT_EQ(planar[0].regs.v1, 222);
    EXPECT_EQ(planar[0].regs.a0, 333);
    EXPECT_EQ(planar[0].regs.a1, 444);
    EXPECT_EQ(r16(o() + 124), 0xAAu);
    EXPECT_EQ(r16(o() + 128), 0xBBu);
    EXPECT_EQ(r16(o() + 132), 0x2F3u);
    EXPECT_EQ(r16(o() + 134), 4u);
    EXPECT_EQ(r8(o() + 84), 1u);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 1u);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropReachTest).back().regs.t2), 0x05080030u);
    distance = 900;
    frame(0x801B49E0u);
    // The direction words are stored unscaled: -300 and 400 arrive unchanged although the distance
    // is 900.
    EXPECT_EQ(s16(o() + 124), -300);
    EXPECT_EQ(s16(o() + 128), 400);
}

// Calls the landing routine directly, with the new height in a0 and the floor in a2. At or below
// the floor, the height becomes the floor and the speed is reversed and halved.
TEST_F(ScriptedPropsTest, LandingsOnTheFloor) {
    fakes_.add(kPropObjectVoice);
    struct Row {
        int32_t speed, after;
        bool voice;
    };
    // The rows sit on both sides of two limits. The voice needs a fall of at least 512, and a fall
    // below 256 stops dead instead of bouncing. Halving drops the fraction, so -511 gives 255.
    const Row rows[] = {{-600, 300, true}, {-512, 256, true}, {-511, 255, false}, {-300, 150, false},
                        {-256, 128, false}, {-255, 0, false}, {-200, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.speed);
        fakes_.clear_calls();
        at_object();
        ctx_.ra = static_cast<int32_t>(0x801B4A42u);
        w32(o() + 16, static_cast<uint32_t>(r.speed));
        // 77 is a stale value, so the later check for 0 proves that a landing writes +152.
        w32(o() + 152, 77);
        ctx_.a0 = 6000;
        ctx_.a2 = 6144;
        run(0x801B4C04u);
        EXPECT_EQ(r32s(o() + 16), r.after);
        EXPECT_EQ(fakes_.count(kPropObjectVoice), r.voice ? 1u : 0u);
        EXPECT_EQ(r32(o() + 12), 6144u);
        EXPECT_EQ(r32(o() + 152), 0u);
        EXPECT_EQ(r16(o() + 134), 4u);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x801B4A42u));
    }
    // Above the floor the height is taken as it is.
    w16(o() + 134, 9);
    // In the air, +152 receives the gap to the floor, 7000 - 6144 = 856, while the speed and the 9
    // in +134 are left alone.
    w32(o() + 16, static_cast<uint32_t>(-900));
    ctx_.a0 = 7000;
    ctx_.a2 = 6144;
    run(0x801B4C04u);
    EXPECT_EQ(r32(o() + 12), 7000u);
    EXPECT_EQ(r32(o() + 152), 856u);
    EXPECT_EQ(r32s(o() + 16), -900);
    EXPECT_EQ(r16(o() + 134), 9u);
    // Exactly on the floor it lands.
    w32(o() + 16, static_cast<uint32_t>(-300));
    ctx_.a0 = 6144;
    run(0x801B4C04u);
    EXPECT_EQ(r32s(o() + 16), 150);
    EXPECT_EQ(r32(o() + 152), 0u);
    EXPECT_EQ(r16(o() + 134), 4u);
}

// Each axis is clamped by itself, and its direction is negated only if the position was strictly
// outside. A position exactly on a bound keeps its direction.
TEST_F(ScriptedPropsTest, BoundsTurnBothComponentsAtOnceAndArenaTenMovesTheLeftOne) {
    for (uint32_t arena : {5u, 10u}) {
        w32(kBoundsX + 8 * arena, static_cast<uint32_t>(-1000));
        w32(kBoundsX + 8 * arena + 4, 1000);
        w32(kBoundsZ + 8 * arena, static_cast<uint32_t>(-2000));
        w32(kBoundsZ + 8 * arena + 4, 2000);
    }
    struct Row {
        uint32_t arena, kick;
        int32_t x, z, x_after, z_after;
        bool turn_x, turn_z;
    };
    // In arena 10 with the kick byte 0, the left bound is 0x8000 lower, at -1000 - 0x8000. The
    // fourth and sixth rows share one position: it is inside while the byte is 0, but is clamped
    // to -1000 once the byte is 1.
    const Row rows[] = {
        {5, 0, 5000, -3000, 1000, -2000, true, true},
        {5, 0, -1001, 2001, -1000, 2000, true, true},
        {5, 0, -1000, 2000, -1000, 2000, false, false},
        {10, 0, -1000 - 0x4000, 0, -1000 - 0x4000, 0, false, false},
        {10, 0, -1001 - 0x8000, 0, -1000 - 0x8000, 0, true, false},
        {10, 1, -1000 - 0x4000, 0, -1000, 0, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.arena << " " << r.x << " " << r.z);
        fakes_.clear_calls();
        w8(kPropArena, r.arena);
        // reached_ stays false here, so a kick byte of 1 moves the bound without starting a kick
        // that would replace the directions 50 and 60.
        w8(kKickByte, r.kick);
        w32(o() + 4, static_cast<uint32_t>(r.x));
        w32(o() + 8, static_cast<uint32_t>(r.z));
        w32(o() + 12, 9000);
        w16(o() + 124, 50);
        w16(o() + 128, 60);
        frame(0x801B49E0u);
        EXPECT_EQ(r32s(o() + 4), r.x_after);
        EXPECT_EQ(r32s(o() + 8), r.z_after);
        EXPECT_EQ(s16(o() + 124), r.turn_x ? -50 : 50);
        EXPECT_EQ(s16(o() + 128), r.turn_z ? -60 : 60);
        EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
        // Only arena 10 has a floor: 9000 is above 6144 there.
        EXPECT_EQ(r32(o() + 152), r.arena == 10 ? 9000u - 6144u : 0u);
    }
}

}  // namespace
}  // namespace fight_test
