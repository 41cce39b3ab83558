// The last link of a fighter's control cascade: the state restart that falls into the
// fighter step, which runs the animation script, settles the draw order of the two
// fighters, moves the fighter (free movement, the walk cycle and the movement along the
// line between the fighters), fires the periodic spawns and continues the object pass.
#include <algorithm>

#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/effects.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace control_ram;
using namespace anim_ram;

namespace {

using control_callee::kFighterFaceOpponent;

// Game RAM read or written only here.
constexpr uint32_t kFrameCounterLow = kFightFrameCounter + 2u;   // low half of `fight_frame_counter`
// One counter at a fixed address, so two fighters with the cycle spawn handler advance it
// together.
constexpr uint32_t kSpawnCycleCounter = 0x801D9F50u;             // `spawn_cycle_counter`
constexpr uint32_t kSlot1Flags = kFightObject + kFightObjectStride + kObjFlags;  // the flags of slot 1
// Handler numbers count from 1, so both indexes are reduced by one: row handler 3 and column
// handler 5 read byte 11 * 2 + 4 = 26.
constexpr uint32_t kDrawOrderPairTable = 0x801C44E8u;            // `draw_order_pair_table`, 11 x 11
constexpr uint32_t kDrawOrderRowBytes = 11u;
constexpr uint32_t kMoveCycleRefs = 0x801C48FCu;                 // `move_cycle_refs`, a word by handler
constexpr uint32_t kFreeMovementScript = 0x000B110Cu;           // mapped through the TLB

// Fields of the `fight_object` record used here.
using fight_ram::kObjRamp;
using fight_ram::kObjDirectionZ;
using fight_ram::kObjWalkCycle;
using fight_ram::kObjStopCount;
using fight_ram::kObjTimeScale;
using fight_ram::kObjReachLast;
using fight_ram::kObjDirectionX;
using fight_ram::kObjFadeMark;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjRepeatFlag;
using fight_ram::kObjComboAllowance;
using fight_ram::kObjSpawnCountdown;
using fight_ram::kObjSpawnCadence;
using fight_ram::kObjContactCountdown;
using fight_ram::kObjRestartFrame;
// ... and of `player_ext` (fp - 512).
using fight_ram::kExtGauge;
using fight_ram::kExtWalkLock;
using fight_ram::kExtFreeMovement;
using fight_ram::kExtSideStep;

constexpr uint32_t kHeldRight = 0x200u;
constexpr uint32_t kHeldLeft = 0x100u;
constexpr uint32_t kHeldJump = 0x20u;
// The limits are uneven: from rest, 20 steps of 64 reach the lower one and 24 steps the upper one.
constexpr int32_t kFreeSpeedMin = -1280;
constexpr int32_t kFreeSpeedMax = 1536;
constexpr int32_t kFreeSpeedStep = 64;
constexpr int32_t kFarDistance = 10240;
constexpr int32_t kSideStepDistance = 0x6000;
constexpr int32_t kFreeJumpHeight = 2048;
constexpr int32_t kRestartHeight = 768;
constexpr uint32_t kStepScale = 320u;
constexpr int32_t kStopStepBack = 192;
constexpr uint32_t kStopWalkFrom = 5u;
constexpr uint32_t kSpawnState = 96u;
constexpr uint32_t kHandlerRandomSpawn = 8u;
constexpr uint32_t kHandlerCycleSpawn = 5u;
constexpr uint32_t kSpawnCyclePeriod = 11u;

// Stops at zero, where a plain decrement would wrap the byte to 255.
void countdown_step(uint8_t* rdram, uint32_t a) {
    if (rd8(rdram, a) != 0) wr8(rdram, a, rd8(rdram, a) - 1u);
}
// Multiplies as unsigned so that a product too large for 32 bits keeps its low half, as the game's
// multiply does, instead of being undefined.
int32_t mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

}  // namespace

// The script runs first, so the movement below sees the flags it leaves. Whatever is skipped on
// the way, each path comes through the spawns and ends in object_state_done.
void fighter_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2144, 0x801B2146, 0x801B214E, 0x801B2156, 0x801B215E, 0x801B2166, 0x801B216E, 0x801B2176,
                    0x801B217E, 0x801B2186, 0x801B218E);
    DEDARA_CALL(0x801B2146, 0x801BCA80, anim_script_run);
    if (ctx->gp != 0 && rd8(rdram, kDrawOrderRequest) != 0) {
        // Bit 0 of the request names the slot to move, which is why a request for slot 0 needs
        // another bit to be nonzero. gp is borrowed as the argument and goes back to 1, since the
        // code below uses it as the current slot.
        ctx->gp = rd8(rdram, kDrawOrderRequest) & 1u;
        ctx->t8 = 1;
        DEDARA_CALL(0x801B214E, 0x801BC52C, draw_order_move);
        ctx->gp = 1;
    }
    {
        const uint32_t fp = u32(ctx->fp);
        if ((rd8(rdram, fp + kObjReachLast) & 1u) != 0) wr8(rdram, fp + kObjFadeMark, 144u);
        wr8(rdram, fp + kObjRepeatFlag, 0);
    }
    DEDARA_CALL(0x801B2156, 0x801B2904, object_move_step);
    {
        const uint32_t fp = u32(ctx->fp);
        // The stored ramp is the default speed; free movement adjusts it and the walk replaces it
        // when a direction is held.
        ctx->s6 = rd16s(rdram, fp + kObjRamp);
        const uint32_t mode = rd8(rdram, ext_of(fp) + kExtFreeMovement);
        if (mode == 0) goto walk_state;
        if (mode == 1) {
            // Mode 1 removes a sixth of the vertical velocity each step: 600 becomes 500. The
            // division rounds towards zero, so values from -5 to 5 no longer change.
            const int32_t v = rd32s(rdram, fp + kObjVerticalVelocity);
            wr32(rdram, fp + kObjVerticalVelocity, static_cast<uint32_t>(v - v / 6));
        }
        // Closer than this, the fighter keeps the direction it already had.
        if (rd32s(rdram, kPairDistance) >= kFarDistance) {
            wr32(rdram, fp + kObjDirectionX, rd32(rdram, kPairDirection));
            wr32(rdram, fp + kObjDirectionZ, rd32(rdram, kPairDirection + 4u));
        }
        if (rd32(rdram, kPairSideSwapped) == 0) goto free_speed;
        // The old facing is kept in s2 to detect a turn. Speed is relative to facing, so if the
        // sign changed s6 is negated and the fighter goes on the same way: 320 becomes -320.
        ctx->s2 = rd8s(rdram, fp + kObjFacing);
    }
    DEDARA_CALL_VRAM(0x801B215E, kFighterFaceOpponent);
    if ((ctx->s2 < 0) != (rd8s(rdram, u32(ctx->fp) + kObjFacing) < 0)) ctx->s6 = -ctx->s6;
free_speed:
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t held = rd16(rdram, u32(ctx->k1));
        if ((held & kHeldJump) != 0 && rd32s(rdram, fp + kObjHeightAboveFloor) >= kFreeJumpHeight) {
            wr32(rdram, fp + kObjScript, kFreeMovementScript);
        }
        // The step takes the sign of the facing, so right speeds up a fighter with facing 0 or
        // more and slows one with a negative facing. With both directions held the changes cancel.
        const int32_t d = rd8s(rdram, fp + kObjFacing) >= 0 ? kFreeSpeedStep : -kFreeSpeedStep;
        int32_t s = static_cast<int32_t>(ctx->s6);
        if ((held & kHeldRight) != 0) s += d;
        if ((held & kHeldLeft) != 0) s -= d;
        s = std::clamp(s, kFreeSpeedMin, kFreeSpeedMax);
        ctx->s6 = s;
        // Stored for the next pass, which starts from this ramp: 1500 plus 64 is held to 1536.
        wr16(rdram, fp + kObjRamp, static_cast<uint32_t>(s));
    }
walk_state:
    {
        const uint32_t fp = u32(ctx->fp);
        uint32_t w = rd8(rdram, ext_of(fp) + kExtWalkLock);
        const uint32_t f = rd8(rdram, fp + kObjFlags);
        ctx->s7 = f;
        // Without a walk lock the animation flags decide: bit 1 moves at the ramp speed with no
        // walk cycle, bit 2 does not move at all, and bit 0 advances k0 to the next pair of walk
        // speeds.
        if (w == 0) {
            if ((f & 2u) != 0) goto movement;
            if ((f & 4u) != 0) goto spawns;
            w = f & 1u;
            if (w == 1) ctx->k0 = reg(u32(ctx->k0) + 4u);
        }
        ctx->s5 = w;
        if (ctx->gp == 0) {
            // Slot 0 leaves its value for slot 1's pass. The 0x80 makes the byte nonzero even when
            // w is 0, so slot 1 can tell that slot 0 got this far.
            wr8(rdram, kClampSwitch, w | 0x80u);
            goto direction;
        }
        if (rd8(rdram, kClampSwitch) == 0) goto direction;
        // The row comes from this fighter and the column from the record before it. A 2 leaves the
        // order alone; 0 moves slot 1 and 1 moves slot 0.
        const uint32_t t = rd8(rdram, kDrawOrderPairTable + kDrawOrderRowBytes * (rd8(rdram, fp) - 1u) +
                                          (rd8(rdram, fp - kFightObjectStride) - 1u));
        if (t == 2) goto direction;
        ctx->gp = t ^ 1u;
        ctx->t8 = 1;
    }
    DEDARA_CALL(0x801B2166, 0x801BC52C, draw_order_move);
    // gp held the slot to move, so it is set back to this fighter's slot before the tests below
    // use it.
    ctx->gp = 1;
    wr8(rdram, kClampSwitch, u32(ctx->s5) | 0x80u);
direction:
    {
        const uint32_t fp = u32(ctx->fp);
        wr32(rdram, fp + kObjDirectionX, rd32(rdram, kPairDirection));
        wr32(rdram, fp + kObjDirectionZ, rd32(rdram, kPairDirection + 4u));
        if (ctx->gp == 0 && (rd8(rdram, kLessonKind) & 0x04u) != 0) goto spawns;
        // Walk cycle.
        const uint32_t cyc = rd32(rdram, kMoveCycleRefs + 4u * rd8(rdram, fp));
        ctx->s2 = reg(cyc);
        // The cycle position has 8 fraction bits: a table that starts with 12 gives a length of
        // 3072, and position 2980 is frame 11.
        const int32_t length = static_cast<int32_t>(rd8(rdram, cyc) * 256u);
        // Read before the branch below clears the field, because the step back still needs the old
        // position.
        int32_t p = rd16s(rdram, fp + kObjWalkCycle);
        const uint32_t held = rd16(rdram, u32(ctx->k1));
        const uint32_t f = u32(ctx->s7);
        if ((held & (kHeldRight | kHeldLeft)) == 0) {
            wr16(rdram, fp + kObjWalkCycle, 0);
            if (rd8(rdram, ext_of(fp) + kExtWalkLock) != 0) goto spawns;
            uint32_t c = rd8(rdram, fp + kObjStopCount);
            if (c == 0) goto spawns;
            c -= 1;
            wr8(rdram, fp + kObjStopCount, c);
            // After release, the cycle runs backwards while the reduced count is 5 or more:
            // position 100 less 192 is -92, which wraps to 2980 for a length of 3072. The jump to
            // the walk frame passes over the movement, so the fighter stays in place.
            if (c < kStopWalkFrom || (f & 1u) != 0) goto spawns;
            p -= kStopStepBack;
            if (p < 0) p += length;
            wr16(rdram, fp + kObjWalkCycle, static_cast<uint32_t>(p));
            ctx->s3 = p;
            goto walk_frame;
        }
        if (rd8(rdram, ext_of(fp) + kExtWalkLock) != 0) {
            // A held direction is not enough to end the walk lock; the second half at k1 must show
            // a direction bit too. Then the lock and the flags are cleared and walking starts in
            // this same pass.
            if ((rd16(rdram, u32(ctx->k1) + 2u) & (kHeldRight | kHeldLeft)) == 0) goto spawns;
            wr8(rdram, ext_of(fp) + kExtWalkLock, 0);
            wr16(rdram, fp + kObjFlags, 0);
        }
        // A time scale of 256 gives a step of 320, and 128 gives 160.
        const int32_t q = mul32(rd16s(rdram, fp + kObjTimeScale), static_cast<int32_t>(kStepScale)) >> 8;
        wr16(rdram, fp + kObjStopCount, 0);
        const uint32_t k0 = u32(ctx->k0);
        // Forward raises the position and takes the first speed at k0; backward lowers it and
        // takes the second, negated. With both directions held the position stays and the later
        // test, for left, decides the speed.
        if (rd8s(rdram, fp + kObjFacing) >= 0) {
            if ((held & kHeldRight) != 0) p += q, ctx->s6 = rd16s(rdram, k0);
            if ((held & kHeldLeft) != 0) p -= q, ctx->s6 = -rd16s(rdram, k0 + 2u);
        } else {
            if ((held & kHeldRight) != 0) p -= q, ctx->s6 = -rd16s(rdram, k0 + 2u);
            if ((held & kHeldLeft) != 0) p += q, ctx->s6 = rd16s(rdram, k0);
        }
        // Brings the position back to 0 up to length - 1, so that its upper part is a valid frame
        // index: 3320 with length 3072 becomes 248.
        if (p > 0 && p - length >= 0) p -= length;
        if (p < 0) p += length;
        wr16(rdram, fp + kObjWalkCycle, static_cast<uint32_t>(p));
        ctx->s3 = p;
    }
movement:
    {
        const uint32_t fp = u32(ctx->fp);
        const int32_t m = rd16s(rdram, fp + kObjTimeScale);
        int32_t dx = rd32s(rdram, fp + kObjDirectionX);
        int32_t dy = rd32s(rdram, fp + kObjDirectionZ);
        // The pair direction is stored once, in the sense of slot 0; the other fighter uses it
        // reversed.
        if (fp != slot_address(0)) dx = -dx, dy = -dy;
        const int32_t k = mul32(static_cast<int32_t>(ctx->s6), m);
        if (rd8(rdram, ext_of(fp) + kExtSideStep) != 0 && rd32s(rdram, kPairDistance) >= kSideStepDistance &&
            (rd16(rdram, u32(ctx->k1)) & 7u) == 7u) {
            // A quarter turn of the direction: (100, 0) becomes (0, -100), so the same speed
            // carries the fighter sideways.
            const int32_t t = dx;
            dx = dy;
            dy = -t;
        }
        // Speed 512 at time scale 256 makes k 131072, and a direction part of 128 then moves the
        // fighter by 256.
        wr32(rdram, fp + kObjX, static_cast<uint32_t>(rd32s(rdram, fp + kObjX) + (mul32(dx, k) >> 16)));
        wr32(rdram, fp + kObjZ, static_cast<uint32_t>(rd32s(rdram, fp + kObjZ) + (mul32(dy, k) >> 16)));
        // Also guards the walk frame: a fighter that came here by flag bit 1 has no cycle table in
        // s2 and no position in s3.
        if ((rd8(rdram, fp + kObjFlags) & 3u) != 0) goto spawns;
    }
walk_frame:
    {
        const uint32_t fp = u32(ctx->fp);
        // The frame is taken from the cycle table, after its first two bytes, so the script is
        // cleared to keep it from driving the animation as well.
        wr32(rdram, fp + kObjScript, 0);
        wr8(rdram, fp + kObjFrame, rd8(rdram, u32(ctx->s2) + 2u + (u32(ctx->s3) >> 8)));
        wr8(rdram, fp + kObjAnimEntryByte, 1);
        wr16(rdram, fp + kObjAnimNumber, 1);
    }
spawns:
    if (rd8(rdram, ext_of(u32(ctx->fp)) + kExtGauge) < kSpawnState) goto cadence;
    if (rd8(rdram, u32(ctx->fp)) == kHandlerRandomSpawn) {
        countdown_step(rdram, u32(ctx->fp) + kObjContactCountdown);
        DEDARA_CALL(0x801B216E, 0x801B6578, game_random);
        // One in sixteen values of the low four bits starts a spawn.
        if ((ctx->a2 & 15) == 0) {
            DEDARA_CALL(0x801B2176, 0x801BA3D8, spawn_object_with_animation);
        }
    } else if (rd8(rdram, u32(ctx->fp)) == kHandlerCycleSpawn) {
        wr8(rdram, kSpawnCycleCounter, rd8(rdram, kSpawnCycleCounter) + 1u);
        // The eleventh count spawns and starts again from 0.
        if (rd8(rdram, kSpawnCycleCounter) >= kSpawnCyclePeriod) {
            wr8(rdram, kSpawnCycleCounter, 0);
            DEDARA_CALL(0x801B217E, 0x801BA330, spawn_object_random_velocity);
        }
    }
cadence:
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t left = rd8(rdram, fp + kObjSpawnCountdown);
        if (left == 0) goto done;
        wr8(rdram, fp + kObjSpawnCountdown, left - 1u);
        // The upper four bits count passes and the lower four hold the interval: 0x03 goes to
        // 0x13, 0x23 and 0x33, where 3 reaches 3, so it spawns and returns to 0x03. The countdown
        // above falls on each pass, with or without a spawn.
        const uint32_t v = rd8(rdram, fp + kObjSpawnCadence) + 16u;
        wr8(rdram, fp + kObjSpawnCadence, v & 0xFFu);
        if ((v >> 4) < (v & 15u)) goto done;
        wr8(rdram, fp + kObjSpawnCadence, v & 15u);
    }
    DEDARA_CALL(0x801B2186, 0x801BA6EC, spawn_object_801BA6EC);
done:
    DEDARA_CALL(0x801B218E, 0x801AFD7C, object_state_done);
}

// The new state number comes in a2 and is used by fighter_set_state.
void fighter_state_restart(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B20F4, 0x801B20F6, 0x801B20FE);
    DEDARA_CALL(0x801B20F6, 0x801BC60C, fighter_set_state);
    {
        const uint32_t fp = u32(ctx->fp);
        wr16(rdram, fp + kObjRestartFrame, rd16(rdram, kFrameCounterLow));
        if (rd8(rdram, kLessonKind) != 0 && (rd8(rdram, kSlot1Flags) & 0x10u) != 0 &&
            rd32s(rdram, fp + kObjHeightAboveFloor) < kRestartHeight) {
            // This must follow the state change, whose apply step clears the combo allowance.
            wr8(rdram, fp + kObjComboAllowance, 1);
        }
    }
    // The step follows in the same pass, so the new state's script already runs now.
    DEDARA_CALL(0x801B20FE, 0x801B2144, fighter_step);
}

DEDARA_REGISTER(kSectionFight, 0x801B20F4, dedara::kSizeToNext, fighter_state_restart);
DEDARA_REGISTER(kSectionFight, 0x801B2144, dedara::kSizeToNext, fighter_step);

}  // namespace bmk::translated
