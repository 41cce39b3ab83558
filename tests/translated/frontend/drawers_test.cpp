// A character's palettes and their colour-table load, and the elements that take their
// matrices from the frame's pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/drawers.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/title.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// Guest addresses are kept as unsigned words such as 0x800F0000; the cast hands the same 32 bits
// to the load and store helpers as a signed address.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
// A float argument travels in an integer register as its raw bits, so the bytes are copied; a
// numeric conversion of -4.0f would give a different word.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kPointerWord = 0x8004A318u;
constexpr uint32_t kPaletteSet = 0x80330000u;  // palette p: 96 bytes, every byte p
// Entries 3 and 4 of the same table. SetUp gives the first a palette pointer at +8 and the second
// a null pointer there, so the two differ in what the copy and the load find.
constexpr uint32_t kRecord = kCharacterRecord + 3 * kCharacterRecordSize;
constexpr uint32_t kBareRecord = kCharacterRecord + 4 * kCharacterRecordSize;

struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};
// gtest prints mismatching commands through this operator. Hex makes the opcode in the top byte
// readable, and the stream goes back to decimal for whatever is printed next.
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
    return os << std::hex << "{" << c.w0 << ", " << c.w1 << "}" << std::dec;
}

class DrawersTest : public testkit::RdramTest {
protected:
    // The base SetUp comes first because the lines after it write through rdram_. The pointer word
    // starts at kDisplayListArea, the address from which emitted() reads, so a fresh test sees an
    // empty list.
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        wr32(rdram_, kFeFrameState, 0);
        wr32(rdram_, kPointerWord, kDisplayListArea);
        for (uint32_t p = 0; p < 12; ++p) {
            // Palette p is filled with 0xA0 + p, so palette 0 is 0xA0 bytes and cannot be mistaken
            // for zeroed memory that was never copied to.
            for (uint32_t b = 0; b < 96; ++b) wr8(rdram_, kPaletteSet + 96 * p + b, 0xA0 + p);
        }
        wr32(rdram_, kRecord + 8, kPaletteSet);
        wr32(rdram_, kBareRecord + 8, 0);
    }
    // Runs one copy and checks the calling convention around it. The 0x800 bytes below the stack
    // pointer are scribbled first, so a result that depends on stale stack words shows up; the
    // snapshot of the 0x200 bytes above must come before the call, since it is what the frame is
    // compared with afterwards.
    void copy(uint32_t record, uint32_t side) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, record).arg(1, side);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        menu_texture_copy(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    // Argument 0 is the address of the pointer word, not the list address itself: the routine
    // appends its commands there and advances the word, which is how emitted() learns where the
    // list ends.
    int64_t load(uint32_t record, uint32_t side) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, record).arg(2, side);
        menu_ci_texture_load(rdram_, b);
        return b->v0;
    }
    // Which palette fills the 96 bytes at `a` (its byte value), or -1 when they differ.
    int palette_at(uint32_t a) const {
        // One byte names the palette when the other 95 agree with it: 96 bytes of 0xA7 give 7. A
        // partly written area, or one filled with a value below 0xA0, gives -1.
        const uint32_t first = rd8(rdram_, a);
        for (uint32_t b = 1; b < 96; ++b) {
            if (rd8(rdram_, a + b) != first) return -1;
        }
        return first >= 0xA0 ? static_cast<int>(first - 0xA0) : -1;
    }
    std::vector<Cmd> emitted() const {
        std::vector<Cmd> v;
        // The pointer word is the exclusive end of the list, and a command is 8 bytes, so a
        // pointer 24 bytes past the start yields three commands.
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kPointerWord); a += 8) v.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return v;
    }

    std::unique_ptr<testkit::FrontEndData> data_;
};

TEST_F(DrawersTest, CopyPicksThePalettesByColourChoice) {
    struct Row {
        uint32_t choice, first, second;
    };
    // Choices 7 and 8 are the two sides of a boundary: with 7 the first palette stays 0 and just
    // the second follows the choice, with 8 both follow it. Choices 0 and 11 are the ends of the
    // twelve palettes.
    for (const Row& r : {Row{7, 0, 7}, Row{8, 8, 8}, Row{0, 0, 0}, Row{11, 11, 11}}) {
        wr8(rdram_, kSelectionColour + 1, r.choice);
        wr8(rdram_, kPaletteToggle + 1, 0x40);  // the copy flips it to 0: the half at offset 0
        copy(kRecord, 1);
        EXPECT_EQ(rd8(rdram_, kPaletteToggle + 1), 0u);
        // A side owns 512 bytes. Its first palette lies at twice the toggle value, 0 or 128, and
        // its second 256 bytes further on, so side 1 with toggle 0 uses 512 and 768.
        const uint32_t buffer = kPaletteBuffers + 512;
        EXPECT_EQ(palette_at(buffer), static_cast<int>(r.first)) << r.choice;
        EXPECT_EQ(palette_at(buffer + 256), static_cast<int>(r.second)) << r.choice;
    }
    // Side 0 was left alone.
    EXPECT_EQ(rd32(rdram_, kPaletteBuffers), 0u);
}

// Each copy flips the side's toggle; the load takes the half the latest copy wrote.
TEST_F(DrawersTest, CopiesAlternateTheHalvesAndTheLoadFollows) {
    wr8(rdram_, kSelectionColour, 2);
    // The toggle starts at 0, so this copy flips it to 0x40 and writes at 128 and 384; the next
    // one flips it back and writes at 0 and 256.
    copy(kRecord, 0);
    EXPECT_EQ(rd8(rdram_, kPaletteToggle), 0x40u);
    EXPECT_EQ(palette_at(kPaletteBuffers + 128), 0);
    EXPECT_EQ(palette_at(kPaletteBuffers + 384), 2);
    wr8(rdram_, kSelectionColour, 5);
    copy(kRecord, 0);
    EXPECT_EQ(rd8(rdram_, kPaletteToggle), 0u);
    EXPECT_EQ(palette_at(kPaletteBuffers + 256), 5);
    EXPECT_EQ(palette_at(kPaletteBuffers + 384), 2);  // the other half kept its copy
    EXPECT_EQ(load(kRecord, 0), 2);
    EXPECT_EQ(emitted(), (std::vector<Cmd>{{0xE7000000u, 0},
                                           {0xFD100000u, kPaletteBuffers},
                                           {0xE8000000u, 0},
                                           {0xF5000100u, 0x07000000u},
                                           {0xE6000000u, 0},
                                           {0xF0000000u, 0x073FC000u},
                                           {0xE7000000u, 0},
                                           {0xBA000E02u, 0x00008000u},
                                           {0x06000000u, kCharacterImageList}}));
    // Rewinding the pointer word makes the next load overwrite the list from its start. Otherwise
    // emitted()[1] would still be the second command of side 0's load.
    wr32(rdram_, kPointerWord, kDisplayListArea);
    copy(kRecord, 1);  // side 1's toggle: 0x40
    load(kRecord, 1);
    // 512 selects side 1 and 128 the half that its first copy wrote.
    EXPECT_EQ(emitted()[1], (Cmd{0xFD100000u, kPaletteBuffers + 512 + 128}));
}

// Both a null record and a record with a null palette pointer leave the toggle and the buffer as
// they were. The load then returns 0 and sends two commands: the BA command with 0 in place of
// 0x8000, and the image list, which is still called.
TEST_F(DrawersTest, RecordWithoutPalettes) {
    copy(0, 0);
    copy(kBareRecord, 0);
    EXPECT_EQ(rd8(rdram_, kPaletteToggle), 0u);
    EXPECT_EQ(rd32(rdram_, kPaletteBuffers), 0u);
    EXPECT_EQ(load(kBareRecord, 0), 0);
    EXPECT_EQ(emitted(), (std::vector<Cmd>{{0xBA000E02u, 0}, {0x06000000u, kCharacterImageList}}));
}

// The pool elements with the real translation builder: the slots past the count, the count
// raised, the commands in order.
TEST_F(DrawersTest, BackgroundElementsTakeTwoPoolSlots) {
    const uint32_t pool = 0x802C9DF0u + 19200;  // parity 1's buffer
    wr32(rdram_, kFeMatrixPool, pool);
    // A count that is not zero shows that the slots are taken after those in use: matrices are 64
    // bytes, so 5 gives pool + 320 and pool + 384, and the count ends at 7.
    wr32(rdram_, kFeMatrixCount, 5);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kPointerWord);
    testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
    const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
    if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before_1 = b->ra;
    fe_element_matrices(rdram_, b);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
    EXPECT_EQ(b->ra, ra_before_1) << "the return address";
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 7u);
    EXPECT_EQ(emitted(), (std::vector<Cmd>{{0xFB000000u, 0x0F000410u},
                                           {0xFA000000u, 0x3C010110u},
                                           {0x01020040u, pool + 5 * 64},
                                           {0x06000000u, 0x8029C420u},
                                           {0x01020040u, pool + 6 * 64},
                                           {0x06000000u, 0x8029C820u}}));
    // Each list called is one that the resource set-up prepares: the start of a model's list.
    for (const Cmd& c : emitted()) {
        // Commands other than display-list calls carry colours or matrix addresses in their second
        // word, which have no row to match.
        if (c.w0 != 0x06000000u) continue;
        const auto starts = [&](const FeModelRow& row) { return row.list_buffer == c.w1; };
        EXPECT_TRUE(std::any_of(std::begin(kFeModelRows), std::end(kFeModelRows), starts)) << std::hex << c.w1;
    }
    // An N64 fixed-point matrix stores its sixteen signed integer halves before its sixteen
    // fractions. Halfwords 12, 13 and 14 are therefore the whole parts of the x, y and z
    // translation; the cast turns 0xFFD8 back into -40.
    auto whole = [&](uint32_t m, uint32_t i) { return static_cast<int16_t>(dedara::lhu(rdram_, static_cast<int32_t>(m + 2 * i))); };
    EXPECT_EQ(whole(pool + 5 * 64, 12), 60);
    EXPECT_EQ(whole(pool + 5 * 64, 14), 270);
    EXPECT_EQ(whole(pool + 6 * 64, 12), -40);
    EXPECT_EQ(whole(pool + 6 * 64, 13), -15);
}

TEST_F(DrawersTest, TintedElementUsesTheColoursLowBytes) {
    const uint32_t pool = 0x802C9DF0u;
    wr32(rdram_, kFeMatrixPool, pool);
    wr32(rdram_, kFeMatrixCount, 2);
    testkit::ContextBuilder b(rdram_, kStack);
    // The position goes in as x 12, y -4 and z 100. The y value is the one read back at the end,
    // from halfword 13 of the new matrix.
    b.arg(0, kPointerWord).arg(1, bits(12.0f)).arg(2, bits(-4.0f)).arg(3, bits(100.0f));
    // The expected colour word packs the low bytes FF, A5, C3 and 80 into 0xFFA5C380. A routine
    // that forgot to mask would let 0x2A5 spill into its neighbour's byte.
    b.arg(4, 0x1FF).arg(5, 0x2A5).arg(6, 0x3C3).arg(7, 0x480);  // bytes above the low one tell the words apart
    testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
    const testkit::RamModel above_2 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
    if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before_2 = b->ra;
    fe_element_draw_tinted(rdram_, b);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above_2), "") << "the caller's frame";
    EXPECT_EQ(b->ra, ra_before_2) << "the return address";
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 3u);
    // The count was 2, so the matrix lands at pool + 128. Its load has to precede the list call,
    // because the list is drawn with the matrix and colour set before it.
    EXPECT_EQ(emitted(), (std::vector<Cmd>{{0x01020040u, pool + 2 * 64},
                                           {0xFA000000u, 0xFFA5C380u},
                                           {0x06000000u, kTintedElementList}}));
    EXPECT_EQ(static_cast<int16_t>(dedara::lhu(rdram_, static_cast<int32_t>(pool + 2 * 64 + 2 * 13))), -4);
}

}  // namespace
