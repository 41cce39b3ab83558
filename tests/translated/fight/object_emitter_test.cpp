// The emitter that throws small objects from a fighter, the step of those objects and the
// ring burst, run as the object manager runs them (fp = the object, gp = its slot).
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "fight_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kEmitterStep = 0x801B29ACu;
constexpr uint32_t kRingBurst = 0x801B2BBCu;
constexpr uint32_t kEmittedStep = 0x801B2CE4u;
constexpr uint32_t kGameRandom = 0x801B6578u;
constexpr uint32_t kSinCosRotate = 0x801BA800u;
constexpr uint32_t kAnimStart = 0x801BC5C4u;
constexpr uint32_t kDrawOrderMove = 0x801BC52Cu;
constexpr uint32_t kDrawOrderContains = 0x801BC4FCu;
constexpr uint32_t kObjectMoveStep = 0x801B2904u;
constexpr uint32_t kMoveThenFade = 0x801B2ED8u;
constexpr uint32_t kFadeScript = 0x801B2EE0u;
constexpr uint32_t kEffectSpawnSetup = 0x801BA190u;
constexpr uint32_t kGravity = 0x801B65F0u;
constexpr uint32_t kStageObjectEffect = 0x801B6770u;
constexpr uint32_t kClampToFloor = 0x801B686Cu;
constexpr uint32_t kOption = 0x801D9EC8u;
constexpr uint32_t kEndKind = 0x801D9790u;
constexpr uint32_t kArena = 0x801D7452u;
constexpr uint32_t kBounds = 0x801C4310u;
constexpr uint32_t kSpeedWord = 0x801D9F34u;
constexpr uint32_t kDirX = 0x801D5DCCu;
constexpr uint32_t kDirZ = 0x801D5DD0u;

class EmitterTest : public FightTest {
protected:
    static constexpr uint32_t kEmitterSlot = 5;
    uint32_t em() const { return slot(kEmitterSlot); }

    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(kObjectManagerNextSlot);
        fakes_.add(kObjectStateDone);
        fakes_.add(kGameRandom, [this](uint8_t*, DedaraContext* ctx) {
            uint32_t v = 0;
            if (!randoms_.empty()) {
                v = randoms_.front();
                randoms_.pop_front();
            }
            ctx->a2 = static_cast<int32_t>(v);
        });
        // The rotation fake hands back the pair it got with the angle added to x.
        fakes_.add(kSinCosRotate, [](uint8_t*, DedaraContext* ctx) { ctx->a3 = ctx->a3 + ctx->t1; });
        fakes_.add(kAnimStart);
        ctx_.fp = static_cast<int32_t>(em());
        ctx_.gp = kEmitterSlot;
        w8(em(), 16);
        w8(em() + 57, 0);
        w8(slot(0), 5);
        w8(em() + 56, 5);
        w32(slot(0) + 4, 100000);
        w32(slot(0) + 8, 200000);
        w32(slot(0) + 12, 3000);
        w32(slot(0) + 112, 777);
        w32(kDirX, 3);
        w32(kDirZ, static_cast<uint32_t>(-2));
    }
    // Runs the emitter until it is cleared (at most `limit` runs); the objects it made.
    int run_out(int limit = 400) {
        int runs = 0;
        while (r8(em()) != 0 && runs < limit) {
            ctx_.fp = static_cast<int32_t>(em());
            run(kEmitterStep);
            ++runs;
        }
        return static_cast<int>(fakes_.count(kAnimStart));
    }
    // The one object made by the last run: slot 2 (the first free one).
    uint32_t made() const { return slot(2); }

    std::deque<uint32_t> randoms_;
};

TEST_F(EmitterTest, CountsUnderEachOption) {
    struct Row {
        uint32_t option, count;
        int made;
    };
    const Row rows[] = {{1, 5, 3}, {0, 5, 3}, {3, 5, 5}, {2, 9, 7}, {2, 2, 2}, {3, 0, 256}, {1, 0, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "option " << r.option << " count " << r.count);
        fakes_.clear_calls();
        w8(kOption, r.option);
        w8(em(), 16);
        w8(em() + 56, r.count);
        // Each made object is taken away at once so that slots never run out.
        int runs = 0;
        while (r8(em()) != 0 && runs < 400) {
            ctx_.fp = static_cast<int32_t>(em());
            run(kEmitterStep);
            w8(made(), 0);
            ++runs;
        }
        EXPECT_EQ(static_cast<int>(fakes_.count(kAnimStart)), r.made);
        EXPECT_EQ(runs, r.made);
        EXPECT_EQ(fakes_.count(kObjectManagerNextSlot), static_cast<size_t>(r.made));
        EXPECT_EQ(fakes_.count(kObjectStateDone), 0u);
    }
    // A count of 0 stores 255 in the first run and goes on.
    w8(kOption, 3);
    w8(em(), 16);
    w8(em() + 56, 0);
    run(kEmitterStep);
    EXPECT_EQ(r8(em() + 56), 255u);
}

TEST_F(EmitterTest, OwnerGoneMakesNothingButDrawsThree) {
    for (int gone = 0; gone < 2; ++gone) {
        SCOPED_TRACE(gone);
        fakes_.clear_calls();
        w8(em(), 16);
        w8(slot(0), gone == 0 ? 3 : 5);
        w8(ext(0) + 132, gone == 0 ? 0 : 1);
        run(kEmitterStep);
        EXPECT_EQ(fakes_.count(kGameRandom), 3u);
        EXPECT_EQ(fakes_.count(kAnimStart), 0u);
        EXPECT_EQ(r8(em()), 0u);
        EXPECT_EQ(r8(slot(2)), 0u);
        EXPECT_EQ(fakes_.count(kObjectManagerNextSlot), 1u);
    }
}

TEST_F(EmitterTest, NewObjectFields) {
    w8(em() + 4, 10);  // distance factor
    w8(em() + 8, 207);
    w32(em() + 16, 1000);
    w8(em() + 32, 44);
    w8(em() + 116, 16);
    w8(em() + 117, 32);
    w8(em() + 118, 200);
    w8(em() + 119, 40);
    w16(em() + 124, 300);
    w16(em() + 128, 7);
    w16(em() + 132, 500);
    w16(em() + 134, 9);
    w8(em() + 140, 0x66);
    randoms_ = {0x105, 0x203, 0x300};  // r1 = 5, r2 = 3, r3 = 0
    run(kEmitterStep);
    const uint32_t o = made();
    EXPECT_EQ(r8(o), 17u);
    EXPECT_EQ(r32(o + 88), 0x10001000u);
    EXPECT_EQ(r8(o + 140), 0x66u);
    EXPECT_EQ(static_cast<int16_t>(r16(o + 124)), 300 + 200);  // angle 200 with r3 = 0
    EXPECT_EQ(r16(o + 128), 7u);
    EXPECT_EQ(r16(o + 134), 9u);
    EXPECT_EQ(r16(o + 132), 500u + (3u * 16u >> 4));
    EXPECT_EQ(r32s(o + 4), 100000 + 10 * 3);
    EXPECT_EQ(r32s(o + 8), 200000 + 10 * -2);
    EXPECT_EQ(r32s(o + 12), 3000 + 52992);
    EXPECT_EQ(r32s(o + 16), 1000 + (5 * 32 >> 4));
    EXPECT_EQ(r16(o + 60), 80u);
    EXPECT_EQ(r32(o + 56), slot(0));
    EXPECT_EQ(r32(o + 92), 777u);
    EXPECT_EQ(r32(o + 152), 8192u);
    EXPECT_EQ(r32(o + 64), 0x01000100u);
    EXPECT_EQ(r32(o + 76), 0x01000100u);
    ASSERT_EQ(fakes_.count(kAnimStart), 1u);
    EXPECT_EQ(fakes_.calls_to(kAnimStart)[0].regs.s0, 44);
    EXPECT_EQ(fakes_.calls_to(kAnimStart)[0].regs.t2, static_cast<int32_t>(o));

    // Height codes 208 and 255, no vertical speed, owner slot 1, owner facing the other way.
    struct Row {
        uint32_t code;
        int32_t offset;
    };
    for (const Row& r : {Row{208, -12032}, Row{255, 0}, Row{0, 0}}) {
        w8(o, 0);
        w8(em(), 16);
        w8(em() + 56, 5);
        w8(em() + 8, r.code);
        w32(em() + 16, 0);
        w8(em() + 57, 1);
        w8(slot(1), 5);
        w32(slot(1) + 4, 100000);
        w32(slot(1) + 8, 200000);
        w32(slot(1) + 12, 3000);
        w8(slot(1) + 36, 0xFE);
        randoms_ = {0x105, 0x203, 0x300};
        fakes_.clear_calls();
        run(kEmitterStep);
        EXPECT_EQ(r32s(o + 12), 3000 + r.offset);
        EXPECT_EQ(r32s(o + 16), 0);
        EXPECT_EQ(r16(o + 60), 0u);
        EXPECT_EQ(r32s(o + 4), 100000 - 10 * 3);
        EXPECT_EQ(r32s(o + 8), 200000 - 10 * -2);
        EXPECT_EQ(fakes_.calls_to(kSinCosRotate)[0].regs.t1, 56);  // 256 - 200
    }
}

// The angle lies lo + (r3 x (hi - lo)) / 256 of the way, on 32 bits, kept to 8 bits, and
// turned round for an owner facing the other way.
TEST_F(EmitterTest, AngleSpreadBetweenItsBounds) {
    struct Row {
        uint32_t lo, hi, r3, facing;
        int64_t angle;
    };
    const Row rows[] = {
        {10, 250, 128, 0, 130},   // 128 x 240 / 256 = 120
        {0, 255, 255, 0, 254},    // 65025 / 256 = 254.0
        {100, 101, 255, 0, 100},  // 255 / 256 drops to 0
        {200, 40, 255, 0, 40},    // 255 x -160 / 256 on 32 bits: 0xFFFF60, + 200 = 0x1000028
        {40, 200, 200, 0, 165},   // 32000 / 256 = 125
        {40, 200, 200, 0x80, 91},  // 256 - 165
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.lo << " to " << r.hi << " by " << r.r3 << " facing " << r.facing);
        fakes_.clear_calls();
        w8(made(), 0);
        w8(em(), 16);
        w8(em() + 56, 5);
        w8(em() + 118, r.lo);
        w8(em() + 119, r.hi);
        w8(slot(0) + 36, r.facing);
        randoms_ = {0, 0, r.r3};
        ctx_.fp = static_cast<int32_t>(em());
        run(kEmitterStep);
        ASSERT_EQ(fakes_.count(kSinCosRotate), 1u);
        EXPECT_EQ(fakes_.calls_to(kSinCosRotate)[0].regs.t1, r.angle);
    }
}

TEST_F(EmitterTest, EveryCollectedSlotTakenWritesTheSpare) {
    for (uint32_t s = 2; s < 40; ++s) w8(slot(s), 9);
    w8(em(), 16);
    w8(kOption, 1);
    run(kEmitterStep);
    EXPECT_EQ(r8(slot(40)), 17u);  // the spare record behind slot 39
    EXPECT_EQ(r8(em() + 56), 2u);
}

// --- Emitted objects ------------------------------------------------------------------

class EmittedTest : public FightTest {
protected:
    static constexpr uint32_t kSlot = 7;
    uint32_t o() const { return slot(kSlot); }
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(kObjectStateDone);
        fakes_.add(kDrawOrderMove);
        fakes_.add(kGravity);
        fakes_.add(kStageObjectEffect);
        fakes_.add(kClampToFloor, [](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sw(rdram, ctx->fp + 152, 0);  // lands
        });
        fakes_.add(kMoveThenFade);
        ctx_.fp = static_cast<int32_t>(o());
        ctx_.gp = kSlot;
        w8(o(), 17);
        w32(o() + 56, slot(0));
        w16(o() + 88, 200);
        w16(o() + 90, 300);
        w32(o() + 152, 0);
        w8(kOption, 3);
        w8(kArena, 15);
    }
    // One frame; true when the object was removed.
    bool frame() {
        fakes_.clear_calls();
        run(kEmittedStep);
        return r8(o()) == 0;
    }
};

TEST_F(EmittedTest, ShrinkingByOption) {
    w8(kOption, 1);
    w8(kArena, 3);
    EXPECT_FALSE(frame());
    EXPECT_EQ(r16(o() + 88), 120u);
    EXPECT_EQ(r16(o() + 90), 120u);  // 300 - 80, then reset to +88 on the floor
    w32(o() + 152, 1);
    EXPECT_FALSE(frame());
    EXPECT_EQ(r16(o() + 88), 40u);
    EXPECT_EQ(r16(o() + 90), 40u);
    EXPECT_TRUE(frame());
    EXPECT_EQ(fakes_.count(kMoveThenFade), 0u);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);

    // Option 2: 512 on the floor while the end kind is 0, nothing in the air; 256 otherwise.
    struct Row {
        uint32_t end_kind, above;
        uint32_t scale_after;
    };
    for (const Row& r : {Row{0, 0, 488}, Row{0, 5, 1000}, Row{1, 0, 744}}) {
        w8(o(), 17);
        w32(o() + 56, slot(0));
        w8(kOption, 2);
        w8(kEndKind, r.end_kind);
        w16(o() + 88, 1000);
        w16(o() + 90, 1000);
        w32(o() + 152, r.above);
        w32(o() + 16, static_cast<uint32_t>(-1));
        EXPECT_FALSE(frame());
        EXPECT_EQ(r16(o() + 88), r.scale_after);
    }
    // Option 0 removes at once; option 3 never shrinks.
    w8(kOption, 0);
    EXPECT_TRUE(frame());
    w8(o(), 17);
    w32(o() + 56, slot(0));
    w16(o() + 88, 1);
    w8(kOption, 3);
    EXPECT_FALSE(frame());
    EXPECT_EQ(r16(o() + 88), 1u);
    // The removal at a scale of 0 or less belongs to the shrinking: without a step (option 3,
    // or option 2 in the air) such a scale stays and the frame goes on.
    struct Still {
        uint32_t option, above, scale;
    };
    for (const Still& r : {Still{3, 0, 0}, Still{3, 0, 0x8000}, Still{2, 5, 0}}) {
        SCOPED_TRACE(testing::Message() << r.option << " " << r.above << " " << r.scale);
        w8(o(), 17);
        w32(o() + 56, slot(0));
        w8(kOption, r.option);
        w8(kEndKind, 0);
        w16(o() + 88, r.scale);
        w32(o() + 152, r.above);
        EXPECT_FALSE(frame());
        EXPECT_EQ(r16(o() + 88), r.scale);
        EXPECT_EQ(fakes_.count(kMoveThenFade), 1u);
    }
}

TEST_F(EmittedTest, DepthSortFacingAndGrowth) {
    w32(0x801D3530u, 100);
    w32(0x801D3630u, 300);
    w32(o() + 112, 0);
    frame();
    EXPECT_EQ(fakes_.count(kDrawOrderMove), 0u);
    w32(o() + 112, 200);
    frame();
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove).at(0).regs.t8, 1);
    w32(o() + 112, 199);
    frame();
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove).at(0).regs.t8, 28);
    // Facing from the side of the owner.
    w32(slot(0) + 104, 50);
    w32(o() + 104, 50);
    frame();
    EXPECT_EQ(r8(o() + 36), 2u);
    w32(o() + 104, 49);
    frame();
    EXPECT_EQ(r8(o() + 36), 0xFEu);
    // Growth at frame 4 of animation 1, below 11776.
    w16(o() + 52, 1);
    w8(o() + 20, 4);
    w16(o() + 90, 11775);
    frame();
    EXPECT_EQ(r16(o() + 90), 12287u);
    frame();
    EXPECT_EQ(r16(o() + 90), 12287u);
    w16(o() + 90, 11776);
    frame();
    EXPECT_EQ(r16(o() + 90), 11776u);
}

TEST_F(EmittedTest, HeightLimitArenaAndFloor) {
    w32(o() + 12, static_cast<uint32_t>(-65536));
    EXPECT_FALSE(frame());
    EXPECT_EQ(fakes_.count(kGravity), 1u);
    w32(o() + 12, static_cast<uint32_t>(-65537));
    EXPECT_TRUE(frame());
    EXPECT_EQ(fakes_.count(kGravity), 0u);

    // Arena 15: no bounds, +152 = 8192, the floor is not looked at.
    w8(o(), 17);
    w32(o() + 56, slot(0));
    w16(o() + 88, 200);
    w32(o() + 12, 0);
    w32(o() + 4, static_cast<uint32_t>(-99999999));
    EXPECT_FALSE(frame());
    EXPECT_EQ(r32(o() + 152), 8192u);
    EXPECT_EQ(fakes_.count(kClampToFloor), 0u);
    EXPECT_EQ(r32s(o() + 4), -99999999);
    EXPECT_EQ(fakes_.count(kMoveThenFade), 1u);

    // Bounds of arena 2: x in [-1000, 1000), z in [-500, 500).
    w8(kArena, 2);
    const uint32_t t = kBounds + 32;
    w32(t, static_cast<uint32_t>(-1000));
    w32(t + 4, 1000);
    w32(t + 8, static_cast<uint32_t>(-500));
    w32(t + 12, 500);
    struct Row {
        int32_t x, z, x_after, z_after;
    };
    for (const Row& r : {Row{-1001, 0, -1000, 0}, Row{1000, 499, 1000, 499}, Row{999, 500, 999, 500},
                         Row{5000, -501, 1000, -500}, Row{-1000, -500, -1000, -500}}) {
        w32(o() + 4, static_cast<uint32_t>(r.x));
        w32(o() + 8, static_cast<uint32_t>(r.z));
        frame();
        EXPECT_EQ(r32s(o() + 4), r.x_after);
        EXPECT_EQ(r32s(o() + 8), r.z_after);
    }
    // Rising during an end stage: held in the air without the floor helpers.
    w8(kEndKind, 1);
    w32(o() + 16, 0);
    frame();
    EXPECT_EQ(r32(o() + 152), 8192u);
    EXPECT_EQ(fakes_.count(kStageObjectEffect), 0u);
    // Falling: the floor helpers run and a landing resets +90 to +88.
    w32(o() + 16, static_cast<uint32_t>(-5));
    w16(o() + 90, 999);
    frame();
    EXPECT_EQ(fakes_.count(kStageObjectEffect), 1u);
    EXPECT_EQ(fakes_.count(kClampToFloor), 1u);
    EXPECT_EQ(r16(o() + 90), r16(o() + 88));
    // Still in the air after the floor helpers: +90 keeps its value.
    fakes_.add(kClampToFloor, [](uint8_t* rdram, DedaraContext* ctx) { dedara::sw(rdram, ctx->fp + 152, 7); });
    w16(o() + 90, 999);
    frame();
    EXPECT_EQ(fakes_.count(kClampToFloor), 1u);
    EXPECT_EQ(r16(o() + 90), 999u);
}

// --- Ring burst -----------------------------------------------------------------------

class RingBurstTest : public FightTest {
protected:
    static constexpr uint32_t kSlot = 8;
    uint32_t o() const { return slot(kSlot); }
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(kDrawOrderMove);
        fakes_.add(kDrawOrderContains, [](uint8_t*, DedaraContext* ctx) { ctx->t8 = 5; });
        fakes_.add(kAnimStart);
        fakes_.add(kObjectMoveStep, [](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sw(rdram, ctx->fp + 4, dedara::lw(rdram, ctx->fp + 4) + 100);
        });
        // sin_cos_rotate: the angle times 4 comes back in a3, the angle in t0; it also changes
        // the registers the real rotation changes.
        fakes_.add(kSinCosRotate, [](uint8_t*, DedaraContext* ctx) {
            ctx->a3 = ctx->t1 * 4;
            ctx->t0 = ctx->t1;
            for (int64_t* r : {&ctx->at, &ctx->t1, &ctx->t2, &ctx->s4, &ctx->s5, &ctx->s6, &ctx->s7, &ctx->t8, &ctx->t9})
                *r = 0x5A5A;
        });
        // The spawn uses up the registers it is handed: each pass must set them again.
        fakes_.add(kEffectSpawnSetup, [](uint8_t*, DedaraContext* ctx) {
            for (int64_t* r : {&ctx->s2, &ctx->s3, &ctx->s7, &ctx->t5, &ctx->t8, &ctx->k1, &ctx->t2, &ctx->t3, &ctx->t4})
                *r = 0x6B6B;
        });
        fakes_.add(kFadeScript);
        ctx_.fp = static_cast<int32_t>(o());
        ctx_.gp = kSlot;
        ctx_.sp = static_cast<int32_t>(kStack);
        w8(o(), 20);
        w8(o() + 32, 12);
        w8(o() + 33, 4);
        w32(o() + 4, 1000);
        w32(o() + 8, 2000);
        w32(o() + 12, 3000);
        w32(kSpeedWord, 0x00800080u);
        w32(kDirX, 512);
        w32(kDirZ, static_cast<uint32_t>(-256));
        w32(0x801D9EF8u, 0xAAAAAAAAu);
    }
};

TEST_F(RingBurstTest, StartsPublishesAndThrowsTheRing) {
    w8(o() + 56, 1);
    w8(o() + 58, 0);
    run(kRingBurst);
    const auto moves = fakes_.calls_to(kDrawOrderMove);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].regs.t8, 32);
    EXPECT_EQ(moves[1].regs.t8, 6);
    EXPECT_EQ(fakes_.calls_to(kDrawOrderContains)[0].regs.s0, 4);
    EXPECT_EQ(fakes_.calls_to(kAnimStart)[0].regs.s0, 12);
    EXPECT_EQ(r8(o()), 21u);
    EXPECT_EQ(r8(o() + 148), 96u);
    EXPECT_EQ(r32(o() + 64), 0x00800080u);
    EXPECT_EQ(r32s(0x801D9EF8u), 1100);  // after the move
    EXPECT_EQ(r32s(0x801D9EFCu), 2000);
    EXPECT_EQ(r32s(0x801D9F00u), 3000);
    const auto spawns = fakes_.calls_to(kEffectSpawnSetup);
    ASSERT_EQ(spawns.size(), 32u);
    for (uint32_t i = 0; i < 32; ++i) {
        const int32_t a = static_cast<int32_t>(248 - 8 * i);
        const DedaraContext& r = spawns[i].regs;
        EXPECT_EQ(fakes_.calls_to(kSinCosRotate)[i].regs.a3, 1024);
        EXPECT_EQ(r.t9, (a * 4 * 512) >> 8);
        EXPECT_EQ(r.k0, (a * 4 * -256) >> 8);
        EXPECT_EQ(r.t1, a);
        EXPECT_EQ(r.t2, 1100);
        EXPECT_EQ(r.t3, 2000);
        EXPECT_EQ(r.t4, 3000);
        EXPECT_EQ(r.s2, 40);
        EXPECT_EQ(r.s3, 0);
        EXPECT_EQ(r.t5, 0);
        EXPECT_EQ(r.s7, 0);
        EXPECT_EQ(r.t8, 0);
        EXPECT_EQ(r.k1, 9);
        EXPECT_EQ(r.sp, static_cast<int32_t>(kStack - 8));
    }
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(fakes_.count(kFadeScript), 1u);
}

TEST_F(RingBurstTest, NoRingAndNoPublishing) {
    w8(o() + 56, 0);
    w8(o() + 58, 1);
    run(kRingBurst);
    EXPECT_EQ(fakes_.count(kEffectSpawnSetup), 0u);
    EXPECT_EQ(r32(0x801D9EF8u), 0xAAAAAAAAu);
    EXPECT_EQ(r32(o() + 64), 0x01000100u);
    EXPECT_EQ(fakes_.count(kFadeScript), 1u);
}

}  // namespace
}  // namespace fight_test
