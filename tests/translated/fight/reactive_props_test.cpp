// Reactive props: the direction away from the fighter, the animation-level prop with its
// shrinking reach, the crack stages of the breakable prop, and the explosive prop's burst
// of twelve and its rumble on arena 10.
#include <gtest/gtest.h>

#include "props_fixture.h"

namespace fight_test {
namespace {

// Lies three bytes past kPropEvents, so the byte write that clears kPropEvents between rows does
// not touch it.
constexpr uint32_t kKickByte = 0x801D7E87u;
constexpr uint32_t kFlash = 0x801D7E88u;

class ReactivePropsTest : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        // These fakes have no body: they record the call and its registers, so the tests check
        // what was requested and not its effect.
        for (uint32_t a : {kPropDrawOrderMove, kPropObjectVoice, kPropDebrisThree, kPropDebrisAngle0, kPropDebrisSpawn,
                           kPropSoundRequest})
            fakes_.add(a);
        fake_reach(&reached_);
    }
    // Registers are loaded afresh because the previous frame may have changed them. The object's
    // memory is left alone, so one frame continues from the last.
    void frame(uint32_t entry) {
        at_object();
        run(entry);
    }
    bool reached_ = false;
};

TEST_F(ReactivePropsTest, DirectionAwayFromTheFighter) {
    // With reached_ still false the entry only asks for the reach and finishes; no voice is
    // played.
    frame(0x801B4C70u);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 0u);
    EXPECT_EQ(fakes_.calls_to(kPropReachTestFlags)[0].regs.s6, 256);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropReachTestFlags)[0].regs.t2), 0x20100050u);
    uint32_t distance = 700;
    // The answer is raw integers in float registers: the distance in 0, the direction in 2 and 4.
    // Capturing distance by reference lets the zero case below change it without a new fake.
    fakes_.add(kPropPlanarDistance, [&distance](uint8_t*, DedaraContext* ctx) {
        dedara::fpr_w(ctx, 0) = distance;
        dedara::fpr_w(ctx, 2) = 100;
        dedara::fpr_w(ctx, 4) = static_cast<uint32_t>(-50);
    });
    // Four different coordinates prove the argument order: the fighter's pair goes in v0 and v1,
    // the object's in a0 and a1.
    w32(slot(0) + 4, 1);
    w32(slot(0) + 8, 2);
    w32(o() + 4, 3);
    w32(o() + 8, 4);
    reached_ = true;
    frame(0x801B4C70u);
    const auto planar = fakes_.calls_to(kPropPlanarDistance);
    ASSERT_EQ(planar.size(), 1u);
    EXPECT_EQ(planar[0].regs.v0, 1);
    EXPECT_EQ(planar[0].regs.v1, 2);
    EXPECT_EQ(planar[0].regs.a0, 3);
    EXPECT_EQ(planar[0].regs.a1, 4);
    // The direction is stored doubled, 2 * 100 = 200 and 2 * -50 = -100, and needs a signed read.
    EXPECT_EQ(s16(o() + 84), 200);
    EXPECT_EQ(s16(o() + 86), -100);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 1u);
    distance = 0;
    frame(0x801B4C70u);
    // At distance zero the fake still answers (100, -50), so the expected (0, 510) shows that a
    // fixed direction replaces the answer.
    EXPECT_EQ(s16(o() + 84), 0);
    EXPECT_EQ(s16(o() + 86), 510);
}

TEST_F(ReactivePropsTest, AnimationLevelSetsTheReachAndLevelSixNeverReacts) {
    struct Row {
        uint32_t level, reach, events;
        bool reacts;
    };
    // The top byte of the reach is 80 - 10 * level, never below 20: level 2 gives 60 (0x3C), level
    // 5 gives 30 (0x1E), and level 38 stays at 20 (0x14). Level 38 shares its reach with level 6
    // yet reacts, so the exception is for 6 itself and not for high levels. Only level 5 writes
    // the event byte.
    const Row rows[] = {{6, 0x14081008u, 0, false}, {5, 0x1E081008u, 5, true}, {2, 0x3C081008u, 0, true},
                        {0, 0x50081008u, 0, true}, {38, 0x14081008u, 0, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        fakes_.clear_calls();
        w8(kPropEvents, 0);
        w8(o() + 86, r.level);
        w8(o() + 84, 9);
        w8(o() + 87, 0);
        reached_ = true;
        frame(0x801B4CD4u);
        // The recorded registers are those at entry to the call, before the fake overwrites t2
        // with the fighter's address.
        EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropReachTest)[0].regs.t2), r.reach);
        EXPECT_EQ(r8(kPropEvents), r.events);
        EXPECT_EQ(fakes_.count(kPropObjectVoice), r.reacts ? 1u : 0u);
        EXPECT_EQ(fakes_.count(kPropDebrisThree), r.reacts ? 1u : 0u);
        if (r.reacts) {
            // The level is read from byte 86 and its successor is written to byte 87, so the level
            // shown this frame is still the old one.
            EXPECT_EQ(r8(o() + 87), r.level + 1);
            const auto d = fakes_.calls_to(kPropDebrisThree)[0].regs;
            EXPECT_EQ(static_cast<uint32_t>(d.k0), 0x801B4D9Cu);
            // The unsigned subtraction wraps for levels above 5 and the cast restores the sign:
            // level 38 gives -33 * 4096 = -135168, level 2 gives 12288.
            EXPECT_EQ(d.s3, static_cast<int32_t>((5 - r.level) * 4096u));
        }
        EXPECT_EQ(r16(o() + 52), r.level);
        EXPECT_EQ(r8(o() + 20), 9u);
        EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
    }
    // Nobody in reach: shown only.
    fakes_.clear_calls();
    reached_ = false;
    w8(o() + 86, 3);
    frame(0x801B4CD4u);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 0u);
    EXPECT_EQ(r16(o() + 52), 3u);
}

TEST_F(ReactivePropsTest, BreakablePropCracksInTwoSteps) {
    w8(o() + 86, 40);
    w8(o() + 84, 14);
    w8(o() + 224, 1);
    reached_ = true;
    struct Row {
        uint32_t before, after, armed;
    };
    // Stages 0 and 1 both go to 2, and a hit at 2 goes to 3 and clears byte 224. The last row must
    // stay last, since the check after the loop runs on the broken prop it leaves behind.
    const Row rows[] = {{0, 2, 1}, {1, 2, 1}, {2, 3, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        fakes_.clear_calls();
        w8(o() + 224, 1);
        w16(o() + 20, r.before);
        frame(0x801B4FCCu);
        EXPECT_EQ(r16(o() + 20), r.after);
        EXPECT_EQ(r8(o() + 224), r.armed);
        EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropReachTest)[0].regs.t2), 0x30081008u);
        const auto d = fakes_.calls_to(kPropDebrisAngle0);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(static_cast<uint32_t>(d[0].regs.k0), 0x801B4D54u);
        EXPECT_EQ(d[0].regs.k1, 4);
        EXPECT_EQ(d[0].regs.s3, 0x3000);
        EXPECT_EQ(fakes_.count(kPropObjectVoice), 1u);
        EXPECT_EQ(r16(o() + 52), 40u);
        EXPECT_EQ(fakes_.calls_to(kPropDrawOrderMove)[0].regs.t8, 14);
    }
    // Broken: no more reach tests.
    fakes_.clear_calls();
    // reached_ is still true here, so the missing reach test comes from the prop's own state.
    frame(0x801B4FCCu);
    EXPECT_EQ(fakes_.count(kPropReachTest), 0u);
    EXPECT_EQ(r16(o() + 20), 3u);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
}

TEST_F(ReactivePropsTest, ExplosivePropBurstsIntoTwelvePiecesAwayFromArenaTen) {
    frame(0x801B5760u);
    EXPECT_FALSE(removed());
    EXPECT_EQ(fakes_.calls_to(kPropReachTestFlags)[0].regs.s6, 16);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropReachTestFlags)[0].regs.t2), 0x50184040u);
    reached_ = true;
    frame(0x801B5760u);
    EXPECT_EQ(r8(kKickByte), 1u);
    EXPECT_EQ(r16(kFlash), 0x2201u);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 1u);
    const auto order = call_order({kPropDebrisSpawn, kPropDebrisThree});
    // An assertion, because the indexing below relies on these calls having been made. The single
    // kPropDebrisThree call comes third, between the heights 0x2000 and 0x5000, with its own
    // 0x3000.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[2], kPropDebrisThree);
    const auto spawns = fakes_.calls_to(kPropDebrisSpawn);
    const auto three = fakes_.calls_to(kPropDebrisThree);
    const int32_t heights[] = {0x1000, 0x2000, 0x5000};
    const int32_t directions[] = {-32, 208, 96};
    // Three spawns with 3 in k1 account for nine of the twelve pieces; the kPropDebrisThree call
    // stands for the other three.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spawns[i].regs.s3, heights[i]);
        EXPECT_EQ(spawns[i].regs.t4, directions[i]);
        EXPECT_EQ(spawns[i].regs.k1, 3);
        EXPECT_EQ(static_cast<uint32_t>(spawns[i].regs.k0), 0x801B4DE4u);
    }
    EXPECT_EQ(three[0].regs.s3, 0x3000);
    EXPECT_EQ(static_cast<uint32_t>(three[0].regs.k0), 0x801B4DE4u);
    EXPECT_TRUE(removed());
    EXPECT_EQ(fakes_.count(kPropSoundRequest), 0u);
}

TEST_F(ReactivePropsTest, ExplosivePropRumblesOnArenaTenWithFourBursts) {
    w8(kPropArena, 10);
    w32(o() + 4, 0x10000);
    w32(o() + 8, 0x20000);
    w32(o() + 12, 0x30000);
    reached_ = true;
    randoms_ = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // only the masks' bits may count
    frame(0x801B5760u);
    // The fighter leaves reach after the first frame, so the rest of the rumble has to run without
    // it.
    reached_ = false;
    EXPECT_EQ(r8(o() + 72), 64u);
    // All-ones draws expose the masks and offsets: x moves by 0x3F00 - 0x1000 = 0x2F00, y by
    // 0x1F00 - 0x1000 = 0x0F00, and z by 0x1F00 with nothing subtracted.
    EXPECT_EQ(r32(o() + 4), 0x10000u + 0x3F00u - 0x1000u);
    EXPECT_EQ(r32(o() + 8), 0x20000u + 0x1F00u - 0x1000u);
    EXPECT_EQ(r32(o() + 12), 0x30000u + 0x1F00u);
    EXPECT_EQ(r16(kFlash), 0x2301u);
    // frame() sets sp and fp only before the run, so these two checks show that the routine itself
    // restored them.
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(static_cast<uint32_t>(ctx_.fp), o());
    const auto d = fakes_.calls_to(kPropDebrisSpawn);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(d[0].regs.k0), 0x801B4DFCu);
    EXPECT_EQ(d[0].regs.k1, 1);
    EXPECT_EQ(d[0].regs.s3, 4096);
    EXPECT_EQ(d[0].regs.t4, -32);
    EXPECT_EQ(fakes_.calls_to(kPropSoundRequest)[0].a0, 4011);
    int frames = 0;
    // The cap of 100 turns a prop that is never removed into a failed count instead of an endless
    // loop.
    while (!removed() && frames < 100) {
        frame(0x801B5760u);
        ++frames;
    }
    EXPECT_EQ(frames, 64);
    // The totals include the starting frame, which already made one burst, so three more fall
    // within the 64 frames of the countdown.
    EXPECT_EQ(fakes_.count(kPropSoundRequest), 4u);
    EXPECT_EQ(fakes_.count(kPropDebrisSpawn), 4u);
    EXPECT_EQ(fakes_.count(kPropDebrisThree), 0u);
    EXPECT_EQ(fakes_.count(kPropReachTestFlags), 1u);  // no reach test while rumbling
    // Three draws for each of four bursts. The queue covers the first burst, and fallback_
    // supplies the other nine.
    EXPECT_EQ(fakes_.count(kPropGameRandom), 12u);
}

}  // namespace
}  // namespace fight_test
