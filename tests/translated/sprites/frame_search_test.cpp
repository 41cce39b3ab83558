// The frame-table search and its jump-table entries, and the registration of the sprite
// helpers' routines and entries.
#include <gtest/gtest.h>

#include "dedara/registry.h"
#include "testkit/testkit.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;

constexpr uint32_t kSetByte = 0x80300013u;  // the caller's byte

class FrameSearchTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Character 3: keys 10 (set 1), 20 (set 3), 10 again (set 4), 30 (set 7), 40 (set 250),
        // 176 (set 2), 41 (set 251).
        row(3, {10, 1, 20, 3, 10, 4, 30, 7, 40, 250, 176, 2, 41, 251});
        // Character 9: keys 5 (set 0), 176 (set 2), 60 (set 6), 61 (set 5).
        row(9, {5, 0, 176, 2, 60, 6, 61, 5, 0, 0, 0, 0, 0, 0});
        // Character 4's first pair sits just past character 3's seven.
        row(4, {77, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    void row(uint32_t c, const std::vector<uint8_t>& bytes) {
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(kSpriteSetTable + 14 * c), bytes.data(), 14);
    }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r8(uint32_t a) { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r32(uint32_t a) { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
};

TEST_F(FrameSearchTest, SetsSlotsAndSpriteKinds) {
    struct Case {
        uint32_t p, c;
        int64_t record;
        uint32_t set, slot, kind;
    };
    const Case cases[] = {
        {0, 3, 20, 3, 22, 8},       {1, 3, 20, 3, 23, 8},       // p = 1, set 3
        {0, 3, 10, 1, 18, 6},                                   // the first of two equal keys
        {1, 3, 99, 1, 19, 6},                                   // absent: pair 0
        {0, 3, 77, 1, 18, 6},                                   // the next row's key is not an eighth pair
        {0, 3, 10 + 256, 1, 18, 6},                             // above 255: never a key
        {1, 3, 199, 5, 27, 10},     {0, 9, 199, 5, 26, 10},     // record 199: set 5, no row read
        {1, 9, 176, 5, 27, 10},     {0, 3, 176, 2, 20, 7},      // 176 is set 5 for character 9 only
        {0, 9, 5, 0, 2, 5},
        {1, 3, 30, 7, 3, 12},                                   // set 6 and above: slot p + 2
        {1, 9, 60, 6, 3, 11},       {0, 9, 61, 5, 26, 10},      // set 6 the first of them, set 5 the last below
        {0, 3, 40, 250, 2, 255},    {0, 3, 41, 251, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.p << " character " << c.c << " record " << c.record);
        w8(kMatchSetup + c.p, c.c);
        w8(kSetByte, 0xEE);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, c.p).arg(2, kSetByte).reg(5, c.record);
        ctx->v0 = 0x4242;
        frame_table_search(rdram_, ctx);
        EXPECT_EQ(r8(kSetByte), c.set);
        EXPECT_EQ(r32(kImageSlotIndex), c.slot);
        EXPECT_EQ(r8(kSpriteKind), c.kind);
        EXPECT_EQ(ctx->v0, 0x4242);
    }
}

TEST_F(FrameSearchTest, RecordZeroAndNoTableRowForRecord199) {
    // Character 200's row lies past the table: record 199 must not depend on it.
    w8(kMatchSetup + 1, 200);
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, 1).arg(1, 199).arg(2, kSetByte);
    frame_table_search(rdram_, ctx);
    EXPECT_EQ(r8(kSetByte), 5u);
    EXPECT_EQ(r32(kImageSlotIndex), 27u);
}

TEST_F(FrameSearchTest, EachJumpTableEntryRunsItsSetsTail) {
    struct Entry {
        dedara::Func* fn;
        uint32_t vram, offset;
    };
    const Entry entries[] = {
        {&frame_table_search_set0, 0x80024AE8, 2},  {&frame_table_search_set1, 0x80024AF8, 18},
        {&frame_table_search_set2, 0x80024B08, 20}, {&frame_table_search_set3, 0x80024B18, 22},
        {&frame_table_search_set4, 0x80024B28, 24}, {&frame_table_search_set5, 0x80024B38, 26},
    };
    for (uint32_t s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        w8(kSetByte, s);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, 1).arg(2, kSetByte);
        entries[s].fn(rdram_, ctx);
        EXPECT_EQ(r32(kImageSlotIndex), 1 + entries[s].offset);
        EXPECT_EQ(r8(kSpriteKind), s + 5);
    }
    // The worked case: entering at 0x80024B18 with player 1 and set 3.
    w8(kSetByte, 3);
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, 1).arg(2, kSetByte);
    frame_table_search_set3(rdram_, ctx);
    EXPECT_EQ(r32(kImageSlotIndex), 23u);
    EXPECT_EQ(r8(kSpriteKind), 8u);
}

TEST(SpritesRegistry, EveryRoutineAndEntryHasItsAddressAndName) {
    struct Row {
        uint32_t vram;
        const char* name;
    };
    const Row rows[] = {
        {0x8002369C, "span_table_min_x"},        {0x800237D0, "span_table_max_x"},
        {0x80023904, "rle_image_decode"},        {0x80023F30, "sprite_object_place"},
        {0x80024184, "sprite_bank_load"},        {0x800241FC, "sprite_frames_load"},
        {0x8002453C, "func_8002453C"},           {0x80024614, "sprite_entries_retire"},
        {0x8002476C, "asset_block_select_load"}, {0x80024A34, "frame_table_search"},
        {0x80024AE8, "frame_table_search_set0"}, {0x80024AF8, "frame_table_search_set1"},
        {0x80024B08, "frame_table_search_set2"}, {0x80024B18, "frame_table_search_set3"},
        {0x80024B28, "frame_table_search_set4"}, {0x80024B38, "frame_table_search_set5"},
        {0x80024B64, "object_matrix_push"},      {0x80024D40, "game_buffers_setup"},
        {0x800253B4, "segment_entries_6_9_init"}, {0x80026920, "glyph_image_load"},
    };
    const auto& span = kSectionSpans[kSectionResident];
    const auto list = dedara::build_function_list(kSectionResident, span.ram, span.size);
    for (const Row& r : rows) {
        const char* name = dedara::registered_function_name(kSectionResident, r.vram);
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name);
        bool found = false;
        for (const auto& e : list) found = found || e.offset == r.vram - span.ram;
        EXPECT_TRUE(found) << r.name;
    }
}

}  // namespace
