// The opponent row of a computer side: its gate, the slide-in with its hurry, the spread once
// both sides have confirmed, and the commands with the dimmed earlier positions.
#include <gtest/gtest.h>

#include <bit>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/selection.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::frontend::selection;

// Draws one position of the opponent row per call on emulated memory and checks the returned
// value, the translation handed to a fake, the display list words and the scroll state. SetUp
// makes a state in which the row draws: a control mode of 2, one side locked and ladder position
// 3. draw() then stores the position in the element record and runs opponent_row_draw. The scroll,
// the change stamp and the list pointer live in emulated memory and carry over between draws, so
// the order of calls within a test matters to the expected numbers.
int32_t rd16s(const uint8_t* rd, uint32_t a) { return dedara::lh(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80100000u;
constexpr uint32_t kElementRecord = 0x80102000u;
constexpr uint32_t kMatrices = 0x80103000u;
constexpr uint32_t kTranslate = 0x800337C8u;

class OpponentRowTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes_.add(kTranslate);
        wr32(rdram_, kListWord, kDisplayListArea);
        wr8(rdram_, kControlMode, 2);
        wr8(rdram_, kLockMask, 1);
        wr8(rdram_, settings::kLadderPosition, 3);
        // The order runs backwards, so a position and its character differ except at 5, and each
        // character's record holds a pointer ending in its own number. Position 1 thus leads to
        // character 9 and 0x80200009, which tells a lookup through the order from one by position.
        for (uint32_t k = 0; k < 11; ++k) wr8(rdram_, settings::kLadderOrder + k, 10 - k);
        for (uint32_t n = 0; n < 11; ++n) wr32(rdram_, kCharacterRecord + kCharacterRecordSize * n + 0x0C, 0x80200000u + n);
    }
    // Returns v0 as the routine left it: 0 when the gate is shut, 1 when the position was drawn.
    int64_t draw(int32_t i) {
        wr32(rdram_, kElementRecord + 12, static_cast<uint32_t>(i));
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kElementRecord).arg(2, kMatrices).arg(3, 1);
        b->v0 = 0x77;  // a result left over from before shows if none is given
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        opponent_row_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return b->v0;
    }
    // The y offset travels as float bits in integer register a2. At least one translation must
    // have been recorded, since back() on an empty list is undefined.
    float last_y() const { return std::bit_cast<float>(static_cast<uint32_t>(fakes_.calls_to(kTranslate).back().a2)); }
    testkit::Fakes fakes_;
};

TEST_F(OpponentRowTest, DrawsNothingWhenGated) {
    struct Row {
        uint32_t cpu, lock, selector;
    };
    // Each row breaks one condition and keeps the other two good, so a gate that ignored any of
    // them would draw here.
    for (const Row& r : {Row{0, 1, 0}, Row{2, 0, 0}, Row{2, 1, 6}}) {
        wr8(rdram_, kControlMode, r.cpu);
        wr8(rdram_, kLockMask, r.lock);
        wr8(rdram_, kSelector, r.selector);
        EXPECT_EQ(draw(0), 0);
        EXPECT_EQ(rd32(rdram_, kListWord), kDisplayListArea);
        EXPECT_EQ(fakes_.count(kTranslate), 0u);
    }
    // The selector either side of 6 draws.
    wr8(rdram_, kControlMode, 2);
    wr8(rdram_, kLockMask, 1);
    for (uint32_t selector : {5u, 7u}) {
        wr8(rdram_, kSelector, selector);
        EXPECT_EQ(draw(0), 1) << selector;
    }
}

TEST_F(OpponentRowTest, SlideIn) {
    wr16(rdram_, kSeriesRowScroll, 5);
    wr32(rdram_, kPanelClock, 30);
    EXPECT_EQ(draw(4), 1);
    // Height is 70 per position away from the current stage, less the scroll: position 4 is one
    // past stage 3, giving 70 - 5.
    EXPECT_EQ(last_y(), 70.0f - 5.0f);
    EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), 5) << "only position 0 moves the row";
    EXPECT_EQ(rd32(rdram_, kChangeStamp), 31u);
    EXPECT_EQ(draw(0), 1);
    EXPECT_EQ(last_y(), -210.0f - 5.0f);
    // Position 0 is drawn with the old scroll of 5 and only afterwards steps it by 8, to -3.
    EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), -3);
    draw(0);
    EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), -3) << "stays below 0";
    wr16(rdram_, kSeriesRowScroll, 0);
    draw(0);
    EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), 0) << "a row at rest stays";
    wr16(rdram_, kSeriesRowScroll, 1);
    draw(0);
    // The test for a positive scroll comes before the step and nothing clamps the result, so 1
    // passes zero and ends at -7.
    EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), -7);
    wr16(rdram_, kSeriesRowScroll, 100);
    wr8(rdram_, kHurry, 1);
    draw(0);
    // With the hurry flag set the step is 17 in place of 8.
    EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), 83);
}

TEST_F(OpponentRowTest, SpreadAroundTheStage) {
    wr8(rdram_, kLockMask, 3);
    wr16(rdram_, kSeriesRowScroll, 10);
    wr32(rdram_, kPanelClock, 30);
    wr32(rdram_, kChangeStamp, 7);
    // With both sides locked, any position moves the scroll, by 3, and does so before it is used:
    // 10 becomes 13 here, then 16 and 19 in the next two draws. Positions after the stage add it,
    // the others subtract it, which opens the row outwards.
    draw(5);
    EXPECT_EQ(rd32(rdram_, kChangeStamp), 7u) << "the spread leaves the change stamp";
    const auto t = fakes_.calls_to(kTranslate).back();
    EXPECT_EQ(static_cast<uint32_t>(t.a0), kMatrices);
    EXPECT_EQ(t.a1, 0);
    EXPECT_EQ(t.a3, 0);
    EXPECT_EQ(last_y(), 140.0f + 13.0f);
    draw(3);  // the current stage moves with the earlier positions
    EXPECT_EQ(last_y(), 0.0f - 16.0f);
    draw(1);
    EXPECT_EQ(last_y(), -140.0f - 19.0f);
    EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), 19);
    // Both sides locked is 3 exactly: 2 slides in as one side does.
    wr8(rdram_, kLockMask, 2);
    draw(5);
    EXPECT_EQ(last_y(), 140.0f - 19.0f);
    EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), 19);
    EXPECT_EQ(rd32(rdram_, kChangeStamp), 31u);
}

TEST_F(OpponentRowTest, Commands) {
    draw(1);  // before the stage: dimmed
    // Eight words make four two-word commands. The pair 0xFA000000 and 0x373737FF is the dimming
    // colour, and 0x80200009 is the pointer from character 9's record.
    const uint32_t expected[] = {0x06000000u, 0x801F2E00u, 0xFA000000u, 0x373737FFu,
                                 0xFD100000u, 0x80200009u, 0x03800010u, 0x80290B50u};
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(rd32(rdram_, kDisplayListArea + 4 * k), expected[k]) << k;
    // The first draw moved the list pointer on; putting it back makes the next draw's words start
    // at offset 0 again.
    wr32(rdram_, kListWord, kDisplayListArea);
    draw(3);  // from the stage on: no primitive colour
    // Without the colour pair the list grows by 24 bytes, not 32, and the pair starting 0xFD100000
    // moves up from offset 16 to 8. Position 3 leads to character 7.
    EXPECT_EQ(rd32(rdram_, kListWord), kDisplayListArea + 24);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 8), 0xFD100000u);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 12), 0x80200007u);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kTranslate).back().a0), kMatrices);
}

}  // namespace
