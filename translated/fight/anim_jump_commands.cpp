// Animation-script commands that move the script cursor: replays while a flag holds or a
// button is pressed again, the end of a move, the deferred jumps that fighter control takes
// later, jumps on health, on the opponent, on the distance and on the hold owner, a
// one-level call and return, the jump to the type's script, and the mark register s6.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/fight/move_match.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
using collision_ram::kFlaggedJumpBlock;
using move_ram::kHandlerWidthTable;

namespace {

using fight_ram::kObjDeferredTag;        // animation number the first deferred jump was armed for
using fight_ram::kObjSecondDeferredTag;
using fight_ram::kObjFlags;
using fight_ram::kObjOwner;  // byte: for handler 18, the fighter it belongs to
using fight_ram::kObjProjectileSteered;  // byte
using fight_ram::kObjMoveByte;
using fight_ram::kObjLastBar;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjRepeatFlag;
using fight_ram::kObjDeferredJump;      // word
using fight_ram::kObjKnockoutVoiceDue;
using fight_ram::kExtLowJumpEnable;
using fight_ram::kExtReturnCursor;  // word
using fight_ram::kExtWindowLock;  // signed
using fight_ram::kExtNextScript;  // word
constexpr uint32_t kOwnedObject = 18u;
constexpr uint32_t kTakeNowMask = 0xC0u;         // flag bits: 0x40 alone takes a deferred jump at once
constexpr uint32_t kTakeNow = 0x40u;
constexpr uint32_t kFlaggedBit = 0x10u;
constexpr int32_t kLowHeight = 1536;
constexpr uint32_t kReplayBack = 6u;             // three pairs before the command

uint32_t other_fighter(uint32_t o) { return o == slot_address(0) ? slot_address(1) : slot_address(0); }
uint32_t opponent_of_slot(uint32_t gp) { return slot_address(1) - kFightObjectStride * gp; }

// A jump on `taken`, for a command of `head` bytes: a1 to the word's target, else behind
// the word with a0 = the duration byte there. True when taken.
bool jump_or_go_on(const uint8_t* rdram, DedaraContext* ctx, uint32_t head, bool taken) {
    const AnimCommandWord w = anim_command_word(u32(ctx->a1), head);
    if (taken) {
        ctx->a1 = reg(rd32(rdram, w.word));
        return true;
    }
    ctx->a1 = reg(w.next);
    ctx->a0 = rd8(rdram, w.next);
    return false;
}

}  // namespace

// --- Replays, the end of a move and the mark register ---------------------------------------

// A 2-byte command: while +166 is set the pair before it plays again.
void anim_cmd_hold_while_flag(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE0CC, 0x801BE0CE);
    ctx->a1 = reg(u32(ctx->a1) + (rd8(rdram, u32(ctx->fp) + kObjRepeatFlag) != 0 ? static_cast<uint32_t>(-2) : 2u));
    DEDARA_CALL(0x801BE0CE, 0x801BCCA4, anim_script_step_at);
}

// A 2-byte command: without +166 the move ends and the next script starts.
void anim_cmd_end_unless_flag(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE0E0, 0x801BE0E2, 0x801BE0EA);
    if (rd8(rdram, u32(ctx->fp) + kObjRepeatFlag) == 0) goto end;
    ctx->a1 = reg(u32(ctx->a1) + 2);
    DEDARA_CALL(0x801BE0E2, 0x801BCCA4, anim_script_step_at);
    return;
end:
    DEDARA_CALL(0x801BE0EA, 0x801BCB60, anim_script_restart);
}

// op2 = a button mask: with +166 set, a new press of one of its buttons plays the three
// pairs before the command again; otherwise the fighter's projectiles lose their mark +96.
void anim_cmd_repeat_on_press(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE3E8, 0x801BE3EA, 0x801BE3F2);
    {
        const uint32_t a = u32(ctx->a1);
        if (rd8(rdram, u32(ctx->fp) + kObjRepeatFlag) == 0) {
            ctx->a1 = reg(a + 4);
            goto play_on;
        }
        ctx->v0 = reg(rd32(rdram, u32(ctx->k1)) & rd8(rdram, a + 2));
        if (ctx->v0 != 0) {
            ctx->a1 = reg(a - kReplayBack);
            goto play_on;
        }
        for (uint32_t n = kFirstSpawnedSlot; n < kFightObjectCount; ++n) {
            const uint32_t o = slot_address(n);
            if (rd8(rdram, o + kObjHandler) == kOwnedObject && rd8(rdram, o + kObjOwner) == u32(ctx->gp)) {
                wr8(rdram, o + kObjProjectileSteered, 0);
            }
        }
    }
    DEDARA_CALL(0x801BE3EA, 0x801BCCA0, anim_script_step);
    return;
play_on:
    DEDARA_CALL(0x801BE3F2, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_mark_here(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE588, 0x801BE58A);
    ctx->s6 = ctx->a1;
    DEDARA_CALL(0x801BE58A, 0x801BE594, skip_command_word);
}

void anim_cmd_clear_mark(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE590, 0x801BE594);
    ctx->s6 = 0;
    DEDARA_CALL(0x801BE594, 0x801BE594, skip_command_word);
}

// The 2-byte command and its word passed over unread.
void skip_command_word(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE594, 0x801BE596);
    ctx->a1 = reg(anim_command_word(u32(ctx->a1), 2).next);
    DEDARA_CALL(0x801BE596, 0x801BCCA4, anim_script_step_at);
}

// --- Deferred jumps -------------------------------------------------------------------------

// 2 bytes and a word: the jump is armed in +176 for the current animation number (+22),
// and taken at once when the flag bits read 0x40.
void anim_cmd_arm_deferred_jump(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE234, 0x801BE236, 0x801BE23E);
    {
        const uint32_t o = u32(ctx->fp);
        const AnimCommandWord w = anim_command_word(u32(ctx->a1), 2);
        ctx->a1 = reg(w.next);
        ctx->a3 = reg(rd32(rdram, w.word));
        wr8(rdram, o + kObjDeferredTag, rd16(rdram, o + kObjAnimNumber));
        wr32(rdram, o + kObjDeferredJump, u32(ctx->a3));
        if ((rd8(rdram, o + kObjFlags) & kTakeNowMask) == kTakeNow) goto take;
        ctx->a0 = rd8(rdram, w.next);
    }
    DEDARA_CALL(0x801BE236, 0x801BCCA8, anim_script_step_loaded);
    return;
take:
    DEDARA_CALL(0x801BE23E, 0x801BE264, deferred_jump_take);
}

// a3 = the target: the script goes on there and the first deferred jump is cleared.
void deferred_jump_take(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE264, 0x801BE266);
    ctx->a1 = ctx->a3;
    wr32(rdram, u32(ctx->fp) + kObjDeferredJump, 0);
    wr8(rdram, u32(ctx->fp) + kObjDeferredTag, 0);
    DEDARA_CALL(0x801BE266, 0x801BCCA4, anim_script_step_at);
}

// 2 bytes and a word: the second deferred jump (`player_ext` +64, tag +23) is armed; with
// `player_ext` +59 negative and the flag bits reading 0x40 it is taken at once.
void anim_cmd_arm_deferred_jump_ext(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF990, 0x801BF992, 0x801BF99A);
    {
        const uint32_t o = u32(ctx->fp);
        const AnimCommandWord w = anim_command_word(u32(ctx->a1), 2);
        const uint32_t target = rd32(rdram, w.word);
        wr8(rdram, o + kObjSecondDeferredTag, rd16(rdram, o + kObjAnimNumber));
        wr32(rdram, ext_of(o) + kExtNextScript, target);
        ctx->a1 = reg(w.next);
        ctx->a0 = rd8(rdram, w.next);
        if (rd8s(rdram, ext_of(o) + kExtWindowLock) >= 0) goto go_on;
        if ((rd8(rdram, o + kObjFlags) & kTakeNowMask) != kTakeNow) goto go_on;
        wr32(rdram, ext_of(o) + kExtNextScript, 0);
        wr8(rdram, o + kObjSecondDeferredTag, 0);
        ctx->a3 = reg(target);
    }
    DEDARA_CALL(0x801BF992, 0x801BE264, deferred_jump_take);
    return;
go_on:
    DEDARA_CALL(0x801BF99A, 0x801BCCA8, anim_script_step_loaded);
}

// --- Jumps on health ------------------------------------------------------------------------

// 2 bytes and a word: the voice becomes due on the last bar out of health (or with the
// special state value), and the jump is taken out of health.
void anim_cmd_jump_if_no_health(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE524, 0x801BE574);
    {
        const uint32_t o = u32(ctx->fp);
        ctx->a1 = reg(anim_command_word(u32(ctx->a1), 2).next);
        const bool out = rd16(rdram, o + kObjHealth) == 0;
        if ((out && rd8(rdram, o + kObjLastBar) != 0) || rd16(rdram, kSpecialStateValue) != 0) {
            wr8(rdram, o + kObjKnockoutVoiceDue, 1);
        }
    }
    DEDARA_CALL(0x801BE574, 0x801BE574, jump_if_no_health);
}

// a1 = behind the word: the jump out of health, else on behind it.
void jump_if_no_health(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE574, 0x801BE576, 0x801BE57E);
    if (rd16(rdram, u32(ctx->fp) + kObjHealth) == 0) goto jump;
    ctx->a0 = rd8(rdram, u32(ctx->a1));
    DEDARA_CALL(0x801BE576, 0x801BCCA8, anim_script_step_loaded);
    return;
jump:
    ctx->a1 = reg(rd32(rdram, u32(ctx->a1) - 4));
    DEDARA_CALL(0x801BE57E, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_jump_if_no_health_plain(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE5AC, 0x801BE5AE);
    ctx->a1 = reg(anim_command_word(u32(ctx->a1), 2).next);
    DEDARA_CALL(0x801BE5AE, 0x801BE574, jump_if_no_health);
}

// 4 bytes and a word: the jump when `player_ext` byte op2 equals op3.
void anim_cmd_jump_if_ext_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE7BC, 0x801BE7BE);
    ctx->a2 = reg(rd8(rdram, u32(ctx->a1) + 2) - kFightObjectStride * 2);
    DEDARA_CALL(0x801BE7BE, 0x801BE7CC, jump_if_byte_at_offset);
}

// --- Call, return and the jumps on the opponent, distance and hold owner --------------------

// 2 bytes and a word: the item behind the word kept in `player_ext` +24, then the jump.
void anim_cmd_call(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF46C, 0x801BF46E);
    {
        const AnimCommandWord w = anim_command_word(u32(ctx->a1), 2);
        wr32(rdram, ext_of(u32(ctx->fp)) + kExtReturnCursor, w.next);
        ctx->a1 = reg(rd32(rdram, w.word));
    }
    DEDARA_CALL(0x801BF46E, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_return(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF484, 0x801BF486);
    ctx->a1 = reg(rd32(rdram, ext_of(u32(ctx->fp)) + kExtReturnCursor));
    DEDARA_CALL(0x801BF486, 0x801BCCA4, anim_script_step_at);
}

// The flagged jumps: t3 set asks for the move byte +141 to be exactly 1, t2 clear for the
// opponent to be low.
void anim_cmd_jump_if_opponent_flagged_first(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF48C, 0x801BF48E);
    ctx->t2 = 1;
    ctx->t3 = 1;
    DEDARA_CALL(0x801BF48E, 0x801BF4A8, anim_cmd_jump_if_opponent_flagged_entry_801BF4A8);
}

void anim_cmd_jump_if_opponent_flagged(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF498, 0x801BF49A);
    ctx->t2 = 1;
    DEDARA_CALL(0x801BF49A, 0x801BF4A4, anim_cmd_jump_if_opponent_flagged_entry_801BF4A4);
}

void anim_cmd_jump_if_opponent_flagged_low(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF4A0, 0x801BF4A4);
    ctx->t2 = 0;
    DEDARA_CALL(0x801BF4A4, 0x801BF4A4, anim_cmd_jump_if_opponent_flagged_entry_801BF4A4);
}

void anim_cmd_jump_if_opponent_flagged_entry_801BF4A4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF4A4, 0x801BF4A8);
    ctx->t3 = 0;
    DEDARA_CALL(0x801BF4A8, 0x801BF4A8, anim_cmd_jump_if_opponent_flagged_entry_801BF4A8);
}

void anim_cmd_jump_if_opponent_flagged_entry_801BF4A8(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF4A8, 0x801BF4AA, 0x801BF4B2);
    {
        const uint32_t h = rd8(rdram, u32(ctx->fp) + kObjMoveByte);
        ctx->a2 = reg(kFightObjectStride * u32(ctx->gp));
        const uint32_t opp = opponent_of_slot(u32(ctx->gp));
        ctx->a3 = reg(opp);
        const bool taken = h != 0 && (ctx->t3 == 0 || h == 1) && (rd8(rdram, opp + kObjFlags) & kFlaggedBit) != 0 &&
                           (ctx->t2 != 0 || rd32s(rdram, opp + kObjHeightAboveFloor) < kLowHeight) &&
                           rd8(rdram, kFlaggedJumpBlock) == 0;
        if (!jump_or_go_on(rdram, ctx, 2, taken)) goto go_on;
    }
    DEDARA_CALL(0x801BF4AA, 0x801BCCA4, anim_script_step_at);
    return;
go_on:
    DEDARA_CALL(0x801BF4B2, 0x801BCCA8, anim_script_step_loaded);
}

// 2 bytes and a word: the jump when `player_ext` +13 allows it and the opponent is less
// than 1536 above the floor.
void anim_cmd_jump_if_opponent_low(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF51C, 0x801BF51E, 0x801BF526);
    {
        const uint32_t opp = opponent_of_slot(u32(ctx->gp));
        const bool taken = rd8(rdram, ext_of(u32(ctx->fp)) + kExtLowJumpEnable) != 0 &&
                           rd32s(rdram, opp + kObjHeightAboveFloor) < kLowHeight;
        if (!jump_or_go_on(rdram, ctx, 2, taken)) goto go_on;
    }
    DEDARA_CALL(0x801BF51E, 0x801BCCA4, anim_script_step_at);
    return;
go_on:
    DEDARA_CALL(0x801BF526, 0x801BCCA8, anim_script_step_loaded);
}

// op2 and a word: the jump when the fighters are at least the opponent's width plus op2
// apart (in units of 256).
void anim_cmd_jump_if_far(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF588, 0x801BF58A, 0x801BF592);
    {
        const uint32_t opp = other_fighter(u32(ctx->fp));
        const int32_t d = (rd32s(rdram, kPairDistance) >> 8) -
                          static_cast<int32_t>(rd8(rdram, kHandlerWidthTable + rd8(rdram, opp + kObjHandler))) -
                          static_cast<int32_t>(rd8(rdram, u32(ctx->a1) + 2));
        if (!jump_or_go_on(rdram, ctx, 4, d >= 0)) goto go_on;
    }
    DEDARA_CALL(0x801BF58A, 0x801BCCA4, anim_script_step_at);
    return;
go_on:
    DEDARA_CALL(0x801BF592, 0x801BCCA8, anim_script_step_loaded);
}

// The hold-owner jumps: the owner compared with the object (a projectile's fighter for a
// projectile) or with the other fighter.
void anim_cmd_jump_if_hold_owner_self(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFDF4, 0x801BFE1C);
    {
        const uint32_t o = u32(ctx->fp);
        ctx->t2 = reg(rd8(rdram, o + kObjHandler) == kOwnedObject ? slot_address(rd8(rdram, o + kObjOwner)) : o);
    }
    DEDARA_CALL(0x801BFE1C, 0x801BFE1C, anim_cmd_jump_if_hold_owner_entry_801BFE1C);
}

void anim_cmd_jump_if_hold_owner_entry_801BFE1C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFE1C, 0x801BFE1E);
    ctx->t3 = reg(rd32(rdram, kHoldOwner));
    jump_or_go_on(rdram, ctx, 2, ctx->t3 == ctx->t2);
    DEDARA_CALL(0x801BFE1E, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_jump_if_hold_owner_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFE3C, 0x801BFE3E);
    ctx->t2 = reg(other_fighter(u32(ctx->fp)));
    DEDARA_CALL(0x801BFE3E, 0x801BFE1C, anim_cmd_jump_if_hold_owner_entry_801BFE1C);
}

// The script goes on at the script of the object's handler number.
void anim_cmd_jump_to_type_script(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFF84, 0x801BFF86);
    ctx->a1 = reg(rd32(rdram, kTypeScriptTable + 4 * rd8(rdram, u32(ctx->fp) + kObjHandler)));
    DEDARA_CALL(0x801BFF86, 0x801BCCA4, anim_script_step_at);
}

DEDARA_REGISTER(kSectionFight, 0x801BE0CC, dedara::kSizeToNext, anim_cmd_hold_while_flag);
DEDARA_REGISTER(kSectionFight, 0x801BE0E0, dedara::kSizeToNext, anim_cmd_end_unless_flag);
DEDARA_REGISTER(kSectionFight, 0x801BE234, dedara::kSizeToNext, anim_cmd_arm_deferred_jump);
DEDARA_REGISTER(kSectionFight, 0x801BE264, dedara::kSizeToNext, deferred_jump_take);
DEDARA_REGISTER(kSectionFight, 0x801BE3E8, dedara::kSizeToNext, anim_cmd_repeat_on_press);
DEDARA_REGISTER(kSectionFight, 0x801BE524, dedara::kSizeToNext, anim_cmd_jump_if_no_health);
DEDARA_REGISTER(kSectionFight, 0x801BE574, dedara::kSizeToNext, jump_if_no_health);
DEDARA_REGISTER(kSectionFight, 0x801BE588, dedara::kSizeToNext, anim_cmd_mark_here);
DEDARA_REGISTER(kSectionFight, 0x801BE590, dedara::kSizeToNext, anim_cmd_clear_mark);
DEDARA_REGISTER(kSectionFight, 0x801BE594, dedara::kSizeToNext, skip_command_word);
DEDARA_REGISTER(kSectionFight, 0x801BE5AC, dedara::kSizeToNext, anim_cmd_jump_if_no_health_plain);
DEDARA_REGISTER(kSectionFight, 0x801BE7BC, dedara::kSizeToNext, anim_cmd_jump_if_ext_byte);
DEDARA_REGISTER(kSectionFight, 0x801BF46C, dedara::kSizeToNext, anim_cmd_call);
DEDARA_REGISTER(kSectionFight, 0x801BF484, dedara::kSizeToNext, anim_cmd_return);
DEDARA_REGISTER(kSectionFight, 0x801BF48C, dedara::kSizeToNext, anim_cmd_jump_if_opponent_flagged_first);
DEDARA_REGISTER(kSectionFight, 0x801BF498, dedara::kSizeToNext, anim_cmd_jump_if_opponent_flagged);
DEDARA_REGISTER(kSectionFight, 0x801BF4A0, dedara::kSizeToNext, anim_cmd_jump_if_opponent_flagged_low);
DEDARA_REGISTER(kSectionFight, 0x801BF4A4, dedara::kSizeToNext, anim_cmd_jump_if_opponent_flagged_entry_801BF4A4);
DEDARA_REGISTER(kSectionFight, 0x801BF4A8, dedara::kSizeToNext, anim_cmd_jump_if_opponent_flagged_entry_801BF4A8);
DEDARA_REGISTER(kSectionFight, 0x801BF51C, dedara::kSizeToNext, anim_cmd_jump_if_opponent_low);
DEDARA_REGISTER(kSectionFight, 0x801BF588, dedara::kSizeToNext, anim_cmd_jump_if_far);
DEDARA_REGISTER(kSectionFight, 0x801BF990, dedara::kSizeToNext, anim_cmd_arm_deferred_jump_ext);
DEDARA_REGISTER(kSectionFight, 0x801BFDF4, dedara::kSizeToNext, anim_cmd_jump_if_hold_owner_self);
DEDARA_REGISTER(kSectionFight, 0x801BFE1C, dedara::kSizeToNext, anim_cmd_jump_if_hold_owner_entry_801BFE1C);
DEDARA_REGISTER(kSectionFight, 0x801BFE3C, dedara::kSizeToNext, anim_cmd_jump_if_hold_owner_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BFF84, dedara::kSizeToNext, anim_cmd_jump_to_type_script);

}  // namespace bmk::translated
