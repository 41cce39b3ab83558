// After the hold step: the release of a held fighter with its count report, the pending
// handler change, the zero-health test and reaction, the count report with the damage
// percentage and the fight's maxima, and the vertical step that picks the floor under the
// fighter before the action step.
#include "fight_kit.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace control_ram;
namespace cc = control_callee;
namespace fc = fight_callee;

namespace {

// Counts 0 to 2 are dropped without a report, and the fighter's stun value then stays as it was.
constexpr uint32_t kReportFrom = 3u;             // an opponent count reported on release
constexpr uint32_t kRecoveryHeld = 600u;
constexpr uint32_t kRecoveryReaction = 340u;
constexpr uint32_t kReleaseReaction = 46u;
constexpr uint32_t kHandlerChangeState = 74u;
constexpr uint32_t kZeroHealthBlock = 0x14u;
constexpr uint32_t kZeroHealthTimer165 = 224u;
constexpr uint32_t kZeroHealthTimer164 = 128u;
constexpr uint32_t kReportTimer = 160u;
constexpr uint32_t kReportHalfA = 1280u;
constexpr uint32_t kReportHalfB = 2048u;
// A count of 100 or more carries this mark on top of the real count.
constexpr int32_t kRoundEndMark = 100;
constexpr int32_t kFullBar = 0x7800;
constexpr uint32_t kPercentCap = 99u;
constexpr uint32_t kLessonResultValue = 4u;
constexpr uint32_t kLessonNumberChecked = 4u;
constexpr uint32_t kCountingCountdown = 4u;
constexpr uint32_t kSinkStep = 256u;
constexpr uint32_t kStageWithFloor = 5u;
constexpr int32_t kNoFloor = -16777216;          // 0xFF000000: no floor in reach
// Field offsets of the `fight_object` record used here.
using fight_ram::kObjStateByte;
using fight_ram::kObjFlags;
using fight_ram::kObjMoveByte;
using fight_ram::kObjLastBar;
using fight_ram::kObjStruggle;
using fight_ram::kObjStunValue;
using fight_ram::kObjFighterFlags;
using fight_ram::kObjAttackImmunity;
using fight_ram::kObjPushGateCountdown;
using fight_ram::kObjStatusKind;
using fight_ram::kObjSavedHandler;
using fight_ram::kObjMoveGate;
using fight_ram::kObjKnockoutVoiceDue;
using fight_ram::kObjMaxCount;
using fight_ram::kObjComboFlags;
using fight_ram::kObjReleaseFlags;
// ... and of the `player_ext` record.
using fight_ram::kExtComboOpenerCopy;
using fight_ram::kExtCountingCountdown;
using fight_ram::kExtReachEntry;
using fight_ram::kExtLockState;
using fight_ram::kExtLaunched;
using fight_ram::kExtHealthReference;
// Columns of the count report (the records of the two players interleave by 2 bytes).
constexpr uint32_t kReportCount = 1u;
// Halfword columns are four bytes apart so that both players' values fit side by side. The two
// single bytes at +20 and +21 fill one player's share of the last column.
constexpr uint32_t kReportA = 4u;
constexpr uint32_t kReportB = 8u;
constexpr uint32_t kReportPercent = 16u;
constexpr uint32_t kReportByteA = 20u;
constexpr uint32_t kReportByteB = 21u;

// Finds the opponent from the fighter's index; the function below does the same from the record
// address.
uint32_t opponent_of_slot(int64_t gp) { return slot_address(1) - kFightObjectStride * u32(gp); }
uint32_t other_fighter(uint32_t fp) { return fp == slot_address(0) ? slot_address(1) : slot_address(0); }
// The maxima words of the counting fighter `t2`: player 1's first.
uint32_t player_word(uint32_t table, uint32_t t2) { return table + (t2 == slot_address(0) ? 0u : 4u); }

}  // namespace

// --- Release --------------------------------------------------------------------------------------

void fighter_release_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B11F0, 0x801B11F0, 0x801B11F8, 0x801B120C, 0x801B1238, 0x801B1288, 0x801B1298, 0x801B12A4,
                    0x801B12AC);
    // The release itself runs only with a2 non-zero and a0 zero. The other cases go straight on to
    // the zero-health test.
    if (ctx->a2 == 0) {
        DEDARA_CALL(0x801B11F0, 0x801B14A0, fighter_zero_health_test);
        return;
    }
    if (ctx->a0 != 0) {
        DEDARA_CALL(0x801B11F8, 0x801B14A0, fighter_zero_health_test);
        return;
    }
    // The frame of the release.
    if (rd8(rdram, ext_of(u32(ctx->fp)) + kExtLaunched) != 0) {
        DEDARA_CALL(0x801B120C, 0x801B12AC, fighter_release_reaction);
        return;
    }
    ctx->t2 = reg(other_fighter(u32(ctx->fp)));
    // The count is the opponent's move byte. It has to be read here, because the clearing below
    // sets that byte to 0.
    ctx->a3 = rd8(rdram, u32(ctx->t2) + kObjMoveByte);
    if (u32(ctx->a3) < kReportFrom) goto reported;
    ctx->ra = reg(0x801B1240u);
    DEDARA_CALL(0x801B1238, 0x801B12C4, func_801B12C4);
    // With the stun value at 0 the fighter takes the recovering path below, unless the opponent is
    // the hold owner, which raises it to 600 again.
    wr16(rdram, u32(ctx->fp) + kObjStunValue, 0);
reported:
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t o = opponent_of_slot(ctx->gp);
        ctx->a0 = reg(o);
        if (rd32(rdram, kHoldOwner) == o) wr16(rdram, fp + kObjStunValue, kRecoveryHeld);
        // Ends the hold on both sides: lock state and reach entry of the fighter, then move byte,
        // state byte, move gate and combo opener copy of the opponent.
        wr8(rdram, ext_of(fp) + kExtLockState, 0);
        wr8(rdram, ext_of(fp) + kExtReachEntry, 0);
        wr8(rdram, o + kObjMoveByte, 0);
        wr8(rdram, o + kObjStateByte, 0);
        wr16(rdram, o + kObjMoveGate, 0);
        wr16(rdram, ext_of(o) + kExtComboOpenerCopy, 0);
        if (rd16(rdram, fp + kObjHealth) == 0) {
            // Without health a3 is the value for the fight byte, not a handler; the step called
            // below loads the saved handler itself.
            ctx->a3 = 1;
            goto no_health;
        }
        // The second entry of the handler step expects the saved handler in a3, so it is loaded
        // before the branches.
        ctx->a3 = rd8(rdram, fp + kObjSavedHandler);
        // A stun value under 340 means no release reaction. From 340 on the reaction starts,
        // except for a struggling fighter, which takes the handler step as well.
        if (rd16(rdram, fp + kObjStunValue) < kRecoveryReaction) goto recovering;
        if (rd8(rdram, fp + kObjStruggle) == 0) goto reaction;
    }
    DEDARA_CALL(0x801B12A4, 0x801B1490, fighter_pending_handler_step_entry_801B1490);
    return;
no_health:
    DEDARA_CALL(0x801B1288, 0x801B1484, fighter_pending_handler_step);
    return;
recovering:
    DEDARA_CALL(0x801B1298, 0x801B1490, fighter_pending_handler_step_entry_801B1490);
    return;
reaction:
    DEDARA_CALL(0x801B12AC, 0x801B12AC, fighter_release_reaction);
}

void fighter_release_reaction(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B12AC, 0x801B12AC, 0x801B12B4, 0x801B12BC);
    ctx->ra = reg(0x801B12B4u);
    DEDARA_CALL_VRAM(0x801B12AC, cc::kPickReaction39Or40);
    // Set between the two calls, so nothing the first one leaves in a2 can replace reaction 46.
    ctx->a2 = kReleaseReaction;
    ctx->ra = reg(0x801B12BCu);
    DEDARA_CALL_VRAM(0x801B12B4, fc::kFighterStartReactionEntry801BC920);
    // This path goes on at the vertical step, so neither the pending handler change nor the
    // zero-health test runs.
    DEDARA_CALL(0x801B12BC, 0x801B1560, fighter_vertical_step);
}

// --- Count report ---------------------------------------------------------------------------------

void func_801B12C4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B12C4, 0x801B12FC);
    {
        // gp 0 writes the record at +2 and gp 1 the one at +0, so the report about a fighter lands
        // in the other player's record.
        const uint32_t record = kHitMessage + 2u - 2u * u32(ctx->gp);
        wr16(rdram, u32(ctx->fp) + kObjStatusKind, 0);
        wr8(rdram, record, kReportTimer);
        wr16(rdram, record + kReportA, kReportHalfA);
        wr16(rdram, record + kReportB, kReportHalfB);
        // The count is stored as it came in, before the percentage step takes off the mark of 100.
        wr8(rdram, record + kReportCount, u32(ctx->a3));
        ctx->sp -= 8;
        // ra is replaced for the inner call, so the caller's value waits on the stack until the
        // end.
        dedara::sw(rdram, ctx->sp, static_cast<uint64_t>(ctx->ra));
        ctx->ra = reg(0x801B1304u);
    }
    DEDARA_CALL(0x801B12FC, 0x801B1344, damage_percent_update);
    {
        const uint32_t record = kHitMessage + 2u - 2u * u32(ctx->gp);
        const uint32_t t2 = u32(ctx->t2);
        // The percentage comes back in t4 and must be stored before t4 is reused for the release
        // flags.
        wr16(rdram, record + kReportPercent, u32(ctx->t4));
        wr8(rdram, record + kReportByteA, rd8(rdram, t2 + kObjComboFlags));
        ctx->t4 = rd8(rdram, t2 + kObjReleaseFlags);
        wr8(rdram, record + kReportByteB, u32(ctx->t4));
        ctx->a0 = reg(record);
        ctx->ra = dedara::lw(rdram, ctx->sp);
        ctx->sp += 8;
    }
}

// The three places where the percentage step can be entered. The last two expect the 16-byte frame
// to be on the stack already, because Restore pops it in every case.
enum class PercentStart { Top, Percentage, Restore };

static void damage_percent_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, PercentStart start) {
    DEDARA_PROLOGUE(own);
    switch (start) {
        case PercentStart::Top: break;
        case PercentStart::Percentage: goto percentage;
        case PercentStart::Restore: goto restore;
    }
    ctx->sp -= 16;
    dedara::sw(rdram, ctx->sp + 8, static_cast<uint64_t>(ctx->t6));
    dedara::sw(rdram, ctx->sp + 0, static_cast<uint64_t>(ctx->ra));
    dedara::sw(rdram, ctx->sp + 4, static_cast<uint64_t>(ctx->a3));
    dedara::sw(rdram, ctx->sp + 12, static_cast<uint64_t>(ctx->t7));
    // Lesson 4 is marked as done by any count that gets here, unless the demo is running.
    if (rd8(rdram, kLessonKind) != 0 && rd8(rdram, kLessonDemo) == 0 && rd8(rdram, kLessonNumber) == kLessonNumberChecked) {
        wr8(rdram, kLessonResult, kLessonResultValue);
    }
    {
        const uint32_t t2 = u32(ctx->t2);
        wr8(rdram, ext_of(t2) + kExtCountingCountdown, kCountingCountdown);
        int32_t count = static_cast<int32_t>(u32(ctx->a3));
        // The mark is taken off once: 103 is recorded as 3.
        if (count >= kRoundEndMark) count -= kRoundEndMark;
        ctx->a3 = count;
        // An equal count is written again. The player's word follows the fighter's byte and is not
        // compared on its own.
        if (count >= static_cast<int32_t>(rd8(rdram, t2 + kObjMaxCount))) {
            wr8(rdram, t2 + kObjMaxCount, static_cast<uint32_t>(count));
            wr32(rdram, player_word(kMaxCountByPlayer, t2), static_cast<uint32_t>(count));
        }
    }
percentage:
    {
        const uint32_t fp = u32(ctx->fp);
        // The health lost by the fighter since its reference value; the record it may set belongs
        // to the counting fighter in t2.
        const int32_t diff = static_cast<int32_t>(rd16(rdram, ext_of(fp) + kExtHealthReference)) -
                             static_cast<int32_t>(rd16(rdram, fp + kObjHealth));
        uint32_t percent = 0;
        // A loss of 7680 gives 7680 * 100 / 30720 = 25. A full bar or more gives 99, and health
        // above the reference gives 0, so the result stays within two digits.
        if (diff >= kFullBar) {
            percent = kPercentCap;
        } else if (diff >= 0) {
            percent = static_cast<uint32_t>(diff) * 100u / static_cast<uint32_t>(kFullBar);
        }
        ctx->t4 = percent;
        const uint32_t best = player_word(kMaxDamagePercentByPlayer, u32(ctx->t2));
        // Unlike the count, the percentage must be strictly greater to replace the maximum.
        if (static_cast<int32_t>(percent) > rd32s(rdram, best)) wr32(rdram, best, percent);
    }
restore:
    // a3 returns with its mark still on. t4 is not among the saved registers, because it carries
    // the percentage out.
    ctx->ra = dedara::lw(rdram, ctx->sp + 0);
    ctx->a3 = dedara::lw(rdram, ctx->sp + 4);
    ctx->t6 = dedara::lw(rdram, ctx->sp + 8);
    ctx->t7 = dedara::lw(rdram, ctx->sp + 12);
    ctx->sp += 16;
}

void damage_percent_update(uint8_t* rdram, DedaraContext* ctx) {
    damage_percent_from(rdram, ctx, 0x801B1344, PercentStart::Top);
}
void damage_percent_update_entry_801B13D8(uint8_t* rdram, DedaraContext* ctx) {
    damage_percent_from(rdram, ctx, 0x801B13D8, PercentStart::Percentage);
}
void damage_percent_update_entry_801B1464(uint8_t* rdram, DedaraContext* ctx) {
    damage_percent_from(rdram, ctx, 0x801B1464, PercentStart::Restore);
}

// --- Handler change and zero health -------------------------------------------------------------

void fighter_pending_handler_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1484, 0x801B1490);
    // The move step reads this byte: a non-zero value makes it drop a pending move.
    wr8(rdram, kFightByte9F70, u32(ctx->a3));
    ctx->a3 = rd8(rdram, u32(ctx->fp) + kObjSavedHandler);
    DEDARA_CALL(0x801B1490, 0x801B1490, fighter_pending_handler_step_entry_801B1490);
}

void fighter_pending_handler_step_entry_801B1490(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1490, 0x801B1490, 0x801B1498, 0x801B14A0);
    // No saved handler means no change, and the chain goes on with the zero-health test.
    if (ctx->a3 == 0) {
        DEDARA_CALL(0x801B1490, 0x801B14A0, fighter_zero_health_test);
        return;
    }
    // The restart leaves this chain when a state handler's landing pad is active.
    ctx->a2 = kHandlerChangeState;
    ctx->ra = reg(0x801B14A0u);
    DEDARA_CALL_VRAM(0x801B1498, cc::kFighterRestartWithType);
    DEDARA_CALL(0x801B14A0, 0x801B14A0, fighter_zero_health_test);
}

void fighter_zero_health_test(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B14A0, 0x801B14A8, 0x801B14B8, 0x801B14C4, 0x801B14CC);
    // The reaction needs all three conditions: the round has not ended, neither flag bit 0x04 nor
    // 0x10 is set, and health is 0. In the other cases the chain continues at the vertical step.
    if (rd8(rdram, kRoundEndByte) != 0) {
        DEDARA_CALL(0x801B14A8, 0x801B1560, fighter_vertical_step);
        return;
    }
    if ((rd8(rdram, u32(ctx->fp) + kObjFlags) & kZeroHealthBlock) != 0) {
        DEDARA_CALL(0x801B14B8, 0x801B1560, fighter_vertical_step);
        return;
    }
    if (rd16(rdram, u32(ctx->fp) + kObjHealth) != 0) {
        DEDARA_CALL(0x801B14C4, 0x801B1560, fighter_vertical_step);
        return;
    }
    DEDARA_CALL(0x801B14CC, 0x801B14DC, fighter_zero_health_reaction);
}

void fighter_zero_health_reaction(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B14DC, 0x801B1508, 0x801B1558, 0x801B1560);
    {
        const uint32_t fp = u32(ctx->fp);
        // Health is tested again because this function is registered under its own address and can
        // be entered without the test above.
        if (rd16(rdram, fp + kObjHealth) == 0 && rd8(rdram, fp + kObjLastBar) != 0) {
            wr8(rdram, kControlLockSecond, 1);
            // A special state skips the timers and the reaction, but the control lock has already
            // been set by then.
            if (rd8(rdram, kSpecialStateWord) != 0) goto skipped;
            if (rd16(rdram, kSpecialStateValue) == 0) wr8(rdram, fp + kObjKnockoutVoiceDue, 1);
        }
        // The push test of the fighters reads this countdown, and its height limits are lifted on
        // odd values.
        wr8(rdram, fp + kObjPushGateCountdown, kZeroHealthTimer165);
        wr8(rdram, fp + kObjAttackImmunity, kZeroHealthTimer164);
        // Requests 0x80 for fighter 0 and 0x81 for fighter 1.
        wr8(rdram, kDrawOrderRequest, 0x80u + u32(ctx->gp));
        // The reaction depends on the handler the fighter is in, through a table with one byte per
        // handler.
        ctx->a2 = rd8(rdram, kZeroHealthReactionTable + rd8(rdram, fp + kObjHandler));
        ctx->ra = reg(0x801B1560u);
    }
    DEDARA_CALL_VRAM(0x801B1558, fc::kFighterStartReactionEntry801BC920);
    DEDARA_CALL(0x801B1560, 0x801B1560, fighter_vertical_step);
    return;
skipped:
    DEDARA_CALL(0x801B1508, 0x801B1560, fighter_vertical_step);
}

// --- Vertical step ------------------------------------------------------------------------------

void fighter_vertical_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1560, 0x801B1560, 0x801B15BC, 0x801B15EC, 0x801B15F4, 0x801B15FC);
    ctx->ra = reg(0x801B1568u);
    DEDARA_CALL_VRAM(0x801B1560, cc::kObjectApplyGravity);
    // Only the fighter in the finish slot sinks, and only while the finish flag is set; otherwise
    // the stage's floor is used.
    if (rd8(rdram, kFinishFlag) == 0 || static_cast<int64_t>(rd8(rdram, kFinishSlot)) != ctx->gp) goto stage_floor;
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t n = rd8(rdram, kSinkCountdown);
        if (n == 0) {
            wr8(rdram, fp + kObjFighterFlags, rd8(rdram, fp + kObjFighterFlags) | 0x02u);
            // At count 0 the floor is gone, except in arena variant 5, where the fighter still
            // lands on the stage.
            if (rd8(rdram, kArenaVariant) == kStageWithFloor) goto stage_floor;
            ctx->a2 = kNoFloor;
            goto bottomless;
        }
        // The count stops at 1: a count that reaches 0 is never written back.
        const uint32_t left = n - 1;
        wr32(rdram, fp + kObjZ, rd32(rdram, fp + kObjZ) - kSinkStep);
        if (left != 0) wr8(rdram, kSinkCountdown, left);
        // The floor drops by 512 per frame: count 128 leaves 127 and puts it 4096 below a0, count
        // 127 puts it at 4608. At count 1 it is 69120 below and stays there, while z keeps moving
        // by 256 on each pass.
        ctx->a2 = reg(u32(ctx->a0) - ((left ^ 0x7Fu) * 512u + 4096u));
    }
    DEDARA_CALL_VRAM(0x801B15EC, cc::kFighterActionStep);
    return;
bottomless:
    DEDARA_CALL_VRAM(0x801B15BC, cc::kFighterActionStep);
    return;
stage_floor:
    ctx->ra = reg(0x801B15FCu);
    // This call has to come before the action step, which on this path gets no floor value from
    // the code here.
    DEDARA_CALL_VRAM(0x801B15F4, cc::kStageObjectEffect);
    DEDARA_CALL_VRAM(0x801B15FC, cc::kFighterActionStep);
}

// Each stage of the chain is registered by its own address, including those that the stage before
// it calls directly.
DEDARA_REGISTER(kSectionFight, 0x801B11F0, dedara::kSizeToNext, fighter_release_step);
DEDARA_REGISTER(kSectionFight, 0x801B12AC, dedara::kSizeToNext, fighter_release_reaction);
DEDARA_REGISTER(kSectionFight, 0x801B12C4, dedara::kSizeToNext, func_801B12C4);
DEDARA_REGISTER(kSectionFight, 0x801B1344, dedara::kSizeToNext, damage_percent_update);
DEDARA_REGISTER(kSectionFight, 0x801B13D8, dedara::kSizeToNext, damage_percent_update_entry_801B13D8);
DEDARA_REGISTER(kSectionFight, 0x801B1464, dedara::kSizeToNext, damage_percent_update_entry_801B1464);
DEDARA_REGISTER(kSectionFight, 0x801B1484, dedara::kSizeToNext, fighter_pending_handler_step);
DEDARA_REGISTER(kSectionFight, 0x801B1490, dedara::kSizeToNext, fighter_pending_handler_step_entry_801B1490);
DEDARA_REGISTER(kSectionFight, 0x801B14A0, dedara::kSizeToNext, fighter_zero_health_test);
DEDARA_REGISTER(kSectionFight, 0x801B14DC, dedara::kSizeToNext, fighter_zero_health_reaction);
DEDARA_REGISTER(kSectionFight, 0x801B1560, dedara::kSizeToNext, fighter_vertical_step);

}  // namespace bmk::translated
