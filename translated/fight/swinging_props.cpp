// Hanging and pivoting props that a passing fighter pushes: the push gives a swing speed
// whose sign follows the fighter's facing and one of its bytes, and a damped spring swings
// the position around the middle of 0-4096; the frame shown follows the position.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/arena_props.h"
#include "translated/fight/object_helpers.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;

namespace {

using fight_ram::kObjFrame;
using fight_ram::kObjFacing;
using fight_ram::kObjAnimNumber;
using fight_ram::kObjSwingSpeed;
using fight_ram::kObjPropAnimation;
using fight_ram::kObjColour;
using fight_ram::kObjPropSpin;
using fight_ram::kObjPropFlag;
using fight_ram::kObjSwingPosition;
using fight_ram::kObjSwingMode;
using fight_ram::kObjSwingShakeCount;
// A fighter's `player_ext` +80, 432 bytes below its record.
constexpr uint32_t kFighterPushSign = 432u;

constexpr int32_t kMiddle = 2048;
constexpr int32_t kRange = 4096;
// Together with kRestSpeed this sets when a swing may end: only at positions 2048 to 2063 with a
// speed of 0 to 31. Below the middle, or while moving back down, the spring keeps pulling.
constexpr int32_t kRestBand = -15;
constexpr int32_t kRestSpeed = 32;

constexpr uint32_t kSwingLook = 18u;
constexpr uint32_t kSwingSpin = 6u;
constexpr uint32_t kReactsMode = 9u;
constexpr uint32_t kSwingReach = 0x60E05028u;
constexpr uint32_t kSwingFlags = 135u;
constexpr uint32_t kStrongHandler = 53u;
constexpr uint32_t kStrongShake = 26u;
constexpr int32_t kPush = 192;
constexpr int32_t kWidePush = 448;
constexpr uint32_t kWidePushVariant = 12u;
// The pull that speeds a prop up is weaker than the one that slows it, and this difference is what
// damps the swing.
constexpr uint32_t kPull = 8u;
constexpr uint32_t kPullSpeedingUp = 7u;

constexpr uint32_t kHangingReach = 0x60005028u;
constexpr uint32_t kHangingFlags = 391u;
constexpr uint32_t kHangingShake = 20u;
constexpr uint32_t kStrongKind = 2u;
constexpr int32_t kHangingPush = 640;
constexpr uint32_t kHeightJolt = 0x100u;
constexpr uint32_t kStrongPull = 24u, kStrongPullSpeedingUp = 19u;
constexpr uint32_t kHangingPull = 17u, kHangingPullSpeedingUp = 15u;
constexpr uint32_t kHangingFrameWidth = 216u;

// The push: m with the fighter's facing XORed in, negated when the fighter's byte is 0.
int32_t push_speed(const uint8_t* rdram, uint32_t fighter, int32_t m) {
    // The facing is read as a signed byte, so 0 leaves m alone while 0xFF flips all its bits: 192
    // becomes -193, one off a plain negation.
    m ^= rd8s(rdram, fighter + kObjFacing);
    if (rd8(rdram, fighter - kFighterPushSign) == 0) m = -m;
    return m;
}

}  // namespace

// a0 = the pull, t0 = the pull while speeding up; a1 = the new position.
void swing_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5508);
    const uint32_t o = u32(ctx->fp);
    wr16(rdram, o + kObjAnimNumber, rd8(rdram, o + kObjPropAnimation));
    int32_t p = static_cast<int32_t>(rd16(rdram, o + kObjSwingPosition));
    int32_t v = rd16s(rdram, o + kObjSwingSpeed);
    const int32_t d = kMiddle - p;
    int32_t pull, pull2;
    if (d > 0) {
        pull = static_cast<int32_t>(u32(ctx->a0));
        pull2 = static_cast<int32_t>(u32(ctx->t0));
    } else if (d < kRestBand || v < 0 || v >= kRestSpeed) {
        pull = -static_cast<int32_t>(u32(ctx->a0));
        pull2 = -static_cast<int32_t>(u32(ctx->t0));
    } else {
        // At rest both pulls are zero too, so the speed stays 0 and the position may settle up to
        // 15 above the middle instead of creeping on.
        v = 0;
        pull = 0;
        pull2 = 0;
    }
    // Equal signs mean the pull adds to the speed, so the weaker one is used. A push of 192 at
    // position 2048 meets a pull of -8, giving speed 184 and position 2140.
    if ((pull ^ v) >= 0) pull = pull2;
    v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(pull));
    wr16(rdram, o + kObjSwingSpeed, static_cast<uint32_t>(v));
    // The shift rounds down, so negative speeds move the prop slightly further: -199 gives -100,
    // while 199 gives 99.
    p = static_cast<int32_t>(static_cast<uint32_t>(p) + static_cast<uint32_t>(v >> 1));
    if (p < 0) {
        p = 0;
        // Reaching an end stops the prop dead, and the pull starts it back on the next update. The
        // 32-bit write also clears the two bytes after the speed.
        wr32(rdram, o + kObjSwingSpeed, 0);
    } else if (p >= kRange) {
        p = kRange;
        wr32(rdram, o + kObjSwingSpeed, 0);
    }
    wr16(rdram, o + kObjSwingPosition, static_cast<uint32_t>(p));
    ctx->a1 = p;
}

// Runs one step of a swinging prop. Only mode 9 tests for a fighter; in other modes the prop just
// swings on with the speed it has.
void swing_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5414, 0x801B5416, 0x801B541E);
    uint32_t o;
    o = u32(ctx->fp);
    if (rd8(rdram, kParticleStop) == 0) wr8(rdram, o + kObjPropFlag, 0);
    wr8(rdram, o + kObjColour, kSwingLook);
    wr8(rdram, o + kObjPropSpin, kSwingSpin);
    if (rd8(rdram, o + kObjSwingMode) == kReactsMode) {
        DEDARA_CALL(0x801B5416, 0x801B5448, swing_prop_push);
        return;
    }
    // swing_prop_swing takes the handler byte in t1 and does not read it itself, so both of its
    // callers load it first.
    ctx->t1 = rd8(rdram, o + kObjHandler);
    DEDARA_CALL(0x801B541E, 0x801B54C0, swing_prop_swing);
}

// Tests whether a fighter is in reach and, if so, gives the prop a new speed, then swings it in
// the same step. A t3 of 0 after the test means a fighter was found, with its record in t2.
void swing_prop_push(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5448, 0x801B544A, 0x801B5452, 0x801B545A);
    uint32_t o;
    ctx->t2 = reg(kSwingReach);
    ctx->s6 = kSwingFlags;
    DEDARA_CALL(0x801B544A, 0x801B3E70, fighter_reach_test_flags);
    if (ctx->t3 == 0) {
        // The voice request leaves t2, the fighter, as it is.
        DEDARA_CALL(0x801B5452, 0x801B2708, object_voice_request);
        o = u32(ctx->fp);
        if (rd8(rdram, o + kObjHandler) == kStrongHandler) wr8(rdram, o + kObjSwingShakeCount, kStrongShake);
        // The push replaces the old speed instead of adding to it, so repeated contact cannot
        // build up speed beyond one push.
        wr16(rdram, o + kObjSwingSpeed,
             static_cast<uint32_t>(push_speed(rdram, u32(ctx->t2),
                                              rd8(rdram, kArenaVariant) == kWidePushVariant ? kWidePush : kPush)));
    }
    ctx->t1 = rd8(rdram, u32(ctx->fp) + kObjHandler);
    DEDARA_CALL(0x801B545A, 0x801B54C0, swing_prop_swing);
}

// Moves the prop with swing_update, picks its frame from the position returned in a1, and finishes
// through prop_shake or the plain draw tail.
void swing_prop_swing(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B54C0, 0x801B54C2, 0x801B54CA, 0x801B54D2);
    uint32_t o, count;
    ctx->a0 = kPull;
    ctx->t0 = kPullSpeedingUp;
    // This handler uses its mode byte as the pull in both directions, so the spring does not damp
    // it. Coming from the mode 9 branch, both pulls are 9.
    if (u32(ctx->t1) == kStrongHandler) {
        ctx->a0 = rd8(rdram, u32(ctx->fp) + kObjSwingMode);
        ctx->t0 = ctx->a0;
    }
    DEDARA_CALL(0x801B54C2, 0x801B5508, swing_update);
    o = u32(ctx->fp);
    // One frame covers 256 positions: 0 shows frame 1, the middle 2048 frame 9 and the far end
    // 4096 frame 17.
    wr8(rdram, o + kObjFrame, (u32(ctx->a1) >> 8) + 1u);
    count = rd8(rdram, o + kObjSwingShakeCount);
    if (count != 0) {
        // The reduced count goes to prop_shake in t3, so a count of 26 passes 25 first and 0 last.
        ctx->t3 = reg(count - 1u);
        wr8(rdram, o + kObjSwingShakeCount, u32(ctx->t3));
        DEDARA_CALL(0x801B54CA, 0x801B4764, prop_shake);
        return;
    }
    DEDARA_CALL(0x801B54D2, 0x801B5404, object_draw_position_tail);
}

// Does the reach test, push, shake and swing in one function, with no mode check, so a fighter can
// push the prop on every step.
void hanging_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5814, 0x801B5816, 0x801B581E, 0x801B5826, 0x801B582E);
    uint32_t o, count;
    ctx->t2 = reg(kHangingReach);
    ctx->s6 = kHangingFlags;
    DEDARA_CALL(0x801B5816, 0x801B3E70, fighter_reach_test_flags);
    if (ctx->t3 == 0) {
        DEDARA_CALL(0x801B581E, 0x801B2708, object_voice_request);
        o = u32(ctx->fp);
        wr8(rdram, o + kObjSwingShakeCount, kHangingShake);
        wr16(rdram, o + kObjSwingSpeed,
             static_cast<uint32_t>(push_speed(rdram, u32(ctx->t2),
                                              rd8(rdram, o + kObjPropAnimation) == kStrongKind ? kHangingPush : -kHangingPush)));
    }
    o = u32(ctx->fp);
    count = rd8(rdram, o + kObjSwingShakeCount);
    if (count != 0) {
        count -= 1u;
        wr8(rdram, o + kObjSwingShakeCount, count);
        // The height flips by 256 on odd counts only. An uninterrupted run from 20 flips at 19, 17
        // and so on down to 1: ten flips, which leave the height where it began.
        if ((count & 1u) != 0) wr32(rdram, o + kObjHeight, rd32(rdram, o + kObjHeight) ^ kHeightJolt);
    }
    if (rd8(rdram, o + kObjPropAnimation) == kStrongKind) {
        ctx->a0 = kStrongPull;
        ctx->t0 = kStrongPullSpeedingUp;
    } else {
        ctx->a0 = kHangingPull;
        ctx->t0 = kHangingPullSpeedingUp;
    }
    DEDARA_CALL(0x801B5826, 0x801B5508, swing_update);
    // The final OR leaves only odd frames, 1 to 19: position 0 gives 1, 2048 gives 10 and so 11,
    // and 4096 gives 19.
    wr8(rdram, u32(ctx->fp) + kObjFrame, (u32(ctx->a1) / kHangingFrameWidth + 1u) | 1u);
    DEDARA_CALL(0x801B582E, 0x801B5404, object_draw_position_tail);
}

// Each address equals the first one in that function's DEDARA_PROLOGUE and the target used in
// DEDARA_CALL, so they have to change together.
DEDARA_REGISTER(kSectionFight, 0x801B5414, dedara::kSizeToNext, swing_prop_step);
DEDARA_REGISTER(kSectionFight, 0x801B5448, dedara::kSizeToNext, swing_prop_push);
DEDARA_REGISTER(kSectionFight, 0x801B54C0, dedara::kSizeToNext, swing_prop_swing);
DEDARA_REGISTER(kSectionFight, 0x801B5508, dedara::kSizeToNext, swing_update);
DEDARA_REGISTER(kSectionFight, 0x801B5814, dedara::kSizeToNext, hanging_prop_step);

}  // namespace bmk::translated
