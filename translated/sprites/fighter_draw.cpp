// The fighter draw: one fighter for the sprite-object pass, in the first form that applies:
// as 3D scene nodes placed at the fighter (a rolling variant spins one node and starts the
// floor sound when it touches the floor), as a black marker model, as a plain sprite, or as
// a tinted and faded sprite with its afterimage copies.
//
// State that a call must keep across its calls lives in the routine's frame.
#include "dedara/kit.h"
#include "translated/audio/sound.h"
#include "translated/camera/camera_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/callees.h"
#include "translated/drawing/drawn_list.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/ram_access.h"
#include "translated/sections.h"
#include "translated/sprites/fighter_draw.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprite_blit.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace ram_access;
using namespace sprites_ram;
using namespace fighter_draw_frame;

namespace {

constexpr uint32_t kSpinLimit = 0x80048904u;  // f32 of the game data: the largest spin angle kept

// `tracked_point_record`, `fight_object` and `player_ext` fields.
constexpr uint32_t kRecX = 0x0C, kRecY = 0x10, kRecZ = 0x14;  // scene units
constexpr uint32_t kRecFlags = 0x21;                          // bit 7: mirrored
constexpr uint32_t kRecAnim = 0x22;
constexpr uint32_t kRecTint = 0x28;                           // red, green, blue (s16 each)
using fight_ram::kObjScale;
using fight_ram::kObjSecondScale;
using fight_ram::kObjScreenX;
using fight_ram::kObjScreenY;
using fight_ram::kObjDepth;
using fight_ram::kObjVelocityX;
using fight_ram::kObjFighterFlags;
using fight_ram::kExtHoldFlag;
using fight_ram::kExtHoldSuspend;
using fight_ram::kExtChangeCounter;  // read as the fighter's fade level

// Transform slots of `node_placement_table`: six arrays, one per value.
constexpr uint32_t kSlotX = 0, kSlotY = 1, kSlotZ = 2, kSlotAngle2 = 4, kSlotAngle3 = 5;
// The table is grouped by value, then by slot, with four bytes per float: angle 3 of slot 2 lies
// at the base + 5 * the array stride + 8.
uint32_t transform(uint32_t value, uint32_t slot) {
    return drawing_ram::kNodePlacementTable + drawing_ram::kPlacementArrayStride * value + 4 * slot;
}

constexpr uint32_t kModelNodes[3] = {17, 21, 22};
// Starting the node loop at this index makes it run once, since node_head stops at 3.
constexpr uint32_t kRollingNode = 2;  // index of node 22, the only one of the rolling variant
constexpr uint32_t kFloorSound = 8;
constexpr float kSpinStep = 6.0f;
constexpr float kFullTurn = 360.0f;
constexpr float kUpperSlotLift = 100.0f;

constexpr uint32_t kPerspectiveOn[2] = {0xBA001301u, 0x00080000u};
constexpr uint32_t kPerspectiveOff[2] = {0xBA001301u, 0x00000000u};
constexpr uint32_t kPipeSync = 0xE7000000u;
constexpr uint32_t kSetPrimColour = 0xFA000100u;
constexpr uint32_t kSetEnvColour = 0xFB000000u;

constexpr uint32_t kMarkerAnim = 190;
constexpr uint32_t kScene12 = 12;
constexpr uint32_t kScene12TablesCut = 3;
constexpr uint32_t kModelTablesCut = 1;
constexpr uint32_t kUnitScale = 0x1000;
constexpr uint32_t kSharedFade = 0x10;
constexpr int32_t kPlainMode = 5;
constexpr uint32_t kFadeMode = 3;
constexpr uint32_t kForcedModeValue = 9;   // a player's match byte: alpha 176 and a mode-1 blit
constexpr uint32_t kForcedAlpha = 0xB0;
constexpr uint32_t kOpaque = 0xFF;
constexpr uint32_t kCounterTop = 16;
constexpr uint32_t kArenaFadeRunState = 4;
constexpr uint32_t kArenaFadeFlag = 0x10;
constexpr int32_t kArenaFadeBelow = 128;
constexpr uint32_t kInvisibleLevel = 64;

// Offsets count from the lowered stack pointer, so fw and fset are valid only between make_frame
// and leave_frame.
uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) { return dedara::lwu(rdram, ctx->sp + off); }
void fset(uint8_t* rdram, DedaraContext* ctx, int64_t off, uint32_t v) { dedara::sw(rdram, ctx->sp + off, v); }

uint32_t slot_of(const uint8_t* rdram, const DedaraContext* ctx) { return fw(rdram, ctx, kSlot); }
uint32_t object_of(uint32_t slot) { return fight_ram::kFightObject + fight_ram::kFightObjectStride * slot; }
uint32_t ext_of(uint32_t slot) { return fight_ram::kPlayerExt + fight_ram::kPlayerExtStride * slot; }
uint32_t record_of(uint32_t slot) { return kTrackedPoints + kTrackedPointStride * slot; }

void put(uint8_t* rdram, const DedaraContext* ctx, uint32_t w0, uint32_t w1) {
    dedara::dl_append(rdram, fw(rdram, ctx, kDlPointer), drawn_list_buffer(rdram), w0, w1);
}

// Position / 16 toward zero: 16.16 to the blitter's 20.12.
int32_t to_blit_fx(int32_t v) { return (v < 0 ? static_cast<int32_t>(static_cast<uint32_t>(v) + 15u) : v) >> 4; }

// Has to run before the other helpers, which fetch the slot and the display list pointer from this
// frame. The slot is cut to its low byte here, so later readers need no mask.
void make_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kSize;
    fset(rdram, ctx, kSaveRa, u32(ctx->ra));
    fset(rdram, ctx, kDlPointer, u32(ctx->a0));
    fset(rdram, ctx, kSlot, u32(ctx->a1) & 0xFFu);
}

void leave_frame(uint8_t* rdram, DedaraContext* ctx) {
    // The return address is read before sp moves back, because its offset counts from the lowered
    // sp.
    ctx->ra = reg(fw(rdram, ctx, kSaveRa));
    ctx->sp += kSize;
}

bool model_form(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd8(rdram, ext_of(slot_of(rdram, ctx)) + kExtHoldFlag) != 0;
}
bool rolling(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd8(rdram, ext_of(slot_of(rdram, ctx)) + kExtHoldSuspend) != 0;
}

// --- Model form ----------------------------------------------------------------------------

// Rolling variant: slot 2 at the fighter. True when the floor sound starts (its arguments set).
bool rolling_place(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t rec = record_of(slot_of(rdram, ctx));
    const float y = rdf(rdram, rec + kRecY);
    wrf(rdram, transform(kSlotY, 2), y);
    wrf(rdram, transform(kSlotX, 2), rdf(rdram, rec + kRecX));
    wrf(rdram, transform(kSlotZ, 2), rdf(rdram, rec + kRecZ));
    // Height zero counts as touching the floor. The latch lets the sound start once however long
    // the fighter stays there; standing_place clears it. The node does not spin in a call that
    // finds it on the floor.
    if (y == 0.0f) {
        if (rd8(rdram, kFloorSoundLatch) != 0) return false;
        wr8(rdram, kFloorSoundLatch, 1);
        ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
        ctx->a1 = kFloorSound;
        ctx->a2 = reg(mainloop::kSceneSoundHandle);
        return true;
    }
    // A hit pause or a game pause freezes the spin, while the position written above still follows
    // the fighter.
    if (rd8(rdram, fight_ram::kHitPauseCount) != 0 || rd8(rdram, mainloop::kPauseState) != 0) return false;
    const float angle = rdf(rdram, transform(kSlotAngle3, 2));
    // Positive velocity turns the node down by 6 degrees per call; zero or negative velocity turns
    // it up. A full turn takes 60 calls.
    const bool backward = rd16s(rdram, object_of(slot_of(rdram, ctx)) + kObjVelocityX) > 0;
    wrf(rdram, transform(kSlotAngle3, 2), backward ? angle - kSpinStep : angle + kSpinStep);
    return false;
}

// One step of 360 degrees back into range.
void rolling_wrap(uint8_t* rdram) {
    const float a = rdf(rdram, transform(kSlotAngle3, 2));
    // One correction is enough because rolling_place moves the angle by at most 6 degrees per
    // call: -2 becomes 358. The upper limit is read from the game data, not taken from kFullTurn.
    if (a < 0.0f) {
        wrf(rdram, transform(kSlotAngle3, 2), a + kFullTurn);
    } else if (a > rdf(rdram, kSpinLimit)) {
        wrf(rdram, transform(kSlotAngle3, 2), a - kFullTurn);
    }
}

// Standing variant: slots 0-2 at the fighter, slot 2 lifted; the angles zeroed on request.
void standing_place(uint8_t* rdram, const DedaraContext* ctx) {
    wr8(rdram, kFloorSoundLatch, 0);
    const uint32_t rec = record_of(slot_of(rdram, ctx));
    const float x = rdf(rdram, rec + kRecX), y = rdf(rdram, rec + kRecY), z = rdf(rdram, rec + kRecZ);
    for (uint32_t k = 0; k < 3; ++k) {
        wrf(rdram, transform(kSlotX, k), x);
        wrf(rdram, transform(kSlotZ, k), z);
        wrf(rdram, transform(kSlotY, k), k == 2 ? y + kUpperSlotLift : y);
    }
    // The reset request is a one-shot: the flag is cleared as it is served, and without it the
    // angles keep their values, including the spin that the rolling variant left in slot 2.
    if (rd8(rdram, fight_ram::kModelAngleReset) == 0) return;
    wr8(rdram, fight_ram::kModelAngleReset, 0);
    wrf(rdram, transform(kSlotAngle2, 1), 0.0f);
    wrf(rdram, transform(kSlotAngle2, 2), 0.0f);
    wrf(rdram, transform(kSlotAngle3, 2), 0.0f);
}

// Sets the node draw's arguments for the current node; false when no node is left.
bool node_head(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t n = fw(rdram, ctx, kNode);
    // The test comes before the first command, so the final pass of the loop adds nothing to the
    // display list.
    if (n >= 3) return false;
    // The RDP needs a pipe sync before a mode change that follows drawing. Perspective correction
    // is switched on for this node and off again in node_tail, so the sprites drawn later do not
    // inherit it.
    put(rdram, ctx, kPipeSync, 0);
    put(rdram, ctx, kPerspectiveOn[0], kPerspectiveOn[1]);
    ctx->a0 = reg(fw(rdram, ctx, kDlPointer));
    ctx->a1 = kModelNodes[n];
    ctx->a2 = 0;
    return true;
}

void node_tail(uint8_t* rdram, DedaraContext* ctx) {
    put(rdram, ctx, kPipeSync, 0);
    put(rdram, ctx, kPerspectiveOff[0], kPerspectiveOff[1]);
    // The index lives in the frame because the node draw runs between two reads of it.
    fset(rdram, ctx, kNode, fw(rdram, ctx, kNode) + 1);
}

// --- Sprite forms ------------------------------------------------------------------------------

bool scene12_cut(const uint8_t* rdram, const DedaraContext* ctx) {
    return slot_of(rdram, ctx) == 1 && rd8(rdram, kSceneNumber) == kScene12;
}

bool marker_form(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd16(rdram, record_of(slot_of(rdram, ctx)) + kRecAnim) == kMarkerAnim;
}

void marker_arguments(uint8_t* rdram, DedaraContext* ctx) {
    put(rdram, ctx, kPipeSync, 0);
    put(rdram, ctx, kSetPrimColour, 0x000000FFu);
    ctx->a0 = reg(fw(rdram, ctx, kDlPointer));
    // Passes the slot of the other fighter: 0 becomes 1 and 1 becomes 0.
    ctx->a1 = slot_of(rdram, ctx) ^ 1u;
}

void set_alpha(uint8_t* rdram, uint32_t a) { wr16(rdram, kBlitPrimAlpha, a); }
// Read back as signed, which rule 5 of sprite_prepare relies on to see a value that went below
// zero.
int32_t alpha(const uint8_t* rdram) { return rd16s(rdram, kBlitPrimAlpha); }

// The sprite preparation and the fade rules. True for the plain sprite.
bool sprite_prepare(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t slot = slot_of(rdram, ctx);
    const uint32_t obj = object_of(slot), ext = ext_of(slot), rec = record_of(slot);
    uint32_t sx = rd16(rdram, obj + kObjScale);
    uint32_t sy = rd16(rdram, obj + kObjSecondScale);
    // A scale of zero stands for unscaled. 0x1000 is 1.0 here, since scaled_blit_arguments shifts
    // the product right by 12.
    fset(rdram, ctx, kScaleX, sx == 0 ? kUnitScale : sx);
    fset(rdram, ctx, kScaleY, sy == 0 ? kUnitScale : sy);
    put(rdram, ctx, kPipeSync, 0);
    fset(rdram, ctx, kMirrorX, rd8(rdram, rec + kRecFlags) >= 0x80 ? 1u : 0u);
    wr32(rdram, kImageSlotIndex, slot);
    // r keeps the sprite's own kind, while m becomes the blit mode and turns into kFadeMode when a
    // fade rule applies. The rules run in order, and a later one works on or replaces the alpha
    // left by an earlier one.
    const int32_t r = rd16s(rdram, kSegmentEntry + kSegmentEntrySize * slot + kSegKind);
    uint32_t m = static_cast<uint32_t>(r);

    // 1. The shared counter of a fighter that fades by it, else the match's opacity.
    if ((rd8(rdram, obj + kObjFighterFlags) & kSharedFade) == 0) {
        set_alpha(rdram, rd8(rdram, kMatchSetup + 2 + slot) == kForcedModeValue ? kForcedAlpha : kOpaque);
    } else {
        m = kFadeMode;
        // One counter byte serves both slots. It climbs by one per call while the animation number
        // is nonzero and falls by one while it is zero, staying within 0 to 16. The count itself
        // is the alpha, so such a fighter is at most faintly visible.
        uint32_t c = rd8(rdram, kFighterFadeCounter);
        const bool moving = rd16(rdram, rec + kRecAnim) != 0;
        if (moving && c < kCounterTop) ++c;
        if (!moving && c > 0) --c;
        wr8(rdram, kFighterFadeCounter, c);
        set_alpha(rdram, c);
    }
    // 2. The arena fade.
    const int32_t w = rd32s(rdram, camera_ram::kCameraMoveTimer);
    // All conditions must hold: the run state, the flag of the current scene, a timer below 128
    // and this slot being the finishing one. Alpha is twice the timer, so it starts at 254 for 127
    // and reaches 0 with the timer.
    if (rd8(rdram, mainloop::kFightRunState) == kArenaFadeRunState &&
        (rd8(rdram, camera_ram::kSceneCameraFlags + rd8(rdram, kSceneNumber)) & kArenaFadeFlag) != 0 &&
        w < kArenaFadeBelow && rd8(rdram, fight_ram::kFinishSlot) == slot) {
        m = kFadeMode;
        set_alpha(rdram, static_cast<uint32_t>(2 * w));
    }
    // 3. The fading player's level.
    const uint32_t v = rd8(rdram, fight_ram::kLastHitterChangeMark);
    // The last hitter is stored as slot + 1, so zero matches no fighter. This rule subtracts from
    // the alpha set so far: 255 with a level of 20 gives 255 - 80 + 1 = 176.
    if (rd8(rdram, fight_ram::kLastHitter) == slot + 1 && v != 0) {
        m = kFadeMode;
        set_alpha(rdram, static_cast<uint32_t>(alpha(rdram)) - 4 * v + 1);
    }
    // 4. The player's own fade level.
    const uint32_t f = rd8(rdram, ext + kExtChangeCounter);
    // Replaces whatever the earlier rules set: level 1 gives 252, 32 gives 128, 63 gives 4, and
    // from 64 up the fighter is invisible.
    if (f != 0) {
        m = kFadeMode;
        set_alpha(rdram, f < kInvisibleLevel ? 256 - 4 * f : 0);
    }
    // 5. No negative alpha.
    if (alpha(rdram) < 0) set_alpha(rdram, 0);
    fset(rdram, ctx, kBlitMode, m);
    // Tests r, not m: a sprite of the plain kind is drawn plain even when a fade rule matched,
    // though the shared counter has still advanced.
    return r == kPlainMode;
}

// The blitter's arguments with the given scales and mode.
void blit_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t scale_x, uint32_t scale_y, uint32_t mode) {
    // The first four arguments travel in a0 to a3, the other four in argument words of the frame.
    // They must be set right before the call, as the registers do not outlast one.
    const uint32_t obj = object_of(slot_of(rdram, ctx));
    ctx->a0 = reg(fw(rdram, ctx, kDlPointer));
    ctx->a1 = to_blit_fx(rd32s(rdram, obj + kObjScreenX));
    ctx->a2 = to_blit_fx(rd32s(rdram, obj + kObjScreenY));
    ctx->a3 = reg(scale_x);
    fset(rdram, ctx, kArgYScale, scale_y);
    fset(rdram, ctx, kArgMode, mode);
    fset(rdram, ctx, kArgMirrorX, fw(rdram, ctx, kMirrorX));
    fset(rdram, ctx, kArgMirrorY, 0);
}

uint32_t depth_of(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd32(rdram, object_of(slot_of(rdram, ctx)) + kObjDepth);
}

void scaled_blit_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t depth = depth_of(rdram, ctx);
    // Depth acts as a further scale factor: a scale of 0x1000 leaves it unchanged and 0x1800 gives
    // one and a half times as much. The product is formed in 32 bits before the shift, so it must
    // stay below 2^32.
    blit_arguments(rdram, ctx, (depth * fw(rdram, ctx, kScaleX)) >> 12, (depth * fw(rdram, ctx, kScaleY)) >> 12,
                   fw(rdram, ctx, kBlitMode));
}

void plain_arguments(uint8_t* rdram, DedaraContext* ctx) {
    put(rdram, ctx, kSetPrimColour, 0xFFFFFFFFu);
    put(rdram, ctx, kSetEnvColour, 0x00000000u);
    const uint32_t depth = depth_of(rdram, ctx);
    // Uses depth alone for both axes; the fighter's own scales saved by sprite_prepare do not
    // apply to the plain form.
    blit_arguments(rdram, ctx, depth, depth, static_cast<uint32_t>(kPlainMode));
}

// True when the fighter has afterimage copies to draw (their arguments set).
bool afterimage_arguments(uint8_t* rdram, DedaraContext* ctx) {
    if (rd8(rdram, kObjectScreenCount + slot_of(rdram, ctx)) == 0) return false;
    // The copies are drawn in black at alpha 128, with the mode and scales from sprite_prepare,
    // before tinted_arguments changes them.
    put(rdram, ctx, kSetPrimColour, 0x00000080u);
    put(rdram, ctx, kSetEnvColour, 0x00000000u);
    scaled_blit_arguments(rdram, ctx);
    return true;
}

void afterimages_done(uint8_t* rdram, const DedaraContext* ctx) {
    // Runs after the blit, so the count is still set while the copies are drawn and the next call
    // starts from zero.
    wr8(rdram, kObjectScreenCount + slot_of(rdram, ctx), 0);
}

// The tint's positive parts go into the primitive colour, its negated negative parts into
// the environment colour (low 8 bits of each).
void tinted_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t slot = slot_of(rdram, ctx);
    if (rd8(rdram, kMatchSetup + 2 + slot) == kForcedModeValue) {
        // Overrides the mode chosen by the fade rules and triples the vertical scale. Both go into
        // the frame before scaled_blit_arguments reads them at the end.
        fset(rdram, ctx, kBlitMode, 1);
        fset(rdram, ctx, kScaleY, 3 * fw(rdram, ctx, kScaleY));
    }
    uint32_t prim = 0, env = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const int32_t t = rd16s(rdram, record_of(slot) + kRecTint + 2 * k);
        // Red lands at bit 24, green at 16, blue at 8. A tint of (40, -24, 0) gives primitive
        // 0x280000FF and environment 0x00180000. The alpha byte of the primitive stays 0xFF, as
        // the fade travels through kBlitPrimAlpha.
        const uint32_t shift = 24 - 8 * k;
        if (t >= 0) {
            prim |= (static_cast<uint32_t>(t) & 0xFFu) << shift;
        } else {
            env |= (static_cast<uint32_t>(-t) & 0xFFu) << shift;
        }
    }
    put(rdram, ctx, kSetPrimColour, prim | 0xFFu);
    put(rdram, ctx, kSetEnvColour, env);
    scaled_blit_arguments(rdram, ctx);
}

}  // namespace

void sprite_object_draw_special(uint8_t* rdram, DedaraContext* ctx) {
    // After the entry address comes one resume address per call below, in the same order. A call
    // added or removed has to change this list too.
    DEDARA_PROLOGUE(0x8001E37C, 0x8001E37E, 0x8001E386, 0x8001E38E, 0x8001E396, 0x8001E39E, 0x8001E3A6,
                    0x8001E3AE, 0x8001E3B6);
    make_frame(rdram, ctx);
    if (!model_form(rdram, ctx)) goto sprite_forms;

    ctx->a0 = kModelTablesCut;
    DEDARA_CALL_VRAM(0x8001E37E, 0x800167B0u);
    if (rolling(rdram, ctx)) {
        if (rolling_place(rdram, ctx)) {
            DEDARA_CALL(0x8001E386, mainloop::callee::kSoundPlay, sound_play);
        }
        // Runs whether or not the sound was started, so the angle is back in range before the node
        // is drawn.
        rolling_wrap(rdram);
        fset(rdram, ctx, kNode, kRollingNode);
    } else {
        standing_place(rdram, ctx);
        fset(rdram, ctx, kNode, 0);
    }
// The loop is a label and a goto around the call, with its index in the frame. The rolling variant
// enters at index 2, the standing one at 0 and draws all three nodes.
model_node:
    if (node_head(rdram, ctx)) {
        DEDARA_CALL(0x8001E38E, 0x800134BCu, draw_scene_node);
        node_tail(rdram, ctx);
        goto model_node;
    }
    goto done;

sprite_forms:
    if (scene12_cut(rdram, ctx)) {
        ctx->a0 = kScene12TablesCut;
        DEDARA_CALL_VRAM(0x8001E396, 0x800167B0u);
    }
    if (marker_form(rdram, ctx)) {
        marker_arguments(rdram, ctx);
        DEDARA_CALL(0x8001E39E, sprites_vram::kObjectMatrixPush, object_matrix_push);
        goto done;
    }
    // The preparation also stores the scales, mirroring and mode that both later blits read, so it
    // has to come before them.
    if (sprite_prepare(rdram, ctx)) {
        plain_arguments(rdram, ctx);
        DEDARA_CALL(0x8001E3A6, 0x8001ECB4u, sprite_blit);
        goto done;
    }
    // The copies go into the display list first, so the fighter's own sprite is drawn over them.
    if (afterimage_arguments(rdram, ctx)) {
        DEDARA_CALL(0x8001E3AE, 0x8001ECB4u, sprite_blit);
        afterimages_done(rdram, ctx);
    }
    tinted_arguments(rdram, ctx);
    DEDARA_CALL(0x8001E3B6, 0x8001ECB4u, sprite_blit);

// All forms leave through here, which keeps the stack pointer and return address balanced. A new
// branch should jump here and not return directly.
done:
    leave_frame(rdram, ctx);
}

DEDARA_REGISTER(kSectionResident, 0x8001E37C, dedara::kSizeToNext, sprite_object_draw_special);

}  // namespace bmk::translated
