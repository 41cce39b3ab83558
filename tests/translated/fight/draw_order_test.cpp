// The draw-order list: finding a slot's position and moving a slot while the others keep
// their order; positions outside the list leave it alone.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "anim_fixture.h"

namespace fight_test {
namespace {

class DrawOrderListTest : public AnimTest {
protected:
    std::vector<uint8_t> list() const { return bytes(kDrawOrderList, kDrawOrderSlots); }
    std::vector<uint8_t> scratch() const { return bytes(kDrawOrderScratch, kDrawOrderSlots); }
    void move(uint32_t slot_number, uint32_t position) {
        ctx_.gp = slot_number;
        ctx_.t8 = position;
        run(kDrawOrderMoveAt);
    }
};

std::vector<uint8_t> identity() {
    std::vector<uint8_t> v(40);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

TEST_F(DrawOrderListTest, MoveKeepsTheOtherSlotsInOrder) {
    struct Case {
        uint32_t slot, position;
        std::vector<uint8_t> head;  // the first positions of the expected list
        uint32_t tail_from;         // from here on the identity list continues unchanged
    };
    const Case cases[] = {
        {10, 1, {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {10, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10}, 12},
        {10, 5, {0, 1, 2, 3, 10, 4, 5, 6, 7, 8, 9}, 11},
        {39, 1, {39, 0, 1, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " to " << c.position);
        for (uint32_t p = 0; p < 40; ++p) w8(kDrawOrderList + p, p);
        move(c.slot, c.position);
        std::vector<uint8_t> want = c.head;
        if (c.slot == 39) {
            want = identity();
            want.insert(want.begin(), 39);
            want.pop_back();
        } else {
            for (uint32_t s = c.tail_from; s < 40; ++s) want.push_back(static_cast<uint8_t>(s));
        }
        EXPECT_EQ(list(), want);
        EXPECT_EQ(scratch(), want);
        EXPECT_EQ(ctx_.t1, static_cast<int32_t>(0x801D7450u));
        EXPECT_EQ(ctx_.t4, static_cast<int32_t>(0x801D7428u));
        // The copy's cursor ends at the list's end with the last word copied, the position
        // counter one past position 40.
        EXPECT_EQ(ctx_.t0, static_cast<int32_t>(0x801D7428u));
        EXPECT_EQ(static_cast<uint32_t>(ctx_.t2),
                  uint32_t{want[36]} << 24 | uint32_t{want[37]} << 16 | uint32_t{want[38]} << 8 | want[39]);
        EXPECT_EQ(ctx_.t8, 41);
    }
}

TEST_F(DrawOrderListTest, MoveToTheLastPositionAndBackToAShuffledListFollowsAModel) {
    // A model of the contract: take the slot out, put it in at the position.
    std::vector<uint8_t> model = identity();
    const uint32_t moves[][2] = {{10, 40}, {0, 17}, {39, 1}, {10, 3}, {25, 39}, {1, 1}, {17, 40}};
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << "slot " << m[0] << " to " << m[1]);
        model.erase(std::find(model.begin(), model.end(), m[0]));
        model.insert(model.begin() + (m[1] - 1), static_cast<uint8_t>(m[0]));
        move(m[0], m[1]);
        EXPECT_EQ(list(), model);
    }
}

TEST_F(DrawOrderListTest, MoveToTheHeldPositionWritesNothing) {
    for (uint32_t p = 0; p < 40; ++p) w8(kDrawOrderScratch + p, 0xEE);
    move(7, 8);
    EXPECT_EQ(list(), identity());
    EXPECT_EQ(scratch(), std::vector<uint8_t>(40, 0xEE));
}

TEST_F(DrawOrderListTest, PositionsOutsideTheListLeaveListAndScratchAlone) {
    for (uint32_t p = 0; p < 40; ++p) w8(kDrawOrderScratch + p, 0xEE);
    const uint32_t behind = r32(kDrawOrderScratch + 40);
    for (uint32_t position : {0u, 41u, 0xFFFFFFFFu}) {
        move(10, position);
        EXPECT_EQ(list(), identity());
        EXPECT_EQ(scratch(), std::vector<uint8_t>(40, 0xEE));
    }
    EXPECT_EQ(r32(kDrawOrderScratch + 40), behind);
}

TEST_F(DrawOrderListTest, AListThatIsNoPermutationIsBuiltAsWritten) {
    // Slot 5 twice, slot 6 missing: the cursor reads one byte past the list, which is the
    // scratch's first byte, already written.
    for (uint32_t p = 0; p < 40; ++p) w8(kDrawOrderList + p, p == 6 ? 5 : p);
    std::vector<uint8_t> memory(80);
    for (uint32_t i = 0; i < 40; ++i) memory[i] = static_cast<uint8_t>(r8(kDrawOrderList + i));
    // The same build over a model of the 80 bytes.
    uint32_t r = 0;
    for (uint32_t d = 1; d <= 40; ++d) {
        uint8_t v = 5;
        if (d != 2) {
            while (memory[r] == 5) ++r;
            v = memory[r++];
        }
        memory[40 + d - 1] = v;
    }
    move(5, 2);
    EXPECT_EQ(scratch(), std::vector<uint8_t>(memory.begin() + 40, memory.end()));
    EXPECT_EQ(list(), scratch());
    EXPECT_EQ(list()[39], list()[0]);  // the byte read past the list's end
}

TEST_F(DrawOrderListTest, ContainsComparesTheFirst38Positions) {
    struct Case {
        uint32_t slot, position, found_at;
    };
    const Case cases[] = {{0, 1, 0x801D7400u}, {5, 6, 0x801D7405u}, {37, 38, 0x801D7425u},
                          {38, 39, 0x801D7426u}, {39, 39, 0x801D7426u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ctx_.s0 = c.slot;
        ctx_.at = 1234;
        run(kDrawOrderContains);
        EXPECT_EQ(ctx_.t8, c.position);
        EXPECT_EQ(ctx_.t0, static_cast<int32_t>(c.found_at));
        EXPECT_EQ(ctx_.a3, c.position < 39 ? c.slot : 37u);  // the last byte read
        EXPECT_EQ(ctx_.at, c.position == 1 ? 1234 : 39);
    }
    EXPECT_EQ(list(), identity());
}

}  // namespace
}  // namespace fight_test
