// The drawing cases of the sprite-object draw pass, run through the whole pass: kind 18
// (side, per-pass marks, shrinking frames, the skip rule, the slot-5 cache, clip scissors,
// the grey palette), kinds 21 and 26 (buffers by count and parity), kind 30 (anim 21, the
// frame path, anim 175 and its shared count, the revealed image of anim 174), the scene
// models of kinds 40, 41 and 59, the shared sprite of kind 56 and the floor image of kind
// 61; frame slots, sides and model numbers past their tables; a state saved at a blocking
// call.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "testkit/ram_model.h"
#include "../drawing/drawing_fixture.h"
#include "testkit/thread_snapshot.h"
#include "translated/boot/ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sprites/sprite_object_draw.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace drawing_test;
namespace sr = bmk::translated::sprites_ram;
namespace fr = bmk::translated::fight_ram;
namespace ml = bmk::translated::mainloop;

// The addresses from here to kLightCallback are the routines that SetUp replaces with fakes, so a
// case sees what the pass hands to them and in what order, not their drawing.
constexpr uint32_t kPlace = 0x80023F30u;
constexpr uint32_t kSpecial = 0x8001E37Cu;
constexpr uint32_t kBlit = 0x8001ECB4u;
constexpr uint32_t kPlaceInScene = 0x8002DF2Cu;
constexpr uint32_t kLookup = 0x8001D824u;
constexpr uint32_t kSearch = 0x80024A34u;
constexpr uint32_t kFramesLoad = 0x800241FCu;
constexpr uint32_t kMatrixPush = 0x80024B64u;
constexpr uint32_t kPointProject = 0x8002DB68u;
constexpr uint32_t kModelDraw = 0x8001C5ECu;
constexpr uint32_t kLightCallback = 0x80016958u;  // a scene's object callback
// This word holds the callback's address. SetUp stores kLightCallback here, so the pass reaches
// that fake through memory.
constexpr uint32_t kObjectCallback = 0x8004A924u;
constexpr uint32_t kDegreeCycle = 0x8004D162u;
constexpr uint32_t kHiddenPlayer = 0x8004A2FDu;
constexpr uint32_t kPropModels = 0x8004A888u;
// The prop tables lie back to back: four model rows of 16 bytes end where the poses start, and
// four pose rows of 20 bytes end at kViewContext. A model number of 4 therefore lands in other
// live data, and word +12 of such a pose row is kObjectCallback itself.
constexpr uint32_t kPropPoses = 0x8004A8C8u;
constexpr uint32_t kFloorMode = 0x8004AB79u;
constexpr uint32_t kFloorFlip = 0x8004AB7Au;
// Three bytes, as are those at kMinusColour. The byte between the two triples belongs to neither,
// which the kind 59 case checks.
constexpr uint32_t kPlusColour = 0x8004AB7Eu;
constexpr uint32_t kMinusColour = 0x8004AB82u;
// These three bytes end right where kCache starts, so a write one byte too long here would change
// the anim recorded for frame slot 5.
constexpr uint32_t kKind61Cache = 0x8004E9AAu;  // anim, frame, buffer half
// The pass's stack pointer while it runs: its frame is 416 bytes, so offset 416 is the caller's
// stack, where argument 0 has its home word. The display-list word is at offset 272 and the
// per-pass marks and counts lie near the top of the frame.
constexpr uint32_t kPassSp = kTestStack - 416;
constexpr uint32_t kGrey = 0x8004E9A8u;
constexpr uint32_t kCache = 0x8004E9ADu;  // anim, frame, recorded index, index in use
constexpr uint32_t kFramesLoaded = 0x8004F285u;
constexpr uint32_t kStageTimer = 0x8004F282u;
constexpr uint32_t kViewContext = 0x8004A918u;
constexpr uint32_t kControlMode = 0x8004A2FCu;
constexpr uint32_t kSceneNumber = 0x8004AB78u;
// One byte per side with that side's character. An object's own character byte is one higher: side
// byte 3 matches an object's 4.
constexpr uint32_t kMatchSetup = 0x8004E98Cu;
constexpr uint32_t kSpriteKind = 0x8004E98Au;
// Word with the index of the current image entry. The search and lookup fakes write it and the
// blit fake copies it, which is how the cases know which image a blit used.
constexpr uint32_t kSlotIndex = 0x8004E968u;

constexpr Cmd kSync{0xE7000000u, 0};
// Writes the same three-bit field at bit 9 as the third command of colour_cmds, with 0xC00 in
// place of 0xA00. It closes an object that was drawn in its own colour.
constexpr Cmd kTexConv{0xBA000903u, 0x00000C00u};
// The three marker commands carry opcodes of the tests' own. The fakes append them to the list, so
// comparing lists also checks where each call fell among the pass's commands and which image, side
// or model it had.
Cmd blit_marker(uint32_t n) { return {0x02000000u | n, 0x0B0B0B0Bu}; }
Cmd push_marker(uint32_t side) { return {0x04000000u | side, 0}; }
Cmd model_marker(uint32_t row, uint32_t list) { return {0x05000000u | row, list}; }
// One-bit field at bit 19, the texture perspective switch. It is set before a scene model and
// cleared after it.
constexpr Cmd kPerspOn{0xBA001301u, 0x00080000u};
constexpr Cmd kPerspOff{0xBA001301u, 0};
constexpr Cmd kBlackPrim{0xFA000100u, 0}, kBlackEnv{0xFB000000u, 0};

// Object records are 256 bytes apart; the offsets used in plant count from here.
uint32_t object(uint32_t slot) { return fr::kFightObject + 256 * slot; }
// Image entries are 28 bytes apart. Words +0 and +4 are buffer pointers and the halfword at +24 is
// the blit mode.
uint32_t entry(uint32_t n) { return sr::kSegmentEntry + 28 * n; }

// The colour routine's four commands for colour n planted by plant_colours, from the
// colour rule: alpha 255 - 4 level, 0 at level 64.
std::vector<Cmd> colour_cmds(uint32_t n, uint32_t level) {
    // Level 1 gives 251 and level 30 gives 135. Level 64 needs its own case because 255 - 256
    // masked to a byte would be 255, opaque instead of invisible.
    const uint32_t a = level == 64 ? 0 : (255 - 4 * level) & 0xFF;
    // The colour number itself is the red byte, so the list shows which table row was used: colour
    // 3 at level 1 gives 0x031122FB.
    return {{0xFA000100u, n << 24 | 0x1122u << 8 | a}, {0xFB000000u, 0x33445500u}, {0xBA000903u, 0x00000A00u},
            {0xEC000000u, 0}};
}

// The fields plant writes into an object record, with defaults for a plain kind 18 object.
// Positions are in sixteenths of a pixel and scales have 12 fraction bits, so 4096 is life size; a
// zero sx or sy counts as 4096.
struct Obj {
    uint32_t kind = 18, anim = 1, frame = 1, side = 0, character = 0;
    int32_t x = 0, y = 0;
    uint32_t depth = 4096, sx = 0, sy = 0, flags = 0, colour = 1, fade = 0;
    uint32_t clip_right = 0, clip_left = 0, fixed = 0;
    uint32_t height = 0, floor_height = 0, model = 0, alt_set = 0;
    int32_t x_world = 0, z_world = 0;
};

// One blit as the pass made it: three arguments from registers, four from the stack words at sp +
// 16 on, then the current image index and the return address, which tells the blit sites apart.
struct BlitCall {
    int32_t x, y;
    uint32_t sx, sy, mode, mirror_x, mirror_y, slot_index, ra;
};
// One model draw. Position and angles are kept as raw words and compared with bits(), so the sign
// of zero counts as well. The colour bytes are copied at the call because the pass clears them
// again after a lit model.
struct ModelCall {
    uint32_t mirror, list, row, parts;
    uint32_t x, y, z, roll, pitch, yaw, scale;
    uint32_t plus[3], minus[3];
};
// One lookup. The grey flag and the sprite kind are copied while the call runs: the pass has put
// the grey flag back to 0 by the time it returns. The site says which lookup in the pass this was.
struct LookupCall {
    uint32_t entry, record, frame, side, second, grey, kind, site;
};

// Runs the whole pass over planted objects and records what it asks of its callees. A case plants
// objects, calls rerun, then reads the recorded calls, the appended commands and the pass's
// leftover stack frame.
class SpriteKindsTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // Makes the draw order the identity. The pass walks positions from high to low, so the
        // object in slot 30 is drawn before the one in slot 29; the order of expected calls in
        // every case rests on this.
        for (uint32_t p = 0; p < 40; ++p) w8(fr::kDrawOrderList + p, p);
        for (uint32_t n = 0; n < 8; ++n) plant_colour(n);
        fakes.add(kPlace);
        fakes.add(kSpecial);
        // Placement: the scene point from the object's position, the screen fields as planted.
        fakes.add(kPlaceInScene, [this](uint8_t*, DedaraContext* ctx) {
            const uint32_t o = static_cast<uint32_t>(ctx->a0), rec = static_cast<uint32_t>(ctx->a1);
            // The object keeps x, z and height at +4, +8 and +12, while the record wants x,
            // height, z; the last two are therefore read crosswise.
            wf(rec + 12, static_cast<float>(static_cast<int32_t>(r32(o + 4))));
            wf(rec + 16, static_cast<float>(static_cast<int32_t>(r32(o + 12))));
            wf(rec + 20, static_cast<float>(static_cast<int32_t>(r32(o + 8))));
            // Kind 61 is placed twice with different heights, and this log is what shows both and
            // their order.
            placed_heights.push_back(static_cast<int32_t>(r32(o + 12)));
        });
        fakes.add(kBlit, [this](uint8_t* rdram, DedaraContext* ctx) {
            // Arguments past the fourth are on the stack from sp + 16, the first 16 bytes being
            // the home of the register arguments.
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            blits.push_back({static_cast<int32_t>(ctx->a1), static_cast<int32_t>(ctx->a2),
                             static_cast<uint32_t>(ctx->a3), r32(sp + 16), r32(sp + 20), r32(sp + 24), r32(sp + 28),
                             r32(kSlotIndex), static_cast<uint32_t>(ctx->ra)});
            if (model_appends) append(rdram, static_cast<uint32_t>(ctx->a0), blit_marker(r32(kSlotIndex)));
        });
        // The lookup: the image index becomes current and its mode byte is recorded.
        fakes.add(kLookup, [this](uint8_t*, DedaraContext* ctx) {
            // The innermost entry of the resume record names the call in progress, which tells
            // apart lookups that have equal arguments.
            const auto& r = dedara::game_thread_locals.resume;
            const uint32_t site = r.entries[r.depth - 1].call_site;
            const uint32_t n = static_cast<uint32_t>(ctx->a0);
            lookups.push_back({n, static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                               static_cast<uint32_t>(ctx->a3), r32(static_cast<uint32_t>(ctx->sp) + 16), r8(kGrey),
                               r8(kSpriteKind), site});
            // The index and the entry's mode have to be written before the hook runs, since a hook
            // may throw out of the call. The pass then takes the blit mode from the entry, so
            // lookup_mode reaches the blits of kind 18.
            w32(kSlotIndex, n);
            w16(entry(n) + 24, lookup_mode);
            if (on_lookup) on_lookup(ctx, site);
        });
        // The frame-table search by its table rule: slot v of the anim, entry side + 2 for
        // slot 0 (and 6 up), side + 16 + 2v for 1-5, sprite kind v + 5.
        fakes.add(kSearch, [this](uint8_t*, DedaraContext* ctx) {
            const uint32_t side = static_cast<uint32_t>(ctx->a0);
            const uint32_t anim = static_cast<uint32_t>(ctx->a1);
            // An anim that no case put in slot_of has frame slot 0. The count test keeps the map
            // from gaining an entry for each anim searched.
            const uint32_t v = slot_of.count(anim) ? slot_of[anim] : 0;
            searches.push_back({side, anim});
            w8(static_cast<uint32_t>(ctx->a2), v);
            // Side 1 with slot 4 gives 1 + 16 + 8 = 25, side 0 with slot 5 gives 26, and slot 6
            // falls back to entry 2 or 3.
            w32(kSlotIndex, side + (v == 0 || v >= 6 ? 2 : 16 + 2 * v));
            w8(kSpriteKind, v + 5);
        });
        // Raising the flag here is what keeps a second revealed object of the same pass from
        // loading again.
        fakes.add(kFramesLoad, [this](uint8_t*, DedaraContext*) { w8(kFramesLoaded, 1); });
        fakes.add(kMatrixPush, [this](uint8_t* rdram, DedaraContext* ctx) {
            if (model_appends) append(rdram, static_cast<uint32_t>(ctx->a0), push_marker(static_cast<uint32_t>(ctx->a1)));
        });
        // The projection stores a depth scale of its own.
        fakes.add(kPointProject, [this](uint8_t*, DedaraContext* ctx) {
            w32(static_cast<uint32_t>(ctx->a3), 0x777);
        });
        fakes.add(kModelDraw, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            // The four register arguments start with the list word, so mirror, list and row come
            // from a1 to a3 and the other eight values from the stack.
            ModelCall m{static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2), static_cast<uint32_t>(ctx->a3),
                        r32(sp + 16), r32(sp + 20), r32(sp + 24), r32(sp + 28), r32(sp + 32), r32(sp + 36),
                        r32(sp + 40), r32(sp + 44), {}, {}};
            for (uint32_t k = 0; k < 3; ++k) {
                m.plus[k] = r8(kPlusColour + k);
                m.minus[k] = r8(kMinusColour + k);
            }
            models.push_back(m);
            if (model_appends) append(rdram, static_cast<uint32_t>(ctx->a0), model_marker(m.row, m.list));
        });
        fakes.add(kLightCallback, [this](uint8_t*, DedaraContext* ctx) {
            callback_a0.push_back(static_cast<uint32_t>(ctx->a0));
            callback_ra.push_back(static_cast<uint32_t>(ctx->ra));
            // The callback answers by writing three signed halfwords at +40 of the record it is
            // given; light holds them already cut to 16 bits.
            for (uint32_t k = 0; k < 3; ++k) w16(static_cast<uint32_t>(ctx->a0) + 40 + 2 * k, light[k]);
        });
        w32(kObjectCallback, kLightCallback);
    }

    // Does what a drawing callee does to the caller's list: load the pointer from the word, store
    // eight bytes there and move the pointer on by eight. The pass must go on from the moved
    // pointer, or its next command would overwrite the marker.
    static void append(uint8_t* rdram, uint32_t word, Cmd c) {
        const uint32_t at = dedara::lwu(rdram, static_cast<int32_t>(word));
        dedara::sw(rdram, static_cast<int32_t>(at), c.w0);
        dedara::sw(rdram, static_cast<int32_t>(at + 4), c.w1);
        dedara::sw(rdram, static_cast<int32_t>(word), at + 8);
    }
    // Colour rows are nine bytes: three for the primary colour, of which the first is n, three for
    // the environment colour and three zeros. colour_cmds repeats these numbers, so the two must
    // change together.
    void plant_colour(uint32_t n) {
        const uint32_t bytes[9] = {n, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0, 0};
        for (uint32_t i = 0; i < 9; ++i) w8(sr::kColourTable + 9 * n + i, bytes[i]);
    }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    // Reads the pass's frame after it has returned. That works only while nothing else has used
    // this part of the stack, so read it right after the run.
    uint32_t frame_byte(uint32_t off) const { return r8(kPassSp + off); }

    // Rewrites every field that Obj has, so an object planted again keeps nothing of its former
    // Obj values. Other slots stay as they were: a case that reuses the object table must set the
    // kind of slots it no longer wants to 0.
    void plant(uint32_t slot, const Obj& o) {
        const uint32_t a = object(slot);
        w8(a, o.kind);
        w16(a + 52, o.anim);
        w8(a + 20, o.frame);
        w8(a + 84, o.side);
        w8(a + 85, o.character);
        w32(a + 104, static_cast<uint32_t>(o.x));
        w32(a + 108, static_cast<uint32_t>(o.y));
        w32(a + 112, o.depth);
        w16(a + 88, o.sx);
        w16(a + 90, o.sy);
        w8(a + 36, o.flags);
        w8(a + 142, o.colour);
        w8(a + 151, o.fade);
        w16(a + 200, o.clip_right);
        w16(a + 202, o.clip_left);
        w8(a + 58, o.fixed);
        w8(a + 86, o.model);
        w8(a + 148, o.alt_set);
        w32(a + 12, o.height);
        w32(a + 152, o.floor_height);
        w32(a + 4, static_cast<uint32_t>(o.x_world));
        w32(a + 8, static_cast<uint32_t>(o.z_world));
    }

    // One call of the pass with the address of the list pointer as its argument. Each case thereby
    // also checks that the pass gives back its stack frame and the return address.
    void run() {
        auto ctx = context();
        ctx.arg(0, dr::kDisplayListPointer);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        sprite_object_draw(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }
    // Forgets the last pass's calls and runs another. Setting the parity to the value it has
    // already rewinds the list, so commands() afterwards holds one pass only. Planted memory,
    // slot_of, lookup_mode, on_lookup and light carry over from run to run.
    void rerun() {
        set_parity(r8(dr::kFrameParityByte));
        blits.clear();
        lookups.clear();
        searches.clear();
        models.clear();
        placed_heights.clear();
        callback_a0.clear();
        callback_ra.clear();
        fakes.clear_calls();
        run();
    }

    // The commands the cases appended: the pass's set-up and pipe syncs left out.
    std::vector<Cmd> drawn() const {
        // The set-up is skipped by its length of five commands and syncs by value, wherever they
        // stand. A case that cares about syncs has to look at commands() or at the distance the
        // pointer moved.
        std::vector<Cmd> out;
        const auto all = commands();
        for (size_t i = 5; i < all.size(); ++i)
            if (!(all[i] == kSync)) out.push_back(all[i]);
        return out;
    }

    // Joins pieces of an expected list, so that optional commands can be given as an empty piece.
    static std::vector<Cmd> cat(std::initializer_list<std::vector<Cmd>> parts) {
        std::vector<Cmd> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    std::map<uint32_t, uint32_t> slot_of;  // anim -> frame slot of the search
    uint32_t lookup_mode = 0;
    std::function<void(DedaraContext*, uint32_t)> on_lookup;
    std::vector<BlitCall> blits;
    std::vector<LookupCall> lookups;
    std::vector<std::pair<uint32_t, uint32_t>> searches;  // side, anim
    std::vector<ModelCall> models;
    std::vector<int32_t> placed_heights;
    bool model_appends = true;  // the drawing fakes append their markers
    uint32_t light[3] = {0, 0, 0};
    std::vector<uint32_t> callback_a0, callback_ra;
};

// --- Kind 18 ------------------------------------------------------------------------------------

TEST_F(SpriteKindsTest, Kind18ChoosesTheSideByTheCharacterAndScene12ForcesSide0) {
    w8(kMatchSetup, 3);
    w8(kMatchSetup + 1, 5);
    struct Row {
        uint32_t scene, owner, character, side;
    };
    // The owner keeps its side if the object's character is its match byte plus one, else the
    // other side is taken: owner 0 has 3, so 4 stays on side 0 while 6 and 9 go to side 1; owner 1
    // has 5, so 6 stays and 4 goes to side 0. Scene 12 gives 0 even where the character says 1.
    const std::vector<Row> rows = {{0, 0, 4, 0}, {0, 0, 6, 1}, {0, 0, 9, 1}, {0, 1, 6, 1},
                                   {0, 1, 4, 0}, {12, 1, 6, 0}, {12, 0, 6, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.character + 100 * row.owner + 1000 * row.scene);
        w8(kSceneNumber, row.scene);
        plant(30, {.anim = 40, .side = row.owner, .character = row.character});
        rerun();
        ASSERT_EQ(searches.size(), 1u);
        EXPECT_EQ(searches[0].first, row.side);
        ASSERT_EQ(lookups.size(), 1u);
        EXPECT_EQ(lookups[0].side, row.side);
        EXPECT_EQ(lookups[0].entry, row.side + 2);
        EXPECT_EQ(lookups[0].record, 40u);
        EXPECT_EQ(lookups[0].second, 0u);
        // The lookup site of frame slots other than 5; slot 5 has a site of its own, since its
        // result is cached between passes.
        EXPECT_EQ(lookups[0].site, 0x8002214Cu);
    }
}

// In scene 12 the object counts as side 0's: side 0's character picks the frame rule of
// anim 88, whichever side owns it.
TEST_F(SpriteKindsTest, Kind18InScene12TakesSide0sCharacterForTheFrameRule) {
    slot_of[88] = 2;
    w8(kSceneNumber, 12);
    w8(kMatchSetup, 0);
    w8(kMatchSetup + 1, 5);
    lookup_mode = 5;
    plant(30, {.anim = 88, .frame = 3, .side = 1, .character = 6});
    rerun();
    ASSERT_EQ(lookups.size(), 1u);
    // Side 0's character 0 turns frames 1 to 7 into 7. Had side 1's character 5 been used, frame 3
    // would have been looked up unchanged.
    EXPECT_EQ(lookups[0].frame, 7u);
    EXPECT_EQ(lookups[0].side, 0u);
}

TEST_F(SpriteKindsTest, Kind18SecondObjectOfASlotDrawsWithoutLookupAndAtFactor4) {
    slot_of[88] = 2;
    w8(kMatchSetup, 0);
    lookup_mode = 5;
    plant(30, {.anim = 88, .frame = 3, .character = 1, .x = 16 * 10});
    plant(29, {.anim = 88, .frame = 5, .character = 1, .x = 16 * 20});
    rerun();
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].frame, 7u);  // frames 1-7 of anim 88 are drawn as frame 7
    // Side 0, slot 2: 16 + 2 x 2 = 20.
    EXPECT_EQ(lookups[0].entry, 20u);
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].sx, 0x2000u);  // factor 11 - 3 = 8 quarters
    EXPECT_EQ(blits[0].sy, 0x2000u);
    EXPECT_EQ(blits[1].sx, 0x1000u);  // no shrinking without its own preparation
    for (const auto& b : blits) {
        EXPECT_EQ(b.mode, 5u);
        EXPECT_EQ(b.slot_index, 20u);
        EXPECT_EQ(b.ra, 0x80022358u);
    }
    EXPECT_EQ(blits[1].x, 20);
    // The marks are bytes at 396 + 2 x slot + side, so slot 2 of side 0 is at 400. The first
    // object sets the mark, and the second then draws the image already in the entry, although it
    // asks for frame 5.
    EXPECT_EQ(frame_byte(396 + 2 * 2 + 0), 1u);
}

TEST_F(SpriteKindsTest, Kind18ShrinkingFramesOfAnim88) {
    struct Row {
        uint32_t character, anim, frame, looked_up, scale;
    };
    // The factor is 11 - frame in quarters: frame 1 gives 10 quarters or 0x2800, frame 2 gives
    // 0x2400, and frame 7 is back at 4 quarters, life size. Frames 0 and 8, another character and
    // another anim keep their frame and size, which pins every edge of the rule.
    const std::vector<Row> rows = {{0, 88, 2, 7, 0x2400}, {0, 88, 3, 7, 0x2000}, {0, 88, 7, 7, 0x1000},
                                   {0, 88, 1, 7, 0x2800}, {0, 88, 8, 8, 0x1000}, {0, 88, 0, 0, 0x1000},
                                   {1, 88, 3, 3, 0x1000}, {0, 87, 3, 3, 0x1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame + 100 * row.anim);
        w8(kMatchSetup, row.character);
        plant(30, {.anim = row.anim, .frame = row.frame, .character = row.character + 1});
        rerun();
        ASSERT_EQ(lookups.size(), 1u);
        EXPECT_EQ(lookups[0].frame, row.looked_up);
        ASSERT_EQ(blits.size(), 1u);
        EXPECT_EQ(blits[0].sx, row.scale);
        EXPECT_EQ(blits[0].sy, row.scale);
    }
}

TEST_F(SpriteKindsTest, Kind18TableWordStopsSlots0To3WithoutAMark) {
    w8(kMatchSetup, 2);
    // The table has 24 bytes per anim with one word every 8 bytes per side. A word planted here
    // makes the pass skip the object.
    w32(sr::kSpriteTable + 24 * 50, 0x80200000u);      // anim 50, side 0
    w32(sr::kSpriteTable + 24 * 51 + 8, 0x80200000u);  // anim 51, side 1
    slot_of[50] = 2;
    slot_of[51] = 4;
    plant(30, {.anim = 50, .character = 3});
    plant(29, {.anim = 50, .character = 3});
    rerun();
    EXPECT_TRUE(lookups.empty());
    EXPECT_TRUE(blits.empty());
    EXPECT_TRUE(drawn().empty());  // nothing after the pipe syncs
    // A skipped object leaves the mark at 0, so the next one with the same slot has to be searched
    // and tested afresh.
    EXPECT_EQ(searches.size(), 2u);  // tested again for the second object
    EXPECT_EQ(frame_byte(396 + 4), 0u);

    // Slot 4 draws anyway, in black without the colour routine.
    plant(30, {.anim = 51, .character = 9});
    plant(29, {.kind = 0});
    rerun();
    EXPECT_EQ(lookups.size(), 1u);
    EXPECT_EQ(drawn(), (std::vector<Cmd>{{0xFA000100u, 0}, {0xFB000000u, 0}, blit_marker(25), kTexConv}));
}

// Frame slots 4 and 5 draw in black (primary and environment colour 0, after the scissor)
// without the colour routine; slots 0 to 3 draw in the object's colour.
TEST_F(SpriteKindsTest, Kind18ColoursScissorsAndBlitArguments) {
    w8(kMatchSetup, 0);
    struct Row {
        uint32_t shift, left, right;
        std::vector<Cmd> before, after;
        uint32_t frame_slot = 0;
    };
    // Scissor edges are in quarter pixels: left 40 is 0xA0, the full screen is 0x500 by 0x3C0 (320
    // x 240). The shift doubles the screen and the right edge, 200 becoming 0x640, but leaves the
    // left edge at 0xA0. A right edge of 0 means full width, and with both edges 0 no scissor is
    // sent at all, neither before nor after the image.
    const std::vector<Row> rows = {
        {0, 40, 0, {{0xED0A0000u, 0x005003C0u}}, {{0xED000000u, 0x005003C0u}}},
        {1, 40, 0, {{0xED0A0000u, 0x00A00780u}}, {{0xED000000u, 0x00A00780u}}},
        {0, 40, 200, {{0xED0A0000u, 0x003203C0u}}, {{0xED000000u, 0x005003C0u}}},
        {1, 40, 200, {{0xED0A0000u, 0x00640780u}}, {{0xED000000u, 0x00A00780u}}},
        {0, 0, 100, {{0xED000000u, 0x001903C0u}}, {{0xED000000u, 0x005003C0u}}},
        {0, 0, 0, {}, {}},
        {0, 40, 0, {{0xED0A0000u, 0x005003C0u}}, {{0xED000000u, 0x005003C0u}}, 3},
        {0, 40, 0, {{0xED0A0000u, 0x005003C0u}}, {{0xED000000u, 0x005003C0u}}, 4},
        {0, 40, 0, {{0xED0A0000u, 0x005003C0u}}, {{0xED000000u, 0x005003C0u}}, 5},
        {0, 0, 0, {}, {}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.left * 1000 + row.right + 100000 * row.shift + 1000000 * row.frame_slot);
        w8(kViewContext, row.shift);
        slot_of[1] = row.frame_slot;
        plant(30, {.character = 1, .x = -17, .y = 31, .flags = 0x80, .colour = 3, .fade = 1,
                   .clip_right = row.right, .clip_left = row.left});
        rerun();
        const bool black = row.frame_slot >= 4;
        // Side 0: entry 2 for frame slot 0, 16 + 2 x slot for the others.
        const uint32_t image = row.frame_slot == 0 ? 2 : 16 + 2 * row.frame_slot;
        // The order matters here: colour first, then the scissor, then black for slots 4 and 5,
        // the image, the close, and last the full-screen scissor, without which the clip band
        // would stay in force for the objects after this one.
        EXPECT_EQ(drawn(), cat({black ? std::vector<Cmd>{} : colour_cmds(3, 1), row.before,
                                black ? std::vector<Cmd>{kBlackPrim, kBlackEnv} : std::vector<Cmd>{},
                                {blit_marker(image)}, {kTexConv}, row.after}));
        ASSERT_EQ(blits.size(), 1u);
        // Division by 16 drops the fraction toward zero: -17 gives -1, where a plain right shift
        // would give -2, and 31 gives 1.
        EXPECT_EQ(blits[0].x, -1);
        EXPECT_EQ(blits[0].y, 1);
        // Bit 0x80 of the flags byte is the horizontal mirror.
        EXPECT_EQ(blits[0].mirror_x, 1u);
        EXPECT_EQ(blits[0].mirror_y, 0u);
        EXPECT_EQ(blits[0].mode, 0u);
        EXPECT_EQ(blits[0].slot_index, image);
    }
}

TEST_F(SpriteKindsTest, Kind18Slot5CacheHitRepointsEntries26And27) {
    slot_of[60] = 5;
    // The cache says that anim 60, frame 4 lies in buffer 1 while buffer 0 is in use. The object
    // asks for just that pair, so the pass only has to switch buffers.
    w8(kCache, 60);
    w8(kCache + 1, 4);
    w8(kCache + 2, 1);
    w8(kCache + 3, 0);
    plant(30, {.anim = 60, .frame = 4, .character = 1});
    rerun();
    EXPECT_TRUE(lookups.empty());
    // A hit copies the recorded index to the index in use and moves all four pointers of entries
    // 26 and 27 by index x 97200 from their bases.
    EXPECT_EQ(r8(kCache + 3), 1u);
    EXPECT_EQ(r32(entry(26)), 0x8026C410u);
    EXPECT_EQ(r32(entry(26) + 4), 0x80264580u + 97200);
    EXPECT_EQ(r32(entry(27)), 0x80320E20u + 97200);
    EXPECT_EQ(r32(entry(27) + 4), 0x80330B40u + 97200);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].slot_index, 26u);

    // A miss records the pair and the index in use, then looks up.
    plant(30, {.anim = 60, .frame = 5, .character = 1});
    w8(kCache + 3, 3);
    rerun();
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].site, 0x80022124u);
    EXPECT_EQ(lookups[0].entry, 26u);
    EXPECT_EQ(r8(kCache), 60u);
    EXPECT_EQ(r8(kCache + 1), 5u);
    // The recorded index is taken from the index in use, 3, and not from the old record of 1.
    EXPECT_EQ(r8(kCache + 2), 3u);
}

TEST_F(SpriteKindsTest, Kind18Slot5CacheIndexWithoutRoomIsAMiss) {
    slot_of[60] = 5;
    slot_of[300] = 5;
    struct Row {
        uint32_t anim, index;
        bool hit;
    };
    // 51 is the last index whose buffers end inside RAM; 0xFF is the loader's reset.
    for (const Row& row : {Row{60, 51, true}, Row{60, 52, false}, Row{60, 0xFF, false}, Row{300, 1, false}}) {
        SCOPED_TRACE(row.index);
        w8(kCache, row.anim & 0xFF);
        w8(kCache + 1, 1);
        w8(kCache + 2, row.index);
        w8(kCache + 3, 7);
        // Plants the base of buffer 0, so that a miss, which must not touch the entry, can be told
        // from a hit.
        w32(entry(26), 0x80254860u);
        plant(30, {.anim = row.anim, .frame = 1, .character = 1});
        rerun();
        EXPECT_EQ(lookups.size(), row.hit ? 0u : 1u);
        EXPECT_EQ(r32(entry(26)), row.hit ? 0x80254860u + 97200 * row.index : 0x80254860u);
        EXPECT_EQ(r8(kCache + 3), row.hit ? row.index : 7u);
        EXPECT_EQ(blits.size(), 1u);
    }
}

TEST_F(SpriteKindsTest, Kind18GreyPaletteAroundAnim198OfCharacter9) {
    w8(kMatchSetup + 1, 9);
    plant(30, {.anim = 198, .side = 1, .character = 10});
    rerun();
    ASSERT_EQ(lookups.size(), 1u);
    // The flag is up only around the lookup: 1 as seen from inside the call, 0 after the pass.
    EXPECT_EQ(lookups[0].grey, 1u);
    EXPECT_EQ(r8(kGrey), 0u);

    // A slot-5 hit sets and clears it without a lookup.
    slot_of[198] = 5;
    w8(kCache, 198);
    w8(kCache + 1, 1);
    w8(kCache + 2, 0);
    rerun();
    EXPECT_TRUE(lookups.empty());
    EXPECT_EQ(r8(kGrey), 0u);

    // Another character's side leaves it alone.
    w8(kMatchSetup + 1, 8);
    // Spoils the cached anim. Slot 5 now misses and makes a lookup, from which the flag can be
    // read.
    w8(kCache, 0);
    plant(30, {.anim = 198, .side = 1, .character = 9});
    rerun();
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].grey, 0u);
}

TEST_F(SpriteKindsTest, Kind18SlotsAndSidesWithoutAMarkAreLookedUpEveryTime) {
    // Frame slot 6 (passed through from game data) and a side byte of 5.
    slot_of[70] = 6;
    // A side byte of 5 reads the match byte at index 5. With 0 there, character 1 matches and the
    // side stays 5.
    w8(kMatchSetup + 5, 0);
    plant(30, {.anim = 70, .character = 1});
    plant(29, {.anim = 70, .character = 1});
    plant(28, {.anim = 71, .side = 5, .character = 1});
    plant(27, {.anim = 71, .side = 5, .character = 1});
    // Bytes around the two mark tables stay as they were.
    rerun();
    EXPECT_EQ(lookups.size(), 4u);
    EXPECT_EQ(blits.size(), 4u);
    EXPECT_EQ(searches[2].first, 5u);
    // The usual place for slot 0 of side 5 would be 396 + 5 = 401, which is the mark of slot 2,
    // side 1. Numbers past the table must therefore set no mark, at the price of a lookup per
    // object.
    for (uint32_t off = 396; off < 416; ++off) EXPECT_EQ(frame_byte(off), 0u) << off;
}

// --- Kinds 21 and 26 ------------------------------------------------------------------------------

TEST_F(SpriteKindsTest, Kind21FreeObjectsUseTwoSlotsOfTheHalf) {
    set_parity(1);
    plant(30, {.kind = 21, .anim = 5, .frame = 2, .colour = 4, .fade = 3});
    plant(29, {.kind = 21, .anim = 6, .frame = 3});
    plant(28, {.kind = 21, .anim = 7, .frame = 4});
    // The first two free objects take lookups and the third gets none, drawing whatever entry 11
    // holds. This fixed object still gets one, with a buffer in the other area.
    plant(27, {.kind = 21, .anim = 8, .fixed = 1});
    std::vector<uint32_t> slots;
    // Each lookup of kind 21 goes through entry 11 with a new buffer pointer, so the pointer has
    // to be caught while the lookup runs; after the pass only the last is left.
    on_lookup = [&](DedaraContext*, uint32_t) { slots.push_back(r32(entry(11) + 4)); };
    w8(kControlMode, 1);
    rerun();
    ASSERT_EQ(lookups.size(), 3u);
    // The free slots lie 0x1E40 bytes apart. The fixed one is number 2 in its own area because
    // free and fixed objects share one count, kept at 395.
    EXPECT_EQ(slots, (std::vector<uint32_t>{0x80122820u, 0x80124660u, 0x8020B480u + 0x30D40 + 2 * 0x1E40}));
    EXPECT_EQ(lookups[0].site, 0x8002270Cu);
    EXPECT_EQ(lookups[2].site, 0x80022684u);
    for (const auto& l : lookups) {
        EXPECT_EQ(l.entry, 11u);
        EXPECT_EQ(l.side, 2u);
        EXPECT_EQ(l.kind, 2u);
        EXPECT_EQ(l.second, 0u);
    }
    EXPECT_EQ(lookups[1].record, 6u);
    EXPECT_EQ(lookups[1].frame, 3u);
    EXPECT_EQ(frame_byte(395), 3u);
    ASSERT_EQ(blits.size(), 4u);
    for (const auto& b : blits) {
        EXPECT_EQ(b.mode, 5u);
        EXPECT_EQ(b.slot_index, 11u);
        EXPECT_EQ(b.ra, 0x800227ACu);
    }
    const auto d = drawn();
    EXPECT_EQ(std::vector<Cmd>(d.begin(), d.begin() + 6), cat({colour_cmds(4, 3), {blit_marker(11)}, {kTexConv}}));
}

TEST_F(SpriteKindsTest, Kind21FixedObjectSlotsByBaseAndParity) {
    struct Row {
        uint32_t parity, mode, slot;
    };
    // Control mode 1 picks the first base and the other modes the second; parity 1 adds 0x30D40,
    // the size of one frame's half.
    for (const Row& row : {Row{1, 1, 0x8023C1C0u}, Row{0, 1, 0x8020B480u}, Row{0, 0, 0x802D7A40u},
                           Row{1, 2, 0x802D7A40u + 0x30D40}}) {
        set_parity(row.parity);
        w8(kControlMode, row.mode);
        plant(30, {.kind = 21, .fixed = 1});
        rerun();
        EXPECT_EQ(r32(entry(11) + 4), row.slot);
        EXPECT_EQ(lookups.size(), 1u);
    }
}

TEST_F(SpriteKindsTest, Kind21TwentySixthFixedObjectMakesNoLookup) {
    w8(kControlMode, 1);
    // Slots 38 down to 12, so that the object drawn first has anim 100 and the twenty-fifth has
    // anim 124.
    for (uint32_t i = 0; i < 27; ++i) plant(38 - i, {.kind = 21, .anim = 100 + i, .fixed = 1});
    rerun();
    // A half has 200000 bytes and an image slot 7744. Twenty-five slots end at 193600, and a
    // twenty-sixth would end at 201344, in the other half. Objects after the limit still draw,
    // with the last image prepared.
    ASSERT_EQ(lookups.size(), 25u);
    EXPECT_EQ(lookups.back().record, 124u);
    EXPECT_EQ(r32(entry(11) + 4), 0x8020B480u + 24 * 0x1E40);  // the last whole slot
    EXPECT_EQ(blits.size(), 27u);
    EXPECT_EQ(frame_byte(395), 25u);
}

TEST_F(SpriteKindsTest, Kind21Anim12DrawsAtTwiceTheSizeAndKind26DrawsEntry17) {
    w32(entry(11) + 4, 0x80111111u);
    plant(30, {.kind = 21, .anim = 12, .y = -1, .fixed = 1});
    plant(29, {.kind = 26, .anim = 3, .colour = 6, .fade = 64});
    rerun();
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].sx, 8192u);
    EXPECT_EQ(blits[0].sy, 8192u);
    // -1 sixteenth rounds to 0, not to -1.
    EXPECT_EQ(blits[0].y, 0);
    EXPECT_EQ(blits[1].slot_index, 17u);
    EXPECT_EQ(blits[1].mode, 5u);
    EXPECT_EQ(blits[1].sx, 4096u);
    EXPECT_EQ(lookups.size(), 1u);  // kind 26 looks nothing up
    EXPECT_EQ(r32(kSlotIndex), 17u);
    EXPECT_EQ(r8(kSpriteKind), 2u);
    EXPECT_EQ(frame_byte(395), 1u);
    const auto d = drawn();
    // Kind 26 sends colour 2 although the object's colour field holds 6, but its fade is honoured:
    // level 64 gives alpha 0.
    EXPECT_EQ(std::vector<Cmd>(d.end() - 6, d.end()), cat({colour_cmds(2, 64), {blit_marker(17)}, {kTexConv}}));
}

// --- Kind 30 --------------------------------------------------------------------------------------

TEST_F(SpriteKindsTest, Kind30Anim21IsPreparedOncePerPass) {
    plant(30, {.kind = 30, .anim = 21, .frame = 3, .colour = 5});
    plant(29, {.kind = 30, .anim = 21, .frame = 9});
    rerun();
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].entry, 16u);
    EXPECT_EQ(lookups[0].record, 21u);
    EXPECT_EQ(lookups[0].frame, 3u);
    EXPECT_EQ(lookups[0].side, 2u);
    EXPECT_EQ(lookups[0].kind, 3u);
    EXPECT_EQ(lookups[0].site, 0x80022898u);
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[1].slot_index, 16u);
    EXPECT_EQ(blits[1].ra, 0x80022C88u);
    // The byte at 393 ends at 2 for the two objects, while only the first of them made a lookup.
    EXPECT_EQ(frame_byte(393), 2u);
    const auto d = drawn();
    EXPECT_EQ(std::vector<Cmd>(d.begin(), d.begin() + 6), cat({colour_cmds(5, 0), {blit_marker(16)}, {kTexConv}}));
}

TEST_F(SpriteKindsTest, Kind30Anim175PreparesThreeSlotsPerSide) {
    // Four objects for three image slots. The entries go 18, 20, 22, and the fourth object draws
    // entry 18 again without a lookup, so it shows the first object's image.
    for (uint32_t i = 0; i < 4; ++i) plant(30 - i, {.kind = 30, .anim = 175, .frame = i + 1, .side = 1});
    rerun();
    ASSERT_EQ(lookups.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lookups[i].entry, 18 + 2 * i);  // the image side is the owner's other side: 0
        EXPECT_EQ(lookups[i].side, 0u);
        EXPECT_EQ(lookups[i].kind, 6u);
        EXPECT_EQ(lookups[i].site, 0x80022BB4u);
    }
    ASSERT_EQ(blits.size(), 4u);
    EXPECT_EQ(blits[3].slot_index, 18u);
    // The count stops at 3, the number of images prepared, and does not follow the number of
    // objects.
    EXPECT_EQ(frame_byte(381), 3u);
}

TEST_F(SpriteKindsTest, Kind30Anim175SharesItsCountWithFrameSlot1) {
    // A frame-path object in slot 1 first: the count starts at 1.
    slot_of[109] = 1;
    w8(kMatchSetup, 0);
    // Frame slot 1 of side 0 is entry 18, which is also the first image of anim 175. The byte at
    // 381 guards both uses, so whoever comes second must not prepare entry 18 again: anim 175
    // moves on to entry 20.
    plant(30, {.kind = 30, .anim = 109, .character = 1});
    plant(29, {.kind = 30, .anim = 175, .side = 1});
    rerun();
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[0].entry, 18u);
    EXPECT_EQ(lookups[0].site, 0x80022B34u);
    EXPECT_EQ(lookups[1].entry, 20u);
    EXPECT_EQ(frame_byte(381), 2u);

    // The other order: the frame-path object skips its lookup and sets the byte back to 1.
    plant(30, {.kind = 30, .anim = 175, .side = 1});
    plant(29, {.kind = 30, .anim = 109, .character = 1});
    rerun();
    // The frame-path object finds the byte set and takes entry 18 as prepared, so it draws the
    // image of anim 175.
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].record, 175u);
    EXPECT_EQ(blits.size(), 2u);
    EXPECT_EQ(frame_byte(381), 1u);
}

TEST_F(SpriteKindsTest, Kind30SideAndImageByAnim) {
    w8(kMatchSetup, 3);
    slot_of[109] = 2;
    slot_of[116] = 3;
    slot_of[176] = 1;
    slot_of[199] = 5;
    slot_of[174] = 4;
    struct Row {
        uint32_t anim, owner, character, side, slot_index;
    };
    // Three rules for the side: anims 109 and 116 compare the character with side 0's 3 + 1, anims
    // 176, 177 and 199 use the owner, and anim 174 uses the owner's other side. The last column is
    // the search's entry for that side, such as 1 + 16 + 2 x 5 = 27 for anim 199; anim 177 has no
    // planted slot and gets entry 2.
    const std::vector<Row> rows = {
        {109, 0, 4, 0, 20}, {109, 0, 5, 1, 21}, {116, 1, 4, 0, 22}, {116, 1, 0, 1, 23},
        {176, 1, 4, 1, 19}, {177, 0, 5, 0, 2},  {199, 1, 4, 1, 27}, {174, 0, 4, 1, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.anim * 10 + row.owner);
        plant(30, {.kind = 30, .anim = row.anim, .side = row.owner, .character = row.character});
        rerun();
        ASSERT_EQ(searches.size(), 1u);
        EXPECT_EQ(searches[0].first, row.side);
        ASSERT_EQ(lookups.size(), 1u);
        EXPECT_EQ(lookups[0].entry, row.slot_index);
        EXPECT_EQ(lookups[0].side, row.side);
        ASSERT_EQ(blits.size(), 1u);
        EXPECT_EQ(blits[0].slot_index, row.slot_index);
    }
}

TEST_F(SpriteKindsTest, Kind30AnimsWithoutAnImageAppendOnlyTheColoursAndTheClose) {
    // Mostly direct neighbours of anims that do have an image, such as 22 after 21, 110 after 109,
    // and 173 and 178 around 174 to 177, to pin the edges of the choice.
    for (uint32_t anim : {0u, 22u, 110u, 117u, 173u, 178u, 198u, 200u, 1000u}) {
        SCOPED_TRACE(anim);
        plant(30, {.kind = 30, .anim = anim, .colour = 2, .fade = 10});
        rerun();
        EXPECT_EQ(drawn(), cat({colour_cmds(2, 10), {kTexConv}}));
        EXPECT_EQ(r32(kSlotIndex), 17u);
        EXPECT_TRUE(lookups.empty());
    }
}

TEST_F(SpriteKindsTest, Kind30ScalesUseTheUnsignedProduct) {
    slot_of[109] = 2;
    plant(30, {.kind = 30, .anim = 109, .depth = 0xFFFFFFFFu, .sy = 0x2000});
    rerun();
    ASSERT_EQ(blits.size(), 1u);
    // 4096 x 0xFFFFFFFF keeps the low word 0xFFFFF000, and an unsigned shift by 12 gives 0xFFFFF.
    // A signed shift would give -1. The height uses 0x2000 and ends one lower, at 0xFFFFE.
    EXPECT_EQ(blits[0].sx, 0x000FFFFFu);
    EXPECT_EQ(blits[0].sy, 0x000FFFFEu);
    EXPECT_EQ(blits[0].mode, 5u);
}

TEST_F(SpriteKindsTest, Kind30FrameSlotsWithoutAMarkAreLookedUpEveryTime) {
    slot_of[109] = 7;
    plant(30, {.kind = 30, .anim = 109, .character = 1});
    plant(29, {.kind = 30, .anim = 109, .character = 1});
    plant(28, {.kind = 30, .anim = 176, .side = 9});
    plant(27, {.kind = 30, .anim = 176, .side = 9});
    plant(26, {.kind = 30, .anim = 175, .side = 8});  // image side 9
    plant(25, {.kind = 30, .anim = 175, .side = 8});
    rerun();
    EXPECT_EQ(lookups.size(), 6u);
    // Image side 9 gives 9 + 18 = 27. There is no count for such a side, so both objects prepare
    // the same first slot.
    EXPECT_EQ(lookups[4].entry, 27u);
    EXPECT_EQ(lookups[5].entry, 27u);
    for (uint32_t off = 380; off < 416; ++off) EXPECT_EQ(frame_byte(off), 0u) << off;
}

TEST_F(SpriteKindsTest, Kind30RevealedImageOfAnim174) {
    // Anim 174 takes this path when the other side's character is 4. The objects here belong to
    // side 0, so it is side 1's byte that counts.
    w8(kMatchSetup + 1, 4);
    struct Row {
        uint32_t loaded;
        int32_t counter;
        uint32_t shift;
        Cmd scissor;
        uint32_t alpha;
    };
    // The scissor's top is 220 - 3 x counter in quarter pixels: counter 1 gives 217 or 0x364, and
    // counter 74 gives -2, masked to 12 bits as 0xFF8. Alpha is 5 x counter held at 255: 50 gives
    // 0xFA, 51 just reaches 0xFF and 74 stays there. The shift changes the lower right corner
    // only.
    const std::vector<Row> rows = {
        {0, 0, 0, {0xED000364u, 0x005003C0u}, 5},     // the load sets the counter to 1
        {1, 0, 0, {0xED000370u, 0x005003C0u}, 0},
        {1, 50, 0, {0xED000000u | 70 * 4, 0x005003C0u}, 0xFA},
        {1, 51, 0, {0xED000000u | 67 * 4, 0x005003C0u}, 0xFF},
        {1, 74, 0, {0xED000FF8u, 0x005003C0u}, 0xFF},
        {1, 1, 1, {0xED000364u, 0x00A00780u}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.counter * 10 + row.shift);
        w8(kFramesLoaded, row.loaded);
        w16(kStageTimer, static_cast<uint32_t>(row.counter));
        w8(kViewContext, row.shift);
        plant(30, {.kind = 30, .anim = 174, .side = 0, .colour = 1});
        rerun();
        const Cmd full{0xED000000u, row.scissor.w1};
        EXPECT_EQ(drawn(), cat({colour_cmds(1, 0), {row.scissor, {0xFA000100u, row.alpha}, push_marker(1), full,
                                                    {0xB9000002u, 0}, kTexConv}}));
        const auto loads = fakes.calls_to(kFramesLoad);
        ASSERT_EQ(loads.size(), row.loaded ? 0u : 1u);
        if (!row.loaded) {
            EXPECT_EQ(loads[0].a0, 1);
            EXPECT_EQ(static_cast<int16_t>(r16(kStageTimer)), 1);
        }
        EXPECT_TRUE(blits.empty());
        // The path is chosen before the frame search, and its image goes through the matrix push,
        // so neither a search nor a blit may show up.
        EXPECT_TRUE(searches.empty());
    }
}

TEST_F(SpriteKindsTest, Kind30TwoRevealedObjectsLoadTheFramesOnce) {
    w8(kMatchSetup, 4);
    w8(kFramesLoaded, 0);
    plant(30, {.kind = 30, .anim = 174, .side = 1});
    // Meets the flag already raised by the first object's load in the same pass, so it goes
    // straight to drawing.
    plant(29, {.kind = 30, .anim = 174, .side = 1});
    rerun();
    EXPECT_EQ(fakes.count(kFramesLoad), 1u);
    EXPECT_EQ(fakes.count(kMatrixPush), 2u);
    EXPECT_EQ(fakes.calls_to(kMatrixPush)[1].a1, 0);
}

// --- Kinds 40 and 59: scene models ------------------------------------------------------------------

class SceneKindsTest : public SpriteKindsTest {
protected:
    void SetUp() override {
        SpriteKindsTest::SetUp();
        wf(0x8004AB74u, 1.0f);  // scene scale: scene points in world units
        wf(0x8004AB70u, 0.0f);
        for (uint32_t m = 0; m < 4; ++m) {
            w32(kPropModels + 16 * m, 0x80600000u + 0x100 * m);
            // Gives every angle its own value, 10 x row + column, so a mixed-up row or angle
            // shows: row 1 holds 10, 11 and 12.
            for (uint32_t i = 0; i < 3; ++i) wf(kPropPoses + 20 * m + 4 * i, static_cast<float>(10 * m + i));
        }
    }
    // Words of a pose row: three angles, then the light word at +12 and the part level at +16.
    uint32_t pose_word(uint32_t m, uint32_t off) const { return r32(kPropPoses + 20 * m + off); }
};

TEST_F(SceneKindsTest, Kind40DrawsThePosedModelAndRecordsItsPartLevel) {
    // For kind 40 the side byte is not a side but the model's part level, 2 here.
    plant(20, {.kind = 40, .side = 2, .height = 30, .model = 1, .x_world = 100, .z_world = 50});
    rerun();
    // Projected from the scene point into the object's depth scale.
    const auto proj = fakes.calls_to(kPointProject);
    ASSERT_EQ(proj.size(), 1u);
    // The first two floats travel in f12 and f14, the third as raw bits in a2, and a3 says where
    // the depth scale goes: straight into the object's own field.
    EXPECT_EQ(proj[0].regs.fpr[12].u32, bits(100.0f));
    EXPECT_EQ(proj[0].regs.fpr[14].u32, bits(30.0f));
    EXPECT_EQ(static_cast<uint32_t>(proj[0].a2), bits(50.0f));
    EXPECT_EQ(static_cast<uint32_t>(proj[0].a3), object(20) + 112);
    EXPECT_EQ(r32(object(20) + 112), 0x777u);
    ASSERT_EQ(models.size(), 1u);
    const ModelCall& m = models[0];
    EXPECT_EQ(m.mirror, 0u);
    EXPECT_EQ(m.list, 0u);
    EXPECT_EQ(m.row, 1u);
    EXPECT_EQ(m.parts, 2u);
    EXPECT_EQ(m.x, bits(100.0f));
    EXPECT_EQ(m.y, bits(30.0f));
    EXPECT_EQ(m.z, bits(50.0f));
    EXPECT_EQ(m.roll, bits(10.0f));
    EXPECT_EQ(m.pitch, bits(11.0f));
    EXPECT_EQ(m.yaw, bits(12.0f));
    EXPECT_EQ(m.scale, 0u);
    EXPECT_EQ(drawn(), (std::vector<Cmd>{kPerspOn, model_marker(1, 0), kPerspOff}));  // syncs left out
    const auto all = commands();
    const auto at = std::find(all.begin(), all.end(), kPerspOn);
    ASSERT_GE(at - all.begin(), 1);
    // Each change of the perspective switch has a sync before it. drawn() leaves syncs out, so the
    // full list is needed here.
    EXPECT_EQ(std::vector<Cmd>(at - 1, at + 4), (std::vector<Cmd>{kSync, kPerspOn, model_marker(1, 0), kSync, kPerspOff}));
    EXPECT_EQ(pose_word(1, 16), bits(2.0f));
}

TEST_F(SceneKindsTest, Kind40SharedModelKeepsTheLastPartLevelAndDrawsItsCommandsWithoutAModel) {
    model_appends = false;
    plant(10, {.kind = 40, .side = 2, .model = 3});
    plant(5, {.kind = 40, .side = 1, .model = 3});
    rerun();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].parts, 2u);
    EXPECT_EQ(models[1].parts, 1u);
    // Both objects write the level word of model row 3. Slot 5 is drawn last, so its level 1
    // remains.
    EXPECT_EQ(pose_word(3, 16), bits(1.0f));
    EXPECT_EQ(drawn(), (std::vector<Cmd>{kPerspOn, kPerspOff, kPerspOn, kPerspOff}));
    // Five set-up commands, one sync for each of the positions 39 to 2, one further sync per
    // object and a switch pair per object: 49 commands.
    EXPECT_EQ(pointer() - buffer_start(0), 8u * (5 + 38 + 2 + 2 * 2));  // a sync of its own each
}

TEST_F(SceneKindsTest, ModelNumbersAndPartLevelsPastTheTablesDrawNoModel) {
    // Row 4 would be the scene block's first words: they stay as they are.
    w32(kPropPoses + 80 + 16, 0x12345678u);
    // This word is also the callback pointer, and as a float it reads as a lit model. If the pass
    // took model 4 for kind 59, it would jump to 0x3F800000.
    w32(kPropPoses + 80 + 12, bits(1.0f));
    struct Row {
        uint32_t kind, model, level;
    };
    // Model 4 and part level 4 are the first values past their tables, for which the model is
    // dropped while the projection and the switch pair stay.
    for (const Row& row : {Row{40, 4, 0}, Row{40, 0, 4}, Row{40, 255, 255}, Row{59, 4, 0}}) {
        SCOPED_TRACE(row.kind * 1000 + row.model);
        // Fills the part level of row 0, to show that a level the pass turns down is not recorded
        // either.
        w32(kPropPoses + 16, 0xCAFEu);
        plant(20, {.kind = row.kind, .side = row.level, .model = row.model});
        rerun();
        EXPECT_TRUE(models.empty());
        EXPECT_TRUE(callback_a0.empty());
        EXPECT_EQ(fakes.count(kPointProject), 1u);
        EXPECT_EQ(r32(object(20) + 112), 0x777u);
        EXPECT_EQ(drawn(), (std::vector<Cmd>{kPerspOn, kPerspOff}));
        EXPECT_EQ(pointer() - buffer_start(0), 8u * (5 + 38 + 2 + (row.kind == 40 ? 1 : 0)));
        EXPECT_EQ(r32(kPropPoses + 80 + 16), 0x12345678u);
        EXPECT_EQ(r32(kPropPoses + 16), 0xCAFEu);
    }
}

TEST_F(SceneKindsTest, Kind59LightsTheModelFromTheCallbacksOffsets) {
    struct Row {
        uint32_t light;
        int32_t offsets[3];
        uint32_t plus[3], minus[3];
    };
    // A positive offset goes to the plus colour and a negative one, with its sign removed, to the
    // minus colour, each cut to its low byte: 300 and -300 both end as 44. A light word counts as
    // on when it differs from zero, which holds for -3.5 and also for NaN.
    const std::vector<Row> rows = {
        {bits(1.0f), {40, -20, 0}, {40, 0, 0}, {0, 20, 0}},
        {bits(-3.5f), {300, -2, 0}, {44, 0, 0}, {0, 2, 0}},
        {0x7FC00000u, {-300, 1, 255}, {0, 1, 255}, {44, 0, 0}},  // NaN counts as on
        {bits(2.0f), {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offsets[0]);
        w32(kPropPoses + 20 * 2 + 12, row.light);
        for (uint32_t k = 0; k < 3; ++k) light[k] = static_cast<uint32_t>(row.offsets[k]) & 0xFFFF;
        for (uint32_t k = 0; k < 3; ++k) {
            // Old values that the pass has to replace before the draw, since an offset of 0 must
            // give 0 in both triples.
            w8(kPlusColour + k, 9);
            w8(kMinusColour + k, 9);
        }
        // The bytes just past each triple are not the colours': the clearing stops short of them.
        w8(kPlusColour + 3, 0xA5);
        w8(kMinusColour + 3, 0x5A);
        plant(20, {.kind = 59, .sx = 0x2000, .sy = 0x3000, .height = 7, .model = 2, .x_world = -5, .z_world = 8});
        rerun();
        ASSERT_EQ(callback_a0.size(), 1u);
        // The callback gets the placement record in the pass's own frame, not the object.
        EXPECT_EQ(callback_a0[0], kPassSp + 276);
        EXPECT_EQ(callback_ra[0], 0x8002321Cu);
        ASSERT_EQ(models.size(), 1u);
        const ModelCall& m = models[0];
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(m.plus[k], row.plus[k]) << k;
            EXPECT_EQ(m.minus[k], row.minus[k]) << k;
            EXPECT_EQ(r8(kPlusColour + k), 0u);
            EXPECT_EQ(r8(kMinusColour + k), 0u);
        }
        EXPECT_EQ(r8(kPlusColour + 3), 0xA5u);
        EXPECT_EQ(r8(kMinusColour + 3), 0x5Au);
        EXPECT_EQ(m.list, 0x80600200u);
        EXPECT_EQ(m.row, 0u);
        EXPECT_EQ(m.parts, 0u);
        EXPECT_EQ(m.x, bits(-5.0f));
        EXPECT_EQ(m.y, bits(7.0f));
        EXPECT_EQ(m.z, bits(8.0f));
        EXPECT_EQ(m.roll, bits(20.0f));
        EXPECT_EQ(m.yaw, bits(22.0f));
        EXPECT_EQ(m.scale, 0u);  // never scaled
        EXPECT_EQ(drawn(), (std::vector<Cmd>{kPerspOn, model_marker(0, 0x80600200u), kPerspOff}));
    }
}

TEST_F(SceneKindsTest, Kind59UnlitLeavesTheColourBytesAlone) {
    // Both zeros, 0.0 and -0.0, mean unlit. Then nothing is computed or cleared, and the model is
    // drawn with whatever the colour bytes hold.
    for (uint32_t light_word : {0u, 0x80000000u}) {
        w32(kPropPoses + 12, light_word);
        for (uint32_t k = 0; k < 3; ++k) w8(kPlusColour + k, 5 + k);
        plant(20, {.kind = 59, .model = 0});
        rerun();
        EXPECT_TRUE(callback_a0.empty());
        ASSERT_EQ(models.size(), 1u);
        EXPECT_EQ(models[0].plus[1], 6u);
        EXPECT_EQ(r8(kPlusColour + 2), 7u);
        EXPECT_EQ(r32(object(20) + 112), 0x777u);
        EXPECT_EQ(drawn(), (std::vector<Cmd>{kPerspOn, model_marker(0, 0x80600000u), kPerspOff}));
    }
}

TEST_F(SceneKindsTest, SeededOddObjectsStayInsideTheBufferAndTheFrame) {
    // Odd game data for every case: kinds, sides, characters, frame slots from the search,
    // model numbers, part levels, clip bands, anims, counters, cache bytes and scene numbers.
    // Nothing is written past the display-list buffer or into the caller's frame.
    std::mt19937 rng(48);
    const uint32_t kinds[] = {17, 18, 21, 26, 30, 33, 40, 41, 56, 59, 61};
    const uint32_t anims[] = {12, 21, 88, 99, 109, 116, 174, 175, 176, 177, 198, 199, 300};
    const uint32_t end = buffer_start(0) + kBufferSize;
    // Markers written by the fakes would run past the end of the buffer and spoil the guard words,
    // so the drawing fakes stay silent here.
    model_appends = false;  // every command in the list is the pass's own
    plant_colour(9);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // A quarter of the slots are arbitrary bytes, the rest lie in the regular range 0 to 5;
        // most other fields are mixed in a similar way, so that both the table paths and the
        // values past them occur often.
        for (uint32_t anim : anims) slot_of[anim] = rng() % 4 == 0 ? rng() & 0xFF : rng() % 6;
        w8(kSceneNumber, rng() % 12);
        w8(kViewContext, rng() & 0xFF);
        w16(kStageTimer, rng() & 0xFFFF);
        w16(kDegreeCycle, rng() & 0xFFFF);
        w8(kFramesLoaded, rng() & 1);
        w8(kHiddenPlayer, rng() % 3);
        w8(kControlMode, rng() % 3);
        for (uint32_t i = 0; i < 4; ++i) w8(kCache + i, rng() & 0xFF);
        for (uint32_t i = 0; i < 3; ++i) w8(kKind61Cache + i, rng() & 0xFF);
        for (uint32_t i = 0; i < 2; ++i) w8(kMatchSetup + i, rng() % 12);
        for (uint32_t m = 0; m < 4; ++m) w32(kPropPoses + 20 * m + 12, rng() % 2 ? bits(1.0f) : 0u);
        for (uint32_t slot = 2; slot < 40; ++slot) {
            Obj o;
            o.kind = kinds[rng() % std::size(kinds)];
            o.anim = rng() % 3 == 0 ? rng() & 0xFFFF : anims[rng() % std::size(anims)];
            o.frame = rng() & 0xFF;
            o.side = rng() % 4 == 0 ? rng() & 0xFF : rng() % 2;
            o.character = rng() % 12;
            o.x = static_cast<int32_t>(rng());
            o.y = static_cast<int32_t>(rng());
            o.depth = rng();
            o.sx = rng() & 0xFFFF;
            o.sy = rng() & 0xFFFF;
            o.flags = rng() & 0xFF;
            o.colour = rng() % 10;
            o.fade = rng() & 0xFF;
            o.clip_right = rng() % 3 == 0 ? rng() & 0xFFFF : 0;
            o.clip_left = rng() % 3 == 0 ? rng() & 0xFFFF : 0;
            o.fixed = rng() & 1;
            o.height = rng();
            o.floor_height = rng();
            o.model = rng() % 4 == 0 ? rng() & 0xFF : rng() % 4;
            o.alt_set = rng() % 3 == 0 ? 119 : rng() & 0xFF;
            plant(slot, o);
        }
        // Leaves room for 0 to 255 commands, so many rounds run out of buffer somewhere in the
        // middle of the pass and some start right at its end.
        const uint32_t start = end - 8 * (rng() % 256);
        w32(dr::kDisplayListPointer, start);
        for (uint32_t a = end; a < end + 512; a += 4) w32(a, 0xA5A5A5A5u);
        // The word at kTestStack itself is left out because it is the home of argument 0, which
        // the pass may write. The words above it belong to the caller.
        for (uint32_t a = kTestStack + 4; a < kTestStack + 1024; a += 4) w32(a, 0x5A5A5A5Au);
        blits.clear();
        lookups.clear();
        searches.clear();
        models.clear();
        fakes.clear_calls();
        // Calls run and not rerun, which would set the list pointer back to the buffer's start.
        run();
        // The pointer has to move on by at least the set-up and the 38 syncs even when the buffer
        // is full. Commands past the end are counted but not stored, as the guard words show.
        EXPECT_GE(pointer(), start + 8 * (5 + 38));
        for (uint32_t a = end; a < end + 512; a += 4) ASSERT_EQ(r32(a), 0xA5A5A5A5u) << std::hex << a;
        for (uint32_t a = kTestStack + 4; a < kTestStack + 1024; a += 4) ASSERT_EQ(r32(a), 0x5A5A5A5Au) << std::hex << a;
        // Models only from the four prop rows.
        EXPECT_LE(models.size(), 38u);
        for (const auto& m : models) {
            EXPECT_LT(m.row, 4u);
            EXPECT_LT(m.parts, 256u);
        }
    }
}

// --- Kind 41 --------------------------------------------------------------------------------------

TEST_F(SceneKindsTest, Kind41DrawsByTheScene) {
    struct Row {
        uint32_t scene, list;
        bool third;
    };
    const std::vector<Row> rows = {{2, 0x801A4980u, false}, {3, 0x8019AF00u, false}, {5, 0x801AB830u, false},
                                   {7, 0x80196F00u, true},  {9, 0x801A02F0u, false}, {0, 0, false},
                                   {1, 0, false},          {4, 0, false},          {6, 0, false},
                                   {10, 0, false},         {255, 0, false}};
    w16(kDegreeCycle, 50);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scene);
        w8(kSceneNumber, row.scene);
        // A scene without a prop must leave the current image index alone too, so it gets a value
        // that can be recognised.
        w32(kSlotIndex, 5);
        plant(20, {.kind = 41, .side = 1, .depth = 2048, .height = 3, .x_world = 1, .z_world = 2});
        rerun();
        if (!row.list) {
            EXPECT_TRUE(drawn().empty());
            EXPECT_TRUE(fakes.calls_to(kModelDraw).empty());
            EXPECT_EQ(r32(kSlotIndex), 5u);
            continue;
        }
        ASSERT_EQ(models.size(), 1u);
        const ModelCall& m = models[0];
        EXPECT_EQ(m.list, row.list);
        EXPECT_EQ(m.mirror, 0u);
        EXPECT_EQ(m.row, 0u);
        EXPECT_EQ(m.parts, 1u);  // the owner side byte
        EXPECT_EQ(m.x, bits(1.0f));
        EXPECT_EQ(m.y, bits(3.0f));
        EXPECT_EQ(m.z, bits(2.0f));
        // Scene 7 alone puts the spin into the third angle; the other scenes put it into the
        // first.
        EXPECT_EQ(m.roll, bits(row.third ? 0.0f : 40.0f));
        EXPECT_EQ(m.pitch, bits(0.0f));
        EXPECT_EQ(m.yaw, bits(row.third ? 40.0f : 0.0f));
        EXPECT_EQ(m.scale, 4096u);  // depth 2048 at twice the scale
        EXPECT_EQ(drawn(), (std::vector<Cmd>{kPerspOn, model_marker(0, row.list), kPerspOff}));
    }
}

TEST_F(SceneKindsTest, Kind41SpinsBySlotAndScene7EnlargesHalfTheSlots) {
    struct Row {
        uint32_t scene, slot;
        int32_t counter;
        float angle;
        uint32_t scale;
    };
    // The angle is the counter's remainder by 45, times 8: 50 gives 40 degrees, 45 and 90 give 0,
    // and 359 gives 44 x 8 = 352. Odd slots turn the other way. In scene 7, slots 6 and 7 are a
    // quarter larger, 4096 becoming 5120, while 4 and 5 are not; in scene 9, slot 6 keeps its
    // size.
    const std::vector<Row> rows = {
        {2, 20, 50, 40.0f, 4096},   {2, 21, 50, -40.0f, 4096}, {2, 20, 45, 0.0f, 4096},
        {2, 20, 90, 0.0f, 4096},    {3, 20, 359, 352.0f, 4096}, {3, 21, 359, -352.0f, 4096},
        {7, 6, 50, 40.0f, 5120},    {7, 7, 50, -40.0f, 5120},  {7, 4, 50, 40.0f, 4096},
        {7, 5, 1, -8.0f, 4096},     {9, 6, 1, 8.0f, 4096},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot * 1000 + row.counter + 100000 * row.scene);
        w8(kSceneNumber, row.scene);
        w16(kDegreeCycle, static_cast<uint32_t>(row.counter));
        // Clears the former row's object, which would otherwise be drawn next to the new one.
        for (uint32_t slot = 2; slot < 40; ++slot) w8(object(slot), 0);
        plant(row.slot, {.kind = 41, .depth = 2048});
        rerun();
        ASSERT_EQ(models.size(), 1u);
        const bool third = row.scene == 7;
        EXPECT_EQ(third ? models[0].yaw : models[0].roll, bits(row.angle));
        EXPECT_EQ(third ? models[0].roll : models[0].yaw, bits(0.0f));
        EXPECT_EQ(models[0].scale, row.scale);
    }
}

TEST_F(SceneKindsTest, Kind41ModelScaleKeeps32Bits) {
    w8(kSceneNumber, 2);
    struct Row {
        uint32_t sx, depth, scale;
    };
    // scale = ((sx x depth) x 2) mod 2^32 >> 12, sx = 4096 for a zero field.
    for (const Row& row : {Row{0, 0, 0}, Row{0, 0xFFFFFFFFu, 0xFFFFEu}, Row{0x8000, 0x1000, 0x10000},
                           Row{0, 524288, 0}}) {
        plant(20, {.kind = 41, .depth = row.depth, .sx = row.sx});
        rerun();
        ASSERT_EQ(models.size(), 1u);
        EXPECT_EQ(models[0].scale, row.scale) << row.depth;
    }
}

TEST_F(SceneKindsTest, Kind41SceneEntriesUseTheRegisterRecordsT1AndT2) {
    // Entered at scene 2's case with t1 = 0 and t2 = 8192 in the record: the spin goes to
    // the third angle and the size doubles; scene 7's case keeps a t2 it does not set.
    struct Row {
        dedara::Func* entry;
        uint32_t slot, list, t1, t2;
        uint32_t roll, yaw, scale;
    };
    // A t1 of 0 sends the spin to the third angle, and t2 gives the size, 4096 being what scene 2
    // normally gets. Scene 7's entry ignores the t1 of 1 and sets 5120 only for slot 6, keeping
    // 2048 for slot 4. The last entry takes its list from the stack word at 268.
    const std::vector<Row> rows = {
        {&func_80022F24, 4, 0x801A4980u, 0, 8192, bits(0.0f), bits(40.0f), 8192},
        {&func_80022F34, 4, 0x8019AF00u, 1, 4096, bits(40.0f), bits(0.0f), 4096},
        {&func_80022F54, 4, 0x80196F00u, 1, 2048, bits(0.0f), bits(40.0f), 2048},
        {&func_80022F54, 6, 0x80196F00u, 1, 2048, bits(0.0f), bits(40.0f), 5120},
        {&func_80022F80, 4, 0x80500000u, 1, 4096, bits(40.0f), bits(0.0f), 4096},
    };
    w16(kDegreeCycle, 50);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list + row.slot);
        plant(row.slot, {.kind = 41, .depth = 2048});
        set_parity(0);
        models.clear();
        // The entries start in the middle of the pass, so the frame words and saved registers that
        // its start would have set have to be laid out by hand.
        w32(kPassSp + 416, dr::kDisplayListPointer);
        w32(kPassSp + 272, buffer_start(0));
        w32(kPassSp + 268, 0x80500000u);
        auto ctx = context();
        ctx->sp = static_cast<int32_t>(kPassSp);
        ctx->s4 = static_cast<int32_t>(kSlotIndex);
        ctx->s6 = static_cast<int32_t>(kPassSp + 272);
        dedara::fpr_s(&ctx.ctx(), 20) = 4.0f;
        ctx->fp = 2;
        ctx->s0 = static_cast<int32_t>(object(row.slot));
        ctx->s7 = 4096;
        ctx->t1 = row.t1;
        ctx->t2 = row.t2;
        row.entry(rdram_, ctx);
        ASSERT_EQ(models.size(), 1u);
        EXPECT_EQ(models[0].list, row.list);
        EXPECT_EQ(models[0].roll, row.roll);
        EXPECT_EQ(models[0].yaw, row.yaw);
        EXPECT_EQ(models[0].scale, row.scale);
        // An entry runs on through the rest of the walk and the pass's end, and so gives back the
        // 416-byte frame it was entered in.
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
    }
}

TEST_F(SceneKindsTest, Kind41InScene8DrawsOneLookedUpSpriteForTheWholePass) {
    w8(kSceneNumber, 8);
    // Scene 8's sprite uses colour 9 whatever the object's colour field says, and SetUp plants
    // only 0 to 7.
    plant_colour(9);
    plant(30, {.kind = 41, .frame = 4, .depth = 2048, .flags = 0x80});
    plant(29, {.kind = 41, .frame = 6, .x = -17, .depth = 1000, .sx = 2048});
    plant(28, {.kind = 41, .depth = 524288});
    // The pass's frame holds something else first: the lookup's fifth argument is written.
    testkit::scribble(rdram_, kTestStack - 0x800, 0x800);
    rerun();
    // The first object's frame, 4, is the one prepared; the byte at 379 then makes the other two
    // draw that same image.
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].second, 0u);
    EXPECT_EQ(lookups[0].entry, 31u);
    EXPECT_EQ(lookups[0].record, 70u);
    EXPECT_EQ(lookups[0].frame, 4u);
    EXPECT_EQ(lookups[0].side, 2u);
    EXPECT_EQ(lookups[0].kind, 12u);
    EXPECT_EQ(lookups[0].site, 0x80022E48u);
    ASSERT_EQ(blits.size(), 3u);
    EXPECT_EQ(blits[0].sx, 4096u);
    EXPECT_EQ(blits[0].sy, 4096u);
    EXPECT_EQ(blits[0].mirror_x, 1u);
    EXPECT_EQ(blits[0].mode, 5u);
    EXPECT_EQ(blits[0].ra, 0x80022ED4u);
    EXPECT_EQ(blits[1].x, -1);
    // The sprite gets the doubled scale as well: 2048 x 1000 x 2 >> 12 is 1000 across, and with
    // the default 4096 it is 2000 down.
    EXPECT_EQ(blits[1].sx, 1000u);  // half the horizontal scale
    EXPECT_EQ(blits[1].sy, 2000u);
    EXPECT_EQ(blits[2].sx, 0u);     // the doubled product wraps to 0
    for (const auto& b : blits) EXPECT_EQ(b.slot_index, 31u);
    EXPECT_EQ(frame_byte(379), 1u);
    const std::vector<Cmd> one = cat({colour_cmds(9, 0), {blit_marker(31)}, {kTexConv}});
    EXPECT_EQ(drawn(), cat({one, one, one}));
    EXPECT_EQ(fakes.count(kModelDraw), 0u);
}

// --- Kind 56 --------------------------------------------------------------------------------------

TEST_F(SpriteKindsTest, Kind56SharesFourSlotsAcrossBothSides) {
    w8(kMatchSetup, 2);
    struct Row {
        std::vector<uint32_t> characters;  // 3 = side 0
        std::vector<uint32_t> slots;
        size_t lookups;
    };
    // The entry is 18 + 2 x count + side with one count for both sides: side 0, 1, 0 gives 18, 21,
    // 22. After four lookups the fifth object draws the first entry of its side again, 18.
    const std::vector<Row> rows = {
        {{3, 3, 3, 3, 3}, {18, 20, 22, 24, 18}, 4},
        {{3, 0, 3}, {18, 21, 22}, 3},
        {{0, 3}, {19, 20}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slots.size());
        // The rows get shorter, so objects left over from the row before would still be drawn.
        for (uint32_t slot = 2; slot < 40; ++slot) w8(object(slot), 0);
        for (uint32_t i = 0; i < row.characters.size(); ++i)
            plant(30 - i, {.kind = 56, .frame = 1 + i, .character = row.characters[i], .colour = 4, .fade = 30});
        rerun();
        ASSERT_EQ(lookups.size(), row.lookups);
        for (uint32_t i = 0; i < lookups.size(); ++i) {
            EXPECT_EQ(lookups[i].entry, row.slots[i]);
            EXPECT_EQ(lookups[i].record, 99u);
            EXPECT_EQ(lookups[i].frame, 1 + i);
            EXPECT_EQ(lookups[i].side, 2u);
            EXPECT_EQ(lookups[i].kind, 6 + i);
            EXPECT_EQ(lookups[i].site, 0x80023118u);
        }
        ASSERT_EQ(blits.size(), row.slots.size());
        for (uint32_t i = 0; i < blits.size(); ++i) EXPECT_EQ(blits[i].slot_index, row.slots[i]);
        EXPECT_EQ(drawn().front(), colour_cmds(4, 0).front());  // full alpha whatever the fade
    }
}

TEST_F(SpriteKindsTest, Kind56DrawsAtTheDepthScalesLow20BitsUnmirrored) {
    // 255 + 1 is 256, which no character byte can equal. If the sum were cut to a byte it would be
    // 0 and match the character 0 planted below.
    w8(kMatchSetup, 255);
    plant(30, {.kind = 56, .character = 0, .x = 17, .y = -17, .depth = 0x00123456u, .sx = 0x2000, .flags = 0x80});
    plant(29, {.kind = 56, .depth = 0xFFFFFFFFu});
    rerun();
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].slot_index, 19u);  // a match byte of 255 always gives side 1
    EXPECT_EQ(blits[0].x, 1);
    EXPECT_EQ(blits[0].y, -1);
    // The depth field is the scale for both directions and sx is ignored. 4096 x 0x123456 loses
    // its top bits in 32 bits, which leaves 0x23456 after the shift.
    EXPECT_EQ(blits[0].sx, 0x23456u);
    EXPECT_EQ(blits[0].sy, 0x23456u);
    EXPECT_EQ(blits[0].mirror_x, 0u);
    EXPECT_EQ(blits[0].mode, 5u);
    EXPECT_EQ(blits[0].ra, 0x800231A0u);
    EXPECT_EQ(blits[1].sx, 0xFFFFFu);
    const auto d = drawn();
    EXPECT_EQ(std::vector<Cmd>(d.begin(), d.begin() + 6), cat({colour_cmds(1, 0), {blit_marker(19)}, {kTexConv}}));
}

TEST_F(SpriteKindsTest, Kind56DrawsNothingWhileAPlayerIsHidden) {
    // Both nonzero values stop the object before it touches the current image index or the count
    // at 392.
    for (uint32_t hidden : {1u, 2u}) {
        w8(kHiddenPlayer, hidden);
        w32(kSlotIndex, 3);
        plant(30, {.kind = 56});
        rerun();
        EXPECT_TRUE(drawn().empty());
        EXPECT_TRUE(lookups.empty());
        EXPECT_EQ(r32(kSlotIndex), 3u);
        EXPECT_EQ(frame_byte(392), 0u);
    }
}

// --- Kind 61 --------------------------------------------------------------------------------------

TEST_F(SpriteKindsTest, Kind61DrawsTheFloorImageThenTheObjectAtItsHeight) {
    w8(kFloorMode, 7);
    w8(kFloorFlip, 1);
    w16(entry(32) + 24, 0xFFFB);  // the entry's own mode, read as a signed halfword
    // The floor height is a distance below the floor, so the first placement uses -60 and the
    // second the object's own 500.
    plant(30, {.kind = 61, .anim = 40, .frame = 3, .x = 32, .depth = 8192, .sx = 0x800, .flags = 0x80,
               .height = 500, .floor_height = 60});
    w8(object(30) + 140, 9);
    // The lookup fake overwrites the entry's mode, so it has to write the same value as the one
    // planted.
    lookup_mode = 0xFFFB;
    rerun();
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].entry, 32u);
    EXPECT_EQ(lookups[0].record, 40u);
    EXPECT_EQ(lookups[0].frame, 3u);
    EXPECT_EQ(lookups[0].side, 1u);
    EXPECT_EQ(lookups[0].second, 0u);
    EXPECT_EQ(lookups[0].kind, 0u);
    EXPECT_EQ(lookups[0].site, 0x80023448u);
    EXPECT_EQ(r8(kKind61Cache), 40u);
    EXPECT_EQ(r8(kKind61Cache + 1), 3u);
    // Placed below the floor by the walk, then again at its own height by the case.
    EXPECT_EQ(placed_heights, (std::vector<int32_t>{-60, 500}));
    // The walk puts the negated floor height in the height field for a while; after the pass the
    // field must hold the object's own height again, or the next pass would start from a wrong
    // one.
    EXPECT_EQ(r32(object(30) + 12), 500u);
    EXPECT_EQ(r8(object(30) + 140), 0u);
    ASSERT_EQ(blits.size(), 2u);
    // The floor image takes its mode and vertical mirror from the two floor bytes, the object's
    // own image takes the entry's mode, sign-extended to -5, and no mirror. The flag 0x80 has no
    // effect on either.
    EXPECT_EQ(blits[0].mode, 7u);
    EXPECT_EQ(blits[0].mirror_x, 0u);
    EXPECT_EQ(blits[0].mirror_y, 1u);
    EXPECT_EQ(blits[0].x, 2);
    // 0x800 x 8192 >> 12 is 4096 across; sy is 0 and counts as life size, leaving the depth's 8192
    // down.
    EXPECT_EQ(blits[0].sx, 4096u);
    EXPECT_EQ(blits[0].sy, 8192u);
    EXPECT_EQ(blits[0].ra, 0x80023548u);
    EXPECT_EQ(blits[1].mode, 0xFFFFFFFBu);
    EXPECT_EQ(blits[1].mirror_x, 0u);
    EXPECT_EQ(blits[1].mirror_y, 0u);
    EXPECT_EQ(blits[1].ra, 0x80023638u);
    EXPECT_EQ(drawn(), (std::vector<Cmd>{kBlackPrim, kBlackEnv, blit_marker(32), kBlackPrim, kBlackEnv,
                                         blit_marker(32)}));
    const auto all = commands();
    EXPECT_EQ(all[all.size() - 4], kSync);  // before the object's own image
}

TEST_F(SpriteKindsTest, Kind61FrameCacheAcrossPasses) {
    struct Row {
        uint32_t anim, frame, alt;
        bool lookup;
        uint32_t looked_up_anim;
    };
    // The cache starts zeroed: anim 0, frame 0 hits before any lookup.
    const std::vector<Row> rows = {
        {0, 0, 0, false, 0},   {40, 3, 0, true, 40},  {40, 3, 0, false, 0}, {40, 4, 0, true, 40},
        {12, 4, 119, true, 96}, {12, 4, 119, false, 0}, {256, 4, 0, true, 256}, {256, 4, 0, true, 256},
    };
    uint32_t half = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.anim * 1000 + row.frame);
        plant(30, {.kind = 61, .anim = row.anim, .frame = row.frame, .alt_set = row.alt});
        rerun();
        ASSERT_EQ(lookups.size(), row.lookup ? 1u : 0u);
        if (row.lookup) {
            EXPECT_EQ(lookups[0].record, row.looked_up_anim);
            EXPECT_EQ(lookups[0].second, row.alt);
            EXPECT_EQ(r8(kKind61Cache), row.looked_up_anim & 0xFF);
            EXPECT_EQ(r8(kKind61Cache + 1), row.frame);
        } else {
            // Only a hit flips the buffer half; a lookup leaves it where it was.
            half ^= 1;
        }
        EXPECT_EQ(r8(kKind61Cache + 2), half);
        if (!row.lookup) {
            // The two halves of the first buffer take 2 x 28800 bytes, and the second pointer's
            // buffers start right after them.
            EXPECT_EQ(r32(entry(32)), 0x80350000u + 28800 * half);
            EXPECT_EQ(r32(entry(32) + 4), 0x8035E100u + 14400 * half);
        }
    }
}

TEST_F(SpriteKindsTest, Kind61Frame119HasNoFloorImage) {
    plant(30, {.kind = 61, .anim = 40, .frame = 119, .height = 20, .floor_height = 5});
    rerun();
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].ra, 0x80023638u);
    EXPECT_EQ(placed_heights, (std::vector<int32_t>{-5, 20}));
    // The black pair for the floor image is sent even though its blit is left out, and both
    // placements still happen.
    EXPECT_EQ(drawn(), (std::vector<Cmd>{kBlackPrim, kBlackEnv, kBlackPrim, kBlackEnv, blit_marker(32)}));
    const auto all = commands();
    EXPECT_EQ(all[all.size() - 4], kSync);
}

// --- Entries and resumption -------------------------------------------------------------------------

TEST_F(SpriteKindsTest, Kind30TableEntriesFinishTheObjectFromTheirOwnBranch) {
    // Entered with the state the case start leaves: image side in s3, anim in s2.
    struct Row {
        dedara::Func* entry;
        uint32_t anim;
        uint32_t lookup_entry;  // 0: no lookup
    };
    slot_of[176] = 2;
    // The first entry is the owner's path: object side 1 and slot 2 give 1 + 16 + 4 = 21 although
    // s3 says 0. The second uses s3 and gets 18. The third is the common close and neither looks
    // up nor draws.
    for (const Row& row : {Row{&func_800228B0, 176, 21}, Row{&func_80022B54, 175, 18}, Row{&func_80022BDC, 176, 0}}) {
        SCOPED_TRACE(row.lookup_entry);
        plant(3, {.kind = 30, .anim = row.anim, .side = 1});
        set_parity(0);
        lookups.clear();
        blits.clear();
        // These counts belong to one pass, and the entries come in after its start. Without the
        // clearing, a count left by an earlier pass could suppress the lookup.
        for (uint32_t off = 380; off < 396; ++off) w8(kPassSp + off, 0);
        w32(kPassSp + 416, dr::kDisplayListPointer);
        w32(kPassSp + 272, buffer_start(0));
        w32(kPassSp + 336, 4096);
        auto ctx = context();
        ctx->sp = static_cast<int32_t>(kPassSp);
        ctx->s4 = static_cast<int32_t>(kSlotIndex);
        ctx->s6 = static_cast<int32_t>(kPassSp + 272);
        dedara::fpr_s(&ctx.ctx(), 20) = 4.0f;
        ctx->fp = 3;
        ctx->s0 = static_cast<int32_t>(object(3));
        ctx->s1 = 30;
        ctx->s2 = row.anim;
        ctx->s3 = 0;
        ctx->s5 = 1;
        ctx->s7 = 4096;
        row.entry(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        if (row.lookup_entry) {
            ASSERT_EQ(lookups.size(), 1u);
            EXPECT_EQ(lookups[0].entry, row.lookup_entry);
            EXPECT_EQ(blits.size(), 1u);
        } else {
            EXPECT_TRUE(lookups.empty());
            EXPECT_TRUE(blits.empty());
        }
        // The object's close, syncs for positions 2, no fighters' commands (fakes append none).
        const auto c = commands();
        // What follows the close is the sync of position 2, the last one of the walk.
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c[c.size() - 2], kTexConv);
        EXPECT_EQ(c.back(), kSync);
    }
}

TEST_F(SpriteKindsTest, AStateSavedAtABlockingCallResumesToTheSameList) {
    // Puts back everything that decides which calls are made: the frames not loaded, a kind 61
    // cache that misses, a lit prop 0 and side 1's character 4 for the revealed image. Without
    // this the second run would skip calls made by the first, and a site might not be reached.
    auto plant_scene = [&] {
        w8(kMatchSetup, 0);
        w8(kMatchSetup + 1, 4);
        w8(kFramesLoaded, 0);
        w16(kStageTimer, 0);
        w8(kSceneNumber, 8);
        w8(kKind61Cache, 0xEE);
        w32(kPropPoses + 12, bits(1.0f));
        light[0] = 5;
        slot_of[40] = 3;
        slot_of[109] = 1;
        plant(30, {.anim = 40, .character = 1, .clip_left = 40});
        plant(29, {.anim = 40, .character = 1});
        plant(28, {.kind = 21, .anim = 9});
        plant(27, {.kind = 30, .anim = 109, .character = 1});
        plant(26, {.kind = 30, .anim = 175, .side = 1});
        plant(25, {.kind = 30, .anim = 174, .side = 0});
        plant(24, {.kind = 26});
        plant(23, {.kind = 56, .frame = 2});
        plant(22, {.kind = 61, .anim = 7, .frame = 2, .height = 9, .floor_height = 4});
        plant(21, {.kind = 41, .frame = 3});
        plant(20, {.kind = 59});
        plant(19, {.kind = 40, .model = 1});
    };
    plant_scene();
    rerun();
    const auto whole = commands();
    // Seven and not eight, because the objects in slots 30 and 29 share one frame slot. With the
    // frame load and the light callback that makes the nine sites tried below.
    ASSERT_EQ(lookups.size(), 7u);
    ASSERT_EQ(callback_a0.size(), 1u);

    for (uint32_t site : {0x8002214Cu, 0x8002270Cu, 0x80022B34u, 0x80022BB4u, 0x80022924u, 0x80023118u, 0x80023448u,
                          0x80022E48u, 0x80023214u}) {
        SCOPED_TRACE(site);
        plant_scene();
        // Clears the list of the run before, so that a resumed pass cannot match by leaving old
        // commands in place.
        for (uint32_t a = 0; a < kBufferSize; a += 4) w32(buffer_start(0) + a, 0);
        std::optional<testkit::ThreadSnapshot> saved;
        auto block = [&](DedaraContext* ctx, uint32_t at) {
            // Blocks on the first arrival only: once a state is saved, the resumed thread gets
            // through the same site.
            if (!saved && at == site) {
                saved = testkit::capture_thread(ctx);
                // Throwing unwinds the host stack, so nothing but guest memory and the saved
                // snapshot is left to go on from.
                throw testkit::ThreadAbandoned{};
            }
        };
        auto top_site = [] {
            const auto& r = dedara::game_thread_locals.resume;
            return r.entries[r.depth - 1].call_site;
        };
        on_lookup = block;
        // These two fakes hold references to this round's locals. They are registered anew in each
        // round before the pass runs, and must not be called once the round is over.
        fakes.add(kFramesLoad, [&](uint8_t*, DedaraContext* ctx) {
            block(ctx, top_site());
            w8(kFramesLoaded, 1);
        });
        fakes.add(kLightCallback, [&](uint8_t*, DedaraContext* ctx) {
            block(ctx, top_site());
            w16(static_cast<uint32_t>(ctx->a0) + 40, light[0]);
        });
        set_parity(0);
        auto ctx = context();
        ctx.arg(0, dr::kDisplayListPointer);
        EXPECT_THROW(sprite_object_draw(rdram_, ctx), testkit::ThreadAbandoned);
        ASSERT_TRUE(saved.has_value());
        // Drops the hook before the resume, so the rest of the pass makes its lookups undisturbed.
        on_lookup = nullptr;
        testkit::resume_thread(rdram_, *saved, &sprite_object_draw);
        // The list must equal the uninterrupted one in full: a command repeated or lost around the
        // blocked call would shift everything after it.
        EXPECT_EQ(commands(), whole);
        EXPECT_EQ(static_cast<uint32_t>(saved->ctx.sp), kTestStack);
        // The resume record must be empty at the end, or the next run would be taken for one to be
        // resumed.
        EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
    }
}

}  // namespace
