// The rotated effect, the draw-order placements and the small, linked, climbing and fading
// objects' state handlers.
#include <gtest/gtest.h>

#include <vector>

#include "fight_fixture.h"
#include "testkit/ram_model.h"

namespace fight_test {
namespace {

constexpr uint32_t kSinCosRotate = 0x801BA800u;
constexpr uint32_t kEffectSpawnSetupAlt = 0x801BA18Cu;
constexpr uint32_t kDrawOrderMove = 0x801BC52Cu;
constexpr uint32_t kAnimStart = 0x801BC5C4u;
constexpr uint32_t kAnimScriptRun = 0x801BCA80u;
constexpr uint32_t kGravity = 0x801B65F0u;
constexpr uint32_t kStageObjectEffect = 0x801B6770u;
constexpr uint32_t kClampToFloor = 0x801B686Cu;
constexpr uint32_t kMoveStep = 0x801B2904u;
constexpr uint32_t kMoveStepSigned = 0x801B28FCu;
constexpr uint32_t kVoiceRequest = 0x801B2708u;
constexpr uint32_t kStartAnim = 0x801BA51Cu;
constexpr uint32_t kReachTable = 0x801B4060u;

class ObjectStatesTest : public FightTest {
protected:
    static constexpr uint32_t kSlot = 6;
    uint32_t o() const { return slot(kSlot); }
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(kObjectStateDone);
        ctx_.fp = static_cast<int32_t>(o());
        ctx_.gp = kSlot;
        w8(o(), 30);
        w32(o() + 32, 0x80400000u);  // a script
    }
    bool removed() const { return r8(o()) == 0; }
    void fake_motion() {
        fakes_.add(kGravity);
        fakes_.add(kStageObjectEffect);
        fakes_.add(kClampToFloor);
        fakes_.add(kMoveStep);
        fakes_.add(kMoveStepSigned);
        fakes_.add(kAnimScriptRun);
    }
};

// --- Rotated effect and placements ------------------------------------------------------

TEST_F(ObjectStatesTest, FallMoveStepIsGravityThenTheMoveThenDone) {
    fake_motion();
    run(0x801B428Cu);
    EXPECT_EQ(call_order({kGravity, kMoveStep, kObjectStateDone, kClampToFloor, kStageObjectEffect}),
              (std::vector<uint32_t>{kGravity, kMoveStep, kObjectStateDone}));
}

TEST_F(ObjectStatesTest, RotatedEffectPoints) {
    // The rotation fake returns (angle + 16, 3 x angle) for any input pair.
    fakes_.add(kSinCosRotate, [](uint8_t*, DedaraContext* ctx) {
        ctx->a3 = ctx->t1 + 16;
        ctx->t0 = 3 * ctx->t1;
    });
    fakes_.add(kEffectSpawnSetupAlt, [](uint8_t*, DedaraContext* ctx) { ctx->k1 = 1; });
    const uint32_t centre = slot(9);
    w32(centre + 4, 1000);
    w32(centre + 8, 2000);
    w32(centre + 12, 3000);
    for (uint32_t t6 : {5u, 37u}) {
        SCOPED_TRACE(t6);
        fakes_.clear_calls();
        ctx_.s2 = static_cast<int32_t>(centre);
        ctx_.t6 = static_cast<int32_t>(t6);
        ctx_.ra = 0x1234;
        // The record's spread, drift and sizes start from zero whatever the registers held.
        ctx_.s3 = 0x33;
        ctx_.s7 = 0x77;
        ctx_.t8 = 0x88;
        ctx_.t9 = 0x99;
        ctx_.k0 = 0x44;
        run(0x801B42A4u);
        const auto turns = fakes_.calls_to(kSinCosRotate);
        ASSERT_EQ(turns.size(), 2u);
        EXPECT_EQ(turns[0].regs.a3, 5120);
        EXPECT_EQ(turns[0].regs.t1, 40);  // the same first angle for t6 and t6 + 32
        EXPECT_EQ(turns[1].regs.a3, 3 * 40);
        EXPECT_EQ(turns[1].regs.t1, static_cast<int32_t>(t6));
        const int32_t p = 40 + 16, r = static_cast<int32_t>(t6) + 16, u = 3 * static_cast<int32_t>(t6);
        const auto spawn = fakes_.calls_to(kEffectSpawnSetupAlt);
        ASSERT_EQ(spawn.size(), 1u);
        const DedaraContext& s = spawn[0].regs;
        EXPECT_EQ(s.t2, 1000 + (p >> 3) * 16);
        EXPECT_EQ(s.t3, 2000 + (u >> 3) * 16);
        EXPECT_EQ(s.t4, 3000 + (r >> 3) * 16 + 10240);
        EXPECT_EQ(s.s2, 10);
        EXPECT_EQ(s.t5, 0x0707);
        EXPECT_EQ(s.a3, p);
        EXPECT_EQ(s.s1, p);
        EXPECT_EQ(s.s0, r >> 3);
        for (const int64_t zero : {s.t1, s.t9, s.k0, s.s3, s.s7, s.t8}) EXPECT_EQ(zero, 0);
        EXPECT_EQ(ctx_.k1, 1);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(ctx_.ra, 0x1234);
    }
}

TEST_F(ObjectStatesTest, DepthSortBeforeAndAfterOwnSlot) {
    // Slots in the list: 2, 3, 6 (own), 4, 5 then the rest. Depths: 3 = 500, 4 = 300, 5 = 100.
    const uint32_t order[] = {2, 3, 6, 4, 5};
    // The rest: slots 7 to 39, then 0 and 1 (free in this test).
    for (uint32_t i = 0; i < 40; ++i) w8(kDrawOrderList + i, i < 5 ? order[i] : i < 38 ? 2 + i : i - 38);
    w8(slot(2), 0);  // free: skipped
    w8(slot(3), 20);  // handler 20: skipped
    w32(slot(3) + 112, 500);
    w8(slot(4), 40);
    w32(slot(4) + 112, 300);
    w8(slot(5), 9);
    w32(slot(5) + 112, 100);
    // Depth 200: first qualifying smaller depth is slot 5 at position 5, own slot earlier.
    w32(o() + 112, 200);
    run(0x801B487Cu);
    EXPECT_EQ(r8(kDrawOrderList + 3), 6u);
    EXPECT_EQ(r8(kDrawOrderList + 4), 5u);
    EXPECT_EQ(r8(kDrawOrderList + 2), 4u);
    // Now own slot at position 4; depth 400 goes in front of slot 4 (position 3, own after).
    w32(o() + 112, 400);
    run(0x801B487Cu);
    EXPECT_EQ(r8(kDrawOrderList + 2), 6u);
    EXPECT_EQ(r8(kDrawOrderList + 3), 4u);
    // Not deeper than any qualifying object: unchanged.
    w32(o() + 112, 100);
    std::vector<uint32_t> before;
    for (uint32_t i = 0; i < 40; ++i) before.push_back(r8(kDrawOrderList + i));
    run(0x801B487Cu);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(r8(kDrawOrderList + i), before[i]);
    // The gate: high byte 80 or more with a low byte of 0.
    w16(0x801D91B0u, 80u << 8);
    for (uint32_t depth : {999u, 200u}) {  // 200 would move it behind slot 4
        w32(o() + 112, depth);
        run(0x801B487Cu);
        for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(r8(kDrawOrderList + i), before[i]) << depth;
    }
    // Each half of the gate alone lets the sort run: a low byte of 1, a high byte of 79.
    for (uint32_t gate : {(80u << 8) | 1u, 79u << 8, (255u << 8) | 255u}) {
        SCOPED_TRACE(gate);
        for (uint32_t i = 0; i < 40; ++i) w8(kDrawOrderList + i, before[i]);
        w16(0x801D91B0u, gate);
        w32(o() + 112, 200);
        run(0x801B487Cu);
        std::vector<uint32_t> want = before;
        want[2] = 4;  // behind slot 4, in front of slot 5
        want[3] = 6;
        for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(r8(kDrawOrderList + i), want[i]) << i;
    }
}

// Objects of handler 1-15, 40 and 59 take part in the sort; 16 on and the free slot do not.
TEST_F(ObjectStatesTest, DepthSortTakesOnlyTheSortedHandlers) {
    struct Row {
        uint32_t handler;
        bool sorted;
    };
    const Row rows[] = {{1, true},   {15, true},  {16, false}, {39, false}, {40, true},
                        {41, false}, {58, false}, {59, true},  {60, false}, {0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.handler);
        const uint32_t order[] = {2, 3, 6, 4, 5};
        for (uint32_t i = 0; i < 40; ++i) w8(kDrawOrderList + i, i < 5 ? order[i] : i < 38 ? 2 + i : i - 38);
        w8(slot(2), 0);
        w8(slot(3), r.handler);
        w32(slot(3) + 112, 500);
        w8(slot(4), 40);
        w32(slot(4) + 112, 300);
        w32(o() + 112, 600);
        run(0x801B487Cu);
        // In front of slot 3 when it counts; else in front of slot 4, where it already is.
        const uint32_t want[] = {2, r.sorted ? 6u : 3u, r.sorted ? 3u : 6u, 4, 5};
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(r8(kDrawOrderList + i), want[i]) << i;
        for (uint32_t i = 5; i < 40; ++i) EXPECT_EQ(r8(kDrawOrderList + i), i < 38 ? 2 + i : i - 38) << i;
    }
}

TEST_F(ObjectStatesTest, FacingAnimAndDrawPosition) {
    fakes_.add(kStartAnim);
    fakes_.add(kDrawOrderMove);
    const uint32_t fresh = slot(12);
    ctx_.t2 = static_cast<int32_t>(fresh);
    ctx_.a3 = 0x102;
    ctx_.s0 = 76;
    ctx_.ra = 0x801B5000;
    run(0x801B43ACu);
    EXPECT_EQ(r8(fresh + 36), 2u);
    EXPECT_EQ(r32(0x801D88BCu), 0x801B5000u);
    ASSERT_EQ(fakes_.count(kStartAnim), 1u);
    w8(o() + 84, 17);
    run(0x801B47A4u);
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.t8, 17);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
}

// --- Small objects ------------------------------------------------------------------------

TEST_F(ObjectStatesTest, TumbleTurnsBackAndStopsGlideOnFloor) {
    fake_motion();
    w16(o() + 132, 0xFF00);
    w16(o() + 124, 10);
    w16(o() + 128, 0xFFF0);
    w32(o() + 152, 5);
    run(0x801B3C98u);
    ASSERT_EQ(fakes_.count(kAnimScriptRun), 1u);
    EXPECT_EQ(fakes_.calls_to(kAnimScriptRun)[0].regs.ra, static_cast<int32_t>(0x801B3CCAu));
    EXPECT_EQ(r16(o() + 132), 256u);
    EXPECT_EQ(r16(o() + 124), 0xFFF6u);
    EXPECT_EQ(r16(o() + 128), 16u);
    EXPECT_EQ(fakes_.count(kMoveStep), 2u);
    EXPECT_FALSE(removed());
    w32(o() + 152, 0);
    w16(o() + 134, 7);
    run(0x801B3C98u);
    EXPECT_EQ(r32(o() + 132), 0u);
    w32(o() + 32, 0);
    run(0x801B3C98u);
    EXPECT_TRUE(removed());
}

TEST_F(ObjectStatesTest, FollowTarget) {
    fakes_.add(kAnimScriptRun);
    const uint32_t target = slot(11);
    w32(o() + 244, target);
    // Faded out: removed without moving.
    w8(o() + 151, 44);
    w8(o() + 212, 4);
    w32(o() + 4, 0);
    w32(target + 4, 10240);
    run(0x801B3D18u);
    EXPECT_TRUE(removed());
    struct Row {
        int32_t dx, dz, dh;
        int32_t moved;
        uint32_t step_after;
    };
    const Row rows[] = {{10240, 0, 0, 640, 5},    {10239, 0, 0, 639, 1},     {-10240, 0, 0, -640, 1},
                        {-10241, 0, 0, -641, 5}, {0, 0, 20480, 0, 5},        {0, 0, -20480, 0, 1},
                        {0, 10240, 0, 0, 5},     {0, 10239, 0, 0, 1},        {0, -10240, 0, 0, 1},
                        {0, -10241, 0, 0, 5},    {0, 0, 20479, 0, 1},        {0, 0, -20481, 0, 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << " " << r.dz << " " << r.dh);
        w8(o(), 30);
        w32(o() + 32, 0x80400000u);
        w32(o() + 244, target);
        w8(o() + 151, 0);
        w8(o() + 212, 1);
        w32(o() + 4, 0);
        w32(o() + 8, 0);
        w32(o() + 12, 0);
        w32(target + 4, static_cast<uint32_t>(r.dx));
        w32(target + 8, static_cast<uint32_t>(r.dz));
        w32(target + 12, static_cast<uint32_t>(r.dh));
        fakes_.clear_calls();
        run(0x801B3D18u);
        // The script run keeps its return address: the call site's (0x801B3D22) + 8.
        ASSERT_EQ(fakes_.count(kAnimScriptRun), 1u);
        EXPECT_EQ(fakes_.calls_to(kAnimScriptRun)[0].regs.ra, static_cast<int32_t>(0x801B3D2Au));
        EXPECT_EQ(r32s(o() + 4), r.moved);
        EXPECT_EQ(r32s(o() + 12), 0);
        EXPECT_EQ(r8(o() + 212), r.step_after);
        EXPECT_FALSE(removed());
    }
}

TEST_F(ObjectStatesTest, SpinFade) {
    fake_motion();
    w16(o() + 56, 0xFFFF);  // -1 a frame
    w16(o() + 88, 0);
    w8(o() + 58, 8);  // mask 4
    w8(o() + 151, 59);
    w8(o() + 160, 3);
    // Three frames of delay: spin and growth go on, no fade.
    for (int i = 0; i < 3; ++i) run(0x801B3DCCu);
    ASSERT_EQ(fakes_.count(kAnimScriptRun), 3u);
    EXPECT_EQ(fakes_.calls_to(kAnimScriptRun)[2].regs.ra, static_cast<int32_t>(0x801B3DE6u));
    EXPECT_EQ(r8(o() + 151), 59u);
    EXPECT_EQ(r8(o() + 160), 0u);
    EXPECT_EQ(r16(o() + 88), 0xFFFDu);
    EXPECT_EQ(r16(o() + 90), 384u);
    // Counter byte with bit 2 set: no fade step; clear: 59 becomes 63, then it stays.
    w8(0x801D88AFu, 4);
    run(0x801B3DCCu);
    EXPECT_EQ(r8(o() + 151), 59u);
    w8(0x801D88AFu, 3);
    run(0x801B3DCCu);
    EXPECT_EQ(r8(o() + 151), 63u);
    run(0x801B3DCCu);
    EXPECT_EQ(r8(o() + 151), 63u);
    EXPECT_EQ(r16(o() + 88), 0xFFFAu);
    // No pacing: never fades.
    w8(o() + 58, 0);
    w8(o() + 151, 0);
    run(0x801B3DCCu);
    EXPECT_EQ(r8(o() + 151), 0u);
    w32(o() + 32, 0);
    run(0x801B3DCCu);
    EXPECT_TRUE(removed());
}

TEST_F(ObjectStatesTest, StillFrames) {
    fakes_.add(kDrawOrderMove);
    w8(o() + 84, 9);
    w8(o() + 86, 33);
    run(0x801B4110u);
    EXPECT_EQ(r16(o() + 52), 2u);
    EXPECT_EQ(r8(o() + 20), 1u);
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.t8, 9);
    run(0x801B3E64u);
    EXPECT_EQ(r16(o() + 52), 33u);
    EXPECT_EQ(r8(o() + 20), 1u);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 2u);

    // Entered by its own address: the low half of v0 (every bit of it) and frame 1, and no
    // other byte of the slot.
    testkit::scribble(rdram_, o(), kFightObjectStride);
    testkit::RamModel m = testkit::ram_model(rdram_, o(), kFightObjectStride);
    m.set16(o() + 52, 0xC0DEu);
    m.set8(o() + 20, 1);
    ctx_.v0 = static_cast<int32_t>(0x1234C0DEu);
    run(0x801B4114u);
    EXPECT_EQ(testkit::ram_differences(rdram_, m), "");
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[2].regs.t8, static_cast<int32_t>(r8(o() + 84)));
    EXPECT_EQ(fakes_.count(kObjectStateDone), 3u);
}

TEST_F(ObjectStatesTest, TouchBreakCountsTwelveToNinety) {
    fakes_.add(kDrawOrderMove);
    fakes_.add(kVoiceRequest);
    // Both fighters stand on the object; entry 1 has a radius of 10 and a tall body.
    w8(kReachTable + 4, 100);
    w8(kReachTable + 7, 10);
    for (uint32_t i = 0; i < 2; ++i) {
        w8(ext(i) + 76, 1);
        w32(slot(i) + 152, 5);
        w32(slot(i) + 16, static_cast<uint32_t>(-1000));
    }
    w8(o() + 224, 7);
    w8(o() + 84, 12);
    w32(o() + 12, 0);
    // Nobody near: the rest frame.
    w32(slot(0) + 4, 1 << 20);
    w32(slot(1) + 4, 1 << 20);
    run(0x801B4070u);
    EXPECT_EQ(r8(o() + 20), 7u);
    EXPECT_EQ(r16(o() + 52), 1u);
    EXPECT_EQ(r8(o() + 180), 0u);
    // Touched: 11 raised to 12 in the same frame, frame 4.
    w32(slot(0) + 4, 0);
    w32(slot(1) + 4, 0);
    run(0x801B4070u);
    EXPECT_EQ(r8(o() + 180), 12u);
    EXPECT_EQ(r8(o() + 20), 4u);
    EXPECT_EQ(r8(0x801D7E84u), 1u);
    EXPECT_EQ(fakes_.count(kVoiceRequest), 1u);
    int frames = 1;
    while (!removed() && frames < 200) {
        if (r8(o() + 180) == 88) {
            run(0x801B4070u);
            EXPECT_EQ(r8(o() + 20), 29u);  // count 89
        } else {
            run(0x801B4070u);
        }
        ++frames;
    }
    EXPECT_EQ(frames, 79);  // removed 78 frames after the touch
    EXPECT_EQ(r8(0x801D7E84u), 1u);  // nobody counted again
    EXPECT_EQ(fakes_.count(kVoiceRequest), 1u);
}

// The breaking object's reach: radius 10 + 24 pixels, window from 6192 below to 6120 above
// its own height, each edge at its value and one inside.
TEST_F(ObjectStatesTest, TouchBreakReachWindow) {
    fakes_.add(kDrawOrderMove);
    fakes_.add(kVoiceRequest);
    w8(kReachTable + 4, 100);  // entry 1: a body of 100 pixels from its height up
    w8(kReachTable + 5, 0);
    w8(kReachTable + 7, 10);
    for (uint32_t i = 0; i < 2; ++i) {
        w8(ext(i) + 76, 1);
        w32(slot(i) + 152, 5);
        w32(slot(i) + 16, static_cast<uint32_t>(-1000));
        w32(slot(i) + 8, 0);
    }
    w32(slot(1) + 4, 1 << 20);  // fighter 2 far away
    w32(o() + 4, 0);
    w32(o() + 8, 0);
    w32(o() + 12, 0);
    struct Row {
        int32_t x_pixels, height;
        bool touched;
    } rows[] = {{33, 0, true},          {34, 0, false},                   // 33^2 < 34^2
                {0, 6119, true},        {0, 6120, false},                 // bottom below the top of the window
                {0, -31791, true},      {0, -31792, false}};              // body top 25600 above, window from -6192
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x_pixels << " " << r.height);
        w8(o(), 30);
        w8(o() + 180, 0);
        w8(o() + 69, 0);
        w32(slot(0) + 4, static_cast<uint32_t>(r.x_pixels * 256));
        w32(slot(0) + 12, static_cast<uint32_t>(r.height));
        run(0x801B4070u);
        EXPECT_EQ(r8(o() + 180), r.touched ? 12u : 0u);
    }
}

// --- Linked objects -----------------------------------------------------------------------

TEST_F(ObjectStatesTest, OwnerLinkedObject) {
    fake_motion();
    fakes_.add(kAnimStart);
    const uint32_t owner = slot(3);
    w8(o() + 84, 3);
    w8(owner, 22);
    w32(owner + 4, 111);
    w32(owner + 8, 222);
    w32(owner + 12, 3000);
    w32(owner + 20, 0x01020304u);
    w32(owner + 52, 0x00050006u);
    w8(owner + 36, 0xFE);
    w32(owner + 148, 0xCAFEu);
    w16(owner + 200, 0x1111);
    w16(owner + 202, 0x2222);
    w8(owner + 206, 1);
    w8(o() + 212, 0xFF);  // -1: 512 below the owner
    w8(o() + 214, 2);
    w8(o() + 191, 9);
    w8(o() + 180, 1);
    w32(o() + 56, 10);
    w32(o() + 88, 20);
    run(0x801B4130u);
    EXPECT_EQ(fakes_.calls_to(kAnimStart).at(0).regs.s0, 9);
    EXPECT_EQ(r8(o() + 191), 0u);
    EXPECT_EQ(r32s(o() + 4), 111);
    EXPECT_EQ(r32s(o() + 8), 222);
    EXPECT_EQ(r32s(o() + 12), 3000 - 512);
    EXPECT_EQ(r16(o() + 126), 512u);
    EXPECT_EQ(fakes_.calls_to(kAnimScriptRun).at(0).regs.t4, 30);
    EXPECT_EQ(fakes_.calls_to(kAnimScriptRun).at(0).regs.t5, 10);
    EXPECT_EQ(fakes_.calls_to(kAnimScriptRun).at(0).regs.ra, static_cast<int32_t>(0x801B415Au + 8u));
    EXPECT_EQ(r32(o() + 20), 0x01020304u);
    EXPECT_EQ(r32(o() + 52), 0x00050006u);
    EXPECT_EQ(r8(o() + 36), 0xFEu);
    EXPECT_EQ(r32(o() + 148), 0xCAFEu);
    EXPECT_EQ(r16(o() + 202), 0x1111u);
    EXPECT_EQ(r16(o() + 200), 0x2222u);
    EXPECT_EQ(r8(o() + 85), 22u);
    EXPECT_FALSE(removed());
    // +212 = 0: own position kept.
    w8(o() + 212, 0);
    w32(o() + 4, 5);
    w32(o() + 8, 6);
    run(0x801B4130u);
    EXPECT_EQ(r32s(o() + 4), 5);
    EXPECT_EQ(r32s(o() + 8), 6);
    EXPECT_EQ(fakes_.count(kAnimStart), 1u);  // +191 was cleared: no animation started again
    // Owner's +206 = 0 removes it.
    w8(owner + 206, 0);
    run(0x801B4130u);
    EXPECT_TRUE(removed());
    // Either player's byte +144 at 40: removed before anything else.
    for (uint32_t a : {0x801D3350u, 0x801D3450u}) {
        w8(o(), 30);
        w32(o() + 32, 0x80400000u);
        w8(a, 40);
        fakes_.clear_calls();
        run(0x801B4130u);
        EXPECT_TRUE(removed());
        EXPECT_EQ(fakes_.count(kGravity), 0u);
        w8(a, 39);
    }
}

TEST_F(ObjectStatesTest, ClimbThenRemoval) {
    fakes_.add(kDrawOrderMove);
    w8(o() + 56, 0);
    for (int frame = 1; frame <= 31; ++frame) {
        run(0x801B4268u);
        ASSERT_FALSE(removed());
        EXPECT_EQ(fakes_.calls_to(kDrawOrderMove).back().regs.t8, frame);
    }
    run(0x801B4268u);
    EXPECT_TRUE(removed());
    EXPECT_EQ(fakes_.count(kDrawOrderMove), 31u);
}

TEST_F(ObjectStatesTest, CountdownFade) {
    fakes_.add(kDrawOrderMove);
    const uint32_t linked = slot(14);
    w32(o() + 192, linked);
    // Countdown 0, linked time scale 0: never fades; only bit 0x10 of the linked +44 ends it.
    w16(o() + 214, 0);
    w16(linked + 64, 0);
    w8(o() + 181, 10);
    for (int i = 0; i < 5; ++i) run(0x801B434Cu);
    EXPECT_FALSE(removed());
    EXPECT_EQ(r8(o() + 212), 0u);
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove).back().regs.t8, 1);
    w8(linked + 44, 0xEF);  // every other bit
    run(0x801B434Cu);
    ASSERT_FALSE(removed());  // a removed record would leave no linked object for the rest
    w8(linked + 44, 0x10);
    run(0x801B434Cu);
    EXPECT_TRUE(removed());
    // Negative countdown: the fade sum is compared before it wraps.
    w8(o(), 30);
    w32(o() + 192, linked);
    w16(o() + 214, 0);
    w16(linked + 64, 256);
    w8(o() + 212, 250);
    w8(o() + 181, 10);
    run(0x801B434Cu);
    EXPECT_TRUE(removed());
    EXPECT_EQ(r8(o() + 212), 0u);  // cleared with the record
    w8(o(), 30);
    w32(o() + 192, linked);
    w16(o() + 214, 0);
    w8(o() + 212, 117);
    w8(o() + 181, 10);
    run(0x801B434Cu);
    EXPECT_FALSE(removed());
    EXPECT_EQ(r8(o() + 212), 127u);
    EXPECT_EQ(r16(o() + 214), 0xFF00u);
    w8(o() + 181, 0);
    for (int i = 0; i < 5; ++i) run(0x801B434Cu);
    EXPECT_FALSE(removed());
    // 127 + 1 reaches 128: faded out.
    w8(o() + 181, 1);
    run(0x801B434Cu);
    EXPECT_TRUE(removed());
}

}  // namespace
}  // namespace fight_test
