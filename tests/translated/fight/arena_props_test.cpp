// Breakable arena props: the random spawn, the option flag, the restart, the falling and
// framed props, the arena-3 event and the arena-15 trigger, hits with sparks and shakes,
// the break (plain, framed, on variant 15) and the spark set-up.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "props_fixture.h"

namespace fight_test {
namespace {

// Each test runs a prop's per-frame code on one record and checks the bytes it leaves and the
// calls it makes to faked routines. A hit needs a non-zero +224; it starts a countdown of 29 at
// +248, which the following frames lower while they shake the prop and, for breakable props, break
// it when it reaches 20. The animation number at +86 selects special behaviour, and arena, variant
// and option bytes change single steps. State stays in the record between frames, so the tests
// depend on the order of their frames.
constexpr uint32_t kStartAnimAt = 0x801BA51Cu;

// Scripts, drawing order, voices, debris, sparks and gravity are faked, so only the prop's own
// code changes its record. The reach test answers with reached_, which lets a test decide in which
// frame a hit lands.
class ArenaPropHitTest : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        for (uint32_t a : {kPropScriptRun, kPropDrawOrderMove, kPropObjectVoice, kPropVoiceChecked, kPropDebrisAngle0,
                           kPropEffectRecordEntry, kPropGravity, kStartAnimAt})
            fakes_.add(a);
        // The restart is recorded with its object and animation number, because its fake neither
        // loads a script nor changes the record.
        fakes_.add(kPropAnimStart, [this](uint8_t*, DedaraContext* ctx) {
            started_.push_back({static_cast<uint32_t>(ctx->t2), static_cast<uint32_t>(ctx->s0)});
        });
        fake_reach(&reached_);
        w8(o(), 34);
        w8(o() + 86, 10);
        w8(o() + 84, 12);
        w32(o() + 4, 0x10000);
        w32(o() + 8, 0x20000);
        w32(o() + 12, 0x1000);
        w8(slot(0) + 36, 0xFE);  // the fighter faces -2
    }
    void frame(uint32_t entry = 0x801B4428u) {
        // The registers that select the prop are loaded anew for each frame, since a run may leave
        // them changed.
        at_object();
        run(entry);
    }
    void hit_frame(uint32_t entry = 0x801B4428u) {
        // The answer holds for this one frame only. Left set, it would let each later frame of an
        // armed prop hit again and put the countdown back to 29.
        reached_ = true;
        frame(entry);
        reached_ = false;
    }
    struct Started {
        uint32_t object, animation;
    };
    bool reached_ = false;
    std::vector<Started> started_;
};

TEST_F(ArenaPropHitTest, RandomSpawnOnceIn128AndTheWholeStepAfterIt) {
    // Only the low seven bits count: 0x81 leaves 1 and spawns nothing, 0x380 leaves 0 and spawns.
    // Both numbers have higher bits set, so a wider mask would miss the second one.
    randoms_ = {0x81u};
    frame(0x801B43BCu);
    EXPECT_EQ(r8(slot(2)), 0u);
    EXPECT_EQ(fakes_.count(kPropScriptRun), 1u);
    EXPECT_TRUE(started_.empty());
    randoms_ = {0x380u};
    frame(0x801B43BCu);
    const uint32_t n = slot(2);
    EXPECT_EQ(r8(n), 39u);
    EXPECT_EQ(r8(n + 1), 39u);
    EXPECT_EQ(r32(n + 4), 0x10000u);
    EXPECT_EQ(r32(n + 8), 0x20000u);
    EXPECT_EQ(r32(n + 12), 0x1000u);
    EXPECT_EQ(r8(n + 148), 96u);
    EXPECT_EQ(r8(n + 142), 6u);
    EXPECT_EQ(r8(n + 84), 25u);
    EXPECT_EQ(r8(n + 85), 16u);
    EXPECT_EQ(r8(n + 36), 2u);
    // Nothing else of the new record is written before its animation starts.
    for (uint32_t off = 0; off < 256; ++off) {
        switch (off) {
            // These are the handler at +0 and +1, the three position words from +4 to +15 and the
            // single bytes checked above.
            case 0: case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
            case 14: case 15: case 36: case 84: case 85: case 142: case 148: continue;
            default: EXPECT_EQ(r8(n + off), 0u) << off;
        }
    }
    const auto start = fakes_.calls_to(kStartAnimAt);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].regs.s0, 76);
    EXPECT_EQ(static_cast<uint32_t>(start[0].regs.t2), n);
    // The start returns through the spawn return word: to the restart call after the spawn.
    EXPECT_EQ(r32(0x801D88BCu), 0x801B43E6u);
    // The prop restarts its own animation and runs its script in the same frame.
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].object, o());
    EXPECT_EQ(started_[0].animation, 10u);
    EXPECT_EQ(fakes_.count(kPropScriptRun), 2u);
    EXPECT_EQ(fakes_.count(kPropDrawOrderMove), 2u);
    EXPECT_EQ(r8(slot(3)), 0u);
}

TEST_F(ArenaPropHitTest, OptionFlagRestartAndFramedProp) {
    struct Row {
        uint32_t option, variant, kept;
    };
    // Option 0 clears the byte and 5 sets it to 16. Option 60 sets it only with variant 12; with
    // variant 0 it clears it.
    const Row rows[] = {{0, 0, 0}, {60, 0, 0}, {60, 12, 16}, {5, 0, 16}};
    for (const Row& r : rows) {
        w8(kPropOption, r.option);
        w8(kPropVariant, r.variant);
        frame(0x801B4420u);
        EXPECT_EQ(r8(o() + 149), r.kept) << r.option << " " << r.variant;
    }
    // An ended script restarts the animation at +86; 91 lifts the prop, +225 the number shown.
    w32(o() + 32, 0);
    w8(o() + 86, 91);
    w8(o() + 225, 7);
    frame();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].animation, 91u);
    EXPECT_EQ(r32(o() + 152), 0x3000u);
    EXPECT_EQ(r16(o() + 52), 7u);
    // The framed prop shows (119 - n) / 6 + 1 with n limited to 0-119.
    w8(o() + 86, 88);
    // The script word is made non-zero again so that the following frames do not restart the
    // animation.
    w32(o() + 32, 0x80400000u);
    // The value is signed, so -5 is limited to 0 and shows 119 / 6 + 1 = 20, while 200 is limited
    // to 119 and shows 1. In between, 60 gives 59 / 6 + 1 = 10.
    for (const auto& [n, shown] : std::vector<std::pair<int32_t, uint32_t>>{{200, 1}, {-5, 20}, {60, 10}, {119, 1}, {0, 20}}) {
        w16(o() + 106, static_cast<uint32_t>(n));
        frame();
        EXPECT_EQ(r8(o() + 20), shown) << n;
    }
}

TEST_F(ArenaPropHitTest, FallingPropOnceTheEventCounterIsSet) {
    w8(o() + 86, 74);
    // The height is one 32-bit word with its highest byte first, so 0xFFFFFE00 has 0xFE at +14. It
    // is low enough for removal, but without the event counter the prop neither falls nor goes.
    w32(o() + 12, 0xFFFFFE00u);  // byte +14 = -2
    frame();
    EXPECT_EQ(fakes_.count(kPropGravity), 0u);
    EXPECT_FALSE(removed());
    w8(kPropEvents, 1);
    // Gravity is faked and does not move the prop, so the height stays where the test puts it: -1
    // keeps the prop, -2 removes it.
    w32(o() + 12, 0xFFFFFF00u);  // -1: not yet
    frame();
    EXPECT_EQ(fakes_.count(kPropGravity), 1u);
    EXPECT_EQ(r32(o() + 60), 40u);
    EXPECT_EQ(r16(o() + 60), 0u);
    EXPECT_FALSE(removed());
    w32(o() + 12, 0xFFFFFE00u);
    frame();
    EXPECT_TRUE(removed());
}

TEST_F(ArenaPropHitTest, ArenaThreeTenthHitStartsTheEventOnce) {
    w8(kPropArena, 3);
    w8(o() + 224, 1);
    // With 8 already counted, the first hit makes 9 and is an ordinary one with its voice and
    // countdown. The second makes 10 and starts the event, whose own voice replaces the ordinary
    // one, so that count stays at 1.
    w8(o() + 160, 8);
    hit_frame();
    EXPECT_EQ(r8(o() + 160), 9u);
    EXPECT_EQ(r8(o() + 248), 29u);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 1u);
    hit_frame();
    EXPECT_EQ(r8(o() + 160), 10u);
    EXPECT_EQ(r16(0x801D7454u), 0x400u);
    EXPECT_EQ(r8(kPropEvents), 1u);
    EXPECT_EQ(r8(o() + 224), 0u);
    EXPECT_EQ(r16(0x801D7E88u), 0x1C00u);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].animation, 125u);
    const auto voice = fakes_.calls_to(kPropVoiceChecked);
    ASSERT_EQ(voice.size(), 1u);
    EXPECT_EQ(voice[0].a0, 13);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 1u);
    EXPECT_EQ(fakes_.calls_to(kPropDrawOrderMove).back().regs.t8, 12);
    // Disarmed: no more reach tests, no second event.
    const size_t tests = fakes_.count(kPropReachTestFlags);
    hit_frame();
    EXPECT_EQ(fakes_.count(kPropReachTestFlags), tests);
    EXPECT_EQ(fakes_.count(kPropVoiceChecked), 1u);
    // The counter goes on in 8 bits: 255 + 1 is stored as 0, no event.
    w8(o() + 224, 1);
    // The event belongs to the count of 10 alone. A count that wraps to 0 must neither start it
    // nor spill into the next byte.
    w8(o() + 160, 255);
    hit_frame();
    EXPECT_EQ(r8(o() + 160), 0u);
    EXPECT_EQ(fakes_.count(kPropVoiceChecked), 1u);
}

TEST_F(ArenaPropHitTest, ArenaFifteenHitArmsTheNextRecordEvenAfterTheLastSlot) {
    w8(kPropArena, 15);
    struct Row {
        uint32_t slot_number, next;
    };
    const Row rows[] = {{6, slot(7)}, {39, kObjectSpareRecord}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot_number);
        const uint32_t p = slot(r.slot_number);
        // The whole prop is copied to the slot under test, and its address and slot number are
        // then set by hand because frame() would select the original record. For slot 39 the next
        // record is the spare one behind the table.
        for (uint32_t i = 0; i < 256; i += 4) w32(p + i, r32(o() + i));
        w8(p + 224, 1);
        w8(r.next, 35);
        w8(r.next + 86, 90);
        w16(r.next + 68, 0x1234);
        reached_ = true;
        ctx_.fp = static_cast<int32_t>(p);
        ctx_.gp = static_cast<int32_t>(r.slot_number);
        run(0x801B4428u);
        reached_ = false;
        // Bit 0x4000 is added and the other bits of 0x1234 stay.
        EXPECT_EQ(r16(r.next + 68), 0x5234u);
        EXPECT_EQ(r8(r.next + 224), 130u);
    }
    // A next record of another kind or animation, or another arena: the next record is left alone.
    struct Alone {
        uint32_t arena, handler, animation;
    };
    // Each row changes one condition only: the handler 35, the animation 90 or the arena 15, the
    // last one from both sides.
    for (const Alone a : {Alone{15, 34, 90}, Alone{15, 35, 89}, Alone{14, 35, 90}, Alone{16, 35, 90}}) {
        SCOPED_TRACE(testing::Message() << a.arena << " " << a.handler << " " << a.animation);
        w8(kPropArena, a.arena);
        w8(slot(7), a.handler);
        w8(slot(7) + 86, a.animation);
        w16(slot(7) + 68, 0x1234);
        w8(slot(7) + 224, 0);
        w8(o() + 224, 1);
        hit_frame();
        EXPECT_EQ(r16(slot(7) + 68), 0x1234u);
        EXPECT_EQ(r8(slot(7) + 224), 0u);
    }
}

TEST_F(ArenaPropHitTest, PlainHitSparksFourFramesAndShakesOnEvenCounts) {
    struct Row {
        uint32_t variant, shake;
        bool sparks;
    };
    // Variant 3 shakes twice as far and makes no sparks, although its spark counter at +231 runs
    // down just the same.
    const Row rows[] = {{0, 0x100, true}, {3, 0x200, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.variant);
        fakes_.clear_calls();
        w8(kPropVariant, r.variant);
        w8(o() + 224, 1);
        hit_frame();
        const auto reach = fakes_.calls_to(kPropReachTestFlags);
        ASSERT_EQ(reach.size(), 1u);
        EXPECT_EQ(static_cast<uint32_t>(reach[0].regs.t2), 0x50184020u);
        EXPECT_EQ(reach[0].regs.s6, 1);
        EXPECT_EQ(s16(o() + 228), -256);
        // The counter is already at 3 after the hit frame, and three more frames bring it to 0,
        // which gives four sparks in all.
        EXPECT_EQ(r8(o() + 231), 3u);
        EXPECT_EQ(r8(o() + 248), 29u);
        EXPECT_EQ(r32(o() + 4), 0x10000u);  // odd count: still
        for (uint32_t count = 28; count > 20; --count) {
            frame();
            EXPECT_EQ(r8(o() + 248), count);
            // Flipped at every even count: out after 28, back after 26, out after 24 ...
            EXPECT_EQ(r32(o() + 4) ^ 0x10000u, (count % 4 == 0 || count % 4 == 3) ? r.shake : 0u) << count;
        }
        const auto sparks = fakes_.calls_to(kPropEffectRecordEntry);
        EXPECT_EQ(sparks.size(), r.sparks ? 4u : 0u);
        if (!sparks.empty()) {
            EXPECT_EQ(sparks[0].regs.t9, -256);
        }
        EXPECT_EQ(r8(o() + 231), 0u);
        EXPECT_EQ(fakes_.count(kPropDebrisAngle0), 0u);
        w8(o() + 248, 0);
        w32(o() + 4, 0x10000);
        w32(o() + 8, 0x20000);
    }
}

TEST_F(ArenaPropHitTest, BreakablePropBreaksOnceAtTwentyAndAgainHitResetsTheCountdown) {
    // Bit 0x80 at +224 marks the prop as breakable; the plain props above carry 1.
    w8(o() + 224, 0x81);
    hit_frame();
    EXPECT_EQ(r8(o() + 248), 29u);
    EXPECT_EQ(r8(o() + 231), 0u);  // no sparks for breakable props
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(r8(o() + 248), 25u);
    // The second hit puts the countdown back from 25 to 29. Eight frames then reach 21, and only
    // the ninth reaches 20 and breaks the prop.
    hit_frame();  // again while the countdown runs
    EXPECT_EQ(r8(o() + 248), 29u);
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_EQ(fakes_.count(kPropDebrisAngle0), 0u);
    frame();  // count 20: the break
    const auto debris = fakes_.calls_to(kPropDebrisAngle0);
    ASSERT_EQ(debris.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(debris[0].regs.k0), 0x801B4D6Cu);
    EXPECT_EQ(debris[0].regs.k1, 3);
    EXPECT_EQ(debris[0].regs.s3, 0x3000);
    EXPECT_EQ(r8(o() + 160), 1u);
    EXPECT_EQ(r8(o() + 224), 0u);
    EXPECT_EQ(r8(kPropEvents), 1u);
    // Ending the script here makes a later frame restart it with the new animation 99.
    EXPECT_EQ(r32(o() + 32), 0u);
    EXPECT_EQ(r32(o() + 12), 0x1000u + 2048u);
    EXPECT_EQ(r8(o() + 86), 99u);
    // The flips at 28, 26, 24 and 22 cancel out, so the one at 20 leaves the prop displaced by
    // 0x100.
    EXPECT_EQ(r32(o() + 4), 0x10100u);  // count 20 shakes as well
    for (int i = 0; i < 25; ++i) frame();
    EXPECT_EQ(fakes_.count(kPropDebrisAngle0), 1u);
    EXPECT_EQ(r8(kPropEvents), 1u);
    // Already broken but still armed: the count passes 20 without a second break.
    w8(o() + 224, 0x80);
    w8(o() + 248, 21);
    frame();
    EXPECT_EQ(r8(o() + 160), 2u);
    EXPECT_EQ(fakes_.count(kPropDebrisAngle0), 1u);
}

TEST_F(ArenaPropHitTest, FramedPropBreaksIntoHandler36AndVariant15BreaksAtOnce) {
    w8(kPropVariant, 15);
    w8(o() + 86, 88);
    w8(o() + 224, 0x80);
    // On variant 15 the hit frame itself breaks the prop instead of waiting for the count of 20.
    // The countdown is therefore still at 29 afterwards, and the position shows the move of the
    // break without any shake.
    hit_frame();
    const auto debris = fakes_.calls_to(kPropDebrisAngle0);
    ASSERT_EQ(debris.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(debris[0].regs.k0), 0x801B4D84u);
    EXPECT_EQ(debris[0].regs.s3, 0);
    EXPECT_EQ(r8(o()), 36u);
    EXPECT_EQ(r8(o() + 91), 64u);
    EXPECT_EQ(r32(o() + 4), 0x10000u - 3584u);
    EXPECT_EQ(r32(o() + 12), 0x1000u + 4608u);
    EXPECT_EQ(r8(o() + 248), 29u);
    EXPECT_EQ(fakes_.count(kPropDrawOrderMove), 0u);  // straight to the state's end
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
}

TEST_F(ArenaPropHitTest, SparksTakeOneOfTheTwoRecords) {
    for (uint32_t r = 0; r < 2; ++r) {
        const uint32_t record = 0x801B9C58u + 8u * r;
        // The two 8-byte records get different values at +3 and +6, so the spawn registers show
        // which one was read. The random 0x11 picks the second: 6 in s4 and 10 in k1.
        w8(record + 3, 5 + r);
        w8(record + 6, 9 + r);
    }
    randoms_ = {0x11u};
    ctx_.t9 = 384;
    ctx_.ra = static_cast<int32_t>(0x801B4660u);
    at_object();
    run(0x801B47B4u);
    const auto spawn = fakes_.calls_to(kPropEffectRecordEntry);
    ASSERT_EQ(spawn.size(), 1u);
    const DedaraContext& s = spawn[0].regs;
    EXPECT_EQ(static_cast<uint32_t>(s.s6), 0x801B9C60u);
    EXPECT_EQ(s.s4, 6);
    EXPECT_EQ(s.k1, 10);
    EXPECT_EQ(static_cast<uint32_t>(s.a0), kEffectList);
    EXPECT_EQ(static_cast<uint32_t>(s.s5), kEffectListEnd);
    EXPECT_EQ(s.t2, 0x10000);
    EXPECT_EQ(s.t3, 0x20000);
    EXPECT_EQ(s.t4, 0x1000);
    EXPECT_EQ(s.t5, 0xCECE);
    EXPECT_EQ(s.k0, -256);
    EXPECT_EQ(s.t1, 320);
    EXPECT_EQ(s.t6, 0x02000000);
    EXPECT_EQ(s.t7, -2);
    EXPECT_EQ(s.t9, 384);
    // The return address set before the run ends up in the spawn word, so the spawn routine
    // returns to the caller of the spark set-up.
    EXPECT_EQ(r32(kPropSpawnWord), 0x801B4660u);
}

}  // namespace
}  // namespace fight_test
