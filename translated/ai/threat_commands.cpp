// Script commands of the computer opponent that look at threats (the opponent's spawned
// objects of handler 18 near the fighter or coming towards it), the health lead, the
// opponent's handler and pending reactions; the unconditional jump, the script drop and
// the script switch; the select commands' condition kinds 0-2.
//
// Results of the threat scan stay in registers as the game keeps them: t3 the nearest
// squared distance, t4 the second, t5 the marker, s4 the squared radius, s5 = t3.
#include "dedara/kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/ai/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/ram_access.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace ai_ram;
using namespace fight_ram;
using namespace ram_access;
using mainloop::kPlayerLists;

void ai_cmd_jump_entry_801C198C(uint8_t* rdram, DedaraContext* ctx);
void ai_range_test_tail(uint8_t* rdram, DedaraContext* ctx);
void cpu_ai_threat_scan(uint8_t* rdram, DedaraContext* ctx);
void cpu_ai_threat_scan_entry_801C1B08(uint8_t* rdram, DedaraContext* ctx);
void ai_switch_script_category(uint8_t* rdram, DedaraContext* ctx);
void ai_compare_branch(uint8_t* rdram, DedaraContext* ctx);

namespace {

// Start value of both distances in the scan. It equals 16384 squared, so a threat whose squared
// distance is larger leaves them as they are, and the commands test for this exact value to learn
// that nothing was found.
constexpr uint32_t kNoThreat = 0x10000000u;
constexpr uint32_t kThreatHandler = 18u;
// Serves twice: as the move class looked for in an object and as the value left in t5 when one is
// found.
constexpr uint32_t kThreatMarker = 12u;
constexpr uint32_t kFirstThreatSlot = 2u;
constexpr uint32_t kLineUpForm = 1u;
constexpr uint32_t kLineUpRecordBytes = 16u;
// The margin is inclusive on one side only: a lead of exactly 0x3000 counts as ahead, while
// exactly -0x3000 does not yet count as behind.
constexpr int32_t kLeadMargin = 0x3000;

constexpr uint32_t kRecRangeByte = 14u;
using fight_ram::kObjFacing;
using fight_ram::kObjProjectileType;
using fight_ram::kObjScreenX;
using fight_ram::kObjMoveClass;
using fight_ram::kObjPendingCategory;
using fight_ram::kObjPendingDelay;

uint32_t t9_of(const DedaraContext* ctx) { return u32(ctx->t9); }
uint32_t aligned(const DedaraContext* ctx) { return t9_of(ctx) & ~3u; }

// Own fighter in fp, the other in gp; a positive result means the own fighter leads.
int32_t lead(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t own = u32(ctx->fp), other = u32(ctx->gp);
    // In the line-up form each unit between a record's two bytes adds 0x8000 to the health. With
    // bytes 1 and 3 and health 0x4000 a side counts 0x10000 + 0x4000 - 0x8000 = 0xC000.
    if ((rd8(rdram, kFightState) & 15u) == kLineUpForm) {
        const uint32_t r = own == kFightObject ? kPlayerLists : kPlayerLists + kLineUpRecordBytes;
        const uint32_t q = own == kFightObject ? kPlayerLists + kLineUpRecordBytes : kPlayerLists;
        const uint32_t a = ((rd8(rdram, r + 1) - rd8(rdram, r)) << 15) + rd16(rdram, own + kObjHealth) - 0x8000u;
        const uint32_t b = ((rd8(rdram, q + 1) - rd8(rdram, q)) << 15) + rd16(rdram, other + kObjHealth) - 0x8000u;
        const int32_t d = static_cast<int32_t>(a - b);
        // A line-up lead is reported as 0, so ai_cond_ahead cannot hold in that form. A deficit is
        // halved, so ai_cond_behind needs more than 0x6000 here: -0x6000 gives -0x3000, which
        // fails, and -0x6001 gives -0x3001, which passes.
        return d < 0 ? d >> 1 : 0;
    }
    // A fighter whose kObjLastBar is still 0 has a full bar in reserve, which is added to the
    // health shown. When both or neither have one, it cancels out in the difference.
    auto counted = [rdram](uint32_t f) {
        return rd16s(rdram, f + kObjHealth) + (rd8(rdram, f + kObjLastBar) == 0 ? static_cast<int32_t>(kFullHealth) : 0);
    };
    return static_cast<int32_t>(u32(counted(own)) - u32(counted(other)));
}

// The scan of slots 2-39 with the radius term in s4.
void threat_scan(const uint8_t* rdram, DedaraContext* ctx) {
    // The scan expects its base radius in s4 and a comparison value in v1. It reads v1 without
    // setting it, so v1 must already hold the right value on entry.
    const uint32_t own = u32(ctx->fp);
    const uint32_t radius = u32(ctx->s4) + rd8(rdram, kCpuAiReach);
    // The radius is only computed and left for the caller; the loop below does not filter by it. A
    // base of 10 with a reach of 6 leaves 256.
    ctx->s4 = reg(radius * radius);
    int32_t best = static_cast<int32_t>(kNoThreat), second = static_cast<int32_t>(kNoThreat);
    uint32_t marker = 0;
    for (uint32_t slot = kFirstThreatSlot; slot < kFightObjectCount; ++slot) {
        const uint32_t o = kFightObject + kFightObjectStride * slot;
        if (rd8(rdram, o + kObjHandler) != kThreatHandler) continue;
        const uint32_t b97 = rd8(rdram, o + kObjProjectileType);
        if (b97 == 20u || b97 == 21u) continue;
        // Compares just the one byte at kObjHealth with v1, unlike the 16-bit health reads used
        // for the fighters.
        if (rd8(rdram, o + kObjHealth) == u32(ctx->v1)) continue;
        const int32_t d = static_cast<int32_t>(rd32(rdram, own + kObjScreenX) - rd32(rdram, o + kObjScreenX)) >> 8;
        // Within -8192 to 8191 units a threat counts whichever way it faces. Farther out it counts
        // only if its facing has the same sign as d: with d = 9000 and a facing of -1 the
        // exclusive or is negative and the object is skipped.
        if ((d >= 8192 || d < -8192) && (rd8s(rdram, o + kObjFacing) ^ d) < 0) continue;
        // Set by any object that got past the filters, near or far, and not cleared by later ones,
        // so the marker need not belong to the nearest threat.
        if (rd8(rdram, o + kObjMoveClass) == kThreatMarker) marker = kThreatMarker;
        const uint32_t dx = u32(static_cast<int32_t>(rd32(rdram, o + kObjX) - rd32(rdram, own + kObjX)) >> 8);
        const uint32_t dz = u32(static_cast<int32_t>(rd32(rdram, o + kObjZ) - rd32(rdram, own + kObjZ)) >> 8);
        // The products are formed unsigned, so a large distance wraps instead of being a signed
        // overflow.
        const int32_t q = static_cast<int32_t>(dx * dx + dz * dz);
        // A new nearest pushes the old one down to second. Distances 100, 50, 70 in slot order
        // give best 100, then 50 with second 100, then second 70. A tie also goes this way,
        // leaving both values equal.
        if (q <= best) {
            second = best;
            best = q;
        } else if (q <= second) {
            second = q;
        }
    }
    // With no threat in any slot, t3, t4 and s5 hold kNoThreat and t5 holds 0.
    ctx->t3 = best;
    ctx->t4 = second;
    ctx->t5 = marker;
    ctx->s5 = best;
}

bool reaction_pending(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t own = u32(ctx->fp), t9 = t9_of(ctx);
    // Holds only while the delay is exactly 1; a longer delay still running does not count. The
    // category must then equal one of the three operand bytes.
    if (rd8(rdram, own + kObjPendingDelay) != 1u) return false;
    const uint32_t category = rd8(rdram, own + kObjPendingCategory);
    return category == rd8(rdram, t9 + 1) || category == rd8(rdram, t9 + 2) || category == rd8(rdram, t9 + 3);
}

}  // namespace

void cpu_ai_health_lead(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1870);
    ctx->s6 = lead(rdram, ctx);
    ctx->at = 1;
}

// Condition kinds 0-2 of the select commands: t1 = the case's target word, a3 = cases left.
static void condition_from(uint8_t* rdram, DedaraContext* ctx, uint32_t entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801C1938, 0x801C193A, 0x801C1942, 0x801C194A, 0,
        0x801C1954, 0x801C193A, 0x801C1942, 0x801C194A, 0,
        0x801C1970, 0x801C193A, 0x801C1942, 0x801C194A, 0,
    };
    // Each row of kEntrySites begins with the entry's own address and ends with 0; a new entry
    // needs its row in the same shape.
    DEDARA_PROLOGUE_SHARED(entry, kEntrySites, 0x801C193A, 0x801C1942, 0x801C194A);
    // The flag condition does not need the health lead, so it skips the call and leaves s6
    // untouched.
    if (entry != 0x801C1970u) {
        // A MIPS call returns past its delay slot, 8 bytes after the call itself; the other ra
        // assignments follow the same rule.
        ctx->ra = reg(0x801C193A + 8);
        DEDARA_CALL(0x801C193A, 0x801C1870, cpu_ai_health_lead);
    }
    if (entry == 0x801C1970u ? rd8(rdram, kFightByte5DE2) == 0
                             : entry == 0x801C1938u ? static_cast<int32_t>(ctx->s6) >= kLeadMargin
                                                    : static_cast<int32_t>(ctx->s6) < -kLeadMargin) {
        // The condition holds: the script goes on at the address stored in the case's target word.
        ctx->t9 = reg(rd32(rdram, u32(ctx->t1)));
        DEDARA_CALL(0x801C1942, 0x801C0B58, cpu_ai_next_command);
        return;
    }
    // The case is used up before ai_select_case_false goes on, so a3 must be lowered first.
    ctx->a3 = reg(u32(ctx->a3) - 1u);
    DEDARA_CALL(0x801C194A, 0x801C185C, ai_select_case_false);
}

void ai_cond_ahead(uint8_t* rdram, DedaraContext* ctx) { condition_from(rdram, ctx, 0x801C1938); }
void ai_cond_behind(uint8_t* rdram, DedaraContext* ctx) { condition_from(rdram, ctx, 0x801C1954); }
void ai_cond_flag_clear(uint8_t* rdram, DedaraContext* ctx) { condition_from(rdram, ctx, 0x801C1970); }

void ai_cmd_jump(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1988, 0x801C198A);
    // The target is the aligned word after the command. With t9 at 0x1006 the base is 0x1004 and
    // the target is read from 0x1008.
    ctx->t9 = reg(rd32(rdram, aligned(ctx) + 4u));
    DEDARA_CALL(0x801C198A, 0x801C0B58, cpu_ai_next_command);
}

void ai_cmd_jump_entry_801C198C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C198C, 0x801C198E);
    // Entered with t9 already 8 bytes past the command, so stepping back 4 finds the word
    // ai_cmd_jump would read: a command at 0x1000 arrives as 0x1008 and reads 0x1004.
    ctx->t9 = reg(rd32(rdram, aligned(ctx) - 4u));
    DEDARA_CALL(0x801C198E, 0x801C0B58, cpu_ai_next_command);
}

void ai_cmd_wait_reaction(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C199C, 0x801C199E, 0x801C19A6);
    // While the reaction is pending the frame ends with t9 still on this command; once it is not,
    // the command byte and its three categories are skipped.
    if (reaction_pending(rdram, ctx)) {
        DEDARA_CALL(0x801C199E, 0x801C0BD4, cpu_ai_end_frame);
        return;
    }
    ctx->t9 = reg(t9_of(ctx) + 4u);
    DEDARA_CALL(0x801C19A6, 0x801C0B58, cpu_ai_next_command);
}

void ai_cmd_jump_if_marked_threat(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C19E4, 0x801C19E6, 0x801C19EE, 0x801C19F6);
    ctx->ra = reg(0x801C19E6 + 8);
    DEDARA_CALL(0x801C19E6, 0x801C1B10, cpu_ai_threat_scan);
    if (u32(ctx->t5) == kThreatMarker) {
        // Adding 8 first is required, because the jump entry reads its target 4 bytes before t9.
        ctx->t9 = reg(t9_of(ctx) + 8u);
        DEDARA_CALL(0x801C19EE, 0x801C198C, ai_cmd_jump_entry_801C198C);
        return;
    }
    // Without the marker t5 is 0, so the shared compare gets 0 in s5 and 0x1000 in s6.
    ctx->s5 = ctx->t5;
    ctx->s6 = 0x1000;
    DEDARA_CALL(0x801C19F6, 0x801C15E0, ai_compare_branch);
}

void ai_cmd_jump_if_second_threat_near(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1A04, 0x801C1A06, 0x801C1A0E, 0x801C1A16);
    ctx->ra = reg(0x801C1A06 + 8);
    DEDARA_CALL(0x801C1A06, 0x801C1B10, cpu_ai_threat_scan);
    // Operand 255 asks for any second threat, whatever its distance. If there is none, kNoThreat
    // goes to the range test, where it far exceeds the limit of 510 squared, 260100.
    if (rd8(rdram, t9_of(ctx) + 1) == 255u) {
        if (u32(ctx->t4) != kNoThreat) {
            ctx->t9 = reg(t9_of(ctx) + 8u);
            DEDARA_CALL(0x801C1A0E, 0x801C198C, ai_cmd_jump_entry_801C198C);
            return;
        }
        ctx->s6 = reg(kNoThreat);
    } else {
        ctx->s6 = ctx->t4;
    }
    DEDARA_CALL(0x801C1A16, 0x801C1A2C, ai_range_test_tail);
}

void ai_range_test_tail(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1A2C, 0x801C1A2E);
    // The operand counts in steps of two units: 20 gives 40 squared, 1600. The caller must have
    // put the squared distance in s6; s5 from the scan is overwritten here.
    ctx->s5 = reg((2u * rd8(rdram, t9_of(ctx) + 1)) * (2u * rd8(rdram, t9_of(ctx) + 1)));
    DEDARA_CALL(0x801C1A2E, 0x801C15E0, ai_compare_branch);
}

void ai_cmd_jump_if_threat_near(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1A44, 0x801C1A46, 0x801C1A4E);
    ctx->ra = reg(0x801C1A46 + 8);
    DEDARA_CALL(0x801C1A46, 0x801C1B08, cpu_ai_threat_scan_entry_801C1B08);
    ctx->s6 = ctx->t3;
    // With no threat around, the distance between the fighters stands in, squared to match the
    // scan's scale: 0x6400 becomes 100, then 10000.
    if (u32(ctx->t3) == kNoThreat) {
        const uint32_t d = u32(rd32s(rdram, kPairDistance) >> 8);
        ctx->s6 = reg(d * d);
    }
    DEDARA_CALL(0x801C1A4E, 0x801C1A2C, ai_range_test_tail);
}

void ai_cmd_jump_if_opponent_handler(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1A7C, 0x801C1A7E);
    {
        const uint32_t a = aligned(ctx);
        const uint32_t h = rd8(rdram, t9_of(ctx) + 1);
        ctx->t9 = reg(a + 8u);
        // The operand holds the handler number less one, so 4 matches handler 5. An operand of 255
        // becomes 256 and matches no byte. Without a match the script passes over the target word.
        if (((h + 1u) & 0xFFFFu) == rd8(rdram, u32(ctx->gp) + kObjHandler)) ctx->t9 = reg(rd32(rdram, a + 4u));
    }
    DEDARA_CALL(0x801C1A7E, 0x801C0B58, cpu_ai_next_command);
}

void cpu_ai_drop_script(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1AA4, 0x801C1AA6);
    // Clears the script pointer in the record before the frame ends; t9 is not changed.
    wr32(rdram, u32(ctx->k1) + kRecScript, 0);
    DEDARA_CALL(0x801C1AA6, 0x801C0BD4, cpu_ai_end_frame);
}

// The scan from any of its entries; no calls.
static void threat_scan_from(uint8_t* rdram, DedaraContext* ctx, uint32_t entry) {
    DEDARA_PROLOGUE(entry);
    // The entries differ only in the base radius: 0x801C1B08 uses 0, 0x801C1B10 takes the record's
    // range byte, and 0x801C1B14 keeps what the caller put in s4.
    if (entry == 0x801C1B08u) ctx->s4 = 0;
    if (entry == 0x801C1B10u) ctx->s4 = rd8(rdram, u32(ctx->k1) + kRecRangeByte);
    threat_scan(rdram, ctx);
}

void cpu_ai_threat_scan_entry_801C1B08(uint8_t* rdram, DedaraContext* ctx) { threat_scan_from(rdram, ctx, 0x801C1B08); }
void cpu_ai_threat_scan(uint8_t* rdram, DedaraContext* ctx) { threat_scan_from(rdram, ctx, 0x801C1B10); }
void cpu_ai_threat_scan_entry_801C1B14(uint8_t* rdram, DedaraContext* ctx) { threat_scan_from(rdram, ctx, 0x801C1B14); }

void ai_cmd_switch_script(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1C3C, 0x801C1C44);
    // The operand goes to t3 and 1 to t1 for the shared part below; a caller entering there
    // directly must set both itself.
    ctx->t3 = rd8(rdram, t9_of(ctx) + 1);
    ctx->t1 = 1;
    DEDARA_CALL(0x801C1C44, 0x801C1C44, ai_switch_script_category);
}

void ai_switch_script_category(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1C44, 0x801C1C46, 0x801C1C4E);
    // Stored before the new script is started. This routine does not move t9 itself, so the next
    // command is read from wherever cpu_ai_start_script leaves it.
    wr8(rdram, kHitAttacker, u32(ctx->t1));
    ctx->ra = reg(0x801C1C46 + 8);
    DEDARA_CALL(0x801C1C46, 0x801C0BF4, cpu_ai_start_script);
    DEDARA_CALL(0x801C1C4E, 0x801C0B58, cpu_ai_next_command);
}

DEDARA_REGISTER(kSectionFight, 0x801C1870, dedara::kSizeToNext, cpu_ai_health_lead);
DEDARA_REGISTER(kSectionFight, 0x801C1938, dedara::kSizeToNext, ai_cond_ahead);
DEDARA_REGISTER(kSectionFight, 0x801C1954, dedara::kSizeToNext, ai_cond_behind);
DEDARA_REGISTER(kSectionFight, 0x801C1970, dedara::kSizeToNext, ai_cond_flag_clear);
DEDARA_REGISTER(kSectionFight, 0x801C1988, dedara::kSizeToNext, ai_cmd_jump);
DEDARA_REGISTER(kSectionFight, 0x801C198C, dedara::kSizeToNext, ai_cmd_jump_entry_801C198C);
DEDARA_REGISTER(kSectionFight, 0x801C199C, dedara::kSizeToNext, ai_cmd_wait_reaction);
DEDARA_REGISTER(kSectionFight, 0x801C19E4, dedara::kSizeToNext, ai_cmd_jump_if_marked_threat);
DEDARA_REGISTER(kSectionFight, 0x801C1A04, dedara::kSizeToNext, ai_cmd_jump_if_second_threat_near);
DEDARA_REGISTER(kSectionFight, 0x801C1A2C, dedara::kSizeToNext, ai_range_test_tail);
DEDARA_REGISTER(kSectionFight, 0x801C1A44, dedara::kSizeToNext, ai_cmd_jump_if_threat_near);
DEDARA_REGISTER(kSectionFight, 0x801C1A7C, dedara::kSizeToNext, ai_cmd_jump_if_opponent_handler);
// Has an explicit size of 8 bytes, ending at 0x801C1AAC, well before the next registered entry at
// 0x801C1B08.
DEDARA_REGISTER(kSectionFight, 0x801C1AA4, 8, cpu_ai_drop_script);
DEDARA_REGISTER(kSectionFight, 0x801C1B08, dedara::kSizeToNext, cpu_ai_threat_scan_entry_801C1B08);
DEDARA_REGISTER(kSectionFight, 0x801C1B10, dedara::kSizeToNext, cpu_ai_threat_scan);
DEDARA_REGISTER(kSectionFight, 0x801C1B14, dedara::kSizeToNext, cpu_ai_threat_scan_entry_801C1B14);
DEDARA_REGISTER(kSectionFight, 0x801C1C3C, dedara::kSizeToNext, ai_cmd_switch_script);
DEDARA_REGISTER(kSectionFight, 0x801C1C44, dedara::kSizeToNext, ai_switch_script_category);

}  // namespace bmk::translated
