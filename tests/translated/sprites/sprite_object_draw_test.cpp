// The sprite-object draw pass: its set-up, the fighters' depth order, the walk with its
// pipe syncs, hidden fighters and both dispatches, the kind-17 and kind-33 cases, the
// later entries, the buffer's end, a state saved at a blocking call; and the draw colour.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <vector>

#include "testkit/ram_model.h"
#include "../drawing/drawing_fixture.h"
#include "dedara/registry.h"
#include "testkit/thread_snapshot.h"
#include "translated/drawing/probes.h"
#include "translated/boot/ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"
#include "translated/drawing/effects.h"
#include "translated/sprites/fighter_draw.h"
#include "translated/sprites/sprite_object_draw.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace drawing_test;
namespace sr = bmk::translated::sprites_ram;
namespace br = bmk::translated::boot_ram;
namespace fr = bmk::translated::fight_ram;
namespace ml = bmk::translated::mainloop;
namespace of = bmk::translated::sprite_object_frame;

constexpr uint32_t kPlace = 0x80023F30u;
constexpr uint32_t kSpecial = 0x8001E37Cu;
constexpr uint32_t kBlit = 0x8001ECB4u;
constexpr uint32_t kPlaceInScene = 0x8002DF2Cu;
constexpr uint32_t kWedge = 0x80027D2Cu;
// The pass lowers the stack by 416 bytes, so its locals can be checked by absolute address, even
// after it has returned. kLocal, 272 bytes in, is the pointer word through which the pass and its
// callees append.
constexpr uint32_t kPassSp = kTestStack - 416;
constexpr uint32_t kLocal = kPassSp + 272;
constexpr uint32_t kSetsArea = 0x80300000u;

constexpr Cmd kSync{0xE7000000u, 0};
// Five commands, 40 bytes. Tests that enter in the middle of the walk write this list themselves
// and start the pointer 40 bytes in, so its length matters there as well.
const std::vector<Cmd> kSetupCommands = {
    {0xBB000201u, 0xFFFFFFFFu}, kSync, {0xBA001701u, 0}, {0xBA001301u, 0}, {0xBA001001u, 0}};

// Each drawing fake appends one command of its own form: the top byte tells the callee and the
// rest carries an argument. Comparing the list with the expected one then checks the order of the
// calls too.
Cmd fighter_marker(uint32_t slot) { return {0x01000000u | slot, 0xF1F1F1F1u}; }
Cmd blit_marker(int64_t x) { return {0x02000000u, static_cast<uint32_t>(x)}; }
Cmd wedge_marker(int64_t obj) { return {0x03000000u, static_cast<uint32_t>(obj)}; }

// Object records are 256 bytes apart; slots 0 and 1 are the fighters.
uint32_t object(uint32_t slot) { return fr::kFightObject + 256 * slot; }

// Finds a routine by its address, for entries the tests reach by number. It gives null for an
// unregistered address, and the callers use the result at once.
dedara::Func* entry_at(uint32_t vram) {
    for (const auto& f : dedara::registered_functions())
        if (f.vram == vram) return f.func;
    return nullptr;
}

// What the blitter fake sees.
struct BlitCall {
    // The first three values come from argument registers, the next four from the caller's stack
    // at +16 to +28. The image fields are copied from segment record 15 at the moment of the call,
    // because the next kind-17 object overwrites that record.
    int32_t x, y;
    uint32_t sx, sy, mode, mirror_x, mirror_y, slot_index, s5;
    uint32_t image, w, w2, h, h2;
    int32_t ox, oy;
};

class SpriteObjectDrawTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // Position p holds slot p. The walk goes from position 39 down to 0, so the fighters,
        // slots 1 and 0, come last unless a test moves them.
        for (uint32_t p = 0; p < 40; ++p) w8(fr::kDrawOrderList + p, p);
        // Records whether anything had been appended by the time the screen list is built.
        fakes.add(kPlace, [this](uint8_t*, DedaraContext*) { appended_at_place = pointer_moved(); });
        fakes.add(kSpecial, [this](uint8_t* rdram, DedaraContext* ctx) {
            seen_pointer_word = r32(dr::kDisplayListPointer);
            // The hook runs before the marker is appended. A hook that throws here leaves no trace
            // in the list, so a resumed call can append its marker once.
            if (on_special) on_special(ctx);
            append(rdram, static_cast<uint32_t>(ctx->a0), fighter_marker(static_cast<uint32_t>(ctx->a1) & 0xFF));
        });
        fakes.add(kBlit, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            const uint32_t e = sr::kSegmentEntry + 28 * 15;
            // sp is still the pass's own here, so the stack arguments are read at the offsets
            // where the pass stored them.
            blits.push_back({static_cast<int32_t>(ctx->a1), static_cast<int32_t>(ctx->a2),
                             static_cast<uint32_t>(ctx->a3), r32(sp + 16), r32(sp + 20), r32(sp + 24), r32(sp + 28),
                             r32(sr::kImageSlotIndex), static_cast<uint32_t>(ctx->s5), r32(e), r16(e + 12),
                             r16(e + 16), r16(e + 14), r16(e + 18), s16(r16(e + 8)), s16(r16(e + 10))});
            append(rdram, static_cast<uint32_t>(ctx->a0), blit_marker(ctx->a1));
        });
        fakes.add(kWedge, [this](uint8_t* rdram, DedaraContext* ctx) {
            append(rdram, static_cast<uint32_t>(ctx->a0), wedge_marker(ctx->a1));
        });
        fakes.add(kPlaceInScene);
        // The image preparation of the sprite cases: nothing to load or unpack here.
        fakes.add(0x8001D824u);  // sprite_table_lookup
        fakes.add(0x800241FCu);  // sprite_frames_load
        fakes.add(0x80024B64u);  // object_matrix_push
    }

    // Writes one command at the address held in `word` and moves that word on by 8. It does not
    // look for the buffer's end, which is why the tests near the end replace these fakes with ones
    // that append nothing.
    static void append(uint8_t* rdram, uint32_t word, Cmd c) {
        const uint32_t at = dedara::lwu(rdram, static_cast<int32_t>(word));
        dedara::sw(rdram, static_cast<int32_t>(at), c.w0);
        dedara::sw(rdram, static_cast<int32_t>(at + 4), c.w1);
        dedara::sw(rdram, static_cast<int32_t>(word), at + 8);
    }
    // Looks at the first command word as well as the pointer, because the pass advances its own
    // copy and the caller's word stands still until the end.
    bool pointer_moved() const { return r32(dr::kDisplayListPointer) != buffer_start(0) || r32(buffer_start(0)) != 0; }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    // Sign-extends a halfword: 0xFFFF becomes -1.
    static int32_t s16(uint32_t v) { return static_cast<int16_t>(v); }

    void run() {
        auto ctx = context();
        ctx.arg(0, dr::kDisplayListPointer);
        // The 0x800 bytes below the stack pointer, which include the pass's whole frame, are
        // overwritten first so that values left by an earlier run cannot make a test pass.
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame(rdram_, kTestStack, 0x40, 0x1C0);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        sprite_object_draw(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }

    // The list a pass over objects without a case appends: the set-up, a pipe sync for
    // each of positions 39 to 2, then the fighters at positions 1 and 0.
    static std::vector<Cmd> plain_pass() {
        std::vector<Cmd> out = kSetupCommands;
        // 38 syncs, so the plain list has 5 + 38 + 2 = 45 commands.
        for (int p = 39; p >= 2; --p) out.push_back(kSync);
        out.push_back(fighter_marker(1));
        out.push_back(fighter_marker(0));
        return out;
    }

    // Kind-17 image sets: set k holds `count[k]` images; image i of set k has address
    // 0x80400000 + 0x10000k + 0x100i, width 10 + i + 20k, height 30 + i, anchors 5 + i, -(i + 1).
    void plant_sets(uint32_t count0, uint32_t count1) {
        const uint32_t counts[2] = {count0, count1};
        for (uint32_t k = 0; k < 2; ++k) {
            // Each set's five arrays lie 0x1000 bytes apart from its base: addresses, widths,
            // heights and the two anchors.
            const uint32_t base = kSetsArea + 0x10000 * k;
            w16(br::kImageRepeatLimits + 2 * k, counts[k]);
            w32(br::kImageAddressArrays + 4 * k, base);
            w32(br::kImageWidthArrays + 4 * k, base + 0x1000);
            w32(br::kImageHeightArrays + 4 * k, base + 0x2000);
            w32(br::kImageOriginXArrays + 4 * k, base + 0x3000);
            w32(br::kImageOriginYArrays + 4 * k, base + 0x4000);
            // Eight images are filled in whatever the counts say, so an index just past a small
            // set's end reads a distinct image and shows up in the comparison.
            for (uint32_t i = 0; i < 8; ++i) {
                w32(base + 4 * i, 0x80400000u + 0x10000 * k + 0x100 * i);
                w16(base + 0x1000 + 2 * i, 10 + i + 20 * k);
                w16(base + 0x2000 + 2 * i, 30 + i);
                w16(base + 0x3000 + 2 * i, 5 + i);
                // Stored as a halfword in two's complement: image 0's anchor of -1 becomes 0xFFFF.
                w16(base + 0x4000 + 2 * i, static_cast<uint32_t>(-static_cast<int32_t>(i + 1)));
            }
        }
    }

    // Scales and depth are fixed point with 4096 as 1.0, so the defaults draw at natural size. The
    // tests use designated initialisers, which must follow the order of these fields.
    struct Kind17 {
        uint32_t anim = 1, frame = 1;
        int32_t x = 0, y = 0;
        uint32_t depth = 4096, sx = 4096, sy = 4096, flags = 0;
    };
    void plant_kind17(uint32_t slot, const Kind17& k) {
        const uint32_t o = object(slot);
        // Byte 0 is the kind that the dispatches look at. Just the fields of this case are
        // written; the rest of the record keeps what it had.
        w8(o, 17);
        w16(o + 52, k.anim);
        w8(o + 20, k.frame);
        w32(o + 104, static_cast<uint32_t>(k.x));
        w32(o + 108, static_cast<uint32_t>(k.y));
        w32(o + 112, k.depth);
        w16(o + 88, k.sx);
        w16(o + 90, k.sy);
        w8(o + 36, k.flags);
    }

    // Starts as true so that the check for false also fails if the screen list is never built.
    bool appended_at_place = true;
    uint32_t seen_pointer_word = 0;
    std::function<void(DedaraContext*)> on_special;
    std::vector<BlitCall> blits;
};

TEST_F(SpriteObjectDrawTest, PassWithoutCasesAppendsSetupSyncsAndFighters) {
    auto ctx = context();
    ctx.arg(0, dr::kDisplayListPointer);
    // Marks s0 to s7. This test calls the pass directly, not through run(), because it also checks
    // that these registers, fp and f20 are given back.
    for (int i = 0; i < 8; ++i) ctx->gpr[16 + i] = 0x100 + i;
    ctx->fp = 0x55;
    ctx->ra = 0x80010CA8;
    ctx->fpr[20].u64 = 0x1122334455667788ull;
    sprite_object_draw(rdram_, ctx);

    EXPECT_EQ(commands(), plain_pass());
    EXPECT_FALSE(appended_at_place);  // the screen list is built before anything is appended
    EXPECT_EQ(fakes.count(kPlace), 1u);
    // The fighters append through the pass's own pointer; the word at a0 moves once, at the end.
    const auto special = fakes.calls_to(kSpecial);
    // Both fighters get the address of the pass's local word, while the caller's word still holds
    // the buffer's start.
    ASSERT_EQ(special.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(special[0].a0), kLocal);
    EXPECT_EQ(special[0].a1, 1);
    EXPECT_EQ(special[1].a1, 0);
    EXPECT_EQ(seen_pointer_word, buffer_start(0));
    EXPECT_EQ(fakes.count(kPlaceInScene), 0u);
    // The caller's registers come back.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ctx->gpr[16 + i], 0x100 + i);
    EXPECT_EQ(ctx->fp, 0x55);
    EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80010CA8u);
    EXPECT_EQ(ctx->fpr[20].u64, 0x1122334455667788ull);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
}

// The start takes s7, s5, s3 and s2 from their homes (words at 0x154 and 0x158, bytes at
// 0x164 and 0x162), so a pass that places nothing leaves there what it found.
TEST_F(SpriteObjectDrawTest, TheWalksFourRegistersComeFromTheirHomesAndGoBack) {
    auto ctx = context();
    ctx.arg(0, dr::kDisplayListPointer);
    for (int i = 0; i < 8; ++i) ctx->gpr[16 + i] = 0x100 + i;
    // The screen-list call comes before the walk, with sp already at the pass's frame, so this
    // fake can plant the homes just before the pass reads them.
    fakes.add(kPlace, [](uint8_t* rdram, DedaraContext* c) {
        dedara::sw(rdram, c->sp + 0x154, 0x81234567u);
        dedara::sb(rdram, c->sp + 0x164, 0x56);
        dedara::sb(rdram, c->sp + 0x162, 0x01);
        dedara::sw(rdram, c->sp + 0x158, 0x99u);
        dedara::sb(rdram, c->sp + 0x165, 0x77);  // the bytes beside them are not the homes
        dedara::sb(rdram, c->sp + 0x163, 0x66);
    });
    std::vector<std::array<int64_t, 4>> seen;
    on_special = [&](DedaraContext* c) { seen.push_back({c->s7, c->s5, c->s3, c->s2}); };
    sprite_object_draw(rdram_, ctx);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& regs : seen) {
        // The words arrive sign-extended to 64 bits, so 0x81234567 is negative in s7; the homes of
        // s5 and s3 are read as single bytes.
        EXPECT_EQ(regs, (std::array<int64_t, 4>{static_cast<int32_t>(0x81234567u), 0x56, 0x01, 0x99}));
    }
    // The frame is released by now, but its bytes still stand in RAM and can be read by address.
    EXPECT_EQ(r32(kPassSp + 0x154), 0x81234567u);
    EXPECT_EQ(r32(kPassSp + 0x158), 0x99u);
    EXPECT_EQ(r8(kPassSp + 0x164), 0x56u);
    EXPECT_EQ(r8(kPassSp + 0x162), 0x01u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ctx->gpr[16 + i], 0x100 + i);
}

// The probe is a lambda without captures, so what it sees has to go through a global, which the
// test clears before use.
struct EntryCheck {
    uint32_t entry = 0, pointer_word = 0, first_word = 0;
    int calls = 0;
} g_entry_check;

TEST_F(SpriteObjectDrawTest, EntryCheckSeesTheRoutineBeforeItAppends) {
    g_entry_check = {};
    bmk::translated::drawing::set_dl_pointer_entry_check([](uint8_t* rdram, uint32_t entry) {
        g_entry_check.entry = entry;
        g_entry_check.pointer_word = dedara::lwu(rdram, static_cast<int32_t>(dr::kDisplayListPointer));
        g_entry_check.first_word = dedara::lwu(rdram, static_cast<int32_t>(kListArea));
        ++g_entry_check.calls;
    });
    run();
    // The probe is global too and would otherwise stay set for the tests that follow.
    bmk::translated::drawing::reset_drawing_probes();
    EXPECT_EQ(g_entry_check.calls, 1);
    // The probe gets the address of the main entry and runs once, while the pointer still stands
    // at the buffer's start and nothing is written.
    EXPECT_EQ(g_entry_check.entry, 0x80021BACu);
    EXPECT_EQ(g_entry_check.pointer_word, buffer_start(0));
    EXPECT_EQ(g_entry_check.first_word, 0u);
    EXPECT_EQ(commands(), plain_pass());
}

TEST_F(SpriteObjectDrawTest, FightersExchangeWhenTheLaterOneIsDeeperByMoreThan128) {
    struct Row {
        int32_t depth0, depth1;
        bool exchanged;
    };
    // Fighter 0 stands at the higher position and is drawn first. They change places when depth0 -
    // depth1 is above 128: 200 does it, exactly 128 does not. In the last row the difference wraps
    // in 32 bits, 0x7FFFFFFF + 0x7FFFFFFF = -2, so the order stays.
    for (const Row& row : {Row{1200, 1000, true}, Row{1128, 1000, false}, Row{1000, 1200, false},
                           Row{0x7FFFFFFF, -0x7FFFFFFF, false}}) {
        SCOPED_TRACE(row.depth0);
        // Rebuilt for each row because an exchange is written back into the list.
        for (uint32_t p = 0; p < 40; ++p) w8(fr::kDrawOrderList + p, p);
        // Fighter 1 at position 5 (drawn later), fighter 0 at position 9.
        w8(fr::kDrawOrderList + 5, 1);
        w8(fr::kDrawOrderList + 9, 0);
        // Slots 5 and 9 take the places the fighters left, so each slot is still listed once.
        w8(fr::kDrawOrderList + 0, 5);
        w8(fr::kDrawOrderList + 1, 9);
        w32(object(0) + 112, static_cast<uint32_t>(row.depth0));
        w32(object(1) + 112, static_cast<uint32_t>(row.depth1));
        set_parity(0);
        run();
        EXPECT_EQ(r8(fr::kDrawOrderList + 5), row.exchanged ? 0u : 1u);
        EXPECT_EQ(r8(fr::kDrawOrderList + 9), row.exchanged ? 1u : 0u);
        const auto special = fakes.calls_to(kSpecial);
        ASSERT_EQ(special.size(), 2u);
        EXPECT_EQ(special[0].a1, row.exchanged ? 1 : 0);  // position 9 first
        if (row.exchanged) {
            // The next pass finds the exchanged order and keeps it.
            set_parity(0);
            run();
            // With the fighters exchanged, the difference is 1000 - 1200 = -200, so the order does
            // not flip back and forth from pass to pass.
            EXPECT_EQ(r8(fr::kDrawOrderList + 5), 0u);
            EXPECT_EQ(r8(fr::kDrawOrderList + 9), 1u);
        }
        fakes.clear_calls();
    }
}

TEST_F(SpriteObjectDrawTest, AListWithoutOneFighterKeepsItsOrder) {
    // One fighter missing (slot 2 listed twice): no exchange, whatever the frame held, even
    // where the depths would make the two change places (each fighter deeper than the other
    // by more than 128, as its missing partner's stale position could make it "later").
    struct Row {
        uint32_t missing;
        int32_t depth0, depth1;
    };
    for (const Row& row : {Row{1, 5000, 6000}, Row{0, 6000, 5000}}) {
        SCOPED_TRACE(row.missing);
        for (uint32_t p = 0; p < 40; ++p) w8(fr::kDrawOrderList + p, p);
        // Slot 2 takes the missing fighter's place and is drawn at both positions, which gives the
        // 39 syncs counted below.
        w8(fr::kDrawOrderList + row.missing, 2);
        w32(object(0) + 112, static_cast<uint32_t>(row.depth0));
        w32(object(1) + 112, static_cast<uint32_t>(row.depth1));
        // 256 bytes are compared, not just the 40 of the list, so a write through a position
        // beyond it would show as well.
        const std::vector<uint8_t> before = testkit::ram_bytes(rdram_, fr::kDrawOrderList, 256);
        set_parity(0);
        run();
        EXPECT_EQ(testkit::ram_bytes(rdram_, fr::kDrawOrderList, 256), before);
        EXPECT_EQ(fakes.count(kSpecial), 1u);
        EXPECT_EQ(commands().size(), kSetupCommands.size() + 40);  // 39 syncs and one fighter
        fakes.clear_calls();
    }
}

TEST_F(SpriteObjectDrawTest, HiddenPlayerSkipsThatFighterWithoutCommands) {
    for (uint32_t hidden : {1u, 2u}) {
        set_parity(0);
        w8(ml::kHiddenPlayer, hidden);
        fakes.clear_calls();
        run();
        std::vector<Cmd> want = plain_pass();
        // The value is the slot plus one: 1 hides slot 0 and 2 hides slot 1. A hidden fighter
        // loses its marker and gets no sync in its place.
        want.erase(want.end() - (hidden == 1 ? 1 : 2));  // slot 0 last, slot 1 before it
        EXPECT_EQ(commands(), want) << hidden;
        ASSERT_EQ(fakes.count(kSpecial), 1u);
        EXPECT_EQ(fakes.calls_to(kSpecial)[0].a1, hidden == 1 ? 1 : 0);
    }
}

TEST_F(SpriteObjectDrawTest, FirstDispatchPlacesByKind) {
    struct Row {
        uint32_t kind;
        bool placed;
    };
    const std::vector<Row> rows = {{0, false},  {16, false}, {19, false}, {60, false}, {62, false}, {255, false},
                                   {18, true},  {21, true},  {26, true},  {30, true},  {41, true},  {56, true},
                                   {61, true},  {40, false}, {59, false}, {31, false}};
    for (uint32_t i = 0; i < rows.size(); ++i) {
        // Slots count down from 39 so that the walk meets the kinds in the order of the table.
        w8(object(39 - i), rows[i].kind);
        w8(object(39 - i) + 84, 1);
    }
    run();
    // Every non-fighter position gets its sync (the set-up has one more, the cases of
    // kinds 40 and 61 one each).
    const auto list = commands();
    // One sync from the set-up, 38 from the positions and two from the cases.
    EXPECT_EQ(std::count(list.begin(), list.end(), kSync), 41);
    std::vector<int64_t> placed;
    for (const auto& c : fakes.calls_to(kPlaceInScene)) {
        placed.push_back(c.a0);
        EXPECT_EQ(static_cast<uint32_t>(c.a1), kPassSp + 276);
    }
    std::vector<int64_t> want;
    for (uint32_t i = 0; i < rows.size(); ++i) {
        // The expected list holds object addresses as sign-extended registers, in walk order. Kind
        // 61 appears twice, because its own case places it again after the first dispatch.
        if (rows[i].placed) want.push_back(static_cast<int32_t>(object(39 - i)));
        if (rows[i].kind == 61) want.push_back(static_cast<int32_t>(object(39 - i)));  // again at its height
    }
    EXPECT_EQ(placed, want);
}

TEST_F(SpriteObjectDrawTest, Kind21FixedSkipsPlacementAndKind61StandsOnItsFloor) {
    w8(object(30), 21);
    // With this byte set, kind 21 is not placed; both placements counted below belong to kind 61.
    w8(object(30) + 58, 1);
    const uint32_t o = object(20);
    w8(o, 61);
    w32(o + 12, 777);
    w32(o + 152, 40);
    int32_t height_at_place = 0;
    uint32_t saved_at_place = 0;
    fakes.add(kPlaceInScene, [&](uint8_t*, DedaraContext* ctx) {
        // The count already includes the running call, so the first placement passes this test and
        // the second returns.
        if (fakes.count(kPlaceInScene) > 1) return;  // the case's own placement at the real height
        height_at_place = static_cast<int32_t>(r32(static_cast<uint32_t>(ctx->a0) + 12));
        saved_at_place = r32(kPassSp + of::kKind61SavedHeight);
    });
    run();
    ASSERT_EQ(fakes.count(kPlaceInScene), 2u);
    // For its first placement the object's height word is replaced by the negated word at +152, 40
    // to -40, while the real height of 777 waits in the pass's frame.
    EXPECT_EQ(height_at_place, -40);
    EXPECT_EQ(saved_at_place, 777u);
}

TEST_F(SpriteObjectDrawTest, Kinds40And59GetTheirScenePointOnly) {
    wf(bmk::translated::camera_ram::kSceneScale, 2.0f);
    wf(ml::kSceneOffset, 10.0f);
    const uint32_t o = object(12);
    w8(o, 40);
    w32(o + 4, 100);
    w32(o + 8, 50);
    w32(o + 12, 30);
    run();
    EXPECT_EQ(fakes.count(kPlaceInScene), 0u);
    // The point's order differs from the record's: +4 gives 100 / 2 = 50, then +12 gives 30 / 2 +
    // 10 = 25, then +8 gives 50 / 2 = 25.
    EXPECT_EQ(r32(kPassSp + 288), bits(50.0f));
    EXPECT_EQ(r32(kPassSp + 292), bits(25.0f));  // height / scale + offset
    EXPECT_EQ(r32(kPassSp + 296), bits(25.0f));  // depth / scale
}

// A fighter drawn in model form whose first node is a sprite row, then a kind-17 object: the
// row's drawing hands the walk back its registers, so the object finds its image slot.
TEST_F(SpriteObjectDrawTest, AModelFormFighterWithASpriteRowThenAKind17Object) {
    // The real fighter draw, node draw and row draw; the OS's address translation faked.
    dedara::set_call_override(kSpecial, nullptr);
    // Puts the real routines in place of the fake, so that registers are saved and restored as in
    // the full program.
    dedara::register_function_address(kSpecial, &sprite_object_draw_special);
    dedara::register_function_address(0x800288BCu, &draw_sprite_node);
    fakes.add(0x800167B0u);  // the model tables' cut
    // Masks the address down to its physical part: 0x80310000 becomes 0x00310000.
    fakes.add(0x80005B20u, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = ctx->a0 & 0x1FFFFFFF; });
    // Fighter 0 first (position 39), in model form; fighter 1 hidden.
    w8(fr::kDrawOrderList + 39, 0);
    // Slot 39 moves to position 0 in exchange, so no slot is listed twice.
    w8(fr::kDrawOrderList + 0, 39);
    w8(ml::kHiddenPlayer, 2);
    w8(fr::kPlayerExt + 0x84, 1);
    // Its nodes 17, 21 and 22: a sprite row (row 2, one puff) and two empty lists.
    w16(dr::kSceneNodeTable + dr::kSceneNodeSize * 17 + dr::kNodeFlags, 3);
    w32(dr::kSceneNodeTable + dr::kSceneNodeSize * 17 + dr::kNodeArgument, 2);
    w8(dr::kFxRowEntries + 2, 1);
    w16(0x80061428u + 320 * 2 + 14, 100);  // its life
    fakes.add(0x8002DB68u);  // point_project
    fakes.add(0x8002DC74u);  // depth_scale
    // The row's puff uses segment record 10, while kind 17 uses 15. The two checks of slot 15
    // below would fail if the row's drawing left its own values in the walk's registers.
    const uint32_t record10 = sr::kSegmentEntry + 28 * 10;
    w32(record10 + 4, 0x80310000u);
    w16(record10 + 12, 8);
    w16(record10 + 14, 8);
    w16(record10 + 16, 8);
    // The object drawn after the fighter.
    plant_sets(2, 2);
    plant_kind17(20, {.anim = 1, .frame = 1});
    run();
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].slot_index, 15u);
    EXPECT_EQ(blits[0].image, 0x80400000u);
    EXPECT_EQ(r32(sr::kImageSlotIndex), 15u);
    EXPECT_EQ(fakes.count(0x8002DB68u), 1u) << "the row's puff was placed";
}

TEST_F(SpriteObjectDrawTest, Kind17ChoosesSetAndImage) {
    plant_sets(4, 3);
    struct Row {
        uint32_t anim, frame, set, image;
    };
    // Animation 2 picks set 1; the other values tried pick set 0. The image is frame - 1, held to
    // the set's last: frame 9 in a set of 4 gives 3. Frame 0 also gives 3, the last image and not
    // the first.
    const std::vector<Row> rows = {{2, 1, 1, 0},   {0, 2, 0, 1},   {1, 3, 0, 2}, {3, 4, 0, 3},
                                   {300, 1, 0, 0}, {1, 0, 0, 3},   {1, 9, 0, 3}, {2, 9, 1, 2}};
    for (uint32_t i = 0; i < rows.size(); ++i) plant_kind17(39 - i, {.anim = rows[i].anim, .frame = rows[i].frame});
    run();
    ASSERT_EQ(blits.size(), rows.size());
    for (uint32_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const BlitCall& b = blits[i];
        const uint32_t k = rows[i].set, n = rows[i].image;
        EXPECT_EQ(b.slot_index, 15u);
        // The image index is still in s5 when the blitter is called, and the pass writes that
        // register back to its home at the end.
        EXPECT_EQ(b.s5, n);
        EXPECT_EQ(b.image, 0x80400000u + 0x10000 * k + 0x100 * n);
        EXPECT_EQ(b.w, 10 + n + 20 * k);
        EXPECT_EQ(b.w2, b.w);
        EXPECT_EQ(b.h, 30 + n);
        EXPECT_EQ(b.h2, b.h);
        EXPECT_EQ(b.ox, static_cast<int32_t>(5 + n));
        EXPECT_EQ(b.oy, -static_cast<int32_t>(n + 1));
        EXPECT_EQ(b.mode, 8u);
        EXPECT_EQ(b.mirror_y, 0u);
    }
    // The case appends nothing of its own: each image follows its object's sync.
    const auto c = commands();
    // The first five commands are the set-up, so index 5 is the sync of position 39 and index 6
    // its image.
    EXPECT_EQ(c[5], kSync);
    EXPECT_EQ(c[6], blit_marker(0));
    EXPECT_EQ(c[7], kSync);
}

TEST_F(SpriteObjectDrawTest, Kind17PositionScalesAndMirror) {
    plant_sets(1, 1);
    struct Row {
        Kind17 in;
        int32_t x, y;
        uint32_t sx, sy, mirror;
    };
    // Positions are divided by 16 and rounded toward zero: -17 gives -1 and -15 gives 0, where an
    // arithmetic shift would give -2 and -1. Scales are scale * depth >> 12, so 8192 at depth 2048
    // gives 4096.
    const std::vector<Row> rows = {
        {{.x = -17, .y = 31}, -1, 1, 4096, 4096, 0},
        {{.x = -16, .y = -15}, -1, 0, 4096, 4096, 0},
        {{.x = 160 << 16, .y = -(3 << 16)}, 160 << 12, -(3 << 12), 4096, 4096, 0},
        {{.depth = 4096, .sx = 8192, .sy = 4096}, 0, 0, 8192, 4096, 0},
        {{.depth = 2048, .sx = 8192, .sy = 0}, 0, 0, 4096, 2048, 0},  // 0 stands for 1.0
        {{.depth = 4096, .sx = 0, .sy = 0x8000}, 0, 0, 4096, 0x8000, 0},
        // The product keeps 32 bits and shifts logically.
        {{.depth = 0x00100000, .sx = 0xFFFF, .sy = 0x1000}, 0, 0, 0xFFF00, 0, 0},
        {{.depth = 0, .flags = 0x80}, 0, 0, 0, 0, 1},
        {{.flags = 0x7F}, 0, 0, 4096, 4096, 0},
    };
    for (uint32_t i = 0; i < rows.size(); ++i) plant_kind17(39 - i, rows[i].in);
    run();
    ASSERT_EQ(blits.size(), rows.size());
    for (uint32_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blits[i].x, rows[i].x);
        EXPECT_EQ(blits[i].y, rows[i].y);
        EXPECT_EQ(blits[i].sx, rows[i].sx);
        EXPECT_EQ(blits[i].sy, rows[i].sy);
        EXPECT_EQ(blits[i].mirror_x, rows[i].mirror);
    }
    const auto calls = fakes.calls_to(kBlit);
    // The blitter, too, gets the pass's local pointer word, not the caller's.
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a0), kLocal);
    EXPECT_EQ(static_cast<uint32_t>(calls[0].ra), 0x80022588u);
}

TEST_F(SpriteObjectDrawTest, Kind17WithAnEmptySetDrawsNothing) {
    plant_sets(0, 2);
    // Animation 1 picks the empty set 0 and must not reach the blitter; animation 2 shows that the
    // walk goes on and draws from set 1.
    plant_kind17(20, {.anim = 1, .frame = 1});
    plant_kind17(19, {.anim = 2, .frame = 1});
    run();
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].image, 0x80410000u);
}

TEST_F(SpriteObjectDrawTest, Kind33HandsEveryObjectToTheWedge) {
    w8(object(25), 33);
    w8(object(24), 33);
    // A depth of 0 does not keep an object from the wedge. The call also comes after a placement
    // for each of the two objects.
    w32(object(24) + 112, 0);
    run();
    const auto calls = fakes.calls_to(kWedge);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a0), kLocal);
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a1), object(25));
    EXPECT_EQ(static_cast<uint32_t>(calls[1].a1), object(24));
    EXPECT_EQ(fakes.count(kPlaceInScene), 2u);
    // Each wedge adds its marker after the usual sync, so the list grows by two.
    EXPECT_EQ(commands().size(), plain_pass().size() + 2);
}

TEST_F(SpriteObjectDrawTest, EveryEntryIsRegisteredToTheRoutinesEnd) {
    const std::vector<uint32_t> entries = {
        0x80021BAC, 0x80021D94, 0x80021E24, 0x80021E38, 0x80021EAC, 0x80021ED0, 0x80021EF0,
        0x8002241C, 0x80022590, 0x800227D0, 0x800228B0, 0x80022B54, 0x80022BDC, 0x80022CAC,
        0x80022CC0, 0x80022DD4, 0x80022E00, 0x80022EF8, 0x80022F24, 0x80022F34, 0x80022F44,
        0x80022F54, 0x80022F74, 0x80022F80, 0x8002309C, 0x800231C4, 0x800233B4, 0x80023638};
    uint32_t found = 0;
    for (const auto& f : dedara::registered_functions()) {
        // Picks out the functions registered inside the routine's address range. A stray entry
        // fails the search below and a lost one fails the final count, so both directions are
        // covered.
        if (f.vram < 0x80021BACu || f.vram >= 0x8002369Cu) continue;
        ++found;
        EXPECT_EQ(f.section, static_cast<uint32_t>(bmk::translated::kSectionResident));
        // The entries overlap: each spans from its own address to the same end, 0x8002369C.
        EXPECT_EQ(f.rom_size, 0x8002369Cu - f.vram) << std::hex << f.vram;
        EXPECT_NE(std::find(entries.begin(), entries.end(), f.vram), entries.end()) << std::hex << f.vram;
    }
    EXPECT_EQ(found, entries.size());
}

// A frame as the main entry leaves it after its set-up, with the pass's saved registers.
class SpriteObjectEntryTest : public SpriteObjectDrawTest {
protected:
    // Builds the frame and registers a later entry expects, with the stack pointer already lowered
    // and `fp` as the position to go on from. `local` is where the next command goes. The test
    // adds the registers that belong to its own entry point.
    testkit::ContextBuilder walk_state(uint32_t fp, uint32_t local) {
        auto ctx = context();
        ctx->sp = static_cast<int32_t>(kPassSp);
        w32(kPassSp + of::kArgDlPointer, dr::kDisplayListPointer);
        w32(kLocal, local);
        // Saved s0 to s7 at +64 to +92, then fp at +96 and ra at +100. The values differ from the
        // live registers, so expect_epilogue can tell that they were loaded from the frame.
        for (uint32_t i = 0; i < 8; ++i) w32(kPassSp + 64 + 4 * i, 0x200 + i);
        w32(kPassSp + 96, 0x77);
        w32(kPassSp + 100, 0x80010CA8);
        // s4 and s6 hold these two addresses through the whole walk, so an entry past the set-up
        // needs them already loaded.
        ctx->s4 = static_cast<int32_t>(sr::kImageSlotIndex);
        ctx->s6 = static_cast<int32_t>(kLocal);
        dedara::fpr_s(&ctx.ctx(), 20) = 4.0f;
        ctx->fp = fp;
        return ctx;
    }
    void expect_epilogue(DedaraContext* ctx) {
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(ctx->gpr[16 + i], 0x200 + i);
        EXPECT_EQ(ctx->fp, 0x77);
        EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80010CA8u);
    }
};

// At position 0 the loop step ends the pass: s7, the low byte of s5, the low byte of s3 and
// s2 go to their homes at frame 0x154, 0x164, 0x162 and 0x158, the pointer goes back to the
// caller's word, and nothing else is written.
TEST_F(SpriteObjectEntryTest, LoopStepAtPositionZeroStoresTheHomesAndThePointerAndReturns) {
    struct Row {
        int64_t s7, s5, s3, s2;
        uint32_t home_s7, home_s5, home_s3, home_s2;
    };
    // The second row shows the narrowing: 0x7F56 and 0x3A01 keep their low bytes, 0x56 and 0x01,
    // and -2 is stored as the word 0xFFFFFFFE.
    for (const Row& row : {Row{0x1234, 0x56, 0x01, 0x99, 0x1234u, 0x56u, 0x01u, 0x99u},
                           Row{-2, 0x7F56, 0x3A01, 0x80000099, 0xFFFFFFFEu, 0x56u, 0x01u, 0x80000099u}}) {
        SCOPED_TRACE(row.s7);
        fakes.clear_calls();
        // Must come before walk_state, which writes the saved registers into this same area.
        testkit::scribble(rdram_, kPassSp, 416);
        auto ctx = walk_state(0, buffer_start(0) + 0x48);
        ctx->s7 = row.s7;
        ctx->s5 = row.s5;
        ctx->s3 = row.s3;
        ctx->s2 = row.s2;
        // The model copies the frame and the word above it, then gets the four expected stores.
        // Any further write there shows up as a difference.
        testkit::RamModel want = testkit::ram_model(rdram_, kPassSp, 416 + 4);
        want.set32(kPassSp + 0x154, row.home_s7);
        want.set8(kPassSp + 0x164, row.home_s5);
        want.set8(kPassSp + 0x162, row.home_s3);
        want.set32(kPassSp + 0x158, row.home_s2);
        testkit::RamModel list = testkit::ram_model(rdram_, buffer_start(0), kBufferSize);
        // A wrong value in the caller's word makes sure the pointer read below was stored by this
        // call.
        w32(dr::kDisplayListPointer, 0x5A5A5A5Au);
        func_80023638(rdram_, ctx);
        EXPECT_EQ(testkit::ram_differences(rdram_, want), "");
        EXPECT_EQ(testkit::ram_differences(rdram_, list), "");
        EXPECT_EQ(pointer(), buffer_start(0) + 0x48);
        expect_epilogue(ctx);
        // Position 0 is already finished when the loop step runs, so no callee is reached.
        EXPECT_TRUE(fakes.calls().empty());
    }
}

TEST_F(SpriteObjectEntryTest, LoopHeadAt39GivesTheMainEntrysList) {
    plant_sets(2, 2);
    plant_kind17(30, {.frame = 2, .x = 5 << 16});
    w8(object(20), 33);
    run();
    const auto main_list = commands();
    const auto main_blits = blits.size();

    // The main entry's commands are wiped so that they cannot stand in for ones the second run
    // fails to write.
    for (uint32_t a = 0; a < kBufferSize; a += 4) w32(buffer_start(0) + a, 0);
    set_parity(0);
    blits.clear();
    for (uint32_t i = 0; i < 5; ++i) {
        w32(buffer_start(0) + 8 * i, kSetupCommands[i].w0);
        w32(buffer_start(0) + 8 * i + 4, kSetupCommands[i].w1);
    }
    auto ctx = walk_state(39, buffer_start(0) + 40);
    // Enters after the set-up, whose five commands were written by hand above; the result must
    // match the main entry's list word for word.
    func_80021D94(rdram_, ctx);
    EXPECT_EQ(commands(), main_list);
    EXPECT_EQ(blits.size(), main_blits);
    expect_epilogue(ctx);
}

TEST_F(SpriteObjectEntryTest, LaterEntriesFinishThePositionAndRunTheRestThroughTheLoopHead) {
    plant_sets(2, 2);
    plant_kind17(7, {.frame = 2});
    const uint32_t start = buffer_start(0) + 0x100;
    struct Row {
        uint32_t entry;
        bool draws;
    };
    // Three of these entries lie inside position 7's work and still draw its image. The last is
    // the loop step, after the drawing, so position 7 adds nothing.
    for (const Row& row : {Row{0x80021ED0u, true}, Row{0x8002241Cu, true}, Row{0x80021E38u, true},
                           Row{0x80023638u, false}}) {
        SCOPED_TRACE(row.entry);
        fakes.clear_calls();
        blits.clear();
        auto ctx = walk_state(7, start);
        // The registers as the earlier part of the position would have left them: the object, its
        // kind and the values worked out for the image. The vertical scale is passed in the frame
        // instead.
        ctx->s0 = static_cast<int32_t>(object(7));
        ctx->s1 = 17;
        ctx->s2 = 1;
        ctx->s5 = 2;
        ctx->s7 = 4096;
        w32(kPassSp + of::kScaleY, 4096);
        entry_at(row.entry)(rdram_, ctx);
        EXPECT_EQ(blits.size(), row.draws ? 1u : 0u);
        // Positions 6 to 2 get their syncs, then the fighters, all through the loop head.
        std::vector<Cmd> want;
        // Position 7 has no sync here, since even the earliest of these entries comes after the
        // one the loop head appends.
        if (row.draws) want.push_back(blit_marker(0));
        for (int p = 6; p >= 2; --p) want.push_back(kSync);
        want.push_back(fighter_marker(1));
        want.push_back(fighter_marker(0));
        std::vector<Cmd> got;
        for (uint32_t a = start; a < pointer(); a += 8) got.push_back({r32(a), r32(a + 4)});
        EXPECT_EQ(got, want);
        const auto special = fakes.calls_to(kSpecial);
        ASSERT_EQ(special.size(), 2u);
        // Later entries reach the rest of the walk by calling the loop head, which adds one level
        // to the call chain. A state saved inside a fighter then holds two levels.
        EXPECT_EQ(special[0].depth, 2u);  // the loop-back call and the fighter's own
        expect_epilogue(ctx);
    }
}

TEST_F(SpriteObjectDrawTest, ABufferNearlyFullIsNeverOverrun) {
    // Room for two commands: the rest advances the pointer without writing past the end.
    const uint32_t end = buffer_start(0) + kBufferSize;
    w32(dr::kDisplayListPointer, end - 16);
    // The pointer ends 8 * 43 - 16 = 328 bytes past the end, so 512 guard bytes cover each place
    // the pass could have written.
    for (uint32_t a = end; a < end + 512; a += 4) w32(a, 0xA5A5A5A5u);
    fakes.add(kSpecial);  // a fighter that appends nothing
    plant_sets(1, 1);
    plant_kind17(30, {});
    fakes.add(kBlit);
    run();
    // Five set-up commands and 38 syncs are counted although just two fit; the fighters and the
    // image append nothing here.
    EXPECT_EQ(pointer(), end - 16 + 8 * (5 + 38));
    EXPECT_EQ(r32(end - 16), 0xBB000201u);
    EXPECT_EQ(r32(end - 8), 0xE7000000u);
    for (uint32_t a = end; a < end + 512; a += 4) ASSERT_EQ(r32(a), 0xA5A5A5A5u) << std::hex << a;
}

TEST_F(SpriteObjectDrawTest, SeededOddListsAndObjectsStayInsideTheBuffer) {
    // Callees that append nothing: every command in the list is the pass's own.
    fakes.add(kSpecial);
    fakes.add(kBlit);
    fakes.add(kWedge);
    wf(bmk::translated::camera_ram::kSceneScale, 3.0f);
    // A fixed seed, so a failing round can be run again with the same numbers.
    std::mt19937 rng(46);
    const uint32_t kinds[] = {0, 17, 18, 21, 26, 30, 33, 40, 41, 56, 59, 61, 62, 255};
    const uint32_t end = buffer_start(0) + kBufferSize;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        plant_sets(rng() % 3, rng() % 300);
        // All 256 slots get a record, because the list below can name any byte value, not just the
        // first 40.
        for (uint32_t slot = 0; slot < 256; ++slot) {
            const uint32_t o = object(slot);
            w8(o, kinds[rng() % std::size(kinds)]);
            for (uint32_t off : {4u, 8u, 12u, 104u, 108u, 112u, 152u}) w32(o + off, static_cast<uint32_t>(rng()));
            for (uint32_t off : {20u, 36u, 58u, 84u}) w8(o + off, rng() & 0xFF);
            for (uint32_t off : {52u, 88u, 90u}) w16(o + off, rng() & 0xFFFF);
        }
        // The list lies among the records of slots past 40: written last.
        uint32_t objects = 0;
        for (uint32_t p = 0; p < 40; ++p) {
            // About a quarter of the positions take any byte; the rest stay below 40. Repeated and
            // missing slots, fighters included, are wanted here.
            const uint32_t slot = rng() % 4 == 0 ? rng() & 0xFF : rng() % 40;
            w8(fr::kDrawOrderList + p, slot);
            if (slot >= 2) ++objects;
        }
        w8(ml::kHiddenPlayer, rng() % 3);
        // Leaves room for 0 to 63 commands, so some rounds run out during the set-up and others
        // late in the walk.
        const uint32_t start = end - 8 * (rng() % 64);
        w32(dr::kDisplayListPointer, start);
        for (uint32_t a = end; a < end + 512; a += 4) w32(a, 0xA5A5A5A5u);
        run();
        // The set-up and a sync per object, and whatever the sprite cases append.
        EXPECT_GE(pointer() - start, 8 * (5 + objects));
        for (uint32_t a = end; a < end + 512; a += 4) ASSERT_EQ(r32(a), 0xA5A5A5A5u) << std::hex << a;
    }
}

TEST_F(SpriteObjectEntryTest, AStateSavedWhileAFighterBlocksResumesToTheSameList) {
    plant_sets(2, 2);
    plant_kind17(12, {.frame = 2, .x = 3 << 16});
    w8(object(10), 33);
    run();
    const auto whole = commands();
    ASSERT_EQ(whole.size(), plain_pass().size() + 2);

    struct Row {
        uint32_t entry;
        uint32_t fp;
    };
    for (const Row& row : {Row{0x80021BACu, 39}, Row{0x80021ED0u, 12}}) {
        SCOPED_TRACE(row.entry);
        for (uint32_t a = 0; a < kBufferSize; a += 4) w32(buffer_start(0) + a, 0);
        set_parity(0);
        std::optional<testkit::ThreadSnapshot> saved;
        on_special = [&](DedaraContext* ctx) {
            // Blocks at fighter 1, when the objects are done. After the restore the same call is
            // made again, and `saved` being set lets it through.
            if (!saved && (ctx->a1 & 0xFF) == 1) {
                saved = testkit::capture_thread(ctx);
                throw testkit::ThreadAbandoned{};
            }
        };
        dedara::Func* entry = entry_at(row.entry);
        if (row.fp == 39) {
            auto ctx = context();
            ctx.arg(0, dr::kDisplayListPointer);
            EXPECT_THROW(entry(rdram_, ctx), testkit::ThreadAbandoned);
        } else {
            // Enter at the second dispatch with the set-up list in place.
            for (uint32_t i = 0; i < 5; ++i) {
                w32(buffer_start(0) + 8 * i, kSetupCommands[i].w0);
                w32(buffer_start(0) + 8 * i + 4, kSetupCommands[i].w1);
            }
            // Positions 39 to 12 have their syncs; the kind-33 object at 10 is still ahead.
            for (uint32_t j = 0; j < 28; ++j) w32(buffer_start(0) + 40 + 8 * j, 0xE7000000u);
            auto ctx = walk_state(12, buffer_start(0) + 40 + 8 * 28);
            ctx->s0 = static_cast<int32_t>(object(12));
            ctx->s1 = 17;
            ctx->s2 = 1;
            ctx->s5 = 2;
            ctx->s7 = 4096;
            w32(kPassSp + of::kScaleY, 4096);
            w8(kPassSp + of::kFlipFlag, 0);
            EXPECT_THROW(entry(rdram_, ctx), testkit::ThreadAbandoned);
        }
        ASSERT_TRUE(saved.has_value());
        // The commands so far are in the buffer, but their end is known just to the local word in
        // the pass's frame. That word is part of the RAM the resumed run goes on with.
        EXPECT_EQ(pointer(), buffer_start(0));  // nothing stored through the caller's word yet
        testkit::resume_thread(rdram_, *saved, entry);
        // Equal to the uninterrupted list: nothing is lost and nothing appended twice, since the
        // hook threw before the fighter's marker was written.
        EXPECT_EQ(commands(), whole);
        EXPECT_EQ(static_cast<uint32_t>(saved->ctx.sp), kTestStack);
        EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
    }
}

// --- Draw colour ------------------------------------------------------------------------------

class DrawColourTest : public DrawingTest {
protected:
    void plant_entry(uint32_t n, std::initializer_list<uint32_t> bytes) {
        // Entries are 9 bytes long and unpadded, so entry 3 starts at byte 27.
        uint32_t i = 0;
        for (uint32_t b : bytes) w8(sr::kColourTable + 9 * n + i++, b);
    }
    void colour(uint32_t n, uint32_t level) {
        auto ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, n).arg(2, level);
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame(rdram_, kTestStack, 0x40, 0x1C0);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = ctx->ra;
        set_draw_colour(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before_1) << "the return address";
    }
};

TEST_F(DrawColourTest, AppendsTheEntrysFourCommands) {
    plant_entry(3, {10, 20, 30, 40, 50, 60, 7, 8, 255});
    // The neighbours hold other values, so a wrong entry size would bring their bytes into the
    // commands.
    plant_entry(2, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    plant_entry(4, {2, 2, 2, 2, 2, 2, 2, 2, 2});
    colour(3, 0);
    // The first three bytes become the primitive colour and the next three the environment colour:
    // 10, 20, 30 is 0A 14 1E. The primitive alpha of FF comes from level 0, not from the entry.
    EXPECT_EQ(commands(), (std::vector<Cmd>{{0xFA000100u, 0x0A141EFFu},
                                            {0xFB000000u, 0x28323C00u},
                                            {0xBA000903u, 0x00000A00u},
                                            {0xEC00E087u, 0xF8000000u}}));
}

TEST_F(DrawColourTest, FadeLevelGivesThePrimitiveAlpha) {
    plant_entry(0, {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    // Alpha is the low byte of 255 - 4 * level: 63 gives 3, 65 gives -5 or 0xFB, and 200 gives
    // -545 or 0xDF. Level 64 stands apart: the formula would wrap to 0xFF, but the result is 0.
    const std::vector<std::pair<uint32_t, uint32_t>> rows = {{0, 255},  {1, 251},   {63, 3},
                                                             {64, 0},   {65, 0xFB}, {200, 0xDF}};
    for (auto [level, alpha] : rows) {
        set_parity(0);
        colour(0, level);
        const auto c = commands();
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(c[0].w1, 0xFFFFFF00u | alpha) << level;
    }
}

TEST_F(DrawColourTest, TheBufferEndStopsTheCommandsButNotThePointer) {
    plant_entry(1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const uint32_t end = buffer_start(0) + kBufferSize;
    w32(dr::kDisplayListPointer, end - 8);
    for (uint32_t a = end; a < end + 32; a += 4) w32(a, 0x5A5A5A5Au);
    colour(1, 0);
    // One command fits, yet the pointer moves on by four: end - 8 + 32 = end + 24.
    EXPECT_EQ(pointer(), end + 24);
    EXPECT_EQ(r32(end - 8), 0xFA000100u);
    for (uint32_t a = end; a < end + 32; a += 4) EXPECT_EQ(r32(a), 0x5A5A5A5Au);
}

}  // namespace
