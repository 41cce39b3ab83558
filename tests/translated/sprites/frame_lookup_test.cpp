// The sprite frame lookup: record and frame clamps, the loader chosen for a record, the
// buffer limits of the sprite kinds and the placeholder, and the overlay frame chosen
// for a composed image. The unpackers are fakes here that record their arguments.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "dedara/registry.h"
#include "testkit/testkit.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;

constexpr uint32_t kPaletteSelect = 0x8001D4BCu;
constexpr uint32_t kStreamUnpack = 0x80030F60u;
constexpr uint32_t kRecordUnpack = 0x800318D8u;
constexpr uint32_t kImageUnpack = 0x8001DE9Cu;
constexpr uint32_t kBankLoad = 0x80024184u;
constexpr uint32_t kFramesLoad = 0x800241FCu;
constexpr uint32_t kRecord199Load = 0x8002453Cu;
constexpr uint32_t kAssetLoad = 0x8002476Cu;
constexpr uint32_t kSetArea = 0x80200000u;

struct Frame {
    int32_t offset;       // from the start of the set; the frame's header is written there when below the limit
    uint16_t width, height;
};

class FrameLookupTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t v : {kStreamUnpack, kRecordUnpack, kImageUnpack, kBankLoad, kFramesLoad, kRecord199Load, kAssetLoad})
            fakes.add(v);
        fakes.add(kPaletteSelect, [this](uint8_t*, DedaraContext*) { slot_at_palette = r32(kImageSlotIndex); });
    }
    void TearDown() override {
        fakes.reset();
        RdramTest::TearDown();
    }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r32(uint32_t a) { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    int32_t rs16(uint32_t a) { return dedara::lh(rdram_, static_cast<int32_t>(a)); }
    void le(uint32_t a, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) w8(a + i, (v >> (8 * i)) & 0xFF);
    }
    // A frame set at `at` with the given limit; frames whose offset lies below the limit
    // get an 8-byte header (anchor 1, 2 and their size).
    uint32_t plant_set(uint32_t at, int32_t limit, const std::vector<Frame>& frames) {
        le(at + 2, static_cast<uint32_t>(frames.size()), 2);
        le(at + 4, static_cast<uint32_t>(limit), 4);
        for (size_t i = 0; i < frames.size(); ++i) {
            le(at + 8 + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(frames[i].offset), 4);
            if (frames[i].offset < limit) {
                const uint32_t f = at + static_cast<uint32_t>(frames[i].offset);
                le(f, 1, 2);
                le(f + 2, 2, 2);
                le(f + 4, frames[i].width, 2);
                le(f + 6, frames[i].height, 2);
            }
        }
        return at;
    }
    // n frames of w x h, 64 bytes apart after a table of up to 16 offsets.
    uint32_t plant_uniform(uint32_t at, uint32_t n, uint16_t w = 8, uint16_t h = 8) {
        std::vector<Frame> fr;
        for (uint32_t i = 0; i < n; ++i) fr.push_back({static_cast<int32_t>(0x48 + 16 * i), w, h});
        return plant_set(at, 0x1000, fr);
    }
    void set_entry(uint32_t record, uint32_t side, uint32_t primary, uint32_t alternative) {
        w32(kSpriteTable + 24 * record + 8 * side, primary);
        w32(kSpriteTable + 24 * record + 8 * side + 4, alternative);
    }
    testkit::ContextBuilder lookup(uint32_t slot, uint32_t record, uint32_t frame, uint32_t side, uint32_t overlay = 0) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, slot).arg(1, record).arg(2, frame).arg(3, side).arg(4, overlay);
        sprite_table_lookup(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(testkit::kDefaultStack));
        return ctx;
    }
    uint32_t seg(uint32_t slot, uint32_t field) { return kSegmentEntry + 28 * slot + field; }
    uint32_t frame_index() { return r32(kSpriteFrameIndex); }

    testkit::Fakes fakes;
    uint32_t slot_at_palette = 0xFFFFFFFF;
};

TEST_F(FrameLookupTest, RecordAndFrameNumbersAreClamped) {
    plant_uniform(kSetArea, 4);
    set_entry(255, 1, kSetArea, 0);
    set_entry(44, 1, kSetArea + 0x100, 0);  // 300 & 0xFFFF is not 44: a decoy never used
    lookup(3, 300, 0, 1);
    EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(kSpriteRecordNumber)), 255u);
    EXPECT_EQ(frame_index(), 0u);
    EXPECT_EQ(r32(kSpriteFrameCount), 4u);
    EXPECT_EQ(slot_at_palette, 3u);
    ASSERT_EQ(fakes.count(kStreamUnpack), 1u);
    EXPECT_EQ(static_cast<uint32_t>(fakes.calls_to(kStreamUnpack)[0].a0), kSetArea + 0x48);
    for (uint32_t v : {kBankLoad, kFramesLoad, kRecord199Load, kAssetLoad}) EXPECT_EQ(fakes.count(v), 0u);
    // The side's decode slots.
    EXPECT_EQ(r32(kPixelTreesPtr), 0x80063B50u + 2048);
    EXPECT_EQ(r32(kCodeTreePtr), 0x80064B50u + 2048);

    fakes.clear_calls();
    lookup(3, 255, 4 + 5, 1);
    EXPECT_EQ(frame_index(), 3u);
    EXPECT_EQ(static_cast<uint32_t>(fakes.calls_to(kStreamUnpack)[0].a0), kSetArea + 0x48 + 3 * 16);
}

TEST_F(FrameLookupTest, FramesAtOrPastTheLimitFallBackToAnEarlierOne) {
    plant_set(kSetArea, 0x100, {{0x20, 8, 8}, {0x40, 8, 8}, {0x60, 8, 8}, {0x100, 8, 8}, {0x200, 8, 8}});
    set_entry(10, 0, kSetArea, 0);
    lookup(0, 10, 4, 0);
    EXPECT_EQ(frame_index(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(fakes.calls_to(kStreamUnpack)[0].a0), kSetArea + 0x60);
}

TEST_F(FrameLookupTest, SetsWithoutAFrameBelowTheLimitUnpackNothing) {
    plant_set(kSetArea, 0x10, {{0x20, 8, 8}, {0x30, 8, 8}});
    set_entry(10, 0, kSetArea, 0);
    plant_set(kSetArea + 0x400, 0x100, {});
    set_entry(11, 0, kSetArea + 0x400, 0);
    lookup(0, 10, 2, 0);
    EXPECT_EQ(frame_index(), 0u);
    lookup(0, 11, 1, 0);
    EXPECT_EQ(fakes.count(kStreamUnpack), 0u);
    EXPECT_EQ(fakes.count(kImageUnpack), 0u);
}

TEST_F(FrameLookupTest, BufferLimitsOfTheKinds) {
    struct Case {
        uint32_t kind;
        uint16_t width, height;
        bool unpacked;
    };
    const Case cases[] = {
        {11, 14, 16, true},   // 16 x 16 = 256
        {11, 15, 16, false},  // 24 x 16 = 384
        {0, 180, 190, true},  // 184 x 190 = 34960
        {0, 183, 190, false},
        {0, 7, 2185, false},   // 16 x 2186 = 34976
        {2, 79, 88, true},    // 88 x 88 = 7744
        {2, 79, 89, false},
        {10, 171, 180, true},  // 176 x 180 = 31680
        {10, 351, 89, true},   // 360 x 90 = 32400
        {10, 8095, 3, false},  // 8104 x 4 = 32416
        // The smallest padded sizes past a limit are 16 bytes on (an even row count times a
        // multiple of 8); 13320 is no such size: 13312 is the largest that fits.
        {3, 71, 23, true},     // 80 x 24 = 1920
        {3, 79, 21, false},    // 88 x 22 = 1936
        {4, 71, 23, true},
        {4, 79, 21, false},
        {5, 311, 77, true},    // 320 x 78 = 24960
        {5, 47, 445, false},   // 56 x 446 = 24976
        {6, 183, 31, true},    // 192 x 32 = 6144
        {6, 271, 21, false},   // 280 x 22 = 6160
        {7, 183, 31, true},
        {7, 271, 21, false},
        {8, 183, 31, true},
        {8, 271, 21, false},
        {9, 247, 51, true},    // 256 x 52 = 13312
        {9, 383, 33, false},   // 392 x 34 = 13328
        {13, 180, 190, true},  // kinds without a buffer of their own take the largest
        {13, 183, 190, false},
        {12, 63, 64, true},    // 64 x 72 = 4608
        {12, 63, 65, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.width << "x" << c.height);
        fakes.clear_calls();
        plant_set(kSetArea, 0x100, {{0x10, c.width, c.height}});
        set_entry(20, 0, kSetArea, 0);
        w8(kSpriteKind, c.kind);
        w32(seg(2, kSegWidth), 0x11112222);
        lookup(2, 20, 1, 0);
        EXPECT_EQ(fakes.count(kStreamUnpack), c.unpacked ? 1u : 0u);
        EXPECT_EQ(rs16(seg(2, kSegKind)), 0);
        if (c.unpacked) {
            EXPECT_EQ(r32(seg(2, kSegWidth)), 0x11112222u);
        } else {
            for (uint32_t field : {kSegWidth, kSegHeight, kSegWidth2, kSegHeight2}) EXPECT_EQ(rs16(seg(2, field)), 16);
        }
    }
}

TEST_F(FrameLookupTest, AlternativeFramesIgnoreTheOverlayAndKindOneSkipsPrimaryFrames) {
    plant_uniform(kSetArea, 3);
    set_entry(30, 0, 0, kSetArea);
    set_entry(31, 0, kSetArea, 0);
    plant_uniform(kSetArea + 0x400, 3);
    set_entry(40, 0, 0, kSetArea + 0x400);
    lookup(1, 30, 2, 0, 0x1240);
    ASSERT_EQ(fakes.count(kRecordUnpack), 1u);
    EXPECT_EQ(static_cast<uint32_t>(fakes.calls_to(kRecordUnpack)[0].a0), kSetArea + 0x58);
    EXPECT_EQ(fakes.count(kImageUnpack), 0u);
    EXPECT_EQ(rs16(seg(1, kSegKind)), 5);
    EXPECT_EQ(r32(testkit::kDefaultStack + 0x10), 0x1200u);  // the overlay argument's low byte
    // Kind 1 with a primary pointer: back before the count is read.
    w8(kSpriteKind, 1);
    fakes.clear_calls();
    lookup(1, 31, 1, 0);
    EXPECT_EQ(r32(kSpriteFrameCount), 3u);  // still the previous lookup's
    EXPECT_EQ(fakes.calls().size(), 1u);    // the palette only
    // Kind 1 with an alternative pointer is unpacked within the largest buffer.
    lookup(1, 30, 1, 0);
    EXPECT_EQ(fakes.count(kRecordUnpack), 1u);
}

TEST_F(FrameLookupTest, OverlayFrameChoiceAndColourSet) {
    plant_uniform(kSetArea, 9);
    set_entry(50, 1, kSetArea, 0);
    plant_set(kSetArea + 0x400, 0x100, {{0x20, 8, 8}, {0x30, 8, 8}, {0x40, 8, 8}, {0x50, 8, 8}, {0x60, 8, 8}});
    set_entry(60, 1, 0, kSetArea + 0x400);
    w8(kFightObject + 256 + 0x8E, 7);
    lookup(0, 50, 8, 1, 60);
    ASSERT_EQ(fakes.count(kImageUnpack), 1u);
    auto call = fakes.calls_to(kImageUnpack)[0];
    EXPECT_EQ(static_cast<uint32_t>(call.a0), kSetArea + 0x48 + 7 * 16);
    EXPECT_EQ(static_cast<uint32_t>(call.a1), kSetArea + 0x400 + 0x60);
    EXPECT_EQ(call.a2, 7);
    EXPECT_EQ(frame_index(), 7u);

    // The overlay's last frame past its limit: the one before it; match set-up 9 gives set 19.
    plant_set(kSetArea + 0x400, 0x60, {{0x20, 8, 8}, {0x30, 8, 8}, {0x40, 8, 8}, {0x50, 8, 8}, {0x60, 8, 8}});
    w8(kMatchSetup + 3, 9);
    fakes.clear_calls();
    lookup(0, 50, 8, 1, 60);
    call = fakes.calls_to(kImageUnpack)[0];
    EXPECT_EQ(static_cast<uint32_t>(call.a1), kSetArea + 0x400 + 0x50);
    EXPECT_EQ(call.a2, 19);
    EXPECT_EQ(frame_index(), 7u);

    // An overlay record without an alternative pointer, or with no usable frame.
    for (uint32_t overlay_set : {0u, kSetArea + 0x800}) {
        plant_set(kSetArea + 0x800, 0x10, {{0x20, 8, 8}});
        set_entry(61, 1, kSetArea + 0x600, overlay_set);
        fakes.clear_calls();
        lookup(0, 50, 1, 1, 61);
        call = fakes.calls_to(kImageUnpack)[0];
        EXPECT_EQ(static_cast<uint32_t>(call.a0), kSetArea + 0x48);
        EXPECT_EQ(call.a1, 0);
        EXPECT_EQ(call.a2, 0);
    }
}

TEST_F(FrameLookupTest, LoaderChosenByRecordSideAndFlags) {
    struct Case {
        uint32_t record, k;
        std::vector<uint32_t> flags_set;  // bytes of `sprite_load_flags` already 1
        uint32_t loader;                  // 0 = none
    };
    std::vector<Case> cases = {
        {199, 0, {}, kRecord199Load},
        {199, 2, {4}, 0},
        {176, 2, {}, kFramesLoad},
        {176, 1, {}, 0},  // k = 1: asset rule, but 176 is no asset pair
        {174, 3, {}, kFramesLoad},
        {174, 5, {1}, 0},
        {171, 4, {}, kFramesLoad},
        {171, 2, {1}, 0},
        {153, 2, {}, kFramesLoad},
        {153, 3, {}, 0},
        {186, 0, {}, kBankLoad},
        {177, 2, {0}, 0},
        {132, 1, {}, kAssetLoad},
        {133, 1, {2}, kAssetLoad},   // side 1's flag is byte 3
        {133, 1, {3}, 0},
        {188, 2, {}, kAssetLoad},
        {134, 5, {}, kAssetLoad},
        {134, 3, {}, 0},
    };
    // Every record of the asset lists against every character: 132 and 133 for character 1;
    // 132, 134, 173 and 188 for 2; 133 and 134 for 4; 131 and 134 for 5; none for the others.
    const std::map<uint32_t, std::set<uint32_t>> assets = {
        {1, {132, 133}}, {2, {132, 134, 173, 188}}, {4, {133, 134}}, {5, {131, 134}}};
    for (uint32_t k = 0; k < 6; ++k) {
        for (uint32_t r : {131u, 132u, 133u, 134u, 173u, 188u}) {
            const auto it = assets.find(k);
            cases.push_back({r, k, {}, it != assets.end() && it->second.count(r) != 0 ? kAssetLoad : 0u});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "record " << c.record << " k " << c.k);
        for (uint32_t b = 0; b < 5; ++b) w8(kSpriteLoadFlags + b, 0);
        for (uint32_t b : c.flags_set) w8(kSpriteLoadFlags + b, 1);
        w8(kMatchSetup + 1, c.k);
        fakes.clear_calls();
        lookup(0, c.record, 1, 1);
        uint32_t loads = 0;
        for (uint32_t v : {kBankLoad, kFramesLoad, kRecord199Load, kAssetLoad}) {
            loads += static_cast<uint32_t>(fakes.count(v));
            if (v == c.loader) {
                ASSERT_EQ(fakes.count(v), 1u);
                EXPECT_EQ(fakes.calls_to(v)[0].a0, 1);
                EXPECT_EQ(fakes.calls_to(v)[0].a1, static_cast<int64_t>(c.record));
            }
        }
        EXPECT_EQ(loads, c.loader != 0 ? 1u : 0u);
        // Loaders come before the slot selection and the palette.
        if (c.loader != 0) {
            EXPECT_EQ(fakes.calls()[0].vram, c.loader);
        }
    }
}

TEST_F(FrameLookupTest, AGroupIsLoadedOnceItsFlagIsSet) {
    fakes.reset();
    fakes.add(kPaletteSelect);
    fakes.add(kStreamUnpack);
    fakes.add(kFramesLoad, [](uint8_t* rdram, DedaraContext*) {
        dedara::sb(rdram, static_cast<int32_t>(kSpriteLoadFlags + 1), 1);
    });
    w8(kMatchSetup, 2);
    lookup(0, 171, 1, 0);
    lookup(0, 171, 1, 0);
    EXPECT_EQ(fakes.count(kFramesLoad), 1u);
}

}  // namespace

namespace {

// A case label of the kind switch entered inside a lookup's frame (here from the first
// unpack): the rest of the routine runs with that label's limit and closes the frame.
TEST_F(FrameLookupTest, CaseLabelsRunTheSizeCheckWithTheirLimit) {
    struct Label {
        dedara::Func* fn;
        uint16_t width, height;  // a frame at the label's limit, then one just past it
        uint16_t past_width, past_height;
    };
    const Label labels[] = {
        {&func_8001DC1C, 175, 189, 0, 0},      // kind 0: 184 x 190 = 34960 (a larger one the main entry stops)
        {&func_8001DC28, 167, 43, 767, 9},     // kind 2: 176 x 44 = 7744, 776 x 10 = 7760
        {&func_8001DC34, 71, 23, 79, 21},      // kind 3: 80 x 24 = 1920, 88 x 22 = 1936
        {&func_8001DC40, 71, 23, 79, 21},      // kind 4
        {&func_8001DC4C, 311, 77, 47, 445},    // kind 5: 320 x 78 = 24960, 56 x 446 = 24976
        {&func_8001DC58, 183, 31, 271, 21},    // kinds 6 to 8: 192 x 32 = 6144, 280 x 22 = 6160
        {&func_8001DC64, 351, 89, 8095, 3},    // kind 10: 360 x 90 = 32400, 8104 x 4 = 32416
        {&func_8001DC70, 247, 51, 383, 33},    // kind 9: 256 x 52 = 13312, 392 x 34 = 13328
        {&func_8001DC7C, 23, 7, 15, 16},       // kind 11: 32 x 8 = 256, 24 x 16 = 384
        {&func_8001DC88, 135, 31, 63, 65},     // kind 12: 144 x 32 = 4608, 72 x 66 = 4752
    };
    for (const Label& l : labels) {
        for (const bool past : {false, true}) {
            if (past && l.past_width == 0) continue;
            const uint16_t width = past ? l.past_width : l.width, height = past ? l.past_height : l.height;
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            fakes.clear_calls();
            plant_set(kSetArea, 0x100, {{0x10, width, height}});
            set_entry(20, 0, kSetArea, 0);
            w32(seg(2, 12), 0);  // the four size fields, +12 to +18
            w32(seg(2, 16), 0);
            int64_t frame_sp = 0, after_sp = 0;
            fakes.add(kStreamUnpack, [&](uint8_t* rdram, DedaraContext* ctx) {
                if (frame_sp != 0) return;
                frame_sp = ctx->sp;
                DedaraContext copy = *ctx;
                l.fn(rdram, &copy);
                after_sp = copy.sp;
            });
            lookup(2, 20, 1, 0);  // sprite kind 0: the frame fits the main entry's limit
            EXPECT_EQ(frame_sp, static_cast<int32_t>(testkit::kDefaultStack) - 88);
            EXPECT_EQ(after_sp, static_cast<int32_t>(testkit::kDefaultStack));
            EXPECT_EQ(fakes.count(kStreamUnpack), past ? 1u : 2u);
            for (uint32_t field : {kSegWidth, kSegHeight, kSegWidth2, kSegHeight2}) {
                EXPECT_EQ(rs16(seg(2, field)), past ? 16 : 0);
            }
        }
    }
}

// The decode words beside the tree pointers: func_80029FE0 stores 0, a0 and a1 and has its
// setter store 0 in the fourth; both are entries of their own, ahead of the slot select.
TEST_F(FrameLookupTest, DecodeWordsRoutineAndItsSetterAreEntriesOfTheirOwn) {
    for (uint32_t a : {0x80065B50u, 0x80065B58u, 0x80065B5Cu, 0x80065B6Cu}) w32(a, 0xDEADBEEFu);
    testkit::ContextBuilder ctx(rdram_, 0x80390000u);
    ctx.arg(0, 0x1111u).arg(1, 0x2222u);
    func_80029FE0(rdram_, ctx);
    EXPECT_EQ(r32(0x80065B50u), 0u);
    EXPECT_EQ(r32(0x80065B58u), 0x1111u);
    EXPECT_EQ(r32(0x80065B5Cu), 0x2222u);
    EXPECT_EQ(r32(0x80065B6Cu), 0u);
    EXPECT_EQ(r32(kPixelTreesPtr), 0u);  // the tree pointers stay
    for (uint32_t a : {0x80029FE0u, 0x8002A024u}) {
        const char* name = dedara::registered_function_name(kSectionResident, a);
        ASSERT_NE(name, nullptr) << std::hex << a;
    }
    EXPECT_STREQ(dedara::registered_function_name(kSectionResident, 0x80029E94u), "mtx_rotate_yxz_f");
}

}  // namespace
