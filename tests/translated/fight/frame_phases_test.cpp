// Falling particles and the fighters' places in the drawing order.
#include <gtest/gtest.h>

#include "fight_fixture.h"
#include "testkit/ram_model.h"

namespace fight_test {
namespace {

constexpr uint32_t kRandomValue = 0x12345678u;

class FallingParticlesTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(callee::kGameRandom, [](uint8_t*, DedaraContext* ctx) {
            ctx->a2 = static_cast<int32_t>(kRandomValue);
            ctx->a3 = 1;
            ctx->t0 = 2;
        });
    }
    uint32_t record(uint32_t i) const { return kFallingParticle + 12 * i; }
    void update(uint32_t frame_counter) {
        w32(kFightFrameCounter, frame_counter);
        run(0x801C22B0u);
    }
};

TEST_F(FallingParticlesTest, CountOverTheCycle) {
    struct Case {
        uint32_t counter, stage, count;
    };
    const Case cases[] = {
        {120, 13, 1},  {120, 2, 1},    {0, 13, 0},    {119, 14, 0},  {1144, 13, 0}, {2167, 13, 0},
        {318, 13, 199}, {319, 14, 200}, {944, 13, 200}, {319, 2, 101}, {318, 2, 100},
        {120 + 1023, 13, 1}, {120 + 512, 13, 200}, {0x10000 + 120, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " stage " << c.stage);
        w8(kStageByte, c.stage);
        w8(kFallingParticleCount, 77);
        update(c.counter);
        EXPECT_EQ(r8(kFallingParticleCount), c.count);
    }
}

TEST_F(FallingParticlesTest, NewRecordsPerArenaKind) {
    struct Case {
        uint32_t counter, stage, step;
    };
    // k = (r AND spread) + base; step = k x 0x20001 - sub.
    const Case cases[] = {
        {318, 13, ((kRandomValue & 511u) + 448u) * 0x20001u - 168u},
        {319, 14, ((kRandomValue & 511u) + 576u) * 0x20001u - 168u},
        {319, 2, ((kRandomValue & 255u) + 192u) * 0x20001u - 256u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        w32(record(0), 0);
        w8(kStageByte, c.stage);
        update(c.counter);
        EXPECT_EQ(r32(record(0)), kRandomValue & 0xFF00u);
        EXPECT_EQ(r32(record(0) + 4), c.step);
    }
}

TEST_F(FallingParticlesTest, MovesRenewsAndFreezes) {
    w8(kStageByte, 13);
    w32(kParticleShift, static_cast<uint32_t>(-8));  // shift = -8 x 160 >> 8 = -5
    w32(record(0), 0x10000000u);
    w32(record(0) + 4, 0x00100003u);
    w32(record(1), 0xEA000000u);  // row 234: the step takes it to 235
    w32(record(1) + 4, 0x01000000u);
    w32(record(1) + 8, 0xDEADBEEFu);
    w32(record(2), 0x20000000u);  // beyond the count: kept
    // The loop's state lives in the routine's own 40-byte frame, below sp: the caller's
    // frame above stays as it was.
    const testkit::RamModel above = testkit::caller_frame(rdram_, kStack, 0, 0x100);
    update(121);  // phase 1: two records
    EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    EXPECT_EQ(r8(kFallingParticleCount), 2u);
    EXPECT_EQ(r32(record(0)), 0x10000000u + 0x00100003u + 5u);
    EXPECT_EQ(r32(record(1)), kRandomValue & 0xFF00u);
    EXPECT_EQ(r32(record(1) + 8), 0xDEADBEEFu);
    EXPECT_EQ(r32(record(2)), 0x20000000u);
    EXPECT_EQ(fakes_.count(callee::kGameRandom), 1u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));

    // The move list's full view freezes them with the last count.
    w8(kMoveListFullView, 1);
    update(500);
    EXPECT_EQ(r8(kFallingParticleCount), 2u);
    EXPECT_EQ(r32(record(0)), 0x10000000u + 0x00100003u + 5u);
    // The stop byte empties the count.
    w8(kMoveListFullView, 0);
    w8(kParticleStop, 1);
    update(500);
    EXPECT_EQ(r8(kFallingParticleCount), 0u);
}

class DrawOrderTest : public FightTest {
protected:
    void sort(const std::vector<uint8_t>& list, int32_t depth1, int32_t depth2) {
        for (uint32_t p = 0; p < 40; ++p) w8(kDrawOrderList + p, p < list.size() ? list[p] : 2 + p);
        w32(slot(0) + kObjDepth, static_cast<uint32_t>(depth1));
        w32(slot(1) + kObjDepth, static_cast<uint32_t>(depth2));
        run(0x801C240Cu);
    }
    uint32_t at(uint32_t p) const { return r8(kDrawOrderList + p); }
};

TEST_F(DrawOrderTest, DepthsDecideTheFront) {
    // Depths 1000 and 1020 are too close: the order stays.
    sort({1, 0, 5}, 1000, 1020);
    EXPECT_EQ(at(0), 1u);
    EXPECT_EQ(at(1), 0u);
    EXPECT_EQ(r8(kDrawOrderSwapFlag), 0u);
    // 1000 and 1100: the fighter at 1100 (player 2) goes in front (position 0 first).
    sort({0, 1, 5}, 1000, 1100);
    EXPECT_EQ(at(0), 1u);
    EXPECT_EQ(at(1), 0u);
    EXPECT_EQ(r8(kDrawOrderSwapFlag), 1u);
    sort({1, 0, 5}, 1000, 1100);
    EXPECT_EQ(at(0), 1u);
    EXPECT_EQ(r8(kDrawOrderSwapFlag), 0u);
    // Player 1's depth larger: it goes in front.
    sort({5, 1, 0}, 3000, 100);
    EXPECT_EQ(at(1), 0u);
    EXPECT_EQ(at(2), 1u);
    // Negative depths: the logical shift of their sum makes the margin huge, so the order stays.
    sort({5, 1, 0}, -100, -3000);
    EXPECT_EQ(at(1), 1u);
    EXPECT_EQ(at(2), 0u);
}

TEST_F(DrawOrderTest, FightersAreBroughtIntoTheFirstSeventeen) {
    std::vector<uint8_t> list(40);
    for (uint32_t p = 0; p < 40; ++p) list[p] = static_cast<uint8_t>(2 + p);
    list[30] = 0;
    list[20] = 1;
    sort(list, 1000, 1020);
    EXPECT_EQ(at(15), 0u);   // from 30
    EXPECT_EQ(at(30), 17u);  // the object that was at 15
    EXPECT_EQ(at(14), 1u);   // from 20: 15 holds a fighter by then
    EXPECT_EQ(at(20), 16u);
    // The list's last position counts, and 17 is the first position that is moved; 16 stays.
    struct Row { uint32_t far, near; uint32_t near_to, near_from_object; };
    for (const Row r : {Row{39, 17, 14, 16}, Row{39, 16, 16, 0}}) {
        for (uint32_t p = 0; p < 40; ++p) list[p] = static_cast<uint8_t>(2 + p);
        list[r.far] = 0;
        list[r.near] = 1;
        sort(list, 1000, 1020);
        EXPECT_EQ(at(15), 0u) << r.near;
        EXPECT_EQ(at(r.far), 17u) << r.near;
        EXPECT_EQ(at(r.near_to), 1u) << r.near;
        if (r.near_to != r.near) {
            EXPECT_EQ(at(r.near), r.near_from_object) << r.near;
        }
    }
    // A fighter only at the last position still decides the swap flag.
    for (uint32_t p = 0; p < 40; ++p) list[p] = static_cast<uint8_t>(2 + p);
    list[39] = 1;
    sort(list, 3000, 100);
    EXPECT_EQ(r8(kDrawOrderSwapFlag), 1u);
    EXPECT_EQ(at(15), 0u);  // brought to 15, then swapped like any fighter in the first seventeen
    EXPECT_EQ(at(39), 17u);
    // No fighter in the list: nothing moves.
    for (uint32_t p = 0; p < 40; ++p) list[p] = static_cast<uint8_t>(2 + p);
    sort(list, 1000, 5000);
    for (uint32_t p = 0; p < 40; ++p) EXPECT_EQ(at(p), 2u + p);
    EXPECT_EQ(r8(kDrawOrderSwapFlag), 0u);
}

}  // namespace
}  // namespace fight_test
