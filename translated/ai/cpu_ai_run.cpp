// The computer opponent's run: once per fight frame for each computer-driven fighter it
// clears the player's buttons, keeps the per-run bookkeeping (learning, rings, hit
// state, thresholds, reactions) and then runs script commands through the two handler
// tables until a handler ends the frame. Handlers come back through the entries below;
// each jump between them is a call followed by a return.
#include <cstdio>

#include "dedara/kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/ai/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/ram_access.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace ai_ram;
using namespace fight_ram;
using namespace ram_access;
namespace c = ai_callee;

namespace {

// Guest stack frame of one run, with ra at sp + 0 and v1 at sp + 4. Run pushes it and the two
// end_frame labels pop it, so they must agree on size and layout.
constexpr uint32_t kFrameBytes = 8u;
// Commands one run may dispatch. The count goes up before the test, so the 68th command still runs
// and the 69th ends the run through kCpuAiDropScript.
constexpr uint32_t kCommandBudget = 68u;
// Selections in one run that meet a script starting with its end byte: far more than any
// script set yields; more means broken script data.
constexpr uint32_t kEmptySelectionLimit = 4096u;

// Fight-object and player_ext offsets read by the run.
using fight_ram::kObjLinkedOffFloor;
using fight_ram::kObjRecoveryFlags;
using fight_ram::kObjTypeParam;
using fight_ram::kObjFlags;
using fight_ram::kObjHealth;
using fight_ram::kObjRefA;
using fight_ram::kObjLinkCode;
using fight_ram::kObjRefState;
using fight_ram::kObjHoldCondition;
using fight_ram::kObjMoveByte;
using fight_ram::kObjLastBar;
using fight_ram::kObjStruggle;
using fight_ram::kObjHeightAboveFloor;
// Signed and relative to the fight object itself, unlike the kExt offsets used with ext_of. Added
// to an unsigned address it wraps to 388 bytes below the object, which is byte 124 of the record
// that ext_of finds.
constexpr int32_t kExtFloorCounter = -388;
using fight_ram::kExtDamageLog;      // its high byte is tested
using fight_ram::kExtChangeCounter;
using fight_ram::kExtReactionTimer;

constexpr uint32_t kStatusHit = 0x10u;
constexpr uint32_t kStatusStruck = 0x20u;
// Value the threat scan leaves in t3 when the current script should simply go on.
constexpr uint32_t kThreatNone = 0x10000000u;

// Where cpu_ai_from begins. Run sets up the stack frame and the registers fp, gp, k1 and v1; the
// other values jump past that setup and rely on what Run left there.
enum class Start { Run, SelectScript, Reload, Next, DispatchLoaded, Continue, EndFrame, EndFrameKeepRa };

// Registers that hold for the whole run: fp is the fighter's own object, gp the other fighter's,
// k1 the fighter's AI record and v1 the player index.
uint32_t fp_of(const DedaraContext* ctx) { return u32(ctx->fp); }
uint32_t gp_of(const DedaraContext* ctx) { return u32(ctx->gp); }
uint32_t k1_of(const DedaraContext* ctx) { return u32(ctx->k1); }
// A fighter's `player_ext` record lies 512 bytes below its object.
uint32_t ext_of(uint32_t object) { return object - 2u * kPlayerExtStride; }
int32_t height(const uint8_t* rdram, uint32_t obj) { return rd32s(rdram, obj + kObjHeightAboveFloor); }
int32_t distance(const uint8_t* rdram) { return rd32s(rdram, kPairDistance); }
uint32_t level(const uint8_t* rdram) { return rd8(rdram, kCpuLevel); }

// A zero script pointer sends continue_script to select_script. The command is read as a byte but
// cleared as a word, so the three bytes after it go to zero too.
void drop_script_fields(uint8_t* rdram, uint32_t record) {
    wr32(rdram, record + kRecCommand, 0);
    wr32(rdram, record + kRecScript, 0);
}

// Learning upkeep: the tick, the decay every 64th run and the credit window.
void learning_upkeep(uint8_t* rdram, uint32_t own, uint32_t opponent) {
    // The tick wraps at 16 bits. 65536 is a multiple of 64, so the decay keeps its even spacing
    // across the wrap.
    const uint32_t tick = (rd16(rdram, kCpuAiTick) + 1u) & 0xFFFFu;
    wr16(rdram, kCpuAiTick, tick);
    if ((tick & 63u) == 0) {
        for (uint32_t i = 0; i < kCpuAiLearnDecayedCount; ++i) {
            const uint32_t e = kCpuAiLearnDecayed + 2u * i;
            const uint32_t b1 = rd8(rdram, e + 1);
            // The low nibble delays the decay: while it is nonzero, a pass only counts it down and
            // leaves the weight alone. With 0x32, two passes give 0x31 and 0x30, and the third
            // moves the weight. A nonzero nibble cannot borrow from the high one.
            if ((b1 & 0x0Fu) != 0) {
                wr8(rdram, e + 1, b1 - 1u);
                continue;
            }
            // The weight is signed and moves one step towards zero, where it stays.
            const int32_t w = rd8s(rdram, e);
            if (w > 0) wr8(rdram, e, static_cast<uint32_t>(w - 1));
            if (w < 0) wr8(rdram, e, static_cast<uint32_t>(w + 1));
        }
    }
    // Address of the weight on trial, 0 for none. Until its window runs out, the first run that
    // sees either fighter struck settles it; an expired window drops it unchanged.
    const uint32_t slot = rd32(rdram, kCpuAiLearnSlot);
    if (slot == 0) return;
    const uint32_t window = rd8(rdram, kCpuAiLearnWindow);
    if (window == 0) {
        wr32(rdram, kCpuAiLearnSlot, 0);
        return;
    }
    wr8(rdram, kCpuAiLearnWindow, window - 1u);
    // If both fighters are struck in the same run, the +8 and -8 cancel and the slot still closes.
    // The sum is kept modulo 256, so 0xFC (-4 when read as signed) plus 8 is stored as 0x04.
    uint32_t w = rd8(rdram, slot);
    if (rd8(rdram, opponent + kObjFlags) & kStatusStruck) {
        wr32(rdram, kCpuAiLearnSlot, 0);
        w += 8u;
    }
    if (rd8(rdram, own + kObjFlags) & kStatusStruck) {
        wr32(rdram, kCpuAiLearnSlot, 0);
        w -= 8u;
    }
    wr8(rdram, slot, w & 0xFFu);
}

// The rings: advance the shared index and record this run's action and contact entries.
void rings_record(uint8_t* rdram, uint32_t player, uint32_t own, uint32_t opponent) {
    // Both rings have 128 entries and share this index, so entries at the same position belong to
    // the same run. Readers walk back from it with the same mask.
    const uint32_t idx = (rd8(rdram, own + kObjRingIndex) + 1u) & 127u;
    wr8(rdram, own + kObjRingIndex, idx);
    const uint32_t actions = kCpuAiActionRing + kCpuAiRingBytes * player;
    const uint32_t contacts = kCpuAiContactRing + kCpuAiRingBytes * player;
    uint32_t action = 0;
    if (rd8(rdram, own + kObjRefState) != 0 && rd8(rdram, own + kObjRefA) != 0 && rd8(rdram, own + kObjLinkedOffFloor) == 0) {
        // Bit 4 makes the entry nonzero even for link code 0, so a zero entry can only mean a
        // quiet run.
        action = rd8(rdram, own + kObjLinkCode) | 0x10u;
    }
    wr8(rdram, actions + idx, action);
    // Adding 120 modulo 128 steps back 8 entries: at index 3 this reads entry 123, the action
    // recorded eight runs ago.
    wr8(rdram, kHitReactionStarted, rd8(rdram, actions + ((idx + 120u) & 127u)));
    // The high nibble is the fighter's own status, the low nibble the opponent's, so the contact
    // bit 0 tested in opponent_idle comes from the opponent.
    wr8(rdram, contacts + idx,
        (rd8(rdram, own + kObjFlags) & 0xF0u) | (rd8(rdram, opponent + kObjFlags) & 0x0Fu));
}

// The engagement and approach thresholds from the health lead.
void thresholds(uint8_t* rdram, uint32_t own, int32_t lead) {
    // The object's first byte selects the fighter's entry in both base tables. A lead strictly
    // between -0x3000 and 0x3000 leaves the base values as they are.
    const uint32_t ch = rd8(rdram, own);
    const uint32_t a = rd8(rdram, kCpuAiEngagementBase + ch);
    const uint32_t b = rd8(rdram, kCpuAiApproachBase + ch);
    const bool clock_low = rd32s(rdram, kFightClock) < 3584;
    uint32_t engage = a;
    uint32_t approach = b;
    // A nonzero damage log takes precedence over the health lead: engagement doubles and approach
    // keeps only its bit 0.
    if (rd8(rdram, ext_of(own) + kExtDamageLog) != 0) {
        engage = 2u * a;
        approach = b & 1u;
    } else if (lead >= 0x3000) {
        engage = a >> 1;
        // Bit 0 of the approach value is a flag that select_script tests by itself, so it is
        // carried over unchanged while the other bits are scaled. A base of 0x41 becomes 0x61
        // here, or 0x81 when the clock is low; in the branch for a deficit it becomes 0x21, or
        // 0x01 when the clock is low.
        approach = (b & 1u) | ((b + (b >> 1) + (clock_low ? (b >> 1) : 0u)) & 0xFEu);
    } else if (lead <= -0x3000) {
        engage = a + (a >> 1);
        approach = (b & 1u) | ((clock_low ? 0u : (b >> 1)) & 0xFEu);
    }
    wr8(rdram, kCpuAiEngagementThreshold, engage & 0xFFu);
    wr8(rdram, kCpuAiApproachThreshold, approach & 0xFFu);
}

// The idle-opponent rule: the n newest ring entries all quiet with contact bit 0 set.
bool opponent_idle(const uint8_t* rdram, uint32_t player, uint32_t own, uint32_t idx) {
    // A higher level needs a shorter quiet spell: level 19 checks 40 entries, or 50 for fighter
    // 11. If n is zero or less the loop does not run and the answer is true.
    const int32_t n = (rd8(rdram, own) == 11 ? 69 : 59) - static_cast<int32_t>(level(rdram));
    const uint32_t actions = kCpuAiActionRing + kCpuAiRingBytes * player;
    const uint32_t contacts = kCpuAiContactRing + kCpuAiRingBytes * player;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t at = (idx - static_cast<uint32_t>(i)) & 127u;
        if (rd8(rdram, actions + at) != 0 || (rd8(rdram, contacts + at) & 1u) == 0) return false;
    }
    return true;
}

// The follow-up scan: the first nonzero of 18 action entries, from (53 - level) back.
uint32_t follow_up_action(const uint8_t* rdram, uint32_t player, uint32_t idx) {
    const uint32_t actions = kCpuAiActionRing + kCpuAiRingBytes * player;
    // At level 13 the scan covers the entries 40 to 57 runs old, newest first, so a higher level
    // answers a more recent action. The unsigned subtraction may wrap; the mask below brings it
    // back into the ring.
    const uint32_t start = idx - (53u - level(rdram));
    for (uint32_t j = 0; j < 18u; ++j) {
        const uint32_t a = rd8(rdram, actions + ((start - j) & 127u));
        if (a != 0) return a;
    }
    return 0;
}

[[noreturn]] void empty_selections(uint32_t player) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "cpu opponent: player %u met %u scripts in a row that end before their first command; "
                  "the script sets are broken",
                  player, kEmptySelectionLimit);
    dedara::fatal_error("cpu_ai_run", __LINE__, text);
}

}  // namespace

// One body serves all entries because its labels fall through into each other and jump both ways.
// `own` is the address of the entry being run and `start` the label that belongs to it.
static void cpu_ai_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // Selections in a row that met an empty script. Every such run of selections lies
    // within one call of this routine (a dispatch resets it before any handler runs), and
    // the handlers may leave anything in t0-t8, so the count is kept here and not in a
    // register. A resume at a call site starts it again at 0, which only delays the guard.
    uint32_t empty_met = 0;
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801C0150, 0x801C0152, 0x801C015A, 0x801C0162, 0x801C016A, 0x801C0172, 0x801C017A, 0x801C0182, 0x801C018A,
        0x801C0192, 0x801C019A, 0x801C01AA, 0x801C01B2, 0x801C01BA, 0x801C01C2, 0,
        0x801C09FC, 0x801C017A, 0x801C0182, 0x801C018A, 0x801C0192, 0x801C019A, 0,
        0x801C0B54, 0x801C017A, 0x801C0182, 0x801C018A, 0x801C0192, 0x801C019A, 0,
        0x801C0B58, 0x801C017A, 0x801C0182, 0x801C018A, 0x801C0192, 0x801C019A, 0,
        0x801C0B5C, 0x801C017A, 0x801C0182, 0x801C018A, 0x801C0192, 0x801C019A, 0,
        0x801C0BAC, 0x801C01A2, 0,
        0x801C0BD4, 0,
        0x801C0BD8, 0,
    };
    // Each call below names its own site address, and that address has to be in this list and in
    // the kEntrySites group of every entry that can reach the call. A group starts with its entry
    // address and ends with 0.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801C0152, 0x801C015A, 0x801C0162, 0x801C016A, 0x801C0172, 0x801C017A,
                           0x801C0182, 0x801C018A, 0x801C0192, 0x801C019A, 0x801C01A2, 0x801C01AA, 0x801C01B2,
                           0x801C01BA, 0x801C01C2);
    switch (start) {
        case Start::Run: break;
        case Start::SelectScript: goto select_script;
        case Start::Reload: goto reload_command;
        case Start::Next: goto next_command;
        case Start::DispatchLoaded: goto dispatch_loaded;
        case Start::Continue: goto continue_command;
        case Start::EndFrame: goto end_frame;
        case Start::EndFrameKeepRa: goto end_frame_keep_ra;
    }

    // Per-run clears and the player's buttons.
    wr32(rdram, kCpuAiCommandCount, 0);
    wr8(rdram, kHitAttacker, 0);
    // a0 points at this player's pad word. press_draw writes through it after the random call, so
    // nothing on the way there may change it.
    ctx->a0 = reg(kPadBits + 4u * u32(ctx->v1));
    wr32(rdram, u32(ctx->a0), 0);
    wr16(rdram, u32(ctx->a0) + kPadReleased, 0);
    // Pushed before the first early exit, so every path out of Run leaves the same frame on the
    // stack. In this routine only end_frame and end_frame_keep_ra give the 8 bytes back.
    ctx->sp -= kFrameBytes;
    dedara::sw(rdram, ctx->sp + 0, static_cast<uint64_t>(ctx->ra));
    dedara::sw(rdram, ctx->sp + 4, static_cast<uint64_t>(ctx->v1));
    // This exit comes before fp, gp and k1 are set, so end_run can be reached with the caller's
    // values still in them.
    if (rd8(rdram, kHitPauseCount) != 0 || rd8(rdram, kActionHold) != 0) goto end_run;
    ctx->fp = reg(kFightObject + kFightObjectStride * u32(ctx->v1));
    // Picks the other of two objects: index 0 gives the second and index 1 the first. Any other
    // index would point outside the pair.
    ctx->gp = reg(kFightObject + kFightObjectStride - kFightObjectStride * u32(ctx->v1));
    ctx->k1 = reg(kCpuAiRecord + kCpuAiRecordBytes * u32(ctx->v1));

    // Reset cases.
    if (rd32(rdram, kHoldOwner) != 0) goto reset_whole;
    if (rd8(rdram, kFightByte9F70) != 0) goto reset_record;
    if (rd16(rdram, gp_of(ctx) + kObjHealth) == 0 && rd8(rdram, fp_of(ctx) + kObjMoveByte) < 3) goto reset_record;
    if (rd8(rdram, ext_of(fp_of(ctx)) + kExtChangeCounter) != 0 || rd8(rdram, ext_of(gp_of(ctx)) + kExtChangeCounter) != 0) {
        wr8(rdram, fp_of(ctx) + kObjTypeParam, 0);
        goto reset_from_half;
    }

    wr8(rdram, kCpuAiOpponentLow,
        (rd8(rdram, gp_of(ctx) + kObjLastBar) != 0 && rd16(rdram, gp_of(ctx) + kObjHealth) < 0x1800u) ? 1u : 0u);
    // Counts the runs in a row that the opponent has stayed below height 0x600. select_engage
    // wants at least 30 of them before it picks a script for near or middle distance.
    if (height(rdram, gp_of(ctx)) < 0x600) {
        wr16(rdram, gp_of(ctx) + kExtFloorCounter, rd16(rdram, gp_of(ctx) + kExtFloorCounter) + 1u);
    } else {
        wr16(rdram, gp_of(ctx) + kExtFloorCounter, 0);
    }
    // Copies of the command and its remaining frames as the run found them, taken before any later
    // step can change the record.
    wr8(rdram, kCpuAiRunCommand, rd8(rdram, k1_of(ctx) + kRecCommand));
    wr8(rdram, kCpuAiRunFrames, rd8(rdram, k1_of(ctx) + kRecFramesLeft));
    if (rd8(rdram, kIntroCountdown) >= 33) goto reset_record;
    // These holds come after the floor counter but before the learning and the rings, so the ring
    // index and the learning tick stand still while they last.
    if (rd8(rdram, kActionHold) != 0 || rd16(rdram, kRoundEndMarker) == kRoundEndWaiting ||
        rd8(rdram, kRoundEndByte) != 0 || rd8(rdram, kSpecialStateWord) != 0) {
        goto end_run;
    }

    learning_upkeep(rdram, fp_of(ctx), gp_of(ctx));
    // Keeps the own status of the last four recorded runs, newest in the low byte: 0x11223344 with
    // a new status 0x55 becomes 0x22334455.
    wr32(rdram, k1_of(ctx) + kRecStatusHistory,
         (rd32(rdram, k1_of(ctx) + kRecStatusHistory) << 8) | rd8(rdram, fp_of(ctx) + kObjFlags));
    rings_record(rdram, u32(ctx->v1), fp_of(ctx), gp_of(ctx));

    // Hit state.
    if ((rd8(rdram, fp_of(ctx) + kObjFlags) & kStatusHit) != 0) {
        if (rd8(rdram, kLessonKind) != 0) {
            if (u32(ctx->v1) == 1) drop_script_fields(rdram, k1_of(ctx));
            goto press_rule;
        }
        const uint32_t m = rd8(rdram, fp_of(ctx) + kObjStatusKind) & 63u;
        if ((m == 8 || m == 9 || m == 10) && distance(rdram) < 0x5800 && rd8(rdram, gp_of(ctx) + kObjMoveByte) != 0 &&
            rd16(rdram, ext_of(fp_of(ctx)) + kExtReactionTimer) != 0 && height(rdram, fp_of(ctx)) < 0x3000 &&
            rd16(rdram, fp_of(ctx) + kObjHealth) != 0 && rd8(rdram, kEndSequenceLock) == 0 &&
            rd8(rdram, kMatchOptions) != 0) {
            goto escape_draw;
        }
        // While this holds, the run ends without a script command. Scripts of categories 6 and 7
        // survive it; others are dropped, so a new one is selected later.
        if ((rd16(rdram, fp_of(ctx) + kObjStatusLevel) & 63u) == 0 && (rd16(rdram, fp_of(ctx) + kObjRecoveryFlags) & 2u) == 0) {
            const uint32_t cat = rd8(rdram, k1_of(ctx) + kRecCategory);
            if (cat != 6 && cat != 7) drop_script_fields(rdram, k1_of(ctx));
            if (rd8(rdram, fp_of(ctx) + kObjFlags) & kStatusStruck) wr16(rdram, fp_of(ctx) + kObjPendingCategory, 0);
            // Stops at 1 on purpose of the rule below: the last step belongs to the pending
            // reaction countdown after the health lead, which starts the script. A delay of 3 goes
            // to 2, then 1, and waits there.
            if (rd8(rdram, fp_of(ctx) + kObjPendingDelay) >= 2) {
                wr8(rdram, fp_of(ctx) + kObjPendingDelay, rd8(rdram, fp_of(ctx) + kObjPendingDelay) - 1u);
            }
            goto end_run;
        }
    }
    goto press_rule;

escape_draw:
    DEDARA_CALL_VRAM(0x801C0152, fight_callee::kGameRandom);
    {
        // The braces keep these locals out of reach of the gotos, which may not jump past an
        // initialised variable in the same scope.
        const uint32_t r = u32(ctx->a2) & 0xFFu;
        const uint32_t lv = level(rdram);
        if (lv < 9) goto end_run;
        // Chance out of 256 draws: level 20 gives 1 and level 40 gives 4. For fighter 11 at level
        // 40 facing the bonus slot's fighter it is (4 + 1) * 4 = 20.
        uint32_t chance = lv < 21 ? 1u : (lv < 34 ? 2u : 4u);
        if (rd8(rdram, fp_of(ctx)) == 11) chance += 1u;
        if (rd32(rdram, kHumanBonusSlot) == gp_of(ctx)) chance *= 4u;
        if (r >= chance) goto end_run;
        // script_start takes the script category in t3 and the reaction lockout in t4.
        ctx->t3 = 34;
        ctx->t4 = 20;
        goto script_start;
    }

press_rule:
    if (rd8(rdram, fp_of(ctx) + kObjStruggle) != 0) {
        // A struggling fighter runs no script at all. Only values from 70 to 270 lead to a button
        // draw; the rest end the run.
        const uint32_t window = rd16(rdram, fp_of(ctx) + kObjStunValue);
        if (window < 70 || window >= 271) goto end_run;
        goto press_draw;
    }
    goto lead;

press_draw:
    DEDARA_CALL_VRAM(0x801C015A, fight_callee::kGameRandom);
    // The comparison includes equality, so level 30 presses on 61 of the 256 byte values and level
    // 0 still presses on a draw of 0.
    if ((u32(ctx->a2) & 0xFFu) <= 2u * level(rdram)) wr16(rdram, u32(ctx->a0) + 2, 0x0001);
    goto end_run;

lead:
    DEDARA_CALL_VRAM(0x801C0162, c::kCpuAiHealthLead);
    // Needs the s6 that the health lead call has just left, so it must run before anything else
    // uses that register.
    thresholds(rdram, fp_of(ctx), static_cast<int32_t>(ctx->s6));
    if (rd16s(rdram, fp_of(ctx) + kObjHealth) == 0) goto end_run;
    wr8(rdram, kCpuAiReach, rd8(rdram, kCpuAiReachBias + rd8(rdram, fp_of(ctx))));

    // Pending reaction and lockout countdowns.
    if (rd8(rdram, kLessonKind) == 0 && rd8(rdram, fp_of(ctx) + kObjPendingDelay) != 0) {
        // When the count reaches zero there are three outcomes. A negative hold condition drops
        // the reaction; a fighter on the floor starts it with a lockout of 250; a fighter in the
        // air stores nothing, so the delay stays at 1 and the next run tries again.
        const uint32_t d = rd8(rdram, fp_of(ctx) + kObjPendingDelay) - 1u;
        if (d != 0) {
            wr8(rdram, fp_of(ctx) + kObjPendingDelay, d);
        } else if (rd16s(rdram, fp_of(ctx) + kObjHoldCondition) < 0) {
            wr8(rdram, fp_of(ctx) + kObjPendingDelay, 0);
        } else if (height(rdram, fp_of(ctx)) == 0) {
            ctx->t3 = rd8(rdram, fp_of(ctx) + kObjPendingCategory);
            wr16(rdram, fp_of(ctx) + kObjPendingCategory, 0);
            wr32(rdram, fp_of(ctx) + kObjHoldCondition, 0);
            ctx->t4 = 250;
            goto script_start;
        }
    }
    // Counted down before the rules test it. A lockout of 12 reaches zero on the twelfth run that
    // gets here, and the rules are open again in that same run.
    if (rd8(rdram, fp_of(ctx) + kObjReactionLockout) != 0) {
        wr8(rdram, fp_of(ctx) + kObjReactionLockout, rd8(rdram, fp_of(ctx) + kObjReactionLockout) - 1u);
    }

    // Reaction rules.
    if (rd8(rdram, kLessonKind) == 0 && rd8(rdram, fp_of(ctx) + kObjReactionLockout) == 0 &&
        rd16s(rdram, fp_of(ctx) + kObjHoldCondition) >= 0 && height(rdram, fp_of(ctx)) == 0 &&
        height(rdram, gp_of(ctx)) == 0) {
        const uint32_t idx = rd8(rdram, fp_of(ctx) + kObjRingIndex);
        // Category 4 is the one this rule starts, so the test keeps a running idle script from
        // being restarted. The distance must be below 0x10F00.
        if (rd8(rdram, k1_of(ctx) + kRecCategoryCopy) != 4 && (distance(rdram) >> 8) < 271 &&
            opponent_idle(rdram, u32(ctx->v1), fp_of(ctx), idx)) {
            wr32(rdram, fp_of(ctx) + kObjHoldCondition, 0);
            ctx->t3 = 4;
            ctx->t4 = 12;
            goto script_start;
        }
        if (rd8(rdram, fp_of(ctx) + kObjRefState) != 0) {
            const uint32_t a = follow_up_action(rdram, u32(ctx->v1), idx);
            if (a != 0) {
                // Cleared as soon as a past action is found, even if no reaction follows from it.
                wr32(rdram, fp_of(ctx) + kObjHoldCondition, 0);
                if ((rd8(rdram, gp_of(ctx) + kObjFlags) & kStatusHit) == 0) {
                    if (a == 29) goto threat_scan;
                    if (height(rdram, gp_of(ctx)) == 0) {
                        ctx->t3 = 6u + (rd8(rdram, gp_of(ctx) + kObjFlags) & 1u);
                        goto follow_up_start;
                    }
                }
            }
        }
    }
    goto continue_script;

threat_scan:
    DEDARA_CALL_VRAM(0x801C016A, c::kCpuAiThreatScan);
    if (u32(ctx->t3) == kThreatNone) goto continue_script;
    ctx->t3 = 9;
follow_up_start:
    wr32(rdram, k1_of(ctx) + kRecWork, 0);
    ctx->t4 = 12;
    goto script_start;

continue_script:
    ctx->t9 = reg(rd32(rdram, k1_of(ctx) + kRecScript));
    if (u32(ctx->t9) == 0) goto select_script;
    // Frames left mean the command is unfinished, so its resume handler goes on with it. The
    // handler does the rest of the frame through the registered entries, which is why nothing
    // follows the call but a return.
    if (rd8(rdram, k1_of(ctx) + kRecFramesLeft) != 0) {
        ctx->t8 = reg(rd32(rdram, kCpuAiResumeTable + 4u * rd8(rdram, k1_of(ctx) + kRecCommand)));
        ctx->t9 = reg(rd32(rdram, k1_of(ctx) + kRecScript));
        DEDARA_CALL_INDIRECT(0x801C0172, ctx->t8);
        return;
    }
    // t9 still points at the end byte when this jumps; select_script then looks at the byte after
    // it.
    if (rd8(rdram, u32(ctx->t9)) == 0) goto select_script;
    goto reload_command;

select_script:
    // Counts selections, not commands: an empty script comes back here from dispatch_loaded, and
    // the first nonzero command resets the count.
    if (++empty_met > kEmptySelectionLimit) empty_selections(u32(ctx->v1));
    // The cast makes a negative distance very large, so it is treated as out of range and goes to
    // select_engage.
    if (static_cast<uint32_t>(distance(rdram)) < 0x13100u) {
        const uint32_t p = rd8(rdram, kCpuAiApproachThreshold);
        if ((p & 1u) != 0 && height(rdram, gp_of(ctx)) == 0) goto select_engage;
        if (rd8(rdram, gp_of(ctx) + kObjFlags) & kStatusHit) goto select_approach;
        // A 1 behind the finished script's end byte asks for the approach draw. With no script, t9
        // is zero and must not be read through.
        if (u32(ctx->t9) != 0 && rd8(rdram, u32(ctx->t9) + 1) == 1) goto select_approach_draw;
    }
    goto select_engage;

select_approach_draw:
    DEDARA_CALL_VRAM(0x801C017A, fight_callee::kGameRandom);
    // Bit 0 is masked off because it is the flag, not part of the chance: 0x61 approaches on 96 of
    // 256 draws.
    if ((u32(ctx->a2) & 0xFFu) < (rd8(rdram, kCpuAiApproachThreshold) & 0xFEu)) goto select_approach;
    goto select_engage;

select_approach:
    ctx->t3 = 2;
    goto select_start;

select_engage:
    {
        const uint32_t delay = rd8(rdram, fp_of(ctx) + kObjPendingDelay);
        if (height(rdram, fp_of(ctx)) != 0 || rd8(rdram, kLessonKind) != 0 || (delay >= 1 && delay <= 24)) {
            goto select_default;
        }
    }
    DEDARA_CALL_VRAM(0x801C0182, fight_callee::kGameRandom);
    if ((u32(ctx->a2) & 0xFFu) >= rd8(rdram, kCpuAiEngagementThreshold)) goto select_default;
    if ((rd16(rdram, fp_of(ctx) + kObjStatusLevel) & 63u) == 0) goto select_default;
    {
        const int32_t d = distance(rdram);
        // Beyond 0xC000 the floor counter does not matter. Closer in, after 30 low runs, a
        // distance of 0x4000 gives category 17, 0x5000 gives 18 and 0xA000 gives 19.
        if (d > 0xC000) {
            ctx->t3 = 19;
        } else if (rd16(rdram, gp_of(ctx) + kExtFloorCounter) <= 29) {
            goto select_default;
        } else {
            ctx->t3 = d < 0x4800 ? 17 : (d < 0x9000 ? 18 : 19);
        }
    }
    goto select_start;

select_default:
    ctx->t3 = 1;
select_start:
    ctx->t4 = 0;

script_start:
    // Written for every script start, so an ordinary selection with t4 = 0 also ends a lockout
    // that is still running.
    wr8(rdram, fp_of(ctx) + kObjReactionLockout, u32(ctx->t4));
    DEDARA_CALL(0x801C018A, 0x801C0BF4, cpu_ai_start_script);
    // The started script's address comes back in t9; reload_command reads it from the record
    // again, so it has to be stored first.
    wr32(rdram, k1_of(ctx) + kRecScript, u32(ctx->t9));

reload_command:
    ctx->t9 = reg(rd32(rdram, k1_of(ctx) + kRecScript));
next_command:
    ctx->s7 = rd8(rdram, u32(ctx->t9));
dispatch_loaded:
    if ((u32(ctx->s7) & 0xFFu) == 0) goto select_script;
    empty_met = 0;
    wr8(rdram, k1_of(ctx) + kRecCommand, u32(ctx->s7));
    // Cleared before the handler runs, so a resume in a later frame depends on a count set after
    // this point.
    wr8(rdram, k1_of(ctx) + kRecFramesLeft, 0);
    wr8(rdram, kCpuAiCommandCount, rd8(rdram, kCpuAiCommandCount) + 1u);
    if (rd8(rdram, kCpuAiCommandCount) > kCommandBudget) {
        wr32(rdram, k1_of(ctx) + kRecCommand, 0);
        DEDARA_CALL_VRAM(0x801C0192, c::kCpuAiDropScript);
        return;
    }
    ctx->s6 = reg(4u * (u32(ctx->s7) & 0xFFu));
    ctx->t8 = reg(rd32(rdram, kCpuAiCommandTable + u32(ctx->s6)));
    // Saves the address of the command itself, not of the one after it, so a later run finds this
    // command again unless the pointer is moved on.
    wr32(rdram, k1_of(ctx) + kRecScript, u32(ctx->t9));
    DEDARA_CALL_INDIRECT(0x801C019A, ctx->t8);
    return;

continue_command:
    // Unlike continue_script, this resumes the current command without looking at the frames left,
    // and it does not count against the command budget.
    wr32(rdram, k1_of(ctx) + kRecScript, u32(ctx->t9));
    ctx->t8 = reg(rd32(rdram, kCpuAiResumeTable + 4u * rd8(rdram, k1_of(ctx) + kRecCommand)));
    ctx->t9 = reg(rd32(rdram, k1_of(ctx) + kRecScript));
    DEDARA_CALL_INDIRECT(0x801C01A2, ctx->t8);
    return;

end_frame:
    // The only difference between the two endings: end_frame restores ra from the frame, while
    // end_frame_keep_ra leaves the register as it stands. Both restore v1 and pop the frame.
    ctx->ra = dedara::lw(rdram, ctx->sp + 0);
end_frame_keep_ra:
    ctx->v1 = dedara::lw(rdram, ctx->sp + 4);
    ctx->sp += kFrameBytes;
    return;

    // Ends of the preamble, through the reset chain.
reset_whole:
    DEDARA_CALL_VRAM(0x801C01AA, c::kCpuAiReset);
    return;
reset_from_half:
    DEDARA_CALL_VRAM(0x801C01B2, c::kCpuAiResetEntry801C0120);
    return;
reset_record:
    // This entry to the reset chain is given the address just past the fighter's own AI record in
    // t3; the other three are called without setting it.
    ctx->t3 = reg(k1_of(ctx) + kCpuAiRecordBytes);
    DEDARA_CALL_VRAM(0x801C01BA, c::kCpuAiResetEntry801C0128);
    return;
end_run:
    DEDARA_CALL_VRAM(0x801C01C2, c::kCpuAiResetEntry801C0138);
}

// The address passed here, the head of its kEntrySites group and the address in DEDARA_REGISTER
// are one and the same, so change all three together. This also holds for the entries below.
void cpu_ai_run(uint8_t* rdram, DedaraContext* ctx) { cpu_ai_from(rdram, ctx, 0x801C0150, Start::Run); }
void cpu_ai_select_script(uint8_t* rdram, DedaraContext* ctx) {
    cpu_ai_from(rdram, ctx, 0x801C09FC, Start::SelectScript);
}
void cpu_ai_reload_command(uint8_t* rdram, DedaraContext* ctx) { cpu_ai_from(rdram, ctx, 0x801C0B54, Start::Reload); }
void cpu_ai_next_command(uint8_t* rdram, DedaraContext* ctx) { cpu_ai_from(rdram, ctx, 0x801C0B58, Start::Next); }
// Expects the command byte already in s7 and its address in t9. cpu_ai_next_command needs only t9,
// and cpu_ai_reload_command takes even that from the record.
void cpu_ai_dispatch_loaded(uint8_t* rdram, DedaraContext* ctx) {
    cpu_ai_from(rdram, ctx, 0x801C0B5C, Start::DispatchLoaded);
}
void cpu_ai_continue_command(uint8_t* rdram, DedaraContext* ctx) {
    cpu_ai_from(rdram, ctx, 0x801C0BAC, Start::Continue);
}
void cpu_ai_end_frame(uint8_t* rdram, DedaraContext* ctx) { cpu_ai_from(rdram, ctx, 0x801C0BD4, Start::EndFrame); }
void cpu_ai_end_frame_keep_ra(uint8_t* rdram, DedaraContext* ctx) {
    cpu_ai_from(rdram, ctx, 0x801C0BD8, Start::EndFrameKeepRa);
}

// Only puts the lesson idle script's address in t9; the record and the stack stay as they are.
void cpu_ai_fallback_script(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0BE8);
    ctx->t9 = reg(kLessonIdleScript);
}

DEDARA_REGISTER(kSectionFight, 0x801C0150, dedara::kSizeToNext, cpu_ai_run);
DEDARA_REGISTER(kSectionFight, 0x801C09FC, dedara::kSizeToNext, cpu_ai_select_script);
DEDARA_REGISTER(kSectionFight, 0x801C0B54, dedara::kSizeToNext, cpu_ai_reload_command);
DEDARA_REGISTER(kSectionFight, 0x801C0B58, dedara::kSizeToNext, cpu_ai_next_command);
DEDARA_REGISTER(kSectionFight, 0x801C0B5C, dedara::kSizeToNext, cpu_ai_dispatch_loaded);
DEDARA_REGISTER(kSectionFight, 0x801C0BAC, dedara::kSizeToNext, cpu_ai_continue_command);
DEDARA_REGISTER(kSectionFight, 0x801C0BD4, dedara::kSizeToNext, cpu_ai_end_frame);
DEDARA_REGISTER(kSectionFight, 0x801C0BD8, dedara::kSizeToNext, cpu_ai_end_frame_keep_ra);
DEDARA_REGISTER(kSectionFight, 0x801C0BE8, dedara::kSizeToNext, cpu_ai_fallback_script);

}  // namespace bmk::translated
