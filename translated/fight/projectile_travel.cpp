// A projectile's travel, once a frame while it is not hit: it leaves once off screen, keeps
// its place in the draw order and plays its script, pulls the opponent onto itself while a
// hold is in force, and either goes on to its height control or runs the capture: homing
// on the opponent, the catch, and the carry up to the top of the arena with the opponent
// hanging below. The hit branch tracks the opponent, rebounds or explodes.
#include "fight_kit.h"
#include "projectile.h"
#include "translated/camera/camera_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/effects.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace projectile;
using camera_ram::kGroundViewTimer;
using control_ram::kFightWord9F44;  // its first byte: the slot of the projectile holding a fighter
using effects_ram::kHitListEnd;     // the spawn's return word

namespace {


constexpr int32_t kScreenWidth = 320;
constexpr uint32_t kFrontPosition = 30u;
constexpr uint32_t kPullView = 240u;
constexpr uint32_t kCatchView = 255u;
constexpr uint32_t kCloseupValue = 160u;
constexpr uint32_t kCloseupCount = 20u;
constexpr uint32_t kCaptureFrames = 150u;
constexpr uint32_t kCaughtMark = 0xB400u;
constexpr uint32_t kCaughtBit = 2u;
constexpr int32_t kFloorReach = 512;
constexpr uint32_t kCarryTopFrom = 0x16000u;
constexpr uint32_t kCarryTop = 0x58000u;
constexpr int32_t kGlideGrowsBelow = 20481;
constexpr int32_t kClimbLimit = 768;
constexpr uint32_t kHangBelow = 1024u;
constexpr uint32_t kSteerBack = 0xFF00u;
constexpr uint32_t kSteerOn = 256u;

// The scattered effects.
constexpr uint32_t kScatterKind = 16u;
constexpr uint32_t kScatterDrawBytes = 0x02000000u;
constexpr uint32_t kScatterAltByte = 0xFFFFFFFEu;  // -2

// The hit branch.
constexpr uint32_t kTrack = 2u;
constexpr uint32_t kRebound = 1u;
constexpr uint32_t kReboundRise = 512u;
constexpr uint32_t kReboundGlide = 512u;
constexpr uint32_t kPushScale = 6144u;     // 24 whole velocity steps
constexpr uint32_t kPushFromGlide = 256u;
constexpr uint32_t kPhaseStrength = 2688u;
constexpr uint32_t kGlideStrength = 1664u;
constexpr uint32_t kCharacterThrough = 4u;

// Off the screen: the screen position beyond the edges widened by the depth.
bool off_screen(const uint8_t* rdram, uint32_t o) {
    // The margin grows with the depth: 4096 gives 48, so screen positions from -48 to 368 stay and
    // 369 is off. Adding the margin to x first lets the left edge be tested against zero.
    const int32_t m = static_cast<int32_t>(rd32(rdram, o + kObjDepth) * 48u) >> 12;
    const int32_t x = rd16s(rdram, o + kObjScreenX) + m;
    return x < 0 || x > 2 * m + kScreenWidth;
}

// One offset of the scatter from a random value: -65536 to 65024 in steps of 512.
uint32_t scatter_offset(int64_t a2) { return (u32(a2) & 0xFFu) * 512u - 65536u; }

}  // namespace

// Entered from projectile_flight_branch, or from projectile_hit_branch after tracking or a
// rebound. Paths that do not remove or freeze the projectile end in projectile_height_step, which
// finishes the frame.
void projectile_travel_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3408, 0x801B340A, 0x801B3412, 0x801B341A, 0x801B3422, 0x801B342A, 0x801B3432,
                    0x801B343A, 0x801B3442, 0x801B344A);
    // While a hold is in force the projectile is kept even off screen, since the held opponent is
    // placed by it.
    if (rd32(rdram, kHoldOwner) == 0 && off_screen(rdram, u32(ctx->fp))) {
        DEDARA_CALL(0x801B340A, 0x801B33F0, projectile_remove);
        return;
    }
    {
        const uint32_t owner = owner_of(rdram, u32(ctx->fp));
        wr8(rdram, owner + kObjRepeatFlag, rd8(rdram, owner + kObjRepeatFlag) + 1u);
        // t8 is the place draw_order_move gives the object: 30 in the front phase, else 1, which
        // is drawn first.
        ctx->t8 = rd8(rdram, u32(ctx->fp) + kObjProjectilePhase) == kPhaseFront ? kFrontPosition : 1;
    }
    DEDARA_CALL(0x801B3412, 0x801BC52C, draw_order_move);
    ctx->ra = reg(0x801B341Au + 8u);
    DEDARA_CALL_VRAM(0x801B341A, fight_callee::kAnimScriptRun);
    // Tested after the script has run, so a script that ends in this frame removes its projectile
    // in the same frame.
    if (rd32(rdram, u32(ctx->fp) + kObjScript) == 0) {
        DEDARA_CALL(0x801B3422, 0x801B2F1C, object_remove_with_attacks);
        return;
    }
    if (rd8(rdram, u32(ctx->fp) + kObjProjectilePull) == 0 || rd32(rdram, kHoldOwner) == 0) goto phase;
    // The pull: the opponent stands on the projectile, at rest.
    ctx->s5 = ctx->fp;
    ctx->a2 = reg(opponent_of(rdram, u32(ctx->fp)));
    DEDARA_CALL(0x801B342A, 0x801BD9CC, object_copy_position_entry_801BD9CC);
    {
        const uint32_t opp = u32(ctx->a2);
        wr32(rdram, opp + kObjHeightAboveFloor, u32(ctx->a3));
        wr32(rdram, opp + kObjHeight, u32(ctx->a3));
        wr32(rdram, opp + kObjVerticalVelocity, 0);
        // A word write, so it clears the halfword after gravity as well. Height and speed are
        // reset in every frame of the pull, or the opponent would drift away from the projectile.
        wr32(rdram, opp + kObjGravity, 0);
        wr8(rdram, kGroundViewTimer, kPullView);
    }
phase:
    if (rd8(rdram, u32(ctx->fp) + kObjProjectilePhase) == kPhaseFrozen) {
        DEDARA_CALL(0x801B3432, 0x801AFD7C, object_state_done);
        return;
    }
    {
        const uint32_t p = rd8(rdram, u32(ctx->fp) + kObjProjectilePhase);
        // Phases from homing up to, but not including, the capture end run the capture; all others
        // go straight to the height control.
        if (p < kPhaseHoming || p >= kPhaseCaptureEnd) goto height;
        const uint32_t o = u32(ctx->fp);
        const uint32_t c = rd8(rdram, o + kObjProjectileCaptureCount);
        // The count stops at 150. After that homing and carrying go on, but without further
        // scattered effects.
        if (c >= kCaptureFrames) goto capture;
        wr8(rdram, o + kObjProjectileCaptureCount, c + 1u);
        // True in one frame only, when the count goes from 19 to 20. The owner's number with its
        // low bit flipped names the other player.
        if (c + 1u == kCloseupCount) {
            wr8(rdram, kCameraOverrideMode, rd8(rdram, o + kObjOwner) ^ 1u);
            wr8(rdram, kCloseupViewTimer, kCloseupValue);
        }
        // ra and gp are saved around the scatter call, which sets ra anew. gp is needed
        // afterwards, because the catch stores it as the slot of the holding projectile.
        ctx->sp = reg(u32(ctx->sp) - 8u);
        wr32(rdram, u32(ctx->sp), u32(ctx->ra));
        wr32(rdram, u32(ctx->sp) + 4u, u32(ctx->gp));
    }
    ctx->ra = reg(0x801B343Au + 8u);
    DEDARA_CALL(0x801B343A, 0x801B335C, projectile_scatter_effect);
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->gp = reg(rd32(rdram, u32(ctx->sp) + 4u));
    ctx->sp = reg(u32(ctx->sp) + 8u);
capture: {
    const uint32_t o = u32(ctx->fp);
    // A later phase means the opponent has already been caught, so homing and the catch test are
    // passed over.
    if (rd8(rdram, o + kObjProjectilePhase) > kPhaseHoming) goto carry;
    const uint32_t opp = opponent_of(rdram, o);
    // Homing: 256 down when the opponent is more than that below, else 512 up.
    const uint32_t h = rd32(rdram, o + kObjHeight);
    const int32_t below = rd32s(rdram, opp + kObjHeight);
    // From 5000, an opponent at 4000 brings the projectile down to 4744. One at 4800 is within
    // 256, so it rises to 5512 instead and comes down again in a later frame.
    const uint32_t nh = below < static_cast<int32_t>(h - 256u) ? h - 256u : h + 512u;
    wr32(rdram, o + kObjHeight, nh);
    const uint32_t dx = static_cast<uint32_t>(rd16s(rdram, opp + kObjScreenX) - rd16s(rdram, o + kObjScreenX));
    // Adding half the window and comparing unsigned tests both ends at once: the height difference
    // must be from -2048 to 2047 and the screen difference from -2 to 1. The opponent must also be
    // less than 512 above the floor, and no other projectile may be holding a fighter.
    const bool caught = rd32s(rdram, opp + kObjHeightAboveFloor) < kFloorReach &&
                        nh - static_cast<uint32_t>(below) + 2048u < 4096u && rd8(rdram, kFightWord9F44) == 0 &&
                        dx + 2u < 4u;
    if (!caught) {
        // The signs of the screen difference and the facing are compared: unequal signs mean the
        // opponent lies behind, and the move is scaled by -256 instead of 256. Both values are
        // nonzero, so projectile_height_step ends the frame right after the move.
        const bool back = static_cast<int32_t>(dx ^ static_cast<uint32_t>(rd8s(rdram, o + kObjFacing))) < 0;
        wr16(rdram, o + kObjOneShotScale, back ? kSteerBack : kSteerOn);
        goto height;
    }
    // Once nonzero, this slot makes the catch test above fail for every homing projectile.
    wr8(rdram, kFightWord9F44, u32(ctx->gp));
    wr16(rdram, kControlTimer, 0);
    wr8(rdram, kGroundViewTimer, kCatchView);
    wr16(rdram, opp + kObjProjectileNoTrail, kCaughtMark);
    wr32(rdram, o + kObjVerticalVelocity, 0);
    wr32(rdram, o + kObjGravity, 0);
    wr16(rdram, o + kObjVelocityX, 0u - rd16(rdram, o + kObjVelocityX));
    wr16(rdram, o + kObjVelocityZ, 0u - rd16(rdram, o + kObjVelocityZ));
    // The carry begins in this same frame, as control runs on into it; later frames reach it
    // through the phase test.
    wr8(rdram, o + kObjProjectilePhase, kPhaseCarry);
    wr8(rdram, opp + kObjFighterFlags, rd8(rdram, opp + kObjFighterFlags) | kCaughtBit);
}
carry:
    ctx->s5 = ctx->fp;
    ctx->a2 = reg(opponent_of(rdram, u32(ctx->fp)));
    DEDARA_CALL(0x801B3442, 0x801BD9CC, object_copy_position_entry_801BD9CC);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t opp = u32(ctx->a2);
        const uint32_t h = rd32(rdram, o + kObjHeight);
        wr32(rdram, opp + kObjHeight, h - kHangBelow);
        wr32(rdram, opp + kObjVerticalVelocity, 0);
        const int32_t rise = rd32s(rdram, o + kObjVerticalVelocity);
        // The climb speeds up by 6 a frame and stops growing at 768, which from rest takes 128
        // frames.
        if (rise < kClimbLimit) wr32(rdram, o + kObjVerticalVelocity, static_cast<uint32_t>(rise) + 6u);
        wr16(rdram, o + kObjDecayStep, 16);
        // The glide grows by 8 a frame up to a height of 20480, and keeps its value above that.
        if (static_cast<int32_t>(h) < kGlideGrowsBelow) wr16(rdram, o + kObjDecayScale, rd16(rdram, o + kObjDecayScale) + 8u);
        // At 0x16000 the projectile jumps to 0x58000 and changes phase. The opponent was placed
        // from the height read before the jump, so in this frame it stays 1024 below the old
        // height.
        if (static_cast<int32_t>(h) >= static_cast<int32_t>(kCarryTopFrom)) {
            wr32(rdram, o + kObjHeight, kCarryTop);
            wr8(rdram, o + kObjProjectilePhase, kPhaseTop);
        }
    }
height:
    DEDARA_CALL(0x801B344A, 0x801B3714, projectile_height_step);
}

void projectile_scatter_effect(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B335C, 0x801B335E, 0x801B3366, 0x801B336E, 0x801B3376);
    // The spawn returns through the word, to this routine's caller.
    wr32(rdram, kHitListEnd, u32(ctx->ra));
    DEDARA_CALL(0x801B335E, 0x801B6578, game_random);
    // game_random leaves its value in a2, of which the low byte counts: 128 adds nothing and 192
    // adds 32768. The three calls give x, z and height separate offsets, so the effects fill a
    // cube around the projectile.
    ctx->t2 = reg(rd32(rdram, u32(ctx->fp) + kObjX) + scatter_offset(ctx->a2));
    DEDARA_CALL(0x801B3366, 0x801B6578, game_random);
    ctx->t3 = reg(rd32(rdram, u32(ctx->fp) + kObjZ) + scatter_offset(ctx->a2));
    DEDARA_CALL(0x801B336E, 0x801B6578, game_random);
    ctx->t4 = reg(rd32(rdram, u32(ctx->fp) + kObjHeight) + scatter_offset(ctx->a2));
    ctx->a0 = reg(kEffectList);
    ctx->s5 = reg(kEffectListEnd);
    ctx->s4 = 1;
    ctx->k1 = kScatterKind;
    ctx->t6 = reg(kScatterDrawBytes);
    ctx->t7 = reg(kScatterAltByte);
    ctx->s2 = reg(rd8(rdram, u32(ctx->fp) + kObjOwner));
    // These registers are cleared because they still hold values from the travel step, and the
    // spawn is entered past the point where effect_spawn begins.
    ctx->t1 = ctx->t5 = ctx->s6 = ctx->s7 = ctx->t8 = ctx->t9 = ctx->k0 = 0;
    DEDARA_CALL(0x801B3376, 0x801BA21C, effect_spawn_entry_801BA21C);
}

void projectile_remove(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B33F0, 0x801B33F2);
    DEDARA_CALL(0x801B33F2, 0x801B2F1C, object_remove_with_attacks);
}

// Expects the reaction type in a2, as projectile_flight_branch loads it. Types 2 and 1 carry on
// with the travel step in the same frame; any other type works out a displacement and a strength
// and ends in projectile_impact.
void projectile_hit_branch(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3B64, 0x801B3B66, 0x801B3B6E, 0x801B3B76, 0x801B3B7E, 0x801B3B86);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t kind = u32(ctx->a2);
        if (kind == kTrack) {
            const uint32_t v = rd16(rdram, opponent_of(rdram, o) + kObjScreenX);
            // The facing picks the half that receives the opponent's screen position. Facing the
            // other way, the first half gets it and the second is left as it was. The hit flag
            // stays set, so tracking repeats in the next frame.
            if (rd8s(rdram, o + kObjFacing) < 0) {
                wr32(rdram, o + kObjProjectileTracked, v);  // +200 = 0, +202 = v
            } else {
                wr16(rdram, o + kObjProjectileTracked, v);
            }
            goto travel;
        }
        if (kind == kRebound) {
            wr32(rdram, o + kObjVerticalVelocity, kReboundRise);
            wr16(rdram, o + kObjDecayScale, kReboundGlide);
            // Clearing the flags also drops the hit flag; otherwise the next frame would rebound
            // again and turn the velocity back.
            wr8(rdram, o + kObjFlags, 0);
            wr16(rdram, o + kObjVelocityX, 0u - rd16(rdram, o + kObjVelocityX));
            wr16(rdram, o + kObjVelocityZ, 0u - rd16(rdram, o + kObjVelocityZ));
            goto travel;
        }
        // Without the push flag nothing moves here, so the impact gets a zero displacement.
        ctx->t9 = ctx->k0 = 0;
        const uint32_t flags = rd8(rdram, o + kObjFlags);
        if ((flags & kFlagPush) == 0) goto strength;
        if ((flags & kFlagPlainMove) != 0 ||
            (rd8(rdram, o + kObjProjectilePhase) != 0 && rd8(rdram, o + kObjSpawnerHandler) == kCharacterThrough))
            goto plain_move;
        // A glide below 256 gives a push of 0. s6 serves as the push scale only for the next call
        // and is replaced by the impact strength before projectile_impact reads it.
        ctx->s6 = rd16(rdram, o + kObjDecayScale) >= kPushFromGlide ? kPushScale : 0;
    }
    DEDARA_CALL(0x801B3B66, 0x801B2930, object_apply_velocity);
    DEDARA_CALL(0x801B3B6E, 0x801B2904, object_move_step);
    // Read after the move, since the move step is what refreshes the last displacement.
    ctx->t9 = rd32s(rdram, kLastDisplacementX);
    ctx->k0 = rd32s(rdram, kLastDisplacementZ);
    {
        const uint32_t burst = rd8(rdram, u32(ctx->fp) + kObjProjectileBurst);
        if (burst == 0) goto strength;
        ctx->t9 = reg(u32(ctx->t9) * 2u);
        ctx->k0 = reg(u32(ctx->k0) * 2u);
        // A burst byte sets its own strength and bypasses the glide: 40 gives 640, and 9 gives
        // 144, which the impact's mask lowers to 128. The displacement is doubled for it.
        ctx->s6 = reg(burst * 16u);
    }
    goto impact;

plain_move:
    DEDARA_CALL(0x801B3B76, 0x801B2904, object_move_step);
    ctx->t9 = rd32s(rdram, kLastDisplacementX) >> 1;
    ctx->k0 = rd32s(rdram, kLastDisplacementZ) >> 1;
strength: {
    const uint32_t o = u32(ctx->fp);
    // Outside phase 0 the strength is fixed. In phase 0 a glide of 1000 gives 2664, which
    // projectile_impact rounds down to 2560.
    ctx->s6 = reg(rd8(rdram, o + kObjProjectilePhase) != 0 ? kPhaseStrength : rd16(rdram, o + kObjDecayScale) + kGlideStrength);
}
impact:
    DEDARA_CALL(0x801B3B7E, 0x801B3998, projectile_impact);
    return;

travel:
    DEDARA_CALL(0x801B3B86, 0x801B3408, projectile_travel_step);
}

// The address registered here must agree with the one in the routine's prologue and in the calls
// that name it.
DEDARA_REGISTER(kSectionFight, 0x801B335C, dedara::kSizeToNext, projectile_scatter_effect);
DEDARA_REGISTER(kSectionFight, 0x801B33F0, dedara::kSizeToNext, projectile_remove);
DEDARA_REGISTER(kSectionFight, 0x801B3408, dedara::kSizeToNext, projectile_travel_step);
DEDARA_REGISTER(kSectionFight, 0x801B3B64, dedara::kSizeToNext, projectile_hit_branch);

}  // namespace bmk::translated
