// A fighter's state change and hit reaction. A state change records the state number
// and its copies, keeps the lesson-mode counts, passes a notice to the opposing fighter's
// computer logic, resets the fighter's move, attack and timer fields and starts the
// state's animation entry; the fighter comes to the front of the draw order first. A
// reaction starts an entry of the reaction table with a reset of its own. The type start
// plays an entry of the handler number's table with the same fighter apply step.
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
using fight_ram::kExtChangeBlock;
using fight_ram::kExtComboOpenerCopy;
using fight_ram::kExtDashAlways;
using fight_ram::kExtEffectCounterMark;
using fight_ram::kExtFreeMovement;
using fight_ram::kExtLinkCleared;
using fight_ram::kExtLinkValue;
using fight_ram::kExtMoveParam;
using fight_ram::kExtNextScript;
using fight_ram::kExtReachEntry;
using fight_ram::kExtSparkSpeed;
using fight_ram::kExtWalkLock;
using fight_ram::kExtWindowLength;
using fight_ram::kObjComboAllowance;
using fight_ram::kObjDeferredJump;
using fight_ram::kObjFrame;
using fight_ram::kObjFrameTimer;
using fight_ram::kObjReachCountdown;
using fight_ram::kObjRefA;
using fight_ram::kObjReflectFactor;
using fight_ram::kObjWalkCycle;
using fight_ram::kExtBusy;
using fight_ram::kExtDirectionRefresh;
using fight_ram::kExtFilterState;
using fight_ram::kExtGuardCountdown;
using fight_ram::kExtGuardLevel;
using fight_ram::kExtGuardRow;
using fight_ram::kExtGuardedStrike;
using fight_ram::kExtMirrorCodes;
using fight_ram::kExtPendingScript;
using fight_ram::kExtReactionTimer;
using fight_ram::kExtStateCopy;
using fight_ram::kExtStateHint;
using fight_ram::kExtWindowLock;
using fight_ram::kObjAttackImmunity;
using fight_ram::kObjBodyClass;
using fight_ram::kObjOrbitGrow;
using fight_ram::kObjFadeMark;
using fight_ram::kObjGuardMode;
using fight_ram::kObjHoldCondition;
using fight_ram::kObjMoveGroup;
using fight_ram::kObjPendingCategory;
using fight_ram::kObjPendingDelay;
using fight_ram::kObjRecoveryFlags;
using fight_ram::kObjRefState2;
using fight_ram::kObjShapeOverride;
using fight_ram::kObjStateEntryByte;
using fight_ram::kObjStatusLevel;

namespace {

constexpr uint32_t kStateNoCopy = 11u;           // a state that is not copied into +30 and +162
constexpr uint32_t kCountdownClearBelow = 109u;  // the collision countdown is cleared under this lock value
constexpr uint32_t kLessonFourteen = 14u;
constexpr uint32_t kKeepFrameFields = 255u;      // entry +5 of a reaction that keeps the frame fields
constexpr uint32_t kReactionTimer = 7680u;
constexpr uint32_t kFightByte9DF8Reset = 100u;
constexpr uint32_t kDrawnLast = 1u;

// The fighter's `player_ext` record, and the other fighter of fp.
uint32_t opponent_of(uint32_t o) { return o == slot_address(0) ? slot_address(1) : slot_address(0); }

// Width and place of each store of a clear list.
enum Width : uint8_t { kByte = 1, kHalf = 2, kWord = 4 };
// The width is part of the meaning: a half or word entry also clears the bytes that follow. The
// walk lock is a byte in the apply list but a half in the reaction list, which takes the next byte
// with it.
struct Clear {
    bool ext;  // a `player_ext` field (else the fighter's own record)
    uint32_t offset;
    Width width;
};

void clear_fields(uint8_t* rdram, uint32_t o, const Clear* list, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // The base is chosen for each entry, so one list can mix the fighter's own record with its
        // extension record.
        const uint32_t a = (list[i].ext ? ext_of(o) : o) + list[i].offset;
        switch (list[i].width) {
            case kByte: wr8(rdram, a, 0); break;
            case kHalf: wr16(rdram, a, 0); break;
            case kWord: wr32(rdram, a, 0); break;
        }
    }
}
template <std::size_t N>
void clear_fields(uint8_t* rdram, uint32_t o, const Clear (&list)[N]) {
    // The array length is deduced, so a list can gain or lose entries without a count to keep in
    // step.
    clear_fields(rdram, o, list, N);
}

// The fighter apply step's clears, in the game's order.
constexpr Clear kApplyClears[] = {
    {false, kObjComboAllowance, kByte}, {false, kObjFrameTimer, kWord}, {false, kObjFrame, kHalf},
    {false, kObjStatusLevel, kWord}, {false, kObjWalkCycle, kWord}, {false, kObjHoldCondition, kWord},
    {true, kExtPendingScript, kWord}, {false, kObjFadeMark, kByte}, {false, kObjReflectFactor, kByte},
    {false, kObjDeferredJump, kWord}, {true, kExtNextScript, kWord}, {true, kExtWindowLength, kByte},
    {true, kExtSparkSpeed, kWord}, {false, kObjReachCountdown, kByte}, {true, kExtWalkLock, kByte},
    {true, kExtReachEntry, kWord}, {true, kExtLinkCleared, kWord}, {true, kExtChangeBlock, kByte},
    {true, kExtEffectCounterMark, kHalf},
};

// The reaction's last clears, in the game's order.
constexpr Clear kReactionClears[] = {
    {false, kObjDeferredJump, kWord}, {true, kExtNextScript, kWord}, {false, kObjRefA, kWord},
    {false, kObjRecoveryFlags, kHalf}, {false, kObjStateEntryByte, kHalf}, {false, kObjGuardMode, kByte},
    {false, kObjBodyClass, kByte}, {true, kExtFilterState, kHalf}, {true, kExtComboOpenerCopy, kHalf},
    {false, kObjReflectFactor, kByte}, {true, kExtWindowLength, kByte}, {false, kObjReachCountdown, kByte},
    {true, kExtMoveParam, kHalf}, {true, kExtSparkSpeed, kWord}, {true, kExtDashAlways, kByte},
    {true, kExtLinkValue, kWord}, {true, kExtWalkLock, kHalf}, {true, kExtGuardLevel, kWord},
    {true, kExtReachEntry, kWord}, {true, kExtLinkCleared, kWord}, {true, kExtFreeMovement, kByte},
    {true, kExtChangeBlock, kByte}, {true, kExtDirectionRefresh, kByte}, {true, kExtEffectCounterMark, kHalf},
};

// Fighter apply step: entry a1 on the fighter fp; a2 = the flags x 256.
void fighter_apply_step(uint8_t* rdram, DedaraContext* ctx) {
    // The caller must leave the entry's address in a1; the state change, the type start and the
    // bare entry at 0x801BC818 all rely on this.
    const uint32_t e = u32(ctx->a1);
    const uint32_t o = u32(ctx->fp);
    const uint32_t number = rd8(rdram, e + kEntryNumber);
    wr8(rdram, o + kObjAnimEntryByte, number);
    wr16(rdram, o + kObjAnimNumber, number);
    wr32(rdram, o + kObjScript, rd32(rdram, e + kEntryScript));
    // The shift puts the entry's flags in the first byte of the half and zero in the second: 0x40
    // is stored as 0x4000, and a byte read of the flags field gives 0x40.
    const uint32_t flags = rd8(rdram, e + kEntryFlags) << 8;
    wr8(rdram, o + kObjGuardMode, 0);
    wr8(rdram, o + kObjMoveGroup, 0);
    wr16(rdram, o + kObjFlags, flags);
    // The clears drop the hold condition and each queued script, so nothing left from the old
    // animation can replace the script stored above.
    clear_fields(rdram, o, kApplyClears);
    ctx->a2 = reg(flags);
}

// The chance of a notice group after a state change that names it.
uint32_t grown_chance(uint32_t c) {
    // Growth slows near the top: 100 becomes 120, 200 becomes 200 + 7 + 4 = 211, and 255 stays at
    // the cap. The two branches meet without a jump, as 128 and 129 both give 148.
    const uint32_t grown = c < 129 ? c + 20 : c + ((256 - c) >> 3) + 4;
    return grown >= 256 ? 255 : grown;
}

}  // namespace

// State change from 0x801BC61C, and from the top with the move to draw position 1 first.
static void fighter_set_state_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BC60C, 0x801BC60E, 0x801BC616, 0,
        0x801BC61C, 0x801BC60E, 0x801BC616, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BC60E, 0x801BC616);
    // The entry at 0x801BC61C skips the draw order move; everything after the label is common to
    // both entries.
    if (own != 0x801BC60Cu) goto change;
    // The return address waits in t3 over the call, so draw_order_move has to leave t3 alone,
    // along with the state number in a2.
    ctx->t3 = ctx->ra;
    ctx->t8 = kDrawnLast;
    DEDARA_CALL(0x801BC60E, 0x801BC52C, draw_order_move);
    ctx->ra = ctx->t3;
change: {
    const uint32_t o = u32(ctx->fp);
    const uint32_t x = ext_of(o);
    const uint32_t s = u32(ctx->a2);
    wr8(rdram, x + kExtStateNumber, s);
    // State 11 is recorded as the state number, but the copies keep the previous state and the
    // collision countdown is left running.
    if (s != kStateNoCopy) {
        if (rd8(rdram, kEndSequenceLock) < kCountdownClearBelow) wr16(rdram, collision_ram::kCollisionCountdown, 0);
        wr8(rdram, o + kObjStateCopy, s);
        // The signed read tests bit 7: the second copy is skipped while that bit is set.
        if (rd8s(rdram, kInputRingSaved) >= 0) wr8(rdram, x + kExtStateCopy, s);
    }
    const uint32_t flags = rd8(rdram, kLessonKind);
    // Lesson counts skip the state that the reference table names for this handler, so entering
    // that state does not count.
    if (flags != 0 && rd8(rdram, kRefStateTable + rd8(rdram, o + kObjHandler)) != s) {
        // A byte is read and a half is written, which moves the hint one byte on: bytes 05 xx
        // become 00 05.
        wr16(rdram, x + kExtStateHint, rd8(rdram, x + kExtStateHint));
        // gp is the slot number here: slot 0 advances the count, while slot 1 reports a reaction
        // in lesson kind 14 alone.
        if (ctx->gp == 0) {
            wr8(rdram, kLessonLinesShown, rd8(rdram, kLessonLinesShown) + 1);
        } else if (flags == kLessonFourteen) {
            wr8(rdram, kLessonReaction, kLessonFourteen);
        }
    }
    wr8(rdram, x + kExtMirrorCodes, rd8(rdram, o + kObjFacing));
    // The handler selects the table and the state number the entry in it, so the state must be an
    // entry number of that handler's table. a1 keeps the address for the notice and for the apply
    // step.
    const uint32_t e = rd32(rdram, kFighterAnimTables + 4 * rd8(rdram, o + kObjHandler)) + kEntryBytes * s;
    ctx->a1 = reg(e);
    const uint32_t busy = rd16(rdram, x + kExtBusy);
    wr32(rdram, o + kObjRefState2, 0);
    wr8(rdram, x + kExtWindowLock, 0);
    // The mark records whether the fighter was busy at the moment of the change, as 0xFF or 0.
    wr8(rdram, x + kExtGuardedStrike, busy != 0 ? 0xFFu : 0u);
    wr16(rdram, x + kExtFilterState, 0);
    wr8(rdram, o + kObjStateEntryByte, rd8(rdram, e + kEntryExtra));
    wr8(rdram, o + kObjShapeOverride, 0);
    // This clears bit 1, set by the landing recovery, and the high byte, but keeps bit 0: 0x0103
    // becomes 0x0001. A landing that is still due therefore survives the state change.
    wr16(rdram, o + kObjRecoveryFlags, rd16(rdram, o + kObjRecoveryFlags) & 0x00FDu);
    wr8(rdram, ext_of(opponent_of(o)) + kExtGuardCountdown, 0);
    // For a state entry this byte is the notice group. Group 0 means no notice, and numbers past
    // the tables are turned away before they can index them.
    const uint32_t group = rd8(rdram, e + kEntryParam);
    if (group == 0 || group >= kCpuNoticeGroups || rd8(rdram, kRoundEndByte) != 0) goto reset;
}
    // The notice keeps ra and t1 in a frame of its own while it draws a random number.
    ctx->sp = reg(u32(ctx->sp) - 8);
    // Both registers are restored below from the same two words, so sp must come back from
    // game_random unchanged.
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    wr32(rdram, u32(ctx->sp) + 4, u32(ctx->t1));
    DEDARA_CALL(0x801BC616, 0x801B6578, game_random);
    {
        // The group is read again through a1, since the earlier value belongs to a block that has
        // closed; a1 must therefore outlast the random call.
        const uint32_t group = rd8(rdram, u32(ctx->a1) + kEntryParam);
        const uint32_t r = u32(ctx->a2) & 0xFFu;
        const uint32_t chance = rd8(rdram, kCpuNoticeChance + group);
        // The low byte of the random number passes up to and including the chance: chance 100 lets
        // 0 to 100 through, and 255 lets every draw through.
        if (chance >= r) {
            // Slot 0 gives slot 1 and slot 1 gives slot 0, which needs gp to be 0 or 1.
            const uint32_t opponent = slot_address(1) - kFightObjectStride * u32(ctx->gp);
            const uint32_t value = rd8(rdram, kCpuNoticeValue + group);
            wr8(rdram, opponent + kObjPendingCategory, group);
            wr8(rdram, opponent + kObjPendingDelay, value);
            // Each notice that is passed on shortens the next delay by an eighth, at most 5: 80
            // becomes 75, 24 becomes 21, and from 7 down it no longer changes.
            wr8(rdram, kCpuNoticeValue + group, value - std::min(value >> 3, 5u));
        }
        // The chance grows whether or not the notice went through, starting from the value read
        // before the test.
        wr8(rdram, kCpuNoticeChance + group, grown_chance(chance));
    }
    ctx->t1 = reg(rd32(rdram, u32(ctx->sp) + 4));
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->sp = reg(u32(ctx->sp) + 8);
reset:
    // Reached with or without a notice. The fighter is read from ctx again because the locals of
    // the first block are out of scope, and a1 still holds the state's entry for the apply step.
    wr16(rdram, u32(ctx->fp) + kObjStatusKind, 0);
    wr32(rdram, ext_of(u32(ctx->fp)) + kExtGuardLevel, 0);
    fighter_apply_step(rdram, ctx);
}

void fighter_set_state(uint8_t* rdram, DedaraContext* ctx) { fighter_set_state_from(rdram, ctx, 0x801BC60C); }
void fighter_set_state_entry_801BC61C(uint8_t* rdram, DedaraContext* ctx) {
    fighter_set_state_from(rdram, ctx, 0x801BC61C);
}

// A way into the apply step alone, for a caller that has already put an entry address in a1 and
// reset the state fields itself.
void fighter_set_state_entry_801BC818(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC818);
    fighter_apply_step(rdram, ctx);
}

static void type_start(uint8_t* rdram, DedaraContext* ctx);

// a2 comes in as the entry number. type_start turns it into an entry address in a1, which the
// apply step then plays; a2 leaves as the entry's flags times 256.
void anim_start_by_type(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC890, 0x801BC892);
    type_start(rdram, ctx);
    DEDARA_CALL(0x801BC892, 0x801BC818, fighter_set_state_entry_801BC818);
}

// Type start: the entry of the handler number's table, the state bytes reset.
static void type_start(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t o = u32(ctx->fp);
    const uint32_t x = ext_of(o);
    ctx->t0 = reg(4u * rd8(rdram, o + kObjHandler));
    // An animation started by type belongs to no state, so the state byte, its copy and the state
    // number all go to 0.
    wr8(rdram, o + kObjStateByte, 0);
    wr8(rdram, o + kObjStateCopy, 0);
    wr8(rdram, x + kExtStateNumber, 0);
    const uint32_t e = rd32(rdram, kTypeAnimTables + u32(ctx->t0)) + u32(ctx->a2) * kEntryBytes;
    ctx->a1 = reg(e);
    // In this table the parameter byte is the guard row and the extra byte the guard column; a
    // state entry uses the same parameter byte as its notice group.
    wr8(rdram, x + kExtGuardRow, rd8(rdram, e + kEntryParam));
    const uint32_t extra = rd8(rdram, e + kEntryExtra);
    wr16(rdram, o + kObjMoveClass, 0);
    wr8(rdram, o + kObjBodyClass, 0);
    wr16(rdram, x + kExtFilterState, 0);
    wr8(rdram, o + kObjAttackImmunity, 0);
    wr8(rdram, x + kExtDirectionRefresh, 0);
    wr8(rdram, o + kObjGuardColumn, extra);
    ctx->a2 = reg(extra);
}

// Reaction start, with the remap of some reaction numbers from the main entry.
static void fighter_start_reaction_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    DEDARA_PROLOGUE(own);
    uint32_t n = u32(ctx->a2);
    // From the main entry, and with the remap switch on, reactions 0, 3, 6, 9 and 12 become 2, 5,
    // 8, 11 and 14. Other numbers, and the second entry, pass through unchanged.
    if (own == 0x801BC8E4u && rd8(rdram, kReactionRemap) != 0 && n <= 12 && n % 3 == 0) n += 2;
    if (rd8(rdram, kFightByte9DF8) == kFightByte9DF8Reset) wr8(rdram, kFightByte9DF8, 0);

    const uint32_t o = u32(ctx->fp);
    const uint32_t x = ext_of(o);
    ctx->t0 = reg(n * kEntryBytes);
    const uint32_t e = rd32(rdram, kReactionAnimTables + 4 * rd8(rdram, o + kObjHandler)) + n * kEntryBytes;
    ctx->a1 = reg(e);
    const uint32_t script = rd32(rdram, e + kEntryScript);
    wr32(rdram, o + kObjScript, script);
    const uint32_t param = rd8(rdram, e + kEntryParam);
    ctx->t6 = param;
    // Parameter 255 keeps the animation number, the frame fields and the state bytes as they are;
    // the script, flags and timers are still replaced below.
    if (param != kKeepFrameFields) {
        wr16(rdram, o + kObjAnimNumber, param);
        // The first pair's duration: the first nonzero byte at the script's 4-byte steps.
        uint32_t at = script;
        uint32_t duration = rd8(rdram, at);
        // Words whose first byte is zero are stepped over: with first bytes 0, 0, 6 the duration
        // is 6, found at script + 8. At most kAnimItemLimit words are read, so a script without a
        // frame pair ends in an error instead of an endless search.
        for (uint32_t words = 1; duration == 0; ++words) {
            if (words >= kAnimItemLimit) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "fight: the reaction script at %08X (slot %u, reaction %u) has no frame pair within "
                              "%u words; the game data is broken",
                              script, (o - kFightObject) >> 8, n, kAnimItemLimit);
                dedara::fatal_error("fighter_start_reaction", __LINE__, text);
            }
            at += 4;
            duration = rd8(rdram, at);
        }
        ctx->t6 = duration;
        // The half store sets the frame byte to 0 and puts the duration in the byte after it.
        wr16(rdram, o + kObjFrame, duration);
        wr8(rdram, o + kObjStateByte, 0);
        wr8(rdram, o + kObjStateCopy, 0);
        wr8(rdram, x + kExtStateNumber, 0);
        wr8(rdram, o + kObjAnimEntryByte, rd8(rdram, e + kEntryNumber));
    }
    wr16(rdram, x + kExtReactionTimer, kReactionTimer);
    wr16(rdram, o + kObjFlags, rd8(rdram, e + kEntryFlags) << 8);
    // A nonzero extra byte marks a reaction that also takes the other fighter out of its state.
    if (rd8(rdram, e + kEntryExtra) != 0) {
        const uint32_t other = opponent_of(o);
        wr8(rdram, other + kObjStateByte, 0);
        wr8(rdram, other + kObjStateCopy, 0);
    }
    // Read before the clears: with bit 6 set, the status kind and level live through the reaction;
    // otherwise both go to 0.
    const uint32_t window = rd8(rdram, o + kObjStatusKind);
    wr16(rdram, o + kObjRefState2, 0);
    if ((window & 0x40u) == 0) {
        wr16(rdram, o + kObjStatusKind, 0);
        wr32(rdram, o + kObjStatusLevel, 0);
    }
    wr32(rdram, o + kObjFrameTimer, 0);
    wr32(rdram, o + kObjHoldCondition, 0);
    wr32(rdram, x + kExtPendingScript, 0);
    wr16(rdram, o + kObjFadeMark, 0);
    wr8(rdram, o + kObjOrbitGrow, 0);
    // The two top bits are added and the rest kept, so 0x05 becomes 0xC5. The result also stays in
    // a2 for the caller.
    const uint32_t fade = rd8(rdram, o + kObjFade) | 0xC0u;
    wr8(rdram, o + kObjFade, fade);
    ctx->a2 = fade;
    // This list also drops the link to another object and the recovery flags, so a landing
    // recovery that was due before the reaction no longer runs.
    clear_fields(rdram, o, kReactionClears);
    ctx->at = kKeepFrameFields;
}

// The main entry, the one that applies the remap of reaction numbers.
void fighter_start_reaction(uint8_t* rdram, DedaraContext* ctx) {
    fighter_start_reaction_from(rdram, ctx, 0x801BC8E4);
}
// The second entry takes the reaction number in a2 exactly as given.
void fighter_start_reaction_entry_801BC920(uint8_t* rdram, DedaraContext* ctx) {
    fighter_start_reaction_from(rdram, ctx, 0x801BC920);
}

DEDARA_REGISTER(kSectionFight, 0x801BC60C, dedara::kSizeToNext, fighter_set_state);
DEDARA_REGISTER(kSectionFight, 0x801BC61C, dedara::kSizeToNext, fighter_set_state_entry_801BC61C);
DEDARA_REGISTER(kSectionFight, 0x801BC818, dedara::kSizeToNext, fighter_set_state_entry_801BC818);
DEDARA_REGISTER(kSectionFight, 0x801BC890, dedara::kSizeToNext, anim_start_by_type);
DEDARA_REGISTER(kSectionFight, 0x801BC8E4, dedara::kSizeToNext, fighter_start_reaction);
DEDARA_REGISTER(kSectionFight, 0x801BC920, dedara::kSizeToNext, fighter_start_reaction_entry_801BC920);

}  // namespace bmk::translated
