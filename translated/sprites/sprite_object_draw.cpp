// The sprite-object draw pass: copies the display-list pointer into its frame, appends the
// render set-up, puts the two fighters in depth order in `draw_order_list`, walks the list
// from position 39 down to 0 (fighters to the fighter draw; every other object gets a pipe
// sync, a placement by kind and the drawing case of its kind) and stores the advanced
// pointer back once, at the end.
//
// The walk's state lives in the frame and the registers fp, s0-s7 and f20, so that each
// registered entry runs the rest of the pass from the state the stretch before it leaves.
// Every command passes the bounded append of the frame's display-list buffer.
#include "translated/sprites/sprite_object_draw.h"

#include "sprite_object_kinds.h"

#include "dedara/kit.h"
#include "translated/camera/routines.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/probes.h"
#include "translated/drawing/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/callees.h"
#include "translated/drawing/drawn_list.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/ram_access.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprite_blit.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;
using namespace sprite_object_frame;
using namespace sprite_object_vram;
namespace kinds = sprite_object_kinds;

namespace {

// Entries.
constexpr uint32_t kFunc80021D94 = 0x80021D94u;  // loop head
// Floor placement, taken by kind 61; it runs on into the common placement at 0x80021E38.
constexpr uint32_t kFunc80021E24 = 0x80021E24u;
// Common placement, taken directly by kinds 17, 18, 21, 26, 30, 33, 41 and 56, and by kind 61
// after its floor step.
constexpr uint32_t kFunc80021E38 = 0x80021E38u;
// Scene-point placement for kinds 40 and 59. Its argument set-up does not write s2, s3, s5 or s7,
// so those do not describe the current object on this path.
constexpr uint32_t kFunc80021EAC = 0x80021EACu;
// Second dispatch, where the drawing case is chosen from the kind in s1 alone.
constexpr uint32_t kFunc80021ED0 = 0x80021ED0u;
constexpr uint32_t kFunc80021EF0 = 0x80021EF0u;  // kind 18
constexpr uint32_t kFunc8002241C = 0x8002241Cu;  // kind 17
constexpr uint32_t kFunc80022590 = 0x80022590u;  // kinds 21, 26
constexpr uint32_t kFunc800227D0 = 0x800227D0u;  // kind 30
constexpr uint32_t kFunc800228B0 = 0x800228B0u;  // kind 30, anims 174, 176, 177, 199
constexpr uint32_t kFunc80022B54 = 0x80022B54u;  // kind 30, anim 175
constexpr uint32_t kFunc80022BDC = 0x80022BDCu;  // kind 30, other anims
constexpr uint32_t kFunc80022CAC = 0x80022CACu;  // kind 33
constexpr uint32_t kFunc80022CC0 = 0x80022CC0u;  // kind 40
constexpr uint32_t kFunc80022DD4 = 0x80022DD4u;  // kind 41
constexpr uint32_t kFunc80022E00 = 0x80022E00u;  // kind 41, scene 8
constexpr uint32_t kFunc80022EF8 = 0x80022EF8u;  // kind 41, model scenes
constexpr uint32_t kFunc80022F24 = 0x80022F24u;  // kind 41, scenes 2, 3, 5, 7, 9
// This and the next three entries start at a scene's case of kind 41; kind41_case_scene maps them
// to scenes 3, 5, 7 and 9 in this order.
constexpr uint32_t kFunc80022F34 = 0x80022F34u;
constexpr uint32_t kFunc80022F44 = 0x80022F44u;
constexpr uint32_t kFunc80022F54 = 0x80022F54u;
constexpr uint32_t kFunc80022F74 = 0x80022F74u;
constexpr uint32_t kFunc80022F80 = 0x80022F80u;  // kind 41, model drawing
constexpr uint32_t kFunc8002309C = 0x8002309Cu;  // kind 56
constexpr uint32_t kFunc800231C4 = 0x800231C4u;  // kind 59
constexpr uint32_t kFunc800233B4 = 0x800233B4u;  // kind 61
constexpr uint32_t kFunc80023638 = 0x80023638u;  // loop step

// `fight_object` fields.
using fight_ram::kObjX;
using fight_ram::kObjZ;
using fight_ram::kObjHeight;
using fight_ram::kObjFrame;
using fight_ram::kObjFacing;
using fight_ram::kObjAnimNumber;
using fight_ram::kObjFixedImage;
using fight_ram::kObjScale;
using fight_ram::kObjSecondScale;
using fight_ram::kObjOwner;
using fight_ram::kObjScreenX;
using fight_ram::kObjScreenY;
using fight_ram::kObjDepth;
using fight_ram::kObjHeightAboveFloor;

constexpr uint32_t kDlModelDraw = 0x8001C5ECu;

// Length in bytes of `draw_order_list`; pass_setup searches all of it, and the walk starts at its
// last index, 39.
constexpr uint32_t kPositions = 40;
constexpr uint32_t kLastPosition = 39;
constexpr uint32_t kFirstTableKind = 17;
constexpr uint32_t kTableKinds = 45;  // 17-61
constexpr uint32_t kCaseKinds = 62;
// The comparison against this is strict: a depth difference of -128 keeps the order and -129
// exchanges the fighters.
constexpr int32_t kExchangeBelow = -128;
// The value 1.0 with 12 fraction bits: scaled(0x1000, d) gives d back as long as the 32-bit
// product does not overflow.
constexpr uint32_t kUnitScale = 0x1000;
constexpr uint32_t kKind17Slot = 15;
constexpr uint32_t kKind17Mode = 8;
// Loaded into f20 by walk_registers and held there for the whole walk. RDP scissor coordinates
// have two fraction bits, so a pixel position times 4 is in scissor units.
constexpr float kScissorScale = 4.0f;

// Sent in array order. The pipe sync stands before the three other-mode changes because the RDP
// must finish earlier primitives before its modes change.
constexpr uint32_t kSetup[5][2] = {
    {0xBB000201u, 0xFFFFFFFFu},  // texturing on, tile 2
    {0xE7000000u, 0x00000000u},  // pipe sync
    {0xBA001701u, 0x00000000u},  // pipeline: N-primitive
    {0xBA001301u, 0x00000000u},  // texture perspective off
    {0xBA001001u, 0x00000000u},  // texture LOD: tile
};
// Same command word as the second row of kSetup. position_head sends it again before each object
// that is not a fighter, so that the object's mode changes do not touch primitives still in the
// pipeline.
constexpr uint32_t kPipeSync = 0xE7000000u;

using namespace ram_access;  // reg, u32, rd8 ... wr32

// The frame helpers count from the current sp, so they are valid only after make_frame has lowered
// it and before leave_frame raises it. This one gives the address of a frame slot, for storing or
// passing a pointer to it.
uint32_t frame_addr(const DedaraContext* ctx, int64_t off) { return u32(ctx->sp + off); }
uint32_t fb(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) { return dedara::lbu(rdram, ctx->sp + off); }
uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) { return dedara::lwu(rdram, ctx->sp + off); }
void fsetb(uint8_t* rdram, DedaraContext* ctx, int64_t off, uint32_t v) { dedara::sb(rdram, ctx->sp + off, v); }
void fset(uint8_t* rdram, DedaraContext* ctx, int64_t off, uint32_t v) { dedara::sw(rdram, ctx->sp + off, v); }

// Appends one command through `local_dl_pointer` (its address is in s6).
void put(uint8_t* rdram, DedaraContext* ctx, uint32_t w0, uint32_t w1) {
    // Needs s6 from walk_registers; pass_setup runs before that and therefore calls dl_append with
    // the slot's address itself. The buffer bounds are fetched again for each command.
    dedara::dl_append(rdram, u32(ctx->s6), drawn_list_buffer(rdram), w0, w1);
}

// Slots 0 and 1 are the two fighters. The slot is not range-checked here, so it must come from a
// valid list entry.
uint32_t object_of(uint32_t slot) { return fight_ram::kFightObject + kFightObjectSize * slot; }

// Position / 16 toward zero, from 16 to 12 fraction bits.
int32_t to_blit_fx(int32_t v) { return (v < 0 ? static_cast<int32_t>(static_cast<uint32_t>(v) + 15u) : v) >> 4; }

// Scale x depth scale, low 32 bits, shifted logically by 12.
uint32_t scaled(uint32_t scale, uint32_t depth) { return (scale * depth) >> 12; }

// --- Frame -------------------------------------------------------------------------------

void make_frame(uint8_t* rdram, DedaraContext* ctx) {
    // sp moves first, because every save below is addressed from the lowered sp.
    ctx->sp -= kSize;
    // f20 is callee-saved and the walk overwrites it with the scissor scale, so all 64 bits are
    // kept, not just the single-precision half.
    dedara::sd(rdram, ctx->sp + kSaveF20, ctx->fpr[20].u64);
    // Registers 16 to 23 are s0 to s7 in the MIPS numbering. Each takes a 4-byte slot, so s3 (i =
    // 3) goes to kSaveS0 + 12.
    for (int i = 0; i < 8; ++i) dedara::sw(rdram, ctx->sp + kSaveS0 + 4 * i, u32(ctx->gpr[16 + i]));
    dedara::sw(rdram, ctx->sp + kSaveFp, u32(ctx->fp));
    dedara::sw(rdram, ctx->sp + kSaveRa, u32(ctx->ra));
    // a0 is the address of the caller's display-list pointer, not the pointer itself. It must be
    // kept in the frame because nearly every later call reuses a0; pass_setup and leave_frame read
    // it back from here.
    dedara::sw(rdram, ctx->sp + kArgDlPointer, u32(ctx->a0));
}

// Undoes make_frame. The order matters: the walk's registers are stored to their homes first, the
// caller's registers are loaded over them next, and sp is raised last because all the loads are
// relative to it.
void leave_frame(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t local = fw(rdram, ctx, kLocalDlPointer);
    const uint32_t caller = fw(rdram, ctx, kArgDlPointer);
    // The walk's four registers go back to their homes, where the next start finds them.
    fset(rdram, ctx, kHomeS7, u32(ctx->s7));
    // s5 and s3 are kept as single bytes, matching the byte reads in walk_registers, while s7 and
    // s2 are kept as whole words.
    fsetb(rdram, ctx, kHomeS5, u32(ctx->s5) & 0xFFu);
    fsetb(rdram, ctx, kHomeS3, u32(ctx->s3) & 0xFFu);
    fset(rdram, ctx, kHomeS2, u32(ctx->s2));
    wr32(rdram, caller, local);
    ctx->ra = dedara::lw(rdram, ctx->sp + kSaveRa);
    ctx->fpr[20].u64 = static_cast<uint64_t>(dedara::ld(rdram, ctx->sp + kSaveF20));
    // Overwrites s2, s3, s5 and s7, so it has to stay behind the four home stores above.
    for (int i = 0; i < 8; ++i) ctx->gpr[16 + i] = dedara::lw(rdram, ctx->sp + kSaveS0 + 4 * i);
    ctx->fp = dedara::lw(rdram, ctx->sp + kSaveFp);
    ctx->sp += kSize;
}

// The per-pass counters and marks, the set-up commands and the fighters' depth order.
void pass_setup(uint8_t* rdram, DedaraContext* ctx) {
    // These four counters start again from zero in every pass; they live in the frame, so an entry
    // in the middle of the pass goes on with the counts reached so far.
    fsetb(rdram, ctx, kKind41PassCount, 0);
    fsetb(rdram, ctx, kKind56PassCount, 0);
    fsetb(rdram, ctx, kKind30PassCount, 0);
    fsetb(rdram, ctx, kKind21PassCount, 0);
    // Both mark arrays are 12 bytes long and are cleared completely: the first in pairs (2i and 2i
    // + 1), the second as two halves of six (i and 6 + i), for i from 0 to 5.
    for (int64_t i = 0; i < 6; ++i) {
        fsetb(rdram, ctx, kFrameMarksBySlot + 1 + 2 * i, 0);
        fsetb(rdram, ctx, kFrameMarksBySlot + 2 * i, 0);
        fsetb(rdram, ctx, kFrameMarksBySide + 6 + i, 0);
        fsetb(rdram, ctx, kFrameMarksBySide + i, 0);
    }

    const uint32_t local = frame_addr(ctx, kLocalDlPointer);
    // Two loads: the argument slot gives the address of the caller's pointer, and the word there
    // is the pointer. From here on commands go through the local copy, and the caller's pointer is
    // brought up to date by leave_frame.
    fset(rdram, ctx, kLocalDlPointer, rd32(rdram, fw(rdram, ctx, kArgDlPointer)));
    const dedara::DlBuffer buffer = drawn_list_buffer(rdram);
    for (const auto& c : kSetup) dedara::dl_append(rdram, local, buffer, c[0], c[1]);

    // The fighter drawn later (the smaller position) goes behind the other when it lies
    // deeper by more than 128; the exchange stays in the list.
    bool listed[2] = {false, false};
    // The decrement inside the condition makes p run from 39 to 0 without the unsigned index
    // wrapping in the body. If a fighter is listed twice, the smaller position is stored last and
    // is the one that counts.
    for (uint32_t p = kPositions; p-- > 0;) {
        const uint32_t slot = rd8(rdram, fight_ram::kDrawOrderList + p);
        if (slot < 2) {
            fsetb(rdram, ctx, kPlayerDrawPositions + slot, p);
            listed[slot] = true;
        }
    }
    // A fighter missing from the list has had no position byte written in this pass, so comparing
    // the two bytes would use whatever the frame held before.
    if (!listed[0] || !listed[1]) return;  // a list without both fighters keeps its order
    const uint32_t pos0 = fb(rdram, ctx, kPlayerDrawPositions);
    const uint32_t pos1 = fb(rdram, ctx, kPlayerDrawPositions + 1);
    // The walk goes down from 39, so the smaller position is drawn later and on top. With fighter
    // 0 at 12 and fighter 1 at 30, `later` is 0 and `earlier` is 1.
    const uint32_t later = pos0 >= pos1 ? 1u : 0u;
    const uint32_t earlier = 1u - later;
    const uint32_t depth_later = rd32(rdram, object_of(later) + kObjDepth);
    // Subtracted as unsigned words and then read as signed, so wrap-around is well defined. A
    // smaller depth value lies further back: 300 for the later fighter against 500 for the earlier
    // gives -200, which is below -128, and they are exchanged.
    const uint32_t diff = depth_later - rd32(rdram, object_of(earlier) + kObjDepth);
    if (static_cast<int32_t>(diff) < kExchangeBelow) {
        // Each fighter's number is written to the position the other one held. With fighter 0 at
        // 12 as `later` and fighter 1 at 30, entry 12 becomes 1 and entry 30 becomes 0. The
        // position bytes in the frame keep the places found before the exchange.
        wr8(rdram, fight_ram::kDrawOrderList + (later == 0 ? pos0 : pos1), earlier);
        wr8(rdram, fight_ram::kDrawOrderList + (earlier == 0 ? pos0 : pos1), later);
    }
}

// Sets the register state that the loop head and all later entries take for granted. Only the main
// entry comes through here; the others find these registers already filled, so a new walk register
// must be set here and be valid at every entry.
void walk_registers(uint8_t* rdram, DedaraContext* ctx) {
    dedara::fpr_s(ctx, 20) = kScissorScale;
    ctx->fp = kLastPosition;
    // s4 holds the address of the image slot index, not its value; kind 17 writes its slot number
    // through it.
    ctx->s4 = reg(kImageSlotIndex);
    // s6 is the address of the local pointer slot, so a drawing routine that gets it as a0 can
    // advance the pointer for the commands that follow.
    ctx->s6 = ctx->sp + kLocalDlPointer;
    // s7, s5, s3 and s2 are loaded from their home slots, which neither make_frame nor pass_setup
    // sets by name. They start with what the slots hold, such as the values an earlier leave_frame
    // stored there, and keep it until a common placement writes them.
    ctx->s7 = dedara::lw(rdram, ctx->sp + kHomeS7);
    ctx->s5 = fb(rdram, ctx, kHomeS5);
    ctx->s3 = fb(rdram, ctx, kHomeS3);
    ctx->s2 = dedara::lw(rdram, ctx->sp + kHomeS2);
}

// --- Walk ----------------------------------------------------------------------------------

// Reads the position's slot. True for a fighter, whose draw arguments are then set (a0
// to 0 when it is hidden).
enum class Position { Hidden, Fighter, Object };
// For a visible fighter a0 is the local pointer's address and a1 the slot, ready for the fighter
// draw. For any other slot s0 becomes the object's address and s1 its kind, which both dispatches
// and the cases rely on.
Position position_head(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t slot = rd8(rdram, fight_ram::kDrawOrderList + (u32(ctx->fp) & 0xFFu));
    ctx->a1 = slot;
    ctx->v1 = slot;
    // Cleared at every position, fighters included, before anything can return, so that one
    // object's flag does not carry over to the next.
    fsetb(rdram, ctx, kKind18SkipFlag, 0);
    if (slot < 2) {
        // The hidden player is stored as its number plus one: 0 hides nobody, 1 hides slot 0 and 2
        // hides slot 1.
        if (rd8(rdram, mainloop::kHiddenPlayer) == slot + 1) return Position::Hidden;
        ctx->a0 = ctx->s6;
        return Position::Fighter;
    }
    // Reached only for slots of 2 and above, since both fighter results have returned by now. It
    // uses s6, so walk_registers must have run.
    put(rdram, ctx, kPipeSync, 0);
    ctx->s0 = reg(object_of(slot));
    // The kind is the first byte of the object.
    ctx->s1 = rd8(rdram, u32(ctx->s0));
    return Position::Object;
}

// First dispatch: the placement of the kind.
enum class Placement { None, Floor, Common, ScenePoint };
Placement placement_for(uint32_t kind) {
    // One unsigned comparison covers both ends of the range 17 to 61: kind 5 gives 5 - 17 =
    // 0xFFFFFFF4, which is far above 45, and kind 62 gives exactly 45; both leave without a
    // placement.
    if (kind - kFirstTableKind >= kTableKinds) return Placement::None;
    switch (kind) {
        case 61:
            return Placement::Floor;
        case 17: case 18: case 21: case 26: case 30: case 33: case 41: case 56:
            return Placement::Common;
        case 40: case 59:
            return Placement::ScenePoint;
        // Kinds inside the range that have no case here have none in the second dispatch either,
        // so they are neither placed nor drawn. A new kind needs a case in both switches.
        default:
            return Placement::None;
    }
}

// Kind 61 stands on its floor: the height waits in the frame for the case.
void floor_step(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t obj = u32(ctx->s0);
    // The height must be saved before the next store replaces it in the object itself.
    fset(rdram, ctx, kKind61SavedHeight, rd32(rdram, obj + kObjHeight));
    // The object's height becomes the negated height above the floor, so 40 gives -40 as a 32-bit
    // word. The common placement that follows works on the object with this value in it.
    wr32(rdram, obj + kObjHeight, 0u - rd32(rdram, obj + kObjHeightAboveFloor));
}

// Before the placement call: the side. True when the object is placed in the scene.
bool common_placement_begin(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t obj = u32(ctx->s0);
    // Read ahead of the early return, so that s3 holds the object's side whether or not the
    // placement call is made.
    ctx->s3 = rd8(rdram, obj + kObjOwner);
    // Only kind 21 can skip the placement call, and only with a non-zero fixed image.
    // common_placement_end still runs for it.
    if (u32(ctx->s1) == 21 && rd8(rdram, obj + kObjFixedImage) != 0) return false;
    ctx->a0 = ctx->s0;
    // The record lies in the frame, where the drawing cases can reach it after the call.
    ctx->a1 = ctx->sp + kPlacementRecord;
    return true;
}

// After it: the per-object values the cases read.
void common_placement_end(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t obj = u32(ctx->s0);
    // Bit 7 of the facing byte becomes a plain 0 or 1, which the drawing cases can pass on as a
    // mirror argument, as kind 17 does.
    fsetb(rdram, ctx, kFlipFlag, (rd8(rdram, obj + kObjFacing) & 0x80u) != 0 ? 1u : 0u);
    // From here s7 is the horizontal scale, s2 the animation number and s5 the frame number of
    // this object. The cases read the registers, not the object, so an entry in the middle of the
    // pass depends on them.
    ctx->s7 = rd16(rdram, obj + kObjScale);
    ctx->s2 = rd16(rdram, obj + kObjAnimNumber);
    ctx->s5 = rd8(rdram, obj + kObjFrame);
    uint32_t scale_y = rd16(rdram, obj + kObjSecondScale);
    // A scale of zero stands for "not set" and becomes 0x1000, that is 1.0. The two axes are
    // treated separately, so an object may set just one of them.
    if (ctx->s7 == 0) ctx->s7 = kUnitScale;
    if (scale_y == 0) scale_y = kUnitScale;
    fset(rdram, ctx, kScaleY, scale_y);
}

// point_to_scene takes six arguments. Four go in a0 to a3; the fifth and sixth go on the stack at
// sp + 16 and sp + 20, as the MIPS o32 convention lays down. The last three are the addresses of
// three consecutive words at kScenePoint.
void scene_point_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t obj = u32(ctx->s0);
    fset(rdram, ctx, 20, frame_addr(ctx, kScenePoint + 8));
    fset(rdram, ctx, 16, frame_addr(ctx, kScenePoint + 4));
    // The coordinates go in the order X, Z, height, not X, height, Z.
    ctx->a0 = reg(rd32(rdram, obj + kObjX));
    ctx->a1 = reg(rd32(rdram, obj + kObjZ));
    ctx->a2 = reg(rd32(rdram, obj + kObjHeight));
    ctx->a3 = ctx->sp + kScenePoint;
}

// Kind 17: an image of the built-in sets copied into image slot 15 and drawn in mode 8.
// False when the set holds no image (nothing to draw).
bool kind17_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // Stored before the count is tested, so the image slot index is 15 afterwards even when
    // nothing is drawn.
    wr32(rdram, u32(ctx->s4), kKind17Slot);
    // Animation numbers count from 1: number 1 uses set 0 and number 2 uses set 1. Any other
    // number falls back to set 0, including 0, which wraps to 0xFFFFFFFF and so fails the
    // comparison.
    const uint32_t d = u32(ctx->s2) - 1u;
    const uint32_t k = d < 2u ? d : 0u;
    // The counts are halfwords, hence 2 * k; the array tables below hold 4-byte addresses, hence 4
    // * k.
    const uint32_t count = rd16(rdram, boot_ram::kImageRepeatLimits + 2 * k);
    if (count == 0) return false;
    // Frame numbers count from 1 as well. Frame 0 becomes 255 through the byte mask.
    const uint32_t f = (u32(ctx->s5) - 1u) & 0xFFu;
    const int32_t last = static_cast<int32_t>(count) - 1;
    // A frame beyond the set stays on its last image. With 6 images, frame 3 gives f = 2 and image
    // 2, frame 9 gives f = 8 and image 5, and frame 0 gives f = 255 and also image 5.
    const uint32_t i = last < static_cast<int32_t>(f) ? static_cast<uint32_t>(last) & 0xFFu : f;
    // s5 now holds the clamped image index counted from 0, no longer the object's frame number.
    ctx->s5 = i;

    // The index is read back from memory, where the store at the top has just put 15, so the entry
    // filled below is that of slot 15.
    const uint32_t e = kSegmentEntry + kSegmentEntrySize * rd32(rdram, kImageSlotIndex);
    // Two steps: the table at `arrays` gives the address of set k's array, and image i's halfword
    // is read from it. Width, height and both origins are found in this way.
    auto half = [&](uint32_t arrays) {
        return static_cast<uint32_t>(rd16s(rdram, rd32(rdram, arrays + 4 * k) + 2 * i));
    };
    // Image addresses are words, so this array is indexed by 4 * i where the halfword arrays use 2
    // * i.
    wr32(rdram, e + kSegBuffer, rd32(rdram, rd32(rdram, boot_ram::kImageAddressArrays + 4 * k) + 4 * i));
    const uint32_t w = half(boot_ram::kImageWidthArrays);
    wr16(rdram, e + kSegWidth, w);
    wr16(rdram, e + kSegWidth2, w);
    const uint32_t h = half(boot_ram::kImageHeightArrays);
    wr16(rdram, e + kSegHeight, h);
    wr16(rdram, e + kSegHeight2, h);
    wr16(rdram, e + kSegOriginX, half(boot_ram::kImageOriginXArrays));
    wr16(rdram, e + kSegOriginY, half(boot_ram::kImageOriginYArrays));

    const uint32_t obj = u32(ctx->s0);
    // The object's depth serves as a scale factor here: it multiplies both axis scales, so a
    // larger depth value gives a larger image.
    const uint32_t depth = rd32(rdram, obj + kObjDepth);
    ctx->a0 = ctx->s6;
    // Rounding toward zero matters for positions left of or above the origin: -17 becomes (-17 +
    // 15) >> 4 = -1, where a plain shift would give -2.
    ctx->a1 = to_blit_fx(static_cast<int32_t>(rd32(rdram, obj + kObjScreenX)));
    ctx->a2 = to_blit_fx(static_cast<int32_t>(rd32(rdram, obj + kObjScreenY)));
    // Example: a scale of 0x1800 (1.5) at depth 0x800 (0.5) gives 0xC00000 >> 12 = 0xC00, which is
    // 0.75.
    ctx->a3 = reg(scaled(depth, u32(ctx->s7)));
    // The vertical scale, the mode and the two mirror flags do not fit in a0 to a3 and go to
    // sprite_blit through the frame's argument slots. They must be written before each blit,
    // because the slots are shared by the cases.
    fset(rdram, ctx, kArgYScale, scaled(fw(rdram, ctx, kScaleY), depth));
    fset(rdram, ctx, kArgMode, kKind17Mode);
    // The flag was written by common_placement_end, so kind 17 must have passed the common
    // placement first.
    fset(rdram, ctx, kArgMirrorX, fb(rdram, ctx, kFlipFlag));
    fset(rdram, ctx, kArgMirrorY, 0);
    // ra takes 0x80022588, the address behind the call at 0x80022580 and its delay slot, which is
    // what a MIPS jal leaves there.
    ctx->ra = reg(0x80022580u + 8u);
    return true;
}

// The scene whose kind-41 case begins at `entry`.
uint32_t kind41_case_scene(uint32_t entry) {
    // Called only for the five entries that lead to the kind41_case label, so the default stands
    // for 0x80022F74.
    switch (entry) {
        case kFunc80022F24:
            return 2;
        case kFunc80022F34:
            return 3;
        case kFunc80022F44:
            return 5;
        case kFunc80022F54:
            return 7;
        default:
            return 9;
    }
}

// Loop step. True while positions remain.
bool next_position(DedaraContext* ctx) {
    // Only the low byte counts, and it is sign-extended: 39 goes to 38, and 0 goes to 0xFF, which
    // reads as -1 and ends the walk after position 0 has been handled.
    ctx->fp = static_cast<int8_t>(static_cast<uint8_t>(u32(ctx->fp) - 1u));
    return ctx->fp >= 0;
}

// The pass from `own`, its main entry or one of its later entries.
void sprite_object_draw_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x80021BAC, 0x80021BDC, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4,
        0x80022350, 0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898,
        0x80022924, 0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58,
        0x80022E28, 0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214,
        0x80023338, 0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80021D94, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80021E24, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80021E38, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80021EAC, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80021ED0, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80021EF0, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x8002241C, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022590, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x800227D0, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x800228B0, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022B54, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022BDC, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022CAC, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022CC0, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022DD4, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022E00, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022EF8, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022F24, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022F34, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022F44, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022F54, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022F74, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80022F80, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x8002309C, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x800231C4, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x800233B4, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4, 0x80022350,
        0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924,
        0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
        0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214, 0x80023338,
        0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
        0x80023638, 0x80021BDC, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124, 0x8002214C, 0x800221C4,
        0x80022350, 0x80022580, 0x800225EC, 0x80022684, 0x8002270C, 0x80022730, 0x800227A4, 0x800227FC, 0x80022898,
        0x80022924, 0x80022A54, 0x80022AF4, 0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58,
        0x80022E28, 0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0, 0x80023214,
        0x80023338, 0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644, 0,
    };
    // The table above holds one group per entry: the entry's own address, the call sites its code
    // can reach, and a closing 0. The arguments here list the sites of the whole body once. A call
    // added to the body needs its site address in this list and in the group of every entry that
    // can reach it.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80021BDC, 0x80021DC4, 0x80021E50, 0x80021EC8, 0x80021F58, 0x80022124,
                           0x8002214C, 0x800221C4, 0x80022350, 0x80022580, 0x800225EC, 0x80022684, 0x8002270C,
                           0x80022730, 0x800227A4, 0x800227FC, 0x80022898, 0x80022924, 0x80022A54, 0x80022AF4,
                           0x80022B34, 0x80022BB4, 0x80022C80, 0x80022CB0, 0x80022CCC, 0x80022D58, 0x80022E28,
                           0x80022E48, 0x80022ECC, 0x80023074, 0x80023118, 0x80023134, 0x80023198, 0x800231D0,
                           0x80023214, 0x80023338, 0x80023448, 0x80023540, 0x80023554, 0x80023630, 0x80023644);
    // Jumps straight to the stretch that begins at `own`. No frame is made and no register is set
    // on these paths: sp, the frame's contents, fp and s0 to s7 must already be as the stretch
    // before that label leaves them.
    switch (own) {
        // The main entry goes on below the switch, where the frame is made.
        case mainloop::callee::kSpriteObjectDraw:
            break;
        case kFunc80021D94:
            goto loop_head;
        case kFunc80021E24:
            goto floor;
        case kFunc80021E38:
            goto common;
        case kFunc80021EAC:
            goto scene_point;
        case kFunc80021ED0:
            goto second_dispatch;
        case kFunc80021EF0:
            goto kind18;
        case kFunc8002241C:
            goto kind17;
        case kFunc80022590:
            goto kind21;
        case kFunc800227D0:
            goto kind30;
        case kFunc800228B0:
            goto kind30_table;
        case kFunc80022B54:
            goto kind30_anim175;
        case kFunc80022BDC:
            goto kind30_nothing;
        case kFunc80022CAC:
            goto kind33;
        case kFunc80022CC0:
            goto kind40;
        case kFunc80022DD4:
            goto kind41;
        case kFunc80022E00:
            goto kind41_sprite;
        case kFunc80022EF8:
            goto kind41_choice;
        case kFunc80022F24:
        case kFunc80022F34:
        case kFunc80022F44:
        case kFunc80022F54:
        case kFunc80022F74:
            // Five entries share this label; the code there tells them apart by looking at `own`
            // again.
            goto kind41_case;
        case kFunc80022F80:
            goto kind41_model;
        case kFunc8002309C:
            goto kind56;
        case kFunc800231C4:
            goto kind59;
        case kFunc800233B4:
            goto kind61;
        default:
            // Stands for 0x80023638, the one registered entry without a case of its own.
            goto loop_step;
    }

    // Done while a0 is still the caller's argument, and only for the main entry; the later entries
    // already work on the local copy.
    drawing::check_dl_pointer_on_entry(rdram, mainloop::callee::kSpriteObjectDraw);
    make_frame(rdram, ctx);
    // Comes after the frame is open, because the call overwrites a0 and ra, and before pass_setup,
    // so that any list order or depth it changes counts for the fighters' depth order of this
    // pass.
    DEDARA_CALL(0x80021BDC, sprites_vram::kSpriteObjectPlace, sprite_object_place);
    pass_setup(rdram, ctx);
    // Comes last, since the call and the set-up above do not need the walk's registers; from here
    // to the loop's end they must stay intact across every call.
    walk_registers(rdram, ctx);

// Reached from the set-up, from the loop step and as an entry of its own. It needs fp for the
// position and s6 for the local pointer.
loop_head:
    switch (position_head(rdram, ctx)) {
        case Position::Hidden:
            goto loop_step;
        case Position::Fighter:
            // position_head has set a0 and a1 for this call. Fighters skip both dispatches, and so
            // also the pipe sync and the placement.
            DEDARA_CALL_VRAM(0x80021DC4, kSpriteObjectDrawSpecial);
            goto loop_step;
        case Position::Object:
            break;
    }
    switch (placement_for(u32(ctx->s1))) {
        case Placement::None:
            goto second_dispatch;
        case Placement::Floor:
            goto floor;
        case Placement::Common:
            goto common;
        case Placement::ScenePoint:
            goto scene_point;
    }

// Runs on into the common placement, so kind 61 is placed with the height that floor_step has just
// written.
floor:
    floor_step(rdram, ctx);
common:
    if (common_placement_begin(rdram, ctx)) {
        DEDARA_CALL(0x80021E50, sprites_vram::kPlaceInScene, place_in_scene);
    }
    // Also runs when the placement call was skipped, because the cases need the scales, the frame
    // and the flip flag in either situation.
    common_placement_end(rdram, ctx);
    goto second_dispatch;

scene_point:
    scene_point_arguments(rdram, ctx);
    DEDARA_CALL(0x80021EC8, mainloop::callee::kPointToScene, point_to_scene);

// All placements meet here, as do the kinds without one. The cases below expect s0 and s1 from
// position_head and, for the commonly placed kinds, s2, s3, s5 and s7 as well.
second_dispatch:
    if (u32(ctx->s1) >= kCaseKinds) goto loop_step;
    switch (u32(ctx->s1)) {
        case 17:
            goto kind17;
        case 18:
            goto kind18;
        case 21:
        case 26:
            goto kind21;
        case 30:
            goto kind30;
        case 33:
            goto kind33;
        case 40:
            goto kind40;
        case 41:
            goto kind41;
        case 56:
            goto kind56;
        case 59:
            goto kind59;
        case 61:
            goto kind61;
        default:
            goto loop_step;
    }

// The search result decides how much work remains: a marked or skipped image goes straight to the
// draw, a cache hit leaves out the lookup but not the step after it, and the two remaining results
// do the lookup first.
kind18:
    kinds::kind18_search_arguments(rdram, ctx);
    DEDARA_CALL(0x80021F58, sprites_vram::kFrameTableSearch, frame_table_search);
    switch (kinds::kind18_after_search(rdram, ctx)) {
        case kinds::Kind18Load::Marked:
        case kinds::Kind18Load::Skipped:
            goto kind18_draw;
        case kinds::Kind18Load::CacheHit:
            goto kind18_loaded;
        case kinds::Kind18Load::LookupSlot5:
            goto kind18_lookup_slot5;
        case kinds::Kind18Load::Lookup:
            goto kind18_lookup;
    }
// Same routine as the lookup below, but from its own call site. The two sites stay apart because
// each has its own address in the prologue's list.
kind18_lookup_slot5:
    DEDARA_CALL(0x80022124, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
    goto kind18_loaded;
kind18_lookup:
    DEDARA_CALL(0x8002214C, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
// Shared by the cache hit and both lookups; the marked and skipped results bypass it.
kind18_loaded:
    kinds::kind18_after_lookup(rdram, ctx);
kind18_draw:
    switch (kinds::kind18_draw_begin(rdram, ctx)) {
        case kinds::Kind18Draw::Skip:
            goto loop_step;
        // Black goes to the blit without the colour call; the other drawn result sets its colour
        // first.
        case kinds::Kind18Draw::Black:
            goto kind18_blit;
        case kinds::Kind18Draw::Colour:
            break;
    }
    DEDARA_CALL(0x800221C4, kSetDrawColour, set_draw_colour);
kind18_blit:
    kinds::kind18_blit_arguments(rdram, ctx);
    DEDARA_CALL(0x80022350, 0x8001ECB4u, sprite_blit);
    kinds::kind18_draw_end(rdram, ctx);
    goto loop_step;

// Kinds 21 and 26 share this case. When kind21_begin returns false, control goes to the colour
// call at 0x80022730, with no slot choice and no lookup; both ways join again at the blit.
kind21:
    if (!kinds::kind21_begin(rdram, ctx)) goto kind26_colour;
    DEDARA_CALL(0x800225EC, kSetDrawColour, set_draw_colour);
    switch (kinds::kind21_slot(rdram, ctx)) {
        // No lookup means no count either: kind21_count is reached only behind one of the two
        // lookup calls.
        case kinds::Kind21Slot::None:
            goto kind21_blit;
        case kinds::Kind21Slot::Fixed:
            goto kind21_fixed;
        case kinds::Kind21Slot::Free:
            goto kind21_free;
    }
kind21_fixed:
    DEDARA_CALL(0x80022684, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
    goto kind21_counted;
kind21_free:
    DEDARA_CALL(0x8002270C, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
kind21_counted:
    kinds::kind21_count(rdram, ctx);
    goto kind21_blit;
kind26_colour:
    DEDARA_CALL(0x80022730, kSetDrawColour, set_draw_colour);
kind21_blit:
    kinds::kind21_blit_arguments(rdram, ctx);
    DEDARA_CALL(0x800227A4, 0x8001ECB4u, sprite_blit);
    kinds::close_texture_convert(rdram, ctx);
    goto loop_step;

// The colour is set once for all five paths, before the path is chosen.
kind30:
    kinds::kind30_colour_arguments(rdram, ctx);
    DEDARA_CALL(0x800227FC, kSetDrawColour, set_draw_colour);
    switch (kinds::kind30_choose(rdram, ctx)) {
        // Continues below the switch; the other four results jump to their own stretches.
        case kinds::Kind30Path::Anim21:
            break;
        case kinds::Kind30Path::Frame:
            goto kind30_frame;
        case kinds::Kind30Path::Table:
            goto kind30_table;
        case kinds::Kind30Path::Anim175:
            goto kind30_anim175;
        case kinds::Kind30Path::Nothing:
            goto kind30_nothing;
    }
    if (kinds::kind30_anim21_begin(rdram, ctx)) {
        DEDARA_CALL(0x80022898, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
    }
    // Runs with or without the lookup, so it must not assume that the call was made.
    kinds::kind30_anim21_end(rdram, ctx);
    goto kind30_blit;
kind30_table:
    // A false result sends the object to the ordinary frame path instead, with its own search and
    // lookup.
    if (!kinds::kind30_table_side(rdram, ctx)) goto kind30_frame;
    // The load has to come before the reveal's arguments are made: sprite_frames_load reads new
    // data into the player's sprite buffer and rewrites the sprite-table entries that point there.
    if (kinds::kind30_reveal_load_due(rdram, ctx)) {
        DEDARA_CALL(0x80022924, sprites_vram::kSpriteFramesLoad, sprite_frames_load);
        kinds::kind30_reveal_loaded(rdram, ctx);
    }
    kinds::kind30_reveal_arguments(rdram, ctx);
    DEDARA_CALL(0x80022A54, sprites_vram::kObjectMatrixPush, object_matrix_push);
    kinds::kind30_reveal_end(rdram, ctx);
    // The reveal skips the blit but still passes the closing step, which all paths of kind 30
    // share.
    goto kind30_close;
kind30_frame:
    kinds::kind30_search_arguments(rdram, ctx);
    DEDARA_CALL(0x80022AF4, sprites_vram::kFrameTableSearch, frame_table_search);
    // The lookup is made only when the search leaves it due; the mark is set in either case.
    if (kinds::kind30_frame_lookup_due(rdram, ctx)) {
        DEDARA_CALL(0x80022B34, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
    }
    kinds::kind30_frame_mark(rdram, ctx);
    goto kind30_blit;
kind30_anim175:
    // The count belongs to the lookup: when kind30_anim175_begin returns false, neither happens
    // and the blit follows at once.
    if (kinds::kind30_anim175_begin(rdram, ctx)) {
        DEDARA_CALL(0x80022BB4, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
        kinds::kind30_anim175_count(rdram, ctx);
    }
    goto kind30_blit;
// Runs on into the blit stretch, where kind30_blit_arguments still decides whether anything is
// drawn.
kind30_nothing:
    kinds::kind30_nothing(rdram, ctx);
kind30_blit:
    if (kinds::kind30_blit_arguments(rdram, ctx)) {
        DEDARA_CALL(0x80022C80, 0x8001ECB4u, sprite_blit);
    }
kind30_close:
    kinds::close_texture_convert(rdram, ctx);
    goto loop_step;

// Draws with one blit and, unlike kinds 21, 26, 30 and 56, has no closing step after it.
kind17:
    if (kind17_arguments(rdram, ctx)) {
        DEDARA_CALL(0x80022580, 0x8001ECB4u, sprite_blit);
    }
    goto loop_step;

// The point is projected first, and only then is it decided whether the model is drawn. kind40_end
// runs either way.
kind40:
    kinds::model_project_arguments(rdram, ctx);
    DEDARA_CALL(0x80022CCC, mainloop::callee::kPointProject, point_project);
    if (kinds::kind40_model_arguments(rdram, ctx)) {
        DEDARA_CALL(0x80022D58, kDlModelDraw, dl_model_draw);
    }
    kinds::kind40_end(rdram, ctx);
    goto loop_step;

kind41:
    // The scene selects between nothing, a model and a sprite; the sprite result runs on into the
    // stretch below.
    switch (kinds::kind41_scene(rdram, ctx)) {
        case kinds::Kind41Path::Nothing:
            goto loop_step;
        case kinds::Kind41Path::Model:
            goto kind41_choice;
        case kinds::Kind41Path::Sprite:
            break;
    }
kind41_sprite:
    kinds::kind41_sprite_begin(rdram, ctx);
    DEDARA_CALL(0x80022E28, kSetDrawColour, set_draw_colour);
    // As with kind 56, the pass count goes up only when a lookup was really made.
    if (kinds::kind41_lookup_due(rdram, ctx)) {
        DEDARA_CALL(0x80022E48, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
        kinds::kind41_count(rdram, ctx);
    }
    kinds::kind41_blit_arguments(rdram, ctx);
    DEDARA_CALL(0x80022ECC, 0x8001ECB4u, sprite_blit);
    kinds::close_texture_convert(rdram, ctx);
    goto loop_step;
kind41_choice:
    // The normal way to a model: the choice is made here from the walk's state, and the scene
    // cases below are passed over.
    kinds::kind41_model_choice(rdram, ctx);
    goto kind41_model;
kind41_case:
    // Entered at a scene's case: t1 and t2 as the register record holds them.
    kinds::kind41_model_case(rdram, ctx, kind41_case_scene(own));
// Meeting point of the choice above, the five scene entries and the entry at 0x80022F80. What the
// choice leaves in the registers must therefore be in place however this label is reached.
kind41_model:
    kinds::kind41_model_arguments(rdram, ctx);
    DEDARA_CALL(0x80023074, kDlModelDraw, dl_model_draw);
    kinds::perspective_off(rdram, ctx);
    goto loop_step;

kind56:
    switch (kinds::kind56_begin(rdram, ctx)) {
        case kinds::Kind56Step::Hidden:
            goto loop_step;
        case kinds::Kind56Step::Draw:
            goto kind56_colour;
        // Runs on to the lookup and its count; the draw result jumps over both to the colour.
        case kinds::Kind56Step::Lookup:
            break;
    }
    DEDARA_CALL(0x80023118, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
    kinds::kind56_count(rdram, ctx);
kind56_colour:
    kinds::kind56_colour_arguments(rdram, ctx);
    DEDARA_CALL(0x80023134, kSetDrawColour, set_draw_colour);
    kinds::kind56_blit_arguments(rdram, ctx);
    DEDARA_CALL(0x80023198, 0x8001ECB4u, sprite_blit);
    kinds::close_texture_convert(rdram, ctx);
    goto loop_step;

// Projects its point with the same argument step as kind 40, but may call a further routine before
// the model is drawn.
kind59:
    kinds::model_project_arguments(rdram, ctx);
    DEDARA_CALL(0x800231D0, mainloop::callee::kPointProject, point_project);
    if (kinds::kind59_lit(rdram, ctx)) {
        // The target is whatever address t9 holds at this point, so nothing between kind59_lit and
        // this call may change t9. The offsets below are worked out only after the call has been
        // made.
        DEDARA_CALL_INDIRECT(0x80023214, ctx->t9);
        kinds::kind59_colour_offsets(rdram, ctx);
    }
    if (kinds::kind59_model_arguments(rdram, ctx)) {
        DEDARA_CALL(0x80023338, kDlModelDraw, dl_model_draw);
    }
    kinds::kind59_end(rdram, ctx);
    goto loop_step;

// Can draw two images: one with the placement made at the floor height, if kind61_floor_arguments
// agrees, and then one after a second placement. The order decides the picture, since the second
// image covers the first.
kind61:
    if (kinds::kind61_begin(rdram, ctx)) {
        DEDARA_CALL(0x80023448, mainloop::callee::kSpriteTableLookup, sprite_table_lookup);
        kinds::kind61_record(rdram, ctx);
    }
    if (kinds::kind61_floor_arguments(rdram, ctx)) {
        DEDARA_CALL(0x80023540, 0x8001ECB4u, sprite_blit);
    }
    // The second placement call must follow the first blit, because that blit's arguments come
    // from the earlier placement.
    kinds::kind61_place_arguments(rdram, ctx);
    DEDARA_CALL(0x80023554, sprites_vram::kPlaceInScene, place_in_scene);
    kinds::kind61_object_arguments(rdram, ctx);
    DEDARA_CALL(0x80023630, 0x8001ECB4u, sprite_blit);
    goto loop_step;

// Needs nothing but the local pointer's address and the object's address, so the scales and the
// flip flag from the placement are not passed on.
kind33:
    ctx->a0 = ctx->s6;
    ctx->a1 = ctx->s0;
    DEDARA_CALL(0x80022CB0, kShadedWedgeDraw, shaded_wedge_draw);
    goto loop_step;

loop_step:
    // Every case comes here, drawn or not, so no position is left out.
    if (next_position(ctx)) {
        // The main entry and the loop-head entry go round by a jump. An entry behind the loop head
        // finishes its own object and then calls func_80021D94 for all remaining positions, so
        // this happens at most once per entry and the calls do not pile up.
        if (own > kFunc80021D94) {
            // The loop head lies before this entry: its own entry runs the rest.
            DEDARA_CALL(0x80023644, kFunc80021D94, func_80021D94);
            // The called entry has already run leave_frame. Doing it here too would load the saved
            // registers from the wrong place and raise sp by kSize twice.
            return;
        }
        goto loop_head;
    }
    // Reached only once position 0 is done, by the entry that handles the last object.
    leave_frame(rdram, ctx);
}

}  // namespace

// Each of these functions hands its own address to the shared body, which uses it to find the
// starting label and the group of call sites. The address here, the one in DEDARA_REGISTER and the
// first word of the group in kEntrySites must agree.
void sprite_object_draw(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80021BAC); }
// Besides being registered, this one is called by the shared body itself when a later entry still
// has positions to walk.
void func_80021D94(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80021D94); }
void func_80021E24(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80021E24); }
void func_80021E38(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80021E38); }
void func_80021EAC(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80021EAC); }
void func_80021ED0(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80021ED0); }
void func_80021EF0(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80021EF0); }
void func_8002241C(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x8002241C); }
void func_80022590(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022590); }
void func_800227D0(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x800227D0); }
void func_800228B0(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x800228B0); }
void func_80022B54(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022B54); }
void func_80022BDC(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022BDC); }
void func_80022CAC(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022CAC); }
void func_80022CC0(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022CC0); }
void func_80022DD4(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022DD4); }
void func_80022E00(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022E00); }
void func_80022EF8(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022EF8); }
// This function and the next four differ only in the scene that kind41_case_scene derives from the
// address.
void func_80022F24(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022F24); }
void func_80022F34(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022F34); }
void func_80022F44(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022F44); }
void func_80022F54(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022F54); }
void func_80022F74(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022F74); }
void func_80022F80(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80022F80); }
void func_8002309C(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x8002309C); }
void func_800231C4(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x800231C4); }
void func_800233B4(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x800233B4); }
void func_80023638(uint8_t* rdram, DedaraContext* ctx) { sprite_object_draw_from(rdram, ctx, 0x80023638); }

// Every entry runs to the routine's end, where span_table_min_x begins.
constexpr uint32_t kSpriteObjectDrawEnd = sprites_vram::kSpanTableMinX;

// The sizes are measured to the common end, so the ranges overlap on purpose: this one covers all
// the others, and each following one starts later and is shorter.
DEDARA_REGISTER(kSectionResident, 0x80021BAC, kSpriteObjectDrawEnd - 0x80021BACu, sprite_object_draw);
DEDARA_REGISTER(kSectionResident, 0x80021D94, kSpriteObjectDrawEnd - 0x80021D94u, func_80021D94);
DEDARA_REGISTER(kSectionResident, 0x80021E24, kSpriteObjectDrawEnd - 0x80021E24u, func_80021E24);
DEDARA_REGISTER(kSectionResident, 0x80021E38, kSpriteObjectDrawEnd - 0x80021E38u, func_80021E38);
DEDARA_REGISTER(kSectionResident, 0x80021EAC, kSpriteObjectDrawEnd - 0x80021EACu, func_80021EAC);
DEDARA_REGISTER(kSectionResident, 0x80021ED0, kSpriteObjectDrawEnd - 0x80021ED0u, func_80021ED0);
DEDARA_REGISTER(kSectionResident, 0x80021EF0, kSpriteObjectDrawEnd - 0x80021EF0u, func_80021EF0);
DEDARA_REGISTER(kSectionResident, 0x8002241C, kSpriteObjectDrawEnd - 0x8002241Cu, func_8002241C);
DEDARA_REGISTER(kSectionResident, 0x80022590, kSpriteObjectDrawEnd - 0x80022590u, func_80022590);
DEDARA_REGISTER(kSectionResident, 0x800227D0, kSpriteObjectDrawEnd - 0x800227D0u, func_800227D0);
DEDARA_REGISTER(kSectionResident, 0x800228B0, kSpriteObjectDrawEnd - 0x800228B0u, func_800228B0);
DEDARA_REGISTER(kSectionResident, 0x80022B54, kSpriteObjectDrawEnd - 0x80022B54u, func_80022B54);
DEDARA_REGISTER(kSectionResident, 0x80022BDC, kSpriteObjectDrawEnd - 0x80022BDCu, func_80022BDC);
DEDARA_REGISTER(kSectionResident, 0x80022CAC, kSpriteObjectDrawEnd - 0x80022CACu, func_80022CAC);
DEDARA_REGISTER(kSectionResident, 0x80022CC0, kSpriteObjectDrawEnd - 0x80022CC0u, func_80022CC0);
DEDARA_REGISTER(kSectionResident, 0x80022DD4, kSpriteObjectDrawEnd - 0x80022DD4u, func_80022DD4);
DEDARA_REGISTER(kSectionResident, 0x80022E00, kSpriteObjectDrawEnd - 0x80022E00u, func_80022E00);
DEDARA_REGISTER(kSectionResident, 0x80022EF8, kSpriteObjectDrawEnd - 0x80022EF8u, func_80022EF8);
DEDARA_REGISTER(kSectionResident, 0x80022F24, kSpriteObjectDrawEnd - 0x80022F24u, func_80022F24);
DEDARA_REGISTER(kSectionResident, 0x80022F34, kSpriteObjectDrawEnd - 0x80022F34u, func_80022F34);
DEDARA_REGISTER(kSectionResident, 0x80022F44, kSpriteObjectDrawEnd - 0x80022F44u, func_80022F44);
DEDARA_REGISTER(kSectionResident, 0x80022F54, kSpriteObjectDrawEnd - 0x80022F54u, func_80022F54);
DEDARA_REGISTER(kSectionResident, 0x80022F74, kSpriteObjectDrawEnd - 0x80022F74u, func_80022F74);
DEDARA_REGISTER(kSectionResident, 0x80022F80, kSpriteObjectDrawEnd - 0x80022F80u, func_80022F80);
DEDARA_REGISTER(kSectionResident, 0x8002309C, kSpriteObjectDrawEnd - 0x8002309Cu, func_8002309C);
DEDARA_REGISTER(kSectionResident, 0x800231C4, kSpriteObjectDrawEnd - 0x800231C4u, func_800231C4);
DEDARA_REGISTER(kSectionResident, 0x800233B4, kSpriteObjectDrawEnd - 0x800233B4u, func_800233B4);
DEDARA_REGISTER(kSectionResident, 0x80023638, kSpriteObjectDrawEnd - 0x80023638u, func_80023638);

}  // namespace bmk::translated
