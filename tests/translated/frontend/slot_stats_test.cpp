// The winner's statistics panel: where each part stands for each column, the numbers in
// fixed pitch (a sixth digit lost under the marker), the best values over every character
// and the matrices taken from the pool.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::settings;

// Runs record_slot_stats_draw against a small picture of RAM and checks what it asks the two text
// drawers to draw. SetUp replaces both drawers with fakes that store their arguments in drawn_ and
// return a matrix count, then lays out the name, the labels, the matrix pool and a winner in slot
// 1. The tests change the figures in RAM, call draw() and read drawn_, which holds the latest call
// only. The matrix count in RAM is not put back between draws, so it grows across the calls of one
// test.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
float as_float(int64_t r) { return std::bit_cast<float>(static_cast<uint32_t>(r)); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80300000u;
constexpr uint32_t kPool = 0x80310000u;
constexpr uint32_t kChain = 0x80320000u;
constexpr uint32_t kNameText = 0x80320100u;
constexpr uint32_t kLabels = 0x80320200u;
constexpr uint32_t kNameScale = 0x80292C44u;

// One call to a drawer as its fake saw it: matrix is the address passed in a1, cursor the display
// list word's address passed in a0.
struct Drawn {
    std::string text;
    float x, y, z, scale;
    uint32_t matrix, cursor;
    std::vector<uint32_t> rgba;  // the text rows' colour words; none for the name models
};

class SlotStatsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Both drawers take the list, matrix, text and x in a0 to a3 and the rest on the stack.
        // They part after z: the text drawer has four colour words at 0x18 to 0x24 and its scale
        // at 0x28, while the model drawer has its scale at 0x18.
        auto record = [this](uint8_t* rd, DedaraContext* ctx, int64_t used, bool models) {
            Drawn d;
            // The limit of 16 characters ends the read even when the text has no terminator.
            for (uint32_t a = static_cast<uint32_t>(ctx->a2); rd8(rd, a) != 0 && d.text.size() < 16; ++a) {
                d.text.push_back(static_cast<char>(rd8(rd, a)));
            }
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            d.x = as_float(ctx->a3);
            d.y = std::bit_cast<float>(rd32(rd, sp + 0x10));
            d.z = std::bit_cast<float>(rd32(rd, sp + 0x14));
            if (!models) {
                for (uint32_t k = 0; k < 4; ++k) d.rgba.push_back(rd32(rd, sp + 0x18 + 4 * k));
            }
            d.scale = std::bit_cast<float>(rd32(rd, sp + (models ? 0x18 : 0x28)));
            d.matrix = static_cast<uint32_t>(ctx->a1);
            d.cursor = static_cast<uint32_t>(ctx->a0);
            drawn_.push_back(d);
            // The drawer's result is the number of matrices it used, by which the panel advances
            // its count. Giving 3 for models and 1 for text makes a wrong advance visible in the
            // next call's address.
            ctx->v0 = used;
        };
        fakes_.add(kFeDrawTextModels, [record](uint8_t* rd, DedaraContext* ctx) { record(rd, ctx, 3, true); });
        fakes_.add(kFeTextDraw3d, [record](uint8_t* rd, DedaraContext* ctx) { record(rd, ctx, 1, false); });
        dedara::swc1(rdram_, static_cast<int32_t>(kNameScale), 1.375f);
        wr32(rdram_, kFeMatrixPool, kPool);
        // Starting at 2 rather than 0 shows that the panel adds to the matrices already taken.
        wr32(rdram_, kFeMatrixCount, 2);
        // Character 7's name through its chain; five labels "L0" to "L4".
        wr32(rdram_, kCharacterNameChains + 4 * 7, kChain);
        // The name is reached through two more pointers: the character's entry leads to kChain,
        // that word to kChain + 8, and that one to the text.
        wr32(rdram_, kChain, kChain + 8);
        wr32(rdram_, kChain + 8, kNameText);
        write_text(kNameText, "NAME");
        for (uint32_t i = 0; i < 5; ++i) {
            write_text(kLabels + 8 * i, std::string("L") + static_cast<char>('0' + i));
            wr32(rdram_, 0x80282D60u + 4 * i, kLabels + 8 * i);
        }
        wr8(rdram_, kMatchSetup + 1, 7);
        // Mask 2 has only bit 1 set, so slot 1 is the single winner; the tests therefore write its
        // figures one entry into each table.
        wr8(rdram_, kResultsWinnerMask, 2);
    }
    void write_text(uint32_t a, const std::string& s) {
        // The loop runs one past the last character to write the terminating zero.
        for (uint32_t k = 0; k <= s.size(); ++k) wr8(rdram_, a + k, k < s.size() ? s[k] : 0);
    }
    void draw(int32_t column) {
        drawn_.clear();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, 1234).arg(2, kMatchSetup).arg(3, static_cast<uint32_t>(column));
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        // The snapshot has to come after the arguments are set and before the call, so that any
        // difference found later is the panel's own write.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        record_slot_stats_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    testkit::Fakes fakes_;
    std::vector<Drawn> drawn_;
};

TEST_F(SlotStatsTest, ColumnsAndNumbers) {
    wr8(rdram_, kSlotFlagWins + 1, 0);
    wr32(rdram_, kSettingsBlock + 4, 100);
    wr8(rdram_, kSlotWins + 1, 7);
    // Each slot has eleven bytes here, one per character, so slot 1 begins at + 11. The panel
    // shows the largest of them: 255 at index 10 beats 9 at index 3.
    wr8(rdram_, kSlotCharBestA + 11 + 3, 9);
    wr8(rdram_, kSlotCharBestA + 11 + 10, 255);  // not the character played
    wr8(rdram_, kSlotCharBestA + 3, 250);        // slot 0's: not shown
    const std::string fixed = std::string(1, static_cast<char>(106));
    for (int32_t column : {-1, 0, 1}) {
        draw(column);
        ASSERT_EQ(drawn_.size(), 11u);
        EXPECT_EQ(drawn_[0].text, "NAME");
        EXPECT_EQ(drawn_[0].x, 180.0f * column);
        EXPECT_EQ(drawn_[0].y, 220.0f);
        EXPECT_EQ(drawn_[0].z, -400.0f);
        EXPECT_EQ(drawn_[0].scale, 1.375f);
        for (const Drawn& d : drawn_) EXPECT_EQ(d.cursor, kListWord);
        for (uint32_t i = 1; i < 11; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(drawn_[i].z, -1200.0f);
            EXPECT_EQ(drawn_[i].rgba, (std::vector<uint32_t>{255, 255, 255, 255}));
            EXPECT_EQ(drawn_[i].scale, 0.75f);
        }
        // The five labels come first, then the five numbers, so row i is at 1 + i and 6 + i. For
        // column 1 and row 2 the label is at x 20, the number at x 400, both at y -45.
        for (uint32_t i = 0; i < 5; ++i) {
            const Drawn& label = drawn_[1 + i];
            const Drawn& number = drawn_[6 + i];
            EXPECT_EQ(label.text, std::string("L") + static_cast<char>('0' + i));
            EXPECT_EQ(label.x, 320.0f * column - 300.0f);
            EXPECT_EQ(label.y, 55.0f - 50.0f * i);
            EXPECT_EQ(number.x, 320.0f * column + 80.0f);
            EXPECT_EQ(number.y, 55.0f - 50.0f * i);
        }
        // A number is the marker character followed by five places, filled with spaces on the
        // left.
        EXPECT_EQ(drawn_[6].text, fixed + "    0");
        EXPECT_EQ(drawn_[7].text, fixed + "  100");
        EXPECT_EQ(drawn_[8].text, fixed + "    7");
        EXPECT_EQ(drawn_[9].text, fixed + "  255");
        EXPECT_EQ(drawn_[10].text, fixed + "    0");  // eleven zero bytes
    }
    // Each call's matrix is the first free one; the count grows by what the calls used.
    EXPECT_EQ(drawn_[0].matrix, kPool + 64 * (2 + 2 * 13));
    // One panel uses 3 + 10 * 1 = 13 matrices. The third draw thus starts at 2 + 26 = 28 with the
    // name, and its first label gets matrix 31.
    EXPECT_EQ(drawn_[1].matrix, kPool + 64 * (2 + 2 * 13 + 3));
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 2u + 3 * 13);
}

TEST_F(SlotStatsTest, SixthDigitLostUnderTheMarker) {
    wr32(rdram_, kSettingsBlock + 4, 123456);
    draw(0);
    ASSERT_EQ(drawn_.size(), 11u);
    // 123456 fills all six places, and the marker then takes the first, leaving 23456.
    EXPECT_EQ(drawn_[7].text, std::string(1, static_cast<char>(106)) + "23456");
}

TEST_F(SlotStatsTest, NoPanelWithoutASingleWinner) {
    // Mask 0 names no winner and mask 3 names two; either way nothing is drawn and the matrix
    // count stays at 2.
    for (uint32_t mask : {0u, 3u}) {
        wr8(rdram_, kResultsWinnerMask, mask);
        draw(0);
        EXPECT_TRUE(drawn_.empty());
        EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 2u);
    }
}

}  // namespace
