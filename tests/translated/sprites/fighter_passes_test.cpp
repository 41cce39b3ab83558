// The two fighter passes: the tracked-sprite pass (its skip rules, scales, alpha and blit
// arguments) and the fighter draw (its forms by precedence, the model form's placement,
// spin and floor sound, the marker, the plain and tinted sprites, the fade rules, the tint
// split and the afterimages).
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "testkit/ram_model.h"
#include "../drawing/drawing_fixture.h"
#include "translated/drawing/probes.h"
#include "translated/fight/fight_ram.h"
#include "translated/sprites/fighter_draw.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace drawing_test;
namespace fr = bmk::translated::fight_ram;
namespace sr = bmk::translated::sprites_ram;

// Addresses of five routines the passes call. SetUp puts a fake on each, so no test depends on
// what the real routine does, just on its arguments and its place in the call order.
constexpr uint32_t kBlit = 0x8001ECB4u;
constexpr uint32_t kTablesSelect = 0x800167B0u;
constexpr uint32_t kSceneNode = 0x800134BCu;
constexpr uint32_t kMatrixPush = 0x80024B64u;
constexpr uint32_t kSoundPlay = 0x8002F594u;

constexpr uint32_t kScene = 0x8004AB78u;
constexpr uint32_t kSceneSpriteMode = 0x8004AB79u;
constexpr uint32_t kSceneSpriteMirror = 0x8004AB7Au;
constexpr uint32_t kHiddenPlayer = 0x8004A2FDu;
constexpr uint32_t kRunState = 0x8004A2D1u;
constexpr uint32_t kPause = 0x8004A302u;
// One byte per arena, indexed by the scene number: with kScene at 6, the fade tests plant their
// flags at kArenaFlags + 6.
constexpr uint32_t kArenaFlags = 0x80044CB4u;
// A signed 32-bit level. The fade rows use 100, 128 and -5 to cover the range below 128, the first
// value that no longer fades, and a negative one.
constexpr uint32_t kArenaFadeLevel = 0x800697B4u;
// The wrap threshold of the spin angle, a float that the routine reads from RAM. SetUp has to
// plant it, or the angle tests would compare against zero.
constexpr uint32_t kSpinLimit = 0x80048904u;
constexpr uint32_t kSoundBank = 0x80066B30u;
constexpr uint32_t kPlacement = 0x8004A630u;  // X, Y, Z, angles 1-3: arrays of 24 floats

const Cmd kSync{0xE7000000u, 0};
const Cmd kFixedList{0x06000000u, 0x80045FE0u};
// Texture perspective is switched on just before a model node and off again after it, with a sync
// ahead of each switch. The order matters, so the lists are compared command by command.
const Cmd kPerspectiveOn{0xBA001301u, 0x00080000u};
const Cmd kPerspectiveOff{0xBA001301u, 0};

// The three markers stand in the display list for what a faked routine would have appended. Each
// has its own top byte and carries an identifying value, so one vector comparison proves both
// which calls were made and where they fell among the real commands.
Cmd blit_marker(uint32_t n) { return {0x02000000u | n, 0xB1B1B1B1u}; }
Cmd node_marker(int64_t node) { return {0x03000000u, static_cast<uint32_t>(node)}; }
Cmd push_marker(int64_t slot) { return {0x04000000u, static_cast<uint32_t>(slot)}; }
// The colour word is red, green, blue, alpha from the top byte down, so 0x000000FF is opaque black
// and 0x140000FF is opaque with red at 20.
Cmd prim(uint32_t c) { return {0xFA000100u, c}; }
Cmd env(uint32_t c) { return {0xFB000000u, c}; }

// Per-fighter blocks, with slot 0 for player 1. Objects and extensions are 256 bytes apart, but
// records are 48, so the strides must not be mixed up.
uint32_t object(uint32_t slot) { return fr::kFightObject + 256 * slot; }
uint32_t ext(uint32_t slot) { return fr::kPlayerExt + 256 * slot; }
uint32_t record(uint32_t slot) { return 0x8004A348u + 48 * slot; }
// The value number picks one of the float arrays (0x60 bytes is 24 floats) and the slot picks the
// element. For instance placement(5, 2) is 0x8004A630 + 0x1E0 + 8 = 0x8004A818, the third angle of
// the third model part.
uint32_t placement(uint32_t value, uint32_t slot) { return kPlacement + 0x60 * value + 4 * slot; }

// What the blitter fake sees.
struct Blit {
    // Position comes from a1 and a2, the across scale from a3, and the next four values from the
    // stack at sp + 16 onward. The index and alpha are not arguments: they are globals, copied at
    // the moment of the call because the second fighter overwrites them.
    int32_t x, y;
    uint32_t sx, sy, mode, mirror_x, mirror_y, index, alpha;
    // The address of the display list pointer word (a0), not the list position stored in it. The
    // callee advances the list through that word.
    uint32_t pointer_word;
};

class FighterPassTest : public DrawingTest {
protected:
    // Lays out two fighters that pass the skip and fade rules, so that a test plants just the one
    // thing it is about. The table tests call it again for each row whose plants would otherwise
    // carry over.
    void SetUp() override {
        DrawingTest::SetUp();
        fakes.add(kBlit, [this](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            blits.push_back({static_cast<int32_t>(ctx->a1), static_cast<int32_t>(ctx->a2),
                             static_cast<uint32_t>(ctx->a3), r32(sp + 16), r32(sp + 20), r32(sp + 24), r32(sp + 28),
                             r32(sr::kImageSlotIndex), dedara::lhu(rd, static_cast<int32_t>(sr::kBlitPrimAlpha)),
                             static_cast<uint32_t>(ctx->a0)});
            // The marker number is the index of this call in `blits`, which ties a position in the
            // command list to its recorded arguments.
            append(rd, static_cast<uint32_t>(ctx->a0), blit_marker(static_cast<uint32_t>(blits.size() - 1)));
        });
        // Added without a handler: calls are recorded but nothing is appended, so table selections
        // and sounds are checked through the call log and do not show in the lists.
        fakes.add(kTablesSelect);
        fakes.add(kSceneNode, [](uint8_t* rd, DedaraContext* ctx) {
            append(rd, static_cast<uint32_t>(ctx->a0), node_marker(ctx->a1));
        });
        fakes.add(kMatrixPush, [](uint8_t* rd, DedaraContext* ctx) {
            append(rd, static_cast<uint32_t>(ctx->a0), push_marker(ctx->a1));
        });
        fakes.add(kSoundPlay);
        wf(kSpinLimit, 359.5f);
        w32(kSoundBank, 0x80123450u);
        for (uint32_t slot = 0; slot < 2; ++slot) {
            // An ordinary animation number. It must not be 190, which selects the marker form, nor
            // 0, which makes the shared fade counter fall instead of rise.
            w16(record(slot) + 0x22, 1);
            w32(record(slot) + 0x1C, 0x500000u + 0x10000u * slot);
            // Positions in sixteenths, distinct for the two slots: 0x00A00000 / 16 gives 0xA0000
            // for slot 0, and 0x00B00000 / 16 gives 0xB0000 for slot 1.
            w32(object(slot) + 0x68, 0x00A00000u + 0x100000u * slot);
            w32(object(slot) + 0x6C, 0x00C00000u);
            // Depth scale 0x1000 is 1.0 with 12 fraction bits, so the scale fields come through
            // the multiplication unchanged.
            w32(object(slot) + 0x70, 0x1000u);
        }
        // Sentinels. A fighter that is skipped early leaves 7 and 0x1234 in place, which is how
        // the tests tell that the pass turned back before setting the index and alpha.
        w32(sr::kImageSlotIndex, 7);
        w16(sr::kBlitPrimAlpha, 0x1234);
    }

    // Does what a real list writer does: reads the current position from the pointer word, stores
    // the two command words there, and moves the pointer on by 8 bytes.
    static void append(uint8_t* rd, uint32_t word, Cmd c) {
        const uint32_t at = dedara::lwu(rd, static_cast<int32_t>(word));
        dedara::sw(rd, static_cast<int32_t>(at), c.w0);
        dedara::sw(rd, static_cast<int32_t>(at + 4), c.w1);
        dedara::sw(rd, static_cast<int32_t>(word), at + 8);
    }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    float rf(uint32_t a) const { return dedara::lwc1(rdram_, static_cast<int32_t>(a)); }

    // Clears the recorded output but not the planted RAM, so latches, counters and angles carry
    // over from one run to the next. Several tests depend on that to check behaviour across
    // frames.
    void restart() {
        set_parity(0);
        blits.clear();
        fakes.clear_calls();
    }
    // Runs the tracked pass once and returns the commands it appended. The stack area below the
    // stack pointer is scribbled over first, so the pass cannot lean on leftover values there;
    // afterwards the stack pointer, the caller's frame and the return address must be as before.
    std::vector<Cmd> tracked() {
        restart();
        auto ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).ra(0x80010C88u);
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        draw_tracked_sprites(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
        EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80010C88u);
        return commands();
    }
    // Runs the fighter draw for one slot with the same stack and return address checks as
    // tracked(). Pass fresh = false to keep the blits, calls and commands of the preceding run, as
    // when both fighters are drawn in one frame.
    std::vector<Cmd> fighter(uint32_t slot, bool fresh = true) {
        if (fresh) restart();
        auto ctx = context();
        // The slot argument carries junk above its low byte (0xAB01 for slot 1). The draw must use
        // the low byte alone, or its per-slot addresses would land far outside the planted blocks.
        ctx.arg(0, dr::kDisplayListPointer).arg(1, 0xAB00u | slot).ra(0x80021DCCu);
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = ctx->ra;
        sprite_object_draw_special(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before_1) << "the return address";
        EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80021DCCu);
        return commands();
    }
    uint32_t alpha() const { return r16(sr::kBlitPrimAlpha); }

    std::vector<Blit> blits;
};

// --- Tracked-sprite pass --------------------------------------------------------------------

struct EntryProbe {
    // Kept at namespace scope because the probe callback is a lambda without captures and has
    // nowhere else to store what it saw.
    uint32_t entry = 0, pointer = 0;
} g_probe;

// The players are skipped for different reasons, one by the marker animation and one by the model
// form. The probe also shows that the list pointer is still at the start of the buffer on entry,
// so the fixed list is the first thing appended.
TEST_F(FighterPassTest, TrackedPassWithBothPlayersSkippedAppendsOnlyItsFixedList) {
    g_probe = {};
    bmk::translated::drawing::set_dl_pointer_entry_check([](uint8_t* rd, uint32_t entry) {
        g_probe = {entry, dedara::lwu(rd, static_cast<int32_t>(dr::kDisplayListPointer))};
    });
    w16(record(0) + 0x22, 190);
    w8(ext(1) + 0x84, 1);
    EXPECT_EQ(tracked(), std::vector<Cmd>{kFixedList});
    EXPECT_TRUE(blits.empty());
    // Takes the callback out again before the checks, so later tests do not run with it installed.
    bmk::translated::drawing::reset_drawing_probes();
    EXPECT_EQ(g_probe.entry, 0x8001E0F4u);
    EXPECT_EQ(g_probe.pointer, buffer_start(0));
    EXPECT_EQ(r32(sr::kImageSlotIndex), 7u);
}

// Separates two kinds of skip. Most rules turn back before the image index and alpha are written;
// the plain image and shared counter rules turn back after, so those globals change although
// nothing is drawn.
TEST_F(FighterPassTest, TrackedPassSkipRules) {
    struct Row {
        const char* name;
        std::function<void()> plant;
        bool drawn;
        bool touched;  // index and alpha already set for player 1
    };
    // The finish slot counts from 0 while the hidden-player byte counts from 1. With a round end
    // marked and the slot byte at 0, player 1 is left out; a slot byte of 1 leaves player 1 drawn,
    // and without the marker the byte has no effect.
    const Row rows[] = {
        {"round end names player 1", [this] { w16(fr::kRoundEndMarker, 1); }, false, false},
        {"round end names player 2",
         [this] {
             w16(fr::kRoundEndMarker, 1);
             w8(fr::kFinishSlot, 1);
         },
         true, true},
        {"no round end: the slot byte is ignored", [this] { w8(fr::kFinishSlot, 0); }, true, true},
        {"marker animation", [this] { w16(record(0) + 0x22, 190); }, false, false},
        {"model form", [this] { w8(ext(0) + 0x84, 3); }, false, false},
        {"hidden player 1", [this] { w8(kHiddenPlayer, 1); }, false, false},
        {"hidden player 2", [this] { w8(kHiddenPlayer, 2); }, true, true},
        {"plain image", [this] { w16(sr::kSegmentEntry + 0x18, 5); }, false, true},
        {"faded by the shared counter", [this] { w8(object(0) + 0x95, 0x10); }, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        w16(record(1) + 0x22, 190);  // player 2 stays out of the way
        row.plant();
        const auto list = tracked();
        EXPECT_EQ(blits.size(), row.drawn ? 1u : 0u);
        // The fixed list is appended in either case; a drawn fighter adds one blit marker to it.
        EXPECT_EQ(list.size(), row.drawn ? 2u : 1u);
        // Player 2 is skipped before the index is written, so the value found here is the one
        // player 1 left: 0 when its rules got that far, otherwise the sentinel.
        EXPECT_EQ(r32(sr::kImageSlotIndex), row.touched ? 0u : 7u);
        EXPECT_EQ(alpha(), row.touched ? 128u : 0x1234u);
        TearDown();
    }
}

// Scale is the field times the depth, shifted right by 12, with a field of 0 standing for 0x1000.
// In scene 0 the vertical result is halved: 0x1800 * 0x800 >> 12 = 0xC00, then 0x600. Scenes 3 and
// 5 leave it whole.
TEST_F(FighterPassTest, TrackedPassScales) {
    struct Row {
        uint32_t sx, sy, scene, depth;
        uint32_t want_x, want_y;
    };
    // The last row overflows 32 bits. 0x2000 * 0x100000 is 2^33, whose low word is 0; 0x800 *
    // 0x100000 is 2^31, which must be shifted as unsigned to give 0x80000 and not a negative
    // scale.
    for (const Row& row : {Row{0, 0, 3, 0x1000, 0x1000, 0x1000}, Row{0, 0, 0, 0x1000, 0x1000, 0x800},
                           Row{0x2000, 0x1800, 0, 0x800, 0x1000, 0x600}, Row{0x2000, 0x800, 5, 0x100000, 0, 0x80000}}) {
        SCOPED_TRACE(testing::Message() << row.sx << " " << row.sy << " scene " << row.scene);
        w16(object(0) + 0x58, row.sx);
        w16(object(0) + 0x5A, row.sy);
        w32(object(0) + 0x70, row.depth);
        w8(kScene, row.scene);
        tracked();
        ASSERT_EQ(blits.size(), 2u);
        EXPECT_EQ(blits[0].sx, row.want_x);
        EXPECT_EQ(blits[0].sy, row.want_y);
    }
}

// Full alpha here is 128, and each fade step takes off 2, stopping at 0. A nonzero own fade
// replaces the shared one and is not added to it: level 1 with own fade 10 gives 128 - 20 = 108,
// not 106.
TEST_F(FighterPassTest, TrackedPassAlpha) {
    struct Row {
        uint32_t fading, level, own;
        uint32_t want;
    };
    // The fading byte names a player counted from 1, so 2 leaves player 1 at 128. Level 0 for the
    // named player means alpha 0, unlike in the fighter draw, where level 0 means no fade.
    for (const Row& row : {Row{0, 0, 0, 128}, Row{2, 40, 0, 128}, Row{1, 0, 0, 0}, Row{1, 64, 0, 0}, Row{1, 1, 0, 126},
                           Row{0, 0, 64, 0}, Row{0, 0, 63, 2}, Row{1, 1, 10, 108}, Row{1, 0, 200, 0}}) {
        SCOPED_TRACE(testing::Message() << row.fading << " " << row.level << " " << row.own);
        w8(fr::kLastHitter, row.fading);
        w8(fr::kLastHitterChangeMark, row.level);
        w8(ext(0) + 0x90, row.own);
        tracked();
        // A fighter at alpha 0 is still sent to the blitter, so two blits are expected on each
        // row.
        ASSERT_EQ(blits.size(), 2u);
        EXPECT_EQ(blits[0].alpha, row.want);
    }
}

TEST_F(FighterPassTest, TrackedPassBlitArguments) {
    // Tells division from a shift: -17 / 16 truncates to -1, while an arithmetic shift by 4 would
    // give -2.
    w32(object(0) + 0x68, static_cast<uint32_t>(-17));
    w8(record(0) + 0x21, 0x80);
    w8(record(1) + 0x21, 0x7F);
    w8(kSceneSpriteMirror, 1);
    // A match byte of 9 forces mode 1 for that player, overriding the scene's mode 2 that player 1
    // still gets.
    w8(0x8004E98Fu, 9);  // player 2's match byte
    w8(kSceneSpriteMode, 2);
    const auto list = tracked();
    EXPECT_EQ(list, (std::vector<Cmd>{kFixedList, blit_marker(0), blit_marker(1)}));
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].x, -1);  // toward zero
    // The height comes from the record at +0x1C and is passed on undivided, unlike the x position.
    EXPECT_EQ(blits[0].y, 0x500000);
    EXPECT_EQ(blits[0].mode, 2u);
    EXPECT_EQ(blits[0].mirror_x, 1u);
    EXPECT_EQ(blits[0].mirror_y, 1u);
    EXPECT_EQ(blits[0].index, 0u);
    EXPECT_EQ(blits[0].pointer_word, dr::kDisplayListPointer);
    EXPECT_EQ(blits[1].x, 0xB0000);
    EXPECT_EQ(blits[1].y, 0x510000);
    EXPECT_EQ(blits[1].mode, 1u);
    EXPECT_EQ(blits[1].mirror_x, 0u);
    EXPECT_EQ(blits[1].index, 1u);
}

// --- Fighter draw: forms ---------------------------------------------------------------------

std::vector<Cmd> model_node(uint32_t node) { return {kSync, kPerspectiveOn, node_marker(node), kSync, kPerspectiveOff}; }

// Each row leaves the conditions of the lower forms planted as well, so the result shows which
// test is made first. The halfword at +0x18 of the segment entry then separates plain (5) from
// tinted.
TEST_F(FighterPassTest, TheModelFormComesFirstThenTheMarkerThenThePlainSprite) {
    struct Row {
        const char* name;
        uint32_t model, anim;
        int32_t render;
        const char* form;
    };
    for (const Row& row : {Row{"model over marker and plain", 1, 190, 5, "model"},
                           Row{"marker over plain", 0, 190, 5, "marker"}, Row{"plain", 0, 3, 5, "plain"},
                           Row{"tinted", 0, 3, 2, "tinted"}}) {
        SCOPED_TRACE(row.name);
        SetUp();
        w8(ext(0) + 0x84, row.model);
        w16(record(0) + 0x22, row.anim);
        w16(sr::kSegmentEntry + 0x18, static_cast<uint32_t>(row.render));
        const auto list = fighter(0);
        const std::string form = row.form;
        // Three nodes because the byte at +0x86 of the extension is 0, the standing model; the
        // rolling one would draw a single node.
        EXPECT_EQ(fakes.count(kSceneNode), form == "model" ? 3u : 0u);
        EXPECT_EQ(fakes.count(kMatrixPush), form == "marker" ? 1u : 0u);
        EXPECT_EQ(blits.size(), form == "plain" || form == "tinted" ? 1u : 0u);
        if (form == "model" || form == "marker") {
            EXPECT_EQ(r32(sr::kImageSlotIndex), 7u);
            EXPECT_EQ(alpha(), 0x1234u);
        }
        if (form == "plain") {
            EXPECT_EQ(blits[0].mode, 5u);
        }
        TearDown();
    }
}

TEST_F(FighterPassTest, StandingModelIsPlacedAtTheFighterAndDrawsItsThreeNodes) {
    w8(ext(0) + 0x84, 1);
    wf(record(0) + 0x0C, 1.5f);
    wf(record(0) + 0x10, 2.25f);
    wf(record(0) + 0x14, -3.5f);
    w8(sr::kFloorSoundLatch, 1);
    // Fills the angles with a value the routine would not write, so an untouched angle can be told
    // from one set to zero.
    for (uint32_t v = 3; v < 6; ++v)
        for (uint32_t k = 0; k < 3; ++k) wf(placement(v, k), 11.0f);
    const auto list = fighter(0);
    std::vector<Cmd> want;
    for (uint32_t n : {17u, 21u, 22u})
        for (const Cmd& c : model_node(n)) want.push_back(c);
    EXPECT_EQ(list, want);
    const auto tables = fakes.calls_to(kTablesSelect);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].a0, 1);
    const auto nodes = fakes.calls_to(kSceneNode);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(static_cast<uint32_t>(nodes[0].a0), dr::kDisplayListPointer);
    EXPECT_EQ(nodes[0].a2, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rf(placement(0, k)), 1.5f);
        EXPECT_EQ(rf(placement(1, k)), k == 2 ? 102.25f : 2.25f);
        EXPECT_EQ(rf(placement(2, k)), -3.5f);
    }
    EXPECT_EQ(r8(sr::kFloorSoundLatch), 0u);
    EXPECT_EQ(rf(placement(5, 2)), 11.0f);  // no reset asked

    // The reset is one-shot: the flag is cleared once it has been served. It zeroes the second
    // angle of parts 1 and 2 and the third angle of part 2, counting parts from 0; the other
    // angles keep their 11.
    w8(fr::kModelAngleReset, 1);
    fighter(0);
    EXPECT_EQ(r8(fr::kModelAngleReset), 0u);
    EXPECT_EQ(rf(placement(4, 1)), 0.0f);
    EXPECT_EQ(rf(placement(4, 2)), 0.0f);
    EXPECT_EQ(rf(placement(5, 2)), 0.0f);
    EXPECT_EQ(rf(placement(4, 0)), 11.0f);
    EXPECT_EQ(rf(placement(5, 1)), 11.0f);
    EXPECT_EQ(rf(placement(3, 2)), 11.0f);
}

// Follows the latch over four frames: the first roll on the floor plays the sound and sets it, the
// next stays silent, a standing frame clears it, and the roll after that plays again.
TEST_F(FighterPassTest, RollingModelOnTheFloorStartsItsSoundOnceUntilStandingReArmsIt) {
    w8(ext(1) + 0x84, 1);
    w8(ext(1) + 0x86, 1);
    wf(record(1) + 0x0C, 4.0f);
    wf(record(1) + 0x10, -0.0f);  // either sign of zero is the floor
    wf(placement(5, 2), -3.0f);
    EXPECT_EQ(fighter(1), model_node(22));
    auto sounds = fakes.calls_to(kSoundPlay);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(sounds[0].a0), 0x80123450u);
    EXPECT_EQ(sounds[0].a1, 8);
    EXPECT_EQ(static_cast<uint32_t>(sounds[0].a2), 0x8004A134u);
    EXPECT_EQ(r8(sr::kFloorSoundLatch), 1u);
    EXPECT_EQ(rf(placement(5, 2)), 357.0f);  // on the floor the angle only wraps
    EXPECT_EQ(rf(placement(0, 2)), 4.0f);

    // The call log was cleared by the new run, so a count of 0 means this frame played nothing,
    // not that the total stayed the same.
    fighter(1);
    EXPECT_EQ(fakes.count(kSoundPlay), 0u);
    EXPECT_EQ(rf(placement(5, 2)), 357.0f);

    w8(ext(1) + 0x86, 0);  // a standing frame re-arms it
    fighter(1);
    w8(ext(1) + 0x86, 1);
    wf(record(1) + 0x10, 0.0f);
    fighter(1);
    EXPECT_EQ(fakes.count(kSoundPlay), 1u);
}

// Off the floor the angle moves by 6 a frame, down for a positive direction and up for zero or a
// negative one, and is then brought back by a single turn of 360.
TEST_F(FighterPassTest, RollingModelSpinsAndWrapsOnce) {
    struct Row {
        float from;
        int32_t direction;
        uint32_t countdown, pause;
        float want;
    };
    // From 3 with direction 5: 3 - 6 = -3, then 357. From -800: -806 + 360 = -446, as there is
    // just one correction. A hit pause or game pause stops the spin but not the wrap. The limit is
    // strict: 359.5 stays, while 359.75 becomes -0.25.
    for (const Row& row : {Row{3.0f, 5, 0, 0, 357.0f}, Row{3.0f, -1, 0, 0, 9.0f}, Row{3.0f, 0, 0, 0, 9.0f},
                           Row{356.0f, -1, 0, 0, 2.0f}, Row{-800.0f, 1, 0, 0, -446.0f}, Row{-2.0f, 5, 1, 0, 358.0f},
                           Row{3.0f, 5, 0, 1, 3.0f}, Row{359.5f, 0, 1, 0, 359.5f}, Row{359.75f, 0, 0, 1, -0.25f}}) {
        SCOPED_TRACE(testing::Message() << row.from << " " << row.direction);
        w8(ext(0) + 0x84, 1);
        w8(ext(0) + 0x86, 1);
        wf(record(0) + 0x10, 12.0f);
        wf(placement(5, 2), row.from);
        w16(object(0) + 0x7C, static_cast<uint32_t>(row.direction));
        w8(fr::kHitPauseCount, row.countdown);
        w8(kPause, row.pause);
        fighter(0);
        EXPECT_EQ(rf(placement(5, 2)), row.want);
        // The rolling part sits at the fighter's own height, without the extra 100 it gets when
        // standing.
        EXPECT_EQ(rf(placement(1, 2)), 12.0f);
        EXPECT_EQ(fakes.count(kSoundPlay), 0u);
    }
}

// Needs both slot 1 and scene 12. Slot 0 in that scene and slot 1 in scene 11 select no tables,
// and the marker form makes the same selection as the drawn sprite.
TEST_F(FighterPassTest, Slot1InArena12CutsTheTablesInEverySpriteForm) {
    w8(kScene, 12);
    fighter(0);
    EXPECT_EQ(fakes.count(kTablesSelect), 0u);
    fighter(1);
    auto calls = fakes.calls_to(kTablesSelect);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a0, 3);
    w16(record(1) + 0x22, 190);
    fighter(1);
    calls = fakes.calls_to(kTablesSelect);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a0, 3);
    w8(kScene, 11);
    fighter(1);
    EXPECT_EQ(fakes.count(kTablesSelect), 0u);
}

TEST_F(FighterPassTest, MarkerFormIsABlackModelAtTheFighter) {
    w16(record(1) + 0x22, 190);
    EXPECT_EQ(fighter(1), (std::vector<Cmd>{kSync, prim(0x000000FFu), push_marker(0)}));
    const auto push = fakes.calls_to(kMatrixPush);
    ASSERT_EQ(push.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(push[0].a0), dr::kDisplayListPointer);
    EXPECT_TRUE(blits.empty());
    EXPECT_EQ(alpha(), 0x1234u);
}

// Both scales are the raw depth value; the planted 0x2000 in the scale field is ignored. The
// pending afterimage count also stays at 3, since this form does not consume it.
TEST_F(FighterPassTest, PlainSpriteIsDrawnAtItsDepthScaleInMode5) {
    // Segment entries are 28 bytes apart, so this is slot 1's field at +0x18.
    w16(sr::kSegmentEntry + 28 + 0x18, 5);
    w16(object(1) + 0x58, 0x2000);
    w32(object(1) + 0x70, 0x1234);
    w8(sr::kObjectScreenCount + 1, 3);
    w8(ext(1) + 0x90, 10);
    EXPECT_EQ(fighter(1), (std::vector<Cmd>{kSync, prim(0xFFFFFFFFu), env(0), blit_marker(0)}));
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].sx, 0x1234u);
    EXPECT_EQ(blits[0].sy, 0x1234u);
    EXPECT_EQ(blits[0].mode, 5u);
    EXPECT_EQ(blits[0].index, 1u);
    // 256 - 4 * 10 = 216.
    EXPECT_EQ(blits[0].alpha, 216u);  // the fade rules still set the alpha
    EXPECT_EQ(r8(sr::kObjectScreenCount + 1), 3u);
}

// Unlike the tracked pass, this draw divides both coordinates by 16, toward zero: -33 / 16 gives
// -2. A vertical scale field of 0 again stands for 0x1000.
TEST_F(FighterPassTest, TintedSpriteArguments) {
    w16(object(0) + 0x58, 0x2000);
    w32(object(0) + 0x68, static_cast<uint32_t>(-17));
    w32(object(0) + 0x6C, static_cast<uint32_t>(-33));
    w8(record(0) + 0x21, 0x81);
    w16(sr::kSegmentEntry + 0x18, 2);
    EXPECT_EQ(fighter(0), (std::vector<Cmd>{kSync, prim(0x000000FFu), env(0), blit_marker(0)}));
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].x, -1);
    EXPECT_EQ(blits[0].y, -2);
    EXPECT_EQ(blits[0].sx, 0x2000u);
    EXPECT_EQ(blits[0].sy, 0x1000u);
    EXPECT_EQ(blits[0].mode, 2u);
    EXPECT_EQ(blits[0].mirror_x, 1u);
    EXPECT_EQ(blits[0].mirror_y, 0u);
    EXPECT_EQ(blits[0].alpha, 255u);
    EXPECT_EQ(blits[0].pointer_word, dr::kDisplayListPointer);
}

// The sprite is mirrored across when the record's flags byte has its top bit set.
TEST_F(FighterPassTest, PlainSpriteMirrorsOnTheFlagsTopBit) {
    for (const auto& [flags, mirror] : {std::pair{0x7Fu, 0u}, {0x80u, 1u}, {0xFFu, 1u}, {0x00u, 0u}}) {
        SCOPED_TRACE(flags);
        w8(record(0) + 0x21, flags);
        fighter(0);
        ASSERT_EQ(blits.size(), 1u);
        EXPECT_EQ(blits[0].mirror_x, mirror);
    }
}

// An unfaded sprite has alpha 255 in mode 2, and a fade switches it to mode 3. A fade level takes
// off 4 a step from 256, so level 1 gives 252 and 64 gives 0. A match byte of 9 gives alpha 176 in
// mode 1.
TEST_F(FighterPassTest, FadeRules) {
    struct Row {
        const char* name;
        std::function<void()> plant;
        uint32_t alpha, mode;
    };
    // The arena fade's conditions: run state, the arena's flag, its level.
    auto fading = [this](uint32_t player, uint32_t level) {
        w8(fr::kLastHitter, player);
        w8(fr::kLastHitterChangeMark, level);
    };
    // Plants the three conditions together with the scene number, which selects the flags byte.
    // The finish slot stays at 0, so the fade falls on the fighter being drawn.
    auto arena = [this](uint32_t state, uint32_t flags, int32_t w) {
        w8(kRunState, state);
        w8(kScene, 6);
        w8(kArenaFlags + 6, flags);
        w32(kArenaFadeLevel, static_cast<uint32_t>(w));
    };
    const Row rows[] = {
        {"none", [] {}, 255, 2},
        {"match byte 9", [&] { w8(0x8004E98Eu, 9); }, 176, 1},
        {"shared counter rises", [&] {
             // Bit 0x10 of the object byte puts the fighter on the shared counter. It is stepped
             // first and then used as the alpha: 5 becomes 6 with a nonzero animation number and 4
             // with animation 0, held within 0 to 16.
             w8(object(0) + 0x95, 0x10);
             w8(0x8004D160u, 5);
         }, 6, 3},
        {"shared counter falls",
         [&] {
             w8(object(0) + 0x95, 0x10);
             w8(0x8004D160u, 5);
             w16(record(0) + 0x22, 0);
         },
         4, 3},
        {"shared counter stays at 16", [&] {
             w8(object(0) + 0x95, 0x10);
             w8(0x8004D160u, 16);
         }, 16, 3},
        {"shared counter stays at 0",
         [&] {
             w8(object(0) + 0x95, 0x10);
             w16(record(0) + 0x22, 0);
         },
         0, 3},
        {"arena fade 100",
         [&] {
             // Alpha is twice the level, so 100 gives 200. From 128 on there is no fade and the
             // sprite stays in mode 2; a negative level is held at alpha 0.
             arena(4, 0x10, 100);
         },
         200, 3},
        {"arena fade 128",
         [&] {
             arena(4, 0x10, 128);
         },
         255, 2},
        {"arena fade -5",
         [&] {
             arena(4, 0x10, -5);
         },
         0, 3},
        {"arena fade in run state 3",
         [&] {
             arena(3, 0x10, 100);
         },
         255, 2},
        {"arena fade without the arena's flag",
         [&] {
             // 0xEF sets all bits except 0x10, which shows that this one bit decides.
             arena(4, 0xEF, 100);
         },
         255, 2},
        {"arena fade of the other slot",
         [&] {
             arena(4, 0x10, 100);
             w8(fr::kFinishSlot, 1);
         },
         255, 2},
        {"fading level 1", [&] { fading(1, 1); }, 252, 3},
        {"fading level 0", [&] { w8(fr::kLastHitter, 1); }, 255, 2},
        {"fading level of the other slot",
         [&] { fading(2, 1); }, 255, 2},
        {"fading level 100 goes negative",
         [&] { fading(1, 100); }, 0, 3},
        {"own fade 1", [&] { w8(ext(0) + 0x90, 1); }, 252, 3},
        {"own fade 63", [&] { w8(ext(0) + 0x90, 63); }, 4, 3},
        {"own fade 64", [&] { w8(ext(0) + 0x90, 64); }, 0, 3},
        {"own fade overrides the arena fade",
         [&] {
             // The own fade is the later word: 256 - 4 * 32 = 128 replaces the 200 that the arena
             // fade would have given.
             arena(4, 0x10, 100);
             w8(ext(0) + 0x90, 32);
         },
         128, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        w16(sr::kSegmentEntry + 0x18, 2);
        row.plant();
        fighter(0);
        ASSERT_EQ(blits.size(), 1u);
        EXPECT_EQ(blits[0].alpha, row.alpha);
        // The alpha is left in RAM after the draw as well, not just present while the blitter
        // runs.
        EXPECT_EQ(alpha(), row.alpha);
        EXPECT_EQ(blits[0].mode, row.mode);
        TearDown();
    }
}

// The counter belongs to both fighters, so it moves by two in a frame when both are on it: 10
// becomes 11 for the first and 12 for the second.
TEST_F(FighterPassTest, BothFightersStepTheSharedCounter) {
    w8(object(0) + 0x95, 0x10);
    w8(object(1) + 0x95, 0x10);
    w8(0x8004D160u, 10);
    restart();
    fighter(0, false);
    fighter(1, false);
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].alpha, 11u);
    EXPECT_EQ(blits[1].alpha, 12u);
    // Standing still, both step it down to 0, where it stays.
    w16(record(0) + 0x22, 0);
    w16(record(1) + 0x22, 0);
    // Starting at 1, the first fighter brings the counter to 0 and the second must leave it there
    // instead of wrapping the byte.
    w8(0x8004D160u, 1);
    restart();
    fighter(0, false);
    fighter(1, false);
    EXPECT_EQ(r8(0x8004D160u), 0u);
}

// Each signed component goes to one of two colours: a positive one to the primitive colour, a
// negative one by its size to the environment colour. The primitive alpha is 0xFF and the
// environment alpha 0.
TEST_F(FighterPassTest, TintSplitsIntoPrimitiveAndEnvironment) {
    struct Row {
        int32_t r, g, b;
        uint32_t prim, env;
    };
    // -40 appears as 0x28 in the environment colour. Sizes keep just their low byte, with no
    // clamping: 256 and -256 both come out as 0, and 300 as 0x2C.
    for (const Row& row : {Row{-40, 30, 0, 0x001E00FFu, 0x28000000u}, Row{256, -256, 300, 0x00002CFFu, 0},
                           Row{-1, 255, -128, 0x00FF00FFu, 0x01008000u}}) {
        SCOPED_TRACE(testing::Message() << row.r << " " << row.g << " " << row.b);
        w16(record(0) + 0x28, static_cast<uint32_t>(row.r));
        w16(record(0) + 0x2A, static_cast<uint32_t>(row.g));
        w16(record(0) + 0x2C, static_cast<uint32_t>(row.b));
        EXPECT_EQ(fighter(0), (std::vector<Cmd>{kSync, prim(row.prim), env(row.env), blit_marker(0)}));
    }
}

// The afterimage goes in first, in half-transparent black, and the sprite itself follows in its
// tint. The match byte's mode 1 reaches the sprite alone, while its alpha of 176 is already in
// force for the afterimage.
TEST_F(FighterPassTest, AfterimagesAreDrawnOnceAndUseTheModeBeforeTheMatchRule) {
    w16(sr::kSegmentEntry + 0x18, 2);
    w16(object(0) + 0x5A, 0x800);
    w8(sr::kObjectScreenCount, 4);
    w8(sr::kObjectScreenCount + 1, 6);
    w8(0x8004E98Eu, 9);
    w16(record(0) + 0x28, 20);
    EXPECT_EQ(fighter(0), (std::vector<Cmd>{kSync, prim(0x00000080u), env(0), blit_marker(0), prim(0x140000FFu),
                                            env(0), blit_marker(1)}));
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].mode, 2u);
    EXPECT_EQ(blits[0].sy, 0x800u);
    EXPECT_EQ(blits[1].mode, 1u);
    EXPECT_EQ(blits[1].sy, 0x1800u);
    EXPECT_EQ(blits[0].alpha, 176u);
    // Drawing uses up the count of this slot and leaves the other slot's alone, so the second draw
    // below makes a single blit.
    EXPECT_EQ(r8(sr::kObjectScreenCount), 0u);
    EXPECT_EQ(r8(sr::kObjectScreenCount + 1), 6u);
    fighter(0);
    EXPECT_EQ(blits.size(), 1u);
}

}  // namespace
