// Debris: the spawner's fan of fragments with their fields, directions, animation offsets
// and registers; the fragments' bounce with its voice, lifetime, trail and draw position;
// arena 10's stop; seeded damaged parameter tables.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "props_fixture.h"

namespace fight_test {
namespace {

// Inputs of one call to the rotation fake, taken from t1 and a3 on entry, before the fake
// overwrites a3 with its result.
struct Rotation {
    uint32_t angle, length;
};

// Both fakes log their inputs, so a test can check what the spawner passed for the nth fragment as
// well as what it stored. Entries are in spawn order, and nothing clears the logs between spawns
// within a test.
class DebrisFragmentTest : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        fakes_.add(kPropAnimStart, [this](uint8_t*, DedaraContext* ctx) {
            animations_.push_back(static_cast<uint32_t>(ctx->s0));
            // Scribbled so that a caller counting on t7 surviving this call is caught: the fan
            // test expects t7 to end as the last fragment's address.
            ctx->t7 = 0x0BAD;
        });
        // The rotation fake hands back (length + angle, 7).
        fakes_.add(kPropSinCos, [this](uint8_t*, DedaraContext* ctx) {
            rotations_.push_back({static_cast<uint32_t>(ctx->t1), static_cast<uint32_t>(ctx->a3)});
            // The sum depends on both inputs, so a swapped or stale argument shows up in the
            // fragment's stored velocity. Length 64 with angle 10 gives 74.
            ctx->a3 = ctx->a3 + ctx->t1;
            ctx->t0 = 7;
            ctx->t2 = 0x0BAD;
        });
        w32(o() + 4, 0x1000);
        w32(o() + 8, 0x2000);
        w32(o() + 12, 0x3000);
        // Table 0, column c: look 10 + c, animation 50 + c, rise 2, speed 3 + c, mask 0x0F,
        // lifetime 20 + c with bit 7 (offset from the count) on columns 0 and 1.
        for (uint32_t c = 0; c < 4; ++c) {
            // The table is six rows of four bytes, and the low two bits of the first random draw
            // pick the column: 0x41 picks column 1, 0x42 column 2.
            w8(debris_table(0) + 0 + c, 10 + c);
            w8(debris_table(0) + 4 + c, 50 + c);
            w8(debris_table(0) + 8 + c, 2);
            w8(debris_table(0) + 12 + c, 3 + c);
            w8(debris_table(0) + 16 + c, 0x0F);
            // Bit 7 is a flag on top of the lifetime, so column 1 holds 0x95 and still yields a
            // lifetime of 21.
            w8(debris_table(0) + 20 + c, (20 + c) | (c < 2 ? 0x80u : 0u));
        }
    }
    // Register inputs of the spawner: k0 the table, k1 the fragment count, t4 the first direction,
    // s3 an amount added to the parent's third coordinate. The fixed ra lets a test check that it
    // comes back intact.
    void spawn(uint32_t entry, int32_t k1, int32_t t4, uint32_t s3 = 0x100) {
        ctx_.k0 = static_cast<int32_t>(debris_table(0));
        ctx_.k1 = k1;
        ctx_.t4 = t4;
        ctx_.s3 = static_cast<int32_t>(s3);
        ctx_.ra = static_cast<int32_t>(0x801B4700u);
        run(entry);
    }
    std::vector<uint32_t> animations_;
    std::vector<Rotation> rotations_;
};

TEST_F(DebrisFragmentTest, FourFragmentsFanOutFromTheFirstDirection) {
    w8(kPropVariant, 6);
    // Per fragment: the column draw, the speed draw, the direction draw (column 1: offset
    // from the count, no draw).
    for (uint32_t n = 0; n < 4; ++n) randoms_.insert(randoms_.end(), {0x41u + 0x10u * n, 0x36u, 0x0Au + n});
    spawn(kPropDebrisSpawn, 4, 0);
    ASSERT_EQ(rotations_.size(), 4u);
    for (uint32_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        // Fragments take free slots from 2 upwards, so four of them fill 2 to 5, just below the
        // parent in slot 6.
        const uint32_t f = slot(2 + n);
        EXPECT_EQ(r8(f), 41u);
        EXPECT_EQ(r32(f + 4), 0x1000u);
        EXPECT_EQ(r32(f + 8), 0x2000u);
        EXPECT_EQ(r32(f + 12), 0x3100u);
        // Each fragment keeps the count as it stood before its own decrement: 4, 3, 2, 1. Only a
        // spawn with count 0 stores 0 here, and the step reads that 0 as a lone fragment with a
        // trail.
        EXPECT_EQ(r8(f + 99), 4u - n);
        EXPECT_EQ(r8(f + 140), 11u);
        EXPECT_EQ(r16(f + 132), 0x41u + 0x10u * n + 288u);
        EXPECT_EQ(r16(f + 134), 3u);
        // Rise 2 times 16 is 32; the masked draw 0x36 & 0x0F is 6, doubled to 12.
        EXPECT_EQ(r32s(f + 16), 2 * 16 + (0x0F & 0x36) * 2);  // 44
        EXPECT_EQ(r8s(f + 36), 2);                              // 44 has bit 2 set
        EXPECT_EQ(r16(f + 60), 48u);
        EXPECT_EQ(r8(f + 97), 48u);
        EXPECT_EQ(r8(f + 85), 16u);
        EXPECT_EQ(r32(f + 64), 0x01000100u);
        EXPECT_EQ(r32(f + 76), 0x01000100u);
        // The lifetime is kept in 1/256 units in two halves that start equal: 21 * 256 = 5376.
        EXPECT_EQ(r16(f + 88), 21u * 256u);
        EXPECT_EQ(r16(f + 90), 21u * 256u);
        EXPECT_EQ(animations_[n], 51u + (3u - n));  // the offset is the count less 1
        // Directions 0, 48, 96, 144 plus the jitter, limited to 0-127 on variant 6.
        const uint32_t angle = (48u * n + 0x0Au + n) & 0x7Fu;
        // The limit is a mask, not a clamp. The last fragment has 144 + 13 = 157, which wraps to
        // 29.
        EXPECT_EQ(rotations_[n].angle, angle);
        EXPECT_EQ(rotations_[n].length, 4u * 16u);
        EXPECT_EQ(r16(f + 124), 64u + angle);
        EXPECT_EQ(r16(f + 128), 7u);
    }
    EXPECT_EQ(r8(slot(6)), 30u);  // the parent is unchanged
    EXPECT_EQ(ctx_.k1, 0);
    // The direction advances by 48 per fragment, and the advance after the last one is still made.
    EXPECT_EQ(ctx_.t4, 4 * 48);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.t7), slot(5));
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x801B4700u));
    EXPECT_EQ(static_cast<uint32_t>(ctx_.fp), o());
    EXPECT_EQ(static_cast<uint32_t>(ctx_.k0), debris_table(0));
    EXPECT_EQ(ctx_.s3, 0x100);
}

TEST_F(DebrisFragmentTest, CountZeroThrowsOneFragmentAnywhere) {
    w8(kPropVariant, 6);
    // The three draws are column, speed and direction. Variant 6 would normally mask the direction
    // to 7 bits, but with count 0 the full 0xE5 is kept.
    randoms_ = {0x42u, 0x00u, 0xE5u};  // column 2: random offsets, but k1 = 0 takes none
    spawn(kPropDebrisSpawn, 0, 0x40);
    EXPECT_EQ(r8(slot(2)), 41u);
    EXPECT_EQ(r8(slot(3)), 0u);
    EXPECT_EQ(r8(slot(2) + 99), 0u);
    ASSERT_EQ(rotations_.size(), 1u);
    EXPECT_EQ(rotations_[0].angle, 0xE5u);
    EXPECT_EQ(animations_[0], 52u);
    // The count is decremented even from 0, so the loop must end on a value below 1 and not on
    // exact zero.
    EXPECT_EQ(ctx_.k1, -1);
    EXPECT_EQ(fakes_.count(kPropGameRandom), 3u);
}

TEST_F(DebrisFragmentTest, EntriesPresetCountAndDirectionAndArenaRulesTurnTheFan) {
    struct Row {
        uint32_t entry, arena, variant;
        int32_t x;
        uint32_t jitter, angle;
    };
    // debris_spawn_three: k1 = 3 and t4 = 0; the first fragment's direction.
    const Row rows[] = {
        {kPropDebrisThree, 0, 0, 0, 5, 5},             // variant 0: unchanged
        {kPropDebrisAngle0, 0, 11, 0x3000, 5, 21},     // variant 11, x at the edge: + 16
        {kPropDebrisAngle0, 0, 11, 0x2FFF, 5, 5u - 64u},  // below it: - 64
        {kPropDebrisAngle0, 0, 11, -0x100, 5, 5u - 64u},  // left of the origin: - 64
        {kPropDebrisAngle0, 12, 6, 0, 0xE5, 0xE5},     // arena 12: any direction
        {kPropDebrisAngle0, 0, 6, 0, 0x9F, 0x1F},      // other variants: 0-127
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.angle);
        // This frees the fragments of the previous row but also wipes the parent, whose state is
        // therefore written back just below. Left at 0, its slot would look free to the spawner.
        for (uint32_t s = 2; s < 40; ++s) w8(slot(s), 0);
        rotations_.clear();
        w8(o(), 30);
        w8(kPropArena, r.arena);
        w8(kPropVariant, r.variant);
        w32(o() + 4, static_cast<uint32_t>(r.x));
        // Column 0 takes its offset from the count, so the third draw is already the first
        // fragment's jitter. Later fragments run on the fallback value, which is why only their
        // number is checked.
        randoms_ = {0x00u, 0x00u, r.jitter};
        // Count 2 and direction 77 are there to be overridden. Both entries reset the direction,
        // or the first row would give 82 instead of 5; only the entry for three replaces the count
        // as well.
        spawn(r.entry, 2, 77);
        EXPECT_EQ(rotations_[0].angle, r.angle);
        EXPECT_EQ(rotations_.size(), r.entry == kPropDebrisThree ? 3u : 2u);
        if (r.entry == kPropDebrisThree) {
            EXPECT_EQ(r8(slot(2) + 99), 3u);
        }
    }
}

TEST_F(DebrisFragmentTest, RandomOffsetsRedrawThreesAndSpareAnimation116) {
    // Column 2: no count bit, so the offset is drawn: 3 and 3 are drawn again, then 1.
    randoms_ = {0x02u, 0x00u, 3u, 3u, 1u, 0x10u};
    spawn(kPropDebrisAngle0, 1, 0);
    ASSERT_EQ(animations_.size(), 1u);
    EXPECT_EQ(animations_[0], 53u);
    // Column, speed, three offset draws and the direction make six.
    EXPECT_EQ(fakes_.count(kPropGameRandom), 6u);
    // Animation 116 takes no offset.
    w8(debris_table(0) + 4 + 2, 116);
    // Slot 2 is freed so the next fragment lands in the same place. The animation log is not
    // cleared, hence the rising index in the checks.
    w8(slot(2), 0);
    randoms_ = {0x02u, 0x00u, 2u, 0x10u};
    spawn(kPropDebrisAngle0, 1, 0);
    EXPECT_EQ(animations_[1], 116u);
    // A draw that never stops giving 3 takes offset 0 after 256 draws.
    w8(debris_table(0) + 4 + 3, 60);
    w8(slot(2), 0);
    fakes_.clear_calls();
    randoms_.clear();
    fallback_ = 3;  // column 3, offsets drawn for ever
    spawn(kPropDebrisAngle0, 1, 0);
    EXPECT_EQ(animations_[2], 60u);
    // Column and speed, then 256 offset draws, then the direction. The bound is what keeps a stuck
    // generator from hanging the spawner.
    EXPECT_EQ(fakes_.count(kPropGameRandom), 2u + 256u + 1u);
}

// Gravity, movement and script are replaced by fakes that change nothing, so any change in
// velocity, height or lifetime comes from the fragment step itself.
class DebrisStepTest : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        for (uint32_t a : {kPropGravity, kPropMoveStepSigned, kPropScriptRun, kPropDrawOrderMove, kPropVoiceChecked,
                           kPropEffectRecordEntry})
            fakes_.add(a);
        w8(o(), 41);
        w8(o() + 36, 2);
        // A count other than 0 keeps the trail out of the tests that do not ask for it.
        w8(o() + 99, 3);
        w16(o() + 88, 20u * 256u);
        w16(o() + 90, 20u * 256u);
    }
    void frame() {
        at_object();
        run(0x801B5078u);
    }
};

TEST_F(DebrisStepTest, FirstBounceReversesWithItsVoiceByVariant) {
    struct Row {
        uint32_t variant;
        int voice;
    };
    // The voice is the one requested on the first bounce; -1 marks a variant that must request
    // none.
    const Row rows[] = {{15, 18}, {6, 5}, {0, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.variant);
        fakes_.clear_calls();
        w8(o(), 41);
        w8(o() + 36, 2);
        // The lifetime rate is 0 until the first bounce. It is reset with the field at +36 so that
        // every row starts as a fragment that has not bounced yet.
        w32(o() + 56, 0);
        w8(kPropVariant, r.variant);
        w32(o() + 12, static_cast<uint32_t>(-10));
        w32(o() + 16, static_cast<uint32_t>(-600));
        frame();
        // A bounce halves the speed, turns it upwards and adds 64: 600 / 2 + 64 = 364. The -100
        // below becomes 50 + 64 = 114.
        EXPECT_EQ(r32s(o() + 16), 364);
        EXPECT_EQ(r8s(o() + 36), -2);
        EXPECT_EQ(r32(o() + 56), 0x00400040u);
        // The height is pulled back to the ground, and the draw height at +152 follows it.
        EXPECT_EQ(r32(o() + 12), 0u);
        EXPECT_EQ(r32(o() + 152), 0u);
        const auto voices = fakes_.calls_to(kPropVoiceChecked);
        if (r.voice < 0) {
            EXPECT_TRUE(voices.empty());
        } else {
            ASSERT_EQ(voices.size(), 1u);
            EXPECT_EQ(voices[0].a0, r.voice);
        }
        // A later bounce asks for nothing.
        w32(o() + 12, static_cast<uint32_t>(-10));
        w32(o() + 16, static_cast<uint32_t>(-100));
        frame();
        EXPECT_EQ(r32s(o() + 16), 114);
        EXPECT_EQ(fakes_.count(kPropVoiceChecked), voices.size());
    }
    // Arena 11 bounces from the velocity word as well.
    w8(kPropArena, 11);
    w32(o() + 12, static_cast<uint32_t>(-1));
    w32(o() + 16, static_cast<uint32_t>(-301));
    frame();
    // Halving rounds away from zero for a falling fragment: -301 shifted right by one is -151, so
    // 151 is added to 64, not 150.
    EXPECT_EQ(r32s(o() + 16), 64 + 151);
}

TEST_F(DebrisStepTest, LifetimeEndsOnTheEightiethFrameFromTheBounce) {
    w32(o() + 12, 500);
    for (int i = 0; i < 5; ++i) frame();  // in the air: the lifetime stands
    EXPECT_EQ(r16(o() + 88), 5120u);
    EXPECT_EQ(r32(o() + 152), 500u);
    w32(o() + 12, static_cast<uint32_t>(-1));
    int frames = 0;
    while (!removed() && frames < 200) {
        frame();
        ++frames;
    }
    // The bounce sets a rate of 64 per frame, and 5120 / 64 = 80. The bounce frame itself already
    // counts as the first.
    EXPECT_EQ(frames, 80);
    // Lifetime 0: removed on its first frame.
    w8(o(), 41);
    // One word write clears both lifetime halves. With the rate also 0 and the height at 100,
    // neither a bounce nor a countdown is needed for the removal.
    w32(o() + 88, 0);
    w32(o() + 56, 0);
    w32(o() + 12, 100);
    frame();
    EXPECT_TRUE(removed());
}

TEST_F(DebrisStepTest, DrawPositionsAndTheTrailOfALoneFragment) {
    struct Row {
        int32_t depth;
        uint32_t burst, variant, z, position;
    };
    // Depth 4224 and above gives position 1. Below that, a lone fragment on variant 11 with z from
    // 7680 gets 39, and the rest get 30. The last row pins the signedness: depth -5000 must
    // compare as signed, z 0x80000000 as unsigned.
    const Row rows[] = {{4224, 3, 11, 9000, 1},  {4223, 3, 11, 9000, 30}, {100, 0, 11, 7680, 39},
                        {100, 0, 11, 7679, 30},  {100, 0, 6, 9000, 30},   {100, 1, 11, 9000, 30},
                        {-5000, 0, 11, 0x80000000u, 39}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.depth << " " << r.z);
        fakes_.clear_calls();
        w8(o(), 41);
        // Ample lifetime in both halves and a height above ground, so the frame neither removes
        // nor bounces the fragment before it is drawn.
        w32(o() + 88, 0x10001000u);
        w32(o() + 12, 100);
        w32(o() + 112, static_cast<uint32_t>(r.depth));
        w8(o() + 99, r.burst);
        w8(kPropVariant, r.variant);
        w32(o() + 4, 0x1234);
        w32(o() + 8, r.z);
        // The trail's effect record: bytes +3 and +6 go to s4 and k1.
        for (uint32_t i = 0; i < 8; ++i) w8(0x801B9C88u + i, 0x41 + i);
        // Filled with a marker so that the zeros and constants expected below can only pass if the
        // step wrote them before the call.
        for (int64_t* reg : {&ctx_.t1, &ctx_.t2, &ctx_.t7, &ctx_.t9, &ctx_.k0, &ctx_.k1, &ctx_.s4, &ctx_.s5}) *reg = 0x7777;
        frame();
        const auto moves = fakes_.calls_to(kPropDrawOrderMove);
        ASSERT_EQ(moves.size(), 1u);
        // The list move takes the position in t8 and the slot number in gp.
        EXPECT_EQ(moves[0].regs.t8, static_cast<int32_t>(r.position));
        EXPECT_EQ(moves[0].regs.gp, static_cast<int32_t>(kSlot));
        EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
        const auto trail = fakes_.calls_to(kPropEffectRecordEntry);
        EXPECT_EQ(trail.size(), r.burst == 0 ? 1u : 0u);
        if (!trail.empty()) {
            EXPECT_EQ(static_cast<uint32_t>(trail[0].regs.s6), 0x801B9C88u);
            EXPECT_EQ(trail[0].regs.t5, 2313);
            EXPECT_EQ(trail[0].regs.t2, 0x1234);
            EXPECT_EQ(trail[0].regs.t4, 100);
            EXPECT_EQ(trail[0].regs.t1, 0);
            EXPECT_EQ(trail[0].regs.t9, 0);
            EXPECT_EQ(trail[0].regs.k0, 0);
            EXPECT_EQ(trail[0].regs.k1, 0x47);
            EXPECT_EQ(trail[0].regs.s4, 0x44);
            EXPECT_EQ(trail[0].regs.t7, 2);
            EXPECT_EQ(static_cast<uint32_t>(trail[0].regs.s5), 0x801D73C8u);
            EXPECT_EQ(static_cast<uint32_t>(trail[0].regs.t3), r.z);
            EXPECT_EQ(static_cast<uint32_t>(trail[0].regs.t6), 0x02000000u);
            EXPECT_EQ(static_cast<uint32_t>(trail[0].a0), kEffectList);
            EXPECT_EQ(r32(kPropSpawnWord), static_cast<uint32_t>(trail[0].regs.ra));
            EXPECT_EQ(r32(kPropSpawnWord), 0x801B51FEu);  // the return of the jal at 0x801B51F6
        }
    }
}

TEST_F(DebrisStepTest, ArenaTenStopsTheFallAndPlaysTheScriptOut) {
    w8(kPropArena, 10);
    w32(o() + 16, static_cast<uint32_t>(-900));
    w32(o() + 60, 0x00300000u);
    w32(o() + 12, static_cast<uint32_t>(-5));
    frame();
    // An ordinary bounce would give 450 + 64 = 514. Here the fall speed is dropped and only the 64
    // remains, while the word at +60 is cleared.
    EXPECT_EQ(r32s(o() + 16), 64);
    EXPECT_EQ(r32(o() + 60), 0u);
    EXPECT_FALSE(removed());
    EXPECT_EQ(fakes_.count(kPropDrawOrderMove), 1u);
    // Stands for a script that has run out: a zero word at +32 is what lets the next frame remove
    // the fragment. The lifetime is still far from spent, so it cannot be the cause.
    fakes_.add(kPropScriptRun, [](uint8_t* rd, DedaraContext* ctx) {
        dedara::sw(rd, static_cast<int32_t>(ctx->fp + 32), 0);
    });
    frame();
    EXPECT_TRUE(removed());
}

// The spawner and the fragments with their real neighbours: fragments made from seeded
// damaged tables fly, bounce and go without writing outside their own records.
TEST_F(DebrisFragmentTest, SeededDamagedTablesWriteOnlyFragments) {
    fakes_.reset();
    fakes_.add(kObjectStateDone);
    fakes_.add(kPropScriptRun);
    // The fixed seed makes a failing round repeat exactly.
    std::mt19937 rng(0xDEB215);
    fakes_.add(kPropGameRandom, [&rng](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t v = rng();
        // The generator's state word changes on each draw, as the comparison below allows for.
        dedara::sw(rd, static_cast<int32_t>(kFightRandomState), v);
        ctx->a2 = static_cast<int32_t>(v);
    });
    constexpr uint32_t kArea = kPlayerExt, kAreaEnd = kPlayerExt + kFightRamAreaBytes;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        for (uint32_t a = debris_table(0); a < debris_table(9); ++a) w8(a, rng());
        // State 9 marks a slot as taken. The limit is drawn anew for each slot, so low slots are
        // nearly always taken and high ones mostly free; the parent's slot is always taken.
        for (uint32_t s = 2; s < 40; ++s) w8(slot(s), s == kSlot || s < 2 + rng() % 40 ? 9 : 0);
        w8(kPropArena, rng() % 20);
        w8(kPropVariant, rng() % 16);
        std::vector<uint32_t> before;
        for (uint32_t a = kArea; a < kAreaEnd; a += 4) before.push_back(r32(a));
        std::vector<bool> free_before(41);
        for (uint32_t s = 2; s < 40; ++s) free_before[s] = r8(slot(s)) == 0;
        at_object();
        ctx_.k0 = static_cast<int32_t>(debris_table(rng() % 9));
        ctx_.k1 = static_cast<int32_t>(rng() % 6);
        ctx_.t4 = static_cast<int32_t>(rng());
        ctx_.s3 = static_cast<int32_t>(rng());
        ctx_.ra = static_cast<int32_t>(0x801B4700u);
        run(kPropDebrisSpawn);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        for (uint32_t a = kArea, n = 0; a < kAreaEnd; a += 4, ++n) {
            // Object records are 256 bytes each, so the division gives the slot number. Addresses
            // before the records get 99, which no slot has, and are always compared.
            const uint32_t s = a >= kFightObject ? (a - kFightObject) / 256u : 99u;
            if (s >= 2 && s <= 40 && (s == 40 || free_before[s])) continue;  // fragments and the spare
            // The only words outside the fragments that a spawn may change: the random state, the
            // spawn word and the first word of the draw-order list.
            if (a == kFightRandomState || a == kPropSpawnWord || a == kDrawOrderList) continue;
            ASSERT_EQ(r32(a), before[n]) << std::hex << a;
        }
        // Each fragment lives out its frames.
        for (uint32_t s = 2; s < 40; ++s) {
            if (!free_before[s] || r8(slot(s)) != 41) continue;
            // The cap bounds a fragment that never ends under damaged values; reaching it is not a
            // failure.
            for (int f = 0; f < 300 && r8(slot(s)) == 41; ++f) {
                // The registers are set by hand because the step must run on this fragment and not
                // on the fixture's own object.
                ctx_.fp = static_cast<int32_t>(slot(s));
                ctx_.gp = static_cast<int32_t>(s);
                ctx_.sp = static_cast<int32_t>(kStack);
                run(0x801B5078u);
                ASSERT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
            }
        }
    }
}

}  // namespace
}  // namespace fight_test
