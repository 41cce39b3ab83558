// After the vertical step: the fighter settles on the floor, lands (the sinking finish of
// arena 15 and the floor ripple), dashes on a double tap of a direction in its input
// history, jumps, and then meets the hold condition its animation script set up (a
// pending script, a button, a height or a distance). The three small routines behind it
// start a script for the fighter and fall into the fighter step.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/effects.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/move_match.h"

namespace bmk::translated {

using namespace fight;
using namespace control_ram;
using namespace anim_ram;
using move_ram::kHandlerWidthTable;

namespace {

constexpr uint32_t kArena15FloorPush = 0x801B2874u;

constexpr uint32_t kDashStateRefs = 0x801C4C40u;  // `dash_state_refs`: a word by handler, 16 states each

// Fields of the `fight_object` record used here.
using fight_ram::kObjRamp;
using fight_ram::kObjDirectionZ;
using fight_ram::kObjRampStep;
using fight_ram::kObjRecoveryFlags;
using fight_ram::kObjGravity;
using fight_ram::kObjJumpBlock;
using fight_ram::kObjStatusLevel;
using fight_ram::kObjSecondStatusLevel;
using fight_ram::kObjHoldCondition;
using fight_ram::kObjPressedSince;
using fight_ram::kObjConditionScript;
using fight_ram::kObjScreenX;
using fight_ram::kObjDirectionX;
using fight_ram::kObjVelocityX;
using fight_ram::kObjDecayScale;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjGroundedCounter;
using fight_ram::kObjDeferredJump;
// ... and of `player_ext` (fp - 512).
using fight_ram::kExtDashAlways;
using fight_ram::kExtBusy;
using fight_ram::kExtPendingScript;
using fight_ram::kExtNextScript;
using fight_ram::kExtDirectionRefresh;

// The jump records of `movement_params`: neutral, towards the opponent, away.
constexpr uint32_t kJumpNeutral = 8u;
// The records are 8 bytes apart, counted from k0. The first halfword of each is the ramp, followed
// by velocity, gravity and the state byte at the offsets below.
constexpr uint32_t kJumpTowards = 16u;
constexpr uint32_t kJumpAway = 24u;
constexpr uint32_t kJumpVelocity = 2u;
constexpr uint32_t kJumpGravity = 4u;
constexpr uint32_t kJumpState = 6u;

// The four direction bits together: 0x200, 0x100, 0x80 and 0x40.
constexpr uint32_t kDirectionBits = 0x3C0u;
constexpr uint32_t kHeldForward = 0x200u;
constexpr uint32_t kHeldBack = 0x100u;
constexpr uint32_t kHeldUp = 0x40u;
constexpr uint32_t kVerticalBits = 0xC0u;
constexpr uint32_t kDownBit = 0x80u;
constexpr uint32_t kDoubleTapFrames = 28u;
constexpr uint32_t kRingIndexMask = 0x3FCu;
constexpr uint32_t kLockFrom = 33u;
constexpr uint32_t kGroundedFrames = 20u;
constexpr uint32_t kSinkArena = 15u;
constexpr uint32_t kSinkFrames = 120u;
constexpr uint32_t kSinkGravity = 144u;
constexpr uint32_t kSinkVelocity = 0x900u;
constexpr uint32_t kSkipGroundFlag = 0x08u;
constexpr uint32_t kJumpMark = 127u;
// 63 is 0x3F, which lacks the up bit 0x40.
constexpr uint32_t kJumpAccept = 63u;
constexpr uint32_t kRefreshFrames = 200u;
constexpr uint32_t kHandlerTwo = 2u;
constexpr uint32_t kHeightCondition = 0x4000u;
constexpr int32_t kLockedDistance = 256;

// The low bit of gp is the fighter's own slot, so 0 gives slot 1 and 1 gives slot 0.
uint32_t opponent_of(const DedaraContext* ctx) { return slot_address(1u - (u32(ctx->gp) & 1u)); }

// The state a double tap of this frame's press starts, 0 for none.
uint32_t double_tap_state(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t fp = u32(ctx->fp);
    const uint32_t pressed = rd16(rdram, u32(ctx->k1) + 2u) & kDirectionBits;
    const uint32_t ring = kInputHistory + kInputHistoryRingBytes * u32(ctx->gp);
    // The loop steps back before it reads, so the entry at index - 4 is passed over and the search
    // starts at index - 8.
    uint32_t j = rd32(rdram, kInputHistoryIndex) - 4u;
    uint32_t earlier = 0;
    for (uint32_t n = 0; n < kDoubleTapFrames && earlier == 0; ++n) {
        // The mask folds the offset back into 1024 bytes and keeps it on a four-byte entry.
        j = (j + kInputHistoryRingBytes - 4u) & kRingIndexMask;
        earlier = rd16(rdram, ring + j + 2u) & kDirectionBits;
    }
    // A frame without a press also ends here, because a nonzero earlier press cannot equal 0.
    if (earlier == 0 || earlier != pressed) return 0;
    uint32_t code = pressed >> 6;
    if (rd8s(rdram, fp + kObjFacing) < 0) {
        // The table is written for one facing, so the other swaps the two horizontal bits. A press
        // of 0x200 gives code 8, or 4 when facing is negative; up and down (1 and 2) stay.
        code = (code & 3u) | ((pressed & kHeldForward) != 0 ? 4u : 0u) | ((pressed & kHeldBack) != 0 ? 8u : 0u);
    }
    return rd8(rdram, rd32(rdram, kDashStateRefs + 4u * rd8(rdram, fp + kObjHandler)) + code);
}

// Up has to be held and also be set in the status level, which works as a mask of accepted input.
// A fighter with no health, a jump block or a busy extension record cannot jump.
bool jump_allowed(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t fp = u32(ctx->fp);
    return (rd16(rdram, fp + kObjStatusLevel) & rd16(rdram, u32(ctx->k1)) & kHeldUp) != 0 &&
           rd8(rdram, fp + kObjJumpBlock) == 0 && rd16(rdram, ext_of(fp) + kExtBusy) == 0 &&
           rd16(rdram, fp + kObjHealth) != 0;
}

}  // namespace

// Works in two parts: a fighter on the floor may land, dash or jump, then the hold condition
// decides which script call ends the step. A dash returns without meeting the condition; a jump
// goes on to it.
void fighter_action_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B15FC, 0x801B15FE, 0x801B1606, 0x801B160E, 0x801B1616, 0x801B161E, 0x801B1626,
                    0x801B162E);
    // Comes first, because the height tested next decides whether the fighter counts as standing.
    DEDARA_CALL(0x801B15FE, 0x801B686C, object_clamp_to_floor);
    if (rd32(rdram, u32(ctx->fp) + kObjHeightAboveFloor) != 0) goto conditions;
    if (ctx->gp == 0 && (rd8(rdram, kLessonKind) & kSkipGroundFlag) != 0) goto conditions;
    // A counter of 0 marks a landing. The floor path sets it to 20 below, so the landing part is
    // not repeated while it stays nonzero.
    if (rd16(rdram, u32(ctx->fp) + kObjGroundedCounter) != 0) goto grounded;
    // The sink starts for the finished fighter's slot alone, and the zero countdown keeps it from
    // being started again while it runs.
    if (rd8(rdram, kStageByte) == kSinkArena && rd8(rdram, kFinishFlag) != 0 &&
        rd8(rdram, kFinishSlot) == u32(ctx->gp) && rd8(rdram, kSinkCountdown) == 0) {
        wr8(rdram, kSinkCountdown, kSinkFrames);
        wr16(rdram, u32(ctx->fp) + kObjGravity, kSinkGravity);
        wr32(rdram, u32(ctx->fp) + kObjVerticalVelocity, kSinkVelocity);
    }
    // Called on each landing that gets here, not just for the sinking finish.
    DEDARA_CALL_VRAM(0x801B1606, kArena15FloorPush);
grounded:
    {
        const uint32_t fp = u32(ctx->fp);
        wr16(rdram, fp + kObjGroundedCounter, kGroundedFrames);
        const uint32_t f = rd8(rdram, fp + kObjFlags);
        // A dash is open when it is always allowed, when the low three flag bits are clear, or for
        // handler 2 with flag 8 set and recovery bit 2 clear. It is tried before the jump and wins
        // over it.
        const bool dash = rd8(rdram, ext_of(fp) + kExtDashAlways) != 0 || (f & 7u) == 0 ||
                          ((rd16(rdram, fp + kObjRecoveryFlags) & 2u) == 0 && (f & 8u) != 0 &&
                           rd8(rdram, fp + kObjHandler) == kHandlerTwo);
        if (dash) {
            const uint32_t s = double_tap_state(rdram, ctx);
            if (s != 0) {
                ctx->a2 = s;
                goto dash_start;
            }
        }
        // While the intro countdown is 33 or more no jump starts; 32 is the first value that lets
        // one through.
        if (rd8(rdram, kIntroCountdown) >= kLockFrom || !jump_allowed(rdram, ctx)) goto conditions;
        const uint32_t held = rd16(rdram, u32(ctx->k1));
        // Equal positions count as ahead. The held bits are fixed to the screen, so which one
        // means towards depends on the opponent's side.
        const bool ahead = rd32s(rdram, opponent_of(ctx) + kObjScreenX) - rd32s(rdram, fp + kObjScreenX) >= 0;
        const uint32_t towards = ahead ? kHeldForward : kHeldBack;
        const uint32_t away = ahead ? kHeldBack : kHeldForward;
        // Towards is tested first and wins if both directions are held.
        const uint32_t r = u32(ctx->k0) + ((held & towards) != 0 ? kJumpTowards
                                           : (held & away) != 0  ? kJumpAway
                                                                 : kJumpNeutral);
        // The halfword is sign-extended before it fills the 32-bit velocity.
        wr32(rdram, fp + kObjVerticalVelocity, static_cast<uint32_t>(rd16s(rdram, r + kJumpVelocity)));
        if (rd8(rdram, kLessonKind) == 0 || rd8(rdram, kLessonNumber) != 0) wr8(rdram, kInputRingSaved, kJumpMark);
        wr16(rdram, fp + kObjGravity, rd16(rdram, r + kJumpGravity));
        // The old horizontal motion is cleared so that the jump starts from its own record's ramp.
        wr16(rdram, fp + kObjRampStep, 0);
        wr32(rdram, fp + kObjVelocityX, 0);
        wr32(rdram, fp + kObjDecayScale, 0);
        wr16(rdram, fp + kObjRamp, rd16(rdram, r));
        ctx->a2 = rd8(rdram, r + kJumpState);
    }
    DEDARA_CALL(0x801B160E, 0x801BC61C, fighter_set_state_entry_801BC61C);
    {
        const uint32_t fp = u32(ctx->fp);
        // Without the up bit in the mask, jump_allowed refuses another jump until the level is
        // raised again.
        wr16(rdram, fp + kObjStatusLevel, kJumpAccept);
        wr16(rdram, fp + kObjSecondStatusLevel, kJumpAccept);
        wr32(rdram, fp + kObjDirectionX, rd32(rdram, kPairDirection));
        wr32(rdram, fp + kObjDirectionZ, rd32(rdram, kPairDirection + 4u));
        wr8(rdram, ext_of(fp) + kExtDirectionRefresh, kRefreshFrames);
    }
conditions:
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t ext = ext_of(fp);
        const uint32_t held = rd16(rdram, u32(ctx->k1));
        // Newly pressed buttons go in the high half, held ones in the low half.
        ctx->v0 = reg((rd16(rdram, u32(ctx->k1) + 2u) << 16) | held);
        const uint32_t pending = rd32(rdram, ext + kExtPendingScript);
        const uint32_t pressed = rd16(rdram, fp + kObjPressedSince);
        // A pending script waits for one direction, chosen by the low bit of its address: 1 for
        // 0x200, 0 for 0x100. It goes before the hold condition, and the bit is removed before the
        // address is used.
        if (pending != 0 && (pressed & ((pending & 1u) != 0 ? kHeldForward : kHeldBack)) != 0) {
            wr32(rdram, ext + kExtPendingScript, 0);
            ctx->t0 = reg(pending & ~1u);
            goto start_script;
        }
        // The sign and bit 0x4000 choose the kind of condition: not negative is a button mask,
        // negative with 0x4000 a height, negative without it a distance. Zero matches no button
        // and so goes on to the link.
        const int32_t c = rd16s(rdram, fp + kObjHoldCondition);
        if (c >= 0) {
            if ((static_cast<uint32_t>(c) & pressed) == 0) goto link;
            // The stance has to fit as well: with flag bit 0 set, down alone must be held of the
            // two vertical bits; with it clear, neither.
            if ((held & kVerticalBits) == (rd8(rdram, fp + kObjFlags) & 1u) * kDownBit) goto resume;
            goto link;
        }
        if ((static_cast<uint32_t>(c) & kHeightCondition) != 0) {
            // The low byte is the height in units of 256: 0xC020 is met below 0x2000.
            if (rd32s(rdram, fp + kObjHeightAboveFloor) < static_cast<int32_t>((static_cast<uint32_t>(c) & 0xFFu) * 256u)) {
                goto resume;
            }
            goto link;
        }
        // The low bits are the distance: 0x8040 gives 64. During the intro lock 256 is used in its
        // place.
        int32_t t = c & 0x7FFF;
        if (rd8(rdram, kIntroCountdown) >= kLockFrom) t = kLockedDistance;
        const int32_t d = (rd32s(rdram, kPairDistance) >> 8) - t;
        // The handler's width is allowed on top. With a pair distance of 0x5000 (80) and a limit
        // of 64, d is 16 and the script starts if the width is more than 16.
        if (d < static_cast<int32_t>(rd8(rdram, kHandlerWidthTable + rd8(rdram, fp + kObjHandler)))) {
            ctx->t0 = reg(rd32(rdram, fp + kObjConditionScript));
            goto start_script;
        }
        // Differing signs mean the opponent is on the side the fighter does not face. That also
        // ends the wait, with the same condition script as reaching the distance.
        if (((rd32s(rdram, opponent_of(ctx) + kObjScreenX) - rd32s(rdram, fp + kObjScreenX)) ^
             rd8s(rdram, fp + kObjFacing)) < 0) {
            goto resume;
        }
    }
link:
    // No condition was met, so the next script is handed to the link step.
    ctx->t0 = reg(rd32(rdram, ext_of(u32(ctx->fp)) + kExtNextScript));
    DEDARA_CALL(0x801B1616, 0x801B1A24, fighter_script_link_step);
    return;
dash_start:
    DEDARA_CALL(0x801B161E, 0x801B20F4, fighter_state_restart);
    return;
start_script:
    DEDARA_CALL(0x801B1626, 0x801B1A08, fighter_start_script);
    return;
resume:
    DEDARA_CALL(0x801B162E, 0x801B1A04, fighter_resume_script);
}

// t0 := the condition script, then the script start.
void fighter_resume_script(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1A04, 0x801B1A06);
    ctx->t0 = reg(rd32(rdram, u32(ctx->fp) + kObjConditionScript));
    // The three routines form a chain, each adding its part and entering the next, down to the
    // fighter step.
    DEDARA_CALL(0x801B1A06, 0x801B1A08, fighter_start_script);
}

// t0 = the script: the hold condition and the frame timer cleared, then the script set.
void fighter_start_script(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1A08, 0x801B1A0A);
    // Zero is the condition that is never met, so the old one cannot fire again under the new
    // script.
    wr32(rdram, u32(ctx->fp) + kObjHoldCondition, 0);
    wr32(rdram, u32(ctx->fp) + kObjFrameTimer, 0);
    DEDARA_CALL(0x801B1A0A, 0x801B1A10, fighter_set_script);
}

// t0 = the script: it runs from the fighter step in this frame; the queued and the next
// script are dropped.
void fighter_set_script(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1A10, 0x801B1A12);
    // Has to be stored before the call below, as the fighter step runs from it in this same frame.
    wr32(rdram, u32(ctx->fp) + kObjScript, u32(ctx->t0));
    wr32(rdram, u32(ctx->fp) + kObjDeferredJump, 0);
    wr32(rdram, ext_of(u32(ctx->fp)) + kExtNextScript, 0);
    DEDARA_CALL(0x801B1A12, 0x801B2144, fighter_step);
}

// The addresses match the first one in each routine's prologue and must stay in step with it.
DEDARA_REGISTER(kSectionFight, 0x801B15FC, dedara::kSizeToNext, fighter_action_step);
DEDARA_REGISTER(kSectionFight, 0x801B1A04, dedara::kSizeToNext, fighter_resume_script);
DEDARA_REGISTER(kSectionFight, 0x801B1A08, dedara::kSizeToNext, fighter_start_script);
DEDARA_REGISTER(kSectionFight, 0x801B1A10, dedara::kSizeToNext, fighter_set_script);

}  // namespace bmk::translated
