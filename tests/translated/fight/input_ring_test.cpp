// Player 1's input row: recording codes, the idle pause and the scroll decay, drawing the
// row through the real screen-item list, and marking the entries of a matched move.
#include "fight_fixture.h"

#include "translated/mainloop/mainloop_ram.h"

namespace fight_test {
namespace {

constexpr uint32_t kInputRingMask = 0x801C375Cu;
constexpr uint32_t kHighlight = 0x801C3788u;
constexpr uint32_t kRecord = 0x801C3910u;
constexpr uint32_t kDraw = 0x801C3AD4u;
constexpr uint32_t kWidth = 8;
constexpr uint32_t kSymbols = 0x80300000u;  // made-up string addresses: one per code
constexpr uint32_t kStepData = 0x80300400u;
constexpr uint32_t kCommand = 0x80300500u;
using bmk::translated::mainloop::kScreenItemCount;
using bmk::translated::mainloop::kScreenItemList;

class InputRingTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        // The tables abut as in the overlay: 16 symbol words, then widths, whose last 16
        // bytes are the direction codes.
        for (uint32_t c = 0; c < 16; ++c) w32(kRingCodeSymbols + 4 * c, kSymbols + 16 * c);
        for (uint32_t c = 0; c < 48; ++c) w8(kRingCodeWidths + c, kWidth);
        for (uint32_t d = 0; d < 16; ++d) w8(kRingDirectionCodes + d, d == 0 ? 0 : d % 9 + 1);
        w16(kInputRingScroll, 0x1000);
    }
    // One frame of the recorder with player 1 holding `held` (direction bits 6-9 and
    // attack bits) and `events` as the frame's attack byte.
    void record(uint32_t held, uint32_t events = 0) {
        w16(kPadBits, held);
        w16(ext(0) + kExtHeldButtons, held);
        w8(ext(0) + kExtInputEvents, events);
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.a0 = static_cast<int32_t>(kInputRing);
        ctx_.a1 = static_cast<int32_t>(kPadBits);
        run(kRecord);
    }
    std::vector<uint32_t> ring_codes() const {  // oldest first, up to the write index
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < r8(kInputRing); ++i) out.push_back(r8(kInputRingEntries + i));
        return out;
    }
    void plant_ring(const std::vector<uint32_t>& codes) {
        for (uint32_t i = 0; i < codes.size(); ++i) w8(kInputRingEntries + i, codes[i]);
        w8(kInputRing, codes.size());
    }
    uint32_t direction_code(uint32_t d) const { return r8(kRingDirectionCodes + d); }
};

TEST_F(InputRingTest, HeldDirectionAppendsOnceAndAgainAfterRelease) {
    record(0x40);
    record(0x40);
    record(0x40);
    record(0);
    record(0x40);
    record(0x80);
    const uint32_t up = direction_code(1), down = direction_code(2);
    EXPECT_EQ(ring_codes(), (std::vector<uint32_t>{up, up, down}));
    EXPECT_EQ(r8(ext(0) + kExtLastDirection), down);
    EXPECT_EQ(r16(kInputRingScroll), 0x1000u + 3 * (kWidth << 7));
}

TEST_F(InputRingTest, OneButtonCodePerFrameLowestFirstWithTheFlag) {
    record(0x06, 0x06);        // buttons 1 and 2: only button 1 (code 11)
    record(0x20, 0x80 | 0x20); // button 5 with the flag
    EXPECT_EQ(ring_codes(), (std::vector<uint32_t>{11, 0x80 | 15}));
    // At the last entry a direction and a button in one frame wrap: the button lands in
    // entry 0, never in the bytes after the ring.
    w8(kInputRing, 63);
    w8(ext(0) + kExtLastDirection, 0);
    record(0x41, 0x01);
    EXPECT_EQ(r8(kInputRingEntries + 63), direction_code(1));
    EXPECT_EQ(r8(kInputRingEntries), 10u);
    EXPECT_EQ(r8(kInputRingEntries + 64), 0u);
    EXPECT_EQ(r8(kInputRing), 1u);
}

TEST_F(InputRingTest, PressAfterSixtyIdleFramesClearsTheRing) {
    for (const uint32_t idle : {59u, 60u}) {
        plant_ring({3, 4, 5, 11});
        w8(kInputRingSaved, 0x82);
        w16(kInputRingScroll, 0x3000);
        w8(ext(0) + kExtIdleFrames, 0);
        w8(ext(0) + kExtLastDirection, 0);
        for (uint32_t i = 0; i < idle; ++i) record(0);
        EXPECT_EQ(r8(ext(0) + kExtIdleFrames), idle);
        record(0x40);
        EXPECT_EQ(r8(ext(0) + kExtIdleFrames), 0u);
        if (idle == 60) {
            EXPECT_EQ(ring_codes(), (std::vector<uint32_t>{direction_code(1)})) << "cleared, then this frame recorded";
            EXPECT_EQ(r8(kInputRingEntries + 3), 0u);
            EXPECT_EQ(r8(kInputRingSaved), 0u);
            EXPECT_EQ(r16(kInputRingScroll), 0x1000u + (kWidth << 7));
        } else {
            EXPECT_EQ(ring_codes(), (std::vector<uint32_t>{3, 4, 5, 11, direction_code(1)}));
        }
    }
}

TEST_F(InputRingTest, JudgedLessonStepOrMessageKeepsTheIdleCountAtZero) {
    struct Case { uint32_t kind, result, clock; bool counts; };
    for (const Case c : {Case{1, 1, 0, false}, Case{0, 0, 1, false}, Case{1, 0, 0, true}, Case{0, 1, 0, true}}) {
        w8(kLessonKind, c.kind);
        w8(kLessonResult, c.result);
        w8(kLessonMsgClock, c.clock);
        w8(ext(0) + kExtIdleFrames, 100);
        plant_ring({3, 4});
        record(0x40);
        EXPECT_EQ(r8(ext(0) + kExtIdleFrames), 0u);
        EXPECT_EQ(r8(kInputRingEntries), c.counts ? direction_code(1) : 3u) << c.kind << c.result << c.clock;
        w8(ext(0) + kExtLastDirection, 0);
    }
}

TEST_F(InputRingTest, BusyFighterStopsTheIdleCount) {
    w8(slot(0) + kObjMoveByte, 2);
    w8(ext(0) + kExtIdleFrames, 100);
    plant_ring({3, 4});
    record(0);
    EXPECT_EQ(r8(ext(0) + kExtIdleFrames), 100u);
    record(0x40);
    EXPECT_EQ(r8(kInputRingEntries), 3u) << "no pause clearing";
    // A busy fighter's press still resets a count below 61, and leaves 61 and above.
    for (auto [idle, after] : {std::pair{60u, 0u}, {61u, 61u}}) {
        w8(ext(0) + kExtIdleFrames, idle);
        record(0x40);
        EXPECT_EQ(r8(ext(0) + kExtIdleFrames), after) << idle;
    }
    // A free fighter's count stops at 200.
    w8(slot(0) + kObjMoveByte, 0);
    w8(ext(0) + kExtIdleFrames, 199);
    record(0);
    EXPECT_EQ(r8(ext(0) + kExtIdleFrames), 200u);
    record(0);
    EXPECT_EQ(r8(ext(0) + kExtIdleFrames), 200u);
}

TEST_F(InputRingTest, ScrollDecaysTowardItsRest) {
    struct Case { uint32_t from, to; };
    for (const Case c : {Case{0x8C00 + 0x2000, 0x8C00 + 0x1000}, Case{0x8C00 + 3, 0x8C00 + 3},
                         Case{0x8C00 + 0x1000, 0x8C00 + 0xC00}, Case{0x4000, 0x4000}}) {
        w16(kInputRingScroll, c.from);
        record(0);
        EXPECT_EQ(r16(kInputRingScroll), c.to) << std::hex << c.from;
    }
}

TEST_F(InputRingTest, RowDrawsNewestRightmostThroughTheScreenItemList) {
    w8(kFightState, 3);
    w32(kScreenItemCount, 0);
    plant_ring({0x80 | 11, 0, 0x40 | 3, 12});
    w16(kInputRingScroll, 0x1000);  // right end at 32 pixels: three symbols of 8 fit, the fourth does not
    run(kDraw);
    ASSERT_EQ(r32(kScreenItemCount), 2u);
    struct Item { uint32_t x, y, text, style; };
    auto item = [&](uint32_t i) {
        const uint32_t a = kScreenItemList + 16 * i;
        return Item{r32(a), r32(a + 4), r32(a + 8), r32(a + 12)};
    };
    EXPECT_EQ(item(0).x, 24u);
    EXPECT_EQ(item(0).text, kSymbols + 16 * 12);
    EXPECT_EQ(item(0).style, 0u);
    EXPECT_EQ(item(1).x, 16u);
    EXPECT_EQ(item(1).y, 212u);
    EXPECT_EQ(item(1).style, 32u) << "marked";
    // The empty entry took its width; the flagged one would sit at x 0 and is past the edge.
    w16(kInputRingScroll, 0x1400);
    w32(kScreenItemCount, 0);
    run(kDraw);
    ASSERT_EQ(r32(kScreenItemCount), 3u);
    EXPECT_EQ(r32(kScreenItemList + 32), 8u);
    EXPECT_EQ(r32(kScreenItemList + 32 + 12), 16u) << "flagged";
    // The newest symbol's left side at exactly 1 pixel is drawn, just below it is not, and
    // a row whose first symbol already passes x 0 draws nothing.
    for (auto [scroll, count] : {std::pair{0x480u, 1u}, {0x47Fu, 0u}, {0x200u, 0u}}) {
        SCOPED_TRACE(scroll);
        w16(kInputRingScroll, scroll);
        w32(kScreenItemCount, 0);
        run(kDraw);
        EXPECT_EQ(r32(kScreenItemCount), count);
    }
    w16(kInputRingScroll, 0x1400);

    // The style of one entry alone: the mark wins over the flag.
    for (auto [entry, style] : {std::pair{3u, 0u}, {0x80u | 3, 16u}, {0x40u | 3, 32u}, {0xC0u | 3, 32u}}) {
        plant_ring({entry});
        w16(kInputRingScroll, 0x1000);
        w32(kScreenItemCount, 0);
        run(kDraw);
        ASSERT_EQ(r32(kScreenItemCount), 1u);
        EXPECT_EQ(r32(kScreenItemList + 12), style) << std::hex << entry;
    }
    plant_ring({0x80 | 11, 0, 0x40 | 3, 12});
    w16(kInputRingScroll, 0x1400);

    // Marked entries blink during the attempt banner.
    w8(kLessonMsgClock, 1);
    w8(kLessonMsg, 5);
    w32(kFightFrameCounter, 8);
    w32(kScreenItemCount, 0);
    run(kDraw);
    EXPECT_EQ(r32(kScreenItemCount), 2u);
}

TEST_F(InputRingTest, RowIsHiddenOutsideItsModes) {
    plant_ring({11, 12});
    struct Case { uint32_t state, demo, full, msg; };
    for (const Case c : {Case{0, 0, 0, 0}, Case{4, 1, 0, 0}, Case{3, 0, 1, 0}, Case{4, 0, 0, 100}}) {
        w8(kFightState, c.state);
        w8(kLessonDemo, c.demo);
        w8(kMoveListFullView, c.full);
        w8(kLessonMsg, c.msg);
        w32(kScreenItemCount, 0);
        run(kDraw);
        EXPECT_EQ(r32(kScreenItemCount), 0u) << c.state << c.demo << c.full << c.msg;
    }
    w8(kFightState, 4);
    w8(kLessonDemo, 0);
    w8(kMoveListFullView, 0);
    w8(kLessonMsg, 0);
    run(kDraw);
    EXPECT_EQ(r32(kScreenItemCount), 2u);
}

TEST_F(InputRingTest, RowWithoutWidthsStopsWithAClearMessage) {
    w8(kFightState, 3);
    plant_ring({11});
    for (uint32_t c = 0; c < 48; ++c) w8(kRingCodeWidths + c, 0);
    EXPECT_DEATH(run(kDraw), "input_ring_draw: the row's left edge not reached within 512 steps");
}

class HighlightTest : public InputRingTest {
protected:
    void SetUp() override {
        InputRingTest::SetUp();
        w32(kLessonStepData, kStepData);
        w8(kLessonMatchIndex, 1);
        w8(kStepData, 0x02);  // move line: command string entry 2
    }
    void command(uint32_t entry) { w32(kMoveCommandStrings + 8, entry); }
    void command_string(const std::vector<uint32_t>& bytes) {
        w8(kCommand, 0xEE);  // never read
        for (uint32_t i = 0; i < bytes.size(); ++i) w8(kCommand + 1 + i, bytes[i]);
        w8(kCommand + 1 + bytes.size(), 0);
        command(kCommand);
    }
    std::vector<uint32_t> marked() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 64; ++i)
            if (r8(kInputRingEntries + i) & 0x40) out.push_back(i);
        return out;
    }
};

TEST_F(HighlightTest, NoButtonWithinTheBudgetMarksNothing) {
    plant_ring({11});
    w8(kInputRing, 50);  // 49 entries lie between the start and the button
    w8(kInputRingSaved, 0x05);  // bit 7 clear: the walk starts at the write index
    command(1);
    run(kHighlight);
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(r8(kInputRingSaved), 0u);
    w8(kInputRing, 49);  // 48 between: the button is found, and entry 1 names the saved entry 0
    run(kHighlight);
    EXPECT_EQ(marked(), (std::vector<uint32_t>{0}));
}

TEST_F(HighlightTest, TableEntriesZeroAndOne) {
    plant_ring({3, 4, 5, 11, 2});
    w8(kInputRingSaved, 0x80 | 4);  // bit 7: start at entry 4, the saved entry is 4
    command(0);
    run(kHighlight);
    EXPECT_EQ(marked(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(r8(kInputRingSaved), 0u);

    plant_ring({3, 4, 5, 11, 2});
    w8(kInputRingSaved, 0x80 | 4);
    command(1);
    run(kHighlight);
    EXPECT_EQ(marked(), (std::vector<uint32_t>{3, 4}));
}

TEST_F(HighlightTest, DirectionsLandOnTheOldestOfARun) {
    // codes 2 then 3; 0x90 is skipped. The search for the string's end starts at its second
    // byte, so a zero there ends nothing.
    const std::vector<std::vector<uint32_t>> strings = {{0x81, 0x90, 0x82}, {0x00, 0x81, 0x90, 0x82}};
    for (const auto& string : strings) {
        plant_ring({7, 2, 2, 3, 3, 11});
        w8(kInputRingSaved, 0);
        command_string(string);
        run(kHighlight);
        EXPECT_EQ(marked(), (std::vector<uint32_t>{2, 3, 5})) << string.size() << " bytes";
    }
}

TEST_F(HighlightTest, MirroredCodesComeFromTheirTable) {
    plant_ring({7, 6, 6, 11});
    w8(kMirroredCommandCodes + 0x81, 6);
    w8(ext(0) + kExtMirrorCodes, 0x80);
    command_string({0x81});
    run(kHighlight);
    EXPECT_EQ(marked(), (std::vector<uint32_t>{1, 3}));
}

TEST_F(HighlightTest, MaskKeepsCodesAndDropsMarks) {
    plant_ring({0x80 | 0x40 | 11, 0x40 | 3, 12});
    w8(kInputRingEntries + 64, 0xFF);
    ctx_.t5 = 0xBF;
    run(kInputRingMask);
    EXPECT_EQ(r8(kInputRingEntries), 0x80u | 11);
    EXPECT_EQ(r8(kInputRingEntries + 1), 3u);
    EXPECT_EQ(r8(kInputRingEntries + 2), 12u);
    EXPECT_EQ(r8(kInputRingEntries + 64), 0xBFu) << "the four bytes after the ring too";
    ctx_.t5 = 0;
    run(kInputRingMask);
    EXPECT_EQ(r8(kInputRingEntries), 0u);
    EXPECT_EQ(r8(kInputRingEntries + 67), 0u);
}

TEST_F(HighlightTest, CommandStringWithoutItsZeroStopsWithAClearMessage) {
    plant_ring({2, 11});
    for (uint32_t i = 0; i < 600; ++i) w8(kCommand + i, 0x81);
    command(kCommand);
    EXPECT_DEATH(run(kHighlight), "no zero byte ends the command string");
}

}  // namespace
}  // namespace fight_test
