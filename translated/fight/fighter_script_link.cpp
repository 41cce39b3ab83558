// After the action step: the next or queued script chained at the animation's chain point,
// the landing recovery, a pending state, and the link an animation command made to another
// object, which leads on to the guard test, the round-end gate or the fighter step.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace control_ram;
using namespace anim_ram;

namespace {

// Indexed by the handler byte times 4, so handler 3 reads its script address at +12.
constexpr uint32_t kLandingScriptRefs = 0x801C4AB4u;  // `landing_script_refs`, a word by handler
constexpr uint32_t kLinkSlotBase = kFightObject - kFightObjectStride;  // link byte n names slot n - 1

// Fields of the `fight_object` record used here.
using fight_ram::kObjDeferredTag;
using fight_ram::kObjSecondDeferredTag;
using fight_ram::kObjRecoveryFlags;
using fight_ram::kObjStatusLevel;
using fight_ram::kObjRefA;
using fight_ram::kObjRefState;
using fight_ram::kObjHoldCondition;
using fight_ram::kObjStruggle;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjDeferredJump;
using fight_ram::kObjTypeParam;
using fight_ram::kObjScreenX;
// ... and of `player_ext` (fp - 512).
using fight_ram::kExtBusy;
using fight_ram::kExtPendingScript;
using fight_ram::kExtLinkValue;
using fight_ram::kExtLinkCountdown;
using fight_ram::kExtWindowLock;
using fight_ram::kExtNextScript;
using fight_ram::kExtWalkLock;
using fight_ram::kExtLinkFlag;

constexpr uint32_t kChainMask = 0xC0u;
// Under the 0xC0 mask this means bit 6 set and bit 7 clear: flags 0x48 are at the chain point,
// 0xC8 are not.
constexpr uint32_t kChainPoint = 0x40u;
constexpr int32_t kLandingHeight = 2049;
constexpr uint32_t kLockFrom = 32u;
constexpr uint32_t kRangeHandler = 18u;
// Compared with a sum of squares, so it is a squared distance: offsets 32 and 31 give 1985 and
// count as near, 32 and 32 give 2048 and do not.
constexpr int32_t kGuardRange = 2048;

bool at_chain_point(const uint8_t* rdram, uint32_t fp) {
    return (rd8(rdram, fp + kObjFlags) & kChainMask) == kChainPoint;
}

}  // namespace

// The tests run in priority order and each path ends in one call to the next step, so a script set
// here keeps the later tests from running in this pass.
void fighter_script_link_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1A24, 0x801B1A26, 0x801B1A2E, 0x801B1A36, 0x801B1A3E, 0x801B1A46, 0x801B1A4E, 0x801B1A56,
                    0x801B1A5E, 0x801B1A66, 0x801B1A6E, 0x801B1A76, 0x801B1A7E, 0x801B1A86);
    // t0 arrives from the caller and is nonzero when a next script is offered. The signed read
    // makes the window lock test a test of its bit 7. t0 is still the script when
    // fighter_set_script runs.
    if (ctx->t0 != 0 && rd8s(rdram, ext_of(u32(ctx->fp)) + kExtWindowLock) < 0 && at_chain_point(rdram, u32(ctx->fp))) {
        wr16(rdram, u32(ctx->fp) + kObjAnimNumber, rd8(rdram, u32(ctx->fp) + kObjSecondDeferredTag));
        DEDARA_CALL(0x801B1A26, 0x801B1A10, fighter_set_script);
        return;
    }
    // From here t0 holds the queued script instead of the caller's value. The tag ties the queue
    // to one animation: if the animation number has changed since, the script stays queued and is
    // not started.
    ctx->t0 = reg(rd32(rdram, u32(ctx->fp) + kObjDeferredJump));
    if (ctx->t0 != 0 && at_chain_point(rdram, u32(ctx->fp)) &&
        rd16(rdram, u32(ctx->fp) + kObjAnimNumber) == rd8(rdram, u32(ctx->fp) + kObjDeferredTag)) {
        wr32(rdram, u32(ctx->fp) + kObjFrameTimer, 0);
        DEDARA_CALL(0x801B1A2E, 0x801B1A10, fighter_set_script);
        return;
    }
    // Landing needs recovery bit 0, a height of 2048 or less and a vertical velocity that is not
    // positive. At height 2049, or while the velocity is above zero, the step goes straight on to
    // the pending state.
    if ((rd16(rdram, u32(ctx->fp) + kObjRecoveryFlags) & 1u) == 0 || rd8(rdram, kFightWord9238) != 0 ||
        rd32s(rdram, u32(ctx->fp) + kObjHeightAboveFloor) >= kLandingHeight || rd32s(rdram, u32(ctx->fp) + kObjVerticalVelocity) > 0) {
        goto pending;
    }
    // Storing 2 drops bit 0, so the landing does not start again on the next pass, and sets bit 1,
    // which sends a linked fighter to the range test further down.
    wr16(rdram, u32(ctx->fp) + kObjRecoveryFlags, 2);
    DEDARA_CALL(0x801B1A36, 0x801B5AA8, attack_entries_clear_owner_self);
    {
        const uint32_t fp = u32(ctx->fp);
        ctx->t0 = reg(rd32(rdram, kLandingScriptRefs + 4u * rd8(rdram, fp + kObjHandler)));
        // Every queued or pending script is dropped with the timers; a deferred jump left here
        // could replace the landing script at the next chain point.
        wr32(rdram, fp + kObjHoldCondition, 0);
        wr32(rdram, ext_of(fp) + kExtPendingScript, 0);
        wr32(rdram, fp + kObjFrameTimer, 0);
        wr32(rdram, fp + kObjDeferredJump, 0);
        wr32(rdram, ext_of(fp) + kExtNextScript, 0);
        wr32(rdram, fp + kObjScript, u32(ctx->t0));
    }
    DEDARA_CALL(0x801B1A3E, 0x801BCA80, anim_script_run);
pending:
    // The byte is both the request and the state number, carried in a2 through
    // fighter_state_restart to fighter_set_state. It is cleared first so that one request gives
    // one restart; state 0 cannot be asked for this way.
    ctx->a2 = rd8(rdram, u32(ctx->fp) + kObjTypeParam);
    if (ctx->a2 != 0) {
        wr8(rdram, u32(ctx->fp) + kObjTypeParam, 0);
        DEDARA_CALL(0x801B1A46, 0x801B20F4, fighter_state_restart);
        return;
    }
    ctx->t0 = rd16(rdram, u32(ctx->fp) + kObjStatusLevel);
    // From 32 up, the link, guard and round-end tests are skipped and the fighter goes directly to
    // its step.
    if (rd8(rdram, kIntroCountdown) >= kLockFrom) {
        DEDARA_CALL(0x801B1A4E, 0x801B2144, fighter_step);
        return;
    }
    {
        const uint32_t fp = u32(ctx->fp);
        // A countdown on the link: from 3 it goes to 2, then 1, and the third pass clears the link
        // word. It has to run before the link byte is read below.
        const uint32_t c = rd8(rdram, fp + kObjRefState);
        if (c == 0 || c == 1) {
            wr32(rdram, fp + kObjRefA, 0);
        } else {
            wr8(rdram, fp + kObjRefState, c - 1u);
        }
        if (rd8(rdram, fp + kObjRefA) == 0) goto round_end;
        // Link 1 gives the first slot. Link 0 would point one record before the table, which is
        // why it has already left for the gate.
        const uint32_t l = kLinkSlotBase + kFightObjectStride * rd8(rdram, fp + kObjRefA);
        ctx->a0 = reg(l);
        const uint32_t ext = ext_of(fp);
        if (rd8(rdram, fp + kObjStruggle) == 0 && (rd16(rdram, fp + kObjRecoveryFlags) & 2u) != 0) goto range;
        // With the walk lock set, a live link enters the guard step at its later address, with the
        // linked object's handler in a3 instead of a side value.
        if (rd8(rdram, ext + kExtLinkFlag) != 0 || (rd8(rdram, ext + kExtLinkValue) != 0 && rd8(rdram, ext + kExtLinkCountdown) != 0)) {
            if (rd8(rdram, ext + kExtWalkLock) != 0) {
                ctx->a3 = rd8(rdram, l + kObjHandler);
                goto guard_entry;
            }
        }
        // Bit 3 overrides bits 1 and 2: flags 0x02 go to the gate, 0x0A go on to the range test.
        const uint32_t f = rd8(rdram, fp + kObjFlags);
        if ((f & 0x08u) == 0 && (f & 0x06u) != 0) goto round_end_flags;
    }
range:
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t l = u32(ctx->a0);
        if (rd8(rdram, l + kObjHandler) == kRangeHandler) {
            const int32_t dx = (rd32s(rdram, l + kObjX) - rd32s(rdram, fp + kObjX)) >> 8;
            const int32_t dy = (rd32s(rdram, fp + kObjZ) - rd32s(rdram, l + kObjZ)) >> 8;
            // The products are formed unsigned so that a large distance wraps instead of
            // overflowing a signed value.
            if (static_cast<int32_t>(static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx) +
                                     static_cast<uint32_t>(dy) * static_cast<uint32_t>(dy)) < kGuardRange) {
                ctx->a3 = -rd8s(rdram, l + kObjFacing);
                goto guard_near;
            }
            // The xor is negative when the screen offset and the facing differ in sign. Offset 40
            // with facing 1 goes to the gate; offset -40 with facing 1 goes on.
            if (((rd32s(rdram, l + kObjScreenX) - rd32s(rdram, fp + kObjScreenX)) ^ rd8s(rdram, l + kObjFacing)) >= 0) {
                goto round_end_side;
            }
        }
        if (rd16(rdram, ext_of(fp) + kExtBusy) != 0) {
            ctx->a3 = rd8(rdram, l + kObjHandler);
            goto guard_entry_late;
        }
        // For the guard step a3 is a signed side value: the screen offset here, the negated facing
        // in the near case.
        ctx->a3 = rd32s(rdram, l + kObjScreenX) - rd32s(rdram, fp + kObjScreenX);
    }
    DEDARA_CALL(0x801B1A56, 0x801B1C78, fighter_guard_step);
    return;
round_end:
    DEDARA_CALL(0x801B1A5E, 0x801B1DB4, fighter_round_end_gate);
    return;
guard_entry:
    DEDARA_CALL(0x801B1A66, 0x801B1C94, fighter_guard_step_entry_801B1C94);
    return;
round_end_flags:
    DEDARA_CALL(0x801B1A6E, 0x801B1DB4, fighter_round_end_gate);
    return;
guard_near:
    DEDARA_CALL(0x801B1A76, 0x801B1C78, fighter_guard_step);
    return;
round_end_side:
    DEDARA_CALL(0x801B1A7E, 0x801B1DB4, fighter_round_end_gate);
    return;
guard_entry_late:
    DEDARA_CALL(0x801B1A86, 0x801B1C94, fighter_guard_step_entry_801B1C94);
}

DEDARA_REGISTER(kSectionFight, 0x801B1A24, dedara::kSizeToNext, fighter_script_link_step);

}  // namespace bmk::translated
