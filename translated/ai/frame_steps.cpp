// Per-frame steps of the computer opponent's timed commands: each frame a step presses the
// recorded buttons (or a direction it composes), ends its command early, switches to a
// script of another category or stops the script; and the exits that the steps end in.
//
// Registers as the game keeps them: s4 the button word pressed (or the squared range of
// the threat step), t3 the direction sign or mode of the direction and move steps.
#include "dedara/kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/ai/routines.h"
#include "../fight/fight_kit.h"

namespace bmk::translated {

using namespace ai_ram;
using namespace fight_ram;
using namespace ram_access;

void ai_step_press(uint8_t* rdram, DedaraContext* ctx);                // 0x801C1F2C
void ai_step_press_word(uint8_t* rdram, DedaraContext* ctx);           // 0x801C1F30
void ai_step_finish(uint8_t* rdram, DedaraContext* ctx);               // 0x801C2048
void ai_step_finish_frame(uint8_t* rdram, DedaraContext* ctx);         // 0x801C2050
// Names that end in an address are further entries into a body shared with the plain-named
// function. The entries differ only in which registers are loaded before the common tests, so a
// caller must set up whatever its entry skips.
void ai_step_hold_until_attack_ends_entry_801C2024(uint8_t* rdram, DedaraContext* ctx);
void ai_step_hold_until_attack_ends(uint8_t* rdram, DedaraContext* ctx);  // 0x801C2028
void ai_step_move_mode(uint8_t* rdram, DedaraContext* ctx);            // 0x801C20AC
void ai_step_move_mode_entry_801C20B0(uint8_t* rdram, DedaraContext* ctx);
void ai_step_move_mode_entry_801C20B4(uint8_t* rdram, DedaraContext* ctx);
void ai_step_direction(uint8_t* rdram, DedaraContext* ctx);            // 0x801C2118
void ai_switch_script_category(uint8_t* rdram, DedaraContext* ctx);    // 0x801C1C44
void cpu_ai_threat_scan(uint8_t* rdram, DedaraContext* ctx);           // 0x801C1B10

namespace {

// Value that cpu_ai_threat_scan leaves in t3 when it has found nothing; any other t3 is treated as
// a squared distance and compared with s4.
constexpr uint32_t kNoThreat = 0x10000000u;
constexpr uint32_t kAiHandlerRangeTable = 0x801C1D14u;   // `ai_handler_range_table`, 4 bytes a handler
constexpr uint32_t kAiKeepDistanceTable = 0x801C229Au;   // `ai_keep_distance_table`, 2 bytes a handler
constexpr uint32_t kKeepDistanceBias = 0x801C4FA9u;      // one byte per opponent handler
// Four saved words: ra, a2, a3 and t0, around the random-number call in
// ai_step_approach_and_switch.
constexpr uint32_t kRandomFrameBytes = 16u;

// Record fields (`cpu_ai_record`).
constexpr uint32_t kRecPressed = 8u;        // halfword: newly pressed buttons
constexpr uint32_t kRecHeld = 10u;          // halfword: held buttons
constexpr uint32_t kRecRange = 12u;
constexpr uint32_t kRecScriptCategory = 13u;
constexpr uint32_t kRecRangeByte = 14u;
constexpr uint32_t kRecNoThreatFrames = 20u;
constexpr uint32_t kRecHoldFrames = 21u;
// Two consecutive bytes, +22 and +23; ai_step_hold_while_state_listed accepts a match with either.
constexpr uint32_t kRecStateCodes = 22u;

// Pad record halfwords (`pad_bits`; the released halfword is kPadReleased).
constexpr uint32_t kPadHeld = 0u;
constexpr uint32_t kPadPressed = 2u;

// Fighter fields.
using fight_ram::kObjVerticalVelocity;
using fight_ram::kObjTypeParam;
using fight_ram::kObjFacing;
using fight_ram::kObjRamp;
using fight_ram::kObjFlags;
using fight_ram::kObjWaitByte;
using fight_ram::kObjRefState;
using fight_ram::kObjHoldCondition;
using fight_ram::kObjScreenX;
using fight_ram::kObjStruggle;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjWallMark;
using fight_ram::kExtLinkCleared;

uint32_t k1_of(const DedaraContext* ctx) { return u32(ctx->k1); }
uint32_t own(const DedaraContext* ctx) { return u32(ctx->fp); }
uint32_t opponent(const DedaraContext* ctx) { return u32(ctx->gp); }
int32_t height(const uint8_t* rdram, uint32_t obj) { return rd32s(rdram, obj + kObjHeightAboveFloor); }
int32_t vertical(const uint8_t* rdram, uint32_t obj) { return rd32s(rdram, obj + kObjVerticalVelocity); }
// Distances and heights carry 8 fraction bits against the byte-sized ranges of the records and
// tables. That is why the code shifts either the distance right by 8 or the range left by 8 before
// comparing.
int32_t distance(const uint8_t* rdram) { return rd32s(rdram, kPairDistance); }
uint32_t level(const uint8_t* rdram) { return rd8(rdram, kCpuLevel); }
uint32_t status(const uint8_t* rdram, uint32_t obj) { return rd8(rdram, obj + kObjFlags); }
// Only the low six bits of the status halfword count; the callers test them for zero or nonzero.
uint32_t attack_bits(const uint8_t* rdram, uint32_t obj) { return rd16(rdram, obj + kObjStatusLevel) & 63u; }
// The recorded buttons as one word: the high halfword goes to the pad's pressed field and the low
// one to its held field, as ai_step_press_word splits it.
uint32_t record_word(const uint8_t* rdram, const DedaraContext* ctx) { return rd32(rdram, k1_of(ctx) + kRecButtons); }
// The opponent's `player_ext` byte +96: the sign of its direction.
int32_t opponent_direction(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd8s(rdram, opponent(ctx) - 2u * fight_ram::kPlayerExtStride + kExtLinkCleared);
}
// (record byte +14 << 8) below the opponent's height: the opponent is still high.
bool opponent_high(const uint8_t* rdram, const DedaraContext* ctx) {
    // The test is strict: with a range byte of 32 the limit is 8192, so a height of 8193 is high
    // and 8192 is not.
    return static_cast<int32_t>(rd8(rdram, k1_of(ctx) + kRecRangeByte) << 8) < height(rdram, opponent(ctx));
}
// Below level 31 the range is tested on one frame in 16, 8 or 4.
uint32_t random_mask(uint32_t l) { return l < 18 ? 15u : (l < 24 ? 7u : 3u); }
bool play_held(const uint8_t* rdram) {
    // One nonzero value among the four is enough to keep ai_step_keep_distance from writing the
    // fighter's fields.
    return rd8(rdram, kControlLockSecond) != 0 || rd8(rdram, kRoundEndCountdown) != 0 ||
           rd16(rdram, kSpecialStateValue) != 0 || rd16(rdram, kSpecialStateWord) != 0;
}

// The category and range that the approach picks against an opponent in the air.
void approach_choice(const uint8_t* rdram, DedaraContext* ctx) {
    // The signed ramp halfword drives the choice twice: its sign picks the branch below and also
    // the column of the range table.
    const int32_t h = rd16s(rdram, opponent(ctx) + kObjRamp);
    const int32_t v = vertical(rdram, opponent(ctx));
    const int32_t hh = height(rdram, opponent(ctx));
    const int32_t d = distance(rdram) >> 8;
    // Subtracting as unsigned and then casting gives a signed offset, positive when the opponent's
    // x is the greater, without signed overflow.
    const int32_t apart = static_cast<int32_t>(rd32(rdram, opponent(ctx) + kObjScreenX) -
                                               rd32(rdram, own(ctx) + kObjScreenX));
    uint32_t c;
    // The order of the tests matters, since each later branch relies on the earlier ones having
    // failed: from the third branch on, h is not negative and facing and offset differ in sign;
    // from the fourth on, h is above 0.
    if (h < 0) {
        // A nonnegative XOR means that the opponent's facing and the offset have the same sign
        // bit, with zero counting as positive.
        c = 27;
    } else if ((rd8s(rdram, opponent(ctx) + kObjFacing) ^ apart) >= 0) {
        c = 12;
    } else if (h == 0) {
        c = v >= 1281 ? 26 : 21;
    } else if (d < 89 && hh < 14337 && v >= 0) {
        c = 26;
    } else if (v < 0) {
        // The faster rule for a negative vertical velocity compares height with distance. At
        // height 24576 the left side is 96 - 64 = 32, so a distance of 40 gives 21 and a distance
        // of 32 gives 12.
        c = (hh >> 8) - 64 < d ? 21 : 12;
    } else {
        c = d >= 68 ? 21 : 12;
    }
    ctx->t3 = reg(c);
    const uint32_t column = h > 0 ? 0u : (h == 0 ? 1u : 2u);
    // Each handler owns four table bytes, of which columns 0 to 2 are read here: a positive ramp
    // uses 0, zero uses 1 and a negative one uses 2. The result replaces the range taken from the
    // command record.
    ctx->t4 = reg(rd8(rdram, kAiHandlerRangeTable + 4u * rd8(rdram, own(ctx) + kObjHandler) + column));
}

}  // namespace

// --- Exits ------------------------------------------------------------------------------

void ai_step_press(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1F2C, 0x801C1F2E);
    // Loading s4 is all that separates this entry from ai_step_press_word. A step that has
    // composed its own buttons must go to the latter, or its word would be overwritten here.
    ctx->s4 = reg(record_word(rdram, ctx));
    DEDARA_CALL(0x801C1F2E, 0x801C1F30, ai_step_press_word);
}

// Common exit of the pressing steps. It expects the pad record in a0, the AI record in k1 and the
// button word in s4, writes all three pad halfwords, uses up one frame of the command and ends the
// frame.
void ai_step_press_word(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1F30, 0x801C1F32);
    {
        const uint32_t pad = u32(ctx->a0), word = u32(ctx->s4);
        // For s4 = 0x01000300 the pad gets held 0x0300 and pressed 0x0100. A word with an empty
        // high half therefore holds buttons without reporting a new press.
        wr16(rdram, pad + kPadHeld, word & 0xFFFFu);
        wr16(rdram, pad + kPadPressed, word >> 16);
        wr16(rdram, pad + kPadReleased, 0);
        wr8(rdram, k1_of(ctx) + kRecFramesLeft, rd8(rdram, k1_of(ctx) + kRecFramesLeft) - 1u);
    }
    DEDARA_CALL(0x801C1F32, 0x801C0BD4, cpu_ai_end_frame);
}

// Ends the command early and goes straight on to cpu_ai_reload_command within this frame.
// ai_step_finish_frame clears the same count but ends the frame instead, so it does not reload
// from here.
void ai_step_finish(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C2048, 0x801C204A);
    wr8(rdram, k1_of(ctx) + kRecFramesLeft, 0);
    DEDARA_CALL(0x801C204A, 0x801C0B54, cpu_ai_reload_command);
}

void ai_step_finish_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C2050, 0x801C2052);
    wr8(rdram, k1_of(ctx) + kRecFramesLeft, 0);
    DEDARA_CALL(0x801C2052, 0x801C0BD4, cpu_ai_end_frame);
}

// --- Steps ------------------------------------------------------------------------------

void ai_step_press_until_threat_in_reach(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1AAC, 0x801C1AAE, 0x801C1AB6, 0x801C1ABE);
    // The scan is a real call that comes back to this step, so ra gets the address 8 bytes past
    // the call site, as a MIPS jump-and-link with its delay slot would set it. The closing calls
    // are jumps and leave ra alone.
    ctx->ra = reg(0x801C1AAE + 8);
    DEDARA_CALL(0x801C1AAE, 0x801C1B10, cpu_ai_threat_scan);
    {
        const uint32_t k1 = k1_of(ctx);
        int32_t q = static_cast<int32_t>(ctx->t3);
        // With no threat found, the squared distance to the opponent stands in for the threat's,
        // and the frames without a threat are counted; a found threat resets that count. A
        // distance of 10240 becomes 40 and then 1600, which is below an s4 of 2500 and ends the
        // command.
        if (u32(ctx->t3) == kNoThreat) {
            wr8(rdram, k1 + kRecNoThreatFrames, rd8(rdram, k1 + kRecNoThreatFrames) + 1u);
            const uint32_t d = u32(distance(rdram) >> 8);
            q = static_cast<int32_t>(d * d);
        } else {
            wr8(rdram, k1 + kRecNoThreatFrames, 0);
        }
        if (q < static_cast<int32_t>(ctx->s4)) goto finish;
    }
    DEDARA_CALL(0x801C1AB6, 0x801C1F2C, ai_step_press);
    return;
finish:
    DEDARA_CALL(0x801C1ABE, 0x801C2048, ai_step_finish);
}

void ai_step_press_until_opponent_low(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1C58, 0x801C1C5A, 0x801C1C62);
    // Both conditions must hold to end the command: the opponent is no longer above the recorded
    // height and its vertical velocity is below -511. At exactly -511 the buttons are still
    // pressed.
    if (!opponent_high(rdram, ctx) && vertical(rdram, opponent(ctx)) < -511) {
        DEDARA_CALL(0x801C1C5A, 0x801C2048, ai_step_finish);
        return;
    }
    ctx->s4 = reg(record_word(rdram, ctx));
    DEDARA_CALL(0x801C1C62, 0x801C1F30, ai_step_press_word);
}

void ai_step_press_until_in_reach(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1C88, 0x801C1C8A, 0x801C1C92);
    {
        // The recorded range is widened by the global reach before scaling. A range of 40 and a
        // reach of 8 give 12288: distance 12287 ends the command, 12288 keeps pressing.
        const uint32_t reach = (rd8(rdram, k1_of(ctx) + kRecRangeByte) + rd8(rdram, kCpuAiReach)) << 8;
        if (distance(rdram) < static_cast<int32_t>(reach)) goto finish;
    }
    DEDARA_CALL(0x801C1C8A, 0x801C1F2C, ai_step_press);
    return;
finish:
    DEDARA_CALL(0x801C1C92, 0x801C2048, ai_step_finish);
}

// Presses the recorded buttons until the opponent is in range, then switches to the script
// category in t3. Category 0 means there is nothing to switch to. Category 5 picks its category
// and range anew from the opponent's flight, but only while the own fighter is on the floor and
// not rising and the opponent is off the floor; otherwise the recorded pair stands.
void ai_step_approach_and_switch(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1CB8, 0x801C1CBA, 0x801C1CC2, 0x801C1CCA, 0x801C1CD2);
    // t3 = category, t4 = range.
    ctx->t3 = rd8(rdram, k1_of(ctx) + kRecScriptCategory);
    if (ctx->t3 == 0) goto press;
    ctx->t4 = rd8(rdram, k1_of(ctx) + kRecRange);
    if (ctx->t3 == 5) {
        if (height(rdram, own(ctx)) != 0) goto range_test;
        if (vertical(rdram, own(ctx)) > 0) goto range_test;
        if ((status(rdram, opponent(ctx)) & 0x01u) != 0) goto press;
        if (height(rdram, opponent(ctx)) == 0) goto range_test;
        if ((status(rdram, opponent(ctx)) & 0x10u) != 0) goto press_record;
        approach_choice(rdram, ctx);
    }

range_test:
    if (level(rdram) >= 31) goto every_frame;
    // Below level 31 the range is tested only on random frames, which delays the switch. The
    // registers needed afterwards are saved on the emulated stack, since the call returns its
    // value in a2.
    ctx->sp -= kRandomFrameBytes;
    dedara::sw(rdram, ctx->sp + 0, ctx->ra);
    dedara::sw(rdram, ctx->sp + 4, ctx->a2);
    dedara::sw(rdram, ctx->sp + 8, ctx->a3);
    dedara::sw(rdram, ctx->sp + 12, ctx->t0);
    DEDARA_CALL_VRAM(0x801C1CBA, fight_callee::kGameRandom);
    // The result must be taken from a2 before a2 is restored. The stack pointer is put back before
    // the branch on at, so both ways out leave it balanced.
    ctx->at = reg(u32(ctx->a2) & random_mask(level(rdram)));
    ctx->ra = dedara::lw(rdram, ctx->sp + 0);
    ctx->a2 = dedara::lw(rdram, ctx->sp + 4);
    ctx->a3 = dedara::lw(rdram, ctx->sp + 8);
    ctx->t0 = dedara::lw(rdram, ctx->sp + 12);
    ctx->sp += kRandomFrameBytes;
    if (ctx->at != 0) goto press;
every_frame:
    if (rd8(rdram, kHitAttacker) != 0) goto press_record;
    {
        // The braces keep these constants out of the scope of the labels below; C++ does not allow
        // the earlier gotos to jump past their initialisation. An own fighter off the floor gets
        // 32 more range: 20 + 4 + 32 = 56 gives 14336, and only a smaller distance switches.
        const uint32_t extra = height(rdram, own(ctx)) != 0 ? 32u : 0u;
        const uint32_t t = (u32(ctx->t4) + rd8(rdram, kCpuAiReach) + extra) << 8;
        if (rd8(rdram, kLessonKind) != 0) goto press_record;
        if (static_cast<int32_t>(t) <= distance(rdram)) goto press;
    }
    ctx->t1 = 1;
    DEDARA_CALL(0x801C1CC2, 0x801C1C44, ai_switch_script_category);
    return;
press:
    DEDARA_CALL(0x801C1CCA, 0x801C1F2C, ai_step_press);
    return;
press_record:
    ctx->s4 = reg(record_word(rdram, ctx));
    DEDARA_CALL(0x801C1CD2, 0x801C1F30, ai_step_press_word);
}

// Keeps pressing an attack for a limited time. The limit counts only frames on which the record
// has one of the low six pressed bits and both fighters are on the floor; being off the floor
// presses without counting.
void ai_step_hold_attack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1F50, 0x801C1F52, 0x801C1F5A, 0x801C1F62);
    {
        const uint32_t k1 = k1_of(ctx);
        // An opponent with no health and a zero knockout byte skips the counting and goes directly
        // to the hold condition.
        if (rd16(rdram, opponent(ctx) + kObjHealth) == 0 && rd8(rdram, opponent(ctx) + kObjKnockoutVoiceDue) == 0) {
            goto word96;
        }
        if ((rd16(rdram, k1 + kRecPressed) & 63u) == 0) goto press_record;
        if (height(rdram, own(ctx)) != 0 || height(rdram, opponent(ctx)) != 0) goto press;
        // The reset must come before the count is read, so that a fighter with either status bit
        // set starts again from 0. Counts 0 to 34 press, which makes 35 frames; a count of 35
        // falls through to the hold condition.
        if ((status(rdram, own(ctx)) & 0xC0u) != 0) wr8(rdram, k1 + kRecHoldFrames, 0);
        const uint32_t frames = rd8(rdram, k1 + kRecHoldFrames);
        wr8(rdram, k1 + kRecHoldFrames, frames + 1u);
        if (frames < 35u) goto press;
    }
word96:
    // A negative hold condition keeps the buttons pressed even after the limit. Otherwise it is
    // cleared and the command ends together with the frame.
    if (rd32s(rdram, own(ctx) + kObjHoldCondition) < 0) goto press_record;
    wr32(rdram, own(ctx) + kObjHoldCondition, 0);
    DEDARA_CALL(0x801C1F52, 0x801C2050, ai_step_finish_frame);
    return;
press:
    DEDARA_CALL(0x801C1F5A, 0x801C1F2C, ai_step_press);
    return;
press_record:
    ctx->s4 = reg(record_word(rdram, ctx));
    DEDARA_CALL(0x801C1F62, 0x801C1F30, ai_step_press_word);
}

void ai_step_hold_while_airborne(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1FEC, 0x801C1FEE, 0x801C1FF6);
    if (height(rdram, own(ctx)) != 0) {
        ctx->s4 = reg(record_word(rdram, ctx));
        DEDARA_CALL(0x801C1FEE, 0x801C1F30, ai_step_press_word);
        return;
    }
    // On the floor the decision passes to the shared attack test, which may still press the
    // recorded buttons.
    DEDARA_CALL(0x801C1FF6, 0x801C2024, ai_step_hold_until_attack_ends_entry_801C2024);
}

void ai_step_hold_while_state_listed(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C2000, 0x801C2002, 0x801C200A, 0x801C2012);
    ctx->s4 = rd8(rdram, own(ctx) + kObjStatusKind);
    // A status of 0 goes to the test before the list is looked at, so a zero in an unused list
    // byte can never match.
    if (ctx->s4 == 0) {
        DEDARA_CALL(0x801C2002, 0x801C2028, ai_step_hold_until_attack_ends);
        return;
    }
    if (u32(ctx->s4) != rd8(rdram, k1_of(ctx) + kRecStateCodes) &&
        u32(ctx->s4) != rd8(rdram, k1_of(ctx) + kRecStateCodes + 1)) {
        goto not_listed;
    }
    ctx->s4 = reg(record_word(rdram, ctx));
    DEDARA_CALL(0x801C200A, 0x801C1F30, ai_step_press_word);
    return;
not_listed:
    DEDARA_CALL(0x801C2012, 0x801C2024, ai_step_hold_until_attack_ends_entry_801C2024);
}

// From either entry: 0x801C2024 first loads the move-link byte, which the test replaces.
static void hold_until_attack_ends_from(uint8_t* rdram, DedaraContext* ctx, uint32_t entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801C2024, 0x801C2026, 0x801C202E, 0,
        0x801C2028, 0x801C2026, 0x801C202E, 0,
    };
    DEDARA_PROLOGUE_SHARED(entry, kEntrySites, 0x801C2026, 0x801C202E);
    // This load has no effect on the outcome, because both entries overwrite s4 on the next line.
    if (entry == 0x801C2024u) ctx->s4 = rd8(rdram, own(ctx) + kObjStatusKind);
    ctx->s4 = reg(attack_bits(rdram, own(ctx)));
    // The recorded buttons are pressed only while the low six status bits are all zero and flag
    // 0x04 is set; either one failing ends the command.
    if (ctx->s4 != 0 || (status(rdram, own(ctx)) & 0x04u) == 0) {
        DEDARA_CALL(0x801C2026, 0x801C2048, ai_step_finish);
        return;
    }
    ctx->s4 = reg(record_word(rdram, ctx));
    DEDARA_CALL(0x801C202E, 0x801C1F30, ai_step_press_word);
}

void ai_step_hold_until_attack_ends_entry_801C2024(uint8_t* rdram, DedaraContext* ctx) {
    hold_until_attack_ends_from(rdram, ctx, 0x801C2024);
}
void ai_step_hold_until_attack_ends(uint8_t* rdram, DedaraContext* ctx) {
    hold_until_attack_ends_from(rdram, ctx, 0x801C2028);
}

// Ends the command when the opponent has flag 0x40. Otherwise the own byte kObjRefState decides
// between the recorded buttons (zero) and a direction composed from the opponent's (nonzero).
void ai_step_direction_or_press(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C2058, 0x801C205A, 0x801C2062, 0x801C206A);
    if ((status(rdram, opponent(ctx)) & 0x40u) != 0) {
        DEDARA_CALL(0x801C205A, 0x801C2048, ai_step_finish);
        return;
    }
    if (rd8(rdram, own(ctx) + kObjRefState) == 0) {
        DEDARA_CALL(0x801C2062, 0x801C1F2C, ai_step_press);
        return;
    }
    ctx->t3 = opponent_direction(rdram, ctx);
    DEDARA_CALL(0x801C206A, 0x801C2118, ai_step_direction);
}

void ai_step_move(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C207C, 0x801C207E, 0x801C2086, 0x801C208E);
    // Only 0x40 set with 0x80 clear passes on to mode 1; 0x00, 0x80 and 0xC0 all take mode 0. The
    // entry used here loads neither t3 nor s5, so both have to be set first.
    if ((status(rdram, opponent(ctx)) & 0xC0u) != 0x40u) {
        ctx->t3 = 0;
        ctx->s5 = rd8(rdram, own(ctx) + kObjRefState);
        DEDARA_CALL(0x801C207E, 0x801C20B4, ai_step_move_mode_entry_801C20B4);
        return;
    }
    if (rd8(rdram, k1_of(ctx) + kRecFramesLeft) < 3u) {
        ctx->t3 = 1;
        DEDARA_CALL(0x801C2086, 0x801C20B0, ai_step_move_mode_entry_801C20B0);
        return;
    }
    // Shortens a longer command to 3 frames. If the pressing exit follows, it stores 2, and the
    // branch above then leaves the count to run down.
    wr8(rdram, k1_of(ctx) + kRecFramesLeft, 3);
    DEDARA_CALL(0x801C208E, 0x801C20AC, ai_step_move_mode);
}

// The move step's modes from any of its entries: 0x801C20AC sets mode 1, 0x801C20B0 reads
// the own byte +95, 0x801C20B4 takes t3 and s5 as they are.
static void move_mode_from(uint8_t* rdram, DedaraContext* ctx, uint32_t entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801C20AC, 0x801C20AE, 0x801C20B6, 0x801C20BE, 0x801C20C6, 0,
        0x801C20B0, 0x801C20AE, 0x801C20B6, 0x801C20BE, 0x801C20C6, 0,
        0x801C20B4, 0x801C20AE, 0x801C20B6, 0x801C20BE, 0x801C20C6, 0,
    };
    DEDARA_PROLOGUE_SHARED(entry, kEntrySites, 0x801C20AE, 0x801C20B6, 0x801C20BE, 0x801C20C6);
    if (entry == 0x801C20ACu) ctx->t3 = 1;
    if (entry != 0x801C20B4u) ctx->s5 = rd8(rdram, own(ctx) + kObjRefState);
    // A nonzero s5 overrides the mode: t3 is replaced by the opponent's direction sign and the
    // height tests are skipped.
    if (ctx->s5 != 0) {
        ctx->t3 = opponent_direction(rdram, ctx);
        DEDARA_CALL(0x801C20AE, 0x801C2118, ai_step_direction);
        return;
    }
    // The tests run from high to low. A high opponent, or one off the floor with vertical velocity
    // of -511 or more, keeps the buttons held, and one on the floor ends the command. Only one
    // that is low and dropping faster reaches the mode test.
    if (opponent_high(rdram, ctx)) goto press_held;
    if (height(rdram, opponent(ctx)) == 0) goto finish;
    if (vertical(rdram, opponent(ctx)) >= -511) goto press_held;
    if (ctx->t3 != 0) goto finish;
    if (height(rdram, own(ctx)) != 0) goto press_held;
    // Mode 0 with the own fighter on the floor stops the script: the command and script words are
    // both cleared and the frame ends without a pad write here.
    wr32(rdram, k1_of(ctx) + kRecCommand, 0);
    wr32(rdram, k1_of(ctx) + kRecScript, 0);
    DEDARA_CALL(0x801C20B6, 0x801C0BD4, cpu_ai_end_frame);
    return;
finish:
    DEDARA_CALL(0x801C20BE, 0x801C2048, ai_step_finish);
    return;
press_held:
    // Reading only the held halfword leaves the high half of s4 zero, so the pad shows the buttons
    // as held with no new press.
    ctx->s4 = rd16(rdram, k1_of(ctx) + kRecHeld);
    DEDARA_CALL(0x801C20C6, 0x801C1F30, ai_step_press_word);
}

void ai_step_move_mode(uint8_t* rdram, DedaraContext* ctx) { move_mode_from(rdram, ctx, 0x801C20AC); }
void ai_step_move_mode_entry_801C20B0(uint8_t* rdram, DedaraContext* ctx) { move_mode_from(rdram, ctx, 0x801C20B0); }
void ai_step_move_mode_entry_801C20B4(uint8_t* rdram, DedaraContext* ctx) { move_mode_from(rdram, ctx, 0x801C20B4); }

// Composes a held-only button word from the sign in t3 and the side the opponent is on, instead of
// using the record. The pressed half stays zero.
void ai_step_direction(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C2118, 0x801C211A);
    {
        const int32_t sign = static_cast<int32_t>(ctx->t3);
        uint32_t word = 0;
        // A negative sign adds 0x80; a zero sign adds it only when the opponent has flag 0x01.
        // With t3 = -1 and a negative d the word becomes 0x280.
        if (sign < 0 || (sign == 0 && (status(rdram, opponent(ctx)) & 0x01u) != 0)) word = 0x80u;
        // Below level 30 the side comes from the own facing byte, which need not match where the
        // opponent stands; from 30 up it comes from the two x positions.
        const int32_t d = level(rdram) < 30 ? rd8s(rdram, own(ctx) + kObjFacing)
                                            : static_cast<int32_t>(rd32(rdram, opponent(ctx) + kObjScreenX) -
                                                                   rd32(rdram, own(ctx) + kObjScreenX));
        word |= d >= 0 ? 0x100u : 0x200u;
        ctx->s4 = reg(word);
    }
    DEDARA_CALL(0x801C211A, 0x801C1F30, ai_step_press_word);
}

// Steers towards a set distance from a stunned opponent. From 0 up t3 presses the recorded
// buttons, below -8 it presses them with the direction bits flipped, and from -8 to -1 the fighter
// is in place and the follow-up can start.
void ai_step_keep_distance(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C2174, 0x801C2176, 0x801C217E, 0x801C2186, 0x801C218E);
    // t4 = the own handler's table entry, t3 = g.
    if (rd8(rdram, opponent(ctx) + kObjStruggle) == 0 || rd8(rdram, opponent(ctx) + kObjKnockoutVoiceDue) == 0 ||
        rd16(rdram, opponent(ctx) + kObjStunValue) < 80u) {
        goto finish;
    }
    ctx->t4 = reg(kAiKeepDistanceTable + 2u * rd8(rdram, own(ctx) + kObjHandler));
    // With a distance of 12800, a table byte of 60 and an opponent bias of 5, t3 is 50 - 60 + 5 =
    // -5, which lies inside the band.
    ctx->t3 = reg((distance(rdram) >> 8) - static_cast<int32_t>(rd8(rdram, u32(ctx->t4) + 1)) +
                  static_cast<int32_t>(rd8(rdram, kKeepDistanceBias + rd8(rdram, opponent(ctx) + kObjHandler))));
    if (ctx->t3 >= 0) {
        ctx->s4 = reg(record_word(rdram, ctx));
        goto press_word;
    }
    if (ctx->t3 < -8) {
        // Too close with the wall mark set ends the command instead of pressing the flipped
        // direction.
        if (rd8(rdram, own(ctx) + kObjWallMark) != 0) goto finish;
        // Flips bits 0x0100 and 0x0200 of the pressed halfword only, so a word with just one of
        // them gets the other; the held halfword stays as recorded.
        ctx->s4 = reg(record_word(rdram, ctx) ^ 0x03000000u);
        goto press_word;
    }
    if (height(rdram, own(ctx)) != 0 || height(rdram, opponent(ctx)) != 0 || vertical(rdram, own(ctx)) >= 257 ||
        attack_bits(rdram, own(ctx)) == 0 || play_held(rdram)) {
        // This target is entered 4 bytes past cpu_ai_end_frame and takes ra as given, so ra is
        // loaded from the top of the stack first. The command's frame count is not lowered on this
        // path.
        ctx->ra = dedara::lw(rdram, ctx->sp + 0);
        DEDARA_CALL(0x801C2176, 0x801C0BD8, cpu_ai_end_frame_keep_ra);
        return;
    }
    // In place and free to act: the first byte of the table entry goes to the fighter's type
    // parameter and the wait byte is set to 150, then the command and the frame end.
    wr8(rdram, own(ctx) + kObjTypeParam, rd8(rdram, u32(ctx->t4)));
    wr8(rdram, own(ctx) + kObjWaitByte, 150);
    DEDARA_CALL(0x801C217E, 0x801C2050, ai_step_finish_frame);
    return;
finish:
    DEDARA_CALL(0x801C2186, 0x801C2048, ai_step_finish);
    return;
press_word:
    DEDARA_CALL(0x801C218E, 0x801C1F30, ai_step_press_word);
}

// Every entry address is registered on its own, including those that lead into a shared body, so
// that each can be the target of a call by address.
DEDARA_REGISTER(kSectionFight, 0x801C1AAC, dedara::kSizeToNext, ai_step_press_until_threat_in_reach);
DEDARA_REGISTER(kSectionFight, 0x801C1C58, dedara::kSizeToNext, ai_step_press_until_opponent_low);
DEDARA_REGISTER(kSectionFight, 0x801C1C88, dedara::kSizeToNext, ai_step_press_until_in_reach);
DEDARA_REGISTER(kSectionFight, 0x801C1CB8, dedara::kSizeToNext, ai_step_approach_and_switch);
DEDARA_REGISTER(kSectionFight, 0x801C1F2C, dedara::kSizeToNext, ai_step_press);
DEDARA_REGISTER(kSectionFight, 0x801C1F30, dedara::kSizeToNext, ai_step_press_word);
DEDARA_REGISTER(kSectionFight, 0x801C1F50, dedara::kSizeToNext, ai_step_hold_attack);
DEDARA_REGISTER(kSectionFight, 0x801C1FEC, dedara::kSizeToNext, ai_step_hold_while_airborne);
DEDARA_REGISTER(kSectionFight, 0x801C2000, dedara::kSizeToNext, ai_step_hold_while_state_listed);
DEDARA_REGISTER(kSectionFight, 0x801C2024, dedara::kSizeToNext, ai_step_hold_until_attack_ends_entry_801C2024);
DEDARA_REGISTER(kSectionFight, 0x801C2028, dedara::kSizeToNext, ai_step_hold_until_attack_ends);
DEDARA_REGISTER(kSectionFight, 0x801C2048, dedara::kSizeToNext, ai_step_finish);
DEDARA_REGISTER(kSectionFight, 0x801C2050, dedara::kSizeToNext, ai_step_finish_frame);
DEDARA_REGISTER(kSectionFight, 0x801C2058, dedara::kSizeToNext, ai_step_direction_or_press);
DEDARA_REGISTER(kSectionFight, 0x801C207C, dedara::kSizeToNext, ai_step_move);
DEDARA_REGISTER(kSectionFight, 0x801C20AC, dedara::kSizeToNext, ai_step_move_mode);
DEDARA_REGISTER(kSectionFight, 0x801C20B0, dedara::kSizeToNext, ai_step_move_mode_entry_801C20B0);
DEDARA_REGISTER(kSectionFight, 0x801C20B4, dedara::kSizeToNext, ai_step_move_mode_entry_801C20B4);
DEDARA_REGISTER(kSectionFight, 0x801C2118, dedara::kSizeToNext, ai_step_direction);
// The last entry states its size, 0x128 bytes, instead of taking it from the next one.
DEDARA_REGISTER(kSectionFight, 0x801C2174, 0x801C229C - 0x801C2174, ai_step_keep_distance);

}  // namespace bmk::translated
