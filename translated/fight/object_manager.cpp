// The fight's per-frame object pass: every occupied slot through its state handler, the
// fighters' post-handler steps, the draw-order sort, the effect list, and the end-of-pass
// counters with the round decision and the round-end countdown. Handlers are entered by
// a jump and come back at one of the pass's entries, so each entry is a function of its
// own that runs the rest of the pass.
#include <cstdio>

#include "fight_kit.h"
#include "translated/hooks/game_hooks.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;

namespace {

constexpr uint32_t kFrameBytes = 8u;
constexpr uint32_t kStageWithCentre = 10;
constexpr uint32_t kClampIntroLimit = 33;
// This is 24576 squared. The clamp halves the offsets before squaring them, so the real reach is
// 49152 from the midpoint. That equals kClampStep times a direction of length 256, so the two
// constants belong together.
constexpr int32_t kClampReachSquared = 0x24000000;
constexpr uint32_t kClampStep = 192;
constexpr uint32_t kDecisionCounterClear = 180;
constexpr uint32_t kRoundEndHoldCountdown = 195;
constexpr uint32_t kHitCountForMessage = 3;
constexpr uint32_t kHitCountCodeBase = 100;
constexpr uint32_t kRoundEndCheckAt = 60;
constexpr uint32_t kDrawVoice = 374;
constexpr uint32_t kBossCharacter = 10;
constexpr uint32_t kPhaseRecordBytes = 8;

// One value for each place where a jump can enter the pass. A new entry needs a value here, a case
// in the switch, a row of call sites and a function that passes its address.
enum class Start { Top, Loop, SortStep, StateDone, FighterPhases, NextSlot, Advance, EffectTest, EffectDone };

// The handler number's word of `object_type_handlers` (sign-extended as a register holds it).
int64_t state_handler(const uint8_t* rdram, uint32_t number) { return reg(rd32(rdram, kObjectTypeHandlers + 4 * number)); }

[[noreturn]] void bad_effect_kind(int64_t entry, int64_t kind) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Effect entry at 0x%08X has kind %u; the effect handler table has %u words (kinds 0-%u)",
                  u32(entry), u32(kind), kEffectKinds, kEffectKinds - 1);
    dedara::fatal_error("effect_entry_test", __LINE__, text);
}

// Step 11.5: a fighter held at its start spot.
void hold_at_start_spot(uint8_t* rdram, uint32_t fighter) {
    // The extension record lies a fixed distance below the fighter, so this holds for the first
    // two slots only. The caller reaches this step only with gp below 2.
    const uint32_t ext = fighter - 2 * kPlayerExtStride;
    if (rd8(rdram, ext + kExtHoldFlag) == 0 || rd8(rdram, ext + kExtHoldSuspend) != 0) return;
    wr32(rdram, fighter + kObjFrame, 0);
    wr32(rdram, fighter + kObjAnimNumber, 0);
    wr32(rdram, fighter + kObjStunCounter, 0);
    // The counter stops at zero instead of wrapping. The hold itself does not depend on it and
    // lasts until the flag is cleared or the suspend byte is set.
    if (rd8(rdram, ext + kExtHoldCounter) != 0) wr8(rdram, ext + kExtHoldCounter, rd8(rdram, ext + kExtHoldCounter) - 1u);
    wr32(rdram, fighter + kObjX, rd32(rdram, ext + kExtHoldX));
    wr32(rdram, fighter + kObjZ, rd32(rdram, ext + kExtHoldY));
    wr32(rdram, fighter + kObjHeight, 0);
    wr32(rdram, fighter + kObjVerticalVelocity, 0);
}

// The decision gate's test: both fighters stand still (animation numbers 0).
bool decision_due(const uint8_t* rdram) {
    return rd16(rdram, slot_address(0) + kObjAnimNumber) == 0 && rd16(rdram, slot_address(1) + kObjAnimNumber) == 0;
}

// The count is a byte that wraps from 255 to 0. The scripts of both fighters are cleared on the
// step that reaches exactly 180, not on the ones after it.
void decision_counter_step(uint8_t* rdram) {
    const uint32_t count = (rd8(rdram, kDecisionCounter) + 1u) & 0xFFu;
    wr8(rdram, kDecisionCounter, count);
    if (count != kDecisionCounterClear) return;
    wr32(rdram, slot_address(0) + kObjScript, 0);
    wr32(rdram, slot_address(1) + kObjScript, 0);
}

void pass_countdowns_step(uint8_t* rdram) {
    for (const uint32_t a : {kPushTurnLockout, kSoundCooldown}) {
        if (rd8(rdram, a) != 0) wr8(rdram, a, rd8(rdram, a) - 1u);
    }
}

// The manager's own frame: 8 bytes with the return address.
void frame_enter(uint8_t* rdram, DedaraContext* ctx) {
    // The return address has to live in game memory. The pass is cut into many C++ calls by its
    // handlers, so no local variable survives from the start of the pass to its end.
    ctx->sp -= kFrameBytes;
    dedara::sw(rdram, ctx->sp + 4, static_cast<uint64_t>(ctx->ra));
}
void frame_leave(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = dedara::lw(rdram, ctx->sp + 4);
    ctx->sp += kFrameBytes;
}

}  // namespace

// The single body behind all the entries. A handler is left by a return and comes back through a
// new call with another start value. Everything that must last between them is in registers: fp
// for the object, gp for the slot number, k1 for the pad word, and the open frame on the game
// stack.
static void object_manager_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801AFC94, 0x801AFC96, 0x801AFCC6, 0x801AFEB4, 0x801AFCCE, 0x801AFCD6, 0x801AFCDE, 0,
        0x801AFD44, 0x801AFCC6, 0x801AFEB4, 0x801AFCCE, 0x801AFCD6, 0x801AFCDE, 0,
        0x801AFD6C, 0x801AFCC6, 0x801AFEB4, 0x801AFCCE, 0x801AFCD6, 0x801AFCDE, 0,
        0x801AFD7C, 0x801AFC9E, 0x801AFCA6, 0x801AFCAE, 0x801AFCB6, 0x801AFCBE, 0x801AFCC6, 0x801AFEB4, 0x801AFCCE,
        0x801AFCD6, 0x801AFCDE, 0,
        0x801AFDD0, 0x801AFCA6, 0x801AFCAE, 0x801AFCB6, 0x801AFCBE, 0x801AFCC6, 0x801AFEB4, 0x801AFCCE, 0x801AFCD6,
        0x801AFCDE, 0,
        0x801AFE60, 0x801AFCC6, 0x801AFEB4, 0x801AFCCE, 0x801AFCD6, 0x801AFCDE, 0,
        0x801AFE6C, 0x801AFCC6, 0x801AFEB4, 0x801AFCCE, 0x801AFCD6, 0x801AFCDE, 0,
        0x801AFE98, 0x801AFEB4, 0x801AFCCE, 0x801AFCD6, 0x801AFCDE, 0,
        0x801AFEBC, 0x801AFEB4, 0x801AFCCE, 0x801AFCD6, 0x801AFCDE, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801AFC96, 0x801AFC9E, 0x801AFCA6, 0x801AFCAE, 0x801AFCB6, 0x801AFCBE,
                           0x801AFCC6, 0x801AFEB4, 0x801AFCCE, 0x801AFCD6, 0x801AFCDE);
    switch (start) {
        case Start::Top: break;
        case Start::Loop: goto slot_loop;
        case Start::SortStep: goto sort_step;
        case Start::StateDone: goto state_done;
        case Start::FighterPhases: goto fighter_phases_start;
        case Start::NextSlot: goto next_slot;
        case Start::Advance: goto advance;
        case Start::EffectTest: goto effect_test;
        case Start::EffectDone: goto effect_done;
    }

    // Pass start.
    if (rd8(rdram, kMoveListFullView) == 0) goto pass_start;
    // Leaves before frame_enter, so there is no frame to give back on this path.
    DEDARA_CALL(0x801AFC96, 0x801AFC8C, empty_return_801AFC8C);
    return;
pass_start:
    frame_enter(rdram, ctx);
    // The timer stands still during the round-end countdown. The locks are released on the step
    // from 1 to 0, so a timer that is already zero does not release them again.
    if (rd16(rdram, kControlTimer) != 0 && rd8(rdram, kRoundEndCountdown) == 0) {
        wr16(rdram, kControlTimer, rd16(rdram, kControlTimer) - 1u);
        if (rd16(rdram, kControlTimer) == 0) {
            wr8(rdram, kControlLock, 0);
            wr8(rdram, kControlLockSecond, 0);
            wr32(rdram, kHoldOwner, 0);
        }
    }
    if (rd8(rdram, kStageByte) == kStageWithCentre) {
        wr32(rdram, kPairMidpoint, static_cast<uint32_t>(static_cast<int32_t>(rd32(rdram, slot_address(0) + kObjX) +
                                                                               rd32(rdram, slot_address(1) + kObjX)) >>
                                                         1));
    }
    // Cleared once per pass. fighter_separation_clamp tests the second byte of this halfword, so a
    // value set during the pass switches the clamp off until the next pass starts.
    wr16(rdram, kClampSwitch, 0);
    // These three registers advance together at the end of each slot. A handler that changes one
    // of them must put it back before it returns to the pass.
    ctx->k1 = reg(kPadBits);
    ctx->fp = reg(kFightObject);
    ctx->gp = 0;

slot_loop:
    // Handler number 0 marks a free slot, which still goes through next_slot so that the count and
    // the sort stay in step.
    if (rd8(rdram, u32(ctx->fp) + kObjHandler) == 0) goto next_slot;
    ctx->a3 = reg(kObjectTypeHandlers);
    ctx->a2 = state_handler(rdram, rd8(rdram, u32(ctx->fp) + kObjHandler));
    hooks::dispatch_fighter_state(rdram, ctx);
    return;

state_done:
    // Objects beyond the two fighters are finished here. Fighters go on to the pad word, the
    // separation clamp and their phases.
    if (u32(ctx->gp) >= 2) goto next_slot;
    wr32(rdram, u32(ctx->k1), rd32(rdram, kSavedPadWord));
    // The clamp is left out while the intro countdown is at 33 or more, unless kClampAlways is
    // set, and for any nonzero lesson kind. Both cases go straight to the phases.
    if ((rd8(rdram, kClampAlways) == 0 && rd8(rdram, kIntroCountdown) >= kClampIntroLimit) ||
        rd8(rdram, kLessonKind) != 0) {
        goto fighter_phases_start;
    }
    // The clamp ends by entering fighter_phases, which runs the rest of the pass, so nothing may
    // follow this call but the return.
    DEDARA_CALL(0x801AFC9E, 0x801AFBB4, fighter_separation_clamp);
    return;

fighter_phases_start:
    ctx->s3 = reg(u32(ctx->gp) * kPhaseRecordBytes);
    ctx->s2 = reg(kFighterPhaseRecords + u32(ctx->gp) * kPhaseRecordBytes);
    ctx->ra = reg(0x801AFCA6u + 8u);  // the phase keeps its return address in game RAM
    DEDARA_CALL_VRAM(0x801AFCA6, c::kFighterStagePhase);
    if (rd8(rdram, kFinishFlag) != 0) goto interact;
    DEDARA_CALL_VRAM(0x801AFCAE, c::kFighterDistanceAdjust);
interact:
    DEDARA_CALL_VRAM(0x801AFCB6, c::kObjectInteractOthers);
    DEDARA_CALL_VRAM(0x801AFCBE, c::kFighterAutoFacePhase);
    // Comes after all the phases, so the held position replaces whatever they did to the fighter.
    hold_at_start_spot(rdram, u32(ctx->fp));

next_slot:
    // The sort runs once, when slot 1 is finished or found empty. Both fighters have then been
    // stepped, and the spawned objects have not yet made their own moves in the draw order.
    if (ctx->gp != 1) goto advance;
sort_step:
    DEDARA_CALL(0x801AFCC6, 0x801C240C, draw_order_player_sort);
advance:
    ctx->fp += kFightObjectStride;
    ctx->k1 += 4;
    ctx->gp += 1;
    if (ctx->gp != kFightObjectCount) goto slot_loop;

    // Effect pass.
    ctx->fp = reg(kEffectList);
    wr32(rdram, kEffectPassWord, 0);
    // From here gp is the end address of the effect list and no longer a slot number, and fp walks
    // the effect entries. An effect handler has to keep both.
    ctx->gp = reg(kEffectListEnd);
    ctx->k0 = rd8(rdram, u32(ctx->fp));
effect_test:
    if (ctx->k0 == 0) goto effect_done;
    // The unsigned comparison also catches negative values. It must stay in front of the table
    // read, which would otherwise fetch a handler from beyond the last word.
    if (static_cast<uint64_t>(ctx->k0) >= kEffectKinds) bad_effect_kind(ctx->fp, ctx->k0);
    ctx->a0 = ctx->k0 * 4;
    ctx->s4 = reg(kEffectHandlerTable + u32(ctx->a0));
    DEDARA_CALL_INDIRECT(0x801AFEB4, reg(rd32(rdram, u32(ctx->s4))));
    return;
effect_done:
    ctx->fp += kEffectEntrySize;
    // The end is found by equality, so the list must be a whole number of entries long.
    if (ctx->fp == ctx->gp) goto pass_end;
    ctx->k0 = rd8(rdram, u32(ctx->fp));
    goto effect_test;

pass_end:
    wr32(rdram, kPairSideSwapped, 0);
    // A running clock or a round that has already ended skips the decision and its counter. With
    // the clock at zero, moving fighters only advance the counter, while a nonzero special state
    // stops both once they stand still.
    if (rd32(rdram, kFightClock) != 0 || rd8(rdram, kRoundEndByte) != 0) goto countdowns;
    if (!decision_due(rdram)) goto decision_counter;
    if (rd32(rdram, kSpecialStateWord) != 0) goto countdowns;
    wr32(rdram, kIntroCountdown, 0);
    DEDARA_CALL(0x801AFCCE, 0x801B0058, round_decide_by_health);
decision_counter:
    decision_counter_step(rdram);
countdowns:
    pass_countdowns_step(rdram);
    if (rd8(rdram, kRoundEndByte) == 0) {
        frame_leave(rdram, ctx);
        return;
    }

    // Round end: the hold, then the countdown.
    if (rd8(rdram, kSpecialStateWord) == 0 || rd16(rdram, kRoundEndHold) == 0) goto round_end_countdown;
    wr16(rdram, kRoundEndHold, rd16(rdram, kRoundEndHold) - 1u);
    // Each pass of the hold sets the countdown to 195 and the step below takes it to 194. With a
    // hold of 3 it reads 194 for three passes and starts to fall on the fourth.
    wr8(rdram, kRoundEndCountdown, kRoundEndHoldCountdown);
    if (rd16(rdram, kRoundEndHold) != 0) goto round_end_countdown;
    // A round-end byte of 1 selects slot 0 and a byte of 2 selects slot 1. Fewer than 3 in that
    // fighter's move byte skips the call below.
    if (rd8(rdram, slot_address((rd8(rdram, kRoundEndByte) ^ 1u) & 1u) + kObjMoveByte) < kHitCountForMessage) {
        goto round_end_countdown;
    }
    {
        // w is the fighter not named by the round-end byte; the call is for the other one.
        const uint32_t w = (rd8(rdram, kRoundEndByte) ^ 1u) & 1u;
        // The slot loop is over by now, so gp and fp are free to carry the other fighter. A move
        // byte of 5 is passed on as 105.
        ctx->gp = 1 - w;
        ctx->fp = reg(slot_address(1 - w));
        ctx->a2 = kFightObjectStride * (1 - w);
        ctx->a3 = rd8(rdram, slot_address(w) + kObjMoveByte) + kHitCountCodeBase;
        ctx->t2 = reg(slot_address(w));
    }
    DEDARA_CALL_VRAM(0x801AFCD6, c::kFunc801B12C4);
round_end_countdown:
    wr8(rdram, kRoundEndCountdown, rd8(rdram, kRoundEndCountdown) - 1u);
    // The check is reached twice in one countdown, at 60 and at 0. On all other values the pass
    // ends normally.
    if (rd8(rdram, kRoundEndCountdown) != 0 && rd8(rdram, kRoundEndCountdown) != kRoundEndCheckAt) {
        frame_leave(rdram, ctx);
        return;
    }
    DEDARA_CALL_VRAM(0x801AFCDE, c::kRoundEndCheck);
}

void object_manager(uint8_t* rdram, DedaraContext* ctx) { object_manager_from(rdram, ctx, 0x801AFC94, Start::Top); }
void object_manager_loop(uint8_t* rdram, DedaraContext* ctx) { object_manager_from(rdram, ctx, 0x801AFD44, Start::Loop); }
void object_manager_sort_step(uint8_t* rdram, DedaraContext* ctx) {
    object_manager_from(rdram, ctx, 0x801AFD6C, Start::SortStep);
}
// The usual way back from a state handler. It works for every slot, because the body itself
// separates fighters from spawned objects.
void object_state_done(uint8_t* rdram, DedaraContext* ctx) {
    object_manager_from(rdram, ctx, 0x801AFD7C, Start::StateDone);
}
void fighter_phases(uint8_t* rdram, DedaraContext* ctx) {
    object_manager_from(rdram, ctx, 0x801AFDD0, Start::FighterPhases);
}
// The way back for handlers that must skip the fighter phases. object_emitter_step uses it on all
// of its paths.
void object_manager_next_slot(uint8_t* rdram, DedaraContext* ctx) {
    object_manager_from(rdram, ctx, 0x801AFE60, Start::NextSlot);
}
void object_manager_advance(uint8_t* rdram, DedaraContext* ctx) {
    object_manager_from(rdram, ctx, 0x801AFE6C, Start::Advance);
}
void effect_entry_test(uint8_t* rdram, DedaraContext* ctx) {
    object_manager_from(rdram, ctx, 0x801AFE98, Start::EffectTest);
}
void effect_handler_done(uint8_t* rdram, DedaraContext* ctx) {
    object_manager_from(rdram, ctx, 0x801AFEBC, Start::EffectDone);
}

void fighter_separation_clamp(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AFBB4, 0x801AFBB6);
    if (rd8(rdram, kClampSwitch + 1) != 0) goto phases;
    {
        const uint32_t fighter = u32(ctx->fp);
        // Halving keeps the sum of squares inside 31 bits for offsets up to 65535: 2 * 32767 *
        // 32767 is 2147352578.
        const uint32_t dx = static_cast<uint32_t>(static_cast<int32_t>(rd32(rdram, fighter + kObjX) - rd32(rdram, kPairMidpoint)) >> 1);
        const uint32_t dz = static_cast<uint32_t>(static_cast<int32_t>(rd32(rdram, fighter + kObjZ) - rd32(rdram, kPairMidpoint + 8)) >> 1);
        if (static_cast<int32_t>(dx * dx + dz * dz) < kClampReachSquared) goto phases;
        uint32_t ux = rd32(rdram, kPairDirection);
        uint32_t uz = rd32(rdram, kPairDirection + 4);
        // The direction points from slot 0 toward slot 1, so slot 0 takes the negated one. Without
        // this both fighters would be put on the same side of the midpoint.
        if (ctx->gp == 0) {
            ux = 0u - ux;
            uz = 0u - uz;
        }
        wr32(rdram, fighter + kObjX, rd32(rdram, kPairMidpoint) + kClampStep * ux);
        wr32(rdram, fighter + kObjZ, rd32(rdram, kPairMidpoint + 8) + kClampStep * uz);
        wr8(rdram, kClampCount, rd8(rdram, kClampCount) + 1u);
    }
phases:
    DEDARA_CALL(0x801AFBB6, 0x801AFDD0, fighter_phases);
}

void empty_return_801AFC8C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AFC8C);
    (void)rdram;
    (void)ctx;
}

// Picks the loser, stores 1 for a decided round or 2 for a draw, and passes the loser's slot on in
// gp and fp. On a draw these still name slot 1.
void round_decide_by_health(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0058, 0x801B005A, 0x801B0062, 0x801B006A, 0x801B0072);
    ctx->sp -= kFrameBytes;
    {
        // The fighter that loses the round: 0 = player 1, 1 = player 2.
        uint32_t loser = 1;
        uint32_t result = 1;
        const bool p1_cpu = rd8(rdram, kFightPlayerInfo + 3) != 0;
        const bool p2_cpu = rd8(rdram, kFightPlayerInfo + 7) != 0;
        const bool boss = rd8(rdram, kFightPlayerInfo + 0) == kBossCharacter || rd8(rdram, kFightPlayerInfo + 4) == kBossCharacter;
        // With the boss character in the fight, the computer's side wins whatever the health is.
        // If neither side is played by the computer, the health comparison below applies.
        if (boss && p1_cpu) {
            loser = 1;
        } else if (boss && p2_cpu) {
            loser = 0;
        } else {
            uint32_t score[2];
            for (uint32_t p = 0; p < 2; ++p) {
                score[p] = rd16(rdram, slot_address(p) + kObjHealth);
                // A zero in this byte means a full bar is still in reserve. A fighter with 10 left
                // and a reserve scores kFullHealth + 10 and beats one with a full last bar.
                if (rd8(rdram, slot_address(p) + kObjLastBar) == 0) score[p] += kFullHealth;
            }
            if (score[0] < score[1]) {
                loser = 0;
            } else if (score[0] == score[1]) {
                // On equal scores the computer's side wins. Between two human players it is a draw
                // only when the bar is full; otherwise the starting values stand, with slot 1 as
                // the loser.
                if (p1_cpu) {
                    loser = 1;
                } else if (p2_cpu) {
                    loser = 0;
                } else if (rd16(rdram, slot_address(1) + kObjHealth) == kFullHealth) {
                    result = 2;
                }
            }
        }
        wr8(rdram, kDecisionResult, result);
        ctx->gp = loser;
        ctx->fp = reg(slot_address(loser));
        // Kept across the empty calls in the routine's frame.
        dedara::sw(rdram, ctx->sp, loser);
    }
    DEDARA_CALL_VRAM(0x801B005A, c::kEmptyReturn801BAC70);
    DEDARA_CALL_VRAM(0x801B0062, c::kEmptyReturn801BAC70);
    DEDARA_CALL_VRAM(0x801B006A, c::kEmptyReturn801BB918);
    // Only gp was saved, so fp is worked out from it again. The two must name the same fighter for
    // the voice request.
    ctx->gp = dedara::lw(rdram, ctx->sp);
    ctx->fp = reg(slot_address(u32(ctx->gp)));
    ctx->a0 = kDrawVoice;
    DEDARA_CALL_VRAM(0x801B0072, c::kFightVoiceRequest);
    ctx->sp += kFrameBytes;
}

// Nine of these addresses lead into the one shared body. Each must match the address its wrapper
// passes as own, since that address selects the row of call sites.
DEDARA_REGISTER(kSectionFight, 0x801AFBB4, dedara::kSizeToNext, fighter_separation_clamp);
DEDARA_REGISTER(kSectionFight, 0x801AFC8C, dedara::kSizeToNext, empty_return_801AFC8C);
DEDARA_REGISTER(kSectionFight, 0x801AFC94, dedara::kSizeToNext, object_manager);
DEDARA_REGISTER(kSectionFight, 0x801AFD44, dedara::kSizeToNext, object_manager_loop);
DEDARA_REGISTER(kSectionFight, 0x801AFD6C, dedara::kSizeToNext, object_manager_sort_step);
DEDARA_REGISTER(kSectionFight, 0x801AFD7C, dedara::kSizeToNext, object_state_done);
DEDARA_REGISTER(kSectionFight, 0x801AFDD0, dedara::kSizeToNext, fighter_phases);
DEDARA_REGISTER(kSectionFight, 0x801AFE60, dedara::kSizeToNext, object_manager_next_slot);
DEDARA_REGISTER(kSectionFight, 0x801AFE6C, dedara::kSizeToNext, object_manager_advance);
DEDARA_REGISTER(kSectionFight, 0x801AFE98, dedara::kSizeToNext, effect_entry_test);
DEDARA_REGISTER(kSectionFight, 0x801AFEBC, dedara::kSizeToNext, effect_handler_done);
DEDARA_REGISTER(kSectionFight, 0x801B0058, dedara::kSizeToNext, round_decide_by_health);

}  // namespace bmk::translated
