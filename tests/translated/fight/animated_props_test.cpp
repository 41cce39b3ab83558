// Animated props: the swelling object from its set-up to its removal, the bobbing level
// with its limits and flips, the fading overlay's distance and fade, the follower's copy
// and depth test, the frame-counting prop and the animation run with its restart.
#include <gtest/gtest.h>

#include "props_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kFadeCounterAdd = 0x801B55ECu;
constexpr uint32_t kDrawOrderContains = 0x801BC4FCu;
constexpr uint32_t kPropHitCheck = 0x801B4494u;

class AnimatedPropsTest : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        for (uint32_t a : {kPropScriptRun, kPropDrawOrderMove, kPropAnimStart, kPropDebrisAngle0, kPropHitCheck})
            fakes_.add(a);
    }
    void frame(uint32_t entry) {
        at_object();
        run(entry);
    }
};

TEST_F(AnimatedPropsTest, SwellGrowsToTheThresholdThenShrinksAway) {
    w32(o() + 88, 0);
    at_object();
    ctx_.a1 = 1024;
    ctx_.a3 = static_cast<int32_t>((4096u << 16) | 0xFF00u);
    w32(o() + 12, 55);
    w32(o() + 152, 66);
    w8(o() + 97, 3);
    run(0x801B50E8u);
    EXPECT_EQ(r8(o()), 47u);
    EXPECT_EQ(r8(o() + 86), 67u);
    EXPECT_EQ(r8(o() + 97), 0u);
    EXPECT_EQ(r32(o() + 12), 0u);
    EXPECT_EQ(r32(o() + 152), 0u);
    EXPECT_EQ(r8(o() + 142), 9u);
    // The ended script restarts at animation 67 through the run.
    ASSERT_EQ(fakes_.count(kPropAnimStart), 1u);
    EXPECT_EQ(fakes_.calls_to(kPropAnimStart)[0].regs.s0, 67);
    EXPECT_EQ(r16(o() + 90), 1024u);
    EXPECT_FALSE(removed());
    int frames = 1;
    while (r32(o() + 56) == 1024u && frames < 10) {
        frame(0x801B55A0u);
        ++frames;
    }
    EXPECT_EQ(frames, 4);  // 1024, 2048, 3072, 4096: the fourth frame switches the step
    EXPECT_EQ(r16(o() + 90), 4096u);
    EXPECT_EQ(r32(o() + 56), 0xFF00FF00u);
    while (!removed() && frames < 100) {
        frame(0x801B55A0u);
        ++frames;
    }
    // 4096 - 256 k < 512 first at k = 15.
    EXPECT_EQ(frames, 4 + 15);
    // A first step below 512 from 0: removed on the first frame.
    w8(o(), 30);
    w32(o() + 32, 0x80400000u);
    w32(o() + 88, 0);
    at_object();
    ctx_.a1 = 511;
    ctx_.a3 = 0;
    run(0x801B50E8u);
    EXPECT_TRUE(removed());
    // The threshold is a signed half: -16 is reached by 1024 on the first frame, and the
    // step becomes the second step 0x0100 in both halves.
    w8(o(), 30);
    w32(o() + 32, 0x80400000u);
    w32(o() + 88, 0);
    at_object();
    ctx_.a1 = 1024;
    ctx_.a3 = static_cast<int32_t>((0xFFF0u << 16) | 0x0100u);
    run(0x801B50E8u);
    EXPECT_FALSE(removed());
    EXPECT_EQ(r32(o() + 88), 1024u);
    EXPECT_EQ(r32(o() + 56), 0x01000100u);
}

TEST_F(AnimatedPropsTest, BobbingLevelStaysWithinItsLimitsAndFlips) {
    struct Row {
        int32_t rate;
        uint32_t level, after;
    };
    const Row rows[] = {{1024, 0x2C00, 0x2C00}, {1024, 0x2BFF, 0x2FFF}, {-128, 0x1080, 0x1000}, {-128, 0x107F, 0x1000},
                        {-128, 0x2000, 0x1F80},
                        // Below 128 the sum is negative, still under the floor.
                        {-128, 0x7F, 0x1000}, {-128, 0, 0x1000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        w16(o() + 56, static_cast<uint32_t>(r.rate));
        w16(o() + 90, r.level);
        randoms_ = {1u};
        frame(0x801B5330u);
        EXPECT_EQ(r16(o() + 90), r.after);
    }
    // Only the low seven random bits decide: 0x40 keeps the rate.
    w16(o() + 56, 1024);
    w16(o() + 90, 0x2000);
    randoms_ = {0x40u};
    frame(0x801B5330u);
    EXPECT_EQ(s16(o() + 56), 1024);
    EXPECT_EQ(r16(o() + 90), 0x2400u);
    // Flips: sinking turns to rising 1024 at speed 384, rising to sinking -128 at 224.
    w16(o() + 56, static_cast<uint32_t>(-128));
    w16(o() + 90, 0x2000);
    randoms_ = {0x80u};
    frame(0x801B5330u);
    EXPECT_EQ(s16(o() + 56), 1024);
    EXPECT_EQ(r16(o() + 66), 384u);
    EXPECT_EQ(r16(o() + 90), 0x2400u);
    EXPECT_EQ(fakes_.count(kPropDebrisAngle0), 0u);
    randoms_ = {0x100u};
    frame(0x801B5330u);
    EXPECT_EQ(s16(o() + 56), -128);
    EXPECT_EQ(r16(o() + 66), 224u);
    EXPECT_EQ(r16(o() + 90), 0x2380u);
    // The turn asks for a negative rate: 0 turns to sinking like any rising rate, -1 rises.
    struct Turn { int32_t rate; int32_t after; uint32_t speed, level; };
    for (const Turn t : {Turn{0, -128, 224u, 0x1F80u}, Turn{-1, 1024, 384u, 0x2400u}}) {
        w16(o() + 56, static_cast<uint32_t>(t.rate));
        w16(o() + 90, 0x2000);
        randoms_ = {0x80u};
        frame(0x801B5330u);
        EXPECT_EQ(s16(o() + 56), t.after) << t.rate;
        EXPECT_EQ(r16(o() + 66), t.speed) << t.rate;
        EXPECT_EQ(r16(o() + 90), t.level) << t.rate;
    }
    w16(o() + 56, static_cast<uint32_t>(-128));
    w16(o() + 90, 0x2380);
    // Variant 11: the hold byte, the flag and one piece of debris on the turn upwards.
    w8(kPropVariant, 11);
    w8(kPropOption, 1);
    w8(o() + 151, 0);
    randoms_ = {0x00u};
    frame(0x801B5330u);
    EXPECT_EQ(r8(o() + 151), 35u);
    EXPECT_EQ(r8(o() + 149), 1u);
    const auto d = fakes_.calls_to(kPropDebrisAngle0);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(d[0].regs.k0), 0x801B4DCCu);
    EXPECT_EQ(d[0].regs.k1, 0);
    EXPECT_EQ(d[0].regs.s3, 0x3000);
    EXPECT_EQ(r16(o() + 90), 0x2780u);
    w8(kPropOption, 0);
    randoms_ = {1u};
    frame(0x801B5330u);
    EXPECT_EQ(r8(o() + 149), 0u);
    EXPECT_EQ(r8(o() + 151), 34u);
    EXPECT_EQ(fakes_.calls_to(kPropDrawOrderMove).back().regs.t8, static_cast<int32_t>(r8(o() + 84)));
}

TEST_F(AnimatedPropsTest, FadingOverlayFollowsItsReferenceAndFadesAt48) {
    fakes_.add(kDrawOrderContains, [](uint8_t*, DedaraContext* ctx) { ctx->t8 = 7; });
    w8(o() + 84, 12);
    w8(o() + 215, 3);
    w8(o() + 151, 16);
    w8(o() + 212, 16);
    frame(0x801B5600u);
    EXPECT_FALSE(removed());
    EXPECT_EQ(fakes_.calls_to(kDrawOrderContains)[0].regs.s0, 12);
    EXPECT_EQ(fakes_.calls_to(kPropDrawOrderMove)[0].regs.t8, 10);
    frame(0x801B5600u);  // 48: gone, though the script still runs
    EXPECT_TRUE(removed());
    EXPECT_EQ(fakes_.count(kPropScriptRun), 2u);
    // An ended script also removes it.
    w8(o(), 30);
    w32(o() + 32, 0x80400000u);
    fakes_.add(kPropScriptRun, [](uint8_t* rd, DedaraContext* ctx) { dedara::sw(rd, static_cast<int32_t>(ctx->fp + 32), 0); });
    frame(0x801B5600u);
    EXPECT_TRUE(removed());
}

TEST_F(AnimatedPropsTest, FollowerCopiesOnceAndSortsByDepth) {
    const uint32_t from = slot(20);
    w32(from + 52, 0x00420001u);
    w32(from + 20, 0x05000000u);
    w32(o() + 160, from);
    w8(o() + 84, 9);
    struct Row {
        int32_t own, reference;
        uint32_t position;
    };
    // d + d / 16 against the reference's depth.
    const Row rows[] = {{1600, 1701, 32}, {1600, 1700, 1}, {-32, 0, 1}, {-32, 0x10000000, 32}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reference);
        fakes_.clear_calls();
        w32(o() + 112, static_cast<uint32_t>(r.own));
        w32(slot(9) + 112, static_cast<uint32_t>(r.reference));
        frame(0x801B5644u);
        EXPECT_EQ(fakes_.calls_to(kPropDrawOrderMove)[0].regs.t8, static_cast<int32_t>(r.position));
    }
    EXPECT_EQ(r32(o() + 52), 0x00420001u);
    EXPECT_EQ(r32(o() + 20), 0x05000000u);
    EXPECT_EQ(r32(o() + 160), 0u);
    w32(from + 52, 0);
    frame(0x801B5644u);
    EXPECT_EQ(r32(o() + 52), 0x00420001u);  // copied once only
}

TEST_F(AnimatedPropsTest, CountingPropCountsInStepWithTheFrameCounter) {
    w8(o() + 58, 4);  // counts when (2 AND the frame counter's low byte) is 0
    for (uint32_t f = 0; f < 8; ++f) {
        w32(kFightFrameCounter, f);
        frame(0x801B52ACu);
    }
    EXPECT_EQ(r8(o() + 151), 4u);
    EXPECT_EQ(fakes_.count(kPropHitCheck), 8u);
    w8(o() + 58, 0);
    frame(0x801B52ACu);
    EXPECT_EQ(r8(o() + 151), 4u);
    w32(o() + 32, 0);
    frame(0x801B52ACu);
    EXPECT_TRUE(removed());
    EXPECT_EQ(fakes_.count(kPropHitCheck), 9u);
}

// The animation run: an ended script restarts the prop's own animation (+86) first; the
// script runs once with the call site's return address, and ra comes back from the frame.
// The 9 entry first sets s0 and the colour byte to 9.
TEST_F(AnimatedPropsTest, AnimationRunRestartsAnEndedScriptAndKeepsItsReturnAddress) {
    for (uint32_t entry : {0x801B52F8u, 0x801B52F0u}) {
        for (uint32_t script : {0x80400000u, 0u}) {
            SCOPED_TRACE(testing::Message() << std::hex << entry << " " << script);
            fakes_.clear_calls();
            w32(o() + 32, script);
            w8(o() + 86, 23);
            w8(o() + 142, 0x77);
            at_object();
            ctx_.ra = static_cast<int32_t>(0x801B6004u);
            ctx_.s0 = 5;
            run(entry);
            EXPECT_EQ(fakes_.count(kPropAnimStart), script == 0 ? 1u : 0u);
            if (script == 0) {
                EXPECT_EQ(fakes_.calls_to(kPropAnimStart)[0].regs.s0, 23);
                EXPECT_EQ(fakes_.calls_to(kPropAnimStart)[0].regs.t2, static_cast<int32_t>(o()));
            }
            ASSERT_EQ(fakes_.count(kPropScriptRun), 1u);
            EXPECT_EQ(fakes_.calls_to(kPropScriptRun)[0].regs.ra, static_cast<int32_t>(0x801B5302u + 8u));
            EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x801B6004u));
            EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
            EXPECT_EQ(r8(o() + 142), entry == 0x801B52F0u ? 9u : 0x77u);
            if (script != 0) {
                EXPECT_EQ(ctx_.s0, entry == 0x801B52F0u ? 9 : 5);
            }
        }
    }
}

}  // namespace
}  // namespace fight_test
