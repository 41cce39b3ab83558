// The grid-slot position of three columns and the two sides' choice labels.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/selection.h"
#include "translated/frontend/text.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::frontend::selection;

// Checks two layout routines by their numbers: the position of a slot in a three-column grid, and
// the text calls that label the sides' button choices. The grid tests pass three output addresses
// and read back the floats stored there. The label tests replace the text routine with a fake that
// records every argument, and its return value decides where the next text's matrices go. Expected
// texts are table entries filled with recognisable numbers, so a wrong index or table shows at
// once.
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
float bitsf(uint32_t u) { return std::bit_cast<float>(u); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kOut = 0x80104000u;  // x, y, z
constexpr uint32_t kListWord = 0x80100000u;
constexpr uint32_t kMatrices = 0x80103000u;

class GridSlotTest : public testkit::RdramTest {
protected:
    // The count travels as the fifth argument, in the low half of its stack word; stack_high fills
    // the other half to show that it is ignored.
    void place(uint32_t n, uint32_t count, uint32_t stack_high = 0) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, n).arg(1, kOut).arg(2, kOut + 4).arg(3, kOut + 8).arg(4, stack_high << 16 | count);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        func_801B772C(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
};

TEST_F(GridSlotTest, ColumnsRowsAndShortLastRows) {
    struct Row {
        uint32_t n, count;
        float x, y;
    };
    // With k = n - 1, the row is k / 3 and a full row has x = 180, 108, 36. A short last row of m
    // slots uses (count - k) * 220 / (m + 1): slot 4 of 5 gives 2 * 220 / 3 = 146. Then y is 100
    // minus row times pitch, where the pitch is 220 / rows up to nine slots and 73 from ten on.
    // Slot 10 of 10 is in row 3, so y = 100 - 219 = -119. All divisions drop the fraction.
    for (const Row& r : {Row{1, 3, 180, 100}, Row{2, 3, 108, 100}, Row{3, 3, 36, 100},  // one full row
                         Row{4, 4, 110, -10},                                           // one slot in the last row
                         Row{4, 5, 146, -10}, Row{5, 5, 73, -10},                       // two slots in it
                         Row{3, 6, 36, 100}, Row{6, 9, 36, 27},                         // 220 / 3 rows = 73
                         Row{10, 10, 110, -119}, Row{9, 11, 36, -46},                   // fixed pitch from 10 on
                         Row{0x105, 5, 73, -10}}) {                                    // only the low byte counts
        SCOPED_TRACE(testing::Message() << "n " << r.n << " of " << r.count);
        place(r.n, r.count, 0xABCD);  // the stack word's upper half is not part of the count
        EXPECT_EQ(rdf(rdram_, kOut), r.x);
        EXPECT_EQ(rdf(rdram_, kOut + 4), r.y);
        EXPECT_EQ(rdf(rdram_, kOut + 8), -100.0f);
    }
}

TEST_F(GridSlotTest, SlotZeroIsSlot256) {
    // k = 255, row 85; N - k is negative, so x takes the last-row form (N - k) * 220 / (r + 1).
    place(0, 3);
    EXPECT_EQ(rdf(rdram_, kOut), static_cast<float>((3 - 255) * 220));
    // Three slots make one row, so the pitch is the whole 220 and y is -18600. With twelve slots
    // below, the fixed pitch of 73 gives -6105.
    EXPECT_EQ(rdf(rdram_, kOut + 4), static_cast<float>(100 - 220 * 85));
    place(0, 12);
    EXPECT_EQ(rdf(rdram_, kOut + 4), static_cast<float>(100 - 73 * 85));
}

// One recorded text call. The scale is stored beside the position here, though the call passes it
// last, after the four colour parts.
struct Line {
    uint32_t slot, text;
    float x, y, z, scale;
    uint32_t r, g, b, a;
};

class ChoiceLabelTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // The arguments have to be read while the call is running, since its stack area is free
        // for reuse afterwards. The list, slot, text and x come in registers, x as raw float bits;
        // the rest follow on the stack from sp + 0x10. Returning 3 tells the caller that three
        // matrices were used, so the next text starts 3 * 64 bytes on.
        fakes_.add(kFeDrawText, [this](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            lines_.push_back({static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                              bitsf(static_cast<uint32_t>(ctx->a3)), bitsf(rd32(rd, sp + 0x10)),
                              bitsf(rd32(rd, sp + 0x14)), bitsf(rd32(rd, sp + 0x28)), rd32(rd, sp + 0x18),
                              rd32(rd, sp + 0x1C), rd32(rd, sp + 0x20), rd32(rd, sp + 0x24)});
            ctx->v0 = 3;  // a heading of two glyphs and its set-up
        });
        // The other side's twelve names end where the first confirmer's table begins.
        for (uint32_t j = 0; j < 12; ++j) wr32(rdram_, 0x801F34C0u + 4 * j, 0x80410000u + j);
        // The tables touch: 0x801F34C0 + 4 * 12 is 0x801F34F0. The 0x8040 and 0x8041 prefixes tell
        // which table a text came from, and the low digits give the entry.
        for (uint32_t j = 0; j < 16; ++j) wr32(rdram_, 0x801F34F0u + 4 * j, 0x80400000u + j);
    }
    // Forgets the lines of the previous draw, so a test can draw several times, and returns the
    // number of matrices used: 3 for each text.
    int64_t draw() {
        lines_.clear();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kMatrices);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        menu_labels_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        return b->v0;
    }
    testkit::Fakes fakes_;
    std::vector<Line> lines_;
};

TEST_F(ChoiceLabelTest, BothChoicesHeadingsAndNames) {
    wr8(rdram_, kButtonChoice, 2);
    wr8(rdram_, kButtonChoice + 1, 4);
    // The brightness is 255 minus the fade, here 200. Headings leave red at 0 while names use the
    // value in all three parts; alpha stays 255.
    wr16(rdram_, kExitFade, 55);
    EXPECT_EQ(draw(), 12);
    ASSERT_EQ(lines_.size(), 4u);
    const uint32_t c = 200;
    const Line want[4] = {{kMatrices, 0x80292994u, 0, 170, -1600, 1, 0, c, c, 255},
                          {kMatrices + 3 * 64, 0x80400002u, 0, 130, -1600, 1, c, c, c, 255},
                          {kMatrices + 6 * 64, 0x8029299Cu, 0, 80, -1600, 1, 0, c, c, 255},
                          {kMatrices + 9 * 64, 0x80410004u, 0, 40, -1600, 1, c, c, c, 255}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines_[i].slot, want[i].slot);
        EXPECT_EQ(lines_[i].text, want[i].text);
        EXPECT_EQ(lines_[i].x, want[i].x);
        EXPECT_EQ(lines_[i].y, want[i].y);
        EXPECT_EQ(lines_[i].z, want[i].z);
        EXPECT_EQ(lines_[i].scale, want[i].scale);
        EXPECT_EQ(lines_[i].r, want[i].r);
        EXPECT_EQ(lines_[i].g, want[i].g);
        EXPECT_EQ(lines_[i].b, want[i].b);
        EXPECT_EQ(lines_[i].a, want[i].a);
    }
}

TEST_F(ChoiceLabelTest, BothThirdChoicesTakeEntryTwelve) {
    // Two choices of 3 are a special pair: both names move to entry 12 instead of entry 3. A 3 on
    // one side alone keeps its ordinary entry, which is why both one-sided cases follow.
    wr8(rdram_, kButtonChoice, 3);
    wr8(rdram_, kButtonChoice + 1, 3);
    draw();
    ASSERT_EQ(lines_.size(), 4u);
    EXPECT_EQ(lines_[1].text, 0x8040000Cu);
    EXPECT_EQ(lines_[3].text, 0x80400000u);  // entry 12 of the other table is the first word of the next
    wr8(rdram_, kButtonChoice + 1, 1);  // one 3 alone: each name by its own number
    draw();
    EXPECT_EQ(lines_[1].text, 0x80400003u);
    EXPECT_EQ(lines_[3].text, 0x80410001u);
    wr8(rdram_, kButtonChoice, 1);  // and the other side's 3 alone
    wr8(rdram_, kButtonChoice + 1, 3);
    draw();
    ASSERT_EQ(lines_.size(), 4u);
    EXPECT_EQ(lines_[1].text, 0x80400001u);
    EXPECT_EQ(lines_[3].text, 0x80410003u);
}

TEST_F(ChoiceLabelTest, OnlyTheSecondChoiceTakesTheFirstSlots) {
    wr8(rdram_, kButtonChoice + 1, 2);
    // 255 - 256 is -1, whose low byte is 255, so the text is at full brightness again.
    wr16(rdram_, kExitFade, 256);  // wraps: c = 255
    EXPECT_EQ(draw(), 6);
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0].slot, kMatrices);
    // The matrices are packed from the first slot, but the height still belongs to the second
    // side: 80 and 40, as when both labels are drawn.
    EXPECT_EQ(lines_[0].y, 80.0f);
    EXPECT_EQ(lines_[0].g, 255u);
    EXPECT_EQ(lines_[1].slot, kMatrices + 3 * 64);
    EXPECT_EQ(lines_[1].y, 40.0f);
    EXPECT_EQ(lines_[1].text, 0x80410002u);
}

TEST_F(ChoiceLabelTest, NoChoiceDrawsNothing) {
    // The fade is read as signed: 255 - (-1) = 256, whose low byte is 0. The value matters only
    // once a choice is set below; until then no text is drawn and no matrix is used.
    wr16(rdram_, kExitFade, 0xFFFF);  // -1: c = 0
    EXPECT_EQ(draw(), 0);
    EXPECT_TRUE(lines_.empty());
    wr8(rdram_, kButtonChoice, 1);
    draw();
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0].g, 0u);  // fade 255 in the low byte: black
    EXPECT_EQ(lines_[1].r, 0u);
}

}  // namespace
